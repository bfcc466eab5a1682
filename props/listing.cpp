// The listing of a property tree.
#include "props/listing.h"

#include <algorithm>
#include <cstddef>

#include "sysinfo/multibyte.h"
#include "props/phrases.h"

namespace velnaro {

namespace {

struct LabelEntry {
  const char* code;
  const char* label;
};

// The labels of the label codes, in code page 932.
constexpr LabelEntry kLabels[] = {
    // associated file type
    {"&#01&",
     "\x8A\xD6\x98\x41\x82\xC3\x82\xAF\x82\xE7\x82\xEA\x82\xBD\x20\x46\x69\x6C\x65\x20\x54\x79\x70"
     "\x65"},
    // default action
    {"&#02&", "\x95\x57\x8F\x80\x82\xCC\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93"},
    // use the quick viewer
    {"&#03&",
     "\x83\x4E\x83\x43\x83\x62\x83\x4E\x83\x72\x83\x85\x81\x5B\x83\x41\x82\xF0\x8E\x67\x82\xA4"},
    // confirm opening after download
    {"&#04&",
     "\x83\x5F\x83\x45\x83\x93\x83\x8D\x81\x5B\x83\x68\x8E\x9E\x82\xC9\x8A\x4A\x82\xAD\x8A\x6D\x94"
     "\x46\x82\xF0\x82\xB7\x82\xE9"},
    // always show the extension
    {"&#05&", "\x8F\xED\x82\xC9\x8A\x67\x92\xA3\x8E\x71\x82\xF0\x95\x5C\x8E\xA6"},
    // application that performs the action
    {"&#06&",
     "\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x82\xF0\x8E\xC0\x8D\x73\x82\xB7\x82\xE9\x83\x41\x83"
     "\x76\x83\x8A\x83\x50\x81\x5B\x83\x56\x83\x87\x83\x93"},
    // window handle
    {"&#07&", "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x83\x6E\x83\x93\x83\x68\x83\x8B"},
    // window position
    {"&#08&", "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x88\xCA\x92\x75"},
    // window style
    {"&#09&", "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x83\x58\x83\x5E\x83\x43\x83\x8B"},
    // module path
    {"&#10&", "\x83\x82\x83\x57\x83\x85\x81\x5B\x83\x8B\x83\x70\x83\x58"},
    // process ID
    {"&#11&", "\x83\x76\x83\x8D\x83\x5A\x83\x58\x49\x44"},
    // priority
    {"&#12&", "\x83\x76\x83\x89\x83\x43\x83\x49\x83\x8A\x83\x65\x83\x42"},
    // memory usage
    {"&#13&", "\x83\x81\x83\x82\x83\x8A\x8E\x67\x97\x70\x8F\xF3\x8B\xB5"},
    // module
    {"&#14&", "\x83\x82\x83\x57\x83\x85\x81\x5B\x83\x8B"},
    {"&#15&", "Load Address"},
    {"&#16&", "Entry Point"},
    // use DDE
    {"&#17&", "\x44\x44\x45\x82\xF0\x8E\x67\x82\xA4"},
    // DDE message
    {"&#18&", "\x44\x44\x45\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57"},
    // application
    {"&#19&", "\x83\x41\x83\x76\x83\x8A\x83\x50\x81\x5B\x83\x56\x83\x87\x83\x93"},
    // when the DDE application is not running
    {"&#20&",
     "\x44\x44\x45\x83\x41\x83\x76\x83\x8A\x83\x50\x81\x5B\x83\x56\x83\x87\x83\x93\x82\xAA\x8E\xC0"
     "\x8D\x73\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x82\xC6\x82\xAB"},
    // topic
    {"&#21&", "\x83\x67\x83\x73\x83\x62\x83\x4E"},
    // time stamp
    {"&#22&", "\x83\x5E\x83\x43\x83\x80\x83\x58\x83\x5E\x83\x93\x83\x76"},
    // file version
    {"&#23&", "\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93"},
    // version
    {"&#24&", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93"},
    // do not use DDE
    {"&#25&", "\x44\x44\x45\x82\xF0\x8E\x67\x82\xED\x82\xC8\x82\xA2"},
    // action: print (full-width colon)
    {"&#26&", "\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x81\x46\x70\x72\x69\x6E\x74"},
    {"&#27&", "Copyright"},
    {"&#28&", "LinkDate"},
    // action: open (full-width colon)
    {"&#29&", "\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93\x81\x46\x6F\x70\x65\x6E"},
    // comment
    {"&#30&", "\x83\x52\x83\x81\x83\x93\x83\x67"},
    {"&#31&", "WIN32_SHARE_PROCESS"},
    {"&#32&", "WIN32_OWN_PROCESS"},
};

// The longest continuation prefix: a longer label still lines its
// continuation lines up under column 60.
constexpr std::size_t kMaxPrefix = 60;

// Cuts `text` into pieces of at most `limit` bytes, a double-byte character
// that would pass the limit moving whole to the next piece. A piece takes at
// least one character, whatever the limit, so every call ends and keeps
// every byte. With `escapes`, "\n" is two blanks with a break between them
// and "\\" one backslash. A final empty piece is left out.
std::vector<std::string> Cut(std::string_view text, long limit, bool escapes) {
  const mb::Scanner scan;
  std::vector<std::string> pieces;
  std::string piece;
  auto put = [&](std::string_view c) {
    if (!piece.empty() && static_cast<long>(piece.size() + c.size()) > limit) {
      pieces.push_back(std::move(piece));
      piece.clear();
    }
    piece.append(c);
  };
  for (std::size_t i = 0; i < text.size();) {
    if (escapes && text[i] == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == 'n') {
        put(" ");
        pieces.push_back(piece);
        piece = std::string(1, ' ');
        i += 2;
        continue;
      }
      if (text[i + 1] == '\\') {
        put("\\");
        i += 2;
        continue;
      }
    }
    const std::size_t n = scan.CharLength(text, i);
    put(text.substr(i, n));
    i += n;
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

// Each carriage return and line feed pair as the two characters "\" "n".
std::string ShowLineEnds(std::string_view text) {
  return ReplaceAll(text, "\r\n", "\\n");
}

}  // namespace

const char* LabelOfCode(std::string_view name) {
  if (name.size() != 5 || name[0] != '&' || name[1] != '#' || name[4] != '&') return nullptr;
  for (const LabelEntry& e : kLabels) {
    if (name == e.code) return e.label;
  }
  return nullptr;
}

void GetDisplayNameAndValue(const PropertyNode& node, std::string& name, std::string& value) {
  const char* label = LabelOfCode(node.Name());
  name = label != nullptr ? std::string(label) : DecodePhrases(node.Name());
  value = DecodePhrases(node.Value());
}

int SplitByWidth(std::vector<std::string>& pieces, std::string_view text, int width) {
  pieces = Cut(text, static_cast<long>(width) - 1, false);
  return static_cast<int>(pieces.size());
}

void AppendWrappedField(std::vector<std::string>& lines, std::string_view text,
                        std::string_view label, int width, int escapes) {
  std::string head(label);
  if (!head.empty() && static_cast<long>(head.size()) >= width) {
    std::vector<std::string> parts;
    SplitByWidth(parts, head, width);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) lines.push_back(std::move(parts[i]));
    head = std::move(parts.back());
  }
  const std::string prefix(std::min(head.size(), kMaxPrefix), ' ');
  const long limit = static_cast<long>(width) - static_cast<long>(prefix.size()) - 3;
  std::vector<std::string> pieces = Cut(ShowLineEnds(text), limit, escapes != 0);
  // The last piece always gives a line: an empty text shows its label.
  if (pieces.empty()) pieces.emplace_back();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& lead = i == 0 ? head : prefix;
    if (head.empty()) {
      lines.push_back(std::move(pieces[i]));
    } else if (pieces[i].empty()) {
      lines.push_back(head);
    } else {
      lines.push_back(lead + ": " + pieces[i]);
    }
  }
}

void FormatPropertyTree(const PropertyNode& node, std::vector<std::string>& lines, int width,
                        int depth) {
  struct Frame {
    const PropertyNode* node;
    std::size_t depth;
    std::size_t next;
  };
  std::vector<Frame> stack;
  std::string name;
  std::string value;
  auto show = [&](const PropertyNode& n, std::size_t d) {
    const std::string indent(6 + 2 * d, ' ');
    GetDisplayNameAndValue(n, name, value);
    if (n.ChildCount() > 0) {
      const std::string_view marker = d == 0 ? kMarkerTop : kMarkerInner;
      std::string heading = indent;
      heading.append(marker).append(" ").append(name);
      AppendWrappedField(lines, {}, heading, width, 0);
      stack.push_back({&n, d, 0});
      return;
    }
    std::string line = indent + "  ";
    line.append(value.empty() ? kMarkerEmpty : kMarkerValue).append(" ").append(name);
    AppendWrappedField(lines, {}, line, width, 0);
    if (!value.empty()) AppendWrappedField(lines, value, indent + "      ", width, 0);
  };
  show(node, depth > 0 ? static_cast<std::size_t>(depth) : 0);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.node->ChildCount()) {
      stack.pop_back();
      continue;
    }
    const PropertyNode& child = *f.node->Children()[f.next++];
    show(child, f.depth + 1);  // may grow the stack: `f` is not used after
  }
}

}  // namespace velnaro
