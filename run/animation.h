#pragma once
// Animation replay: CGlobalAnimationData, the controller that replays a
// recorded ".ani" file forwards and backwards, continuously (paced like a
// simulation) or one recorded second per step, without simulating.
//
// A replay opens the file and reads its index (CAnimationFileIndex), builds
// the small registry of run-time data a replay needs (vehicles, lanes,
// signal heads), and then every step moves the cursor one recorded second
// and makes the network look as it did then: vehicles recorded in that
// second are created when missing and get their recorded values; vehicles
// the second does not mention are released. Views, lists and the
// automation interface read replayed vehicles exactly like simulated ones.
//
// Everything here runs on the user-interface thread.

#include "platform/netmodel/network_listener.h"
#include "run/animation_index.h"
#include "run/execution.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CNetwork;
class CNotUndoableScope;

namespace ZMessaging {
class MessageContext;
}
namespace zolvan::kernel {
struct TFahrzeug;
}
namespace zolvan::simdata {
class CNetworkSimDataHandlerImpl;
}

namespace zolvan::run {

// What the replay needs of the application shell; every member may stay
// empty (headless and in tests).
struct AnimationHooks {
  // The open-file dialog for ".ani" files, starting at `initial`; empty when
  // cancelled. Without one, a start that asks for a file is cancelled.
  std::function<std::optional<std::string>(const std::string& initial)> chooseFile;
  // The main window's status line: refresh its simulation part, clear a
  // field (1 to 3), show a text in a field.
  std::function<void()> statusLineUpdate;
  std::function<void(int field)> statusLineClear;
  std::function<void(const std::wstring& text, int field)> statusLineMessage;
  // Processes pending user-interface events between two replay steps
  // (commands such as Stop run inside it).
  std::function<void()> processPendingEvents;
};
AnimationHooks SetAnimationHooks(AnimationHooks hooks);

class CGlobalAnimationData : public IGlobalExecutionData, public CEventListener<CNetworkEvent> {
 public:
  CGlobalAnimationData();
  ~CGlobalAnimationData() override;

  // A new global network resets the animation path to the working folder.
  void HandleEvent(const CNetworkEvent& event) override;

  // In a paused replay (mode 6 or 7) the replay ends at once; a continuous
  // one ends at its loop's next test. Mode 8 either way.
  void Stop() override;

  // The command entry: starts a replay (always forward) when none is active,
  // else steps or runs it on in the direction given. False when the replay
  // could not start: the dialog was cancelled or the file cannot be replayed
  // (LastError() says why).
  bool RunOrStep(bool singleStep, bool forward, bool askForFile);
  bool StartAnimation(bool singleStep, bool askForFile);
  // Ends an active replay: the registry and its vehicles go, the file is
  // closed, the simulation state becomes stopped and the mode 8.
  void FinishAnimation();

  // True when it paused or reached the end; false when the replay could not
  // be initialised or a recorded second could not be applied (the replay is
  // finished then).
  bool RunAnimationLoop();
  // Reads the index and builds the registry, once per replay; true at once
  // for a replay already initialised.
  bool InitAnimation();
  void ReleaseAnimation();
  // No network, the cursor at the end of the index, the clock outside the
  // recorded seconds, an abort or mode 8.
  bool IsAnimationAtEnd() const;

  // Pacing of a continuous replay in recorded seconds: at speed factor f,
  // f recorded seconds pass per wall second (maximum speed: no waiting).
  bool ShouldDoNextTimeStep() override;

  // One replay step in the direction of the mode.
  void AnimationStep();
  // Applies the recorded second under the cursor.
  bool ApplyTimeStep();

  bool IsInitialized() const { return initialized_; }
  void SetAnimationPath(const std::string& path) { animationPath_ = path; }
  const std::string& GetAnimationPath() const { return animationPath_; }
  // Why the last replay could not start or a second could not be applied.
  const std::wstring& LastError() const { return lastError_; }
  // The recorded second the last ended replay showed last (the clock goes
  // back to 0 at its end); 0 before any replay ended.
  double LastReplaySecond() const { return lastReplaySecond_; }
  CAnimationFileIndex& Index() { return index_; }

 private:
  // Attribute bindings of a scheme, resolved once when the index is read.
  enum class Binding {
    VehicleKeyFrame,
    VehicleSegments,
    VehicleIndicators,
    VehicleStandstill,
    VehicleStopState,
    PedestrianKeyFrame,
    PedestrianHeading,
    PedestrianElement,
    Pedestrian3DState,
    VehicleDouble,      // a number attribute of the vehicle record
    VehicleInteger,
    VehicleLane,
    VehiclePTLine,
    SignalHeadState,
    PedestrianPosition,
    ObjectDouble,       // a number attribute of a network object
    ObjectInteger,
    Skip,               // no bytes, nothing set
    Fail,
  };
  struct BoundAttribute {
    Binding binding = Binding::Fail;
    std::string name;
  };
  struct BoundScheme {
    int32_t typeNumber = 0;
    std::vector<BoundAttribute> attributes;
  };
  // What one data block is about: its object, the vehicle being built and
  // the lane its lane attribute names.
  struct BlockObject;

  bool readAnimationFileIndex();
  // Reads the index and builds the registry; false with a debug message.
  bool initTask();
  bool bindSchemes();
  bool readAnimationBlock(std::set<int32_t>& vehicles);
  bool readValue(const BoundAttribute& attribute, BlockObject& object, int8_t scheme, std::set<int32_t>& vehicles);
  bool applyVehicleKeyFrame(BlockObject& object, int8_t scheme, std::set<int32_t>& vehicles);
  bool applyVehicleDouble(kernel::TFahrzeug& v, const std::string& name, double value);
  bool applyVehicleInteger(kernel::TFahrzeug& v, const std::string& name, int32_t value);
  void releaseVehiclesNotIn(const std::set<int32_t>& vehicles);
  bool applyPedestrianKeyFrame(BlockObject& object);
  void releasePedestriansNotSeen();
  bool failSecond(std::wstring why);
  // The recorded second the next continuous step moves to; none at the end.
  std::optional<double> nextRecordedSecond() const;

  bool initialized_ = false;
  double lastReplaySecond_ = 0.0;
  std::unique_ptr<ZMessaging::MessageContext> messageContext_;
  std::unique_ptr<CNotUndoableScope> notUndoableScope_;
  std::string animationPath_;
  CAnimationFileIndex index_;
  std::unique_ptr<simdata::CNetworkSimDataHandlerImpl> registry_;  // the replay's run-time data
  std::map<int8_t, BoundScheme> bound_;
  std::wstring lastError_;
  bool stepFailed_ = false;  // a second of this loop entry could not be applied
  std::set<uint32_t> pedestriansSeen_;  // in the second being applied
  // Where the pacing measures from: a counter reading, the recorded second
  // then shown and the speed factor then in force. Taken afresh when the
  // loop is entered and when the speed changes.
  bool paceFromHere_ = true;
  int64_t paceCount_ = 0;
  double paceSecond_ = 0.0;
  double paceSpeed_ = 0.0;
};

// The one replay controller of the process.
CGlobalAnimationData& GlobalAnimationData();
// A global network exists and a replay is active on it.
bool IsAnimationRunning();

}  // namespace zolvan::run
