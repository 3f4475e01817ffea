#pragma once
// The cost file ("Bewertungsdatei", evaluation file): the edge values of the
// dynamic assignment carried from one run of an iteration to the next. Text:
// the edge-structure block naming the edges, the evaluation interval, then
// per evaluation interval a "Bewertung" header with the interval's end and
// one line per edge, in the order of the block:
//
//   Linksanzahl ...            edge-structure block
//
//   Zeitintervall        600
//
//   Bewertung        600
//     12.500    10.000          3      new value, old value, new count
//
// The reader also takes value lines with two numbers (new value, count) and
// with one (new value; count 0). It bounds every line and every number and
// refuses a damaged file with a message naming the line; it never trusts a
// count it has not checked.

#include "platform/opcore/link_chain.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNetwork;
class NodeGraph;

namespace zolvan::assignment {

// The edge-structure block at the head of the file, written and read by the
// owner of the edge graph.
class CostFileEdgeBlock {
 public:
  virtual ~CostFileEdgeBlock() = default;
  // Writes the block; false on a stream error (after its own message).
  virtual bool Write(std::FILE* file) = 0;
  // Reads the block from the start of `file`, leaving `file` just after it,
  // and gives for each of its entries, in line order, the current edge that
  // gets the entry's values (null: none). With `check`, entries are matched
  // to the current edges by link sequence where the settings ask for it.
  // False after its own message.
  virtual bool Read(std::FILE* file, const std::wstring& fileName, bool check, std::vector<TLink*>& targets) = 0;
};

// Progress texts of a long read ("Bewertungen lesen..."); may be empty.
using CostFileProgress = std::function<void(const std::wstring&)>;

// Writes the cost file of `network` ("BewertungsDateiSchreibeBewertungen",
// write the evaluations): the block, the evaluation interval and, for each
// of the `intervalCount` evaluation intervals, every edge's interval
// record. False when the file cannot be opened or a write fails (a failure
// of the block alone does not stop the writer). The new file replaces the
// old one only when complete, so a failed write leaves the old file.
bool BewertungsDateiSchreibeBewertungen(const CNetwork& network, const NodeGraph& graph, CostFileEdgeBlock& block,
                                        uint32_t intervalCount);

// Reads the cost file of `network` ("BewertungsDateiLeseBewertungen", read
// the evaluations) into the current values and interval records of the
// edges. `expectedInterval` 0 accepts any evaluation interval; another one
// must equal the file's. A file interval other than the settings' is taken
// over by an undoable command. `simulationPeriod` (s) gives the evaluation
// intervals the blocks must fall into. False without a file (no message) or
// after a message for a damaged one.
// The block names the edges the values go to.
bool BewertungsDateiLeseBewertungen(CNetwork& network, CostFileEdgeBlock& block, const CostFileProgress& progress,
                                    uint32_t expectedInterval, int32_t simulationPeriod);

// Reads only the block and the evaluation interval of `fileName`
// ("BewertungsDateiLeseKopf", read the head). False when the file does not
// exist or its head is damaged.
bool BewertungsDateiLeseKopf(const std::wstring& fileName, CostFileEdgeBlock& block, bool check,
                             uint32_t& interval);

// The block of `network`'s node graph. Reading with `check` matches the
// file's edges to the current ones by link sequence when the settings' edge
// check is on or the file comes from the planning product, and lists the
// edges without a counterpart in the runtime-warnings file; otherwise an
// entry goes to the current edge with its number. The structure read lives
// until the block is destroyed.
std::unique_ptr<CostFileEdgeBlock> NetworkCostFileEdgeBlock(const CNetwork& network);

// The same three for `network` with its node graph, its block and its
// simulation period.
bool BewertungsDateiSchreibeBewertungen(const CNetwork& network);
bool BewertungsDateiLeseBewertungen(CNetwork& network, const CostFileProgress& progress, uint32_t expectedInterval);
bool BewertungsDateiLeseKopf(const CNetwork& network, const std::wstring& fileName, bool check, uint32_t& interval);

}  // namespace zolvan::assignment
