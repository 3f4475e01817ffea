// Feeds arbitrary bytes to the matrix file readers as the contents of an
// origin-destination matrix file: its header, then its full table. Any
// outcome but a read or a refusal with its message is a finding: a crash, a
// sanitizer report, a hang or an exception.

#include "demand/fma_file.h"
#include "demand/matrix.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  zolvan::demand::FmaFile file(in);
  zolvan::demand::MatrixHeader header;
  if (!zolvan::demand::Matrix_ReadHeader(file, header)) return 0;
  std::map<uint32_t, std::map<uint32_t, double>> table;
  zolvan::demand::Matrix_ReadVolumes(file, header.factor, header.zones, table);
  return 0;
}
