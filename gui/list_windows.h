#pragma once
// The list windows of the Lists menu: each id from 140101 to 14040411 shows
// the list of one type of network object, base data or result item. The
// same ids stand in other menus as aliases. All lists but the time
// intervals' follow the network editor's selection.

#include <cstdint>
#include <string>

class CNetwork;

namespace zolvan::gui {

struct ListWindowEntry {
  int32_t id;
  const wchar_t* typeName;  // the class of the listed objects
  bool coupled;             // follows the network editor
};

// The list of `id`; null when the id opens no list.
const ListWindowEntry* FindListWindow(int32_t id);
// The first list of the objects of class `typeName`; null when none lists them.
const ListWindowEntry* FindListWindowOfType(const std::wstring& typeName);
// Shows the list of `id` for `network`; false when the id opens no list.
bool OpenListWindow(CNetwork& network, int32_t id);
// The number of ids that open a list.
std::size_t ListWindowCount();

}  // namespace zolvan::gui
