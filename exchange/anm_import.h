#pragma once
// The program's side of the ANM import, which brings a network, its routes
// or the routing of the dynamic assignment from the planning product's ANM
// files into the global network: initially (the network is replaced) or
// adaptively (into a network that came from an earlier ANM import). Reading
// the ANM files and building or adapting the network objects is the work of
// an ANM parser library behind IAnmParser; this program has none of its own
// (SetAnmParserFactory installs one), so without it every import reports
// that it cannot read ANM files and changes nothing.
//
// The import runs as a task inside one transaction: a failed or cancelled
// import takes back everything it made. File names are joined to full
// names; the working folder is never changed.

#include "exchange/mervo_export.h"
#include "platform/ui/async_task.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CNetwork;

namespace zolvan::exchange {

// Import types, as the automation interface names them.
enum AnmImportType : int32_t { ImportInitial = 0, ImportAdditive = 1, ImportDifference = 2 };

// Option bits.
inline constexpr uint32_t kAnmImportNetData = 0x01;
inline constexpr uint32_t kAnmImportAlwaysSet = 0x0E;
inline constexpr uint32_t kAnmImportRoutes = 0x10;
inline constexpr uint32_t kAnmImportForDynAssign = 0x20;
// Set by the automation's default: the import runs without a user, so its
// warnings open no message box and its completion message is not shown.
inline constexpr uint32_t kAnmImportUnattended = 0x40;
inline constexpr uint32_t kAnmImportForceRouting = 0x80;
inline constexpr uint32_t kAnmImportCompleteBrokenRoutes = 0x100;

// The option mask: 15 with network data, else 14, then the bits of the
// other flags (all false: 14, all true: 511).
uint32_t GetAnmImportOptions(bool networkData, bool routes, bool forceRouting, bool forDynAssign,
                             bool completeBrokenRoutes, bool unattended);

class AnmImportParameters {
 public:
  AnmImportParameters(int32_t type, uint32_t options) : type_(type), options_(options) {}

  int32_t GetImportType() const { return type_; }
  uint32_t GetOptions() const { return options_; }
  bool IsAdaptive() const { return type_ != ImportInitial; }
  bool ImportNetData() const { return (options_ & kAnmImportNetData) != 0; }
  bool ImportRoutes() const { return (options_ & kAnmImportRoutes) != 0; }
  bool ImportForDynAssign() const { return (options_ & kAnmImportForDynAssign) != 0; }
  // Routes of the dynamic assignment into the present network: an initial
  // import of routes for the assignment without network data.
  bool ImportDynAssignRoutingInitial() const {
    return !IsAdaptive() && !ImportNetData() && ImportRoutes() && ImportForDynAssign();
  }
  bool ImportShowWarnings() const { return (options_ & kAnmImportUnattended) == 0; }
  bool SuppressCompletionMessage() const { return (options_ & kAnmImportUnattended) != 0; }

  double evaluationInterval = 0.0;  // s
  // The input file the imported network is saved as, and the current one.
  std::array<std::wstring, 2> inputFiles;
  // The ANM network file and the ANM routes file.
  std::array<std::wstring, 2> anmFiles;
  // The copies of both that the import keeps for a later adaptive import.
  std::array<std::wstring, 2> panmFiles;
  // Where the copies of the previous import are (adaptive imports).
  std::array<std::wstring, 2> panmOriginals;

 private:
  int32_t type_;
  uint32_t options_;
};

// An ANM parser library: reads the files named in the parameters and builds
// or adapts the network's objects (the copies of the ANM files included).
class IAnmParser {
 public:
  virtual ~IAnmParser() = default;
  virtual bool ImportNetworkInitial(const AnmImportParameters& parameters) = 0;
  virtual bool ImportNetworkAdaptive(const AnmImportParameters& parameters) = 0;
  // The routes of the dynamic assignment; `setCount` is the number of
  // vehicle-type sets the export to the planning product builds.
  virtual bool ImportInitialDTARouting(const AnmImportParameters& parameters, const ZoneNodePairs& origins,
                                       const ZoneNodePairs& destinations, uint32_t setCount) = 0;
  // Whether the import logged anything (warnings).
  virtual bool MessagesReceived() const = 0;
};

// Makes the parser of one import, for the network and the task it runs in.
using AnmParserFactory = std::function<std::unique_ptr<IAnmParser>(CNetwork& network, AsyncTask& task)>;
// Installs the factory (empty: none) and returns the one it replaces.
AnmParserFactory SetAnmParserFactory(AnmParserFactory factory);

// The import task: one transaction "ANM Import", committed only when the
// parser succeeded and was not cancelled.
class AnmImportNetworkTask : public AsyncTask {
 public:
  AnmImportNetworkTask(const AnmImportParameters& parameters, CNetwork& network);
  int Run() override;
  bool Succeeded() const { return success_; }
  bool HasWarnings() const { return warnings_; }

 private:
  const AnmImportParameters& parameters_;
  CNetwork& network_;
  bool success_ = false;
  bool warnings_ = false;
};

// The global network's input file with its folder; empty without one.
std::wstring CurrentAnmInputFile();
// For an adaptive import: where the copies of the previous import are,
// beside the global network's input file, as its ANM defaults name them.
void SetAnmPanmOriginalFilenames(AnmImportParameters& parameters);
// Sets the file names of an import whose caller built the parameters (type,
// options, interval): the copies and the new input file are named after
// `inputFile` ("a.panm", "a.panmRoutes", "a.inpx"); then runs the import.
// True when it ran to its end.
bool SetAnmImportFilenames(const std::wstring& anmNetworkFile, const std::wstring& anmRoutesFile,
                           const std::wstring& inputFile, AnmImportParameters& parameters);
// Runs the import into the global network. True exactly when it ran to its
// end, successfully and without being cancelled.
bool RunAnmImport(AnmImportParameters& parameters);
// The ANM defaults' names of the copies after an import; false when a
// change was refused.
bool UpdateAnmDefaultsFilenames(CNetwork& network, const AnmImportParameters& parameters);

// The unit settings of the network parameters, carried over into the new
// network of an initial import.
class AnmSavedUnits {
 public:
  void Capture(const CNetwork& network);
  // One undoable step "ANM restore units" with the units that differ.
  void Restore(CNetwork& network) const;

 private:
  std::array<int32_t, 6> units_{};
};

}  // namespace zolvan::exchange
