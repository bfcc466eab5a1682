// Files of the host that the program writes: the log, archives, dumps, the
// files of a capture. Every writer asks the same two rules before it writes:
// the embedded default machine is never written, and only a regular file (or
// none yet) is written, never a FIFO, a device or a folder in a file's place,
// so that no writer waits for ever on a FIFO nobody reads or writes into a
// device. A whole file is written beside its place and renamed over it, so a
// reader sees the old file or the new one, never half of one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// The host path that the system's own text `hostText` names (a path of the
/// command line, a path a message shows): on Linux its bytes as they are; on
/// Windows its ANSI text converted as the system converts it (std::filesystem
/// would take the bytes for another encoding). Never fails.
std::filesystem::path HostPathOf(std::string_view hostText);

/// The system's own text of the host path `path`, as HostPathOf takes it:
/// on Linux its bytes; on Windows in the ANSI code page, where a character
/// the code page lacks becomes what the system puts in its place (a
/// look-alike or '?'). Never fails.
std::string HostTextOf(const std::filesystem::path& path);

/// The UTF-8 text of the host path `path` (what a prefix's names and
/// ReservedDeviceName with CP_UTF8 take). Never fails.
std::string Utf8TextOf(const std::filesystem::path& path);

/// Whether `path` is a device path of the system ("\\.\pipe\x", "//./COM1"):
/// none is on Linux, where such a text is a name like any other.
bool IsHostDevicePath(const std::filesystem::path& path);

/// Whether the host path `path` is itself a link the system follows to
/// somewhere else, whatever it leads to: on Linux a symbolic link; on Windows
/// a reparse point (a symbolic link, a junction, a mount point; Wine shows a
/// Linux symbolic link to a folder so, though not one to a file). False when
/// nothing is there or it cannot be looked at. Never fails.
bool IsHostLink(const std::filesystem::path& path);

/// The host path of UTF-8 text (the names of a machine prefix's files).
/// Never fails.
std::filesystem::path HostPathOfUtf8(std::string_view utf8);

/// The one rule that keeps the embedded default machine as it is: why the
/// host file or folder `path` must not be written, "lies in the embedded
/// default machine, which is never written" when it lies there (links
/// followed as far as they exist: no spelling of a path gets in), else empty.
/// Nothing lies there on Windows. Every writer of the program asks it before
/// it makes or writes anything (WriteWholeHostFile does); only the sample
/// machine's generator, which makes the embedded default, does not.
std::string WriteProtectionProblem(const std::filesystem::path& path);

/// The one rule for what stands in the place of every file the program
/// writes: why `path` must not be written, to follow the file's name; empty
/// when it may. In order: "names the device NAME, which the system reserves
/// in every folder" (ReservedDeviceName), or on Windows "is a device" for a
/// device path ("\\.\pipe\x"); then what stands in its place, links followed:
/// "is a directory", "is not a regular file" (a FIFO, a device, a socket: a
/// writer could wait for ever). A missing file may be written (its folder
/// need not exist yet). Never fails; a place that cannot be looked at is left
/// to the writer, which then says why it cannot write.
std::string OutputFileProblem(const std::filesystem::path& path);

/// Writes `bytes` as the whole new content of the host file `path`, when
/// WriteProtectionProblem and OutputFileProblem allow it: into a new file beside it (made afresh,
/// never one that was there), flushed to the disk, then renamed over it. A link in the file's place
/// is written through: the file it names is replaced, the link stays. A file that was there keeps
/// its permissions. Its folder must exist. False with `*problem` (may be null) set, to follow the
/// file's name, when the rule refuses or the system does ("cannot be written: REASON", "cannot be
/// replaced: REASON"); the file is then as it was and nothing is left beside it.
bool WriteWholeHostFile(const std::filesystem::path& path, std::string_view bytes,
                        std::string* problem);

/// Renames the host file `from` to `to` in the same folder tree, replacing a
/// file at `to`: the step by which a writer puts a file it has written whole
/// in its place. False with `*problem` (may be null) set, "cannot be
/// replaced: REASON", when the system refuses (on Windows a file that another
/// process holds open); nothing is changed then.
bool MoveHostFile(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::string* problem);

}  // namespace platform
