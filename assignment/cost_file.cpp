#include "assignment/cost_file.h"

#include "services/runtime_warnings.h"
#include "assignment/edge_structure.h"
#include "assignment/edge_values.h"
#include "core/change_attr_cmd.h"
#include "core/message.h"
#include "core/message_log.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/opcore/node_graph.h"
#include "platform/os/atomic_file.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace zolvan::assignment {
namespace {

constexpr const char* kModule = "bewdatei";
// The longest line the reader takes: a value line is about 31 characters,
// and even two of the largest doubles with three decimals and a count stay
// below 700; anything longer is damage, not data.
constexpr std::size_t kMaxLineLength = 1024;
constexpr uint32_t kMaxCount = 0xFFFFFFFFu;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A file to read must be a regular one: opening a named pipe would wait for
// a writer forever.
FilePtr openFile(const std::filesystem::path& path, const char* mode) {
  std::error_code error;
  if (mode[0] == 'r' && !std::filesystem::is_regular_file(path, error)) return nullptr;
  return FilePtr(std::fopen(path.c_str(), mode));
}

// The number of line feeds before the file's current position: the lines
// the block took, so that later messages name lines of the whole file.
uint32_t linesBeforePosition(std::FILE* file) {
  const long position = std::ftell(file);
  if (position < 0 || std::fseek(file, 0, SEEK_SET) != 0) return 0;
  uint32_t lines = 0;
  for (long i = 0; i < position; ++i) {
    const int c = std::fgetc(file);
    if (c == EOF) break;
    if (c == '\n') ++lines;
  }
  std::fseek(file, position, SEEK_SET);
  return lines;
}

// A line source that counts lines and refuses overlong ones.
class LineReader {
 public:
  explicit LineReader(std::FILE* file, uint32_t linesBefore) : file_(file), line_(linesBefore) {}

  // The next line that is not blank; nothing at the end of the stream.
  // `tooLong` is set (and nothing given) for a line beyond the bound.
  std::optional<std::string> nextNonBlank(bool& tooLong) {
    tooLong = false;
    std::string text;
    while (true) {
      text.clear();
      int c;
      bool any = false;
      while ((c = std::fgetc(file_)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (text.size() >= kMaxLineLength) {
          tooLong = true;
          ++line_;
          return std::nullopt;
        }
        text.push_back(static_cast<char>(c));
      }
      if (!any) return std::nullopt;
      ++line_;
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.find_first_not_of(" \t") != std::string::npos) return text;
    }
  }
  uint32_t line() const { return line_; }

 private:
  std::FILE* file_;
  uint32_t line_;
};

// Whole-word numbers of one line, each bounded: at most `limit` of them;
// false when a word is not a finite number (or not an unsigned 32-bit one
// where `unsignedAt` asks for it).
bool parseDouble(const std::string& word, double& value) {
  const char* begin = word.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtod(begin, &end);
  return end != begin && *end == '\0' && errno == 0 && std::isfinite(value);
}

bool parseUnsigned(const std::string& word, uint32_t& value) {
  if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos || word.size() > 10) return false;
  const unsigned long long parsed = std::strtoull(word.c_str(), nullptr, 10);
  if (parsed > kMaxCount) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> result;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", i);
    if (start == std::string::npos) break;
    std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) end = line.size();
    result.push_back(line.substr(start, end - start));
    i = end;
  }
  return result;
}

// "<keyword> <unsigned>" as the only words of the line.
bool keywordLine(const std::string& line, const char* keyword, uint32_t& value) {
  const std::vector<std::string> w = words(line);
  return w.size() == 2 && w[0] == keyword && parseUnsigned(w[1], value);
}

struct ValueLine {
  double newValue = kMissingEdgeValue;
  double oldValue = kMissingEdgeValue;
  uint32_t count = 0;
};

// Three numbers (new value, old value, count), two (new value, count) or
// one (new value). Without an old value in the line the record's old value
// becomes the new one; the run start overwrites it before any use.
bool parseValueLine(const std::string& line, ValueLine& v) {
  const std::vector<std::string> w = words(line);
  if (w.empty() || w.size() > 3 || !parseDouble(w[0], v.newValue)) return false;
  v.oldValue = v.newValue;
  v.count = 0;
  if (w.size() == 3) return parseDouble(w[1], v.oldValue) && parseUnsigned(w[2], v.count);
  if (w.size() == 2) return parseUnsigned(w[1], v.count);
  return true;
}

std::filesystem::path pathOf(const std::wstring& name) { return std::filesystem::path(name); }

bool fileExists(const std::wstring& name) {
  std::error_code error;
  return !name.empty() && std::filesystem::is_regular_file(pathOf(name), error);
}

void reportReadError(const std::wstring& name) {
  LogCritical(L"An error occurred while reading the cost file %s.", name);
}

void reportDamagedLine(const std::wstring& name, uint32_t line) {
  LogCritical(L"Die Bewertungsdatei %s ist in Zeile %u beschädigt.", name, line);
}

// The block and the interval line of an open file. With `check` the block's
// entries are matched to the current edges.
bool readHead(std::FILE* file, const std::wstring& name, CostFileEdgeBlock& block, bool check,
              std::vector<TLink*>& targets, uint32_t& interval, uint32_t& line) {
  if (!block.Read(file, name, check, targets)) {
    reportDamagedLine(name, LineOfLastRead(file));
    return false;
  }
  LineReader reader(file, linesBeforePosition(file));
  bool tooLong = false;
  const std::optional<std::string> text = reader.nextNonBlank(tooLong);
  line = reader.line();
  if (!text || !keywordLine(*text, "Zeitintervall", interval)) {
    LogCritical(L"Das Zeitintervall in der Bewertungsdatei %s konnte nicht gelesen werden.", name);
    reportDamagedLine(name, line);
    return false;
  }
  return true;
}

// Index (from 0) of the evaluation interval [k E, (k + 1) E) of a period
// of `period` s that holds second `second`; none outside the period.
std::optional<uint32_t> intervalHolding(uint32_t second, uint32_t interval, uint32_t intervalCount) {
  const uint32_t k = second / interval;
  if (k >= intervalCount) return std::nullopt;
  return k;
}

// Takes the file's evaluation interval over by an undoable command.
void changeEvaluationInterval(CNetwork& network, uint32_t interval) {
  CDynamicAssignment& settings = network.GetDynamicAssignment();
  auto* command = new CChangeAttrCmd<CDynamicAssignment>(
      network, CDynamicAssignment::GetAttrIF().Bind(kDynamicAssignmentEvaluationIntervalAttr), true, 0,
      CStringFormat());
  command->AddObject(&settings, static_cast<int32_t>(interval));
  network.GetCommandProcessor().DoCommand(command, "Change evaluation interval for dynamic assignment");
}

bool writeBody(std::FILE* out, const NodeGraph& graph, uint32_t interval, uint32_t intervalCount) {
  if (std::fprintf(out, "\nZeitintervall %10" PRIu32 "\n", interval) < 0) return false;
  for (uint32_t k = 0; k < intervalCount; ++k) {
    const auto end = static_cast<uint32_t>(static_cast<uint64_t>(k + 1) * interval);
    if (std::fprintf(out, "\nBewertung %10" PRIu32 "\n", end) < 0) return false;
    for (const CNodeDynamicData& node : graph.GetNodes()) {
      for (const auto* list : {&node.firstList, &node.secondList}) {
        for (const TLink* edge : *list) {
          TEdgeIntervalRecord r;
          if (k < edge->intervalRecords.size()) {
            r = edge->intervalRecords[k];
          } else {
            ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
          }
          std::fprintf(out, "%9.3f %9.3f %10" PRIu32 "\n", r.newValue, r.oldValue, r.newCount);
        }
      }
      if (std::ferror(out)) return false;
    }
  }
  return true;
}

}  // namespace

bool BewertungsDateiSchreibeBewertungen(const CNetwork& network, const NodeGraph& graph, CostFileEdgeBlock& block,
                                        uint32_t intervalCount) {
  const CDynamicAssignment& settings = network.GetDynamicAssignment();
  const std::wstring name = settings.GetCostFileName().GetFullFilename();
  // The file is made in memory and then replaces the old one in one step,
  // so a failed write never leaves a half-written cost file behind.
  ZOs::AtomicFile file(pathOf(name).string());
  if (name.empty() || !file.Open().empty()) {
    LogCritical(L"Die Bewertungsdatei %s konnte zum Schreiben nicht geöffnet werden.", name);
    return false;
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  bool ok = out != nullptr;
  if (ok) {
    block.Write(out);  // a damaged block does not stop the values
    const auto interval = static_cast<uint32_t>(std::max<int32_t>(settings.evalInt, 1));
    ok = writeBody(out, graph, interval, intervalCount);
    ok = std::fclose(out) == 0 && ok;
    ok = ok && file.Write(std::string_view(buffer, size)).empty() && file.Commit().empty();
  }
  std::free(buffer);
  if (!ok) {
    LogCritical(L"An error occurred while writing the cost file %s.", name);
    return false;
  }
  LogDebug(L"Die Bewertungsdatei %s wurde geschrieben.", name);
  return true;
}

bool BewertungsDateiLeseKopf(const std::wstring& fileName, CostFileEdgeBlock& block, bool check,
                             uint32_t& interval) {
  if (!fileExists(fileName)) return false;
  FilePtr in = openFile(pathOf(fileName), "r");
  if (!in) {
    LogCritical(L"Die Bewertungsdatei %s konnte zum Lesen nicht geöffnet werden.", fileName);
    return false;
  }
  std::vector<TLink*> targets;
  uint32_t line = 0;
  if (!readHead(in.get(), fileName, block, check, targets, interval, line)) {
    reportReadError(fileName);
    return false;
  }
  return true;
}

bool BewertungsDateiLeseBewertungen(CNetwork& network, CostFileEdgeBlock& block, const CostFileProgress& progress,
                                    uint32_t expectedInterval, int32_t simulationPeriod) {
  if (progress) progress(L"Bewertungen lesen...");
  LogDebug(L"Die Kantenbewertungen werden gelesen.");
  CDynamicAssignment& settings = network.GetDynamicAssignment();
  const std::wstring name = settings.GetCostFileName().GetFullFilename();
  if (!fileExists(name)) return false;
  FilePtr in = openFile(pathOf(name), "r");
  if (!in) {
    LogCritical(L"Die Bewertungsdatei %s konnte zum Lesen nicht geöffnet werden.", name);
    return false;
  }
  std::vector<TLink*> targets;
  uint32_t interval = 0;
  uint32_t line = 0;
  if (!readHead(in.get(), name, block, true, targets, interval, line)) {
    reportReadError(name);
    return false;
  }
  if (interval == 0 || (expectedInterval != 0 && interval != expectedInterval)) {
    LogCritical(L"Das eingegebene Zeitintervall für die dynamische Umlegung stimmt mit dem Zeitintervall aus der "
                L"Bewertungsdatei %s nicht überein.",
                name);
    reportReadError(name);
    return false;
  }
  if (static_cast<int64_t>(interval) != settings.evalInt) changeEvaluationInterval(network, interval);
  const uint32_t intervalCount = settings.GetNumberOfEvalTimeIntervals(simulationPeriod);
  // A graph built outside a run (for an export) has no interval records
  // yet: its edges take empty ones, which the file then fills.
  const TEdgeIntervalRecord empty{kMissingEdgeValue, kMissingEdgeValue, kNoEdgeCount, kNoEdgeCount};
  for (TLink* target : targets)
    if (target != nullptr && target->intervalRecords.size() < intervalCount)
      target->intervalRecords.resize(intervalCount, empty);

  LineReader reader(in.get(), line);
  while (true) {
    bool tooLong = false;
    const std::optional<std::string> header = reader.nextNonBlank(tooLong);
    if (!header) {
      if (!tooLong) break;  // the end of the file
      reportDamagedLine(name, reader.line());
      reportReadError(name);
      return false;
    }
    uint32_t end = 0;
    if (!keywordLine(*header, "Bewertung", end)) {
      reportDamagedLine(name, reader.line());
      reportReadError(name);
      return false;
    }
    const std::optional<uint32_t> k = end < interval ? std::nullopt : intervalHolding(end - interval, interval, intervalCount);
    if (!k) {
      LogError(L"The time interval %lu of the cost file does not match the current evaluation period.", end);
      reportReadError(name);
      return false;
    }
    // Every block is read, the last one too: the file holds no more than the
    // run that wrote it measured.
    for (TLink* target : targets) {
      const std::optional<std::string> text = reader.nextNonBlank(tooLong);
      ValueLine v;
      if (!text || !parseValueLine(*text, v)) {
        app::ReportRuntimeError(ZMessaging::TranslatedText(
            L"Wert des Zeitintervalls %u in Bewertungsdatei %s konnte nicht gelesen werden (Zeile %u).", end, name,
            static_cast<uint32_t>(reader.line())));
        reportReadError(name);
        return false;
      }
      if (target == nullptr) continue;
      target->currentValue = v.newValue;
      if (*k < target->intervalRecords.size()) {
        TEdgeIntervalRecord& r = target->intervalRecords[*k];
        r.oldValue = v.oldValue;
        r.newValue = v.newValue;
        r.newCount = v.count;
      } else {
        ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      }
    }
  }
  LogDebug(L"Die Kantenbewertungen wurden gelesen.");
  return true;
}


namespace {

// Lists the entries without a counterpart, once per entry; true when any.
bool listMismatches(const TEdgeStructure& structure, const std::wstring& fileName) {
  bool any = false;
  for (uint32_t i = 1; i <= structure.count && i < structure.entries.size(); ++i) {
    const TEdgeStructureEntry& entry = structure.entries[i];
    if (entry.match != nullptr) continue;
    const TEdge& edge = entry.edge;
    std::wstring text;
    if (entry.candidates.size() > 1)
      text = ZMessaging::TranslatedText(
          L"Alte Kantenstruktur in %s: Die gelesene Kante %lu stimmt mit mehreren aktuellen Kanten überein.", fileName,
          edge.number);
    else if (edge.fromNode == edge.toNode)
      text = ZMessaging::TranslatedText(
          L"Alte Kantenstruktur in %s: Die gelesene Kante %lu (Knoten %lu) stimmt mit keiner aktuellen Kante überein.",
          fileName, edge.number, edge.fromNode);
    else
      text = ZMessaging::TranslatedText(L"Alte Kantenstruktur in %s: Die gelesene Kante %lu (Knoten %lu -> %lu) stimmt "
                                        L"mit keiner aktuellen Kante überein.",
                                        fileName, edge.number, edge.fromNode, edge.toNode);
    app::WriteRuntimeWarningText(text.c_str());
    any = true;
  }
  return any;
}

class NetworkEdgeBlock : public CostFileEdgeBlock {
 public:
  explicit NetworkEdgeBlock(const CNetwork& network) : network_(network) {}
  ~NetworkEdgeBlock() override { Edges_FreeEdgeStructure(structure_); }

  bool Write(std::FILE* file) override { return Edges_WriteEdgeStructure(network_, file); }

  bool Read(std::FILE* file, const std::wstring& fileName, bool check, std::vector<TLink*>& targets) override {
    Edges_FreeEdgeStructure(structure_);
    if (!Edges_ReadEdgeStructure(network_, file, structure_) || structure_ == nullptr) return false;
    const bool matched =
        network_.GetDynamicAssignment().edgeCheck || structure_->format == EdgeStructureFormatMervo;
    if (check && matched) {
      const EdgeStructureConsistence result = Edges_ProofEdgeStructureConsistency(network_, *structure_);
      if (result >= EdgeStructureNodesDiffer && GetListEdgeStructureMismatches() &&
          listMismatches(*structure_, fileName)) {
        LogWarning(L"Die Kantenstruktur der Datei %s stimmt nicht mit der aktuellen überein. Fehlermeldungen werden "
                   L"in der ERR-Datei aufgelistet.",
                   fileName);
      }
    }
    const NodeGraph& graph = NodeGraph::ForNetwork(network_);
    targets.assign(structure_->count, nullptr);
    for (uint32_t i = 1; i <= structure_->count && i < structure_->entries.size(); ++i) {
      const TEdgeStructureEntry& entry = structure_->entries[i];
      if (matched) {
        targets[i - 1] = entry.match;
      } else if (structure_->format == EdgeStructureFormatZolvan) {
        targets[i - 1] = graph.LinkNr(entry.edge.number);
      }
    }
    return true;
  }

 private:
  const CNetwork& network_;
  TEdgeStructure* structure_ = nullptr;
};

}  // namespace

std::unique_ptr<CostFileEdgeBlock> NetworkCostFileEdgeBlock(const CNetwork& network) {
  return std::make_unique<NetworkEdgeBlock>(network);
}

bool BewertungsDateiSchreibeBewertungen(const CNetwork& network) {
  NetworkEdgeBlock block(network);
  const uint32_t intervals =
      network.GetDynamicAssignment().GetNumberOfEvalTimeIntervals(network.GetSimulation().simPeriod);
  return BewertungsDateiSchreibeBewertungen(network, NodeGraph::ForNetwork(network), block, intervals);
}

bool BewertungsDateiLeseBewertungen(CNetwork& network, const CostFileProgress& progress, uint32_t expectedInterval) {
  NetworkEdgeBlock block(network);
  return BewertungsDateiLeseBewertungen(network, block, progress, expectedInterval,
                                        network.GetSimulation().simPeriod);
}

bool BewertungsDateiLeseKopf(const CNetwork& network, const std::wstring& fileName, bool check, uint32_t& interval) {
  NetworkEdgeBlock block(network);
  return BewertungsDateiLeseKopf(fileName, block, check, interval);
}

}  // namespace zolvan::assignment
