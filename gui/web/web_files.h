#pragma once
// The page's own files (HTML, JavaScript, CSS), compiled into the program
// from gui/web/page/, so that the page always matches the program that
// serves it and no file outside the program is ever read for it.

#include <cstddef>
#include <string_view>

namespace zolvan::gui::web {

struct WebFile {
  const char* path;         // "/index.html"
  const char* contentType;  // "text/html; charset=utf-8"
  std::string_view body;
};

// The file served at `path`; "/" is "/index.html". Null for any other path.
const WebFile* FindWebFile(std::string_view path);

}  // namespace zolvan::gui::web
