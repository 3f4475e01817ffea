#pragma once
// The trip-chain file ("FKT"): a text file of vehicles of the dynamic
// assignment, one line per vehicle, each with the trips it drives.
//
//   <version>
//   <vehicle>;<vehicle type>;<origin zone>;<trip>;<trip>;...
//
// A trip is "<departure s>;<zone>;<further number>;<minimum dwell s>;", or,
// in version "2.1", "<departure s>;<zone>;(<x>,<y>);<further>;<dwell>;" with
// a destination point or "<departure s>;<zone>;[];<further>;<dwell>;"
// without one. Numbers are unsigned and fit in 32 bits.
//
// The file is read in three passes: the preprocessing collects the zones
// and the departure range, the relation counting marks the relations its
// trips use, and the reading at run start creates every vehicle of the file
// parked in a source lot of its origin zone. Every pass stops at the first
// malformed line with "Die Datei enthält kein gültiges FKT-format." posted as
// a run-time error; vehicles already placed stay.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CNetwork;

namespace ZUtils {
class CMetaFilename;
}

namespace zolvan::demand {

struct TFahrt;

inline constexpr const wchar_t* kFktFormatErrorText = L"Die Datei enthält kein gültiges FKT-format.";
// The version that selects the trip syntax with a destination point.
inline constexpr std::string_view kFktVersionWithPoints = "2.1";
// The version word is kept in a buffer of this many characters (with its end).
inline constexpr std::size_t kFktVersionBufferChars = 256;

// The characters of the file, read with the conventions of C formatted
// input: a number skips the white space (newlines included) in front of it.
class FktScanner {
 public:
  enum class Result { Ok, FormatError, EndOfFile };

  explicit FktScanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  std::size_t Position() const { return pos_; }
  std::size_t Size() const { return text_.size(); }

  // Blanks and tabs; also a carriage return, so a line may end in CR LF.
  void SkipBlanks();
  void SkipWhitespace();
  // A newline or the end of the text follows.
  bool AtLineEnd() const { return AtEnd() || text_[pos_] == '\n'; }

  // One whitespace-delimited word of at most kFktVersionBufferChars - 1
  // characters; a longer one is a format error. EndOfFile when only white
  // space is left.
  Result ReadVersion(std::string& version);
  // Vehicle number, vehicle-type number and origin zone, the first two each
  // followed by a semicolon; white space and a semicolon after the third are
  // consumed when there.
  Result ReadVehicleHeader(uint32_t& vehicle, uint32_t& vehicleType, uint32_t& originZone);
  // One trip after blanks and tabs, in the syntax of the version.
  Result ReadTrip(bool withPoints, TFahrt& trip);

 private:
  // Past blanks and an optional plus sign: where a number must begin.
  const char* numberStart();
  bool readUnsigned(uint32_t& value);
  bool readDouble(double& value);
  bool consume(char c);
  // Up to `count` numbers of a "%lu;%lu;..." list; the conversions made.
  int readNumberList(uint32_t* values, int count);

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The trip-chain file of the global network's assignment, as given.
ZUtils::CMetaFilename FktDateiFilename(const CNetwork& network);

// Collects the zones (origins and destinations) and the earliest and latest
// departure of the file. True also when the file does not exist; false after
// a message when it is malformed or names an unknown vehicle type.
bool FktDateiPreprocess(CNetwork& network);
// Results of the preprocessing, kept until the next pass or FktDateiClose.
const std::set<uint32_t>& FktDateiZones();
double FktDateiEarliestDeparture();
double FktDateiLatestDeparture();

// Rows of the relation table: one per (origin index, destination index)
// pair of the given zones, row n x o + d.
using FktRelationTable = std::vector<std::vector<double>>;
// Counts every trip of the file on the relation from where its vehicle is
// (its origin zone, then the previous trip's destination) to the trip's
// destination in `column`, and marks the relation active for the vehicle's
// type set m in columns `column` + m x `stride` and m x `stride`. A zone
// missing from `zones` is a format error; a table too small for a cell an
// internal error. True also when the file does not exist.
bool FktSetMatrixWithActiveRelations(CNetwork& network, const std::vector<uint32_t>& zones, FktRelationTable& relations,
                                     std::size_t column, std::size_t stride);

// Opens the file and seeds the demand-scaling generator with the run seed;
// false after "Die Fahrtkettendatei %s konnte nicht geöffnet werden." when
// the file cannot be read.
bool FktDateiOpen(CNetwork& network);
// Creates the vehicles of the open file, each parked in a source lot of its
// origin zone (with a total-volume scale below 100 %, each line is taken with
// that probability), and moves the automatic vehicle numbers past the
// largest number of the file. False at the first fault, after its message.
bool FktDatei_Lesen(CNetwork& network);
// Forgets the generator, the zones and the open file.
void FktDateiClose();

// First automatic vehicle number after a file whose largest number is
// `largest`: 1 for 0, the next power of ten below 1000000, else the next
// whole thousand.
int64_t CalculatePosVehCounterStartValue(uint32_t largest);

}  // namespace zolvan::demand
