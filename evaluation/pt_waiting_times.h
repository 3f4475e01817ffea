#pragma once
// The public-transport waiting-time protocol ("<network>_<run>.ovw"): one
// row each time a line's vehicle starts again after standing, written by the
// kernel's interaction pass. This file owns the protocol's handle: it opens
// the file at run start with the common result-file header and the column
// titles, and closes it at run end.

#include <cstdint>
#include <cstdio>
#include <string>

class CNetwork;

namespace zolvan::evaluation {

// Opens the protocol when the network's evaluation asks for it and writes
// the common header with the title "ÖV-Wartezeiten-Protokoll", then the
// column titles "Zeit", "FzNr", "Linie" (each "%5s;"), "Strecke", "Bei"
// (each "%7s;") and "Dauer" ("%5s;"). False means the start must be
// aborted (the file could not be opened and the user chose not to go on
// without it); a run without the protocol, or whose user goes on without
// it, gets true and no file.
bool OpenPTWaitingTimesFile(const CNetwork& network, uint32_t run);
// Closes and puts in place the open protocol; the handle becomes null in
// every case.
void ClosePTWaitingTimesFile(const CNetwork& network);
// The open protocol of the run; null while none is open.
std::FILE* GetPTWaitingTimesFile();
// Its path; empty while none is open.
const std::wstring& GetPTWaitingTimesFileName();

}  // namespace zolvan::evaluation
