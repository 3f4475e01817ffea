#pragma once
// The frame of every C2X message in both directions: an 8-character header
// holding the body length as lowercase hexadecimal digits, right-aligned and
// padded on the left with spaces ("     12c" for 300 bytes), then exactly
// that many body bytes. Both sides of the connection use these functions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zolvan::c2x {

inline constexpr std::size_t kFrameHeaderBytes = 8;
// A header announcing more than this is a read error: nothing is allocated
// for it. Step data of tens of thousands of vehicles stay far below.
inline constexpr std::uint32_t kMaxFrameBodyBytes = 64u << 20;

// The header of a body of `length` bytes.
std::string EncodeFrameHeader(std::uint32_t length);
// The body length a header announces. False, with `error` set, when the 8
// characters are not blanks followed by 1 to 8 hexadecimal digits, or the
// length lies above kMaxFrameBodyBytes.
bool DecodeFrameHeader(const char (&header)[kFrameHeaderBytes], std::uint32_t& length, std::string& error);
// Header and body in one buffer.
std::vector<unsigned char> EncodeFrame(const std::vector<unsigned char>& body);

}  // namespace zolvan::c2x
