/*
 * Keeps the recording switches for the whole process: one recorder manager, built on first use,
 * and a stereo flag.
 */
#include "platform/ui/render_engine.h"

namespace {
bool gStereoRecording = false;
}

CAVIRecorderManager& CGLRenderEngine::GetAVIRecorderManager() {
  static CAVIRecorderManager manager;
  return manager;
}

bool CGLRenderEngine::IsStereoRecording() { return gStereoRecording; }
void CGLRenderEngine::SetStereoRecording(bool on) { gStereoRecording = on; }
