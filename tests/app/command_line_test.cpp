/*
 * Checks how the application reads its command line, without starting the application. The
 * registered option table is compared entry by entry, in order, and then as the formatted list a
 * user reads. The word after the serve option is looked up in plain word lists, while the
 * registration options are looked up after the arguments have been registered and parsed.
 */
#include "app/command_line.h"

#include "platform/zutils/command_line_arguments.h"

#include <gtest/gtest.h>

namespace zolvan::app {
namespace {

TEST(CommandLine, OptionTableInItsOrderWithItsDescriptions) {
  ZUtils::CommandLineArguments arguments;
  RegisterCommandLineOptions(arguments);
  struct Row { const wchar_t* shortName; const wchar_t* longName; const wchar_t* description; };
  const Row rows[] = {
      {L"o", L"output", L"Allows a more verbose output. It is for debug purposes and crash analysis."},
      {L"", L"embedding", L"COM initialization mode."},
      {L"", L"automation", L"COM initialization mode."},
      {L"", L"reg", L"Registers the COM server."},
      {L"", L"unreg", L"Unregisters the COM server."},
      {L"", L"regserver", L"Registers the COM server."},
      {L"", L"unregserver", L"Unregisters the COM server."},
      {L"", L"regpreviewer", L"Registers the COM previewer."},
      {L"", L"unregpreviewer", L"Unregisters the COM previewer."},
      {L"", L"version", L"Gets version information."},
      {L"", L"force3d", L"Forces the 3D render engine to start."},
      {L"", L"serve", L"Shows the main window in a web browser; -serve [PORT] or -serve ADDRESS:PORT."},
  };
  const auto& options = arguments.GetOptions();
  // This has to stop the test on a mismatch, because the loop below indexes rows with the position
  // in options.
  ASSERT_EQ(options.size(), std::size(rows));
  for (std::size_t i = 0; i < options.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(options[i].GetShortName(), rows[i].shortName);
    EXPECT_EQ(options[i].GetLongName(), rows[i].longName);
    EXPECT_EQ(options[i].GetDescription(), rows[i].description);
    EXPECT_FALSE(options[i].IsMandatory());
  }
  const std::string list = FormatOptionList(arguments);
  EXPECT_NE(list.find("-output (-o)"), std::string::npos) << list;
  EXPECT_NE(list.find("-force3d"), std::string::npos);
  EXPECT_NE(list.find("Forces the 3D render engine to start."), std::string::npos);
}

TEST(CommandLine, TheWordAfterServeNamesItsPort) {
  struct Row {
    std::vector<std::wstring> words;
    // No value means the serve option is absent; an empty string means it is present without a
    // port, as when -o follows it.
    std::optional<std::wstring> serve;
  };
  const Row rows[] = {
      {{L"zolvan", L"net.inpx", L"-automation"}, std::nullopt},
      {{L"zolvan", L"net.inpx", L"-serve"}, L""},
      {{L"zolvan", L"net.inpx", L"-serve", L"8080"}, L"8080"},
      {{L"zolvan", L"net.inpx", L"/serve", L"0.0.0.0:80"}, L"0.0.0.0:80"},
      {{L"zolvan", L"-serve", L"net.inpx"}, L""},  // the network file is no port
      {{L"zolvan", L"net.inpx", L"-serve", L"-o"}, L""},
  };
  for (const Row& row : rows) EXPECT_EQ(FindServeWord(row.words), row.serve);
}

TEST(CommandLine, RegistrationOptionsAreFoundInTheirTestOrder) {
  ZUtils::CommandLineArguments arguments;
  RegisterCommandLineOptions(arguments);
  // The word /UnReg stands first, yet regpreviewer is the expected answer, so the order of the
  // words does not decide.
  ASSERT_TRUE(arguments.Parse({L"zolvan", L"/UnReg", L"-regpreviewer"}));
  EXPECT_EQ(FindComRegistrationOption(arguments), L"regpreviewer");
  // The same object is parsed again, so the empty result also shows that regpreviewer from the
  // first parse is gone.
  ASSERT_TRUE(arguments.Parse({L"zolvan", L"-automation", L"net.inpx"}));
  EXPECT_EQ(FindComRegistrationOption(arguments), L"");
}

}  // namespace
}  // namespace zolvan::app
