/*
 * Fills a text buffer of fixed capacity in which the first lineCount entries are in use, oldest
 * first. Both methods leave dirty set for whoever draws the text, and widthChanged when the widest
 * line may have changed.
 */
#include "signalcontrol/protfens.h"

#include <algorithm>

namespace zolvan::signalcontrol {

void PFDaten::AddLine(const std::wstring& line) {
  if (lines.empty()) return;
  if (static_cast<std::size_t>(lineCount) >= lines.size()) {
    // With three slots holding A, B, C, adding D rotates them to B, C, A and then overwrites A,
    // giving B, C, D; lineCount stays at 3.
    std::rotate(lines.begin(), lines.begin() + 1, lines.end());
    lines.back() = line;
    full = true;
  } else {
    lines[static_cast<std::size_t>(lineCount)] = line;
    ++lineCount;
  }
  dirty = true;
  if (static_cast<int32_t>(line.size()) > maximumWidth) {
    maximumWidth = static_cast<int32_t>(line.size());
    widthChanged = true;
  }
  // Pending: the protocol text window (a repaint request of an open window)
}

void PFDaten::Reset(const std::vector<std::wstring>& header) {
  headerCount = static_cast<int32_t>(std::min(header.size(), headerLines.size()));
  maximumWidth = 0;
  for (int32_t i = 0; i < headerCount; ++i) {
    headerLines[static_cast<std::size_t>(i)] = header[static_cast<std::size_t>(i)];
    maximumWidth = std::max(maximumWidth, static_cast<int32_t>(header[static_cast<std::size_t>(i)].size()));
  }
  for (std::wstring& line : lines) line.clear();
  lineCount = 0;
  full = false;
  dirty = true;
  widthChanged = true;
  firstLine = 0;
  firstColumn = 0;
}

}  // namespace zolvan::signalcontrol
