#pragma once
// The macro editor: a modal dialog in which the user edits an existing
// macro file (its comment, its duration and its requests), inserting
// requests for a chosen controller and detector or PT calling point and
// deleting them. A request that overlaps an existing request of the same
// detector is refused.

#include "signalcontrol/detector_macro_file.h"

#include <cstdint>
#include <string>
#include <vector>

class CNetwork;

namespace LEGACYUIBRIDGE {
struct s_vobj;
struct s_event;
}  // namespace LEGACYUIBRIDGE

namespace zolvan::signalcontrol {

// The editor's dialog resource and its controls.
inline constexpr int32_t kMakroEditorResource = 2100060;
inline constexpr int32_t kMeSave = 1;
inline constexpr int32_t kMeClose = 2;
inline constexpr int32_t kMeSaveAs = 3;
inline constexpr int32_t kMeEditTelegram = 4;
inline constexpr int32_t kMeDelete = 5;
inline constexpr int32_t kMeInsert = 6;
inline constexpr int32_t kMeComment = 8;
inline constexpr int32_t kMeDuration = 10;
inline constexpr int32_t kMeRequests = 12;
inline constexpr int32_t kMeControllers = 14;
inline constexpr int32_t kMeDetectorLabel = 15;
inline constexpr int32_t kMeDetectors = 16;
inline constexpr int32_t kMeCallingPointLabel = 17;
inline constexpr int32_t kMeCallingPoints = 18;
inline constexpr int32_t kMeCycleLabel = 19;
inline constexpr int32_t kMeFromLabel = 21;
inline constexpr int32_t kMeFromCycle = 22;
inline constexpr int32_t kMeFromSecond = 23;
inline constexpr int32_t kMeToLabel = 24;
inline constexpr int32_t kMeToCycle = 25;
inline constexpr int32_t kMeToSecond = 26;
inline constexpr int32_t kMeSingle = 28;
inline constexpr int32_t kMeStanding = 29;
inline constexpr int32_t kMeRunning = 30;
inline constexpr int32_t kMeTelegram = 31;

// The PT telegram dialog's resource and its boxes (line, route, course,
// priority, train length, RVH, schedule deviation).
inline constexpr int32_t kPTTelegramResource = 2100061;
inline constexpr int32_t kPTTelegramFirstBox = 10;
inline constexpr int32_t kPTTelegramLastBox = 16;

// The editor on the global network: asks for an existing macro file, reads
// it and shows it. Nothing happens without detectors ("Kein Detektor
// vorhanden!"), when the choice is cancelled or names no file, or when the
// file is faulty ("Makro lesen wegen fehlerhafter Makrodatei
// abgebrochen!"); the file is written only by the save buttons.
void MakroEditorDialog(CNetwork& network);
long makro_editor_dlg_eh(LEGACYUIBRIDGE::s_vobj* dialog, LEGACYUIBRIDGE::s_event* event);
// The telegram dialog: false when cancelled or a value is not a number.
bool PTTelegramEditDlg(TOEVTelegramm& telegram);
// The request list the open editor works on (tests, front ends); null
// when no editor is open.
const Makro* MakroEditorContents();

// The editor's text of a request kind ("Einzeln", "Stehend", "Laufend",
// "ÖV-Telegr."), translated; empty with an inconsistency report otherwise.
std::wstring str_id(TplAnfTyp kind);
// The row of a request in the editor's list, cells separated by "|"; the
// cycle cells stay empty when the controller takes its cycle from its program.
std::string anf_to_text(const MakroAnf& request, bool cycleFromProgram);
// Whether `request` (kind 1 to 3) overlaps a request of the same controller
// and detector in `requests`; kind 4 never does.
bool anforderung_ueberlappt(const std::vector<MakroAnf>& requests, const MakroAnf& request);
// Inserts `request` before row `before` (the end line: at the end) unless it
// overlaps; then logs "Einfügen wegen Überlappung mit existierender
// Anforderung nicht möglich!" and leaves the list unchanged.
bool anforderung_einfuegen(std::vector<MakroAnf>& requests, std::size_t before, const MakroAnf& request);

}  // namespace zolvan::signalcontrol
