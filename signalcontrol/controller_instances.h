#pragma once
// Controller instances: the controller library (or controller program) that
// computes one signal controller. Starting it, handing it its supply files,
// the initialisation exchange, the exchange of one controller step, and
// ending it. Every failure is posted; run-stopping ones set the abort flag.

#include <cstdint>
#include <filesystem>
#include <string>

class CNetwork;
class CSignalController;

namespace zolvan::signalcontrol {

// The folder of the network file, against which relative file names of
// controllers resolve; empty when the network was never read or written.
std::filesystem::path NetworkFolder(const CNetwork& network);
// `name` as a full path: absolute names stay, relative ones are taken from
// `folder`; empty when `name` is empty or relative without a folder.
std::filesystem::path ResolveControllerFile(const std::string& name, const std::filesystem::path& folder);

// The full path of a controller's program or dialog library: beside the
// network when it is there, else from the program's module folders (see
// platform/os/module_search.h); empty when `name` is empty.
std::filesystem::path ResolveControllerLibrary(const std::string& name, const std::filesystem::path& folder);

// True when the program file names a shared library (".so" or ".dll", in
// any case), or a program (".exe").
bool IsControllerLibraryFile(const std::string& name);
bool IsControllerProgramExe(const CSignalController& controller);

// Starts the controller's instance: loads the library and finds its entry
// points, then initialises it.
void StarteInstanzLSA(CSignalController& controller);
void PassSupplyFiles(CSignalController& controller);
void ExchangeInitialData(CSignalController& controller);
void ExchangeStepData(CSignalController& controller);
// Ends every controller's instance and unloads the libraries.
void EndControllerInstances(int32_t conversations);

// Forgets the errors-reported flags of the controllers' libraries.
void ResetControllerErrorFlags();

}  // namespace zolvan::signalcontrol
