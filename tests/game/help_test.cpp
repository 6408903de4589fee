// The help screen: the caller's dialog byte for byte, the local window while it is
// open, and the screen put back after the key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "door/timers.h"
#include "game/help.h"
#include "game/presentation.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/bios/video_bios.h"
#include "rip/rip_writer.h"
#include "support/dialog_fixture.h"
#include "support/golden.h"
#include "support/rip_decoder.h"
#include "support/screen.h"

namespace {

using namespace game;
namespace kb = platform::keyboard;

class HelpTest : public testsupport::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    StartHelp();
    // The window's columns: 3 to 75.
    shownFirstColumn = 3;
    shownLastColumn = 75;
  }

  // Shows the help; the caller presses the key once it waits.
  void Show(uint8_t key = 27) {
    Type(std::string(1, char(key)));
    ShowHelp();
  }
};

TEST_F(HelpTest, TheTextIsTwentyOneLinesOfAtMostSixtyNine) {
  size_t widest = 0;
  for (std::string_view line : helpLines) widest = std::max(widest, line.size());
  EXPECT_EQ(widest, kHelpWidth);
  for (size_t i : {4u, 8u, 12u, 15u}) EXPECT_EQ(helpLines[i], "") << "line " << i + 1;
  EXPECT_EQ(helpLines[16],
            "You can also \"clear around\" an uncovered number square whose mine has");
}

TEST_F(HelpTest, TheCallersDialogTellsWhatAPlainSpaceDoes) {
  // The help lines with one more after the lines on marking, no wider than they are.
  std::vector<std::string_view> expected(helpLines.begin(), helpLines.end());
  expected.insert(expected.begin() + kClickMarksHelpLine, ripHelpLines[kClickMarksHelpLine]);
  EXPECT_EQ(std::vector<std::string_view>(ripHelpLines.begin(), ripHelpLines.end()), expected);
  EXPECT_EQ(helpLines[kClickMarksHelpLine - 1], "square, point to the square and press <SPACE>.");
  std::string_view added = ripHelpLines[kClickMarksHelpLine];
  EXPECT_NE(added.find(std::string("\"") + std::string(kClickMarksStatus) + "\""),
            std::string_view::npos)
      << added;
  EXPECT_LE(added.size(), kHelpWidth);
}

TEST_F(HelpTest, RipDialogIsTheGoldenScreen) {
  RipCaller();
  Show();
  std::string out = capture().Take();
  testsupport::ExpectGolden("help.rip", out);

  std::vector<testsupport::RipCommand> cmds = testsupport::DecodeRip(out);
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.front().name, "RIP_KILL_MOUSE_FIELDS");
  std::vector<std::string> text;
  for (const auto& c : cmds) {
    if (c.name == "RIP_REGION_TEXT") text.push_back(c.text);
  }
  EXPECT_EQ(text, std::vector<std::string>(ripHelpLines.begin(), ripHelpLines.end()));
  std::string described = testsupport::DescribeRip(out);
  // A 608 x 295 window at (15, 22), its mouse fields saved and given back at the end,
  // the screen under it not saved: the game draws its board again.
  EXPECT_NE(described.find("RIP_BUTTON(15,22,622,316,0,0,0,\"<>\")"), std::string::npos);
  EXPECT_EQ(testsupport::CountRip(out, "RIP_GET_IMAGE"), 0);
  EXPECT_EQ(cmds.back().name, "RIP_QUERY");
  EXPECT_EQ(cmds.back().text, "$RMF$");
  EXPECT_TRUE(door::timeLimit.shown);
}

TEST_F(HelpTest, LocalWindowWhileOpen) {
  struct Case {
    const char* name;
    ViewerColors colours;
    std::string inner, frame;  // attributes as two hex digits
  };
  const Case cases[] = {
      {"defaults", ViewerColors{}, "30", "3F"},
      {"the game's green", ViewerColors{2, 0, 2, 15}, "20", "2F"},
  };
  for (const Case& c : cases) {
    viewerColors = c.colours;
    Show();
    ASSERT_EQ(KeysTyped(), 1u) << "case=" << c.name;

    // 73 columns by 23 rows, centred in rows 1 to 24: columns 3 to 75, rows 1 to 23,
    // the title centred in the top edge.
    auto repeat = [](std::string_view glyph, int n) {
      std::string out;
      for (int i = 0; i < n; ++i) out += glyph;
      return out;
    };
    std::vector<std::string> expected;
    expected.push_back("╔" + repeat("═", 23) + " Corvane Glintfield Help " + repeat("═", 23) +
                       "╗");
    for (std::string_view line : helpLines) {
      expected.push_back("║ " + std::string(line) + std::string(70 - line.size(), ' ') + "║");
    }
    expected.push_back("╚" + repeat("═", 71) + "╝");
    std::vector<std::string> window(shownRows.begin(), shownRows.begin() + 23);
    EXPECT_EQ(window, expected) << "case=" << c.name;
    EXPECT_EQ(shownRows[23], std::string(73, ' ')) << "case=" << c.name;  // row 24
    // Attributes of row 2: the frame at column 3, the inside from column 4.
    EXPECT_EQ(shownAttrs[1].substr(2 * 2, 2), c.frame) << "case=" << c.name;
    EXPECT_EQ(shownAttrs[1].substr(2 * 3, 2), c.inner) << "case=" << c.name;
    EXPECT_EQ(shownAttrs[1].substr(2 * 74, 2), c.frame) << "case=" << c.name;
  }
}

TEST_F(HelpTest, AnyKeyClosesAndTheScreenComesBack) {
  for (uint8_t key : {uint8_t(27), uint8_t('q'), uint8_t(13)}) {
    testsupport::FillScreenPattern();
    std::string before = testsupport::ScreenText(1, 25);
    std::vector<std::string> beforeAttrs;
    for (int row = 1; row <= 25; ++row) beforeAttrs.push_back(testsupport::ScreenAttrs(row, 1, 80));
    Show(key);
    EXPECT_EQ(KeysTyped(), 1u) << "key " << int(key);
    EXPECT_FALSE(kb::KeyWaiting()) << "key " << int(key);
    EXPECT_EQ(testsupport::ScreenText(1, 25), before) << "key " << int(key);
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(testsupport::ScreenAttrs(row, 1, 80), beforeAttrs[row - 1])
          << "key " << int(key) << " row " << row;
    }
  }
  rip::RipFlush();
  EXPECT_EQ(capture().out, "");  // no RIPscrip without a RIPscrip caller
}

}  // namespace
