/*
 * Keeps code and text pairs in the order they were added and scans them from the front, so the
 * order of adding decides which duplicate wins.
 */
#include "runtime/code_name_table.h"

namespace velnaro {

void CodeNameTable::Add(std::uint32_t code, const char* text) {
  entries_.push_back(Entry{code, text != nullptr ? text : ""});
}

const CodeNameTable::Entry* CodeNameTable::EntryAt(std::size_t position) const {
  return position < entries_.size() ? &entries_[position] : nullptr;
}

std::string CodeNameTable::NameOf(std::uint32_t code) const {
  for (const Entry& entry : entries_) {
    if (entry.Code == code) return entry.Text;
  }
  return std::string();
}

std::string CodeNameTable::NamesOf(std::uint32_t mask) const {
  std::string names;
  for (const Entry& entry : entries_) {
    // One shared bit is enough: code 6 matches mask 2, while code 0 matches no mask.
    if ((entry.Code & mask) != 0) {
      names += ", ";
      names += entry.Text;
    }
  }
  if (!names.empty()) names.erase(0, 2);
  return names;
}

}  // namespace velnaro
