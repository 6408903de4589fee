// The log of the door's calls and games, for the sysop: one line per event (the start
// of a call, each game's result, the end of the call), each with the date and time of
// the machine's clock. GLINTFIELD_LOG names where the lines go: a file, which every
// node of the BBS may share (each line is one write on a descriptor opened for
// appending, so the lines of several nodes never mix), or "syslog", the system's log.
// Without it nothing is logged. A log that cannot be written is reported once on
// standard error and the call goes on.
//
// The log is no part of the door's DOS world: it talks to the host system directly.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

inline constexpr const char* kLogSetting = "GLINTFIELD_LOG";
inline constexpr const char* kLogToSyslog = "syslog";

// Sets the log's record to its starting state (no call started, no end noted, no
// failure reported yet).
void StartCallLog();

// One line: "1995-02-28 12:00:05 glintfield[pid]: " and the text (to the system log
// without the name and pid it adds itself).
void LogEvent(std::string_view text);

// The start of the call, once the door is open: the caller's name, the kind of
// terminal and the line.
void LogCallStart();
bool CallLogStarted();

// What ends the call, noted by whoever ends it (the sysop's hang-up, a lost carrier)
// just before the program ends; the first note counts.
void NoteCallEnd(std::string_view cause);
const std::string& NotedCallEnd();
// "call end: exit code N, " and the cause.
void LogCallEnd(int exitCode, std::string_view cause);

// A text of the door's (code page 437) with its control characters and DEL as spaces,
// so that a caller's name cannot break a line or move a terminal's cursor.
std::string WithoutControls(std::string_view cp437);
// The same as the host's world takes it (the log, the high-score report): in UTF-8.
std::string HostText(std::string_view cp437);
// A host path (UTF-8 already) in a line for the sysop: control characters and DEL as
// "?", the rest as it is.
std::string HostPathText(std::string_view path);

// Appends line (its line end included) to the file at path with one write() on a
// descriptor opened for appending: several processes may append at once. False when
// it cannot be written (errno says why).
bool AppendLine(const std::string& path, std::string_view line);

}  // namespace door
