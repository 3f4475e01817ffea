/*
 * Expands a seed into four state words, which next() mixes one step per draw; both public draws
 * take exactly one step, so adding, dropping or reordering draws changes the numbers that follow.
 */
#include "platform/zutils/random_number_generator.h"

namespace ZUtils {
namespace {

constexpr std::uint64_t kSplitMixIncrement = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kSplitMixMultiplier1 = 0xBF58476D1CE4E5B9ULL;
constexpr std::uint64_t kSplitMixMultiplier2 = 0x94D049BB133111EBULL;
constexpr int kDoubleMantissaBits = 53;
constexpr int kUnusedBitsForDouble = 64 - kDoubleMantissaBits;
constexpr double kTwoToMinus53 = 1.0 / 9007199254740992.0;  // 2^-53
constexpr int kHalfWordBits = 32;

// `k` must lie in 1 .. 63, since a shift by 64 bits is undefined; the callers pass 7 and 45.
std::uint64_t rotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t splitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += kSplitMixIncrement);
  z = (z ^ (z >> 30)) * kSplitMixMultiplier1;
  z = (z ^ (z >> 27)) * kSplitMixMultiplier2;
  return z ^ (z >> 31);
}

}  // namespace

CSimpleRandomNumberGenerator::CSimpleRandomNumberGenerator(std::uint32_t seed) { Reinitialize(seed); }

void CSimpleRandomNumberGenerator::Reinitialize(std::uint32_t seed) {
  // SplitMix64 never yields four zero words, so the state is never the
  // all-zero state xoshiro cannot leave.
  std::uint64_t x = seed;
  for (std::uint64_t& word : state_) {
    word = splitMix64(x);
  }
}

std::uint64_t CSimpleRandomNumberGenerator::next() {
  const std::uint64_t result = rotateLeft(state_[1] * 5, 7) * 9;
  // Taken before state_[1] changes; some XORs below use words updated just above them, so
  // reordering the lines gives another stream.
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotateLeft(state_[3], 45);
  return result;
}

std::uint32_t CSimpleRandomNumberGenerator::GetRandomUnsignedLong() {
  return static_cast<std::uint32_t>(next() >> kHalfWordBits);
}

double CSimpleRandomNumberGenerator::GetRandomDouble() {
  // The top 53 bits convert exactly: the largest value, 2^53 - 1, gives 1 - 2^-53, so 1.0 never
  // comes out.
  return static_cast<double>(next() >> kUnusedBitsForDouble) * kTwoToMinus53;
}

}  // namespace ZUtils
