#pragma once
// The text of a protocol window ("PFDaten"): a fixed header of one or more
// lines above a rolling buffer of the newest text lines. The text is
// collected whether or not a window shows it.

#include <cstdint>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {

struct PFDaten {
  PFDaten(std::size_t headerCapacity, std::size_t lineCapacity)
      : headerLines(headerCapacity), lines(lineCapacity) {}

  // Adds a text line: once the buffer is full the oldest line goes and the
  // others move up. Keeps the widest line's length.
  void AddLine(const std::wstring& line);
  // Sets the header lines (cut to the capacity) and empties the text lines.
  void Reset(const std::vector<std::wstring>& header);
  // The text lines in use, oldest first.
  std::vector<std::wstring> Lines() const { return {lines.begin(), lines.begin() + lineCount}; }

  int32_t headerCount = 0;
  std::vector<std::wstring> headerLines;
  int32_t lineCount = 0;
  std::vector<std::wstring> lines;
  bool full = false;
  bool dirty = false;
  int32_t maximumWidth = 0;  // characters of the longest line seen
  bool widthChanged = false;
  void* window = nullptr;    // the open window, null when closed
  int32_t firstLine = 0;     // scroll positions
  int32_t firstColumn = 0;
};

}  // namespace zolvan::signalcontrol
