// The log channel through the parent, the log-file line format, and event
// reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/packet.h"

namespace velnaro {

/// Sends `message` up as a "&WRITELOG" packet whose Data holds `source`.
/// With `entry` the packet goes there and the result is 1; otherwise it goes
/// to `self` (the module's own SendCommand, which without a parent entry
/// answers 13 and the line is lost) and the result is 0. Nothing is reported.
int WriteLog(const char* message, SendCommandFn entry, const char* source, SendCommandFn self);

/// "YYYY/MM/DD HH:MM:SS" of the local time, as a log line carries it; empty
/// when the clock gives a date that cannot be a real one.
std::string LocalTimeText();

/// The line WriteLogFile writes, without its "\r\n":
/// "[source],YYYY/MM/DD HH:MM:SS,TICKS,message", TICKS in eight upper-case
/// hexadecimal digits.
std::string FormatLogLine(const char* message, const char* source);

/// FormatLogLine's line with the time text and tick count given, written to
/// `out` and cut at `room` bytes (no NUL added); returns the bytes written.
/// Allocates nothing, for a writer that formats under its lock.
std::size_t FormatLogLineInto(char* out, std::size_t room, std::string_view source,
                              std::string_view timeText, std::uint32_t ticks,
                              std::string_view message);

/// Appends FormatLogLine and "\r\n" to the file at the Windows path `path`,
/// at most 1023 bytes of it, in one write, flushed. Always returns 1: a file
/// that cannot be opened or written loses the line.
int WriteLogFile(const char* message, const char* path, const char* source);

/// Sends a KCM_CMD_EVENT_REPORT packet to "&WRITELOG" through `entry`, the
/// strings packed into its Data. 13 without an entry, else entry's result.
std::int32_t PostEventReport(const std::vector<std::string>& strings, std::uint32_t kind,
                             std::uint32_t identifier, SendCommandFn entry);
/// PostEventReport with `text` as the only string (none when it is empty).
std::int32_t PostEventText(const char* text, std::uint32_t identifier, std::uint32_t kind,
                           SendCommandFn entry);
/// PostEventReport of kind 1, identifier 0xC0001003, with "0x%08X" of
/// `code` and `text`.
std::int32_t PostErrorReport(const char* text, std::uint32_t code, SendCommandFn entry);

}  // namespace velnaro
