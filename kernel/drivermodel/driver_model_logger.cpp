/*
 * Turns each call to a driver-model library into one semicolon-separated line of text and appends
 * it to the log file. Constant tables map the numeric codes to a name and a value kind, and the
 * kind decides which of the three value slots of a call reaches the line. A line starts with the
 * time, call kind and code, gets its name and values from the lookup, and is then handed to the
 * one method that touches the file. Composing works on local data and constant tables and needs no
 * lock; the file is the shared state, guarded by the mutex. The constructor either leaves an open
 * file behind or throws, so the log methods use it without checking.
 */
#include "kernel/drivermodel/driver_model_logger.h"

#include "core/exceptions.h"
#include "interfaces/driver_model_interface.h"
#include "platform/zutils/file_path.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <iterator>
#include <locale>
#include <sstream>

namespace zolvan::kernel {
namespace {

using Kind = DriverModelValueKind;

// One table entry: the number the lookup searches by, and the name and kind it hands out. Rows
// must stand in ascending order of the number, so a new code goes in at its numeric place, not at
// the end.
struct CodeRow {
  int32_t code;
  DriverModelCodeInfo info;
};

// The bare argument becomes the code's number, while the # operator keeps its spelling as text,
// even if the code is itself a macro. Number and logged name thus come from one word and cannot
// drift apart.
#define ZOLVAN_DM_CODE(name, kind) {name, {#name, Kind::kind}}

// Sorted by code, for the binary search below.
constexpr CodeRow kDataCodes[] = {
    ZOLVAN_DM_CODE(DRIVER_DATA_PATH, Text),
    ZOLVAN_DM_CODE(DRIVER_DATA_TIMESTEP, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_TIME, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_PARAMETERFILE, Text),
    ZOLVAN_DM_CODE(DRIVER_DATA_STATUS, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_STATUS_DETAILS, Text),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_ID, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_LANE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_ODOMETER, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_LANE_ANGLE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_LATERAL_POSITION, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_VELOCITY, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_ACCELERATION, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_LENGTH, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_WIDTH, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_WEIGHT, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_MAX_ACCELERATION, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_TURNING_INDICATOR, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_CATEGORY, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_PREFERRED_REL_LANE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_USE_PREFERRED_LANE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_DESIRED_VELOCITY, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_X_COORDINATE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_Y_COORDINATE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_TYPE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_COLOR, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_CURRENT_LINK, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_NEXT_LINKS, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_ACTIVE_LANE_CHANGE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_REL_TARGET_LANE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_DESTINATION_LINK, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_Z_COORDINATE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_HEIGHT, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_ID, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_LANE_ANGLE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_LATERAL_POSITION, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_DISTANCE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_REL_VELOCITY, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_ACCELERATION, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_LENGTH, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_WIDTH, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_WEIGHT, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_TURNING_INDICATOR, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_CATEGORY, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_NVEH_LANE_CHANGE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_NO_OF_LANES, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_LANE_WIDTH, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_LANE_END_DISTANCE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_RADIUS, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_MIN_RADIUS, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_DIST_TO_MIN_RADIUS, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_SLOPE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_SLOPE_AHEAD, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_SIGNAL_DISTANCE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_SIGNAL_STATE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_SIGNAL_STATE_START, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_SPEED_LIMIT_DISTANCE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_SPEED_LIMIT_VALUE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_WANTS_SUGGESTION, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_DESIRED_ACCELERATION, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_DESIRED_LANE_ANGLE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_ACTIVE_LANE_CHANGE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_REL_TARGET_LANE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_SIMPLE_LANECHANGE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_LEAVES_NETWORK, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_REAR_X_COORDINATE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_REAR_Y_COORDINATE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_USES_PEDESTRIAN_POLYGONS, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_REAR_Z_COORDINATE, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_LINK_SEGMENT_UP_RIGHT_X, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_LINK_SEGMENT_UP_RIGHT_Y, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_LINK_SEGMENT_UP_LEFT_X, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_LINK_SEGMENT_UP_LEFT_Y, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_LINK_SEGMENT_DOWN_RIGHT_X, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_LINK_SEGMENT_DOWN_RIGHT_Y, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_LINK_SEGMENT_DOWN_LEFT_X, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_LINK_SEGMENT_DOWN_LEFT_Y, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_SIGNAL_HEAD_POS_RIGHT_X, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_SIGNAL_HEAD_POS_RIGHT_Y, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_SIGNAL_HEAD_POS_LEFT_X, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_SIGNAL_HEAD_POS_LEFT_Y, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_POLYGON_VERTEX_X, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_POLYGON_VERTEX_Y, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_POLYGON_VERTEX_Z, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_POLYGON_IS_SOURCE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_POLYGON_IS_INTERMEDIATE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_POLYGON_IS_DESTINATION, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_POLYGON_IS_OBSTACLE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_POLYGON_NAME, Text),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_ORIGIN_POLYGON, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_NEXTMOST_DESTINATION_POLYGONS, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_IDLE_TIME_AT_NEXTMOST_DESTINATION_POLYGONS, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_POLYGON_CUT_START_VERTEX, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_POLYGON_CUT_END_VERTEX, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_VEH_BARRIER_STATE, Integer),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_TEMPORARY_OBSTACLE_VERTEX_X, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_TEMPORARY_OBSTACLE_VERTEX_Y, Double),
    ZOLVAN_DM_CODE(DRIVER_DATA_PEDESTRIAN_TEMPORARY_OBSTACLE_VERTEX_Z, Double),
};

// Kept apart from the data codes, so a command number is never looked up among them. The same
// binary search runs here, so these rows must ascend too.
constexpr CodeRow kCommands[] = {
    ZOLVAN_DM_CODE(DRIVER_COMMAND_INIT, Command),
    ZOLVAN_DM_CODE(DRIVER_COMMAND_CREATE_DRIVER, Command),
    ZOLVAN_DM_CODE(DRIVER_COMMAND_KILL_DRIVER, Command),
    ZOLVAN_DM_CODE(DRIVER_COMMAND_MOVE_DRIVER, Command),
};

#undef ZOLVAN_DM_CODE

// Deduces the table's length from the array itself, so adding a row needs no count to be changed.
// The pointer returned leads into a constant table and stays valid for the whole run; the caller
// must not free it.
template <std::size_t N>
const DriverModelCodeInfo* findIn(const CodeRow (&rows)[N], int32_t code) {
  const auto* it = std::lower_bound(std::begin(rows), std::end(rows), code,
                                    [](const CodeRow& row, int32_t c) { return row.code < c; });
  // The search stops at the first row whose code is not smaller, which for a missing code is the
  // next larger one or the end. The end test comes first, because the end must not be
  // dereferenced.
  return it != std::end(rows) && it->code == code ? &it->info : nullptr;
}

constexpr char kTemporaryNamePrefix[] = "ZDM";
constexpr char kMkstempPattern[] = "XXXXXX";
constexpr std::size_t kTimeStampCapacity = 32;  // characters, "yy;mm;dd;HH;MM;SS" and the terminator

// Local date and time as "%y;%m;%d;%H;%M;%S".
std::string timeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills a buffer owned by this call. Plain localtime returns storage shared by all threads,
  // which parallel log calls could overwrite.
  localtime_r(&now, &local);
  std::array<char, kTimeStampCapacity> text{};
  // The length excludes the terminator: the six two-digit fields and five separators make 17
  // characters, well within the buffer.
  const std::size_t length = std::strftime(text.data(), text.size(), "%y;%m;%d;%H;%M;%S", &local);
  return std::string(text.data(), length);
}

// The line up to the value: time, kind, code, and for a known code its name.
std::ostringstream lineStart(const char* call, int32_t code) {
  std::ostringstream line;
  // A new stream takes the global locale, which may write a decimal comma or group digits. The
  // classic locale keeps 13.8889 and 1000 in that form whatever the program has set.
  line.imbue(std::locale::classic());
  line << timeStamp() << ';' << call << ';' << code << ';';
  return line;
}

void writeValue(std::ostringstream& line, int32_t type, int32_t index1, int32_t index2, int32_t longValue,
                double doubleValue, const char* stringValue) {
  const DriverModelCodeInfo* info = FindDriverModelDataCode(type);
  line << (info != nullptr ? info->name : "UNKNOWN") << ';' << index1 << ';' << index2 << ';';
  // An unknown code has no kind: all three slots are shown.
  const Kind kind = info != nullptr ? info->kind : Kind::Command;
  // The kind letter tells a reader which slot follows. For a velocity set to 13.888889 with both
  // indices 0, the part added here and above is "DRIVER_DATA_VEH_VELOCITY;0;0;d;13.8889".
  switch (kind) {
    case Kind::Integer:
      line << "l;" << longValue;
      break;
    case Kind::Double:
      // The stream's default precision of 6 significant digits applies, so 1234567.0 appears as
      // 1.23457e+06.
      line << "d;" << doubleValue;
      break;
    case Kind::Text:
      // Streaming a null character pointer is undefined, so a null text is written as an empty
      // one.
      line << "s;" << (stringValue != nullptr ? stringValue : "");
      break;
    case Kind::Command:
      line << "l;" << longValue << ";d;" << doubleValue << ";s;" << (stringValue != nullptr ? stringValue : "");
      break;
  }
}

}  // namespace

const DriverModelCodeInfo* FindDriverModelDataCode(int32_t code) { return findIn(kDataCodes, code); }
const DriverModelCodeInfo* FindDriverModelCommand(int32_t number) { return findIn(kCommands, number); }

}  // namespace zolvan::kernel

CDriverModelLogger::CDriverModelLogger(const std::filesystem::path& fileName) {
  if (fileName.empty()) {
    const std::filesystem::path folder(ZUtils::GetTempDirectory());
    // Must be a modifiable string: mkstemp replaces the six X characters in place, and afterwards
    // it holds the name of the file really created.
    std::string pattern = (folder / (std::string(zolvan::kernel::kTemporaryNamePrefix) +
                                     zolvan::kernel::kMkstempPattern))
                              .string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) throw ZUtils::CZFileNameException();
    // Wraps the open descriptor instead of opening the name again, so the stream writes to exactly
    // the file just created. From here on, closing the stream closes the descriptor too.
    file_ = fdopen(descriptor, "w");
    if (file_ == nullptr) {
      // When fdopen fails the descriptor is still open and no stream owns it. The destructor does
      // not run for a constructor that throws, so it is closed here.
      close(descriptor);
      throw ZUtils::CZFileNameException();
    }
    fileName_ = pattern;
  } else {
    file_ = std::fopen(fileName.c_str(), "w");
    if (file_ == nullptr) throw ZUtils::CZFileNameException();
    fileName_ = fileName;
  }
}

CDriverModelLogger::~CDriverModelLogger() {
  if (file_ != nullptr) std::fclose(file_);
}

// The lock spans text, line break and flush: stdio guards each call alone, but not the sequence.
// Flushing after each line hands it to the system at once, so if the library crashes the process,
// the call logged just before it is still in the file.
void CDriverModelLogger::writeLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

// The line, with its time, is complete before the lock is taken, which keeps the locked part
// short. Lines from different threads therefore stand in the order they got the lock.
void CDriverModelLogger::LogSetValue(int32_t type, int32_t index1, int32_t index2, int32_t longValue,
                                     double doubleValue, const char* stringValue) {
  std::ostringstream line = zolvan::kernel::lineStart("Set", type);
  zolvan::kernel::writeValue(line, type, index1, index2, longValue, doubleValue, stringValue);
  writeLine(line.str());
}

// All non-null pointers are read, whatever the code's kind, so each must point to a readable
// value. The text has two levels: a null outer pointer is caught here, a null text behind it in
// writeValue.
void CDriverModelLogger::LogGetValue(int32_t type, int32_t index1, int32_t index2, const int32_t* longValue,
                                     const double* doubleValue, const char* const* stringValue) {
  std::ostringstream line = zolvan::kernel::lineStart("Get", type);
  zolvan::kernel::writeValue(line, type, index1, index2, longValue != nullptr ? *longValue : 0,
                             doubleValue != nullptr ? *doubleValue : 0.0,
                             stringValue != nullptr ? *stringValue : nullptr);
  writeLine(line.str());
}

// A command carries no indices or values, so its line ends with the name. An unlisted number is
// still logged, as "UNKNOWN" after the number.
void CDriverModelLogger::LogCommand(int32_t number) {
  std::ostringstream line = zolvan::kernel::lineStart("Cmd", number);
  const zolvan::kernel::DriverModelCodeInfo* info = zolvan::kernel::FindDriverModelCommand(number);
  line << (info != nullptr ? info->name : "UNKNOWN");
  writeLine(line.str());
}
