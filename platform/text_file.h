// The text-file reader the maker's files are read with: lines of bytes,
// read through a buffer of a given size.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

/// Reads a file line by line, as the class library's text-file reader does:
/// a line ends at a line feed, or at a carriage return, in which case the one
/// byte after it (whatever it is, normally the line feed) is consumed too.
/// A line is read up to `maxLine` characters; the rest of a longer line comes
/// as the next line. The last line needs no line end. Bytes are not converted.
class TextFileReader {
 public:
  enum class Result { kLine, kEnd, kError };

  TextFileReader() = default;
  ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  /// Opens a file for reading (shared for reading) by Windows path, with a
  /// read buffer of `bufferSize` bytes. FALSE, with the last error set, when
  /// it cannot be opened.
  bool Open(const char* windowsPath, DWORD bufferSize = 4096);
  /// The next line into `line` (without its end): kLine; kEnd at the end of
  /// the file; kError when a read fails (the last error tells why).
  Result ReadLine(std::string& line, size_t maxLine = 1023);
  void Close();
  bool is_open() const;

 private:
  bool Fill();
  HANDLE file_ = nullptr;
  std::string buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
};

}  // namespace platform
