#pragma once
// The keyword scanner of the test-bench text files (detector macros, loop
// output files): splits a text into keywords of one shared table, whole
// numbers, reals and quoted strings, with the line and column of every
// token, and reports the first error of a read as a numbered syntax or
// semantic error with its line and column.
//
// Line breaks and blanks only separate tokens. A word that is not in the
// keyword table is a token of its own (Token::Word) so that a reader can
// name it in its error. After the first error the scanner stays failed:
// every further token is the end of the text, so a reader that tests
// Failed() after each call gives up at once.

#include <cstdint>
#include <string>
#include <string_view>

namespace Convert {

// The shared keyword table. The request-kind words are this program's own.
enum class Keyword : int32_t {
  None = 0,
  KOMMENTAR,
  LSA,
  DETEKTOR,
  MELDEPUNKT,
  VON,
  BIS,
  UMLAUF,
  ZEIT,
  DAUER,
  EINZELN,
  STEHEND,
  LAUFEND,
  OEVTELEGRAMM,
  LINIE,
  ROUTE,
  KURS,
  PRIORITAET,
  LAENGE,
  RVH,
  FPL,
  // The loop output files of the test bench.
  START,
  MESSDAUER,
  UMLAEUFE,
  EINTRAEGE,
  STEHENDE,
  STEHENDLISTE,
  LAUFENDE,
  LAUFENDLISTE,
  EINTRAG,
  ANKUNFT,
  ABFAHRT,
  VERSATZ,
  VERSATZELEMENT,
  SIGNALGRUPPE,
  ZWEITESIGNALGRUPPE,
  BISHALTLINIE,
  BISABFAHRT,
  RESERVE,
  OEVELEMENT,
  KOMBINATION,
  GRUENAN,
  GRUENAUS,
  ERGEBNIS,
  // The node-stream volume file of the green-time report.
  BELASTUNG,
  SAETTIGUNG,
  BASISGRUEN,
};

enum class Token : int32_t {
  End = 0,   // end of the text, or after an error
  Keyword,   // KeywordValue() says which
  Integer,   // IntegerValue()
  Real,      // RealValue()
  String,    // StringValue(), without the quotes
  Word,      // a word the table does not know; Lexeme()
  Other,     // any other character; Lexeme()
};

// The text of a keyword as the files hold it.
const char* KeywordText(Keyword keyword);

struct ScannerError {
  bool syntax = true;  // false: semantic error
  int32_t number = 0;
  int32_t line = 0;    // 1-based
  int32_t column = 0;  // 1-based
  std::string text;    // what was expected or the bound that was broken
  std::string reason;  // syntax error 0: why the file cannot be read
  // "Syntax error 1 in line 3, column 5: ..." in English.
  std::string Describe() const;
};

class CKeywordScanner {
 public:
  // Starts on the contents of `fileName`. False, with syntax error 0 (the
  // file cannot be read) and its reason, when it cannot be opened, is no
  // regular file (a named pipe, a device, a folder: refused without waiting
  // for a writer) or is larger than a test-bench file can be; a missing
  // file is not created.
  bool InitScanner(const std::wstring& fileName);
  // Starts on `text` (tests, fuzzing).
  void InitText(std::string_view text);
  void ExitScanner();

  // Reads the next token.
  Token GetToken();
  Token CurrentToken() const { return token_; }
  Keyword KeywordValue() const { return keyword_; }
  // The value of an Integer token; reals are not integers.
  int64_t IntegerValue() const { return integer_; }
  double RealValue() const { return real_; }
  const std::string& StringValue() const { return string_; }
  const std::string& Lexeme() const { return lexeme_; }

  // The next token must be `keyword`; else syntax error 1 naming it.
  bool Match(Keyword keyword);
  // The next token must be a whole number from 0 to 2^32 - 1 (syntax error
  // 1 "whole number", or 9 with the bound).
  bool LiesLONGCARD(uint32_t& value);
  bool LiesNr(uint32_t& value) { return LiesLONGCARD(value); }
  // A signed whole number of 32 bits.
  bool LiesLONGINT(int32_t& value);
  // A real or a whole number; NaN and infinities are refused.
  bool LiesRealOderNr(double& value);

  // Reports an error at the current token; the first error of a read is
  // the one kept and posted on the message bus as an error.
  void Syntaxfehler(int32_t number, const std::string& text);
  void SemantischerFehler(int32_t number);
  int32_t Zeile() const { return tokenLine_; }
  int32_t Spalte() const { return tokenColumn_; }
  bool Failed() const { return failed_; }
  const ScannerError& Error() const { return error_; }
  // Whether errors are posted on the message bus (on by default).
  void SetReportErrors(bool report) { report_ = report; }

 private:
  void fail(bool syntax, int32_t number, const std::string& text, const std::string& reason = {});
  char peek(std::size_t ahead = 0) const;
  void advance();
  void skipBlanks();

  std::string text_;
  std::size_t pos_ = 0;
  int32_t line_ = 1;
  int32_t column_ = 1;
  int32_t tokenLine_ = 1;
  int32_t tokenColumn_ = 1;
  Token token_ = Token::End;
  Keyword keyword_ = Keyword::None;
  int64_t integer_ = 0;
  double real_ = 0.0;
  std::string string_;
  std::string lexeme_;
  bool failed_ = false;
  bool report_ = true;
  ScannerError error_;
};

// The text of a token for an error ("whole number", a keyword's text).
std::string DescribeToken(Token token, Keyword keyword, const std::string& lexeme);

}  // namespace Convert
