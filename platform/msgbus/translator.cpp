#include "platform/msgbus/translator.h"

#include <map>
#include <mutex>

#include "platform/msgbus/text_encoding.h"

namespace Translator {
namespace {

// Messages are made into text on any thread that posts, so the dictionary is
// guarded; reads vastly outnumber writes but a plain mutex is cheap enough here.
struct Dictionary {
  std::mutex mutex;
  std::map<std::wstring, std::wstring> entries;
};

Dictionary& TheDictionary() {
  static Dictionary dictionary;
  return dictionary;
}

}  // namespace

std::wstring GetTranslated(const std::wstring& source) {
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.mutex);
  auto it = d.entries.find(source);
  return it == d.entries.end() ? source : it->second;
}

std::string GetTranslated(const std::string& source) {
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.mutex);
  auto it = d.entries.find(ZMessaging::WidenNarrowText(source));
  // Without an entry the bytes come back untouched, even when they are not UTF-8.
  return it == d.entries.end() ? source : ZMessaging::NarrowToUtf8(it->second);
}

void AddTranslation(const std::wstring& source, const std::wstring& translated) {
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.mutex);
  d.entries[source] = translated;
}

void ClearTranslations() {
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.mutex);
  d.entries.clear();
}

}  // namespace Translator
