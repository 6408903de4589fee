// The caller's carrier drops at every step of a whole call: a Novice game to a win, the
// list it made, Quit, Yes and the list at the end, played by a RIPscrip caller with
// clicks and by a caller without RIPscrip with the arrow keys. The call is run in this
// process on the virtual clock once to its end, then again and again, the caller hanging
// up after k of its bytes for a spread of k: before, inside and after the RIPscrip
// reply, each key, each click report and each escape sequence. Then the caller hangs
// up in the middle of RIPscrip lines the door sends, and in the middle of the
// high-score insert. Each time the door ends with code 1 (0 once the caller has said yes
// to leaving), the high-score file holds the list it started with or that list with the
// one win inserted, and the interrupt vectors, the interrupt controller's mask and the
// UART's interrupts are as the door found them.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "call_in_process.h"
#include "platform/core/host_signals.h"
#include "support/golden.h"

namespace {

using scenario::Chunk;
using scenario::kNever;

// Nine Novice wins stored before the call: the caller's win goes somewhere among them
// and moves the slower ones down.
const std::string kCallerName = "Drop Caller";
const std::vector<scenario::StoredScore> kStored = {
    {1, 1, "Ada", 1},     {1, 2, "Brook", 2},   {1, 3, "Cyd", 4},
    {1, 4, "Dana", 8},    {1, 5, "Eli", 16},    {1, 6, "Fay", 32},
    {1, 7, "Gus", 64},    {1, 8, "Hal", 128},   {1, 9, "Ivo", 256},
    {2, 1, "Jo", 77},     {3, 1, "Kim", 99}};

struct Terminal {
  const char* name;
  bool rip;
};
void PrintTo(const Terminal& t, std::ostream* os) { *os << t.name; }

class CarrierDrop : public scenario::InProcessCall, public testing::WithParamInterface<Terminal> {
 protected:
  struct Outcome {
    int code = -1;
    std::string scoreChange;
    std::string received;
    std::vector<Chunk> chunks;
    std::string machineLeft;  // what the door did not put back, empty when all
  };

  std::string VectorTable() { return std::string(reinterpret_cast<char*>(m.mem.Raw(0)), 1024); }
  // The vectors that are not as the door found them. The console hooks' spare vectors
  // (7Ah, 7Ch, 7Dh) are the one exception their own rule makes: a spare that was empty
  // (0:0) has nothing saved to go back to, and keeps the handler it was given, the one
  // its vector (10h, 16h, 21h) points at again.
  static std::string VectorsLeft(const std::string& before, const std::string& after) {
    auto at = [](const std::string& table, int n) { return table.substr(size_t(n) * 4, 4); };
    const std::pair<int, int> kSpares[] = {{0x7A, 0x10}, {0x7C, 0x16}, {0x7D, 0x21}};
    std::string left;
    for (int n = 0; n < 256; ++n) {
      if (at(after, n) == at(before, n)) continue;
      bool spareKept = false;
      for (auto [spare, hooked] : kSpares)
        spareKept |= n == spare && at(before, n) == std::string(4, '\0') && at(after, n) == at(after, hooked);
      if (spareKept) continue;
      char text[40];
      std::snprintf(text, sizeof text, "vector %02Xh; ", n);
      left += text;
    }
    return left;
  }
  uint8_t UartInterrupts() { return m.In(0x3F9); }

  // One call, the caller hanging up as the cuts say (kNever: it does not).
  Outcome Call(size_t cutAfter, size_t hangUpAfterReceiving = kNever,
               std::function<void(size_t, platform::Regs&)> atScore = nullptr) {
    Prepare();
    const std::string scores = scenario::ScoreFileWith(kStored);
    WriteFile("GLINTFLD/TOKMA.HSC", scores);
    line->answersRip = GetParam().rip;
    line->cutAfter = cutAfter;
    line->hangUpAfterReceiving = hangUpAfterReceiving;
    atScoreCall = std::move(atScore);
    // The machine as the door finds it.
    std::string vectors = VectorTable();
    uint8_t mask = m.In(0x21);
    uint8_t uartInterrupts = UartInterrupts();

    Outcome o;
    o.code = Run({"-c1", "-s38400", "-t60", "Drop", "Caller"},
                 scenario::NoviceWinAndQuit(GetParam().rip));
    o.machineLeft += VectorsLeft(vectors, VectorTable());
    if (m.In(0x21) != mask) o.machineLeft += "the interrupt controller's mask; ";
    if (UartInterrupts() != uartInterrupts) o.machineLeft += "the UART's interrupts; ";
    o.scoreChange =
        scenario::ScoreFileChange(scores, ReadFile("GLINTFLD/TOKMA.HSC"), 1, kCallerName);
    o.received = line->fromDevice;
    o.chunks = line->chunks;
    return o;
  }

  // The whole call, once: it must end as a caller ends it, with the win in the list.
  Outcome WholeCall() {
    Outcome whole = Call(kNever);
    EXPECT_EQ(whole.code, 0);
    EXPECT_EQ(whole.scoreChange, "one insert");
    EXPECT_EQ(whole.machineLeft, "");
    EXPECT_EQ(whole.chunks.back().step, "the list at the end") << "the door ended before the plan's end";
    return whole;
  }
};

// Where to cut: each key's first byte and every byte inside it (the RIPscrip reply and
// the click reports at their start, second, middle and last byte), for the keys
// outside the game, the first and last moves and every sixth move between.
std::vector<size_t> CutsThrough(const std::vector<Chunk>& chunks) {
  std::vector<size_t> moves;
  for (size_t i = 0; i < chunks.size(); ++i)
    if (chunks[i].step == "play to a win") moves.push_back(i);
  std::vector<size_t> cuts;
  for (size_t i = 0; i < chunks.size(); ++i) {
    auto move = std::find(moves.begin(), moves.end(), i);
    if (move != moves.end()) {
      size_t nth = size_t(move - moves.begin());
      if (nth >= 2 && nth + 2 < moves.size() && nth % 6 != 0) continue;
    }
    const Chunk& c = chunks[i];
    size_t n = c.bytes.size();
    std::vector<size_t> inside = {0};
    if (n <= 3) {
      for (size_t b = 1; b < n; ++b) inside.push_back(b);
    } else {
      inside.insert(inside.end(), {1, n / 2, n - 1});
    }
    for (size_t b : inside) cuts.push_back(c.offset + b);
  }
  return cuts;
}

std::string Describe(const std::vector<Chunk>& chunks, size_t cut) {
  for (const Chunk& c : chunks)
    if (cut >= c.offset && cut < c.offset + c.bytes.size())
      return "cut after byte " + std::to_string(cut) + ", " + std::to_string(cut - c.offset) +
             " bytes into " + testsupport::Visible(c.bytes) + " (" + c.step + ")";
  return "cut after byte " + std::to_string(cut);
}

TEST_P(CarrierDrop, AfterEveryStepOfTheCallersInput) {
  Outcome whole = WholeCall();
  ASSERT_EQ(whole.code, 0);
  // The win's last byte: before it, no grid was won and nothing may have been stored.
  size_t winEnd = 0;
  for (const Chunk& c : whole.chunks)
    if (c.step == "play to a win") winEnd = c.offset + c.bytes.size();
  std::vector<size_t> cuts = CutsThrough(whole.chunks);
  for (size_t cut : cuts) {
    std::string where = Describe(whole.chunks, cut);
    Outcome o = Call(cut);
    EXPECT_EQ(o.code, 1) << where;
    if (cut < winEnd) {
      EXPECT_EQ(o.scoreChange, "as it was") << where;
    } else {
      EXPECT_TRUE(o.scoreChange == "as it was" || o.scoreChange == "one insert")
          << where << ": " << o.scoreChange;
    }
    EXPECT_EQ(o.machineLeft, "") << where;
  }
  std::printf("%s: %zu bytes from the caller in the whole call, %zu cuts\n", GetParam().name,
              whole.chunks.back().offset + whole.chunks.back().bytes.size(), cuts.size());
}

// The caller hangs up halfway through a line the door sends: a RIPscrip line, or ANSI
// text for a caller without RIPscrip. A spread of the door's output up to the call's
// last key.
TEST_P(CarrierDrop, InTheMiddleOfWhatTheDoorSends) {
  Outcome whole = WholeCall();
  ASSERT_EQ(whole.code, 0);
  std::vector<size_t> lineStarts;
  const std::string starts = GetParam().rip ? "\x01" : "\x1b[";
  for (size_t at = whole.received.find(starts); at != std::string::npos;
       at = whole.received.find(starts, at + 1))
    lineStarts.push_back(at);
  // Up to the door's last question: after the last key it ends without asking again.
  size_t lastAsked = whole.received.rfind("High Scores");
  ASSERT_NE(lastAsked, std::string::npos);
  // Once the caller has said yes to leaving, a hang-up is the end it chose: code 0. (A
  // hang-up between the question and the door's answer to the yes may come before the
  // yes or after it: those lines are left out.)
  size_t asked = whole.received.rfind("Exit the Game?");
  size_t leaving = whole.received.rfind("Exiting program.");
  ASSERT_TRUE(asked != std::string::npos && leaving != std::string::npos);
  std::erase_if(lineStarts, [&](size_t at) { return at + 8 >= asked && at < leaving; });
  std::erase_if(lineStarts, [&](size_t at) { return at + 8 >= lastAsked; });
  ASSERT_GE(lineStarts.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    size_t start = lineStarts[i * (lineStarts.size() - 1) / 11];
    size_t cut = start + 5;  // inside the line, past its start
    std::string where = "hung up after " + std::to_string(cut) + " bytes received, inside " +
                        testsupport::Visible(whole.received.substr(start, 40));
    Outcome o = Call(kNever, cut);
    EXPECT_EQ(o.code, start >= leaving ? 0 : 1) << where;
    EXPECT_TRUE(o.scoreChange == "as it was" || o.scoreChange == "one insert")
        << where << ": " << o.scoreChange;
    EXPECT_EQ(o.machineLeft, "") << where;
  }
}

// The door is inside the high-score insert when the carrier goes, or when the BBS
// hangs up on it (SIGHUP): at each of its calls on the file between the win and the
// list. Neither cuts the insert short: the list is rewritten whole, and the door ends
// with code 1 at its next wait. When another node's lock holds the rewrite back, the
// hang-up ends the door while it waits, and the list is as it was.
TEST_P(CarrierDrop, InTheMiddleOfTheHighScoreInsert) {
  Outcome whole = WholeCall();
  ASSERT_EQ(whole.code, 0);
  std::vector<ScoreCall> calls = scoreCalls;
  size_t first = 0;
  while (first < calls.size() && !calls[first].gameOver) ++first;
  size_t write = first;
  while (write < calls.size() && calls[write].function != 0x40) ++write;
  ASSERT_LT(write, calls.size()) << "the insert writes the list";
  const std::vector<size_t> points = {first, first + 1, (first + write) / 2, write - 1, write,
                                      write + 1};
  platform::HostSignals signals(m);
  for (size_t at : points) {
    for (bool hangUpSignal : {false, true}) {
      std::string where = std::string(hangUpSignal ? "SIGHUP" : "carrier lost") + " at call " +
                          std::to_string(at - first) + " of the insert (function " +
                          std::to_string(calls[at].function) + "h)";
      Outcome o = Call(kNever, kNever, [&](size_t index, platform::Regs&) {
        if (index != at) return;
        if (hangUpSignal) {
          raise(SIGHUP);
        } else {
          line->hungUp = true;
        }
      });
      EXPECT_EQ(o.code, 1) << where;
      EXPECT_EQ(o.scoreChange, "one insert") << where;
      EXPECT_EQ(o.machineLeft, "") << where;
    }
  }

  // Another node locks the list's last slot as the rewrite comes: the door retries,
  // waiting, and the hang-up ends it there.
  uint16_t otherNode = 0;
  Outcome o = Call(kNever, kNever, [&](size_t index, platform::Regs&) {
    if (index != write) return;
    platform::Regs r;
    std::string path = "C:\\GLINTFLD\\TOKMA.HSC";
    platform::FarPtr at = m.AllocData(uint32_t(path.size() + 1));
    m.mem.WriteAsciiz(at.Linear(), path);
    r.ax = 0x3D42;  // open read/write, deny none
    r.ds = at.seg;
    r.dx = at.off;
    m.Int(0x21, r);
    ASSERT_FALSE(r.carry);
    otherNode = r.ax;
    r = {};
    r.ax = 0x5C00;  // lock the last Novice slot
    r.bx = otherNode;
    uint32_t offset = uint32_t(scenario::kScoreData + 9 * scenario::kScoreSlot);
    r.cx = uint16_t(offset >> 16);
    r.dx = uint16_t(offset);
    r.di = uint16_t(scenario::kScoreSlot);
    m.Int(0x21, r);
    ASSERT_FALSE(r.carry);
    raise(SIGHUP);
  });
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.scoreChange, "as it was");
  EXPECT_EQ(o.machineLeft, "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, CarrierDrop,
                         testing::Values(Terminal{"Rip", true}, Terminal{"Ansi", false}),
                         [](const testing::TestParamInfo<Terminal>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
