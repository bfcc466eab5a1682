// Registry trees: copy a key with all its values and subkeys to a new place,
// delete a key with everything below it, and move a tree (copy, then delete
// the source). A tree is named by an open parent key and a subkey path under
// it; every key is opened or created with KEY_ALL_ACCESS. The routines are
// not atomic: another writer changing the trees during the walk changes what
// is copied or deleted.
#pragma once

#include <functional>

#include "platform/registry.h"

namespace velnaro {

/// Copies the tree `srcParent`\`srcSubKey` to `dstParent`\`dstSubKey`, which
/// must not exist yet: when the destination key already exists nothing is
/// copied into it (trees are never merged). Values go with their names,
/// types and bytes unchanged; the values of a key are copied in the order
/// the registry enumerates them up to the first one whose name (1024 bytes or
/// more) or data (more than 4096 bytes) does not fit the working buffers, and
/// a failure to store one value is ignored. Subkeys are copied all the same;
/// a subtree whose source cannot be opened or whose destination cannot be
/// created is skipped silently.
/// Returns the error of opening the source when that fails, otherwise the
/// status of closing the source (0), also when the destination could not be
/// created. ERROR_INVALID_PARAMETER, with nothing done, when the destination
/// is the source or lies inside it (both under the same parent key, the
/// destination's path starting with all the source's components, ASCII
/// letters without regard to case): such a copy would descend into its own
/// output. Under different parent keys that cannot be seen; the walk then
/// ends at the registry's nesting limit of 512 levels.
platform::LONG CopyRegistryTree(platform::HKEY dstParent, const char* dstSubKey,
                                platform::HKEY srcParent, const char* srcSubKey);

/// What a copy did besides its status.
struct RegistryCopyOutcome {
  /// CopyRegistryTree's result.
  platform::LONG status = 0;
  /// Carried out: the source opened and the destination key newly created
  /// and filled.
  bool copied = false;
  /// Carried out, and nothing left behind: every value and every subtree at
  /// every level copied.
  bool complete = false;
};

/// CopyRegistryTree, telling what it did.
RegistryCopyOutcome CopyRegistryTreeReporting(platform::HKEY dstParent, const char* dstSubKey,
                                              platform::HKEY srcParent, const char* srcSubKey);

/// Deletes `parent`\`subKey` with everything below it, the leaves first. A
/// key that does not exist is nothing to do. A subkey that cannot be deleted
/// (the registry refuses) is stepped past with what is left below it, its
/// siblings still go, and the keys above it stay, since they are not empty.
/// No result is passed back.
void DeleteRegistryTree(platform::HKEY parent, const char* subKey);

/// DeleteRegistryTree, telling whether the key is gone (or never was).
bool DeleteRegistryTreeReporting(platform::HKEY parent, const char* subKey);

/// Copies the tree and deletes the source, but only when the whole tree was
/// copied. Onto an existing destination, or when opening the source or
/// creating the destination fails, both trees stay as they are. When the
/// copy had to leave something behind (a value too large for the copy's
/// buffers, a subtree that could not be copied) the source stays too, and
/// the destination key the copy made is taken away again (parent keys that
/// creating it made stay): a move never loses data.
void MoveRegistryTree(platform::HKEY dstParent, const char* dstSubKey, platform::HKEY srcParent,
                      const char* srcSubKey);

/// What a move did.
struct RegistryMoveOutcome {
  RegistryCopyOutcome copy;
  /// The source is gone (only after a complete copy).
  bool sourceDeleted = false;
};

/// MoveRegistryTree, telling what it did.
RegistryMoveOutcome MoveRegistryTreeReporting(platform::HKEY dstParent, const char* dstSubKey,
                                              platform::HKEY srcParent, const char* srcSubKey);

/// What deletes one key from its parent; RegDeleteKeyA unless a test has
/// installed another (a registry that refuses a deletion, which a test
/// running with every right cannot get otherwise).
using RegistryKeyDeleter = std::function<platform::LONG(platform::HKEY, const char*)>;

/// Installs a deleter; an empty one restores RegDeleteKeyA. Returns the one
/// installed before.
RegistryKeyDeleter SetRegistryKeyDeleter(RegistryKeyDeleter deleter);

}  // namespace velnaro
