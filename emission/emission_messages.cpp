/*
 * Hands the emission code's messages to the application's runtime errors and warnings, and reads
 * files whole. Narrow names and values are taken as UTF-8 and widened before they fill a format.
 */
#include "emission/emission_messages.h"

#include "services/runtime_warnings.h"
#include "core/message.h"
#include "emission/value_fault.h"
#include "platform/zutils/text_conversion.h"

#include <fstream>
#include <iterator>

namespace zolvan::emission {

void ReportEmissionError(const wchar_t* text) { app::ReportRuntimeError(text); }

void ReportEmissionError(const wchar_t* format, const std::wstring& name) {
  // Formatted from the translated format; the lookup ReportRuntimeError
  // makes of the finished text then finds nothing and leaves it.
  app::ReportRuntimeError(ZMessaging::Message1<std::wstring>(true, format, name).Get());
}

void ReportEmissionError(const wchar_t* format, const std::string& name) {
  ReportEmissionError(format, ZUtils::Utf8ToWide(name));
}

void WriteEmissionWarning(const wchar_t* format, const std::string& name) {
  app::WriteRuntimeWarning(ZMessaging::Message1<std::wstring>(true, format, ZUtils::Utf8ToWide(name)).Get());
}

void ReportValueFault(const std::string& file, const ValueFault& fault) {
  // The arguments follow the placeholders in order; the line number is cast to long because the
  // format has %ld.
  app::ReportRuntimeError(ZMessaging::Message5<std::wstring, long, std::wstring, std::wstring, std::wstring>(
                              true, L"The file %s, line %ld: %s %s lies outside %s.", ZUtils::Utf8ToWide(file),
                              static_cast<long>(fault.line), ZUtils::Utf8ToWide(fault.what),
                              ZUtils::Utf8ToWide(fault.value), ZUtils::Utf8ToWide(fault.range))
                              .Get());
}

void ReportEmissionOutOfMemory() { app::ReportOutOfMemory(); }

bool ReadWholeFile(const std::string& path, std::string& text) {
  // Binary mode keeps the bytes as they stand, so a '\r' before a line end reaches the parsers,
  // which have to strip it themselves.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::bad_alloc&) {
    // Reported here already, whereas a file that does not open gives false without a message.
    ReportEmissionOutOfMemory();
    return false;
  }
  return !in.bad();
}

}  // namespace zolvan::emission
