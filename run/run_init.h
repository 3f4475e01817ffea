#pragma once
// Run initialisation and clean-up: the operations that bracket the life of
// the run-time data.
//
// InitializeSimulation builds everything one run needs (the registry of
// simulation-data handlers with every object's run-time record, the clock,
// the kernel's tables) and ends by notifying the process-wide Init signal;
// CleanUpSimulationData tears it down again at the end of a run (or after a
// failed start) and notifies Exit first; FreeNetworkData releases what the
// kernel allocated for a network before the network is deleted, notifying
// FreeMemory. Modules that keep their own run state attach to these signals.

#include <cstdint>
#include <vector>

class CNetwork;
class CProgress;

namespace ZMessaging {
class MessageContext;
}

namespace zolvan::simdata {
class CNetworkSimDataHandlerImpl;
}

namespace zolvan::run {

// Builds the run-time data of one run for the global network. False when
// there is no network, a handler fails, the abort flag is set or the progress
// is cancelled; the caller then cleans up with CleanUpSimulationData (this
// function deletes nothing itself).
bool InitializeSimulation(CProgress& progress, ZMessaging::MessageContext& context);

// Ends the run's data: notifies Exit, lets the registry finish every handler,
// deletes the registry, releases the run's kernel tables, sets the simulation
// state to stopped and raises the stopped event. Resets the abort flag in
// every case, so a failed start does not make the next start fail. Safe
// without a registry or without a network.
void CleanUpSimulationData();

// Releases the kernel's network data (reserve pools), notifies FreeMemory and
// deletes the global network.
void FreeNetworkData();

// When the evaluation settings discard previous runs, deletes every
// simulation run of the network ("Delete previous simulation runs"); called
// once per start, before the first run. The numbers of the runs deleted, in
// the network's order.
std::vector<uint32_t> DiscardPreviousSimulationRuns(CNetwork& network);

// The registry of the current run, or null.
simdata::CNetworkSimDataHandlerImpl* CurrentRunRegistry();

void NotifyInitSignal();
void NotifyExitSignal();
void NotifyFreeMemorySignal();

}  // namespace zolvan::run
