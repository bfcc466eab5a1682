// Environment variables a test sets through the layer, each given its value
// back (or removed again) when the object goes. On Linux a new machine
// prefix drops what the process set anyway; on Windows the process's
// environment outlives the test, so it must be restored.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/error.h"

namespace velnaro::test {

/// A variable's value, or none when it is not set (or longer than 32 KiB).
inline std::optional<std::string> EnvironmentValue(const char* name) {
  std::string buffer(32768, '\0');
  platform::SetLastError(platform::ERROR_SUCCESS);
  const platform::DWORD length = platform::GetEnvironmentVariableA(
      name, buffer.data(), static_cast<platform::DWORD>(buffer.size()));
  if (length == 0 && platform::GetLastError() == platform::ERROR_ENVVAR_NOT_FOUND) {
    return std::nullopt;
  }
  if (length >= buffer.size()) return std::nullopt;
  buffer.resize(length);
  return buffer;
}

class ScopedVariables {
 public:
  ScopedVariables() = default;
  ~ScopedVariables() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      platform::SetEnvironmentVariableA(it->first.c_str(),
                                        it->second ? it->second->c_str() : nullptr);
    }
  }
  ScopedVariables(const ScopedVariables&) = delete;
  ScopedVariables& operator=(const ScopedVariables&) = delete;

  /// Sets `name` to `value` (null removes it); the test fails when the
  /// layer refuses.
  void Set(const char* name, const char* value) {
    saved_.emplace_back(name, EnvironmentValue(name));
    EXPECT_TRUE(platform::SetEnvironmentVariableA(name, value)) << name;
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace velnaro::test
