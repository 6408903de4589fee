/*
 * Drives the ranked-list display through its two forms, the framed text window and the RIPscrip
 * dialog. Each test writes slots to a record file on a temporary drive, then calls Show, which
 * hooks the keyboard interrupt, runs the blocking display and unhooks again. The hook copies the
 * screen at the first keyboard poll and queues one key, which lets the display return. Checks on
 * the open window therefore read the copied rows, while checks on the restored screen read the
 * live one after Show. Each Show replaces the copy of the one before.
 */
#include "files_display/ranked_list.h"

#include <gtest/gtest.h>

#include "door/door.h"
#include "files/files_fixture.h"
#include "platform/bios/keyboard_bios.h"
#include "support/door_fixture.h"
#include "support/rip_decoder.h"
#include "support/screen.h"

namespace {

namespace console = platform::console;
namespace kb = platform::keyboard;
using files::Slot;
using testsupport::ScreenAttrs;
using testsupport::ScreenRow;

// Slots of the test lists: byte 0 used, byte 1 a time, the rest a name (ASCIIZ).
Slot Entry(uint8_t seconds, const char* name = "Entry") {
  // Zero-filling leaves the name terminated, since the loop below copies no NUL. Byte 0 stays 0
  // here as well.
  Slot s{};
  s[1] = seconds;
  for (size_t i = 0; name[i] && i < 100; ++i) s[2 + i] = uint8_t(name[i]);
  return s;
}
// The line shown for a slot: the name up to its NUL, a space and the time in decimal, so Entry(11,
// "Ann") gives "Ann 11".
std::string Format(const Slot& s) {
  return std::string(reinterpret_cast<const char*>(&s[2])) + " " + std::to_string(s[1]);
}

const std::string kHeading = "Name        Time";  // 16 characters: a window 20 wide

class RankedListTest : public testsupport::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    dir = filestest::MakeDrive();
    ASSERT_FALSE(dir.empty());
    console::SetWindow(1, 1, 80, 24);  // the door's usual window above the status row
    files::InitRecordFile(list, "LIST.DAT", 3);
    files::OpenRecordFile(list);
  }
  void TearDown() override {
    // The hook's lambda holds this fixture's pointer, so it must be gone before the fixture is.
    // The file is closed before its drive is removed.
    keyHook.Undo();
    files::CloseRecordFile(list);
    DoorTest::TearDown();
    filestest::RemoveDrive(dir);
  }

  // The first time the display polls the keyboard the screen is noted and the key
  // goes in.
  void PressWhenWaiting(uint8_t key) {
    snapshot.clear();
    attrs.clear();
    keyHook = m.HookVector(
        0x16,
        [this, key](platform::Regs& r) {
          // An empty snapshot marks the first poll. Without this test each poll would queue
          // another key, and the copy could be overwritten by a later screen.
          if (snapshot.empty()) {
            for (int row = 1; row <= 25; ++row) {
              snapshot.push_back(ScreenRow(row));
              attrs.push_back(ScreenAttrs(row, 1, 80));
            }
            kb::PushKey(kb::KeyForChar(key));
          }
          // Every poll, the first included, goes on to the previous handler, which then finds the
          // queued key.
          m.Call(previous16, r);
        },
        &previous16);
  }
  void Show(uint8_t listNumber, uint8_t key = 'x', const std::string& heading = kHeading) {
    PressWhenWaiting(key);
    files::ShowRankedList(list, listNumber, "Best", heading, Format);
    keyHook.Undo();
  }
  // Some cells of a noted row, from a 1-based column.
  std::string Shown(int row, int column, size_t cells) {
    std::string text = snapshot.at(row - 1);
    // The rows are UTF-8; count cells, not bytes.
    std::string out;
    int cell = 1;
    for (size_t i = 0; i < text.size();) {
      // The lead byte gives the length of a character: "║" starts with E2h, so it takes 3 bytes
      // but counts as one cell.
      size_t len = (uint8_t(text[i]) < 0x80)   ? 1
                   : (uint8_t(text[i]) < 0xE0) ? 2
                   : (uint8_t(text[i]) < 0xF0) ? 3
                                               : 4;
      if (cell >= column && cell < column + int(cells)) out += text.substr(i, len);
      i += len;
      ++cell;
    }
    return out;
  }

  std::string dir;
  files::RecordFile list;
  platform::Registration keyHook;
  platform::FarPtr previous16;
  std::vector<std::string> snapshot;  // rows 1 to 25 while the list waits for a key
  std::vector<std::string> attrs;
};

// Needed for the frame characters, which are several bytes in UTF-8, so std::string(n, c) cannot
// repeat them.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(RankedListTest, LocalWindowListsUsedSlotsOneUnderAnotherAndPutsTheScreenBack) {
  files::WriteSlot(list, 1, 1, Entry(11, "Ann"));
  files::WriteSlot(list, 1, 2, Entry(12, "Bob"));
  files::WriteSlot(list, 1, 5, Entry(15, "Cy"));
  // A filled screen makes the later comparison meaningful: a window left behind or a region not
  // put back would show.
  testsupport::FillScreenPattern();
  std::string before = testsupport::ScreenText();
  Show(1);
  ASSERT_EQ(snapshot.size(), 25u);
  // 20 wide and 14 high, centred over rows 1 to 24: columns 30 to 49, rows 5 to 18.
  EXPECT_NE(Shown(5, 30, 20).find("Best"), std::string::npos) << snapshot[4];
  EXPECT_EQ(Shown(6, 30, 20), "║ Name        Time ║");
  EXPECT_EQ(Shown(7, 30, 20), "╟" + Repeat("─", 18) + "╢");
  EXPECT_EQ(Shown(8, 30, 20), "║ Ann 11           ║");
  EXPECT_EQ(Shown(9, 30, 20), "║ Bob 12           ║");
  // Slots 3 and 4 are unused, so slot 5 follows slot 2 without a gap.
  EXPECT_EQ(Shown(10, 30, 20), "║ Cy 15            ║");
  EXPECT_EQ(Shown(11, 30, 20), "║                  ║");
  EXPECT_EQ(Shown(18, 30, 20), "╚" + Repeat("═", 18) + "╝");
  EXPECT_EQ(attrs[7].substr(30 * 2, 4), "7070");  // black on light grey
  EXPECT_EQ(testsupport::ScreenText(), before);
  EXPECT_TRUE(ripOut.empty());
}

TEST_F(RankedListTest, LinesAsWideAsTheInsideOrWiderStayOnTheirOwnRow) {
  // The inside is 18 columns: a space and a line of 17 characters fill it.
  files::WriteSlot(list, 1, 1, Entry(12, "Fills the line"));
  files::WriteSlot(list, 1, 2, Entry(13, "Far too long to fit"));
  files::WriteSlot(list, 1, 3, Entry(15, "Cy"));
  // Slot 10 is the fourth used one, so it appears on row 11, directly under the others. A full
  // line that wrapped would push it lower.
  files::WriteSlot(list, 1, 10, Entry(99, "At the bottom!"));
  Show(1);
  ASSERT_EQ(snapshot.size(), 25u);
  EXPECT_EQ(Shown(6, 30, 20), "║ Name        Time ║");
  EXPECT_EQ(Shown(8, 30, 20), "║ Fills the line 12║");
  EXPECT_EQ(Shown(9, 30, 20), "║ Far too long to f║");  // cut at the frame
  EXPECT_EQ(Shown(10, 30, 20), "║ Cy 15            ║");
  EXPECT_EQ(Shown(11, 30, 20), "║ At the bottom! 99║");
  for (int row = 12; row <= 17; ++row)
    EXPECT_EQ(Shown(row, 30, 20), "║" + std::string(18, ' ') + "║") << "row " << row;
}

TEST_F(RankedListTest, LastInsertIsHighlightedInItsOwnListOnly) {
  for (uint8_t p = 1; p <= 5; ++p) files::WriteSlot(list, 2, p, Entry(uint8_t(p * 10)));
  // The same position as the insert below but in another list, so a display that compared
  // positions alone would highlight it.
  files::WriteSlot(list, 1, 4, Entry(4));
  // 35 goes between 30 and 40 in 10, 20, 30, 40, 50, hence position 4, shown on row 8 + 3 = 11.
  EXPECT_EQ(files::InsertRanked(list, Entry(35), 2,
                                [](const Slot& a, const Slot& b) { return a[1] < b[1]; }),
            4);
  // Two hex digits per cell, so this is column 33, inside the line's text. It reads attrs when
  // called and so follows the latest Show.
  auto lineAttr = [&](int row) { return attrs[row - 1].substr(32 * 2, 2); };
  Show(2);
  EXPECT_EQ(Shown(11, 30, 20), "║ Entry 35         ║");
  for (int row = 8; row <= 13; ++row) {
    EXPECT_EQ(lineAttr(row), row == 11 ? "71" : "70") << "row " << row;
  }
  Show(1);
  EXPECT_EQ(Shown(8, 30, 20), "║ Entry 4          ║");
  EXPECT_EQ(lineAttr(8), "70");
}

TEST_F(RankedListTest, EmptyListShowsTheHeadingAndStillWaits) {
  Show(3);
  ASSERT_EQ(snapshot.size(), 25u);
  EXPECT_EQ(Shown(6, 30, 20), "║ Name        Time ║");
  for (int row = 8; row <= 17; ++row)
    EXPECT_EQ(Shown(row, 30, 20), "║" + std::string(18, ' ') + "║");
  // The queued key was taken by the display and not left for whatever reads keys next.
  EXPECT_FALSE(kb::KeyWaiting());
}

TEST_F(RankedListTest, RipDialogPlacesLinesAtTheirSlotsRows) {
  door::doorParams.ripMode = true;
  files::WriteSlot(list, 1, 1, Entry(11, "Ann"));
  files::WriteSlot(list, 1, 2, Entry(12, "a|b\x01!"));
  files::WriteSlot(list, 1, 5, Entry(15, "Cy"));
  // Set by hand in place of an insert: slot 2 of list 1 is the one to highlight, which gives
  // colour 11 between the 14s below.
  list.lastInsertPosition = 2;
  list.lastInsertList = 1;
  Show(1);
  std::vector<testsupport::RipCommand> commands = testsupport::DecodeRip(ripOut);
  std::vector<testsupport::RipCommand> texts;
  std::vector<int32_t> colours;  // the colour in force at each text
  int32_t colour = -1;
  for (const auto& c : commands) {
    if (c.name == "RIP_COLOR") colour = c.args[0];
    if (c.name == "RIP_TEXT_XY") {
      texts.push_back(c);
      colours.push_back(colour);
    }
  }
  ASSERT_EQ(texts.size(), 4u) << testsupport::DescribeRip(ripOut);
  EXPECT_EQ(texts[0].text, kHeading);
  EXPECT_EQ(colours, (std::vector<int32_t>{0, 14, 11, 14}));
  EXPECT_EQ(texts[1].text, "Ann 11");
  EXPECT_EQ(texts[2].text, "a\\|b\\! 12");  // outside text: escaped, no control bytes
  EXPECT_EQ(texts[3].text, "Cy 15");
  int32_t y1 = texts[1].args[1], y2 = texts[2].args[1], y5 = texts[3].args[1];
  EXPECT_EQ(texts[0].args[1], y1 - 10);
  EXPECT_GT(y2, y1);
  // Slots 3 and 4 keep their empty rows here, unlike in the text window, so slot 5 is three steps
  // below slot 2.
  EXPECT_EQ(y5 - y2, 3 * (y2 - y1));
  EXPECT_EQ(texts[1].args[0], texts[3].args[0]);
  // The Ok button under the panel, then the end of the scene.
  EXPECT_EQ(testsupport::CountRip(ripOut, "RIP_KILL_MOUSE_FIELDS"), 1);
  EXPECT_NE(ripOut.find("<>Ok<>^M"), std::string::npos);
}

TEST_F(RankedListTest, WindowsAreAsWideAsTheHeading) {
  door::doorParams.ripMode = true;
  // 4 + 43 + 4 = 51 characters, and two spaces and two frame columns make the text window 55 wide.
  std::string heading = "Name" + std::string(43, ' ') + "Time";
  Show(1, 'x', heading);
  std::vector<testsupport::RipCommand> commands = testsupport::DecodeRip(ripOut);
  auto body = std::find_if(commands.begin(), commands.end(),
                           [](const auto& c) { return c.name == "RIP_BUTTON"; });
  ASSERT_NE(body, commands.end());
  // The button's first and third arguments are its left and right edges, both inclusive, hence the
  // + 1.
  EXPECT_EQ(body->args[2] - body->args[0] + 1, 456);
  // 55 columns: from column 12 to 66.
  EXPECT_EQ(Shown(6, 12, 55), "║ " + heading + " ║");
}

TEST_F(RankedListTest, AnyKeyClosesTheDisplayTheSameWay) {
  files::WriteSlot(list, 1, 1, Entry(11, "Ann"));
  door::doorParams.ripMode = true;
  for (uint8_t key : {uint8_t(27), uint8_t('q'), uint8_t('\r')}) {  // Ok sends Enter
    testsupport::FillScreenPattern();
    std::string before = testsupport::ScreenText();
    // Cleared on each pass so that the count below covers one display only.
    ripOut.clear();
    Show(1, key);
    EXPECT_EQ(testsupport::ScreenText(), before) << "key " << int(key);
    EXPECT_FALSE(kb::KeyWaiting()) << "key " << int(key);
    EXPECT_TRUE(door::timeLimit.shown) << "key " << int(key);
    // The dialog puts back what it saved: the screen region and the mouse fields.
    EXPECT_EQ(testsupport::CountRip(ripOut, "RIP_PUT_IMAGE"), 1) << "key " << int(key);
  }
}

}  // namespace
