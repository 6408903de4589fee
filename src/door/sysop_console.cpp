#include "door/sysop_console.h"

#include <array>
#include <string>
#include <string_view>

#include "comm/port_service.h"
#include "door/call_log.h"
#include "door/door.h"
#include "door/terminal_detection.h"
#include "platform/bios/console.h"
#include "platform/bios/video_bios.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"

namespace door {

SysopConsole sysopConsole;

namespace console = platform::console;

namespace {

// The BIOS keyboard buffer's head: the offset (in segment 0040h) of the next key to be
// taken. It moves only when a key is taken from the buffer.
constexpr uint32_t kBdaKeyboardHead = 0x41A;

constexpr uint8_t kStatusColours = 0x70;   // black on light grey, as the backdrop's
constexpr uint8_t kWarningColours = 0x4F;  // white on red
constexpr int kStatusRow = 25;
constexpr int kNoticeColumn = 41;

constexpr std::string_view kKeyList =
    " Alt-H hang up   Alt-U +5 min   Alt-D -5 min   Alt-K caller's keyboard on/off";
constexpr std::string_view kKeysOffNote = "CALLER'S KEYBOARD OFF (Alt-K)";

using Row = std::array<console::Cell, 80>;

bool IsSysopKey(KeyCode key) {
  return key == kKeyAltH || key == kKeyAltU || key == kKeyAltD || key == kKeyAltK ||
         key == kKeyF1;
}

void Act(KeyCode key) {
  switch (key) {
    case kKeyAltH:
      HangUpOnCaller();
    case kKeyAltU:
      timeLimit.Give(kSysopTimeStep);
      break;
    case kKeyAltD:
      timeLimit.Take(kSysopTimeStep, kLeastTimeLeft);
      break;
    case kKeyAltK:
      ToggleCallerKeys();
      break;
    default:
      ShowSysopKeys();
      break;
  }
}

// Text from column col (1-based) on, cut before column 80: writing there would scroll.
void Put(Row& row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col - 1 + int(i) < 79; ++i)
    row[size_t(col - 1) + i] = {uint8_t(text[i]), attr};
}

Row WantedRow() {
  Row row;
  row.fill({' ', kStatusColours});
  if (sysopConsole.keyListShown) {
    Put(row, 1, kKeyList, kStatusColours);
    return row;
  }
  Put(row, 1, " User: " + PrintableName(doorParams.userName), kStatusColours);
  if (sysopConsole.callerKeysOff) {
    Put(row, kNoticeColumn, kKeysOffNote, kWarningColours);
  } else {
    Put(row, kNoticeColumn, kMakerNotice, kStatusColours);
  }
  TimeDisplay left = timeLimit.Display();
  std::string text = left.Text();
  Put(row, 80 - int(text.size()), text, left.Warning() ? kWarningColours : kStatusColours);
  return row;
}

Row RowOnScreen() {
  Row row;
  for (size_t c = 0; c < row.size(); ++c)
    row[c] = {platform::video::CharAt(kStatusRow - 1, int(c)),
              platform::video::AttrAt(kStatusRow - 1, int(c))};
  return row;
}

// The whole row through the video BIOS, out of the mirror; the cursor, colours and
// window are left as they were.
void DrawRow(const Row& row) {
  SwapStatusRowOutOfMirror();
  console::OnWholeScreen([&] {
    console::SetTextAttr(kStatusColours);
    console::GotoXY(1, kStatusRow);
    console::ClrEol();
    for (size_t start = 0; start < 79;) {
      size_t end = start;
      std::string run;
      while (end < 79 && row[end].attr == row[start].attr) run += char(row[end++].ch);
      console::GotoXY(int(start) + 1, kStatusRow);
      console::SetTextAttr(row[start].attr);
      console::Write(run);
      start = end;
    }
  });
  SwapStatusRowOutOfMirror();
}

}  // namespace

void StartSysopConsole() { sysopConsole = SysopConsole{}; }

uint16_t ConsoleKeysMark() { return platform::machine().mem.Read16(kBdaKeyboardHead); }

bool SysopConsoleTakes(KeyCode key, uint16_t mark, bool timedOut) {
  platform::Machine& m = platform::machine();
  if (m.mem.Read16(kBdaKeyboardHead) != mark) {
    // Typed at the console: the key taken from the buffer is the one at the old head.
    uint16_t taken = m.mem.Read16(platform::kBiosDataArea + mark);
    bool extended = (taken & 0xFF) == 0;
    if (!extended || key != KeyCode(128 + (taken >> 8)) || !IsSysopKey(key)) return false;
    if (doorParams.remote) Act(key);
    return true;
  }
  if (!sysopConsole.callerKeysOff || !doorParams.remote || keyFromMouse) return false;
  // While the sysop plays for the caller, the caller's keys and the caller's inactivity
  // count for nothing; the time limit still ends the call.
  return !(timedOut && timeLimit.Expired());
}

void HangUpOnCaller() {
  NoteCallEnd("the sysop hung up");
  // DTR low hangs up a modem; the machine closes a connection it opened itself when
  // the door ends, and leaves one the BBS handed over to the BBS. Under the host BBS
  // the line is the host's.
  if (!doorParams.hostResident && comm::portDriver.port != 0) comm::DropDtr();
  platform::machine().Terminate(1);
}

void ToggleCallerKeys() { sysopConsole.callerKeysOff = !sysopConsole.callerKeysOff; }

void ShowSysopKeys() {
  sysopConsole.keyListShown = true;
  sysopConsole.keyList.Start(kKeyListTicks);
}

void RefreshStatusRow() {
  if (!doorParams.remote) return;
  if (sysopConsole.keyListShown && sysopConsole.keyList.Expired())
    sysopConsole.keyListShown = false;
  Row wanted = WantedRow();
  if (RowOnScreen() != wanted) DrawRow(wanted);
}

}  // namespace door
