/*
 * Evaluates the blocks that follow the head of a loop output file. A block belongs to one
 * combination of intervention times, one time per entry, and the blocks must come in the order of
 * nextCombination, with the last entry changing fastest. From them come tables of results, green
 * time reports per signal group, or a diagram with one row per block. The block readers check the
 * combination and leave the scanner behind the block's results, so the next block can follow
 * directly. Faults go to the scanner; the evaluations then add a warning and return false, and
 * text already appended to `out` stays there.
 */
#include "signalcontrol/loop_results.h"

#include "core/message_log.h"
#include "platform/convert/keyword_scanner.h"
#include "platform/msgbus/translator.h"
#include "platform/zutils/post_assert.h"
#include "signalcontrol/signalization_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zolvan::signalcontrol {
namespace {

using Convert::CKeywordScanner;
using Convert::Keyword;
using Convert::Token;

// Cuts the text at 63 characters. The longest legend line, four groups of ten digits, needs 54 and
// fits.
std::string format(const char* fmt, auto... values) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, fmt, values...);
  return buffer;
}

constexpr const wchar_t* kFaultyLoopFile = L"Auswertung wegen fehlerhafter Schleifen-Ausgabedatei abgebrochen!";
constexpr int32_t kSyntaxExpected = 1;
constexpr int32_t kSemanticDiffers = 35;
constexpr int32_t kSyntaxTooLarge = 9;
constexpr int32_t kSemanticNoController = 14;
constexpr int32_t kSemanticNoGroup = 18;
constexpr int32_t kSemanticFifthGroup = 36;
// Each group takes one bit of the diagram code, so four groups give 15 letters, A to O.
constexpr std::size_t kDiagramGroups = 4;

// Reads "COMBINATION" and the values of the combination `current`.
bool readCombination(CKeywordScanner& s, const std::vector<uint32_t>& current) {
  if (!s.Match(Keyword::KOMBINATION)) return false;
  // The file doesn't say how many values follow; the number of entries decides. A value other than
  // the expected one means the blocks are out of order or belong to another head.
  for (uint32_t value : current) {
    uint32_t n = 0;
    if (!s.LiesLONGCARD(n)) return false;
    if (n != value) {
      s.SemantischerFehler(kSemanticDiffers);
      return false;
    }
  }
  return true;
}

// A second of a block: at most 999.
bool blockSecond(CKeywordScanner& s, uint32_t value) {
  if (value <= kLoopLastSecond) return true;
  s.Syntaxfehler(kSyntaxTooLarge, std::to_string(kLoopLastSecond));
  return false;
}

// Steps `current` to the next combination; false when all are done.
bool nextCombination(const SchleifenKopf& head, std::vector<uint32_t>& current) {
  // Counts like an odometer. With entries 10 to 11 and 5 to 6 the order is (10,5), (10,6), (11,5),
  // (11,6). After (10,6) the last value becomes 7, goes back to 5 and carries one to the first.
  // Needs at least one entry, because n - 1 would wrap at 0.
  const std::size_t n = current.size();
  ++current[n - 1];
  for (std::size_t k = n - 1; k >= 1; --k) {
    if (current[k] > head.entries[k].to) {
      current[k] = head.entries[k].from;
      ++current[k - 1];
    }
  }
  // The first value has nothing to carry into and is not reset; passing its `to` marks the end.
  return current[0] <= head.entries[0].to;
}

std::vector<uint32_t> firstCombination(const SchleifenKopf& head) {
  std::vector<uint32_t> current;
  for (const SchleifenEintrag& e : head.entries) current.push_back(e.from);
  return current;
}

// Prints the fixed values and an x for the last one, which varies along the rows below. Times 12,
// 30 and 7 give "12 30 x" behind the keyword.
std::string combinationLine(const std::vector<uint32_t>& current) {
  std::string line = Convert::KeywordText(Keyword::KOMBINATION);
  for (std::size_t k = 0; k + 1 < current.size(); ++k) line += format(" %u", current[k]);
  return line + " x\n";
}

}  // namespace

void auswertung_abbrechen() { LogWarning(Translator::GetTranslated(std::wstring(kFaultyLoopFile))); }

// Takes the result of the last entry from a block and stores it under that entry's intervention
// time, so the blocks of one table fill `values` row by row.
bool lies_block_ergebnis(CKeywordScanner& s, const std::vector<uint32_t>& current, LoopResultValues& values) {
  if (!readCombination(s, current)) return false;
  // Passes over the signal data up to ERGEBNIS. The test for the end of the file is needed to
  // leave the loop when the keyword is absent.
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
  // There is one result per entry. Each read overwrites the one before, which leaves the last
  // entry's value.
  for (std::size_t k = 0; k < current.size(); ++k)
    if (!s.LiesLONGCARD(result)) return false;
  // Limits the length of a table row as well, since the result is printed as that many asterisks.
  if (result > kLoopMaxResult) {
    s.Syntaxfehler(kSyntaxTooLarge, std::to_string(kLoopMaxResult));
    return false;
  }
  if (!current.empty() && current.back() <= kLoopMaxResultIndex) values[current.back()] = result;
  return true;
}

std::string schreibe_ergebnistabelle(const SchleifenKopf& head, const std::vector<uint32_t>& current,
                                     const LoopResultValues& values) {
  // Guards last.back() and the heading against a combination that doesn't match the head.
  if (head.entries.empty() || current.size() != head.entries.size()) return {};
  std::string out;
  if (current.size() >= 2) out += combinationLine(current);
  const SchleifenEintrag& last = head.entries.back();
  double sum = 0.0;
  for (uint32_t v = last.from; v <= last.to && v <= kLoopMaxResultIndex; ++v) {
    out += format("%3d  %3u  ", static_cast<int>(v), values[v]);
    out += std::string(values[v], '*') + "\n";
    sum += values[v];
  }
  // The mean over the intervention times: 3, 4 and 5 for the times 10 to 12 give 12 / 3 = 4.0. The
  // divisor matches the number of rows as long as `to` stays within kLoopMaxResultIndex, which
  // AuswertungAwz checks beforehand.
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
  // Not cleared between tables, because the blocks of the next table overwrite the same range from
  // `from` to `to`.
  LoopResultValues values{};
  std::vector<uint32_t> current = firstCombination(head);
  do {
    if (!lies_block_ergebnis(scanner, current, values)) {
      auswertung_abbrechen();
      return false;
    }
    // A table is complete when the last entry has reached its latest time. For 10 to 12 that is
    // after every third block.
    if (current.back() == last.to) out += schreibe_ergebnistabelle(head, current, values);
  } while (nextCombination(head, current));
  return true;
}

// Reads the controller, one volume per entry and then any number of signal groups up to the end of
// the file. `volumes` is reset first, so nothing of an earlier file remains.
bool lies_knotenstrombelastungsdatei(CKeywordScanner& s, const SchleifenNetLookup& lookup,
                                     Knotenstrombelastung& volumes) {
  volumes = Knotenstrombelastung{};
  if (!s.Match(Keyword::LSA) || !s.LiesLONGCARD(volumes.controller)) return false;
  if (!lookup.controllerExists || !lookup.controllerExists(volumes.controller)) {
    s.SemantischerFehler(kSemanticNoController);
    return false;
  }
  uint32_t entries = 0;
  if (!s.Match(Keyword::EINTRAEGE) || !s.LiesLONGCARD(entries)) return false;
  if (entries > kLoopMaxEntries) {
    s.Syntaxfehler(kSyntaxTooLarge, std::to_string(kLoopMaxEntries));
    return false;
  }
  if (!s.Match(Keyword::BELASTUNG)) return false;
  // The size of this vector later serves as the entry count that the loop file must match.
  volumes.ptVolumes.resize(entries);
  for (uint32_t& v : volumes.ptVolumes)
    if (!s.LiesLONGCARD(v)) return false;
  for (;;) {
    const Token t = s.GetToken();
    if (s.Failed()) return false;
    if (t == Token::End) return true;
    if (t != Token::Keyword || s.KeywordValue() != Keyword::SIGNALGRUPPE) {
      s.Syntaxfehler(kSyntaxExpected, Convert::KeywordText(Keyword::SIGNALGRUPPE));
      return false;
    }
    GruenzeitGruppe g;
    if (!s.LiesLONGCARD(g.number)) return false;
    // The group is looked up under the controller named in this file, which is why LSA has to come
    // first.
    if (!lookup.signalGroupExists || !lookup.signalGroupExists(volumes.controller, g.number)) {
      s.SemantischerFehler(kSemanticNoGroup);
      return false;
    }
    if (!s.Match(Keyword::BELASTUNG) || !s.LiesLONGCARD(g.volume) || !s.Match(Keyword::SAETTIGUNG) ||
        !s.LiesLONGCARD(g.saturation) || !s.Match(Keyword::BASISGRUEN) || !s.LiesLONGCARD(g.baseGreen))
      return false;
    volumes.groups.push_back(std::move(g));
  }
}

// Reads the controller and up to four groups for the diagram. Their order matters: it fixes the
// bit of each group and with it the letters in the legend and the rows.
bool lies_zeit_zeit_konfiguration(CKeywordScanner& s, const SchleifenNetLookup& lookup, uint32_t& controller,
                                  std::vector<uint32_t>& groups) {
  groups.clear();
  if (!s.Match(Keyword::LSA) || !s.LiesLONGCARD(controller)) return false;
  if (!lookup.controllerExists || !lookup.controllerExists(controller)) {
    s.SemantischerFehler(kSemanticNoController);
    return false;
  }
  if (!s.Match(Keyword::SIGNALGRUPPE)) return false;
  for (;;) {
    const Token t = s.GetToken();
    if (s.Failed()) return false;
    if (t == Token::End) return true;
    if (t != Token::Integer && t != Token::Real) {
      s.Syntaxfehler(kSyntaxExpected, Convert::DescribeToken(Token::Integer, Keyword::None, {}));
      return false;
    }
    // Tested before the number is used, so a fifth group gets its own error even if it exists.
    if (groups.size() == kDiagramGroups) {
      s.SemantischerFehler(kSemanticFifthGroup);
      return false;
    }
    // Real numbers are accepted and cut, so 3.9 means group 3.
    const double value = t == Token::Integer ? static_cast<double>(s.IntegerValue()) : std::trunc(s.RealValue());
    // A value outside 32 bits becomes 0 and is left to the group lookup, because converting it
    // directly would be undefined.
    const uint32_t group = value >= 0.0 && value <= 4294967295.0 ? static_cast<uint32_t>(value) : 0;
    if (!lookup.signalGroupExists || !lookup.signalGroupExists(controller, group)) {
      s.SemantischerFehler(kSemanticNoGroup);
      return false;
    }
    groups.push_back(group);
  }
}

// Turns the switching events of a block into one state per group and second, where states[i]
// belongs to groups[i]. `blockEnd` is both input and output: without DAUER in the block the
// caller's value stands.
bool lies_block_signalzustaende(CKeywordScanner& s, const std::vector<uint32_t>& current,
                                const std::vector<uint32_t>& groups, std::vector<LoopSecondStates>& states,
                                uint32_t& blockEnd) {
  if (!readCombination(s, current)) return false;
  states.resize(groups.size());
  // Groups start red at second 0. The vector is reused from block to block, so the steps below
  // rewrite the remaining seconds up to 999.
  for (LoopSecondStates& st : states) st[0] = kStateRed;
  uint32_t last = 0;
  Token t = s.GetToken();
  while (!s.Failed() && t == Token::Integer) {
    if (s.IntegerValue() < 0) {
      s.Syntaxfehler(kSyntaxExpected, Convert::DescribeToken(Token::Integer, Keyword::None, {}));
      return false;
    }
    // Capped before the cast, so a number above 32 bits can't wrap to a small second and pass the
    // check.
    if (!blockSecond(s, static_cast<uint32_t>(std::min<int64_t>(s.IntegerValue(), kLoopSeconds)))) return false;
    const auto second = static_cast<uint32_t>(s.IntegerValue());
    // Carries the last known state forward, up to and including the new second; the events below
    // then overwrite that second. Green on at 12 and a next line for 20 gives green from 13 to 20,
    // unless the group changes at 20.
    for (uint32_t x = last + 1; x <= second; ++x)
      for (LoopSecondStates& st : states) st[x] = st[last];
    for (;;) {
      t = s.GetToken();
      // Leaves `t` on the first token that is no switching event, which the outer loop then tests
      // as the next second.
      if (t != Token::Keyword || (s.KeywordValue() != Keyword::GRUENAN && s.KeywordValue() != Keyword::GRUENAUS)) break;
      const bool on = s.KeywordValue() == Keyword::GRUENAN;
      uint32_t group = 0;
      if (!s.LiesLONGCARD(group)) return false;
      const auto found = std::find(groups.begin(), groups.end(), group);
      // Events of groups that aren't evaluated are read but dropped.
      if (found != groups.end()) states[static_cast<std::size_t>(found - groups.begin())][second] = on ? kStateGreen : kStateRed;
    }
    last = second;
  }
  if (s.Failed()) return false;
  if (t == Token::Keyword && s.KeywordValue() == Keyword::DAUER) {
    uint32_t end = 0;
    if (!s.LiesLONGCARD(end) || !blockSecond(s, end)) return false;
    blockEnd = end;
    t = s.GetToken();
  }
  if (s.Failed()) return false;
  if (t != Token::Keyword || s.KeywordValue() != Keyword::ERGEBNIS) {
    s.Syntaxfehler(kSyntaxExpected, Convert::KeywordText(Keyword::ERGEBNIS));
    return false;
  }
  for (LoopSecondStates& st : states) {
    // Behind the last event the state holds up to the block's end, and later seconds are off. With
    // the last event at 50 and the end at 80, seconds 51 to 80 repeat second 50 and 81 to 999 are
    // off, so they don't count as green.
    for (uint32_t x = last + 1; x <= blockEnd && x <= kLoopLastSecond; ++x) st[x] = st[last];
    for (uint32_t x = blockEnd + 1; x <= kLoopLastSecond; ++x) st[x] = kStateOff;
  }
  uint32_t ignored = 0;
  // The results aren't needed here but must be read, so that the scanner stands before the next
  // block.
  for (std::size_t k = 0; k < current.size(); ++k)
    if (!s.LiesLONGCARD(ignored)) return false;
  return true;
}

// Collects the green times of all combinations in the groups of `volumes` and writes the reports
// at the end. After a faulty block `out` therefore gets nothing.
bool AuswertungAgz(CKeywordScanner& scanner, const SchleifenKopf& head, Knotenstrombelastung& volumes,
                   bool variableCycle, double cycleTime, std::string& out) {
  if (head.entries.empty()) return true;
  const bool noFixedCycle = variableCycle || cycleTime <= 0.0;
  // Length of the evaluated window in seconds: the duration from the head with a variable cycle,
  // otherwise cycle time times cycles, such as 90 * 3 = 270.
  const uint64_t window =
      variableCycle ? head.duration : static_cast<uint64_t>(std::max(cycleTime, 0.0) * head.cycles);
  std::vector<uint32_t> groupNumbers;
  // Clears sums left from an earlier evaluation. groupNumbers gets the same order as
  // volumes.groups, so states[i] belongs to volumes.groups[i] below.
  for (GruenzeitGruppe& g : volumes.groups) {
    groupNumbers.push_back(g.number);
    // loesche_gruenzeit_summen
    g.greenSum = 0;
    g.histogram.fill(0);
    g.shortfalls.clear();
  }
  std::vector<LoopSecondStates> states;
  uint32_t blockEnd = 0;
  uint32_t combinations = 0;
  std::vector<uint32_t> current = firstCombination(head);
  do {
    if (!lies_block_signalzustaende(scanner, current, groupNumbers, states, blockEnd)) {
      auswertung_abbrechen();
      return false;
    }
    // The window starts at the last entry's intervention time plus the settling time. Time 30,
    // start 100 and a window of 270 end at 400, within 999. The sum is made in 64 bits so that it
    // can't overflow.
    const uint64_t c0 = static_cast<uint64_t>(current.back()) + head.start;
    if (c0 + window > kLoopLastSecond) {
      // The window must lie within the block's seconds.
      scanner.Syntaxfehler(kSyntaxTooLarge, std::to_string(kLoopLastSecond));
      auswertung_abbrechen();
      return false;
    }
    for (std::size_t i = 0; i < volumes.groups.size(); ++i) {
      const LoopSecondStates& st = states[i];
      // The state query answers false beyond 999, as the state array must not be read there.
      neue_gruenzeiten(volumes.groups[i], current.back(), static_cast<uint32_t>(c0), static_cast<uint32_t>(window),
                       variableCycle, head.cycles, [&st](uint32_t x) { return x <= kLoopLastSecond && st[x] == kStateGreen; });
    }
    ++combinations;
  } while (nextCombination(head, current));
  // Cycles per hour: a cycle time of 90 gives 40. Without a fixed cycle it is 0, which also avoids
  // a division by zero.
  const double cph = noFixedCycle ? 0.0 : 3600.0 / cycleTime;
  const double x = volumes.ptVolumes.empty() ? 0.0 : volumes.ptVolumes.back();
  for (GruenzeitGruppe& g : volumes.groups) out += schreibe_gruenzeit_bericht(g, combinations, cph, x, variableCycle);
  return true;
}

// Lists the nonempty subsets of the groups, with bit j of `i` standing for groups[j]. Groups 3 and
// 5 give A = 3, B = 5 and C = 3 + 5. AuswertungAzz builds its letters with the same bits, so the
// two must change together.
std::string schreibe_legende(const std::vector<uint32_t>& groups) {
  std::string out;
  const uint32_t m = static_cast<uint32_t>(std::min(groups.size(), kDiagramGroups));
  for (uint32_t i = 1; i < (1u << m); ++i) {
    std::string names;
    for (uint32_t j = 0; j < m; ++j)
      if (i & (1u << j)) names += (names.empty() ? "" : " + ") + std::to_string(groups[j]);
    out += format("%c = %s\n", static_cast<char>('A' + i - 1), names.c_str());
  }
  return out + "\n";
}

// Maps a second to the cycle seconds 1 to cycleTime. With 90, second 100 becomes 10, and 180
// becomes 90 instead of 0.
uint32_t umlauf_sekunde(double cycleTime, uint32_t t) {
  // Written as a negation so that NaN is caught along with 0 and negative values.
  if (!(cycleTime > 0.0)) {
    ZUtils::PostAssert("schleife_ergebnis", __LINE__, "unsigned int __cdecl umlauf_sekunde(class CSignalController &,unsigned int)");
    return t;
  }
  double r = t - cycleTime * std::floor(t / cycleTime);
  if (r == 0.0) r = cycleTime;
  return static_cast<uint32_t>(r);
}

bool AuswertungAzz(CKeywordScanner& scanner, const SchleifenKopf& head, const std::vector<uint32_t>& groups,
                   bool variableCycle, double cycleTime, std::string& out) {
  // The legend comes before the test for entries, so it is written even for a head without any.
  out += schreibe_legende(groups);
  if (head.entries.empty()) return true;
  const SchleifenEintrag& last = head.entries.back();
  const bool noFixedCycle = variableCycle || cycleTime <= 0.0;
  const uint64_t window = variableCycle ? 0 : static_cast<uint64_t>(std::floor(std::max(cycleTime, 0.0) * head.cycles));
  const uint32_t s0 = head.start;
  std::vector<LoopSecondStates> states;
  std::vector<uint32_t> current = firstCombination(head);
  do {
    // The end of the block if it has no DAUER: intervention time, window and settling time, such
    // as 30 + 270 + 100 = 400. With a variable cycle the window counts as 0.
    const uint64_t preset = static_cast<uint64_t>(current.back()) + window + s0;
    if (preset > kLoopLastSecond) {
      scanner.Syntaxfehler(kSyntaxTooLarge, std::to_string(kLoopLastSecond));
      auswertung_abbrechen();
      return false;
    }
    // Set anew per block, since the reader may replace it with the block's own DAUER.
    uint32_t blockEnd = static_cast<uint32_t>(preset);
    if (!lies_block_signalzustaende(scanner, current, groups, states, blockEnd)) {
      auswertung_abbrechen();
      return false;
    }
    // The last entry is back at its first time, so a new group of rows begins and gets its own
    // axis.
    if (current.back() == last.from) {
      // schreibe_zeitachse: labels up to the longest row of this group of rows.
      const uint32_t end = static_cast<uint32_t>(
          std::min<uint64_t>(static_cast<uint64_t>(blockEnd) + (last.to - last.from), kLoopLastSecond));
      out += "\n";
      if (current.size() >= 2) out += combinationLine(current);
      // Without a fixed cycle the labels count the seconds since the settling time: 10, 20, 30.
      // The four blanks match the width of the row numbers.
      if (noFixedCycle) {
        out += "    ";
        for (uint32_t off = s0 + 10; off <= end; off += 10) out += format("%10d", static_cast<int>(off - s0));
      } else {
        uint32_t a = umlauf_sekunde(cycleTime, s0);
        // At a full cycle the count starts over. With cycle time 75 and start 75, leaving 75 here
        // would put the first label on cycle second 5 instead of 10.
        if (a == static_cast<uint32_t>(cycleTime)) a = 0;
        // Finds the first second after the start whose cycle second is a multiple of 10. With
        // cycle time 90 and start 95 the cycle second is 5, so `off` is 100 and its label 10. The
        // width 100 - 95 + 4 = 9 makes the label end above the column of second 100.
        uint32_t off = s0 + 10 - (a % 10);
        out += format("%*u", static_cast<int>(off - s0 + 4), umlauf_sekunde(cycleTime, off));
        for (off += 10; off <= end; off += 10) out += format("%10u", umlauf_sekunde(cycleTime, off));
      }
      out += "\n\n";
    }
    // schreibe_diagrammzeile
    out += format("%3u ", current.back());
    // The settling time is left out, so the first column is second s0 + 1.
    for (uint32_t x = s0 + 1; x <= blockEnd; ++x) {
      uint32_t code = 0;
      for (std::size_t j = 0; j < states.size(); ++j)
        if (x <= kLoopLastSecond && states[j][x] == kStateGreen) code += 1u << j;
      // Groups 1 and 3 green give 1 + 4 = 5 and the letter E, as in the legend. A blank means that
      // no group is green.
      out += code == 0 ? ' ' : static_cast<char>(64 + code);
    }
    out += "\n";
  } while (nextCombination(head, current));
  return true;
}

}  // namespace zolvan::signalcontrol
