#pragma once
// Translation of user texts. The program's own texts (formats of messages,
// result-file titles and column names, signal state names) are written in
// German or English in the code; the translator turns them into the user's
// language. English, the default, comes from the built-in English table
// (platform/msgbus/english.tsv); German is the language of most source texts,
// so with German selected a text is its own translation. A text without an
// entry in the dictionary always comes back unchanged.

#include <string>
#include <string_view>
#include <vector>

namespace Translator {

// The translation of `source`, or `source` itself when the dictionary has none.
std::wstring GetTranslated(const std::wstring& source);
// Narrow form for texts written to narrow files; UTF-8 in and out.
std::string GetTranslated(const std::string& source);

// Selects the language by its code: "ENG" (the default) loads the built-in
// English table, "DEU" leaves every text as written. Any other code is
// refused with false, and the language stays as it was. Entries added with
// AddTranslation are dropped on every change of language.
bool SetLanguage(std::string_view code);
// The code of the language in use ("ENG" or "DEU").
std::string GetLanguage();

// Extra entries on top of the language's table (tests, or a caller that
// brings its own texts); an entry replaces the table's one for that source.
void AddTranslation(const std::wstring& source, const std::wstring& translated);
// Drops the added entries; the language's table stays.
void ClearTranslations();

// The built-in English table as pairs of source and translation, in the
// order of the table file, parsed from its text. Lines that are no pair
// (no tab, an empty side) are returned in `malformed`, one per line number,
// so that a test can hold the table to its format.
struct TableEntry {
  std::wstring source;
  std::wstring translated;
  int line = 0;
};
struct ParsedTable {
  std::vector<TableEntry> entries;
  std::vector<int> malformed;
};
ParsedTable ParseTable(std::string_view text);
std::string_view BuiltInEnglishTable();

}  // namespace Translator
