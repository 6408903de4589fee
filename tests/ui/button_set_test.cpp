/*
 * Checks how a button set is filled, laid out and emptied. Some tests read the set's own list
 * through Contents; the drawing tests call DrawButtons, flush the writer and decode the RIPscrip
 * that the fixture captured. Since drawing empties the set, contents have to be checked before it
 * and output after it.
 */
#include "ui/button_set.h"

#include <gtest/gtest.h>

#include "support/rip_decoder.h"

namespace {

using testsupport::DecodeRip;
using testsupport::RipCommand;
using testsupport::RipTest;
using ui::ButtonItem;
using ui::ButtonSet;

// The buttons of a set in order, as "label/hotkey/flags/hostCommand".
std::vector<std::string> Contents(const ButtonSet& set) {
  std::vector<std::string> out;
  // Walks the list without taking anything out, so the set can still be used afterwards.
  for (auto* n = set.head; n; n = n->next) {
    auto* b = static_cast<const ButtonItem*>(n->item);
    // The hotkey appears as its character code, 78 for 'N', and an empty host command leaves a
    // slash at the end.
    out.push_back(b->label + "/" + std::to_string(b->hotkey) + "/" +
                  std::to_string(b->flags) + "/" + b->hostCommand);
  }
  return out;
}

using ButtonSetTest = RipTest;

// Flag 2 marks the default. In "NY" Yes still comes first, but No has the flag because its letter
// was given first. The I, E and C of "NIEC" add no button here.
TEST_F(ButtonSetTest, StandardButtonsFollowTheStandardOrderAndTheFirstLetterIsDefault) {
  struct Case {
    const char* letters;
    std::vector<std::string> buttons;
  } cases[] = {
      {"NIEC", {"No/78/2/N"}},
      {"YN", {"Yes/89/2/Y", "No/78/0/N"}},
      {"NY", {"Yes/89/0/Y", "No/78/2/N"}},
      {"QOY", {"Ok/32/0/^M", "Yes/89/0/Y", "Quit/81/2/Q"}},
      {"", {}},
      {"yn", {}},  // the letters are capitals
  };
  for (const Case& c : cases) {
    ButtonSet set;
    set.AddButton('X', 0, "", "left over", "X");  // AddStandardButtons starts afresh
    set.AddStandardButtons(c.letters);
    EXPECT_EQ(Contents(set), c.buttons) << "case=" << c.letters;
    EXPECT_EQ(set.Count(), c.buttons.size());
  }
}

// The second letter names the default: 'C' with 'N' gives flags 0, 'C' with 'C' gives 2. The same
// button may be added twice, and 'Z' adds nothing even as its own default.
TEST_F(ButtonSetTest, AddStandardButtonByLetter) {
  ButtonSet set;
  set.AddStandardButton('C', 'N');
  set.AddStandardButton('C', 'C');
  set.AddStandardButton('Z', 'Z');
  EXPECT_EQ(Contents(set), (std::vector<std::string>{"Cancel/67/0/C", "Cancel/67/2/C"}));
}

// The icon is cut to 8 characters, the label to 40 and the host command to 10. The length kept is
// the 45 of the uncut label, and the shorter label added later does not lower it.
TEST_F(ButtonSetTest, LongTextsAreCutButTheLabelLengthIsKept) {
  ButtonSet set;
  set.AddButton('A', 0, "ICONFILE.ICN", std::string(45, 'L'), "COMMAND-TOO-LONG");
  set.AddButton('B', 0, "", "short", "");
  auto* b = static_cast<ButtonItem*>(set.First());
  EXPECT_EQ(b->icon, "ICONFILE");
  EXPECT_EQ(b->label, std::string(40, 'L'));
  EXPECT_EQ(b->hostCommand, "COMMAND-TO");
  EXPECT_EQ(set.maxLabelLength, 45);
  set.Init();
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_EQ(set.maxLabelLength, 0);
}

// The run is the buttons plus the gaps between them: 80 + 25 + 80 = 185 for two in a row. The
// first then stands at 100 + 57 = 157 and the next 105 further on, at 262. In a column the height
// of 25 counts instead: (100 - 75) / 2 = 12.
TEST_F(ButtonSetTest, DrawButtonsCentresTheRun) {
  struct Case {
    const char* name;
    bool vertical;
    int count;
    int16_t extent;
    std::vector<int32_t> positions;  // x of each button in a row, y in a column
  } cases[] = {
      {"two in a row", false, 2, 300, {157, 262}},  // run 185, (300 - 185) / 2 = 57
      {"one in a row", false, 1, 300, {210}},
      {"two in a column", true, 2, 100, {50 + 12, 50 + 62}},  // run 75
      // Wider than the extent: starts before x; (200 - 290) / 2 is -45, not -46.
      {"three, too wide", false, 3, 200, {55, 160, 265}},
  };
  for (const Case& c : cases) {
    // All cases share one capture, so the output of the case before must go first.
    capture().Clear();
    ButtonSet set;
    for (int i = 0; i < c.count; ++i) set.AddButton('A' + i, 0, "", "B", "");
    set.DrawButtons(c.vertical, 100, 50, c.extent, 80, 25, 25);
    rip::RipFlush();
    std::vector<RipCommand> cmds = DecodeRip(capture().out);
    // Stops the test on a wrong count, as the loop below uses the same index for both lists.
    ASSERT_EQ(cmds.size(), c.positions.size()) << "case=" << c.name;
    for (size_t i = 0; i < cmds.size(); ++i) {
      EXPECT_EQ(cmds[i].name, "RIP_BUTTON");
      EXPECT_EQ(cmds[i].args[c.vertical ? 1 : 0], c.positions[i]) << "case=" << c.name;
      // The other coordinate is not centred and stays at the start given.
      EXPECT_EQ(cmds[i].args[c.vertical ? 0 : 1], c.vertical ? 100 : 50) << "case=" << c.name;
      // The style fixes the size: x1 and y1 carry the width and height.
      EXPECT_EQ(cmds[i].args[2], 80);
      EXPECT_EQ(cmds[i].args[3], 25);
    }
  }
}

// Seven places of width 10 without gaps fill the extent of 70 exactly, so the run starts at 0. The
// empty button sends nothing but takes up 40 to 49, which puts the next one at 50.
TEST_F(ButtonSetTest, ButtonTextsAndTheEmptyButton) {
  ButtonSet set;
  set.AddStandardButtons("YN");
  set.AddButton('I', 0, "MINE.ICN", "", "");
  set.AddButton('L', 0, "", "Label", "");
  set.AddButton(0, 0, "", "", "");  // skipped, but keeps its place
  set.AddButton('H', 0, "", "", "^M");
  set.AddButton('A', 2, "ICN", "All", "A");
  set.DrawButtons(false, 0, 0, 70, 10, 10, 0);
  rip::RipFlush();
  EXPECT_TRUE(set.IsEmpty());
  std::vector<RipCommand> cmds = DecodeRip(capture().out);
  std::vector<std::string> got;
  for (const RipCommand& c : cmds) got.push_back(testsupport::Describe(c));
  // The text is icon, label and host command with "<>" between them. Empty parts at the end lose
  // their separator, so an icon alone has none, while a host command alone keeps both.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "RIP_BUTTON(0,0,10,10,89,2,0,\"<>Yes<>Y\")",
                     "RIP_BUTTON(10,0,10,10,78,0,0,\"<>No<>N\")",
                     "RIP_BUTTON(20,0,10,10,73,0,0,\"MINE.ICN\")",
                     "RIP_BUTTON(30,0,10,10,76,0,0,\"<>Label\")",
                     "RIP_BUTTON(50,0,10,10,72,0,0,\"<><>^M\")",
                     "RIP_BUTTON(60,0,10,10,65,2,0,\"ICN<>All<>A\")",
                 }));
}

// Only the middle one of the three draws has a button. A single RIP_BUTTON thus shows that an
// empty set sends nothing and that a button is not sent again.
TEST_F(ButtonSetTest, DrawingEmptiesTheSetAndAnEmptySetSendsNothing) {
  ButtonSet set;
  set.DrawButtons(false, 0, 0, 640, 80, 25, 25);
  set.AddStandardButtons("O");
  set.DrawButtons(false, 0, 0, 640, 80, 25, 25);
  EXPECT_TRUE(set.IsEmpty());
  set.DrawButtons(false, 0, 0, 640, 80, 25, 25);
  rip::RipFlush();
  EXPECT_EQ(testsupport::RipNames(capture().out), std::vector<std::string>{"RIP_BUTTON"});
}

TEST_F(ButtonSetTest, DoneFreesWhatWasNotDrawn) {
  // Leaks would show under the address sanitizer.
  auto* set = new ButtonSet;
  set->AddStandardButtons("YNQ");
  // Nothing deletes the set afterwards, so Done(true) must free the object along with its buttons.
  // Plain Done, used below on a local set, leaves the object itself in place.
  set->Done(true);
  ButtonSet local;
  local.AddStandardButtons("OY");
  local.Done();
  EXPECT_TRUE(local.IsEmpty());
}

}  // namespace
