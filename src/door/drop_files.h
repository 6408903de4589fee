// The drop files a BBS leaves for the door: DOOR.SYS (text lines) and PCBOARD.SYS
// (fixed byte positions). They fill only the DoorParams fields the command line left
// at their not-given values.
#pragma once
#include <string>
#include <string_view>

#include "comm/port_service.h"

namespace door {

// False when dropPath + "DOOR.SYS" does not exist; otherwise reads it and returns true.
bool ReadDoorSys();
// False when dropPath + "PCBOARD.SYS" does not exist; otherwise reads it and returns true.
bool ReadPcboardSys();
// DOOR32.SYS, the drop file of today's BBSes for native doors: false when it does not
// exist (at dropPath + "DOOR32.SYS", or at dropPath itself when -p names the file);
// otherwise reads its 11 lines, each checked, and returns true. A caller on a socket or
// tty (comm type 1 or 2) has it plugged in as COM1 (unless a setting did already).
bool ReadDoor32Sys();
// A drop file's DOS path as messages name it: the host's path when -p gave one.
std::string ShownPath(const std::string& dosPath);
// The message for a -p where no drop file is: the place searched, and the files.
std::string MissingDropFile();
// The speed code of a drop-file speed text; a speed without a code ends the program
// with "Invalid baud rate " and the trimmed text.
comm::SpeedCode ParseBaud(std::string_view text);
// A directory entry of any attribute matches the DOS path.
bool FileExists(const std::string& path);
// The running program's directory up to and including the last "\", or empty.
std::string ProgramDirectory();

}  // namespace door
