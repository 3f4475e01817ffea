#pragma once
// Run-start entry points of the decision half of the kernel.
//
// InitializeDriverModels starts the external driver-model libraries that
// vehicle types may name instead of the built-in driving logic: it loads
// them, checks their status, sends them the data folder, the type's
// parameter file, the time step, the time and the type number, reads back
// whether each wants the built-in suggestion and uses the simple lane
// change, initialises them and checks their status once more. It runs once
// at the start of a run, on the user-interface thread.

#include <cstdint>
#include <cstdio>
#include <string>

class CNetwork;

namespace zolvan::kernel {

// The folder of the driver-model data, below the program's folder.
inline constexpr char kDriverModelDataFolder[] = "DriverModelData";
// Longest parameter-file name a library accepts (characters of its UTF-8
// form): longer names are refused rather than cut, so no library opens a
// different file.
inline constexpr unsigned kMaxDriverModelParameterFileLength = 255;

// Starts the driver models of the global network's vehicle types. Nothing
// happens when no type uses one. Every failure unloads all libraries,
// posts its text at the run-aborting level and raises the abort flag; a
// library status of 1 to 3 only appends its details to the
// runtime-warnings file.
void InitializeDriverModels();

}  // namespace zolvan::kernel
