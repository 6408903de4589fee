// DOS on the machine: interrupt 21h, the idle call 28h and the multiplex 2Fh.
#pragma once
#include <string>

#include "platform/machine.h"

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
  kErrNoMoreFiles = 18,
  kErrSharingViolation = 32,
  kErrLockViolation = 33,
  kErrSharingBufferExceeded = 36,
};

// File and directory functions of interrupt 21h (3Ch-3Fh, 40h, 42h, 45h, 4Eh, 4Fh,
// 5Ch, 68h, and the DTA calls). False when AH is not one of them.
bool DosFileCall(Machine& m, Regs& r);
// Closes every open DOS handle (machine reset, program end).
void DosCloseAll();

// Maps a DOS path ("C:\\DOORS\\TOKMA.HSC", relative to the current directory when it
// has no drive or no leading backslash) to a host path, matching each existing
// component case-insensitively. Empty when the drive is not mapped.
std::string HostPathOf(const std::string& dosPath);
void SetDriveRoot(char drive, const std::string& hostDir);

}  // namespace platform
