/*
 * Frames a body by putting its length before it as fixed-width hexadecimal text, and reads such a
 * header back under a size limit. A bad header is reported by a false result and an error text,
 * and the length is then left unchanged.
 */
#include "interfaces/c2x/frame.h"

#include "platform/zutils/hex_digit.h"

#include <cstdio>

namespace zolvan::c2x {
std::string EncodeFrameHeader(std::uint32_t length) {
  // The extra byte takes the terminating zero of snprintf, which is not part of the header. A
  // length of 300 becomes five spaces and "12c".
  char text[kFrameHeaderBytes + 1];
  std::snprintf(text, sizeof text, "%8x", static_cast<unsigned>(length));
  return std::string(text, kFrameHeaderBytes);
}

bool DecodeFrameHeader(const char (&header)[kFrameHeaderBytes], std::uint32_t& length, std::string& error) {
  std::size_t i = 0;
  while (i < kFrameHeaderBytes && header[i] == ' ') ++i;
  if (i == kFrameHeaderBytes) {
    error = "frame header holds no length";
    return false;
  }
  std::uint64_t value = 0;
  for (; i < kFrameHeaderBytes; ++i) {
    const int digit = ZUtils::HexDigitValue(header[i]);
    if (digit < 0) {
      error = "frame header is not a hexadecimal length";
      return false;
    }
    // The digits 1, 2, c give 1, 18 and 300 in turn.
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  if (value > kMaxFrameBodyBytes) {
    error = "frame of " + std::to_string(value) + " bytes is longer than the " + std::to_string(kMaxFrameBodyBytes) +
            " bytes allowed";
    return false;
  }
  length = static_cast<std::uint32_t>(value);
  return true;
}

std::vector<unsigned char> EncodeFrame(const std::vector<unsigned char>& body) {
  const std::string header = EncodeFrameHeader(static_cast<std::uint32_t>(body.size()));
  std::vector<unsigned char> frame(header.begin(), header.end());
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

}  // namespace zolvan::c2x
