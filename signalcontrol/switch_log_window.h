#pragma once
// The switch-log window: the last signal changes of all controllers of the
// network, one line each under a fixed column header, in a protocol text
// window over the switch log of the signal display data.

namespace zolvan::signalcontrol {

class SwitchLog;

// The header of the switch log (translated).
inline constexpr const wchar_t* kSwitchLogHeader = L"SimSek UmlSek   LSA   SG Bild           alt  Krit    wgSG";

// At the start of signal control: the header, no lines, the width of the
// header as the widest line.
void InitSCSwitchLogWindow(SwitchLog& log);
// Opens the switch-log window of the global network, or repaints the open
// one; nothing without a global network.
void OpenSCSwitchLogWindow();

}  // namespace zolvan::signalcontrol
