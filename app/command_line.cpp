/*
 * Declares the options of the program, picks out of the command line those that need an answer of
 * their own, and builds the texts shown for them. Registration options are looked up in the parsed
 * arguments, while the serve address is read from the raw words, since it follows as a separate
 * word. The functions keep no state apart from one constant list.
 */
#include "app/command_line.h"

#include "core/message.h"
#include "core/message_log.h"
#include "platform/zutils/command_line_arguments.h"
#include "platform/zutils/text_conversion.h"

namespace zolvan::app {

void RegisterCommandLineOptions(ZUtils::CommandLineArguments& arguments) {
  arguments.Add(L"o", L"output", L"Allows a more verbose output. It is for debug purposes and crash analysis.", false);
  arguments.Add(L"", L"embedding", L"COM initialization mode.", false);
  arguments.Add(L"", L"automation", L"COM initialization mode.", false);
  arguments.Add(L"", L"reg", L"Registers the COM server.", false);
  arguments.Add(L"", L"unreg", L"Unregisters the COM server.", false);
  arguments.Add(L"", L"regserver", L"Registers the COM server.", false);
  arguments.Add(L"", L"unregserver", L"Unregisters the COM server.", false);
  arguments.Add(L"", L"regpreviewer", L"Registers the COM previewer.", false);
  arguments.Add(L"", L"unregpreviewer", L"Unregisters the COM previewer.", false);
  arguments.Add(L"", L"version", L"Gets version information.", false);
  arguments.Add(L"", L"force3d", L"Forces the 3D render engine to start.", false);
  arguments.Add(L"", L"serve", L"Shows the main window in a web browser; -serve [PORT] or -serve ADDRESS:PORT.", false);
}

// Three outcomes: nullopt without the option, an empty text for the option without an address,
// otherwise the address word, unchecked. Word 0 is skipped, by convention the program itself.
std::optional<std::wstring> FindServeWord(const std::vector<std::wstring>& words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] != L"-serve" && words[i] != L"/serve") continue;
    if (i + 1 >= words.size()) return std::wstring();
    const std::wstring& next = words[i + 1];
    constexpr std::wstring_view kNetworkExtension = L".inpx";
    // The length test must come first: for "8080" the subtraction 4 - 5 would wrap around and
    // compare would throw.
    const bool isNetworkFile =
        next.size() >= kNetworkExtension.size() &&
        next.compare(next.size() - kNetworkExtension.size(), kNetworkExtension.size(), kNetworkExtension) == 0;
    // Keeps "-serve net.inpx" or "-serve -automation" from taking the next word as an address.
    if (next.empty() || next.front() == L'-' || isNetworkFile) return std::wstring();
    return next;
  }
  return std::nullopt;
}

const std::vector<std::wstring>& ComRegistrationOptions() {
  // These names must match the long names registered above. Their order decides which one is
  // reported when several are given.
  static const std::vector<std::wstring> options{L"regpreviewer", L"unregpreviewer", L"regserver",
                                                 L"unregserver",  L"reg",            L"unreg"};
  return options;
}

// Goes by the order of the list, not of the command line: "-reg -unregserver" yields
// "unregserver". Empty means none was given.
std::wstring FindComRegistrationOption(const ZUtils::CommandLineArguments& arguments) {
  for (const std::wstring& option : ComRegistrationOptions()) {
    if (arguments.Get(option).HasFound()) {
      return option;
    }
  }
  return {};
}

std::wstring ComRegistrationUnavailableText(const std::wstring& option) {
  return L"The option -" + option + L" is not available: this build of ZOLVAN has no COM server to register.";
}

// Attempts no registration; each option ends in the same logged error, differing only by its name.
void ReportComRegistrationResult(const std::wstring& option) { LogError(ComRegistrationUnavailableText(option)); }

std::string FormatOptionList(const ZUtils::CommandLineArguments& arguments) {
  std::string text = "Options:\n";
  for (const ZUtils::CommandLineArgument& option : arguments.GetOptions()) {
    // The long name leads and the short one follows in brackets, as in "-output (-o)"; an option
    // without a long name shows its short one.
    std::string names = "-" + ZUtils::WideToUtf8(option.GetLongName().empty() ? option.GetShortName()
                                                                              : option.GetLongName());
    if (!option.GetShortName().empty() && !option.GetLongName().empty()) {
      names += " (-" + ZUtils::WideToUtf8(option.GetShortName()) + ")";
    }
    constexpr std::size_t kNameColumnWidth = 20;
    // Pads to 20 characters, yet leaves at least one blank after a longer name, so it never runs
    // into the description.
    names.resize(std::max(names.size() + 1, kNameColumnWidth), ' ');
    text += "  " + names + ZUtils::WideToUtf8(option.GetDescription()) + "\n";
  }
  return text;
}

std::string UsageText() {
  return "usage: zolvan NETWORK.inpx [-bLAYOUT.layx] -automation\n"
         "       zolvan NETWORK.inpx [-bLAYOUT.layx] -serve [PORT | ADDRESS:PORT]\n"
         "       zolvan -version\n"
         "ZOLVAN has no window on this system. Run it headless with -automation: it loads the network\n"
         "(and layout) and reads one automation command per line from standard input, answering\n"
         "\"OK [value]\" or \"ERROR <text>\" per line; end of input ends the program. With -serve it shows\n"
         "the main window in a web browser instead, at the address it prints (127.0.0.1 unless named).\n";
}

}  // namespace zolvan::app
