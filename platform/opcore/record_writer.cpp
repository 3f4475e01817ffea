/*
 * Turns the configured column names into indexes once, then writes semicolon-separated rows from
 * them. The constructor resolves the names against the source, Begin() stores the caller's file
 * and restarts the step count, and WriteStep() filters by time window and resolution before asking
 * the source for rows. The column line and the rows both follow columns_, which keeps them
 * aligned.
 */
#include "platform/opcore/record_writer.h"

#include <algorithm>
#include <utility>

namespace {

// Seconds are compared with this tolerance, so a window ending at a whole
// second takes the step that ends there.
constexpr double kSecondToleranceS = 1e-6;

std::vector<std::string> splitNames(const std::string& text) {
  std::vector<std::string> names;
  std::string current;
  // The appended ';' closes the last name, so nothing is left over after the loop: "A; B;;C" gives
  // A, B and C.
  for (const char c : text + ';') {
    if (c == ';') {
      if (!current.empty()) names.push_back(current);
      current.clear();
    } else if (c != ' ' && c != '\t') {
      current += c;
    }
  }
  return names;
}

}  // namespace

CRecordWriter::CRecordWriter(RecordSource source, RecordTarget target, RecordConfiguration configuration,
                             uint32_t runNumber, std::unique_ptr<IRecordSource> objects)
    : source_(source),
      target_(target),
      configuration_(std::move(configuration)),
      runNumber_(runNumber),
      objects_(std::move(objects)) {
  // WriteStep() takes a remainder by this value, so it must not be zero.
  configuration_.resolutionSteps = std::max(configuration_.resolutionSteps, 1);
  if (!objects_) return;
  const std::vector<RecordColumn>& known = objects_->Columns();
  std::vector<std::string> names = splitNames(configuration_.columns);
  if (names.empty()) names = objects_->DefaultColumns();
  for (const std::string& name : names) {
    const auto found =
        std::find_if(known.begin(), known.end(), [&](const RecordColumn& c) { return c.name == name; });
    if (found == known.end())
      unknown_.push_back(name);
    else
      columns_.push_back(static_cast<std::size_t>(found - known.begin()));
  }
}

std::vector<std::string> CRecordWriter::GetColumnNames() const {
  std::vector<std::string> names;
  for (const std::size_t c : columns_) names.push_back(objects_->Columns()[c].name);
  return names;
}

bool CRecordWriter::Begin(std::FILE* file) {
  file_ = file;
  stepsInWindow_ = 0;
  if (!file_ || target_ != RecordTargetFile) return true;
  std::string line;
  for (const std::string& name : GetColumnNames()) line += (line.empty() ? "" : ";") + name;
  line += '\n';
  return std::fputs(line.c_str(), file_) >= 0;
}

bool CRecordWriter::WriteStep(double simulationSecond) {
  if (!file_ || !objects_) return true;
  if (simulationSecond < configuration_.fromS - kSecondToleranceS ||
      simulationSecond > configuration_.toS + kSecondToleranceS)
    return true;
  // With a resolution of 3, steps 0, 3 and 6 of the window are written. Skipped steps count too,
  // so the increment comes before the return.
  const bool recorded = stepsInWindow_ % configuration_.resolutionSteps == 0;
  ++stepsInWindow_;
  if (!recorded) return true;
  bool written = true;
  objects_->ForEachObject(columns_, [&](const std::vector<std::string>& values) {
    line_.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) line_ += ';';
      line_ += values[i];
    }
    line_ += '\n';
    // After a failed write the source still visits its remaining objects, but nothing more is
    // written for this step.
    if (written && std::fputs(line_.c_str(), file_) < 0) written = false;
  });
  return written;
}
