// The shape of the numbered port service that both the door's own port driver and the
// Corvane BBS host's resident service offer on interrupt 7Eh: the vectors, the
// signature that marks an installed service in the interrupt 79h vector, the function
// numbers (AL) and the layout of the service block that describes a console.
#pragma once
#include <cstdint>

namespace host {

inline constexpr uint8_t kPortServiceVector = 0x7E;
inline constexpr uint8_t kSignatureVector = 0x79;
// Offset of the interrupt 79h vector (segment 0) that marks an installed port service;
// also the word GetServiceBlock answers in CX.
inline constexpr uint16_t ServiceSignature = 0x6376;

// Function numbers of the service (AL at interrupt 7Eh).
enum PortFunction : uint8_t {
  kOpenPort = 0,
  kClosePort = 1,
  kCarrierDetect = 2,
  kDropDtr = 3,
  kCharReady = 4,
  kReadChar = 5,
  kSendChar = 6,
  kPauseOutput = 7,
  kResumeOutput = 8,
  kPurgeInput = 9,
  kPurgeOutput = 10,
  kOutputEmpty = 11,
  kDrainOutput = 12,
  kConfigurePort = 13,
  kWriteBlock = 15,
  kDriverPresent = 20,
  kRtsOff = 21,
  kRtsOn = 22,
  kInterfaceLevel = 23,
  kPeekChar = 24,
  kGetServiceBlock = 199,
};

// Offsets in a service block (531 bytes) that the door's console and the host use.
inline constexpr uint16_t kBlockHooksActive = 10;   // hostHooksActive, a byte
inline constexpr uint16_t kBlockSavedVectors = 19;  // 128 far pointers (offset, segment)
inline constexpr uint16_t kBlockSize = 531;

}  // namespace host
