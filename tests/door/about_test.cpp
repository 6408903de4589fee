// The About box: the caller's dialog and its animation byte for byte, the keys that
// close it, the file query that starts the animation, the scroll-in steps, and the
// local window.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "door/about.h"
#include "door/door.h"
#include "door/terminal_detection.h"
#include "platform/bios/keyboard_bios.h"
#include "rip/rip_writer.h"
#include "support/dialog_fixture.h"
#include "support/golden.h"
#include "support/rip_decoder.h"
#include "support/screen.h"

namespace {

namespace kb = platform::keyboard;
using testsupport::CountRip;
using testsupport::DecodeRip;
using testsupport::Describe;
using testsupport::RipCommand;

constexpr std::string_view kProduct = "Corvane Glintfield";
constexpr std::string_view kVersion = "v1.00";

class AboutTest : public testsupport::DialogTest {
 protected:
  // A caller whose terminal answered RIPSCRIP015400, on a line of the given speed code.
  void RipCaller(uint8_t speedCode) {
    DialogTest::RipCaller();
    door::doorParams.connectSpeedCode = speedCode;
  }

  bool Show(std::string keys) {
    Type(std::move(keys));
    return door::ShowAbout(kProduct, kVersion, door::kAboutCredit);
  }
};

bool HasQuery(const std::vector<RipCommand>& cmds, std::string_view text) {
  for (const RipCommand& c : cmds) {
    if (c.name == "RIP_QUERY" && c.text == text) return true;
  }
  return false;
}

TEST_F(AboutTest, AnimationIsTheGoldenScreen) {
  RipCaller(5);  // 2400 bits per second
  EXPECT_FALSE(Show("@1\x1B"));  // the slogan, the icon is there, then Esc
  EXPECT_EQ(KeysTyped(), 3u);
  std::string out = capture().Take();
  testsupport::ExpectGolden("about.rip", out);

  std::vector<RipCommand> cmds = DecodeRip(out);
  int query = -1, icon = -1;
  int lasers = 0, fills = 0;
  for (size_t i = 0; i < cmds.size(); ++i) {
    if (cmds[i].name == "RIP_FILE_QUERY") query = int(i);
    if (cmds[i].name == "RIP_LOAD_ICON") icon = int(i);
    if (cmds[i].name == "RIP_BEZIER" && cmds[i].args.back() == 127) ++lasers;
    if (cmds[i].name == "RIP_FILL" && cmds[i].args.back() == 14) ++fills;
  }
  ASSERT_GE(query, 0);
  EXPECT_EQ(Describe(cmds[size_t(query)]), "RIP_FILE_QUERY(0,0,\"CV_MAIN.ICN\")");
  ASSERT_GT(icon, query);
  EXPECT_EQ(cmds[size_t(icon)].text, "CV_MAIN");
  EXPECT_EQ(lasers, 8);  // four curves, each drawn and taken away again
  EXPECT_EQ(fills, 25);  // five colours, five fills each
  // The dialog is gone with the animation: no screen put back, no mouse fields.
  EXPECT_FALSE(HasQuery(cmds, "$RMF$"));
  EXPECT_TRUE(door::timeLimit.shown);
}

TEST_F(AboutTest, ClosingKeys) {
  struct Case {
    const char* name;
    std::string keys;
    size_t used;
  };
  const Case cases[] = {
      {"Esc", "\x1B", 1},
      {"Ok button", "\r", 1},
      {"O", "O", 1},
      {"no icon on the terminal: keeps waiting", "@0\x1B", 3},
  };
  for (const Case& c : cases) {
    RipCaller(5);
    EXPECT_TRUE(Show(c.keys)) << "case=" << c.name;
    EXPECT_EQ(KeysTyped(), c.used) << "case=" << c.name;
    std::vector<RipCommand> cmds = DecodeRip(capture().Take());
    bool animated = false;
    for (const RipCommand& cmd : cmds) animated = animated || cmd.name == "RIP_LOAD_ICON";
    EXPECT_FALSE(animated) << "case=" << c.name;
    // The board comes back as it was: the screen under the box and its mouse fields.
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[cmds.size() - 2].name, "RIP_PUT_IMAGE") << "case=" << c.name;
    EXPECT_EQ(cmds.back().text, "$RMF$") << "case=" << c.name;
  }
}

TEST_F(AboutTest, TextModeIgnoresTheSlogan) {
  EXPECT_TRUE(Show("@@\x1B"));
  EXPECT_EQ(KeysTyped(), 3u);
  EXPECT_FALSE(kb::KeyWaiting());
  rip::RipFlush();
  EXPECT_EQ(capture().out, "");
}

TEST_F(AboutTest, LocalWindow) {
  testsupport::FillScreenPattern();
  std::string before = testsupport::ScreenText(1, 25);
  EXPECT_TRUE(Show("\x1B"));
  ASSERT_EQ(shownRows.size(), 24u);
  // 41 by 13, centred in rows 1 to 24: columns 19 to 59, rows 5 to 17.
  std::vector<std::string> expected = {
      "╔══════ About Corvane Glintfield ═══════╗",
      "║                                       ║",
      "║       Corvane Glintfield v1.00        ║",
      "║                                       ║",
      "║      Made by the Glintfield team      ║",
      "║                                       ║",
      "║            Glintfield Team            ║",
      "║            Ask your sysop.            ║",
      "║                                       ║",
      "║  Think first, then sweep the field.   ║",
      "║                                       ║",
      "║     (c) 2026 Glintfield Software      ║",
      "╚═══════════════════════════════════════╝",
  };
  std::vector<std::string> window;
  for (int row = 5; row <= 17; ++row) {
    // Columns 19 to 59 of the noted row, counted in glyphs.
    std::string glyphs;
    int column = 0;
    const std::string& line = shownRows[row - 1];
    for (size_t i = 0; i < line.size();) {
      size_t len = uint8_t(line[i]) < 0x80 ? 1 : uint8_t(line[i]) < 0xE0 ? 2 : 3;
      ++column;
      if (column >= 19 && column <= 59) glyphs += line.substr(i, len);
      i += len;
    }
    window.push_back(glyphs);
  }
  EXPECT_EQ(window, expected);
  // The slogan's row (14) is yellow on blue from edge to edge; the rest black on grey.
  std::string yellowOnBlue;
  for (int i = 0; i < 39; ++i) yellowOnBlue += "1E";
  EXPECT_EQ(shownAttrs[13].substr(2 * 19, 2 * 39), yellowOnBlue);
  EXPECT_EQ(shownAttrs[5].substr(2 * 19, 2), "70");
  EXPECT_EQ(shownAttrs[15].substr(2 * 19, 2), "70");
  // Closed, the screen is as it was.
  EXPECT_EQ(testsupport::ScreenText(1, 25), before);
}

TEST_F(AboutTest, ScrollInSteps) {
  // The text rises from the dialog's eighth line: 4 rows a step at 2400, 1 row above.
  // Then the band it started in is cleared and it is written at its place once more.
  struct Case {
    uint8_t speedCode;
    int16_t offset;  // target row below the dialog's top
    int copies;
    int16_t lastStep;
  };
  const Case cases[] = {{5, 1, 18, 4}, {5, 42, 8, 3}, {5, 77, 0, 0}, {6, 1, 75, 1},
                        {0, 13, 15, 4}};
  ui::DialogWindow dialog;
  dialog.client = {163, 123, 313, 86};
  for (const Case& c : cases) {
    door::doorParams.connectSpeedCode = c.speedCode;
    int16_t y = int16_t(123 + c.offset);
    door::ScrollInText(true, dialog, 8, 163, y, 1, 4, "Hi");
    rip::RipFlush();
    std::vector<RipCommand> cmds = DecodeRip(capture().Take());
    ASSERT_FALSE(cmds.empty());
    int16_t step = c.speedCode > 5 ? 1 : 4;
    int16_t start = std::max<int16_t>(int16_t(7 * 11 + 123 - step), y);
    EXPECT_EQ(Describe(cmds[0]), "RIP_TEXT_XY(163," + std::to_string(start) + ",\"Hi\")")
        << "offset " << c.offset;
    if (c.copies == 0) {
      EXPECT_EQ(cmds.size(), 1u) << "offset " << c.offset;
      continue;
    }
    ASSERT_EQ(int(cmds.size()), 1 + c.copies + 3) << "offset " << c.offset;
    EXPECT_EQ(Describe(cmds[size_t(c.copies)]),
              "RIP_COPY_REGION(163," + std::to_string(y + c.lastStep) + ",476,209,0," +
                  std::to_string(y) + ")")
        << "offset " << c.offset;
    std::vector<std::string> tail;
    for (size_t i = cmds.size() - 3; i < cmds.size(); ++i) tail.push_back(Describe(cmds[i]));
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "RIP_FILL_STYLE(1,14)",
                        "RIP_BAR(163," + std::to_string(start) + ",475," +
                            std::to_string(start + 7) + ")",
                        "RIP_TEXT_XY(163," + std::to_string(y) + ",\"Hi\")"}))
        << "offset " << c.offset;
  }
  door::ScrollInText(false, dialog, 8, 163, 124, 1, 4, "Hi");
  rip::RipFlush();
  EXPECT_EQ(testsupport::DescribeRip(capture().Take()), "RIP_TEXT_XY(163,124,\"Hi\")\n");
}

// The texts of the box's text column (x) a terminal shows once the stream has been
// drawn, by their rows: each RIP_TEXT_XY writes an 8-row text, a RIP_BAR over its rows
// wipes it, and a terminal that copies regions moves what lies in a copied region (and
// loses what the copy lands on). One that ignores RIP_COPY_REGION leaves all in place.
std::map<int, std::string> TextsShown(const std::vector<RipCommand>& cmds, int x,
                                      bool copies) {
  std::map<int, std::string> shown;
  auto wipe = [&](int top, int bottom) {
    for (auto it = shown.begin(); it != shown.end();)
      it = it->first + 7 >= top && it->first <= bottom ? shown.erase(it) : std::next(it);
  };
  for (const RipCommand& c : cmds) {
    if (c.name == "RIP_TEXT_XY" && c.args[0] == x) {
      shown[c.args[1]] = c.text;
    } else if (c.name == "RIP_BAR" && c.args[0] <= x && c.args[2] >= x) {
      wipe(c.args[1], c.args[3]);
    } else if (c.name == "RIP_COPY_REGION" && copies) {
      int top = c.args[1], bottom = c.args[3], shift = top - c.args[5];
      std::map<int, std::string> moved;
      for (auto it = shown.begin(); it != shown.end();) {
        if (it->first >= top && it->first + 7 <= bottom) {
          moved[it->first - shift] = it->second;
          it = shown.erase(it);
        } else {
          ++it;
        }
      }
      wipe(c.args[5], bottom - shift);
      shown.merge(moved);
    }
  }
  return shown;
}

TEST_F(AboutTest, EveryLineEndsInItsPlaceWithOrWithoutCopyRegion) {
  for (uint8_t speedCode : {5, 6}) {
    RipCaller(speedCode);
    EXPECT_TRUE(Show("\x1B"));
    std::vector<RipCommand> cmds = DecodeRip(capture().Take());
    int x = door::aboutBox.x, y = door::aboutBox.y;
    std::map<int, std::string> expected = {
        {y + 1, "Corvane Glintfield v1.00"},
        {y + 13, std::string(door::kAboutCredit)},
        {y + 42, std::string(door::kContactLine1)},
        {y + 53, std::string(door::kContactLine2)},
        {y + 77, std::string(door::kMakerNotice)},
    };
    EXPECT_EQ(TextsShown(cmds, x, true), expected) << "speed code " << int(speedCode);
    EXPECT_EQ(TextsShown(cmds, x, false), expected) << "speed code " << int(speedCode);
  }
}

}  // namespace
