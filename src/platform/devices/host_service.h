// The Corvane BBS host's resident service, as the host leaves it loaded while a door
// runs on its node: the numbered port service on interrupt 7Eh (function number in AL)
// marked by 0000:6376h in the interrupt 79h vector, carrying the caller's line, and a
// service block that tells programs about the host's console.
//
// With a caller on a line the host also keeps its own console hooks (the block's
// hostHooksActive is 1 and its saved vectors hold what they replaced): interrupt 16h
// gives the caller's keys as BIOS keystrokes beside the local keyboard's, and
// interrupt 10h echoes the local screen to the caller: after each video call it sends
// the cells that call changed or wrote, as ANSI cursor moves, colours and characters.
// Output made while a program has exchanged the hooks out never reaches the caller.
// Without a line (the sysop's own node) there is no caller and no hooks.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/bios/ansi_keys.h"
#include "platform/bios/video_bios.h"
#include "platform/core/machine.h"

namespace platform {

class Line;

class HostService {
 public:
  static constexpr uint16_t kSignature = 0x6376;
  static constexpr uint16_t kBlockSize = 531;
  // Offsets in the service block.
  static constexpr uint16_t kBlockHooksActive = 10;
  static constexpr uint16_t kBlockLastKeyLocal = 18;
  static constexpr uint16_t kBlockSavedVectors = 19;  // 128 far pointers

  // What the door handed to function 13 for a port slot.
  struct PortSlot {
    uint16_t base = 0, irq = 0, kind = 0, devicePort = 0;
  };

  // Loads the service on the machine; line may be null (no caller).
  HostService(Machine& m, Line* line);
  ~HostService();
  HostService(const HostService&) = delete;
  HostService& operator=(const HostService&) = delete;

  FarPtr block() const { return block_; }
  const PortSlot& port(int slot) const { return ports_.at(size_t(slot)); }

  // The machine's safe point: what waits for the caller goes to the line.
  void Service();

 private:
  void Call(Regs& r);          // interrupt 7Eh
  void VideoHook(Regs& r);     // interrupt 10h
  void KeyboardHook(Regs& r);  // interrupt 16h

  uint8_t CarrierDetect();
  uint8_t CharReady();
  uint8_t ReadChar();
  void Send(std::string_view bytes);
  void DrainOutput();
  void Flush();

  // The echo of one video call: cells it changed (against before) or wrote.
  void Echo(const uint8_t* before, const Regs& call, uint16_t cursorBefore);
  static constexpr int kCells = video::kColumns * video::kRows;
  void EraseCleared(std::string& bytes, const uint8_t* before, const uint8_t* now,
                    const Regs& call, std::array<bool, kCells>& erased);
  // One cell of the screen for the caller: a cursor move and colours when needed, the
  // character.
  void AddCell(std::string& bytes, const uint8_t* screen, int row, int col);
  void MoveTo(std::string& bytes, int row, int col);
  void SetColours(std::string& bytes, uint8_t attr);
  void SyncCursor();
  // The caller's next keystroke, decoded; false when none is there yet.
  bool CallerKey(uint16_t& key);

  Machine& m_;
  Line* line_;
  FarPtr block_;
  std::array<PortSlot, 9> ports_{};  // slots 1 to 8
  std::string out_;  // for the caller, not yet taken by the line

  // The hooks.
  FarPtr previousVideo_, previousKeyboard_;
  int videoNesting_ = 0;
  // What the caller's terminal shows: the cursor and the colours last sent (unknown
  // until sent), and whether the echo has moved the cursor since it was last synced.
  int remoteRow_ = -1, remoteCol_ = -1;
  int remoteAttr_ = -1;
  bool cursorDirty_ = false;
  AnsiKeyDecoder decoder_;
  bool scanFollows_ = false;  // a 0 byte announced a scan code
  bool lastByteWasCr_ = false;
  int64_t lastKeyByteUs_ = 0;
  std::deque<keyboard::KeyStroke> keys_;

  Registration service_, signature_, video_, keyboard_, pump_;
  int exitStep_ = 0;
  uint32_t generation_;
};

}  // namespace platform
