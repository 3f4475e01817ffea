/*
 * Reads the matrix format piece by piece from a stream, looking one character ahead so that
 * whatever ends an item stays for the next read. Numbers are first gathered as text and then
 * converted with std::from_chars, which reports overflow and does not depend on the locale. A
 * failed read does not put back what it has taken, so callers should give up on the file after it.
 * Time lines are parsed separately, from a line already read into memory.
 */
#include "demand/fma_file.h"

#include "services/runtime_warnings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zolvan::demand {
namespace {

// Longest number token taken: longer ones are refused rather than cut.
constexpr std::size_t kMaxNumberLength = 64;

// Takes an int so that the end-of-file value of peek() fits; it is neither blank nor digit, so the
// skipping loops stop there.
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// "%d" on a C string: optional white space and sign, at least one digit,
// within 32 bits.
bool scanInt(const char*& p, int32_t& value) {
  while (isBlank(static_cast<unsigned char>(*p))) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  if (!isDigit(static_cast<unsigned char>(*p))) return false;
  while (isDigit(static_cast<unsigned char>(*p))) ++p;
  // std::from_chars accepts a leading minus but no plus, so only the plus is stepped over.
  const char* first = *start == '+' ? start + 1 : start;
  const auto [end, error] = std::from_chars(first, p, value);
  return error == std::errc() && end == p;
}

// A literal character of a format: no white space is skipped before it.
bool scanLiteral(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

}  // namespace

char FmaFile::SkipComments() {
  for (;;) {
    const int c = peek();
    if (c == std::char_traits<char>::eof()) {
      app::ReportUnexpectedEndOfFile();
      return 0;
    }
    if (isBlank(c)) {
      in_.get();
      continue;
    }
    // An asterisk starts a comment wherever the next item is expected, so also behind a number on
    // the same line.
    if (c == '*') {
      // The rest of a comment line, whatever its length.
      in_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      continue;
    }
    return static_cast<char>(c);
  }
}

bool FmaFile::AtEnd() { return peek() == std::char_traits<char>::eof(); }

// The rest of a longer word stays in the stream and is what the next read meets.
bool FmaFile::ReadWord(std::string& word, std::size_t maxLength) {
  word.clear();
  while (isBlank(peek())) in_.get();
  while (word.size() < maxLength) {
    const int c = peek();
    if (c == std::char_traits<char>::eof() || isBlank(c)) break;
    word.push_back(static_cast<char>(in_.get()));
  }
  return !word.empty();
}

// Leading white space is not skipped: at a line end the result is empty and the read fails, so
// callers skip to the text first.
bool FmaFile::ReadLine(std::string& line, std::size_t maxLength) {
  line.clear();
  while (line.size() < maxLength) {
    const int c = peek();
    if (c == std::char_traits<char>::eof() || c == '\n') break;
    line.push_back(static_cast<char>(in_.get()));
  }
  if (line.empty()) return false;
  while (isBlank(peek())) in_.get();
  return true;
}

// A sign inside a number ends the token: "1-2" gives "1" and leaves "-2", while "1e-5" is taken
// whole.
bool FmaFile::readNumberToken(std::string& token) {
  token.clear();
  while (isBlank(peek())) in_.get();
  for (;;) {
    const int c = peek();
    const bool part = isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    if (!part) break;
    // Signs only at the start or right after an exponent letter.
    if ((c == '+' || c == '-') && !token.empty() && token.back() != 'e' && token.back() != 'E') break;
    if (token.size() >= kMaxNumberLength) return false;
    token.push_back(static_cast<char>(in_.get()));
  }
  return !token.empty();
}

bool FmaFile::ReadUnsigned(uint32_t& value) {
  std::string token;
  while (isBlank(peek())) in_.get();
  // Stops at the first non-digit, so "12.5" gives 12 and leaves ".5"; a leading sign leaves the
  // token empty and fails.
  while (isDigit(peek())) {
    if (token.size() >= kMaxNumberLength) return false;
    token.push_back(static_cast<char>(in_.get()));
  }
  if (token.empty()) return false;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  return error == std::errc() && end == token.data() + token.size();
}

bool FmaFile::ReadDouble(double& value) {
  std::string token;
  if (!readNumberToken(token)) return false;
  const char* first = token.data();
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, token.data() + token.size(), value);
  // A token with characters after the number ("1.5.3") is malformed as a whole.
  return error == std::errc() && end == token.data() + token.size() && std::isfinite(value);
}

bool FmaFile::ReadFloat(float& value) {
  double wide = 0.0;
  // The range is checked before narrowing, because converting a double beyond the float range is
  // undefined.
  if (!ReadDouble(wide) || std::fabs(wide) > std::numeric_limits<float>::max()) return false;
  value = static_cast<float>(wide);
  return true;
}

bool ParseFmaTimeLine(const std::string& line, FmaTimeLine& time) {
  FmaTimeLine t;
  const char* p = line.c_str();
  // The fullest pattern comes first, since a shorter one would also accept its beginning. "6.30
  // 7.15" matches here (23400 s to 26100 s), "6.30 7" the second and "6 7" the third pattern. Each
  // try starts again from zeros and the line's beginning, and `time` is written only on a match.
  if (scanInt(p, t.fromHour) && scanLiteral(p, '.') && scanInt(p, t.fromMinute) && scanInt(p, t.toHour) &&
      scanLiteral(p, '.') && scanInt(p, t.toMinute)) {
    time = t;
    return true;
  }
  t = FmaTimeLine{};
  p = line.c_str();
  if (scanInt(p, t.fromHour) && scanLiteral(p, '.') && scanInt(p, t.fromMinute) && scanInt(p, t.toHour)) {
    time = t;
    return true;
  }
  t = FmaTimeLine{};
  p = line.c_str();
  if (scanInt(p, t.fromHour) && scanInt(p, t.toHour)) {
    time = t;
    return true;
  }
  return false;
}

}  // namespace zolvan::demand
