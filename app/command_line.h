#pragma once
// The option table of the program and what the command line can ask for
// besides files: verbose output, the two automation start modes, the COM
// server registration options, the version query and the forced 3D renderer.
//
// The COM server registration does not exist on this platform: a
// registration option is accepted, reported as unavailable, and ends the
// start.

#include <optional>
#include <string>
#include <vector>

namespace ZUtils {
class CommandLineArguments;
}

namespace zolvan::app {

// Adds the options, in their fixed order, each with its description.
void RegisterCommandLineOptions(ZUtils::CommandLineArguments& arguments);

// The word after "-serve" on the command line (the port, or address and
// port); empty when -serve stands without one; none without -serve.
std::optional<std::wstring> FindServeWord(const std::vector<std::wstring>& words);

// The registration options in the order they are tested.
const std::vector<std::wstring>& ComRegistrationOptions();
// The first registration option present, or an empty text.
std::wstring FindComRegistrationOption(const ZUtils::CommandLineArguments& arguments);
// Logs that the registration asked for by `option` is not available here.
void ReportComRegistrationResult(const std::wstring& option);
// The text of that report.
std::wstring ComRegistrationUnavailableText(const std::wstring& option);

// One line per option: "  -<long name> (-<short name>)  <description>".
std::string FormatOptionList(const ZUtils::CommandLineArguments& arguments);

// The usage text: how to start the program headless.
std::string UsageText();

}  // namespace zolvan::app
