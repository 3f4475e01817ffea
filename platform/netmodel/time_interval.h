#pragma once
// Time intervals: a time-interval set divides the simulation period into
// intervals, each given by its start; an interval ends where the next one
// starts, the last one at the end of the simulation period. Vehicle inputs
// give their volumes per interval of set 1, static vehicle routes their
// relative flows per interval of set 2.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_manager.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Numbers of the time-interval sets the program uses.
inline constexpr uint32_t TimeIntervalSetNoVehicleInput = 1;
inline constexpr uint32_t TimeIntervalSetNoVehicleRouteStatic = 2;
inline constexpr uint32_t TimeIntervalSetNoVehicleRoutePartial = 3;
inline constexpr uint32_t TimeIntervalSetNoPedestrianInput = 5;
inline constexpr uint32_t TimeIntervalSetNoPedestrianRoutePartial = 6;
inline constexpr uint32_t TimeIntervalSetNoVehicleRoutePartialPT = 7;
inline constexpr uint32_t TimeIntervalSetNoAreaBehavior = 8;
inline constexpr uint32_t TimeIntervalSetNoManagedLanesFacility = 9;
inline constexpr uint32_t TimeIntervalSetNoPedestrianRouteStatic = 11;

class CTimeIntervalSet;

// An interval of a set, keyed by the set's number and its position ("1-2"),
// so that its start can be edited on its own.
class CTimeInterval : public COwnedNetObject<CTimeIntervalSet> {
  ZOLVAN_NET_OBJECT_CLASS(CTimeInterval, kNetObjectTypeTimeInterval)

 public:
  CTimeInterval();

  double start = 0.0;  // simulation s

  double GetStart() const { return start; }
  // Where the next interval starts, or the end of the simulation period for
  // the last one.
  double GetEffectiveEnd() const;
  // Position in its set, from 1.
  uint32_t GetNumber() const { return GetIndex(); }
  CTimeIntervalSet* GetTimeIntervalSet() const { return GetOwner(); }
  void SetOwner(CTimeIntervalSet* set);
  // The first interval of a set starts at 0, every other one after the
  // interval before it; and it starts before the interval after it.
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CTimeIntervalSet : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CTimeIntervalSet, kNetObjectTypeTimeIntervalSet)

 public:
  CTimeIntervalSet();

  std::string name;
  std::vector<std::unique_ptr<CTimeInterval>> timeInts;

  std::size_t GetNumIntervals() const { return timeInts.size(); }
  // Interval number n (from 1), or null.
  CTimeInterval* GetTimeInterval(uint32_t n) const {
    return n >= 1 && n <= timeInts.size() ? timeInts[n - 1].get() : nullptr;
  }
  // The interval that holds the end t (simulation s) of a time step: the
  // last one that starts before t (the first one also at its start), or
  // null when t lies before the first or beyond the effective end of the last.
  CTimeInterval* GetTimeIntervalForTimeStepEnd(double t) const;
  // The last interval that starts at or before t (simulation s), or null
  // when t lies before the first.
  CTimeInterval* GetTimeIntervalForTime(double t) const;
  // Appends an interval starting at startS; for building networks in code.
  CTimeInterval& AddInterval(double startS);
  // Replaces the intervals by ones with these starts (simulation s); false,
  // and the intervals unchanged, unless the starts begin at 0 and rise.
  bool CreateTimeIntervalsFromVector(const std::vector<int32_t>& starts);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;

 private:
  // Intervals replaced by CreateTimeIntervalsFromVector: an undoable edit of
  // one may still be on the undo stack, so they live as long as the set.
  std::vector<std::unique_ptr<CTimeInterval>> replaced_;
};

class CTimeIntervalSetManager : public CNetObjectManager<CTimeIntervalSet> {
 public:
  // The interval of set setNo that holds the end t of a time step, or null.
  CTimeInterval* GetTimeIntervalForTimeStepEnd(uint32_t setNo, double t) const;
  // Set setNo, inserted empty when the network has none.
  CTimeIntervalSet& GetOrInsert(uint32_t setNo);
};
