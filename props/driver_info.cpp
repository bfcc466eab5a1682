// Driver information over the machine's files: the folders a driver is
// looked for in, and the facts of each file found, read from the one opening
// that found it and from one loading of its version information.
#include "props/driver_info.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/locale.h"
#include "sysinfo/file_facts.h"
#include "sysinfo/log_sinks.h"
#include "sysinfo/multibyte.h"
#include "sysinfo/progress.h"
#include "sysinfo/session.h"
#include "sysinfo/text_fields.h"
#include "sysinfo/version_resource.h"

namespace velnaro {

namespace {

// Labels come from the module's string table into a buffer of this size.
constexpr int kLabelBuffer = 512;
// Version texts and the language's name are read into buffers of this size.
constexpr int kTextBuffer = 1024;
// The Windows folder and an expanded driver name are path-sized.
constexpr int kPathBuffer = 261;

std::string Label(unsigned id) {
  char text[kLabelBuffer] = {};
  if (LoadResourceText(text, kLabelBuffer, id) == 0) return std::string();
  return text;
}

void Trace(const char* format, std::string_view text) {
  std::string line = format;
  line += text;
  WriteDebugLog(line.c_str());
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[128];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string LanguageName(std::uint16_t language) {
  char name[kTextBuffer] = {};
  if (platform::GetLocaleInfoA(language, platform::LOCALE_SNATIVELANGNAME, name, sizeof name) ==
      0) {
    return std::string();
  }
  return name;
}

// A file of the list, open for reading its facts. It is closed before its
// version information is loaded by its path, so that no handle of the
// library's is held while the system's version reader opens the file.
class OpenedFile {
 public:
  explicit OpenedFile(const std::string& path) : file_(OpenFileForFacts(path.c_str())) {}
  ~OpenedFile() { Close(); }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  bool valid() const { return file_ != platform::INVALID_HANDLE_VALUE; }
  platform::HANDLE get() const { return file_; }
  void Close() {
    if (valid()) platform::CloseHandle(file_);
    file_ = platform::INVALID_HANDLE_VALUE;
  }

 private:
  platform::HANDLE file_;
};

// The readers of the node's facts that read the executable header each say
// on their own that its new header cannot be reached: the link time's and
// the eight version readers'. The header is read once here, and the trace
// keeps a line for each of them.
constexpr int kHeaderReaders = 9;

// One version text of the file, when its translation has it (also an empty
// one), as a reader with a buffer of the texts' size takes it.
void AddVersionText(PropertyNode& node, const std::string& label, const VersionInfo& info,
                    const char* name) {
  std::string_view found;
  if (!info.String(name, found)) return;
  char text[kTextBuffer] = {};
  CopyBounded(text, sizeof text, found);
  node.AddChild(label, text);
}

// Records the file at `path`, open as `file`, with the facts that can be
// read: everything the opening tells, then what one loading of its version
// information tells.
void RecordFile(PropertyNode& parent, const std::string& path, OpenedFile& file) {
  const char* p = path.c_str();
  WriteDebugLog("Found!");
  auto node = std::make_unique<PropertyNode>(path, "");

  // An opened file always has a time and a size to show: zeros, or all ones
  // for the size, where the system cannot tell them.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  platform::WORD date = 0, time = 0;
  if (ReadDosWriteTime(file.get(), date, time)) {
    DecodeDosDateTime(date, time, &year, &month, &day, &hour, &minute, &second);
  }
  node->AddChild(Label(kStringWriteTime),
                 Format("%d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute, second));
  platform::DWORD high = 0;
  const platform::DWORD size = platform::GetFileSize(file.get(), &high);
  // Unsigned: a file of 2 GB or more would otherwise show a negative size.
  node->AddChild(Label(kStringSize), Format("%lu Byte(s)", static_cast<unsigned long>(size)));
  HeaderBlock block{};
  const HeaderRead header = ReadExecutableHeader(file.get(), p, block);
  file.Close();
  if (header == HeaderRead::kNewHeader && IsPeHeader(block)) {
    node->AddChild("Link Date", Format("%08lX", static_cast<unsigned long>(PeLinkTime(block))));
  }
  if (header == HeaderRead::kUnreachable) {
    const std::string line = std::string("  File ") + path + " is invalid file";
    for (int reader = 1; reader < kHeaderReaders; ++reader) WriteDebugLog(line.c_str());
  }

  VersionInfo info;
  if (ExecutableKind(header, block) >= 1 && info.Load(p)) {
    if (const platform::VS_FIXEDFILEINFO* fixed = info.Fixed()) {
      node->AddChild(Label(kStringFileVersion),
                     Format("%d.%d.%d.%d", static_cast<int>(fixed->dwFileVersionMS >> 16),
                            static_cast<int>(fixed->dwFileVersionMS & 0xFFFF),
                            static_cast<int>(fixed->dwFileVersionLS >> 16),
                            static_cast<int>(fixed->dwFileVersionLS & 0xFFFF)));
    }
    std::uint16_t language = 0, codePage = 0;
    if (info.Translation(language, codePage)) {
      node->AddChild(Label(kStringLanguage),
                     LanguageName(language) + Format("(%d-%d)", int{language}, int{codePage}));
    }
    int v[4];
    if (info.FileVersionTextNumbers(v)) {
      node->AddChild(Label(kStringVersionText), Format("%d.%d.%d.%d", v[0], v[1], v[2], v[3]));
    }
    AddVersionText(*node, Label(kStringCompany), info, "CompanyName");
    AddVersionText(*node, "Copyright", info, "LegalCopyright");
    AddVersionText(*node, Label(kStringProductName), info, "ProductName");
    AddVersionText(*node, Label(kStringComments), info, "Comments");
    AddVersionText(*node, Label(kStringDescription), info, "FileDescription");
  }
  parent.AppendChild(std::move(node));
}

std::string WindowsFolder() {
  char folder[kPathBuffer] = {};
  GetWindowsFolder(folder, kPathBuffer);
  return folder;
}

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The upper-cased folder part before the first "\", or npos when the item
// holds no "\".
std::size_t FirstBackslash(const mb::Scanner& scan, std::string_view item) {
  return scan.Find(item, "\\");
}

void PathListItem(PropertyNode& parent, const mb::Scanner& scan, const std::string& w,
                  std::string item) {
  if (!item.empty() && item[0] == '\\') item.erase(0, 1);
  if (!item.empty() && item[0] == '*') {
    // A placeholder entry of the caller's: shown as it is, nothing looked for.
    parent.AddChild(item, "");
    return;
  }
  // The usual three places of a driver given by name. An item too short
  // for a folder part is a name as well, so a missing one is reported
  // under the place it was last looked for, not as the bare Windows folder.
  auto asName = [&](std::string& p1, std::string& p2, std::string& p3) {
    p1 = w + "\\system\\" + item;
    p2 = w + "\\system32\\drivers\\" + item;
    p3 = w + "\\system32\\" + item;
  };
  std::string p1 = w, p2 = w, p3 = w;
  const std::size_t slash = FirstBackslash(scan, item);
  if (item.size() <= 2) {
    asName(p1, p2, p3);
  } else if (item[1] == ':') {
    p1 = p2 = p3 = item;
  } else if (slash == std::string::npos) {
    asName(p1, p2, p3);
  } else if (scan.Upper(std::string_view(item).substr(0, slash)) == "SYSTEM") {
    p1 = p2 = p3 = w + "\\" + item;
  } else {
    asName(p1, p2, p3);
  }
  // A candidate that opens is recorded from that opening.
  for (const std::string* candidate : {&p1, &p2}) {
    OpenedFile file(*candidate);
    if (!file.valid()) continue;
    Trace("GetDriverInfoCore ", *candidate);
    RecordFile(parent, *candidate, file);
    return;
  }
  GetDriverInfoCore(parent, p3);
}

// A service's image path or a bare name: its ".sys" and "\SystemRoot\" go,
// environment names are expanded.
std::string DriverName(const mb::Scanner& scan, std::string item) {
  const std::size_t length = item.size();
  const std::size_t sys = scan.Find(scan.Upper(item), ".SYS");
  if (sys != std::string::npos) item.erase(sys);
  if (length != 0) {
    if (!item.empty() && item[0] == '\\') item.erase(0, 1);
    const std::size_t root = scan.Find(item, "SystemRoot\\");
    if (root != std::string::npos) item.erase(0, root + 11);
  }
  char expanded[kPathBuffer];
  const platform::DWORD needed =
      platform::ExpandEnvironmentStringsA(item.c_str(), expanded, sizeof expanded);
  // A name whose expansion does not fit the path buffer is taken as written.
  if (needed != 0 && needed <= sizeof expanded) item = expanded;
  return item;
}

std::string NameFolder(const mb::Scanner& scan, const std::string& w, const std::string& item) {
  if (item.size() < 2) return w;
  if (item[1] == ':') return std::string();
  const std::size_t slash = FirstBackslash(scan, item);
  if (slash == std::string::npos) return w + "\\system32\\";
  const std::string top = scan.Upper(std::string_view(item).substr(0, slash));
  if (top == "SYSTEM32" || top == "SYSTEM") return w + "\\";
  return w + "\\SYSTEM32\\";
}

// The files found so far, by their paths with the ASCII letters in upper
// case (as ContainsNoCase compares them): one look-up a candidate, however
// long the list.
using FoundFiles = std::unordered_set<std::string>;

void NameListItem(PropertyNode& parent, const mb::Scanner& scan, const std::string& w,
                  const std::string& raw, FoundFiles& found) {
  const std::string item = DriverName(scan, raw);
  const std::string folder = NameFolder(scan, w, item);
  for (const char* extension : {"", ".sys", ".drv", ".dll", ".exe"}) {
    const std::string name = item + extension;
    for (const std::string& path : {folder + name, folder + "drivers\\" + name}) {
      std::string upper = scan.Upper(path);
      if (found.count(upper) != 0) continue;
      // A file that opens is recorded from that opening.
      OpenedFile file(path);
      if (!file.valid()) continue;
      Trace("GetDriverInfoCore ", path);
      RecordFile(parent, path, file);
      found.insert(std::move(upper));
    }
  }
}

}  // namespace

void GetDriverInfoCore(PropertyNode& parent, std::string_view pathText) {
  const std::string path(pathText);
  Trace("GetDriverInfoCore ", path);
  OpenedFile file(path);
  if (!file.valid()) {
    PropertyNode* missing = parent.AddChild(path, Label(kStringNotFound));
    missing->SetFlags(missing->Flags() | NotFoundFlag);
    WriteDebugLog("Not Found!");
    return;
  }
  RecordFile(parent, path, file);
}

void GetDriverInfo(PropertyNode& parent, std::string_view listText, int mode) {
  Trace("GetDriverInfo ", listText);
  if (listText.empty()) {
    parent.AddChild(Label(kStringNoDrivers), "");
    return;
  }
  const mb::Scanner scan;
  const std::string w = WindowsFolder();
  FoundFiles found;
  // The list ends in ", " so that its last item ends in a comma too; a list
  // that ends in a comma has an empty last item.
  std::string list(listText);
  list += ", ";
  std::string_view rest = list;
  for (std::size_t comma = scan.Find(rest, ","); comma != std::string_view::npos;
       comma = scan.Find(rest, ",")) {
    const std::string item(TrimBlanks(rest.substr(0, comma)));
    rest.remove_prefix(comma + 1);
    if (mode == kDriverPathList) {
      PathListItem(parent, scan, w, item);
    } else {
      NameListItem(parent, scan, w, item, found);
    }
    ReportProgress();
  }
}

int ContainsNoCase(std::string_view text, const std::vector<std::string>& list) {
  const mb::Scanner scan;
  const std::string upper = scan.Upper(text);
  for (const std::string& entry : list) {
    if (scan.Upper(entry) == upper) return 1;
  }
  return 0;
}

}  // namespace velnaro
