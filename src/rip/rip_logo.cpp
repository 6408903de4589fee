// The About box logo.
#include "rip/rip_writer.h"

namespace rip {

void DrawLogo(int16_t x, int16_t y) {
  RipColor(0);
  RipLineStyle(0, 0, 1);
  RipFillStyle(1, 0);
  RipBar(int16_t(x + 81), int16_t(y + 22), int16_t(x + 153), int16_t(y + 58));
  RipColor(15);
  RipFillStyle(1, 15);
  RipColor(0);
  DrawSparkle(x, y);
}

}  // namespace rip
