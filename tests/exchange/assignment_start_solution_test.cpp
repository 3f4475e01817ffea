#include "exchange/assignment_start_solution.h"

#include "exchange/anm_import.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/opcore/node_graph.h"
#include "tests/common/matrix_files.h"
#include "tests/common/message_capture.h"
#include "tests/exchange/scripted_converter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zolvan::exchange {
namespace {

namespace fs = std::filesystem;

// The assignment example copied into a temporary folder as the global
// network, with scripted stand-ins for the converter and the ANM parser:
// the parser writes the assignment's path file from the routes file.
class StartSolution : public ::testing::Test {
 protected:
  void SetUp() override {
    Translator::ClearTranslations();
    const fs::path example = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "assignment";
    // The run creates and deletes files beside the network, so it works on copies and the example
    // folder stays as it is.
    for (const char* name : {"assignment.inpx", "assignment.fma"}) fs::copy(example / name, folder_.Path() / name);
    auto network = std::make_unique<CNetwork>();
    network->Read((folder_.Path() / "assignment.inpx").string());
    // With the folder in front, the matrix names do not depend on the working directory; operator/
    // leaves a name that is already absolute unchanged.
    for (CDynAssignDemand& demand : network->GetManager<CDynAssignDemand>())
      demand.matrixFile = (folder_.Path() / demand.matrixFile).string();
    // Taken before the move, after which the global slot owns the network. The pointer stays good
    // until TearDown swaps the network out.
    network_ = network.get();
    previousNetwork_ = SetGlobalNetwork(std::move(network));
    previousParser_ = SetAnmParserFactory([this](CNetwork&, AsyncTask&) {
      return std::unique_ptr<IAnmParser>(std::make_unique<PathFileWriter>(*this));
    });
  }
  void TearDown() override {
    // Has to come first: the graph is looked up by the network, which is destroyed when the
    // unique_ptr returned by SetGlobalNetwork below is dropped.
    NodeGraph::ForNetwork(*network_).Clear();
    SetAnmParserFactory(previousParser_);
    SetGlobalNetwork(std::move(previousNetwork_));
  }
  bool exists(const char* name) const { return fs::exists(folder_.Path() / name); }

  class PathFileWriter : public IAnmParser {
   public:
    explicit PathFileWriter(StartSolution& test) : test_(test) {}
    bool ImportNetworkInitial(const AnmImportParameters&) override { return false; }
    bool ImportNetworkAdaptive(const AnmImportParameters&) override { return false; }
    bool ImportInitialDTARouting(const AnmImportParameters& p, const ZoneNodePairs& origins, const ZoneNodePairs&,
                                 uint32_t setCount) override {
      test_.routesSeen_ = p.anmFiles[1];
      test_.options_ = p.GetOptions();
      test_.origins_ = origins.size();
      test_.setCount_ = setCount;
      // The temporary stream is closed at the end of this statement, so the file is complete
      // before the parser returns.
      std::ofstream(test_.folder_.Path() / "assignment.weg") << "paths\n";
      return true;
    }
    bool MessagesReceived() const override { return false; }

   private:
    StartSolution& test_;
  };

  testing::TempFolder folder_;
  testing::ConverterScript converter_;
  CNetwork* network_ = nullptr;
  std::unique_ptr<CNetwork> previousNetwork_;
  AnmParserFactory previousParser_;
  std::wstring routesSeen_;
  uint32_t options_ = 0;
  std::size_t origins_ = 0;
  uint32_t setCount_ = 0;
};

TEST_F(StartSolution, ExportAssignmentAndRouteImport) {
  testing::InstalledConverter installed(converter_);
  // Gives the run an existing cost file, without which there would be nothing to back up.
  std::ofstream(folder_.Path() / "assignment.bew") << "costs\n";
  testing::MessageCapture messages;
  EXPECT_TRUE(CalculateMervoAssignmentForDTA(*network_)) << messages.All();
  EXPECT_TRUE(messages.Has(L"Assignment calculation completed!"));
  EXPECT_NE(std::find(converter_.calls.begin(), converter_.calls.end(),
                      "SetAnmExportParameter ENDTIME uint 900"),
            converter_.calls.end());
  EXPECT_EQ(routesSeen_, ZUtils::Utf8ToWide((folder_.Path() / "TmpMervoAssignmentForDTA.anmRoutes").string()));
  // 560 is 0x200 + 0x20 + 0x10. It has none of the bits of 14, which GetAnmImportOptions gives
  // without flags, and 0x200 lies above the 511 it gives with all of them.
  EXPECT_EQ(options_, 560u);
  EXPECT_EQ(origins_, 8u) << "one origin connector per zone";
  EXPECT_EQ(setCount_, 1u);
  for (const char* gone : {"TmpMervoAssignmentForDTA.net", "TmpMervoAssignmentForDTA.anmRoutes",
                           "TmpMervoAssignmentForDTA_001.mtx", "MervoAssignmentForDTA.error"})
    EXPECT_FALSE(exists(gone)) << gone;
  EXPECT_TRUE(exists("assignment.bew.bak")) << "the cost file is backed up";
}

// A failed converter run leaves its error file and the matrices for
// inspection, and no run aborted.
TEST_F(StartSolution, FailedConverterKeepsItsFiles) {
  // The script fails this one call by its method name; the text given here has to come back in
  // brackets in the message below.
  converter_.failures["ExecuteProcedures"] = {MervoCom::kErrorPointer, L"no convergence"};
  testing::InstalledConverter installed(converter_);
  testing::MessageCapture messages;
  EXPECT_FALSE(CalculateMervoAssignmentForDTA(*network_));
  EXPECT_TRUE(messages.Has(L"Execute MERVO assignment failed (no convergence).\nFor details please s. file "
                           L"MervoAssignmentForDTA.error."))
      << messages.All();
  EXPECT_TRUE(messages.Has(L"Assignment calculation aborted!"));
  EXPECT_TRUE(exists("MervoAssignmentForDTA.error"));
  EXPECT_TRUE(exists("TmpMervoAssignmentForDTA_001.mtx"));
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
}

TEST_F(StartSolution, PeriodMustBeAMultipleOfTheInterval) {
  // 3700 is 4 * 900 + 100, and the remainder of 100 is what gets refused. That call is made before
  // the scripted converter is installed; the later period of 3600 is exactly four intervals and
  // runs through.
  network_->GetDynamicAssignment().evalInt = 900;
  network_->GetSimulation().simPeriod = 3700;
  testing::MessageCapture messages;
  EXPECT_FALSE(CalculateMervoAssignmentForDTA(*network_));
  EXPECT_TRUE(messages.Has(L"Simulation period 3700 is not an integer multiple of dyn. assignment evaluation "
                           L"interval 900."));
  network_->GetSimulation().simPeriod = 3600;
  testing::InstalledConverter installed(converter_);
  EXPECT_TRUE(CalculateMervoAssignmentForDTA(*network_)) << messages.All();
}

}  // namespace
}  // namespace zolvan::exchange
