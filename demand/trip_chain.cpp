/*
 * Manages a reserve of trip chains so that released ones can be used again, and holds an integer
 * power function. Two static lists work together: allChains owns each chain, freeChains only
 * points to those not in use. TripChain_Create takes from the free list before it allocates,
 * TripChain_Release puts back, and TripChain_FreePools destroys what is free at that moment. The
 * lists have no locking.
 */
#include "demand/trip_chain.h"

#include "services/runtime_warnings.h"

#include <algorithm>
#include <memory>
#include <new>

namespace zolvan::demand {
namespace {

// Chains given back; the simulation is single-threaded where chains are
// taken and given back (vehicle creation and release).
std::vector<TFahrtkette*>& freeChains() {
  static std::vector<TFahrtkette*> chains;
  return chains;
}

// Every chain belongs to the pool from its creation on, so that a chain
// whose vehicle went without giving it back is still freed with the pool
// at the end of the process instead of being lost.
std::vector<std::unique_ptr<TFahrtkette>>& allChains() {
  static std::vector<std::unique_ptr<TFahrtkette>> chains;
  return chains;
}

TFahrtkette* newChain() {
  std::unique_ptr<TFahrtkette> chain(new (std::nothrow) TFahrtkette);
  if (!chain) return nullptr;
  try {
    // If the list cannot grow, the local pointer still owns the chain and frees it on return.
    allChains().push_back(std::move(chain));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return allChains().back().get();
}

void deleteChain(TFahrtkette* chain) {
  std::vector<std::unique_ptr<TFahrtkette>>& all = allChains();
  const auto found = std::find_if(all.begin(), all.end(), [chain](const auto& c) { return c.get() == chain; });
  if (found != all.end()) all.erase(found);
}

}  // namespace

TFahrtkette* TripChain_Create(int32_t vehicleNumber, uint32_t vehicleType, uint32_t originZone, bool keepParked) {
  TFahrtkette* chain = nullptr;
  std::vector<TFahrtkette*>& pool = freeChains();
  if (!pool.empty()) {
    chain = pool.back();
    pool.pop_back();
  } else {
    chain = newChain();
    if (!chain) {
      app::ReportOutOfMemory();
      return nullptr;
    }
  }
  // The trip vector is set aside while the other fields are reset, so a reused chain keeps its
  // allocated memory.
  std::vector<TFahrt> trips = std::move(chain->trips);
  trips.clear();
  *chain = TFahrtkette{};
  chain->trips = std::move(trips);
  chain->vehicleNumber = vehicleNumber;
  chain->vehicleType = vehicleType;
  chain->originZone = originZone;
  chain->keepParked = keepParked;
  try {
    chain->trips.emplace_back();
  } catch (const std::bad_alloc&) {
    // The chain is in neither the free list nor the caller's hands at this point, so it would sit
    // unused in allChains.
    deleteChain(chain);
    app::ReportOutOfMemory();
    return nullptr;
  }
  chain->lastTrip = chain->currentTrip = chain->nextTrip = 0;
  return chain;
}

TFahrt* TripChain_AppendTrip(TFahrtkette* chain, double departureTime, uint32_t destinationZone, bool hasCoordinates,
                             double destinationX, double destinationY, uint32_t furtherNumber,
                             uint32_t minimumDwellTime) {
  if (!chain) return nullptr;
  TFahrt trip;
  trip.departureTime = departureTime;
  trip.destinationZone = destinationZone;
  trip.minimumDwellTime = minimumDwellTime;
  trip.hasCoordinates = hasCoordinates;
  trip.destinationX = destinationX;
  trip.destinationY = destinationY;
  trip.furtherNumber = furtherNumber;
  try {
    // The empty first trip stays at index 0, so the first trip appended after TripChain_Create
    // gets index 1.
    chain->trips.push_back(trip);
  } catch (const std::bad_alloc&) {
    app::ReportOutOfMemory();
    return nullptr;
  }
  return &chain->trips.back();
}

void TripChain_Release(TFahrtkette*& chain) {
  if (!chain) return;
  try {
    // A chain must not be given back twice through different pointers: it would be listed twice
    // and handed to two vehicles.
    freeChains().push_back(chain);
  } catch (const std::bad_alloc&) {
    app::ReportOutOfMemory();
    deleteChain(chain);
  }
  chain = nullptr;
}

void TripChain_FreePools() {
  std::vector<TFahrtkette*>& given = freeChains();
  // Sorted for the binary search below. Chains still held by vehicles are not in this list and
  // survive.
  std::sort(given.begin(), given.end());
  std::vector<std::unique_ptr<TFahrtkette>>& all = allChains();
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&given](const auto& c) { return std::binary_search(given.begin(), given.end(), c.get()); }),
            all.end());
  given.clear();
  given.shrink_to_fit();
}

std::size_t TripChain_PooledCount() { return freeChains().size(); }

double IntegerPower(double x, int32_t n) {
  // The magnitude in 64 bits: -INT32_MIN does not fit in 32.
  uint64_t e = n < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(n)) : static_cast<uint64_t>(n);
  double result = 1.0;
  // For n = 5, binary 101, the result takes x, skips x^2 and takes x^4, giving x^5. For n = 0 the
  // loop does not run and the result is 1.
  for (double base = x; e != 0; e >>= 1) {
    if (e & 1u) result *= base;
    base *= base;
  }
  return n < 0 ? 1.0 / result : result;
}

}  // namespace zolvan::demand
