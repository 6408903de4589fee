/*
 * Checks the high-score code on three levels: how an entry is encoded, decoded and formatted, how
 * the list looks on the local screen and in RIPscrip, and what is said when the file cannot be
 * read. An entry takes its name from the door parameters and its date and time from the DOS clock,
 * is encoded into a slot, goes into the record file and is read back or shown. The door
 * parameters, the host's date style and the record file are globals shared by the tests, so the
 * fixtures set them up again. StartHighScores, InitRecordFile and OpenRecordFile run in that order
 * before a list is used.
 */
#include "game/high_scores.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "comm/console_hooks.h"
#include "door/call_log.h"
#include "door/door.h"
#include "files/files_fixture.h"
#include "game/minefield.h"
#include "platform/bios/keyboard_bios.h"
#include "support/door_fixture.h"
#include "support/rip_decoder.h"
#include "support/screen.h"

namespace {

using files::Slot;

class HighScoresTest : public filestest::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    // The parameters outlive a test: one below ends with hostResident set, which would change the
    // dates and times another test expects.
    door::doorParams = door::DoorParams{};
    game::StartHighScores();
  }
  // Separate from SetUp because only the ranking test needs the file; the encoding and formatting
  // tests work on slots in memory.
  void OpenScores() {
    files::InitRecordFile(game::highScoreFile, game::kHighScoreFileName, game::kHighScoreLists);
    files::OpenRecordFile(game::highScoreFile);
  }
  // NewHighScoreEntry picks up the name from doorParams and the stamp from the DOS clock, so a
  // test that checks the date or time must set the clock before calling this. The user name stays
  // changed afterwards.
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
  // Byte 0 stays 0 and byte 1 is the name's length. The name fills bytes 2 to 26, so the 30
  // letters given are cut to 25. Bytes 27 to 31 are hour, minute, year less 1900, month and day;
  // bytes 32 to 35 are the seconds, lowest byte first, so 0x01020304 is stored as 04 03 02 01.
  Slot expected{};
  expected[1] = 25;
  std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  std::copy(name.begin(), name.end(), expected.begin() + 2);
  const uint8_t tail[] = {21, 5, 94, 5, 7, 0x04, 0x03, 0x02, 0x01};
  std::copy(std::begin(tail), std::end(tail), expected.begin() + 27);
  EXPECT_EQ(game::EncodeHighScore(e), expected);

  // -2 is FE FF FF FF in the slot, so byte 32 is the low byte and byte 35 carries the sign.
  // Decoding has to give the sign back.
  Slot negative = game::EncodeHighScore(Win("A", -2));
  EXPECT_EQ(negative[32], 0xFE);
  EXPECT_EQ(negative[35], 0xFF);
  EXPECT_EQ(game::DecodeHighScore(negative).seconds, -2);
}

TEST_F(HighScoresTest, DatesAndTimesForTheRow) {
  // The edges of the 12-hour clock: hour 0 is shown as 12 am and hour 12 as 12 pm. Months below 10
  // get a leading blank but days a zero, and years 0 and 5 become 00 and 05.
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
    // The style is set for the door-mode case too, with both options on; its plain result shows
    // that hostResident alone decides whether the style counts.
    game::hostDateStyle = {c.dayFirst, c.twentyFourHour};
    EXPECT_EQ(game::FormatDate(c.year, c.month, c.day), c.date) << c.name;
    EXPECT_EQ(game::FormatTime(c.hour, c.minute), c.time) << c.name;
  }
  // A short time is padded so that the seconds column stays in place.
  door::doorParams.hostResident = true;
  game::hostDateStyle = {true, true};
  m.SetDosDate({1994, 5, 7});
  m.SetDosTime(0, 30, 0, 0);
  // " 0:30" is three characters shorter than " 9:05 pm". Three blanks make up for that, then come
  // the usual three blanks and the seconds in four places, so 73 ends in the same column as ever.
  EXPECT_EQ(game::HighScoreRow(game::EncodeHighScore(Win("Ann Example", 73))),
            "Ann Example                7/05/94,  0:30        73");
}

TEST_F(HighScoresTest, RowHoldsNameDateTimeAndSeconds) {
  // The seconds are right-aligned in four places, so 9999 still fits. A fifth digit is not cut:
  // 12345 makes the row one character longer.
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
  // 25 for the name, 1 blank, 8 for the date, 2 for the comma and blank, 8 for the time, 3 blanks
  // and 4 for the seconds make 51.
  EXPECT_EQ(std::string(cases[0].row).size(), 51u);
}

TEST_F(HighScoresTest, NameLengthBeyondTheFieldShowsTheFieldOnly) {
  m.SetDosDate({1994, 5, 7});
  m.SetDosTime(21, 5, 0, 0);
  Slot slot = game::EncodeHighScore(Win("ABCDEFGHIJKLMNOPQRSTUVWXY", 8));
  // A length of 200 claims more than the 25 bytes of the field. Taken at its word, it would pull
  // the time, the date and whatever follows into the name; both the row and the decoder must stop
  // at 25.
  slot[1] = 200;
  slot[27] = 21;  // the byte after the field stays the hour
  EXPECT_EQ(game::HighScoreRow(slot), "ABCDEFGHIJKLMNOPQRSTUVWXY  5-07-94,  9:05 pm      8");
  EXPECT_EQ(game::DecodeHighScore(slot).nameLength, 25);
}

TEST_F(HighScoresTest, EqualTimeRanksAfterTheStoredOne) {
  OpenScores();
  EXPECT_EQ(game::highScoreFile.path, "C:\\TOKMA.HSC");
  // The stored times are 35, 40 and 52. The new 40 goes behind the old 40, so it gets place 3,
  // counted from 1, and 52 moves to place 4.
  for (int32_t s : {35, 40, 52}) game::InsertHighScore(Win("Old", s), 1);
  EXPECT_EQ(game::InsertHighScore(Win("New", 40), 1), 3);
  // Reading the slot back shows that the place returned is also the place written.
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
    // Interrupt 16h is the BIOS keyboard service, so its first call comes while the list is still
    // open. The handler copies all 25 rows then and pushes Esc, which lets the show call return
    // without anyone typing. Once rows is filled, later calls only pass through.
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
          // The earlier handler still does the real work, and now finds the Esc in the buffer.
          m.Call(previous16, r);
        },
        &previous16);
  }
  void TearDown() override {
    // The handler captures this fixture, so it is taken off before anything it uses is torn down.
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
  // ShowHighScores is given no list number and goes by the skill level, which must therefore match
  // the list 2 used for the insertion.
  game::minefield.skillLevel = 2;
  game::ShowHighScores();
  ASSERT_EQ(rows.size(), 25u);
  // 55 columns wide (columns 12 to 66), 14 rows from row 5.
  EXPECT_NE(rows[4].find("Intermediate High Scores"), std::string::npos) << rows[4];
  const std::string heading = "Name" + std::string(43, ' ') + "Time";
  EXPECT_NE(rows[5].find("║ " + heading + " ║"), std::string::npos) << rows[5];
  // The window's top edge is row 5, the heading row 6 and the rule row 7, so the first entry is in
  // row 8, index 7.
  EXPECT_NE(rows[7].find("║ Ann Example                5-07-94,  9:05 pm     73 ║"),
            std::string::npos)
      << rows[7];
  EXPECT_EQ(attrs[7].substr(13 * 2, 2), "71");  // column 14: the highlight colour
  EXPECT_EQ(rows[8].find("Ann"), std::string::npos);
}

// A row of the window (columns 12 to 66, 55 wide) with a row text of 7 May 1994, 21:05.
std::string ListLine(std::string name, const std::string& seconds) {
  name.resize(25, ' ');
  // The caller passes the seconds already padded to four places. Blank plus row is then 52
  // characters and the resize adds the closing blank; with five digits the text fills all 53 cells
  // and no blank is left before the frame.
  std::string inside = " " + name + "  5-07-94,  9:05 pm   " + seconds;
  inside.resize(53, ' ');
  return "║" + inside + "║";
}

// The frame glyphs take several bytes in UTF-8, so the fill constructor of std::string, which
// repeats a single char, cannot build these runs.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(HighScoreListTest, TenEntriesWithFiveDigitTimesKeepTheirPlaces) {
  m.SetDosDate({1994, 5, 7});
  m.SetDosTime(21, 5, 0, 0);
  const int32_t times[] = {35, 40, 52, 61, 77, 80, 93, 120, 99999, 12345};  // 12345 ninth
  for (int i = 0; i < 10; ++i) {
    door::doorParams.userName = std::string("Caller ") + char('A' + i);
    game::HighScoreEntry e;
    game::NewHighScoreEntry(e);
    e.seconds = times[i];
    game::InsertHighScore(e, 1);
  }
  game::minefield.skillLevel = 1;
  game::ShowHighScores();
  ASSERT_EQ(rows.size(), 25u);
  const std::string heading = "Name" + std::string(43, ' ') + "Time";
  const std::vector<std::string> window = {
      "╔" + Repeat("═", 16) + " Novice High Scores " + Repeat("═", 17) + "╗",
      "║ " + heading + " ║",
      "╟" + Repeat("─", 53) + "╢",
      ListLine("Caller A", "  35"),
      ListLine("Caller B", "  40"),
      ListLine("Caller C", "  52"),
      ListLine("Caller D", "  61"),
      ListLine("Caller E", "  77"),
      ListLine("Caller F", "  80"),
      ListLine("Caller G", "  93"),
      ListLine("Caller H", " 120"),
      ListLine("Caller J", "12345"),
      ListLine("Caller I", "99999"),
      "╚" + Repeat("═", 53) + "╝",
  };
  std::string expected, shown;
  // One row above and one below the window are compared as well, so that a list drawn too high,
  // too low or too long shows up. Each window row is 11 + 55 + 14 = 80 columns.
  for (int row = 4; row <= 19; ++row) {
    shown += rows[size_t(row - 1)] + "\n";
    if (row >= 5 && row <= 18)
      expected += std::string(11, ' ') + window[size_t(row - 5)] + std::string(14, ' ') + "\n";
    else
      expected += std::string(80, ' ') + "\n";
  }
  EXPECT_EQ(shown, expected);
  // The inserted five-digit row is highlighted to its last cell; the frame keeps its colours.
  EXPECT_EQ(attrs[15].substr(12 * 2, 54 * 2), Repeat("71", 53) + "7F");
}

TEST_F(HighScoreListTest, ControlCharactersInStoredNamesAreSpacesOnBothScreens) {
  // Each control byte becomes exactly one blank, so the stored and shown texts are equally long
  // and the columns after the name stay put. The strings are std::string because a NUL would end a
  // plain literal. The last case holds bytes 7 to 31, which are 25 and fill the field.
  struct Case {
    const char* name;
    std::string stored, shown;
  } cases[] = {
      {"carriage return", "Ann\rBob", "Ann Bob"},
      {"line feed", "Ann\nBob", "Ann Bob"},
      {"backspaces", "Ann\b\bBob", "Ann  Bob"},
      {"bell", "\aAnn", " Ann"},
      {"escape sequence", "\x1B[2JAnn", " [2JAnn"},
      {"NUL and tab", std::string("Ann\0\tBob", 8), "Ann  Bob"},
      {"a full field", "Bartholomew\x01Montgomery-", "Bartholomew Montgomery-"},
      {"every byte below 32", std::string("\x1F\x1E\x1D\x1C\x1B\x1A\x19\x18\x17\x16\x15\x14"
                                          "\x13\x12\x11\x10\x0F\x0E\x0D\x0C\x0B\x0A\x09\x08\x07",
                                          25),
       std::string(25, ' ')},
  };
  m.SetDosDate({1994, 5, 7});
  m.SetDosTime(21, 5, 0, 0);
  uint8_t position = 0;
  for (const Case& c : cases) {
    door::doorParams.userName = "x";
    game::HighScoreEntry e;
    game::NewHighScoreEntry(e);
    e.nameLength = uint8_t(c.stored.size());  // as another program might have stored it
    std::copy(c.stored.begin(), c.stored.end(), e.name.begin());
    e.seconds = 10 + position;
    // Written straight to its slot, without ranking. The seconds use the position before it is
    // raised, so case 0 has 10 seconds in slot 1, case 1 has 11 in slot 2, and the list is in
    // order as it stands.
    files::WriteSlot(game::highScoreFile, 1, ++position, game::EncodeHighScore(e));
  }
  // With RIPscrip on, the one show call below yields both the local window and the caller's
  // commands, so the two can be compared row by row.
  door::doorParams.ripMode = true;
  game::ShowHighScoresFor(1);
  ASSERT_EQ(rows.size(), 25u);
  std::vector<std::string> ripRows;
  for (const testsupport::RipCommand& command : testsupport::DecodeRip(ripOut))
    if (command.name == "RIP_TEXT_XY") ripRows.push_back(command.text);
  // The extra text is the heading, which comes first; that is why case i is found at ripRows[i +
  // 1].
  ASSERT_EQ(ripRows.size(), std::size(cases) + 1) << testsupport::DescribeRip(ripOut);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string seconds = "  " + std::to_string(10 + i);
    std::string row = c.shown;
    row.resize(25, ' ');
    row += "  5-07-94,  9:05 pm   " + seconds;
    EXPECT_EQ(rows[7 + i], std::string(11, ' ') + ListLine(c.shown, seconds) +
                               std::string(14, ' '))
        << "case=" << c.name;
    EXPECT_EQ(ripRows[i + 1], row) << "case=" << c.name;
    EXPECT_EQ(row.size(), 51u) << "case=" << c.name;
  }
  // Nothing moved the cursor out of its row: the rows below the list are empty.
  EXPECT_EQ(rows[7 + std::size(cases)], std::string(11, ' ') + "║" + std::string(53, ' ') + "║" +
                                            std::string(14, ' '));
}

}  // namespace

namespace {

// The high-score file fails in the middle of a call (a read that finds fewer bytes than
// the file should hold): the local caller, an ANSI caller who sees a copy of the local
// screen, and a RIPscrip caller, who sees the door's dialogs. No caller ever gets the
// sysop's paths; standard error and the call log get the line with both paths.
class ScoreFileFailureTest : public testsupport::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    dir = filestest::MakeDrive();
    ASSERT_FALSE(dir.empty());
    log = dir + "/calls.log";
    // The setting names the log file, so it has to be in the environment before the call log is
    // started.
    setenv(door::kLogSetting, log.c_str(), 1);
    door::StartCallLog();
    game::StartHighScores();
    files::InitRecordFile(game::highScoreFile, game::kHighScoreFileName, game::kHighScoreLists);
    files::OpenRecordFile(game::highScoreFile);
  }
  void TearDown() override {
    unsetenv(door::kLogSetting);
    files::SetLineRoute(nullptr);
    comm::RemoveConsoleHooks();
    DoorTest::TearDown();
    filestest::RemoveDrive(dir);
  }
  std::string dir, log;
};

TEST_F(ScoreFileFailureTest, CallerIsToldWithoutThePathsTheSysopGetsThem) {
  struct Case {
    const char* name;
    bool remote, rip;
    // The ANSI caller sees a copy of this screen, so even here the line has only the bare file
    // name, followed by the explanation. The other two cases keep the DOS path because this screen
    // is not copied to a caller.
    std::string screen;  // the local screen's first rows
  } cases[] = {
      {"local", false, false, "READ Error 100 on file C:\\TOKMA.HSC\n"},
      {"ANSI caller", true, false,
       "READ Error 100 on file TOKMA.HSC\n"
       "Something went wrong with the high scores. The sysop has been told.\n"},
      {"RIPscrip caller", true, true, "READ Error 100 on file C:\\TOKMA.HSC\n"},
  };
  const std::string sysopLine = "READ Error 100 on file C:\\TOKMA.HSC (" + dir + "/TOKMA.HSC)";
  for (const Case& c : cases) {
    door::doorParams.remote = false;
    door::doorParams.ripMode = c.rip;
    if (c.remote) {
      ConnectCaller();
      // The hooks are what copies console output to the caller. A RIPscrip caller gets dialogs
      // instead, so they stay off in that case.
      if (!c.rip) comm::InstallConsoleHooks();
    }
    platform::console::ClrScr();
    testsupport::scriptedCaller().fromDoor.clear();
    ripOut.clear();
    std::filesystem::remove(log);
    filestest::DosSpy spy;
    // Function 3Fh is the DOS read. Carry clear with AX 0 reports a read that succeeded but
    // delivered no bytes, which the record file turns into error 100. Other functions are not
    // answered here.
    spy.answer = [](platform::Regs& r) {
      if (r.ah() != 0x3F) return false;
      r.carry = false;
      r.ax = 0;  // nothing there
      return true;
    };
    spy.Install();
    testing::internal::CaptureStderr();
    // The failed read ends the program from inside the insertion; m.Run catches that and returns
    // the exit code, so the test goes on. An empty entry will do, since the insertion fails before
    // it matters.
    int code = m.Run([&] { game::InsertHighScore(game::HighScoreEntry{}, 1); });
    std::string err = testing::internal::GetCapturedStderr();
    // The real reads and the plain console come back before the checks, so that nothing done from
    // here on fails by design or is copied to the caller.
    spy.answer = nullptr;
    comm::RemoveConsoleHooks();

    EXPECT_EQ(code, 2) << c.name;
    EXPECT_EQ(testsupport::ScreenText().substr(0, c.screen.size()), c.screen) << c.name;
    EXPECT_EQ(err, sysopLine + "\n") << c.name;
    std::ifstream in(log);
    std::string logged(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(logged.find("]: high-score file: " + sysopLine + "\n"), std::string::npos)
        << c.name << "\n" << logged;
    const std::string& caller = testsupport::scriptedCaller().fromDoor;
    // The host directory must be in neither stream, whichever kind of caller it is; only standard
    // error and the log may contain it.
    EXPECT_EQ(caller.find(dir), std::string::npos) << c.name;
    EXPECT_EQ(ripOut.find(dir), std::string::npos) << c.name;
    if (c.remote && !c.rip) {
      EXPECT_NE(caller.find("READ Error 100 on file TOKMA.HSC"), std::string::npos) << c.name;
      EXPECT_NE(caller.find(game::kScoreFileTrouble), std::string::npos) << c.name;
    }
    if (c.rip) {
      EXPECT_NE(ripOut.find("READ Error 100 on file TOKMA.HSC"), std::string::npos) << ripOut;
      EXPECT_NE(ripOut.find(game::kScoreFileTrouble), std::string::npos) << ripOut;
      // The error must reach this caller as dialog text only, not also as a plain console line
      // among the drawing commands.
      EXPECT_EQ(caller.find("READ Error"), std::string::npos) << c.name;
    }
    comm::SetBackEnd(comm::InternalUart, nullptr);
  }
}

}  // namespace
