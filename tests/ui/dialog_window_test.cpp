/*
 * Checks dialog windows through the RIPscrip commands they send, decoded from captured output into
 * readable strings. Init and InitCentred set geometry and title without sending anything; Open
 * saves what the flags ask for, draws frame and title and leaves client as the area inside; Done
 * puts the saved parts back. Output waits in a writer buffer, so a test flushes before reading the
 * capture unless the call under test does so itself. Panel corners in the commands are inclusive:
 * x 100 with width 200 ends at 299.
 */
#include "ui/dialog_window.h"

#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/rip_decoder.h"

namespace {

using testsupport::DecodeRip;
using testsupport::Describe;
using testsupport::RipCommand;
using testsupport::RipTest;
using ui::DialogWindow;
using ui::PixelRect;

using DialogWindowTest = RipTest;

std::vector<std::string> Described(std::string_view stream) {
  std::vector<std::string> out;
  for (const RipCommand& c : DecodeRip(stream)) out.push_back(Describe(c));
  return out;
}

TEST_F(DialogWindowTest, PlacementAndClosedWindowSendsNothing) {
  DialogWindow w;
  w.InitCentred("Title", 200, 95);
  // Centred x is (639 - 200) / 2 = 219, the fraction dropped.
  EXPECT_EQ(w.frame, (PixelRect{219, 122, 200, 95}));
  EXPECT_EQ(w.client, w.frame);
  w.Init("", 10, 20, 30, 40);
  EXPECT_EQ(w.frame, (PixelRect{10, 20, 30, 40}));
  // Wider than the screen: centring moves it left of the edge, truncating toward zero.
  w.InitCentred("", 700, 95);
  EXPECT_EQ(w.frame.x, -30);
  w.InitCentred(std::string(90, 'T'), 100, 50);
  EXPECT_EQ(w.title, std::string(80, 'T'));
  // Flushing first gives the empty capture its meaning: bytes still waiting in the writer would
  // not show in it.
  rip::RipFlush();
  EXPECT_TRUE(capture().out.empty());
}

TEST_F(DialogWindowTest, ClientAreaAfterOpen) {
  struct Case {
    const char* name;
    const char* title;
    uint32_t flags;
    int16_t titleFont;
    PixelRect client;  // the frame is (100, 50, 200, 100)
  } cases[] = {
      {"no title", "", 0, 0, {101, 51, 198, 98}},
      {"title and rule", "T", 0, 0, {101, 50 + 19, 198, 100 - 19 - 1}},
      {"title, no rule", "T", DialogWindow::NoTitleRule, 0, {101, 50 + 13, 198, 100 - 13 - 1}},
      {"large title font", "T", 0, 1, {101, 50 + 25, 198, 100 - 25 - 1}},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    w.Init(c.title, 100, 50, 200, 100);
    // Flags and title font have to be in place before Open, which works out client from them.
    w.flags = c.flags;
    w.titleFont = c.titleFont;
    w.Open();
    EXPECT_EQ(w.client, c.client) << "case=" << c.name;
    EXPECT_EQ(w.ColumnX(1), w.client.x);
    // Rows count from 1 and are 8 pixels high, so row 3 starts (3 - 1) x 8 = 16 below the client's
    // top.
    EXPECT_EQ(w.RowY(3), w.client.y + 16);
  }
}

TEST_F(DialogWindowTest, OpenAndDoneWithTitleAndEverythingSaved) {
  DialogWindow w;
  w.Init("Scores", 100, 50, 200, 100);
  w.flags = DialogWindow::SaveScreen | DialogWindow::SaveMouseFields;
  w.Open();
  ASSERT_FALSE(capture().calls.empty());
  // With a bevel of 4 the saved image reaches 4 + 1 pixels beyond the frame at the left and top
  // (100 - 5 = 95), but 4 at the right and bottom (299 + 4 = 303).
  EXPECT_EQ(Described(capture().calls[0]), (std::vector<std::string>{
                                               "RIP_QUERY(0,0,\"$SMF$\")",
                                               "RIP_GET_IMAGE(95,45,303,153,0)",
                                           }))
      << "the screen is saved at once";
  rip::RipFlush();
  EXPECT_EQ(Described(capture().Take()),
            (std::vector<std::string>{
                "RIP_QUERY(0,0,\"$SMF$\")",
                "RIP_GET_IMAGE(95,45,303,153,0)",
                "RIP_BUTTON_STYLE(0,0,2,768,4,0,8,15,8,7,0,4,0,7,0)",
                "RIP_BUTTON(100,50,299,149,0,0,0,\"<>\")",
                "RIP_BUTTON_STYLE(0,0,2,8448,0,0,8,15,8,7,0,0,0,7,0)",
                "RIP_FONT_STYLE(0,0,1,0)",
                "RIP_BUTTON(101,51,298,64,0,0,0,\"<>Scores<>\")",
                "RIP_FONT_STYLE(0,0,1,0)",
                "RIP_LINE_STYLE(0,0,1)",
                "RIP_COLOR(8)",
                "RIP_LINE(99,65,299,65)",
                "RIP_COLOR(15)",
                "RIP_LINE(99,66,299,66)",
            }));
  // Done undoes the saves in reverse order: the image first, then the mouse fields.
  w.Done(false);
  EXPECT_EQ(capture().calls.size(), 2u) << "each restore is flushed on its own";
  EXPECT_EQ(Described(capture().out), (std::vector<std::string>{
                                          "RIP_PUT_IMAGE(95,45,0,0)",
                                          "RIP_QUERY(0,0,\"$RMF$\")",
                                      }));
}

TEST_F(DialogWindowTest, WithoutTheBevelBitTheBevelIsZero) {
  DialogWindow w;
  w.Init("", 100, 50, 200, 100);
  // The style sent by default is 768, or 0x300. Leaving out 0x200, the bevel bit, makes the bevel
  // 0, so the saved image goes beyond the frame by one pixel, at the left and top alone.
  w.bodyStyleFlags = 0x100;
  w.flags = DialogWindow::SaveScreen;
  w.Open();
  w.Done(false);
  std::vector<RipCommand> cmds = DecodeRip(capture().out);
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(Describe(cmds[0]), "RIP_GET_IMAGE(99,49,299,149,0)");
  EXPECT_EQ(cmds[1].args[4], 0) << "bevsize";
  EXPECT_EQ(Describe(cmds[3]), "RIP_PUT_IMAGE(99,49,0,0)");
}

TEST_F(DialogWindowTest, PanelsLinesAndText) {
  DialogWindow w;
  w.Init("", 100, 50, 200, 100);
  w.client = {110, 60, 100, 50};
  w.DrawEtchedLine(10, 20, 10, 40);
  w.BeginClientText();
  w.InsetClient();
  // The panel lies 4 pixels inside the old client, from 114 to 205. The new client starts 6 in and
  // is 13 narrower, so it ends at 116 + 87 - 1 = 202, three short of the panel's edge.
  EXPECT_EQ(w.client, (PixelRect{116, 66, 87, 37}));
  EXPECT_EQ(rip::ripWriter.pendingLine.count, 1) << "InsetClient flushes";
  EXPECT_EQ(Described(capture().out),
            (std::vector<std::string>{
                "RIP_LINE_STYLE(0,0,1)",
                "RIP_COLOR(8)",
                "RIP_LINE(10,20,10,40)",
                "RIP_COLOR(15)",
                "RIP_LINE(11,20,11,40)",  // a vertical line's light side is to the right
                "RIP_BEGIN_TEXT(110,60,209,109,0)",
                "RIP_BUTTON_STYLE(0,0,2,33024,0,0,8,15,8,7,0,0,0,0,0)",
                "RIP_BUTTON(114,64,205,105,0,0,0,\"<>\")",
            }));
}

TEST_F(DialogWindowTest, ExitTheGameDialog) {
  DialogWindow w;
  // The width is max(8 x 14, 2 x 105 - 25) + 50 = 235: the two buttons need 185 pixels, the 14
  // characters of text 112.
  ui::ShowStandardDialog(w, "YN", "", "Exit the Game?");
  EXPECT_EQ(w.frame, (PixelRect{202, 122, 235, 95}));
  EXPECT_EQ(w.bevel, 6);
  EXPECT_EQ(rip::ripWriter.pendingLine.count, 1) << "the dialog ends the scene";
  std::string stream = capture().out;
  std::vector<RipCommand> cmds = DecodeRip(stream);
  std::vector<std::string> buttons, texts;
  for (const RipCommand& c : cmds) {
    if (c.name == "RIP_TEXT_XY") texts.push_back(Describe(c));
    // Panels are sent as RIP_BUTTON too, but without a label, so this test on the text keeps the
    // buttons a user can press.
    if (c.name == "RIP_BUTTON" && c.text != "<>") buttons.push_back(Describe(c));
  }
  EXPECT_EQ(texts, std::vector<std::string>{"RIP_TEXT_XY(263,146,\"Exit the Game?\")"});
  EXPECT_EQ(buttons, (std::vector<std::string>{
                         "RIP_BUTTON(227,180,80,25,89,2,0,\"<>Yes<>Y\")",
                         "RIP_BUTTON(332,180,80,25,78,0,0,\"<>No<>N\")",
                     }));
  EXPECT_EQ(testsupport::CountRip(stream, "RIP_KILL_MOUSE_FIELDS"), 1);
  testsupport::ExpectGolden("dialog-yn.rip", stream);

  capture().Clear();
  w.Done(false);
  EXPECT_EQ(Described(capture().out), (std::vector<std::string>{
                                          "RIP_PUT_IMAGE(195,115,0,0)",
                                          "RIP_QUERY(0,0,\"$RMF$\")",
                                      }));
}

TEST_F(DialogWindowTest, TitledMessageDialogIsSizedByItsLongestText) {
  DialogWindow w;
  ui::ButtonSet set;
  set.AddStandardButtons("OYNQ");
  ui::ShowButtonDialog(w, set, "A title longer than the message", "Short");
  EXPECT_TRUE(set.IsEmpty());
  // max(8 x 31, 4 x 105 - 25) + 50
  EXPECT_EQ(w.frame.width, 445);
  std::vector<RipCommand> cmds = DecodeRip(capture().out);
  int buttons = 0;
  for (const RipCommand& c : cmds) {
    if (c.name == "RIP_TEXT_XY") {
      // Client after the title and rule starts 19 below the frame, then 13 more.
      EXPECT_EQ(c.args[1], w.frame.y + 19 + 13);
    }
    // A labelled button has its width, 80, in the third argument, where a panel has its right
    // edge. The frame starts at (639 - 445) / 2 = 97, so no panel edge inside it can be 80.
    if (c.name == "RIP_BUTTON" && c.args[2] == 80) {
      EXPECT_EQ(c.args[1], w.frame.y + 19 + 13 + 26);
      ++buttons;
    }
  }
  EXPECT_EQ(buttons, 4);
}

// Open and Done go through the virtual table: a window type of its own draws its
// contents when opened.
TEST_F(DialogWindowTest, OpenCallsDrawContentsThroughTheVirtualTable) {
  struct Boxed : DialogWindow {
    void DrawContents() override { rip::RipColor(12); }
  };
  DialogWindow* w = new Boxed;
  w->Init("", 0, 0, 50, 50);
  w->Open();
  EXPECT_TRUE(w->Execute());
  w->Done(true);  // frees it: a leak or a double free would show under the sanitizer
  rip::RipFlush();
  // DrawContents runs after the frame is drawn and Done adds nothing here, so its colour command
  // ends the stream.
  EXPECT_EQ(testsupport::RipNames(capture().out).back(), "RIP_COLOR");
}

}  // namespace
