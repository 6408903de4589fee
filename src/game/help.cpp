// The help screen and the viewer of text lines that shows it: a RIPscrip dialog for a
// caller with RIPscrip, and always a framed window on the local screen.
#include "game/help.h"

#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/timers.h"
#include "platform/bios/console.h"
#include "rip/rip_writer.h"
#include "ui/button_set.h"
#include "ui/dialog_window.h"
#include "ui/text_window.h"

namespace game {

// kHelpLineCount and kHelpWidth have to follow this text: a line too many does not compile, while
// one too few leaves an empty line at the end. A line added or removed before index 8 also moves
// the place where kClickMarksHelpLine puts its extra line.
const std::array<std::string_view, kHelpLineCount> helpLines = {
    "You are presented with a mine field and your objective is to locate",
    "all the mines as quickly as possible. Uncover the squares on the game",
    "board that do not contain mines, and mark the squares that do. The",
    "trick is determining which squares are which.",
    "",
    "To uncover a square, point to the square with your mouse or cursor",
    "and click the mouse button or press <ENTER>. To mark or unmark a",
    "square, point to the square and press <SPACE>.",
    "",
    "If you uncover a square that contains a number, N, then there are N",
    "mines in the surrounding eight squares. If it's blank, there are no",
    "mines in the surrounding squares and they are uncovered for you.",
    "",
    "Mark squares that you know contain a mine. If you uncover a square",
    "that contains a mine, the game is over.",
    "",
    "You can also \"clear around\" an uncovered number square whose mine has",
    "already been marked. For example, a square labeled 1 may be touching",
    "a marked square. All the other squares around the 1 must not contain",
    "mines. To clear around the 1 square, point to it and click the mouse",
    "button. All the unmarked squares around the 1 will be uncovered.",
};

namespace {

// 69 characters, exactly kHelpWidth. ShowHelp passes that one width for both texts, so a longer
// line here would need a wider dialog.
constexpr std::string_view kClickMarksLine =
    "If <SPACE> shows \"Click to mark\", clicks mark until the next <SPACE>.";

// Only lines taken from helpLines advance from. Index 7 gets helpLines[7], index 8 the extra line,
// index 9 helpLines[8] (the blank), and the last, 21, helpLines[20].
constexpr std::array<std::string_view, kRipHelpLineCount> WithClickMarksLine() {
  std::array<std::string_view, kRipHelpLineCount> lines{};
  for (size_t i = 0, from = 0; i < lines.size(); ++i)
    lines[i] = i == kClickMarksHelpLine ? kClickMarksLine : helpLines[from++];
  return lines;
}

}  // namespace

const std::array<std::string_view, kRipHelpLineCount> ripHelpLines = WithClickMarksLine();

ViewerColors viewerColors;

namespace con = platform::console;

namespace {

// The caller's dialog: the lines in a sunken blue panel and an Ok button under it. The
// window saves the mouse fields but not the screen: the game redraws its board after.
void OpenRipViewer(ui::DialogWindow& window, const std::string_view* lines, uint8_t count,
                   uint8_t width, std::string_view title) {
  rip::RipKillMouseFields();
  // The size in pixels grows by 8 per character and 12 per line. The help, 69 wide with 22 lines,
  // gives 608 by 295.
  window.InitCentred(title, int16_t(8 * (width + 3) + 32), int16_t(12 * count + 31));
  window.flags |= ui::DialogWindow::SaveMouseFields;
  window.titleStyleFlags += 32;
  window.titleColours.labelColour = 14;
  window.titleColours.labelShadowColour = 0;
  window.Open();
  window.ShrinkClient(11, -2, 11, 18);
  rip::RipFontStyle(0, 0, 1, 0);
  window.InsetClient(1);
  window.ShrinkClient(4, 2, 8, 0);

  window.BeginClientText();
  rip::RipColor(14);
  // A "|" in a line would start a command on the terminal; escaped, it shows.
  for (uint8_t i = 0; i < count; ++i) rip::RipRegionText(0, rip::RipEscapeText(lines[i]));
  rip::RipEndText();

  ui::ButtonSet buttons;
  buttons.AddStandardButton('O', 'O');
  // The first two values are the button's width and height; DrawButtons below is given the same 60
  // and 10, so change them together.
  rip::RipButtonStyle(60, 10, 2, 10034, 3, 14, 0, 15, 8, 7, 0, 2, 15, 7, 0);
  const ui::PixelRect& c = window.client;
  buttons.DrawButtons(false, c.x, int16_t(c.y + c.height + 9), c.width, 60, 10, 0);
  rip::RipEndScene();
}

}  // namespace

// Restores all four colours. RunCall sets three of them after StartUnits and relies on the frame
// colour set here.
void StartHelp() { viewerColors = ViewerColors{}; }

void ShowHelp() {
  ShowTextLines(helpLines.data(), kHelpLineCount, kHelpWidth, "Corvane Glintfield Help",
                ripHelpLines.data(), kRipHelpLineCount);
}

void ShowTextLines(const std::string_view* lines, uint8_t count, uint8_t width,
                   std::string_view title, const std::string_view* ripLines,
                   uint8_t ripCount) {
  door::timeLimit.Hide();
  bool ripMode = door::doorParams.ripMode;
  ui::DialogWindow dialog;
  // Without a text of its own the dialog shows the local lines, and the default ripCount of 0 is
  // replaced as well.
  if (!ripLines) {
    ripLines = lines;
    ripCount = count;
  }
  if (ripMode) OpenRipViewer(dialog, ripLines, ripCount, width, title);

  door::BeginScreenUpdate();
  // A toggle, so each stretch of local drawing needs a second call after it: one pair encloses the
  // drawing of the window, another its removal.
  door::ToggleHostConsoleHooks();
  ui::TextWindow window;
  const ViewerColors& v = viewerColors;
  // For the help this is 73 by 23. The frame takes a column on each side, leaving 71: the leading
  // space, 69 characters and one spare column, so the widest line does not wrap.
  window.Init(-1, -1, int16_t(width + 4), int16_t(count + 2), title, 1,
              ui::WindowColours(v.inner, v.innerBackground, v.frame, v.frameBackground), 2,
              2, true);
  for (uint8_t i = 0; i < count; ++i) {
    con::WriteChar(' ');
    con::Write(lines[i]);
    // No line end after the last line: it would scroll the window.
    if (i + 1 < count) con::WriteLn();
  }
  door::ToggleHostConsoleHooks();
  con::SetWindow(1, 1, 80, 24);
  door::EndScreenUpdate();

  // The key is dropped, so an Esc here closes the viewer without reaching the game's quit
  // question.
  door::GetKey();

  door::BeginScreenUpdate();
  door::ToggleHostConsoleHooks();
  window.Done();
  door::ToggleHostConsoleHooks();
  door::EndScreenUpdate();
  door::timeLimit.Show();
  // The dialog was opened only in RIPscrip mode, so it is closed under the same condition.
  if (ripMode) dialog.Done(false);
}

}  // namespace game
