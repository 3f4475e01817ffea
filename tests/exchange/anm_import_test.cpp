/*
 * Drives the ANM import without a real parser library. The fixture puts a fresh network in the
 * global slot and registers a factory whose parser runs a function set by the test, so the test
 * decides what the import makes, whether it is cancelled and what it returns. The checks then look
 * at the global network, the files in a temporary folder, the captured messages and the parameters
 * the parser was given. TearDown puts back the earlier factory and network.
 */
#include "exchange/anm_import.h"

#include "services/gui_settings.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/anm_defaults.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/zone.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/matrix_files.h"
#include "tests/common/message_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace zolvan::exchange {
namespace {

// With no flag set the mask is 14 (binary 1110), and the first flag adds bit 1 to give 15. The
// second and fourth together add 0x10 and 0x20, the fifth adds 0x100. The bits 0x40 and 0x80 turn
// up only in the row with all six flags, 511 (0x1FF).
TEST(AnmImportOptions, Masks) {
  EXPECT_EQ(GetAnmImportOptions(false, false, false, false, false, false), 14u);
  EXPECT_EQ(GetAnmImportOptions(true, true, true, true, true, true), 511u);
  EXPECT_EQ(GetAnmImportOptions(true, false, false, false, false, false), 15u);
  EXPECT_EQ(GetAnmImportOptions(false, true, false, true, false, false), 14u | 0x10u | 0x20u);
  EXPECT_EQ(GetAnmImportOptions(false, false, false, false, true, false), 14u | 0x100u);
}

// What the scripted parser does: `made` runs inside the import (it may
// change the network and cancel the task) and its result is the import's.
struct ParserScript {
  // Must be set before a parser method runs, since calling an empty std::function throws
  // std::bad_function_call.
  std::function<bool(CNetwork&, AsyncTask&, const AnmImportParameters&)> made;
  bool warnings = false;
  int calls = 0;
  AnmImportParameters seen{0, 0};
};

// The three import methods share run(), so a script is not told which of them was called. The
// parser holds references only; the script, the network and the task have to outlive it.
class ScriptedParser : public IAnmParser {
 public:
  ScriptedParser(ParserScript& script, CNetwork& network, AsyncTask& task)
      : script_(script), network_(network), task_(task) {}
  bool ImportNetworkInitial(const AnmImportParameters& p) override { return run(p); }
  bool ImportNetworkAdaptive(const AnmImportParameters& p) override { return run(p); }
  bool ImportInitialDTARouting(const AnmImportParameters& p, const ZoneNodePairs&, const ZoneNodePairs&,
                               uint32_t) override {
    return run(p);
  }
  bool MessagesReceived() const override { return script_.warnings; }

 private:
  bool run(const AnmImportParameters& p) {
    ++script_.calls;
    script_.seen = p;
    return script_.made(network_, task_, p);
  }
  ParserScript& script_;
  CNetwork& network_;
  AsyncTask& task_;
};

class AnmImport : public ::testing::Test {
 protected:
  void SetUp() override {
    Translator::ClearTranslations();
    previousNetwork_ = SetGlobalNetwork(std::make_unique<CNetwork>());
    // The lambda captures the fixture, so this factory may not stay registered once the test is
    // over.
    previousFactory_ = SetAnmParserFactory([this](CNetwork& network, AsyncTask& task) {
      return std::unique_ptr<IAnmParser>(std::make_unique<ScriptedParser>(script_, network, task));
    });
  }
  void TearDown() override {
    SetAnmParserFactory(previousFactory_);
    SetGlobalNetwork(std::move(previousNetwork_));
  }
  // The parser makes zone 1 and marks the network as ANM-imported.
  static bool makeNode(CNetwork& network, AsyncTask&, const AnmImportParameters&) {
    network.InsertObject(network.GetManager<CZone>().New(1), "zone");
    network.SetAttValue(network.GetANMDefaults(), "anmImported", "true");
    return true;
  }
  std::wstring file(const std::string& name) const { return ZUtils::Utf8ToWide((folder_.Path() / name).string()); }
  bool importInitial(const std::string& input = "a.inpx") {
    AnmImportParameters parameters(ImportInitial, GetAnmImportOptions(true, false, false, false, false, false));
    return SetAnmImportFilenames(file("net.anm"), L"", file(input), parameters);
  }

  ParserScript script_;
  testing::TempFolder folder_;
  std::unique_ptr<CNetwork> previousNetwork_;
  AnmParserFactory previousFactory_;
};

// An initial import replaces the network, keeps the units of the one before
// (one undoable step), saves the result as the input file and notes the
// copies' names in the ANM defaults.
TEST_F(AnmImport, InitialImportSucceeds) {
  // unitLengthShort is left alone here, so the Metric expected for it below shows that the units
  // are carried over one by one and not all set to Imperial.
  GetGlobalNetwork()->GetNetPara().unitSpeed = UnitType::Imperial;
  GetGlobalNetwork()->GetNetPara().unitSpeedSmall = UnitType::Imperial;
  GetGlobalNetwork()->GetNetPara().unitLengthVeryShort = UnitType::Imperial;
  CNetwork* before = GetGlobalNetwork();
  script_.made = makeNode;
  ASSERT_TRUE(importInitial("a.txt"));
  CNetwork& network = *GetGlobalNetwork();
  EXPECT_NE(&network, before);
  EXPECT_EQ(network.GetNetPara().unitSpeed, UnitType::Imperial);
  EXPECT_EQ(network.GetNetPara().unitSpeedSmall, UnitType::Imperial);
  EXPECT_EQ(network.GetNetPara().unitLengthVeryShort, UnitType::Imperial);
  EXPECT_EQ(network.GetNetPara().unitLengthShort, UnitType::Metric);
  EXPECT_NE(network.GetManager<CZone>().GetNoThrow(1), nullptr);
  // The input was given as a.txt; its extension is replaced, which gives a.panm for the copy and
  // a.inpx for the saved network, both in the same folder.
  EXPECT_EQ(script_.seen.panmFiles[0], file("a.panm"));
  EXPECT_EQ(script_.seen.panmFiles[1], L"") << "no routes file: no copy of it";
  EXPECT_EQ(script_.seen.inputFiles[0], file("a.inpx"));
  EXPECT_EQ(script_.seen.anmFiles[0], file("net.anm"));
  EXPECT_TRUE(std::filesystem::exists(folder_.Path() / "a.inpx"));
  EXPECT_EQ(network.GetANMDefaults().panmFile, "a.panm");
  CNetwork reread;
  reread.Read((folder_.Path() / "a.inpx").string());
  EXPECT_TRUE(reread.GetANMDefaults().IsANMImportedNetwork()) << "the ANM defaults are kept in the network file";
}

// A failed or cancelled import keeps nothing it made and leaves the network
// that was open; the import's warnings are pointed out.
TEST_F(AnmImport, FailureCancelAndWarnings) {
  struct Row {
    const char* why;
    bool succeed;
    bool cancel;
    bool warnings;
    bool result;
    const wchar_t* message;
  };
  // The row that succeeds has to stay last: it leaves a network with zone 1 open, and a failing
  // row after it would find that zone where it expects none. In the cancel row the parser returns
  // true, so the false result comes from the cancelled task.
  const Row rows[] = {
      {"failure", false, false, false, false, L"ANM import failed! No data is imported."},
      {"cancel", true, true, false, false, L"[ANM] Import end."},
      {"warnings", true, false, true, true, L"Some warnings were written in the messages window"},
  };
  GuiSettings::SetUserInteractionAllowed(false);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The zone is made before the cancel or the failure, so that there is something to discard.
    // The lambda refers to the row of this pass and is replaced in the next.
    script_.made = [&](CNetwork& network, AsyncTask& task, const AnmImportParameters& p) {
      makeNode(network, task, p);
      if (r.cancel) task.Cancel();
      return r.succeed;
    };
    script_.warnings = r.warnings;
    testing::MessageCapture messages;
    CNetwork* before = GetGlobalNetwork();
    // Each row saves under its own name, such as cancel.inpx, so the file check cannot be met by
    // what another row wrote.
    EXPECT_EQ(importInitial(std::string(r.why) + ".inpx"), r.result);
    EXPECT_TRUE(messages.Has(r.message)) << messages.All();
    EXPECT_EQ(GetGlobalNetwork() == before, !r.result) << "an import that did not complete leaves the network open";
    EXPECT_EQ(GetGlobalNetwork()->GetManager<CZone>().GetNoThrow(1) != nullptr, r.result);
    EXPECT_EQ(std::filesystem::exists(folder_.Path() / (std::string(r.why) + ".inpx")), r.result);
  }
}

TEST_F(AnmImport, AdaptiveImportNeedsAnAnmNetwork) {
  script_.made = makeNode;
  AnmImportParameters parameters(ImportAdditive, GetAnmImportOptions(true, false, false, false, false, false));
  testing::MessageCapture messages;
  // The open network is the fresh one from SetUp and carries no ANM data. The call count of zero
  // shows that the refusal comes before the parser is used.
  EXPECT_FALSE(SetAnmImportFilenames(file("net.anm"), L"", file("a.inpx"), parameters));
  EXPECT_TRUE(messages.Has(L"Adaptive ANM Import not possible, no ANM data available."));
  EXPECT_EQ(script_.calls, 0);
  AnmImportParameters nothing(ImportInitial, GetAnmImportOptions(false, false, false, false, false, false));
  EXPECT_FALSE(RunAnmImport(nothing)) << "neither network data nor routes";
}

TEST_F(AnmImport, WithoutAParserLibraryNothingChanges) {
  // An empty factory stands for an absent library. TearDown still restores the one saved in SetUp.
  SetAnmParserFactory({});
  GetGlobalNetwork()->InsertObject(GetGlobalNetwork()->GetManager<CZone>().New(7), "node");
  testing::MessageCapture messages;
  AnmImportParameters parameters(ImportInitial, GetAnmImportOptions(true, false, false, false, false, false));
  EXPECT_FALSE(SetAnmImportFilenames(file("net.anm"), L"", file("a.inpx"), parameters));
  EXPECT_TRUE(messages.Has(L"needs the ANM parser library")) << messages.All();
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "a.inpx"));
  EXPECT_NE(GetGlobalNetwork()->GetManager<CZone>().GetNoThrow(7), nullptr) << "the open network stays";
}

}  // namespace
}  // namespace zolvan::exchange
