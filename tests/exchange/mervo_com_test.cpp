/*
 * Runs the converter client against a scripted converter that records its calls and fails where
 * told to. An operation returns an empty text on success and otherwise the message for the user,
 * so the tests compare both the calls and the text. Converter path, time limit and language are
 * set through free functions and outlast a test, which is why the fixture resets them. The
 * registration test also starts real shell scripts as the converter's executable.
 */
#include "exchange/mervo_com.h"

#include "platform/msgbus/translator.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/matrix_files.h"
#include "tests/common/message_capture.h"
#include "tests/exchange/scripted_converter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace zolvan::exchange::MervoCom {
namespace {

using testing::ConverterScript;
using testing::InstalledConverter;
using Calls = std::vector<std::string>;

class ConverterClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded translations could change the messages, which are compared word for word.
    Translator::ClearTranslations();
    SetFirstLanguageCode(L"ENG");
  }
  void TearDown() override {
    SetConverterPath(L"");
    SetRegistrationTimeLimit(0);
    SetFirstLanguageCode(L"ENG");
  }
  // An executable shell script in the temporary folder.
  std::wstring script(const std::string& body) {
    // The file name is fixed, so there is one script at a time. It is not executable until chmod
    // sets the mode.
    const std::string path = folder_.Write("converter.sh", "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return ZUtils::Utf8ToWide(path);
  }

  // Every InstalledConverter is a local of a test and so goes away before the script it was given.
  ConverterScript script_;
  testing::TempFolder folder_;
};

TEST_F(ConverterClient, AssignmentCallsInOrder) {
  InstalledConverter installed(script_);
  SetFirstLanguageCode(L"DEU");
  // The segments are passed as 002, 001 but handled in ascending order: 001 becomes matrix 1 and
  // 002 matrix 2, and the joined set reads "001,002".
  const std::wstring result =
      CalculateAssignment(L"/w/a.net", L"/w/a.error", L"/w/a.anmRoutes", {{L"002", L"/w/b.mtx"}, {L"001", L"/w/a.mtx"}},
                          28800, 32400);
  EXPECT_EQ(result, L"");
  // Comparing the whole list also catches additional calls and a changed order, such as loading
  // the network before the language and the error file are set.
  EXPECT_EQ(script_.calls, (Calls{"SetLanguage DEU",
                                  "SetErrorFile /w/a.error 0",
                                  "LoadNetwork /w/a.net 0 0 0",
                                  "FetchNetwork",
                                  "ReadMatrix 1 /w/a.mtx 0",
                                  "SetDemandMatrix 001 1",
                                  "ReadMatrix 2 /w/b.mtx 0",
                                  "SetDemandMatrix 002 2",
                                  "AddOperation 1",
                                  "SetOperationAttribute 1 OperationType int 101",
                                  "SetAssignmentParameter 1 DSegSet \"001,002\"",
                                  "SetAssignmentParameter 1 PrTAssignmentVariant int 2",
                                  "ExecuteProcedures",
                                  "SetAnmExportParameter EXPORTNET bool false",
                                  "SetAnmExportParameter EXPORTMATRICES bool false",
                                  "SetAnmExportParameter EXPORTROUTES bool true",
                                  "SetAnmExportParameter ROUTESFILENAME \"/w/a.anmRoutes\"",
                                  "SetAnmExportParameter STARTTIME uint 28800",
                                  "SetAnmExportParameter ENDTIME uint 32400",
                                  "ExportAnm"}));
}

// "DEU" exactly gives German; anything else, also "deu", English. An empty
// error file sets none; an empty demand map makes no demand call.
TEST_F(ConverterClient, LanguageErrorFileAndEmptyDemand) {
  InstalledConverter installed(script_);
  SetFirstLanguageCode(L"deu");
  // The routes file is written: into the test's folder.
  const std::wstring routes = (folder_.Path() / "r").wstring();
  EXPECT_EQ(CalculateAssignment(L"a.net", L"", routes, {}, 0, 1), L"");
  EXPECT_EQ(script_.calls[0], "SetLanguage ENG");
  // Without an error file LoadNetwork moves up to second place. Without demand AddOperation
  // follows FetchNetwork directly, so the operation type is at index 4. The segment set is still
  // sent, as an empty text.
  EXPECT_EQ(script_.calls[1], "LoadNetwork a.net 0 0 0");
  EXPECT_EQ(script_.calls[4], "SetOperationAttribute 1 OperationType int 101");
  EXPECT_EQ(script_.calls[5], "SetAssignmentParameter 1 DSegSet \"\"");
}

// Every failing step ends the operation with its text; the error file's
// hint follows an execute error unless that error is a time-out or there is
// no error file; language and error file failures are logged only.
TEST_F(ConverterClient, ErrorTable) {
  struct Row {
    const char* failing;
    std::wstring description;
    std::wstring errorFile;
    std::wstring expected;
  };
  // An error without description is reported by its code, as in the FetchNetwork row. The hint
  // names the error file without its folder, so "/w/e.error" becomes "e.error". A time-out is told
  // apart by its description, since both rows fail in the same call with the same code. The last
  // two rows expect an empty text because the operation carries on to the end.
  const Row rows[] = {
      {"LoadNetwork", L"no file", L"", L"Load MERVO network failed (no file)."},
      {"FetchNetwork", L"", L"", L"Load MERVO network failed (Error code: 80004003)."},
      {"ReadMatrix", L"bad matrix", L"", L"Setting up MERVO demand data failed (bad matrix)."},
      {"SetAssignmentParameter", L"x", L"", L"Setting up MERVO operations failed (x)."},
      {"ExecuteProcedures", L"diverged", L"/w/e.error",
       L"Execute MERVO assignment failed (diverged).\nFor details please s. file e.error."},
      {"ExecuteProcedures", L"time out after 60 s", L"/w/e.error",
       L"Execute MERVO assignment failed (time out after 60 s)."},
      {"ExecuteProcedures", L"diverged", L"", L"Execute MERVO assignment failed (diverged)."},
      {"ExportAnm", L"disk full", L"", L"MERVO ANM export failed (disk full)."},
      {"SetLanguage", L"no", L"", L""},
      {"SetErrorFile", L"no", L"/w/e.error", L""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.failing);
    // A new script for each row, so that neither failures nor recorded calls carry over to the
    // next.
    ConverterScript script;
    script.failures[r.failing] = {kErrorPointer, r.description};
    InstalledConverter installed(script);
    testing::MessageCapture messages;
    EXPECT_EQ(CalculateAssignment(L"/w/a.net", r.errorFile, L"/w/r", {{L"001", L"/w/m"}}, 0, 1), r.expected);
  }
  ConverterScript save;
  save.failures["SaveVersion"] = {kErrorPointer, L"read-only"};
  InstalledConverter installed(save);
  // The version file takes its path from the network file, with .ver in place of .net. The failing
  // call is recorded as well, and nothing is called after it.
  EXPECT_EQ(CreateMervoVersion(L"/w/a.net", {}), L"Save MERVO version failed (read-only).");
  EXPECT_EQ(save.calls.back(), "SaveVersion /w/a.ver");
}

// A route file's position counts also when an earlier segment has none; a
// list without any file still loads, executes and saves.
TEST_F(ConverterClient, RouteImportPositions) {
  InstalledConverter installed(script_);
  // The first segment has no file and gets no operation, yet it uses up number 1, so the second
  // becomes operation 2. Numbering only the segments with files would give 1 here.
  EXPECT_EQ(ImportRoutes(L"/w/n.net", {{L"0001", L""}, {L"0901", L"/w/n 0901-1800.rim"}}), L"");
  EXPECT_EQ(script_.calls, (Calls{"SetLanguage ENG", "LoadNetwork /w/n.net 0 1 1", "FetchNetwork", "AddOperation 2",
                                  "SetOperationAttribute 2 OperationType \"RouteImport\"",
                                  "SetOperationAttribute 2 DSegSet \"0901\"",
                                  "SetOperationAttribute 2 Filename \"/w/n 0901-1800.rim\"", "ExecuteProcedures",
                                  "SaveVersion /w/n.ver"}));
  // The script collects calls across operations, so the first import's calls must go before the
  // next comparison.
  script_.calls.clear();
  EXPECT_EQ(ImportRoutes(L"/w/n.net", {{L"0001", L""}}), L"");
  EXPECT_EQ(script_.calls, (Calls{"SetLanguage ENG", "LoadNetwork /w/n.net 0 1 1", "FetchNetwork",
                                  "ExecuteProcedures", "SaveVersion /w/n.ver"}));
}

// A converter that cannot be created is registered by running its
// executable with "-reg": an exit code of 0 lets the second creation go
// on; another exit code, a missing executable or a registration that does
// not end within the time limit give "Cannot start MERVO converter.".
TEST_F(ConverterClient, RegistrationRunsTheExecutableUnderATimeLimit) {
  struct Row {
    const char* why;
    std::string body;  // empty: no executable
    bool started;
    std::wstring logged;
  };
  // The first script exits with 3 unless its argument is -reg, so success also proves the
  // argument. With exec the sleep takes over the shell's process, so ending that process leaves no
  // sleeping child behind.
  const Row rows[] = {
      {"registered", "[ \"$1\" = -reg ] || exit 3\nexit 0", true, L""},
      {"exit code checked", "exit 2", false, L"exit code 2"},
      {"missing executable", "", false, L"Cannot run the MERVO converter"},
      {"time limit", "exec sleep 20", false, L"did not end within"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ConverterScript script;
    // Only the first creation fails. The count at the end of the loop includes failed attempts: 2
    // when registration allowed another try, 1 when it did not.
    script.createFailures = 1;
    InstalledConverter installed(script);
    // The local script hides the fixture's method of the same name, hence this->. An empty body
    // gives a path where no file exists.
    SetConverterPath(r.body.empty() ? ZUtils::Utf8ToWide((folder_.Path() / "none").string()) : this->script(r.body));
    SetRegistrationTimeLimit(0.5);
    testing::MessageCapture messages;
    const auto start = std::chrono::steady_clock::now();
    const std::wstring result = CreateMervoVersion(L"/w/a.net", {});
    // The limit is 0.5 s and the script sleeps for 20 s. Staying below 10 s shows that the wait
    // was cut short, with ample room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result, r.started ? L"" : L"Cannot start MERVO converter.");
    // The first failed creation is logged in every row, also when registration then succeeds.
    EXPECT_TRUE(messages.Has(L"Failed to start MERVO converter. Error code: 80040154"));
    EXPECT_EQ(messages.Has(L"Failed to register MERVO converter."), !r.started);
    if (!r.logged.empty()) {
      EXPECT_TRUE(messages.Has(r.logged)) << messages.All();
    }
    EXPECT_EQ(script.created, r.started ? 2 : 1);
  }
}

TEST_F(ConverterClient, NoConverterAtAll) {
  // With an empty factory no converter can be created, and the path leads to no executable that
  // could register one. The user gets the same text as after a failed registration.
  SetConverterFactory({});
  SetConverterPath(L"/nonexistent/converter");
  testing::MessageCapture messages;
  EXPECT_EQ(CreateMervoVersion(L"a.net", {}), L"Cannot start MERVO converter.");
}

}  // namespace
}  // namespace zolvan::exchange::MervoCom
