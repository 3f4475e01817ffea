#pragma once
// The recording switches of the Presentation menu: video recording of the 3D
// view (AVI) and animation recording (ANI files written during a run). Each
// sets its recorder, then the check mark of its menu entry from the
// recorder's state, and refreshes the commands that follow them.

namespace zolvan::gui {

void SetAVIRecording(bool on);
bool IsAVIRecording();
void SetANIRecording(bool on);
bool IsANIRecording();

}  // namespace zolvan::gui
