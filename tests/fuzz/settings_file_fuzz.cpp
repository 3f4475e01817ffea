// Feeds arbitrary bytes to the program as its settings file and lets every
// reader of it take what it needs, as a start of the program does: the
// preferences (language and what follows an object's creation) and the
// language they set, the list of recent files, the planning product's
// converter. The file read and written again must read back into the same
// text, and the readers must take what they find or keep their defaults.
// Anything else (a crash, a sanitizer report, a hang, an exception) is a
// finding. The file lives in a temporary folder given as the configuration
// folder; nothing outside it is written.

#include "services/gui_settings.h"
#include "app/recent_files.h"
#include "exchange/mervo_com.h"
#include "platform/msgbus/translator.h"
#include "platform/os/settings_file.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path gFolder;

void removeFolder() {
  std::error_code ignored;
  fs::remove_all(gFolder, ignored);
}

// The configuration folder of the target's own, made once in the temporary
// folder and removed at the end.
const fs::path& configFolder() {
  if (gFolder.empty()) {
    std::string pattern = (fs::temp_directory_path() / "zolvan_settings_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    gFolder = pattern;
    std::atexit(removeFolder);
    ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    fs::create_directories(gFolder / "zolvan");
  }
  return gFolder;
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads `file` and saves it again; the text saved.
std::string readAndSave(const fs::path& file) {
  ZOs::SettingsFile settings(file.string());
  if (!settings.Load()) std::abort();  // a regular file the program may read is read
  if (!settings.Save()) std::abort();
  return readAll(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path folder = configFolder() / "zolvan";
  const fs::path settings = folder / "settings.ini";
  {
    std::ofstream out(settings, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Read and saved once, then read and saved again: the same text.
  const fs::path work = folder / "work.ini";
  fs::copy_file(settings, work, fs::copy_options::overwrite_existing);
  const std::string once = readAndSave(work);
  if (readAndSave(work) != once) std::abort();

  // As the program starts: its preferences, then the language they name
  // (the built-in one again afterwards, for the next input).
  GuiSettings::Initialize("ZOLVAN");
  const std::string language = GuiSettings::LanguageCode();
  if (language != Translator::GetLanguage() && Translator::SetLanguage(language)) Translator::SetLanguage("ENG");
  (void)GuiSettings::GetAfterObjectCreationAction();
  zolvan::app::CRecentFilesList recent(settings.string());
  recent.Load();
  zolvan::exchange::MervoCom::SetConverterPath(L"");
  (void)zolvan::exchange::MervoCom::GetConverterPath();
  return 0;
}
