// The keyboard BIOS's buffer, for devices (the terminal, piped standard input) and
// tests: keystrokes go in as (character, scan code) pairs, as a PC's keyboard handler
// stores them; interrupt 16h takes them out.
//
// Ctrl-Break is not a key: it is noted, and the program's next key read or screen
// write shows "^C" and ends the run with exit code 255.
//
// When the keyboard's input has ended (the keys piped in are all read) and the program
// asks for another key, a local run ends the same way, since none can come; with a
// caller's line attached nothing happens and the caller plays on.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform::keyboard {

struct KeyStroke {
  uint8_t ch = 0;    // 0 for an extended key
  uint8_t scan = 0;  // the PC scan code
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// Scan codes of the extended keys (character 0).
inline constexpr uint8_t kScanF1 = 0x3B;  // F1 to F10 are 3Bh to 44h
inline constexpr uint8_t kScanF11 = 0x85;
inline constexpr uint8_t kScanF12 = 0x86;
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanUp = 0x48;
inline constexpr uint8_t kScanPgUp = 0x49;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanDown = 0x50;
inline constexpr uint8_t kScanPgDn = 0x51;
inline constexpr uint8_t kScanInsert = 0x52;
inline constexpr uint8_t kScanDelete = 0x53;

// The keystroke a US keyboard gives for a character: letters, digits, punctuation,
// Enter (13), Esc (27), Backspace (8), Tab (9), Ctrl-letters (1 to 26). Characters no
// key gives (above 127) come with scan code 0, as from the Alt-numpad.
KeyStroke KeyForChar(uint8_t ch);
inline KeyStroke ExtendedKey(uint8_t scan) { return {0, scan}; }

// Puts a keystroke at the end of the BIOS buffer; false when the buffer is full
// (15 keys, as on a PC).
bool PushKey(KeyStroke k);
// Each character as typed (KeyForChar); returns how many fitted.
int PushText(std::string_view text);
int FreeSlots();
bool KeyWaiting();
void ClearBuffer();

// Shift-state byte at 0040:0017 (bit 0 right shift, 1 left shift, 2 Ctrl, 3 Alt).
void SetShiftFlags(uint8_t flags);

// Ctrl-Break at the local keyboard.
void PushCtrlBreak();
bool BreakPending();
// When a Ctrl-Break is pending: writes "^C" and a line end on the local screen (and
// on standard error when no terminal shows that screen) and ends the run with 255.
// Called at key reads and screen writes.
void CheckBreak();

// The keyboard will give no keys beyond those already in the buffer (its piped input
// ended). Until the next Reset.
void EndInput();

}  // namespace platform::keyboard
