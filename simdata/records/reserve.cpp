/*
 * Keeps released vehicle records, lane elements, travel-time records and route continuations in
 * singly linked lists and hands them out again before allocating new ones. Lane elements and
 * vehicle records hang on separate carrier nodes, which are recycled too, while the other two
 * kinds are linked through their own next field. ReleaseElementToReserves takes a vehicle apart
 * and feeds these lists, and FreeReservePools empties them. The list heads are plain globals
 * without a lock, so calls that touch the same list must not overlap.
 */
#include "simdata/records/reserve.h"

#include "simdata/records/emission_calls.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/record_pool.h"
#include "simdata/records/report.h"
#include "simdata/records/scalable_memory.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_list.h"

#include <cinttypes>
#include <new>

namespace zolvan::kernel {
namespace {

// Node of ReserveListeSimFz and ReserveListeSimFzLeer.
struct SimFzNode {
  TSimFahrzeug* record = nullptr;
  SimFzNode* next = nullptr;
};

TListeFahrzeuge* gReserveFahrzeuge = nullptr;   // released lane elements
SimFzNode* gReserveListeSimFz = nullptr;        // released vehicle records
SimFzNode* gReserveListeSimFzLeer = nullptr;    // empty nodes of the above
TLetzteReisezeit* gReserveListeLRz = nullptr;   // released travel-time records
RouteContinuation* gReserveListeNStrf = nullptr;  // released route continuations

void appendLine(std::string& text, const char* label, uint32_t count, uint32_t bytes) {
  // An empty reserve prints 0.0 instead of dividing by zero; 3 nodes with 72 bytes print 24.0.
  const double perNode = count ? static_cast<double>(bytes) / count : 0.0;
  char line[96];
  std::snprintf(line, sizeof line, "%s%6" PRIu32 "  %10" PRIu32 "  %6.1f\n", label, count, bytes, perNode);
  text += line;
}

}  // namespace

TFahrzeug* TakeLaneElement(const CNetObjectRef& object) {
  if (TListeFahrzeuge* node = gReserveFahrzeuge) {
    gReserveFahrzeuge = node->next;
    TFahrzeug* element = node->element;
    // The carrier node is no longer needed once its element is out, so it joins the spare chain,
    // from which PutLaneElement can draw its next carrier.
    VehicleListReserveGuard guard;
    node->element = nullptr;
    node->next = guard.chain();
    guard.chain() = node;
    element->object = object;
    return element;
  }
  auto* element = new (std::nothrow) TFahrzeug;
  if (!element) {
    reportOutOfMemory();
    return nullptr;
  }
  element->object = object;
  return element;
}

void PutLaneElement(TFahrzeug* element) {
  if (!element) return;
  // The old reference is dropped before pooling, so a waiting element does not refer to a network
  // object.
  element->object = CNetObjectRef::GetInvalidRef();
  VehicleListReserveGuard guard;
  TListeFahrzeuge* node = TakeSpareListNode(guard);
  if (!node) {
    // Not pooled: the element is given up rather than kept unreachable.
    delete element;
    return;
  }
  node->element = element;
  node->next = gReserveFahrzeuge;
  gReserveFahrzeuge = node;
}

TSimFahrzeug* TakeSimFahrzeug(uint32_t seed) {
  if (SimFzNode* node = gReserveListeSimFz) {
    gReserveListeSimFz = node->next;
    TSimFahrzeug* record = node->record;
    record->randomGenerator.Reinitialize(seed);
    node->record = nullptr;
    // The emptied node is parked rather than freed, so a later PutSimFahrzeug can pool a record
    // without allocating.
    node->next = gReserveListeSimFzLeer;
    gReserveListeSimFzLeer = node;
    return record;
  }
  auto* record = new (std::nothrow) TSimFahrzeug(seed);
  if (!record) reportOutOfMemory();
  return record;
}

void PutSimFahrzeug(TSimFahrzeug* record) {
  if (!record) return;
  SimFzNode* node = gReserveListeSimFzLeer;
  if (node) {
    gReserveListeSimFzLeer = node->next;
  } else {
    node = new (std::nothrow) SimFzNode;
    if (!node) {
      reportOutOfMemory();
      delete record;
      return;
    }
  }
  // Done only once a node is secured; on the failure path above the record is deleted instead.
  record->freePlaybackRecord();
  node->record = record;
  node->next = gReserveListeSimFz;
  gReserveListeSimFz = node;
}

TLetzteReisezeit* TakeTravelTimeRecord() {
  TLetzteReisezeit* record = gReserveListeLRz;
  if (record) {
    gReserveListeLRz = record->next;
  } else {
    // This memory comes from the scalable allocator and has to go back through scalableFree,
    // unlike route continuations, which use new and delete. It is uninitialised, and a pooled
    // record is stale and still linked into the reserve; the assignment below clears both kinds,
    // next included.
    record = static_cast<TLetzteReisezeit*>(scalableMalloc(sizeof(TLetzteReisezeit)));
    if (!record) {
      reportOutOfMemory();
      return nullptr;
    }
  }
  *record = TLetzteReisezeit{};
  return record;
}

// Walks to the real end of the chain and hooks the old reserve behind it: chain A, B and reserve C
// become A, B, C. The walk follows next and ignores the active flag, so inactive records at the
// end are pooled as well. The chain must end in null.
void ReleaseTravelTimeRecords(TLetzteReisezeit*& chain) {
  if (!chain) return;
  TLetzteReisezeit* last = chain;
  while (last->next) last = last->next;
  last->next = gReserveListeLRz;
  gReserveListeLRz = chain;
  chain = nullptr;
}

RouteContinuation* TakeRouteContinuation() {
  if (RouteContinuation* record = gReserveListeNStrf) {
    // The record keeps its old next, which still points into the reserve. The caller must set it
    // before the chain is walked or released, or the walk would run on into pooled records.
    gReserveListeNStrf = record->next;
    return record;
  }
  auto* record = new (std::nothrow) RouteContinuation;
  if (!record) reportOutOfMemory();
  return record;
}

void ReleaseRouteContinuations(RouteContinuation*& chain) {
  if (!chain) return;
  RouteContinuation* last = chain;
  while (last->next) last = last->next;
  last->next = gReserveListeNStrf;
  gReserveListeNStrf = chain;
  chain = nullptr;
}

TListeFahrzeuge* TakeSpareListNode(VehicleListReserveGuard& guard) { return VehicleList_TakeNode(guard.chain()); }

void FreeGapListEntries(GapListNode* sentinel) {
  if (!sentinel) return;
  GapListNode* node = sentinel->next;
  // The list is circular, so the walk ends on reaching the sentinel again; a null link ends it
  // too.
  while (node && node != sentinel) {
    GapListNode* next = node->next;
    scalableFree(node);
    node = next;
  }
  // Linked to itself, the sentinel is a valid empty list and no longer points at freed nodes.
  sentinel->next = sentinel->previous = sentinel;
}

void FreeGapList(GapListNode*& sentinel) {
  if (!sentinel) return;
  FreeGapListEntries(sentinel);
  scalableFree(sentinel);
  sentinel = nullptr;
}

// What the record owns is released first, because PutSimFahrzeug may delete the record and a
// pooled one must not keep chains that are already in another reserve. The element goes last,
// since PutLaneElement may delete it.
void ReleaseElementToReserves(TFahrzeug* element) {
  if (!element) return;
  if (TSimFahrzeug* record = element->simVehicle) {
    ReleaseTravelTimeRecords(record->travelTimeRecords);
    ReleaseRouteContinuations(record->routeContinuation);
    FreeGapList(record->laneConflictList);
    // Every way back to the reserve frees the emission block: a pooled
    // record starts without one.
    DeleteEmissionData(record->emissionData);
    record->segmentPositions.clear();
    PutSimFahrzeug(record);
    // The record now belongs to the reserve or is deleted; a pooled element that kept the pointer
    // would share it with the next vehicle.
    element->simVehicle = nullptr;
  }
  PutLaneElement(element);
}

// Each loop unlinks the head before freeing it and uses the release call that matches the node's
// allocation.
void FreeReservePools() {
  while (TListeFahrzeuge* node = gReserveFahrzeuge) {
    gReserveFahrzeuge = node->next;
    delete node->element;
    scalableFree(node);
  }
  while (SimFzNode* node = gReserveListeSimFz) {
    gReserveListeSimFz = node->next;
    delete node->record;
    delete node;
  }
  while (SimFzNode* node = gReserveListeSimFzLeer) {
    gReserveListeSimFzLeer = node->next;
    delete node;
  }
  while (TLetzteReisezeit* record = gReserveListeLRz) {
    gReserveListeLRz = record->next;
    scalableFree(record);
  }
  while (RouteContinuation* record = gReserveListeNStrf) {
    gReserveListeNStrf = record->next;
    delete record;
  }
  DrainSpareNodeQueue();
  freeActiveLaneReserve();
  // Has to come last: a pool gives up its slabs only when no slot is live, so the records above
  // must be deleted first.
  ReleaseUnusedRecordSlabs();
}

std::string ReserveStatistics() {
  // These lines cover only chains waiting in the queue, not those held by a guard or a task. The
  // queue is read with its unsafe iterators, so no other thread may push or pop meanwhile.
  std::string text = ReserveListeFahrzeuge_Report();
  uint32_t count = 0, bytes = 0;
  // Counts the node and the fixed size of its element, without allocator overhead or blocks held
  // behind pointers.
  for (TListeFahrzeuge* n = gReserveFahrzeuge; n; n = n->next, ++count)
    bytes += static_cast<uint32_t>(sizeof(TListeFahrzeuge) + (n->element ? sizeof(TFahrzeug) : 0));
  appendLine(text, "ReserveFahrzeuge:       ", count, bytes);
  count = bytes = 0;
  for (SimFzNode* n = gReserveListeSimFz; n; n = n->next, ++count)
    bytes += static_cast<uint32_t>(sizeof(SimFzNode) + (n->record ? sizeof(TSimFahrzeug) : 0));
  appendLine(text, "ReserveListeSimFz:      ", count, bytes);
  count = 0;
  for (SimFzNode* n = gReserveListeSimFzLeer; n; n = n->next) ++count;
  appendLine(text, "ReserveListeSimFzLeer:  ", count, count * static_cast<uint32_t>(sizeof(SimFzNode)));
  count = 0;
  for (TLetzteReisezeit* r = gReserveListeLRz; r; r = r->next) ++count;
  appendLine(text, "ReserveListeLRz:         ", count, count * static_cast<uint32_t>(sizeof(TLetzteReisezeit)));
  count = 0;
  for (RouteContinuation* r = gReserveListeNStrf; r; r = r->next) ++count;
  appendLine(text, "ReserveListeNStrf:       ", count, count * static_cast<uint32_t>(sizeof(RouteContinuation)));
  count = static_cast<uint32_t>(activeLaneReserveCount());
  appendLine(text, "reserve_active_lanes:    ", count, count * static_cast<uint32_t>(sizeof(ActiveLaneNode)));
  return text;
}

// A null file is ignored; the file is neither flushed nor closed here.
void WriteReserveStatistics(std::FILE* file) {
  if (!file) return;
  const std::string text = ReserveStatistics();
  std::fputs(text.c_str(), file);
}

}  // namespace zolvan::kernel
