// The machine prefix in use: the folder named for the process, else
// $VELNARO_PREFIX, else the embedded default, found beside the library; and
// what is said when the default is not where it was looked for.
#include "platform/prefix.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/machine.h"
#include "platform/posix/internal.h"

// The build tree serves the sample machine of the source tree it was built
// from; an installed library finds it at a path relative to its own folder,
// so a tree that is moved or unpacked elsewhere still finds its own.
#ifndef VELNARO_SAMPLE_PREFIX
#define VELNARO_SAMPLE_PREFIX ""
#endif
#ifndef VELNARO_BUILD_LIBRARY_FOLDER
#define VELNARO_BUILD_LIBRARY_FOLDER ""
#endif
#ifndef VELNARO_INSTALLED_SAMPLE
#define VELNARO_INSTALLED_SAMPLE "../share/velnaro/machines/sample"
#endif

namespace platform {

namespace posix {

namespace {

std::mutex root_mutex;
std::string root_override;  // guarded by root_mutex
// Whether root_override is set; written under root_mutex.
std::atomic<bool> root_overridden{false};
std::atomic<unsigned> generation{1};

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string RealPathOrSelf(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

// Whether two paths name one folder: the same file of the same device, which
// one look-up each tells (resolving both paths costs one per component).
bool SameFolder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) {
    return RealPathOrSelf(a) == RealPathOrSelf(b);
  }
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Where the embedded default is, and how it was found: told in the message
// when it is not there.
struct DefaultPlace {
  std::string root;
  std::string library;  // the file whose folder the path was taken from
  bool buildTree = false;
};

// The file of this library: the folder the default is relative to. A program
// that carries the layer inside itself has no library of its own, so its
// own file stands in.
std::string OwnFile() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&OwnFile), &info) != 0 && info.dli_fname != nullptr &&
      std::strchr(info.dli_fname, '/') != nullptr) {
    return RealPathOrSelf(info.dli_fname);
  }
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

const DefaultPlace& FindDefault() {
  static const DefaultPlace place = [] {
    namespace fs = std::filesystem;
    DefaultPlace found;
    found.library = OwnFile();
    const fs::path folder = fs::path(found.library).parent_path();
    const std::string buildFolder = VELNARO_BUILD_LIBRARY_FOLDER;
    if (!buildFolder.empty() && !folder.empty() && SameFolder(folder.string(), buildFolder)) {
      found.buildTree = true;
      found.root = WithoutTrailingSlash(VELNARO_SAMPLE_PREFIX);
    } else if (!folder.empty()) {
      found.root =
          WithoutTrailingSlash((folder / VELNARO_INSTALLED_SAMPLE).lexically_normal().string());
    }
    return found;
  }();
  return place;
}

}  // namespace

unsigned PrefixGeneration() {
  return generation.load(std::memory_order_acquire);
}

bool PrefixRootIs(const std::string& root) {
  if (root_overridden.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(root_mutex);
    if (!root_override.empty()) return root_override == root;
  }
  const char* env = std::getenv("VELNARO_PREFIX");
  if (env != nullptr && *env != '\0') {
    // As WithoutTrailingSlash gives it.
    std::size_t length = std::strlen(env);
    while (length > 1 && env[length - 1] == '/') --length;
    return std::string_view(env, length) == root;
  }
  return DefaultPrefixRoot() == root;
}

std::string PrefixFile(const char* name) {
  std::string path = PrefixRoot();
  // The root folder as the prefix ("/") has its separator already.
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

}  // namespace posix

using namespace posix;

std::string DefaultPrefixRoot() {
  return FindDefault().root;
}

std::string PrefixRoot() {
  {
    std::lock_guard<std::mutex> lock(root_mutex);
    if (!root_override.empty()) return root_override;
  }
  const char* env = std::getenv("VELNARO_PREFIX");
  if (env != nullptr && *env != '\0') return WithoutTrailingSlash(env);
  return DefaultPrefixRoot();
}

void SetPrefixRoot(const std::string& hostFolder) {
  {
    std::lock_guard<std::mutex> lock(root_mutex);
    root_override = hostFolder.empty() ? std::string() : WithoutTrailingSlash(hostFolder);
    root_overridden.store(!root_override.empty(), std::memory_order_release);
  }
  generation.fetch_add(1, std::memory_order_acq_rel);
  ResetCurrentDirectory();
}

bool PrefixIsReadOnly() {
  // realpath costs a few system calls; remember the answer for the root in
  // use until it changes.
  static std::mutex mutex;
  static std::string cached_root;
  static unsigned cached_generation = 0;
  static bool cached_answer = true;
  const std::string root = PrefixRoot();
  std::lock_guard<std::mutex> lock(mutex);
  if (cached_generation != PrefixGeneration() || cached_root != root) {
    cached_root = root;
    cached_generation = PrefixGeneration();
    // The program's one rule of what is never written: a prefix inside the
    // embedded default (one of its folders named as a machine) is read-only
    // too.
    cached_answer = root == DefaultPrefixRoot() || IsProtectedMachinePath(root);
  }
  return cached_answer;
}

std::string PrefixHostPath(const char* name) {
  return PrefixFile(name != nullptr ? name : "");
}

namespace posix {

// A missing default is a broken installation, not a typo of the user's: say
// where it was looked for and how to name another machine.
std::string MissingDefaultMachineProblem() {
  const DefaultPlace& place = FindDefault();
  std::string text = "the embedded default machine is missing: no folder " + place.root;
  if (place.buildTree) {
    text += " (the source tree's sample machine, which this build serves)";
  } else {
    text += std::string(" (") + VELNARO_INSTALLED_SAMPLE + " from the platform library " +
            place.library + ")";
  }
  return text + "; name a machine with --prefix DIR or VELNARO_PREFIX";
}

}  // namespace posix

}  // namespace platform
