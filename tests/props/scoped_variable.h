// An environment variable set for the life of the object, then as it was.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/environment.h"

namespace velnaro::test {

class ScopedVariable {
 public:
  /// Sets `name` to `value`, or removes it when `value` is null.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    char buffer[4096];
    const platform::DWORD n = platform::GetEnvironmentVariableA(name, buffer, sizeof buffer);
    if (n > 0 && n < sizeof buffer) saved_ = std::string(buffer, n);
    EXPECT_TRUE(platform::SetEnvironmentVariableA(name, value)) << name;
  }
  ~ScopedVariable() {
    platform::SetEnvironmentVariableA(name_.c_str(), saved_ ? saved_->c_str() : nullptr);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace velnaro::test
