/*
 * Turns the blocks of a loop output file into text tables with a bar of stars per row and a mean
 * below. AuswertungAwz drives the work: it counts through the combinations of intervention times,
 * has each block checked and read, and adds a table whenever the last entry reaches its upper
 * bound. One value array passes from the reading to the writing step and is reused for the next
 * table. The blocks must come in the counting order, as a differing combination ends the
 * evaluation.
 */
#include "signalcontrol/schleife_ergebnis.h"

#include "core/message_log.h"
#include "platform/convert/keyword_scanner.h"
#include "platform/msgbus/translator.h"

#include <cstdio>

namespace zolvan::signalcontrol {
namespace {

using Convert::CKeywordScanner;
using Convert::Keyword;
using Convert::Token;

constexpr const wchar_t* kFaultyLoopFile = L"Auswertung wegen fehlerhafter Schleifen-Ausgabedatei abgebrochen!";
constexpr int32_t kSyntaxExpected = 1;
constexpr int32_t kSemanticDiffers = 35;

std::string format(const char* fmt, auto... values) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, fmt, values...);
  return buffer;
}

}  // namespace

void auswertung_abbrechen() { LogWarning(Translator::GetTranslated(std::wstring(kFaultyLoopFile))); }

bool lies_block_ergebnis(CKeywordScanner& s, const std::vector<uint32_t>& current, LoopResultValues& values) {
  if (!s.Match(Keyword::KOMBINATION)) return false;
  for (uint32_t value : current) {
    uint32_t n = 0;
    if (!s.LiesLONGCARD(n)) return false;
    if (n != value) {
      s.SemantischerFehler(kSemanticDiffers);
      return false;
    }
  }
  // Skips the tokens before the result line. Failed() is tested first, so a scanner error ends the
  // loop without being reported as a missing keyword too.
  for (;;) {
    const Token t = s.GetToken();
    if (s.Failed()) return false;
    if (t == Token::Keyword && s.KeywordValue() == Keyword::ERGEBNIS) break;
    if (t == Token::End) {
      s.Syntaxfehler(kSyntaxExpected, Convert::KeywordText(Keyword::ERGEBNIS));
      return false;
    }
  }
  uint32_t result = 0;
  // Each read overwrites the one before: with two entries and the numbers 7 and 12, only the 12 is
  // kept.
  for (std::size_t k = 0; k < current.size(); ++k)
    if (!s.LiesLONGCARD(result)) return false;
  if (!current.empty() && current.back() <= kLoopMaxResultIndex) values[current.back()] = result;
  return true;
}

std::string schreibe_ergebnistabelle(const SchleifenKopf& head, const std::vector<uint32_t>& current,
                                     const LoopResultValues& values) {
  if (head.entries.empty() || current.size() != head.entries.size()) return {};
  std::string out;
  if (current.size() >= 2) {
    std::string combination = Convert::KeywordText(Keyword::KOMBINATION);
    for (std::size_t k = 0; k + 1 < current.size(); ++k) combination += format(" %u", current[k]);
    out += combination + " x\n";
  }
  const SchleifenEintrag& last = head.entries.back();
  double sum = 0.0;
  for (uint32_t v = last.from; v <= last.to && v <= kLoopMaxResultIndex; ++v) {
    out += format("%3d  %3u  ", static_cast<int>(v), values[v]);
    out += std::string(values[v], '*') + "\n";
    sum += values[v];
  }
  // Results 3, 5 and 4 for the times 2 to 4 give 12 / 3 = 4.0.
  out += format("%10.1f\n\n", sum / static_cast<double>(last.to - last.from + 1));
  return out;
}

bool AuswertungAwz(CKeywordScanner& scanner, const SchleifenKopf& head, std::string& out) {
  if (head.entries.empty()) return true;
  const SchleifenEintrag& last = head.entries.back();
  if (last.to > kLoopMaxResultIndex) {
    // A result value is kept per intervention time of the last entry.
    scanner.Syntaxfehler(9, std::to_string(kLoopMaxResultIndex));
    auswertung_abbrechen();
    return false;
  }
  LoopResultValues values{};
  std::vector<uint32_t> current;
  for (const SchleifenEintrag& e : head.entries) current.push_back(e.from);
  const std::size_t n = current.size();
  while (current[0] <= head.entries[0].to) {
    if (!lies_block_ergebnis(scanner, current, values)) {
      auswertung_abbrechen();
      return false;
    }
    if (current[n - 1] == last.to) out += schreibe_ergebnistabelle(head, current, values);
    ++current[n - 1];
    // Carries like an odometer: with ranges 1-2 and 5-6 the order is (1,5), (1,6), (2,5), (2,6).
    // The first entry is never set back, so its step to 3 ends the outer loop.
    for (std::size_t k = n - 1; k >= 1; --k) {
      if (current[k] > head.entries[k].to) {
        current[k] = head.entries[k].from;
        ++current[k - 1];
      }
    }
  }
  return true;
}

}  // namespace zolvan::signalcontrol
