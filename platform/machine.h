// What the program needs to know of the machine it serves: which machine it
// is, whether it can be read, and the two services whose source differs by
// system (the live SMBIOS tables, the folder of the program's log). On Linux
// the machine is a prefix folder that stands for a Windows machine; on
// Windows it is the machine the program runs on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

/// Whether another machine can be chosen with SelectMachine (Linux: any
/// prefix folder; Windows: no, the machine is this one).
bool MachineIsSelectable();

/// Makes the machine at `where` (on Linux the host path of a prefix folder)
/// the one served for the rest of the process; an empty text goes back to the
/// default. Call it before any module loads. FALSE with `*error` naming the
/// path and the fault ("is not a folder", "no such machine prefix folder",
/// "cannot be read: REASON") when it cannot,
/// and always on Windows.
bool SelectMachine(const std::string& where, std::string* error);

/// How output names the machine in use: the prefix folder on Linux, "this
/// machine" on Windows.
std::string MachineName();

/// How the program names the machine's registry in messages: the host path
/// of the prefix's registry.reg on Linux, "the registry" on Windows.
std::string MachineRegistryName();

/// What a run needs of the machine's registry.
enum class RegistryNeed {
  kNone,       ///< it does not read the registry
  kIfPresent,  ///< a registry that is there must load; none at all is empty
  kRequired,   ///< the registry must be there and load
};

/// Why the machine cannot serve, naming the file and the fault: a missing or
/// unreadable prefix folder, a machine.ini or firmware.bin that is there but
/// is no regular file, cannot be read or is malformed; and as `need` says, a
/// registry.reg that cannot be read or is malformed, or (kRequired) is
/// missing. Empty when it can. Always empty on Windows, whose registry is the
/// system's.
std::string MachineError(RegistryNeed need);

/// What the machine lacks but can do without, one note each naming the file
/// and what stands in its place (on Linux a missing machine.ini, and with
/// `withFirmware` a missing firmware.bin); empty when there is nothing to say
/// or MachineError(false) is not empty. Always empty on Windows.
std::vector<std::string> MachineNotes(bool withFirmware);

/// Where the machine's SMBIOS tables come from when nobody names a dump: a
/// dump file in the layout dmidecode --dump-bin writes (on Linux the prefix's
/// smbios.bin), or the system's live tables (`live` true).
struct SmbiosSource {
  bool live = false;
  std::string dumpFile;
};
SmbiosSource MachineSmbiosSource();

/// The live SMBIOS tables as the system gives them. On Linux the entry point
/// and the table are separate files; on Windows the system gives the version
/// and the table only (`entryPoint` stays empty).
struct LiveSmbios {
  std::vector<std::uint8_t> entryPoint;
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::vector<std::uint8_t> table;
  std::string source;  // what messages name: the table's file, or the system call
};

/// Reads the live tables: on Linux from the folder `where` (empty: the
/// kernel's /sys/firmware/dmi/tables); on Windows from the system's raw SMBIOS
/// table (`where` must be empty). FALSE with `*error` naming the source and
/// the fault (reading needs root on Linux).
bool ReadLiveSmbios(const std::string& where, LiveSmbios& out, std::string* error);

/// The folder the program's log goes into when nobody names a file:
/// $XDG_STATE_HOME/velnaro (else ~/.local/state/velnaro) on Linux,
/// %LOCALAPPDATA%\velnaro on Windows. Empty, with `*why` set, when none can be
/// told.
std::string DefaultLogFolder(std::string* why);

/// Whether `path` lies among machine files that are never written (the
/// embedded default prefix on Linux; nothing on Windows).
bool IsProtectedMachinePath(const std::string& path);

/// How the program's help tells where the machine's things come from on this
/// system: each text completes "else ..." or "serve ...".
struct MachineHelp {
  /// What choosing a machine does ("the machine prefix (else ...)"); empty
  /// where MachineIsSelectable() is false.
  std::string selection;
  /// Where the log goes when nobody names a file.
  std::string defaultLog;
  /// Where the SMBIOS tables come from when nobody names a dump.
  std::string defaultTables;
  /// What the live tables are, and what reading them needs.
  std::string liveTables;
};
MachineHelp DescribeMachine();

/// Makes standard output and standard error carry the bytes the program
/// writes unchanged (on Windows: binary mode, no carriage return added before
/// a line end). A console's code pages are left as they are: the program
/// writes a console its characters (WriteConsoleW). Nothing to do on Linux.
/// Errors are ignored: the streams then stay as they were.
void UseByteExactStandardStreams();

/// Makes a write that would take a file past the process's file-size limit
/// (`ulimit -f`) fail with an error its writer reports ("File too large"),
/// as a write to a full disk fails, instead of ending the process: on Linux
/// the system otherwise sends SIGXFSZ, whose default ends it between a
/// temporary file and its rename, leaving that file and nothing said. A
/// handler the process installed for the signal stays. Nothing to do on
/// Windows, which has no such limit. Never fails.
void FailWritesPastTheFileSizeLimit();

/// Whether standard error is a terminal a person watches (on Linux a tty, on
/// Windows a console), where a line may be written over in place; false for
/// a pipe, a file or a device, and when it cannot be told.
bool StandardErrorIsTerminal();

/// Text of the system's own (a path, a command-line argument) as UTF-8: on
/// Linux it is UTF-8 already and comes back unchanged; on Windows it is in the
/// ANSI code page and is converted (bytes the code page does not define show
/// as U+FFFD). Never fails.
std::string HostTextToUtf8(const std::string& text);

/// Text of the system's own (a command-line argument) as text of the
/// machine's code page, as the system hands a program its command line: on
/// Linux converted from UTF-8 as Windows converts a Unicode command line
/// (WideCharToMultiByte of the machine's code page: a character it lacks
/// becomes its best-fit look-alike, else '?', and so does a byte that is no
/// UTF-8); on Windows it is in the ANSI code page already and comes back
/// unchanged. Call it once the machine is chosen: its code page decides.
/// Never fails.
std::string HostTextToMachine(const std::string& text);

}  // namespace platform
