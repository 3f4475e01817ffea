#include "modules/pedestrian_model/neighbours.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zolvan::pedestrian_model {

void NeighbourGrid::build(const Motion* m, const int32_t* numbers, std::size_t n, double cellM, std::size_t parts,
                          const ForEachPart& forEach) {
  // The arrays keep their size from the last build: every entry is written
  // below, and emptying them first would have them filled with zeros when
  // they grow back (a quarter of a megabyte for 10,000 pedestrians, mostly
  // no longer in the cache: as long as the rest of the build).
  if (n == 0) {
    packed_.clear();
    start_.clear();
    placeOf_.clear();
    return;
  }
  parts = std::clamp<std::size_t>(parts, 1, n);
  const auto each = [&](const std::function<void(std::size_t)>& body) {
    if (parts == 1 || !forEach) {
      for (std::size_t k = 0; k < parts; ++k) body(k);
    } else {
      forEach(parts, body);
    }
  };
  // Part k holds the positions [n k / parts, n (k + 1) / parts).
  const auto first = [&](std::size_t k) { return n * k / parts; };
  // The bounds part by part, then of the parts: whichever way they are
  // grouped, the same bounds (a NaN is passed over).
  partBoxes_.assign(parts, Box{});
  each([&](std::size_t k) {
    Box b;
    for (std::size_t i = first(k); i < first(k + 1); ++i) {
      const double x = m[i].x;
      const double y = m[i].y;
      b.minX = x < b.minX ? x : b.minX;
      b.maxX = x > b.maxX ? x : b.maxX;
      b.minY = y < b.minY ? y : b.minY;
      b.maxY = y > b.maxY ? y : b.maxY;
    }
    partBoxes_[k] = b;
  });
  Box box;
  for (const Box& b : partBoxes_) {
    box.minX = b.minX < box.minX ? b.minX : box.minX;
    box.maxX = b.maxX > box.maxX ? b.maxX : box.maxX;
    box.minY = b.minY < box.minY ? b.minY : box.minY;
    box.maxY = b.maxY > box.maxY ? b.maxY : box.maxY;
  }
  const double w = std::fmax(box.maxX - box.minX, cellM);
  const double h = std::fmax(box.maxY - box.minY, cellM);
  // About two pedestrians per cell on average (the cheapest search in a
  // crossing crowd), so sparse crowds over a large ground do not pay for
  // empty cells either.
  size_ = std::fmax(cellM, std::sqrt(2.0 * w * h / static_cast<double>(n)));
  const double cellBudget = 4.0 * static_cast<double>(n) + 16.0;
  while (std::ceil(w / size_ + 1e-9) * std::ceil(h / size_ + 1e-9) > cellBudget) size_ *= 1.25;
  x0_ = box.minX;
  y0_ = box.minY;
  nx_ = static_cast<int32_t>(std::max(1.0, std::ceil(w / size_ + 1e-9)));
  ny_ = static_cast<int32_t>(std::max(1.0, std::ceil(h / size_ + 1e-9)));
  const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  // A count per part and cell: no more of them than four per pedestrian.
  parts = std::clamp<std::size_t>(4 * n / cells, 1, parts);
  start_.resize(cells + 1);
  placeOf_.resize(n);
  fill_.resize(parts * cells);
  // How many of each part's pedestrians each cell holds.
  each([&](std::size_t k) {
    uint32_t* count = fill_.data() + k * cells;
    std::fill(count, count + cells, 0u);
    for (std::size_t i = first(k); i < first(k + 1); ++i) {
      const uint32_t c = static_cast<uint32_t>(static_cast<std::size_t>(cellY(m[i].y)) * nx_ + cellX(m[i].x));
      placeOf_[i] = c;
      ++count[c];
    }
  });
  // Per cell: its size, and where each part's first one goes within it
  // (the parts in order, so that a cell lists its pedestrians by index);
  // the cells shared out in blocks.
  each([&](std::size_t k) {
    const std::size_t from = cells * k / parts;
    const std::size_t to = cells * (k + 1) / parts;
    uint32_t* total = start_.data() + 1;
    std::fill(total + from, total + to, 0u);
    for (std::size_t q = 0; q < parts; ++q) {
      uint32_t* count = fill_.data() + q * cells;
      for (std::size_t c = from; c < to; ++c) {
        const uint32_t here = count[c];
        count[c] = total[c];
        total[c] += here;
      }
    }
  });
  start_[0] = 0;
  for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
  packed_.resize(n);
  each([&](std::size_t k) {
    uint32_t* at = fill_.data() + k * cells;
    for (std::size_t i = first(k); i < first(k + 1); ++i) {
      const uint32_t c = placeOf_[i];
      const uint32_t place = start_[c] + at[c]++;
      packed_[place] = Packed{m[i].x, m[i].y, static_cast<int32_t>(i), numbers ? numbers[i] : 0};
      placeOf_[i] = place;
    }
  });
}

namespace {

// Keeps the k nearest seen so far, nearest first, equal distances by
// ascending number; returns the squared distance a candidate must not exceed
// to enter (the k-th's once there are k).
struct Nearest {
  Nearest(int wanted, double radius2, double* distances) : k(wanted), limit(radius2), d2(distances) {}
  int k;
  double limit;  // squared radius until k are found
  double* d2;
  int count = 0;
  int32_t num[NeighbourGrid::kMaxNeighbours];

  [[gnu::always_inline]] inline void offer(double dd, int32_t index, int32_t number, int32_t* out) {
    if (count == k && dd == d2[k - 1] && number >= num[k - 1]) return;
    int pos = (count < k) ? count++ : k - 1;
    while (pos > 0 && (d2[pos - 1] > dd || (d2[pos - 1] == dd && num[pos - 1] > number))) {
      d2[pos] = d2[pos - 1];
      num[pos] = num[pos - 1];
      out[pos] = out[pos - 1];
      --pos;
    }
    d2[pos] = dd;
    num[pos] = number;
    out[pos] = index;
    if (count == k) limit = d2[k - 1];
  }
};

}  // namespace

#if defined(__x86_64__)
[[gnu::target("avx512f")]] int NeighbourGrid::countWithinWide(const Packed* q, uint32_t n, Vec2 p, double limit,
                                                               int32_t self) {
  // Eight entries are three rows of eight words: the positions and the
  // index (the low half of the third word of each) are picked out of them.
  static_assert(sizeof(Packed) == 3 * sizeof(double) && offsetof(Packed, index) == 2 * sizeof(double));
  const __m512i firstX = _mm512_setr_epi64(0, 3, 6, 9, 12, 15, 0, 0);
  const __m512i thenX = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 10, 13);
  const __m512i firstY = _mm512_setr_epi64(1, 4, 7, 10, 13, 0, 0, 0);
  const __m512i thenY = _mm512_setr_epi64(0, 1, 2, 3, 4, 8, 11, 14);
  const __m512i firstW = _mm512_setr_epi64(2, 5, 8, 11, 14, 0, 0, 0);
  const __m512i thenW = _mm512_setr_epi64(0, 1, 2, 3, 4, 9, 12, 15);
  const __m512d px = _mm512_set1_pd(p.x), py = _mm512_set1_pd(p.y), reach = _mm512_set1_pd(limit);
  const __m512i own = _mm512_set1_epi64(static_cast<uint32_t>(self));
  const __m512i low = _mm512_set1_epi64(0xffffffffll);
  const double* words = reinterpret_cast<const double*>(q);
  int count = 0;
  for (uint32_t e = 0; e < n; e += 8) {
    const uint32_t here = std::min<uint32_t>(8, n - e);
    const uint32_t wordMask = (1u << (3 * here)) - 1u;
    const double* at = words + 3 * static_cast<std::size_t>(e);
    const __m512d a = _mm512_maskz_loadu_pd(static_cast<__mmask8>(wordMask), at);
    const __m512d b = _mm512_maskz_loadu_pd(static_cast<__mmask8>(wordMask >> 8), at + 8);
    const __m512d c = _mm512_maskz_loadu_pd(static_cast<__mmask8>(wordMask >> 16), at + 16);
    const __m512d x = _mm512_permutex2var_pd(_mm512_permutex2var_pd(a, firstX, b), thenX, c);
    const __m512d y = _mm512_permutex2var_pd(_mm512_permutex2var_pd(a, firstY, b), thenY, c);
    const __m512i w = _mm512_castpd_si512(_mm512_permutex2var_pd(_mm512_permutex2var_pd(a, firstW, b), thenW, c));
    const __m512d dx = _mm512_sub_pd(x, px);
    const __m512d dy = _mm512_sub_pd(y, py);
    const __m512d dd = _mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy));
    __mmask8 in = _mm512_mask_cmp_pd_mask(static_cast<__mmask8>((1u << here) - 1u), dd, reach, _CMP_LE_OQ);
    in = _mm512_mask_cmpneq_epi64_mask(in, _mm512_and_si512(w, low), own);
    count += std::popcount(static_cast<unsigned>(in));
  }
  return count;
}
#endif

int NeighbourGrid::nearestFrom(std::size_t i, Vec2 p, int k, const Motion* m, int32_t* nb, double* d2) const {
  if (packed_.empty() || k <= 0) return 0;
  k = std::min(k, kMaxNeighbours);
  // The farthest seed bounds the k-th nearest.
  double limit = 0.0;
  double seedD2[kMaxNeighbours];
  for (int s = 0; s < k; ++s) {
    const int32_t j = nb[s];
    if (j < 0 || static_cast<std::size_t>(j) >= packed_.size() || static_cast<std::size_t>(j) == i) return 0;
    const double dx = m[j].x - p.x;
    const double dy = m[j].y - p.y;
    const double dd = dx * dx + dy * dy;
    seedD2[s] = dd;
    limit = dd > limit ? dd : limit;
  }
  if (!(limit <= kMaxRadius2)) return 0;
  // Everyone within that distance (the seeds among them) lies in this
  // square; the k nearest of them, equal distances by ascending number, are
  // the k nearest of all.
  const double radiusM = std::sqrt(limit) * (1.0 + 1e-9) + 1e-9;
  const int32_t i0 = cellX(p.x - radiusM);
  const int32_t i1 = cellX(p.x + radiusM);
  const int32_t j0 = cellY(p.y - radiusM);
  const int32_t j1 = cellY(p.y + radiusM);
  // Row j's run in packed_: the square's cells in it.
  const auto run = [&](int32_t j, uint32_t& from, uint32_t& to) {
    const std::size_t row = static_cast<std::size_t>(j) * nx_;
    from = start_[row + i0];
    to = start_[row + i1 + 1];
  };
  // Nobody came nearer than the farthest seed: the seeds are the k nearest
  // (each of them is within the limit, unless its distance is a NaN, and
  // the cells hold them). Most often so: counted first, without keeping
  // anyone. Still nearly in last step's order, they are put in order of
  // distance by insertion, a few moves at most, instead of being ranked;
  // two at one distance (or one seed twice) leave the order to the
  // ranking, which orders them by number.
  int within = 0;
  for (int32_t j = j0; j <= j1; ++j) {
    uint32_t from, to;
    run(j, from, to);
#if defined(__x86_64__)
    if (gWideLanes) {
      within += countWithinWide(packed_.data() + from, to - from, p, limit, static_cast<int32_t>(i));
      continue;
    }
#endif
    for (uint32_t e = from; e < to; ++e) {
      const Packed& q = packed_[e];
      const double dx = q.x - p.x;
      const double dy = q.y - p.y;
      within += static_cast<int>(dx * dx + dy * dy <= limit) & static_cast<int>(static_cast<std::size_t>(q.index) != i);
    }
  }
  bool seedsWithin = within == k;
  for (int s = 0; s < k; ++s) seedsWithin &= seedD2[s] <= limit;
  if (seedsWithin) {
    for (int s = 1; s < k; ++s) {
      const double dd = seedD2[s];
      const int32_t j = nb[s];
      int to = s;
      for (; to > 0 && seedD2[to - 1] > dd; --to) {
        seedD2[to] = seedD2[to - 1];
        nb[to] = nb[to - 1];
      }
      seedD2[to] = dd;
      nb[to] = j;
    }
    bool apart = true;
    for (int s = 1; s < k; ++s) apart &= seedD2[s - 1] < seedD2[s];
    if (apart) {
      std::copy(seedD2, seedD2 + k, d2);
      return k;
    }
  }
  constexpr int kCapacity = 4 * kMaxNeighbours;
  // More within that distance than fit here (seeds from far away, or a
  // crowd stacked on a point): the ring search copes with any number.
  if (within >= kCapacity) return 0;
  // One more: the last written entry may be one not counted. Apart by field,
  // so that the ranking below compares a whole row of distances at once.
  double fd2[kCapacity + 1];
  int32_t fnum[kCapacity + 1];
  int32_t fidx[kCapacity + 1];
  int count = 0;
  // Every candidate is written; only those within the limit (and not i)
  // advance the count: no branch on where a neighbour stands.
  for (int32_t j = j0; j <= j1; ++j) {
    uint32_t from, to;
    run(j, from, to);
    for (uint32_t e = from; e < to; ++e) {
      const Packed& q = packed_[e];
      const double dx = q.x - p.x;
      const double dy = q.y - p.y;
      const double dd = dx * dx + dy * dy;
      fd2[count] = dd;
      fnum[count] = q.number;
      fidx[count] = q.index;
      count += static_cast<int>(dd <= limit) & static_cast<int>(static_cast<std::size_t>(q.index) != i);
    }
  }
  // The k nearest in order, equal distances by ascending number (equal ones
  // in the order found): a candidate's place is how many go before it. The
  // distances are compared a row at a time, without a branch on their
  // order; only where two are equal does the number decide.
  // Whole pairs, the widest vector every x86-64 processor has (a row of
  // four is split into pieces there: 1.8 times the search's instructions):
  // one more, beyond the last, that goes before nobody.
  const int width = (count + 1) & ~1;
  for (int b = count; b < width; ++b) fd2[b] = INFINITY;
  using Pair = double __attribute__((vector_size(16)));
  using PairMask = int64_t __attribute__((vector_size(16)));
  int kept = 0;
  for (int a = 0; a < count; ++a) {
    const double da = fd2[a];
    const Pair at{da, da};
    // Each lane counts down by one for every distance below (equal to) da.
    PairMask below{0, 0};
    PairMask equal{0, 0};
    for (int b = 0; b < width; b += 2) {
      Pair row;
      std::memcpy(&row, fd2 + b, sizeof row);
      below += row < at;
      equal += row == at;
    }
    int rank = static_cast<int>(-(below[0] + below[1]));
    const int same = static_cast<int>(-(equal[0] + equal[1]));
    if (same > 1) {
      for (int b = 0; b < count; ++b) {
        if (b != a && fd2[b] == da && (fnum[b] < fnum[a] || (fnum[b] == fnum[a] && b < a))) ++rank;
      }
    }
    if (rank >= k) continue;
    nb[rank] = fidx[a];
    d2[rank] = da;
    ++kept;
  }
  return kept;
}

int NeighbourGrid::nearest(std::size_t i, Vec2 p, int k, double radiusM, int32_t* out, double* d2) const {
  if (packed_.empty() || k <= 0) return 0;
  Nearest best{std::min(k, kMaxNeighbours), radiusM * radiusM, d2};
  const int32_t ci = cellX(p.x);
  const int32_t cj = cellY(p.y);
  // Distance from p to the border of its own cell: every point of ring r + 1
  // is at least (r * size + gap) away.
  const double gx = std::min(p.x - (x0_ + ci * size_), x0_ + (ci + 1) * size_ - p.x);
  const double gy = std::min(p.y - (y0_ + cj * size_), y0_ + (cj + 1) * size_ - p.y);
  const double gap = std::max(0.0, std::min(gx, gy));
  const int32_t maxRing = std::max(std::max(ci, nx_ - 1 - ci), std::max(cj, ny_ - 1 - cj));
  for (int32_t r = 0; r <= maxRing; ++r) {
    const double ringMin = (r == 0) ? 0.0 : (r - 1) * size_ + gap;
    // No cell of this ring or beyond holds a candidate.
    if (ringMin * ringMin > best.limit) break;
    for (int32_t j = std::max(cj - r, 0); j <= std::min(cj + r, ny_ - 1); ++j) {
      const bool edgeRow = (j == cj - r || j == cj + r);
      // Distance from p to the row's band of cells.
      const double yLo = y0_ + j * size_;
      const double dyc = std::max(0.0, std::max(yLo - p.y, p.y - (yLo + size_)));
      for (int32_t ii = ci - r; ii <= ci + r; ii += (edgeRow || r == 0 ? 1 : 2 * r)) {
        if (ii < 0 || ii >= nx_) continue;
        const double xLo = x0_ + ii * size_;
        const double dxc = std::max(0.0, std::max(xLo - p.x, p.x - (xLo + size_)));
        // A cell wholly farther than the k-th nearest so far (or the radius)
        // holds no candidate.
        if (dxc * dxc + dyc * dyc > best.limit) continue;
        const std::size_t c = static_cast<std::size_t>(j) * nx_ + ii;
        for (uint32_t e = start_[c]; e < start_[c + 1]; ++e) {
          const Packed& q = packed_[e];
          const double dx = q.x - p.x;
          const double dy = q.y - p.y;
          const double dd = dx * dx + dy * dy;
          if (dd > best.limit || static_cast<std::size_t>(q.index) == i) continue;
          best.offer(dd, q.index, q.number, out);
        }
      }
    }
  }
  return best.count;
}

}  // namespace zolvan::pedestrian_model
