// The rules on boards the tests lay themselves.
#include <set>
#include <utility>

#include "game/minefield_fixture.h"

namespace {

using namespace game;
using Strings = std::vector<std::string>;

// Mines along row 2 and in two bottom corners: rows 0 and 1 make one open corridor.
const Strings kCorridor = {
    "........",  //
    "........",  //
    "********",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "*......*",  //
};

class MinefieldTest : public testsupport::RulesTest {};

// The eight marks on row 2 and the two in the corners cover all ten mines and bring the counter to
// 0. The eleventh lands on a safe square, so the counter goes below zero, and the log must hold
// one ShowMinesLeft for each of the eleven moves.
TEST_F(MinefieldTest, ElevenMarksOnNoviceShowMinusOneAndDoNotWin) {
  Lay(Novice, kCorridor);
  for (int16_t c = 0; c < 8; ++c) Mark(c, 2);
  Mark(0, 7);
  Mark(7, 7);
  EXPECT_EQ(minefield.minesLeft, 0);
  Mark(3, 0);
  EXPECT_EQ(minefield.minesLeft, -1);
  EXPECT_FALSE(IsWon());
  EXPECT_EQ(TakeLog("ShowMinesLeft").size(), 11u);
}

// The digits here only stand for uncovered squares and are not true mine counts. Square (4, 4) is
// the single safe one still covered, so a counter at 0 is not enough to win. Its neighbours lie in
// rows 3 to 5 and the mines in rows 2 and 7, which is why it uncovers to 0.
TEST_F(MinefieldTest, AllMinesMarkedIsNotWonUntilTheLastSafeSquareIsUncovered) {
  Lay(Novice, {
                  "11111111",  //
                  "11111111",  //
                  "MMMMMMMM",  //
                  "11111111",  //
                  "1111.111",  //
                  "11111111",  //
                  "11111111",  //
                  "M111111M",  //
              });
  EXPECT_EQ(minefield.minesLeft, 0);
  EXPECT_FALSE(IsWon());
  Uncover(4, 4);
  EXPECT_EQ(minefield.cells[4][4], 0);
  EXPECT_TRUE(IsWon());
}

// Nine right marks and the wrong one at (6, 3) make ten, so the counter reads 0 while the mine at
// (7, 2) is unmarked. Winning therefore cannot be judged from the counter alone.
TEST_F(MinefieldTest, TenMarksWithOneWrongIsNotWon) {
  Lay(Novice, {
                  "11111111",  //
                  "11111111",  //
                  "MMMMMMM*",  //
                  "111111x1",  //
                  "11111111",  //
                  "11111111",  //
                  "11111111",  //
                  "M111111M",  //
              });
  EXPECT_EQ(minefield.minesLeft, 0);
  EXPECT_FALSE(IsWon());
}

TEST_F(MinefieldTest, EnterAndSpaceBothUnmark) {
  struct Case {
    const char* name;
    char square;
    uint8_t action;
    CellState after;
  } cases[] = {
      {"Enter on a mark", 'x', kUncover, Covered},
      {"Space on a mark", 'x', kMark, Covered},
      {"Enter on a marked mine", 'M', kUncover, CoveredMine},
      {"Space on a marked mine", 'M', kMark, CoveredMine},
  };
  for (const Case& k : cases) {
    Strings board = kCorridor;
    board[5][5] = k.square;
    // Strings are indexed row first, cells column first. Moving the mine keeps the total at ten,
    // so with one mark the counter starts at 9 in all four cases and must return to 10.
    if (k.square == 'M') board[2][0] = '.';  // the mine moves to (5, 5)
    Lay(Novice, board);
    TakeLog();
    Move(5, 5, k.action);
    EXPECT_EQ(minefield.cells[5][5], k.after) << k.name;
    EXPECT_EQ(minefield.minesLeft, 10) << k.name;
    EXPECT_EQ(minefield.markAction, kUncover) << k.name;
    // The cursor highlight is toggled off before the square is redrawn and on again after it,
    // hence the two MoveCursor 0,0 entries around DrawCell.
    EXPECT_EQ(TakeLog(), (Strings{"MoveCursor 0,0", "DrawCell 5,5,1", "MoveCursor 0,0",
                                  "ShowMinesLeft"}))
        << k.name;
  }
}

// A 2 at (1, 1) between two marked mines; the other eight mines lie far off.
const Strings kTwoBetweenMarks = {
    "M.M.....",  //
    ".2......",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "....****",  //
    "....****",  //
};

// Two marks match the 2, so the six unmarked neighbours open. Square (1, 0) touches both mines and
// shows 2, (0, 1) and (2, 1) touch one each, and the three squares of row 2 touch none and start a
// flood.
TEST_F(MinefieldTest, ClearAroundUncoversTheOtherNeighboursWhenTheMarksMatch) {
  Lay(Novice, kTwoBetweenMarks);
  Uncover(1, 1);
  Strings after = Board();
  EXPECT_EQ(after[0].substr(0, 3), "M2M");
  EXPECT_EQ(after[1].substr(0, 3), "121");
  EXPECT_EQ(after[2].substr(0, 3), "000");  // and the flood went on from there
  EXPECT_FALSE(minefield.gameOver);
}

// With only (0, 0) marked, one mark stands against a 2 and no neighbour may open. The caller is
// not in RIPscrip mode, so the beep arrives as BEL.
TEST_F(MinefieldTest, ClearAroundWithTooFewMarksBeepsAndChangesNothing) {
  Strings board = kTwoBetweenMarks;
  board[0][2] = '*';  // one mark short
  Lay(Novice, board);
  TakeLog();
  Uncover(1, 1);
  EXPECT_EQ(Board(), board);
  EXPECT_EQ(TakeLog(), (Strings{"MoveCursor 0,0", "BEL", "MoveCursor 0,0", "ShowMinesLeft"}));
}

TEST_F(MinefieldTest, MarkOnANumberBeepsAndTheNextMoveUncoversAgain) {
  Lay(Novice, kCorridor);
  Uncover(0, 1);  // shows 2
  // Switched on only now, so that the beep goes out as a RIPscrip sound and not as BEL. It must
  // appear between the two cursor toggles.
  RipCaller(1, 54);
  TakeLog();
  Mark(0, 1);
  EXPECT_EQ(minefield.cells[0][1], 2);
  EXPECT_EQ(minefield.minesLeft, 10);
  EXPECT_EQ(minefield.markAction, kUncover);
  EXPECT_EQ(TakeLog(), (Strings{"MoveCursor 0,0", "$BLIP$", "MoveCursor 0,0", "ShowMinesLeft"}));
}

// The order shows a depth-first walk: (3, 0) opens (2, 0), which opens (1, 0), then (0, 0), before
// any of them looks at its next neighbour. Row 1 is numbered and does not spread. Its end squares
// touch two mines and the others three, giving 23333332.
TEST_F(MinefieldTest, FloodVisitsNeighboursRowByRowAndStopsAtTheNumberedBorder) {
  Lay(Novice, kCorridor);
  Uncover(3, 0);
  EXPECT_EQ(TakeLog("DrawCell"),
            (Strings{"DrawCell 3,0,1", "DrawCell 2,0,1", "DrawCell 1,0,1", "DrawCell 0,0,1",
                     "DrawCell 0,1,1", "DrawCell 1,1,1", "DrawCell 2,1,1", "DrawCell 3,1,1",
                     "DrawCell 4,0,1", "DrawCell 5,0,1", "DrawCell 6,0,1", "DrawCell 7,0,1",
                     "DrawCell 6,1,1", "DrawCell 7,1,1", "DrawCell 5,1,1", "DrawCell 4,1,1"}));
  Strings expected = kCorridor;
  expected[0] = "00000000";
  expected[1] = "23333332";
  EXPECT_EQ(Board(), expected);
}

// The single mark matches the 1 but sits on a safe square. Neighbours open row by row: (1, 0) and
// (2, 0) show 1, then (0, 1) is a mine and ends the game, so (2, 1) and row 2 stay covered. The
// wrong mark turns into X and the remaining mines into #.
TEST_F(MinefieldTest, ClearAroundBesideAnUnmarkedMineExplodesAndStopsThere) {
  Lay(Novice, {
                  "x..*....",  //
                  "*1......",  //
                  "........",  //
                  "........",  //
                  "........",  //
                  "........",  //
                  "........",  //
                  "********",  //
              });
  Uncover(1, 1);
  EXPECT_TRUE(minefield.gameOver);
  EXPECT_EQ(Board(), (Strings{
                         "X11#....",  //
                         "!1......",  //
                         "........",  //
                         "........",  //
                         "........",  //
                         "........",  //
                         "........",  //
                         "########",  //
                     }));
}

// The mine is moved from (0, 2) to (0, 0), which keeps ten mines. Nothing relocates it when the
// first move hits it.
TEST_F(MinefieldTest, TheFirstMoveMayExplode) {
  Strings board = kCorridor;
  board[0][0] = '*';
  board[2][0] = '.';
  Lay(Novice, board);
  Uncover(0, 0);
  EXPECT_TRUE(minefield.gameOver);
  EXPECT_EQ(minefield.cells[0][0], Exploded);
}

TEST_F(MinefieldTest, AFinishedGridTakesNoMoves) {
  Lay(Novice, kCorridor);
  minefield.gameOver = true;
  Uncover(3, 0);
  Mark(0, 2);
  EXPECT_EQ(Board(), kCorridor);
  EXPECT_EQ(minefield.minesLeft, 10);
}

TEST_F(MinefieldTest, TheClockStartsWithTheFirstMove) {
  minefield.skillLevel = Novice;
  NewGame(false);
  EXPECT_FALSE(minefield.gameClock.running);
  m.clock.Advance(30 * platform::kUsPerSecond);
  EXPECT_EQ(minefield.gameClock.Elapsed(), 0);
  // Lay a known board in place of the random one.
  Lay(Novice, kCorridor);
  // Marking counts as a first move just as uncovering does. The 30 seconds that passed before it
  // are not counted.
  Mark(0, 2);
  EXPECT_TRUE(minefield.gameClock.running);
  m.clock.Advance(7 * platform::kUsPerSecond);
  EXPECT_EQ(minefield.gameClock.Elapsed(), 7);
  Mark(1, 2);  // later moves leave it running
  m.clock.Advance(3 * platform::kUsPerSecond);
  EXPECT_EQ(minefield.gameClock.Elapsed(), 10);
}

TEST_F(MinefieldTest, NewGameSetsUpTheLevelAndDrawsIt) {
  // Game over, cursor column and look are given leftover values, so the checks below prove that
  // NewGame resets them.
  minefield.skillLevel = Expert;
  minefield.gameOver = true;
  minefield.cursorX = 5;
  presentation.currentLook = 3;
  NewGame(false);
  const Minefield& mf = minefield;
  EXPECT_EQ(mf.width, 32);
  EXPECT_EQ(mf.height, 16);
  EXPECT_EQ(mf.mineCount, 99);
  EXPECT_EQ(mf.minesLeft, 99);
  EXPECT_EQ(presentation.cellWidth, 14);
  EXPECT_EQ(presentation.cellHeight, 12);
  EXPECT_EQ(presentation.boardMargin, 15);
  EXPECT_EQ(presentation.currentLook, kNoLook);
  EXPECT_FALSE(mf.gameOver);
  EXPECT_TRUE(mf.keyboardCursor);  // local, no mouse
  EXPECT_EQ(mf.cursorX, 0);
  EXPECT_EQ(TakeLog(), (Strings{"DrawScreen", "ShowGameState 1"}));
}

TEST_F(MinefieldTest, PlaceMinesDrawsTheColumnFirstAndRedrawsOnATakenSquare) {
  for (uint8_t level : {Novice, Intermediate, Expert}) {
    // Every square starts uncovered, so PlaceMines has to cover the safe ones itself for the check
    // below to pass.
    Lay(level, Strings(SkillPresetOf(level).height,
                       std::string(SkillPresetOf(level).width, '1')));
    // The mines the generator's numbers must give, drawing column then row and trying
    // again on a square that already holds one.
    door::SeedRandom(12345);
    // The set ignores a square drawn twice and the loop draws another pair, which is the same
    // retry PlaceMines must make. Seeding again before PlaceMines replays the same numbers, so
    // swapped draws or an extra one would lay different mines.
    std::set<std::pair<int, int>> expected;
    while (expected.size() < minefield.mineCount) {
      int c = door::Random(minefield.width);
      int r = door::Random(minefield.height);
      expected.insert({c, r});
    }
    door::SeedRandom(12345);
    PlaceMines();
    std::set<std::pair<int, int>> laid;
    for (int c = 0; c < minefield.width; ++c) {
      for (int r = 0; r < minefield.height; ++r) {
        CellState s = minefield.cells[c][r];
        if (s == CoveredMine) laid.insert({c, r});
        else EXPECT_EQ(s, Covered) << "level " << int(level) << " at " << c << "," << r;
      }
    }
    EXPECT_EQ(laid, expected) << "level " << int(level);
    EXPECT_EQ(minefield.minesLeft, minefield.mineCount) << "level " << int(level);
  }
}

}  // namespace
