#pragma once
// The run time's file statements over numbered files: Dir, FreeFile, Open … As #n, Line Input,
// EOF, Print #, Close, Kill, with the run time's error numbers. Faults can be injected by path
// and operation, since tests may run where permissions cannot make a call fail.
#include <string>
#include <string_view>

#include "runtime/Error.h"

namespace win32 {

// The file's name when path is a normal file; "" for a missing path, a folder, a hidden file
// (name beginning with ".") or an empty path. No wildcards. Never raises.
std::string Dir(std::string_view path);

enum class OpenMode { Input, Output, Append };

// The lowest file number not in use (1…255); all in use: 67.
int FreeFile();
// Input: an existing file [53]; Output: created or truncated; Append: created or added to.
// A folder [75], a missing folder [76], refused [70], a number in use or a file already open
// for writing [55], a number outside 1…511 [52].
void Open(std::string_view path, OpenMode mode, int fileNumber);
// The next line without its end: CR LF or a lone CR ends a line, a lone LF stays in the text.
// A line that is not valid UTF-8 is read as Windows-1252. At the end [62]; not open [52];
// not open for Input [54].
std::string LineInput(int fileNumber);
bool Eof(int fileNumber);  // no byte left; not open [52]
// The text and CR LF in one write. Not open [52]; open for Input [54].
void Print(int fileNumber, std::string_view text);
void Close(int fileNumber);  // not open [52]
void CloseAll();             // Close without a number; End
// Deletes a file: missing [53]; a folder or refused [75].
void Kill(std::string_view path);

enum class FileOp { OpenInput, OpenOutput, OpenAppend, LineInput, Print, Kill };
// From now on the operation on that path raises number (the run time's text).
void InjectFileFault(std::string_view path, FileOp op, long number);
void ClearFileFaults();

// A numbered file opened on construction and closed however the block is left; Close may be
// called early (its errors then reach the caller, at destruction they are ignored).
class OpenedFile {
 public:
  OpenedFile(std::string_view path, OpenMode mode) {
    int n = FreeFile();
    Open(path, mode, n);
    n_ = n;
  }
  ~OpenedFile() {
    try {
      Close();
    } catch (const runtime::Error&) {
    }
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  int Number() const { return n_; }
  void Close() {
    if (n_ == 0) return;
    int n = n_;
    n_ = 0;
    win32::Close(n);
  }

 private:
  int n_ = 0;
};

}  // namespace win32
