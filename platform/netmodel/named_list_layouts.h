#pragma once
// Adding the named list layouts of another layout file to a layout (File,
// Read Additionally, Named List Layouts): each list keeps its own layouts
// and gains those of the file it has none of that name for.

#include <string>

class CLayout;
struct CReadAdditionallyPara;

struct NamedListLayoutsAdded {
  bool read = false;   // false: nothing was added, `reason` says why
  int added = 0;       // layouts added
  std::string reason;  // why the file was refused
};

// Reads the layout file `file` and adds its named list layouts to `layout`.
// A layout of the file whose list already has one of that name is taken for
// it when both show the same columns and `para.sameObjectsAreShared`; any
// other name taken refuses the whole file with the list of them, and
// `layout` stays as it was. A file that cannot be read is refused with the
// reader's text. The layouts added do not change which layout a list opens
// with.
NamedListLayoutsAdded AddNamedListLayouts(CLayout& layout, const std::string& file, const CReadAdditionallyPara& para);
