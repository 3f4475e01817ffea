#pragma once
// The result tables of the loop evaluations ("awz"): a loop output file
// holds, behind its head, one block per combination of the entries'
// intervention times; for every value of the last entry's intervention time
// the table shows the last entry's result number and a bar of stars, with
// the mean below. No command starts it; it is a library function.

#include "signalcontrol/schleife.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CNetwork;

namespace zolvan::signalcontrol {

// The highest intervention time of the last entry that has a result value.
inline constexpr uint32_t kLoopMaxResultIndex = 240;
using LoopResultValues = std::array<uint32_t, kLoopMaxResultIndex + 1>;

// Reads the block of the combination `current` (one intervention time per
// entry): its combination must be `current` (semantic error 35), then the
// tokens up to the result line (syntax error 1 naming it when the file ends
// first) and one result number per entry; the last goes to
// values[current.back()].
bool lies_block_ergebnis(Convert::CKeywordScanner& scanner, const std::vector<uint32_t>& current,
                         LoopResultValues& values);
// One table: with two or more entries a line naming the other entries'
// intervention times, then a row per intervention time of the last entry,
// then the mean.
std::string schreibe_ergebnistabelle(const SchleifenKopf& head, const std::vector<uint32_t>& current,
                                     const LoopResultValues& values);
// Walks through every combination of `head` (the last entry changing
// fastest), reads each block from `scanner`, which stands behind the head,
// and appends the tables to `out`. False after a faulty block, with the
// warning "Auswertung wegen fehlerhafter Schleifen-Ausgabedatei
// abgebrochen!"; the tables written so far stay in `out`.
bool AuswertungAwz(Convert::CKeywordScanner& scanner, const SchleifenKopf& head, std::string& out);
// The error exit of the evaluations: the warning above.
void auswertung_abbrechen();
// What a head is checked against: the network's controllers, their groups
// and detectors (PT calling points for controller 0).
SchleifenNetLookup SchleifenLookupOf(const CNetwork& network);
// The evaluation on the global network: asks for the loop output file and
// the result file and writes the tables. False when cancelled or faulty.
bool auswertung_awz();

}  // namespace zolvan::signalcontrol
