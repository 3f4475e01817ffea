/*
 * Every converter method here turns its arguments into one line of text and passes it to a shared
 * private step, which stores the line and then looks for a failure under the line's first word.
 * The test owns the script, while the converter and the factory only refer to it, so it must
 * outlive both and can still be read once the converter is gone. Failures come in two forms: a
 * null pointer with an error code at creation, or an exception from a call.
 */
#pragma once
// A scripted stand-in for the planning product's converter: it records
// every automation call as a line of text and fails the calls named in its
// script with a converter error. Installed as the converter factory while
// the object lives; `createFailures` creations fail before one succeeds.

#include "exchange/mervo_com.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::exchange::MervoCom::detail {
inline std::string FileName(const std::wstring& name) { return ZUtils::WideToFileName(name); }
}  // namespace zolvan::exchange::MervoCom::detail

namespace zolvan::testing {

// Nothing resets a script, so calls and counts add up over all converters made from it. A failure
// is keyed by the bare method name and strikes each call of that name, whatever its arguments.
struct ConverterScript {
  std::vector<std::string> calls;
  // call name -> (HRESULT, description; empty: none)
  std::map<std::string, std::pair<int32_t, std::wstring>> failures;
  // Counted down by the factory: with 2, the first two requests return null, the third returns a
  // converter, and `created` stands at 3.
  int createFailures = 0;
  int created = 0;
  // What an ANM export writes into the routes file (as the converter would).
  std::string anmRoutes = "ANM ROUTES";
};

class ScriptedConverter : public exchange::MervoCom::IMervoConverter {
 public:
  explicit ScriptedConverter(ConverterScript& script) : script_(script) {}

  void SetLanguage(const std::wstring& language) override { call("SetLanguage " + n(language)); }
  void SetErrorFile(const std::wstring& fileName, int32_t mode) override {
    // The converter writes its errors there.
    std::ofstream(exchange::MervoCom::detail::FileName(fileName)) << "errors\n";
    // Comes after the write, so a scripted failure of this call still leaves the error file
    // behind.
    call("SetErrorFile " + n(fileName) + " " + std::to_string(mode));
  }
  void LoadNetwork(const std::wstring& fileName, int32_t mode, int32_t flag1, int32_t flag2) override {
    call("LoadNetwork " + n(fileName) + " " + std::to_string(mode) + " " + std::to_string(flag1) + " " +
         std::to_string(flag2));
  }
  void FetchNetwork() override { call("FetchNetwork"); }
  void ReadMatrix(int32_t number, const std::wstring& fileName, int32_t mode) override {
    call("ReadMatrix " + std::to_string(number) + " " + n(fileName) + " " + std::to_string(mode));
  }
  void SetDemandMatrix(const std::wstring& code, int32_t number) override {
    call("SetDemandMatrix " + n(code) + " " + std::to_string(number));
  }
  void AddOperation(int32_t position) override { call("AddOperation " + std::to_string(position)); }
  void SetOperationAttribute(int32_t position, const std::wstring& name, const exchange::MervoCom::Value& value) override {
    call("SetOperationAttribute " + std::to_string(position) + " " + n(name) + " " + text(value));
  }
  void SetAssignmentParameter(int32_t position, const std::wstring& name,
                              const exchange::MervoCom::Value& value) override {
    call("SetAssignmentParameter " + std::to_string(position) + " " + n(name) + " " + text(value));
  }
  void ExecuteProcedures() override { call("ExecuteProcedures"); }
  void SaveVersion(const std::wstring& fileName) override { call("SaveVersion " + n(fileName)); }
  void SetAnmExportParameter(const std::wstring& name, const exchange::MervoCom::Value& value) override {
    call("SetAnmExportParameter " + n(name) + " " + text(value));
    // Not reached when the call is scripted to fail. A value that is not a wide string makes
    // std::get throw std::bad_variant_access.
    if (name == L"ROUTESFILENAME") routesFile_ = std::get<std::wstring>(value);
  }
  void ExportAnm() override {
    call("ExportAnm");
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // A scripted failure throws before this, and without a ROUTESFILENAME nothing is written.
    if (!routesFile_.empty()) std::ofstream(exchange::MervoCom::detail::FileName(routesFile_)) << script_.anmRoutes;
  }

 private:
  static std::string n(const std::wstring& text) { return ZUtils::WideToUtf8(text); }
  // The type goes into the text so that int 1, uint 1 and bool true stay distinct and a test
  // notices a value passed with the wrong type.
  static std::string text(const exchange::MervoCom::Value& value) {
    if (const auto* s = std::get_if<std::wstring>(&value)) return "\"" + n(*s) + "\"";
    if (const auto* i = std::get_if<int32_t>(&value)) return "int " + std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "bool true" : "bool false";
    return "uint " + std::to_string(std::get<uint32_t>(value));
  }
  void call(const std::string& line) {
    // Stored before the failure lookup, so a failing call is recorded too.
    script_.calls.push_back(line);
    // "AddOperation 1" gives "AddOperation"; "FetchNetwork" has no blank, so find returns npos and
    // substr keeps the whole line.
    const std::string name = line.substr(0, line.find(' '));
    const auto failure = script_.failures.find(name);
    if (failure == script_.failures.end()) return;
    if (failure->second.second.empty()) throw exchange::MervoCom::ConverterError(failure->second.first);
    throw exchange::MervoCom::ConverterError(failure->second.first, failure->second.second);
  }

  ConverterScript& script_;
  std::wstring routesFile_;
};

class InstalledConverter {
 public:
  explicit InstalledConverter(ConverterScript& script) {
    // The replaced factory is kept for the destructor to put back, so nested installations must
    // end in reverse order.
    previous_ = exchange::MervoCom::SetConverterFactory([&script](int32_t& error) {
      ++script.created;
      if (script.createFailures > 0) {
        --script.createFailures;
        error = exchange::MervoCom::kErrorClassNotRegistered;
        return std::unique_ptr<exchange::MervoCom::IMervoConverter>();
      }
      return std::unique_ptr<exchange::MervoCom::IMervoConverter>(std::make_unique<ScriptedConverter>(script));
    });
  }
  ~InstalledConverter() { exchange::MervoCom::SetConverterFactory(previous_); }
  InstalledConverter(const InstalledConverter&) = delete;
  InstalledConverter& operator=(const InstalledConverter&) = delete;

 private:
  exchange::MervoCom::ConverterFactory previous_;
};

}  // namespace zolvan::testing
