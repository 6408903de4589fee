// Whole calls with the sysop at the console: Alt-U and Alt-D move the caller's time
// limit and what the caller's display shows (RIPscrip and ANSI); Alt-H hangs up as a
// lost carrier ends a call and drops DTR; Alt-K takes the caller's keys away and gives
// them back. Then the log of a call with a win, a loss and a hang-up, and the --scores
// report of the file its games wrote. Last, the built program: Alt-H typed at its
// console as a terminal sends it, and --scores of the file beside it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "call_in_process.h"
#include "comm/port_service.h"
#include "door/call_log.h"
#include "door/sysop_console.h"
#include "door/timers.h"
#include "game/score_report.h"
#include "platform/bios/keyboard_bios.h"
#include "support/door_process.h"
#include "support/golden.h"
#include "support/json.h"
#include "support/rip_decoder.h"
#include "support/screen.h"
#ifdef GLINT_HAVE_VTERM
#include "support/ansi_screen.h"
#endif

namespace {

namespace keyboard = platform::keyboard;
using scenario::Key;
using scenario::Keys;
using scenario::Step;

keyboard::KeyStroke Alt(char letter) {
  return keyboard::ExtendedKey(keyboard::KeyForChar(uint8_t(letter)).scan);
}

// The sysop types one key at the console each time the door waits for one.
Step Sysop(std::string name, std::vector<keyboard::KeyStroke> keys) {
  auto left = std::make_shared<std::deque<keyboard::KeyStroke>>(keys.begin(), keys.end());
  return {std::move(name), [left]() -> Key {
            if (left->empty()) return std::nullopt;
            keyboard::PushKey(left->front());
            left->pop_front();
            return std::string();  // the caller types nothing meanwhile
          }};
}

// Runs fn once, when the door waits for a key, and goes on with the plan.
Step At(std::string name, std::function<void()> fn) {
  auto done = std::make_shared<bool>(false);
  return {std::move(name), [done, fn]() -> Key {
            if (!*done) fn();
            *done = true;
            return std::nullopt;
          }};
}

// The caller thinks for a while (or until the door ends the call), pressing a key that
// does nothing once a minute, so that inactivity does not end the call first.
Step Think(int seconds) {
  auto until = std::make_shared<int64_t>(-1), last = std::make_shared<int64_t>(0);
  return {"the caller thinks", [=]() -> Key {
            int64_t now = platform::machine().clock.Now();
            if (*until < 0) *until = now + seconds * platform::kUsPerSecond, *last = now;
            if (now >= *until) return std::nullopt;
            if (now - *last < 60 * platform::kUsPerSecond) return std::string();
            *last = now;
            return std::string("x");
          }};
}

// Uncovers a mine: a RIPscrip caller clicks it, another walks there and presses Enter.
Step Lose(bool clicks) {
  return {"uncover a mine", [clicks]() -> Key {
            if (game::minefield.gameOver) return std::nullopt;
            int column = 0, row = 0;
            for (row = 0; row < game::minefield.height; ++row) {
              for (column = 0; column < game::minefield.width; ++column)
                if (game::minefield.cells[column][row] == game::CoveredMine) break;
              if (column < game::minefield.width) break;
            }
            if (clicks) {
              const game::Presentation& p = game::presentation;
              char report[16];
              std::snprintf(report, sizeof report, "%c%04d:%04d", 11,
                            p.boardLeft + column * p.cellWidth + p.cellWidth / 2,
                            p.boardTop + row * p.cellHeight + p.cellHeight / 2);
              return std::string(report);
            }
            std::string arrow = caller::NextArrowKey(game::minefield.cursorX, game::minefield.cursorY,
                                                     column, row, game::minefield.width,
                                                     game::minefield.height);
            return arrow.empty() ? std::string("\r") : arrow;
          }};
}

// What the caller's RIPscrip display of the remaining time last showed in the stream.
std::string RipTimeShown(const std::string& stream) {
  static const std::regex kTime("<>([0-9]+ (min|sec)|- n/a -)");
  std::string shown;
  size_t start = stream.find("\n\x01");  // the first RIPscrip line
  if (start == std::string::npos) return shown;
  for (const testsupport::RipCommand& c : testsupport::DecodeRip(stream.substr(start + 1))) {
    std::smatch match;
    if (c.name == "RIP_BUTTON" && std::regex_match(c.text, match, kTime)) shown = match[1];
  }
  return shown;
}

struct Terminal {
  const char* name;
  bool rip;
};
void PrintTo(const Terminal& t, std::ostream* os) { *os << t.name; }

class SysopCall : public scenario::InProcessCall,
                  public testing::WithParamInterface<Terminal> {
 protected:
  void SetUp() override {
    InProcessCall::SetUp();
    Prepare();
    line->answersRip = GetParam().rip;
  }
  void TearDown() override {
    unsetenv(door::kLogSetting);
    InProcessCall::TearDown();
  }

  // What the caller's display of the remaining time shows now: the RIPscrip button, or
  // the text line on the board of a caller without RIPscrip (empty when there is none).
  // What the door sent: what is still on its way first reaches the caller.
  const std::string& Sent() {
    for (int i = 0; i < 100000 && !comm::OutputEmpty(); ++i) m.Pump();
    m.Pump();
    return line->fromDevice;
  }
  std::string CallerSees() {
    if (GetParam().rip) return RipTimeShown(Sent());
#ifdef GLINT_HAVE_VTERM
    testsupport::AnsiScreen screen;
    screen.Feed(Sent());
    EXPECT_EQ(testsupport::DifferencesFromLocalScreen(screen), "") << "the mirror";
    std::smatch match;
    std::string row = screen.Row(21);
    static const std::regex kLine("Time Left: ([0-9]+ (min|sec))");
    return std::regex_search(row, match, kLine) ? std::string(match[1]) : std::string();
#else
    return "(no terminal emulator)";
#endif
  }
  std::string StatusRowTime() { return testsupport::ScreenRow(25, 69, 79); }

  const std::vector<std::string> kCall = {"-c1", "-s38400", "-t2", "Sam", "Caller"};
};

TEST_P(SysopCall, AltUAndAltDMoveTheTimeLimitAndWhatTheCallerSees) {
  std::vector<std::string> seen, status;
  int64_t takenAt = 0;
  auto note = [&](const char* when) {
    return At(when, [&, when] {
      seen.push_back(std::string(when) + ": " + CallerSees());
      status.push_back(std::string(when) + ":" + StatusRowTime());
    });
  };
  int code = Run(kCall, {Keys("skill question", {"N"}), note("the board"),
                         Sysop("Alt-U twice", {Alt('u'), Alt('u')}), note("Alt-U twice"),
                         Think(4 * 60), note("four minutes on"),
                         Sysop("Alt-D three times", {Alt('d'), Alt('d'), Alt('d')}),
                         note("Alt-D three times"),
                         At("the time taken", [&] { takenAt = m.clock.Now(); }), Think(10 * 60)});
  EXPECT_EQ(code, 0);
  std::vector<std::string> expected = {"the board: 2 min", "Alt-U twice: 12 min",
                                       "four minutes on: 8 min", "Alt-D three times: 1 min"};
  if (!GetParam().rip) expected[0] = "the board: ";  // nothing until the sysop moves the limit
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(status, (std::vector<std::string>{"the board:      2 min", "Alt-U twice:     12 min",
                                              "four minutes on:      8 min",
                                              "Alt-D three times:      1 min"}));
  // The call outlived its first two minutes and ended a minute after the sysop took
  // the time: the limit itself moved.
  EXPECT_TRUE(door::timeLimit.Expired());
  int64_t endedAfter = (m.clock.Now() - takenAt) / platform::kUsPerSecond;
  EXPECT_GE(endedAfter, 59);
  EXPECT_LE(endedAfter, 62);
}

TEST_P(SysopCall, AltHHangsUpAsALostCarrierDoesAndDropsDtr) {
  // A high-score file of the call's own (made by the first grid), then the hang-up.
  std::string scores;
  bool dtrBefore = false;
  int code = Run(kCall, {Keys("skill question", {"N"}), At("the board", [&] {
                           scores = ReadFile("GLINTFLD/TOKMA.HSC");
                           dtrBefore = line->dtr;
                         }),
                         Keys("a move", {"x"}), Sysop("Alt-H", {Alt('h')}),
                         Keys("after the hang-up", {"N"})});
  EXPECT_EQ(code, 1);
  EXPECT_EQ(scores.size(), scenario::kScoreFileSize);
  EXPECT_EQ(ReadFile("GLINTFLD/TOKMA.HSC"), scores);
  EXPECT_TRUE(dtrBefore);
  EXPECT_FALSE(line->dtr) << "DTR low hangs up the modem";
  EXPECT_EQ(line->chunks.back().step, "Alt-H") << "the door waited for nothing after it";
}

TEST_P(SysopCall, AltKTakesTheCallersKeysAwayAndGivesThemBack) {
  std::string received;
  int code = Run(kCall, {Keys("skill question", {"N"}), Sysop("Alt-K", {Alt('k')}),
                         At("the keyboard off", [&] {
                           EXPECT_NE(testsupport::ScreenRow(25).find("CALLER'S KEYBOARD OFF"),
                                     std::string::npos);
                         }),
                         Keys("the caller quits", {"Q", "Y"}),
                         At("the caller's keys did nothing", [&] { received = Sent(); }),
                         Sysop("the sysop asks to quit", {keyboard::KeyForChar('q')}),
                         At("the question came", [&] {
                           EXPECT_EQ(received.find("Abort this Grid?"), std::string::npos);
                           EXPECT_NE(Sent().find("Abort this Grid?", received.size()),
                                     std::string::npos);
                         }),
                         Keys("the caller answers", {"Y"}),
                         Sysop("the sysop answers, gives the keys back", {keyboard::KeyForChar('n'), Alt('k')}),
                         Keys("the caller quits", {"Q", "Y", "x"})});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(line->chunks.back().step, "the caller quits");
  EXPECT_TRUE(game::minefield.width != 0 && !game::minefield.gameOver) << "the grid was aborted";
}

INSTANTIATE_TEST_SUITE_P(Terminals, SysopCall,
                         testing::Values(Terminal{"rip", true}, Terminal{"ansi", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A call with a win, a loss and the sysop's hang-up in the log; then the high-score
// file the win went into, in the three formats of --scores.
class LoggedCall : public scenario::InProcessCall {
 protected:
  void TearDown() override {
    unsetenv(door::kLogSetting);
    InProcessCall::TearDown();
  }
};

TEST_F(LoggedCall, AWinALossAndAHangUp) {
  Prepare();
  line->answersRip = true;
  std::string log = (dir / "calls.log").string();
  setenv(door::kLogSetting, log.c_str(), 1);
  // The caller's name as a BBS may hand it over: quotes, a backslash, code page 437.
  int code = Run({"-c1", "-s38400", "-t30", "\"Zo\x89\"", "O\\Brien"},
                 {Keys("skill question", {"N"}), scenario::Win(true),
                  Keys("the list after the win", {"x"}), Keys("a new grid", {"N", "I"}),
                  Lose(true), Keys("a new grid", {"N", "E"}), Keys("a move", {"x"}),
                  Sysop("Alt-H", {Alt('h')})});
  EXPECT_EQ(code, 1);

  std::vector<std::string> lines;
  std::istringstream in(ReadFile("calls.log"));
  static const std::regex kStamp("1995-02-28 12:[0-9]{2}:[0-9]{2} glintfield\\[[0-9]+\\]: (.*)");
  for (std::string l; std::getline(in, l);) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(l, match, kStamp)) << l;
    lines.push_back(match[1]);
  }
  ASSERT_EQ(lines.size(), 5u) << ReadFile("calls.log");
  EXPECT_EQ(lines[0], "call start: \"Zoë\" O\\Brien, RIPscrip 1.54, COM1 at 2400 bps");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("game: Novice, won in [0-9]+ seconds, placed 1st")))
      << lines[1];
  EXPECT_EQ(lines[2], "game: Intermediate, lost");
  EXPECT_EQ(lines[3], "game: Expert, aborted");
  EXPECT_EQ(lines[4], "call end: exit code 1, the sysop hung up");

  // The file the real games wrote, in each format of --scores.
  std::string file = (dir / "GLINTFLD" / "TOKMA.HSC").string();
  std::string bytes = ReadFile("GLINTFLD/TOKMA.HSC");
  files::Slot first;
  std::copy_n(bytes.begin() + scenario::kScoreData, first.size(), first.begin());
  game::HighScoreEntry won = game::DecodeHighScore(first);
  std::string out, err;
  ASSERT_EQ(game::RunScoresCommand({"--scores", file}, out, err), 0) << err;
  char row[96];
  std::snprintf(row, sizeof row, " 1. \"Zoë\" O\\Brien              2-28-95, 12:%02u pm   %4d\n",
                unsigned(won.minute), int(won.seconds));
  EXPECT_NE(out.find(row), std::string::npos) << out;

  ASSERT_EQ(game::RunScoresCommand({"--scores", file, "--format", "ansi"}, out, err), 0) << err;
  EXPECT_NE(out.find("\"Zo\x89\" O\\Brien"), std::string::npos);

  ASSERT_EQ(game::RunScoresCommand({"--scores", file, "--format", "json"}, out, err), 0) << err;
  std::optional<testsupport::Json> json = testsupport::JsonReader::Parse(out);
  ASSERT_TRUE(json) << out;
  const testsupport::Json& novice = (*json)["lists"][0]["scores"];
  ASSERT_EQ(novice.array.size(), 1u);
  EXPECT_EQ(novice[0]["name"].string, "\"Zoë\" O\\Brien");
  EXPECT_EQ(novice[0]["seconds"].number, double(won.seconds));
  EXPECT_EQ(novice[0]["minute"].number, double(won.minute));
  EXPECT_TRUE((*json)["lists"][1]["scores"].array.empty()) << "a lost grid is no score";
}

// The built program as a BBS runs it, the sysop at its console: Alt-H as the terminal
// sends it (Esc h) ends the call with 1, the high-score file as it was, the line
// closed, and the log says so.
TEST(SysopAtTheConsole, AltHTypedAtTheTerminalHangsUp) {
  testsupport::DoorProcess door("sysop-alt-h");
  door.withConsole = true;
  std::string log = (door.dir / "calls.log").string();
  door.Start({"-c1", "-s38400", "-t60", "Hang", "Up"}, {"GLINTFIELD_LOG=" + log});
  ASSERT_TRUE(door.WaitFor("RIP?\x1b[!")) << door.File("err");
  door.Send("RIPSCRIP015400");
  ASSERT_TRUE(door.WaitFor("Select A Skill Level:")) << door.File("err");
  size_t asked = door.received().size();
  door.Send("N");
  ASSERT_TRUE(door.WaitFor("Start Sweeping\\!", asked)) << door.File("err");
  std::string scores = door.ScoreFile();
  ASSERT_EQ(scores.size(), scenario::kScoreFileSize);
  door.SysopTypes("\x1bh");
  EXPECT_EQ(door.Wait(), 1) << door.File("err");
  EXPECT_TRUE(door.ReadToEnd(10)) << "the caller's line is still held open";
  EXPECT_EQ(door.ScoreFile(), scores);
  std::string logged = door.File("calls.log");
  EXPECT_NE(logged.find("call start: Hang Up, RIPscrip 1.54, COM1 at 2400 bps\n"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("game: Novice, aborted\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("call end: exit code 1, the sysop hung up\n"), std::string::npos) << logged;
}

// The built program's --scores, with no FILE: the high-score file beside the program,
// whatever the program's working directory; and one that is not there.
TEST(ScoresCommand, TheFileBesideTheProgram) {
  testsupport::DoorProcess door("scores");
  std::ofstream(door.dir / "GLINTFLD" / "tokma.hsc", std::ios::binary)
      << scenario::ScoreFileWith({{1, 1, "Ada", 17}, {3, 1, "Kim", 99}});
  auto run = [&](const std::string& parameters, int& code) {
    std::string command = "cd / && '" + door.program.string() + "' --scores " + parameters +
                          " 2>'" + (door.dir / "err").string() + "'";
    FILE* out = popen(command.c_str(), "r");
    std::string text;
    char buf[4096];
    for (size_t n; out && (n = fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    int status = out ? pclose(out) : -1;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
  };
  int code = -1;
  std::string text = run("", code);
  EXPECT_EQ(code, 0) << door.File("err");
  EXPECT_EQ(text.substr(0, 18), "Novice High Scores");
  EXPECT_NE(text.find(" 1. Ada "), std::string::npos) << text;
  EXPECT_NE(text.find(" 1. Kim "), std::string::npos) << text;
  EXPECT_EQ(door.File("err"), "");

  text = run("'" + (door.dir / "nothing.hsc").string() + "' --format json", code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(door.File("err"), "glintfield: " + (door.dir / "nothing.hsc").string() + ": no such file\n");
}

}  // namespace
