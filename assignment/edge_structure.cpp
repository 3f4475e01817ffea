/*
 * Writes the node graph's edges as a text block, reads such a block back and matches its edges to
 * those of the current graph. Edges_ReadEdgeStructure looks at the first edge to pick one of two
 * readers, which share readEdgeLines and fill a TEdgeStructure that the caller frees with
 * Edges_FreeEdgeStructure. Edges_ProofEdgeStructureConsistency then takes that structure, first
 * maps the file's node numbers to the graph's, next looks up an edge for each entry, and settles
 * the entries with several candidates last. It returns the worst difference it recorded, while the
 * matches themselves stay in the entries.
 */
#include "assignment/edge_structure.h"

#include "services/runtime_warnings.h"
#include "core/message_log.h"
#include "platform/msgbus/message_bus.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cinttypes>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <string>
#include <unordered_map>

namespace zolvan::assignment {

namespace {

// One switch for the whole process, not one per network; it starts on.
bool g_listEdgeStructureMismatches = true;

// Bounds on what a block may declare. A network with more edges than this
// is far beyond any the program handles; segments per edge likewise.
constexpr uint32_t kMaxEdgeStructureCount = 50'000'000;
constexpr uint32_t kMaxEdgeSegments = 100'000;
// Entries are reserved up to this many before the lines prove the count.
constexpr uint32_t kInitialEntryReserve = 1u << 16;
// The header line is short; a longer first line is not a block.
constexpr std::size_t kMaxHeaderLength = 256;

constexpr const wchar_t* kCountUnreadable = L"Die Kantenanzahl konnte nicht gelesen werden.";
constexpr const wchar_t* kNumberUnreadable = L"Die Kantennummer konnte nicht gelesen werden.";
constexpr const wchar_t* kInconsistent = L"Inkonsistente Kantenstruktur. Lesen der Datei unmöglich.";

// Reads the block token by token, as a formatted read with " %lu" would:
// white space, including line ends, separates numbers.
class BlockReader {
 public:
  explicit BlockReader(std::FILE* file) : file_(file) {}

  // An unsigned decimal number of at most 32 bits after optional white space.
  bool ReadUnsigned(uint32_t& value) {
    // One character is read ahead and the one that ends the number is pushed back, so the next
    // call starts right behind the digits. A minus sign is refused like any other non-digit. On
    // failure `value` keeps what it had.
    int c = std::fgetc(file_);
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') c = std::fgetc(file_);
    if (c == '+') c = std::fgetc(file_);
    if (c < '0' || c > '9') {
      if (c != EOF) std::ungetc(c, file_);
      return false;
    }
    uint64_t number = 0;
    while (c >= '0' && c <= '9') {
      number = number * 10 + static_cast<uint64_t>(c - '0');
      // Tested after each digit, so the number is at most 4294967295 before the next
      // multiplication and ten times that plus 9 still fits 64 bits. 4294967295 is accepted;
      // 4294967296 fails at its last digit.
      if (number > std::numeric_limits<uint32_t>::max()) return false;
      c = std::fgetc(file_);
    }
    if (c != EOF) std::ungetc(c, file_);
    value = static_cast<uint32_t>(number);
    return true;
  }

  // "Linksanzahl <count>" or "Linksanzahl*<count>" up to the line feed.
  bool ReadHeader(uint32_t& count, bool& starred) {
    // The whole line is consumed with its line feed, so the next read begins at the first edge.
    // "Linksanzahl*12" gives count 12 with `starred` true, "Linksanzahl 12" the same count with it
    // false. Text behind the digits is ignored, which also lets a carriage return pass.
    std::string line;
    for (int c = std::fgetc(file_); c != EOF && c != '\n'; c = std::fgetc(file_)) {
      if (line.size() >= kMaxHeaderLength) return false;
      line.push_back(static_cast<char>(c));
    }
    static constexpr std::string_view kKey = "Linksanzahl";
    // A line shorter than the key compares unequal, so the index below starts within the line or
    // at its end.
    if (line.compare(0, kKey.size(), kKey) != 0) return false;
    std::size_t i = kKey.size();
    starred = i < line.size() && line[i] == '*';
    if (starred) ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '+') ++i;
    uint64_t number = 0;
    const std::size_t digits = i;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      number = number * 10 + static_cast<uint64_t>(line[i] - '0');
      // Keeps the count small enough that the sums and doublings made from it later fit 32 bits:
      // 50000000 passes, 50000001 does not.
      if (number > kMaxEdgeStructureCount) return false;
    }
    if (i == digits) return false;
    count = static_cast<uint32_t>(number);
    return true;
  }

 private:
  std::FILE* file_;
};

NodeGraph& graphOf(const CNetworkBase& network) { return NodeGraph::ForNetwork(network); }

void reportLine(const wchar_t* format, uint32_t line) { LogCritical(format, line); }

// The first edge of a block: enough to tell the two formats apart.
bool readFirstEdge(BlockReader& reader, uint32_t& segments) {
  // Only the segment count goes back to the caller; the other three numbers are read to get past
  // them. What follows the count stays unread, because its layout depends on the format being
  // determined here.
  uint32_t number = 0;
  uint32_t fromNode = 0;
  uint32_t toNode = 0;
  if (!reader.ReadUnsigned(number)) {
    app::ReportRuntimeError(kNumberUnreadable);
    return false;
  }
  if (!reader.ReadUnsigned(fromNode)) {
    app::ReportRuntimeError(L"Die Von-Knotennummer konnte nicht gelesen werden.");
    return false;
  }
  if (!reader.ReadUnsigned(toNode)) {
    app::ReportRuntimeError(L"Die Nach-Knotennummer konnte nicht gelesen werden.");
    return false;
  }
  if (!reader.ReadUnsigned(segments)) {
    app::ReportRuntimeError(L"Die Anzahl von Segmenten konnte nicht gelesen werden.");
    return false;
  }
  return true;
}

// Reads edge lines 1 .. count of either format; `readRest` reads what
// follows the segment count of line j. Edge numbers must lie in 1 .. count
// and appear once, since later readers look edges up by them.
template <class ReadRest>
bool readEdgeLines(BlockReader& reader, TEdgeStructure& structure, const wchar_t* segmentCountText, ReadRest readRest) {
  // The table starts at no more than 65537 flags and grows only when a higher edge number turns
  // up, so a large declared count alone does not allocate memory for all its edges.
  std::vector<bool> seen(std::min(structure.count, kInitialEntryReserve) + 1u, false);
  for (uint32_t j = 1; j <= structure.count; ++j) {
    TEdgeStructureEntry entry;
    TEdge& edge = entry.edge;
    uint32_t segments = 0;
    if (!reader.ReadUnsigned(edge.number)) {
      reportLine(L"Die Kantennummer konnte nicht gelesen werden (Zeile %u).", j);
      return false;
    }
    if (!reader.ReadUnsigned(edge.fromNode)) {
      reportLine(L"Die Von-Knotennummer konnte nicht gelesen werden (Zeile %u).", j);
      return false;
    }
    if (!reader.ReadUnsigned(edge.toNode)) {
      reportLine(L"Die Nach-Knotennummer konnte nicht gelesen werden (Zeile %u).", j);
      return false;
    }
    if (!reader.ReadUnsigned(segments) || segments > kMaxEdgeSegments) {
      reportLine(segmentCountText, j);
      return false;
    }
    // This test must come before the number is used as an index into `seen`. Together with the
    // duplicate test it means that a block read to its end holds each number from 1 to count
    // exactly once.
    if (edge.number == 0 || edge.number > structure.count) {
      LogError(kInconsistent);
      app::WriteRuntimeWarning(kInconsistent);
      return false;
    }
    // Doubling keeps the number of resizes low, and the cap at the count is enough because the
    // number was checked against it. With count 200000 and edge 70000 the table grows from 65537
    // to 140001 flags, so index 70000 exists.
    if (edge.number >= seen.size()) seen.resize(std::min<std::size_t>(structure.count, 2 * edge.number) + 1u, false);
    if (seen[edge.number]) {
      LogError(kInconsistent);
      app::WriteRuntimeWarning(kInconsistent);
      return false;
    }
    seen[edge.number] = true;
    // The callback must consume everything left of this edge. Line ends count as plain white
    // space, so a number left over would be taken for the next edge's number.
    if (!readRest(j, segments, edge)) return false;
    // Entries are kept in file order: entry j is line j, and its edge number may differ from j.
    structure.entries.push_back(std::move(entry));
  }
  return true;
}

bool readHeaderOf(BlockReader& reader, uint32_t& count, bool& starred) {
  if (reader.ReadHeader(count, starred)) return true;
  app::ReportRuntimeError(kCountUnreadable);
  return false;
}

TEdgeStructure* newStructure(EdgeStructureFormat format, uint32_t count) {
  auto* structure = new (std::nothrow) TEdgeStructure;
  if (structure == nullptr) return nullptr;
  structure->format = format;
  structure->count = count;
  structure->entries.reserve(std::min(count, kInitialEntryReserve) + 1u);
  structure->entries.emplace_back();  // entry 0 is unused
  return structure;
}

// One node record per distinct node number, in the order they first appear.
void buildNodeRecords(TEdgeStructure& structure) {
  // Maps a node number to its index in `nodes`. Indexes are stored rather than pointers because
  // the vector still grows in the first loop; the second loop adds no records, so its references
  // stay valid.
  std::unordered_map<uint32_t, std::size_t> position;
  for (uint32_t j = 1; j <= structure.count; ++j) {
    for (uint32_t number : {structure.entries[j].edge.fromNode, structure.entries[j].edge.toNode}) {
      if (position.emplace(number, structure.nodes.size()).second) structure.nodes.push_back({number, {}, {}, {}, 0});
    }
  }
  for (uint32_t j = 1; j <= structure.count; ++j) {
    const TEdge& edge = structure.entries[j].edge;
    TEdgeStructureNode& from = structure.nodes[position.at(edge.fromNode)];
    // An edge from a node to itself is listed once, as inside; it counts neither as leaving nor as
    // arriving.
    if (edge.fromNode == edge.toNode) {
      from.inside.push_back(j);
    } else {
      from.leaving.push_back(j);
      structure.nodes[position.at(edge.toNode)].arriving.push_back(j);
    }
  }
}

// The numbers of the vehicle-type sets that hold a vehicle type of one of the
// assignment's demands, ascending.
std::vector<uint32_t> demandSetNumbers(const CNetworkBase& network) {
  // The ordered set drops duplicates and yields the ascending order. Compositions, vehicle types
  // and set numbers that are absent or 0 are passed over, so the result can be empty.
  std::set<uint32_t> sets;
  for (const CDynAssignDemand& demand : network.GetManager<CDynAssignDemand>()) {
    const CVehicleComposition* composition = demand.GetVehicleComposition();
    if (composition == nullptr) continue;
    for (const auto& flow : composition->relFlows) {
      const CVehicleType* type = flow->GetVehicleType();
      if (type == nullptr) continue;
      const uint32_t set = FahrzeugmengeFztypNr(type->GetNo());
      if (set != 0) sets.insert(set);
    }
  }
  return {sets.begin(), sets.end()};
}

bool closedForAllSets(const TLink& edge, const std::vector<uint32_t>& sets) {
  // Without this line all_of would return true for an empty list and each edge would count as
  // closed. With sets 1 and 3, an edge closed for 1, 2 and 3 gives true and one closed for 1 and 2
  // gives false. The binary search needs `closedSets` in ascending order.
  if (sets.empty()) return false;
  return std::all_of(sets.begin(), sets.end(), [&](uint32_t s) {
    return std::binary_search(edge.closedSets.begin(), edge.closedSets.end(), s);
  });
}

// Of candidates from the planning product's file: the open ones when some
// are open, then those usable by the demand when some are.
void filterCandidates(std::vector<TLink*>& candidates, const std::vector<uint32_t>& demandSets) {
  // Removes the unwanted candidates only when at least one other remains, so a filter never
  // empties the list. Of three candidates with one closed, two are left; if all three are closed,
  // all three stay. The second filter sees only what the first one left.
  const auto keepIfMixed = [&](auto unwanted) {
    const std::size_t bad = static_cast<std::size_t>(std::count_if(candidates.begin(), candidates.end(), unwanted));
    if (bad > 0 && bad < candidates.size())
      candidates.erase(std::remove_if(candidates.begin(), candidates.end(), unwanted), candidates.end());
  };
  keepIfMixed([](const TLink* c) { return c->closed != 0; });
  keepIfMixed([&](const TLink* c) { return closedForAllSets(*c, demandSets); });
}

// Relies on the order of the enumerators: a greater value must mean a worse finding, so a new one
// has to be inserted at its rank.
EdgeStructureConsistence worse(EdgeStructureConsistence a, EdgeStructureConsistence b) { return a > b ? a : b; }

// Gives the entries left with several candidates the free ones: first one
// that shares a node with the file edge, then one with its number.
void resolveAmbiguous(TEdgeStructure& structure, const std::vector<uint32_t>& left) {
  // Edges already matched without doubt are taken from the start, so no ambiguous entry can claim
  // one of them.
  std::set<const TLink*> taken;
  for (uint32_t j = 1; j <= structure.count; ++j)
    if (structure.entries[j].match) taken.insert(structure.entries[j].match);
  // This pass runs over all the open entries before the fallback below starts, so that a mere
  // fallback cannot take an edge that shares a node with a later entry. Within a pass, entries
  // that come earlier in the file choose first.
  for (uint32_t j : left) {
    TEdgeStructureEntry& entry = structure.entries[j];
    for (TLink* c : entry.candidates)
      if (!taken.count(c) && (c->fromNode == entry.edge.fromNode || c->toNode == entry.edge.toNode)) {
        entry.match = c;
        taken.insert(c);
        break;
      }
  }
  for (uint32_t j : left) {
    TEdgeStructureEntry& entry = structure.entries[j];
    if (entry.match) continue;
    TLink* chosen = nullptr;
    for (TLink* c : entry.candidates) {
      if (taken.count(c)) continue;
      // The first free candidate is the fallback and is replaced as soon as one with the file's
      // edge number appears. If all candidates are taken, the entry keeps a null match.
      if (chosen == nullptr) chosen = c;
      if (static_cast<uint32_t>(c->number) == entry.edge.number) {
        chosen = c;
        break;
      }
    }
    if (chosen) {
      entry.match = chosen;
      taken.insert(chosen);
    }
  }
}

using LinkSequenceSet = std::set<std::vector<uint32_t>>;

template <class Edges>
LinkSequenceSet sequencesOf(const Edges& edges) {
  // Edges that run over the same links collapse into one element, so the comparisons made with
  // these sets concern distinct link sequences, not numbers of edges.
  LinkSequenceSet set;
  for (const TLink* e : edges) set.insert(EdgeLinkNumbers(*e));
  return set;
}

LinkSequenceSet fileSequences(const TEdgeStructure& structure, const std::vector<uint32_t>& entries) {
  LinkSequenceSet set;
  for (uint32_t j : entries) set.insert(structure.entries[j].edge.links);
  return set;
}

bool includes(const LinkSequenceSet& outer, const LinkSequenceSet& inner) {
  // std::includes needs both ranges sorted the same way, which the ordered sets provide. An empty
  // inner set is always included.
  return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

}  // namespace

bool GetListEdgeStructureMismatches() { return g_listEdgeStructureMismatches; }
void SetListEdgeStructureMismatches(bool list) { g_listEdgeStructureMismatches = list; }

uint32_t Edges_Count(const CNetworkBase& network) {
  // Counts the same two lists per node that Edges_WriteEdgeStructure walks. The two must stay in
  // step, because the readers take exactly as many edges as the header declares.
  uint32_t count = 0;
  for (const CNodeDynamicData& node : graphOf(network).GetNodes())
    count += static_cast<uint32_t>(node.firstList.size() + node.secondList.size());
  return count;
}

CNodeDynamicData* getDTANode(const CNetworkBase& network, uint32_t nodeNumber, uint32_t* position) {
  NodeGraph& graph = graphOf(network);
  const std::vector<CNodeDynamicData>& nodes = graph.GetNodes();
  // The scan yields the position, which FindNode does not give, while FindNode supplies the
  // pointer that may be modified. For an unknown number an assertion is posted, the result is null
  // and `position` is left untouched.
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].nodeNumber == nodeNumber) {
      if (position) *position = static_cast<uint32_t>(i);
      return graph.FindNode(nodeNumber);
    }
  ZUtils::PostAssertWithMessage(std::string("Internal error: can not find DTA node?"), "edges", __LINE__,
                                __PRETTY_FUNCTION__);
  return nullptr;
}

bool Edges_WriteEdgeStructure(const CNetworkBase& network, std::FILE* file) {
  LogDebug(L"Die Links werden in die provisorische Kantenbewertungs-Datei geschrieben.");
  const auto fail = [] {
    app::ReportRuntimeError(L"Die Kantenstruktur konnte nicht geschrieben werden.");
    return false;
  };
  if (file == nullptr) return fail();
  const uint32_t count = Edges_Count(network);
  if (std::fprintf(file, "Linksanzahl %" PRIu32 "\n", count) < 0 || std::ferror(file) != 0) return fail();
  for (const CNodeDynamicData& node : graphOf(network).GetNodes()) {
    for (const auto* list : {&node.firstList, &node.secondList}) {
      for (const TLink* edge : *list) {
        // The reader takes as many link numbers as the segment count on the line says, so
        // EdgeLinkNumbers has to give one number per segment or the following edges would be
        // misread.
        std::fprintf(file, " %5" PRIu32 " %10" PRIu32 " %10" PRIu32 " %10" PRIu32, static_cast<uint32_t>(edge->number),
                     edge->fromNode, edge->toNode, static_cast<uint32_t>(edge->segments.size()));
        for (uint32_t link : EdgeLinkNumbers(*edge)) std::fprintf(file, " %10" PRIu32, link);
        // The stream's error flag stays set once raised, so this one test per line also covers the
        // unchecked prints before it.
        if (std::fputc('\n', file) == EOF || std::ferror(file) != 0) return fail();
      }
    }
  }
  LogDebug(L"%s Links wurden in die provisorische Kantenbewertungs-Datei geschrieben.", std::to_wstring(count));
  return true;
}

bool Edges_ReadEdgeStructure(const CNetworkBase& network, std::FILE* file, TEdgeStructure*& structure) {
  structure = nullptr;
  if (file == nullptr) return false;
  // The start is remembered because telling the formats apart consumes the header and part of the
  // first edge. A stream without a position gives -1, which is rejected before the seek back.
  const long start = std::ftell(file);
  BlockReader reader(file);
  uint32_t count = 0;
  bool starred = false;
  uint32_t segments = 1;
  // An empty graph writes no edge to tell the format by: it is one of ours.
  const bool detected = readHeaderOf(reader, count, starred) && (count == 0 || readFirstEdge(reader, segments));
  if (!detected) {
    app::ReportRuntimeError(kNumberUnreadable);
    return false;
  }
  if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) {
    app::ReportRuntimeError(kCountUnreadable);
    return false;
  }
  // Both readers begin with the header themselves, hence the seek. A first edge with 0 segments
  // selects the Mervo format; an empty block keeps the initial 1 and goes to the other reader.
  return segments == 0 ? read_mervo_edgestructure(file, structure)
                       : read_zolvan_edgestructure(network, file, structure);
}

bool read_zolvan_edgestructure(const CNetworkBase& network, std::FILE* file, TEdgeStructure*& structure) {
  structure = nullptr;
  LogDebug(L"Die Kanten werden aus der Bewertungsdatei gelesen.");
  BlockReader reader(file);
  uint32_t count = 0;
  bool starred = false;
  if (!readHeaderOf(reader, count, starred)) return false;
  // The star only leads to this note; the edges are read in the same way with or without it.
  if (starred)
    LogNote(L"Paths (and volumes) of the file \"%s\" are not from the last iteration.",
            network.GetDynamicAssignment().GetPathFileName().GetFullFilename());
  try {
    structure = newStructure(EdgeStructureFormatZolvan, count);
    // Turns a failed allocation of the structure into the same path as a vector that runs out of
    // memory: free what exists, report, return false with a null structure.
    if (structure == nullptr) throw std::bad_alloc();
    const bool read = readEdgeLines(reader, *structure, L"Die Anzahl von Segmenten konnte nicht gelesen werden (Zeile %u).",
                                    [&reader](uint32_t j, uint32_t segments, TEdge& edge) {
                                      if (segments == 0)
                                        ZUtils::PostAssert("edges", __LINE__, "read_zolvan_edgestructure");
                                      for (uint32_t k = 0; k < segments; ++k) {
                                        uint32_t link = 0;
                                        if (!reader.ReadUnsigned(link)) {
                                          LogCritical(L"Die Segmentnummer an der Position %u konnte nicht gelesen "
                                                      L"werden (Zeile %u).",
                                                      k, j);
                                          return false;
                                        }
                                        edge.links.push_back(link);
                                      }
                                      return true;
                                    });
    if (!read) {
      Edges_FreeEdgeStructure(structure);
      return false;
    }
    LogDebug(L"%s Kanten wurden aus der Bewertungsdatei gelesen.", std::to_wstring(count));
    // Only this format carries the link sequences by which nodes are recognised later. The Mervo
    // reader leaves `nodes` empty, and the consistency check then skips the renumbering.
    buildNodeRecords(*structure);
  } catch (const std::bad_alloc&) {
    Edges_FreeEdgeStructure(structure);
    app::ReportOutOfMemory();
    return false;
  }
  return true;
}

bool read_mervo_edgestructure(std::FILE* file, TEdgeStructure*& structure) {
  structure = nullptr;
  LogDebug(L"Die Kanten werden aus der vom MERVO exportierten Bewertungsdatei gelesen.");
  BlockReader reader(file);
  uint32_t count = 0;
  bool starred = false;
  if (!readHeaderOf(reader, count, starred)) return false;
  try {
    structure = newStructure(EdgeStructureFormatMervo, count);
    if (structure == nullptr) throw std::bad_alloc();
    const bool read = readEdgeLines(reader, *structure, L"Die Anzahl von Segmenten konnte nicht gelesen werden (Zeile %lu).",
                                    [&reader](uint32_t j, uint32_t segments, TEdge& edge) {
                                      if (segments != 0) {
                                        LogCritical(L"Die Anzahl von Segmenten einer von MERVO geschriebenen BEW-Datei "
                                                    L"muss 0 sein (Zeile %u).",
                                                    j);
                                        return false;
                                      }
                                      // Only an edge within a node has two more numbers, the nodes
                                      // before and after it. "8 12 13 0" is complete, while "7 12
                                      // 12 0 11 13" is edge 7 in node 12, coming from node 11 and
                                      // going to node 13.
                                      if (edge.fromNode != edge.toNode) return true;
                                      if (!reader.ReadUnsigned(edge.previousNode)) {
                                        LogCritical(L"Der vorherige Knoten konnte nicht gelesen werden (Zeile %u).", j);
                                        return false;
                                      }
                                      if (!reader.ReadUnsigned(edge.nextNode)) {
                                        LogCritical(L"Der folgende Knoten konnte nicht gelesen werden (Zeile %u).", j);
                                        return false;
                                      }
                                      return true;
                                    });
    if (!read) {
      Edges_FreeEdgeStructure(structure);
      return false;
    }
    LogDebug(L"%s Kanten wurden aus der vom MERVO exportierten Bewertungsdatei gelesen.", std::to_wstring(count));
  } catch (const std::bad_alloc&) {
    Edges_FreeEdgeStructure(structure);
    app::ReportOutOfMemory();
    return false;
  }
  return true;
}

void Edges_FreeEdgeStructure(TEdgeStructure*& structure) {
  delete structure;
  // Clearing the caller's pointer makes a second call harmless, since deleting null does nothing.
  structure = nullptr;
}

TLink* Edges_EdgeToLink(const CNetworkBase& network, const TEdge& edge, std::vector<TLink*>& candidates) {
  if (edge.fromNode == 0 || edge.toNode == 0) return nullptr;
  NodeGraph& graph = graphOf(network);
  TLink* found =
      graph.KantenZwischenKnotenMitSeq(edge.fromNode, edge.toNode, edge.previousNode, edge.nextNode, edge.links, candidates);
  if (found || edge.links.empty()) return found;
  // The lookup by nodes failed, so the whole graph is searched for edges with the same links,
  // whatever nodes they join. This finds edges whose node numbers changed, at the price of a full
  // scan per entry. An edge without links never gets here, as it has nothing to compare.
  candidates.clear();
  for (const CNodeDynamicData& node : graph.GetNodes())
    for (const auto* list : {&node.firstList, &node.secondList})
      for (TLink* current : *list)
        if (EdgeLinkNumbers(*current) == edge.links) candidates.push_back(current);
  return candidates.empty() ? nullptr : candidates.front();
}

void correct_node_numbers(const CNetworkBase& network, TEdgeStructure& structure) {
  const std::vector<CNodeDynamicData>& nodes = graphOf(network).GetNodes();
  struct Current {
    uint32_t number;
    LinkSequenceSet inside, first, preceding;
  };
  std::vector<Current> current;
  // Weak candidates share the inside edges exactly: index them by those.
  std::map<LinkSequenceSet, std::vector<std::size_t>> byInside;
  for (const CNodeDynamicData& node : nodes) {
    // A graph node is described by link sequences alone: those of its second list, those of its
    // first list, and those of the edges that precede its second list. They correspond to the
    // inside, leaving and arriving edges of a file node, so nodes can be compared although their
    // numbers differ.
    Current c{node.nodeNumber, sequencesOf(node.secondList), sequencesOf(node.firstList), {}};
    for (const TLink* turn : node.secondList)
      for (const TLink* e : turn->precedingEdges) c.preceding.insert(EdgeLinkNumbers(*e));
    byInside[c.inside].push_back(current.size());
    current.push_back(std::move(c));
  }
  for (TEdgeStructureNode& k : structure.nodes) {
    const LinkSequenceSet inside = fileSequences(structure, k.inside);
    const LinkSequenceSet leaving = fileSequences(structure, k.leaving);
    const LinkSequenceSet arriving = fileSequences(structure, k.arriving);
    const auto found = byInside.find(inside);
    if (found == byInside.end()) continue;
    std::vector<uint32_t> weak;
    std::vector<std::size_t> strong;
    for (std::size_t i : found->second) {
      weak.push_back(current[i].number);
      // Suppose the file node has leaving (11,12) and arriving (9,10). A graph node with the same
      // inside set, whose first list has (11,12) and (11,14) and whose preceding edges include
      // (9,10), is strong; without (11,12) it is only weak. The graph may have more edges than the
      // file, not fewer.
      if (includes(current[i].first, leaving) && includes(current[i].preceding, arriving)) strong.push_back(i);
    }
    if (strong.size() == 1) {
      k.newNumber = current[strong[0]].number;
    } else if (strong.size() > 1) {
      for (std::size_t i : strong) {
        // Inclusion the other way round as well means both sets are equal. The first such node is
        // taken, and a later one replaces it only if it bears the old number: with 4, 8 and 9
        // qualifying and old number 8, the choice goes from 4 to 8 and stays there.
        const bool qualifies = includes(leaving, current[i].first) && includes(arriving, current[i].preceding);
        if (qualifies && (k.newNumber == 0 || current[i].number == k.oldNumber)) k.newNumber = current[i].number;
      }
    }
    if (k.newNumber != 0) continue;
    std::vector<uint32_t> strongNumbers;
    for (std::size_t i : strong) strongNumbers.push_back(current[i].number);
    // Strong candidates come before weak ones, and in either list the old number wins over the
    // first entry. The weak list has at least one number here, because the index holds no empty
    // groups.
    for (const std::vector<uint32_t>* list : {&strongNumbers, &weak}) {
      if (list->empty()) continue;
      const bool old = std::find(list->begin(), list->end(), k.oldNumber) != list->end();
      k.newNumber = old ? k.oldNumber : list->front();
      break;
    }
  }
  // The map is completed first and each end of an edge is looked up once, so exchanged numbers do
  // not chain: with 5 becoming 7 and 7 becoming 5, an edge from 5 to 7 ends up from 7 to 5. Nodes
  // without a counterpart keep their number.
  std::unordered_map<uint32_t, uint32_t> renumber;
  for (const TEdgeStructureNode& k : structure.nodes)
    if (k.newNumber != 0) renumber[k.oldNumber] = k.newNumber;
  for (uint32_t j = 1; j <= structure.count; ++j) {
    TEdge& edge = structure.entries[j].edge;
    if (const auto it = renumber.find(edge.fromNode); it != renumber.end()) edge.fromNode = it->second;
    if (const auto it = renumber.find(edge.toNode); it != renumber.end()) edge.toNode = it->second;
  }
}

EdgeStructureConsistence Edges_ProofEdgeStructureConsistency(const CNetworkBase& network, TEdgeStructure& structure) {
  NodeGraph& graph = graphOf(network);
  EdgeStructureConsistence result = EdgeStructureEqual;
  // Must precede the loop, since the edges are looked up by their node numbers first. It changes
  // the structure itself, so the comparisons below use the corrected numbers.
  if (!structure.nodes.empty()) correct_node_numbers(network, structure);
  if (structure.format == EdgeStructureFormatMervo) structure.demandSets = demandSetNumbers(network);
  std::vector<uint32_t> left;
  for (uint32_t j = 1; j < structure.entries.size(); ++j) {
    TEdgeStructureEntry& entry = structure.entries[j];
    const TEdge& edge = entry.edge;
    TLink* found = Edges_EdgeToLink(network, edge, entry.candidates);
    if (found) {
      if (structure.format == EdgeStructureFormatMervo) filterCandidates(entry.candidates, structure.demandSets);
      if (entry.candidates.size() > 1) {
        // Put off until all clear matches are known, because those edges are no longer free.
        // Entries settled later do not affect the result.
        left.push_back(j);
        continue;
      }
      // Filtering may have removed the edge that the lookup returned, so the match is taken from
      // the candidates that remain.
      if (!entry.candidates.empty()) found = entry.candidates.front();
      entry.match = found;
      if (found->fromNode != edge.fromNode || found->toNode != edge.toNode)
        result = worse(result, EdgeStructureNodesDiffer);
      else if (static_cast<uint32_t>(found->number) != edge.number)
        result = worse(result, EdgeStructureNumbersDiffer);
    } else if (edge.fromNode != 0 && edge.toNode != 0 && edge.links.empty()) {
      // An edge without links can be identified only by its nodes. If the nodes before and after
      // are both given, it is sought among the turns within the node, otherwise among the edges
      // between the two nodes. Several hits are reported as ambiguous and none is chosen.
      const std::vector<TLink*> between = edge.previousNode == 0 || edge.nextNode == 0
                                              ? graph.KantenZwischenKnoten(edge.fromNode, edge.toNode)
                                              : graph.AbbiegeImKnoten(edge.fromNode, edge.previousNode, edge.nextNode);
      if (between.size() > 1) {
        result = worse(result, EdgeStructureAmbiguous);
      } else if (between.size() == 1) {
        entry.match = between.front();
        if (static_cast<uint32_t>(entry.match->number) != edge.number) result = worse(result, EdgeStructureNumbersDiffer);
      } else {
        result = worse(result, EdgeStructureEdgeMissing);
      }
    } else if (edge.fromNode != 0 && edge.toNode != 0) {
      // Neither the nodes nor the links led to an edge. An entry with a node number 0 reaches no
      // branch: it stays unmatched and leaves the result as it is.
      result = worse(result, EdgeStructureEdgeMissing);
    }
  }
  if (!left.empty()) resolveAmbiguous(structure, left);
  return result;
}

uint32_t LineOfLastRead(std::FILE* file) {
  const long position = std::ftell(file);
  if (position <= 0 || std::fseek(file, 0, SEEK_SET) != 0) return 1;
  uint32_t line = 1;
  for (long i = 0; i + 1 < position; ++i) {
    const int c = std::fgetc(file);
    if (c == EOF) break;
    if (c == '\n') ++line;
  }
  return line;
}

}  // namespace zolvan::assignment
