/*
 * Turns macro requests into row text for a list and decides whether a new request may join that
 * list. Insertion runs through the overlap test first, and only a request that passes reaches the
 * vector. Times are compared as cycle and second pairs, without converting them to simulation
 * seconds. No state is kept between calls; the caller owns the vector.
 */
#include "signalcontrol/makrodlg.h"

#include "core/message_log.h"
#include "platform/msgbus/translator.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <cstdio>
#include <tuple>

namespace zolvan::signalcontrol {
namespace {

constexpr const char* kModule = "makrodlg";

// A point in a macro's time: cycle first, then second.
using Instant = std::tuple<uint32_t, double>;
// Cycle 1, second 80 thus sorts before cycle 2, second 5.
Instant fromOf(const MakroAnf& r) { return {r.fromCycle, r.fromSecond}; }
Instant toOf(const MakroAnf& r) { return {r.toCycle, r.toSecond}; }

// Text beyond 63 characters is cut off, not written past the buffer.
std::string cell(const char* fmt, auto value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, fmt, value);
  return buffer;
}

}  // namespace

std::wstring str_id(TplAnfTyp kind) {
  switch (kind) {
    case simdata::kTplAnfSinglePulse: return Translator::GetTranslated(L"Einzeln");
    case simdata::kTplAnfStanding: return Translator::GetTranslated(L"Stehend");
    case simdata::kTplAnfRunning: return Translator::GetTranslated(L"Laufend");
    case simdata::kTplAnfPTTelegram: return Translator::GetTranslated(L"ÖV-Telegr.");
    default:
      ZUtils::PostAssert(kModule, __LINE__, "str_id(TplAnfTyp)");
      return {};
  }
}

std::string anf_to_text(const MakroAnf& r, bool cycleFromProgram) {
  const bool hasFrom = r.kind == simdata::kTplAnfStanding || r.kind == simdata::kTplAnfRunning;
  std::string row = cell("%lu ", static_cast<unsigned long>(r.controller)) + "|" +
                    cell("%lu ", static_cast<unsigned long>(r.detector)) + "|" +
                    cell("%s ", ZUtils::WideToUtf8(str_id(r.kind)).c_str()) + "|";
  // Pulses and telegrams have no start, so those cells are empty, but each separator stays to keep
  // the columns aligned.
  row += (hasFrom && !cycleFromProgram ? cell("%u", r.fromCycle) : std::string()) + "|";
  row += (hasFrom ? cell("%f", r.fromSecond) : std::string()) + "|";
  row += (!cycleFromProgram ? cell("%u", r.toCycle) : std::string()) + "|";
  std::string to = cell("%f", r.toSecond);
  if (cycleFromProgram && hasFrom && to.size() < 8) to.insert(0, 8 - to.size(), ' ');
  return row + to;
}

bool anforderung_ueberlappt(const std::vector<MakroAnf>& requests, const MakroAnf& n) {
  if (n.kind == simdata::kTplAnfPTTelegram) return false;
  for (const MakroAnf& e : requests) {
    if (e.controller != n.controller || e.detector != n.detector) continue;
    const bool existingSingle = e.kind == simdata::kTplAnfSinglePulse;
    // A pulse has only its end time; its start fields are not read.
    if (n.kind == simdata::kTplAnfSinglePulse) {
      const Instant at = toOf(n);
      if (existingSingle ? toOf(e) == at : fromOf(e) <= at && toOf(e) >= at) return true;
      continue;
    }
    const Instant b = fromOf(n);
    const Instant c = toOf(n);
    if (existingSingle) {
      if (toOf(e) >= b && toOf(e) <= c) return true;
      continue;
    }
    const Instant f = fromOf(e);
    // Bounds are inclusive. For a new request from 10 to 20 in one cycle, existing ones at 5 to 10
    // and 20 to 25 collide, while 21 to 25 does not.
    if ((f < b && toOf(e) >= b) || f == b || (f > b && f <= c)) return true;
  }
  return false;
}

bool anforderung_einfuegen(std::vector<MakroAnf>& requests, std::size_t before, const MakroAnf& request) {
  // Must precede the insertion: a pulse, standing or running request already in the list overlaps
  // itself.
  if (anforderung_ueberlappt(requests, request)) {
    LogWarning(L"Einfügen wegen Überlappung mit existierender Anforderung nicht möglich!");
    return false;
  }
  MakroAnfEinfuegen(requests, before, request);
  return true;
}

}  // namespace zolvan::signalcontrol
