#pragma once
// The program's option table and the parsing of its command line. An option
// is written "-name" or "/name" with its short or its long name; names are
// compared without regard to ASCII case. Words that are not options (the
// network file, "-b<layout>" words handled by the caller) are left to the
// caller, which reads the words itself.

#include <cstdint>
#include <string>
#include <vector>

namespace ZUtils {

class CommandLineArgument {
 public:
  CommandLineArgument() = default;
  CommandLineArgument(std::wstring shortName, std::wstring longName, std::wstring description, bool mandatory);

  const std::wstring& GetShortName() const { return shortName_; }
  const std::wstring& GetLongName() const { return longName_; }
  const std::wstring& GetDescription() const { return description_; }
  bool IsMandatory() const { return mandatory_; }
  // Whether the last Parse met the option.
  bool HasFound() const { return found_; }

 private:
  friend class CommandLineArguments;

  bool Matches(const std::wstring& name) const;

  std::wstring shortName_;
  std::wstring longName_;
  std::wstring description_;
  bool mandatory_ = false;
  bool found_ = false;
};

class CommandLineArguments {
 public:
  // Which leading characters introduce an option; combine with '|'.
  static constexpr std::uint32_t kDashPrefix = 1;   // "-name"
  static constexpr std::uint32_t kSlashPrefix = 2;  // "/name"

  explicit CommandLineArguments(std::uint32_t prefixes = kDashPrefix | kSlashPrefix);

  // Adds an option. Either name may be empty (not both); a mandatory option
  // that the command line lacks makes Parse fail.
  void Add(const std::wstring& shortName, const std::wstring& longName, const std::wstring& description,
           bool mandatory);

  // Parses the words of a command line; the first word is the program and is
  // skipped. Marks every known option met. Returns false, with a text for
  // GetErrorText, when a word written as a "-" option names no known option,
  // or a mandatory option is missing; the options that were met are marked
  // all the same. A "/" word that names no option is taken for an absolute
  // file name, not an error.
  bool Parse(const std::vector<std::wstring>& words);
  // The same for the arguments of main (UTF-8).
  bool Parse(int argc, const char* const* argv);

  // The option with this short or long name. A name that was never added
  // gives an option that is never found.
  const CommandLineArgument& Get(const std::wstring& name) const;

  // The reason the last Parse failed; empty after a successful one.
  const std::wstring& GetErrorText() const { return errorText_; }

  const std::vector<CommandLineArgument>& GetOptions() const { return options_; }

 private:
  CommandLineArgument* Find(const std::wstring& name);

  std::uint32_t prefixes_;
  std::vector<CommandLineArgument> options_;
  std::wstring errorText_;
};

}  // namespace ZUtils
