#pragma once
// CPedestrianModelWrapper: the one object through which the simulator talks
// to one loaded copy of the pedestrian-model library. Every partition of a
// level, every ramp and every stopping transit vehicle runs its own copy:
// the library file is copied to a new temporary file per instance and the
// copy is loaded, so that each instance has its own global state. Unloading
// deletes the copy.
//
// Every call into the library is guarded: a failing call answers 0 or
// false, and the per-pedestrian operations post their error at priority
// 0x2000, which ends the run after the step.

#include "interfaces/pedestrian_model_interface.h"
#include "platform/os/dynamic_library.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CNetwork;
class CWalkingBehavior;

namespace zolvan::pedestrians {

class CPedestrianSimData;
struct ModelReading;

// The shipped library as the modules folder beside the program holds it.
inline constexpr const char* kPedestrianModelLibraryName = "libzolvan_pedestrian_model.so";

// The first free path "<temp>/<name>_<pid in hex>_<n>.<extension>"; n
// counts up process-wide (atomically) from 1.
std::wstring MakeUniqueTemporaryFileName(const std::wstring& name, const std::wstring& extension);
// Copies the library to a new temporary file; false with the system's text
// when the copy fails, and then no file is left behind.
bool MakeTemporaryModelCopy(const std::wstring& source, std::wstring& copy, std::wstring& errorText);
// The library each new instance copies: the modules folder beside the
// program ("modules/", else "../modules/" as in a build tree), unless a
// caller set another file.
std::wstring GetPedestrianModelLibraryPath();
// Replaces the library file for the instances created from now on (empty:
// back to the shipped one). For tests of the loading failures.
void SetPedestrianModelLibraryPath(const std::wstring& path);

class CPedestrianModelWrapper;
// A loaded copy of the library, or null after posting why not (priority
// 0x3000); the temporary copy is deleted on every failure.
std::unique_ptr<CPedestrianModelWrapper> CreatePedestrianModel();

class CPedestrianModelWrapper {
 public:
  CPedestrianModelWrapper() = default;
  CPedestrianModelWrapper(const CPedestrianModelWrapper&) = delete;
  CPedestrianModelWrapper& operator=(const CPedestrianModelWrapper&) = delete;
  virtual ~CPedestrianModelWrapper();

  // Loads the library at `path` (unloading any copy held before); false
  // after posting the reason (priority 0x3000) when the file does not load
  // or lacks a required export.
  bool Load(const std::wstring& path);
  // Frees the library and deletes its file; nothing when none is loaded.
  void Unload();
  bool IsLoaded() const { return library_.IsOpen(); }
  const std::wstring& GetLibraryFile() const { return libraryFile_; }

  // The generic value interface; 0 on failure.
  int32_t SetValue(int32_t code, int32_t index1, int32_t index2, int32_t intValue, double realValue,
                   const char* text);
  int32_t GetValue(int32_t code, int32_t index1, int32_t index2, int32_t* intValue, double* realValue,
                   const char** text);
  int32_t ExecuteCommand(int32_t command, int32_t argument);
  int32_t Start() { return ExecuteCommand(PEDESTRIAN_COMMAND_START, 0); }

  // Pass-throughs of the other exports; 0 (and zero outputs) when the
  // export is missing or the call fails.
  int32_t DoErasePedestrian(const CPedestrianSimData& pedestrian, int32_t flag);
  int32_t DoErasePedestrian(uint32_t number, int32_t flag);
  int32_t GetDistanceAndDirection(uint32_t number, float& distance, double& x, double& y);
  int32_t MovePedestrianByOffset(uint32_t number, double dx, double dy);
  int32_t GetQueuedPedestrians(int32_t area, const int32_t** pedestrians, int32_t* count);
  int32_t GetNewlyQueuedPedestrians(int32_t area, const int32_t** pedestrians, uint32_t* count);
  int32_t GetNoMoreQueuedPedestrians(int32_t area, const int32_t** pedestrians, uint32_t* count);
  int32_t GetNewlyFirstInTheQueue(int32_t area, int32_t* pedestrian);
  bool GetIsPedestrianInQueue(int32_t area, uint32_t number);
  int32_t GetPotentialGrid(int32_t a, int32_t b, double* r1, double* r2, double* r3, double* r4, int32_t* i1,
                           int32_t* i2, int32_t* i3, int32_t* i4, int32_t* i5, int32_t* i6);
  int32_t GetDynamicPotential(double a, double b, int32_t c, int32_t d, double e, double f, int32_t g, int32_t h);
  void AddWalls(const std::vector<PedestrianModelPoint>& walls);
  int32_t AddWalkingBehavior(const CWalkingBehavior& behavior);
  int32_t SendRouteParameters(int32_t currentTarget, int32_t nextTarget, double route1, double route2, int32_t flag,
                              double waitingTime, double r3, double r4, double r5, double r6);
  int32_t AddArea(int32_t area, const std::vector<double>& x, const std::vector<double>& y, double real,
                  int32_t integer);
  int32_t AddQueuingArea(int32_t area, const std::vector<double>& x, const std::vector<double>& y, double real,
                         int32_t integer, const PedestrianModelPoint& start, const PedestrianModelPoint& direction,
                         const std::map<int32_t, double>& firstValues, const std::map<int32_t, double>& secondValues);

  // Per-pedestrian operations (messages at priority 0x2000 on failure).
  bool SelectPedestrian(const CPedestrianSimData& pedestrian);
  bool AddNewPedestrian(CPedestrianSimData& pedestrian, bool steered, double speedFactor);
  bool SendPedestrianRoute(CNetwork& network, CPedestrianSimData& pedestrian);
  // The area number the model knows the path's vertex by, for this
  // pedestrian (escalator halves by standing or walking).
  uint32_t GetRouteTargetAreaNumber(const CPedestrianSimData& pedestrian, uint32_t vertex, int32_t& objectType);
  struct PedestrianState {
    double x = 0, y = 0, z = 0;
    double orientX = 0, orientY = 0, orientZ = 0;
    int32_t leaves = 0, inQueue = 0, locked = 0;
  };
  // False (after the message) when a call fails or the position or heading
  // answered is not finite in one of its coordinates.
  bool FetchPedestrianState(const CPedestrianSimData& pedestrian, PedestrianState& state);
  bool SendPedestrianMovement(const CPedestrianSimData& pedestrian, double x, double y, double speed);

  // Whether the library hands out many pedestrians' states in one call
  // (its optional PedestrianModelGetPedestrianStates), which several
  // threads may make at once between two other calls of the instance.
  bool ReadsManyStates() const { return exports_.getStates != nullptr; }
  // From now on the instance is read one value per call, as a library
  // without the call for many states is: for tests of that path with a
  // library that has it.
  void ReadOneValuePerCall() { exports_.getStates = nullptr; }
  // The states of `count` pedestrians by number, without a message; false
  // when the library lacks the call or it fails.
  bool GetPedestrianStates(const int32_t* numbers, uint32_t count, PedestrianModelPedestrianState* states);
  // A state as the step takes it over: false when the library does not know
  // the pedestrian or answered a position or heading that is not finite.
  static bool ReadingFromState(const PedestrianModelPedestrianState& state, ModelReading& reading);
  // Posts why the state of `pedestrian` could not be read, as
  // FetchPedestrianState does (priority 0x2000).
  void ReportStateFailure(const CPedestrianSimData& pedestrian);
  // Seconds; DBL_MAX on a ramp, and (after the message) when a call fails or
  // the answer is not a finite time of at least 0 s.
  double GetRemainingWaitingTime(const CPedestrianSimData& pedestrian);
  bool SetRemainingWaitingTime(const CPedestrianSimData& pedestrian, double seconds);
  void SendNetworkParameters(const CNetwork& network);

 private:
  struct Exports {
    PedestrianModelSetValueFn setValue = nullptr;
    PedestrianModelGetValueFn getValue = nullptr;
    PedestrianModelExecuteCommandFn executeCommand = nullptr;
    PedestrianModelGetQueuedPedestriansFn getQueued = nullptr;
    PedestrianModelGetNewlyQueuedPedestriansFn getNewlyQueued = nullptr;
    PedestrianModelGetNoMoreQueuedPedestriansFn getNoMoreQueued = nullptr;
    PedestrianModelGetNewlyFirstInTheQueueFn getNewlyFirst = nullptr;
    PedestrianModelDoErasePedestrianFn doErase = nullptr;
    PedestrianModelGetDistanceAndDirectionFn getDistance = nullptr;
    PedestrianModelMovePedestrianByOffsetFn moveByOffset = nullptr;
    PedestrianModelAddWallsFn addWalls = nullptr;
    PedestrianModelAddWalkingBehaviorFn addWalkingBehavior = nullptr;
    PedestrianModelSendRouteParametersFn sendRoute = nullptr;
    PedestrianModelAddAreaFn addArea = nullptr;
    PedestrianModelAddQueuingAreaFn addQueuingArea = nullptr;
    PedestrianModelGetIsPedestrianInQueueFn isInQueue = nullptr;
    PedestrianModelGetDynamicPotentialFn getDynamicPotential = nullptr;
    PedestrianModelGetPotentialGridFn getPotentialGrid = nullptr;
    PedestrianModelGetPedestrianStatesFn getStates = nullptr;
  };

  ZOs::DynamicLibrary library_;
  std::wstring libraryFile_;
  Exports exports_;
};

}  // namespace zolvan::pedestrians
