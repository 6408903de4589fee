// DOS on the machine: interrupt 21h, the idle call 28h and the multiplex 2Fh.
//
// Files are host files reached through DOS paths: "\" (or "/") separates components,
// each component is matched case-insensitively against what exists on the host, and a
// drive letter stands for a host directory (C: is "/" until set otherwise). Sharing
// modes and region locks (function 5Ch) live on open-file-description locks, so two
// handles, in one process or in two, conflict as they would under SHARE.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/core/machine.h"

namespace platform {

// DOS error codes the door relies on.
enum DosError : uint16_t {
  kErrInvalidFunction = 1,
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyFiles = 4,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrInvalidAccess = 12,
  kErrInvalidDrive = 15,
  kErrNotSameDevice = 17,
  kErrNoMoreFiles = 18,
  kErrSeek = 25,
  kErrWriteFault = 29,
  kErrReadFault = 30,
  kErrSharingViolation = 32,
  kErrLockViolation = 33,
  kErrSharingBufferExceeded = 36,
  kErrFileExists = 80,
};

// Open mode (AL of function 3Dh): access in bits 0-2, sharing in bits 4-6.
inline constexpr uint8_t kOpenRead = 0x00;
inline constexpr uint8_t kOpenWrite = 0x01;
inline constexpr uint8_t kOpenReadWrite = 0x02;
inline constexpr uint8_t kShareCompatibility = 0x00;
inline constexpr uint8_t kShareDenyAll = 0x10;
inline constexpr uint8_t kShareDenyWrite = 0x20;
inline constexpr uint8_t kShareDenyRead = 0x30;
inline constexpr uint8_t kShareDenyNone = 0x40;

// The first handle a file gets; 0 to 4 are the standard devices (standard input,
// output, error, auxiliary, printer). Writes to 1 and 2 go to the host's standard
// output and standard error.
inline constexpr uint16_t kFirstFileHandle = 5;
// Handles a program may have (the size of its handle table).
inline constexpr uint16_t kHandleCount = 20;

// The longest path the path calls (3Bh, 3Ch, 3Dh, 4Eh) take: an ASCIIZ string of up to
// 256 bytes, as the long-name DOS calls allow (the first DOS versions stopped at 128).
// A longer path is refused whole with error 3, never cut, since a cut path names
// another file. Programs keep their paths in texts of 255 characters, so every path
// they can hold reaches its file.
inline constexpr size_t kMaxDosPath = 255;
// The current directory function (47h) fills a 64-byte buffer: a directory deeper than
// that cannot be reported, and the call fails rather than name a parent.
inline constexpr size_t kMaxCurrentDirectory = 63;

// File and directory functions of interrupt 21h (0Dh, 0Eh, 19h, 1Ah, 2Fh, 3Bh-3Fh,
// 40h-42h, 45h-47h, 4Eh, 4Fh, 56h, 5Bh, 5Ch, 68h, and 71A6h of the long-name
// functions). False when AH is not one of them.
//
// What the host needs for a file to outlive a power cut is done where DOS promises it:
// a commit (68h) of a file this program created also commits its directory entry, and a
// rename (56h) or a delete (41h) is on the disk when it returns. A rename never
// replaces an existing file (DOS refuses it with error 5), even between two processes
// renaming at once. The disk reset (0Dh) drops the host's cached pages of every open
// file, so that the next read asks the file system (on a network file system, its
// servers) rather than a copy this machine kept.
bool DosFileCall(Machine& m, Regs& r);
// Closes every open DOS handle and forgets searches.
void DosCloseAll();
// Back to the starting state: every handle closed, the standard devices open, drive
// C: the host's root and no other drive, the current directory the host's working
// directory, the DTA at dta. Reset calls it.
void StartDosFiles(FarPtr dta);

// Maps a DOS path ("C:\\DOORS\\TOKMA.HSC", relative to the drive's current directory
// when it has no leading backslash) to a host path, matching each existing component
// case-insensitively. Empty when the drive is not mapped or a directory on the way
// does not exist.
std::string HostPathOf(const std::string& dosPath);
// The host path a DOS path names, whether or not the file is there: the directories
// that exist as the host spells them, the rest as given. Empty when the path names no
// place (a drive that is not mapped, a name DOS would not take). For reports.
std::string HostPathFor(const std::string& dosPath);
// The DOS path of a host path ("/srv/bbs/x" -> "C:\\srv\\bbs\\x"), through the drive
// whose directory holds it; empty when no drive does.
std::string DosPathOf(const std::string& hostPath);
// Maps a drive (letter A to Z) to a host directory; an empty directory unmaps it.
// The drive's current directory goes back to its root.
void SetDriveRoot(char drive, const std::string& hostDir);
std::string DriveRoot(char drive);
// Makes the host's working directory the current drive and directory: on the drive
// whose directory holds it, else on the first free drive from D: mapped to it.
void ChooseDefaultDirectory();

// The program's PSP segment (function 62h), whose word at 2Ch names the environment
// segment: the "NAME=VALUE" strings, an empty one, the word 0001h, then the program's
// full DOS path.
uint16_t ProgramPsp();
// Rebuilds the environment block from m.environment and m.programPath.
void UpdateProgramEnvironment(Machine& m);
// Sets the program's environment and its own DOS path and rebuilds the block.
void SetProgramEnvironment(Machine& m,
                           std::vector<std::pair<std::string, std::string>> environment,
                           std::string programPath);

}  // namespace platform
