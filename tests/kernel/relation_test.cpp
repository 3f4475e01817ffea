/*
 * Checks how a pair of vehicles becomes a relation and then a regime class: the Init functions
 * reset the record, Bewertung fills in distance, speed difference and thresholds for the W74 or
 * W99 model, and ClassifyRegime reads those to choose the class. The worked examples run both
 * steps in that order, while the boundary tests write the thresholds by hand and run only the
 * second. Distances are front to front, and dv is own speed less leader speed, so it is positive
 * when closing in.
 */
#include "kernel/following/relation.h"

#include "car_following_fixture.h"
#include "kernel/following/regime_action.h"
#include "simdata/records/vehicle_record.h"
#include "tests/common/assert_reports.h"
#include "platform/netmodel/driving_behavior.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zolvan::kernel {
namespace {

using testing::TestVehicle;

// The 0.6 factors stored here do not act within Bewertung by themselves: the factor is an
// argument, and the examples that pass 1.0 expect full distances.
CDrivingBehavior w74Behavior() {
  CDrivingBehavior b;
  b.CarFollowingModelType = CarFollowingModelTypeW74;
  testing::setW74Example(b);
  b.SafetyDistFactorLaneChg = 0.6;
  b.SafetyDistFactorSignals = 0.6;
  return b;
}

CDrivingBehavior w99Behavior() {
  CDrivingBehavior b;
  b.CarFollowingModelType = CarFollowingModelTypeW99;
  testing::setW99Example(b);
  b.SafetyDistFactorLaneChg = 0.6;
  return b;
}

TEST(Relation, FreshRelation) {
  // Dirty values go in first, so the checks show that InitRelation overwrites them. The fresh 300
  // m lies beyond the look-ahead, where ClassifyRegime answers free.
  Relation r;
  r.dx = 3.0;
  r.regimeClass = 4;
  InitRelation(r);
  EXPECT_EQ(r.dx, 300.0);
  EXPECT_EQ(r.ABX, 1.0);
  EXPECT_EQ(r.AX, 0.0);
  EXPECT_EQ(r.regimeClass, 0);
}

// v = 10 behind a leader at 8 m/s, 30 m ahead (front to front), 4.5 m long,
// every driver random value 0.5.
TEST(Relation, FreshScratchRecordOfTheInteractionPass) {
  // Values other than the fresh ones are written before the reset, so that a field left out of
  // InitRelationScratch would show up below. The object pointer matters most, as a stale one would
  // name a vehicle from an earlier use.
  TestVehicle object(kKindCar, 10.0);
  IntacData scratch;
  scratch.relation.dx = 3.0;
  scratch.relation.SDV = 7.0;
  scratch.relation.regimeClass = kRegimeBrakeAX;
  scratch.acceleration = -2.0;
  scratch.distance = 12.0;
  scratch.speedDifference = 1.5;
  scratch.nearDistance = 4.0;
  scratch.braking = true;
  scratch.brakedDistance = 2.0;
  scratch.state = 3;
  scratch.object = &object.element;

  InitRelationScratch(scratch);
  EXPECT_EQ(scratch.relation.dx, 300.0) << "the relation part is fresh";
  EXPECT_EQ(scratch.relation.ABX, 1.0);
  EXPECT_EQ(scratch.relation.SDV, 0.0);
  EXPECT_EQ(scratch.relation.regimeClass, kRegimeFree);
  EXPECT_EQ(scratch.acceleration, 0.0) << "everything after it is zero";
  EXPECT_EQ(scratch.distance, 0.0);
  EXPECT_EQ(scratch.speedDifference, 0.0);
  EXPECT_EQ(scratch.nearDistance, 0.0);
  EXPECT_FALSE(scratch.braking);
  EXPECT_EQ(scratch.brakedDistance, 0.0);
  EXPECT_EQ(scratch.state, 0);
  EXPECT_EQ(scratch.object, nullptr);
}

// CX = 20 (1 + z1 + z2) + 0.5 v is 0 only for driver random values outside
// their range. The report is made and the approach thresholds of the
// previous evaluation must not survive into this one.
class BewertungWithoutPerceptionScale : public zolvan::testing::CollectsAssertReports {};

// One relation goes through two evaluations with no InitRelation in between, so anything the
// second fails to write would still hold the first one's value.
TEST_F(BewertungWithoutPerceptionScale, ThresholdsOfThePreviousEvaluationDoNotSurvive) {
  const CDrivingBehavior b = w74Behavior();
  TestVehicle own(kKindCar, 100.0, 10.0);
  TestVehicle leader(kKindCar, 130.0, 8.0);
  Relation r;
  InitRelation(r);
  Bewertung(own.element, &leader.element, 0.0, r, b, 1.0, true);
  // Without values other than zero here, the zeros expected further down could come from the start
  // values.
  ASSERT_GT(r.SDV, 0.0) << "a sound first evaluation";
  ASSERT_NE(r.OPDV, 0.0);
  EXPECT_TRUE(reports_.empty());

  own.record.speed = 0.0;
  // Both changes are needed: 20 (1 - 0.5 - 0.5) + 0.5 x 0 = 0, whereas standing still with the
  // usual 0.5 values would leave CX at 40.
  own.record.driverRandomValues = {-0.5, -0.5, 0.5, 0.5};
  Bewertung(own.element, &leader.element, 0.0, r, b, 1.0, true);
  EXPECT_EQ(reports_.size(), 1u) << "CX = 0 is reported";
  EXPECT_EQ(r.SDV, 0.0);
  EXPECT_EQ(r.SDVlc, 0.0);
  EXPECT_EQ(r.CLDV, 0.0);
  EXPECT_EQ(r.OPDV, 0.0);
  // Only the thresholds that depend on CX are dropped; the distance is still worked out as 130 -
  // 100.
  EXPECT_EQ(r.dx, 30.0) << "the distance is this evaluation's";
}

TEST(Bewertung, W74ThresholdsOfAWorkedExample) {
  const CDrivingBehavior b = w74Behavior();
  TestVehicle own(kKindCar, 100.0, 10.0);
  own.record.desiredSpeed = 12.0;
  TestVehicle leader(kKindCar, 130.0, 8.0);
  Relation r;
  Bewertung(own.element, &leader.element, 0.0, r, b, 1.0, true);
  // About 9.90 m, which puts ABX at 16.40 m and SDX at 26.30 m.
  const double bx = 3.5 * std::sqrt(8.0);  // (2 + 3 x 0.5) sqrt(leader speed), closing in
  EXPECT_DOUBLE_EQ(r.dx, 30.0);
  EXPECT_DOUBLE_EQ(r.dv, 2.0);
  EXPECT_DOUBLE_EQ(r.AX, 1.0 + 1.0 + 4.5);
  EXPECT_DOUBLE_EQ(r.BX, bx);
  EXPECT_DOUBLE_EQ(r.ABX, 6.5 + bx);
  EXPECT_DOUBLE_EQ(r.SDX, 6.5 + 2.0 * bx);
  // A plain evaluation leaves the lane-change copies equal to their sources; ClassifyRegime reads
  // them beyond SDX.
  EXPECT_DOUBLE_EQ(r.SDXlc, r.SDX);
  // (23.5 / 45)² is about 0.27 m/s. The closing speed of 2 m/s is well above it, which decides the
  // class at the end although 30 m is beyond SDX.
  const double sdv = std::pow((30.0 - 6.5) / 45.0, 2);  // CX = 20 (1 + 0.5 + 0.5) + 0.5 x 10
  EXPECT_DOUBLE_EQ(r.SDV, sdv);
  EXPECT_DOUBLE_EQ(r.CLDV, sdv);
  EXPECT_DOUBLE_EQ(r.OPDV, -2.0 * sdv);
  // Own speed less desired speed, 10 - 12, so it is negative while the driver is slower than
  // wanted.
  EXPECT_DOUBLE_EQ(r.vexc, -2.0);
  EXPECT_DOUBLE_EQ(r.oscillationAcc, 0.2);
  EXPECT_DOUBLE_EQ(r.reductionDecel, 0.2);
  ClassifyRegime(r, b);
  EXPECT_EQ(r.regimeClass, kRegimeBrakeBX) << "beyond SDX but closing faster than SDV'";
}

TEST(Bewertung, W99ThresholdsOfAWorkedExample) {
  const CDrivingBehavior b = w99Behavior();
  TestVehicle own(kKindCar, 100.0, 10.0);
  own.record.desiredSpeed = 12.0;
  TestVehicle leader(kKindCar, 130.0, 8.0);
  Relation r;
  Bewertung(own.element, &leader.element, 0.0, r, b, 1.0, true);  // forwards to WBewertung
  // The net gap takes the leader's length off the distance: 30 - 4.5 = 25.5 m. The product is
  // about 0.744, so CLDV comes to about 1.09.
  const double g2 = 25.5 * 25.5 * 11.44e-4;                         // cc6 x net gap²
  EXPECT_DOUBLE_EQ(r.AX, 6.0);
  // With z1 = 0.5 the dv term drops out and BX is 7.2 m, which makes ABX 6 + 7.2 = 13.2 m.
  EXPECT_DOUBLE_EQ(r.BX, 0.9 * 8.0) << "cc1 (leader speed + (0.5 - z1) dv)";
  EXPECT_DOUBLE_EQ(r.ABX, 13.2);
  EXPECT_DOUBLE_EQ(r.SDX, 17.2);
  // Gives 1.95 m/s, just under the closing speed of 2 m/s. One metre further back the same formula
  // gives 2.075, which is why the second evaluation below no longer brakes.
  EXPECT_DOUBLE_EQ(r.SDV, (17.2 - 30.0) / -8.0 + 0.35);
  EXPECT_DOUBLE_EQ(r.CLDV, g2 + 0.35);
  EXPECT_DOUBLE_EQ(r.OPDV, -g2 - 0.35);
  EXPECT_DOUBLE_EQ(r.oscillationAcc, 0.25);
  ClassifyRegime(r, b);
  EXPECT_EQ(r.regimeClass, kRegimeBrakeBX) << "30 < SDX - (dv + cc4) cc3 = 30.4";

  // The speeds stay the same, so the braking line remains at 30.4 m, and 31 m falls outside it.
  leader.element.position = 131.0;  // just beyond the braking line
  Bewertung(own.element, &leader.element, 0.0, r, b, 1.0, true);
  ClassifyRegime(r, b);
  EXPECT_EQ(r.regimeClass, kRegimeFree) << "beyond SDX as well";
}

// The same relation is reused for case after case without a reset, so each evaluation has to write
// every value checked after it.
TEST(Bewertung, SpecialLeadersAndFactors) {
  const CDrivingBehavior b = w74Behavior();
  TestVehicle own(kKindCar, 100.0, 10.0);
  Relation r;

  // Had it counted as a leader, dx would be 400 m and dv 10 m/s.
  TestVehicle sentinel(kKindSentinel, 500.0, 0.0);
  Bewertung(own.element, &sentinel.element, 0.0, r, b, 1.0, true);
  EXPECT_EQ(r.dx, 250.0) << "a sentinel is no leader";
  EXPECT_EQ(r.dv, 0.0);
  EXPECT_DOUBLE_EQ(r.AX, 2.0) << "no leader: no length added";

  // Treated as an ordinary leader, its 6 m length would be part of AX; code 'O' on a stop object
  // brings the 0.01 m rule instead.
  TestVehicle space(kKindStopObject, 120.0, 0.0, 6.0);
  space.element.code = 'O';
  Bewertung(own.element, &space.element, 0.0, r, b, 1.0, true);
  EXPECT_DOUBLE_EQ(r.AX, 0.01) << "close up to 0.01 m of a real parking space, its length not added";
  EXPECT_EQ(r.BX, 0.0);

  TestVehicle leader(kKindCar, 130.0, 8.0);
  Bewertung(own.element, &leader.element, 0.0, r, b, 1.5, true);
  const double fullBx = r.BX;
  EXPECT_DOUBLE_EQ(fullBx, 3.5 * std::sqrt(8.0)) << "a factor above 1 counts as 1";
  Bewertung(own.element, &leader.element, 0.0, r, b, 0.6, true);
  EXPECT_DOUBLE_EQ(r.BX, 0.6 * fullBx);
  // The factor acts twice on the BX share: BX is already reduced when it enters SDX, and the sum
  // is reduced again. With BX about 5.94 m, SDX is 0.6 x 18.38, about 11.03 m.
  EXPECT_DOUBLE_EQ(r.SDX, 0.6 * (6.5 + 2.0 * 0.6 * fullBx));

  TestVehicle fast(kKindCar, 130.0, 12.0);
  // The last argument selects which lane change is looked at: true reads this pending one, false
  // the one in progress. The leader is 2 m/s faster, so the gap is opening.
  own.record.pendingLaneChange = 1;
  Bewertung(own.element, &fast.element, 0.0, r, b, 1.0, true);
  EXPECT_LE(r.BX, 0.1) << "changing lanes away from an opening leader";
  Bewertung(own.element, &fast.element, 0.0, r, b, 1.0, false);
  EXPECT_GT(r.BX, 0.1) << "the side flag off reads the lane change in progress, which is none";
  // Put back because the same car is evaluated once more at the end of the test.
  own.record.pendingLaneChange = 0;

  TestVehicle standingOwn(kKindCar, 100.0, 0.0);
  TestVehicle standingLeader(kKindCar, 110.0, 0.0);
  Bewertung(standingOwn.element, &standingLeader.element, 0.0, r, b, 1.0, true);
  // The floor under the speed keeps BX at about 1.11 m; with sqrt(0) the distance beyond AX would
  // vanish at standstill.
  EXPECT_DOUBLE_EQ(r.BX, 3.5 * std::sqrt(0.1)) << "standing still uses sqrt(0.1)";

  Bewertung(own.element, &leader.element, 5.0, r, b, 1.0, true);
  EXPECT_DOUBLE_EQ(r.dx, 25.0) << "the correction is subtracted";
}

// The thresholds are round numbers written by hand, so each row can sit on or beside one boundary.
// The models part at ABX with dv -2, which is class 4 only for W99, and in fast opening within
// SDX, which is free approach for W74 but free for W99.
TEST(ClassifyRegime, BoundariesOfBothModels) {
  const CDrivingBehavior w74 = w74Behavior();
  const CDrivingBehavior w99 = w99Behavior();
  Relation base;
  base.AX = 6.0;
  base.BX = 4.0;
  base.ABX = 10.0;
  base.SDX = 20.0;
  base.SDXlc = 20.0;
  base.SDV = 0.5;
  base.SDVlc = 0.5;
  base.OPDV = -1.0;
  base.CLDV = 0.5;
  struct Row {
    const char* why;
    bool w99;
    double dx, dv;
    int32_t expected;
  };
  // The W99 braking line moves with dv: 20 + 8 (dv - 0.35) is 25.2 m at dv 1, so 15 m brakes and
  // 40 m does not. At dv 0 it is 17.2 m, yet 15 m still follows, so being inside the line is not
  // enough without closing in.
  const Row rows[] = {
      {"W74: at ABX closing", false, 10.0, 0.0, kRegimeBrakeAX},
      {"W74: at ABX with dv -2 is not class 4", false, 10.0, -2.0, kRegimeFreeApproach},
      {"W74: within SDX, opening fast", false, 15.0, -1.5, kRegimeFreeApproach},
      {"W74: within SDX, small dv", false, 15.0, 0.2, kRegimeFollow},
      {"W74: within SDX, closing", false, 15.0, 0.6, kRegimeBrakeBX},
      {"W74: beyond SDX, closing slowly", false, 40.0, 0.2, kRegimeFree},
      {"W74: beyond SDX, closing above SDV'", false, 40.0, 0.6, kRegimeBrakeBX},
      {"W74: beyond the look-ahead", false, 300.0, 5.0, kRegimeFree},
      {"W99: at ABX with dv -2 is class 4", true, 10.0, -2.0, kRegimeBrakeAX},
      {"W99: closing within the braking line", true, 15.0, 1.0, kRegimeBrakeBX},
      {"W99: small dv within SDX follows", true, 15.0, 0.0, kRegimeFollow},
      {"W99: opening faster than OPDV", true, 15.0, -1.5, kRegimeFree},
      {"W99: beyond SDX and the braking line", true, 40.0, 1.0, kRegimeFree},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // A copy for each row, since ClassifyRegime writes its class into the relation it is given.
    Relation r = base;
    r.dx = row.dx;
    r.dv = row.dv;
    ClassifyRegime(r, row.w99 ? w99 : w74);
    EXPECT_EQ(r.regimeClass, row.expected);
  }
}

TEST(ClassifyRegime, W74BeyondSdxReadsTheLaneChangeCopies) {
  // SDX' and SDV' differ from SDX and SDV, as after the lane-change relation
  // has rewritten them, so that reading one copy for the other changes the
  // class in at least one row.
  const CDrivingBehavior w74 = w74Behavior();
  // The copies are set larger than their sources, 30 against 20 m and 1.0 against 0.5 m/s, which
  // opens a band between each pair where the wrong copy gives the wrong class.
  Relation base;
  base.AX = 6.0;
  base.BX = 4.0;
  base.ABX = 10.0;
  base.SDX = 20.0;
  base.SDXlc = 30.0;
  base.SDV = 0.5;
  base.SDVlc = 1.0;
  base.OPDV = -1.0;
  base.CLDV = 0.5;
  struct Row {
    const char* why;
    double dx, dv;
    int32_t expected;
  };
  // Up to and including SDX' at 30 m the closing speed is measured against SDV, beyond it against
  // SDV'. The same dv of 0.7 therefore brakes at 25 m and is free at 40 m. A dv equal to SDV'
  // already counts as braking.
  const Row rows[] = {
      {"within SDX the following rule applies", 15.0, 0.2, kRegimeFollow},
      {"between SDX and SDX', slow closing: free approach (SDX there would follow)", 25.0, 0.2,
       kRegimeFreeApproach},
      {"between SDX and SDX', closing at SDV or more: braking (SDV' there would approach)", 25.0, 0.7,
       kRegimeBrakeBX},
      {"beyond SDX', closing above SDV but below SDV': free (SDV there would brake)", 40.0, 0.7, kRegimeFree},
      {"beyond SDX', closing at SDV' or more: braking", 40.0, 1.0, kRegimeBrakeBX},
      {"at SDX' exactly, opening: free approach", 30.0, -0.5, kRegimeFreeApproach},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Relation r = base;
    r.dx = row.dx;
    r.dv = row.dv;
    ClassifyRegime(r, w74);
    EXPECT_EQ(r.regimeClass, row.expected);
  }
}

}  // namespace
}  // namespace zolvan::kernel
