// A pedestrian-model library that lacks PedestrianModelAddWalls: the
// simulator must refuse to load it with a clear message. Every other entry
// point is here and refuses what it is asked.

#include "interfaces/pedestrian_model_interface.h"

extern "C" {

// The parameters are unnamed because none is read: the value and the text are dropped, and 0 is
// returned whatever the arguments.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelSetValue(int32_t, int32_t, int32_t, int32_t, int32_t, double,
                                                               const char*) {
  return 0;
}
// Returns without writing through the three output pointers, so a caller must not read them after
// a 0.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetValue(int32_t, int32_t, int32_t, int32_t, int32_t*,
                                                               double*, const char**) {
  return 0;
}
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelExecuteCommand(int32_t, int32_t) { return 0; }
// Neither the list pointer nor the count is set; a caller that ignored the result would go on with
// whatever its own variables held before.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetQueuedPedestrians(int32_t, const int32_t**, int32_t*) {
  return 0;
}
// The count is unsigned here, unlike that of PedestrianModelGetQueuedPedestrians; the parameter
// types are part of the signature and have to be kept.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetNewlyQueuedPedestrians(int32_t, const int32_t**,
                                                                                uint32_t*) {
  return 0;
}
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetNoMoreQueuedPedestrians(int32_t, const int32_t**,
                                                                                 uint32_t*) {
  return 0;
}
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetNewlyFirstInTheQueue(int32_t, int32_t*) { return 0; }
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelDoErasePedestrian(int32_t, int32_t) { return 0; }
// The distance and both direction values stay as the caller left them.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetDistanceAndDirection(int32_t, float*, double*, double*) {
  return 0;
}
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelMovePedestrianByOffset(int32_t, double, double) { return 0; }
// Nothing is stored, so a later call cannot refer to a behaviour handed over here.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelAddWalkingBehavior(int32_t, double, int32_t, double, double,
                                                                        double, double, double, double, double,
                                                                        int32_t) {
  return 0;
}
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelSendRouteParameters(int32_t, int32_t, double, double, int32_t,
                                                                         double, double, double, double, double) {
  return 0;
}
// The point sequences are not looked at, so null or empty ones get the same 0 as a proper outline.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelAddArea(int32_t, const PedestrianModelRealSequence*,
                                                             const PedestrianModelRealSequence*, double, int32_t) {
  return 0;
}
// As with plain areas, neither the sequences, the two points nor the type tables are followed, and
// no pointer is kept after the return.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelAddQueuingArea(int32_t, const PedestrianModelRealSequence*,
                                                                    const PedestrianModelRealSequence*, double,
                                                                    int32_t, const PedestrianModelPoint*,
                                                                    const PedestrianModelPoint*,
                                                                    const PedestrianModelTypeTable*,
                                                                    const PedestrianModelTypeTable*) {
  return 0;
}
// The 0 does not depend on the pedestrian asked about, and a caller testing it for truth reads it
// as not in a queue.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetIsPedestrianInQueue(int32_t, int32_t) { return 0; }

}  // extern "C"
