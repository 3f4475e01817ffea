/*
 * Splits the text of a keyword file into tokens and reads typed values from them. InitScanner
 * loads a file, or InitText takes a text directly; after that GetToken moves through it, and Match
 * and the Lies methods each fetch one token and check it. The position, the current token and its
 * values are shared state that the next GetToken replaces. The first error is kept with the place
 * of its token, and from then on GetToken returns End, so a caller may go on asking without
 * reading further.
 */
#include "platform/convert/keyword_scanner.h"

#include "platform/msgbus/message_bus.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <utility>

namespace Convert {
namespace {

// A test-bench file is a few thousand lines; anything far larger is not one
// and is refused rather than read into memory.
constexpr std::uintmax_t kLargestFileBytes = 64u * 1024u * 1024u;
constexpr std::size_t kReadChunkBytes = 64u * 1024u;

// The whole word is compared, case included, so "LSA" is a keyword and "lsa" a plain word, and
// STEHEND does not catch STEHENDE. The array size must equal the number of entries: a spare one
// would hold a null text.
constexpr std::array<std::pair<Keyword, const char*>, 46> kKeywords{{
    {Keyword::KOMMENTAR, "KOMMENTAR"},
    {Keyword::LSA, "LSA"},
    {Keyword::DETEKTOR, "DETEKTOR"},
    {Keyword::MELDEPUNKT, "MELDEPUNKT"},
    {Keyword::VON, "VON"},
    {Keyword::BIS, "BIS"},
    {Keyword::UMLAUF, "UMLAUF"},
    {Keyword::ZEIT, "ZEIT"},
    {Keyword::DAUER, "DAUER"},
    {Keyword::EINZELN, "EINZELN"},
    {Keyword::STEHEND, "STEHEND"},
    {Keyword::LAUFEND, "LAUFEND"},
    {Keyword::OEVTELEGRAMM, "OEVTELEGRAMM"},
    {Keyword::LINIE, "LINIE"},
    {Keyword::ROUTE, "ROUTE"},
    {Keyword::KURS, "KURS"},
    {Keyword::PRIORITAET, "PRIORITAET"},
    {Keyword::LAENGE, "LAENGE"},
    {Keyword::RVH, "RVH"},
    {Keyword::FPL, "FPL"},
    {Keyword::START, "START"},
    {Keyword::MESSDAUER, "MESSDAUER"},
    {Keyword::UMLAEUFE, "UMLAEUFE"},
    {Keyword::EINTRAEGE, "EINTRAEGE"},
    {Keyword::STEHENDE, "STEHENDE"},
    {Keyword::STEHENDLISTE, "STEHENDLISTE"},
    {Keyword::LAUFENDE, "LAUFENDE"},
    {Keyword::LAUFENDLISTE, "LAUFENDLISTE"},
    {Keyword::EINTRAG, "EINTRAG"},
    {Keyword::ANKUNFT, "ANKUNFT"},
    {Keyword::ABFAHRT, "ABFAHRT"},
    {Keyword::VERSATZ, "VERSATZ"},
    {Keyword::VERSATZELEMENT, "VERSATZELEMENT"},
    {Keyword::SIGNALGRUPPE, "SIGNALGRUPPE"},
    {Keyword::ZWEITESIGNALGRUPPE, "ZWEITESIGNALGRUPPE"},
    {Keyword::BISHALTLINIE, "BISHALTLINIE"},
    {Keyword::BISABFAHRT, "BISABFAHRT"},
    {Keyword::RESERVE, "RESERVE"},
    {Keyword::OEVELEMENT, "OEVELEMENT"},
    {Keyword::KOMBINATION, "KOMBINATION"},
    {Keyword::GRUENAN, "GRUENAN"},
    {Keyword::GRUENAUS, "GRUENAB"},
    {Keyword::ERGEBNIS, "ERGEBNIS"},
    {Keyword::BELASTUNG, "BELASTUNG"},
    {Keyword::SAETTIGUNG, "SAETTIGUNG"},
    {Keyword::BASISGRUEN, "BASISGRUEN"},
}};

// Bytes from 0x80 up count as letters, so a UTF-8 name with umlauts stays one word. The
// comparisons also keep the result independent of the locale.
bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A file descriptor closed when it goes out of scope.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  const int fd;
};

}  // namespace

const char* KeywordText(Keyword keyword) {
  for (const auto& [k, text] : kKeywords)
    if (k == keyword) return text;
  return "";
}

std::string DescribeToken(Token token, Keyword keyword, const std::string& lexeme) {
  switch (token) {
    case Token::End:
      return "end of file";
    case Token::Keyword:
      return std::string("\"") + KeywordText(keyword) + "\"";
    case Token::Integer:
      return "whole number";
    case Token::Real:
      return "real number";
    case Token::String:
      return "string";
    case Token::Word:
    case Token::Other:
      return "\"" + lexeme + "\"";
  }
  return {};
}

std::string ScannerError::Describe() const {
  std::ostringstream out;
  out << (syntax ? "Syntax error " : "Semantic error ") << number << " in line " << line << ", column " << column;
  if (syntax) {
    switch (number) {
      case 0:
        out << ": the file \"" << text << "\" cannot be read";
        if (!reason.empty()) out << " (" << reason << ")";
        break;
      case 1: out << ": " << text << " expected"; break;
      case 2: out << ": invalid token " << text; break;
      case 3: out << ": a number above 0 expected"; break;
      case 9: out << ": the value is above " << text; break;
      case 10: out << ": the value is below " << text; break;
      default: if (!text.empty()) out << ": " << text; break;
    }
  } else {
    switch (number) {
      case 14: out << ": no such signal controller"; break;
      case 18: out << ": no such signal group"; break;
      case 33: out << ": no such detector or PT calling point"; break;
      case 34: out << ": entry number out of order"; break;
      case 35: out << ": does not match what was read before"; break;
      case 36: out << ": too many signal groups"; break;
      default: break;
    }
  }
  out << '.';
  return out.str();
}

bool CKeywordScanner::InitScanner(const std::wstring& fileName) {
  // Resets the state first, so that fail() records this error and not one left from an earlier
  // text. text_ is set only after the whole file is read, so a failure leaves it empty.
  InitText({});
  const std::string shown = ZUtils::WideToUtf8(fileName);
  auto unreadable = [&](const std::string& reason) {
    fail(true, 0, shown, reason);
    return false;
  };
  // Opened without blocking: a named pipe with no writer would otherwise
  // hold the open for ever. What was opened is then checked on the
  // descriptor itself, so a file swapped after a look at the path is seen.
  const OpenFile file{::open(ZUtils::WideToFileName(fileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  const int fd = file.fd;
  if (fd < 0) return unreadable(std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0) return unreadable(std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return unreadable("it is not a regular file");
  if (static_cast<std::uintmax_t>(status.st_size) > kLargestFileBytes) return unreadable("it is larger than 64 MB");
  std::string text;
  // The size is only a first guess for the allocation; the loop reads until read() returns 0.
  text.reserve(static_cast<std::size_t>(status.st_size));
  std::array<char, kReadChunkBytes> chunk{};
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable(std::strerror(errno));
    if (n == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<std::size_t>(n) > kLargestFileBytes) return unreadable("it is larger than 64 MB");
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  text_ = std::move(text);
  return true;
}

// Copies the text, so the caller's buffer may go afterwards. report_ is not touched and carries
// over to the new text.
void CKeywordScanner::InitText(std::string_view text) {
  text_.assign(text);
  pos_ = 0;
  line_ = column_ = tokenLine_ = tokenColumn_ = 1;
  token_ = Token::End;
  keyword_ = Keyword::None;
  integer_ = 0;
  real_ = 0.0;
  string_.clear();
  lexeme_.clear();
  failed_ = false;
  error_ = {};
}

// Frees the text but keeps the error, which can still be asked for.
void CKeywordScanner::ExitScanner() {
  text_.clear();
  text_.shrink_to_fit();
  pos_ = 0;
}

// Gives NUL past the end, which is no digit, word character or quote, so the loops in GetToken
// stop there. A NUL byte inside the text looks the same, hence the separate tests of pos_.
char CKeywordScanner::peek(std::size_t ahead) const {
  return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
}

// Moves on one byte and keeps line_ and column_ in step, so pos_ should not be moved past text any
// other way. A two-byte "ü" adds one column.
void CKeywordScanner::advance() {
  if (pos_ >= text_.size()) return;
  if (text_[pos_] == '\n') {
    ++line_;
    column_ = 1;
  } else if ((static_cast<unsigned char>(text_[pos_]) & 0xC0) != 0x80) {
    ++column_;  // columns count characters, not the continuation bytes
  }
  ++pos_;
}

void CKeywordScanner::skipBlanks() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') advance();
    else break;
  }
}

// Only the values of the token's own kind are set: string_, integer_ and real_ may still hold
// those of an earlier token, so the returned kind must be checked before they are used.
Token CKeywordScanner::GetToken() {
  keyword_ = Keyword::None;
  lexeme_.clear();
  if (failed_) return token_ = Token::End;
  skipBlanks();
  tokenLine_ = line_;
  tokenColumn_ = column_;
  if (pos_ >= text_.size()) return token_ = Token::End;
  const std::size_t start = pos_;
  const char c = peek();
  if (c == '"') {
    advance();
    string_.clear();
    while (pos_ < text_.size() && peek() != '"' && peek() != '\n') {
      string_.push_back(peek());
      advance();
    }
    // The string met a line break or the end of the text. There are no escapes: the next quote
    // ends the string.
    if (peek() != '"') {
      lexeme_ = "\"" + string_;
      Syntaxfehler(2, "\"" + lexeme_.substr(0, 40) + "\" (the string does not end on its line)");
      return token_ = Token::End;
    }
    advance();
    return token_ = Token::String;
  }
  // A sign belongs to a number only if a digit, or a point and a digit, follows: "-5" is one token
  // and a lone "-" is Other. "5-3" gives 5 and then -3.
  if (isDigit(c) || ((c == '-' || c == '+') && (isDigit(peek(1)) || (peek(1) == '.' && isDigit(peek(2))))) ||
      (c == '.' && isDigit(peek(1)))) {
    advance();
    bool real = c == '.';
    while (isDigit(peek())) advance();
    if (peek() == '.' && !real) {
      real = true;
      advance();
      while (isDigit(peek())) advance();
    }
    // The exponent is taken only when digits follow it. In "3e" the letter is left for the test
    // below, which makes the whole a word.
    if ((peek() == 'e' || peek() == 'E') &&
        (isDigit(peek(1)) || ((peek(1) == '-' || peek(1) == '+') && isDigit(peek(2))))) {
      real = true;
      advance();
      advance();
      while (isDigit(peek())) advance();
    }
    lexeme_ = text_.substr(start, pos_ - start);
    // Names may begin with digits: "12a" becomes one word instead of the number 12 and the word
    // "a".
    if (isWordChar(peek())) {
      while (isWordChar(peek())) advance();
      lexeme_ = text_.substr(start, pos_ - start);
      return token_ = Token::Word;
    }
    // from_chars accepts a leading minus but no plus.
    const char* first = lexeme_.data() + (lexeme_.front() == '+' ? 1 : 0);
    const char* last = lexeme_.data() + lexeme_.size();
    if (!real) {
      const auto [end, ec] = std::from_chars(first, last, integer_);
      if (ec == std::errc() && end == last) {
        // real_ is set for whole numbers too, so LiesRealOderNr can read it for both kinds.
        real_ = static_cast<double>(integer_);
        return token_ = Token::Integer;
      }
      // Too many digits for an integer: a real, whose range the readers check.
    }
    const auto [end, ec] = std::from_chars(first, last, real_);
    // A number too large for a double, such as 1e999, ends here as an invalid token.
    if (ec != std::errc() || end != last || !std::isfinite(real_)) {
      Syntaxfehler(2, "\"" + lexeme_.substr(0, 40) + "\"");
      return token_ = Token::End;
    }
    return token_ = Token::Real;
  }
  if (isWordChar(c)) {
    while (isWordChar(peek())) advance();
    lexeme_ = text_.substr(start, pos_ - start);
    for (const auto& [k, text] : kKeywords) {
      if (lexeme_ == text) {
        keyword_ = k;
        return token_ = Token::Keyword;
      }
    }
    return token_ = Token::Word;
  }
  // Bytes from 0x80 up were taken as words above, so this single byte is a whole character.
  advance();
  lexeme_ = text_.substr(start, pos_ - start);
  return token_ = Token::Other;
}

// Uses up the token even when it does not match. If GetToken failed by itself, for example on an
// open string, that error stands.
bool CKeywordScanner::Match(Keyword keyword) {
  if (GetToken() == Token::Keyword && keyword_ == keyword) return true;
  if (!failed_) Syntaxfehler(1, std::string("\"") + KeywordText(keyword) + "\"");
  return false;
}

bool CKeywordScanner::LiesLONGCARD(uint32_t& value) {
  if (GetToken() != Token::Integer) {
    if (!failed_) Syntaxfehler(1, "whole number");
    return false;
  }
  if (integer_ < 0) {
    Syntaxfehler(10, "0");
    return false;
  }
  if (integer_ > std::numeric_limits<uint32_t>::max()) {
    Syntaxfehler(9, std::to_string(std::numeric_limits<uint32_t>::max()));
    return false;
  }
  value = static_cast<uint32_t>(integer_);
  return true;
}

bool CKeywordScanner::LiesLONGINT(int32_t& value) {
  if (GetToken() != Token::Integer) {
    if (!failed_) Syntaxfehler(1, "whole number");
    return false;
  }
  if (integer_ < std::numeric_limits<int32_t>::min()) {
    Syntaxfehler(10, std::to_string(std::numeric_limits<int32_t>::min()));
    return false;
  }
  if (integer_ > std::numeric_limits<int32_t>::max()) {
    Syntaxfehler(9, std::to_string(std::numeric_limits<int32_t>::max()));
    return false;
  }
  value = static_cast<int32_t>(integer_);
  return true;
}

bool CKeywordScanner::LiesRealOderNr(double& value) {
  const Token t = GetToken();
  if (t != Token::Integer && t != Token::Real) {
    if (!failed_) Syntaxfehler(1, "number");
    return false;
  }
  value = real_;
  return true;
}

void CKeywordScanner::Syntaxfehler(int32_t number, const std::string& text) { fail(true, number, text); }

// The place reported is that of the last token fetched, so this must be called before the next
// GetToken.
void CKeywordScanner::SemantischerFehler(int32_t number) { fail(false, number, {}); }

void CKeywordScanner::fail(bool syntax, int32_t number, const std::string& text, const std::string& reason) {
  // Later errors are often only results of the first, so they are neither kept nor logged.
  if (failed_) return;
  failed_ = true;
  error_ = ScannerError{syntax, number, tokenLine_, tokenColumn_, text, reason};
  token_ = Token::End;
  if (report_) ::LogError(ZUtils::Utf8ToWide(error_.Describe()));
}

}  // namespace Convert
