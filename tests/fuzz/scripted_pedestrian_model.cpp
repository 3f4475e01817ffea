// A pedestrian-model library whose answers are scripted: every entry point
// answers from the bytes handed to ZolvanScriptedModelAnswers (by the
// pedestrian_model_answers fuzz target and by tests), so that the
// simulator's reading of a library's answers is tried through the same
// loading and calls as the shipped library's. Each call takes one byte
// (bit 0: it succeeds; bit 1: it throws) and then the bytes of each value
// it gives, little-endian, any bit pattern; past the end every byte is 0.

#include "interfaces/pedestrian_model_interface.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

const uint8_t* gAnswers = nullptr;
std::size_t gSize = 0;
std::size_t gAt = 0;

uint8_t nextByte() { return gAt < gSize ? gAnswers[gAt++] : 0; }

constexpr std::size_t kMaxQueue = 16;
int32_t gQueue[kMaxQueue];
const char* const kText = "scripted";

int32_t status() {
  const uint8_t b = nextByte();
  if (b & 2) throw std::runtime_error("the scripted model fails");
  return b & 1;
}

template <class T>
T value() {
  unsigned char bytes[sizeof(T)];
  for (unsigned char& b : bytes) b = nextByte();
  T v;
  std::memcpy(&v, bytes, sizeof(T));
  return v;
}

// A queue of up to kMaxQueue numbers; its count is what it holds.
std::size_t queue() {
  const std::size_t n = nextByte() % (kMaxQueue + 1);
  for (std::size_t i = 0; i < n; ++i) gQueue[i] = value<int32_t>();
  return n;
}

}  // namespace

extern "C" {

// The answers from now on: the bytes stay the caller's and must live as
// long as they are answered from.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT void ZolvanScriptedModelAnswers(const uint8_t* answers, std::size_t size) {
  gAnswers = answers;
  gSize = size;
  gAt = 0;
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelSetValue(int32_t, int32_t, int32_t, int32_t, int32_t, double,
                                                               const char*) {
  return status();
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetValue(int32_t, int32_t, int32_t, int32_t, int32_t* intValue,
                                                               double* realValue, const char** textValue) {
  if (status() == 0) return 0;
  if (intValue != nullptr) *intValue = value<int32_t>();
  if (realValue != nullptr) *realValue = value<double>();
  if (textValue != nullptr) *textValue = kText;
  return 1;
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelExecuteCommand(int32_t, int32_t) { return status(); }

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetQueuedPedestrians(int32_t, const int32_t** pedestrians,
                                                                           int32_t* count) {
  if (status() == 0) return 0;
  *count = static_cast<int32_t>(queue());
  *pedestrians = gQueue;
  return 1;
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetNewlyQueuedPedestrians(int32_t, const int32_t** pedestrians,
                                                                                uint32_t* count) {
  if (status() == 0) return 0;
  *count = static_cast<uint32_t>(queue());
  *pedestrians = gQueue;
  return 1;
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetNoMoreQueuedPedestrians(int32_t, const int32_t** pedestrians,
                                                                                 uint32_t* count) {
  if (status() == 0) return 0;
  *count = static_cast<uint32_t>(queue());
  *pedestrians = gQueue;
  return 1;
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetNewlyFirstInTheQueue(int32_t, int32_t* pedestrian) {
  if (status() == 0) return 0;
  *pedestrian = value<int32_t>();
  return 1;
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelDoErasePedestrian(int32_t, int32_t) { return status(); }

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetDistanceAndDirection(int32_t, float* distance, double* x,
                                                                              double* y) {
  if (status() == 0) return 0;
  *distance = value<float>();
  *x = value<double>();
  *y = value<double>();
  return 1;
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelMovePedestrianByOffset(int32_t, double, double) {
  return status();
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT void PedestrianModelAddWalls(const PedestrianModelPointSequence*) { status(); }

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelAddWalkingBehavior(int32_t, double, int32_t, double, double,
                                                                        double, double, double, double, double,
                                                                        int32_t) {
  return status();
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelSendRouteParameters(int32_t, int32_t, double, double, int32_t,
                                                                         double, double, double, double, double) {
  return status();
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelAddArea(int32_t, const PedestrianModelRealSequence*,
                                                              const PedestrianModelRealSequence*, double, int32_t) {
  return status();
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelAddQueuingArea(int32_t, const PedestrianModelRealSequence*,
                                                                     const PedestrianModelRealSequence*, double,
                                                                     int32_t, const PedestrianModelPoint*,
                                                                     const PedestrianModelPoint*,
                                                                     const PedestrianModelTypeTable*,
                                                                     const PedestrianModelTypeTable*) {
  return status();
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetIsPedestrianInQueue(int32_t, int32_t) { return status(); }

}  // extern "C"
