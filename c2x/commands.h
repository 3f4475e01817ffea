#pragma once
// What each command of the C2X application does in the simulation: it reads
// or changes a vehicle, a desired-speed decision or a driving behaviour and
// sends exactly one reply. Commands run between the step's movement and its
// structure update, after the step's collection (registries.h); a value
// they set is written once, and the next time step decides what becomes of
// it.
//
// A command that names a vehicle finds it among the step's C2X vehicles
// (equipment flag 32; roadside units alone are not found). A command that
// cannot be carried out (a vehicle or object that is not there, a value the
// vehicle or the network cannot take: NaN, a speed outside 0 to 150 m/s, an
// acceleration beyond 10 m/s² either way, a safety distance outside 0 to
// 1000 m, an attribute out of its range) changes nothing, sends no reply and
// raises a C2XError whose text names the command and what was wrong; the
// exchange of the step ends with it.

#include "interfaces/c2x/commands.h"

#include <functional>
#include <stdexcept>
#include <vector>

class CNetwork;

namespace zolvan::c2x {

struct Registries;

class C2XError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandContext {
  Registries& registries;
  CNetwork& network;
  // Sends one reply body to the application.
  std::function<void(const std::vector<unsigned char>&)> reply;
};

// Carries the command out. OperationsFinishedCommand is not a command to
// carry out (it ends the step's commands): it is refused as well.
void ExecuteCommand(const Command& command, CommandContext& context);

}  // namespace zolvan::c2x
