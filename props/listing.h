// The listing of a property tree: one line per node, indented by depth, with
// a marker that shows whether the node has children or a value; values on
// lines of their own, wrapped to a width. Names that are label codes
// ("&#01&" to "&#32&") show fixed labels; names and values are decoded from
// phrase tokens on the way. Labels and markers are code page 932 text, and
// the wrapping never splits a double-byte character of the machine's code
// page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "props/property_tree.h"

namespace velnaro {

/// The markers, in code page 932: a node with children at depth 0 and
/// deeper, a childless node with a value and one without.
inline constexpr std::string_view kMarkerTop = "\x81\xA1";
inline constexpr std::string_view kMarkerInner = "\x81\xA0";
inline constexpr std::string_view kMarkerValue = "\x81\x9B";
inline constexpr std::string_view kMarkerEmpty = "\x81\x45";

/// The label of a label code ("&#01&" to "&#32&", exactly), or null.
const char* LabelOfCode(std::string_view name);

/// Appends the lines of `node` and its subtree to `lines`, with the node at
/// `depth` (0 for the root; below 0 counts as 0). Indentation is six spaces
/// and two per level. Never fails; see AppendWrappedField for narrow widths.
void FormatPropertyTree(const PropertyNode& node, std::vector<std::string>& lines, int width,
                        int depth);

/// The name as shown (its label for a label code, else phrase-decoded) and
/// the value as shown (phrase-decoded).
void GetDisplayNameAndValue(const PropertyNode& node, std::string& name, std::string& value);

/// Appends `text` under `label` as one or more lines of at most `width` - 1
/// bytes: a label of `width` bytes or more is first broken into lines of
/// `width` - 1 bytes and its last piece kept as the label; each carriage
/// return and line feed pair of the text shows as "\n"; the text is cut into
/// pieces of `width` - (label length, at most 60) - 3 bytes; the first line
/// is "LABEL: PIECE" (the label alone for an empty text, the piece alone for
/// an empty label), later ones put blanks in place of the label. With
/// `escapes` not 0 a "\n" in the text becomes two blanks and breaks the line
/// between them, and "\\" becomes "\". A width too narrow for a character
/// still puts one character in each piece, so the lines are longer than the
/// width but every byte is shown and the call ends.
void AppendWrappedField(std::vector<std::string>& lines, std::string_view text,
                        std::string_view label, int width, int escapes);

/// Empties `pieces` and fills it with `text` cut into pieces of at most
/// `width` - 1 bytes, never inside a double-byte character; one character
/// per piece where the width leaves no room for it. An empty text gives no
/// piece. Returns the number of pieces.
int SplitByWidth(std::vector<std::string>& pieces, std::string_view text, int width);

}  // namespace velnaro
