#pragma once
// The memory usage report ("ZOLVAN_Memory_Usage_<n>.txt"): a diagnostic
// text file with the sizes of the vehicle model's records, estimates of the
// memory held by nodes, paths, parked vehicles, vehicles on links and the
// reserve pools, and the size of the network in links and lanes. It reads the
// network and the kernel's records and changes nothing. Written at the end
// of every run whose evaluation configuration asks for it.

#include <filesystem>

class CNetwork;

namespace zolvan::evaluation {

// The number of the first report of a process; every report takes the next.
inline constexpr int kFirstMemoryReportNumber = 34000;

// SchreibeSpeicherWerte ("write memory values"): writes the report with the
// next number into the current folder and returns its path. When the file
// cannot be written an internal error is reported and the path is empty.
std::filesystem::path SchreibeSpeicherWerte(const CNetwork& network);

}  // namespace zolvan::evaluation
