// A whole call in this process on the machine's virtual clock: the program's entry run
// as main runs it, with the door's own UART driver on an emulated 16550A at COM1 (or
// the host BBS's service) whose line is in memory, and a caller at the far end who
// answers the RIPscrip query (or not) and types by a plan, one key each time the door
// waits for one with nothing left to read. The mines follow the clock and the clock is
// virtual, so every run of the same plan is the same run: a caller who hangs up after
// k of its bytes has sent exactly the first k bytes of the whole call.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caller/arrow_keys.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "game/game_main.h"
#include "game/minefield.h"
#include "game/presentation.h"
#include "platform/devices/host_service.h"
#include "platform/devices/uart.h"
#include "platform/dos/dos.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"
#include "ui/text_window.h"

namespace scenario {

namespace fs = std::filesystem;
using game::minefield;

inline const std::string kRipQuery = "RIP?\x1b[!";
inline const std::string kRipReply = "RIPSCRIP015400";  // a 1.54 terminal
inline constexpr size_t kNever = std::numeric_limits<size_t>::max();

// One key (or reply) the caller sent: where it starts in the caller's bytes, and the
// step of the plan it belongs to.
struct Chunk {
  size_t offset;
  std::string bytes;
  std::string step;
};

// The caller's end of the line. The caller hangs up once it has sent cutAfter bytes
// (at once when that is 0), or once it has received hangUpAfterReceiving: the bytes
// still on their way reach the door, then the carrier goes.
class CallerLine : public testsupport::MemoryLine {
 public:
  size_t cutAfter = kNever;
  size_t hangUpAfterReceiving = kNever;
  bool answersRip = false;
  size_t sent = 0;
  bool hungUp = false;
  std::vector<Chunk> chunks;  // what the caller sent, key by key

  bool HungUp() const { return hungUp || sent >= cutAfter; }

  // Sends what the cut leaves of bytes; false when it hung up first.
  bool Type(std::string_view bytes, std::string step) {
    if (HungUp()) return false;
    chunks.push_back({sent, std::string(bytes), std::move(step)});
    size_t n = std::min(bytes.size(), cutAfter - sent);
    Send(bytes.substr(0, n));
    sent += n;
    return n == bytes.size();
  }

  bool Carrier() override { return !(HungUp() && toDevice.empty()); }
  size_t Write(const uint8_t* data, size_t n) override {
    size_t k = MemoryLine::Write(data, n);
    if (fromDevice.size() >= hangUpAfterReceiving) hungUp = true;
    if (answersRip && !answered_ && fromDevice.find(kRipQuery, searchFrom_) != std::string::npos) {
      answered_ = true;
      Type(kRipReply, "the RIPscrip reply");
    }
    searchFrom_ = fromDevice.size() >= kRipQuery.size() ? fromDevice.size() - kRipQuery.size() + 1 : 0;
    return k;
  }

 private:
  bool answered_ = false;
  size_t searchFrom_ = 0;
};

// A step of the caller's plan: the next key each time the door waits, none when the
// step is done.
using Key = std::optional<std::string>;
struct Step {
  std::string name;
  std::function<Key()> next;
};

inline Step Keys(std::string name, std::vector<std::string> keys) {
  auto left = std::make_shared<std::deque<std::string>>(keys.begin(), keys.end());
  return {std::move(name), [left]() -> Key {
            if (left->empty()) return std::nullopt;
            std::string k = left->front();
            left->pop_front();
            return k;
          }};
}

// The first square still covered and not marked, row by row; false when none is left.
inline bool NextSquareToPlay(int& column, int& row) {
  for (row = 0; row < minefield.height; ++row)
    for (column = 0; column < minefield.width; ++column) {
      uint8_t s = minefield.cells[column][row];
      if (s == game::CoveredMine || s == game::Covered) return true;
    }
  return false;
}

// Marks every mine and uncovers every other square, to the win: a RIPscrip caller
// clicks (^J and the square's pixel position to mark, ^K to uncover), a caller without
// RIPscrip walks the cursor there with the arrow keys and presses Space or Enter.
inline Step Win(bool clicks) {
  return {"play to a win", [clicks]() -> Key {
            int column, row;
            if (minefield.gameOver || !NextSquareToPlay(column, row)) return std::nullopt;
            bool mine = minefield.cells[column][row] == game::CoveredMine;
            if (clicks) {
              const game::Presentation& p = game::presentation;
              char report[16];
              std::snprintf(report, sizeof report, "%c%04d:%04d", mine ? 10 : 11,
                            p.boardLeft + column * p.cellWidth + p.cellWidth / 2,
                            p.boardTop + row * p.cellHeight + p.cellHeight / 2);
              return std::string(report);
            }
            // One arrow at a time: the door answers each before the next comes.
            std::string arrow = caller::NextArrowKey(minefield.cursorX, minefield.cursorY, column,
                                                     row, minefield.width, minefield.height);
            if (!arrow.empty()) return arrow;
            return std::string(mine ? " " : "\r");
          }};
}

// A Novice win, the list it made, then Quit, Yes and the list at the end: the whole
// call of a caller who ends it the usual way.
inline std::vector<Step> NoviceWinAndQuit(bool clicks) {
  return {Keys("skill question", {"N"}), Win(clicks), Keys("the list after the win", {"x"}),
          Keys("quit", {"Q"}), Keys("yes", {"Y"}), Keys("the list at the end", {"x"})};
}

// The high-score file: 12 header bytes, 129 of user header, three lists of ten slots.
inline constexpr size_t kScoreSlot = 128, kScoreData = 12 + 129, kScoreFileSize = 3981;

inline std::string ScoreSlotBytes(const std::string& name, int32_t seconds, int hour = 9) {
  std::string slot(kScoreSlot, '\0');
  slot[1] = char(std::min<size_t>(name.size(), 25));
  slot.replace(2, std::min<size_t>(name.size(), 25), name.substr(0, 25));
  slot[27] = char(hour);  // hour, minute, year, month, day
  slot[28] = 30;
  slot[29] = 95;
  slot[30] = 1;
  slot[31] = 17;
  for (int i = 0; i < 4; ++i) slot[32 + i] = char(uint32_t(seconds) >> (8 * i));
  return slot;
}

// A file as the door makes it, with the slots given (list 1 to 3, position 1 to 10).
struct StoredScore {
  int list, position;
  std::string name;
  int32_t seconds;
};
inline std::string ScoreFileWith(const std::vector<StoredScore>& scores) {
  std::string file(kScoreFileSize, '\0');
  file[0] = 10;  // tag 10, slot size 128, slots from 141, free list at record 1
  file[2] = char(kScoreSlot);
  file[4] = char(kScoreData);
  file[8] = 1;
  for (size_t s = 0; s < 30; ++s) file[kScoreData + s * kScoreSlot] = char(255);
  for (const StoredScore& s : scores)
    file.replace(kScoreData + size_t((s.list - 1) * 10 + s.position - 1) * kScoreSlot, kScoreSlot,
                 ScoreSlotBytes(s.name, s.seconds));
  return file;
}

inline int32_t SlotSeconds(std::string_view slot) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(slot[32 + size_t(i)]);
  return int32_t(v);
}

// Compares a high-score file with the one a run started from: "as it was", "one
// insert" (the list holds the old entries and exactly one more, a win of the caller
// named, at the place its time gives it; the rest of the file untouched), or what is
// wrong with it.
inline std::string ScoreFileChange(const std::string& before, const std::string& after,
                                   int list, const std::string& name) {
  if (after == before) return "as it was";
  if (after.size() != kScoreFileSize) return "size " + std::to_string(after.size());
  size_t first = kScoreData + size_t(list - 1) * 10 * kScoreSlot, end = first + 10 * kScoreSlot;
  if (after.substr(0, first) != before.substr(0, first) || after.substr(end) != before.substr(end))
    return "changed outside the list";
  std::vector<std::string> old, now;
  for (size_t p = 0; p < 10; ++p) {
    old.push_back(before.substr(first + p * kScoreSlot, kScoreSlot));
    now.push_back(after.substr(first + p * kScoreSlot, kScoreSlot));
  }
  for (size_t p = 0; p < 10; ++p) {
    if (now[p][0] != 0) continue;
    std::string entry = now[p];
    size_t length = uint8_t(entry[1]);
    if (length != std::min<size_t>(name.size(), 25) || entry.substr(2, length) != name.substr(0, length))
      continue;
    std::vector<std::string> expected = old;
    size_t place = 0;
    while (place < 10 && expected[place][0] == 0 && SlotSeconds(expected[place]) <= SlotSeconds(entry))
      ++place;
    if (place != p) continue;
    expected.insert(expected.begin() + long(p), entry);
    expected.resize(10);
    if (expected == now) return "one insert";
  }
  return "the list is neither the old one nor the old one with one win inserted";
}

// The fixture: each Run is a fresh machine and a fresh door, in a directory of its own
// that holds the program's directory (C:\GLINTFLD) and what the test puts there.
class InProcessCall : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    dir = fs::temp_directory_path() /
          ("glint-inproc-" + std::to_string(getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    keyWatch.Undo();
    dosWatch.Undo();
    uart.reset();
    host.reset();
    // What a run that ended in the middle of a window or a prompt left (the next run's
    // start frees it too).
    ui::TextWindowStart();
    door::StartKeyInput();
    door::StartPrompt();
    MachineTest::TearDown();
    platform::DosCloseAll();
    fs::remove_all(dir);
  }

  // A fresh start: the machine, the directory, the caller's line.
  void Prepare(bool underHost = false) {
    uart.reset();
    host.reset();
    platform::DosCloseAll();
    m.clock.SetVirtual(testsupport::At(1995, 2, 28, 12, 0, 0));
    m.Reset();
    fs::remove_all(dir);
    fs::create_directories(dir / "GLINTFLD");
    platform::SetDriveRoot('C', dir.string());
    line = std::make_unique<CallerLine>();
    if (underHost) {
      host = std::make_unique<platform::HostService>(m, line.get());
    } else {
      uart = std::make_unique<platform::Uart>(m, 0x3F8, 4, line.get());
    }
    waits = 0;
    // Below the door's own keyboard hook: the door asks here whether the sysop typed a
    // key, on every turn of its wait for one.
    keyboardBios = m.GetVector(0x16);
    keyWatch = m.HookVector(0x16, [this](platform::Regs& r) {
      uint8_t function = r.ah();
      m.Call(keyboardBios, r);
      if ((function == 0x01 || function == 0x11) && r.zero) AtKeyWait();
    });
    // Below the door's hooks as well: its calls on the high-score file, each of which
    // the test may act at (before DOS carries it out).
    scoreHandle = -1;
    scoreCalls.clear();
    dos = m.GetVector(0x21);
    dosWatch = m.HookVector(0x21, [this](platform::Regs& r) {
      if (scoreHandle >= 0 && r.bx == scoreHandle &&
          (r.ah() == 0x3F || r.ah() == 0x40 || r.ah() == 0x42 || r.ah() == 0x5C)) {
        scoreCalls.push_back({r.ah(), minefield.gameOver});
        if (atScoreCall) atScoreCall(scoreCalls.size() - 1, r);
      }
      bool opens = r.ah() == 0x3D;
      std::string path = opens ? m.mem.ReadAsciiz(platform::FarPtr{r.ds, r.dx}.Linear()) : "";
      m.Call(dos, r);
      if (opens && !r.carry && scoreHandle < 0 && path.ends_with("TOKMA.HSC")) scoreHandle = r.ax;
    });
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Runs the program with the parameters and the plan; its exit code.
  int Run(const std::vector<std::string>& parameters, std::vector<Step> plan) {
    steps.assign(plan.begin(), plan.end());
    std::vector<std::string> args = {"glintfield"};
    args.insert(args.end(), parameters.begin(), parameters.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return m.Run([&] { game::RunProgram(int(args.size()), argv.data()); });
  }

  // The door waits for a key and has read everything the caller sent.
  void AtKeyWait() {
    if (!line->toDevice.empty() || door::RemoteCharReady()) return;
    ++waits;
    while (!steps.empty()) {
      Key key = steps.front().next();
      if (key) {
        line->Type(*key, steps.front().name);
        return;
      }
      steps.pop_front();
    }
    line->hungUp = true;  // the plan ran out before the door ended
  }

  fs::path dir;
  std::unique_ptr<CallerLine> line;
  std::unique_ptr<platform::Uart> uart;
  std::unique_ptr<platform::HostService> host;
  platform::FarPtr keyboardBios;
  platform::Registration keyWatch;
  // The door's DOS calls on its high-score file: function, and whether the grid was
  // over when it came. atScoreCall, when set, sees each (its index, the registers).
  struct ScoreCall {
    uint8_t function;
    bool gameOver;
  };
  std::vector<ScoreCall> scoreCalls;
  std::function<void(size_t, platform::Regs&)> atScoreCall;
  int scoreHandle = -1;
  platform::FarPtr dos;
  platform::Registration dosWatch;
  std::deque<Step> steps;
  int waits = 0;
};

}  // namespace scenario
