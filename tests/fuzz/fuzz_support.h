// What the fuzz targets share: reporting a broken invariant, a fresh machine on a
// virtual clock with drive C in a directory of its own, the high-score file's checks,
// the screen's and the vector table's checks, and a whole call of the door run in this
// process with a caller whose bytes come from the fuzz input.
//
// A broken invariant writes one line to the standard error libFuzzer had at start (the
// door's own lines are sent to /dev/null by -close_fd_mask=2) and traps, so libFuzzer
// keeps the input as a crash. With GLINT_FUZZ_TRACE set, a run ends with a line saying
// how it went (exit code and what the target found worth telling).
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "caller/arrow_keys.h"
#include "comm/port_service.h"
#include "door/door.h"
#include "door/key_input.h"
#include "files/record_file.h"
#include "game/game_main.h"
#include "game/high_scores.h"
#include "game/minefield.h"
#include "game/presentation.h"
#include "platform/core/clock.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/devices/uart.h"
#include "platform/dos/dos.h"
#include "support/memory_line.h"
#include "ui/text_window.h"

namespace fuzz {

namespace fs = std::filesystem;

// --- reporting ---

// Where broken invariants are reported: standard error as it was when the target
// started, kept by LLVMFuzzerInitialize below (the door and -close_fd_mask may close it).
inline int& ReportFd() {
  static int fd = 2;
  return fd;
}

[[noreturn]] inline void Fail(const std::string& what) {
  std::string line = "INVARIANT BROKEN: " + what + "\n";
  ssize_t ignored = write(ReportFd(), line.data(), line.size());
  (void)ignored;
  __builtin_trap();
}

inline void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// Hands a stream to take(bytes, count) in reads as a line would get them: a read ends
// after byte i when cutAfter(i) holds, and at the end of the stream.
template <typename CutAfter, typename Take>
void InReads(const uint8_t* bytes, size_t n, CutAfter cutAfter, Take take) {
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 == n || cutAfter(i)) {
      take(bytes + start, i + 1 - start);
      start = i + 1;
    }
  }
}

// A line on how a run went, when GLINT_FUZZ_TRACE is set (for writing seeds).
inline void Trace(const std::string& note) {
  if (!std::getenv("GLINT_FUZZ_TRACE")) return;
  std::string line = note + "\n";
  ssize_t ignored = write(ReportFd(), line.data(), line.size());
  (void)ignored;
}

// --- the machine and its drive C ---

// Microseconds of a local date and time, for the virtual clock.
inline int64_t At(int y, int mo, int d, int h, int mi, int s) {
  return (platform::DaysFromCivil({y, mo, d}) * 86400 + h * 3600 + mi * 60 + s) *
         platform::kUsPerSecond;
}

// Drive C: a directory of this process, removed when it ends; the program lives in
// C:\GLINTFLD (the machine's default program path), where TOKMA.HSC goes.
inline const fs::path& DriveDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("glint-fuzz-" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d / "GLINTFLD");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("glint-fuzz-" + std::to_string(getpid())), ec);
    });
    return d;
  }();
  return dir;
}
inline fs::path ProgramDir() { return DriveDir() / "GLINTFLD"; }
inline fs::path ScorePath() { return ProgramDir() / game::kHighScoreFileName; }

// Every file of drive C removed, the program's directory left empty.
inline void EmptyDrive() {
  for (const auto& e : fs::directory_iterator(DriveDir())) fs::remove_all(e.path());
  fs::create_directories(ProgramDir());
}

// The machine at power-on, its clock a virtual one at noon of 28 February 1995, drive C
// the fuzz directory.
inline platform::Machine& FreshMachine() {
  platform::Machine& m = platform::machine();
  m.clock.SetVirtual(At(1995, 2, 28, 12, 0, 0));
  m.Reset();
  platform::SetDriveRoot('C', DriveDir().string());
  return m;
}

// After a run: the exit steps done, what a program ended from inside a window or a
// prompt leaves in the toolkit's records freed (as the tests' fixtures do), every DOS
// handle closed, the machine reset.
inline void StopMachine() {
  platform::Machine& m = platform::machine();
  m.RunExitSteps();
  ui::TextWindowStart();
  door::StartKeyInput();
  platform::DosCloseAll();
  m.Reset();
}

// --- files ---

inline std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under drive C with its bytes, in path order.
inline std::vector<std::pair<std::string, std::string>> DriveContents() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(DriveDir()))
    if (e.is_regular_file()) files.emplace_back(e.path().string(), *ReadFile(e.path()));
  std::sort(files.begin(), files.end());
  return files;
}

inline void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// --- the high-score file ---

// TOKMA.HSC as the door lays it out: the 12-byte header (tag 10, record size 128, data
// start 141, free list head), a 129-byte user header, then 3 lists of 10 slots.
inline constexpr size_t kScoreHeader = 12 + files::kUserHeaderSize;  // 141
inline constexpr size_t kScoreLists = game::kHighScoreLists;
inline constexpr size_t kScoreFileSize = kScoreHeader + kScoreLists * 10 * files::kSlotSize;

inline files::Slot SlotAt(std::string_view file, size_t list, size_t position) {
  files::Slot s{};
  size_t at = kScoreHeader + ((list - 1) * 10 + (position - 1)) * files::kSlotSize;
  std::memcpy(s.data(), file.data() + at, files::kSlotSize);
  return s;
}
inline std::array<files::Slot, 10> ListOf(std::string_view file, size_t list) {
  std::array<files::Slot, 10> slots;
  for (size_t p = 1; p <= 10; ++p) slots[p - 1] = SlotAt(file, list, p);
  return slots;
}
inline int32_t SecondsOf(const files::Slot& s) { return game::DecodeHighScore(s).seconds; }

// A list as the door keeps it: used entries first, by seconds, then empty slots.
inline bool Ranked(const std::array<files::Slot, 10>& list) {
  bool emptySeen = false;
  for (size_t p = 0; p < list.size(); ++p) {
    if (list[p][0] == files::kEmptySlot) {
      emptySeen = true;
    } else if (list[p][0] != 0 || emptySeen ||
               (p > 0 && SecondsOf(list[p]) < SecondsOf(list[p - 1]))) {
      return false;
    }
  }
  return true;
}

// The 12-byte header a file of ours has, whoever wrote it.
inline bool ScoreHeaderValid(std::string_view file) {
  auto u16 = [&](size_t at) { return uint8_t(file[at]) | uint8_t(file[at + 1]) << 8; };
  auto i32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
  return file.size() >= 12 && u16(0) == files::kHeaderTag && u16(2) == files::kSlotSize &&
         i32(4) == kScoreHeader;
}

// TOKMA.HSC as the door creates it: the header, an empty user header, every slot empty.
inline std::string NewScoreFile() {
  std::string f(kScoreFileSize, '\0');
  const char header[12] = {char(files::kHeaderTag), 0, char(files::kSlotSize), 0,
                           char(kScoreHeader), 0, 0, 0, 1, 0, 0, 0};
  f.replace(0, 12, header, 12);
  for (size_t slot = 0; slot < kScoreLists * 10; ++slot)
    f[kScoreHeader + slot * files::kSlotSize] = char(files::kEmptySlot);
  return f;
}

// What the door makes of TOKMA.HSC when it opens it, before any insert: a new file in
// place of none or of one shorter than a header; a file of ours cut short made whole,
// its whole slots kept and the rest as a new file has it; nothing (nullopt) of a file
// that is not ours, which must stay as it was.
inline std::optional<std::string> OpenedScoreFile(const std::optional<std::string>& before) {
  if (!before || before->size() < 12) return NewScoreFile();
  if (!ScoreHeaderValid(*before)) return std::nullopt;
  size_t size = before->size();
  if (size >= kScoreFileSize) return before;
  size_t kept = size < kScoreHeader
                    ? size
                    : kScoreHeader + (size - kScoreHeader) / files::kSlotSize * files::kSlotSize;
  return before->substr(0, kept) + NewScoreFile().substr(kept);
}

// A slot the door wrote for a win: in use, the name as given, nothing past the fields.
inline bool IsWinEntry(const files::Slot& s, std::string_view name) {
  if (s[0] != 0 || s[1] != name.size() || std::memcmp(&s[2], name.data(), name.size()) != 0)
    return false;
  return std::all_of(s.begin() + 36, s.end(), [](uint8_t b) { return b == 0; });
}

// After a run that may have inserted wins of `name` (the door's user name): the file is
// as before, byte for byte, or as the door opened it (OpenedScoreFile) with only its
// lists changed, by inserts: each list holds its old entries in their order, with wins
// of the caller put in between, the entries past the tenth place gone. A list that was
// ranked is ranked still. Only a file with our header is ever written.
inline void CheckScoreFile(const std::optional<std::string>& before,
                           const std::optional<std::string>& after, std::string_view name) {
  if (before == after) return;
  Check(after.has_value(), "TOKMA.HSC was removed");
  std::optional<std::string> opened = OpenedScoreFile(before);
  Check(opened.has_value(), "a TOKMA.HSC without our header was written");
  const std::string& base = *opened;
  Check(after->size() == base.size(), "TOKMA.HSC changed size from " +
                                          std::to_string(base.size()) + " to " +
                                          std::to_string(after->size()));
  // Lists wholly in the file: only they can be read and written.
  size_t lists = std::min(kScoreLists, (base.size() - kScoreHeader) / (10 * files::kSlotSize));
  size_t listsEnd = kScoreHeader + lists * 10 * files::kSlotSize;
  Check(after->compare(0, kScoreHeader, base, 0, kScoreHeader) == 0,
        "the header of TOKMA.HSC changed");
  Check(after->compare(listsEnd, std::string::npos, base, listsEnd, std::string::npos) == 0,
        "bytes past the lists of TOKMA.HSC changed");
  for (size_t list = 1; list <= lists; ++list) {
    auto old = ListOf(base, list), now = ListOf(*after, list);
    if (old == now) continue;
    std::string where = "list " + std::to_string(list) + " of TOKMA.HSC";
    size_t kept = 0;
    for (size_t p = 0; p < 10; ++p) {
      if (now[p] == old[kept]) {
        ++kept;
      } else {
        Check(IsWinEntry(now[p], name), where + ": slot " + std::to_string(p + 1) +
                                             " is neither an old entry in its order nor a win");
      }
    }
    if (Ranked(old)) Check(Ranked(now), where + " is no longer ranked by seconds");
  }
}

// A valid TOKMA.HSC with a few entries in each list (list 3 full), as a node that has
// seen some games has it.
inline std::string SampleScoreFile() {
  std::string f(kScoreHeader, '\0');
  f[0] = char(files::kHeaderTag);
  f[2] = char(files::kSlotSize);
  f[4] = char(kScoreHeader);
  f[8] = 1;  // the free list's head, as a new file has it
  const int filled[] = {3, 9, 10};
  for (size_t list = 1; list <= kScoreLists; ++list) {
    for (int p = 1; p <= 10; ++p) {
      files::Slot s{};
      if (p <= filled[list - 1]) {
        game::HighScoreEntry e;
        std::string name = "Player " + std::to_string(list * 10 + size_t(p));
        e.nameLength = uint8_t(name.size());
        std::memcpy(e.name.data(), name.data(), name.size());
        e.hour = 20;
        e.minute = uint8_t(p);
        e.year = 95;
        e.month = 2;
        e.day = 27;
        e.seconds = int32_t(list * 40 + size_t(p) * 7);
        s = game::EncodeHighScore(e);
      } else {
        s[0] = files::kEmptySlot;
      }
      f.append(reinterpret_cast<const char*>(s.data()), s.size());
    }
  }
  return f;
}

// --- the screen and the vectors ---

// Page 0 of the text screen is B800:0000 to B800:0F9F; the door writes nowhere else in
// the segment. The rest of it holds a pattern that must be there after the run.
inline constexpr uint32_t kScreenEnd = platform::kTextLinear + 80 * 25 * 2;
inline constexpr uint32_t kSegmentEnd = platform::kTextLinear + 0x8000;
inline uint8_t CanaryByte(uint32_t a) { return uint8_t(0xA5 ^ (a * 7)); }
inline void FillScreenCanary(platform::Machine& m) {
  for (uint32_t a = kScreenEnd; a < kSegmentEnd; ++a) m.mem.Write8(a, CanaryByte(a));
}
inline void CheckScreenCanary(platform::Machine& m) {
  for (uint32_t a = kScreenEnd; a < kSegmentEnd; ++a)
    if (*m.mem.Raw(a) != CanaryByte(a))
      Fail("video memory written outside 80 x 25 at B800:" +
           std::to_string(a - platform::kTextLinear));
}

// The interrupt vector table, 256 far pointers.
inline std::string VectorTable(platform::Machine& m) { return m.mem.ReadString(0, 1024); }
// Every vector as it was. The console hooks move each vector they take to a spare one
// (10h to 7Ah, 16h to 7Ch, 21h to 7Dh) and put back only what was there: a spare that
// was empty keeps pointing at the handler it stood for, which is harmless.
inline void CheckVectorsRestored(platform::Machine& m, const std::string& before) {
  std::string now = VectorTable(m);
  auto vector = [](const std::string& table, int n) { return table.substr(size_t(n) * 4, 4); };
  const int spares[][2] = {{0x7A, 0x10}, {0x7C, 0x16}, {0x7D, 0x21}};
  for (int n = 0; n < 256; ++n) {
    bool spareLeft = false;
    for (const auto& [spare, hooked] : spares)
      spareLeft = spareLeft || (n == spare && vector(before, n) == std::string(4, '\0') &&
                                vector(now, n) == vector(before, hooked));
    if (vector(now, n) != vector(before, n) && !spareLeft) {
      char text[80];
      std::snprintf(text, sizeof text, "interrupt vector %02Xh not restored at the end", n);
      Fail(text);
    }
  }
}

// The user name as the door keeps it: at most 25 characters, none below 32.
inline void CheckUserName(const std::string& name) {
  Check(name.size() <= door::kMaxUserName,
        "user name of " + std::to_string(name.size()) + " characters");
  for (char c : name)
    Check(uint8_t(c) >= 32, "control character " + std::to_string(uint8_t(c)) + " in the user name");
}

// The board as the rules keep it: cursor and selection on it, every square a state, as
// many mines as the level has.
inline void CheckBoard() {
  const game::Minefield& mf = game::minefield;
  if (mf.width == 0) return;
  Check(mf.width <= game::kMaxColumns && mf.height <= game::kMaxRows, "board size");
  Check(mf.cursorX >= 0 && mf.cursorX < mf.width && mf.cursorY >= 0 && mf.cursorY < mf.height,
        "the cursor is off the board at " + std::to_string(mf.cursorX) + "," +
            std::to_string(mf.cursorY));
  bool none = mf.selectedX == -1 && mf.selectedY == -1;
  Check(none || (mf.selectedX >= 0 && mf.selectedX < mf.width && mf.selectedY >= 0 &&
                 mf.selectedY < mf.height),
        "a selected square off the board at " + std::to_string(mf.selectedX) + "," +
            std::to_string(mf.selectedY));
  int mines = 0;
  for (int row = 0; row < mf.height; ++row)
    for (int col = 0; col < mf.width; ++col) {
      uint8_t s = mf.cells[col][row];
      Check(game::IsUncovered(s) || s >= game::WrongMark, "square state " + std::to_string(s));
      if (game::HoldsMine(s)) ++mines;
    }
  Check(mines == mf.mineCount, std::to_string(mines) + " mines on a board of " +
                                   std::to_string(mf.mineCount));
}

// --- the caller's script ---

// The fuzz input of a whole call, read as a series of steps, one taken each time the
// door waits for a key with nothing from the caller left to read:
//   00h         a pause: nothing is sent this time
//   01h to 7Fh  that many bytes follow, sent as they are (fewer at the input's end)
//   80h to BFh  a move toward a win: the next square of the board, a mine marked or a
//               safe square uncovered, as this terminal sends it (a pause when no grid
//               is being played)
//   C0h to FFh  moves toward a win at every wait until the grid is over
// When the steps run out the caller hangs up (carrier gone).
class CallerScript {
 public:
  explicit CallerScript(std::span<const uint8_t> input) : input_(input) {}

  enum class Kind { kBytes, kPause, kMove, kHangUp };
  struct Step {
    Kind kind;
    std::string bytes;
  };

  Step Next() {
    if (winning_) {
      if (GridInPlay()) return {Kind::kMove, {}};
      winning_ = false;
    }
    if (pos_ >= input_.size()) return {Kind::kHangUp, {}};
    uint8_t head = input_[pos_++];
    if (head == 0) return {Kind::kPause, {}};
    if (head >= 0xC0) {
      winning_ = true;
      return {Kind::kMove, {}};
    }
    if (head >= 0x80) return {Kind::kMove, {}};
    size_t n = std::min<size_t>(head, input_.size() - pos_);
    Step s{Kind::kBytes, std::string(reinterpret_cast<const char*>(&input_[pos_]), n)};
    pos_ += n;
    return s;
  }

  static bool GridInPlay() {
    return game::minefield.width > 0 && game::minefield.height > 0 && !game::minefield.gameOver;
  }

 private:
  std::span<const uint8_t> input_;
  size_t pos_ = 0;
  bool winning_ = false;
};

// The next square of a win in row order: a covered mine to mark, a wrong mark to take
// off, a covered safe square to uncover. Column and row, and whether to mark.
struct WinMove {
  int column = -1, row = -1;
  bool mark = false;
};
inline std::optional<WinMove> NextWinMove() {
  const game::Minefield& mf = game::minefield;
  if (!CallerScript::GridInPlay()) return std::nullopt;
  for (int row = 0; row < mf.height; ++row)
    for (int col = 0; col < mf.width; ++col) {
      uint8_t s = mf.cells[col][row];
      if (s == game::CoveredMine || s == game::Marked) return WinMove{col, row, true};
      if (s == game::Covered) return WinMove{col, row, false};
    }
  return std::nullopt;
}

// The move as a RIPscrip terminal reports a click on the board's mouse field: ^J (mark)
// or ^K (uncover), four digits of x, a colon, four digits of y.
inline std::string RipClick(const WinMove& w) {
  const game::Presentation& p = game::presentation;
  int x = p.boardLeft + w.column * p.cellWidth + p.cellWidth / 2;
  int y = p.boardTop + w.row * p.cellHeight + p.cellHeight / 2;
  char text[16];
  std::snprintf(text, sizeof text, "%c%04d:%04d", w.mark ? 10 : 11, x, y);
  return text;
}

// The move as a terminal without RIPscrip types it: cursor keys the shorter way round
// (the cursor wraps at the board's edges), then Space (mark) or Enter (uncover).
inline std::string AnsiKeys(const WinMove& w) {
  const game::Minefield& mf = game::minefield;
  std::string keys = caller::ArrowKeys(mf.cursorX, mf.cursorY, w.column, w.row, mf.width, mf.height);
  keys += w.mark ? " " : "\r";
  return keys;
}

// --- a whole call ---

// The caller's end of the line: what the door sends is kept; a RIPscrip terminal
// answers the door's query with its version at once; the far end always has room.
class CallerLine : public testsupport::MemoryLine {
 public:
  std::string ripReply;  // empty: the terminal does not answer the query

  size_t Room() override { return 1 << 20; }
  size_t Write(const uint8_t* data, size_t n) override {
    if (!carrier) return n;
    fromDevice.append(reinterpret_cast<const char*>(data), n);
    if (!ripReply.empty()) {
      size_t at = fromDevice.find(kRipQuery, querySearch_);
      if (at != std::string::npos) {
        Send(ripReply);
        querySearch_ = at + kRipQuery.size();
      } else if (fromDevice.size() > kRipQuery.size()) {
        querySearch_ = fromDevice.size() - kRipQuery.size();
      }
    }
    return n;
  }

 private:
  static constexpr std::string_view kRipQuery = "RIP?\x1b[!";
  size_t querySearch_ = 0;
};

// A caller on a port through the port service's back-end, in memory: the door reads
// what is queued, and the caller hangs up once the door has read it all.
class QueuedCaller : public comm::PortBackEnd {
 public:
  std::deque<uint8_t> toDoor;
  std::string fromDoor;

  void Send(std::span<const uint8_t> bytes) { toDoor.insert(toDoor.end(), bytes.begin(), bytes.end()); }
  uint8_t CarrierDetect() override { return toDoor.empty() ? 0 : 1; }
  uint8_t CharReady() override { return toDoor.empty() ? 0 : 1; }
  uint8_t ReadChar() override {
    if (toDoor.empty()) return 0;
    uint8_t c = toDoor.front();
    toDoor.pop_front();
    return c;
  }
  uint8_t PeekChar(uint16_t distance) override {
    return distance < toDoor.size() ? toDoor[distance] : 0;
  }
  void PurgeInput() override { toDoor.clear(); }
  void SendChar(uint8_t c) override { fromDoor.push_back(char(c)); }
};

enum class Terminal { kRip, kAnsi };

// Runs the whole program in this process, the caller on COM1 (an emulated 16550A on a
// line in memory), the steps of the script given at the door's key waits. Checks the
// door's invariants at every wait and at the end. TOKMA.HSC starts as `scores` (none
// when empty).
class DoorCall {
 public:
  static constexpr int kMaxWaits = 4000;  // then the caller hangs up

  DoorCall(Terminal terminal, std::span<const uint8_t> input) : terminal_(terminal), script_(input) {
    if (terminal == Terminal::kRip) line_.ripReply = "RIPSCRIP015400";
  }

  int Run(const std::optional<std::string>& scores, std::vector<std::string> args) {
    platform::Machine& m = FreshMachine();
    EmptyDrive();
    if (scores) WriteFile(ScorePath(), *scores);
    std::optional<std::string> before = ReadFile(ScorePath());
    FillScreenCanary(m);

    auto uart = std::make_unique<platform::Uart>(m, 0x3F8, 4, &line_);
    // Below the door's own keyboard hook: the door asks here whether the sysop typed a
    // key on every turn of its wait for one.
    keyboardBios_ = m.GetVector(0x16);
    platform::Registration keyWatch = m.HookVector(0x16, [this, &m](platform::Regs& r) {
      uint8_t function = r.ah();
      m.Call(keyboardBios_, r);
      if ((function == 0x01 || function == 0x11) && r.zero) AtKeyWait();
    });
    std::string vectors = VectorTable(m);
    uint8_t picMask = m.In(0x21);

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    int code = m.Run([&] { game::RunProgram(int(argv.size()), argv.data()); });

    Check(code == 0 || code == 1, "exit code " + std::to_string(code));
    CheckVectorsRestored(m, vectors);
    Check(m.In(0x21) == picMask, "the interrupt controller's mask was not restored");
    CheckScreenCanary(m);
    CheckUserName(door::doorParams.userName);
    CheckScoreFile(before, ReadFile(ScorePath()), door::doorParams.userName);

    Trace("exit code " + std::to_string(code) + ", " + std::to_string(waits_) + " key waits, " +
          std::to_string(line_.fromDevice.size()) + " bytes sent, TOKMA.HSC " +
          (before == ReadFile(ScorePath()) ? "unchanged" : "changed") + ", last board at x " +
          std::to_string(game::presentation.boardLeft) + " y " +
          std::to_string(game::presentation.boardTop) + " in squares of " +
          std::to_string(game::presentation.cellWidth) + " x " +
          std::to_string(game::presentation.cellHeight));
    keyWatch.Undo();
    StopMachine();
    uart.reset();
    return code;
  }

  const std::string& Sent() const { return line_.fromDevice; }

 private:
  void AtKeyWait() {
    if (!line_.toDevice.empty() || comm::CharReady()) return;
    CheckBoard();
    if (++waits_ > kMaxWaits) {
      line_.carrier = false;
      return;
    }
    CallerScript::Step step = script_.Next();
    switch (step.kind) {
      case CallerScript::Kind::kBytes:
        line_.Send(step.bytes);
        break;
      case CallerScript::Kind::kMove:
        if (std::optional<WinMove> w = NextWinMove())
          line_.Send(terminal_ == Terminal::kRip ? RipClick(*w) : AnsiKeys(*w));
        break;
      case CallerScript::Kind::kPause:
        break;
      case CallerScript::Kind::kHangUp:
        line_.carrier = false;
        break;
    }
  }

  Terminal terminal_;
  CallerScript script_;
  CallerLine line_;
  platform::FarPtr keyboardBios_;
  int waits_ = 0;
};

}  // namespace fuzz

// Every target keeps standard error for its reports before libFuzzer and the door touch it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int fd = dup(2);
  if (fd >= 0) fuzz::ReportFd() = fd;
  return 0;
}
