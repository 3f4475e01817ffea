// Every German text of the program has its English: the program's sources
// are read as the compiler reads their string literals (adjacent literals
// joined, the fixed-width format macros such as PRIu32 put in, escapes
// undone), and each literal that reads as German must be a source text of
// the English table, platform/msgbus/english.tsv. A literal reads as German
// when it holds an umlaut or ß or one of the common German function words.
//
// A message built from pieces at run time ("Bezirk " + n + " fehlt") can
// never be found in the table, whatever it holds: its pieces fail here, and
// the mend is one format with its directives ("Bezirk %u fehlt") that the
// translator gets before the values are put in.

#include "platform/msgbus/translator.h"
#include "platform/zutils/text_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders of the program's own code; tests, benchmarks and the
// libraries we ship (which speak their own interfaces) are not read.
constexpr std::array kProgramFolders = {"app",        "assignment", "c2x",      "core",   "demand",
                                        "emission",   "evaluation", "exchange", "gui",    "interfaces",
                                        "kernel",     "pedestrians", "platform",  "run",      "services", "signalcontrol", "simdata"};
constexpr std::string_view kShippedLibraries = "modules";

// German literals that never reach the translator, each with the reason.
struct NotTranslated {
  std::string_view file;
  std::string_view text;
  std::string_view why;
};
constexpr std::array kNotTranslated = {
    NotTranslated{"core/exceptions.cpp", "Ungültiger Dateiname",
                  "the fixed text of an exception the driver-model logger throws and its caller catches"},
};

// What the fixed-width format macros stand for on the platforms we build on.
struct FormatMacro {
  std::string_view name;
  std::string_view text;
};
constexpr std::array kFormatMacros = {
    FormatMacro{"PRIu32", "u"},  FormatMacro{"PRId32", "d"},  FormatMacro{"PRIi32", "i"},
    FormatMacro{"PRIx32", "x"},  FormatMacro{"PRIu64", "lu"}, FormatMacro{"PRId64", "ld"},
    FormatMacro{"PRIi64", "li"}, FormatMacro{"PRIu16", "u"},  FormatMacro{"PRId16", "d"},
};

struct Literal {
  std::string file;  // relative to the checkout
  int line = 0;
  std::string text;  // UTF-8, escapes undone
  std::string before;  // the code just before the first piece, as written
  std::string after;   // the code just after the last piece, as written
};

constexpr std::size_t kContextChars = 80;

void appendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The text of a literal's body as the program holds it.
std::string undoEscapes(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    const char c = body[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      case 'u':
      case 'U': {
        const std::size_t digits = c == 'u' ? 4 : 8;
        appendUtf8(out, std::stoul(std::string(body.substr(i + 1, digits)), nullptr, 16));
        i += digits;
        break;
      }
      case 'x': {
        std::size_t end = i + 1;
        while (end < body.size() && std::isxdigit(static_cast<unsigned char>(body[end]))) ++end;
        out += static_cast<char>(std::stoul(std::string(body.substr(i + 1, end - i - 1)), nullptr, 16));
        i = end - 1;
        break;
      }
      default: out += c; break;  // \" \' \\ \?
    }
  }
  return out;
}

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The string literals of one source file, adjacent ones joined as the
// compiler joins them; comments, character literals and raw strings are
// passed over.
std::vector<Literal> literalsOf(const std::string& file, const std::string& code) {
  std::vector<Literal> literals;
  bool open = false;  // the last literal may still be continued
  std::size_t i = 0;
  int line = 1;
  auto advanceTo = [&](std::size_t end) {
    line += static_cast<int>(std::count(code.begin() + static_cast<std::ptrdiff_t>(i),
                                        code.begin() + static_cast<std::ptrdiff_t>(std::min(end, code.size())), '\n'));
    i = end;
  };
  while (i < code.size()) {
    const char c = code[i];
    if (code.compare(i, 2, "//") == 0) {
      advanceTo(std::min(code.find('\n', i), code.size()));
    } else if (code.compare(i, 2, "/*") == 0) {
      const std::size_t end = code.find("*/", i + 2);
      advanceTo(end == std::string::npos ? code.size() : end + 2);
    } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(code[i - 1])))) {
      std::size_t end = i + 1;
      while (end < code.size() && code[end] != '\'') end += code[end] == '\\' ? 2 : 1;
      advanceTo(end + 1);
      open = false;
    } else if (c == '"' && i > 0 && code[i - 1] == 'R') {
      const std::size_t paren = code.find('(', i);
      const std::string close = ")" + code.substr(i + 1, paren - i - 1) + "\"";
      const std::size_t end = code.find(close, paren);
      advanceTo(end == std::string::npos ? code.size() : end + close.size());
      open = false;
    } else if (c == '"') {
      std::size_t end = i + 1;
      while (end < code.size() && code[end] != '"' && code[end] != '\n') end += code[end] == '\\' ? 2 : 1;
      const std::string text = undoEscapes(std::string_view(code).substr(i + 1, end - i - 1));
      // The wide prefix belongs to the literal, not to the code before it.
      const std::size_t start = i > 0 && code[i - 1] == 'L' ? i - 1 : i;
      const std::size_t from = start > kContextChars ? start - kContextChars : 0;
      if (open)
        literals.back().text += text;
      else
        literals.push_back({file, line, text, code.substr(from, start - from), {}});
      literals.back().after = code.substr(std::min(end + 1, code.size()), kContextChars);
      open = true;
      advanceTo(end + 1);
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      advanceTo(i + 1);
    } else if (isIdentifierChar(c)) {
      std::size_t end = i;
      while (end < code.size() && isIdentifierChar(code[end])) ++end;
      const std::string_view word = std::string_view(code).substr(i, end - i);
      const auto macro = std::find_if(kFormatMacros.begin(), kFormatMacros.end(),
                                      [&](const FormatMacro& m) { return m.name == word; });
      const bool prefix = word == "L" || word == "u8" || word == "u" || word == "U";
      if (open && macro != kFormatMacros.end())
        literals.back().text += macro->text;
      else if (!(prefix && end < code.size() && code[end] == '"'))
        open = false;
      advanceTo(end);
    } else {
      open = false;
      advanceTo(i + 1);
    }
  }
  return literals;
}

// Whether `text` reads as German: an umlaut or ß, or a common German
// function word standing alone between blanks or at an end.
bool readsAsGerman(const std::string& text) {
  for (const char* letter : {"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß"})
    if (text.find(letter) != std::string::npos) return true;
  static const std::set<std::string> kWords = {
      "der",  "die", "das",  "Der",  "Die",   "Das",  "nicht", "wurde", "wurden", "kann",   "konnte", "ist",
      "und",  "mit", "keine", "kein", "werden", "wird", "beim",  "bei",   "zum",    "zur",    "vom",    "von",
      "auf",  "ein", "eine", "einen", "oder", "Bitte", "Es",   "sind",  "Sie",    "nur"};
  std::istringstream words(text);
  for (std::string word; words >> word;)
    if (kWords.count(word)) return true;
  return false;
}

// The literals of the program's own code that `keep` takes.
template <class Keep>
std::vector<Literal> literalsOfTheProgram(const Keep& keep) {
  std::vector<Literal> kept;
  const fs::path root(ZOLVAN_SOURCE_DIR);
  for (const char* folder : kProgramFolders) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
      const std::string relative = fs::relative(path, root).generic_string();
      if (relative.rfind(kShippedLibraries, 0) == 0) continue;
      std::ifstream in(path, std::ios::binary);
      const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (Literal& literal : literalsOf(relative, code))
        if (keep(literal.text)) kept.push_back(std::move(literal));
    }
  }
  return kept;
}

std::vector<Literal> germanLiteralsOfTheProgram() {
  return literalsOfTheProgram([](const std::string& text) { return readsAsGerman(text); });
}

TEST(EnglishTexts, ReadingTheSourcesFindsTheTextsAsTheProgramHoldsThem) {
  struct Row {
    const char* why;
    const char* code;
    std::vector<std::string> texts;
  };
  const Row rows[] = {
      {"adjacent literals join, over lines and a wide prefix",
       "f(L\"Der Weg \"\n   L\"fehlt.\");", {"Der Weg fehlt."}},
      {"a format macro joins its neighbours", "f(\"Zone %\" PRIu32 \" fehlt\", 3);", {"Zone %u fehlt"}},
      {"escapes are undone", "f(\"a\\\"b\\\"\\n\\u00fc\");", {"a\"b\"\nü"}},
      {"pieces with a value between stay apart", "f(\"Bezirk \" + n + \" fehlt\");", {"Bezirk ", " fehlt"}},
      {"comments, characters and raw strings are passed over",
       "// \"Kommentar\"\n/* \"auch\" */ char c = '\"'; auto r = R\"x(\"roh\")x\"; g(\"echt\");", {"echt"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::vector<std::string> texts;
    for (const Literal& literal : literalsOf("x.cpp", row.code)) texts.push_back(literal.text);
    EXPECT_EQ(texts, row.texts);
  }
  EXPECT_TRUE(readsAsGerman("Der Zufluss %s"));
  EXPECT_TRUE(readsAsGerman("Fußgänger"));
  EXPECT_FALSE(readsAsGerman("The input %s could not be processed"));
  EXPECT_FALSE(readsAsGerman("die-at"));
}

TEST(EnglishTexts, EveryGermanTextOfTheProgramHasItsEnglish) {
  std::set<std::wstring> sources;
  for (const Translator::TableEntry& entry : Translator::ParseTable(Translator::BuiltInEnglishTable()).entries)
    sources.insert(entry.source);
  const std::vector<Literal> german = germanLiteralsOfTheProgram();
  ASSERT_GT(german.size(), 100u) << "the sources were read";
  for (const Literal& literal : german) {
    if (sources.count(ZUtils::Utf8ToWide(literal.text))) continue;
    const bool exempt = std::any_of(kNotTranslated.begin(), kNotTranslated.end(), [&](const NotTranslated& n) {
      return n.file == literal.file && n.text == literal.text;
    });
    if (exempt) continue;
    std::string shown = literal.text;
    for (std::size_t at = 0; (at = shown.find('\n', at)) != std::string::npos;) shown.replace(at, 1, "\\n");
    ADD_FAILURE_AT(literal.file.c_str(), literal.line)
        << "no English for \"" << shown
        << "\": add its pair to platform/msgbus/english.tsv, or, for a message built from pieces, give the "
           "translator one format with the values as directives";
  }
}

// A headless run has no messages window: a text that sends the user to one
// reads, in English, where the messages are (standard error and the message
// log), whether the code holds it in German or in English.
TEST(EnglishTexts, NoTextSendsTheUserToAWindowTheProgramDoesNotHave) {
  const auto pointsToAWindow = [](const std::string& text) {
    return text.find("messages window") != std::string::npos || text.find("log window") != std::string::npos ||
           text.find("Protokollfenster") != std::string::npos;
  };
  std::map<std::wstring, std::wstring> english;
  for (const Translator::TableEntry& entry : Translator::ParseTable(Translator::BuiltInEnglishTable()).entries) {
    english[entry.source] = entry.translated;
    EXPECT_FALSE(pointsToAWindow(ZUtils::WideToUtf8(entry.translated))) << ZUtils::WideToUtf8(entry.translated);
  }
  const std::vector<Literal> literals = literalsOfTheProgram(pointsToAWindow);
  EXPECT_GE(literals.size(), 8u) << "the texts that named the window were found";
  for (const Literal& literal : literals) {
    const auto found = english.find(ZUtils::Utf8ToWide(literal.text));
    if (found == english.end())
      ADD_FAILURE_AT(literal.file.c_str(), literal.line) << "no English for \"" << literal.text << "\"";
  }
}

// Column names and titles of result files reach the reader through the
// translator, so one the code gives must have its English unless it is
// English already: plain ASCII that does not read as German. A column name
// such as "Movement_node_§" reads as neither and is found here.
bool isResultFileText(const Literal& literal) {
  static const std::regex kCall(R"((InitTranslated|column)\(\s*$|WriteEvaluationFileHeader\([^,()]*,\s*$|)"
                                R"((Title|Header)\s*=\s*$)");
  static const std::regex kTableEntry(R"(\{\s*$)");
  static const std::regex kColumnType(R"(^\s*,\s*ColumnType::)");
  return std::regex_search(literal.before, kCall) ||
         (std::regex_search(literal.before, kTableEntry) && std::regex_search(literal.after, kColumnType));
}

bool isPlainAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(EnglishTexts, EveryColumnAndTitleOfAResultFileReadsInEnglish) {
  std::set<std::wstring> sources;
  for (const Translator::TableEntry& entry : Translator::ParseTable(Translator::BuiltInEnglishTable()).entries)
    sources.insert(entry.source);
  const std::vector<Literal> texts =
      literalsOfTheProgram([](const std::string&) { return true; });
  std::size_t resultFileTexts = 0;
  for (const Literal& literal : texts) {
    if (!isResultFileText(literal)) continue;
    ++resultFileTexts;
    if (sources.count(ZUtils::Utf8ToWide(literal.text))) continue;
    if (isPlainAscii(literal.text) && !readsAsGerman(literal.text)) continue;
    ADD_FAILURE_AT(literal.file.c_str(), literal.line)
        << "the result-file text \"" << literal.text
        << "\" has no English: add its pair to platform/msgbus/english.tsv";
  }
  // The node raw data's columns, the lane-change protocol's title and the
  // signal changes' columns are among them: the contexts are recognised.
  EXPECT_GT(resultFileTexts, 40u);
}

}  // namespace
