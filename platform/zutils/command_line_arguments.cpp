/*
 * Keeps a table of options and marks which of them a command line contains. Add fills the table,
 * Parse clears the marks of the previous run and sets new ones through Find, and Get hands out the
 * option whose mark the caller then reads. Find and Get both take the first match, so a name
 * shared by two options leads to the earlier one.
 */
#include "platform/zutils/command_line_arguments.h"

#include "platform/zutils/text_conversion.h"

#include <utility>

namespace ZUtils {

CommandLineArgument::CommandLineArgument(std::wstring shortName, std::wstring longName, std::wstring description,
                                         bool mandatory)
    : shortName_(std::move(shortName)),
      longName_(std::move(longName)),
      description_(std::move(description)),
      mandatory_(mandatory) {}

// The test for an empty name matters because an option may lack one of its two names, which an
// empty word would otherwise equal.
bool CommandLineArgument::Matches(const std::wstring& name) const {
  return !name.empty() && (EqualsIgnoringAsciiCase(name, shortName_) || EqualsIgnoringAsciiCase(name, longName_));
}

CommandLineArguments::CommandLineArguments(std::uint32_t prefixes) : prefixes_(prefixes) {}

void CommandLineArguments::Add(const std::wstring& shortName, const std::wstring& longName,
                               const std::wstring& description, bool mandatory) {
  if (shortName.empty() && longName.empty()) {
    return;
  }
  options_.emplace_back(shortName, longName, description, mandatory);
}

CommandLineArgument* CommandLineArguments::Find(const std::wstring& name) {
  for (CommandLineArgument& option : options_) {
    if (option.Matches(name)) {
      return &option;
    }
  }
  return nullptr;
}

bool CommandLineArguments::Parse(const std::vector<std::wstring>& words) {
  errorText_.clear();
  for (CommandLineArgument& option : options_) {
    option.found_ = false;
  }
  bool ok = true;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::wstring& word = words[i];
    if (word.size() < 2) {
      continue;
    }
    const bool dash = word.front() == L'-' && (prefixes_ & kDashPrefix) != 0;
    const bool slash = word.front() == L'/' && (prefixes_ & kSlashPrefix) != 0;
    if (!dash && !slash) {
      continue;
    }
    if (CommandLineArgument* option = Find(word.substr(1))) {
      option->found_ = true;
    } else if (dash) {
      // Only the first problem sets the text; parsing goes on so that later options are still
      // marked.
      if (ok) {
        errorText_ = L"unknown option \"" + word + L"\"";
      }
      ok = false;
    }
  }
  for (const CommandLineArgument& option : options_) {
    if (option.IsMandatory() && !option.HasFound()) {
      if (ok) {
        errorText_ = L"missing option \"-" + (option.GetLongName().empty() ? option.GetShortName() : option.GetLongName()) + L"\"";
      }
      ok = false;
    }
  }
  return ok;
}

bool CommandLineArguments::Parse(int argc, const char* const* argv) {
  std::vector<std::wstring> words;
  for (int i = 0; i < argc && argv != nullptr; ++i) {
    // A null entry becomes an empty word, which the length test in the other Parse skips.
    words.push_back(argv[i] != nullptr ? Utf8ToWide(argv[i]) : std::wstring());
  }
  return Parse(words);
}

const CommandLineArgument& CommandLineArguments::Get(const std::wstring& name) const {
  for (const CommandLineArgument& option : options_) {
    if (option.Matches(name)) {
      return option;
    }
  }
  // Static because a reference to it is returned; its names are empty and its found mark stays
  // false.
  static const CommandLineArgument kUnknown;
  return kUnknown;
}

}  // namespace ZUtils
