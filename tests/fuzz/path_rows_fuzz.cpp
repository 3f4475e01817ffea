// Fuzz target of the path-file row reader: any line is either refused or
// read into at most the bounded number of edges, and a row that was read
// writes back to a row that reads the same.

#include "demand/path_set_rows.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  uint32_t origin = 0;
  uint32_t destination = 0;
  std::vector<uint32_t> edges;
  if (!zolvan::demand::ReadPathRow(line, origin, destination, edges)) return 0;
  if (edges.size() > zolvan::demand::kMaxPathRowEdges) std::abort();
  std::ostringstream out;
  zolvan::demand::WritePathRow(out, origin, destination, edges);
  std::string row = out.str();
  row.pop_back();  // the line feed
  uint32_t o = 0;
  uint32_t d = 0;
  std::vector<uint32_t> e;
  if (!zolvan::demand::ReadPathRow(row, o, d, e) || o != origin || d != destination || e != edges) std::abort();
  return 0;
}
