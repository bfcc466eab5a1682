// The property tree: nodes, their sorts, copying, clearing with its trace,
// and the archive in the counted-text format.
#include "props/property_tree.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/debug_output.h"
#include "platform/file.h"
#include "sysinfo/multibyte.h"

namespace velnaro {

namespace {

// The debugger's channel takes terminated texts, one piece a call.
void ToDebugger(std::string_view piece) {
  platform::OutputDebugStringA(std::string(piece).c_str());
}

// Made once and never destroyed: a tree that a static object owns may be
// cleared while the program's statics are being torn down.
DebugOutputSink& Sink() {
  static DebugOutputSink* sink = new DebugOutputSink(&ToDebugger);
  return *sink;
}

void Trace(std::string_view piece) {
  const DebugOutputSink& sink = Sink();
  if (sink) sink(piece);
}

// The sorts keep the order of the library's insertion rule: each node, taken
// in the old order, goes before the first node already placed that it sorts
// before. The placed nodes stay sorted, so that is the place after every
// node equal to it: exactly a stable sort with the same comparison, which
// takes n log n instead of n squared. The keys are made once, not per
// comparison.
template <typename Key, typename Less>
void StableSortChildren(PropertyNode::ChildList& children, const std::vector<Key>& keys,
                        Less less) {
  std::vector<std::size_t> order(children.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return less(keys[a], keys[b]); });
  PropertyNode::ChildList sorted;
  sorted.reserve(children.size());
  for (std::size_t i : order) sorted.push_back(std::move(children[i]));
  children.swap(sorted);
}

// Names compare as unsigned bytes, a shorter name before a longer one that
// it begins.
bool BytesLess(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  return c != 0 ? c < 0 : a.size() < b.size();
}

std::vector<std::string> NameKeys(const PropertyNode::ChildList& children, int caseSensitive) {
  std::vector<std::string> keys;
  keys.reserve(children.size());
  const mb::Scanner scan;
  for (const auto& child : children) {
    keys.push_back(caseSensitive != 0 ? child->Name() : scan.Upper(child->Name()));
  }
  return keys;
}

}  // namespace

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
  DebugOutputSink before = std::move(Sink());
  Sink() = std::move(sink);
  return before;
}

PropertyNode::~PropertyNode() {
  Clear();
}

PropertyNode* PropertyNode::AddChild(std::string_view name, std::string_view value) {
  return AppendChild(std::make_unique<PropertyNode>(name, value));
}

PropertyNode* PropertyNode::AddChildOr(std::string_view name, std::string_view value,
                                       std::string_view fallback) {
  return AddChild(name, value.empty() ? fallback : value);
}

PropertyNode* PropertyNode::AppendChild(std::unique_ptr<PropertyNode> child) {
  children_.push_back(std::move(child));
  return children_.back().get();
}

PropertyNode* PropertyNode::FindChild(std::string_view name) const {
  for (const auto& child : children_) {
    if (child->name_ == name) return child.get();
  }
  return nullptr;
}

int PropertyNode::HasEqualChild(const PropertyNode& node) const {
  for (const auto& child : children_) {
    if (child->name_ == node.name_ && child->value_ == node.value_ &&
        child->children_.size() == node.children_.size()) {
      return 1;
    }
  }
  return 0;
}

void PropertyNode::SortByName(int caseSensitive) {
  StableSortChildren(children_, NameKeys(children_, caseSensitive), BytesLess);
}

void PropertyNode::SortByNameDescending(int caseSensitive) {
  StableSortChildren(children_, NameKeys(children_, caseSensitive),
                     [](const std::string& a, const std::string& b) { return BytesLess(b, a); });
}

void PropertyNode::SortByKey() {
  std::vector<std::uint32_t> keys;
  keys.reserve(children_.size());
  for (const auto& child : children_) keys.push_back(child->SortKey());
  StableSortChildren(children_, keys, std::less<std::uint32_t>());
}

void PropertyNode::ReverseChildren() {
  std::reverse(children_.begin(), children_.end());
}

std::size_t PropertyNode::RemoveChildrenIf(const std::function<bool(const PropertyNode&)>& drop) {
  ChildList kept;
  ChildList old;
  old.swap(children_);
  for (auto& child : old) {
    if (drop(*child)) {
      child->Clear();
      child.reset();
    } else {
      kept.push_back(std::move(child));
    }
  }
  children_.swap(kept);
  return children_.size();
}

void PropertyNode::Clear() {
  // The trace nests like the tree; the walk keeps its own stack so that a
  // deep tree cannot exhaust the thread's.
  struct Frame {
    PropertyNode* node;
    std::size_t next;
    std::unique_ptr<PropertyNode> current;  // the child being cleared
  };
  std::vector<Frame> stack;
  stack.push_back({this, 0, nullptr});
  while (!stack.empty()) {
    Frame& f = stack.back();
    PropertyNode* node = f.node;
    if (f.current) {
      f.current.reset();  // cleared already: no trace of its own is left
      Trace("<");
      Trace(node->name_);
      Trace("\n");
    }
    if (f.next < node->children_.size()) {
      f.current = std::move(node->children_[f.next++]);
      PropertyNode* child = f.current.get();
      Trace(node->name_);
      Trace("  ");
      Trace(node->value_);
      Trace(">");
      stack.push_back({child, 0, nullptr});  // `f` is not used after this
      continue;
    }
    node->children_.clear();
    node->name_.clear();
    node->value_.clear();
    stack.pop_back();
  }
}

void PropertyNode::Serialize(Archive& archive) const {
  if (!archive.IsStoring()) return;
  struct Frame {
    const PropertyNode* node;
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto write = [&](const PropertyNode& n) {
    archive.WriteCountedText(n.name_);
    archive.WriteCountedText(n.value_);
    archive.WriteUint32(n.flags_);
    archive.WriteUint32(static_cast<std::uint32_t>(n.children_.size()));
    stack.push_back({&n, 0});
  };
  write(*this);
  while (!stack.empty() && !archive.Failed()) {
    Frame& f = stack.back();
    if (f.next == f.node->children_.size()) {
      stack.pop_back();
      continue;
    }
    const PropertyNode& child = *f.node->children_[f.next++];
    write(child);
  }
}

std::unique_ptr<PropertyNode> PropertyNode::CopyPropertyTree() const {
  return velnaro::CopyPropertyTree(*this);
}

std::unique_ptr<PropertyNode> CopyPropertyTree(const PropertyNode& source) {
  const mb::Scanner scan;
  // The node that stands for `n`: an unnamed, valueless node with one child
  // is the copy of that child.
  auto resolve = [](const PropertyNode* n) {
    while (n->ChildCount() == 1 && n->Name().empty() && n->Value().empty()) {
      n = n->Children().front().get();
    }
    return n;
  };
  auto shallow = [&](const PropertyNode* n) {
    auto copy = std::make_unique<PropertyNode>(scan.CutAtBoundary(n->Name(), kMaxCopiedText),
                                               scan.CutAtBoundary(n->Value(), kMaxCopiedText));
    copy->SetFlags(n->Flags());
    return copy;
  };
  struct Frame {
    const PropertyNode* source;
    PropertyNode* copy;
    std::size_t next;
  };
  const PropertyNode* top = resolve(&source);
  std::unique_ptr<PropertyNode> root = shallow(top);
  std::vector<Frame> stack;
  stack.push_back({top, root.get(), 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.source->ChildCount()) {
      stack.pop_back();
      continue;
    }
    const PropertyNode* child = resolve(f.source->Children()[f.next++].get());
    PropertyNode* copy = f.copy->AppendChild(shallow(child));
    stack.push_back({child, copy, 0});
  }
  return root;
}

std::unique_ptr<PropertyNode> AddProperty(std::string_view name, std::string_view value) {
  return std::make_unique<PropertyNode>(name, value);
}

PropertyNode* AddProperty(PropertyNode& parent, std::string_view name, std::string_view value) {
  return parent.AddChild(name, value);
}

// ---------------------------------------------------------------------------

Archive::Archive() = default;

Archive::Archive(ArchiveSink& sink) : sink_(&sink) {}

Archive Archive::Loading(std::span<const std::uint8_t> bytes) {
  Archive a;
  a.storing_ = false;
  a.input_ = bytes;
  return a;
}

void Archive::Put(const std::uint8_t* bytes, std::size_t size) {
  if (!storing_ || failed_) return;
  if (sink_ == nullptr) {
    memory_.append(reinterpret_cast<const char*>(bytes), size);
  } else if (!sink_->Write(bytes, size)) {
    failed_ = true;
  }
}

void Archive::WriteUint32(std::uint32_t value) {
  const std::uint8_t b[4] = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  Put(b, 4);
}

void Archive::WriteCountedText(std::string_view text) {
  const std::size_t n = text.size();
  std::uint8_t head[7];
  std::size_t headSize;
  if (n <= 254) {
    head[0] = static_cast<std::uint8_t>(n);
    headSize = 1;
  } else if (n <= 0xFFFD) {
    head[0] = 0xFF;
    head[1] = static_cast<std::uint8_t>(n);
    head[2] = static_cast<std::uint8_t>(n >> 8);
    headSize = 3;
  } else {
    const auto n32 = static_cast<std::uint32_t>(n);
    head[0] = head[1] = head[2] = 0xFF;
    head[3] = static_cast<std::uint8_t>(n32);
    head[4] = static_cast<std::uint8_t>(n32 >> 8);
    head[5] = static_cast<std::uint8_t>(n32 >> 16);
    head[6] = static_cast<std::uint8_t>(n32 >> 24);
    headSize = 7;
  }
  // The head and the text go out as one write, so a failing sink never
  // leaves a head without its text behind a successful write.
  std::string piece(reinterpret_cast<const char*>(head), headSize);
  piece.append(text);
  Put(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
}

bool Archive::Take(std::uint8_t* bytes, std::size_t size) {
  if (storing_ || size > Remaining()) return false;
  if (size > 0) std::memcpy(bytes, input_.data() + position_, size);
  position_ += size;
  return true;
}

bool Archive::ReadUint32(std::uint32_t& value) {
  std::uint8_t b[4];
  if (!Take(b, 4)) return false;
  value =
      b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
  return true;
}

bool Archive::ReadCountedText(std::string& text, bool* damaged) {
  const std::size_t start = position_;
  bool bad = false;
  auto fail = [&] {
    position_ = start;
    if (damaged) *damaged = bad;
    return false;
  };
  std::uint8_t b[4];
  if (!Take(b, 1)) return fail();
  std::size_t n = b[0];
  if (n == 0xFF) {
    if (!Take(b, 2)) return fail();
    n = b[0] | (std::size_t{b[1]} << 8);
    if (n == 0xFFFF) {
      if (!Take(b, 4)) return fail();
      const std::uint32_t n32 = b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
                                (std::uint32_t{b[3]} << 24);
      bad = n32 <= 0xFFFD;  // the two-byte form was due
      if (bad) return fail();
      n = n32;
    } else {
      // A one-byte length in the long form; 0xFFFE is no length at all.
      bad = n <= 254 || n == 0xFFFE;
      if (bad) return fail();
    }
  }
  if (n > Remaining()) return fail();
  text.assign(reinterpret_cast<const char*>(input_.data() + position_), n);
  position_ += n;
  return true;
}

std::string SerializePropertyTree(const PropertyNode& root) {
  Archive archive;
  root.Serialize(archive);
  return archive.Bytes();
}

namespace {

// The smallest node: two empty counted texts, the flags and the count.
constexpr std::size_t kMinNodeBytes = 1 + 1 + 4 + 4;

std::string At(std::size_t offset) {
  return " at byte " + std::to_string(offset);
}

// Reads one node's own fields; false with `error` set when they are not
// all there.
bool ReadNodeFields(Archive& a, PropertyNode& node, std::uint32_t& count, std::string* error) {
  std::string text;
  auto set = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  auto textFailed = [&](const char* which, std::size_t at, bool damaged) {
    return set(std::string("the archive's ") + which +
               (damaged ? " text has a damaged length" : " text is cut off") + At(at));
  };
  bool damaged = false;
  const std::size_t nameAt = a.Position();
  if (!a.ReadCountedText(text, &damaged)) return textFailed("name", nameAt, damaged);
  node.SetName(text);
  const std::size_t valueAt = a.Position();
  if (!a.ReadCountedText(text, &damaged)) return textFailed("value", valueAt, damaged);
  node.SetValue(text);
  std::uint32_t flags = 0;
  if (!a.ReadUint32(flags)) return set("the archive ends inside a node's flags" + At(a.Position()));
  node.SetFlags(flags);
  const std::size_t countAt = a.Position();
  if (!a.ReadUint32(count)) return set("the archive ends inside a child count" + At(countAt));
  // Every child takes at least kMinNodeBytes: a larger count is damage, and
  // must not make the reader reserve or loop for what is not there.
  if (count > a.Remaining() / kMinNodeBytes) {
    return set("a node claims " + std::to_string(count) + " children, more than the " +
               std::to_string(a.Remaining()) + " bytes left can hold" + At(countAt));
  }
  return true;
}

}  // namespace

std::unique_ptr<PropertyNode> ReadPropertyTree(std::span<const std::uint8_t> bytes,
                                               std::string* error) {
  Archive a = Archive::Loading(bytes);
  struct Frame {
    PropertyNode* node;
    std::uint32_t left;
  };
  auto root = std::make_unique<PropertyNode>();
  std::uint32_t count = 0;
  if (!ReadNodeFields(a, *root, count, error)) return nullptr;
  std::vector<Frame> stack;
  stack.push_back({root.get(), count});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.left == 0) {
      stack.pop_back();
      continue;
    }
    --f.left;
    PropertyNode* parent = f.node;
    if (stack.size() > kMaxArchiveDepth) {
      if (error) {
        *error = "the archive's tree is deeper than " + std::to_string(kMaxArchiveDepth) +
                 " levels" + At(a.Position());
      }
      return nullptr;
    }
    PropertyNode* child = parent->AppendChild(std::make_unique<PropertyNode>());
    if (!ReadNodeFields(a, *child, count, error)) return nullptr;
    stack.push_back({child, count});
  }
  if (a.Remaining() != 0) {
    if (error) {
      *error = std::to_string(a.Remaining()) + " bytes follow the tree" + At(a.Position());
    }
    return nullptr;
  }
  return root;
}

namespace {

class FileSink : public ArchiveSink {
 public:
  explicit FileSink(platform::HANDLE file) : file_(file) {}
  bool Write(const std::uint8_t* bytes, std::size_t size) override {
    while (size > 0) {
      const auto chunk = static_cast<platform::DWORD>(std::min<std::size_t>(size, 1u << 20));
      platform::DWORD written = 0;
      if (!platform::WriteFile(file_, bytes, chunk, &written, nullptr) || written == 0) {
        return false;
      }
      bytes += written;
      size -= written;
    }
    return true;
  }

 private:
  platform::HANDLE file_;
};

}  // namespace

bool WritePropertyTreeFile(const PropertyNode& root, const std::string& path, std::string* error) {
  platform::HANDLE file =
      platform::CreateFileA(path.c_str(), platform::GENERIC_WRITE, 0, nullptr,
                            platform::CREATE_ALWAYS, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == platform::INVALID_HANDLE_VALUE) {
    if (error) *error = path + ": cannot be created";
    return false;
  }
  FileSink sink(file);
  Archive archive(sink);
  root.Serialize(archive);
  const bool closed = platform::CloseHandle(file) != 0;
  if (archive.Failed() || !closed) {
    if (error) *error = path + ": cannot be written";
    return false;
  }
  return true;
}

std::unique_ptr<PropertyNode> ReadPropertyTreeFile(const std::string& path, std::string* error,
                                                   std::size_t maxSize) {
  platform::HANDLE file = platform::CreateFileA(
      path.c_str(), platform::GENERIC_READ, platform::FILE_SHARE_READ, nullptr,
      platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == platform::INVALID_HANDLE_VALUE) {
    if (error) *error = path + ": cannot be opened";
    return nullptr;
  }
  std::string bytes;
  bool ok = true;
  std::uint8_t buffer[65536];
  for (;;) {
    platform::DWORD got = 0;
    if (!platform::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (bytes.size() + got > maxSize) {
      platform::CloseHandle(file);
      if (error) *error = path + ": is larger than " + std::to_string(maxSize) + " bytes";
      return nullptr;
    }
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  }
  platform::CloseHandle(file);
  if (!ok) {
    if (error) *error = path + ": cannot be read";
    return nullptr;
  }
  std::string why;
  auto tree = ReadPropertyTree(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &why);
  if (!tree && error) *error = path + ": " + why;
  return tree;
}

}  // namespace velnaro
