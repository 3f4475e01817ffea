/*
 * Reads the head of a loop output file token by token and checks each part against the network
 * lookup and the 999 second limit before going on. Mandatory parts are fetched with Match, but
 * behind an optional part the next token has already been read, so there `expect` tests the
 * current token instead. Mixing up the two skips a token or tests an old one. The first fault is
 * reported to the scanner and ends the reading with false, which leaves the head partly filled.
 */
#include "signalcontrol/loop_head.h"

#include "platform/convert/keyword_scanner.h"
#include "platform/ui/graveyard.h"

#include <cmath>
#include <string>

namespace zolvan::signalcontrol {
namespace {

using Convert::CKeywordScanner;
using Convert::Keyword;
using Convert::Token;

// Tests the current token without moving on, which lets optional parts be probed.
bool isKeyword(const CKeywordScanner& s, Keyword k) {
  return s.CurrentToken() == Token::Keyword && s.KeywordValue() == k;
}

// The counterpart of Match for a token that has already been read.
bool expect(CKeywordScanner& s, Keyword k) {
  if (isKeyword(s, k)) return true;
  // After a scanner failure no second error is raised, so the first one stays the reported one.
  if (!s.Failed()) s.Syntaxfehler(1, std::string("\"") + Convert::KeywordText(k) + "\"");
  return false;
}

// The values must come in this fixed order; the && chain stops at the first mismatch and the later
// fields keep their defaults. The six fields filled by `word` are read as unsigned numbers and
// then converted, while the schedule deviation goes straight into its field.
bool readTelegram(CKeywordScanner& s, simdata::TOEVTelegramm& t) {
  uint32_t v = 0;
  auto word = [&](Keyword k, int32_t& field) {
    if (!s.Match(k) || !s.LiesLONGCARD(v)) return false;
    field = static_cast<int32_t>(v);
    return true;
  };
  return word(Keyword::LINIE, t.line) && word(Keyword::ROUTE, t.route) && word(Keyword::KURS, t.course) &&
         word(Keyword::PRIORITAET, t.priority) && word(Keyword::LAENGE, t.trainLength) && word(Keyword::RVH, t.rvh) &&
         s.Match(Keyword::FPL) && s.LiesLONGINT(t.scheduleDeviation);
}

// An item and its detector record: a telegram's calling point under
// controller 0, a detector under the loop controller.
bool readItemWithRecord(CKeywordScanner& s, const SchleifenNetLookup& lookup, uint32_t controller,
                        SchleifenElement& item) {
  if (lies_schleifen_element(s, item) == 0) return false;
  const uint32_t owner = item.telegram ? 0u : controller;
  // A lookup without this function refuses the item, just as a missing record does.
  if (!lookup.detectorRecordExists || !lookup.detectorRecordExists(item.number, owner)) {
    s.SemantischerFehler(33);
    return false;
  }
  return true;
}

// Reads the first slot, then up to four "VERSATZ o VERSATZELEMENT item";
// leaves the scanner on the token after them.
bool readSlots(CKeywordScanner& s, const SchleifenNetLookup& lookup, uint32_t controller,
               std::vector<SchleifenSlot>& slots) {
  slots.clear();
  SchleifenSlot first;
  if (!readItemWithRecord(s, lookup, controller, first.item)) return false;
  slots.push_back(first);
  // The file gives no number of slots, so one token is read ahead to see whether another VERSATZ
  // follows. The callers therefore go on with expect or isKeyword.
  s.GetToken();
  // After the fifth slot a further VERSATZ stays the current token, and the caller's check for the
  // next keyword reports it.
  while (!s.Failed() && isKeyword(s, Keyword::VERSATZ) && slots.size() < kLoopSlots) {
    SchleifenSlot slot;
    if (!s.LiesLONGCARD(slot.offset) || !s.Match(Keyword::VERSATZELEMENT) ||
        !readItemWithRecord(s, lookup, controller, slot.item))
      return false;
    slots.push_back(slot);
    s.GetToken();
  }
  return !s.Failed();
}

// A bound given as the longest a value may be; a negative bound refuses every value.
bool withinBound(CKeywordScanner& s, uint32_t value, double bound) {
  // Compared as double, because bounds are differences that can be negative or have a fraction. An
  // unsigned comparison would turn -1 into a huge bound.
  if (static_cast<double>(value) > bound) {
    s.Syntaxfehler(9, zahl_als_text(bound));
    return false;
  }
  return true;
}

bool readList(CKeywordScanner& s, const SchleifenNetLookup& lookup, uint32_t controller, Keyword listKeyword,
              std::vector<SchleifenElement>& list) {
  uint32_t m = 0;
  if (!s.LiesLONGCARD(m)) return false;
  // The count is checked before the first item is read. A count of 0 passes and still needs the
  // list keyword behind it.
  if (m > kLoopMaxListItems) {
    s.Syntaxfehler(9, std::to_string(kLoopMaxListItems));
    return false;
  }
  if (!s.Match(listKeyword)) return false;
  for (uint32_t i = 0; i < m; ++i) {
    SchleifenElement item;
    if (!readItemWithRecord(s, lookup, controller, item)) return false;
    list.push_back(item);
  }
  s.GetToken();
  return !s.Failed();
}

}  // namespace

// Cuts toward zero: 12.9 gives "12" and -3.7 gives "-3". Non-finite values are caught first
// because they can't be converted to an integer.
std::string zahl_als_text(double value) {
  if (!std::isfinite(value)) return value > 0 ? "inf" : "-inf";
  const double cut = std::trunc(value);
  if (value > 0) return std::to_string(static_cast<unsigned long long>(cut));
  return std::to_string(static_cast<long long>(cut));
}

// Accepts either a bare detector number or OEVELEMENT with a calling point and its complete
// telegram. As 0 reports a failure, 0 is refused as a number in both forms. The item is reset
// first, so after a failure it is empty and not left from an earlier call.
uint32_t lies_schleifen_element(CKeywordScanner& s, SchleifenElement& item) {
  item = SchleifenElement{};
  s.GetToken();
  if (s.Failed()) return 0;
  if (isKeyword(s, Keyword::OEVELEMENT)) {
    simdata::TOEVTelegramm t;
    uint32_t point = 0;
    if (!s.LiesLONGCARD(point)) return 0;
    // 0 is no calling point, and it is also what a failed read returns.
    if (point == 0) {
      s.Syntaxfehler(3, {});
      return 0;
    }
    if (!readTelegram(s, t)) return 0;
    item.number = point;
    item.telegram = t;
    return point;
  }
  if (s.CurrentToken() != Token::Integer) {
    s.Syntaxfehler(1, "whole number");
    return 0;
  }
  // The range is tested before the cast, which would otherwise wrap a number above 32 bits to a
  // wrong detector.
  if (s.IntegerValue() <= 0 || s.IntegerValue() > UINT32_MAX) {
    s.Syntaxfehler(3, {});
    return 0;
  }
  item.number = static_cast<uint32_t>(s.IntegerValue());
  return item.number;
}

bool lies_schleifen_kopf(CKeywordScanner& s, const SchleifenNetLookup& lookup, SchleifenKopf& head,
                         const SchleifenKopf* previous) {
  head = SchleifenKopf{};
  if (!s.Match(Keyword::LSA) || !s.LiesLONGCARD(head.controller)) return false;
  const uint32_t c = head.controller;
  // Controller 0 in `previous` means that nothing was read before; the entry count is then not
  // compared either.
  if (previous != nullptr && previous->controller != 0 && previous->controller != c) {
    s.SemantischerFehler(35);
    return false;
  }
  if (!lookup.controllerExists || !lookup.controllerExists(c)) {
    s.SemantischerFehler(14);
    return false;
  }
  const bool variable = lookup.variableCycle && lookup.variableCycle(c);
  const double cycleTime = lookup.cycleTime ? lookup.cycleTime(c) : 0.0;
  // Also set for a cycle time of 0, where there is no cycle to reserve room for.
  const double noFixedCycle = variable || cycleTime == 0.0;
  const double last = static_cast<double>(kLoopLastSecond);

  if (!s.Match(Keyword::START) || !s.LiesLONGCARD(head.start)) return false;
  // Leaves room for at least one cycle: with a cycle time of 90 the start may be 909 at most,
  // without a fixed cycle 999.
  if (!withinBound(s, head.start, last - (noFixedCycle ? 0.0 : cycleTime))) return false;
  const double s0 = static_cast<double>(head.start);

  s.GetToken();
  if (s.Failed()) return false;
  if (isKeyword(s, Keyword::MESSDAUER)) {
    // The settling time is already used up: a start of 100 leaves 899 for the duration.
    if (!s.LiesLONGCARD(head.duration) || !withinBound(s, head.duration, last - s0)) return false;
    s.GetToken();
    if (s.Failed()) return false;
  } else if (variable) {
    // The token is known not to be MESSDAUER, so this reports the error and returns false.
    return expect(s, Keyword::MESSDAUER);
  }
  const double d = static_cast<double>(head.duration);

  // With a variable cycle no UMLAEUFE is read and `cycles` keeps its default of 1.
  if (!variable) {
    if (!expect(s, Keyword::UMLAEUFE) || !s.LiesLONGCARD(head.cycles)) return false;
    // Without a cycle time the window has no bound in cycles.
    if (cycleTime > 0.0 && !withinBound(s, head.cycles, (last - s0) / cycleTime)) return false;
    s.GetToken();
    if (s.Failed()) return false;
  }

  if (!expect(s, Keyword::EINTRAEGE) || !s.LiesLONGCARD(head.entryCount)) return false;
  if (previous != nullptr && previous->controller != 0 && previous->entryCount != head.entryCount) {
    s.SemantischerFehler(35);
    return false;
  }
  if (head.entryCount > kLoopMaxEntries) {
    s.Syntaxfehler(9, std::to_string(kLoopMaxEntries));
    return false;
  }
  s.GetToken();
  if (s.Failed()) return false;
  // Both lists are optional, but STEHENDE must come before LAUFENDE. readList leaves the token
  // behind the list, which the next test needs.
  if (isKeyword(s, Keyword::STEHENDE) && !readList(s, lookup, c, Keyword::STEHENDLISTE, head.standing)) return false;
  if (isKeyword(s, Keyword::LAUFENDE) && !readList(s, lookup, c, Keyword::LAUFENDLISTE, head.running)) return false;

  for (uint32_t k = 1; k <= head.entryCount; ++k) {
    // The first EINTRAG was already read while looking for the lists. Later ones are fetched here,
    // since the entry before ended with a plain number.
    if (k > 1) s.GetToken();
    if (!expect(s, Keyword::EINTRAG)) return false;
    uint32_t number = 0;
    if (!s.LiesLONGCARD(number)) return false;
    // Entries must be numbered 1, 2, 3 and so on without gaps.
    if (number != k) {
      s.SemantischerFehler(34);
      return false;
    }
    SchleifenEintrag e;
    // Limits intervention times to the fixed cycle: with 90 seconds, 90 passes and 91 is refused.
    // With a variable cycle there is no such limit.
    auto inCycle = [&](uint32_t value) {
      if (variable || static_cast<double>(value) <= cycleTime) return true;
      s.Syntaxfehler(9, Graveyard::dtoa(cycleTime, 0));
      return false;
    };
    if (!s.Match(Keyword::VON) || !s.LiesLONGCARD(e.from) || !inCycle(e.from)) return false;
    if (!s.Match(Keyword::BIS) || !s.LiesLONGCARD(e.to) || !inCycle(e.to)) return false;
    // Equal values are allowed and give a single intervention time. The evaluations rely on `to`
    // not being below `from`.
    if (e.to < e.from) {
      s.Syntaxfehler(10, zahl_als_text(e.from));
      return false;
    }
    if (!s.Match(Keyword::ANKUNFT) || !readSlots(s, lookup, c, e.approach)) return false;
    if (!expect(s, Keyword::ABFAHRT) || !readSlots(s, lookup, c, e.departure)) return false;
    if (!expect(s, Keyword::SIGNALGRUPPE) || !s.LiesLONGCARD(e.firstSignalGroup)) return false;
    if (!lookup.signalGroupExists || !lookup.signalGroupExists(c, e.firstSignalGroup)) {
      s.SemantischerFehler(18);
      return false;
    }
    s.GetToken();
    if (s.Failed()) return false;
    if (isKeyword(s, Keyword::ZWEITESIGNALGRUPPE)) {
      if (!s.LiesLONGCARD(e.secondSignalGroup)) return false;
      // The function itself needs no test here, because an empty one has already ended the reading
      // at the first signal group.
      if (!lookup.signalGroupExists(c, e.secondSignalGroup)) {
        s.SemantischerFehler(18);
        return false;
      }
      s.GetToken();
      if (s.Failed()) return false;
    }
    const double b = static_cast<double>(e.to);
    // Calculated with the latest intervention time, so the earlier ones fit too. With start 100,
    // no duration and `to` 40, the stop line may be 859 steps away; if it is 20, then 839 remain
    // for the departure.
    if (!expect(s, Keyword::BISHALTLINIE) || !s.LiesLONGCARD(e.toStopLine) ||
        !withinBound(s, e.toStopLine, last - d - s0 - b))
      return false;
    const double t1 = static_cast<double>(e.toStopLine);
    if (!s.Match(Keyword::BISABFAHRT) || !s.LiesLONGCARD(e.toDeparture) ||
        !withinBound(s, e.toDeparture, last - t1 - d - s0 - b))
      return false;
    if (!s.Match(Keyword::RESERVE) || !s.LiesLONGCARD(e.spare)) return false;
    // Stored only when complete, so after success the number of entries equals entryCount.
    head.entries.push_back(std::move(e));
  }
  return true;
}

bool LiesSchleifenKopfText(std::string_view text, const SchleifenNetLookup& lookup, SchleifenKopf& head,
                           Convert::ScannerError* error, bool reportErrors) {
  CKeywordScanner scanner;
  scanner.SetReportErrors(reportErrors);
  scanner.InitText(text);
  const bool ok = lies_schleifen_kopf(scanner, lookup, head);
  // The scanner ends with this function, so its error is copied out, after a success as well.
  if (error) *error = scanner.Error();
  return ok;
}

}  // namespace zolvan::signalcontrol
