#pragma once
// The main window's menu model as the browser page reads it: the menu bar
// with its pop-ups and entries, the toolbars, and the live state of every
// command, taken from the headless window toolkit.

#include <cstdint>
#include <map>
#include <string>

class CHauptfensterUI;

namespace zolvan::gui::web {

// {"title":..., "items":[{"kind","id","parent","text","group","checkable","radio"}...],
//  "toolbars":[{"id","name","shown","buttons":[ids]}...], "unavailable":{"ID":reason,...}}
// Texts lose the ampersand of their mnemonic; "&&" stays one "&".
// `unavailable` names the commands a front end cannot carry out, with why.
std::string MenuModelJson(const CHauptfensterUI& window, const std::map<int32_t, std::string>& unavailable = {});

// {"type":"state","revision":N,"title":...,"undo":...,"redo":...,
//  "states":{"ID":[enabled,visible,checked],...}, "running":"simulation"|"replay"|"",
//  "lastCommand":{"id":N,"outcome":"done"|"disabled"|"unknown"}}
// for every id of the menu and the toolbars. `lastCommand` is left out for
// an id of 0.
std::string MenuStateJson(const CHauptfensterUI& window, int32_t lastCommandId, const std::string& lastOutcome);

// A menu text without the mnemonic's ampersand.
std::string MenuText(const std::wstring& text);
// The access key of a menu text: the letter after its single "&", lower
// case ("&File": "f"); empty when it has none.
std::string MenuAccessKey(const std::wstring& text);

}  // namespace zolvan::gui::web
