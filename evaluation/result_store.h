#pragma once
// The aggregated results of the interval-based evaluations: one value per
// evaluation object, run, time interval, vehicle class and attribute (the
// vehicle count of data-collection measurement 3 in run 1, interval 2, class
// 10, say). Every step the evaluations first initialise the slots of the
// current interval (Evaluations_InitCurrentTimeIntervals), then their
// measurements read and write the values of their objects.
//
// An initialised slot of a sum or count reads 0 until something is added; a
// slot of a mean, minimum or maximum stays empty until a value is set, so that
// an interval without vehicles shows no speed rather than a speed of 0.
//
// The store is process-wide, like the run records of the network: results of
// earlier runs stay readable until the same run number starts again.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace zolvan::evaluation {

// Class number of the built-in class of all vehicle types.
inline constexpr uint32_t kAllVehicleTypesClass = 0;

// How the values of several runs or intervals are combined when read.
enum class Aggregate { None, Mean, Min, Max, Sum };

// A run or interval as a reader names it: one number, or an aggregate over
// all numbers that hold a value.
struct ResultSelector {
  Aggregate aggregate = Aggregate::None;
  uint32_t number = 0;  // used when aggregate is None
};

// Where one result lives.
struct ResultSlot {
  int32_t kind = 0;       // evaluation kind (10470 data collection, ...)
  uint32_t object = 0;    // number of the evaluation object
  uint32_t run = 0;
  uint32_t interval = 0;  // number of the interval in the kind's set, from 1
  uint32_t vehicleClass = kAllVehicleTypesClass;
  std::string attribute;
};

class ResultStore {
 public:
  // Marks the slots of `attribute` of every object of `kind` in this run,
  // interval and class as initialised; `sum` for sums and counts (they read
  // 0), else the slots stay empty until set. Values already set are kept.
  void InitSlots(int32_t kind, uint32_t run, uint32_t interval, uint32_t vehicleClass, const std::string& attribute,
                 bool sum);
  // The value of the slot; 0 when it holds none.
  double Get(const ResultSlot& slot) const;
  void Set(const ResultSlot& slot, double value);
  // Set, answering where the value now lives: a writer that sets the same
  // slot again and again (every step of an interval) may write there
  // instead of looking the slot up once more, as long as GetForgetCount()
  // stays the same.
  double* SetAndLocate(const ResultSlot& slot, double value);
  // The value of the slot: set, or 0 for an initialised sum; empty otherwise.
  std::optional<double> Find(const ResultSlot& slot) const;
  // The value for `run` and `interval` as selected: with an aggregate, the
  // mean, minimum, maximum or sum over all initialised runs or intervals of
  // the kind that hold a value. Empty when none does.
  std::optional<double> Read(int32_t kind, uint32_t object, ResultSelector run, ResultSelector interval,
                             uint32_t vehicleClass, const std::string& attribute) const;
  // Forgets every result of `run`.
  void EraseRun(uint32_t run);
  void Clear();
  // Changes whenever slots are forgotten (EraseRun, Clear): slots marked
  // while it stays the same are still marked.
  uint64_t GetForgetCount() const { return forgetCount_; }

 private:
  using InitKey = std::tuple<int32_t, uint32_t, uint32_t, uint32_t, std::string>;  // kind, run, interval, class, attr
  using ValueKey = std::tuple<int32_t, uint32_t, uint32_t, uint32_t, uint32_t, std::string>;  // + object

  std::map<InitKey, bool> initialised_;  // true: a sum or count
  std::map<ValueKey, double> values_;
  uint64_t forgetCount_ = 0;
};

// The store of the program's results.
ResultStore& Results();

// Parses "Avg", "Min", "Max", "Sum" or a positive number; false otherwise.
bool ParseResultSelector(const std::string& text, ResultSelector& selector);

}  // namespace zolvan::evaluation
