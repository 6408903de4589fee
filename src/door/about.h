// The About box: the product's name, version and credits, as a RIPscrip dialog whose
// lines scroll into place for a caller with RIPscrip and always as a framed window on
// the local screen. On a RIPscrip terminal that holds the icon "CV_MAIN.ICN", the
// slogan button in the dialog starts a short animation.
#pragma once
#include <cstdint>
#include <string_view>

#include "ui/dialog_window.h"
#include "ui/text_window.h"

namespace door {

// The product's own lines, shown in both views. In the caller's dialog the credit
// shares its row with the logo's sparkle and the contact lines sit left of the logo, so
// they stay short (29 and 19 characters at most); the slogan is 34 characters, the
// width of its bar in the local window.
inline constexpr std::string_view kAboutCredit = "Made by the Glintfield team";
inline constexpr std::string_view kContactLine1 = "Glintfield Team";
inline constexpr std::string_view kContactLine2 = "Ask your sysop.";
inline constexpr std::string_view kSlogan = "Think first, then sweep the field.";

// What the animation keeps between its steps.
struct AboutAnimation {
  int16_t iconX = 0, iconY = 0;        // where the icon's image sits now
  int16_t pictureX = 0, pictureY = 0;  // where the logo's image sits now
  uint8_t lastCaptured = 0;            // kCapturedNone, kCapturedIcon or kCapturedPicture
  uint8_t lastLaser = 0;               // laser curve drawn last, 0 to 4
};
inline constexpr uint8_t kCapturedNone = 0;
inline constexpr uint8_t kCapturedIcon = 1;
inline constexpr uint8_t kCapturedPicture = 2;

// The About box while it runs.
struct AboutBox {
  ui::DialogWindow dialog;
  ui::TextWindow window;
  int16_t x = 0, y = 0;  // the dialog's text origin
  AboutAnimation animation;
};
extern AboutBox aboutBox;

// Shows the box until a closing key. False when the animation ran: the dialog is gone
// and the caller must redraw its screen.
bool ShowAbout(std::string_view productName, std::string_view version,
               std::string_view credit);
// Writes text at (x, y) in RIPscrip; when animating, it rises into place from the
// dialog line given, fastStep pixels a step on a fast line, slowStep at 2400 or less.
void ScrollInText(bool animate, const ui::DialogWindow& dialog, uint8_t line, int16_t x,
                  int16_t y, int16_t fastStep, int16_t slowStep, std::string_view text);
// Writes text centred in a row of the About box's local window.
void CenterLine(uint8_t row, std::string_view text);

}  // namespace door
