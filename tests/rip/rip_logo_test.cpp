/*
 * Checks the commands DrawLogo emits in four ways: against a golden file, by counting them, by
 * comparing two origins and by drawing them. The tests capture the text through LogoAt, and all
 * but the golden one decode it into named commands with numeric arguments. The last test replays
 * those commands on a small canvas, because a leaking fill or a misplaced word shows up only in
 * pixels.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "rip/rip_writer.h"
#include "support/golden.h"
#include "support/rip_decoder.h"

namespace {

using namespace rip;
using testsupport::DecodeRip;
using testsupport::RipCommand;
using testsupport::RipTest;

using LogoTest = RipTest;

// Clears first so that earlier output does not mix in, and flushes because the writer holds
// commands back until then.
std::string LogoAt(testsupport::RipCapture& capture, int16_t x, int16_t y) {
  capture.Clear();
  DrawLogo(x, y);
  RipFlush();
  return capture.Take();
}

TEST_F(LogoTest, MatchesItsGoldenFile) {
  testsupport::ExpectGolden("logo.rip", LogoAt(capture(), 0, 0));
}

TEST_F(LogoTest, UsesTheGivenPrimitivesAndEndsWithTheSparkle) {
  std::string logo = LogoAt(capture(), 0, 0);
  EXPECT_EQ(testsupport::CountRip(logo, "RIP_BEZIER"), 20);
  // Nine lines of the logo itself and nine of the sparkle.
  EXPECT_EQ(testsupport::CountRip(logo, "RIP_LINE"), 9 + 9);
  EXPECT_EQ(testsupport::CountRip(logo, "RIP_BAR"), 17);
  EXPECT_EQ(testsupport::CountRip(logo, "RIP_FILL"), 7);

  std::vector<RipCommand> cmds = DecodeRip(logo);
  ASSERT_GT(cmds.size(), 10u);
  EXPECT_EQ(testsupport::Describe(cmds[0]), "RIP_COLOR(0)");
  EXPECT_EQ(testsupport::Describe(cmds[1]), "RIP_LINE_STYLE(0,0,1)");
  // The command just before the sparkle's nine lines, which sets their colour.
  EXPECT_EQ(testsupport::Describe(cmds[cmds.size() - 10]), "RIP_COLOR(0)");

  capture().Clear();
  DrawSparkle(0, 0);
  RipFlush();
  std::vector<RipCommand> sparkle = DecodeRip(capture().Take());
  // Compares against the last nine commands, so the sparkle has to come at the very end and at the
  // same origin.
  EXPECT_TRUE(std::equal(sparkle.begin(), sparkle.end(), cmds.end() - 9));

  bool block = false;
  for (const RipCommand& c : cmds) {
    if (c.name == "RIP_BEZIER") {
      EXPECT_EQ(c.args[8], 8) << "segments";
    }
    block |= testsupport::Describe(c) == "RIP_BAR(81,22,153,58)";
  }
  EXPECT_TRUE(block) << "the dark block behind the second word";
}

TEST_F(LogoTest, MovesWithItsOrigin) {
  std::vector<RipCommand> home = DecodeRip(LogoAt(capture(), 0, 0));
  std::vector<RipCommand> moved = DecodeRip(LogoAt(capture(), 300, 120));
  ASSERT_EQ(home.size(), moved.size());
  for (size_t i = 0; i < home.size(); ++i) {
    const std::string& n = home[i].name;
    // How many leading arguments are coordinates. What follows, such as a curve's segment count or
    // a fill's border colour, must not move with the origin.
    size_t points = n == "RIP_BEZIER" ? 8 : n == "RIP_FILL" ? 2
                    : n == "RIP_LINE" || n == "RIP_BAR" ? 4 : 0;
    for (size_t a = 0; a < home[i].args.size(); ++a) {
      // Even positions are x and shift by 300, odd ones are y and shift by 120.
      int32_t shift = a >= points ? 0 : a % 2 == 0 ? 300 : 120;
      EXPECT_EQ(moved[i].args[a], home[i].args[a] + shift) << "command " << i << " " << n;
    }
  }
}

// Draws the logo on a small grey canvas as a terminal would, to show that every fill
// stays inside its letter (an open outline would flood the whole screen) and that
// each word stays in its place.
class Canvas {
 public:
  static constexpr int kW = 160, kH = 70;
  Canvas() { px_.fill(7); }
  // Does no range check, so callers must stay within the canvas.
  int At(int x, int y) const { return px_[y * kW + x]; }

  void Run(const std::vector<RipCommand>& cmds) {
    // Order matters, because colour and fill style apply to the commands after them.
    for (const RipCommand& c : cmds) {
      const auto& a = c.args;
      if (c.name == "RIP_COLOR") colour_ = a[0];
      if (c.name == "RIP_FILL_STYLE") fillColour_ = a[1];
      if (c.name == "RIP_LINE") Line(a[0], a[1], a[2], a[3], colour_);
      if (c.name == "RIP_BAR")
        for (int y = a[1]; y <= a[3]; ++y)
          for (int x = a[0]; x <= a[2]; ++x) Put(x, y, fillColour_);
      if (c.name == "RIP_BEZIER") Bezier(a);
      if (c.name == "RIP_FILL") fills.push_back(Fill(a[0], a[1], a[2]));
    }
  }

  struct FillResult {
    int pixels = 0;
    // Set when the fill tried to step off the canvas, a sign that its outline is open.
    bool touchedEdge = false;
  };
  std::vector<FillResult> fills;

 private:
  void Put(int x, int y, int c) {
    // Drops pixels outside the canvas, so lines may run past the edge.
    if (x >= 0 && x < kW && y >= 0 && y < kH) px_[y * kW + x] = uint8_t(c);
  }
  // Bresenham's algorithm with one error term for both axes; both end points are drawn. From (0,0)
  // to (2,1) err starts at 2 - 1 = 1, and the pixels are (0,0), (1,1) and (2,1).
  void Line(int x0, int y0, int x1, int y1, int c) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
      Put(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  void Bezier(const std::vector<int32_t>& a) {
    int px = a[0], py = a[1];
    for (int i = 1; i <= a[8]; ++i) {
      // In the last round t is exactly 1, so the curve ends on its given end point and joins the
      // next stroke without a gap.
      double t = double(i) / a[8], u = 1 - t;
      double x = u * u * u * a[0] + 3 * u * u * t * a[2] + 3 * u * t * t * a[4] + t * t * t * a[6];
      double y = u * u * u * a[1] + 3 * u * u * t * a[3] + 3 * u * t * t * a[5] + t * t * t * a[7];
      int nx = int(std::lround(x)), ny = int(std::lround(y));
      Line(px, py, nx, ny, colour_);
      px = nx, py = ny;
    }
  }
  // Spreads to the four direct neighbours and stops only at the border colour, so a diagonal
  // outline holds it in. Starting on the border gives 0 pixels.
  FillResult Fill(int x, int y, int border) {
    FillResult r;
    std::vector<std::pair<int, int>> todo{{x, y}};
    while (!todo.empty()) {
      auto [cx, cy] = todo.back();
      todo.pop_back();
      if (cx < 0 || cx >= kW || cy < 0 || cy >= kH) {
        r.touchedEdge = true;
        continue;
      }
      int c = At(cx, cy);
      // The marker, such as 115 for colour 15, tells cells already visited from cells that had the
      // fill colour before. Without it the fill could not cross those and still end.
      if (c == border || c == fillColour_ + 100) continue;
      px_[cy * kW + cx] = uint8_t(fillColour_ + 100);  // marked while filling
      ++r.pixels;
      todo.insert(todo.end(), {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}});
    }
    for (uint8_t& p : px_)
      if (p == fillColour_ + 100) p = uint8_t(fillColour_);
    return r;
  }

  std::array<uint8_t, kW * kH> px_;
  int colour_ = 15, fillColour_ = 15;
};

TEST_F(LogoTest, FillsStayInsideTheirLettersAndWordsInTheirPlaces) {
  Canvas canvas;
  canvas.Run(DecodeRip(LogoAt(capture(), 0, 0)));
  ASSERT_EQ(canvas.fills.size(), 7u);
  for (size_t i = 0; i < canvas.fills.size(); ++i) {
    EXPECT_GT(canvas.fills[i].pixels, 0) << "fill " << i << " starts on an outline";
    // The canvas has 160 * 70 = 11200 pixels, so a fill that escapes soon passes this limit.
    EXPECT_LT(canvas.fills[i].pixels, 300) << "fill " << i << " leaks";
    EXPECT_FALSE(canvas.fills[i].touchedEdge) << "fill " << i << " leaks";
  }
  int first = 0, second = 0;
  for (int y = 0; y < Canvas::kH; ++y)
    for (int x = 0; x < Canvas::kW; ++x) {
      // The same rectangle as the dark bar, which is black itself and must not count towards the
      // first word.
      bool inBlock = x >= 81 && x <= 153 && y >= 22 && y <= 58;
      if (canvas.At(x, y) == 15) {
        EXPECT_TRUE(inBlock && x >= 85 && x <= 151) << "white at " << x << "," << y;
        ++second;
      }
      // The sparkle is black too and stands right of the first word. Its long line runs from y 0
      // to 20 at x 98, so rows up to 20 are left out.
      if (canvas.At(x, y) == 0 && !inBlock && y > 20) {
        EXPECT_LE(x, 82) << "black at " << x << "," << y;
        ++first;
      }
      if (canvas.At(x, y) != 7) {
        EXPECT_LE(x, 153);
        EXPECT_LE(y, 63);
      }
    }
  // Both words are drawn solid, not only outlined.
  EXPECT_GT(first, 700);
  EXPECT_GT(second, 500);
}

}  // namespace
