#pragma once
// The automation presentation, vehicle and pedestrian handlers.
//
// The presentation handler switches the animation and video recordings and
// drives the replay of a recorded animation. A replay that cannot run fails
// with its own text and the reason the file cannot be replayed.

#include "platform/zutils/file_path.h"

#include <cstdint>
#include <string>

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::app {

class ICOMPresentationHandler {
 public:
  virtual ~ICOMPresentationHandler() = default;
  virtual bool GetANIRecording() const = 0;
  virtual void SetANIRecording(bool on) = 0;
  virtual bool GetAVIRecording() const = 0;
  virtual void SetAVIRecording(bool on) = 0;
  virtual void LoadAnimation(const std::wstring& path) = 0;
  virtual bool RunContinuousForward() = 0;
  virtual bool RunSingleStepForward() = 0;
  virtual bool RunContinuousBackward() = 0;
  virtual bool RunSingleStepBackward() = 0;
  virtual void Stop() = 0;
};

class CCOMPresentationHandlerImpl : public ICOMPresentationHandler {
 public:
  // The animation recorder's switch.
  bool GetANIRecording() const override;
  void SetANIRecording(bool on) override;
  // The video recorder of the 3D view; this platform has no 3D view, so
  // nothing is recorded while the switch is on.
  bool GetAVIRecording() const override;
  void SetAVIRecording(bool on) override;
  // Stores the file the next replay opens: "The animation filename is
  // empty." or "The file %s does not exist." otherwise, the stored file
  // staying in force.
  void LoadAnimation(const std::wstring& path) override;
  bool RunContinuousForward() override;
  bool RunSingleStepForward() override;
  bool RunContinuousBackward() override;
  bool RunSingleStepBackward() override;
  // Ends an active replay.
  void Stop() override;

  const ZUtils::FilePath& GetAnimationFile() const { return animationFile_; }

 private:
  bool runForward(bool singleStep, const char* failure);
  bool runBackward(bool singleStep, const char* failure);
  bool replay(bool singleStep, bool forward, const char* failure);

  ZUtils::FilePath animationFile_;
  std::wstring requestedFile_;  // the file LoadAnimation was last asked for
};

class ICOMVehicleHandler {
 public:
  virtual ~ICOMVehicleHandler() = default;
  virtual int RemoveVehicle(int32_t vehicleNumber) = 0;
};

class CCOMVehicleHandlerImpl : public ICOMVehicleHandler {
 public:
  // Takes the vehicle of the running simulation out of its lane and releases
  // it; 1 when removed. Throws "The vehicle %s does not exist." when no
  // vehicle of that number is in the network.
  int RemoveVehicle(int32_t vehicleNumber) override;
};

class ICOMPedestrianHandler {
 public:
  virtual ~ICOMPedestrianHandler() = default;
  virtual int RemovePedestrian(int32_t pedestrianNumber) = 0;
};

class CCOMPedestrianHandlerImpl : public ICOMPedestrianHandler {
 public:
  // Takes the pedestrian of the running simulation out of its model and
  // deletes it; 1 when removed. Throws "The pedestrian %s does not exist."
  // when no pedestrian of that number walks in the network.
  int RemovePedestrian(int32_t pedestrianNumber) override;
};

}  // namespace zolvan::app
