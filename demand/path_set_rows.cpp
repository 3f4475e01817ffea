/*
 * Keeps paths per relation, writes them as text rows and parses such rows back. A path comes in as
 * a chain of links and is reduced by edgeNumbers to a list of numbers; searching, storing and
 * writing all work on that list. Each stored entry owns one object in the path manager, taken by
 * NSPAddPath and given back when the entry is destroyed or overwritten, so clearing the maps also
 * empties the manager of these objects.
 */
#include "demand/path_set_rows.h"

#include "platform/opcore/node_graph_events.h"
#include "platform/zutils/post_assert.h"

#include <cinttypes>
#include <cstdio>

namespace zolvan::demand {

namespace {

constexpr const char* kModule = "nsppaths";
// mapOf in the header compares with the same literal 10410, so the two have to change together.
constexpr int32_t kLotOrigin = 10410;
constexpr int32_t kDecisionOrigin = 11170;

std::vector<uint32_t> edgeNumbers(const TWeg& path) {
  std::vector<uint32_t> numbers;
  for (const TListeLinks* e = path.edges; e; e = e->next) {
    // Chain elements without a path link add no number, so two chains that differ only in such
    // elements count as the same path.
    if (e->pathLink) numbers.push_back(static_cast<uint32_t>(e->pathLink->number));
  }
  return numbers;
}

}  // namespace

// The members start with their defaults, so the assignment finds no path object to remove and only
// takes over the other's.
CDetourPath::CDetourPath(CDetourPath&& other) noexcept { *this = std::move(other); }

CDetourPath& CDetourPath::operator=(CDetourPath&& other) noexcept {
  if (this == &other) return *this;
  // The entry's own path object has to go before its key is overwritten, or nothing could remove
  // it later.
  if (pathManager && modelPath != 0) pathManager->Remove(modelPath);
  originType = other.originType;
  originNumber = other.originNumber;
  destinationLot = other.destinationLot;
  edges = std::move(other.edges);
  counters[0] = other.counters[0];
  counters[1] = other.counters[1];
  pathManager = other.pathManager;
  modelPath = other.modelPath;
  // Ownership moves with the key: without this reset the destructor of the moved-from entry would
  // remove the object now held here, for instance when the vector grows.
  other.pathManager = nullptr;
  other.modelPath = 0;
  return *this;
}

CDetourPath::~CDetourPath() {
  if (pathManager && modelPath != 0) pathManager->Remove(modelPath);
}

bool NetworkPathSets::NSPFindPathSet(int32_t originType, uint32_t originNumber, uint32_t lot,
                                     const TWeg& path) const {
  const Map& map = mapOf(originType);
  const auto it = map.find({originNumber, lot});
  if (it == map.end()) return false;
  const std::vector<uint32_t> numbers = edgeNumbers(path);
  for (const CDetourPath& entry : it->second) {
    if (entry.edges == numbers) return true;
  }
  return false;
}

bool NetworkPathSets::NSPAddPath(int32_t originType, uint32_t originNumber, uint32_t lot, const TWeg& path) {
  std::vector<CDetourPath>& list = mapOf(originType)[{originNumber, lot}];
  // With a limit of 3, the fourth path of a relation is refused before a path object is taken.
  // Equal paths are not looked for here; NSPFindPathSet answers that.
  if (limitPaths_ && list.size() >= maxPaths_) return false;
  CDetourPath entry;
  entry.originType = originType;
  entry.originNumber = originNumber;
  entry.destinationLot = lot;
  entry.edges = edgeNumbers(path);
  entry.pathManager = pathManager_;
  entry.modelPath = pathManager_->Insert();
  list.push_back(std::move(entry));
  return true;
}

void NetworkPathSets::NSPDeleteAllPaths() {
  // Has to be read before the maps are cleared; the event goes out afterwards, when the entries
  // and their path objects are gone.
  const bool hadAny = !lotPaths_.empty() || !decisionPaths_.empty();
  lotPaths_.clear();
  decisionPaths_.clear();
  if (hadAny) CNodeGraphEvents::PathsDeleted();
}

void WritePathRow(std::ostream& out, uint32_t origin, uint32_t destination, const std::vector<uint32_t>& edges) {
  // The usual row head takes 28 characters and the terminator; 32 leaves room for an edge count of
  // up to 8 digits.
  char field[32];
  std::snprintf(field, sizeof field, " %10" PRIu32 " %10" PRIu32 " %5zu", origin, destination, edges.size());
  out << field;
  for (uint32_t edge : edges) {
    std::snprintf(field, sizeof field, " %5" PRIu32, edge);
    out << field;
  }
  out << '\n';
}

bool NetworkPathSets::NSPFileWritePaths(std::ostream& out, int32_t objectType) const {
  constexpr const char* kSignature = "bool NetworkPathSets::NSPFileWritePaths(std::ostream&, int32_t) const";
  if (!out) {
    ZUtils::PostAssertWithMessage("path file not open", kModule, __LINE__, kSignature);
    return true;
  }
  // mapOf takes every type other than 10410 for a decision, so an unknown type must be stopped
  // here or it would write the decision rows.
  if (objectType != kLotOrigin && objectType != kDecisionOrigin) {
    ZUtils::PostAssertWithMessage("unknown origin type", kModule, __LINE__, kSignature);
    return true;
  }
  for (const auto& [key, entries] : mapOf(objectType)) {
    for (const CDetourPath& entry : entries) WritePathRow(out, key.first, key.second, entry.edges);
  }
  return true;
}

namespace {

// The next whitespace-separated unsigned number of at most 32 bits.
bool readNumber(const std::string& line, std::size_t& at, uint32_t& value) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  const std::size_t start = at;
  uint64_t number = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    number = number * 10 + static_cast<uint64_t>(line[at] - '0');
    // Tested after each digit, so the number is at most UINT32_MAX before the next multiplication
    // and cannot overflow 64 bits.
    if (number > UINT32_MAX) return false;
    ++at;
  }
  if (at == start) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

}  // namespace

bool ReadPathRow(const std::string& line, uint32_t& origin, uint32_t& destination, std::vector<uint32_t>& edges) {
  std::size_t at = 0;
  uint32_t count = 0;
  if (!readNumber(line, at, origin) || !readNumber(line, at, destination) || !readNumber(line, at, count)) return false;
  // Checked before the reserve, so that a damaged count cannot ask for a huge allocation.
  if (count > kMaxPathRowEdges) return false;
  edges.clear();
  edges.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t edge = 0;
    if (!readNumber(line, at, edge)) return false;
    edges.push_back(edge);
  }
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
  // Anything left over means the count was too small: "3 12 1 7 9" stops before the 9 and is
  // refused, while "3 12 2 7 9" is a row. On false the output arguments may already be partly
  // filled.
  return at == line.size();
}

}  // namespace zolvan::demand
