// Walking: a velocity-based model. The speed follows the free distance
// ahead (collision-free speed model), the direction turns towards the
// desired direction pushed sideways by neighbours and walls and by the
// anticipated movement of those ahead. README.md gives the model and its
// sources.

#include "modules/pedestrian_model/constants.h"
#include "modules/pedestrian_model/model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zolvan::pedestrian_model {

namespace {

// e^x to a relative error below 3e-6 (pushes need no more), at a fraction
// of the library function's cost (called for every neighbour in every
// sub-step): x = w ln 2 + r with whole w and |r| <= ln 2 / 2, so
// e^x = 2^w e^r, and e^r from its Taylor series to r^5 / 5!. Arguments are
// limited to [-700, 700].
[[gnu::always_inline]] inline double fastExp(double x) {
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2 = 0.6931471805599453;
  const double c = std::clamp(x, -700.0, 700.0);
  const double t = c * kLog2e;
  const int64_t w = static_cast<int64_t>(t < 0.0 ? t - 0.5 : t + 0.5);
  const double r = c - static_cast<double>(w) * kLn2;
  const double p =
      1.0 + r * (1.0 + r * (1.0 / 2 + r * (1.0 / 6 + r * (1.0 / 24 + r / 120))));
  // 2^w built in the exponent bits (w is within the normal range here).
  return p * std::bit_cast<double>(static_cast<uint64_t>(w + 1023) << 52);
}

// The pushes of two neighbours at once (Lanes, geometry.h): the lanes are
// summed in the neighbours' order, so the results are those of the plain
// loop.
using LaneBits = int64_t __attribute__((vector_size(16)));
using LaneInts = int32_t __attribute__((vector_size(8)));

// fastExp in each lane.
[[gnu::always_inline]] inline Lanes fastExp(Lanes x) {
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2 = 0.6931471805599453;
  const Lanes lo = lanes(-700.0);
  const Lanes hi = lanes(700.0);
#if defined(__SSE2__)
  // As the clamp of the scalar version for every number (a NaN becomes -700
  // here).
  const Lanes c = __builtin_ia32_minpd(__builtin_ia32_maxpd(x, lo), hi);
#else
  Lanes c = x < lo ? lo : x;
  c = hi < c ? hi : c;
#endif
  const Lanes t = c * kLog2e;
  // t - 0.5 for negative t, else t + 0.5 (-0 gives -0.5, which truncates to
  // 0 as 0.5 does).
  const LaneBits sign = (LaneBits)t & (LaneBits)lanes(-0.0);  // NOLINT: vector casts keep the bits
  const Lanes half = t + (Lanes)(sign | (LaneBits)lanes(0.5));  // NOLINT: likewise
  // Truncated to a whole number (|half| < 1100 fits 32 bits).
  const Lanes w = __builtin_convertvector(__builtin_convertvector(half, LaneInts), Lanes);
  const Lanes r = c - w * kLn2;
  const Lanes p = 1.0 + r * (1.0 + r * (1.0 / 2 + r * (1.0 / 6 + r * (1.0 / 24 + r / 120))));
  // 2^w: w + 1023 is the low part of the mantissa of w + 1023 + 2^52;
  // shifted it becomes the exponent.
  const Lanes biased = w + (1023.0 + 4503599627370496.0);
  const LaneBits bits = (LaneBits)biased << 52;  // NOLINT: a vector cast keeps the bits
  return p * (Lanes)bits;  // NOLINT: likewise
}

// The weight of a neighbour seen at cos(phi) from the desired direction:
// 1 straight ahead, lambda straight behind.
[[gnu::always_inline]] inline double weight(double lambda, double cosPhi) {
  return lambda + (1.0 - lambda) * 0.5 * (1.0 + cosPhi);
}

#if defined(__x86_64__)
// fastExp in eight lanes, step for step as the two-lane version.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512d fastExpWide(__m512d x) {
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2 = 0.6931471805599453;
  const __m512d c = _mm512_min_pd(_mm512_max_pd(x, _mm512_set1_pd(-700.0)), _mm512_set1_pd(700.0));
  const __m512d t = _mm512_mul_pd(c, _mm512_set1_pd(kLog2e));
  const __m512i sign = _mm512_and_si512(_mm512_castpd_si512(t), _mm512_castpd_si512(_mm512_set1_pd(-0.0)));
  const __m512d half =
      _mm512_add_pd(t, _mm512_castsi512_pd(_mm512_or_si512(sign, _mm512_castpd_si512(_mm512_set1_pd(0.5)))));
  const __m512d w = _mm512_cvtepi32_pd(_mm512_cvttpd_epi32(half));
  const __m512d r = _mm512_sub_pd(c, _mm512_mul_pd(w, _mm512_set1_pd(kLn2)));
  __m512d p = _mm512_add_pd(_mm512_set1_pd(1.0 / 24), _mm512_div_pd(r, _mm512_set1_pd(120.0)));
  p = _mm512_add_pd(_mm512_set1_pd(1.0 / 6), _mm512_mul_pd(r, p));
  p = _mm512_add_pd(_mm512_set1_pd(1.0 / 2), _mm512_mul_pd(r, p));
  p = _mm512_add_pd(_mm512_set1_pd(1.0), _mm512_mul_pd(r, p));
  p = _mm512_add_pd(_mm512_set1_pd(1.0), _mm512_mul_pd(r, p));
  const __m512d biased = _mm512_add_pd(w, _mm512_set1_pd(1023.0 + 4503599627370496.0));
  const __m512i bits = _mm512_slli_epi64(_mm512_castpd_si512(biased), 52);
  return _mm512_mul_pd(p, _mm512_castsi512_pd(bits));
}
#endif

// Turns tried by a pedestrian held back, as (cos, sin), nearest first.
constexpr double kC15 = 0.9659258262890683, kS15 = 0.25881904510252074;
constexpr double kC30 = 0.8660254037844387, kS30 = 0.5;
constexpr double kC45 = 0.7071067811865476;
constexpr double kC60 = 0.5, kS60 = 0.8660254037844387;
constexpr Vec2 kTurns[] = {{kC15, kS15}, {kC15, -kS15}, {kC30, kS30}, {kC30, -kS30}, {kC45, kC45},
                           {kC45, -kC45}, {kC60, kS60}, {kC60, -kS60}, {0.0, 1.0}, {0.0, -1.0}};

}  // namespace

// The free distance along dir before the body meets a wall: how far the
// centre may go along the ray from x before it comes within `clearance` of
// a wall (a disc swept along the ray: a door frame beside the line of
// walking stops a shoulder as a wall ahead stops the front). Already
// closer and still coming closer: no distance at all.
double Model::wallGapAhead(double clearance, Vec2 x, Vec2 dir, SegmentIndex::Range walls) const {
  double gap = INFINITY;
  const double clearance2 = clearance * clearance;
  const auto& segments = walls_.segments();
  const auto& normals = walls_.normals();
  for (const int32_t k : walls) {
    const Segment& w = segments[k];
    const Vec2 e = w.b - w.a;
    const double length2 = dot(e, e);
    if (length2 > 1e-18) {
      // The side of the wall facing x.
      const Vec2 n = normals[k];
      const double off = dot(x - w.a, n);
      const double rate = dot(dir, n);
      if (off * rate < 0.0) {
        const double t = std::max(0.0, (std::fabs(off) - clearance) / std::fabs(rate));
        const double u = dot(x + t * dir - w.a, e) / length2;
        if (u >= 0.0 && u <= 1.0) gap = std::min(gap, t);
      }
    }
    // Its ends.
    for (const Vec2 end : {w.a, w.b}) {
      const Vec2 r = end - x;
      const double along = dot(r, dir);
      if (along <= 0.0) continue;
      const double h2 = dot(r, r) - along * along;
      if (h2 >= clearance2) continue;
      gap = std::min(gap, std::max(0.0, along - std::sqrt(clearance2 - h2)));
    }
  }
  return gap;
}

// The sideways push on pedestrian i at x: positive to the left of its
// desired direction e, negative to the right, in units of e. Every
// neighbour j pushes away from j's side of e's line (a neighbour exactly on
// it sends everyone to his own right, so that two walking at each other
// part) by
//   w(phi) [A_iso exp((r_ij - d) / B_iso) + A_aniso exp((r_ij - b) / B_aniso)]
// with r_ij the sum of the half widths, d the distance of the centres and b
// the semi-minor axis of the ellipse through i whose foci are j's position
// now and in VD seconds relative to i,
//   2b = sqrt((d + |d - y|)^2 - |y|^2),  y = (v_j - v_i) VD:
// who is near keeps him apart, who is coming closer makes him step aside
// early (the velocity-dependent elliptical form of Johansson,
// Helbing and Shukla 2007). With a side preference, an oncoming neighbour
// ahead pushes its anticipated amount again towards the preferred side.
// Walls within reach push by A_iso exp((r_i - d_w) / B_iso) away from their
// nearest point, of which the part across e counts (a wall ahead turns
// nobody back). The strengths are accelerations: sustained against the
// relaxation towards the desired velocity they turn the direction by
// tau / v0 times their size. The step's fluctuation is added.
double Model::lateralPush(std::size_t i, const StepInfo& s, Vec2 x, SegmentIndex::Range walls) const {
  const Behavior& b = behaviors_[s.behavior];
  const int32_t* nb = listOf(i);
  const double radius = bodies_[i].radius;
  const Motion& mi = motion_[i];
  const Vec2 v{mi.vx, mi.vy};
  const Vec2 left{-s.e.y, s.e.x};
  const double inverseIso = 1.0 / b.isoRangeM;
  const double inverseAniso = 1.0 / b.anisoRangeM;
  const double halfOfRest = (1.0 - b.lambda) * 0.5;
  double push = 0.0;
  const int reacting = std::min<int>(nearby_[i].count, b.reactToN);
  int k = 0;
#if defined(__x86_64__)
  if (gWideLanes) {
    // The pairs' parts in eight lanes, summed in the same order; an odd
    // last one below as before.
    const int pairs = reacting & ~1;
    double parts[NeighbourGrid::kMaxNeighbours];
    lateralPartsWide(i, s, x, pairs, parts);
    for (; k < pairs; ++k) push += parts[k];
  }
#endif
  // Two neighbours at a time (the loop below does the same for one).
  for (; k + 1 < reacting; k += 2) {
    const int32_t j0 = nb[k];
    const int32_t j1 = nb[k + 1];
    const Motion& m0 = motion_[j0];
    const Motion& m1 = motion_[j1];
    const Lanes dx = lanes(x.x) - Lanes{m0.x, m1.x};
    const Lanes dy = lanes(x.y) - Lanes{m0.y, m1.y};
    const Lanes dist = root(dx * dx + dy * dy);
    const Lanes rij = lanes(radius) + Lanes{bodies_[j0].radius, bodies_[j1].radius};
    Lanes cosPhi = -(s.e.x * dx + s.e.y * dy) / dist;
    Lanes across = dx * left.x + dy * left.y;
    const auto tiny = dist < lanes(1e-9);
    if (tiny[0] || tiny[1]) {
      // Centres on one point: apart by number, the same on every thread.
      const Lanes apart{numbers_[i] > numbers_[j0] ? 1.0 : -1.0, numbers_[i] > numbers_[j1] ? 1.0 : -1.0};
      cosPhi = tiny ? -s.e.x * apart : cosPhi;
      across = tiny ? apart * left.x : across;
    }
    const Lanes isoArgument = (rij - dist) * inverseIso;
    const auto near = isoArgument > lanes(-kNegligibleRanges);
    // Both too far to push: the exponential is not needed.
    const Lanes iso = (near[0] || near[1]) ? (near ? b.isoStrength * fastExp(isoArgument) : lanes(0.0)) : lanes(0.0);
    const Lanes yx = b.lookAheadS * (Lanes{m0.vx, m1.vx} - v.x);
    const Lanes yy = b.lookAheadS * (Lanes{m0.vy, m1.vy} - v.y);
    const Lanes ex = dx - yx;
    const Lanes ey = dy - yy;
    const Lanes sum = dist + root(ex * ex + ey * ey);
    const Lanes squeeze = sum * sum - (yx * yx + yy * yy);
    const Lanes bAxis = 0.5 * root(lanes(0.0) < squeeze ? squeeze : lanes(0.0));
    const Lanes anisoArgument = (rij - bAxis) * inverseAniso;
    // Only what the movement adds: who walks alike (b = dist) does not push.
    const Lanes excess = fastExp(anisoArgument) - fastExp((rij - dist) * inverseAniso);
    const Lanes aniso = lanes(0.0) < excess ? b.anisoStrength * excess : lanes(0.0);
    const Lanes w = b.lambda + halfOfRest * (1.0 + cosPhi);
    const Lanes vv = v.x * Lanes{m0.vx, m1.vx} + v.y * Lanes{m0.vy, m1.vy};
    const Lanes side = across > lanes(0.0) ? lanes(1.0) : lanes(-1.0);
    Lanes part = side * w * (iso + aniso);
    if (b.side != 0) {
      const auto oncoming = (cosPhi > lanes(0.0)) & (vv < lanes(0.0));
      part = oncoming ? part - static_cast<double>(b.side) * w * aniso : part;
    }
    push += part[0];
    push += part[1];
  }
  for (; k < reacting; ++k) {
    const int32_t j = nb[k];
    const Motion& mj = motion_[j];
    const double dx = x.x - mj.x;
    const double dy = x.y - mj.y;
    const double dist = std::sqrt(dx * dx + dy * dy);
    const double rij = radius + bodies_[j].radius;
    double cosPhi = -(s.e.x * dx + s.e.y * dy) / dist;
    double across = dx * left.x + dy * left.y;
    if (dist < 1e-9) {
      const double apart = numbers_[i] > numbers_[j] ? 1.0 : -1.0;
      cosPhi = -s.e.x * apart;
      across = apart * left.x;
    }
    const double isoArgument = (rij - dist) * inverseIso;
    const double iso = isoArgument > -kNegligibleRanges ? b.isoStrength * fastExp(isoArgument) : 0.0;
    const double yx = b.lookAheadS * (mj.vx - v.x);
    const double yy = b.lookAheadS * (mj.vy - v.y);
    const double ex = dx - yx;
    const double ey = dy - yy;
    const double sum = dist + std::sqrt(ex * ex + ey * ey);
    const double squeeze = sum * sum - (yx * yx + yy * yy);
    const double bAxis = 0.5 * std::sqrt(0.0 < squeeze ? squeeze : 0.0);
    const double anisoArgument = (rij - bAxis) * inverseAniso;
    const double excess = fastExp(anisoArgument) - fastExp((rij - dist) * inverseAniso);
    const double aniso = 0.0 < excess ? b.anisoStrength * excess : 0.0;
    const double w = b.lambda + halfOfRest * (1.0 + cosPhi);
    const double vv = v.x * mj.vx + v.y * mj.vy;
    const double side = across > 0.0 ? 1.0 : -1.0;
    double part = side * w * (iso + aniso);
    if (b.side != 0 && cosPhi > 0.0 && vv < 0.0) part = part - static_cast<double>(b.side) * w * aniso;
    push += part;
  }
  Vec2 away;
  const auto& segments = walls_.segments();
  for (const int32_t k : walls) {
    const Vec2 d = x - closestPoint(segments[k], x);
    const double dist = norm(d);
    if (dist < 1e-9 || dist > kWallReachM) continue;
    away = away + (b.isoStrength * fastExp((radius - dist) * inverseIso) / dist) * d;
  }
  push += dot(away, left);
  return s.turnScale * push + s.noiseAcross;
}

#if defined(__x86_64__)
// The parts of lateralPush's two-lane loop, of its first `count`
// neighbours, eight at a time.
[[gnu::target("avx512f")]] void Model::lateralPartsWide(std::size_t i, const StepInfo& s, Vec2 x, int count,
                                                         double* parts) const {
  const Behavior& b = behaviors_[s.behavior];
  const int32_t* nb = listOf(i);
  const Motion& mi = motion_[i];
  const Vec2 left{-s.e.y, s.e.x};
  const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
  const __m512d inverseIso = _mm512_set1_pd(1.0 / b.isoRangeM);
  const __m512d inverseAniso = _mm512_set1_pd(1.0 / b.anisoRangeM);
  const __m512d halfOfRest = _mm512_set1_pd((1.0 - b.lambda) * 0.5);
  const __m512d radius = _mm512_set1_pd(bodies_[i].radius);
  const __m512d vx = _mm512_set1_pd(mi.vx), vy = _mm512_set1_pd(mi.vy);
  const __m512d lookAhead = _mm512_set1_pd(b.lookAheadS);
  for (int k = 0; k < count; k += 8) {
    const int n = std::min(8, count - k);
    alignas(64) double jx[8] = {}, jy[8] = {}, jvx[8] = {}, jvy[8] = {}, jr[8] = {};
    for (int q = 0; q < n; ++q) {
      const int32_t j = nb[k + q];
      const Motion& mj = motion_[j];
      jx[q] = mj.x;
      jy[q] = mj.y;
      jvx[q] = mj.vx;
      jvy[q] = mj.vy;
      jr[q] = bodies_[j].radius;
    }
    const __m512d mvx = _mm512_load_pd(jvx), mvy = _mm512_load_pd(jvy);
    const __m512d dx = _mm512_sub_pd(_mm512_set1_pd(x.x), _mm512_load_pd(jx));
    const __m512d dy = _mm512_sub_pd(_mm512_set1_pd(x.y), _mm512_load_pd(jy));
    const __m512d dist = _mm512_sqrt_pd(_mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)));
    const __m512d rij = _mm512_add_pd(radius, _mm512_load_pd(jr));
    const __m512d along = _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(s.e.x), dx), _mm512_mul_pd(_mm512_set1_pd(s.e.y), dy));
    // -along by its sign bit, as the unary minus.
    const __m512d negated =
        _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(along), _mm512_castpd_si512(_mm512_set1_pd(-0.0))));
    __m512d cosPhi = _mm512_div_pd(negated, dist);
    __m512d across = _mm512_add_pd(_mm512_mul_pd(dx, _mm512_set1_pd(left.x)), _mm512_mul_pd(dy, _mm512_set1_pd(left.y)));
    const __mmask8 tiny = _mm512_cmp_pd_mask(dist, _mm512_set1_pd(1e-9), _CMP_LT_OQ) & ((1u << n) - 1u);
    if (tiny != 0) {
      // Centres on one point: apart by number, the same on every thread.
      alignas(64) double cosOf[8], acrossOf[8];
      _mm512_store_pd(cosOf, cosPhi);
      _mm512_store_pd(acrossOf, across);
      for (int q = 0; q < n; ++q) {
        if ((tiny >> q & 1u) == 0) continue;
        const double apart = numbers_[i] > numbers_[nb[k + q]] ? 1.0 : -1.0;
        cosOf[q] = -s.e.x * apart;
        acrossOf[q] = apart * left.x;
      }
      cosPhi = _mm512_load_pd(cosOf);
      across = _mm512_load_pd(acrossOf);
    }
    const __m512d isoArgument = _mm512_mul_pd(_mm512_sub_pd(rij, dist), inverseIso);
    const __mmask8 near = _mm512_cmp_pd_mask(isoArgument, _mm512_set1_pd(-kNegligibleRanges), _CMP_GT_OQ);
    const __m512d iso = _mm512_maskz_mul_pd(near, _mm512_set1_pd(b.isoStrength), fastExpWide(isoArgument));
    const __m512d yx = _mm512_mul_pd(lookAhead, _mm512_sub_pd(mvx, vx));
    const __m512d yy = _mm512_mul_pd(lookAhead, _mm512_sub_pd(mvy, vy));
    const __m512d ex = _mm512_sub_pd(dx, yx);
    const __m512d ey = _mm512_sub_pd(dy, yy);
    const __m512d sum = _mm512_add_pd(dist, _mm512_sqrt_pd(_mm512_add_pd(_mm512_mul_pd(ex, ex), _mm512_mul_pd(ey, ey))));
    const __m512d squeeze =
        _mm512_sub_pd(_mm512_mul_pd(sum, sum), _mm512_add_pd(_mm512_mul_pd(yx, yx), _mm512_mul_pd(yy, yy)));
    // max(x, 0) is x > 0 ? x : 0, as the two-lane code has it.
    const __m512d bAxis = _mm512_mul_pd(_mm512_set1_pd(0.5), _mm512_sqrt_pd(_mm512_max_pd(squeeze, zero)));
    const __m512d anisoArgument = _mm512_mul_pd(_mm512_sub_pd(rij, bAxis), inverseAniso);
    const __m512d excess = _mm512_sub_pd(fastExpWide(anisoArgument),
                                         fastExpWide(_mm512_mul_pd(_mm512_sub_pd(rij, dist), inverseAniso)));
    const __mmask8 pushes = _mm512_cmp_pd_mask(zero, excess, _CMP_LT_OQ);
    const __m512d aniso = _mm512_maskz_mul_pd(pushes, _mm512_set1_pd(b.anisoStrength), excess);
    const __m512d w = _mm512_add_pd(_mm512_set1_pd(b.lambda), _mm512_mul_pd(halfOfRest, _mm512_add_pd(one, cosPhi)));
    const __m512d side =
        _mm512_mask_blend_pd(_mm512_cmp_pd_mask(across, zero, _CMP_GT_OQ), _mm512_set1_pd(-1.0), one);
    __m512d part = _mm512_mul_pd(_mm512_mul_pd(side, w), _mm512_add_pd(iso, aniso));
    if (b.side != 0) {
      const __m512d vv = _mm512_add_pd(_mm512_mul_pd(vx, mvx), _mm512_mul_pd(vy, mvy));
      const __mmask8 oncoming =
          _mm512_cmp_pd_mask(cosPhi, zero, _CMP_GT_OQ) & _mm512_cmp_pd_mask(vv, zero, _CMP_LT_OQ);
      const __m512d back = _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(static_cast<double>(b.side)), w), aniso);
      part = _mm512_mask_sub_pd(part, oncoming, part, back);
    }
    alignas(64) double out[8];
    _mm512_store_pd(out, part);
    for (int q = 0; q < n; ++q) parts[k + q] = out[q];
  }
}
#else
void Model::lateralPartsWide(std::size_t, const StepInfo&, Vec2, int, double*) const {}
#endif

// The neighbours who may limit a pedestrian's speed in a sub-step, as seen
// from it.
struct Model::Ahead {
  // Padded to whole pairs with a neighbour that limits nothing.
  static constexpr int kCapacity = NeighbourGrid::kMaxNeighbours + 1;
  int count = 0;
  Vec2 heading;          // the pedestrian's body faces this way
  double rx[kCapacity];  // position relative to the pedestrian, m
  double ry[kCapacity];
  double ax[kCapacity];  // the same along the heading, m
  double ay[kCapacity];  // and across it (to the left), m
  double il2[kCapacity];  // 1 / l_ij^2, 1/m^2
  double iw2[kCapacity];  // 1 / w_ij^2, 1/m^2
  double beside[kCapacity];  // from this far to the side of a move on, j limits nothing, m
  double inside[kCapacity];  // a^2 / l_ij^2 + b^2 / w_ij^2 - 1: below zero within the ellipse
  // Those whose centres lie within w_ij (the larger half axis): only
  // they can come within the ellipse however the body turns.
  int touching = 0;
  int touch[kCapacity];
  double timeGap = kTimeGapS;  // s, as the crowd ahead sets it
  // Its place in a chain of walkers held back by an opposing stream
  // (kNotHeldBack none), and which of the neighbours are slower walkers
  // of its own way (bit k for the k-th).
  uint8_t heldBack = kNotHeldBack;
  uint32_t sameWaySlower = 0;
};

void Model::collectAhead(std::size_t i, const StepInfo& s, Vec2 x, Vec2 heading, Ahead& ahead) const {
  const Body& own = bodies_[i];
  const int32_t* nb = listOf(i);
  ahead.count = nearby_[i].count;
  ahead.touching = 0;
  ahead.heading = heading;
  // Most neighbours have the body of the one before: its inverses are kept.
  Body last{-1.0, -1.0};
  double il2 = 0.0, iw2 = 0.0;
  int inCone = 0;  // neighbours in the sector ahead
  const double ownAlong = motion_[i].vx * heading.x + motion_[i].vy * heading.y;
  // Held back by an opposing stream: met head-on, or behind one of its own
  // way who is (as the last sub-step left it).
  int heldBack = kNotHeldBack;
  const uint8_t read = heldBackRead_;
  const int32_t ownTarget = peds_[i].nextTarget;
  for (int k = 0; k < ahead.count; ++k) {
    const int32_t j = nb[k];
    const Motion& mj = motion_[j];
    const Vec2 r{mj.x - x.x, mj.y - x.y};
    ahead.rx[k] = r.x;
    ahead.ry[k] = r.y;
    ahead.ax[k] = dot(r, heading);
    ahead.ay[k] = cross(heading, r);
    // The crowd ahead: one walking away faster than the pedestrian opens
    // the gap (the one leaving a door before it) and one standing is no
    // moving crowd; neither counts.
    if (ahead.ax[k] > kCrowdConeCot * std::fabs(ahead.ay[k]) && dot(r, r) < kCrowdLookM * kCrowdLookM &&
        mj.vx * heading.x + mj.vy * heading.y < ownAlong + kWalkingAwayMs &&
        std::fabs(mj.vx * heading.x + mj.vy * heading.y) > kCrowdMovingMs)
      ++inCone;
    const Body& body = bodies_[j];
    if (body.radius != last.radius || body.halfLength != last.halfLength) {
      last = body;
      const double l = own.halfLength + body.halfLength + kStandingGapM;
      const double w = std::max(l, own.radius + body.radius - kShoulderTurnM);
      il2 = 1.0 / (l * l);
      iw2 = 1.0 / (w * w);
    }
    ahead.il2[k] = il2;
    ahead.iw2[k] = iw2;
    ahead.inside[k] = ahead.ax[k] * ahead.ax[k] * il2 + ahead.ay[k] * ahead.ay[k] * iw2 - 1.0;
    // With a margin for rounding: beyond it a^2 / l^2 + b^2 / w^2 >= 1 in
    // any frame (l <= w).
    ahead.touch[ahead.touching] = k;
    ahead.touching += static_cast<int>((r.x * r.x + r.y * r.y) * iw2 < 1.0 + kTouchMargin);
    // Two walking against each other slip past shoulder to shoulder.
    const bool oncoming = mj.vx * s.e.x + mj.vy * s.e.y < -kOncomingSpeed;
    ahead.beside[k] = oncoming ? kPassingOffsetM : INFINITY;
    // Held back by an opposing stream: only those within reach ahead are
    // looked at, and their way (NaN without a field: then neither) read
    // only for them. No chain passes through one in a queue or at its
    // waiting place.
    if (heldBack != 0 && dot(r, r) < kCounterflowLookM * kCounterflowLookM &&
        dot(r, s.e) > std::fabs(cross(s.e, r))) {
      const double way = dot(fieldWay_[j], s.e);
      if (way > kSameWayCos) {
        const Pedestrian& other = peds_[j];
        const int chained = other.locked ? kNotHeldBack : other.heldBack[read];
        if (chained < kCounterflowChain) heldBack = std::min(heldBack, chained + 1);
      } else if (oncoming && way < kYieldAgainstCos && peds_[j].nextTarget != ownTarget) {
        heldBack = 0;
      }
    }
  }
  ahead.heldBack = static_cast<uint8_t>(heldBack);
  ahead.sameWaySlower = 0;
  // The list is nearest first: its last is the farthest.
  const int n = ahead.count;
  ahead.timeGap =
      crowdTimeGap(inCone, n, n > 0 ? ahead.rx[n - 1] * ahead.rx[n - 1] + ahead.ry[n - 1] * ahead.ry[n - 1] : 0.0);
  // Nearly standing, a pedestrian keeps T: it closes up on whatever
  // opens (a jam, the press before a door).
  if (ahead.timeGap > kTimeGapS) {
    const double own = std::sqrt(motion_[i].vx * motion_[i].vx + motion_[i].vy * motion_[i].vy);
    const double moving = std::clamp((own - kCrowdCreepMs) / (kCrowdWalkMs - kCrowdCreepMs), 0.0, 1.0);
    const double brisk =
        std::clamp((s.vdes - kCrowdSlowWalkerMs) / (kCrowdBriskWalkerMs - kCrowdSlowWalkerMs), 0.0, 1.0);
    ahead.timeGap = kTimeGapS + moving * brisk * (ahead.timeGap - kTimeGapS);
  }
  if (ahead.count % 2 != 0) {
    const int k = ahead.count;
    ahead.rx[k] = ahead.ry[k] = ahead.ax[k] = ahead.ay[k] = 0.0;
    ahead.il2[k] = ahead.iw2[k] = 0.0;
    ahead.beside[k] = 0.0;
    ahead.inside[k] = -1.0;
  }
}

// A walker of a stream held back by an opposing one keeps
// kCounterflowGapM more standing gap behind the slower walkers of its own
// way ahead: l_ij grows by it, and w_ij to at least l_ij, so that it
// closes up on none of them ahead or diagonally ahead, and the front rows
// keep room to step back and aside. Counterflow experiments (Kretz et al.
// 2006; Zhang et al. 2012) show lanes forming even in dense opposing
// streams; without the room, two blocks walking head-on press each
// other's front rows shoulder to shoulder and stand for good.
uint32_t Model::sameWaySlowerAhead(std::size_t i, const StepInfo& s, const Ahead& ahead) const {
  const int32_t* nb = listOf(i);
  const Vec2 h = ahead.heading;
  const double ownAlong = motion_[i].vx * h.x + motion_[i].vy * h.y;
  uint32_t mask = 0;
  for (int k = 0; k < ahead.count; ++k) {
    if (ahead.ax[k] <= 0.0) continue;
    const int32_t j = nb[k];
    const Motion& mj = motion_[j];
    const bool slower = mj.vx * h.x + mj.vy * h.y < ownAlong || mj.vx * mj.vx + mj.vy * mj.vy < kCrowdMovingMs * kCrowdMovingMs;
    if (slower && !peds_[j].locked && dot(fieldWay_[j], s.e) > kSameWayCos) mask |= 1u << k;
  }
  return mask;
}

void Model::widenForCounterflow(std::size_t i, Ahead& ahead) const {
  const Body& own = bodies_[i];
  const int32_t* nb = listOf(i);
  for (uint32_t mask = ahead.sameWaySlower; mask != 0; mask &= mask - 1) {
    const int k = std::countr_zero(mask);
    const double l = own.halfLength + bodies_[nb[k]].halfLength + kStandingGapM + kCounterflowGapM;
    ahead.il2[k] = 1.0 / (l * l);
    ahead.iw2[k] = std::min(ahead.iw2[k], ahead.il2[k]);
    ahead.inside[k] = ahead.ax[k] * ahead.ax[k] * ahead.il2[k] + ahead.ay[k] * ahead.ay[k] * ahead.iw2[k] - 1.0;
  }
}

// Whether someone within kCounterflowLookM stands in a queue or at its
// waiting place: who walks past a queue keeps to it as before.
bool Model::nearPlaceHolder(std::size_t i, const Ahead& ahead) const {
  const int32_t* nb = listOf(i);
  for (int k = 0; k < ahead.count; ++k) {
    if (ahead.rx[k] * ahead.rx[k] + ahead.ry[k] * ahead.ry[k] >= kCounterflowLookM * kCounterflowLookM) break;
    if (peds_[nb[k]].locked) return true;
  }
  return false;
}

// The time gap in a crowd (see kCrowdLookM): `inCone` neighbours in the
// sector ahead, `count` in the list, the last (farthest) of them
// sqrt(farthest2) away.
double Model::crowdTimeGap(int inCone, int count, double farthest2) {
  constexpr double kSectorM2 = kCrowdSectorShare * std::numbers::pi * kCrowdLookM * kCrowdLookM;
  const double ahead = inCone / kSectorM2;
  if (ahead <= kCrowdFreeDensity) return kTimeGapS;
  const double factor = std::min(kCrowdMaxTimeGapFactor, 1.0 + kCrowdTimeGapRise * (ahead - kCrowdFreeDensity));
  // The density of the nearest: the list's neighbours on the disc that
  // reaches the farthest of them (a short list says little).
  const double nearest = count >= kMinListLength && farthest2 > 0.0 ? count / (std::numbers::pi * farthest2) : 0.0;
  const double pressed = std::clamp((kJamDensity - nearest) / (kJamDensity - kPressedDensity), 0.0, 1.0);
  return kTimeGapS * (1.0 + pressed * (factor - 1.0));
}

// The free distance along dir before the pedestrian's body meets a
// neighbour's. Bodies are ellipses facing the pedestrian's heading, their
// depth along it and their width across it: j's centre must stay outside
// the ellipse around i's centre with the half axes l_ij (the sum of their
// half depths plus the standing gap) along the heading and w_ij across it:
// the sum of their half widths less kShoulderTurnM (two pressed side by
// side turn their shoulders), never less than l_ij.
// In the heading's frame, with j at (a, b) and the move (c, s) per metre,
// the centre meets that ellipse after the smaller root t of
//   (a - t c)^2 / l^2 + (b - t s)^2 / w^2 = 1;
// a move that leaves the ellipse, or passes it, is not limited by j, one
// that goes deeper into it not at all. One walking the other way limits it
// only within kPassingOffsetM to the side of the move: turning their
// shoulders, two pass each other that close. First, two neighbours at a
// time and without branches (which of them limit is hard to foresee), which
// ones limit and the terms of their roots; then the roots and divisions of
// those alone: in a crowd about one in seven limits the move.
double Model::gapAhead(const Ahead& ahead, Vec2 dir) {
  if (gWideLanes) return gapAheadWide(ahead, dir);
  const double c = dot(dir, ahead.heading);
  const double sn = cross(ahead.heading, dir);
  // The limiting ones' qb, discriminant, qa and 1 - h^2 / w^2.
  double lqb[Ahead::kCapacity], ldisc[Ahead::kCapacity], lqa[Ahead::kCapacity], laside[Ahead::kCapacity];
  int limiting = 0;
  for (int k = 0; k < ahead.count; k += 2) {
    const Lanes rx{ahead.rx[k], ahead.rx[k + 1]};
    const Lanes ry{ahead.ry[k], ahead.ry[k + 1]};
    const Lanes a{ahead.ax[k], ahead.ax[k + 1]};
    const Lanes b{ahead.ay[k], ahead.ay[k + 1]};
    const Lanes il2{ahead.il2[k], ahead.il2[k + 1]};
    const Lanes iw2{ahead.iw2[k], ahead.iw2[k + 1]};
    const Lanes beside{ahead.beside[k], ahead.beside[k + 1]};
    const Lanes qa = (c * c) * il2 + (sn * sn) * iw2;
    const Lanes qb = (a * c) * il2 + (b * sn) * iw2;
    const Lanes qc{ahead.inside[k], ahead.inside[k + 1]};
    const Lanes disc = qb * qb - qa * qc;
    const Lanes h = dir.x * ry - dir.y * rx;
    const auto limits = (qb > lanes(0.0)) & (disc >= lanes(0.0)) & (h * h < beside * beside);
    // The time gap is kept in full to whoever is straight in the way, less
    // to one at the shoulder (who will have passed on when the pedestrian
    // gets there): the distance counts the more, the farther aside.
    const Lanes aside = 1.0 - h * h * iw2;
    for (int lane = 0; lane < 2; ++lane) {
      lqb[limiting] = qb[lane];
      ldisc[limiting] = disc[lane];
      lqa[limiting] = qa[lane];
      laside[limiting] = aside[lane];
      limiting += static_cast<int>(limits[lane] != 0);
    }
  }
  // Two at a time, the odd one out paired with itself (a minimum does not
  // mind a value twice).
  if (limiting % 2 != 0) {
    lqb[limiting] = lqb[limiting - 1];
    ldisc[limiting] = ldisc[limiting - 1];
    lqa[limiting] = lqa[limiting - 1];
    laside[limiting] = laside[limiting - 1];
  }
  // Each value was stored on its own just now: read on its own too (a
  // read of two at once would wait for both stores to reach the cache).
  Lanes gaps = lanes(INFINITY);
  for (int k = 0; k < limiting; k += 2) {
    const Lanes root1 = (loadPair(lqb + k) - root(loadPair(ldisc + k))) / loadPair(lqa + k);
    const Lanes aside = loadPair(laside + k);
    const Lanes share = lanes(kShoulderTimeGapShare) < aside ? aside : lanes(kShoulderTimeGapShare);
    const Lanes own = (lanes(0.0) < root1 ? root1 : lanes(0.0)) / share;
    gaps = own < gaps ? own : gaps;
  }
  return gaps[1] < gaps[0] ? gaps[1] : gaps[0];
}

#if defined(__x86_64__)
// gapAhead in eight lanes: the one direction of gapsAheadWide.
[[gnu::target("avx512f")]] double Model::gapAheadWide(const Ahead& ahead, Vec2 dir) {
  double gap = INFINITY;
  gapsAheadWide(ahead, &dir, 1, &gap);
  return gap;
}

// gapAhead for `count` directions (at most kMaxDirections) at once, into
// gaps, eight neighbours at a time: the roots and divisions of a whole row
// cost about what one pair's do, so every lane takes them and those that do
// not limit are left out of the minimum (which does not depend on the
// order). Each row of neighbours is read once for all directions, and no
// direction waits for another's roots and divisions.
[[gnu::target("avx512f")]] void Model::gapsAheadWide(const Ahead& ahead, const Vec2* dirs, int count,
                                                      double* gaps) {
  const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
  const __m512d least = _mm512_set1_pd(kShoulderTimeGapShare);
  __m512d found[kMaxDirections];
  for (int d = 0; d < count; ++d) found[d] = _mm512_set1_pd(INFINITY);
  for (int k = 0; k < ahead.count; k += 8) {
    const int left = ahead.count - k;
    const auto live = static_cast<__mmask8>(left >= 8 ? 0xffu : (1u << left) - 1u);
    const __m512d rx = _mm512_maskz_loadu_pd(live, ahead.rx + k);
    const __m512d ry = _mm512_maskz_loadu_pd(live, ahead.ry + k);
    const __m512d a = _mm512_maskz_loadu_pd(live, ahead.ax + k);
    const __m512d b = _mm512_maskz_loadu_pd(live, ahead.ay + k);
    const __m512d il2 = _mm512_maskz_loadu_pd(live, ahead.il2 + k);
    const __m512d iw2 = _mm512_maskz_loadu_pd(live, ahead.iw2 + k);
    const __m512d beside = _mm512_maskz_loadu_pd(live, ahead.beside + k);
    const __m512d beside2 = _mm512_mul_pd(beside, beside);
    const __m512d qc = _mm512_maskz_loadu_pd(live, ahead.inside + k);
    for (int d = 0; d < count; ++d) {
      const Vec2 dir = dirs[d];
      const double c = dot(dir, ahead.heading);
      const double sn = cross(ahead.heading, dir);
      const __m512d vc = _mm512_set1_pd(c), vs = _mm512_set1_pd(sn);
      const __m512d qa = _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(c * c), il2),
                                       _mm512_mul_pd(_mm512_set1_pd(sn * sn), iw2));
      const __m512d qb =
          _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(a, vc), il2), _mm512_mul_pd(_mm512_mul_pd(b, vs), iw2));
      const __m512d disc = _mm512_sub_pd(_mm512_mul_pd(qb, qb), _mm512_mul_pd(qa, qc));
      const __m512d h = _mm512_sub_pd(_mm512_mul_pd(_mm512_set1_pd(dir.x), ry), _mm512_mul_pd(_mm512_set1_pd(dir.y), rx));
      const __m512d h2 = _mm512_mul_pd(h, h);
      __mmask8 limits = _mm512_mask_cmp_pd_mask(live, qb, zero, _CMP_GT_OQ);
      limits = _mm512_mask_cmp_pd_mask(limits, disc, zero, _CMP_GE_OQ);
      limits = _mm512_mask_cmp_pd_mask(limits, h2, beside2, _CMP_LT_OQ);
      if (limits == 0) continue;
      const __m512d aside = _mm512_sub_pd(one, _mm512_mul_pd(h2, iw2));
      const __m512d root1 = _mm512_div_pd(_mm512_sub_pd(qb, _mm512_sqrt_pd(disc)), qa);
      const __m512d share = _mm512_max_pd(aside, least);
      const __m512d own = _mm512_div_pd(_mm512_max_pd(root1, zero), share);
      found[d] = _mm512_mask_min_pd(found[d], limits, own, found[d]);
    }
  }
  for (int d = 0; d < count; ++d) gaps[d] = _mm512_reduce_min_pd(found[d]);
}
#else
double Model::gapAheadWide([[maybe_unused]] const Ahead& ahead, [[maybe_unused]] Vec2 dir) { return INFINITY; }
void Model::gapsAheadWide(const Ahead&, const Vec2*, int, double*) {}
#endif

// Whether a wall within kCrowdWallM lies ahead of x and across the
// heading (a pedestrian before a wall with a door in it, or in the door).
bool Model::wallAcrossAhead(Vec2 x, Vec2 heading, SegmentIndex::Range walls) const {
  const auto& segments = walls_.segments();
  for (const int32_t k : walls) {
    const Segment& w = segments[k];
    const Vec2 d = closestPoint(w, x) - x;
    if (dot(d, d) > kCrowdWallM * kCrowdWallM || dot(d, heading) <= 0.0) continue;
    const Vec2 e = w.b - w.a;
    const double length2 = dot(e, e);
    if (length2 < 1e-18) continue;
    // |sin| of the angle between the wall and the heading.
    const double c = cross(e, heading);
    if (c * c >= kCrowdWallAcross * kCrowdWallAcross * length2) return true;
  }
  return false;
}

// Where a pedestrian stuck in a crowd steps to make way (zero when it
// does not). Two who stand pressed together, both wanting to go on, would
// stand so for ever when each blocks the other (an arch before a door, two
// streams against each other): of such a pair the one of lower rank, drawn
// anew for every pedestrian every kYieldWindowS, steps back from the other
// when the other stands where it wants to go. The ranks are the same seen
// from both, so exactly one of a pair gives way. Among two crowds locked
// head-on (someone near wants to go the other way) it steps back and twice
// as far to its own right: straight back, it only presses into its own
// followers, while a step aside opens the other crowd a way past (fully
// aside, it frees no room before itself). In a crowd that all wants one
// way (an arch at a door) it steps straight back: aside, it would press
// into the door's frame.
void Model::takeFieldWays() {
  sizeFor(fieldWay_, peds_.size());
  sizeFor(fieldStart_, peds_.size());
  parallelFor(peds_.size(), [&](std::size_t begin, std::size_t end) { takeFieldWays(begin, end); });
}

void Model::takeFieldWays(std::size_t begin, std::size_t end) {
  for (std::size_t j = begin; j < end; ++j) {
    const Area* a = area(peds_[j].nextTarget);
    const std::vector<float>* phi = a != nullptr && a->usable ? fieldOf(*a) : nullptr;
    double distance = 0.0;
    fieldWay_[j] = phi == nullptr ? Vec2{NAN, NAN} : grid_.sample(*phi, Vec2{motion_[j].x, motion_[j].y}, distance);
    fieldStart_[j] = FieldSample{phi, fieldWay_[j], distance};
  }
}

Vec2 Model::yieldDirection(std::size_t i, const StepInfo& s, Vec2 x) const {
  // Whether j's way (its floor field where it stands; its own desired
  // direction is being computed meanwhile) runs against e; never without a
  // field (a comparison with NaN is false).
  const auto wantsAgainst = [&](int32_t j, Vec2 e) { return dot(fieldWay_[j], e) < kYieldAgainstCos; };
  const int32_t* nb = listOf(i);
  const uint64_t own = rank(numbers_[i]);
  const double radius = bodies_[i].radius;
  Vec2 away;
  // Most neighbours are not in contact or not ahead: no root for them, and
  // their records are not read. Which ones are is hard to foresee: they
  // are marked without a branch first (bit k for the k-th).
  uint32_t touching = 0;
  for (int k = 0; k < nearby_[i].count; ++k) {
    const int32_t j = nb[k];
    const Motion& mj = motion_[j];
    const Vec2 r{mj.x - x.x, mj.y - x.y};
    const double contact = radius + bodies_[j].radius + kYieldContactM;
    const double d2 = dot(r, r);
    touching |= static_cast<uint32_t>(!(d2 > contact * contact * (1.0 + 1e-9) || dot(r, s.e) <= 0.0)) << k;
  }
  for (; touching != 0; touching &= touching - 1) {
    const int k = std::countr_zero(touching);
    const int32_t j = nb[k];
    const Motion& mj = motion_[j];
    const Vec2 r{mj.x - x.x, mj.y - x.y};
    const double contact = radius + bodies_[j].radius + kYieldContactM;
    const double d2 = dot(r, r);
    const double d = std::sqrt(d2);
    if (d < 1e-9 || d > contact) continue;
    if (mj.vx * mj.vx + mj.vy * mj.vy >= kStuckSpeed * kStuckSpeed || !peds_[j].steered) continue;
    const uint64_t other = rank(numbers_[j]);
    if (other < own || (other == own && numbers_[j] < numbers_[i])) continue;
    away = away - (1.0 / d) * r;
  }
  if (dot(away, away) <= 1e-12) return away;
  bool oncoming = false;
  for (int k = 0; k < nearby_[i].count && !oncoming; ++k)
    oncoming = peds_[nb[k]].steered && wantsAgainst(nb[k], s.e);
  if (oncoming) away = kYieldBack * unit(away) + Vec2{s.e.y, -s.e.x};
  return away;
}

// One sub-step of every pedestrian from the state before it:
//   1. the direction it turns to: the desired direction e plus the
//      sideways push of neighbours and walls, across e (so that nobody is
//      turned back against where he wants to go; the speed rule below
//      handles who is ahead), made unit;
//   2. its direction of walking turns towards it with the relaxation time
//      tau;
//   3. its speed is min(desired, gap / T) along that direction, reached at
//      once when lower and with the relaxation time tau when higher.
// Moves that would cross a wall or a closed crossing line are limited as
// the hard limits say.
void Model::moveOne(std::size_t i, const StepInfo& s, double dt, bool lines) {
  const Motion& m = motion_[i];
  if (!s.steered) {
    peds_[i].heldBack[heldBackRead_ ^ 1u] = kNotHeldBack;
    next_[i] = m;
    return;
  }
  const Vec2 from{m.x, m.y};
  // Walls and crossing lines that a move from here can meet; most
  // pedestrians have none and skip their checks.
  const SegmentIndex::Range walls = s.clear ? SegmentIndex::Range{nullptr, nullptr} : wallIndex_.near(from);
  const double speed = norm(Vec2{m.vx, m.vy});
  // Stuck against someone of higher rank ahead: a step back, slowly.
  Vec2 away;
  if (speed < kStuckSpeed && s.vdes > kStuckSpeed) away = yieldDirection(i, s, from);
  const bool yielding = dot(away, away) > 1e-12;
  const double wanted = yielding ? std::min(s.vdes, kYieldSpeed) : s.vdes;
  const Vec2 heading = walking_[i];
  const Vec2 target = yielding ? unit(away) : unit(s.e + lateralPush(i, s, from, walls) * Vec2{-s.e.y, s.e.x});
  Vec2 dir = heading;
  if (yielding || dot(dir, dir) < 0.5) {
    dir = target;
  } else {
    // More than a right angle to turn: towards the side the target lies
    // on first (a straight blend would shrink through nothing, and one
    // facing exactly away would never turn).
    const Vec2 towards = dot(dir, target) >= 0.0 ? target
                         : cross(dir, target) >= 0.0 ? Vec2{-dir.y, dir.x}
                                                     : Vec2{dir.y, -dir.x};
    dir = unit(dir + std::min(1.0, dt * behaviors_[s.behavior].turnRate) * (towards - dir));
    if (dot(dir, dir) < 0.5) dir = target;
  }
  Ahead ahead;
  collectAhead(i, s, from, dot(heading, heading) < 0.5 ? dir : heading, ahead);
  bool widened = false;
  double bodyIl2[Ahead::kCapacity], bodyIw2[Ahead::kCapacity];
  // In a queue or at its waiting place a pedestrian is not walking on in a
  // crowd, nor in a stream; before a wall across its way (the wall a door
  // is in, and in the door) the door sets the flow: neither the crowd's
  // longer time gap nor the counterflow's wider gap is kept there.
  peds_[i].heldBack[heldBackRead_ ^ 1u] = ahead.heldBack;
  if (ahead.heldBack <= kCounterflowChain && !peds_[i].locked && !nearPlaceHolder(i, ahead))
    ahead.sameWaySlower = sameWaySlowerAhead(i, s, ahead);
  const bool widen = ahead.sameWaySlower != 0;
  if ((ahead.timeGap > kTimeGapS || widen) && !peds_[i].locked && !walls.empty() &&
      wallAcrossAhead(from, ahead.heading, walls)) {
    ahead.timeGap = kTimeGapS;
  } else if (widen) {
    // Turning is judged by the bodies as they are (turnFree), not by the
    // gap kept: their axes are restored once the speed is chosen.
    widened = true;
    for (uint32_t mask = ahead.sameWaySlower; mask != 0; mask &= mask - 1) {
      const int k = std::countr_zero(mask);
      bodyIl2[k] = ahead.il2[k];
      bodyIw2[k] = ahead.iw2[k];
    }
    widenForCounterflow(i, ahead);
  }
  if (peds_[i].locked) ahead.timeGap = kTimeGapS;
  const double clearance = wallClearance(i);
  const auto freeSpeed = [&](Vec2 d) {
    double gap = gapAhead(ahead, d);
    if (!walls.empty()) gap = std::min(gap, wallGapAhead(clearance, from, d, walls));
    return std::min(wanted, std::max(0.0, gap / ahead.timeGap));
  };
  double v = freeSpeed(dir);
  const Vec2 straight = dir;
  if (v < kHeldBack * wanted) {
    // Held back: the direction nearby that gets it furthest towards
    // where it turns to.
    double best = v * dot(dir, target);
    const auto turned = [&](Vec2 turn) {
      return Vec2{straight.x * turn.x - straight.y * turn.y, straight.x * turn.y + straight.y * turn.x};
    };
    // Where the neighbours are weighed in eight lanes, the free distances
    // of all turns that may beat the straight way are taken first, each
    // apart from the others: taken in turn, each waited for the roots and
    // divisions of the one before and for the branch on its outcome.
    constexpr int kTurnCount = static_cast<int>(std::size(kTurns));
    static_assert(kTurnCount <= kMaxDirections);
    double gaps[kTurnCount];
    if (gWideLanes) {
      Vec2 dirs[kTurnCount];
      int which[kTurnCount];
      int tried = 0;
      for (int t = 0; t < kTurnCount; ++t) {
        const Vec2 c = turned(kTurns[t]);
        dirs[tried] = c;
        which[tried] = t;
        tried += static_cast<int>(wanted * dot(c, target) > best);
      }
      double found[kTurnCount];
      gapsAheadWide(ahead, dirs, tried, found);
      for (int q = 0; q < tried; ++q) gaps[which[q]] = found[q];
    }
    for (int t = 0; t < kTurnCount; ++t) {
      const Vec2 c = turned(kTurns[t]);
      // No faster than desired: a turn that cannot beat the best so far
      // even then is not looked at.
      const double towards = dot(c, target);
      if (wanted * towards <= best) continue;
      double gap = gWideLanes ? gaps[t] : gapAhead(ahead, c);
      // A turn towards the target that falls short of the best already
      // does so whatever the walls, which could only shorten its gap.
      if (!walls.empty() &&
          (towards <= 0.0 || std::min(wanted, std::max(0.0, gap / ahead.timeGap)) * towards > best + 1e-9)) {
        gap = std::min(gap, wallGapAhead(clearance, from, c, walls));
      }
      const double vc = std::min(wanted, std::max(0.0, gap / ahead.timeGap));
      const double progress = vc * towards;
      if (progress > best + 1e-9) {
        best = progress;
        dir = c;
        v = vc;
      }
    }
  }
  if (widened) {
    for (uint32_t mask = ahead.sameWaySlower; mask != 0; mask &= mask - 1) {
      const int k = std::countr_zero(mask);
      ahead.il2[k] = bodyIl2[k];
      ahead.iw2[k] = bodyIw2[k];
    }
  }
  if (v > speed) v = speed + std::min(1.0, dt * behaviors_[s.behavior].turnRate) * (v - speed);
  Vec2 to = from + (dt * v) * dir;
  if (!isFinite(to)) to = from;
  if (!s.clear && (!walls.empty() || (lines && !membraneIndex_.near(from).empty()))) {
    to = clampMove(from, to, speed, wallClearance(i));
  }
  next_[i] = Motion{to.x, to.y, (to.x - from.x) / dt, (to.y - from.y) / dt};
  // The body faces where it walks, turning with the relaxation time; one
  // standing turns towards where it wants to go. It turns only as far as
  // its neighbours let it: a turn that would bring anyone deeper into its
  // body is not made.
  const double turn = std::min(1.0, dt * behaviors_[s.behavior].turnRate);
  Vec2 facing = straight;
  if (dot(heading, heading) >= 0.5) {
    const Vec2 towards = v >= kStuckSpeed && !yielding ? dir : yielding ? heading : target;
    facing = dir.x == straight.x && dir.y == straight.y && !yielding && v >= kStuckSpeed
                 ? dir
                 : unit(heading + turn * (towards - heading));
    if (dot(facing, facing) < 0.5 || !turnFree(ahead, facing)) facing = heading;
  }
  walking_[i] = facing;
}

// Whether the body may turn to face `facing`: no neighbour comes deeper
// into its ellipse than it is (see gapAhead).
bool Model::turnFree(const Ahead& ahead, Vec2 facing) {
  for (int t = 0; t < ahead.touching; ++t) {
    const int k = ahead.touch[t];
    const double a = ahead.rx[k] * facing.x + ahead.ry[k] * facing.y;
    const double b = facing.x * ahead.ry[k] - facing.y * ahead.rx[k];
    const double now = a * a * ahead.il2[k] + b * b * ahead.iw2[k];
    if (now >= 1.0) continue;
    const double before = ahead.ax[k] * ahead.ax[k] * ahead.il2[k] + ahead.ay[k] * ahead.ay[k] * ahead.iw2[k];
    if (now < before - 1e-12) return false;
  }
  return true;
}

void Model::subStep(double dt) {
  prepareSubStep();
  takeFieldWays();
  const bool lines = !membraneIndex_.isEmpty();
  parallelFor(peds_.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) moveOne(i, info_[i], dt, lines);
  });
  finishSubStep();
}

void Model::prepareSubStep() { sizeFor(next_, motion_.size()); }

void Model::finishSubStep() {
  std::swap(motion_, next_);
  heldBackRead_ ^= 1u;
}

}  // namespace zolvan::pedestrian_model
