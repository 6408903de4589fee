// The About box. (First cut: the operations exist; the drawing follows.)
#include "door/about.h"

namespace door {

AboutBox aboutBox;

bool ShowAbout(std::string_view productName, std::string_view version,
               std::string_view credit) {
  return true;
}
void ScrollInText(bool animate, const ui::DialogWindow& dialog, uint8_t line, int16_t x,
                  int16_t y, int16_t fastStep, int16_t slowStep, std::string_view text) {}
void CenterLine(uint8_t row, std::string_view text) {}

}  // namespace door
