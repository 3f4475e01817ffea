#pragma once
// The value of one hexadecimal digit, for readers of outside text (escapes in
// a web form, the length in a peer's frame header) that must refuse anything
// else rather than guess.

namespace ZUtils {

// 0 to 15, or -1 when `c` is not a hexadecimal digit (either case).
inline constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace ZUtils
