#include "host/velnaro/command_table.h"

#include <iterator>

#include "host/common/terminal_text.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/code_names.h"
#include "host/velnaro/commands.h"
#include "platform/machine.h"

namespace velnaro::cli {

namespace {

using enum ValueKind;

// --- The options every command takes ----------------------------------------

constexpr OptionSpec kGlobalOptions[] = {
    {"--prefix", nullptr, "DIR", kFolder, "{machine-selection}", Where::kMachineSelectable},
    {"--log", nullptr, "FILE", kFile, "the log file (else {log})"},
    {"--log-size", nullptr, "N", kNumber,
     "rotate the log when a write would take it past N bytes (with K or M: KiB or MiB; 0: "
     "never; else $VELNARO_LOG_SIZE, else 1M)"},
    {"--log-keep", nullptr, "N", kNumber,
     "how many earlier log files to keep, FILE.1 the newest (else $VELNARO_LOG_KEEP, else 5)"},
    {"--trust-prefix-modules", nullptr, nullptr, kNone,
     "also run module files that the machine holds or names outside the program's folder; only "
     "for a prefix whose modules you built or checked (without it only the program's own modules "
     "run)",
     Where::kMachineSelectable},
    {"-v", "--verbose", nullptr, kNone,
     "copy the log to standard error (identify also names the log file, drivers shows the "
     "library's debug trace)"},
    {"--help", "-h", nullptr, kNone, "this text; 'velnaro COMMAND --help' for a command's"},
};

constexpr OptionSpec kProgramOptions[] = {
    {"--version", nullptr, nullptr, kNone,
     "the program's version (that of its version resource) and the build it comes from"},
};

constexpr OptionSpec kSmbiosOptions[] = {
    {"--smbios", nullptr, "FILE", kFile, "serve this dump-bin file instead of {tables}"},
    {"--live", nullptr, nullptr, kNone, "serve {live}"},
};

constexpr ExitStatusSpec kProgramExits[] = {
    {0, "done"},
    {1, "a module answered a failure status"},
    {2, "usage"},
    {3, "{machine-files} is missing or malformed"},
};

// Texts several commands share.
constexpr OptionSpec kJson = {"--json", nullptr, nullptr, kNone, "one JSON object instead of text"};
constexpr ExitStatusSpec kUsage = {2, "usage"};

// --- identify -----------------------------------------------------------------

constexpr const char* kIdentifyUsage[] = {
    "identify {machine}[--log FILE] [--smbios FILE | --live] [--json] [-v]"};
constexpr const char* kIdentifyText[] = {
    "Loads the core module, builds and initialises the tree, and prints who the machine is as "
    "VELNARO tells it: machine name, ID, extra text, serial number, the SMBIOS product name as "
    "the core reads it, the capability word with its flags, and the QBE record."};
constexpr OptionSpec kIdentifyOptions[] = {kJson};
constexpr ExitStatusSpec kIdentifyExits[] = {
    {0, "done"},
    {1, "VELNARO answered a private command with a failure status, or its KCM_CMD_INIT"},
    kUsage,
    {3, "{machine-files} is missing or malformed, or VELNARO cannot be loaded"},
};

// --- smbios -------------------------------------------------------------------

constexpr const char* kSmbiosUsage[] = {
    "smbios {machine}[--log FILE] [--smbios FILE | --live] [--dump-bin OUT] [--json]"};
constexpr const char* kSmbiosText[] = {
    "Lists the SMBIOS structures the core module serves (type, handle, length) and the system "
    "product name and serial number of its type 1 structure. Doubts about the table are "
    "warnings on standard error."};
constexpr OptionSpec kSmbiosCommandOptions[] = {
    {"--dump-bin", nullptr, "OUT", kFile,
     "also write the served tables to OUT in the dump-bin layout"},
    {"--json", nullptr, nullptr, kNone,
     "one JSON object instead of text: major, minor, source, structures (type, handle, "
     "length), product and serial (null without a type 1 structure), warnings (then not on "
     "standard error)"},
};
constexpr ExitStatusSpec kSmbiosExits[] = {
    {0, "done"},
    kUsage,
    {3, "{machine-files} is missing or malformed, or OUT cannot be written"},
};

// --- send ---------------------------------------------------------------------

constexpr const char* kSendUsage[] = {
    "send {machine}[--log FILE] [--smbios FILE | --live] TARGET COMMAND [--param N] [--value N] "
    "[--data TEXT] [--no-init] [--json] [-v]"};
constexpr const char* kSendText[] = {
    "Builds and initialises the tree, then sends one packet to TARGET (a module's name, "
    "QKCMCORE, &BROADCAST, ...) through the core module and prints the reply: target, command, "
    "status by name, value, and the data as text and hex. COMMAND is a name "
    "(KCM_CMD_GET_VERSION, GET_VERSION, VELNARO_GETMACHINENAME) or a number (2, 0x80000001); "
    "the names it takes and the status names it shows are listed below."};
constexpr OptionSpec kSendOptions[] = {
    {"--param", nullptr, "N", kNumber, "the packet's Param (a selector or sub-function)"},
    {"--value", nullptr, "N", kNumber,
     "the packet's Value. Where the tree reads the Value as an address inside the program (any "
     "command to &PARENT, KCM_CMD_NONE to &WRITELOG, KCM_CMD_UNWRAP, KCM_CMD_SET_PENTRY, "
     "0x80001005 with --param 2) only 0 may be given; for KCM_CMD_EVENT_REPORT to &WRITELOG it "
     "is the event identifier"},
    {"--data", nullptr, "TEXT", kText, "text at the start of the packet's Data"},
    {"--no-init", nullptr, nullptr, kNone,
     "load the modules but send no KCM_CMD_INIT below the core"},
    {"--json", nullptr, nullptr, kNone,
     "one JSON object instead of text: target, command, status, value, result, the names of a "
     "name or child list, the data as text and as hexadecimal"},
};
constexpr ExitStatusSpec kSendExits[] = {
    {0, "the reply's status is 0 or 14 (a name list)"},
    {1, "any other status"},
    kUsage,
    {3, "{machine-files} is missing or malformed"},
};

// --- tree ---------------------------------------------------------------------

constexpr const char* kTreeUsage[] = {
    "tree {machine}[--log FILE] [--smbios FILE | --live] [--json] "
    "[-v]"};
constexpr const char* kTreeText[] = {
    "Initialises the core module, loads its children, initialises each module below and loads "
    "its children in turn; then shows every module's children (KCM_CMD_ENUM_CHILD) and the name "
    "list of a KCM_CMD_ROOT walk from the top, and where the tree comes from: the registry, or, "
    "where it lists no module under the core (the framework is not installed), the modules beside "
    "the program. The tree is still shown when it is not whole, and standard error says how many "
    "of each fault.",
    "{modules-refused}"};
constexpr OptionSpec kTreeOptions[] = {
    {"--json", nullptr, nullptr, kNone,
     "one JSON object instead of text: the core and every module below it (name, loaded, "
     "version, class ID, state, refused file, KCM_CMD_INIT's status, children, children left "
     "out), the walk, whether the tree is whole and how many of each fault, and where the tree "
     "comes from"},
};
constexpr ExitStatusSpec kTreeExits[] = {
    {0,
     "when the whole tree is up: every module listed was loaded and answered KCM_CMD_INIT with 0, "
     "every child list fitted into its reply, and the walk answered its name list (14)"},
    {1,
     "when any of that failed: a module not loaded or refused as not the program's own, one that "
     "refused KCM_CMD_INIT, one deeper than the tree may go, children left out of a full reply, "
     "or a walk with another status"},
    kUsage,
    {3, "{machine-registry} is missing or malformed"},
};

// --- cpu ----------------------------------------------------------------------

constexpr const char* kCpuUsage[] = {
    "cpu {machine}[--json]",
    "cpu {machine}--cpuid FILE [--json]",
    "cpu --leaves",
};
constexpr const char* kCpuText[] = {
    "Names the processor in use (vendor name, processor name, extra text, CPUID signature) and "
    "measures its clock in MHz, rounded to the nominal frequency and as measured. The machine's "
    "registry may override the names. Family and model are the four-bit fields of the "
    "signature, by which the names are chosen (the extended fields are not used). A signature "
    "of 0 (a record without leaf 1) is none: shown as such, its fields null in JSON."};
constexpr OptionSpec kCpuOptions[] = {
    {"--cpuid", nullptr, "FILE", kFile,
     "name a recorded processor instead, from its CPUID leaves, one a line: 'CPUID 80000002: "
     "20202020-20202020-20202020-20202020' (leaf, then EAX-EBX-ECX-EDX in hexadecimal); other "
     "lines are ignored, a leaf not given reads as zeros. No clock is shown."},
    {"--leaves", nullptr, nullptr, kNone,
     "print the processor's leaves in that form, to record it"},
    kJson,
};
constexpr ExitStatusSpec kCpuExits[] = {
    {0, "done"},
    kUsage,
    {3, "the record FILE cannot be read or is malformed, or {machine-registry} is malformed"},
};

// --- phrases ------------------------------------------------------------------

constexpr const char* kPhrasesUsage[] = {"phrases {machine}encode|decode [--json] [--] TEXT..."};
constexpr const char* kPhrasesText[] = {
    "Replaces the library's long phrases (maker and product names, copyright prefixes) in each "
    "TEXT by their tokens &00# to &12#, or puts the phrases back for those tokens (upper-case "
    "digits only). One result a line. Each TEXT is taken from the terminal as UTF-8 and "
    "converted to the machine's code page, where the phrases are looked for; a character the "
    "code page lacks becomes '?'. The results are converted back to UTF-8. After --, every "
    "argument is a TEXT, even one that begins with '-'."};
constexpr WordSpec kPhrasesWords[] = {
    {"encode", "replace the phrases by their tokens"},
    {"decode", "put the phrases back for the tokens"},
};
constexpr OptionSpec kPhrasesOptions[] = {
    {"--json", nullptr, nullptr, kNone,
     "one JSON object instead of text: the action and the results, each with its text"},
};
constexpr ExitStatusSpec kPhrasesExits[] = {
    {0, "done"},
    kUsage,
    {3, "{machine-registry} is malformed"},
};

// --- expand -------------------------------------------------------------------

constexpr const char* kExpandUsage[] = {"expand {machine}[--json] [--] TEXT..."};
constexpr const char* kExpandText[] = {
    "Expands the macros of each TEXT as the library does on this machine and prints one result "
    "a line: $(WINDIR), $(WINSYS), $(WINTMP), $(UNKNOWN), $(KELMORA), $(KLMEXECDRV), "
    "$(COMMONDOCS), $(PROGRAMFILES), registry values $(REG_ROOT_KEY_VALUE), "
    "$(REG2_ROOT;KEY;VALUE), $(REGEX_SEP_ROOT SEP KEY SEP VALUE[SEP STRIP]), environment "
    "variables $(ENV_NAME) and INI values $(INIEX_SEP_FILE SEP SECTION SEP KEY[SEP STRIP]). A "
    "failed lookup shows as %NOTFOUND%. Quote each TEXT for the shell. Each TEXT is converted "
    "to the machine's code page (a character it lacks becomes '?') and each result back. After "
    "--, every argument is a TEXT, even one that begins with '-'.",
    "The expansion stops after 256 passes (a value may hold its own macro again); a warning on "
    "standard error names a TEXT left with macros to expand."};
constexpr OptionSpec kExpandOptions[] = {
    {"--json", nullptr, nullptr, kNone,
     "one JSON object instead of text: each text with its result, and whether the expansion "
     "stopped at its bound (no warning then)"},
};
constexpr ExitStatusSpec kExpandExits[] = {
    {0, "done"},
    kUsage,
    {3, "{machine-registry} is malformed"},
};

// --- drivers ------------------------------------------------------------------

constexpr const char* kDriversUsage[] = {
    "drivers {machine}LIST [--paths] [--width N] [--json] [--archive FILE] [-v]",
    "drivers {machine}--read-archive FILE [--width N] [--json]",
};
constexpr const char* kDriversText[] = {
    "Finds each driver of LIST (names separated by commas; several arguments are joined with "
    "commas) in the Windows folders and shows what the library records of its file: time stamp, "
    "size, link date, versions, language and version texts. A name is tried with the "
    "extensions .sys, .drv, .dll and .exe in system32 and system32\\drivers; a driver not found "
    "shows nothing. The tree is shown as the library lists it, each line exactly as it is "
    "(trailing blanks included), its labels and markers converted for the terminal."};
constexpr OptionSpec kDriversOptions[] = {
    {"--paths", nullptr, nullptr, kNone,
     "LIST holds paths: under system, system32\\drivers or system32, absolute, or under "
     "SYSTEM\\; each gives one entry, a missing one marked not found; an entry that starts with "
     "'*' is shown as it is"},
    {"--width", nullptr, "N", kNumber, "the listing's width (else 80)"},
    {"--json", nullptr, nullptr, kNone, "the tree as JSON instead"},
    {"--archive", nullptr, "FILE", kFile, "write the tree to FILE in the archive format instead"},
    {"--read-archive", nullptr, "FILE", kFile, "show the tree that FILE holds"},
};
constexpr ExitStatusSpec kDriversExits[] = {
    {0, "done"},
    kUsage,
    {3,
     "{machine-registry} or the archive is missing or malformed, or the archive cannot be "
     "written"},
};

// --- file-info ----------------------------------------------------------------

constexpr const char* kFileInfoUsage[] = {"file-info {machine}PATH... [--json]"};
constexpr const char* kFileInfoText[] = {
    "Shows what the system-information library gathers about each file: its executable kind (-1 "
    "unreadable or no MZ, 0 DOS or unknown, 1 NE, 2 LE, 3 PE), last-write time (local time, "
    "seconds in steps of two), size, PE checksum and link time stamp, the version resource's "
    "file and product versions, translation and string values, and the bit mask of what was "
    "found (-1: an MZ file whose new header cannot be reached). The files are shown in the order "
    "given, a blank line between two; one that cannot be opened is named on standard error, and "
    "the others are still shown.",
    "{path-forms}"};
constexpr OptionSpec kFileInfoOptions[] = {
    {"--json", nullptr, nullptr, kNone,
     "one JSON object a line, a file each: file (the path as given), kind, checksum, link_time, "
     "write_time (\"YYYY-MM-DD HH:MM:SS\" or null), size, file_version and product_version (four "
     "numbers each), translation (\"LLLLCCCC\" or null), strings (name to text) and mask; for a "
     "file that cannot be opened, file and error (why) only"},
};
constexpr ExitStatusSpec kFileInfoExits[] = {
    {0, "every file shown"},
    kUsage,
    {3,
     "a file cannot be opened (the others are shown) or {machine-files} is missing or "
     "malformed"},
};

// --- winver -------------------------------------------------------------------

constexpr const char* kWinverUsage[] = {"winver {machine}[--json]"};
constexpr const char* kWinverText[] = {
    "Runs every Windows version test of the library on this machine, one 'NAME: 1' or 'NAME: 0' "
    "a line (IsWinNTMajor with the machine's own major version), then the NT workstation, NT "
    "server and administrator tests, the numbers GetOSVersion hands out, and the session: remote "
    "session, remote client, Terminal Server edition and the Windows folder."};
constexpr OptionSpec kWinverOptions[] = {kJson};
constexpr ExitStatusSpec kWinverExits[] = {
    {0, "done"},
    kUsage,
    {3, "{machine-registry} is malformed"},
};

// --- hexdump ------------------------------------------------------------------

constexpr const char* kHexdumpUsage[] = {
    "hexdump FILE [--offset N] [--length N] [--crlf] [--prefix TEXT] [--no-header]"};
constexpr const char* kHexdumpText[] = {
    "Dumps bytes of FILE, a path of this system, as the system-information library renders "
    "them: a header and a rule, then one line a row of sixteen bytes with the row's offset "
    "(counted from the first byte dumped), the bytes in two groups of eight and their characters "
    "('.' for what is not printable). N is decimal or 0x-hexadecimal. Files larger than "
    "67108864 bytes are refused."};
constexpr OptionSpec kHexdumpOptions[] = {
    {"--offset", nullptr, "N", kNumber, "the first byte dumped (else 0); at most the file's size"},
    {"--length", nullptr, "N", kNumber,
     "how many bytes (else the rest of the file); at most 1048576, and a range without --length "
     "stops there, saying so; a range past the end of the file stops at its end"},
    {"--crlf", nullptr, nullptr, kNone, "end lines with CR LF (else LF)"},
    {"--prefix", nullptr, "TEXT", kText,
     "put TEXT in front of every line (after the command's name this is the line prefix, not a "
     "machine); at most 256 bytes, its control characters shown as '.'"},
    {"--no-header", nullptr, nullptr, kNone, "no header and rule lines"},
};
constexpr ExitStatusSpec kHexdumpExits[] = {
    {0, "done"},
    {1, "the dump was cut"},
    kUsage,
    {3, "the file cannot be read"},
};

// --- regtree ------------------------------------------------------------------

constexpr const char* kRegtreeUsage[] = {
    "{machine}regtree copy SOURCE DESTINATION",
    "{machine}regtree move SOURCE DESTINATION",
    "{machine}regtree delete KEY",
};
constexpr const char* kRegtreeText[] = {
    "Copies, moves or deletes a registry key with all its values and subkeys. Keys are written "
    "ROOT\\PATH, ROOT being HKLM, HKCU, HKCR, HKU or HKCC (or their long names, "
    "HKEY_LOCAL_MACHINE and so on); quote them for the shell.",
    "Each is one change, all or nothing: another writer of the registry waits for it, and one "
    "that cannot be written whole leaves the registry as it was.",
    "{default-machine}"};
constexpr WordSpec kRegtreeWords[] = {
    {"copy",
     "DESTINATION must not exist yet (trees are never merged) and must not lie inside SOURCE. "
     "Values larger than 4096 bytes, or with names of 1024 bytes or more, are not copied, nor "
     "the values after them in their key; the command says so."},
    {"move",
     "a copy, then SOURCE is deleted, only when the whole tree was copied; otherwise both stay "
     "as they were."},
    {"delete",
     "KEY and everything below it; keys the registry refuses to delete stay, with the keys "
     "above them."},
};
constexpr ExitStatusSpec kRegtreeExits[] = {
    {0, "done"},
    {1, "not done or not whole (the message says what)"},
    kUsage,
    {3, "{machine-registry} is missing or malformed"},
};

// --- volume -------------------------------------------------------------------

constexpr const char* kVolumeUsage[] = {"{machine}volume PATH [--json]"};
constexpr const char* kVolumeText[] = {
    "The total size and free space in megabytes (of 1048576 bytes; free: what the caller may "
    "use) and the cluster size in bytes of the volume at PATH, a path of the machine such as "
    "'C:\\'. On Windows 95 OSR2, 98 and Me (by the machine's version record) the figures come "
    "from the extended query and a FAT32 volume's cluster size from the size table; elsewhere "
    "from the classic query. A drive without its medium shows zeros; one that is not there is "
    "an error."};
constexpr OptionSpec kVolumeOptions[] = {
    {"--json", nullptr, nullptr, kNone,
     "one JSON object instead of text: path, total_mb, free_mb, cluster_size, extended (the "
     "result flag)"},
};
constexpr ExitStatusSpec kVolumeExits[] = {
    {0, "done (whatever the figures)"},
    kUsage,
    {3, "the drive is not there, or {machine-registry} is missing or malformed"},
};

// --- capture ------------------------------------------------------------------

constexpr const char* kCaptureUsage[] = {
    "capture DIR [--force] [--tables FOLDER] [--memory FILE] [--json]"};
constexpr const char* kCaptureText[] = {
    "Writes a machine prefix of the machine the program runs on into DIR, to be run elsewhere "
    "with 'velnaro identify --prefix DIR' (on Linux): smbios.bin, firmware.bin, machine.ini, "
    "registry.reg, cpuid.txt (the record that 'velnaro cpu --cpuid' reads) and, on Windows, the "
    "maker's files of c:\\qzuty and the installed modname.dat under drive_c/. What cannot be "
    "read, or placed inside DIR, is left out and named on one line. DIR must be empty or new; a "
    "capture that fails leaves it as it was.",
    "On Linux the SMBIOS tables come from the kernel's /sys/firmware/dmi/tables and the firmware "
    "area from /dev/mem at 0xF0000 (both need root), or, to capture from copies of another "
    "machine's, from what --tables and --memory name. On Windows both come from the system, and "
    "the two options are refused."};
constexpr OptionSpec kCaptureOptions[] = {
    {"--force", nullptr, nullptr, kNone,
     "write into a DIR that is not empty: the files the capture writes are replaced, every other "
     "file stays"},
    {"--tables", nullptr, "FOLDER", kFolder,
     "on Linux, read the SMBIOS tables from FOLDER, laid out as /sys/firmware/dmi/tables "
     "(smbios_entry_point and DMI), instead of the kernel's"},
    {"--memory", nullptr, "FILE", kFile,
     "on Linux, read the firmware area from FILE at offset 0xF0000, FILE standing for /dev/mem "
     "(a copy of the first MiB of another machine's memory), instead of from /dev/mem"},
    {"--json", nullptr, nullptr, kNone,
     "one JSON object instead of text: folder, files (path and bytes), left_out (what and why) "
     "and the files from before that were not replaced; nothing of them on standard error"},
};
constexpr ExitStatusSpec kCaptureExits[] = {
    {0, "captured (what was left out is named)"},
    {2,
     "usage, DIR is not empty (without --force) or is the embedded default machine, or --tables "
     "or --memory given on Windows"},
    {3, "DIR cannot be made or written"},
};

std::string SendNameTables() {
  return CommandNameTable() + "\n" + StatusNameTable();
}

// --- The table ------------------------------------------------------------------

constexpr CommandSpec kIdentify = {"identify",
                                   "who the machine is: names, serial, capability word, QBE record",
                                   kIdentifyUsage,
                                   kIdentifyText,
                                   kIdentifyOptions,
                                   {},
                                   {},
                                   true,
                                   kUsesMachine | kUsesModules | kUsesLog | kUsesVerbose,
                                   kIdentifyExits,
                                   &RunIdentify};
constexpr CommandSpec kSmbios = {"smbios",
                                 "the SMBIOS structures the core module serves",
                                 kSmbiosUsage,
                                 kSmbiosText,
                                 kSmbiosCommandOptions,
                                 {},
                                 {},
                                 true,
                                 kUsesMachine | kUsesModules | kUsesLog | kUsesVerbose,
                                 kSmbiosExits,
                                 &RunSmbios};
constexpr CommandSpec kSend = {"send",
                               "one command packet through the tree, and its reply",
                               kSendUsage,
                               kSendText,
                               kSendOptions,
                               {},
                               {"TARGET COMMAND", kText, 0, false, false, false},
                               true,
                               kUsesMachine | kUsesModules | kUsesLog | kUsesVerbose,
                               kSendExits,
                               &RunSend,
                               &SendNameTables};
constexpr CommandSpec kTree = {"tree",
                               "the modules of the tree and the KCM_CMD_ROOT walk",
                               kTreeUsage,
                               kTreeText,
                               kTreeOptions,
                               {},
                               {},
                               true,
                               kUsesMachine | kUsesModules | kUsesLog | kUsesVerbose,
                               kTreeExits,
                               &RunTree};
constexpr CommandSpec kCpu = {"cpu", "the processor", kCpuUsage,    kCpuText,  kCpuOptions, {},
                              {},    false,           kUsesMachine, kCpuExits, &RunCpu};
constexpr CommandSpec kPhrases = {"phrases",
                                  "the library's phrase tokens put into texts or taken out",
                                  kPhrasesUsage,
                                  kPhrasesText,
                                  kPhrasesOptions,
                                  kPhrasesWords,
                                  {"TEXT...", kText, 0, true, false, false},
                                  false,
                                  kUsesMachine,
                                  kPhrasesExits,
                                  &RunPhrases};
constexpr CommandSpec kExpand = {"expand",
                                 "configured texts with their macros expanded",
                                 kExpandUsage,
                                 kExpandText,
                                 kExpandOptions,
                                 {},
                                 {"TEXT...", kText, 0, true, false, false},
                                 false,
                                 kUsesMachine,
                                 kExpandExits,
                                 &RunExpand};
constexpr CommandSpec kDrivers = {"drivers",
                                  "drivers found in the Windows folders, and their files' facts",
                                  kDriversUsage,
                                  kDriversText,
                                  kDriversOptions,
                                  {},
                                  {"LIST", kText, 0, false, false, false},
                                  false,
                                  kUsesMachine | kUsesVerbose,
                                  kDriversExits,
                                  &RunDrivers};
constexpr CommandSpec kFileInfo = {"file-info",
                                   "what the library gathers about a file: kind, times, versions",
                                   kFileInfoUsage,
                                   kFileInfoText,
                                   kFileInfoOptions,
                                   {},
                                   {"PATH...", kFile, 0, false, true, true},
                                   false,
                                   kUsesMachine,
                                   kFileInfoExits,
                                   &RunFileInfo};
constexpr CommandSpec kWinver = {"winver",
                                 "the library's Windows version, product and session tests",
                                 kWinverUsage,
                                 kWinverText,
                                 kWinverOptions,
                                 {},
                                 {},
                                 false,
                                 kUsesMachine,
                                 kWinverExits,
                                 &RunWinver};
constexpr CommandSpec kHexdump = {"hexdump",
                                  "a file's bytes as the library's hex dump renders them",
                                  kHexdumpUsage,
                                  kHexdumpText,
                                  kHexdumpOptions,
                                  {},
                                  {"FILE", kFile, 1, false, true, true},
                                  false,
                                  0,
                                  kHexdumpExits,
                                  &RunHexdump};
constexpr CommandSpec kRegtree = {"regtree",
                                  "copy, move or delete a registry tree",
                                  kRegtreeUsage,
                                  kRegtreeText,
                                  {},
                                  kRegtreeWords,
                                  {"KEY...", kText, 0, false, false, false},
                                  false,
                                  kUsesMachine,
                                  kRegtreeExits,
                                  &RunRegtree};
constexpr CommandSpec kVolume = {"volume",
                                 "a volume's size, free space and cluster size",
                                 kVolumeUsage,
                                 kVolumeText,
                                 kVolumeOptions,
                                 {},
                                 {"PATH", kText, 1, false, false, true},
                                 false,
                                 kUsesMachine,
                                 kVolumeExits,
                                 &RunVolume};
constexpr CommandSpec kCapture = {"capture",
                                  "write a machine prefix of the machine the program runs on",
                                  kCaptureUsage,
                                  kCaptureText,
                                  kCaptureOptions,
                                  {},
                                  {"DIR", kFolder, 0, false, true, true},
                                  false,
                                  0,
                                  kCaptureExits,
                                  &RunCapture};

constexpr const CommandSpec* kCommands[] = {
    &kIdentify, &kSmbios,   &kSend,   &kTree,    &kCpu,     &kPhrases, &kExpand,
    &kDrivers,  &kFileInfo, &kWinver, &kHexdump, &kRegtree, &kVolume,  &kCapture,
};

}  // namespace

const char kProgramSummary[] = "shows what the VELNARO module sees on a machine";
const char* const kProgramDescription[] = {
    "Loads the core module QKCMCORE.DLL at the top of a command-target tree (which loads "
    "VELNARO.dll and its children) and shows what the modules in it answer, or runs the "
    "system-information library of the module on the machine."};
const std::size_t kProgramDescriptionParagraphs = std::size(kProgramDescription);

std::span<const CommandSpec* const> Commands() {
  return kCommands;
}

const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec* command : kCommands) {
    if (name == command->name) return command;
  }
  return nullptr;
}

std::span<const OptionSpec> GlobalOptionSpecs() {
  return kGlobalOptions;
}

std::span<const OptionSpec> ProgramOptionSpecs() {
  return kProgramOptions;
}

std::span<const OptionSpec> SmbiosOptionSpecs() {
  return kSmbiosOptions;
}

std::span<const ExitStatusSpec> ProgramExitStatuses() {
  return kProgramExits;
}

bool OptionExistsHere(const OptionSpec& option) {
  return option.where == Where::kEverywhere || platform::MachineIsSelectable();
}

int RunCommandNamed(std::string_view name, int argc, char** argv) {
  const CommandSpec* command = FindCommand(name);
  if (command == nullptr) {
    PrintError("unknown command '" + std::string(name) + "' (see velnaro --help)");
    return kExitUsage;
  }
  CommandLine line(*command);
  const int parsed = ParseCommandLine(*command, ArgsOf(argc, argv), line);
  if (parsed >= 0) return parsed;
  return command->run(line);
}

std::vector<const OptionSpec*> OptionsOf(const CommandSpec& command) {
  std::vector<const OptionSpec*> options;
  for (const OptionSpec& option : command.options) options.push_back(&option);
  if (command.smbios) {
    for (const OptionSpec& option : kSmbiosOptions) options.push_back(&option);
  }
  for (const OptionSpec& option : kGlobalOptions) {
    if (OptionExistsHere(option)) options.push_back(&option);
  }
  return options;
}

}  // namespace velnaro::cli
