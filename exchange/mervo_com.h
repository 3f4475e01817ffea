#pragma once
// The client of the planning product's converter, a separate program that
// builds version files from the exported files and calculates assignments.
// Each operation starts its own converter, drives it through a fixed
// sequence of automation calls, lets it go again, and reports the outcome
// as a text: empty on success, otherwise the complete, translated message
// of the failure, which the caller logs.
//
// The converter is reached through IMervoConverter. Which converter the
// program can create is set by SetConverterFactory; without one (as on a
// machine where the planning product is not installed) creating fails, the
// converter is registered once by running its executable with "-reg", and
// creating is tried again. The executable is a setting (SetConverterPath);
// it runs without a shell, under a time limit, and counts as registered
// only when it exits with 0.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zolvan::exchange::MervoCom {

// HRESULT values the client produces itself.
inline constexpr int32_t kErrorPointer = static_cast<int32_t>(0x80004003);      // E_POINTER
inline constexpr int32_t kErrorClassNotRegistered = static_cast<int32_t>(0x80040154);

// A failed converter call: its HRESULT and, when the converter gave one, its
// description.
class ConverterError : public std::exception {
 public:
  explicit ConverterError(int32_t code, std::optional<std::wstring> description = std::nullopt)
      : code_(code), description_(std::move(description)) {}
  int32_t Code() const { return code_; }
  const std::optional<std::wstring>& Description() const { return description_; }
  const char* what() const noexcept override { return "converter call failed"; }

 private:
  int32_t code_;
  std::optional<std::wstring> description_;
};

// "GetComErrorText": the description, or "Error code: %x".
std::wstring GetComErrorText(const ConverterError& error);

// An automation argument: text, 32-bit integer, boolean, unsigned.
using Value = std::variant<std::wstring, int32_t, bool, uint32_t>;

// The converter's automation calls. Each may throw ConverterError (a call
// through an object the converter did not give throws it with E_POINTER).
class IMervoConverter {
 public:
  virtual ~IMervoConverter() = default;
  virtual void SetLanguage(const std::wstring& language) = 0;
  virtual void SetErrorFile(const std::wstring& fileName, int32_t mode) = 0;
  // Loads the net file; the two flags are the converter's.
  virtual void LoadNetwork(const std::wstring& fileName, int32_t mode, int32_t flag1, int32_t flag2) = 0;
  // Fetches the network object (and lets it go): a failed load shows here.
  virtual void FetchNetwork() = 0;
  // Matrix `number` of the network reads `fileName`.
  virtual void ReadMatrix(int32_t number, const std::wstring& fileName, int32_t mode) = 0;
  // The demand segment `code` gets matrix `number` as its demand.
  virtual void SetDemandMatrix(const std::wstring& code, int32_t number) = 0;
  // Adds an operation at `position` (from 1) of the procedure sequence.
  virtual void AddOperation(int32_t position) = 0;
  virtual void SetOperationAttribute(int32_t position, const std::wstring& name, const Value& value) = 0;
  virtual void SetAssignmentParameter(int32_t position, const std::wstring& name, const Value& value) = 0;
  virtual void ExecuteProcedures() = 0;
  virtual void SaveVersion(const std::wstring& fileName) = 0;
  virtual void SetAnmExportParameter(const std::wstring& name, const Value& value) = 0;
  virtual void ExportAnm() = 0;
};

// Creates a converter, or gives null with the failure's HRESULT.
using ConverterFactory = std::function<std::unique_ptr<IMervoConverter>(int32_t& error)>;
// Installs the factory (empty: none, every creation fails) and returns the
// one it replaces.
ConverterFactory SetConverterFactory(ConverterFactory factory);

// The converter's executable run by the registration, and the seconds the
// registration may take. Defaults: the settings file's [MERVO]
// ConverterPath, else "<program folder>/mervo/mervo_converter"; 60 s.
void SetConverterPath(const std::wstring& path);
std::wstring GetConverterPath();
void SetRegistrationTimeLimit(double seconds);
// The translator's first language code ("DEU" gives the converter German,
// anything else English); "ENG" until set.
void SetFirstLanguageCode(const std::wstring& code);

// Demand-segment code -> matrix file; matrix numbers follow the order.
using MervoDemandMatrixMap = std::map<std::wstring, std::wstring>;
// (demand-segment code, route-import file; empty: none) in interval order.
using MervoRouteImportList = std::vector<std::pair<std::wstring, std::wstring>>;

std::wstring CreateMervoVersion(const std::wstring& netFileName, const MervoDemandMatrixMap& matrices);
std::wstring ImportRoutes(const std::wstring& netFileName, const MervoRouteImportList& routes);
std::wstring CalculateAssignment(const std::wstring& netFileName, const std::wstring& errorFileName,
                                 const std::wstring& anmRoutesFileName, const MervoDemandMatrixMap& matrices,
                                 uint32_t startTime, uint32_t endTime);

// "RegisterConverter": runs the converter's executable with "-reg" and
// waits for it, at most the time limit. True when it exited with 0; a
// missing executable, a failure, a signal or the time limit give false,
// each with a system message that says which.
bool RegisterConverter();

}  // namespace zolvan::exchange::MervoCom
