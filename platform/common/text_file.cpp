// The line reader of the maker's text files.
#include "platform/text_file.h"

#include "platform/error.h"
#include "platform/file.h"

namespace platform {

TextFileReader::~TextFileReader() {
  Close();
}

bool TextFileReader::Open(const char* windowsPath, DWORD bufferSize) {
  Close();
  HANDLE h = CreateFileA(windowsPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  file_ = h;
  buffer_.assign(bufferSize == 0 ? 1 : bufferSize, '\0');
  pos_ = end_ = 0;
  eof_ = false;
  return true;
}

void TextFileReader::Close() {
  if (file_ != nullptr) CloseHandle(file_);
  file_ = nullptr;
  buffer_.clear();
  pos_ = end_ = 0;
  eof_ = false;
}

bool TextFileReader::is_open() const {
  return file_ != nullptr;
}

bool TextFileReader::Fill() {
  pos_ = end_ = 0;
  if (eof_) return true;
  DWORD got = 0;
  if (!ReadFile(file_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &got, nullptr)) {
    return false;
  }
  end_ = got;
  if (got == 0) eof_ = true;
  return true;
}

TextFileReader::Result TextFileReader::ReadLine(std::string& line, size_t maxLine) {
  line.clear();
  if (file_ == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return Result::kError;
  }
  bool any = false;  // a byte was taken, so even an empty line is a line
  // Takes the next byte without consuming it: -1 at the end of the file,
  // -2 when the read failed.
  auto peek = [&]() -> int {
    if (pos_ == end_ && !Fill()) return -2;
    if (pos_ == end_) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
  };
  for (;;) {
    int c = peek();
    if (c == -2) return Result::kError;
    if (c == -1) return any ? Result::kLine : Result::kEnd;
    if (line.size() >= maxLine && c != '\n' && c != '\r') return Result::kLine;
    ++pos_;
    any = true;
    if (c == '\n') return Result::kLine;
    if (c == '\r') {
      // A carriage return takes the one byte after it along, whatever it is.
      int next = peek();
      if (next == -2) return Result::kError;
      if (next >= 0) ++pos_;
      return Result::kLine;
    }
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace platform
