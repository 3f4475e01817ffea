#pragma once
// FmaFile: the reading position in an origin-destination matrix file, with
// the few C-style formatted reads the matrix format is made of. Between two
// items the reader skips white space and comment lines (lines whose first
// non-blank character is an asterisk). Every read is bounded: a word, a line
// or a number never takes more than its stated number of characters.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

namespace zolvan::demand {

class FmaFile {
 public:
  explicit FmaFile(std::istream& in) : in_(in) {}

  // "FmaSkipComments": skips blanks, tabs, line ends and comment lines and
  // returns the next character without taking it; at the end of the file
  // reports "Unerwartetes Dateiende!" and returns 0.
  char SkipComments();
  // True when no character is left.
  bool AtEnd();

  // A word of at most `maxLength` characters up to the next white space.
  bool ReadWord(std::string& word, std::size_t maxLength);
  // The rest of the line (at most `maxLength` characters, not empty), then
  // the white space after it.
  bool ReadLine(std::string& line, std::size_t maxLength);
  // An unsigned 32-bit number; a sign or a value beyond 32 bits fails.
  bool ReadUnsigned(uint32_t& value);
  // A finite real number (digits, point, exponent; not "inf" or "nan").
  bool ReadDouble(double& value);
  // A finite real number that a single-precision value holds.
  bool ReadFloat(float& value);

 private:
  int peek() { return in_.peek(); }
  // The characters of one number token, at most kMaxNumberLength of them.
  bool readNumberToken(std::string& token);

  std::istream& in_;
};

// A time line "%d.%d%d.%d", "%d.%d%d" or "%d%d": the first of these patterns
// whose values are all present gives from and to (missing minutes are 0).
struct FmaTimeLine {
  int32_t fromHour = 0;
  int32_t fromMinute = 0;
  int32_t toHour = 0;
  int32_t toMinute = 0;
  // Seconds of the day: hour x 3600 + minute x 60.
  double FromSeconds() const { return fromHour * 3600.0 + fromMinute * 60.0; }
  double ToSeconds() const { return toHour * 3600.0 + toMinute * 60.0; }
};
// False when no pattern matches the whole of its values.
bool ParseFmaTimeLine(const std::string& line, FmaTimeLine& time);

}  // namespace zolvan::demand
