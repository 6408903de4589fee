/*
 * Draws a dialog as a run of RIPscrip commands while tracking the free rectangle left inside it.
 * Init sets geometry and defaults, the caller then adjusts flags, bevel and colours, and Open
 * sends the body, the title bar and the virtual contents in that order. The body, the title and an
 * inset panel are placed from client and then narrow it, so their order matters and a window needs
 * Init again before it is opened a second time. Done works out from frame, bevel and flags what to
 * put back, so these must not change while the window is open.
 */
#include "ui/dialog_window.h"

#include <algorithm>

#include "rip/rip_writer.h"

namespace ui {

namespace {

// The body's style carries this bit when the terminal is to draw its bevel.
constexpr uint32_t kBevelStyleBit = 0x200;
constexpr uint32_t kSunkenPanelStyle = 0x8100;
// Added to the title bar's style by the message dialog.
constexpr uint32_t kMessageTitleStyle = 0x20;

// Text is measured at 8 pixels a character both ways.
constexpr int16_t kCharPixels = 8;

// Sums and differences of pixel positions are 16-bit, as the window's fields are.
int16_t Px(int32_t v) { return int16_t(v); }

// A large empty button: the terminal draws its bevel and surface.
void EmptyButton(int16_t x0, int16_t y0, int16_t x1, int16_t y1, std::string_view text) {
  rip::RipButton(x0, y0, x1, y1, 0, 0, 0, text);
}

}  // namespace

// Overwrites flags, bevel, styles and colours as well, so a caller sets its own values after this
// and before Open. With x and y both -1, a 235 by 95 window lands at (202, 122).
void DialogWindow::Init(std::string_view newTitle, int16_t x, int16_t y, int16_t width,
                        int16_t height) {
  title = std::string(newTitle.substr(0, kTitleLength));
  flags = 0;
  bevel = 4;
  titleStyleFlags = 0x2100;
  titleFlags2 = 0;
  bodyStyleFlags = 0x300;
  bodyFlags2 = 4;
  titleColours = ButtonColours{};
  bodyColours = ButtonColours{};
  titleFont = 0;
  bodyFont = 0;
  // Centred over 339 rows, not 349, so that the bottom lines stay clear; the divisions
  // truncate toward zero (a window wider than the screen starts left of it).
  if (x == -1) x = Px((639 - width) / 2);
  if (y == -1) y = Px((339 - height) / 2);
  frame = {x, y, width, height};
  client = frame;
}

void DialogWindow::InitCentred(std::string_view newTitle, int16_t width, int16_t height) {
  Init(newTitle, -1, -1, width, height);
}

void DialogWindow::Done(bool freeStorage) {
  if (flags & SaveScreen) {
    rip::RipPutImage(Px(frame.x - bevel - 1), Px(frame.y - bevel - 1), 0, 0);
    rip::RipFlush();
  }
  if (flags & SaveMouseFields) {
    rip::RipRestoreMouseFields();
    rip::RipFlush();
  }
  if (freeStorage) delete this;
}

// The result is true whatever the step did; a derived window does its work by overriding
// ExecuteStep, which runs once per call.
bool DialogWindow::Execute() {
  ExecuteStep();
  return true;
}

void DialogWindow::ExecuteStep() {}

void DialogWindow::DrawContents() {}

void DialogWindow::DrawTitle() {
  int16_t height = titleFont != 0 ? 20 : 14;
  if (title.empty()) return;
  const ButtonColours& c = titleColours;
  // Width and height 0 leave the size to the corners passed with the button, unlike the fixed size
  // ShowButtonDialog sets for its row.
  rip::RipButtonStyle(0, 0, 2, int32_t(titleStyleFlags), 0, c.labelColour,
                      c.labelShadowColour, c.brightColour, c.darkColour, c.surfaceColour,
                      0, int16_t(titleFlags2), 0, c.cornerColour, 0);
  rip::RipFontStyle(titleFont, 0, 1, 0);
  EmptyButton(client.x, client.y, Px(client.x + client.width - 1),
              Px(client.y + height - 1), "<>" + title + "<>");
  // The title's font would otherwise carry over into the contents drawn next.
  rip::RipFontStyle(bodyFont, 0, 1, 0);
  // With the 14-row bar the client moves down 12 rows here and 2 more below, to the first row
  // under the bar. The rule takes that row and the next, and the client ends up 18 rows below
  // where it started.
  ShrinkClient(0, Px(height - 2), 0, 0);
  if (!(flags & NoTitleRule)) {
    ShrinkClient(0, 2, 0, 0);
    DrawEtchedLine(Px(client.x - 2), client.y, Px(client.x + client.width), client.y);
    ShrinkClient(0, 4, 0, 0);
  }
}

void DialogWindow::Open() {
  // Cleared before its first use, so that the saved area, the button style and the paste in Done
  // all agree on a window without a border.
  if (!(bodyStyleFlags & kBevelStyleBit)) bevel = 0;
  if (flags & SaveMouseFields) rip::RipSaveMouseFields();
  if (flags & SaveScreen) {
    // One pixel more on the left and top than on the right and bottom, where Done
    // pastes it back.
    rip::RipGetImage(Px(frame.x - bevel - 1), Px(frame.y - bevel - 1),
                     Px(frame.x + frame.width + bevel - 1),
                     Px(frame.y + frame.height + bevel - 1), 0);
    rip::RipFlush();
  }
  const ButtonColours& c = bodyColours;
  rip::RipButtonStyle(0, 0, 2, int32_t(bodyStyleFlags), bevel, c.labelColour,
                      c.labelShadowColour, c.brightColour, c.darkColour, c.surfaceColour,
                      0, int16_t(bodyFlags2), 0, c.cornerColour, 0);
  EmptyButton(client.x, client.y, Px(client.x + client.width - 1),
              Px(client.y + client.height - 1), "<>");
  ShrinkClient(1, 1, 1, 1);
  DrawTitle();
  DrawContents();
}

// Each edge moves inward by its own amount; a negative amount moves it outward. Nothing stops the
// size from going below zero.
void DialogWindow::ShrinkClient(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  client.x = Px(client.x + left);
  client.y = Px(client.y + top);
  client.width = Px(client.width - (left + right));
  client.height = Px(client.height - (top + bottom));
}

void DialogWindow::DrawPanel(uint32_t styleFlags, int16_t x0, int16_t y0, int16_t x1,
                             int16_t y1, uint8_t surfaceColour) {
  const ButtonColours& c = bodyColours;
  rip::RipButtonStyle(0, 0, 2, int32_t(styleFlags), 0, c.labelColour, c.labelShadowColour,
                      c.brightColour, c.darkColour, surfaceColour, 0, 0, 0, 0, 0);
  EmptyButton(Px(client.x + x0), Px(client.y + y0), Px(client.x + x1 - 1),
              Px(client.y + y1 - 1), "<>");
}

void DialogWindow::DrawSunkenPanel(int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                                   uint8_t surfaceColour) {
  DrawPanel(kSunkenPanelStyle, x0, y0, x1, y1, surfaceColour);
}

void DialogWindow::InsetClient() { InsetClient(uint8_t(bodyColours.surfaceColour)); }

// A 100 by 50 client gives a 92 by 42 panel and leaves 87 by 37 inside it, starting 6 pixels right
// of and below the old corner.
void DialogWindow::InsetClient(uint8_t surfaceColour) {
  ShrinkClient(4, 4, 4, 4);
  DrawSunkenPanel(0, 0, client.width, client.height, surfaceColour);
  ShrinkClient(2, 2, 3, 3);
  rip::RipFlush();
}

// Leaves the bright colour and a thin solid line style set, so whoever draws next must choose its
// own colour.
void DialogWindow::DrawEtchedLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  rip::RipLineStyle(0, 0, 1);
  rip::RipColor(bodyColours.darkColour);
  rip::RipLine(x0, y0, x1, y1);
  rip::RipColor(bodyColours.brightColour);
  if (x0 == x1)
    rip::RipLine(Px(x0 + 1), y0, Px(x1 + 1), y1);
  else
    rip::RipLine(x0, Px(y0 + 1), x1, Px(y1 + 1));
}

void DialogWindow::BeginClientText() {
  rip::RipBeginText(client.x, client.y, Px(client.x + client.width - 1),
                    Px(client.y + client.height - 1), 0);
}

// Column 1 is the client's left edge and column 11 lies 80 pixels further right. The result
// follows client, so it shifts after each narrowing.
int16_t DialogWindow::ColumnX(uint8_t column) const {
  return Px(kCharPixels * (column - 1) + client.x);
}

int16_t DialogWindow::RowY(uint8_t row) const {
  return Px(kCharPixels * (row - 1) + client.y);
}

void ShowButtonDialog(DialogWindow& window, ButtonSet& buttons, std::string_view title,
                      std::string_view message) {
  constexpr int16_t kButtonWidth = 80, kButtonHeight = 25, kButtonGap = 25;
  int32_t textWidth = kCharPixels * int32_t(std::max(title.size(), message.size()));
  // There is one gap fewer than there are buttons: two buttons need 2 * 105 - 25 = 185 pixels. An
  // empty set gives -25, and the text width then wins.
  int32_t buttonsWidth = (kButtonWidth + kButtonGap) * int32_t(buttons.Count()) - kButtonGap;
  int16_t width = Px(std::max(textWidth, buttonsWidth) + 50);
  window.InitCentred(title, width, 95);

  // These come after InitCentred, which would reset them, and before Open, which uses them.
  window.bevel = 6;
  window.flags |= DialogWindow::SaveScreen | DialogWindow::SaveMouseFields;
  window.titleStyleFlags |= kMessageTitleStyle;
  window.titleColours.labelColour = 14;
  window.titleColours.labelShadowColour = 0;
  window.Open();

  bool titled = !title.empty();
  // Open has used 19 rows with a title and 1 without. Adding 13 + 26 or 23 + 34 puts the buttons
  // 58 rows below the frame's top either way.
  window.ShrinkClient(0, titled ? 13 : 23, 0, 0);
  rip::RipColor(0);
  rip::RipFontStyle(0, 0, 1, 0);
  int32_t messageWidth = kCharPixels * int32_t(message.size());
  rip::RipTextXY(Px((window.client.width - messageWidth) / 2 + window.client.x),
                 window.client.y, message);
  window.ShrinkClient(0, titled ? 26 : 34, 0, 0);

  // The fields of the screen underneath come back with the saved ones when it closes.
  rip::RipKillMouseFields();
  rip::RipFontStyle(1, 0, 1, 0);
  // Must precede DrawButtons, because the terminal takes the size of every button in the row from
  // this style.
  rip::RipButtonStyle(kButtonWidth, kButtonHeight, 2, 0x712, 3, 0, 8, 15, 8, 7, 0, 2, 1,
                      7, 0);
  buttons.DrawButtons(false, window.client.x, window.client.y, window.client.width,
                      kButtonWidth, kButtonHeight, kButtonGap);
  rip::RipFontStyle(0, 0, 1, 0);
  rip::RipEndScene();
}

// The first letter is the default but does not set the order: "NY" shows Yes, then No, with No as
// the default.
void ShowStandardDialog(DialogWindow& window, std::string_view letters,
                        std::string_view title, std::string_view message) {
  ButtonSet buttons;
  buttons.AddStandardButtons(letters);
  ShowButtonDialog(window, buttons, title, message);
}

}  // namespace ui
