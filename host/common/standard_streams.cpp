#include "host/common/standard_streams.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>

#include "platform/console.h"

namespace velnaro::cli {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// One code point as UTF-16 into `out`; the units written.
std::size_t PutCode(char32_t code, char16_t* out) {
  if (code < 0x10000) {
    out[0] = static_cast<char16_t>(code);
    return 1;
  }
  code -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (code >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  return 2;
}

}  // namespace

std::size_t Utf8ToUtf16::Decode(std::string_view& bytes, char16_t* out, std::size_t room) {
  std::size_t written = 0;
  std::size_t at = 0;
  // One byte writes at most four units: a U+FFFD for each of three held
  // bytes and one for itself, or a surrogate pair.
  while (at < bytes.size() && room - written >= 4) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (need_ != 0) {
      if (byte >= low_ && byte <= high_) {
        code_ = code_ << 6 | (byte & 0x3F);
        ++held_;
        ++at;
        low_ = 0x80;
        high_ = 0xBF;
        if (--need_ == 0) {
          written += PutCode(code_, out + written);
          held_ = 0;
        }
        continue;
      }
      // The character is broken off: each of its bytes is one U+FFFD, and
      // this byte begins afresh.
      for (; held_ != 0; --held_) out[written++] = kReplacement;
      need_ = 0;
      low_ = 0x80;
      high_ = 0xBF;
    }
    ++at;
    // The second byte's range rules out overlong forms (E0, F0), surrogates
    // (ED) and code points past U+10FFFF (F4) before the rest arrives.
    if (byte < 0x80) {
      out[written++] = byte;
      continue;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
      code_ = byte & 0x1F;
      need_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      code_ = byte & 0x0F;
      need_ = 2;
      low_ = byte == 0xE0 ? 0xA0 : 0x80;
      high_ = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      code_ = byte & 0x07;
      need_ = 3;
      low_ = byte == 0xF0 ? 0x90 : 0x80;
      high_ = byte == 0xF4 ? 0x8F : 0xBF;
    } else {
      out[written++] = kReplacement;
      continue;
    }
    held_ = 1;
  }
  bytes.remove_prefix(at);
  return written;
}

std::size_t Utf8ToUtf16::Finish(char16_t* out) {
  std::size_t written = 0;
  for (; held_ != 0; --held_) out[written++] = kReplacement;
  need_ = 0;
  low_ = 0x80;
  high_ = 0xBF;
  return written;
}

namespace {

// One standard stream: where it goes, decided at its first write, and the
// character held between two writes to a console.
class Stream {
 public:
  Stream(std::FILE* file, platform::DWORD which) : file_(file), which_(which) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  void Write(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    Decide();
    if (console_ == nullptr) {
      std::fwrite(text.data(), 1, text.size(), file_);
      return;
    }
    // Whatever reached the C library's stream by another way comes first.
    std::fflush(file_);
    // Each call is a round trip to the console: pieces this large bring a
    // dump of megabytes within a fifth of what one call for all of it costs
    // (under Wine: 0.73 s for 5 MB, against 2.9 s in pieces of 512).
    char16_t units[8192];
    while (!text.empty()) WriteUnits(units, decoder_.Decode(text, units, std::size(units)));
  }

  void Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fflush(file_);
  }

  // A character the program left unfinished shows as what it is.
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (console_ == nullptr || !decoder_.Holding()) return;
    char16_t units[3];
    WriteUnits(units, decoder_.Finish(units));
  }

 private:
  // Held by the caller: mutex_.
  void Decide() {
    if (decided_) return;
    decided_ = true;
    const platform::HANDLE handle = platform::GetStdHandle(which_);
    platform::DWORD mode = 0;
    if (handle != nullptr && handle != platform::INVALID_HANDLE_VALUE &&
        platform::GetConsoleMode(handle, &mode)) {
      console_ = handle;
    }
  }

  // Held by the caller: mutex_.
  void WriteUnits(const char16_t* units, std::size_t count) {
    while (count > 0) {
      platform::DWORD written = 0;
      if (!platform::WriteConsoleW(console_, units, static_cast<platform::DWORD>(count), &written,
                                   nullptr) ||
          written == 0) {
        return;
      }
      units += written;
      count -= written;
    }
  }

  std::FILE* const file_;
  const platform::DWORD which_;
  std::mutex mutex_;
  bool decided_ = false;                // guarded by mutex_
  platform::HANDLE console_ = nullptr;  // guarded by mutex_; the screen buffer
  Utf8ToUtf16 decoder_;                 // guarded by mutex_
};

void FinishStreams();

// The streams are never destroyed: destructors of the modules and of the
// program's other objects may still write while the process ends. Made in
// place, as the first write may be the message that memory has run short.
Stream& StreamOf(StandardStream stream) {
  alignas(Stream) static unsigned char outputPlace[sizeof(Stream)];
  alignas(Stream) static unsigned char errorPlace[sizeof(Stream)];
  static Stream* const output = new (outputPlace) Stream(stdout, platform::STD_OUTPUT_HANDLE);
  static Stream* const error = [] {
    Stream* made = new (errorPlace) Stream(stderr, platform::STD_ERROR_HANDLE);
    std::atexit(FinishStreams);
    return made;
  }();
  return stream == StandardStream::kOutput ? *output : *error;
}

void FinishStreams() {
  StreamOf(StandardStream::kOutput).Finish();
  StreamOf(StandardStream::kError).Finish();
}

}  // namespace

void WriteStandard(StandardStream stream, std::string_view text) {
  StreamOf(stream).Write(text);
}

void FlushStandard(StandardStream stream) {
  StreamOf(stream).Flush();
}

}  // namespace velnaro::cli
