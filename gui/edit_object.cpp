#include "gui/edit_object.h"

#include <cctype>
#include <string_view>

namespace zolvan::gui {

std::wstring TypeDisplayName(const std::string& className) {
  // The class's prefix (C for a class, I for an interface such as
  // IPTLineStop) and a closing "Base" are no part of the name users know.
  std::string name = className.size() > 1 && (className[0] == 'C' || className[0] == 'I') &&
                             std::isupper(static_cast<unsigned char>(className[1]))
                         ? className.substr(1)
                         : className;
  constexpr std::string_view kBaseSuffix = "Base";
  if (name.size() > kBaseSuffix.size() && name.ends_with(kBaseSuffix)) name.resize(name.size() - kBaseSuffix.size());
  auto upper = [&](std::size_t i) { return i < name.size() && std::isupper(static_cast<unsigned char>(name[i])); };
  auto lower = [&](std::size_t i) { return i < name.size() && std::islower(static_cast<unsigned char>(name[i])); };
  // Split into words at each capital that starts a lower-case word.
  std::string words;
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    if (end <= start) return;
    std::string word = name.substr(start, end - start);
    // A word of one capital and lower-case letters is written in lower case;
    // acronyms ("PT") keep their capitals.
    if (word.size() > 1 && std::isupper(static_cast<unsigned char>(word[0])) &&
        !std::isupper(static_cast<unsigned char>(word[1])))
      word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
    else if (word.size() == 1)
      word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
    if (!words.empty()) words += ' ';
    words += word;
    start = end;
  };
  for (std::size_t i = 1; i < name.size(); ++i) {
    const bool startsWord = upper(i) && (lower(i - 1) || (upper(i - 1) && lower(i + 1)));
    if (startsWord) flush(i);
  }
  flush(name.size());
  return ZUtils::Utf8ToWide(words);
}

GuiSettings::AfterObjectCreationActions AfterCreationActionFor(int32_t typeIndex) {
  if (typeIndex == kStatic3DModelTypeIndex || typeIndex == kAlwaysDialogTypeIndex) return kAfterCreationDialogAndList;
  return GuiSettings::GetAfterObjectCreationAction();
}

}  // namespace zolvan::gui
