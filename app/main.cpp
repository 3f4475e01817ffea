// Program entry of zolvan.

#include "app/version_texts.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  zolvan::app::UpdateVersionTexts();
  zolvan::app::SetProgramNames();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-version" || arg == "--version" || arg == "/version") {
      std::fputs(zolvan::app::VersionOutput().c_str(), stdout);
      return 0;
    }
  }
  std::fprintf(stderr, "usage: zolvan NET.inpx [-bLAYOUT.layx] -automation\n       zolvan -version\n");
  return 1;
}
