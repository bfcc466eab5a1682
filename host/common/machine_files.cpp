#include "host/common/machine_files.h"

#include <cstddef>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace velnaro::prefix {

namespace fs = std::filesystem;

namespace {

// Why one component of a prefix path is no name both systems hold as
// written; empty when it is one.
std::string NameProblem(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return "is no plain relative path";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|') {
      return "holds a name with a character that no Windows name holds";
    }
  }
  if (name.back() == '.' || name.back() == ' ') {
    return "holds a name that ends in a dot or a blank, which Windows drops";
  }
  const std::string device = platform::ReservedDeviceName(name, platform::CP_UTF8);
  if (!device.empty()) {
    return "holds the device name " + device + ", which the system reserves in every folder";
  }
  return std::string();
}

std::vector<std::string_view> Components(std::string_view relative) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t slash = relative.find('/', at);
    parts.push_back(relative.substr(at, slash == std::string_view::npos ? slash : slash - at));
    if (slash == std::string_view::npos) return parts;
    at = slash + 1;
  }
}

// Whether two prefix paths are one file on a system that compares names
// without regard to case.
bool SamePlace(const std::string& a, const std::string& b) {
  return platform::EqualsNoCase(a, b, platform::CP_UTF8);
}

// A new folder of the writer's own inside `folder`, made afresh (never one
// that was there); empty when none can be made, with `*reason` set.
fs::path MakeStagingFolder(const fs::path& folder, std::string* reason) {
  static const char kDigits[] = "0123456789abcdef";
  std::random_device seed;
  std::mt19937 random(seed());
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = ".velnaro-new-";
    for (int i = 0; i < 8; ++i) name += kDigits[random() & 15];
    const fs::path staging = folder / platform::HostPathOfUtf8(name);
    if (fs::create_directory(staging, ec)) return staging;
    if (ec) break;
  }
  *reason = ec ? ec.message() : std::string("no new name");
  return fs::path();
}

// Makes `path` and every missing folder above it, noting each one made in
// `made` (the outermost first). False with `*reason` when one cannot be made.
bool MakeFolders(const fs::path& path, std::vector<fs::path>& made, std::string* reason) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path at = path; !at.empty(); at = at.parent_path()) {
    if (fs::exists(fs::symlink_status(at, ec))) break;
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!fs::create_directory(*it, ec) && ec) {
      *reason = ec.message();
      return false;
    }
    made.push_back(*it);
  }
  return true;
}

// One file's way into its place, kept so that it can be taken back.
struct Step {
  fs::path place;
  fs::path staged;
  fs::path old;         // where the file it replaces was put aside
  bool hadOld = false;  // a file was there and was put aside
  bool moved = false;   // the new file is in its place
};

// Takes the steps back, the last first: each new file back where it was
// written, each old one back in its place. False when any of it fails.
bool TakeBack(const std::vector<Step>& steps) {
  bool whole = true;
  std::error_code ec;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (it->moved) {
      fs::rename(it->place, it->staged, ec);
      if (ec) whole = false;
    }
    if (it->hadOld) {
      fs::rename(it->old, it->place, ec);
      if (ec) whole = false;
    }
  }
  return whole;
}

// Takes the folders made for the change away again, the innermost first.
// Only an empty folder goes: one that holds anything is no longer only this
// change's.
void RemoveMade(const std::vector<fs::path>& made) {
  std::error_code ec;
  for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);
}

// Whether the prefix path `inner` lies below `outer` (names compared as the
// system compares them).
bool Below(const std::string& inner, const std::string& outer) {
  return inner.size() > outer.size() && inner[outer.size()] == '/' &&
         platform::EqualsNoCase(std::string_view(inner).substr(0, outer.size()), outer,
                                platform::CP_UTF8);
}

bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

std::string PrefixPlaceOf(std::string_view path, unsigned codePage, std::string* why) {
  auto refuse = [why](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return std::string();
  };
  const char letter = path.size() >= 3 ? path[0] : '\0';
  if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) || path[1] != ':' ||
      !IsPathSeparator(path[2])) {
    return refuse("is no absolute path on a drive");
  }
  // The components as the system takes them, walked by character: the
  // second byte of a double-byte character is never a separator.
  std::vector<std::string> parts;
  std::size_t begin = 3;
  for (std::size_t i = 3;; i += platform::CharWidth(path, i, codePage)) {
    const bool end = i >= path.size();
    if (!end && !IsPathSeparator(path[i])) continue;
    std::string part(path.substr(begin, i - begin));
    begin = i + 1;
    if (end && part != "." && part != "..") {
      // The file's own name loses every trailing dot and blank ("x.dat. "
      // is x.dat); what is left of a name of dots alone is nothing.
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    }
    if (end && part.empty()) {
      // Ends in a separator, or in a name that was only dots and blanks:
      // the path is a folder's.
      return refuse("names a folder, no file");
    }
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // never above the drive's root
    } else if (!part.empty() && part != ".") {
      // A folder's name loses one trailing dot ("a." is a, "..." is "..",
      // a name the system then keeps as it stands).
      if (!end && part.back() == '.') part.pop_back();
      parts.push_back(std::move(part));
    }
    if (end) break;
  }
  if (parts.empty()) return refuse("names the root of its drive, no file");
  std::string place = "drive_";
  place += static_cast<char>(letter | 0x20);
  for (const std::string& part : parts) {
    // What the code page leaves undefined comes as U+FFFD, which no code
    // page's character gives.
    const std::string utf8 = platform::AnsiToUtf8(part, codePage);
    if (utf8.find("\xEF\xBF\xBD") != std::string::npos) {
      return refuse("holds bytes that are no characters of code page " + std::to_string(codePage));
    }
    // A name of dots alone ("..." leaves ".." as a name of its own there)
    // would climb out on any other system.
    std::string problem = utf8.find_first_not_of('.') == std::string::npos
                              ? std::string("holds a name of dots alone")
                              : NameProblem(utf8);
    if (!problem.empty()) return refuse(problem);
    place += '/';
    place += utf8;
  }
  return place;
}

std::string PathProblem(const std::string& relative) {
  for (std::string_view part : Components(relative)) {
    std::string problem = NameProblem(part);
    if (!problem.empty()) return problem;
  }
  return std::string();
}

std::string PlaceProblem(const fs::path& folder, const std::string& relative) {
  std::string problem = PathProblem(relative);
  if (!problem.empty()) return problem;
  const std::vector<std::string_view> parts = Components(relative);
  std::error_code ec;
  fs::path at = folder;
  std::string shown;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    at /= platform::HostPathOfUtf8(parts[i]);
    if (i > 0) shown += '/';
    shown.append(parts[i]);
    const bool last = i + 1 == parts.size();
    const std::string where = last ? std::string() : shown + ": ";
    // Asked of the system itself: the C++ library of the Windows build takes
    // no reparse point (a junction, a folder's link) for a link.
    if (platform::IsHostLink(at)) {
      return where + "is a symbolic link, which the writer of a prefix never follows or replaces";
    }
    const fs::file_status status = fs::symlink_status(at, ec);
    if (!fs::exists(status)) return std::string();  // made afresh from here on
    if (!last && !fs::is_directory(status)) return where + "is not a folder";
  }
  return platform::OutputFileProblem(at);
}

bool WriteMachineFiles(const std::string& folderText, const std::vector<MachineFile>& files,
                       std::vector<UnplacedFile>* unplaced, std::string* error) {
  const fs::path folder = platform::HostPathOf(folderText);
  auto fail = [&](std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
  };
  auto named = [&](const std::string& relative) { return folderText + "/" + relative; };

  // Every place is looked at before anything is made.
  std::vector<const MachineFile*> placed;
  for (const MachineFile& file : files) {
    std::string problem = PlaceProblem(folder, file.path);
    // One place for one file: none twice, none where another one's folder
    // goes.
    for (const MachineFile* earlier : placed) {
      if (!problem.empty()) break;
      if (SamePlace(earlier->path, file.path)) {
        problem = "is the place of " + earlier->path + " too";
      } else if (Below(file.path, earlier->path)) {
        problem = "lies below the file " + earlier->path;
      } else if (Below(earlier->path, file.path)) {
        problem = "is the place of a folder of " + earlier->path;
      }
    }
    if (problem.empty()) {
      placed.push_back(&file);
    } else if (unplaced != nullptr) {
      unplaced->push_back({file.path, problem});
    } else {
      return fail(named(file.path) + ": " + problem);
    }
  }

  std::vector<fs::path> made;
  std::string reason;
  if (!MakeFolders(folder, made, &reason)) {
    RemoveMade(made);
    return fail(folderText + ": cannot be made: " + reason);
  }
  const fs::path staging = MakeStagingFolder(folder, &reason);
  if (staging.empty()) {
    RemoveMade(made);
    return fail(folderText + ": cannot be written: " + reason);
  }
  std::error_code ec;
  auto cleanUp = [&] { fs::remove_all(staging, ec); };

  // First every file whole, where no reader of the prefix looks.
  std::vector<Step> steps(placed.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    Step& step = steps[i];
    step.place = folder / platform::HostPathOfUtf8(placed[i]->path);
    step.staged = staging / std::to_string(i);
    step.old = staging / (std::to_string(i) + ".old");
    const std::vector<std::uint8_t>& bytes = placed[i]->bytes;
    if (!platform::WriteWholeHostFile(
            step.staged,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &reason)) {
      cleanUp();
      RemoveMade(made);
      return fail(named(placed[i]->path) + ": " + reason);
    }
    if (placed[i]->writeTime) {
      std::error_code timeError;
      fs::last_write_time(step.staged, *placed[i]->writeTime, timeError);
      if (timeError) {
        cleanUp();
        RemoveMade(made);
        return fail(named(placed[i]->path) + ": its time cannot be set: " + timeError.message());
      }
    }
  }

  // Then each in its place, the file it replaces put aside until all are.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    Step& step = steps[i];
    bool done = MakeFolders(step.place.parent_path(), made, &reason);
    if (!done) reason = "its folder cannot be made: " + reason;
    if (done && fs::is_regular_file(fs::symlink_status(step.place, ec))) {
      done = platform::MoveHostFile(step.place, step.old, &reason);
      step.hadOld = done;
    }
    if (done) {
      done = platform::MoveHostFile(step.staged, step.place, &reason);
      step.moved = done;
    }
    if (!done) {
      const std::string message = named(placed[i]->path) + ": " + reason;
      if (!TakeBack(steps)) {
        return fail(message +
                    "; the earlier files could not all be put back: what is missing "
                    "in " +
                    folderText + " is in " + platform::Utf8TextOf(staging));
      }
      cleanUp();
      RemoveMade(made);
      return fail(message);
    }
  }
  cleanUp();
  return true;
}

}  // namespace velnaro::prefix
