#include "game/high_scores.h"

#include <gtest/gtest.h>

#include "door/door.h"
#include "files/files_fixture.h"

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
      {94, 5, 7, 21, 5, " 5-07-94", " 9:05 pm"},
      {0, 1, 3, 0, 7, " 1-03-00", "12:07 am"},
      {99, 12, 31, 0, 30, "12-31-99", "12:30 am"},
      {5, 10, 11, 12, 0, "10-11-05", "12:00 pm"},
      {5, 10, 11, 11, 59, "10-11-05", "11:59 am"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::FormatDate(c.year, c.month, c.day), c.date) << c.date;
    EXPECT_EQ(game::FormatTime(c.hour, c.minute), c.time) << c.time;
  }
}

TEST_F(HighScoresTest, RowHoldsNameDateTimeAndSeconds) {
  struct Case {
    const char* name;
    int32_t seconds;
    const char* row;
  } cases[] = {
      {"Ann Example", 73,
       "Ann Example                5-07-94,  9:05 pm     73"},
      {"Ann Example", 12345,
       "Ann Example                5-07-94,  9:05 pm   12345"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 9999,
       "ABCDEFGHIJKLMNOPQRSTUVWXY  5-07-94,  9:05 pm   9999"},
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

}  // namespace
