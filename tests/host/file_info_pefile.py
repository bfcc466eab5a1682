#!/usr/bin/env python3
"""velnaro file-info --json against an independent reader of PE files.

For each PE image at hand (the build's own Windows binaries, and the 32-bit
DLLs Debian's Wine and MinGW packages ship) the program's answer must agree
with python3-pefile on the PE checksum and link time, the size, both version
quadruples, the translation (the first pair of the translation list, else
the first of the pairs 0409/04E4, 0409/04B0, 0409/0000 with a FileVersion
string) and the string values the record holds. Exits 77 (skipped) when
pefile or every file is missing.
"""
import argparse
import glob
import json
import os
import subprocess
import sys

SKIP = 77
NAMES = ["Comments", "CompanyName", "ProductName", "LegalCopyright", "FileDescription",
         "InternalName", "LegalTrademarks", "PrivateBuild", "SpecialBuild", "FileVersion",
         "ProductVersion"]
FALLBACKS = [(0x0409, 0x04E4), (0x0409, 0x04B0), (0x0409, 0x0000)]
SYSTEM_DLLS = [
    "/usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll",
    "/usr/lib/i386-linux-gnu/wine/i386-windows/user32.dll",
    "/usr/lib/i386-linux-gnu/wine/i386-windows/ntdll.dll",
    "/usr/lib/i386-linux-gnu/wine/i386-windows/comctl32.dll",
    "/usr/lib/i386-linux-gnu/wine/i386-windows/msvcrt.dll",
    "/usr/lib/i386-linux-gnu/wine/i386-windows/version.dll",
    "/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll",
    "/usr/lib/i386-linux-gnu/wine/i386-windows/winhlp32.exe",
    "/usr/i686-w64-mingw32/lib/libwinpthread-1.dll",
    "/usr/i686-w64-mingw32/lib/zlib1.dll",
] + sorted(glob.glob("/usr/lib/gcc/i686-w64-mingw32/*-posix/libstdc++-6.dll"))[:1]


def text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else value


def chosen_resource(pe):
    """Which of the image's version resources the system's loader takes: the
    one of the machine's language (English here), else the language-neutral
    ones, else the first, as its search for a resource in no named language
    goes. pefile keeps them in the directory's order."""
    languages = []
    for kind in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None) and \
            pe.DIRECTORY_ENTRY_RESOURCE.entries or []:
        if kind.id != 16:
            continue
        for name in kind.directory.entries:
            languages += [language.id for language in name.directory.entries]
    for wanted in (0x0409, 0x0009, 0x0000, 0x0400, 0x0800):
        if wanted in languages:
            return languages.index(wanted)
    return 0


def expected_of(path, pefile):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    want = {
        "kind": 3,
        "checksum": pe.OPTIONAL_HEADER.CheckSum,
        "link_time": pe.FILE_HEADER.TimeDateStamp,
        "size": os.path.getsize(path),
        "file_version": [0, 0, 0, 0],
        "product_version": [0, 0, 0, 0],
        "translation": None,
        "strings": {},
    }
    chosen = chosen_resource(pe)
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if fixed and chosen < len(fixed):
        f = fixed[chosen]
        want["file_version"] = [f.FileVersionMS >> 16, f.FileVersionMS & 0xFFFF,
                                f.FileVersionLS >> 16, f.FileVersionLS & 0xFFFF]
        want["product_version"] = [f.ProductVersionMS >> 16, f.ProductVersionMS & 0xFFFF,
                                   f.ProductVersionLS >> 16, f.ProductVersionLS & 0xFFFF]
    tables = {}
    pairs = None
    groups = getattr(pe, "FileInfo", None) or []
    for group in groups[chosen:chosen + 1]:
        for info in group:
            key = text(getattr(info, "Key", b""))
            if key == "StringFileInfo":
                for table in info.StringTable:
                    entries = {text(k): text(v) for k, v in table.entries.items()}
                    tables.setdefault(text(table.LangID).lower(), entries)
            elif key == "VarFileInfo":
                for var in info.Var:
                    value = var.entry.get(b"Translation") or var.entry.get("Translation")
                    if value is not None and pairs is None:
                        pairs = [int(x, 16) for x in text(value).split()[:2]]
    if not hasattr(pe, "VS_VERSIONINFO"):
        return want
    if pairs is not None and len(pairs) == 2:
        translation = tuple(pairs)
    else:
        translation = next((p for p in FALLBACKS
                            if "FileVersion" in tables.get("%04x%04x" % p, {})), None)
    if translation is None:
        return want
    want["translation"] = "%04X%04X" % translation
    table = tables.get("%04x%04x" % translation, {})
    for name in NAMES:
        if name in table and (table[name] != "" or name == "FileDescription"):
            want["strings"][name] = table[name]
    return want


def answer_of(velnaro, emulator, path):
    argument = path
    command = [velnaro, "file-info", "--json", argument]
    if emulator:
        command = emulator + [velnaro, "file-info", "--json", "Z:" + path.replace("/", "\\")]
    run = subprocess.run(command, capture_output=True, timeout=120)
    if run.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(command), run.returncode,
                                                run.stderr.decode("utf-8", "replace")))
    return json.loads(run.stdout.decode("utf-8"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--velnaro", required=True)
    parser.add_argument("--emulator", nargs="*", default=[])
    parser.add_argument("--own", action="append", default=[],
                        help="a folder of the build's own Windows binaries")
    args = parser.parse_args()
    try:
        import pefile
    except ImportError:
        print("skipped: python3-pefile is not installed")
        return SKIP
    files = [f for f in SYSTEM_DLLS if os.path.isfile(f)]
    for folder in args.own:
        files += sorted(glob.glob(os.path.join(folder, "*.dll")) +
                        glob.glob(os.path.join(folder, "*.DLL")) +
                        glob.glob(os.path.join(folder, "*.exe")))
    files = [f for f in files if open(f, "rb").read(2) == b"MZ"]
    if not files:
        print("skipped: no PE files at hand (Wine's and MinGW's DLLs are not installed)")
        return SKIP
    failures = 0
    for path in files:
        want = expected_of(path, pefile)
        got = answer_of(args.velnaro, args.emulator, path)
        got.pop("write_time", None)
        got.pop("mask", None)
        if got != want:
            failures += 1
            print("DIFFERS %s" % path)
            for key in want:
                if got.get(key) != want[key]:
                    print("  %s: velnaro %r, pefile %r" % (key, got.get(key), want[key]))
        else:
            print("agrees  %s (%s, %d strings)" % (path, want["translation"], len(want["strings"])))
    print("%d of %d files agree" % (len(files) - failures, len(files)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
