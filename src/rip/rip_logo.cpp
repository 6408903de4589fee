// The About box logo: "Glint" in black, then "field" in white on a black plate, and
// the sparkle above the plate. Each word is a list of strokes relative to the origin:
// bars for the straight strokes, curves and lines for the outlines of the round parts,
// and a flood fill inside each closed outline, after every stroke that closes it.
#include "rip/rip_writer.h"

namespace rip {

namespace {

enum StrokeKind : uint8_t { kBar, kCurve, kLine, kFill };

struct Stroke {
  StrokeKind kind;
  int16_t p[8];  // bar and line: two corners; curve: four points; fill: the seed
};

// Curves are drawn in this many segments.
constexpr int16_t kCurveSegments = 8;

// "Glint", colour 0, x 0 to 82, cap height from row 22 to the base at row 58.
constexpr Stroke kFirstWord[] = {
    // G: a C of three curves outside and three inside, closed by a line at the top end
    // and by the jaw (cross stroke and spur) at the bottom end.
    {kBar, {13, 41, 22, 45}},
    {kBar, {18, 41, 22, 55}},
    {kCurve, {20, 26, 16, 21, 10, 21, 6, 26}},
    {kCurve, {6, 26, 1, 33, 1, 47, 6, 54}},
    {kCurve, {6, 54, 10, 60, 17, 59, 21, 53}},
    {kCurve, {17, 30, 15, 26, 11, 26, 9, 30}},
    {kCurve, {9, 30, 6, 35, 6, 45, 9, 50}},
    {kCurve, {9, 50, 12, 55, 17, 53, 18, 45}},
    {kLine, {20, 26, 17, 30}},
    {kFill, {4, 40}},
    // l
    {kBar, {28, 22, 32, 58}},
    // i: stem and dot
    {kBar, {36, 34, 40, 58}},
    {kBar, {36, 24, 40, 29}},
    // n: two stems and the arch between them
    {kBar, {44, 34, 48, 58}},
    {kBar, {60, 43, 64, 58}},
    {kCurve, {48, 38, 51, 33, 64, 31, 64, 43}},
    {kCurve, {48, 45, 51, 38, 60, 37, 60, 43}},
    {kFill, {55, 36}},
    // t: stem, cross stroke and the hook at its foot
    {kBar, {70, 26, 74, 52}},
    {kBar, {66, 34, 79, 38}},
    {kCurve, {70, 52, 70, 59, 76, 60, 79, 56}},
    {kCurve, {74, 52, 74, 54, 76, 55, 79, 52}},
    {kLine, {79, 52, 79, 56}},
    {kFill, {75, 56}},
    // the rule under the word
    {kLine, {0, 61, 79, 61}},
};

// "field", colour 15, on the plate from (81, 22) to (153, 58): x 85 to 151, ascenders
// from row 26, x-height from row 37, base at row 53.
constexpr Stroke kSecondWord[] = {
    // f: stem, cross stroke and the hook at its top
    {kBar, {89, 32, 92, 53}},
    {kBar, {87, 38, 97, 41}},
    {kCurve, {89, 32, 89, 26, 96, 25, 99, 29}},
    {kCurve, {92, 32, 92, 29, 95, 28, 99, 32}},
    {kLine, {99, 29, 99, 32}},
    {kFill, {91, 29}},
    // i
    {kBar, {102, 37, 105, 53}},
    {kBar, {102, 30, 105, 33}},
    // e: the bar across, the arch over the eye, and the lower bowl with its end
    {kBar, {109, 44, 123, 46}},
    {kCurve, {123, 45, 123, 34, 109, 34, 109, 45}},
    {kCurve, {120, 44, 120, 40, 112, 40, 112, 44}},
    {kFill, {116, 39}},
    {kCurve, {109, 45, 109, 55, 119, 55, 122, 51}},
    {kCurve, {113, 46, 113, 51, 118, 51, 121, 48}},
    {kLine, {122, 51, 121, 48}},
    {kFill, {111, 50}},
    // l
    {kBar, {127, 27, 130, 53}},
    // d: stem and a bowl of two curves outside and two inside
    {kBar, {146, 27, 149, 53}},
    {kCurve, {146, 39, 143, 36, 133, 36, 133, 45}},
    {kCurve, {133, 45, 133, 55, 143, 55, 146, 51}},
    {kCurve, {146, 42, 144, 40, 137, 40, 137, 45}},
    {kCurve, {137, 45, 137, 50, 144, 50, 146, 48}},
    {kFill, {135, 45}},
    // a thin frame inside the plate
    {kLine, {85, 24, 151, 24}},
    {kLine, {151, 24, 151, 56}},
    {kLine, {151, 56, 85, 56}},
    {kLine, {85, 56, 85, 24}},
};

template <size_t N>
void DrawWord(const Stroke (&word)[N], int16_t x, int16_t y, int16_t colour) {
  auto px = [x](int16_t v) { return int16_t(x + v); };
  auto py = [y](int16_t v) { return int16_t(y + v); };
  for (const Stroke& s : word) {
    const int16_t* p = s.p;
    switch (s.kind) {
      case kBar:
        RipBar(px(p[0]), py(p[1]), px(p[2]), py(p[3]));
        break;
      case kLine:
        RipLine(px(p[0]), py(p[1]), px(p[2]), py(p[3]));
        break;
      case kCurve:
        RipBezier(px(p[0]), py(p[1]), px(p[2]), py(p[3]), px(p[4]), py(p[5]), px(p[6]),
                  py(p[7]), kCurveSegments);
        break;
      case kFill:
        RipFill(px(p[0]), py(p[1]), colour);
        break;
    }
  }
}

}  // namespace

void DrawLogo(int16_t x, int16_t y) {
  RipColor(0);
  RipLineStyle(0, 0, 1);
  RipFillStyle(1, 0);
  DrawWord(kFirstWord, x, y, 0);
  RipBar(int16_t(x + 81), int16_t(y + 22), int16_t(x + 153), int16_t(y + 58));
  RipColor(15);
  RipFillStyle(1, 15);
  DrawWord(kSecondWord, x, y, 15);
  RipColor(0);
  DrawSparkle(x, y);
}

}  // namespace rip
