/*
 * Holds the interval results in two ordered maps: one marks which kind, run, interval, class and
 * attribute were initialised, the other keeps the values per object. A lookup of one slot tries
 * the values first and falls back on the mark. The aggregated read walks the marks instead, so a
 * value whose slot was never marked does not reach it. Forgetting removes entries from both maps
 * and moves the counter on. Nothing here locks.
 */
#include "evaluation/result_store.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

namespace zolvan::evaluation {

void ResultStore::InitSlots(int32_t kind, uint32_t run, uint32_t interval, uint32_t vehicleClass,
                            const std::string& attribute, bool sum) {
  // An existing mark is left as it is: repeating the call every step changes nothing, and the
  // first `sum` given for a key stands.
  initialised_.try_emplace(InitKey{kind, run, interval, vehicleClass, attribute}, sum);
}

double ResultStore::Get(const ResultSlot& slot) const { return Find(slot).value_or(0.0); }

void ResultStore::Set(const ResultSlot& slot, double value) { SetAndLocate(slot, value); }

double* ResultStore::SetAndLocate(const ResultSlot& slot, double value) {
  // A map's values stay where they are until their entries are erased,
  // which only forgetting does.
  double& stored = values_[ValueKey{slot.kind, slot.object, slot.run, slot.interval, slot.vehicleClass, slot.attribute}];
  stored = value;
  return &stored;
}

std::optional<double> ResultStore::Find(const ResultSlot& slot) const {
  const auto value =
      values_.find(ValueKey{slot.kind, slot.object, slot.run, slot.interval, slot.vehicleClass, slot.attribute});
  if (value != values_.end()) return value->second;
  const auto init = initialised_.find(InitKey{slot.kind, slot.run, slot.interval, slot.vehicleClass, slot.attribute});
  // The mark carries no object number, so an initialised sum reads 0 for whatever object is asked,
  // even one that never had a value.
  if (init != initialised_.end() && init->second) return 0.0;
  return std::nullopt;
}

std::optional<double> ResultStore::Read(int32_t kind, uint32_t object, ResultSelector run, ResultSelector interval,
                                        uint32_t vehicleClass, const std::string& attribute) const {
  // Per run, the values of its selected intervals combined; then the runs.
  std::map<uint32_t, std::vector<double>> perRun;
  for (const auto& [key, sum] : initialised_) {
    const auto& [k, r, i, c, a] = key;
    if (k != kind || c != vehicleClass || a != attribute) continue;
    if (run.aggregate == Aggregate::None && r != run.number) continue;
    if (interval.aggregate == Aggregate::None && i != interval.number) continue;
    // Slots without a value are left out rather than counted as 0, so they do not pull a mean
    // down.
    if (const auto value = Find({kind, object, r, i, vehicleClass, attribute})) perRun[r].push_back(*value);
  }
  auto combine = [](Aggregate how, const std::vector<double>& values) -> std::optional<double> {
    if (values.empty()) return std::nullopt;
    switch (how) {
      case Aggregate::Min:
        return *std::min_element(values.begin(), values.end());
      case Aggregate::Max:
        return *std::max_element(values.begin(), values.end());
      case Aggregate::Sum:
      case Aggregate::Mean: {
        double total = 0.0;
        for (double v : values) total += v;
        return how == Aggregate::Sum ? total : total / static_cast<double>(values.size());
      }
      case Aggregate::None:
        // Without an aggregate one number was selected, and the keys are unique, so there is at
        // most this one value.
        return values.front();
    }
    return std::nullopt;
  };
  std::vector<double> runValues;
  for (const auto& [r, values] : perRun)
    if (const auto value = combine(interval.aggregate, values)) runValues.push_back(*value);
  // With the mean over intervals and the maximum over runs, values 10 and 20 in run 1 and a single
  // 30 in run 2 give 15 and 30, hence 30.
  return combine(run.aggregate, runValues);
}

void ResultStore::EraseRun(uint32_t run) {
  ++forgetCount_;
  std::erase_if(initialised_, [run](const auto& entry) { return std::get<1>(entry.first) == run; });
  std::erase_if(values_, [run](const auto& entry) { return std::get<2>(entry.first) == run; });
}

void ResultStore::Clear() {
  ++forgetCount_;
  initialised_.clear();
  values_.clear();
}

ResultStore& Results() {
  static ResultStore store;
  return store;
}

bool ParseResultSelector(const std::string& text, ResultSelector& selector) {
  static const std::pair<const char*, Aggregate> kNames[] = {
      {"Avg", Aggregate::Mean}, {"Min", Aggregate::Min}, {"Max", Aggregate::Max}, {"Sum", Aggregate::Sum}};
  for (const auto& [name, aggregate] : kNames)
    if (text == name) {
      selector = {aggregate, 0};
      return true;
    }
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be a number: "12x" stops early, "-1" does not parse, and a number beyond
  // 32 bits is an error. The selector stays untouched on failure.
  if (error != std::errc() || end != text.data() + text.size() || number == 0) return false;
  selector = {Aggregate::None, number};
  return true;
}

}  // namespace zolvan::evaluation
