#include "gui/web/web_files.h"

#include <cstddef>

namespace zolvan::gui::web {

// Generated from the files of gui/web/page/ at configure time.
extern const WebFile kWebFiles[];
extern const std::size_t kWebFileCount;

const WebFile* FindWebFile(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (std::size_t i = 0; i < kWebFileCount; ++i)
    if (kWebFiles[i].path == path) return &kWebFiles[i];
  return nullptr;
}

}  // namespace zolvan::gui::web
