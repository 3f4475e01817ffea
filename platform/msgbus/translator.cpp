#include "platform/msgbus/translator.h"

#include <map>
#include <mutex>

#include "platform/msgbus/text_encoding.h"

// The text of english.tsv, embedded at build time (generated source).
extern const char kZolvanEnglishTable[];

namespace Translator {
namespace {

constexpr std::string_view kEnglish = "ENG";
constexpr std::string_view kGerman = "DEU";

// Messages are made into text on any thread that posts, so the dictionary is
// guarded; reads vastly outnumber writes but a plain mutex is cheap enough here.
struct Dictionary {
  std::mutex mutex;
  std::string language;
  std::map<std::wstring, std::wstring> table;  // the language's own entries
  std::map<std::wstring, std::wstring> added;  // AddTranslation, looked up first
  bool loaded = false;
};

void loadLanguage(Dictionary& d, std::string_view code) {
  d.language = std::string(code);
  d.table.clear();
  d.added.clear();
  if (code == kEnglish) {
    for (TableEntry& entry : ParseTable(BuiltInEnglishTable()).entries) {
      d.table.insert_or_assign(std::move(entry.source), std::move(entry.translated));
    }
  }
  d.loaded = true;
}

// The dictionary, with the default language loaded on first use: a text made
// before the program selected a language is English too.
Dictionary& TheDictionary() {
  static Dictionary dictionary;
  return dictionary;
}

const std::wstring* find(Dictionary& d, const std::wstring& source) {
  if (!d.loaded) loadLanguage(d, kEnglish);
  if (auto it = d.added.find(source); it != d.added.end()) return &it->second;
  if (auto it = d.table.find(source); it != d.table.end()) return &it->second;
  return nullptr;
}

// Undoes the escapes of the table file: \n, \t and \\.
std::wstring unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 1 < field.size()) {
      const char next = field[i + 1];
      if (next == 'n' || next == 't' || next == '\\') {
        out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
        ++i;
        continue;
      }
    }
    out += field[i];
  }
  return ZMessaging::WidenNarrowText(out);
}

}  // namespace

ParsedTable ParseTable(std::string_view text) {
  ParsedTable result;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size() ||
        line.find('\t', tab + 1) != std::string_view::npos) {
      result.malformed.push_back(lineNumber);
      continue;
    }
    result.entries.push_back({unescape(line.substr(0, tab)), unescape(line.substr(tab + 1)), lineNumber});
  }
  return result;
}

std::string_view BuiltInEnglishTable() { return kZolvanEnglishTable; }

std::wstring GetTranslated(const std::wstring& source) {
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.mutex);
  const std::wstring* translated = find(d, source);
  return translated ? *translated : source;
}

std::string GetTranslated(const std::string& source) {
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.mutex);
  const std::wstring* translated = find(d, ZMessaging::WidenNarrowText(source));
  // Without an entry the bytes come back untouched, even when they are not UTF-8.
  return translated ? ZMessaging::NarrowToUtf8(*translated) : source;
}

bool SetLanguage(std::string_view code) {
  if (code != kEnglish && code != kGerman) return false;
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.mutex);
  loadLanguage(d, code);
  return true;
}

std::string GetLanguage() {
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.mutex);
  if (!d.loaded) loadLanguage(d, kEnglish);
  return d.language;
}

void AddTranslation(const std::wstring& source, const std::wstring& translated) {
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.mutex);
  if (!d.loaded) loadLanguage(d, kEnglish);
  d.added[source] = translated;
}

void ClearTranslations() {
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.mutex);
  d.added.clear();
}

}  // namespace Translator
