// The About box, and on a RIPscrip terminal that holds the icon "CV_MAIN.ICN" the short
// animation its slogan button starts: the logo drops, the icon dances, lasers strike
// it, it explodes and is scanned away, and the box is put back together.
#include "door/about.h"

#include <algorithm>
#include <string>

#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/terminal_detection.h"
#include "door/timers.h"
#include "platform/bios/console.h"
#include "rip/rip_writer.h"
#include "ui/button_set.h"

namespace door {

// Shows the About box on two screens: as a RIP dialog when the caller is in RIP mode, and as a
// local text window whatever the mode. ShowAbout fills texts first, opens the box, then reads keys
// until one other than the slogan key arrives. The helpers share aboutBox: its dialog gives them
// the client area, x and y the text origin, and animation the positions that PlayAnimation's steps
// move. The RIP helpers therefore need OpenRipDialog to have run. Texts and buttons have drawing
// functions of their own because an animation ends by drawing them again.
AboutBox aboutBox;

namespace con = platform::console;

namespace {

constexpr int16_t kDialogWidth = 342;
constexpr int16_t kDialogHeight = 143;
constexpr uint8_t kScrollLine = 8;  // the dialog line the texts rise from
constexpr uint8_t kPanelColour = 14;  // the sunken panel the texts stand on
constexpr int16_t kTextHeight = 8;    // the 8 x 8 font the box writes in
constexpr std::string_view kIconFile = "CV_MAIN.ICN";
constexpr std::string_view kIconName = "CV_MAIN";
constexpr char kSloganKey = '@';  // what the slogan button sends

constexpr int16_t kIconWidth = 133, kIconHeight = 69;
constexpr int16_t kPictureWidth = 155, kPictureHeight = 62;

struct Point {
  int16_t x, y;
};
// Start, two control points and end of each curve, in screen coordinates, unlike kFillPoints. They
// do not follow the dialog: a new kDialogWidth or kDialogHeight moves the centred box but not the
// shots.
constexpr Point kLaserCurves[4][4] = {
    {{418, 156}, {529, 8}, {288, 29}, {221, 164}},
    {{416, 157}, {0, 163}, {121, 65}, {220, 165}},
    {{411, 159}, {558, 270}, {0, 311}, {220, 166}},
    {{411, 157}, {350, 138}, {288, 186}, {222, 166}},
};
constexpr int16_t kLaserSegments = 127;

// Relative to the picture.
constexpr Point kFillPoints[5] = {{66, 55}, {107, 57}, {44, 32}, {113, 49}, {28, 53}};
constexpr int16_t kFillColours[5] = {6, 4, 9, 10, 12};

bool FastLine() { return doorParams.connectSpeedCode > 5; }  // faster than 2400

const ui::PixelRect& TextArea() { return aboutBox.dialog.client; }

// The texts of the box, and (again after the animation) its buttons.
struct AboutTexts {
  std::string heading;  // product name and version
  // A view, where heading is a string of its own: the storage behind it must last until DrawTexts
  // has run for the last time.
  std::string_view credit;
};
AboutTexts texts;

// The scrolled texts go from top to bottom because each one's rise moves everything below its row:
// a lower text written earlier would be dragged along. The maker notice does not scroll and so
// comes last.
void DrawTexts(bool animate) {
  const ui::DialogWindow& d = aboutBox.dialog;
  int16_t x = aboutBox.x, y = aboutBox.y;
  rip::RipColor(1);
  ScrollInText(animate, d, kScrollLine, x, int16_t(y + 1), 1, 4, texts.heading);
  ScrollInText(animate, d, kScrollLine, x, int16_t(y + 13), 1, 4, texts.credit);
  ScrollInText(animate, d, kScrollLine, x, int16_t(y + 42), 1, 4, kContactLine1);
  ScrollInText(animate, d, kScrollLine, x, int16_t(y + 53), 1, 4, kContactLine2);
  rip::RipTextXY(x, int16_t(y + 77), kMakerNotice);
}

void DrawSloganButton() {
  rip::RipButtonStyle(TextArea().width, 10, 2, 1312, 3, 4, 1, 15, 8, 14, 0, 0, 15, 7, 0);
  // The parts between the <> marks are icon, label and the text sent to the host; the icon is left
  // empty.
  std::string label = "<>";
  label += kSlogan;
  label += "<>";
  label += kSloganKey;
  rip::RipButton(aboutBox.x, int16_t(aboutBox.y + 64), 0, 0, 0, 0, 0, label);
}

// The button stands 9 rows below the text area, out of ClearDialog's reach. It also ends the
// scene, so it is drawn last.
void DrawOkButton() {
  const ui::PixelRect& area = TextArea();
  ui::ButtonSet buttons;
  buttons.AddStandardButton('O', 'O');
  rip::RipButtonStyle(60, 15, 2, 10034, 3, 14, 0, 15, 8, 7, 0, 2, 15, 7, 0);
  buttons.DrawButtons(false, area.x, int16_t(area.y + area.height + 9), area.width, 60, 15,
                      0);
  rip::RipEndScene();
}

void OpenRipDialog(std::string_view productName) {
  ui::DialogWindow& d = aboutBox.dialog;
  d.InitCentred("About " + std::string(productName), kDialogWidth, kDialogHeight);
  // The box goes away with Esc and leaves the board as it was: it keeps the screen and
  // the mouse fields under it.
  d.flags |= ui::DialogWindow::SaveScreen | ui::DialogWindow::SaveMouseFields;
  d.bevel = 6;
  d.titleStyleFlags += 32;
  d.titleColours.labelColour = 14;
  d.titleColours.labelShadowColour = 0;
  d.Open();
  d.ShrinkClient(6, 0, 6, 24);
  rip::RipFontStyle(0, 0, 1, 0);
  d.InsetClient(kPanelColour);
  d.ShrinkClient(2, 0, 0, 0);
  // Taken after the last ShrinkClient, so that the origin is the corner of the final client area,
  // which is also where MoveImage stops.
  aboutBox.x = d.client.x;
  aboutBox.y = d.client.y;

  rip::RipKillMouseFields();
  // Before the logo and the buttons: the rising texts copy the full width of the area and would
  // carry those along.
  DrawTexts(true);
  DrawSloganButton();
  rip::DrawLogo(int16_t(aboutBox.x + 156), int16_t(aboutBox.y + 1));
  DrawOkButton();
}

void OpenLocalWindow(std::string_view productName) {
  BeginScreenUpdate();
  // The hook toggles come in pairs within one screen update; an early return between them would
  // leave the hooks switched over.
  ToggleHostConsoleHooks();
  ui::TextWindow& w = aboutBox.window;
  w.Init(-1, -1, int16_t(productName.size() + 23), 13, "About " + std::string(productName),
         1, dialogColors.Packed(), 2, 2, true);
  CenterLine(2, texts.heading);
  CenterLine(4, texts.credit);
  CenterLine(6, kContactLine1);
  CenterLine(7, kContactLine2);

  // The slogan as a yellow-on-blue bar across its row.
  uint8_t saved = con::TextAttr();
  con::TextColor(14);
  con::TextBackground(1);
  int inner = w.InnerWidth();
  // The centring counts on a slogan of 34 columns: an inner width of 40 gives 3 blanks before it.
  // The row is then filled, or cut, to exactly the inner width.
  int pad = std::max(0, (inner - 34) / 2);
  con::GotoXY(1, 9);
  std::string row(size_t(pad), ' ');
  row += kSlogan;
  if (int(row.size()) < inner) row.append(size_t(inner) - row.size(), ' ');
  row.resize(size_t(inner));
  con::Write(row);
  con::SetTextAttr(saved);
  CenterLine(11, kMakerNotice);

  ToggleHostConsoleHooks();
  // Back to whole-screen coordinates, without the status row at the bottom.
  con::SetWindow(1, 1, 80, 24);
  EndScreenUpdate();
}

// --- the animation ---

AboutAnimation& anim() { return aboutBox.animation; }

// Captures the image where it stands, but only when the other one was captured last; later steps
// just paste it again. Anything drawn over an image meanwhile is thus lost at its next step,
// unless the other image has moved in between.
void MoveImage(uint8_t which, int16_t& px, int16_t& py, int16_t width, int16_t height,
               int16_t dx, int16_t dy) {
  if (anim().lastCaptured != which) {
    rip::RipGetImage(px, py, int16_t(px + width - 1), int16_t(py + height - 1), 0);
    anim().lastCaptured = which;
  }
  // Stops at the left and top edges only; the callers' loops set the other limits. From one column
  // right of the edge, a step of -2 lands on the edge itself.
  px = std::max<int16_t>(int16_t(px + dx), TextArea().x);
  py = std::max<int16_t>(int16_t(py + dy), TextArea().y);
  rip::RipPutImage(px, py, 0, 0);
}

void MoveIcon(int16_t dx, int16_t dy) {
  MoveImage(kCapturedIcon, anim().iconX, anim().iconY, kIconWidth, kIconHeight, dx, dy);
}
void MovePicture(int16_t dx, int16_t dy) {
  MoveImage(kCapturedPicture, anim().pictureX, anim().pictureY, kPictureWidth,
            kPictureHeight, dx, dy);
}

void Flash() {
  int times = FastLine() ? 7 : 2;
  for (int i = 0; i < times; ++i) {
    if (FastLine()) {
      rip::RipColor(6);
      rip::DrawSparkle(anim().pictureX, int16_t(anim().pictureY + 1));
    }
    rip::RipColor(4);
    rip::DrawSparkle(anim().pictureX, int16_t(anim().pictureY + 1));
    rip::RipColor(12);
    rip::DrawSparkle(anim().pictureX, int16_t(anim().pictureY + 1));
  }
}

// The three steps add up to nothing, so the icon ends each round where it began.
void Jiggle(int times) {
  for (int i = 0; i < times; ++i) {
    MoveIcon(1, 0);
    MoveIcon(0, 1);
    MoveIcon(-1, -1);
    rip::RipSoundBlip();
  }
}

// Three bars around the logo instead of one over the whole area: the animation only moves the logo
// and never draws it anew.
void ClearDialog() {
  const ui::PixelRect& a = TextArea();
  int16_t right = int16_t(a.x + a.width - 1), bottom = int16_t(a.y + a.height - 1);
  rip::RipFillStyle(1, kPanelColour);
  rip::RipBar(a.x, a.y, int16_t(a.x + 237), int16_t(a.y + 21));
  rip::RipBar(a.x, a.y, int16_t(a.x + 154), bottom);
  rip::RipBar(a.x, int16_t(a.y + 61), right, bottom);
}

// Each shot takes the next row of kLaserCurves, so there can be only four before PlayAnimation
// resets the record. The exclusive-or write mode must be on.
void LaserShot(bool v153) {
  uint8_t n = anim().lastLaser++;
  const Point* p = kLaserCurves[n];
  auto draw = [p] {
    rip::RipBezier(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y,
                   kLaserSegments);
  };
  draw();
  if (v153) {
    rip::RipSoundPhaser();
  } else {
    rip::RipSoundMusic();
  }
  draw();  // exclusive-or: the second stroke takes the first away
}

// The icon dances left and right, harder with each volley.
void Shake(int count, int beats, int16_t distance) {
  // The volley {3, 4, 4} makes 3 x 4 x 3 = 36 swings of 4 pixels, with a blip after every second
  // beat. Each swing returns to its start.
  for (int i = 0; i < count; ++i) {
    for (int beat = 1; beat <= beats; ++beat) {
      for (int j = 0; j < 3; ++j) {
        MoveIcon(distance, 0);
        MoveIcon(int16_t(-distance), 0);
      }
      if (beat % 2 == 0) rip::RipSoundBlip();
    }
  }
}

void Lasers(bool v153) {
  struct Volley {
    int count, beats;
    int16_t distance;
  };
  static constexpr Volley kVolleys[3] = {{1, 2, 1}, {2, 3, 2}, {3, 4, 4}};
  rip::RipWriteMode(1);
  rip::RipLineStyle(0, 0, 3);
  for (const Volley& v : kVolleys) {
    LaserShot(v153);
    Shake(v.count, v.beats, v.distance);
  }
  LaserShot(v153);
  rip::RipWriteMode(0);
  rip::RipLineStyle(0, 0, 1);
}

// Colour k runs through the five points in five frames, starting at frame 3k - 2, so neighbours
// overlap: in frame 5 the first colour fills its last point while the second fills its second. The
// last colour ends at frame 17.
void Explosion() {
  for (int frame = 1; frame <= 17; ++frame) {
    for (int k = 1; k <= 5; ++k) {
      int first = 3 * k - 2;
      if (frame < first || frame >= 3 * k + 3) continue;
      const Point& p = kFillPoints[(frame - first) % 5];
      rip::RipFillStyle(1, kFillColours[k - 1]);
      rip::RipFill(int16_t(anim().pictureX + p.x), int16_t(anim().pictureY + p.y), 14);
    }
    rip::RipSoundBlip();
  }
}

// Wipes the icon with lines in the panel's colour, every fifth row per pass: rows 0, 5 to 65, then
// 1, 6 to 66, until all 70 are covered. Needs the plain write mode that Lasers restores.
void ScanLines(bool v153) {
  rip::RipColor(14);
  for (int pass = 0; pass < 5; ++pass) {
    for (int row = pass; row < 70; row += 5) {
      int16_t y = int16_t(anim().iconY + row);
      rip::RipLine(anim().iconX, y, int16_t(anim().iconX + 133), y);
    }
    if (FastLine()) rip::RipSoundBlip();
  }
  if (v153) {
    rip::RipSoundAlarm();
  } else {
    rip::RipSoundBlip();
  }
}

void PlayAnimation() {
  const ui::PixelRect& a = TextArea();
  bool v153 = RipVersionAtLeast153();
  int16_t x = aboutBox.x, y = aboutBox.y;
  int16_t bottom = int16_t(a.y + a.height - 1);
  AboutAnimation& s = anim();
  s = AboutAnimation{};
  s.iconX = x;
  s.iconY = int16_t(y + a.height - 70);
  s.pictureX = int16_t(x + 156);
  s.pictureY = y;
  int16_t iconStartY = s.iconY;

  ClearDialog();
  // The icon starts two columns inside the rectangle MoveIcon captures, so a step right of one or
  // two columns leaves only bare panel behind.
  rip::RipLoadIcon(int16_t(x + 2), s.iconY, 1, 0, 36, kIconName);
  while (s.pictureY + 63 < bottom) MovePicture(0, 1);

  Flash();
  Jiggle(6);
  while (s.iconY > a.y) MoveIcon(3, -2);
  Flash();
  Jiggle(6);
  while (s.iconX > a.x) MoveIcon(-2, 0);
  Flash();
  Jiggle(6);
  for (int i = 0; i < 2; ++i) {
    while (s.iconY < iconStartY) MoveIcon(0, 3);
    while (s.iconY > a.y) MoveIcon(0, -4);
  }
  Flash();

  Lasers(v153);
  Explosion();
  ScanLines(v153);

  rip::RipColor(0);
  // Drawn before the logo rises: the icon was captured last, so the first step up captures the
  // logo as it looks now.
  rip::DrawSparkle(s.pictureX, int16_t(s.pictureY + 1));
  while (s.pictureY > y) MovePicture(0, -1);
  ClearDialog();
  rip::RipKillMouseFields();  // the buttons come back with their fields
  DrawTexts(false);
  DrawSloganButton();
  DrawOkButton();
}

}  // namespace

// Returns false when the animation ran; the RIP dialog has then not been closed with Done.
bool ShowAbout(std::string_view productName, std::string_view version,
               std::string_view credit) {
  texts.heading = std::string(productName) + " " + std::string(version);
  texts.credit = credit;
  bool ripMode = doorParams.ripMode;
  bool animationRan = false;
  if (ripMode) OpenRipDialog(productName);
  OpenLocalWindow(productName);

  KeyCode key;
  do {
    timeLimit.Hide();
    key = GetKey();
    if (key == kSloganKey && ripMode) {
      rip::RipFileQuery(0, 0, kIconFile);
      // The query must leave the buffer before the wait, since the next key read is taken as the
      // terminal's answer.
      rip::RipFlush();
      if (GetKey() == '1') {
        PlayAnimation();
        animationRan = true;
      }
      key = kSloganKey;
    }
    timeLimit.Show();
  } while (key == kSloganKey);

  if (ripMode && !animationRan) aboutBox.dialog.Done(false);
  BeginScreenUpdate();
  ToggleHostConsoleHooks();
  aboutBox.window.Done();
  ToggleHostConsoleHooks();
  EndScreenUpdate();
  return !animationRan;
}

void ScrollInText(bool animate, const ui::DialogWindow& dialog, uint8_t line, int16_t x,
                  int16_t y, int16_t fastStep, int16_t slowStep, std::string_view text) {
  if (!animate) {
    rip::RipTextXY(x, y, text);
    return;
  }
  const ui::PixelRect& area = dialog.client;
  int16_t step = FastLine() ? fastStep : slowStep;
  if (step < 1) step = 1;  // a step of 0 would never arrive
  int16_t start = std::max<int16_t>(int16_t((line - 1) * 11 + area.y - step), y);
  const int16_t written = start;
  rip::RipTextXY(x, start, text);
  while (start > y) {
    if (start - step < y) step = int16_t(start - y);
    start = int16_t(start - step);
    // Everything below y moves up by step rows, the text with it.
    rip::RipCopyRegion(area.x, int16_t(y + step), int16_t(area.x + area.width),
                       int16_t(area.y + area.height), 0, y);
  }
  if (written > y) {
    // A terminal that ignores RIP_COPY_REGION still shows the text where it was
    // written: clear that band and write the text at its place. Where the copies
    // worked, the band is bare panel by now and the text stands there already.
    rip::RipFillStyle(1, kPanelColour);
    rip::RipBar(area.x, written, int16_t(area.x + area.width - 1),
                int16_t(written + kTextHeight - 1));
    rip::RipTextXY(x, y, text);
  }
}

void CenterLine(uint8_t row, std::string_view text) {
  // Signed arithmetic, so that a text wider than the window gives a column below 1, which is
  // raised to 1. An odd blank goes to the right: 10 characters in 33 columns start at column 12.
  int column = (int(aboutBox.window.InnerWidth()) - int(text.size())) / 2 + 1;
  con::GotoXY(std::max(column, 1), row);
  con::Write(text);
}

}  // namespace door
