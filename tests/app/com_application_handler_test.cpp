/*
 * Drives the COM handler and the free file functions against small network files in temporary
 * folders, then checks the error text, the global network, the input prefix, the working folder
 * and the files on disk. Most handler tests write a one-link file, load it into the global
 * network, change or break something, and call the handler again. Network, layout and working
 * folder belong to the whole process, so tests that load a network declare an AppScope first;
 * being destroyed last, it resets that state after the handler and the temporary folder are gone.
 */
#include "entry/com_application_handler.h"

#include "app/com_exception.h"
#include "app/file_tasks.h"
#include "services/version_texts.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "run/run_control.h"
#include "tests/app/test_support.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace zolvan::app {
namespace {

namespace fs = std::filesystem;

// Restores the global network, the layout and the working folder.
class AppScope {
 public:
  // Takes the current global network out and keeps it, so a test starts with none installed
  // whatever ran before it.
  AppScope() : folder_(fs::current_path()), previous_(SetGlobalNetwork(nullptr)) {}
  ~AppScope() {
    // The run is stopped while the test's own network is still the global one; only then is the
    // earlier network put back.
    run::StopSimulation();
    SetGlobalNetwork(std::move(previous_));
    // The constructor saves no layout, so this one is cleared rather than put back.
    SetGlobalLayout(nullptr);
    // Loading and saving under a new name move the working folder of the process, which would
    // otherwise change what relative paths mean in later tests.
    fs::current_path(folder_);
    run::SetAbortFlag(run::kAbortNone);
    kernel::FreeReservePools();
    kernel::ResetVehicleLifetimeState();
  }

 private:
  fs::path folder_;
  // Owns the earlier network for the lifetime of the scope; the destructor moves it back.
  std::unique_ptr<CNetwork> previous_;
};

// Writes a network with a single straight link, 50 long with one lane of 3.5, and returns the path
// so that the call can be nested inside a load. The link always gets number 1, so two files
// written here collide when one is read additionally to the other.
std::string writeNetwork(const std::string& path, const std::string& linkName) {
  CNetwork net;
  auto link = net.GetLinkManager().New(1);
  link->name = linkName;
  link->polyline.points = {{0.0, 0.0, 0.0}, {50.0, 0.0, 0.0}};
  link->AddLane(3.5);
  net.GetLinkManager().Insert(std::move(link));
  net.Write(path);
  return path;
}

// Expects UTF-8. A file name with other bytes has to go through FileNameToWide instead, as the
// byte-for-byte test does.
std::wstring w(const std::string& text) { return ZUtils::Utf8ToWide(text); }

TEST(COMApplicationHandler, LoadNetEntersTheFolderOfTheFileItReads) {
  AppScope scope;
  testing::TempFolder folder;
  CCOMZolvanHandlerImpl handler;
  EXPECT_EQ(testing::ComErrorText([&] { handler.LoadNet(w(folder / "missing.inpx"), false); }), "The file does not exist.");

  writeNetwork(folder / "net.inpx", "first");
  EXPECT_EQ(testing::ComErrorText([&] { handler.LoadNet(w(folder / "net.inpx"), false); }), "");
  EXPECT_EQ(GetGlobalNetwork()->GetLinkManager().Get(1).name, "first");
  // The full path was passed in, yet the last file is the bare name; the input prefix also drops
  // the extension, so net.inpx gives "net".
  EXPECT_EQ(handler.GetLastFile(), L"net.inpx");
  EXPECT_EQ(GetInputPrefix(), "net");

  // The same file read additionally adds nothing: its objects are the
  // network's own. Another link 1 collides, and the network stays.
  EXPECT_EQ(testing::ComErrorText([&] { handler.LoadNet(w(folder / "net.inpx"), true); }), "");
  EXPECT_EQ(GetGlobalNetwork()->GetLinkManager().Size(), 1u);
  EXPECT_FALSE(GetGlobalNetwork()->IsChanged());
  writeNetwork(folder / "other.inpx", "second");
  const std::string collision =
      testing::ComErrorText([&] { handler.LoadNet(w(folder / "other.inpx"), true); });
  // rfind with position 0 can match only at the start, so this is a "begins with" test. The
  // message goes on with the colliding objects, which the next check looks for.
  EXPECT_EQ(collision.rfind("The file could not be loaded.", 0), 0u) << collision;
  EXPECT_NE(collision.find("taken by other objects: link 1."), std::string::npos) << collision;
  EXPECT_EQ(GetGlobalNetwork()->GetLinkManager().Get(1).name, "first");

  // Well-formed XML with a link number that is no number, so the content and not the syntax is at
  // fault. The temporary stream closes at the end of the statement, before the load opens the
  // file.
  std::ofstream(folder / "bad.inpx") << "<network version=\"1\"><links><link no=\"x\"/></links></network>";
  EXPECT_EQ(testing::ComErrorText([&] { handler.LoadNet(w(folder / "bad.inpx"), false); }), "The file could not be loaded.");
}

// A load that fails leaves the open network, its name and its folder as they
// were, so that a following SaveNet saves it where it came from and never
// over the file that failed.
TEST(COMApplicationHandler, AFailedLoadNetKeepsTheOpenNetworkItsNameAndFolder) {
  struct Row {
    const char* why;
    const char* name;  // in the other folder
    // Puts the obstacle at the failing path; the missing-file row leaves the path empty on
    // purpose.
    std::function<void(const std::string&)> make;
    const char* error;
  };
  // Rows named net.inpx share the open file's name, so the prefix cannot reveal a wrong switch and
  // only the folder check can. The other.inpx row would show up in the prefix too.
  const std::vector<Row> rows = {
      {"broken file of the same name", "net.inpx",
       [](const std::string& p) { std::ofstream(p) << "<network version=\"1\"><links><link no=\"x\"/></links></network>"; },
       "The file could not be loaded."},
      {"broken file of another name", "other.inpx", [](const std::string& p) { std::ofstream(p) << "<network"; },
       "The file could not be loaded."},
      {"a folder", "net.inpx", [](const std::string& p) { fs::create_directory(p); }, "The file could not be loaded."},
      {"missing file", "net.inpx", [](const std::string&) {}, "The file does not exist."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    AppScope scope;
    testing::TempFolder folder;
    fs::create_directory(folder.Path() / "home");
    fs::create_directory(folder.Path() / "other");
    CCOMZolvanHandlerImpl handler;
    ASSERT_EQ(testing::ComErrorText([&] { handler.LoadNet(w(writeNetwork(folder / "home/net.inpx", "first")), false); }),
              "");
    // The file on disk still says "first", so finding "unsaved" later proves that the network in
    // memory survived and was not read again.
    GetGlobalNetwork()->SetAttValue(GetGlobalNetwork()->GetLinkManager().Get(1), "name", "unsaved");
    const std::string failing = folder / ("other/" + std::string(r.name));
    r.make(failing);
    // False for the folder and the missing file, which have no content to compare after the save.
    const bool wasFile = fs::is_regular_file(failing);
    const std::string failingBefore = wasFile ? testing::ReadFile(failing) : "";

    EXPECT_EQ(testing::ComErrorText([&] { handler.LoadNet(w(failing), false); }), r.error);
    EXPECT_EQ(GetGlobalNetwork()->GetLinkManager().Get(1).name, "unsaved");
    EXPECT_EQ(GetInputPrefix(), "net");
    // Both sides are made canonical because the temporary path may run through symbolic links.
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(folder.Path() / "home"));

    ASSERT_EQ(testing::ComErrorText([&] { handler.SaveNet(); }), "");
    CNetwork saved;
    saved.Read(folder / "home/net.inpx");
    EXPECT_EQ(saved.GetLinkManager().Get(1).name, "unsaved");
    if (wasFile) {
      EXPECT_EQ(testing::ReadFile(failing), failingBefore);
    }
  }
}

// The file name reaches the system byte for byte, UTF-8 or not, and SaveNet
// writes back to the very file that was loaded.
TEST(COMApplicationHandler, LoadNetAndSaveNetKeepEveryByteOfTheFileName) {
  // The first name holds C3 9F, the UTF-8 form of one letter; the second holds a lone DF, which is
  // not valid UTF-8 there. The literals are split because "e" is a hex digit and would otherwise
  // be read as part of the escape.
  for (const std::string& name : {std::string("stra\xC3\x9F" "e.inpx"), std::string("stra\xDF" "e.inpx")}) {
    SCOPED_TRACE(name);
    AppScope scope;
    testing::TempFolder folder;
    CCOMZolvanHandlerImpl handler;
    ASSERT_EQ(testing::ComErrorText([&] { handler.LoadNet(ZUtils::FileNameToWide(writeNetwork(folder / name, "first")), false); }),
              "");
    GetGlobalNetwork()->SetAttValue(GetGlobalNetwork()->GetLinkManager().Get(1), "name", "second");
    ASSERT_EQ(testing::ComErrorText([&] { handler.SaveNet(); }), "");
    CNetwork saved;
    saved.Read(folder / name);
    EXPECT_EQ(saved.GetLinkManager().Get(1).name, "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2)
        << "the file and its backup, nothing under another name";
  }
}

// SaveNetAs onto a folder fails and writes nothing beside it.
TEST(COMApplicationHandler, SaveNetAsOntoAFolderFailsAndWritesNothing) {
  AppScope scope;
  testing::TempFolder folder;
  fs::create_directory(folder.Path() / "target");
  CCOMZolvanHandlerImpl handler;
  ASSERT_EQ(testing::ComErrorText([&] { handler.LoadNet(w(writeNetwork(folder / "net.inpx", "first")), false); }), "");
  // The same folder is tried with and without a trailing slash, as the two spellings split
  // differently into folder and file name.
  for (const std::string& target : {folder / "target", folder / "target/"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(testing::ComErrorText([&] { handler.SaveNetAs(w(target)); }), "The file could not be saved.");
    // This name would appear if the extension were added to the folder's name and the save went on
    // beside it.
    EXPECT_FALSE(fs::exists(folder / "target.inpx"));
    EXPECT_TRUE(fs::is_empty(folder.Path() / "target"));
    EXPECT_EQ(GetInputPrefix(), "net");
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(folder.Path()));
  }
}

TEST(COMApplicationHandler, SaveNetAsWritesTheInputFileAndBacksUpTheOldOne) {
  AppScope scope;
  testing::TempFolder folder;
  fs::create_directory(folder.Path() / "out");
  CCOMZolvanHandlerImpl handler;
  ASSERT_EQ(testing::ComErrorText([&] { handler.LoadNet(w(writeNetwork(folder / "net.inpx", "first")), false); }), "");
  const std::string target = folder / "out/copy.inpx";
  ASSERT_EQ(testing::ComErrorText([&] { handler.SaveNetAs(w(target)); }), "");
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(folder.Path() / "out"));
  EXPECT_EQ(GetInputPrefix(), "copy");
  // Read before the second save, which moves this content into the backup.
  const std::string firstContent = testing::ReadFile(target);

  GetGlobalNetwork()->SetAttValue(GetGlobalNetwork()->GetLinkManager().Get(1), "name", "second");
  ASSERT_EQ(testing::ComErrorText([&] { handler.SaveNet(); }), "");
  // The backup sits beside the file with the last letter of the extension replaced: copy.inpx is
  // kept as copy.inp0.
  EXPECT_EQ(testing::ReadFile(folder / "out/copy.inp0"), firstContent);
  CNetwork readBack;
  readBack.Read(target);
  std::string difference;
  EXPECT_TRUE(NetworksEqual(*GetGlobalNetwork(), readBack, &difference)) << difference;

  EXPECT_EQ(testing::ComErrorText([&] { handler.SaveNetAs(L""); }), "The network filename is empty.");
  EXPECT_EQ(testing::ComErrorText([&] { handler.SaveNetAs(L"/no/such/folder/x.inpx"); }), "The directory does not exist.");
}

TEST(COMApplicationHandler, AFailedSaveIsReportedNotSwallowed) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  AppScope scope;
  testing::TempFolder folder;
  CCOMZolvanHandlerImpl handler;
  ASSERT_EQ(testing::ComErrorText([&] { handler.LoadNet(w(writeNetwork(folder / "net.inpx", "first")), false); }), "");
  // The input file's place is taken by a folder: neither backup nor write can succeed.
  fs::remove(folder / "net.inpx");
  fs::create_directory(folder / "net.inpx");
  // Created after the load, so the count covers only messages from the failing save. The failure
  // must reach the message bus as well as the caller.
  ZMessaging::ScopedRecordingWriter recorder;
  EXPECT_EQ(testing::ComErrorText([&] { handler.SaveNet(); }), "The file could not be saved.");
  EXPECT_GT(recorder->Count(), 0u);
  EXPECT_TRUE(fs::is_directory(folder / "net.inpx"));
}

TEST(COMApplicationHandler, NewReplacesTheNetworkAndTextsAreAnswered) {
  AppScope scope;
  testing::TempFolder folder;
  CCOMZolvanHandlerImpl handler;
  ASSERT_EQ(testing::ComErrorText([&] { handler.LoadNet(w(writeNetwork(folder / "net.inpx", "first")), false); }), "");
  handler.New();
  EXPECT_EQ(GetGlobalNetwork()->GetLinkManager().Size(), 0u);
  EXPECT_EQ(handler.GetLastFile(), L"");
  EXPECT_EQ(handler.GetRevision(), w(GetRevisionNumber()));
  // Exit returns to the caller and only leaves a request that can be queried.
  handler.Exit();
  EXPECT_TRUE(handler.IsExitRequested());
}

TEST(FileTasks, CreateDirectoryPathMakesParentsAndEndsWhenTheRootCannotBeMade) {
  testing::TempFolder folder;
  const fs::path nested = folder.Path() / "a" / "b" / "c";
  EXPECT_TRUE(CreateDirectoryPath(w(nested.string() + "/")));
  EXPECT_TRUE(fs::is_directory(nested));

  std::ofstream(folder / "plain") << "x";
  struct Row {
    const char* why;
    std::string path;
  };
  // Each path has no folder that could be made: nothing at all, or a plain file where a parent
  // should be. For "plain/sub" the walk up the parents runs out at "plain", and the call must
  // still end with false.
  const Row rows[] = {
      {"empty", ""},
      {"below a plain file", folder / "plain/sub/deeper"},
      {"a relative path whose first folder is a plain file", "plain/sub"},
  };
  // Needed for the relative rows and for "single" below. Declared after the temporary folder, so
  // the working folder is left before that folder is removed.
  testing::ScopedWorkingFolder inFolder(folder.Path());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_FALSE(CreateDirectoryPath(w(r.path)));
  }
  EXPECT_TRUE(CreateDirectoryPath(L"single"));
  EXPECT_TRUE(fs::is_directory(folder.Path() / "single"));
}

TEST(FileTasks, LegacyFileVersionComesFromItsVersionLine) {
  struct Row {
    const char* why;
    std::string content;
    int version;
  };
  // The number is major times 100 plus minor, so 5.30-07 gives 530 and the part after the hyphen
  // does not count, though without it the line is not recognised. The version line need not be the
  // first.
  const Row rows[] = {
      {"5.30", "comment\n-- ZOLVAN 5.30-07\n", 530},
      {"5.40", "-- ZOLVAN 5.40-12 [1234]\n", 540},
      {"no version line", "-- something else\n", -1},
      {"an incomplete line", "-- ZOLVAN 5.40\n", -1},
  };
  testing::TempFolder folder;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Opening the stream truncates the file, so each row replaces the content of the one before.
    std::ofstream(folder / "old.inp") << r.content;
    EXPECT_EQ(GetInpFileVersion(w(folder / "old.inp")), r.version);
  }
  EXPECT_EQ(GetInpFileVersion(w(folder / "missing.inp")), -1);
}

TEST(FileTasks, OpeningAMissingOrBrokenFileKeepsTheOpenNetworkAndLayout) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  AppScope scope;
  testing::TempFolder folder;
  testing::ScopedWorkingFolder inFolder(folder.Path());
  // Passed by reference and starts as true, so the false seen after the failed calls was set by
  // OpenNetworkFile.
  bool newProject = true;
  ASSERT_TRUE(OpenNetworkFile(L"", w(writeNetwork(folder / "kept.inpx", "first")), newProject));
  GetGlobalLayout().currentView = "kept view";
  // Kept to compare identity: an equal network loaded anew would have the right link name but
  // another address.
  const CNetwork* open = GetGlobalNetwork();
  ZMessaging::ScopedRecordingWriter recorder;

  std::ofstream(folder / "broken.inpx") << "<network version=\"1\"><links><link no=\"x\"/></links></network>";
  EXPECT_FALSE(OpenNetworkFile(L"", L"broken.inpx", newProject));
  EXPECT_FALSE(newProject);
  EXPECT_FALSE(ReadLayoutFile(w(folder / "broken.inpx"), true, false));

  EXPECT_FALSE(OpenNetworkFile(L"", L"gone.inpx", newProject));
  EXPECT_FALSE(newProject);
  EXPECT_EQ(GetGlobalNetwork(), open);
  EXPECT_EQ(GetGlobalNetwork()->GetLinkManager().Get(1).name, "first");
  EXPECT_EQ(GetInputPrefix(), "kept");
  EXPECT_EQ(GetGlobalLayout().currentView, "kept view");
  const auto texts = recorder->Texts(ZMessaging::MessagePriority::Warning);
  // Two opens and a layout read have failed, but only the missing file leaves a warning text. It
  // is searched in two pieces, which leaves room for a folder in front of the file name.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(L"Datei \""), std::wstring::npos);
  EXPECT_NE(texts[0].find(L"gone.inpx\" nicht gefunden."), std::wstring::npos);
}

}  // namespace
}  // namespace zolvan::app
