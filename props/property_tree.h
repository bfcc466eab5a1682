// The property tree: the library's record of named values. A node carries a
// name, a value, a word of flags and an ordered list of children that it
// owns; destroying a node destroys its subtree. Trees are written to an
// archive in the counted-text format (and read back from one).
//
// Every walk over a tree (clearing, destroying, copying, writing, reading,
// listing) keeps its own stack on the heap, so a tree of any depth is safe to
// handle; only the archive reader bounds the depth it accepts, since its
// input comes from outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnaro {

class Archive;

/// The flag of a node that stands for a file that cannot be opened.
constexpr std::uint32_t NotFoundFlag = 0x20;
/// The bits of the kind code (bits 8 to 15) and of the sort key (24 to 31).
constexpr std::uint32_t kKindMask = 0x0000FF00u;
constexpr std::uint32_t kSortKeyShift = 24;

/// The most bytes of a name or value that a copy of a tree keeps, as the
/// 1024-byte text buffers of the library hold.
constexpr std::size_t kMaxCopiedText = 1023;

class PropertyNode {
 public:
  using ChildList = std::vector<std::unique_ptr<PropertyNode>>;

  /// An empty name and value, flags 0, no children.
  PropertyNode() = default;
  PropertyNode(std::string_view name, std::string_view value) : name_(name), value_(value) {}
  /// Runs Clear, so deleting a tree writes its trace.
  virtual ~PropertyNode();
  PropertyNode(const PropertyNode&) = delete;
  PropertyNode& operator=(const PropertyNode&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Value() const { return value_; }
  std::uint32_t Flags() const { return flags_; }
  void SetFlags(std::uint32_t flags) { flags_ = flags; }
  /// Bits 8 to 15 of the flags.
  std::uint32_t KindCode() const { return (flags_ & kKindMask) >> 8; }
  /// Bits 24 to 31 of the flags.
  std::uint32_t SortKey() const { return flags_ >> kSortKeyShift; }
  const ChildList& Children() const { return children_; }
  std::size_t ChildCount() const { return children_.size(); }

  /// A new child with that name and value after the last child; it stays
  /// owned by this node.
  PropertyNode* AddChild(std::string_view name, std::string_view value);
  /// The same with texts of the module's string table (an id the table
  /// lacks gives an empty text).
  PropertyNode* AddChild(unsigned nameId, unsigned valueId);
  PropertyNode* AddChild(unsigned nameId, std::string_view value);
  /// As AddChild, but with `fallback` as the value when `value` is empty.
  PropertyNode* AddChildOr(std::string_view name, std::string_view value,
                           std::string_view fallback);
  PropertyNode* AddChildOr(unsigned nameId, unsigned valueId, std::string_view fallback);
  PropertyNode* AddChildOr(unsigned nameId, std::string_view value, std::string_view fallback);
  /// Appends a node made elsewhere; returns it, owned by this node now.
  PropertyNode* AppendChild(std::unique_ptr<PropertyNode> child);

  void SetName(std::string_view name) { name_.assign(name); }
  void SetValue(std::string_view value) { value_.assign(value); }
  void SetNameAndValue(std::string_view name, std::string_view value) {
    name_.assign(name);
    value_.assign(value);
  }
  /// The name or value from string `id` of the module's string table, cut
  /// to 1023 bytes; empty when the table lacks it. Returns 1.
  int SetNameFromString(unsigned id);
  int SetValueFromString(unsigned id);

  /// The first child whose name equals `name` exactly, or null.
  PropertyNode* FindChild(std::string_view name) const;
  /// 1 when a child has exactly the name and value of `node` and as many
  /// children; else 0.
  int HasEqualChild(const PropertyNode& node) const;

  /// Stable sorts of the children: ascending or descending by name (byte
  /// order; with `caseSensitive` 0 the ASCII letters compare as upper case,
  /// double-byte characters as they are), ascending by sort key.
  void SortByName(int caseSensitive);
  void SortByNameDescending(int caseSensitive);
  void SortByKey();
  void ReverseChildren();

  /// Removes the children whose `drop` answers true, in order, each cleared
  /// and destroyed (with its trace); keeps the others in their order.
  /// Returns the number kept.
  std::size_t RemoveChildrenIf(const std::function<bool(const PropertyNode&)>& drop);

  /// Deletes every child, writing the trace of each to the debug output
  /// (this node's name, two spaces, its value, ">", the child's own trace,
  /// "<", this node's name, a line feed), then empties name and value.
  void Clear();

  /// Writes the subtree when `archive` is storing; does nothing for an
  /// archive that is loading. A write that fails ends the writing quietly:
  /// the archive keeps what was written before it (Archive::Failed tells).
  virtual void Serialize(Archive& archive) const;

  /// A copy owned by the caller (see the free CopyPropertyTree).
  std::unique_ptr<PropertyNode> CopyPropertyTree() const;

 private:
  std::string name_;
  std::string value_;
  std::uint32_t flags_ = 0;
  ChildList children_;
};

/// A new node owned by the caller, or one appended to `parent`'s children
/// (owned by it). The string-number forms take texts of the module's string
/// table, empty for an id it lacks.
std::unique_ptr<PropertyNode> AddProperty(std::string_view name, std::string_view value);
std::unique_ptr<PropertyNode> AddProperty(unsigned nameId, unsigned valueId);
std::unique_ptr<PropertyNode> AddProperty(unsigned nameId, std::string_view value);
PropertyNode* AddProperty(PropertyNode& parent, std::string_view name, std::string_view value);
PropertyNode* AddProperty(PropertyNode& parent, unsigned nameId, unsigned valueId);
PropertyNode* AddProperty(PropertyNode& parent, unsigned nameId, std::string_view value);

/// A copy of `source` owned by the caller. A node with no name, no value and
/// exactly one child is copied as that child (so a chain of such nodes
/// collapses into the first that has a name, a value or several children);
/// names and values are cut to 1023 bytes at a character boundary; flags
/// are copied as they are.
std::unique_ptr<PropertyNode> CopyPropertyTree(const PropertyNode& source);

/// Where Clear writes its trace: the debugger's output channel
/// (platform/debug_output.h) unless a test or a program installs another
/// sink. An empty sink drops the trace.
/// Returns the sink installed before.
using DebugOutputSink = std::function<void(std::string_view piece)>;
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

/// Installs a debug output sink for the life of the object.
class ScopedDebugOutputSink {
 public:
  explicit ScopedDebugOutputSink(DebugOutputSink sink)
      : saved_(SetDebugOutputSink(std::move(sink))) {}
  ~ScopedDebugOutputSink() { SetDebugOutputSink(std::move(saved_)); }
  ScopedDebugOutputSink(const ScopedDebugOutputSink&) = delete;
  ScopedDebugOutputSink& operator=(const ScopedDebugOutputSink&) = delete;

 private:
  DebugOutputSink saved_;
};

// ---------------------------------------------------------------------------
// The archive.
//
// A node is written as: its name and its value as counted texts, its flags
// and its number of children as 32-bit little-endian numbers, then each
// child the same way. A counted text is its length in one byte when it is at
// most 254; else 0xFF and the length in two bytes when it is at most 0xFFFD;
// else 0xFF, 0xFF 0xFF and the length in four bytes; then its bytes without
// a terminator. All numbers are little-endian.

/// Where a storing archive puts its bytes. Write returns false when the
/// bytes could not be written; the archive then writes nothing more.
class ArchiveSink {
 public:
  virtual ~ArchiveSink() = default;
  virtual bool Write(const std::uint8_t* bytes, std::size_t size) = 0;
};

class Archive {
 public:
  /// A storing archive that keeps its bytes in memory (Bytes()).
  Archive();
  /// A storing archive that hands its bytes to `sink`, which must outlive it.
  explicit Archive(ArchiveSink& sink);
  /// A loading archive over `bytes`, which must outlive it.
  static Archive Loading(std::span<const std::uint8_t> bytes);

  bool IsStoring() const { return storing_; }
  bool IsLoading() const { return !storing_; }
  /// A write failed: nothing after it was written.
  bool Failed() const { return failed_; }
  /// What a memory archive holds.
  const std::string& Bytes() const { return memory_; }

  /// Writers of a storing archive; each does nothing once a write failed
  /// or on a loading archive.
  void WriteUint32(std::uint32_t value);
  void WriteCountedText(std::string_view text);

  /// Readers of a loading archive: false, reading nothing, when the bytes
  /// left are too few or (for a counted text) its length has a damaged or
  /// needlessly long form; `damaged` then tells which.
  bool ReadUint32(std::uint32_t& value);
  bool ReadCountedText(std::string& text, bool* damaged = nullptr);
  /// The bytes not yet read, and where reading stands.
  std::size_t Remaining() const { return input_.size() - position_; }
  std::size_t Position() const { return position_; }

 private:
  void Put(const std::uint8_t* bytes, std::size_t size);
  bool Take(std::uint8_t* bytes, std::size_t size);

  bool storing_ = true;
  bool failed_ = false;
  ArchiveSink* sink_ = nullptr;
  std::string memory_;
  std::span<const std::uint8_t> input_;
  std::size_t position_ = 0;
};

/// The deepest tree the reader accepts (the root is at depth 0).
constexpr std::size_t kMaxArchiveDepth = 256;

/// The tree's bytes in the archive format.
std::string SerializePropertyTree(const PropertyNode& root);

/// Reads one tree from `bytes`, which must hold exactly one. Returns null
/// with `error` set when the bytes end before the tree does, a counted text
/// has a damaged or needlessly long form, a node claims more children than
/// the bytes left could hold, the tree is deeper than kMaxArchiveDepth, or
/// bytes are left after it. Never reads outside `bytes`.
std::unique_ptr<PropertyNode> ReadPropertyTree(std::span<const std::uint8_t> bytes,
                                               std::string* error);

/// Writes the tree to the machine's file `path` (a Windows path; replaced if
/// it exists). Returns false with `error` set when the file cannot be made
/// or a write fails.
bool WritePropertyTreeFile(const PropertyNode& root, const std::string& path, std::string* error);

/// Reads a tree from the machine's file `path`, at most `maxSize` bytes.
/// Returns null with `error` set when the file cannot be read, is larger, or
/// does not hold a tree (as ReadPropertyTree).
std::unique_ptr<PropertyNode> ReadPropertyTreeFile(const std::string& path, std::string* error,
                                                   std::size_t maxSize = 64u << 20);

}  // namespace velnaro
