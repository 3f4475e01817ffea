/*
 * Loads a path file into the path sets: first the block describing the file's edges, then one row
 * per path. WegeDateiLesen runs the read; Scanner supplies words and line numbers, RowReader turns
 * them into a PathRow, and PathFileRead resolves the row's ends, rebuilds the path and inserts it.
 * If the edges need matching, the row's old edge numbers are first mapped onto current ones
 * through the block. A damaged row or a cancel ends the read with a rollback, while a row that
 * merely does not fit the network is dropped. The block and the interval count are shared
 * file-level state, so reads must not overlap.
 */
#include "assignment/path_file_reader.h"

#include "services/runtime_warnings.h"
#include "services/status_text.h"
#include "assignment/dyn_decisions.h"
#include "assignment/edge_structure.h"
#include "assignment/edge_values.h"
#include "assignment/path_file_rematch.h"
#include "assignment/path_file_writer.h"
#include "assignment/path_volumes.h"
#include "core/message_log.h"
#include "assignment/parking_lot_paths.h"
#include "demand/path_set_rows.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/node_graph.h"
#include "platform/opcore/node_graph_events.h"
#include "simdata/sim_data_handler.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace zolvan::assignment {
namespace {

// The first token of a row is read as a formatted scan of "%255s" would.
constexpr std::size_t kMaxToken = 255;
// A number longer than this is damage, not data.
constexpr std::size_t kMaxNumberWord = 64;
// No run has more evaluation intervals than seconds in a simulation period.
constexpr uint32_t kMaxIntervals = 100000;

// unique_ptr does not call its deleter for a null pointer, so fclose is not reached when the file
// could not be opened.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Reader state that outlives a read: the block of the last read and the
// interval count of its last row.
TEdgeStructure* g_structure = nullptr;
uint32_t g_intervalCount = 0;
// The largest volume or travel time a path row may give.
constexpr double kLargestPathValue = 2147483647.0;

// Characters of the file with the number of the line being read.
class Scanner {
 public:
  // `line` is the number of the line the file already stands in, because the edge block is
  // consumed before a Scanner exists.
  explicit Scanner(std::FILE* file, uint32_t line) : file_(file), line_(line) {}

  int get() {
    const int c = std::fgetc(file_);
    if (c == '\n') ++line_;
    return c;
  }
  // Takes back the line count along with the character; otherwise a line feed that is read, put
  // back and read again would count twice.
  void unget(int c) {
    if (c == EOF) return;
    std::ungetc(c, file_);
    if (c == '\n') --line_;
  }
  int peek() {
    const int c = std::fgetc(file_);
    if (c != EOF) std::ungetc(c, file_);
    return c;
  }
  void skipSpace() {
    int c;
    while ((c = get()) != EOF && std::isspace(c)) {
    }
    unget(c);
  }
  bool atEnd() {
    skipSpace();
    return peek() == EOF;
  }
  // The next word of at most `max` characters (a longer one is cut there,
  // the rest is the next word); false at the end of the file.
  bool word(std::string& out, std::size_t max) {
    out.clear();
    skipSpace();
    int c;
    // The length is tested before the next character is fetched, so a word cut at `max` loses
    // nothing.
    while (out.size() < max && (c = get()) != EOF) {
      if (std::isspace(c)) {
        // The blank that ends a word goes back into the file, so that atRowEnd can still see a
        // line feed standing right behind the row's last word.
        unget(c);
        break;
      }
      out.push_back(static_cast<char>(c));
    }
    return !out.empty();
  }
  // Whether only blanks stand before the next line feed or the end of the
  // file: the row ends here.
  bool atRowEnd() {
    // A carriage return counts as a blank, so rows ending in CR LF are recognised too. The line
    // feed itself is put back and is consumed by the next skipSpace.
    int c;
    while ((c = get()) == ' ' || c == '\t' || c == '\r') {
    }
    unget(c);
    return c == '\n' || c == EOF;
  }
  uint32_t line() const { return line_; }
  long position() const { return std::ftell(file_); }

 private:
  std::FILE* file_;
  uint32_t line_;
};

// Accepts an optional plus sign and at most ten digits. Ten digits always fit in 64 bits, so the
// comparison below catches what 32 bits cannot hold: 4294967295 passes, 4294967296 does not. A
// lone plus sign or an empty word is refused, and `value` stays untouched on failure.
bool parseUnsigned(const std::string& word, uint32_t& value) {
  std::size_t i = word[0] == '+' ? 1 : 0;
  if (i >= word.size() || word.size() - i > 10 || word.find_first_not_of("0123456789", i) != std::string::npos)
    return false;
  const unsigned long long parsed = std::strtoull(word.c_str() + i, nullptr, 10);
  if (parsed > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

// The whole word has to be a number, so "12x" is refused. errno is reset first because strtod sets
// it on a range error but does not clear it, and the last test turns away "inf" and "nan", which
// strtod accepts.
bool parseReal(const std::string& word, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(word.c_str(), &end);
  return end != word.c_str() && *end == '\0' && errno == 0 && std::isfinite(value);
}

// One path as it stands in the file, with edge numbers still those of the file. Volumes and travel
// times hold one value per interval; both are empty when the row ends after its edges, and travel
// times may be missing alone.
struct PathRow {
  bool decision = false;
  uint32_t origin = 0;
  uint32_t destination = 0;
  std::vector<uint32_t> edges;
  std::vector<double> volumes;
  std::vector<double> travelTimes;
};

// End finishes the read normally, Error makes WegeDateiLesen roll everything back.
enum class RowResult { End, Row, Error };

// Parses rows of the form origin, destination, edge count, edges and then, depending on the
// format, an interval count with volumes and optional travel times. With two intervals the tail "2
// 10 12 95.5 101" means volumes 10 and 12 and travel times 95.5 and 101.
class RowReader {
 public:
  RowReader(Scanner& scanner, const std::wstring& fileName, EdgeStructureFormat format, uint32_t maxEdges)
      : in_(scanner), fileName_(fileName), format_(format), maxEdges_(maxEdges) {}

  // "read_path_record".
  RowResult read(bool& decisionSection, PathRow& row) {
    row = PathRow{};
    // A row that ends early makes the reader take the next line's words for
    // its own: the damage is in the row's line, where it started.
    in_.skipSpace();
    rowLine_ = in_.line();
    std::string token;
    if (!in_.word(token, kMaxToken)) {
      if (in_.atEnd()) return RowResult::End;
      return fail(L"Von-Parkplatz in der Wegedatei %s konnte nicht gelesen werden.");
    }
    // The section word can stand where an origin is expected. It switches the caller's flag, which
    // is not switched back, so this row and those after it start at decisions instead of parking
    // lots.
    if (token == kPathFileDecisionSection) {
      decisionSection = true;
      std::string word;
      // A section word with nothing behind it is an empty section, not damage.
      if (!in_.word(word, kMaxNumberWord)) return RowResult::End;
      if (!parseUnsigned(word, row.origin) || row.origin == 0)
        return fail(L"Parkplatznummern müssen größer als 0 sein.", false);
    } else {
      row.origin = leadingNumber(token);
      if (row.origin == 0) return fail(L"Von-Parkplatz in der Wegedatei %s konnte nicht gelesen werden.");
    }
    row.decision = decisionSection;
    std::string word;
    if (!in_.word(word, kMaxNumberWord) || !parseUnsigned(word, row.destination))
      return fail(L"Nach-Parkplatz in der Wegedatei %s konnte nicht gelesen werden.");
    if (row.destination == 0) return fail(L"Parkplatznummern müssen größer als 0 sein.", false);

    uint32_t edgeCount = 0;
    if (!in_.word(word, kMaxNumberWord) || !parseEdgeCount(word, edgeCount))
      return fail(L"Linkanzahl in der Wegedatei %s konnte nicht gelesen werden.");
    // The count has passed parseEdgeCount and is therefore at most maxEdges_, which keeps a
    // damaged number from reserving a huge amount of memory.
    row.edges.reserve(edgeCount);
    for (uint32_t i = 0; i < edgeCount; ++i) {
      uint32_t edge = 0;
      if (!in_.word(word, kMaxNumberWord) || !parseUnsigned(word, edge)) return failNumber();
      row.edges.push_back(edge);
    }

    uint32_t intervals = 0;
    if (format_ == EdgeStructureFormatZolvan) {
      // Rows in this program's own format may stop after the edges; the row is then complete, with
      // no volumes or times.
      if (in_.atRowEnd()) return RowResult::Row;
      if (!in_.word(word, kMaxNumberWord) || !parseUnsigned(word, intervals) || intervals > kMaxIntervals)
        return failNumber();
    } else if (format_ == EdgeStructureFormatMervo) {
      double real = 0.0;
      if (!in_.word(word, kMaxNumberWord) || !parseReal(word, real) || real < 0.0 || real > kMaxIntervals)
        return failNumber();
      if (in_.peek() == '\n')
        return fail(L"Wegedatei kann nicht gelesen werden, Datei enthält keine Belastungen pro Zeitintervall.", false);
      // The count is written as a real number in this format and its fraction is dropped, so both
      // 4.0 and 4.7 mean four intervals.
      intervals = static_cast<uint32_t>(real);
      // From here on the volumes count as read from the file, which also makes insert add up the
      // volumes of rows that describe the same path.
      SetPathVolumesFromFile(true);
    } else {
      return RowResult::Row;
    }
    g_intervalCount = intervals;
    if (!readValues(intervals, row.volumes)) return failNumber();
    // Travel times are all or nothing: the row either ends here or has to supply one for each
    // interval.
    if (in_.atRowEnd()) return RowResult::Row;
    if (!readValues(intervals, row.travelTimes)) return failNumber();
    return RowResult::Row;
  }

 private:
  // Takes just the digits at the front, so "12abc" gives 12. No leading digit, or a number beyond
  // 32 bits, gives 0, which the caller refuses as an origin. Testing after each digit also keeps
  // the 64-bit value from wrapping on long digit strings.
  static uint32_t leadingNumber(const std::string& token) {
    uint64_t value = 0;
    for (char c : token) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<uint64_t>(c - '0');
      if (value > 0xFFFFFFFFull) return 0;
    }
    return static_cast<uint32_t>(value);
  }
  // "%d"; a negative count counts by its absolute value. More edges than
  // the file's block names cannot form a path.
  bool parseEdgeCount(const std::string& word, uint32_t& count) const {
    // The sign is stripped before parsing because parseUnsigned refuses a minus: "-3" counts as 3
    // edges.
    const bool negative = word[0] == '-';
    if (!parseUnsigned(negative ? word.substr(1) : word, count)) return false;
    if (count > 0x7FFFFFFFu) return false;
    return count <= maxEdges_;
  }
  // `count` numbers of at most `largest` in size: a path's volumes are
  // counted in 32-bit numbers, so a larger one cannot be meant.
  bool readValues(uint32_t count, std::vector<double>& values, double largest = kLargestPathValue) {
    std::string word;
    for (uint32_t i = 0; i < count; ++i) {
      double value = 0.0;
      if (!in_.word(word, kMaxNumberWord) || !parseReal(word, value) || !(std::fabs(value) <= largest)) return false;
      values.push_back(value);
    }
    return true;
  }
  RowResult failNumber() { return fail(L"Link-Nummer in der Wegedatei %s konnte nicht gelesen werden."); }
  // Logs two messages, first the cause and then the file with the line where the row began.
  // `withName` is false for texts that have no placeholder for the file name.
  RowResult fail(const wchar_t* text, bool withName = true) {
    if (withName)
      LogCritical(text, fileName_);
    else
      LogCritical(std::wstring(text));
    LogCritical(L"Die Wegedatei %s ist in Zeile %u beschädigt.", fileName_, rowLine_);
    return RowResult::Error;
  }

  Scanner& in_;
  const std::wstring& fileName_;
  EdgeStructureFormat format_;
  uint32_t maxEdges_;
  uint32_t rowLine_ = 0;  // where the row being read starts
};

// Informs the progress of the whole percentage of the file read, when it
// changed.
class ReadProgress {
 public:
  // Finds the size by seeking to the end and then rewinds, so it has to be built before anything
  // is read from the file; built later, it would lose the reading position.
  ReadProgress(CProgress& progress, std::FILE* file) : progress_(progress) {
    std::fseek(file, 0, SEEK_END);
    size_ = std::ftell(file);
    std::rewind(file);
  }
  void report(long position) {
    // An empty file or a position that cannot be told reports nothing, which also avoids dividing
    // by a size of 0. Position 300 of 1200 reports 25.
    if (size_ <= 0 || position < 0) return;
    const int percent = static_cast<int>(static_cast<double>(position) / static_cast<double>(size_) * 100.0);
    if (percent == last_) return;
    last_ = percent;
    progress_.SetProgress(static_cast<uint32_t>(percent), 100);
  }

 private:
  CProgress& progress_;
  long size_ = 0;
  int last_ = -1;
};

// Carries parsed rows into the path sets, one process call per row. It keeps what has to last
// across the rows: the matching state with its failure records and the unknown numbers already
// logged.
class PathFileRead {
 public:
  PathFileRead(CNetwork& network, PathSets& sets, const std::wstring& fileName, const PathFileReadContext& context,
               PathFileReadCounters& counters)
      : network_(network),
        sets_(sets),
        graph_(NodeGraph::ForNetwork(network)),
        settings_(network.GetDynamicAssignment()),
        context_(context),
        counters_(counters),
        rematch_(fileName, static_cast<uint32_t>(network.GetManager<CParkingLot>().Size()),
                 network.GetManager<CParkingLot>().GetMaxKey()) {
    // The lookups capture `this`, so the object must stay where it was constructed; a copy or move
    // would leave them pointing at the old one.
    lookups_.parkingLotsOnEdge = [this](uint32_t edge, bool atEnd) {
      std::vector<uint32_t> lots;
      demand::ParkplatzAufLink(sets_, graph_, edge, atEnd, &lots);
      return lots;
    };
    lookups_.decisionsOnEdge = [this](uint32_t edge) {
      std::vector<uint32_t> decisions;
      DynRouteEntAufLink(
          edge, decisions, network_,
          [this](const CVehicleRoutingDecisionDynamic& decision) { return sets_.FindDecision(decision.GetNo()); },
          graph_);
      return decisions;
    };
  }

  // With matching, every row's edges are mapped through the file's block
  // onto the current edges before the row is resolved.
  void setMatching(const TEdgeStructure& structure) { structure_ = &structure; }

  // False only when the read must end (memory for failure records ran out).
  bool process(PathRow& row) {
    CPathDynamicData* origin = nullptr;
    CParkingLotPathDynamicData* destination = nullptr;
    if (structure_ != nullptr) {
      // A row that cannot be matched is dropped and the read goes on; the result is false just
      // when its failure record could not be kept.
      if (!rematch(row, origin, destination, rematchFailed_)) return !rematchFailed_;
    } else if (!resolvePathEnds(row, origin, destination)) {
      return true;
    }
    // The casts rely on resolvePathEnds, which both branches above go through: it takes the origin
    // from the decisions for a decision row and from the lots otherwise.
    if (row.decision)
      insertDecisionRow(row, static_cast<CDecisionPathDynamicData&>(*origin), *destination);
    else
      insertLotRow(row, static_cast<CParkingLotPathDynamicData&>(*origin), *destination);
    return true;
  }

  // The trace lists and failure records of the read go to the
  // runtime-warnings file; the block names the nodes of the old edges.
  void report(const TEdgeStructure* structure) { rematch_.WriteReportAndClear(structure); }

 private:
  // Maps the row's edges onto the current ones and checks that its first
  // edge still carries its origin and its last its destination lot. A row
  // that fails is dropped with a failure record; `outOfMemory` tells that
  // the record could not be kept.
  bool rematch(PathRow& row, CPathDynamicData*& origin, CParkingLotPathDynamicData*& destination,
               bool& outOfMemory) {
    // Only the planning product's rows are tied to their objects while
    // matching; rows of this program are checked after it.
    const bool tied = structure_->format == EdgeStructureFormatMervo;
    // These two receive the place where the mapping stopped and go into the failure record, so the
    // report can name the edge.
    const TLink* stopEdge = nullptr;
    TEdge stopOld;
    PathFailureKind status = kPathFailureNone;
    if (!correct_path_edges(rematch_, lookups_, row.edges, *structure_, row.decision, stopEdge, stopOld, status,
                            tied ? row.origin : 0, tied ? row.destination : 0)) {
      outOfMemory = !recordFailure(status, row, row.origin, row.destination, stopEdge, stopOld);
      return false;
    }
    // The checks work on copies. The path is still resolved and inserted under the row's own
    // numbers, while the copies go into the failure record.
    uint32_t originNumber = row.origin;
    uint32_t destinationNumber = row.destination;
    const bool confirmed =
        (row.decision ? correct_route_origin(rematch_, lookups_, originNumber, row.edges)
                      : correct_parkp_origin(rematch_, lookups_, originNumber, row.edges)) &&
        correct_parkp_destination(rematch_, lookups_, destinationNumber, row.edges) &&
        resolvePathEnds(row, origin, destination);
    if (!confirmed) {
      outOfMemory = !recordFailure(kPathFailureEnds, row, originNumber, destinationNumber, nullptr, TEdge{});
      return false;
    }
    return true;
  }

  bool recordFailure(PathFailureKind kind, const PathRow& row, uint32_t originNumber, uint32_t destinationNumber,
                     const TLink* stopEdge, const TEdge& stopOld) {
    PathFailureRecord record;
    record.kind = kind;
    record.decisionRow = row.decision;
    record.origin = originNumber;
    record.destination = destinationNumber;
    record.edgeCount = static_cast<int32_t>(row.edges.size());
    record.currentEdge = stopEdge;
    record.oldEdge = stopOld;
    return rematch_.RecordFailure(record);
  }

  // "resolve_path_ends": unknown numbers are reported once per read.
  bool resolvePathEnds(const PathRow& row, CPathDynamicData*& origin, CParkingLotPathDynamicData*& destination) {
    if (row.decision) {
      origin = sets_.FindDecision(row.origin);
      if (origin == nullptr) {
        // insert reports true just the first time a number is added, so a thousand rows with the
        // same unknown decision log one message.
        if (unknownDecisions_.insert(row.origin).second)
          LogCritical(L"Die Ortnummer %s ist keine dynamische Routenentscheidung.", std::to_wstring(row.origin));
        return false;
      }
    } else {
      CParkingLotPathDynamicData* lot = sets_.FindLot(row.origin);
      // An entry without a lot is treated like an unknown number, because insertLotRow
      // dereferences the lot without testing it again.
      origin = lot != nullptr && lot->lot != nullptr ? lot : nullptr;
      if (origin == nullptr) {
        if (unknownOrigins_.insert(row.origin).second)
          LogCritical(L"Die Ortnummer %s ist kein Parkplatz.", std::to_wstring(row.origin));
        return false;
      }
    }
    destination = sets_.FindLot(row.destination);
    if (destination == nullptr || destination->lot == nullptr) {
      if (unknownDestinations_.insert(row.destination).second)
        LogCritical(L"Die Zielnummer %s ist kein Parkplatz.", std::to_wstring(row.destination));
      return false;
    }
    return true;
  }

  static uint32_t linkOf(const CParkingLot& lot) { return lot.GetLink() ? lot.GetLink()->GetNo() : 0; }

  void insertLotRow(const PathRow& row, CParkingLotPathDynamicData& origin, CParkingLotPathDynamicData& destination) {
    const uint32_t o = row.origin;
    const uint32_t b = row.destination;
    const auto edgeCount = static_cast<unsigned long>(row.edges.size());
    // The row's last edge has to be one of the destination's end edges. The test for an empty row
    // comes first, since back() on an empty vector is undefined.
    if (row.edges.empty() || destination.endEdges.count(row.edges.back()) == 0) {
      wchar_t line[256];
      std::swprintf(line, 256,
                    L"Der Weg von Parkplatz %lu zum Parkplatz %lu mit %d Kanten führt nicht zum Zielparkplatz. Der "
                    L"Weg wird von der Sammlung ausgenommen.",
                    static_cast<unsigned long>(o), static_cast<unsigned long>(b), static_cast<int>(edgeCount));
      app::WriteRuntimeWarning(line);
      return;
    }
    // Rows between lots without demand are left out silently; without a callback no row is
    // filtered.
    if (context_.hasNoDemand && context_.hasNoDemand(*origin.lot, *destination.lot, 0)) return;
    const double originPos = ParkingLotPathPosition(*origin.lot);
    const double destinationPos = ParkingLotPathPosition(*destination.lot);
    std::unique_ptr<TWeg> path = BaueWeg(graph_, sets_.settings, row.edges, linkOf(*origin.lot),
                                         linkOf(*destination.lot), originPos, destinationPos);
    if (!path) {
      wchar_t line[256];
      std::swprintf(line, 256,
                    L"Der Weg von Parkplatz %lu zum Parkplatz %lu mit %lu Kanten konnte nicht rekonstruiert werden.",
                    static_cast<unsigned long>(o), static_cast<unsigned long>(b), edgeCount);
      rebuildFailed(line);
      return;
    }
    insert(row, origin, kPathOriginParkingLot, destination, std::move(path), originPos, destinationPos,
           counters_.lotPaths, counters_.lotDetours);
  }

  void insertDecisionRow(const PathRow& row, CDecisionPathDynamicData& origin,
                         CParkingLotPathDynamicData& destination) {
    const double destinationPos = ParkingLotPathPosition(*destination.lot);
    // The path starts at the decision's own link and position, with link number 0 when the
    // decision has no link, and ends at the destination lot like a lot row's path.
    std::unique_ptr<TWeg> path =
        BaueWeg(graph_, sets_.settings, row.edges, origin.link ? origin.link->GetNo() : 0, linkOf(*destination.lot),
                origin.position, destinationPos);
    if (!path) {
      wchar_t line[256];
      std::swprintf(line, 256,
                    L"Der Weg von der dynamischen Routenentscheidung %lu zum Parkplatz %lu mit %lu Kanten konnte "
                    L"nicht rekonstruiert werden.",
                    static_cast<unsigned long>(row.origin), static_cast<unsigned long>(row.destination),
                    static_cast<unsigned long>(row.edges.size()));
      rebuildFailed(line);
      return;
    }
    insert(row, origin, kPathOriginDynamicDecision, destination, std::move(path), origin.position, destinationPos,
           counters_.decisionPaths, counters_.decisionDetours);
  }

  // Warns and notes the unused path for the closing report; the caller then drops the row and the
  // read continues.
  void rebuildFailed(const wchar_t* line) {
    app::WriteRuntimeWarning(line);
    rematch_.NoteUnusedPaths();
  }

  // Runs a rebuilt path through the detour check, the route closures, the test for an equal path
  // and the path limit, and then stores the row's values on it. `inserted` and `detours` are the
  // counters for the row's kind, lot or decision.
  void insert(const PathRow& row, CPathDynamicData& origin, int32_t originType, CParkingLotPathDynamicData& destination,
              std::unique_ptr<TWeg> path, double originPos, double destinationPos, uint32_t& inserted,
              uint32_t& detours) {
    const uint32_t b = row.destination;
    if (settings_.detour && context_.detours != nullptr) {
      // A path already recorded as a detour is dropped at once, without being compared with the
      // list again.
      if (context_.detours->NSPFindPathSet(originType, row.origin, b, *path)) return;
      TListeWege* list = GetPathsToParkingLot(origin, b);
      if (list != nullptr) {
        TListeWege removed;
        if (!AcceptDetour(*path, *list, settings_.detourFactor, removed)) {
          context_.detours->NSPAddPath(originType, row.origin, b, *path);
          ++detours;
          // Resets the path instead of returning here, so that the paths in `removed` are still
          // recorded as detours before the function ends.
          path.reset();
        }
        for (const auto& gone : removed) context_.detours->NSPAddPath(originType, row.origin, b, *gone);
        if (!path) return;
      }
    }
    const RouteClosure* closure = FindRouteClosureOnPath(*path, originPos, destinationPos, context_.closures);
    path->routeClosure = closure != nullptr ? closure->number : 0;
    TWeg* equal = nullptr;
    // A result of 0 or less means no new path was added, and `equal` may then point to the
    // existing one. A positive result is compared with the path limit below.
    const int n = CreateNewPath(sets_, origin, originType, row.origin, b, path, 0, &equal);
    if (n <= 0) {
      if (originType == kPathOriginParkingLot && equal != nullptr && PathVolumesFromFile()) {
        const std::size_t count = std::min(equal->intervals.size(), row.volumes.size());
        // Equal lot rows add up: if the path already has 5 vehicles in an interval and this row
        // brings 3, it ends with 8.
        for (std::size_t i = 0; i < count; ++i) equal->intervals[i].volume += row.volumes[i];
      }
      return;
    }
    ++inserted;
    TListeWege* list = GetPathsToParkingLot(origin, b);
    if (list == nullptr || list->empty()) return;
    // Relies on a new path being appended at the end of the list.
    TWeg* added = list->back().get();
    if (settings_.limitPaths && settings_.maxPaths < static_cast<uint32_t>(n)) {
      // The number is copied before the elimination because that may remove this very path;
      // comparing numbers afterwards avoids touching `added` when it is gone. If the new path was
      // the worst, there is nothing left to store values on.
      const uint32_t number = added->number;
      if (EliminateWorstPath(origin, b, nullptr) == number) return;
    }
    // The file and the run may have different numbers of intervals. With 6 values for 4 intervals
    // the last two are ignored; with fewer values the remaining intervals stay as they are.
    const std::size_t volumes = std::min(added->intervals.size(), row.volumes.size());
    for (std::size_t i = 0; i < volumes; ++i) added->intervals[i].volume = row.volumes[i];
    const std::size_t times = std::min(added->intervals.size(), row.travelTimes.size());
    for (std::size_t i = 0; i < times; ++i) added->intervals[i].storedTravelTime = static_cast<float>(row.travelTimes[i]);
    (void)destination;
  }

  CNetwork& network_;
  PathSets& sets_;
  const NodeGraph& graph_;
  const CDynamicAssignment& settings_;
  const PathFileReadContext& context_;
  PathFileReadCounters& counters_;
  PathRematchState rematch_;
  PathRematchLookups lookups_;
  const TEdgeStructure* structure_ = nullptr;
  bool rematchFailed_ = false;
  std::set<uint32_t> unknownDecisions_;
  std::set<uint32_t> unknownOrigins_;
  std::set<uint32_t> unknownDestinations_;
};

// Counts the line feeds before the current position by rereading the file from its start, then
// returns to that position. After three line feeds the result is 4; if the position cannot be
// determined it is 1.
uint32_t linesBefore(std::FILE* file) {
  const long position = std::ftell(file);
  if (position < 0 || std::fseek(file, 0, SEEK_SET) != 0) return 1;
  uint32_t line = 1;
  for (long i = 0; i < position; ++i) {
    const int c = std::fgetc(file);
    if (c == EOF) break;
    if (c == '\n') ++line;
  }
  std::fseek(file, position, SEEK_SET);
  return line;
}

// Without a callback the read cannot be cancelled.
bool cancelled(const PathFileReadContext& context) { return context.cancel && context.cancel(); }

void clearStatus() {
  app::statusln_clear(3);
  app::statusln_clear(2);
}

}  // namespace

// Gives the count of the last row that stated one. Rows ending after their edges leave it alone,
// and a new read starts it at 0.
uint32_t GetPathFileIntervalCount() { return g_intervalCount; }

bool WegeDateiLesen(CNetwork& network, PathSets& sets, const std::wstring& fileName,
                    const PathFileReadContext& context, CProgress& progress, PathFileReadCounters* counters) {
  progress.SetText(L"Read path file...");
  CScopedTransaction transaction(network.GetCommandProcessor(), "Read path file.", true);
  g_intervalCount = 0;
  Edges_FreeEdgeStructure(g_structure);
  progress.SetText(Translator::GetTranslated(std::wstring(L"Wege lesen...")));
  NodeGraph& graph = NodeGraph::ForNetwork(network);
  const auto& types = network.GetVehicleTypeManager();
  if (types.Size() > 0) {
    const CVehicleType& first = *types.begin();
    // The edge values are set once, before any row is read, with the cost coefficients of the
    // first vehicle type. A network without vehicle types keeps the values it has.
    CalculateEdgeCosts(graph, 0, first.costCoeffTime, first.costCoeffDist, first.costCoeffLinkCost, true);
  }
  LogDebug(L"Die Wegedatei %s wird gelesen.", fileName);
  // Only a regular file: opening a named pipe would wait for a writer forever.
  std::error_code notRegular;
  // The overload taking an error code makes a missing file count as not regular instead of
  // throwing, so it ends in the same message as a file that cannot be opened.
  FilePtr file(std::filesystem::is_regular_file(std::filesystem::path(fileName), notRegular)
                   ? std::fopen(std::filesystem::path(fileName).c_str(), "r")
                   : nullptr);
  if (!file) {
    LogCritical(L"Die Wegedatei %s konnte nicht geöffnet werden.", fileName);
    clearStatus();
    return false;
  }
  ReadProgress readProgress(progress, file.get());
  readProgress.report(0);
  // Common exit once the file is open: closes it, frees the block, clears the status fields and
  // rolls the transaction back. It returns false so that callers can simply return its result.
  const auto abort = [&]() {
    file.reset();
    Edges_FreeEdgeStructure(g_structure);
    clearStatus();
    transaction.Rollback();
    return false;
  };
  if (!Edges_ReadEdgeStructure(network, file.get(), g_structure) || g_structure == nullptr) {
    LogCritical(L"Die Wegedatei %s ist in Zeile %u beschädigt.", fileName, LineOfLastRead(file.get()));
    return abort();
  }
  if (cancelled(context)) return abort();

  PathFileReadCounters localCounters;
  PathFileReadCounters& count = counters != nullptr ? *counters : localCounters;
  // The counters are reset only after the block was read, so a failure before this point leaves
  // the caller's values as they were.
  count = PathFileReadCounters{};
  PathFileRead read(network, sets, fileName, context, count);
  const CDynamicAssignment& settings = network.GetDynamicAssignment();
  // Files in another format always have their edges matched; this program's own files only when
  // the setting asks for it. Otherwise the row's edge numbers are taken as current ones.
  if (settings.edgeCheck || g_structure->format != EdgeStructureFormatZolvan) {
    const EdgeStructureConsistence consistence = Edges_ProofEdgeStructureConsistency(network, *g_structure);
    bool unmatched = false;
    // Entries are numbered from 1, so entry 0 is passed over; the second condition keeps the loop
    // inside the array if the stated count is larger.
    for (uint32_t j = 1; j <= g_structure->count && j < g_structure->entries.size(); ++j)
      unmatched = unmatched || g_structure->entries[j].match == nullptr;
    if (consistence >= EdgeStructureAmbiguous && unmatched) {
      // An active simulation has to ask whether to go on, and a refusal aborts the run as well as
      // the read. Outside a simulation a warning is enough and the read continues.
      if (network.GetSimulation().IsSimulationActive()) {
        const ZMessaging::Message1<std::wstring> question(
            true,
            L"Die Kantenstruktur der Datei %s stimmt nicht mit der aktuellen überein. Fehlermeldungen werden in der "
            L"ERR-Datei aufgelistet. Simulation trotzdem fortsetzen?",
            fileName);
        if (!ZMessaging::PostAsk2(ZMessaging::PostAskDefaultTitle(), ZMessaging::DialogBoxIcon::Question,
                                  L"C&ontinue", L"&Cancel", question)) {
          run::SetAbortFlag(run::kAbortRun);
          return abort();
        }
      } else {
        LogWarning(L"Die Kantenstruktur der Datei %s stimmt nicht mit der aktuellen überein. Fehlermeldungen werden "
                   L"in der ERR-Datei aufgelistet.",
                   fileName);
      }
    }
    read.setMatching(*g_structure);
  }

  Scanner scanner(file.get(), linesBefore(file.get()));
  readProgress.report(scanner.position());
  scanner.skipSpace();
  std::string word;
  // Remembers where the first word starts. If it is not the heading of the lot section, it already
  // belongs to the first row and has to be read again; the line number stays right because word
  // stops before a line feed.
  const long sectionStart = scanner.position();
  if (!scanner.word(word, kMaxToken) || word != kPathFileLotSection) {
    std::fseek(file.get(), sectionStart, SEEK_SET);
  }
  if (cancelled(context)) return abort();
  // The block's entries bound the edges of a row: a path uses each at most once.
  RowReader rows(scanner, fileName, g_structure->format,
                 std::max<uint32_t>(g_structure->count, graph.CountAllEdges()));
  bool decisionSection = false;
  PathRow row;
  while (!scanner.atEnd()) {
    const RowResult result = rows.read(decisionSection, row);
    if (result == RowResult::End) break;
    if (result == RowResult::Error) return abort();
    if (cancelled(context)) return abort();
    // Rows are counted as read before they are processed, so the difference from the inserted
    // paths shows how many were dropped or merged.
    ++(row.decision ? count.decisionRows : count.lotRows);
    if (!read.process(row)) return abort();
    readProgress.report(scanner.position());
  }

  readProgress.report(scanner.position());
  file.reset();
  // The report takes node names from the block, so it has to be written before the block is freed.
  read.report(g_structure);
  Edges_FreeEdgeStructure(g_structure);
  CleanClosedPaths(sets, fileName);
  LogDebug(L"%s Parkplatz-Wege wurden gelesen.", std::to_wstring(count.lotRows));
  LogDebug(L"%s Entscheidungs-Wege wurden gelesen.", std::to_wstring(count.decisionRows));
  LogDebug(L"%s Parkplatz-Wege wurden eingebaut.", std::to_wstring(count.lotPaths));
  LogDebug(L"%s Entscheidungs-Wege wurden eingebaut.", std::to_wstring(count.decisionPaths));
  LogDebug(L"%s Parkplatz-Wege mit zu großen Umwegen wurden übernommen.", std::to_wstring(count.lotDetours));
  LogDebug(L"%s Entscheidungs-Wege mit zu großen Umwegen wurden übernommen.", std::to_wstring(count.decisionDetours));
  LogDebug(std::wstring(L"Wege wurden gelesen."));
  app::FlushRuntimeWarningsFile();
  clearStatus();
  // The event follows the commit, so its receivers see a finished read; an aborted read does not
  // raise it.
  transaction.Commit();
  CNodeGraphEvents::PathsCreated();
  return true;
}

}  // namespace zolvan::assignment
