/*
 * Declares a flat C interface: plain functions with C linkage that pass numbers, pointers and the
 * interface header's structs. Results come back through pointer parameters, while the return value
 * is an int32_t in all but one of them. C linkage leaves parameter types out of the symbol names,
 * so the linker does not notice a declaration that differs from its definition; change both
 * together. The C++ part at the end is hidden from C compilers by the __cplusplus guard.
 */
#pragma once
// The entry points this library exports, declared with the types of the
// interface's function-pointer types, for code that links the library's
// sources directly (the fuzz target) instead of loading it.

#include "interfaces/pedestrian_model_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t PedestrianModelSetValue(int32_t code, int32_t zero, int32_t index1, int32_t index2, int32_t intValue,
                                double realValue, const char* textValue);
// The text comes back as a pointer to const characters, so the caller passes the address of a
// pointer and not a buffer with a size.
int32_t PedestrianModelGetValue(int32_t code, int32_t zero, int32_t index1, int32_t index2, int32_t* intValue,
                                double* realValue, const char** textValue);
int32_t PedestrianModelExecuteCommand(int32_t command, int32_t argument);
int32_t PedestrianModelGetQueuedPedestrians(int32_t queuingArea, const int32_t** pedestrians, int32_t* count);
// The count is unsigned here and in the no-more-queued call but signed in
// PedestrianModelGetQueuedPedestrians, so one count variable cannot serve all three.
int32_t PedestrianModelGetNewlyQueuedPedestrians(int32_t queuingArea, const int32_t** pedestrians,
                                                 uint32_t* count);
int32_t PedestrianModelGetNoMoreQueuedPedestrians(int32_t queuingArea, const int32_t** pedestrians,
                                                  uint32_t* count);
int32_t PedestrianModelGetNewlyFirstInTheQueue(int32_t queuingArea, int32_t* pedestrian);
int32_t PedestrianModelDoErasePedestrian(int32_t pedestrian, int32_t flag);
int32_t PedestrianModelGetDistanceAndDirection(int32_t pedestrian, float* distance, double* directionX,
                                               double* directionY);
int32_t PedestrianModelMovePedestrianByOffset(int32_t pedestrian, double dx, double dy);
// The one C entry point without a return value: a caller gets no status from it.
void PedestrianModelAddWalls(const PedestrianModelPointSequence* walls);
int32_t PedestrianModelAddWalkingBehavior(int32_t behavior, double tau, int32_t reactToN, double p1, double p2,
                                          double p3, double p4, double p5, double p6, double p7,
                                          int32_t sidePreference);
int32_t PedestrianModelSendRouteParameters(int32_t currentTarget, int32_t nextTarget, double route1, double route2,
                                           int32_t flag, double waitingTime, double r3, double r4, double r5,
                                           double r6);
int32_t PedestrianModelAddArea(int32_t area, const PedestrianModelRealSequence* x,
                               const PedestrianModelRealSequence* y, double real, int32_t integer);
int32_t PedestrianModelAddQueuingArea(int32_t area, const PedestrianModelRealSequence* x,
                                      const PedestrianModelRealSequence* y, double real, int32_t integer,
                                      const PedestrianModelPoint* queueStart,
                                      const PedestrianModelPoint* queueDirection,
                                      const PedestrianModelTypeTable* firstValues,
                                      const PedestrianModelTypeTable* secondValues);
int32_t PedestrianModelGetIsPedestrianInQueue(int32_t queuingArea, int32_t pedestrian);
int32_t PedestrianModelGetPotentialGrid(int32_t gridType, int32_t cell, double* x0, double* y0, double* cellSize,
                                        double* value, int32_t* columns, int32_t* rows, int32_t* hasValue,
                                        int32_t* reserved1, int32_t* reserved2, int32_t* reserved3);
// Only one count is passed, so it has to serve both arrays: the numbers read and the states
// written to the caller's memory.
int32_t PedestrianModelGetPedestrianStates(const int32_t* numbers, uint32_t count,
                                           PedestrianModelPedestrianState* states);

#ifdef __cplusplus
}

namespace zolvan::pedestrian_model {
// Discards the library's instance; the next call starts a fresh one.
void resetInstance();
}  // namespace zolvan::pedestrian_model
#endif
