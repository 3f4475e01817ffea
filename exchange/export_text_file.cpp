/*
 * Collects an export's text in memory and writes it to the file in one go. Open readies the file,
 * Printf and Write append to text_, and Close writes and commits; Discard drops both. The
 * appending calls do nothing while file_ is empty, so Open must come first.
 */
#include "exchange/export_text_file.h"

#include "platform/os/atomic_file.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <clocale>
#include <cstdio>
#include <vector>

namespace zolvan::exchange {

ExportTextFile::ExportTextFile() = default;
ExportTextFile::~ExportTextFile() = default;

bool ExportTextFile::Open(const std::wstring& fileName) {
  Discard();
  error_.clear();
  if (fileName.empty()) {
    error_ = "No file name";
    return false;
  }
  auto file = std::make_unique<ZOs::AtomicFile>(ZUtils::WideToFileName(fileName));
  error_ = file->Open();
  if (!error_.empty()) return false;
  file_ = std::move(file);
  return true;
}

void ExportTextFile::Printf(const char* format, ...) {
  if (!file_) return;
  // The formats write numbers with a point whatever locale the process has:
  // the program never changes LC_NUMERIC from "C".
  char buffer[512];
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // The length excludes the terminating zero, so 511 characters fit and 512 take the second pass
  // with a buffer of 513.
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    text_.append(buffer, static_cast<std::size_t>(length));
  } else {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text_.append(large.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
}

void ExportTextFile::Write(const std::string& text) {
  if (file_) text_ += text;
}

void ExportTextFile::Write(const std::wstring& text) {
  if (file_) text_ += ZUtils::WideToUtf8(text);
}

bool ExportTextFile::Close() {
  if (!file_) return true;
  error_ = file_->Write(text_);
  // Committed only when the write succeeded; otherwise error_ keeps the write's failure.
  if (error_.empty()) error_ = file_->Commit();
  file_.reset();
  text_.clear();
  return error_.empty();
}

void ExportTextFile::Discard() {
  file_.reset();
  text_.clear();
}

}  // namespace zolvan::exchange
