#pragma once
// The reproducible random stream every simulation object draws from. The same
// seed gives the same stream on every platform and compiler: the generator is
// xoshiro256** (Blackman and Vigna, 2018), its 256-bit state filled from the
// 32-bit seed by four steps of SplitMix64, and the conversions to the
// program's number types are fixed here rather than left to a standard
// library distribution.

#include <array>
#include <cstdint>

namespace ZUtils {

class CSimpleRandomNumberGenerator {
 public:
  explicit CSimpleRandomNumberGenerator(std::uint32_t seed);

  // Restarts the stream as a new generator with `seed` would start it.
  void Reinitialize(std::uint32_t seed);

  // The next 32-bit number, uniform over 0 .. 2^32 - 1 (the high half of one
  // 64-bit output).
  std::uint32_t GetRandomUnsignedLong();

  // The next number uniform in [0, 1) with 53 random bits (one 64-bit output).
  double GetRandomDouble();

 private:
  std::uint64_t next();

  std::array<std::uint64_t, 4> state_{};
};

}  // namespace ZUtils
