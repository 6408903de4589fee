// The drop files a BBS leaves for the door: DOOR.SYS (text lines), PCBOARD.SYS (fixed
// byte positions), DOOR32.SYS and DORINFO1.DEF (text lines). They fill only the
// DoorParams fields the command line left at their not-given values.
#pragma once
#include <string>
#include <string_view>

#include "comm/port_service.h"

namespace door {

// False when DOOR.SYS does not exist; otherwise reads it and returns true.
bool ReadDoorSys();
// False when PCBOARD.SYS does not exist; otherwise reads it and returns true.
bool ReadPcboardSys();
// DOOR32.SYS, the drop file of today's BBSes for native doors: false when it does not
// exist; otherwise reads its 11 lines, each checked, and returns true. A port whose line
// a machine setting plugged in is where the caller is, whatever the comm type and handle
// say; without one a caller on a socket or tty (comm type 1 or 2) has that handle
// plugged in as COM1.
bool ReadDoor32Sys();
// DORINFO1.DEF, the drop file nearly every BBS writes: false when it does not exist;
// otherwise reads its 13 lines, each checked, and returns true.
bool ReadDorinfoDef();
// Each drop file is looked for in the -p directory (or the current one); when -p named
// a drop file itself, only that file is read, by the reader of its kind. A name the
// door reads as a drop file, in any letter case (DORINFOn.DEF for any node n):
bool IsDropFileName(std::string_view name);
// A drop file's DOS path as messages name it: the host's path when -p gave one.
std::string ShownPath(const std::string& dosPath);
// The message for a -p where no drop file is: the place searched and the files, or the
// file -p named.
std::string MissingDropFile();
// The speed code of a drop-file speed text; a speed without a code ends the program
// with "Invalid baud rate " and the trimmed text.
comm::SpeedCode ParseBaud(std::string_view text);
// A directory entry of any attribute matches the DOS path.
bool FileExists(const std::string& path);
// The running program's directory up to and including the last "\", or empty.
std::string ProgramDirectory();

}  // namespace door
