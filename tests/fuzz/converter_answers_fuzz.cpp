// Feeds arbitrary bytes to the client of the planning product's converter
// as the converter's answers: creating it, and each of its automation calls
// in the three operations (version file from matrices, route import,
// assignment with the export of its routes), succeeds or fails with an
// error code and, maybe, a description of any characters. Every operation must end with an empty text or a message, which is
// logged as the callers log it. Anything else (a crash, a sanitizer report,
// an exception leaving the client) is a finding. The registration the
// client tries when no converter can be created runs a program that is not
// there, so nothing is started.

#include "core/message_log.h"
#include "exchange/mervo_com.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace zolvan::exchange::MervoCom;

class Answers {
 public:
  void reset(const uint8_t* data, std::size_t size) {
    data_ = data;
    size_ = size;
    at_ = 0;
  }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t code() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  // A description of up to 255 wide characters of any value.
  std::wstring text() {
    std::wstring t;
    const std::size_t length = byte();
    for (std::size_t i = 0; i < length; ++i) t.push_back(static_cast<wchar_t>(byte() | (byte() << 8)));
    return t;
  }

  // One call's answer: bit 0 of the byte fails the call, bit 1 gives its
  // failure a description.
  void call() {
    const uint8_t b = byte();
    if ((b & 1) == 0) return;
    const int32_t error = code();
    if (b & 2) throw ConverterError(error, text());
    throw ConverterError(error);
  }

 private:
  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t at_ = 0;
};

Answers gAnswers;

class ScriptedConverter : public IMervoConverter {
 public:
  void SetLanguage(const std::wstring&) override { gAnswers.call(); }
  void SetErrorFile(const std::wstring&, int32_t) override { gAnswers.call(); }
  void LoadNetwork(const std::wstring&, int32_t, int32_t, int32_t) override { gAnswers.call(); }
  void FetchNetwork() override { gAnswers.call(); }
  void ReadMatrix(int32_t, const std::wstring&, int32_t) override { gAnswers.call(); }
  void SetDemandMatrix(const std::wstring&, int32_t) override { gAnswers.call(); }
  void AddOperation(int32_t) override { gAnswers.call(); }
  void SetOperationAttribute(int32_t, const std::wstring&, const Value&) override { gAnswers.call(); }
  void SetAssignmentParameter(int32_t, const std::wstring&, const Value&) override { gAnswers.call(); }
  void ExecuteProcedures() override { gAnswers.call(); }
  void SaveVersion(const std::wstring&) override { gAnswers.call(); }
  void SetAnmExportParameter(const std::wstring&, const Value&) override { gAnswers.call(); }
  void ExportAnm() override { gAnswers.call(); }
};

// Creating a converter: refused (with the code the factory gives) when bit
// 0 of the byte is set.
std::unique_ptr<IMervoConverter> create(int32_t& error) {
  const uint8_t b = gAnswers.byte();
  if (b & 1) {
    error = gAnswers.code();
    return nullptr;
  }
  return std::make_unique<ScriptedConverter>();
}

void report(const std::wstring& result) {
  if (!result.empty()) LogSystem(L"[MERVO Converter] %s.", result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = [] {
    SetConverterFactory(create);
    SetConverterPath(L"/nonexistent/zolvan-fuzz/mervo_converter");
    return true;
  }();
  (void)prepared;
  gAnswers.reset(data, size);
  const MervoDemandMatrixMap matrices{{L"C", L"/nonexistent/c.mtx"}, {L"H", L"/nonexistent/h.mtx"}};
  const MervoRouteImportList routes{{L"C", L"/nonexistent/c.rim"}, {L"H", L""}, {L"B", L"/nonexistent/b.rim"}};
  report(CreateMervoVersion(L"/nonexistent/net.net", matrices));
  report(ImportRoutes(L"/nonexistent/net.net", routes));
  report(CalculateAssignment(L"/nonexistent/net.net", L"/nonexistent/net.err", L"/nonexistent/routes.anm", matrices,
                             0, 3600));
  return 0;
}
