#pragma once
// CGLRenderEngine: the 3D view of the window toolkit. This platform has no
// 3D view: OpenGL is reported unavailable, so is anti-aliasing, and the
// video recorder keeps its switch without ever writing a frame.

class CAVIRecorderManager {
 public:
  // The switch of video recording; headless nothing is recorded while it is on.
  void SetAVIRecording(bool on) { recording_ = on; }
  bool GetAVIRecording() const { return recording_; }

 private:
  bool recording_ = false;
};

class CGLRenderEngine {
 public:
  static bool IsOpenGLAvailable() { return false; }
  static bool IsAntiAliasingAvailable() { return false; }
  static CAVIRecorderManager& GetAVIRecorderManager();
  // Stereo recording of the render manager.
  static bool IsStereoRecording();
  static void SetStereoRecording(bool on);
};
