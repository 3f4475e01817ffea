/*
 * Finds a run number above those that earlier runs left in the output folder or in the evaluation
 * database. File names and database tables are searched separately, and the higher result counts,
 * since a run may have left traces in only one of them.
 */
#include "evaluation/result_set_runs.h"

#include "evaluation/evaluation_database.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/meta_filename.h"
#include "platform/zutils/sqlite_database.h"
#include "platform/zutils/text_conversion.h"
#include "services/result_names.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zolvan::evaluation {
namespace {

// The run number of a result file "<stem>_<digits>.<ext>" (also one left
// unfinished as "<...>.tmp"); 0 for any other name.
uint32_t runOfFile(const std::wstring& name, const std::wstring& stem) {
  // The length check comes first, so that the character after the stem can be read. With the stem
  // "town", "town_012.vrec" gives 12.
  if (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != L'_')
    return 0;
  std::size_t end = stem.size() + 1;
  uint64_t run = 0;
  for (; end < name.size() && std::iswdigit(name[end]); ++end) {
    run = run * 10 + static_cast<uint64_t>(name[end] - L'0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the digits are.
    if (run > UINT32_MAX) return 0;
  }
  // "<stem>_c2x_001.inpx" is the result of another network, "<stem>_1x" none.
  if (end == stem.size() + 1 || end == name.size() || name[end] != L'.') return 0;
  return static_cast<uint32_t>(run);
}

// A folder that cannot be read ends the loop with what was found so far, 0 if nothing.
uint32_t highestRunOfFiles(const std::wstring& folder, const std::wstring& stem) {
  uint32_t highest = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(ZUtils::WideToFileName(folder), error), end; !error && it != end;
       it.increment(error)) {
    // A folder of such a name is no run's result (it only keeps that file
    // from being written).
    std::error_code kind;
    // A failed type query also counts as no regular file.
    if (!it->is_regular_file(kind)) continue;
    highest = std::max(highest, runOfFile(ZUtils::FileNameToWide(it->path().filename().string()), stem));
  }
  return highest;
}

uint32_t highestRunOfDatabase(const std::wstring& file) {
  std::error_code error;
  if (file.empty() || !std::filesystem::is_regular_file(ZUtils::WideToFileName(file), error)) return 0;
  ZUtils::SqliteDatabase database;
  database.SetConnectionString(file);
  if (!database.Open()) return 0;
  int64_t highest = 0;
  for (const std::wstring& table : database.GetTableNames())
    for (int64_t run : database.GetDistinctIntegers(table, L"SimRunID")) highest = std::max(highest, run);
  database.Close();
  // Negative numbers become 0, and the upper bound leaves room for the 1 that FirstFreeRunNumber
  // adds.
  return static_cast<uint32_t>(std::clamp<int64_t>(highest, 0, UINT32_MAX - 1));
}

}  // namespace

// An output directory set in the evaluation takes precedence; otherwise results go beside the
// network file.
std::wstring EvaluationResultFolder(const CNetwork& network) {
  std::wstring folder =
      ZUtils::CMetaFilename(ZUtils::FileNameToWide(network.GetEvaluation().GetOutputDirectory())).GetFullFilename();
  if (folder.empty())
    folder = ZUtils::FilePath(ZUtils::FileNameToWide(ResultNetworkFileName(network))).GetFullPath(false);
  return folder;
}

uint32_t FirstFreeRunNumber(const CNetwork& network) {
  const std::wstring stem = ZUtils::FilePath(ZUtils::FileNameToWide(ResultNetworkFileName(network))).GetFileName();
  // Without a network file name there is nothing to search for, and numbering starts at 1.
  if (stem.empty()) return 1;
  const uint32_t highest =
      std::max(highestRunOfFiles(EvaluationResultFolder(network), stem), highestRunOfDatabase(EvaluationDatabaseFile(network)));
  // Files up to run 4 and database rows up to run 6 give 7; with neither, the result is 1. Gaps
  // are not filled.
  return highest + 1;
}

}  // namespace zolvan::evaluation
