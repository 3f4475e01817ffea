#pragma once
// Translation of user texts. The source texts are the program's own (German
// or English); a text without an entry in the dictionary is its own
// translation, so with an empty dictionary the translator changes nothing.

#include <string>

namespace Translator {

// The translation of `source`, or `source` itself when the dictionary has none.
std::wstring GetTranslated(const std::wstring& source);
// Narrow form for texts written to narrow files; UTF-8 in and out.
std::string GetTranslated(const std::string& source);

// Dictionary entries; the program fills them when it loads a language.
void AddTranslation(const std::wstring& source, const std::wstring& translated);
void ClearTranslations();

}  // namespace Translator
