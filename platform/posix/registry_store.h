// The machine's registry as the prefix's registry.reg holds it: parsed when
// the file changes, written back whole and atomically under a lock, so that
// several processes can change it without losing each other's writes. Not
// part of the layer's interface: the registry calls (registry.cpp) use it.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/posix/internal.h"
#include "platform/registry_text.h"
#include "platform/types.h"

namespace platform::posix {

/// The one registry of the process. Every call but Lock() needs the lock
/// that Lock() gives held: the tree, and what the caller keeps of it, change
/// only under it.
class RegistryStore {
 public:
  static RegistryStore& Instance();

  /// Held while the caller looks at or changes the registry.
  std::unique_lock<std::mutex> Lock();

  /// Brings the tree up to the file: read again when the file, the prefix
  /// or its generation changed since the last look. No file is an empty
  /// registry; a file that cannot be read or parsed leaves the tree empty,
  /// ok() false and error() saying which file and line is wrong.
  void Refresh();

  bool ok() const { return ok_; }
  /// "FILE:LINE: what is wrong", or "FILE: why it cannot be read", when
  /// !ok(); empty otherwise.
  const std::string& error() const { return error_; }
  regtext::Registry& registry() { return registry_; }

  /// Makes a change: under the file lock (so other processes wait), on the
  /// file as it is now, then writes the whole file back. `change` sets its
  /// argument when it changed anything and gives the result of the call;
  /// nothing is written when it fails or changes nothing.
  /// ERROR_ACCESS_DENIED in the read-only default prefix,
  /// ERROR_REGISTRY_CORRUPT when the file does not parse,
  /// ERROR_REGISTRY_IO_FAILED when the lock cannot be taken or the file
  /// cannot be written (the tree then goes back to the file, so the change
  /// that did not reach it is not seen either).
  LONG Modify(const std::function<LONG(bool& changed)>& change);

 private:
  RegistryStore() = default;

  std::mutex mutex_;
  // The prefix, its generation and the file's stamp the tree was read or
  // written for.
  std::string root_;
  unsigned generation_ = 0;
  FileStamp stamp_;
  bool loaded_ = false;
  bool ok_ = true;
  std::string error_;
  regtext::Registry registry_;
};

}  // namespace platform::posix
