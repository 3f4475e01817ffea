/*
 * Merges named list layouts from a file in two stages: additions and name clashes are first
 * collected while the target stays untouched, then the additions go in together if there was no
 * clash.
 */
#include "platform/netmodel/named_list_layouts.h"

#include "platform/netmodel/layout.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/read_additionally_para.h"

#include <exception>
#include <vector>

NamedListLayoutsAdded AddNamedListLayouts(CLayout& layout, const std::string& file, const CReadAdditionallyPara& para) {
  CLayout read;
  try {
    ReadLayoutFile(file, read);
  } catch (const std::exception& error) {
    return {false, 0, error.what()};
  }
  std::vector<CListLayout> added;
  std::string taken;
  for (const CListLayout& named : read.listLayouts) {
    const CListLayout* own = layout.FindListLayout(named.listType, named.name);
    if (!own) {
      bool twice = false;
      // Repeats within the file itself are looked for here, since the target does not yet hold the
      // earlier additions; the first one of a list and name wins.
      for (const CListLayout& earlier : added) twice = twice || (earlier.listType == named.listType && earlier.name == named.name);
      if (twice) continue;
      added.push_back(named);
      added.back().current = false;
    } else if (!para.sameObjectsAreShared || own->ColumnNames() != named.ColumnNames()) {
      // Collects the clashes instead of stopping at the first, so the message names them together.
      taken += (taken.empty() ? "" : ", ") + named.listType + " \"" + named.name + "\"";
    }
  }
  if (!taken.empty())
    return {false, 0, "These list layouts have other columns under the same name: " + taken + "; nothing was added."};
  layout.listLayouts.insert(layout.listLayouts.end(), added.begin(), added.end());
  return {true, static_cast<int>(added.size()), {}};
}
