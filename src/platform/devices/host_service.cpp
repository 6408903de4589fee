#include "platform/devices/host_service.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/line/line.h"

namespace platform {

namespace {

constexpr uint8_t kServiceVector = 0x7E;
constexpr uint8_t kSignatureVector = 0x79;
constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kKeyboardVector = 0x16;

// Function numbers (AL) the host answers.
enum : uint8_t {
  kCarrierDetect = 2,
  kCharReady = 4,
  kReadChar = 5,
  kSendChar = 6,
  kDrainOutput = 12,
  kConfigurePort = 13,
  kWriteBlock = 15,
  kGetServiceBlock = 199,
};

// Fields of the block the host fills in (the others stay 0).
constexpr uint16_t kBlockAnsiEnabled = 11;
constexpr uint16_t kBlockColourEnabled = 12;
constexpr uint16_t kBlockLastAttribute = 14;
constexpr uint16_t kBlockModeReport = 15;
constexpr char kBlockSignature[] = "CVBBS";

constexpr size_t kHoldLimit = 4096;        // queued for the caller before a sender waits
constexpr int64_t kDrainLimitUs = 5000000;  // DrainOutput gives up after 5 seconds
constexpr int64_t kLoneEscUs = 150000;      // an Esc with nothing after it is a key
constexpr uint32_t kScreen = uint32_t(kTextSegment) << 4;
constexpr int kRefillGap = 3;  // "Esc [ n C" takes four bytes

// The ANSI colour number of a PC colour (0 to 7).
constexpr uint8_t kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bytes a terminal acts on instead of showing: they go as a visible stand-in.
uint8_t Shown(uint8_t ch) {
  switch (ch) {
    case 0: return ' ';
    case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
    case 24: case 26: case 27: return '?';
    default: return ch;
  }
}

// The video functions that may change the text page: mode set (clears), scrolls and
// the writes. The others (cursor, queries) need no echo.
bool ChangesScreen(uint8_t function) {
  switch (function) {
    case 0x00: case 0x06: case 0x07: case 0x09: case 0x0A: case 0x0E: case 0x13: return true;
    default: return false;
  }
}

void InAlAndBl(Regs& r, uint8_t value) {
  r.al(value);
  r.bx = value;
}

}  // namespace

HostService::HostService(Machine& m, Line* line)
    : m_(m), line_(line), generation_(m.Generation()) {
  block_ = m.AllocData(kBlockSize);
  m.mem.Write8(block_.Linear(), uint8_t(sizeof kBlockSignature - 1));
  m.mem.WriteBlock(block_.Linear() + 1, kBlockSignature, sizeof kBlockSignature - 1);
  m.mem.Write8(block_.Linear() + kBlockAnsiEnabled, 1);
  m.mem.Write8(block_.Linear() + kBlockColourEnabled, 1);
  m.mem.Write8(block_.Linear() + kBlockLastAttribute, 0xFF);
  m.mem.Write8(block_.Linear() + kBlockModeReport, 2);

  service_ = m.HookVector(kServiceVector, [this](Regs& r) { Call(r); });
  FarPtr previousSignature = m.GetVector(kSignatureVector);
  m.SetVector(kSignatureVector, FarPtr{0, kSignature});
  signature_ = Registration([&m, previousSignature] {
    if (m.GetVector(kSignatureVector) == FarPtr{0, kSignature})
      m.SetVector(kSignatureVector, previousSignature);
  });
  if (!line_) return;

  AnsiKeyDecoderStart(decoder_);
  video_ = m.HookVector(kVideoVector, [this](Regs& r) { VideoHook(r); }, &previousVideo_);
  keyboard_ = m.HookVector(kKeyboardVector, [this](Regs& r) { KeyboardHook(r); },
                           &previousKeyboard_);
  auto saveVector = [&](uint8_t n, FarPtr v) {
    uint32_t entry = block_.Linear() + kBlockSavedVectors + 4u * n;
    m.mem.Write16(entry, v.off);
    m.mem.Write16(entry + 2, v.seg);
  };
  saveVector(kVideoVector, previousVideo_);
  saveVector(kKeyboardVector, previousKeyboard_);
  m.mem.Write8(block_.Linear() + kBlockHooksActive, 1);
  pump_ = m.AddPump([this] { Service(); });
  // What is still queued goes out before the line is let go.
  exitStep_ = m.AddExitStep([this] { DrainOutput(); });
}

HostService::~HostService() {
  if (exitStep_ != 0 && m_.Generation() == generation_) m_.RemoveExitStep(exitStep_);
}

void HostService::Service() {
  if (!line_) return;
  line_->Poll();
  Flush();
}

// --- the port service ---

void HostService::Call(Regs& r) {
  m_.Sti();
  // The door asks for its caller only once the host's files say one is on the node: a
  // caller still to come (a listening line) is awaited then.
  if (line_) line_->Answer();
  switch (r.al()) {
    case kCarrierDetect:  // AL=02h carrier: 1 present, 0 lost
      InAlAndBl(r, CarrierDetect());
      break;
    case kCharReady:  // AL=04h 1 when a character from the caller waits
      InAlAndBl(r, CharReady());
      break;
    case kReadChar:  // AL=05h the caller's next character
      InAlAndBl(r, ReadChar());
      break;
    case kSendChar: {  // AL=06h BL to the caller
      char c = char(r.bl());
      Send(std::string_view(&c, 1));
      break;
    }
    case kDrainOutput:  // AL=0Ch returns when the output is sent (5 seconds at most)
      DrainOutput();
      break;
    case kConfigurePort:  // AL=0Dh BX slot, CX base, DX IRQ, SI kind, DI device port
      if (r.bx >= 1 && r.bx <= 8) ports_[r.bx] = PortSlot{r.cx, r.dx, r.si, r.di};
      break;
    case kWriteBlock: {  // AL=0Fh BX characters at CX:DX
      std::string bytes(r.bx, '\0');
      for (uint16_t i = 0; i < r.bx; ++i)
        bytes[i] = char(m_.mem.Read8(FarPtr{r.cx, uint16_t(r.dx + i)}));
      Send(bytes);
      break;
    }
    case kGetServiceBlock:  // AL=C7h CX 6376h, AX:BX the service block
      r.cx = kSignature;
      r.ax = block_.seg;
      r.bx = block_.off;
      break;
    default:  // not offered: every register stays as it was
      break;
  }
}

uint8_t HostService::CarrierDetect() {
  if (!line_) return 1;  // nobody to lose
  line_->Poll();
  return line_->Carrier() ? 1 : 0;
}

uint8_t HostService::CharReady() {
  if (!line_) return 0;
  line_->Poll();
  return line_->Available() > 0 ? 1 : 0;
}

uint8_t HostService::ReadChar() {
  uint8_t c = 0;
  if (line_) line_->Read(&c, 1);
  return c;
}

void HostService::Send(std::string_view bytes) {
  if (!line_) return;
  out_.append(bytes);
  Flush();
  // A caller who does not keep up holds the sender, as a full buffer would.
  while (out_.size() > kHoldLimit && line_->Carrier()) {
    m_.Idle();
    Flush();
  }
}

void HostService::Flush() {
  if (!line_->Carrier()) {
    out_.clear();  // nobody to send it to
    return;
  }
  while (!out_.empty()) {
    size_t room = line_->Room();
    if (room == 0) return;
    size_t taken = line_->Write(reinterpret_cast<const uint8_t*>(out_.data()),
                                std::min(room, out_.size()));
    if (taken == 0) return;
    out_.erase(0, taken);
  }
}

void HostService::DrainOutput() {
  if (!line_) return;
  int64_t start = m_.clock.Now();
  Service();
  while ((!out_.empty() || line_->OutputPending()) && line_->Carrier() &&
         m_.clock.Now() - start < kDrainLimitUs) {
    m_.Idle();
    Service();
  }
}

// --- the console hooks ---

void HostService::VideoHook(Regs& r) {
  // The video BIOS calls itself (a teletype line feed scrolls through function 06h):
  // the outermost call echoes everything its inner calls did.
  if (videoNesting_ > 0 || !ChangesScreen(r.ah())) {
    m_.Call(previousVideo_, r);
    return;
  }
  uint8_t before[kCells * 2];
  std::memcpy(before, m_.mem.Raw(kScreen), sizeof before);
  uint16_t cursorBefore = m_.mem.Read16(video::kBdaCursorPos);
  Regs call = r;
  ++videoNesting_;
  m_.Call(previousVideo_, r);
  --videoNesting_;
  Echo(before, call, cursorBefore);
}

void HostService::Echo(const uint8_t* before, const Regs& call, uint16_t cursorBefore) {
  // Cells a write call put down are sent even when they did not change: a program
  // that redraws what the caller should have must reach the caller.
  int written = 0, writtenFrom = 0;
  int cursor = (cursorBefore >> 8) * video::kColumns + (cursorBefore & 0xFF);
  if (call.bh() == 0 && (call.ah() == 0x09 || call.ah() == 0x0A)) {
    written = call.cx;  // AH=09h/0Ah character (and attribute) CX times at the cursor
    writtenFrom = cursor;
  } else if (call.ah() == 0x0E && Shown(call.al()) == call.al()) {
    written = 1;  // AH=0Eh teletype: a shown character lands at the cursor
    writtenFrom = cursor;
  }
  if (call.ah() == 0x0E && call.al() == 7) Send("\a");  // the caller hears the bell too

  const uint8_t* now = m_.mem.Raw(kScreen);
  std::string bytes;
  std::array<bool, kCells> erased{};
  EraseCleared(bytes, before, now, call, erased);
  for (int cell = 0; cell < kCells; ++cell) {
    bool wrote = cell >= writtenFrom && cell < writtenFrom + written;
    if (erased[size_t(cell)]) continue;
    if (!wrote && std::memcmp(before + 2 * cell, now + 2 * cell, 2) == 0) continue;
    AddCell(bytes, now, cell / video::kColumns, cell % video::kColumns);
  }
  if (!bytes.empty()) Send(bytes);
}

// A window cleared up to the right edge (AH=06h/07h with AL=0, the clear of a text
// window) goes as an erase to the end of each row it changed: a few bytes a row instead
// of a row of spaces. Terminals erase in the background colour set.
void HostService::EraseCleared(std::string& bytes, const uint8_t* before, const uint8_t* now,
                               const Regs& call, std::array<bool, kCells>& erased) {
  if ((call.ah() != 0x06 && call.ah() != 0x07) || call.al() != 0) return;
  int left = call.cl(), top = call.ch(), bottom = std::min<int>(call.dh(), video::kRows - 1);
  if (call.dl() < video::kColumns - 1 || left >= video::kColumns) return;
  for (int row = top; row <= bottom; ++row) {
    int first = row * video::kColumns + left, end = (row + 1) * video::kColumns;
    bool blank = true, changed = false;
    for (int cell = first; cell < end; ++cell) {
      blank = blank && now[2 * cell] == ' ' && now[2 * cell + 1] == call.bh();
      changed = changed || std::memcmp(before + 2 * cell, now + 2 * cell, 2) != 0;
    }
    if (!blank || !changed) continue;
    MoveTo(bytes, row, left);
    SetColours(bytes, call.bh());
    bytes += "\x1b[K";
    for (int cell = first; cell < end; ++cell) erased[size_t(cell)] = true;
    cursorDirty_ = true;
  }
}

void HostService::MoveTo(std::string& bytes, int row, int col) {
  if (row == remoteRow_ && col == remoteCol_) return;
  char text[32];
  if (row == remoteRow_ && col > remoteCol_)
    std::snprintf(text, sizeof text, "\x1b[%dC", col - remoteCol_);
  else
    std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, col + 1);
  bytes += text;
  remoteRow_ = row;
  remoteCol_ = col;
}

void HostService::SetColours(std::string& bytes, uint8_t attr) {
  if (attr == remoteAttr_) return;
  char text[24];
  std::snprintf(text, sizeof text, "\x1b[0;%s%s3%d;4%dm", (attr & 0x08) ? "1;" : "",
                (attr & 0x80) ? "5;" : "", kAnsiColour[attr & 7], kAnsiColour[(attr >> 4) & 7]);
  bytes += text;
  remoteAttr_ = attr;
}

void HostService::AddCell(std::string& bytes, const uint8_t* screen, int row, int col) {
  // A short gap of cells in the colours already set costs less sent again than skipped.
  int gap = col - remoteCol_;
  if (row == remoteRow_ && gap > 0 && gap <= kRefillGap) {
    int from = row * video::kColumns + remoteCol_;
    bool sameColours = true;
    for (int i = 0; i < gap; ++i)
      sameColours = sameColours && screen[2 * (from + i) + 1] == remoteAttr_;
    if (sameColours) {
      for (int i = 0; i < gap; ++i) bytes += char(Shown(screen[2 * (from + i)]));
      remoteCol_ = col;
    }
  }
  int cell = row * video::kColumns + col;
  MoveTo(bytes, row, col);
  SetColours(bytes, screen[2 * cell + 1]);
  bytes += char(Shown(screen[2 * cell]));
  remoteCol_ = col + 1;
  // Past the last column terminals differ (some wrap at once, some wait): unknown.
  if (remoteCol_ >= video::kColumns) remoteRow_ = remoteCol_ = -1;
  cursorDirty_ = true;
}

// The caller's cursor goes where the local one is once the program waits for a key,
// and only after the echo has moved it.
void HostService::SyncCursor() {
  if (!cursorDirty_) return;
  cursorDirty_ = false;
  video::CursorPos p = video::Cursor();
  if (p.row == remoteRow_ && p.col == remoteCol_) return;
  char text[16];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", p.row + 1, p.col + 1);
  remoteRow_ = p.row;
  remoteCol_ = p.col;
  Send(text);
}

bool HostService::CallerKey(uint16_t& key) {
  if (keys_.empty()) {
    line_->Poll();
    std::vector<keyboard::KeyStroke> decoded;
    uint8_t byte;
    while (line_->Read(&byte, 1) == 1) {
      lastKeyByteUs_ = m_.clock.Now();
      if (scanFollows_) {  // 0 and a scan code: an extended key, as a PC sends it
        scanFollows_ = false;
        decoded.push_back(keyboard::ExtendedKey(byte));
      } else if (byte == 0 && !AnsiKeyPending(decoder_)) {
        scanFollows_ = true;
      } else if (byte == 10 && !AnsiKeyPending(decoder_) && !lastByteWasCr_) {
        // A lone LF is Ctrl-J as typed: a RIPscrip terminal's click report that asks
        // to mark a square starts with it. After a CR it is the rest of an Enter.
        decoded.push_back(keyboard::KeyForChar(10));
      } else {
        DecodeAnsiKey(decoder_, byte, decoded);
      }
      lastByteWasCr_ = byte == 13;
    }
    if (AnsiKeyPending(decoder_) && m_.clock.Now() - lastKeyByteUs_ >= kLoneEscUs)
      FlushAnsiKeys(decoder_, decoded);
    keys_.insert(keys_.end(), decoded.begin(), decoded.end());
  }
  if (keys_.empty()) return false;
  key = uint16_t(keys_.front().scan << 8 | keys_.front().ch);
  return true;
}

void HostService::KeyboardHook(Regs& r) {
  SyncCursor();
  uint16_t key = 0;
  switch (r.ah()) {
    case 0x00:
    case 0x10:  // AH=00h/10h wait for a key and take it, local or the caller's
      for (;;) {
        Regs status;
        status.ah(uint8_t(r.ah() + 1));
        m_.Call(previousKeyboard_, status);
        if (!status.zero) {
          m_.Call(previousKeyboard_, r);
          m_.mem.Write8(block_.Linear() + kBlockLastKeyLocal, 1);
          return;
        }
        if (CallerKey(key)) {
          keys_.pop_front();
          r.ax = key;
          m_.mem.Write8(block_.Linear() + kBlockLastKeyLocal, 0);
          return;
        }
        m_.Idle();
      }
    case 0x01:
    case 0x11:  // AH=01h/11h is a key waiting: ZF clear and AX the key, which stays
      m_.Call(previousKeyboard_, r);
      if (r.zero && CallerKey(key)) {
        r.ax = key;
        r.zero = false;
      }
      break;
    default:
      m_.Call(previousKeyboard_, r);
      break;
  }
}

}  // namespace platform
