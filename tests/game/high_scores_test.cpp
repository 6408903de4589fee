#include "game/high_scores.h"

#include <gtest/gtest.h>

#include "door/door.h"
#include "files/files_fixture.h"
#include "game/minefield.h"
#include "platform/keyboard_bios.h"
#include "support/door_fixture.h"
#include "support/screen.h"

namespace {

using files::Slot;

class HighScoresTest : public filestest::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    door::doorParams = door::DoorParams{};
    game::StartHighScores();
  }
  void OpenScores() {
    files::InitRecordFile(game::highScoreFile, game::kHighScoreFileName, game::kHighScoreLists);
    files::OpenRecordFile(game::highScoreFile);
  }
  game::HighScoreEntry Win(const char* name, int32_t seconds) {
    door::doorParams.userName = name;
    game::HighScoreEntry e;
    game::NewHighScoreEntry(e);
    e.seconds = seconds;
    return e;
  }
};

TEST_F(HighScoresTest, EntryIsStoredAsTheFileLaysItOut) {
  m.SetDosDate({1994, 5, 7});
  m.SetDosTime(21, 5, 0, 0);
  game::HighScoreEntry e = Win("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 0x01020304);
  Slot expected{};
  expected[1] = 25;
  std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  std::copy(name.begin(), name.end(), expected.begin() + 2);
  const uint8_t tail[] = {21, 5, 94, 5, 7, 0x04, 0x03, 0x02, 0x01};
  std::copy(std::begin(tail), std::end(tail), expected.begin() + 27);
  EXPECT_EQ(game::EncodeHighScore(e), expected);

  Slot negative = game::EncodeHighScore(Win("A", -2));
  EXPECT_EQ(negative[32], 0xFE);
  EXPECT_EQ(negative[35], 0xFF);
  EXPECT_EQ(game::DecodeHighScore(negative).seconds, -2);
}

TEST_F(HighScoresTest, DatesAndTimesForTheRow) {
  struct Case {
    uint8_t year, month, day, hour, minute;
    const char* date;
    const char* time;
  } cases[] = {
      {94, 5, 7, 21, 5, " 5-07-94", " 9:05 pm"},   {0, 1, 3, 0, 7, " 1-03-00", "12:07 am"},
      {99, 12, 31, 0, 30, "12-31-99", "12:30 am"}, {5, 10, 11, 12, 0, "10-11-05", "12:00 pm"},
      {5, 10, 11, 11, 59, "10-11-05", "11:59 am"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::FormatDate(c.year, c.month, c.day), c.date) << c.date;
    EXPECT_EQ(game::FormatTime(c.hour, c.minute), c.time) << c.time;
  }
}

TEST_F(HighScoresTest, HostStyleAppliesOnlyUnderTheHost) {
  struct Case {
    const char* name;
    bool hostResident, dayFirst, twentyFourHour;
    uint8_t year, month, day, hour, minute;
    const char* date;
    const char* time;
  } cases[] = {
      {"door mode ignores the host's style", false, true, true, 94, 5, 7, 21, 5, " 5-07-94",
       " 9:05 pm"},
      {"host, plain style", true, false, false, 94, 5, 7, 0, 30, " 5-07-94", "12:30 am"},
      {"host, day first", true, true, false, 94, 5, 7, 21, 5, " 7/05/94", " 9:05 pm"},
      {"host, day first, 2000", true, true, false, 0, 1, 3, 0, 7, " 3/01/00", "12:07 am"},
      {"host, 24-hour", true, false, true, 94, 5, 7, 21, 5, " 5-07-94", "21:05"},
      {"host, 24-hour after midnight", true, false, true, 0, 1, 3, 0, 30, " 1-03-00", " 0:30"},
      {"host, both", true, true, true, 99, 12, 31, 0, 7, "31/12/99", " 0:07"},
  };
  for (const Case& c : cases) {
    door::doorParams.hostResident = c.hostResident;
    game::hostDateStyle = {c.dayFirst, c.twentyFourHour};
    EXPECT_EQ(game::FormatDate(c.year, c.month, c.day), c.date) << c.name;
    EXPECT_EQ(game::FormatTime(c.hour, c.minute), c.time) << c.name;
  }
  // A short time is padded so that the seconds column stays in place.
  door::doorParams.hostResident = true;
  game::hostDateStyle = {true, true};
  m.SetDosDate({1994, 5, 7});
  m.SetDosTime(0, 30, 0, 0);
  EXPECT_EQ(game::HighScoreRow(game::EncodeHighScore(Win("Ann Example", 73))),
            "Ann Example                7/05/94,  0:30        73");
}

TEST_F(HighScoresTest, RowHoldsNameDateTimeAndSeconds) {
  struct Case {
    const char* name;
    int32_t seconds;
    const char* row;
  } cases[] = {
      {"Ann Example", 73, "Ann Example                5-07-94,  9:05 pm     73"},
      {"Ann Example", 12345, "Ann Example                5-07-94,  9:05 pm   12345"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 9999, "ABCDEFGHIJKLMNOPQRSTUVWXY  5-07-94,  9:05 pm   9999"},
  };
  m.SetDosDate({1994, 5, 7});
  m.SetDosTime(21, 5, 0, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(game::HighScoreRow(game::EncodeHighScore(Win(c.name, c.seconds))), c.row)
        << c.name << " " << c.seconds;
  }
  EXPECT_EQ(std::string(cases[0].row).size(), 51u);
}

TEST_F(HighScoresTest, NameLengthBeyondTheFieldShowsTheFieldOnly) {
  m.SetDosDate({1994, 5, 7});
  m.SetDosTime(21, 5, 0, 0);
  Slot slot = game::EncodeHighScore(Win("ABCDEFGHIJKLMNOPQRSTUVWXY", 8));
  slot[1] = 200;
  slot[27] = 21;  // the byte after the field stays the hour
  EXPECT_EQ(game::HighScoreRow(slot), "ABCDEFGHIJKLMNOPQRSTUVWXY  5-07-94,  9:05 pm      8");
  EXPECT_EQ(game::DecodeHighScore(slot).nameLength, 25);
}

TEST_F(HighScoresTest, EqualTimeRanksAfterTheStoredOne) {
  OpenScores();
  EXPECT_EQ(game::highScoreFile.path, "C:\\TOKMA.HSC");
  for (int32_t s : {35, 40, 52}) game::InsertHighScore(Win("Old", s), 1);
  EXPECT_EQ(game::InsertHighScore(Win("New", 40), 1), 3);
  Slot third;
  files::ReadSlot(game::highScoreFile, 1, 3, third);
  game::HighScoreEntry e = game::DecodeHighScore(third);
  EXPECT_EQ(std::string(e.name.data(), e.nameLength), "New");
  EXPECT_EQ(game::highScoreFile.lastInsertList, 1);
}

// The list on the local screen, noted the first time it waits for a key.
class HighScoreListTest : public testsupport::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    dir = filestest::MakeDrive();
    ASSERT_FALSE(dir.empty());
    platform::console::SetWindow(1, 1, 80, 24);
    game::StartHighScores();
    files::InitRecordFile(game::highScoreFile, game::kHighScoreFileName, game::kHighScoreLists);
    files::OpenRecordFile(game::highScoreFile);
    keyHook = m.HookVector(
        0x16,
        [this](platform::Regs& r) {
          if (rows.empty()) {
            for (int row = 1; row <= 25; ++row) {
              rows.push_back(testsupport::ScreenRow(row));
              attrs.push_back(testsupport::ScreenAttrs(row, 1, 80));
            }
            platform::keyboard::PushKey(platform::keyboard::KeyForChar(27));
          }
          m.Call(previous16, r);
        },
        &previous16);
  }
  void TearDown() override {
    keyHook.Undo();
    files::CloseRecordFile(game::highScoreFile);
    DoorTest::TearDown();
    filestest::RemoveDrive(dir);
  }
  std::string dir;
  platform::Registration keyHook;
  platform::FarPtr previous16;
  std::vector<std::string> rows, attrs;
};

TEST_F(HighScoreListTest, FirstIntermediateWinGoesFirstAndIsShownHighlighted) {
  m.SetDosDate({1994, 5, 7});
  m.SetDosTime(21, 5, 0, 0);
  door::doorParams.userName = "Ann Example";
  game::HighScoreEntry e;
  game::NewHighScoreEntry(e);
  e.seconds = 73;
  ASSERT_EQ(game::InsertHighScore(e, 2), 1);
  game::minefield.skillLevel = 2;
  game::ShowHighScores();
  ASSERT_EQ(rows.size(), 25u);
  // 55 columns wide (columns 12 to 66), 14 rows from row 5.
  EXPECT_NE(rows[4].find("Intermediate High Scores"), std::string::npos) << rows[4];
  const std::string heading = "Name" + std::string(43, ' ') + "Time";
  EXPECT_NE(rows[5].find("║ " + heading + " ║"), std::string::npos) << rows[5];
  EXPECT_NE(rows[7].find("║ Ann Example                5-07-94,  9:05 pm     73 ║"),
            std::string::npos)
      << rows[7];
  EXPECT_EQ(attrs[7].substr(13 * 2, 2), "71");  // column 14: the highlight colour
  EXPECT_EQ(rows[8].find("Ann"), std::string::npos);
}

}  // namespace
