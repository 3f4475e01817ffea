#pragma once
// The emission calculation's reports: runtime errors (which stop a run
// through their priority) and runtime warnings (one line in the run's
// warnings file), each with a German source text that is translated before
// it is shown, with a file name or number filled in.

#include <cstdint>
#include <string>

namespace zolvan::emission {

struct ValueFault;

void ReportEmissionError(const wchar_t* text);
void ReportEmissionError(const wchar_t* format, const std::wstring& name);
void ReportEmissionError(const wchar_t* format, const std::string& name);  // UTF-8 name
void WriteEmissionWarning(const wchar_t* format, const std::string& name);
// "The file FILE, line N: WHAT VALUE lies outside RANGE." as a runtime error;
// the run stops.
void ReportValueFault(const std::string& file, const ValueFault& fault);
// An allocation failed; the run stops.
void ReportEmissionOutOfMemory();

// Reads a whole file into `text`. False when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text);

}  // namespace zolvan::emission
