/*
 * Detection here always reports no RIPscrip, touching neither line nor screen.
 */
#include "door/terminal.h"

namespace door {

bool DetectRip(uint8_t& major, uint8_t& minor, uint8_t& extra, uint8_t) {
  major = minor = extra = 0;
  return false;
}
void QuietLine() {}
void DrawBackdrop() {}

}  // namespace door
