#pragma once
// Reserves: free lists of the kernel's run-time records. A run creates and
// releases vehicles every step; released records go into a reserve and the
// next creation takes them from there before it asks the allocator, so after
// the first minutes of a run vehicles are created without touching the heap.
// Records are never returned to the heap during a run; only FreeReservePools
// (when the network's run-time memory is freed) empties the reserves.
//
// The reserves take no lock: they are used on the user-interface thread and in
// the sequential sub-steps of the time step. The travel-time records are the
// exception; the travel-time measurement holds its own lock around every use.

#include "simdata/records/vehicle_record.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace zolvan::kernel {

struct TListeFahrzeuge;
class VehicleListReserveGuard;

// TLetzteReisezeit ("last travel time"): one open travel-time measurement of a
// vehicle. A vehicle's chain ends at the first record whose active flag is 0.
struct TLetzteReisezeit {
  int32_t active = 0;
  double measurementValue = 0.0;  // value kept by the measurement
  void* measurement = nullptr;
  int32_t startLane = 0;          // lane number at the start section
  double delay = 0.0;             // s in the measured section
  double stoppedTime = 0.0;       // s in the measured section
  int32_t stops = 0;
  TLetzteReisezeit* next = nullptr;
};

// A route to resume when a partial route ends; chained most recent first.
struct RouteContinuation {
  TStreckenfolge* resumeAt = nullptr;  // link-sequence element at which to resume
  double routeEnd = 0.0;               // m on the last route link
  CNetObjectRef routeObject;
  RouteContinuation* next = nullptr;
};

// A lane element for `object`: from ReserveFahrzeuge (its node goes back to
// the spare list nodes) or new. Every other field is stale or default; the
// caller sets them (initLaneElement). Null after an out-of-memory report.
TFahrzeug* TakeLaneElement(const CNetObjectRef& object);
// Puts `element` into ReserveFahrzeuge with the invalid object reference.
// The element must be out of every list; its record is not touched.
void PutLaneElement(TFahrzeug* element);

// A vehicle record whose generator is seeded with `seed`: a pooled one
// (re-seeded; the caller sets its fields with resetToStartValues) or a new one
// with start values. Null after an out-of-memory report.
TSimFahrzeug* TakeSimFahrzeug(uint32_t seed);
// Puts `record` into ReserveListeSimFz; its playback record is freed. Its
// owned chains must have been released. When no node can be had, the
// out-of-memory report is made and the record is deleted.
void PutSimFahrzeug(TSimFahrzeug* record);

// A cleared travel-time record; null after an out-of-memory report.
TLetzteReisezeit* TakeTravelTimeRecord();
// Puts a whole chain in front of ReserveListeLRz; `chain` becomes null.
void ReleaseTravelTimeRecords(TLetzteReisezeit*& chain);

// A route-continuation record (not cleared); null after an out-of-memory report.
RouteContinuation* TakeRouteContinuation();
// Puts a whole chain in front of ReserveListeNStrf; `chain` becomes null.
void ReleaseRouteContinuations(RouteContinuation*& chain);

// A vehicle-list node from the guard's chain or, when it is empty, a zeroed
// one of the scalable allocator; null after an out-of-memory report.
TListeFahrzeuge* TakeSpareListNode(VehicleListReserveGuard& guard);

// Gives an element that is out of every list back to the reserves: the chains
// and blocks its record owns (travel-time records, route continuation,
// lane-conflict gap list, playback record) are released, the record goes to
// ReserveListeSimFz and the element to ReserveFahrzeuge. This is the pooling
// end of a vehicle's release; it does not touch the network model.
void ReleaseElementToReserves(TFahrzeug* element);

// Frees the entry nodes of a circular gap list; the sentinel stays, as an
// empty list.
void FreeGapListEntries(GapListNode* sentinel);
// Frees the nodes of a circular gap list and its sentinel; `sentinel` becomes null.
void FreeGapList(GapListNode*& sentinel);

// Frees every record and node of every reserve, the spare list nodes and the
// spare active-lane nodes, and then the slabs of every record pool whose
// records are all back. Each reserve is empty afterwards.
void FreeReservePools();

// The statistics report, one line per reserve (count, bytes, bytes per node),
// spare list nodes first.
std::string ReserveStatistics();
// Writes ReserveStatistics to an open text file.
void WriteReserveStatistics(std::FILE* file);

}  // namespace zolvan::kernel
