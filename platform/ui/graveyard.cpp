/*
 * Asks for files through an installable callback, checks numbers typed into dialog controls, keeps
 * the latest error per dialog and formats text. The chooser and the error notes live in
 * function-local statics, so all callers share them. Control texts and radio states go through
 * CLegacyUiBridge. The number checks write their output only after the parse and the range test
 * have both succeeded.
 */
#include "platform/ui/graveyard.h"

#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/translator.h"
#include "platform/ui/legacy_ui_bridge.h"

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace Graveyard {
namespace {

FileChooser& chooser() {
  static FileChooser c;
  return c;
}

std::map<LEGACYUIBRIDGE::s_vobj*, std::pair<std::wstring, int>>& dialogErrors() {
  static std::map<LEGACYUIBRIDGE::s_vobj*, std::pair<std::wstring, int>> errors;
  return errors;
}

std::wstring number(double value) {
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return error == std::errc() ? std::wstring(buffer.data(), end) : std::wstring(L"?");
}

}  // namespace

FileChooser SetFileChooser(FileChooser c) { return std::exchange(chooser(), std::move(c)); }

bool FilenameDlg(const std::wstring& title, const std::wstring& filter, int mode, std::wstring& fileName) {
  if (!chooser()) return false;
  FileRequest request{title, filter, mode};
  std::wstring chosen;
  // A callback that returns true but leaves the name empty counts as a cancel, and `fileName`
  // keeps its old text.
  if (!chooser()(request, chosen) || chosen.empty()) return false;
  fileName = chosen;
  return true;
}

bool REAL_okay(LEGACYUIBRIDGE::s_vobj* control, double lowest, double highest, double& value) {
  std::string text = LEGACYUIBRIDGE::CLegacyUiBridge::vobj_get_title(control);
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  // from_chars takes no leading plus, so " +2.5 " is trimmed and then read as "2.5".
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  double parsed = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The parse must use up the whole text: "1,5" stops at the comma and fails. from_chars also
  // accepts "inf" and "nan", which isfinite turns away.
  const bool ok = !text.empty() && error == std::errc() && end == text.data() + text.size() &&
                  std::isfinite(parsed) && parsed >= lowest && parsed <= highest;
  if (!ok) {
    LogWarning(Translator::GetTranslated(L"Please enter a number from") + L" " + number(lowest) + L" " +
               Translator::GetTranslated(L"to") + L" " + number(highest) + L".");
    return false;
  }
  value = parsed;
  return true;
}

bool CARDINAL_okay(LEGACYUIBRIDGE::s_vobj* control, uint32_t lowest, uint32_t highest, uint32_t& value) {
  std::string text = LEGACYUIBRIDGE::CLegacyUiBridge::vobj_get_title(control);
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  uint32_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // Parsing into an unsigned type rejects "-1", "12.0" leaves a rest behind, and 4294967296
  // reports out of range instead of wrapping.
  const bool ok = !text.empty() && error == std::errc() && end == text.data() + text.size() && parsed >= lowest &&
                  parsed <= highest;
  if (!ok) {
    LogWarning(Translator::GetTranslated(L"Please enter a whole number from") + L" " + std::to_wstring(lowest) + L" " +
               Translator::GetTranslated(L"to") + L" " + std::to_wstring(highest) + L".");
    return false;
  }
  value = parsed;
  return true;
}

// Ids in the range without a control come back null and are skipped by ctl_set_check; a `control`
// outside the range leaves the whole group unpressed.
void DrueckeRadioknopf(LEGACYUIBRIDGE::s_vobj* dialog, int control, int first, int last) {
  for (int id = first; id <= last; ++id)
    LEGACYUIBRIDGE::CLegacyUiBridge::ctl_set_check(LEGACYUIBRIDGE::CLegacyUiBridge::win_get_ctl(dialog, id),
                                                   id == control);
}

void zeigeFehler(LEGACYUIBRIDGE::s_vobj* dialog, const std::wstring& text, int controlId) {
  const std::wstring shown = Translator::GetTranslated(text);
  dialogErrors()[dialog] = {shown, controlId};
  LogError(shown);
}

std::wstring LastDialogError(LEGACYUIBRIDGE::s_vobj* dialog, int* controlId) {
  const auto found = dialogErrors().find(dialog);
  // Without a note `*controlId` is left as the caller set it.
  if (found == dialogErrors().end()) return {};
  if (controlId) *controlId = found->second.second;
  return found->second.first;
}

std::string dtoa(double value, int decimals) {
  std::array<char, 512> buffer{};
  // Text that would need more than 512 characters gives an empty string; otherwise 2.5 with two
  // decimals becomes "2.50".
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
  return error == std::errc() ? std::string(buffer.data(), end) : std::string();
}

std::string Auffuellen(const std::string& text, std::size_t width) {
  // UTF-8 continuation bytes (10xxxxxx) are not counted: "Maß" has four bytes but three
  // characters, so width 5 adds two blanks.
  std::size_t characters = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++characters;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

}  // namespace Graveyard
