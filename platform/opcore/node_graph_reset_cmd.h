#pragma once
// CNodeGraphResetCmd: drops what a tool built into a network's assignment
// graph for its own use (the export to the planning product builds the
// graph, reads the path file into it and computes its edges), so that later
// node evaluations and assignment runs start from the network alone.
//
// The loaded paths point at the graph's edge records, so the paths always
// go when the edges go: the command first tells the graph's listeners
// (CNodeGraphEvent kPathsReset), then clears the edges. The graph is built
// anew from the network by whoever needs it next, so the command changes
// nothing of the network file and is not undoable.

#include "platform/netfoundation/cmd_object.h"

class CNetworkBase;

class CNodeGraphResetCmd : public CCmdObject {
 public:
  // `resetEdges`: the edges and nodes of the assignment graph go (and the
  // paths with them); `resetPaths`: the loaded paths go.
  CNodeGraphResetCmd(CNetworkBase& network, bool resetEdges, bool resetPaths)
      : network_(network), resetEdges_(resetEdges), resetPaths_(resetPaths) {}

  bool IsInternalCmd() const override { return true; }
  bool ChangesNetObjects() const override { return false; }
  int GetFileModificationMask() const override { return 0; }
  bool IsUndoable() const override { return false; }
  bool BroadcastEventAfterDo() const override { return false; }

  bool Do(ICommandHandler& handler) override;
  // Nothing to take back: the graph is built again when it is needed.
  void Undo() override {}

 private:
  CNetworkBase& network_;
  bool resetEdges_;
  bool resetPaths_;
};
