#pragma once
// The loop test: a form of the test run for studying how PT interventions
// change the signal times of one controller, the loop controller. In every
// step a fixed set of detectors and PT calling points is held requested,
// up to four PT vehicles ("entries") pass their detectors, wait at the stop
// line while their signal groups are red and leave; after the controllers
// have switched, every change of a loop-controller group from or to green
// is written as one line to the loop output file.
//
// Nothing in the program starts a loop test: a driver sets the head, the
// entries' intervention times and the output file, and switches it on.
//
// User-interface thread only (inside the test-run step).

#include "signalcontrol/loop_head.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

class CNetwork;

namespace zolvan::signalcontrol {

// The most signal groups of the loop controller whose changes are followed.
inline constexpr std::size_t kLoopMaxSignalGroups = 300;

// Where one entry's PT vehicle is.
struct SchleifenFahrt {
  uint32_t current = 0;       // intervention time of this combination
  uint32_t stepCounter = 0;   // 0: not on its way
  bool arrived = false;
  bool waiting = false;
  double departureInstant = 0.0;  // simulation s; 0 until it has left
  uint32_t delay = 0;             // steps it waited at the stop line
};

struct SchleifenTest {
  bool active = false;  // the loop-test flag; every test-run start clears it
  SchleifenKopf head;
  std::array<SchleifenFahrt, kLoopMaxEntries> vehicles{};
  std::FILE* output = nullptr;  // the loop output file, owned by the driver
  std::wstring fileName;        // shown in the protocol header
  std::array<int32_t, kLoopMaxSignalGroups> previous{};  // never reset
};
SchleifenTest& GetSchleifenTest();

bool is_loop_test_active();

// The standing and running lists for one step.
void schleife_dauerdetektoren_setzen(CNetwork& network);
// The entries' vehicles for one step.
void schleife_oev_fahrzeuge(CNetwork& network);
// The change line of one step (nothing without a change from or to green).
void schleife_signalwechsel_schreiben(CNetwork& network);

}  // namespace zolvan::signalcontrol
