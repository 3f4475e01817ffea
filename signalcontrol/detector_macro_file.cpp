/*
 * Reads and writes macro files: a comment, a list of timed detector requests and a duration, all
 * as keyword text. LiesMakroDatei and LiesMakroText prepare a scanner and leave the parsing to
 * LiesMakro, which asks about controllers and detectors through a MakroNetLookup and so needs no
 * network itself. For writing, MakroDateiText joins the comment line, one MakroZeile per request
 * and the duration, and SchreibeMakroDatei brings the text to disk. Reader and writer share one
 * grammar: a change to keywords or word order in LiesMakro or readTelegram has to be made in
 * MakroZeile too, and the other way round.
 */
#include "signalcontrol/detector_macro_file.h"

#include "platform/convert/keyword_scanner.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/ui/graveyard.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/text_format.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <tuple>

namespace zolvan::signalcontrol {
namespace {

using Convert::CKeywordScanner;
using Convert::Keyword;
using Convert::Token;

constexpr const char* kModule = "makrodlgutils";

bool isKeyword(const CKeywordScanner& s, Keyword k) {
  return s.CurrentToken() == Token::Keyword && s.KeywordValue() == k;
}

// Builds the expectation part of a syntax message: two keywords become two quoted words joined by
// " or ", a single one stands alone.
std::string expected(std::initializer_list<Keyword> keywords) {
  std::string text;
  for (Keyword k : keywords) {
    if (!text.empty()) text += " or ";
    text += std::string("\"") + Convert::KeywordText(k) + "\"";
  }
  return text;
}

// The seven words of a PT telegram after its kind keyword.
bool readTelegram(CKeywordScanner& s, TOEVTelegramm& t) {
  uint32_t v = 0;
  auto word = [&](Keyword k, int32_t& field) {
    if (!s.Match(k) || !s.LiesLONGCARD(v)) return false;
    field = static_cast<int32_t>(v);  // written back with %u, so the bits round-trip
    return true;
  };
  // The words must come in exactly this order, the one MakroZeile writes. The chain stops at the
  // first mismatch and leaves the later fields as they were.
  if (!word(Keyword::LINIE, t.line) || !word(Keyword::ROUTE, t.route) || !word(Keyword::KURS, t.course) ||
      !word(Keyword::PRIORITAET, t.priority) || !word(Keyword::LAENGE, t.trainLength) || !word(Keyword::RVH, t.rvh))
    return false;
  // The schedule deviation is the one signed field, read as a signed number here and written with
  // %d.
  return s.Match(Keyword::FPL) && s.LiesLONGINT(t.scheduleDeviation);
}

// A comment goes into a quoted string on one line: a quote or a line break
// in it would end the string early, so they become blanks.
std::string commentText(const std::wstring& comment) {
  std::string text = ZUtils::WideToUtf8(comment);
  // A double quote becomes an apostrophe and a line break a blank, one byte for one byte.
  // Multi-byte UTF-8 characters are not touched, since none of their bytes equals an ASCII
  // character. A comment changed this way reads back in its changed form.
  for (char& c : text)
    if (c == '"' || c == '\n' || c == '\r') c = c == '"' ? '\'' : ' ';
  return text;
}

}  // namespace

// Controller 0 asks for a calling point with this port number, whichever controller it belongs to;
// any other value asks for a detector of that controller, of any type.
bool MakroDetektorVorhanden(uint32_t number, uint32_t controller, const CNetworkBase& networkBase) {
  // The cast is unchecked, so callers must pass an object that really is a CNetwork.
  const auto& network = static_cast<const CNetwork&>(networkBase);
  for (const CDetector& d : network.GetManager<CDetector>()) {
    if (d.GetPortNo() != number) continue;
    if (controller == 0 ? d.type == simdata::DetectorTypePTCallingPoint
                        : d.GetSignalControllerKey() == controller)
      return true;
  }
  return false;
}

// The two functions keep a pointer to the network, so the lookup must not outlive it.
MakroNetLookup LookupOf(const CNetworkBase& networkBase) {
  const auto* network = static_cast<const CNetwork*>(&networkBase);
  MakroNetLookup lookup;
  lookup.controllerExists = [network](uint32_t sc) {
    return network->GetManager<CSignalController>().GetNoThrow(sc) != nullptr;
  };
  lookup.detectorExists = [network](uint32_t number, uint32_t sc) {
    return MakroDetektorVorhanden(number, sc, *network);
  };
  return lookup;
}

// Parses the comment, then request lines until DAUER ends the macro. A line reads LSA n, DETEKTOR
// or MELDEPUNKT m, an optional start (VON ... BIS), the end as UMLAUF and ZEIT, the kind, and for
// a telegram its own words. Requests are added to those already in the macro, nothing is cleared
// first. After a false return the comment and the lines parsed so far remain in it, so the caller
// has to discard them.
bool LiesMakro(CKeywordScanner& s, Makro& macro, const MakroNetLookup& lookup) {
  if (!s.Match(Keyword::KOMMENTAR)) return false;
  if (s.GetToken() != Token::String) {
    // If the scanner has already failed, its own error is kept and no second one is raised.
    if (!s.Failed()) s.Syntaxfehler(1, "string");
    return false;
  }
  macro.comment = ZUtils::Utf8ToWide(s.StringValue());
  for (;;) {
    s.GetToken();
    if (s.Failed()) return false;
    if (isKeyword(s, Keyword::DAUER)) {
      uint32_t duration = 0;
      if (!s.LiesLONGCARD(duration)) return false;
      macro.duration = duration;
      // DAUER closes the macro: text after its number is not looked at.
      s.ExitScanner();
      return true;
    }
    if (!isKeyword(s, Keyword::LSA)) {
      s.Syntaxfehler(1, expected({Keyword::LSA}));
      return false;
    }
    MakroAnf r;
    if (!s.LiesLONGCARD(r.controller)) return false;
    s.GetToken();
    if (s.Failed()) return false;
    uint32_t lookupController = r.controller;
    const bool callingPoint = isKeyword(s, Keyword::MELDEPUNKT);
    if (isKeyword(s, Keyword::DETEKTOR)) {
      // A lookup function that was not supplied counts as "does not exist", so an empty lookup
      // rejects the line.
      if (!lookup.controllerExists || !lookup.controllerExists(r.controller)) {
        s.SemantischerFehler(14);
        return false;
      }
    } else if (isKeyword(s, Keyword::MELDEPUNKT)) {
      // A calling point is looked up by its number alone. The LSA number of the line is not
      // checked, but it stays in the request and is written back.
      lookupController = 0;
    } else {
      s.Syntaxfehler(1, expected({Keyword::DETEKTOR, Keyword::MELDEPUNKT}));
      return false;
    }
    if (!s.LiesLONGCARD(r.detector)) return false;
    if (!lookup.detectorExists || !lookup.detectorExists(r.detector, lookupController)) {
      s.SemantischerFehler(33);
      return false;
    }
    s.GetToken();
    if (s.Failed()) return false;
    // The start is optional in the text at this point; whether it was allowed is decided once the
    // kind is known.
    const bool hasFrom = isKeyword(s, Keyword::VON);
    if (hasFrom) {
      if (!s.Match(Keyword::UMLAUF) || !s.LiesLONGCARD(r.fromCycle) || !s.Match(Keyword::ZEIT) ||
          !s.LiesRealOderNr(r.fromSecond) || !s.Match(Keyword::BIS))
        return false;
      s.GetToken();
      if (s.Failed()) return false;
    }
    if (!isKeyword(s, Keyword::UMLAUF)) {
      s.Syntaxfehler(1, expected({Keyword::UMLAUF}));
      return false;
    }
    if (!s.LiesLONGCARD(r.toCycle) || !s.Match(Keyword::ZEIT) || !s.LiesRealOderNr(r.toSecond)) return false;
    // A request that ended before it started would hold its detector to the
    // end of the run.
    if (hasFrom && std::tie(r.toCycle, r.toSecond) < std::tie(r.fromCycle, r.fromSecond)) {
      // The pairs compare by cycle first and by second within the same cycle: from cycle 2 second
      // 5 to cycle 1 second 50 is rejected, while an end equal to the start passes.
      s.Syntaxfehler(10, FormatText("its start, cycle %u second %g", r.fromCycle, r.fromSecond));
      return false;
    }
    s.GetToken();
    if (s.Failed()) return false;
    const bool single = isKeyword(s, Keyword::EINZELN);
    const bool telegram = isKeyword(s, Keyword::OEVTELEGRAMM);
    const bool standing = isKeyword(s, Keyword::STEHEND);
    const bool running = isKeyword(s, Keyword::LAUFEND);
    // A single pulse and a telegram happen at one instant, given by the end time, so a start
    // contradicts them. Standing and running requests span a period and need one, which the next
    // test demands.
    if ((single || telegram) && hasFrom) {
      s.Syntaxfehler(1, expected({Keyword::STEHEND, Keyword::LAUFEND}));
      return false;
    }
    if ((standing || running) && !hasFrom) {
      s.Syntaxfehler(1, expected({Keyword::VON}));
      return false;
    }
    if (!single && !telegram && !standing && !running) {
      s.Syntaxfehler(1, expected({Keyword::EINZELN, Keyword::STEHEND, Keyword::LAUFEND, Keyword::OEVTELEGRAMM}));
      return false;
    }
    // A telegram is sent by a calling point, a detector is requested
    // otherwise: the writer names each by its own keyword, so a mixed line
    // could not be written back as it was read.
    if (telegram != callingPoint) {
      s.Syntaxfehler(1, telegram ? expected({Keyword::EINZELN}) : expected({Keyword::OEVTELEGRAMM}));
      return false;
    }
    if (single || telegram) {
      // These kinds have no start in the text, so a fixed one, cycle 1 second 1, is filled in.
      // MakroZeile leaves it out again.
      r.fromCycle = 1;
      r.fromSecond = 1.0;
    }
    r.kind = single ? simdata::kTplAnfSinglePulse
             : telegram ? simdata::kTplAnfPTTelegram
             : standing ? simdata::kTplAnfStanding
                        : simdata::kTplAnfRunning;
    if (telegram && !readTelegram(s, r.telegram)) return false;
    // Reached only when the whole line has passed its checks, so the list never receives a
    // half-read request.
    MakroAnfAnhaengen(macro.requests, r);
  }
}

bool LiesMakroText(std::string_view text, Makro& macro, const MakroNetLookup& lookup, Convert::ScannerError* error,
                   bool reportErrors) {
  CKeywordScanner scanner;
  scanner.SetReportErrors(reportErrors);
  scanner.InitText(text);
  const bool ok = LiesMakro(scanner, macro, lookup);
  if (error) *error = scanner.Error();
  return ok;
}

bool LiesMakroDatei(const std::wstring& fileName, Makro& macro, const CNetworkBase& network,
                    Convert::ScannerError* error) {
  CKeywordScanner scanner;
  bool ok = scanner.InitScanner(fileName);
  if (ok) ok = LiesMakro(scanner, macro, LookupOf(network));
  // The error is copied out on success as well as on failure, including the case that the file
  // could not be opened.
  if (error) *error = scanner.Error();
  // After a successful parse LiesMakro has already closed the scanner; this call covers the paths
  // on which it failed.
  scanner.ExitScanner();
  return ok;
}

const char* MakroAnforderungTypString(TplAnfTyp kind) {
  switch (kind) {
    case simdata::kTplAnfSinglePulse: return Convert::KeywordText(Keyword::EINZELN);
    case simdata::kTplAnfStanding: return Convert::KeywordText(Keyword::STEHEND);
    case simdata::kTplAnfRunning: return Convert::KeywordText(Keyword::LAUFEND);
    case simdata::kTplAnfPTTelegram: return Convert::KeywordText(Keyword::OEVTELEGRAMM);
    default:
      // An unknown kind is reported and gives an empty word, not a null pointer, so the result can
      // go straight into a %s.
      ZUtils::PostAssert(kModule, __LINE__, "MakroAnforderungTypString(TplAnfTyp)");
      return "";
  }
}

std::string MakroKommentarZeile(const std::wstring& comment) {
  return "KOMMENTAR \"" + commentText(comment) + "\"\n";
}

// Returns one request as a line that LiesMakro can read. The width of 26 fills the place of the
// missing VON part with blanks to keep the columns roughly aligned. Seconds come out with six
// decimals, 5 as 5.000000, so finer fractions are lost. An unknown kind, or a telegram request
// without telegram data, posts an assertion and gives an empty string.
std::string MakroZeile(uint32_t controller, uint32_t detector, uint32_t fromCycle, double fromSecond,
                       uint32_t toCycle, double toSecond, const TOEVTelegramm* telegram, TplAnfTyp kind) {
  const unsigned long sc = controller;
  const unsigned long det = detector;
  switch (kind) {
    case simdata::kTplAnfSinglePulse:
      return FormatText("LSA %5lu DETEKTOR %7lu %26s UMLAUF %2u ZEIT %3f %s\n", sc, det, " ", toCycle, toSecond,
                    MakroAnforderungTypString(kind));
    case simdata::kTplAnfStanding:
    case simdata::kTplAnfRunning:
      return FormatText("LSA %5lu DETEKTOR %7lu VON UMLAUF %2u ZEIT %3f BIS UMLAUF %2u ZEIT %3f %s\n", sc, det,
                    fromCycle, fromSecond, toCycle, toSecond, MakroAnforderungTypString(kind));
    case simdata::kTplAnfPTTelegram: {
      // Leaves the switch for the assertion below instead of dereferencing null.
      if (telegram == nullptr) break;
      return FormatText(
          "LSA %5lu MELDEPUNKT %5lu %26s UMLAUF %2u ZEIT %3f %s LINIE %u ROUTE %u KURS %u PRIORITAET %u LAENGE %u RVH "
          "%u FPL %d\n",
          sc, det, " ", toCycle, toSecond, MakroAnforderungTypString(kind), static_cast<uint32_t>(telegram->line),
          static_cast<uint32_t>(telegram->route), static_cast<uint32_t>(telegram->course),
          static_cast<uint32_t>(telegram->priority), static_cast<uint32_t>(telegram->trainLength),
          static_cast<uint32_t>(telegram->rvh), telegram->scheduleDeviation);
    }
    default:
      break;
  }
  ZUtils::PostAssert(kModule, __LINE__, "SchreibeMakroZeile");
  return {};
}

void SchreibeMakroZeile(std::FILE* file, uint32_t controller, uint32_t detector, uint32_t fromCycle,
                        double fromSecond, uint32_t toCycle, double toSecond, const TOEVTelegramm* telegram,
                        TplAnfTyp kind) {
  if (file == nullptr) return;
  const std::string line = MakroZeile(controller, detector, fromCycle, fromSecond, toCycle, toSecond, telegram, kind);
  std::fputs(line.c_str(), file);
}

// The telegram is passed along for all kinds; MakroZeile looks at it for telegram requests alone.
std::string MakroDateiText(const std::vector<MakroAnf>& requests, const std::wstring& comment, double duration) {
  std::string text = MakroKommentarZeile(comment);
  for (const MakroAnf& r : requests)
    text += MakroZeile(r.controller, r.detector, r.fromCycle, r.fromSecond, r.toCycle, r.toSecond, &r.telegram,
                       r.kind);
  // Rounded to a whole number because the reader accepts only an unsigned integer after DAUER:
  // 59.7 is written as 60.
  text += FormatText("DAUER %0.0f\n", duration);
  return text;
}

// Writes the macro under the given name, or asks for one when it is empty. A chosen name is handed
// back through fileName even if the writing then fails. False means that no name was chosen or
// that the file could not be written.
bool SchreibeMakroDatei(std::wstring& fileName, const std::vector<MakroAnf>& requests, const std::wstring& comment,
                        double duration) {
  if (fileName.empty()) {
    std::wstring chosen;
    if (!Graveyard::FilenameDlg(kMakroTitle, kMakroFilter, 2, chosen)) return false;
    fileName = chosen;
  }
  namespace fs = std::filesystem;
  const fs::path target(ZUtils::WideToFileName(fileName));
  fs::path temporary = target;
  // The temporary file lies beside the target, so the rename stays within one directory and an
  // existing macro file keeps its old content until the new text is complete.
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << MakroDateiText(requests, comment, duration);
    out.close();
    // Tested after close, because buffered text may reach the disk only then and a full disk would
    // show up here.
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) {
    // The error code is reused merely to keep remove from throwing; the result is false either
    // way.
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

void MakroAnfEinfuegen(std::vector<MakroAnf>& requests, std::size_t before, const MakroAnf& request) {
  // A position past the end means append: 10 with three requests becomes 3. Without the limit the
  // iterator would point outside the vector.
  if (before > requests.size()) before = requests.size();
  requests.insert(requests.begin() + static_cast<std::ptrdiff_t>(before), request);
}

void MakroAnfAnhaengen(std::vector<MakroAnf>& requests, const MakroAnf& request) { requests.push_back(request); }

void loesche_makro_anforderungen(std::vector<MakroAnf>& requests) { requests.clear(); }

}  // namespace zolvan::signalcontrol
