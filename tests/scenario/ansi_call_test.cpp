// A caller with a plain ANSI terminal plays a whole call over the door's own UART
// driver, on a socket the "BBS" hands over as descriptor 3: it answers nothing to the
// RIPscrip query, plays Novice with keys only (cursor keys as ANSI sequences, Enter to
// uncover, Space to mark) until it wins, and quits.
//
// The caller knows only what its screen shows: it keeps that screen in a terminal
// emulator and plays by deduction, guessing the safest square when it must. A lost
// grid starts a new one, so the call always ends in a win.
#include <gtest/gtest.h>

#ifdef GLINT_HAVE_VTERM
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "caller/arrow_keys.h"
#include "support/ansi_screen.h"
#include "support/door_process.h"
#include "support/golden.h"

namespace {

using testsupport::DoorProcess;

const std::vector<std::string> kCall = {"-c1", "-s38400", "-t60", "Ansi", "Caller"};

// The Novice board on the caller's screen: square (0, 0) at column 28, row 8.
constexpr int kWidth = 8, kHeight = 8, kMines = 10;
constexpr int kFirstCol = 27, kFirstRow = 7;  // from 0
constexpr char32_t kCoveredGlyph = 0x00B7;    // the middle dot
constexpr char32_t kMarkGlyph = 0x2666;       // the diamond

enum : int { kCovered = -1, kMarked = -2, kMine = -3 };  // 0 to 8: uncovered

struct Square {
  int col, row;
  friend bool operator<(const Square& a, const Square& b) {
    return std::pair(a.row, a.col) < std::pair(b.row, b.col);
  }
};

class AnsiCaller {
 public:
  explicit AnsiCaller(DoorProcess& door) : door_(door) {}

  // Waits until the caller's screen shows what pred looks for.
  bool Until(const std::function<bool()>& pred, int seconds = 60) {
    return door_.WaitUntil(
        [&] {
          const std::string& got = door_.received();
          screen.Feed(std::string_view(got).substr(fed_));
          fed_ = got.size();
          return pred();
        },
        seconds);
  }
  bool Shows(std::string text) {
    return Until([&] { return screen.Contains(text); });
  }

  int At(int col, int row) const {
    char32_t g = screen.At(kFirstRow + row, kFirstCol + col).glyph;
    if (g == kCoveredGlyph) return kCovered;
    if (g == kMarkGlyph) return kMarked;
    if (g == U' ') return 0;
    if (g >= U'1' && g <= U'8') return int(g - U'0');
    return kMine;  // '*' or 'X': the grid is lost
  }
  bool FreshBoard() const {
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c)
        if (At(c, r) != kCovered) return false;
    return !screen.Contains("Select A Skill Level:");
  }
  bool Lost() const {
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c)
        if (At(c, r) == kMine) return true;
    return false;
  }

  // The cursor to the square (the shorter way round), then the key.
  void Press(Square s, const std::string& key) {
    std::string keys = caller::ArrowKeys(cursor_.col, cursor_.row, s.col, s.row, kWidth, kHeight);
    cursor_ = s;
    door_.Send(keys + key);
  }
  void NewBoard() { cursor_ = {0, 0}; }

  std::vector<Square> Neighbours(Square s) const {
    std::vector<Square> n;
    for (int r = s.row - 1; r <= s.row + 1; ++r)
      for (int c = s.col - 1; c <= s.col + 1; ++c)
        if ((r != s.row || c != s.col) && r >= 0 && r < kHeight && c >= 0 && c < kWidth)
          n.push_back({c, r});
    return n;
  }

  // What the screen lets the caller conclude: squares sure to be safe and sure to be
  // mines, by each number alone and by pairs of numbers.
  void Deduce(std::set<Square>& safe, std::set<Square>& mines) const {
    struct Constraint {
      std::set<Square> covered;
      int mines;
    };
    std::vector<Constraint> constraints;
    int marked = 0, covered = 0;
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c) {
        int v = At(c, r);
        if (v == kMarked) ++marked;
        if (v == kCovered) ++covered;
        if (v < 1) continue;
        Constraint k{{}, v};
        for (Square n : Neighbours({c, r})) {
          if (At(n.col, n.row) == kMarked) --k.mines;
          if (At(n.col, n.row) == kCovered) k.covered.insert(n);
        }
        if (!k.covered.empty()) constraints.push_back(k);
      }
    for (const Constraint& k : constraints) {
      if (k.mines == 0) safe.insert(k.covered.begin(), k.covered.end());
      if (k.mines == int(k.covered.size())) mines.insert(k.covered.begin(), k.covered.end());
    }
    for (const Constraint& a : constraints)
      for (const Constraint& b : constraints) {
        if (!std::includes(b.covered.begin(), b.covered.end(), a.covered.begin(), a.covered.end()))
          continue;
        std::set<Square> rest;
        std::set_difference(b.covered.begin(), b.covered.end(), a.covered.begin(),
                            a.covered.end(), std::inserter(rest, rest.begin()));
        if (rest.empty()) continue;
        if (b.mines == a.mines) safe.insert(rest.begin(), rest.end());
        if (b.mines - a.mines == int(rest.size())) mines.insert(rest.begin(), rest.end());
      }
    // The whole board: every mine marked, or every covered square a mine.
    std::set<Square> all;
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c)
        if (At(c, r) == kCovered) all.insert({c, r});
    if (marked == kMines) safe.insert(all.begin(), all.end());
    if (covered == kMines - marked) mines.insert(all.begin(), all.end());
  }

  // The covered square least likely to hold a mine, by a rough count.
  Square Guess() const {
    int marked = 0, covered = 0;
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c) {
        marked += At(c, r) == kMarked;
        covered += At(c, r) == kCovered;
      }
    double best = 2;
    Square pick{0, 0};
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c) {
        if (At(c, r) != kCovered) continue;
        double risk = double(kMines - marked) / std::max(covered, 1);
        for (Square n : Neighbours({c, r})) {
          int v = At(n.col, n.row);
          if (v < 1) continue;
          int left = v, open = 0;
          for (Square m : Neighbours(n)) {
            left -= At(m.col, m.row) == kMarked;
            open += At(m.col, m.row) == kCovered;
          }
          risk = std::max(risk, double(left) / std::max(open, 1));
        }
        bool corner = (c == 0 || c == kWidth - 1) && (r == 0 || r == kHeight - 1);
        if (corner) risk -= 0.01;  // a corner opens a region more often
        if (risk < best) {
          best = risk;
          pick = {c, r};
        }
      }
    return pick;
  }

  testsupport::AnsiScreen screen;

 private:
  DoorProcess& door_;
  size_t fed_ = 0;
  Square cursor_{0, 0};
};

// Plays the board on the screen to its end; true when it was won.
bool PlayBoard(AnsiCaller& caller) {
  for (int moves = 0; moves < 200; ++moves) {
    std::set<Square> safe, mines;
    caller.Deduce(safe, mines);
    bool anyCovered = false;
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c) anyCovered = anyCovered || caller.At(c, r) == kCovered;
    if (!anyCovered) return true;
    if (!mines.empty()) {
      Square s = *mines.begin();
      caller.Press(s, " ");
      EXPECT_TRUE(caller.Until([&] { return caller.At(s.col, s.row) == kMarked; }))
          << "no mark at " << s.col << "," << s.row << "\n" << testsupport::Visible(caller.screen.Row(kFirstRow + s.row));
      continue;
    }
    Square s = safe.empty() ? caller.Guess() : *safe.begin();
    caller.Press(s, "\r");
    if (!caller.Until([&] { return caller.At(s.col, s.row) != kCovered; })) {
      ADD_FAILURE() << "the square " << s.col << "," << s.row << " stayed covered";
      return false;
    }
    if (caller.Lost()) return false;
  }
  ADD_FAILURE() << "the board did not end";
  return false;
}

TEST(AnsiCall, APlainTerminalPlaysNoviceToAWinWithKeysAndQuits) {
  DoorProcess door("ansi-wins");
  door.Start(kCall);
  AnsiCaller caller(door);
  // No answer to the RIPscrip query: after its two attempts the door runs in text mode.
  ASSERT_TRUE(caller.Shows("Select A Skill Level:")) << testsupport::Visible(door.received());
  EXPECT_EQ(door.received().find("\x01|"), std::string::npos) << "no RIPscrip is sent";
  door.Send("N");

  bool won = false;
  for (int board = 1; board <= 40 && !won; ++board) {
    ASSERT_TRUE(caller.Until([&] { return caller.FreshBoard(); })) << "board " << board;
    if (board == 1) {
      EXPECT_TRUE(caller.screen.RowContains(0, "This game has impressive graphic capabilities"));
      EXPECT_FALSE(caller.screen.Contains("User:")) << "the status row stays on the sysop's screen";
    }
    caller.NewBoard();
    won = PlayBoard(caller);
    if (won) break;
    if (testing::Test::HasFailure()) return;
    // A mine went off: a new Novice grid.
    door.Send("N");
    ASSERT_TRUE(caller.Shows("Select A Skill Level:"));
    door.Send("N");
  }
  ASSERT_TRUE(won) << "forty grids lost in a row";

  ASSERT_TRUE(caller.Shows("Novice High Scores"));
  EXPECT_TRUE(caller.Shows("Ansi Caller")) << "the win's entry in the list";
  door.Send("x");
  ASSERT_TRUE(caller.Until([&] { return !caller.screen.Contains("Novice High Scores"); }));
  door.Send("Q");
  ASSERT_TRUE(caller.Shows("Exit the Game?"));
  door.Send("Y");
  ASSERT_TRUE(caller.Shows("Novice High Scores"));
  door.Send("x");
  EXPECT_EQ(door.Wait(), 0) << door.File("err");

  std::string scores = door.ScoreFile();
  EXPECT_EQ(scores.size(), 3981u);
  EXPECT_NE(scores.find("\x0b" "Ansi Caller"), std::string::npos) << "the win's entry";
}

}  // namespace

#else
TEST(AnsiCall, NeedsLibvterm) { GTEST_SKIP() << "libvterm was not found at configure time"; }
#endif
