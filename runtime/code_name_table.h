// A table from 32-bit codes to display texts: one code to its text, or a set
// of flag bits to the texts of all flags in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velnaro {

class CodeNameTable {
 public:
  struct Entry {
    std::uint32_t Code;
    std::string Text;
  };

  /// Appends an entry; codes need not be unique.
  void Add(std::uint32_t code, const char* text);
  /// The number of entries.
  std::size_t Count() const { return entries_.size(); }
  /// The entry at `position` (0 first), or null outside the table.
  const Entry* EntryAt(std::size_t position) const;
  /// The text of the first entry with `code`; without one, the default text,
  /// which is empty (the module carries no string resource for it).
  std::string NameOf(std::uint32_t code) const;
  /// The texts of every entry whose code shares a bit with `mask`, in entry
  /// order, joined with ", "; empty when none does.
  std::string NamesOf(std::uint32_t mask) const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace velnaro
