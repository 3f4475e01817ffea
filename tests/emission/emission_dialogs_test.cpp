/*
 * Plays a user of the emission dialog and of the engine map dialog opened from it, and checks what
 * they leave in the settings, the network and the layer file. A test queues scripts by dialog
 * resource and then calls EmissionDlg; each opening takes the next script, which types into
 * controls and presses buttons. The engine map dialog opens while the emission dialog's script is
 * running, so its own script runs nested inside that one. Global settings and hooks are set before
 * each test, and TearDown removes the hooks and puts back the former network.
 */
#include "emission/emission_dialogs.h"

#include "emission/gearing.h"
#include "emission/emission_layers.h"
#include "platform/netfoundation/command_processor.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/ui/graveyard.h"
#include "tests/common/message_capture.h"
#include "tests/emission/emission_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace zolvan::emission {
namespace {

using Ui = LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::s_vobj;
using Script = std::function<void(s_vobj*)>;

// Returns a copy, so the text can still be compared after the dialog and its controls are gone.
std::string text(s_vobj* dialog, int32_t control) { return Ui::vobj_get_title(Ui::win_get_ctl(dialog, control)); }
void type(s_vobj* dialog, int32_t control, const char* value) {
  Ui::vobj_set_title(Ui::win_get_ctl(dialog, control), value);
}

// Plays the user of both dialogs: each opening of a dialog runs the next
// script given for its resource; the file chooser answers the next name.
class EmissionDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<CNetwork>();
    for (uint32_t number : {1u, 2u, 3u, 4u}) {
      auto vehicleType = owned->GetVehicleTypeManager().New(number);
      // With a file of two layers, types 2 and 3 point to existing layers, while type 1 (layer 0)
      // and type 4 (layer 3) do not. The test on resetting invalid types relies on this spread.
      vehicleType->emissionLayer = number - 1;  // 0, 1, 2, 3
      owned->GetVehicleTypeManager().Insert(std::move(vehicleType));
    }
    // The plain pointer is taken before ownership moves to the global network; it stays usable
    // until TearDown replaces that network.
    network_ = owned.get();
    previous_ = SetGlobalNetwork(std::move(owned));
    // Both values are global and are changed by a test here, so each test starts again from the
    // defaults.
    SetAirDensity(kDefaultAirDensity);
    SetAmbientTemperature(kDefaultAmbientTemperature);
    LEGACYUIBRIDGE::SetModalDialogDriver([this](s_vobj* dialog, int32_t resource) {
      auto& queue = scripts_[resource];
      if (queue.empty()) return;
      // The script is copied and taken off the queue before it runs. Erasing destroys the queued
      // object, and a running script may open another dialog, which enters this driver again and
      // must find the next script in front.
      Script script = queue.front();
      queue.erase(queue.begin());
      script(dialog);
    });
    Graveyard::SetFileChooser([this](const Graveyard::FileRequest& request, std::wstring& name) {
      // Recorded before the answer, so that a request is kept even when no file name is left and
      // the chooser returns false.
      requests_.push_back(request);
      if (files_.empty()) return false;
      name = files_.front();
      files_.erase(files_.begin());
      return true;
    });
  }
  void TearDown() override {
    // Both hooks capture this fixture, so they have to be cleared before it is destroyed.
    LEGACYUIBRIDGE::SetModalDialogDriver({});
    Graveyard::SetFileChooser({});
    SetGlobalNetwork(std::move(previous_));
  }

  // A layer file of two layers in the emission folder, and a map file.
  void writeTwoLayers() {
    // The map file has to exist because the engine map dialog refuses the name of a file it cannot
    // find.
    folder_.Write("map.pkw", "PKW 0\n0 1\n");
    folder_.Write("two.sch", "Two layers\n" + testing::LayerLine("PKW") + testing::LayerLine("SNF"));
  }

  testing::EmissionFolder folder_;
  CNetwork* network_ = nullptr;
  std::unique_ptr<CNetwork> previous_;
  // Scripts wait under their dialog's resource number and run in the order they were added, so two
  // openings of the same dialog need two entries.
  std::map<int32_t, std::vector<Script>> scripts_;
  std::vector<std::wstring> files_;
  std::vector<Graveyard::FileRequest> requests_;
};

TEST_F(EmissionDialogs, WithoutLayerFileTheMapListIsOff) {
  std::map<std::string, std::string> shown;
  // Both flags start with the opposite of the expected value, so the test fails if the script
  // never runs.
  bool listEnabled = true;
  bool temperatureEnabled = false;
  scripts_[kEmissionDialogResource].push_back([&](s_vobj* dialog) {
    shown["density"] = text(dialog, kControlAirDensity);
    shown["temperature"] = text(dialog, kControlTemperature);
    shown["file"] = text(dialog, kControlLayerFile);
    // Joined by "or", so a single enabled control among the list, its button and its label is
    // enough to fail the test.
    listEnabled = Ui::vobj_is_enabled(Ui::win_get_ctl(dialog, kControlMapList)) ||
                  Ui::vobj_is_enabled(Ui::win_get_ctl(dialog, kControlEditMap)) ||
                  Ui::vobj_is_enabled(Ui::win_get_ctl(dialog, kControlMapListLabel));
    temperatureEnabled = Ui::vobj_is_enabled(Ui::win_get_ctl(dialog, kControlTemperature));
  });
  EmissionDlg();
  EXPECT_EQ(shown["density"], "1.202");
  EXPECT_EQ(shown["temperature"], "20.0");
  EXPECT_EQ(shown["file"], "?.sch");
  EXPECT_FALSE(listEnabled);
  EXPECT_TRUE(temperatureEnabled);
}

TEST_F(EmissionDialogs, LoadingTwoLayersFillsTheListAndResetsInvalidTypesInOneStep) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  writeTwoLayers();
  // Chosen in another folder: looked for under its name in the emission folder.
  files_ = {L"/some/other/folder/two.sch"};
  int entries = 0;
  int selected = -2;
  std::string fifth;
  scripts_[kEmissionDialogResource].push_back([&](s_vobj* dialog) {
    // The chooser answers during this press, and the layers are loaded by the time it returns; the
    // list can be read right after it.
    Ui::PressControl(dialog, kControlChooseLayerFile);
    s_vobj* list = Ui::win_get_ctl(dialog, kControlMapList);
    entries = Ui::list_count_all(list);
    selected = Ui::list_get_sel_index(list);
    fifth = Ui::list_get_entry(list, 4);
    Ui::PressControl(dialog, kControlOk);
  });
  EmissionDlg();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].title, L"Bitte Schichtendatei angeben!");
  EXPECT_EQ(requests_[0].filter, L"Schichtendatei (*.sch)|*.sch");
  // Two layers with 24 slots each. Index 4 is therefore slot 5 of layer 1.
  EXPECT_EQ(entries, 48);
  EXPECT_EQ(selected, 0);
  // Layer, pollutant and file, filled to 25 and 38 characters.
  EXPECT_EQ(fifth, "1, Layer                 Kraftstoff   ");
  EXPECT_EQ(CurrentLayerFileName(), L"two.sch");
  EXPECT_EQ(network_->GetSimulation().emissionLayerFile, "two.sch");
  // Types with layer 0 and 3 (no such layer) now have 0, in one undo step.
  const CVehicleTypeManager& types = network_->GetVehicleTypeManager();
  EXPECT_EQ(types.GetNoThrow(1)->emissionLayer, 0u);
  EXPECT_EQ(types.GetNoThrow(2)->emissionLayer, 1u);
  EXPECT_EQ(types.GetNoThrow(3)->emissionLayer, 2u);
  EXPECT_EQ(types.GetNoThrow(4)->emissionLayer, 0u);
  CCommandProcessor& commands = network_->GetCommandProcessor();
  // Two steps are on the undo stack: first the reset of the vehicle types, then the layer file
  // name. Undo meets them in reverse, the file name first.
  ASSERT_GE(commands.GetUndoCount(), 2u);
  commands.Undo();  // the layer file kept in the network
  EXPECT_EQ(commands.GetNextUndoCmdName(), "Change emission layer of vehicle type(s).");
  commands.Undo();
  // Types 1 and 4 were both found invalid, yet one undo is enough to bring back layer 3 for type
  // 4.
  EXPECT_EQ(types.GetNoThrow(4)->emissionLayer, 3u);
}

TEST_F(EmissionDialogs, EditedSlotIsStoredAndTheEntryAfterItSelected) {
  writeTwoLayers();
  ASSERT_TRUE(LeseFzSchichten(L"two.sch"));
  // The dialog needs the name as well as the loaded layers, since it writes the changed layers
  // back to this file.
  SetCurrentLayerFileName(L"two.sch");
  int selectedAfter = -2;
  std::string shownInMapDialog;
  scripts_[kEmissionDialogResource].push_back([&](s_vobj* dialog) {
    // Activating the entry opens the engine map dialog, whose script below runs to its end before
    // this call returns. The selection read next is thus the one after the edit.
    Ui::SelectListEntry(dialog, kControlMapList, 5, true);  // layer 1, slot 6: activated
    selectedAfter = Ui::list_get_sel_index(Ui::win_get_ctl(dialog, kControlMapList));
    Ui::PressControl(dialog, kControlCancel);  // a name changed: Cancel writes like OK
  });
  scripts_[kEngineMapDialogResource].push_back([&](s_vobj* dialog) {
    shownInMapDialog = text(dialog, kControlMapFile);
    // List indexes count from 0 but layers and slots from 1: entry 5 opens as layer index 0 and
    // slot index 5, that is layer 1, slot 6.
    EXPECT_EQ(Ui::list_get_sel_index(Ui::win_get_ctl(dialog, kControlLayerList)), 0);
    EXPECT_EQ(Ui::list_get_sel_index(Ui::win_get_ctl(dialog, kControlSlotList)), 5);
    EXPECT_EQ(Ui::list_get_entry(Ui::win_get_ctl(dialog, kControlSlotList), 17), "NMOG");
    type(dialog, kControlMapFile, "map.pkw");
    Ui::PressControl(dialog, kControlOk);
  });
  EmissionDlg();
  // An empty map name is shown as a question mark, and typing one stores an empty name again.
  EXPECT_EQ(shownInMapDialog, "?");
  EXPECT_EQ(GebeKennfelddateiname(1, 6), "map.pkw");
  EXPECT_EQ(selectedAfter, 6);
  const std::string written = testing::ReadTextFile(folder_.Path() / "two.sch");
  EXPECT_NE(written.find("\tmap.pkw\t"), std::string::npos) << written;
}

TEST_F(EmissionDialogs, QuestionMarkStoresAnEmptyNameAndAMissingFileIsRefused) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  writeTwoLayers();
  ASSERT_TRUE(LeseFzSchichten(L"two.sch"));
  SetCurrentLayerFileName(L"two.sch");
  SetzeKennfelddateiname(2, 3, "map.pkw");
  std::wstring refusal;
  scripts_[kEmissionDialogResource].push_back([&](s_vobj* dialog) {
    // The index is (2 - 1) x 24 + (3 - 1) = 26. Selecting does not open the map dialog here; the
    // button does.
    Ui::list_set_sel(Ui::win_get_ctl(dialog, kControlMapList), 24 + 2, true);  // layer 2, slot 3
    Ui::PressControl(dialog, kControlEditMap);
    // The first opening ended with Cancel, so the selection must still be on the same slot. The
    // second script proves it by finding map.pkw there, unchanged by the refused name.
    Ui::PressControl(dialog, kControlEditMap);
    Ui::PressControl(dialog, kControlOk);
  });
  scripts_[kEngineMapDialogResource].push_back([&](s_vobj* dialog) {
    type(dialog, kControlMapFile, "absent.map");
    Ui::PressControl(dialog, kControlOk);
    // The error is read while the dialog is still open, before Cancel closes it.
    refusal = Graveyard::LastDialogError(dialog);
    EXPECT_FALSE(Ui::vobj_is_destroyed(dialog));
    Ui::PressControl(dialog, kControlCancel);
  });
  scripts_[kEngineMapDialogResource].push_back([&](s_vobj* dialog) {
    EXPECT_EQ(text(dialog, kControlMapFile), "map.pkw");
    type(dialog, kControlMapFile, "?");
    Ui::PressControl(dialog, kControlOk);
  });
  EmissionDlg();
  EXPECT_EQ(refusal, L"Die Kennfelderdatei existiert nicht.");
  EXPECT_EQ(GebeKennfelddateiname(2, 3), "");
}

TEST_F(EmissionDialogs, InvalidAirDensityKeepsTheDialogOpen) {
  bool openAfterOk = false;
  scripts_[kEmissionDialogResource].push_back([&](s_vobj* dialog) {
    type(dialog, kControlAirDensity, "0.05");
    Ui::PressControl(dialog, kControlOk);
    // OK must be refused as a whole: the dialog still exists, and the density set in SetUp stays
    // in force.
    openAfterOk = !Ui::vobj_is_destroyed(dialog);
  });
  EmissionDlg();
  EXPECT_TRUE(openAfterOk);
  EXPECT_DOUBLE_EQ(AirDensity(), kDefaultAirDensity);
}

TEST_F(EmissionDialogs, ValuesAreTakenOnOkAndANamelessFileIsRefused) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  writeTwoLayers();
  std::wstring refusal;
  scripts_[kEmissionDialogResource].push_back([&](s_vobj* dialog) {
    type(dialog, kControlAirDensity, "1.1");
    type(dialog, kControlTemperature, "-5");
    // The density and temperature are valid, so this press fails on the layer file alone. The
    // typed values remain in their controls and are taken by the second OK.
    Ui::PressControl(dialog, kControlOk);  // no layer file yet
    refusal = Graveyard::LastDialogError(dialog);
    type(dialog, kControlLayerFile, "two.sch");
    Ui::PressControl(dialog, kControlOk);
  });
  EmissionDlg();
  EXPECT_EQ(refusal, L"Die Schichtendatei existiert nicht.");
  EXPECT_DOUBLE_EQ(AirDensity(), 1.1);
  EXPECT_DOUBLE_EQ(AmbientTemperature(), -5.0);
  EXPECT_EQ(CurrentLayerFileName(), L"two.sch");
}

// The chosen name does not exist in the emission folder. The fault is raised as a message, not as
// a dialog error, and neither a file name nor any layers are taken over.
TEST_F(EmissionDialogs, LayerFileMissingFromTheEmissionFolderIsReported) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  files_ = {L"/elsewhere/lost.sch"};
  testing::MessageCapture messages;
  scripts_[kEmissionDialogResource].push_back([&](s_vobj* dialog) { Ui::PressControl(dialog, kControlChooseLayerFile); });
  EmissionDlg();
  EXPECT_TRUE(messages.Has(L"Die Emissionsschichten-Datei lost.sch existiert nicht.")) << messages.All();
  EXPECT_EQ(CurrentLayerFileName(), L"");
  EXPECT_EQ(EmissionLayerCount(), 0);
}

}  // namespace
}  // namespace zolvan::emission
