// Text-variable queries (sounds, mouse-field save and restore), the split wipe and the
// sparkle.
#include "rip/rip_writer.h"

namespace rip {

void RipSaveMouseFields() { RipQuery(0, "$SMF$"); }
void RipRestoreMouseFields() { RipQuery(0, "$RMF$"); }
void RipSoundBlip() { RipQuery(0, "$BLIP$"); }
void RipSoundMusic() { RipQuery(0, "$MUSIC$"); }
void RipSoundAlarm() { RipQuery(0, "$ALARM$"); }
void RipSoundPhaser() { RipQuery(0, "$PHASER$"); }

void SplitWipe(int16_t top, int16_t bottom, int16_t step) {
  // Divisions truncate toward zero, and the sums are 16-bit as the callers' rows are.
  int16_t mid = int16_t(top + (bottom - top) / 2);
  int16_t steps = step > 0 ? int16_t((mid - top) / step + 1) : 1;
  for (int16_t pass = 1; pass <= steps; ++pass) {
    // Each copy keeps its source rows, so the gap left behind widens by step rows at
    // either side of the middle every pass. 640 is one past the last column.
    RipCopyRegion(0, int16_t(top + step), 640, mid, 0, top);
    RipCopyRegion(0, int16_t(mid + 1), 640, int16_t(bottom - step), 0,
                  int16_t(mid + step + 1));
    if (pass == 1) RipBar(0, int16_t(mid - step), 639, int16_t(mid + step));
  }
  // The picture the copies ended with, once more as one bar: a terminal that ignores
  // RIP_COPY_REGION would otherwise keep whatever the band held before, a closed
  // window's frame included. Where the copies worked it changes no pixel.
  RipBar(0, top, 639, bottom);
  RipFlush();
}

void DrawSparkle(int16_t x, int16_t y) {
  struct Stroke {
    int16_t x0, y0, x1, y1;
  };
  static constexpr Stroke kStar[] = {
      {98, 20, 98, 0},  {83, 9, 113, 9},  {93, 5, 103, 14},
      {93, 13, 103, 6}, {95, 4, 101, 15}, {95, 15, 100, 5},
      {91, 8, 104, 11}, {90, 12, 105, 7}, {96, 9, 98, 9},
  };
  for (const Stroke& s : kStar)
    RipLine(int16_t(x + s.x0), int16_t(y + s.y0), int16_t(x + s.x1), int16_t(y + s.y1));
}

}  // namespace rip
