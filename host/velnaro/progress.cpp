#include "host/velnaro/progress.h"

#include <utility>

#include "host/common/standard_streams.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/output.h"
#include "platform/machine.h"

namespace velnaro::cli {

namespace {

// Work that ends sooner shows no line at all; longer work a line that
// changes no faster than a reader can follow.
constexpr auto kFirstAfter = std::chrono::milliseconds(100);
constexpr auto kEvery = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine(std::string what, std::string unit, bool wanted)
    : what_(std::move(what)),
      unit_(std::move(unit)),
      shown_(wanted && !Options().verbose && platform::StandardErrorIsTerminal()),
      next_(std::chrono::steady_clock::now() + kFirstAfter) {
  if (shown_) sink_.emplace([this](std::size_t done) { Update(done); });
}

ProgressLine::~ProgressLine() {
  sink_.reset();
  // Blanks over the last line, and back to its start.
  if (written_ > 0) Write(std::string());
}

void ProgressLine::Update(std::size_t done) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_) return;
  next_ = now + kEvery;
  Write("velnaro: " + what_ + ": " + std::to_string(done) + " " + unit_);
}

void ProgressLine::Write(const std::string& text) {
  // Over the line before, a longer one's end blanked; the cursor stays at
  // the start of the line, where whatever comes next begins.
  std::string line = "\r" + text;
  if (text.size() < written_) line.append(written_ - text.size(), ' ');
  line += '\r';
  written_ = text.size();
  WriteErr(line);
  FlushStandard(StandardStream::kError);
}

}  // namespace velnaro::cli
