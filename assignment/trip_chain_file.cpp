/*
 * Reads a text file of vehicles and their trips in separate passes over one shared state.
 * FktDateiPreprocess collects the zones and the departure range, and
 * FktSetMatrixWithActiveRelations counts trips per zone pair. FktDateiOpen, FktDatei_Lesen and
 * FktDateiClose, called in that order, put the vehicles with their trip chains into parking lots.
 * Each pass loads the whole file into the state's text and walks it with an FktScanner. The two
 * preparing passes empty that text when they end, so they must not run between opening and
 * closing.
 */
#include "assignment/trip_chain_file.h"

#include "services/runtime_warnings.h"
#include "services/status_text.h"
#include "core/message.h"
#include "core/message_log.h"
#include "assignment/parking.h"
#include "assignment/parking_lot_choice.h"
#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/zutils/meta_filename.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/random_number_generator.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/network_sim_data_handler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <unordered_set>

namespace zolvan::demand {
namespace {

// Module name of the assertion reports.
constexpr const char* kModule = "fktdatei";
// Fixed line numbers handed to the assertion reports where other reports pass __LINE__.
constexpr int kLineTypeSetMissing = 535;
constexpr int kLineStartValue = 609;
constexpr int kLineNotOpen = 644;

// Percentage and activity text have a field each, so a new percentage leaves the text standing.
constexpr int kStatusFieldProgress = 2;
constexpr int kStatusFieldActivity = 3;
constexpr double kPercent = 100.0;
// Files of vehicles numbered below this get automatic numbers from the next
// power of ten; above it from the next whole thousand.
constexpr uint32_t kLargeVehicleNumber = 1000000;
constexpr uint32_t kVehicleNumberStep = 1000;

// What a pass over the file keeps between its calls; the simulation is
// single-threaded where the file is read.
struct FktDateiState {
  // Set by FktDateiOpen and cleared by FktDateiClose; the preparing passes use the text without
  // setting it.
  bool open = false;
  std::string fileName;  // UTF-8, full path
  // The scanners walk this text in place, so it must not change while one is in use.
  std::string text;
  std::string version;
  // The largest unsigned value stands for "nothing shown yet", so that even 0% is displayed at
  // first.
  unsigned lastPercent = std::numeric_limits<unsigned>::max();
  std::set<uint32_t> zones;
  // Starts at the far end of the range so that the first departure replaces it; without any trip,
  // earliest stays above latest.
  double earliest = std::numeric_limits<double>::max();
  // The negated maximum is needed because min() of a double is the smallest positive normal value,
  // not the lowest one.
  double latest = -std::numeric_limits<double>::max();
  // Lives from opening to closing and serves both the thinning of the vehicles and the choice of
  // their parking lots.
  std::unique_ptr<ZUtils::CSimpleRandomNumberGenerator> generator;
};

// The one state shared by all passes, made on the first call.
FktDateiState& state() {
  static FktDateiState s;
  return s;
}

void resetRange(FktDateiState& s) {
  s.zones.clear();
  s.earliest = std::numeric_limits<double>::max();
  s.latest = -std::numeric_limits<double>::max();
}

void formatError() { app::ReportRuntimeError(kFktFormatErrorText); }

std::string fullFileName(const CNetwork& network) {
  return ZUtils::WideToUtf8(FktDateiFilename(network).GetFullFilename());
}

// The overload with an error code answers false for a path that cannot be examined, instead of
// throwing.
bool fileExists(const std::string& name) {
  std::error_code error;
  return !name.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(name), error);
}

// Binary mode keeps the file's bytes as they are, so carriage returns can reach the scanner, which
// skips them as blanks. An empty file gives an empty text; nullopt means that it could not be
// opened or read.
std::optional<std::string> readWholeFile(const std::string& name) {
  std::ifstream in(std::filesystem::u8path(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

void showActivity(const FktDateiState& s) {
  app::statusln_show_message(ZMessaging::TranslatedText(L"Fahrzeuge von \"%s\" werden in die Bezirke eingesetzt...",
                                                        ZUtils::Utf8ToWide(s.fileName)),
                             kStatusFieldActivity);
}

// Position 50 of 200 characters gives 25. The status line is touched only when the whole
// percentage changes, as this runs after every vehicle. An empty text is left out to avoid
// dividing by zero.
void showProgress(FktDateiState& s, const FktScanner& scanner) {
  if (scanner.Size() == 0) return;
  const auto percent = static_cast<unsigned>(static_cast<double>(scanner.Position()) * kPercent /
                                             static_cast<double>(scanner.Size()));
  if (percent == s.lastPercent) return;
  s.lastPercent = percent;
  app::statusln_show_message(std::to_wstring(percent) + L"%", kStatusFieldProgress);
}

void clearStatus() {
  app::statusln_clear(kStatusFieldActivity);
  app::statusln_clear(kStatusFieldProgress);
}

// Reports a fault of the scanner: a format error gets its message, the end
// of the file within a trip none.
bool failed(FktScanner::Result result) {
  if (result == FktScanner::Result::FormatError) formatError();
  return false;
}

// Opens the file of a pass (preprocessing, relation counting) as far as its
// version word; the scanner reads from the state's text.
bool beginPass(FktDateiState& s, const std::string& name) {
  // Resetting before the file is read means that a pass which cannot open it leaves no zones or
  // departures of an earlier pass behind.
  resetRange(s);
  std::optional<std::string> text = readWholeFile(name);
  if (!text) {
    app::ReportRuntimeError(
        ZMessaging::TranslatedText(L"Die Fahrtkettendatei %s konnte nicht geöffnet werden.", ZUtils::Utf8ToWide(name)));
    return false;
  }
  s.fileName = name;
  s.text = std::move(*text);
  s.lastPercent = std::numeric_limits<unsigned>::max();
  showActivity(s);
  return true;
}

// Gives the text back but keeps zones and departure range, which the callers fetch after the pass.
// Scanners on the text must be finished by now.
void endPass(FktDateiState& s) {
  clearStatus();
  s.text.clear();
  s.text.shrink_to_fit();
}

bool readVersion(FktDateiState& s, FktScanner& scanner) {
  if (scanner.AtEnd()) {
    formatError();
    return false;
  }
  showProgress(s, scanner);
  const FktScanner::Result result = scanner.ReadVersion(s.version);
  // A file of white space alone has no version either.
  if (result != FktScanner::Result::Ok) {
    formatError();
    return false;
  }
  return true;
}

// Any other version word makes the trips be read as four plain numbers without a point.
bool withPoints(const FktDateiState& s) { return s.version == kFktVersionWithPoints; }

}  // namespace

// ---------------------------------------------------------------- scanner

void FktScanner::SkipBlanks() {
  while (!AtEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r')) ++pos_;
}

void FktScanner::SkipWhitespace() {
  while (!AtEnd() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

bool FktScanner::consume(char c) {
  if (AtEnd() || text_[pos_] != c) return false;
  ++pos_;
  return true;
}

// Steps over an optional plus sign, which from_chars does not accept. The position itself stays
// before the sign; the readers move it on only once the number has been parsed.
const char* FktScanner::numberStart() {
  SkipWhitespace();
  std::size_t p = pos_;
  if (p < text_.size() && text_[p] == '+') ++p;
  return text_.data() + p;
}

bool FktScanner::readUnsigned(uint32_t& value) {
  const char* first = numberStart();
  const char* last = text_.data() + text_.size();
  uint32_t parsed = 0;
  // Digits only: a sign would wrap around, and a number beyond 32 bits has
  // no meaning in the file.
  if (first == last || !std::isdigit(static_cast<unsigned char>(*first))) return false;
  // Parsing stops at the first character that is no digit: "12.5" gives 12 and leaves ".5" for the
  // next step. 4294967296 no longer fits and is refused.
  const auto [end, error] = std::from_chars(first, last, parsed);
  if (error != std::errc()) return false;
  value = parsed;
  pos_ = static_cast<std::size_t>(end - text_.data());
  return true;
}

bool FktScanner::readDouble(double& value) {
  const char* first = numberStart();
  const char* last = text_.data() + text_.size();
  double parsed = 0.0;
  // The decimal sign is a point whatever the locale. from_chars also accepts "inf" and "nan",
  // hence the check for a finite value below.
  const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
  // A point that is no finite number would spoil every distance to it.
  if (error != std::errc() || !std::isfinite(parsed)) return false;
  value = parsed;
  pos_ = static_cast<std::size_t>(end - text_.data());
  return true;
}

// Answers how many numbers were read. The semicolon after the last one is optional: for a count of
// 2, both "7;100;" and "7;100" give 2, while "7 100" gives 1. Callers that need the final
// semicolon must check for it themselves.
int FktScanner::readNumberList(uint32_t* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!readUnsigned(values[i])) return i;
    // The separator after a number; without it the list ends there.
    if (!consume(';')) return i + 1;
  }
  return count;
}

FktScanner::Result FktScanner::ReadVersion(std::string& version) {
  SkipWhitespace();
  if (AtEnd()) return Result::EndOfFile;
  const std::size_t start = pos_;
  while (!AtEnd() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  // The word has already been passed over when it is refused as too long, so the scanner cannot be
  // used to try again.
  if (pos_ - start >= kFktVersionBufferChars) return Result::FormatError;
  version.assign(text_.substr(start, pos_ - start));
  return Result::Ok;
}

// From "7;100;3;" come vehicle 7, type 100 and origin zone 3. The results are written only on
// success.
FktScanner::Result FktScanner::ReadVehicleHeader(uint32_t& vehicle, uint32_t& vehicleType, uint32_t& originZone) {
  uint32_t values[3] = {};
  // The list also answers 2 when the second semicolon is missing, so the character just read is
  // checked to be one.
  if (readNumberList(values, 2) < 2 || text_[pos_ - 1] != ';' || !readUnsigned(values[2])) return Result::FormatError;
  const std::size_t afterThird = pos_;
  SkipWhitespace();
  // Without its semicolon the character found belongs to the first trip.
  if (!consume(';')) pos_ = afterThird;
  vehicle = values[0];
  vehicleType = values[1];
  originZone = values[2];
  return Result::Ok;
}

// Without points a trip is "60;4;0;300;": departure 60, destination zone 4, further number 0,
// minimum dwell time 300. With points a bracket follows the zone, as in "60;4;(1.5,2.5);0;300;",
// or "[]" for a trip without a point. `trip` stays untouched when the reading fails.
FktScanner::Result FktScanner::ReadTrip(bool withPoints, TFahrt& trip) {
  SkipBlanks();
  uint32_t numbers[4] = {};
  bool hasPoint = false;
  double x = 0.0;
  double y = 0.0;
  if (!withPoints) {
    if (readNumberList(numbers, 4) < 4) return Result::FormatError;
  } else {
    if (readNumberList(numbers, 2) < 2) return Result::FormatError;
    SkipBlanks();
    if (AtEnd()) return Result::FormatError;
    const char opening = text_[pos_++];
    if (opening == '(') {
      if (!readDouble(x) || !consume(',') || !readDouble(y) || !consume(')') || !consume(';') ||
          readNumberList(numbers + 2, 2) < 2)
        return Result::FormatError;
      hasPoint = true;
    } else if (opening == '[') {
      // Empty square brackets leave the coordinates at 0, so only hasCoordinates tells this from a
      // real point at the origin.
      if (!consume(']') || !consume(';') || readNumberList(numbers + 2, 2) < 2) return Result::FormatError;
    } else {
      return Result::FormatError;
    }
  }
  trip = TFahrt{};
  trip.departureTime = numbers[0];
  trip.destinationZone = numbers[1];
  trip.hasCoordinates = hasPoint;
  trip.destinationX = x;
  trip.destinationY = y;
  trip.furtherNumber = numbers[2];
  trip.minimumDwellTime = numbers[3];
  return Result::Ok;
}

// ---------------------------------------------------------------- passes

ZUtils::CMetaFilename FktDateiFilename(const CNetwork& network) {
  return network.GetDynamicAssignment().GetTripChainFileName();
}

// Refers to the live set in the state: each preparing pass empties it at its start, and so does
// closing the file.
const std::set<uint32_t>& FktDateiZones() { return state().zones; }
double FktDateiEarliestDeparture() { return state().earliest; }
double FktDateiLatestDeparture() { return state().latest; }

// One pass over the file after its version word: onVehicle(type, origin)
// for each vehicle's line, then onTrip(trip) for each of its trips; either
// answers false to end the pass (having reported why). Answers whether every
// line was read.
template <class OnVehicle, class OnTrip>
bool readEveryTrip(FktDateiState& s, OnVehicle&& onVehicle, OnTrip&& onTrip) {
  FktScanner scanner(s.text);
  if (!readVersion(s, scanner)) return false;
  while (!scanner.AtEnd()) {
    uint32_t vehicle = 0;
    uint32_t type = 0;
    uint32_t origin = 0;
    if (scanner.ReadVehicleHeader(vehicle, type, origin) != FktScanner::Result::Ok)
      return failed(FktScanner::Result::FormatError);
    if (!onVehicle(type, origin)) return false;
    // The body runs before the test, so a vehicle without any trip is a format error.
    do {
      TFahrt trip;
      if (const FktScanner::Result result = scanner.ReadTrip(withPoints(s), trip); result != FktScanner::Result::Ok)
        return failed(result);
      // Trailing blanks or a carriage return would otherwise hide the line end and be taken for
      // the start of another trip.
      scanner.SkipBlanks();
      if (!onTrip(trip)) return false;
    } while (!scanner.AtLineEnd());
    // Also passes over empty lines, so that those after the last vehicle do not start a new one.
    scanner.SkipWhitespace();
    showProgress(s, scanner);
  }
  return true;
}

// Without a file there is nothing to prepare: the answer is true and the state stays as it was.
// Otherwise the zones gathered are all origins and destinations, each once, and a vehicle type
// unknown to the network ends the pass.
bool FktDateiPreprocess(CNetwork& network) {
  const std::string name = fullFileName(network);
  if (!fileExists(name)) return true;
  FktDateiState& s = state();
  if (!beginPass(s, name)) return false;
  LogDebug(L"Vorbereitung der FKT-Datei.");
  const bool ok = readEveryTrip(
      s,
      [&](uint32_t type, uint32_t origin) {
        if (!network.GetVehicleTypeManager().GetNoThrow(type)) {
          app::ReportRuntimeError(
              ZMessaging::TranslatedText(L"Unbekannter Fahrzeugtyp %u in der Fahrtkettendatei.", type));
          return false;
        }
        s.zones.insert(origin);
        return true;
      },
      [&](const TFahrt& trip) {
        s.zones.insert(trip.destinationZone);
        s.earliest = std::min(s.earliest, trip.departureTime);
        s.latest = std::max(s.latest, trip.departureTime);
        return true;
      });
  if (ok) LogDebug(L"Ende der Vorbereitung der FKT-Datei.");
  endPass(s);
  return ok;
}

// Adds to `relations`, which the caller must have sized: one row per ordered zone pair, and
// columns up to `column` plus the largest set number times `stride`. Counts made before a failure
// remain. Starting the pass empties the zones and the departure range without refilling them, so
// fetch those first.
bool FktSetMatrixWithActiveRelations(CNetwork& network, const std::vector<uint32_t>& zones, FktRelationTable& relations,
                                     std::size_t column, std::size_t stride) {
  const std::string name = fullFileName(network);
  if (!fileExists(name)) return true;
  FktDateiState& s = state();
  if (!beginPass(s, name)) return false;
  // A zone number that occurs more than once stands for its last index.
  auto indexOf = [&zones](uint32_t zone) -> std::optional<std::size_t> {
    for (std::size_t i = zones.size(); i-- > 0;)
      if (zones[i] == zone) return i;
    return std::nullopt;
  };
  auto cell = [&relations](std::size_t row, std::size_t col) -> double* {
    if (row >= relations.size() || col >= relations[row].size()) {
      ZUtils::PostAssertWithMessage(std::string("Internal error FktSetMatrixWithActiveRelations: relation table too small"),
                                    kModule, __LINE__, __func__);
      return nullptr;
    }
    return &relations[row][col];
  };
  const std::size_t n = zones.size();
  uint32_t type = 0;
  uint32_t current = 0;  // the zone the vehicle's next trip leaves from
  const bool ok = readEveryTrip(
      s,
      [&](uint32_t vehicleType, uint32_t origin) {
        type = vehicleType;
        current = origin;
        return true;
      },
      [&](const TFahrt& trip) {
        const std::optional<std::size_t> o = indexOf(current);
        const std::optional<std::size_t> d = indexOf(trip.destinationZone);
        // The zones come from the preprocessing; a file changed since names others.
        if (!o || !d) return failed(FktScanner::Result::FormatError);
        // With 3 zones, a trip from index 1 to index 2 falls in row 3 * 1 + 2 = 5.
        const std::size_t row = n * *o + *d;
        double* count = cell(row, column);
        if (!count) return false;
        *count += 1.0;
        // Trips are chained: origin 3 with trips to 5 and then 8 counts 3 to 5 and 5 to 8.
        current = trip.destinationZone;
        // The trip is already counted at this point, so a type without a set still adds to the
        // count but marks no relation as active.
        const uint32_t set = FahrzeugmengeFztypNr(type);
        if (set == 0) {
          ZUtils::PostAssert(kModule, kLineTypeSetMissing, "FktSetMatrixWithActiveRelations");
          return true;
        }
        // Each set has a block of `stride` columns. With stride 4, column 2 and set 3, the marks
        // go to column 14 for this column and to column 12, the first of the block, for any
        // column.
        double* active = cell(row, column + set * stride);
        double* anyColumn = cell(row, set * stride);
        if (!active || !anyColumn) return false;
        *active = 1.0;
        *anyColumn = 1.0;
        return true;
      });
  if (ok) LogDebug(L"Ende der Vorbereitung der FKT-Datei.");
  endPass(s);
  return ok;
}

bool FktDateiOpen(CNetwork& network) {
  FktDateiState& s = state();
  const std::string name = fullFileName(network);
  std::optional<std::string> text = fileExists(name) ? readWholeFile(name) : std::nullopt;
  if (!text) {
    app::ReportRuntimeError(
        ZMessaging::TranslatedText(L"Die Fahrtkettendatei %s konnte nicht geöffnet werden.", ZUtils::Utf8ToWide(name)));
    return false;
  }
  // Seeding afresh at every opening makes a run with the same seed and file draw the same numbers.
  s.generator = std::make_unique<ZUtils::CSimpleRandomNumberGenerator>(
      static_cast<uint32_t>(network.GetSimulation().randSeed));
  s.fileName = name;
  s.text = std::move(*text);
  s.lastPercent = std::numeric_limits<unsigned>::max();
  s.open = true;
  return true;
}

namespace {

// The reading of one open file; each step returns false after its message.
class FktReader {
 public:
  FktReader(CNetwork& network, FktDateiState& s) : network_(network), s_(s), scanner_(s.text) {}

  // Every call starts at the beginning of the text with a new scanner, but the generator goes on
  // from where it stood.
  bool run() {
    if (!s_.open) {
      ZUtils::PostAssert(kModule, kLineNotOpen, "FktDatei_Lesen");
      return false;
    }
    auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network_.GetNetworkSimDataHandler());
    lots_ = registry ? registry->GetParkingLotSimDataHandler() : nullptr;
    if (!lots_) return false;
    scanner_.SkipBlanks();
    if (!readVersion(s_, scanner_)) return false;
    const CDynamicAssignment& assignment = network_.GetDynamicAssignment();
    // At 100 percent or more no vehicle is left out, and no random number is spent on the
    // decision.
    scaled_ = assignment.scaleTotVolPerc < kPercent;
    share_ = assignment.scaleTotVolPerc / kPercent;
    while (!scanner_.AtEnd())
      if (!readLine()) return false;
    LogDebug(L"Gesamt eingesetzte %s.", std::to_wstring(count_));
    LogDebug(L"Ende Lesen der FKT-Datei.");
    // Stays 0 when no vehicle numbered above 0 was placed; the vehicle counter is then left alone.
    if (largest_ > 0) {
      const int64_t start = CalculatePosVehCounterStartValue(largest_);
      // The counter is set one below the start value. Vehicle 2147483647 gives the start
      // 2147484000, beyond a signed 32-bit number, hence the limit.
      kernel::setVehicleCounter(static_cast<int32_t>(std::min<int64_t>(start - 1, std::numeric_limits<int32_t>::max())));
    }
    return true;
  }

 private:
  bool readLine() {
    // Drawn before the line is read, once per vehicle: at 25 percent a draw below 0.25 keeps it.
    // The lot choice uses the same generator, so moving this draw changes all later results.
    const bool taken = !scaled_ || s_.generator->GetRandomDouble() < share_;
    uint32_t vehicle = 0;
    uint32_t typeNumber = 0;
    uint32_t origin = 0;
    // Numbers above the largest signed 32-bit value would name lane objects.
    if (scanner_.ReadVehicleHeader(vehicle, typeNumber, origin) != FktScanner::Result::Ok ||
        vehicle > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
      return failed(FktScanner::Result::FormatError);
    CVehicleType* type = nullptr;
    TFahrtkette* chain = nullptr;
    // A vehicle left out gets no chain, but its line is still read in full to bring the scanner to
    // the next one. Its type is not looked up.
    if (taken) {
      type = network_.GetVehicleTypeManager().GetNoThrow(typeNumber);
      if (!type) {
        app::ReportRuntimeError(L"Unbekannter Fahrzeugtyp.");
        return false;
      }
      chain = TripChain_Create(static_cast<int32_t>(vehicle), typeNumber, origin, true);
      if (!chain) return false;
    }
    // Vehicles left out are entered too, so a repeated number is found whatever the draws were.
    // The chain already exists here and has to be released.
    if (!numbers_.insert(vehicle).second) {
      LogWarning(L"Multiple definition of vehicle number %lu in trip chain file \"%s\"!", vehicle,
                 ZUtils::Utf8ToWide(s_.fileName));
      TripChain_Release(chain);
      return false;
    }
    do {
      TFahrt trip;
      if (const FktScanner::Result result = scanner_.ReadTrip(withPoints(s_), trip); result != FktScanner::Result::Ok) {
        TripChain_Release(chain);
        return failed(result);
      }
      scanner_.SkipBlanks();
      if (chain)
        TripChain_AppendTrip(chain, trip.departureTime, trip.destinationZone, trip.hasCoordinates, trip.destinationX,
                             trip.destinationY, trip.furtherNumber, trip.minimumDwellTime);
    } while (!scanner_.AtLineEnd());
    if (chain && !place(*chain, *type, vehicle, origin)) return false;
    scanner_.SkipWhitespace();
    showProgress(s_, scanner_);
    return true;
  }

  // Takes over the chain: it is released here on a failure before the hand-over to the lot, so the
  // caller must not release it again.
  bool place(TFahrtkette& chain, CVehicleType& type, uint32_t vehicle, uint32_t origin) {
    TFahrtkette* owned = &chain;
    // Only the empty first trip: every trip was dropped for want of memory.
    if (chain.trips.size() < 2) {
      TripChain_Release(owned);
      return failed(FktScanner::Result::FormatError);
    }
    // Index 0 holds the empty first trip made with the chain; the first trip from the file is at
    // index 1.
    const uint32_t destination = chain.trips[1].destinationZone;
    CParkingLot* lot = ParkplatzWaehlen(network_, origin, destination, type.GetNo(), *s_.generator, std::string(),
                                        s_.fileName, *lots_);
    if (!lot) {
      LogError(L"Für das Fahrzeug %u konnte kein Quellparkplatz im Bezirk %u bestimmt werden. Überprüfen Sie ob es "
               L"mindestens einen Parkplatz gibt der nicht voll ist, eine relative Belastung größer als 0.0 hat und "
               L"von dem aus der Zielbezirk %u erreichbar ist.",
               vehicle, origin, destination);
      TripChain_Release(owned);
      return false;
    }
    // The chain goes along with the vehicle, and from this call on it is not released here, even
    // when the call fails.
    if (!NeuerFahrzeugInParkplatzSetzen(*lot, static_cast<int32_t>(vehicle), &type, owned)) return false;
    ++count_;
    largest_ = std::max(largest_, vehicle);
    return true;
  }

  CNetwork& network_;
  FktDateiState& s_;
  FktScanner scanner_;
  simdata::CParkingLotSimDataHandlerImpl* lots_ = nullptr;
  bool scaled_ = false;
  double share_ = 1.0;
  std::unordered_set<uint32_t> numbers_;
  uint64_t count_ = 0;
  // Largest number among the vehicles actually placed; those left out by the scaling do not count.
  uint32_t largest_ = 0;
};

}  // namespace

// The text and the generator stay in the state afterwards, whether the reading succeeded or not,
// until FktDateiClose gives them up.
bool FktDatei_Lesen(CNetwork& network) {
  FktDateiState& s = state();
  showActivity(s);
  LogDebug(L"Start Lesen der FKT-Datei.");
  const bool ok = FktReader(network, s).run();
  clearStatus();
  return ok;
}

// Can be called without an open file; generator and zones are dropped in any case, while the
// departure range is kept.
void FktDateiClose() {
  FktDateiState& s = state();
  s.generator.reset();
  s.zones.clear();
  if (s.open) {
    s.text.clear();
    s.text.shrink_to_fit();
    s.open = false;
  }
}

// The result lies above `largest`: 0 gives 1, 57 gives 100, 100 gives 1000, and 1234567 gives
// 1235000. It is 64 bits wide because rounding up the highest 32-bit numbers goes beyond 32 bits.
int64_t CalculatePosVehCounterStartValue(uint32_t largest) {
  int64_t start = 1;
  if (largest >= kLargeVehicleNumber) {
    // The integer division cuts off the last three digits, and the added step lifts the result
    // above `largest` even for a whole thousand: 1000000 gives 1001000.
    start = static_cast<int64_t>(largest / kVehicleNumberStep) * kVehicleNumberStep + kVehicleNumberStep;
  } else if (largest > 0) {
    start = 1;
    // One factor of ten per decimal digit: 57 has two digits, so 1 becomes 10 and then 100.
    for (uint32_t rest = largest; rest > 0; rest /= 10) start *= 10;
  }
  if (start <= largest)
    ZUtils::PostAssertWithMessage(std::string("Internal error CalculatePosVehCounterStartValue: result <= max?"), kModule,
                                  kLineStartValue, "CalculatePosVehCounterStartValue");
  return start;
}

}  // namespace zolvan::demand
