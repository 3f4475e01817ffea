#pragma once
// The loop evaluations: a loop output file holds, behind its head, one
// block per combination of the entries' intervention times. Each
// evaluation walks through every combination (the last entry changing
// fastest) and reads its block:
// - the result tables ("awz"): for every value of the last entry's
//   intervention time its result number and a bar of stars, and the mean;
// - the green-time report ("agz"): for the signal groups of a node-stream
//   volume file the green times without and with PT interventions, the
//   capacity and the distribution of green times;
// - the time-time diagram ("azz"): for up to four groups one row per
//   combination with a character per second telling which are green.
// No command starts them; they are library functions.

#include "signalcontrol/loop_head.h"
#include "signalcontrol/green_time_report.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CNetwork;

namespace zolvan::signalcontrol {

// The highest intervention time of the last entry that has a result value.
inline constexpr uint32_t kLoopMaxResultIndex = 240;
using LoopResultValues = std::array<uint32_t, kLoopMaxResultIndex + 1>;
// The largest result value: a table prints it in three digits, followed by a
// bar of as many stars. A larger one (a few bytes could declare a bar of
// billions of stars) is refused.
inline constexpr uint32_t kLoopMaxResult = 999;

// Reads the block of the combination `current` (one intervention time per
// entry): its combination must be `current` (semantic error 35), then the
// tokens up to the result line (syntax error 1 naming it when the file ends
// first) and one result number per entry; the last goes to
// values[current.back()] (syntax error 9 when it is above kLoopMaxResult).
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
// Seconds 0 to 999 of a block.
inline constexpr uint32_t kLoopSeconds = kLoopLastSecond + 1;
using LoopSecondStates = std::array<int32_t, kLoopSeconds>;

// A node-stream volume file: the loop controller, each entry's PT volume
// and the evaluated signal groups with their volumes.
struct Knotenstrombelastung {
  uint32_t controller = 0;
  std::vector<uint32_t> ptVolumes;  // vehicles per hour, one per entry
  std::vector<GruenzeitGruppe> groups;
};
bool lies_knotenstrombelastungsdatei(Convert::CKeywordScanner& scanner, const SchleifenNetLookup& lookup,
                                     Knotenstrombelastung& volumes);
// The configuration of the time-time diagram: the controller and up to
// four of its signal groups.
bool lies_zeit_zeit_konfiguration(Convert::CKeywordScanner& scanner, const SchleifenNetLookup& lookup,
                                  uint32_t& controller, std::vector<uint32_t>& groups);
// Reads the block of the combination `current` into one state per second
// for each group of `groups` (1 red, 3 green, 5 off after the block end).
// A "DAUER" line sets `blockEnd`; without one it stays. Seconds and block
// ends beyond 999 are syntax error 9.
bool lies_block_signalzustaende(Convert::CKeywordScanner& scanner, const std::vector<uint32_t>& current,
                                const std::vector<uint32_t>& groups, std::vector<LoopSecondStates>& states,
                                uint32_t& blockEnd);
// The green-time report of the groups of `volumes`; `cycleTime` 0 or
// `variableCycle`: the loop controller has no fixed cycle.
bool AuswertungAgz(Convert::CKeywordScanner& scanner, const SchleifenKopf& head, Knotenstrombelastung& volumes,
                   bool variableCycle, double cycleTime, std::string& out);
// The time-time diagram of `groups`, its legend first.
bool AuswertungAzz(Convert::CKeywordScanner& scanner, const SchleifenKopf& head, const std::vector<uint32_t>& groups,
                   bool variableCycle, double cycleTime, std::string& out);
std::string schreibe_legende(const std::vector<uint32_t>& groups);
// The cycle second (1 to the cycle time) of the whole second `t`, without
// offset.
uint32_t umlauf_sekunde(double cycleTime, uint32_t t);

// What a head is checked against: the network's controllers, their groups
// and detectors (PT calling points for controller 0).
SchleifenNetLookup SchleifenLookupOf(const CNetwork& network);
// The evaluation on the global network: asks for the loop output file and
// the result file and writes the tables. False when cancelled or faulty.
bool auswertung_awz();
bool auswertung_agz();
bool auswertung_azz();

}  // namespace zolvan::signalcontrol
