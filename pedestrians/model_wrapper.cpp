/*
 * Gives one pedestrian-model instance its own loaded copy of the external model library and turns
 * member calls into calls of that library's entry points. CreatePedestrianModel finds the library
 * file, copies it to a temporary name and has Load resolve the entry points into exports_; Unload
 * closes the library and deletes the copy. Calls into the entry points run through guarded(), so a
 * missing entry point or an exception inside the library comes back as 0, the same answer as a
 * refusal. Much of the data goes out as code/value pairs for the pedestrian selected last, so the
 * pedestrian must be selected before its values are written, fetched or used by a command. The
 * higher-level methods chain such calls, stop at the first failure, log it and report it to the
 * caller.
 */
#include "pedestrians/model_wrapper.h"

#include "core/message_log.h"
#include "kernel/step/clock.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/ramp_sim_data.h"
#include "pedestrians/rolling_sim_data.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/area_behavior_type.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/walking_behavior.h"
#include "platform/os/library_call.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace zolvan::pedestrians {
namespace {

// Shared by every instance in the process and atomic because instances are set up in parallel
// tasks; two tasks can't draw the same number.
std::atomic<int32_t> gTemporaryCounter{0};
std::mutex gLibraryPathMutex;
// Path set from outside, read and written under gLibraryPathMutex. Empty means that none is set
// and the default places are searched.
std::wstring gLibraryPath;

// Put in front of the message's own text, which may hold format fields, so this prefix must stay
// free of percent signs.
constexpr const wchar_t* kCommError = L"An error occurred in communication with the external pedestrian model DLL:\n";

std::wstring systemText(const std::string& text) { return ZUtils::Utf8ToWide(text); }

// A call into the model library; a crash inside it is reported with the
// library's name.
template <class F>
int32_t guarded(const ZOs::DynamicLibrary& library, F&& f) {
  // Must be a named object: it has to live until f has returned, and an unnamed temporary would be
  // gone before the call.
  const ZOs::LibraryCallScope call(library.Path().c_str(), "pedestrian model entry points");
  try {
    return f();
  } catch (...) {
    // An exception leaving the library ends here and becomes 0, which callers read as failure or
    // "no". The caller can't tell it from a refusal by the model itself.
    return 0;
  }
}

// The order is binding: Load stores the symbol of entry i in found[i] and casts it by that index
// to a function type. Moving a name without moving its index there would call a function through
// the wrong signature. A new name also needs the count 16 in Load raised and, if it goes among the
// first eight, kNamedWithPath.
const char* const kRequired[] = {
    "PedestrianModelSetValue",
    "PedestrianModelGetValue",
    "PedestrianModelExecuteCommand",
    "PedestrianModelGetQueuedPedestrians",
    "PedestrianModelGetNewlyQueuedPedestrians",
    "PedestrianModelGetNoMoreQueuedPedestrians",
    "PedestrianModelGetNewlyFirstInTheQueue",
    "PedestrianModelDoErasePedestrian",
    "PedestrianModelGetDistanceAndDirection",
    "PedestrianModelMovePedestrianByOffset",
    "PedestrianModelAddWalls",
    "PedestrianModelAddWalkingBehavior",
    "PedestrianModelSendRouteParameters",
    "PedestrianModelAddArea",
    "PedestrianModelAddQueuingArea",
    "PedestrianModelGetIsPedestrianInQueue",
};
// The first eight are essential for any instance and name the file; the
// others are reported by their name alone.
constexpr int kNamedWithPath = 8;

}  // namespace

// Builds folder/name_pid_n.extension with the process number in hexadecimal: process 6699 asking
// for "ZPD" and "so" gets ZPD_1a2b_1.so first, then ZPD_1a2b_2.so. The process number keeps
// concurrent processes apart, the counter keeps calls within one process apart. No file is created
// here; the caller does that.
std::wstring MakeUniqueTemporaryFileName(const std::wstring& name, const std::wstring& extension) {
  const std::wstring folder = ZUtils::GetTempDirectory();
  wchar_t pid[32];
  std::swprintf(pid, 32, L"%x", static_cast<unsigned>(getpid()));
  for (;;) {
    const int32_t n = ++gTemporaryCounter;
    std::wstring path = (fs::path(folder) / (name + L"_" + pid + L"_" + std::to_wstring(n) + L"." + extension)).wstring();
    // A file left behind by an earlier process with the same number can still hold the name; the
    // loop then goes on to the next counter value.
    if (!ZUtils::FileExists(path)) return path;
  }
}

// Every instance needs a file of its own, since loading the same file twice in one process yields
// the same library with the same static data, and the instances would share one model state. On
// failure errorText holds the system's message and copy still holds the name that was tried.
bool MakeTemporaryModelCopy(const std::wstring& source, std::wstring& copy, std::wstring& errorText) {
  copy = MakeUniqueTemporaryFileName(L"ZPD", L"so");
  std::error_code error;
  // The overload with an error code reports file errors through it instead of throwing, so a
  // missing source file arrives in the branch below.
  fs::copy_file(fs::path(source), fs::path(copy), fs::copy_options::overwrite_existing, error);
  if (error) {
    errorText = systemText(error.message());
    // A copy that broke off half way is of no use to anyone.
    std::error_code ignored;
    // A second error code is used so that a failed removal can't replace the reason for the failed
    // copy.
    fs::remove(fs::path(copy), ignored);
    return false;
  }
  errorText.clear();
  return true;
}

// Order of precedence: the path set from outside, then the modules folder beside the program, then
// the one a level higher. The path set from outside is returned without a check that it exists.
std::wstring GetPedestrianModelLibraryPath() {
  {
    // The lock covers just the shared string and is released before the file system is asked.
    std::lock_guard lock(gLibraryPathMutex);
    if (!gLibraryPath.empty()) return gLibraryPath;
  }
  const fs::path program = ZUtils::GetExecutableDirectory();
  const fs::path beside = program / "modules" / kPedestrianModelLibraryName;
  if (fs::exists(beside)) return beside.wstring();
  const fs::path buildTree = program.parent_path() / "modules" / kPedestrianModelLibraryName;
  if (fs::exists(buildTree)) return buildTree.wstring();
  // Neither place has the file. The first one is returned all the same, so that the copy step
  // fails and the failure is logged there.
  return beside.wstring();
}

// Affects instances created afterwards; those already loaded keep their copy. An empty path brings
// back the search in the default places.
void SetPedestrianModelLibraryPath(const std::wstring& path) {
  std::lock_guard lock(gLibraryPathMutex);
  gLibraryPath = path;
}

// Returns null when the copy or the load fails, and the reason is then already logged. On success
// the wrapper owns the temporary file and deletes it when it unloads.
std::unique_ptr<CPedestrianModelWrapper> CreatePedestrianModel() {
  std::wstring copy, errorText;
  if (!MakeTemporaryModelCopy(GetPedestrianModelLibraryPath(), copy, errorText)) {
    LogError(L"Error while making temporary copy of pedestrian model dll.\nWindows error message: %s", errorText);
    return nullptr;
  }
  auto wrapper = std::make_unique<CPedestrianModelWrapper>();
  if (!wrapper->Load(copy)) {
    // The wrapper deletes only a copy it holds; this one it never took.
    std::error_code ignored;
    fs::remove(fs::path(copy), ignored);
    return nullptr;
  }
  return wrapper;
}

// Closes the library and deletes its temporary copy, so pointers obtained from the library must
// not be used after this.
CPedestrianModelWrapper::~CPedestrianModelWrapper() { Unload(); }

// Takes over the file at path on success: Unload will delete it, so path has to be a temporary
// copy and not the installed library. On failure the file stays with the caller.
bool CPedestrianModelWrapper::Load(const std::wstring& path) {
  // An instance loaded earlier goes first, together with its file; otherwise its path would be
  // overwritten below and its copy left on the disk.
  Unload();
  if (!library_.Open(fs::path(path))) {
    LogError(L"Loading Pedestrian movement dll '%s' failed. Windows error message: %s", path,
             systemText(library_.ErrorText()));
    return false;
  }
  void* found[16] = {};
  // The first missing name ends the load, so at most one missing method is reported per attempt.
  // The exports_ table is filled after the loop, when all sixteen symbols are known to exist.
  for (int i = 0; i < 16; ++i) {
    found[i] = library_.Symbol(kRequired[i]);
    if (found[i]) continue;
    const std::wstring name = ZUtils::Utf8ToWide(kRequired[i]);
    if (i < kNamedWithPath)
      LogError(L"Loading Pedestrian movement dll '%s' failed: Method \"" + name + L"\" not found.", path);
    else
      ::LogError(L"Loading Pedestrian movement dll: Method \"" + name +
                 L"\" not found, it will not be accessible by Zolvan.");
    // Closed here while libraryFile_ is still empty, so the later Unload in the destructor finds
    // nothing open and does not touch the caller's file.
    library_.Close();
    return false;
  }
  exports_.setValue = reinterpret_cast<PedestrianModelSetValueFn>(found[0]);
  exports_.getValue = reinterpret_cast<PedestrianModelGetValueFn>(found[1]);
  exports_.executeCommand = reinterpret_cast<PedestrianModelExecuteCommandFn>(found[2]);
  exports_.getQueued = reinterpret_cast<PedestrianModelGetQueuedPedestriansFn>(found[3]);
  exports_.getNewlyQueued = reinterpret_cast<PedestrianModelGetNewlyQueuedPedestriansFn>(found[4]);
  exports_.getNoMoreQueued = reinterpret_cast<PedestrianModelGetNoMoreQueuedPedestriansFn>(found[5]);
  exports_.getNewlyFirst = reinterpret_cast<PedestrianModelGetNewlyFirstInTheQueueFn>(found[6]);
  exports_.doErase = reinterpret_cast<PedestrianModelDoErasePedestrianFn>(found[7]);
  exports_.getDistance = reinterpret_cast<PedestrianModelGetDistanceAndDirectionFn>(found[8]);
  exports_.moveByOffset = reinterpret_cast<PedestrianModelMovePedestrianByOffsetFn>(found[9]);
  exports_.addWalls = reinterpret_cast<PedestrianModelAddWallsFn>(found[10]);
  exports_.addWalkingBehavior = reinterpret_cast<PedestrianModelAddWalkingBehaviorFn>(found[11]);
  exports_.sendRoute = reinterpret_cast<PedestrianModelSendRouteParametersFn>(found[12]);
  exports_.addArea = reinterpret_cast<PedestrianModelAddAreaFn>(found[13]);
  exports_.addQueuingArea = reinterpret_cast<PedestrianModelAddQueuingAreaFn>(found[14]);
  exports_.isInQueue = reinterpret_cast<PedestrianModelGetIsPedestrianInQueueFn>(found[15]);
  // From here on the entry points are optional. A library without them still loads, the pointer
  // stays null, and the matching method answers 0 or false.
  exports_.getDynamicPotential =
      reinterpret_cast<PedestrianModelGetDynamicPotentialFn>(library_.Symbol("PedestrianModelGetDynamicPotential"));
  exports_.getPotentialGrid =
      reinterpret_cast<PedestrianModelGetPotentialGridFn>(library_.Symbol("PedestrianModelGetPotentialGrid"));
  exports_.getStates =
      reinterpret_cast<PedestrianModelGetPedestrianStatesFn>(library_.Symbol("PedestrianModelGetPedestrianStates"));
  // Set last: from this point the wrapper owns the file, and Unload will remove it.
  libraryFile_ = path;
  return true;
}

// Does nothing when no library is open, so it can be called repeatedly and from the destructor
// after a failed Load.
void CPedestrianModelWrapper::Unload() {
  if (!library_.IsOpen()) return;
  library_.Close();
  // The pointers lead into the library that has just been closed. Resetting them makes later calls
  // take the "no entry point" way out instead of jumping into unmapped code.
  exports_ = Exports{};
  std::error_code ignored;
  fs::remove(fs::path(libraryFile_), ignored);
  libraryFile_.clear();
}

// Sends one value under a code. The meaning of the two indexes and which of the integer, real and
// text values counts depend on the code; callers pass 0 or null for the rest. The library's second
// argument is always 0 here. Returns 0 on failure.
int32_t CPedestrianModelWrapper::SetValue(int32_t code, int32_t index1, int32_t index2, int32_t intValue,
                                          double realValue, const char* text) {
  if (!exports_.setValue) return 0;
  return guarded(library_, [&] { return exports_.setValue(code, 0, index1, index2, intValue, realValue, text); });
}

// Counterpart of SetValue: the caller passes a pointer for the kind of value the code yields and
// null for the others. The outs may be unset when 0 is returned, so check the result before using
// them.
int32_t CPedestrianModelWrapper::GetValue(int32_t code, int32_t index1, int32_t index2, int32_t* intValue,
                                          double* realValue, const char** text) {
  if (!exports_.getValue) return 0;
  return guarded(library_, [&] { return exports_.getValue(code, 0, index1, index2, intValue, realValue, text); });
}

// Carries no pedestrian number, so a command such as create or fetch concerns the pedestrian
// selected before it.
int32_t CPedestrianModelWrapper::ExecuteCommand(int32_t command, int32_t argument) {
  if (!exports_.executeCommand) return 0;
  return guarded(library_, [&] { return exports_.executeCommand(command, argument); });
}

int32_t CPedestrianModelWrapper::DoErasePedestrian(const CPedestrianSimData& pedestrian, int32_t flag) {
  return DoErasePedestrian(pedestrian.GetNumber(), flag);
}

int32_t CPedestrianModelWrapper::DoErasePedestrian(uint32_t number, int32_t flag) {
  if (!exports_.doErase) return 0;
  return guarded(library_, [&] { return exports_.doErase(static_cast<int32_t>(number), flag); });
}

int32_t CPedestrianModelWrapper::GetDistanceAndDirection(uint32_t number, float& distance, double& x, double& y) {
  // Zeroed before the check, so the caller finds defined values even when the library has no
  // answer.
  distance = 0.0f;
  x = y = 0.0;
  if (!exports_.getDistance) return 0;
  return guarded(library_, [&] { return exports_.getDistance(static_cast<int32_t>(number), &distance, &x, &y); });
}

int32_t CPedestrianModelWrapper::MovePedestrianByOffset(uint32_t number, double dx, double dy) {
  if (!exports_.moveByOffset) return 0;
  return guarded(library_, [&] { return exports_.moveByOffset(static_cast<int32_t>(number), dx, dy); });
}

// The library hands back a pointer to an array rather than filling one of the caller's. Without an
// entry point both outs keep what the caller put there, so test the result first. The two methods
// below follow the same pattern.
int32_t CPedestrianModelWrapper::GetQueuedPedestrians(int32_t area, const int32_t** pedestrians, int32_t* count) {
  if (!exports_.getQueued) return 0;
  return guarded(library_, [&] { return exports_.getQueued(area, pedestrians, count); });
}

int32_t CPedestrianModelWrapper::GetNewlyQueuedPedestrians(int32_t area, const int32_t** pedestrians,
                                                           uint32_t* count) {
  if (!exports_.getNewlyQueued) return 0;
  return guarded(library_, [&] { return exports_.getNewlyQueued(area, pedestrians, count); });
}

int32_t CPedestrianModelWrapper::GetNoMoreQueuedPedestrians(int32_t area, const int32_t** pedestrians,
                                                            uint32_t* count) {
  if (!exports_.getNoMoreQueued) return 0;
  return guarded(library_, [&] { return exports_.getNoMoreQueued(area, pedestrians, count); });
}

int32_t CPedestrianModelWrapper::GetNewlyFirstInTheQueue(int32_t area, int32_t* pedestrian) {
  if (!exports_.getNewlyFirst) return 0;
  return guarded(library_, [&] { return exports_.getNewlyFirst(area, pedestrian); });
}

// False covers three cases: the pedestrian is not in the queue, the entry point is missing, or the
// call threw.
bool CPedestrianModelWrapper::GetIsPedestrianInQueue(int32_t area, uint32_t number) {
  if (!exports_.isInQueue) return false;
  return guarded(library_, [&] { return exports_.isInQueue(area, static_cast<int32_t>(number)); }) != 0;
}

int32_t CPedestrianModelWrapper::GetPotentialGrid(int32_t a, int32_t b, double* r1, double* r2, double* r3,
                                                  double* r4, int32_t* i1, int32_t* i2, int32_t* i3, int32_t* i4,
                                                  int32_t* i5, int32_t* i6) {
  // Each out may be null for callers that don't need it. Those given are zeroed first, so a
  // library without this optional entry point leaves zeros and not stale values.
  for (double* r : {r1, r2, r3, r4})
    if (r) *r = 0.0;
  for (int32_t* i : {i1, i2, i3, i4, i5, i6})
    if (i) *i = 0;
  if (!exports_.getPotentialGrid) return 0;
  return guarded(library_, [&] { return exports_.getPotentialGrid(a, b, r1, r2, r3, r4, i1, i2, i3, i4, i5, i6); });
}

int32_t CPedestrianModelWrapper::GetDynamicPotential(double a, double b, int32_t c, int32_t d, double e, double f,
                                                     int32_t g, int32_t h) {
  if (!exports_.getDynamicPotential) return 0;
  return guarded(library_, [&] { return exports_.getDynamicPotential(a, b, c, d, e, f, g, h); });
}

void CPedestrianModelWrapper::AddWalls(const std::vector<PedestrianModelPoint>& walls) {
  if (!exports_.addWalls) return;
  // The sequence is begin, end and end again, pointing straight into the caller's vector without a
  // copy. It holds for the duration of the call, so the vector must not change meanwhile. An empty
  // vector gives three equal pointers, an empty range.
  const PedestrianModelPointSequence sequence{walls.data(), walls.data() + walls.size(), walls.data() + walls.size()};
  guarded(library_, [&] {
    exports_.addWalls(&sequence);
    // The entry point's result is not used; the constant is there because guarded() needs an
    // integer from the call.
    return 1;
  });
}

// The arguments are positional and mostly of the same type, so a swapped pair would compile and
// silently give the model another behaviour. Keep the order of the entry point's declaration.
int32_t CPedestrianModelWrapper::AddWalkingBehavior(const CWalkingBehavior& b) {
  if (!exports_.addWalkingBehavior) return 0;
  return guarded(library_, [&] {
    return exports_.addWalkingBehavior(static_cast<int32_t>(b.GetNo()), b.tau, b.reactToN, b.ASocIso, b.BSocIso,
                                       b.lambda, b.ASocMean, b.BSocMean, b.VD, b.noise, b.GetSidePreferenceSign());
  });
}

int32_t CPedestrianModelWrapper::SendRouteParameters(int32_t currentTarget, int32_t nextTarget, double route1,
                                                     double route2, int32_t flag, double waitingTime, double r3,
                                                     double r4, double r5, double r6) {
  if (!exports_.sendRoute) return 0;
  return guarded(library_, [&] {
    return exports_.sendRoute(currentTarget, nextTarget, route1, route2, flag, waitingTime, r3, r4, r5, r6);
  });
}

// x and y are parallel: the corner i of the polygon is (x[i], y[i]), so both must have the same
// length. Nothing here checks that.
int32_t CPedestrianModelWrapper::AddArea(int32_t area, const std::vector<double>& x, const std::vector<double>& y,
                                         double real, int32_t integer) {
  if (!exports_.addArea) return 0;
  const PedestrianModelRealSequence xs{x.data(), x.data() + x.size(), x.data() + x.size()};
  const PedestrianModelRealSequence ys{y.data(), y.data() + y.size(), y.data() + y.size()};
  return guarded(library_, [&] { return exports_.addArea(area, &xs, &ys, real, integer); });
}

int32_t CPedestrianModelWrapper::AddQueuingArea(int32_t area, const std::vector<double>& x,
                                                const std::vector<double>& y, double real, int32_t integer,
                                                const PedestrianModelPoint& start,
                                                const PedestrianModelPoint& direction,
                                                const std::map<int32_t, double>& firstValues,
                                                const std::map<int32_t, double>& secondValues) {
  if (!exports_.addQueuingArea) return 0;
  const PedestrianModelRealSequence xs{x.data(), x.data() + x.size(), x.data() + x.size()};
  const PedestrianModelRealSequence ys{y.data(), y.data() + y.size(), y.data() + y.size()};
  // Flattens a map into consecutive entries in ascending order of the key: {100: 1.5, 200: 2.0}
  // becomes (100, 1.5), (200, 2.0) with a count of 2.
  auto table = [](const std::map<int32_t, double>& values) {
    std::vector<PedestrianModelTypeValue> entries;
    for (const auto& [type, value] : values) entries.push_back({type, value});
    return entries;
  };
  // Named locals on purpose: the tables below hold bare pointers into these vectors, which
  // therefore have to outlive the call.
  const auto first = table(firstValues), second = table(secondValues);
  const PedestrianModelTypeTable t1{first.data(), static_cast<uint32_t>(first.size())};
  const PedestrianModelTypeTable t2{second.data(), static_cast<uint32_t>(second.size())};
  return guarded(library_, [&] { return exports_.addQueuingArea(area, &xs, &ys, real, integer, &start, &direction, &t1, &t2); });
}

// Makes the pedestrian the one that later calls without a number refer to. The number travels as
// the integer value, not as an index. The selection stays until another call selects someone else,
// so select again after working on a different pedestrian.
bool CPedestrianModelWrapper::SelectPedestrian(const CPedestrianSimData& pedestrian) {
  if (SetValue(PEDESTRIAN_DATA_SELECT, 0, 0, static_cast<int32_t>(pedestrian.GetNumber()), 0.0, nullptr)) return true;
  LogCritical(std::wstring(kCommError) + L"Could not set ID for pedestrian %ld in pedestrian model.",
              static_cast<long>(pedestrian.GetNumber()));
  return false;
}

// Describes the pedestrian value by value, then has the model create it. With steered true the
// model moves it and also needs desired speed, type, colour, route and walking behaviour; with
// false it just gets size, position and speed. The first step that fails is logged and ends the
// method with false, and nothing already sent is taken back.
bool CPedestrianModelWrapper::AddNewPedestrian(CPedestrianSimData& p, bool steered, double speedFactor) {
  const auto number = static_cast<int32_t>(p.GetNumber());
  // Logs a failed step and passes its outcome on, so steps can be chained with || and the ones
  // after a failure are not run.
  auto step = [&](bool ok, const wchar_t* text) {
    if (!ok) LogCritical(std::wstring(kCommError) + text);
    return ok;
  };
  auto real = [&](int32_t code, double value, const wchar_t* text) {
    return step(SetValue(code, number, 0, 0, value, nullptr) != 0, text);
  };
  // Has to come first, because the create command and the behaviour sent at the end carry no
  // pedestrian number.
  if (!step(SetValue(PEDESTRIAN_DATA_SELECT, 0, 0, number, 0.0, nullptr) != 0,
            L"Sending pedestrian ID of new pedestrian failed."))
    return false;
  if (!real(PEDESTRIAN_DATA_LENGTH, p.GetLength(), L"Sending pedestrian length of new pedestrian failed.") ||
      !real(PEDESTRIAN_DATA_WIDTH, p.GetWidth(), L"Sending pedestrian width of new pedestrian failed.") ||
      !real(PEDESTRIAN_DATA_HEIGHT, p.GetHeight(), L"Sending pedestrian height of new pedestrian failed.") ||
      !real(PEDESTRIAN_DATA_FRONT_X, p.GetFrontPoint().x, L"Sending initial X-coordinate of new pedestrian failed.") ||
      !real(PEDESTRIAN_DATA_FRONT_Y, p.GetFrontPoint().y, L"Sending initial Y-coordinate of new pedestrian failed.") ||
      !real(PEDESTRIAN_DATA_POS_X, p.GetPosition().x, L"Sending initial X-coordinate of new pedestrian failed.") ||
      !real(PEDESTRIAN_DATA_POS_Y, p.GetPosition().y, L"Sending initial Y-coordinate of new pedestrian failed.") ||
      !real(PEDESTRIAN_DATA_POS_Z, p.GetPosition().z, L"Sending initial Z-coordinate of new pedestrian failed.") ||
      !real(PEDESTRIAN_DATA_INITIAL_SPEED, p.GetPreviousSpeed(), L"Sending initial velocity of new pedestrian failed."))
    return false;
  if (steered) {
    // The factor scales the desired speed alone; the initial speed above is sent as it is. A
    // desired speed of 1.5 with a factor of 0.8 goes out as 1.5 * 0.8 * 3.6 = 4.32.
    if (!real(PEDESTRIAN_DATA_DESIRED_SPEED, p.GetDesiredSpeed() * speedFactor * 3.6,
              L"Sending desired velocity of new pedestrian failed.") ||
        !step(SetValue(PEDESTRIAN_DATA_TYPE, number, 0,
                       p.GetPedestrianType() ? static_cast<int32_t>(p.GetPedestrianType()->GetNo()) : 0, 0.0,
                       nullptr) != 0,
              L"Sending type of new pedestrian failed.") ||
        !step(SetValue(PEDESTRIAN_DATA_COLOR, number, 0, static_cast<int32_t>(p.GetColor1()), 0.0, nullptr) != 0,
              L"Sending color of new pedestrian failed.") ||
        !step(SendPedestrianRoute(p.GetNetwork(), p), L"Sending intermediate area ID of new pedestrian failed."))
      return false;
  }
  // The flag is inverted: 0 stands for a pedestrian steered by the model, 1 for one that is not.
  // It is sent before the create command, as are the values above.
  if (!step(SetValue(PEDESTRIAN_DATA_STEERING, number, 0, steered ? 0 : 1, 0.0, nullptr) != 0,
            L"Sending steering mode of new pedestrian failed.") ||
      !step(ExecuteCommand(PEDESTRIAN_COMMAND_CREATE, 0) != 0,
            L"Executing command \"create pedestrian\" failed."))
    return false;
  if (steered) {
    // Sent after creation and for the selected pedestrian. A pedestrian without a walking
    // behaviour skips this and still counts as added. If the sending fails, the result is false
    // although the create command has already succeeded.
    if (const CWalkingBehavior* behavior = p.GetElementWalkingBehavior()) {
      if (!SetValue(PEDESTRIAN_DATA_BEHAVIOR, 0, 0, static_cast<int32_t>(behavior->GetNo()), 0.0, nullptr)) {
        LogCritical(L"An error occurred in communication with the external pedestrian model DLL: Sending the walking "
                    L"behavior %s of pedestrian %lu failed.",
                    ZUtils::Utf8ToWide(behavior->GetDisplayText()), static_cast<unsigned long>(p.GetNumber()));
        return false;
      }
    }
  }
  return true;
}

// Translates a route vertex into the area number the model knows. Returns 0 when there is no route
// handler or no such vertex; objectType is then 0 too, otherwise it is the type number of the
// vertex's object.
uint32_t CPedestrianModelWrapper::GetRouteTargetAreaNumber(const CPedestrianSimData& pedestrian, uint32_t vertex,
                                                           int32_t& objectType) {
  objectType = 0;
  const CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(pedestrian.GetNetwork());
  const PedRouteLocation* v = routes ? routes->GetVertex(vertex) : nullptr;
  if (!v) return 0;
  objectType = v->object.GetTypeNumber();
  if (const auto* ramp = v->object.Get<CPedestrianRamp>()) {
    const CPedestrianRampSimData* record = ramp->GetSimDataAs<CPedestrianRampSimData>();
    // Split halves matter on ramps that have rolling data and a standing side. Other ramps fall
    // through to the vertex's own area number.
    if (record && record->GetRollingSimData() && ramp->sideMode != RampSideNone) {
      int32_t mode = ramp->sideMode;
      // The side mode names the side for standing, so those who walk get the opposite half: on a
      // stand-left ramp a walking pedestrian is sent to the stand-right half, a standing one keeps
      // the left.
      if (record->GetRollingSimData()->IsPedestrianWalking(pedestrian))
        mode = mode == RampSideStandLeft ? RampSideStandRight : RampSideStandLeft;
      return record->GetHalfAreaNumber(v->areaNumber, v->kind, mode, ramp->IsMovementDirectionReverse());
    }
  }
  return v->areaNumber;
}

// Sends the current and the next target area, each 0 if there is none, plus an exact point if one
// applies. A transit door target replaces the route path altogether. The path is read from its
// front: path[0] is the current target, path[1] the next.
bool CPedestrianModelWrapper::SendPedestrianRoute(CNetwork& network, CPedestrianSimData& p) {
  // Without a point of its own a pedestrian walks to the nearest part of
  // its target; route reals 1 and 2 then carry nothing.
  double route1 = 0.0, route2 = 0.0;
  int32_t flag = 0;
  int32_t current = 0, next = 0;
  // The check must precede the access, since doorTarget is dereferenced without a further test.
  // Its two elements are the current and the next area.
  if (p.HasPTDoorTarget()) {
    current = static_cast<int32_t>((*p.EnsurePTState().doorTarget)[0]);
    next = static_cast<int32_t>((*p.EnsurePTState().doorTarget)[1]);
  } else {
    int32_t type = 0;
    const auto& path = p.GetPath();
    if (!path.empty()) current = static_cast<int32_t>(GetRouteTargetAreaNumber(p, path[0], type));
    if (path.size() > 1) next = static_cast<int32_t>(GetRouteTargetAreaNumber(p, path[1], type));
    if (const CPedestrianRouteLocation* location = p.GetFrontRouteLocation()) {
      // A point is passed on just when it lies in the next target area. With next = 12, a point
      // location (3.5, 7.0) in area 12 gives route1 = 3.5, route2 = 7.0, flag = 1; the same point
      // in area 15 leaves all three at 0.
      const bool onNext = (location->area && static_cast<int32_t>(location->area->GetNo()) == next);
      if (onNext && location->mode == RouteLocationPoint) {
        route1 = location->x;
        route2 = location->y;
        flag = 1;
      }
    }
  }
  if (SendRouteParameters(current, next, route1, route2, flag, p.GetWaitingTimeAtNextArea(), 0.0, 0.0, 0.0, 0.0))
    return true;
  LogCritical(std::wstring(kCommError) + L"Sending route information failed.");
  return false;
}

// Reads the selected pedestrian's state after a step: the fetch command first, then the single
// values. Select the pedestrian beforehand, since the command names none. When it returns false, s
// may be partly filled and must not be used.
bool CPedestrianModelWrapper::FetchPedestrianState(const CPedestrianSimData& p, PedestrianState& s) {
  const auto number = static_cast<int32_t>(p.GetNumber());
  const double now = run::SimulationSecond();
  if (!ExecuteCommand(PEDESTRIAN_COMMAND_FETCH, 0)) {
    LogCritical(std::wstring(kCommError) + L"Could not retrieve %s from pedestrian model for pedestrian %ld; SimTime %.2lf",
                std::wstring(L"the result of command \"fetch\""), static_cast<long>(number), now);
    return false;
  }
  struct Read {
    int32_t code;
    double* real;
    int32_t* integer;
    const wchar_t* what;
  };
  // Each row sets one of the two pointers and leaves the other null, which tells GetValue whether
  // a real or an integer is wanted. The last column completes the error message.
  const Read reads[] = {
      {PEDESTRIAN_DATA_POS_X, &s.x, nullptr, L"pedestrians x coordinate"},
      {PEDESTRIAN_DATA_POS_Y, &s.y, nullptr, L"pedestrians y coordinate"},
      {PEDESTRIAN_DATA_POS_Z, &s.z, nullptr, L"pedestrians z coordinate"},
      {PEDESTRIAN_DATA_ORIENT_X, &s.orientX, nullptr, L"pedestrians x orientation"},
      {PEDESTRIAN_DATA_ORIENT_Y, &s.orientY, nullptr, L"pedestrians y orientation"},
      {PEDESTRIAN_DATA_ORIENT_Z, &s.orientZ, nullptr, L"pedestrians z orientation"},
      {PEDESTRIAN_DATA_LEAVES, nullptr, &s.leaves, L"whether pedestrian leaves network"},
      {PEDESTRIAN_DATA_IN_QUEUE, nullptr, &s.inQueue, L"whether pedestrian is in a queue"},
      {PEDESTRIAN_DATA_LOCKED, nullptr, &s.locked, L"whether pedestrian is locked"},
  };
  for (const Read& r : reads) {
    if (!GetValue(r.code, number, 0, r.integer, r.real, nullptr)) {
      LogCritical(std::wstring(kCommError) +
                      L"Could not retrieve %s from pedestrian model for pedestrian %ld; SimTime %.2lf",
                  std::wstring(r.what), static_cast<long>(number), now);
      return false;
    }
  }
  // A model that answers with no number is as broken as one that fails.
  for (double v : {s.x, s.y, s.z, s.orientX, s.orientY, s.orientZ})
    if (!std::isfinite(v)) {
      LogCritical(std::wstring(kCommError) +
                      L"Could not retrieve %s from pedestrian model for pedestrian %ld; SimTime %.2lf",
                  std::wstring(L"a finite position or orientation"), static_cast<long>(number), now);
      return false;
    }
  return true;
}

// Reads many pedestrians in one call, in place of a fetch and nine reads for each. Both arrays
// need count entries. False means that the library lacks this optional entry point or that the
// call failed.
bool CPedestrianModelWrapper::GetPedestrianStates(const int32_t* numbers, uint32_t count,
                                                  PedestrianModelPedestrianState* states) {
  if (!exports_.getStates) return false;
  return guarded(library_, [&] { return exports_.getStates(numbers, count, states); }) != 0;
}

// Turns one entry of the bulk answer into a reading. The reading is reset first and filled after
// the checks, so on false it is empty and not half filled. The z values must be finite as well,
// although they are not carried over.
bool CPedestrianModelWrapper::ReadingFromState(const PedestrianModelPedestrianState& s, ModelReading& reading) {
  reading = ModelReading{};
  // Compared with exactly 1: any other value, not just 0, counts as a pedestrian the model does
  // not know.
  if (s.known != 1) return false;
  // A model that answers with no number is as broken as one that fails.
  for (double v : {s.x, s.y, s.z, s.orientX, s.orientY, s.orientZ})
    if (!std::isfinite(v)) return false;
  reading.stateRead = true;
  reading.x = s.x;
  reading.y = s.y;
  reading.orientX = s.orientX;
  reading.orientY = s.orientY;
  reading.leaves = s.leaves != 0;
  reading.inQueue = s.inQueue;
  reading.locked = s.locked != 0;
  reading.colorRead = true;
  reading.color = s.color;
  return true;
}

// Asks the model once more for this one pedestrian just to choose the message: if the model knows
// it, the values must have been unusable, otherwise the fetch itself is reported as failed.
void CPedestrianModelWrapper::ReportStateFailure(const CPedestrianSimData& p) {
  const auto number = static_cast<int32_t>(p.GetNumber());
  PedestrianModelPedestrianState state{};
  const bool answered = GetPedestrianStates(&number, 1, &state);
  const bool known = answered && state.known == 1;
  LogCritical(std::wstring(kCommError) + L"Could not retrieve %s from pedestrian model for pedestrian %ld; SimTime %.2lf",
              std::wstring(known ? L"a finite position or orientation" : L"the result of command \"fetch\""),
              static_cast<long>(number), run::SimulationSecond());
}

// Tells the model where a pedestrian is and how fast it moves. The indexes are 0, so the values go
// to the selected pedestrian; p serves for the message alone. The z coordinate is sent as 0. The
// first refusal ends the method, and values sent before it stay sent.
bool CPedestrianModelWrapper::SendPedestrianMovement(const CPedestrianSimData& p, double x, double y, double speed) {
  const double now = run::SimulationSecond();
  struct Write {
    int32_t code;
    double value;
    const wchar_t* what;
  };
  const Write writes[] = {{PEDESTRIAN_DATA_POS_X, x, L"pedestrians front x coordinate"},
                          {PEDESTRIAN_DATA_POS_Y, y, L"pedestrians front y coordinate"},
                          {PEDESTRIAN_DATA_POS_Z, 0.0, L"pedestrians front z coordinate"},
                          {PEDESTRIAN_DATA_SPEED, speed, L"pedestrians current velocity"}};
  for (const Write& w : writes)
    if (!SetValue(w.code, 0, 0, 0, w.value, nullptr)) {
      LogCritical(std::wstring(kCommError) + L"Could not set %s in pedestrian model for pedestrian %ld; SimTime %.2lf",
                  std::wstring(w.what), static_cast<long>(p.GetNumber()), now);
      return false;
    }
  return true;
}

double CPedestrianModelWrapper::GetRemainingWaitingTime(const CPedestrianSimData& p) {
  if (p.IsOnRampPart()) return DBL_MAX;
  if (!SetValue(PEDESTRIAN_DATA_SELECT, 0, 0, static_cast<int32_t>(p.GetNumber()), 0.0, nullptr)) {
    LogCritical(std::wstring(kCommError) + L"Sending pedestrian ID of pedestrian %lu failed.",
                static_cast<unsigned long>(p.GetNumber()));
    return DBL_MAX;
  }
  double seconds = 0.0;
  if (!GetValue(PEDESTRIAN_DATA_WAITING_TIME, 0, 0, nullptr, &seconds, nullptr)) {
    LogCritical(std::wstring(kCommError) + L"Request for remaining waiting time for pedestrian %lu failed.",
                static_cast<unsigned long>(p.GetNumber()));
    return DBL_MAX;
  }
  // No number, or less than no time, is no answer either.
  if (!std::isfinite(seconds) || seconds < 0.0) {
    LogCritical(std::wstring(kCommError) +
                    L"Could not retrieve %s from pedestrian model for pedestrian %ld; SimTime %.2lf",
                std::wstring(L"a finite remaining waiting time of at least 0 s"), static_cast<long>(p.GetNumber()),
                run::SimulationSecond());
    return DBL_MAX;
  }
  return seconds;
}

// False without a message means that the pedestrian is on a ramp part, where no waiting time is
// set; the other failures are logged. Like the reading method, it changes the model's selected
// pedestrian.
bool CPedestrianModelWrapper::SetRemainingWaitingTime(const CPedestrianSimData& p, double seconds) {
  if (p.IsOnRampPart()) return false;
  if (!SetValue(PEDESTRIAN_DATA_SELECT, 0, 0, static_cast<int32_t>(p.GetNumber()), 0.0, nullptr)) {
    LogCritical(std::wstring(kCommError) + L"Sending pedestrian ID of pedestrian %lu failed.",
                static_cast<unsigned long>(p.GetNumber()));
    return false;
  }
  if (!SetValue(PEDESTRIAN_DATA_WAITING_TIME, 0, 0, 0, seconds, nullptr)) {
    LogCritical(std::wstring(kCommError) + L"Request for remaining waiting time failed.");
    return false;
  }
  return true;
}

// Switches travel as 1 or 0 in the integer argument, reals in the real argument; the unused one is
// 0. The code of each line decides which of them is meant, so code and argument have to be changed
// together.
void CPedestrianModelWrapper::SendNetworkParameters(const CNetwork& network) {
  const CNetPara& para = network.GetNetPara();
  SetValue(PEDESTRIAN_DATA_NETPARA_REAL1, 0, 0, 0, para.pedGridSize, nullptr);
  SetValue(PEDESTRIAN_DATA_NETPARA_FLAG1, 0, 0, para.pedDynPotActive ? 1 : 0, 0.0, nullptr);
  SetValue(PEDESTRIAN_DATA_NETPARA_FLAG2, 0, 0, para.pedDynPotDirection ? 1 : 0, 0.0, nullptr);
  SetValue(PEDESTRIAN_DATA_NETPARA_REAL2, 0, 0, 0, para.pedDynPotG, nullptr);
  SetValue(PEDESTRIAN_DATA_NETPARA_REAL3, 0, 0, 0, para.pedDynPotH, nullptr);
  SetValue(PEDESTRIAN_DATA_NETPARA_REAL4, 0, 0, 0, para.pedDynPotImpatience, nullptr);
}

}  // namespace zolvan::pedestrians
