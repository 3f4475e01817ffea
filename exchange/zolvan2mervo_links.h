#pragma once
// CMervoLinks: the planning product's link numbering. A link of its net
// file joins two nodes, and its two directions are two rows under one
// number; the simulation's node graph has no such numbering. The table
// collects ordered node pairs with the caller's edge data, refuses a second
// entry of the same ordered pair, and numbers the pairs so that a pair and
// its reverse share a number: sorted by (smaller node, larger node, from
// node), the pairs get 1, 2, 3 ... and the reverse right after a pair takes
// its number. Entries (7, 3), (3, 7), (3, 9), (2, 3) become (2, 3) 1,
// (3, 7) 2, (7, 3) 2, (3, 9) 3.

#include <cstdint>
#include <string>
#include <vector>

class CLink;

namespace zolvan::exchange {

class CMervoLinks {
 public:
  struct LinkEntry {
    uint32_t number = 0;  // 0 until NumberLinks
    uint32_t fromNode = 0;
    uint32_t toNode = 0;
    void* data = nullptr;  // the caller's; not owned
  };

  // Appends the ordered pair; false (nothing changed) when it is there.
  bool AddLink(uint32_t fromNode, uint32_t toNode, void* data);
  bool Contains(uint32_t fromNode, uint32_t toNode) const;
  const LinkEntry* Find(uint32_t fromNode, uint32_t toNode) const;
  void* GetData(uint32_t fromNode, uint32_t toNode) const;
  uint32_t GetNumber(uint32_t fromNode, uint32_t toNode) const;
  void SetData(uint32_t fromNode, uint32_t toNode, void* data);
  void NumberLinks();
  // The nodes joined to `node` by an entry in either direction, each once,
  // in the order of their first entry.
  std::vector<uint32_t> GetNeighbourNodes(uint32_t node) const;
  const std::vector<LinkEntry>& GetEntries() const { return entries_; }

 private:
  std::vector<LinkEntry> entries_;
};

// A name for a link of the planning product: "name (number)", or for an
// unnamed link or connector the translated "ZOLVAN Strecke %d" or
// "ZOLVAN Verbindungsstrecke %d".
std::wstring MakeMervoLinkName(const CLink& link);

}  // namespace zolvan::exchange
