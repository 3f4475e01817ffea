#pragma once
// Relation: one car-following relation of a vehicle to the object ahead of it
// (a vehicle, a stop object, a signal head, or nothing), and its evaluation
// after the psycho-physical car-following models W74 (Bewertung, "evaluation")
// and W99 (WBewertung), with the regime class that picks the car-following
// operation. The same evaluation serves the vehicle's own leader and, during
// lane-change and lateral decisions, neighbours on adjacent lanes with their
// own distance corrections and safety factors.
//
// Thresholds, as the models define them (m, m/s):
//   AX   desired distance at standstill, including the object's length
//   BX   safety distance added to AX while moving
//   ABX  AX + BX, the desired minimum following distance
//   SDX  perception threshold of the maximum following distance
//   SDV  perception threshold of an approaching speed difference
//   OPDV threshold of an opening speed difference
//   CLDV threshold of a closing speed difference

#include <cstdint>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;

// Regime classes.
inline constexpr int32_t kRegimeFree = 0;          // nothing relevant within the perception thresholds
inline constexpr int32_t kRegimeFreeApproach = 1;  // within them, but opening or slow to close
inline constexpr int32_t kRegimeFollow = 2;
inline constexpr int32_t kRegimeBrakeBX = 3;       // braking between ABX and SDX
inline constexpr int32_t kRegimeBrakeAX = 4;       // braking near AX

inline constexpr double kFreshRelationDx = 300.0;  // m

struct Relation {
  double dx = kFreshRelationDx;  // m, object position - own position - distance correction
  double dv = 0.0;               // m/s, own speed - object speed
  double SDX = 0.0;
  double SDV = 0.0;
  double SDXlc = 0.0;  // SDX', the copy the W74 regime class tests (the lane-change relation rewrites it)
  double SDVlc = 0.0;  // SDV', likewise
  double OPDV = 0.0;
  double CLDV = 0.0;
  double AX = 0.0;
  double BX = 0.0;
  double ABX = 1.0;
  double vexc = 0.0;             // m/s, own speed - own desired speed
  double oscillationAcc = 0.0;   // m/s², acceleration of the following oscillation
  double reductionDecel = 0.0;   // m/s², deceleration towards the desired speed
  double spare = 0.0;
  int32_t regimeClass = kRegimeFree;
};

// A fresh relation: dx 300, ABX 1, everything else 0, class 0.
inline constexpr Relation kFreshRelation{};
// Copied from the constant: a plain block copy, where building the value in
// place writes it field by field.
inline void InitRelation(Relation& relation) { relation = kFreshRelation; }

// Evaluates the relation of `vehicle` to `leader` (null or a lane sentinel:
// none) after W74, or after W99 when `behavior` says so. `correction` (m) is
// subtracted from the position difference (the leader lies on another link);
// `safetyFactor` scales the safety distance (at most 1); `sideFlag` true
// reads the lane change decided in this step and the current signal-zone
// flag, false the lane change in progress and the previous step's flag.
// Without a record an internal error is reported and nothing is written;
// for an element that is not a vehicle nothing happens.
void Bewertung(const TFahrzeug& vehicle, const TFahrzeug* leader, double correction, Relation& relation,
               const CDrivingBehavior& behavior, double safetyFactor, bool sideFlag);
// The W99 evaluation, same arguments.
void WBewertung(const TFahrzeug& vehicle, const TFahrzeug* leader, double correction, Relation& relation,
                const CDrivingBehavior& behavior, double safetyFactor, bool sideFlag);

// Writes the regime class (0..4) of the relation after the behaviour's model.
void ClassifyRegime(Relation& relation, const CDrivingBehavior& behavior);
int32_t ClassifyRegimeW74(const Relation& relation, const CDrivingBehavior& behavior);
int32_t ClassifyRegimeW99(const Relation& relation, const CDrivingBehavior& behavior);

}  // namespace zolvan::kernel
