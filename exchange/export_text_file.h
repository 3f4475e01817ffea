#pragma once
// ExportTextFile: a text file that the exports write. The text is kept in
// memory and replaces the file only when it is closed complete, so that an
// export that fails half-way leaves a file of the same name as it was.
//
// Every file written through it is UTF-8 (wide texts are converted, names
// are written as their bytes) with a line feed at each line end: the same
// bytes on every machine, whatever its locale.

#include <cstdarg>
#include <memory>
#include <string>

namespace ZOs {
class AtomicFile;
}

namespace zolvan::exchange {

class ExportTextFile {
 public:
  ExportTextFile();
  ~ExportTextFile();
  ExportTextFile(const ExportTextFile&) = delete;
  ExportTextFile& operator=(const ExportTextFile&) = delete;

  // Starts the file `fileName` (a wide name as FileNameToWide gives it):
  // creates the temporary file beside it. False (nothing changed) when the
  // folder cannot take it; Error() then says why.
  bool Open(const std::wstring& fileName);
  bool IsOpen() const { return file_ != nullptr; }
  // Appends printf-formatted text (the classic locale's decimal point). A
  // write without an open file is dropped.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Write(const std::string& text);
  // Appends a wide text as UTF-8.
  void Write(const std::wstring& text);
  // Writes the text and renames the file over the target. False when that
  // fails (the target is then as it was). Without an open file: true.
  bool Close();
  // Drops what was written; the target stays as it was.
  void Discard();
  const std::string& Error() const { return error_; }

 private:
  std::unique_ptr<ZOs::AtomicFile> file_;
  std::string text_;
  std::string error_;
};

}  // namespace zolvan::exchange
