#pragma once
// The number a run of a network takes. Its result files carry it
// ("<name>_<run>.<ext>"), and so do the protocols of a test run, which makes
// no run record. The runs of a session number on past both, so that no run
// writes over the files of one before it.

#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation_run.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace zolvan::simdata {

namespace detail {
// The highest number a test run of this session took, per result set (the
// network file and the output folder its results go to). Only the
// user-interface thread starts runs.
inline std::map<std::string, uint32_t>& lastTestRunNumbers() {
  static std::map<std::string, uint32_t> numbers;
  return numbers;
}
inline std::string resultSetKey(const CNetwork& network) {
  return network.GetLastFileName() + '\n' + network.GetEvaluation().outputDir;
}
}  // namespace detail

// One above the highest run record of `network` and above the last test
// run's number in the same result set.
inline uint32_t NextSimulationRunNumber(const CNetwork& network) {
  const auto& tests = detail::lastTestRunNumbers();
  const auto found = tests.find(detail::resultSetKey(network));
  const uint32_t afterTests = found == tests.end() ? 1 : found->second + 1;
  return std::max(network.GetManager<CSimulationRun>().GetNextKey(), afterTests);
}

// Notes that a test run of `network` took `runNumber`.
inline void NoteTestRunNumber(const CNetwork& network, uint32_t runNumber) {
  uint32_t& last = detail::lastTestRunNumbers()[detail::resultSetKey(network)];
  last = std::max(last, runNumber);
}

}  // namespace zolvan::simdata
