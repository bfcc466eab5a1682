#include "machine/disk_id.h"

#include <cstring>
#include <string>

#include "platform/text_file.h"
#include "sysinfo/text_fields.h"

namespace velnaro {

namespace {

constexpr char kModelFile[] = "c:\\qzuty\\model.hvx";
constexpr char kDiskIdFile[] = "c:\\qzuty\\hdid.dat";
constexpr std::size_t kLineLength = 1023;
constexpr char kSentinel[] = "EOF";
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// The maker's older models. The product data is not part of this build; rows
// go in front of the sentinel, in search order (the first row of a key wins).
constexpr ModelRow kModelTable[] = {
    {kSentinel, kSentinel, kSentinel},
};

std::string_view TrimLeft(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kWhiteSpace);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text) {
  return TrimRight(TrimLeft(text));
}

// A line as text: up to a stray NUL, if any.
std::string_view LineText(const std::string& line) {
  return std::string_view(line.c_str());
}

// One hdid.dat line: code TAB name TAB model-id [TAB extra...]. True with the
// three texts when the line is for `modelCode` and has enough fields.
bool ParseDiskIdLine(std::string_view line, std::string_view modelCode, std::string_view& name,
                     std::string_view& id, std::string_view& extra) {
  const std::size_t codeEnd = line.find('\t');
  if (codeEnd == std::string_view::npos || line.substr(0, codeEnd) != modelCode) return false;
  // Trimming takes TABs too, so an empty field between two TABs vanishes and
  // the fields behind it move up.
  const std::string_view afterCode = Trim(line.substr(codeEnd + 1));
  const std::size_t nameEnd = afterCode.find('\t');
  if (nameEnd == std::string_view::npos) return false;
  name = TrimRight(afterCode.substr(0, nameEnd));
  const std::string_view afterName = TrimLeft(afterCode.substr(nameEnd + 1));
  const std::size_t idEnd = afterName.find('\t');
  if (idEnd == std::string_view::npos) {
    id = TrimRight(afterName);
    extra = {};
  } else {
    id = TrimRight(afterName.substr(0, idEnd));
    extra = Trim(afterName.substr(idEnd + 1));
  }
  return true;
}

enum class DiskIdFile { kFound, kNotFound, kUnreadable };

DiskIdFile SearchDiskIdFile(std::string_view modelCode, char (&name)[128], char (&id)[128],
                            char (&ex)[128]) {
  platform::TextFileReader file;
  if (!file.Open(kDiskIdFile, 4096)) return DiskIdFile::kUnreadable;
  std::string line;
  for (;;) {
    switch (file.ReadLine(line, kLineLength)) {
      case platform::TextFileReader::Result::kEnd:
        return DiskIdFile::kNotFound;
      case platform::TextFileReader::Result::kError:
        return DiskIdFile::kUnreadable;
      case platform::TextFileReader::Result::kLine:
        break;
    }
    std::string_view lineName, lineId, lineExtra;
    if (ParseDiskIdLine(LineText(line), modelCode, lineName, lineId, lineExtra)) {
      CopyBounded(name, sizeof(name), lineName);
      CopyBounded(id, sizeof(id), lineId);
      CopyBounded(ex, sizeof(ex), lineExtra);
      return DiskIdFile::kFound;
    }
  }
}

}  // namespace

std::span<const ModelRow> BuiltInModelTable() {
  return kModelTable;
}

int LookUpModelTable(std::span<const ModelRow> table, std::string_view modelCode, char (&name)[128],
                     char (&id)[128]) {
  for (const ModelRow& row : table) {
    if (modelCode == row.Key) {
      CopyBounded(name, sizeof(name), row.Name);
      CopyBounded(id, sizeof(id), row.Id);
      return 1;
    }
    if (std::strcmp(row.Key, kSentinel) == 0) break;
  }
  return 0;
}

int LookUpDiskId(char (&scratch)[128], char (&name)[128], char (&id)[128], char (&ex)[128]) {
  scratch[0] = name[0] = id[0] = ex[0] = '\0';
  std::string modelCode;
  {
    platform::TextFileReader file;
    if (!file.Open(kModelFile, 4096)) return 0;
    std::string line;
    if (file.ReadLine(line, kLineLength) != platform::TextFileReader::Result::kLine) return 0;
    CopyBounded(scratch, sizeof(scratch), LineText(line));
    modelCode.assign(Trim(scratch));
  }
  switch (SearchDiskIdFile(modelCode, name, id, ex)) {
    case DiskIdFile::kFound:
      return 1;
    case DiskIdFile::kNotFound:
      // A readable hdid.dat is the whole answer: the built-in table is only
      // for machines without one.
      return 0;
    case DiskIdFile::kUnreadable:
      break;
  }
  return LookUpModelTable(BuiltInModelTable(), modelCode, name, id);
}

}  // namespace velnaro
