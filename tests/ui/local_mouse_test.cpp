/*
 * Plays a user at the machine's simulated mouse and checks what the ui mouse code makes of it. A
 * typical test sets the driver's presence, calls MouseInit so that the ui code takes note of it,
 * then moves the pointer or presses buttons on the platform side and polls MouseClickPending. That
 * poll is where a held button repeats, a release is noticed and a first movement lets the pointer
 * appear. The hot region tests need no driver: they mark rectangles with the console cursor and
 * look cells up in them.
 */
#include <string>
#include <vector>

#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/devices/mouse_driver.h"
#include "support/machine_fixture.h"
#include "ui/local_mouse.h"

namespace console = platform::console;
namespace mouse = platform::mouse;
using ui::HotRegionList;
using ui::MouseClick;

namespace {

class LocalMouse : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    console::Start();
    ui::LocalMouseStart();
  }
  // Counts the driver's show (1) and hide (2) calls.
  void CountDriverCalls() {
    // HookVector stores the earlier handler in driver_, and the lambda calls it after counting.
    // The driver therefore still acts on each call, so tests can check PointerVisible beside the
    // counts. AX is read before the call because the driver may return values in it.
    hook_ = m.HookVector(
        0x33,
        [this](platform::Regs& r) {
          if (r.ax == 1) ++shows;
          if (r.ax == 2) ++hides;
          m.Call(driver_, r);
        },
        &driver_);
  }
  int shows = 0, hides = 0;

 private:
  // Kept in the fixture so that the registration outlives CountDriverCalls.
  platform::Registration hook_;
  platform::FarPtr driver_;
};

// One show and two hides must leave the count at 0, not at -1. MouseState must leave the caller's
// row and column as they were, here 3 and 4.
TEST_F(LocalMouse, WithoutADriverEverythingIsHarmless) {
  ui::MouseInit();
  EXPECT_FALSE(ui::mousePresent);
  ui::MouseShow();
  ui::MouseHide();
  ui::MouseHide();
  EXPECT_EQ(ui::showCount, 0);
  EXPECT_FALSE(ui::MouseClickPending());
  MouseClick c{3, 4, 1};
  ui::MouseState(c);
  EXPECT_EQ(c.row, 3);
  EXPECT_EQ(c.column, 4);
}

// A cell is 8 by 8 pixels and counts from 1: x 79 gives 79 / 8 + 1 = column 10, while x 80 gives
// column 11. With both buttons down (3) the answer is button 2, and with none down it is still 1.
TEST_F(LocalMouse, PointerCellFromPixelsAndButtons) {
  mouse::SetPresent(true);
  ui::MouseInit();
  ASSERT_TRUE(ui::mousePresent);
  struct Case {
    int x, y;
    uint16_t buttons;
    MouseClick want;
  } cases[] = {
      {72, 32, 1, {5, 10, 1}}, {79, 39, 1, {5, 10, 1}}, {80, 39, 2, {5, 11, 2}},
      {0, 0, 3, {1, 1, 2}},    {639, 199, 0, {25, 80, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    mouse::MoveTo(c.x, c.y);
    mouse::SetButtons(c.buttons);
    MouseClick got;
    ui::MouseState(got);
    EXPECT_EQ(got.row, c.want.row);
    EXPECT_EQ(got.column, c.want.column);
    EXPECT_EQ(got.button, c.want.button);
    if (c.buttons) {
      // A fresh press is a click on the same cell.
      mouse::SetButtons(0);
      // This poll lets the ui code see the release. Without it the next press could pass for the
      // same button still held, and the repeat delay would hold back its click.
      ui::MouseClickPending();
      mouse::SetButtons(c.buttons);
      ASSERT_TRUE(ui::MouseClickPending());
      MouseClick click;
      ui::TakeMouseClick(click);
      EXPECT_EQ(click.row, c.want.row);
      EXPECT_EQ(click.column, c.want.column);
      EXPECT_EQ(click.button, c.want.button);
    }
  }
}

// The polls fall on ticks 0 to 36. The press clicks at tick 0, nothing follows until tick 12, and
// from then on each poll gives a click.
TEST_F(LocalMouse, HeldButtonRepeatsAfterTwelveTicksThenEveryTick) {
  mouse::SetPresent(true);
  ui::MouseInit();
  uint32_t start = m.Ticks();
  mouse::Press(mouse::kLeftButton);
  std::vector<uint32_t> clickTicks;
  // Held for about two seconds, polled once per tick as the key input does.
  for (int i = 0; i < 37; ++i) {
    if (ui::MouseClickPending()) {
      clickTicks.push_back(m.Ticks() - start);
      MouseClick c;
      ui::TakeMouseClick(c);
    }
    m.Idle();
  }
  std::vector<uint32_t> want = {0};
  for (uint32_t t = 12; t <= 36; ++t) want.push_back(t);
  EXPECT_EQ(clickTicks, want);
  // The repeat count includes the first click: 1 at tick 0 plus 25 for ticks 12 to 36 makes 26.
  EXPECT_EQ(ui::repeatCount, want.size());

  // Released, then pressed again: a click at once.
  mouse::Release(mouse::kLeftButton);
  // The poll after the release also clears the repeat delay, which is why the next press need not
  // wait 12 ticks.
  EXPECT_FALSE(ui::MouseClickPending());
  EXPECT_EQ(ui::repeatDelay, 0u);
  m.Idle();
  mouse::Press(mouse::kLeftButton);
  EXPECT_TRUE(ui::MouseClickPending());
  MouseClick c;
  ui::TakeMouseClick(c);
  EXPECT_FALSE(ui::MouseClickPending());  // within the 12 ticks
}

TEST_F(LocalMouse, TickCountRestartingAtMidnightStillGivesAClick) {
  mouse::SetPresent(true);
  ui::MouseInit();
  mouse::Press(mouse::kLeftButton);
  ASSERT_TRUE(ui::MouseClickPending());
  // The last click now lies far ahead of the current count. Code that waited for the count to
  // reach lastClickTicks plus a delay would block clicks for almost a whole day.
  ui::lastClickTicks = 0x1800A0;  // just before midnight; the count is small again now
  EXPECT_TRUE(ui::MouseClickPending());
}

// Shows and hides are only counted until the mouse moves, and the driver hears nothing of them.
// Two shows and one hide leave one outstanding, so the first poll after a movement makes exactly
// one driver call.
TEST_F(LocalMouse, PointerStaysHiddenUntilTheMouseFirstMoves) {
  mouse::SetPresent(true);
  CountDriverCalls();
  ui::MouseInit();
  ui::MouseShow();
  ui::MouseShow();
  ui::MouseHide();
  EXPECT_EQ(shows + hides, 0);
  EXPECT_EQ(ui::showCount, 1);
  EXPECT_FALSE(mouse::PointerVisible());
  ui::MouseClickPending();  // not moved yet
  EXPECT_EQ(shows, 0);
  mouse::MoveTo(mouse::X() + 8, mouse::Y());
  ui::MouseClickPending();
  EXPECT_EQ(shows, 1);  // once per outstanding show
  EXPECT_TRUE(mouse::PointerVisible());
  EXPECT_FALSE(ui::pointerWaitsForMove);
  ui::MouseHide();
  EXPECT_EQ(hides, 1);
  EXPECT_FALSE(mouse::PointerVisible());
  // The exit step resets the driver, which hides the pointer.
  ui::MouseShow();
  // The wait for a movement is over by now, so this show reaches the driver at once.
  EXPECT_TRUE(mouse::PointerVisible());
  m.RunExitSteps();
  EXPECT_FALSE(mouse::PointerVisible());
}

TEST_F(LocalMouse, HotRegionsNewestFirstOverlapAndSwappedCorners) {
  HotRegionList list;
  ui::ClearHotRegions(list);
  // A region's corners are wherever the cursor stands at BeginHotRegion and at EndHotRegion, so
  // each call needs its own GotoXY before it.
  auto region = [&](uint16_t key, const char* text, int x1, int y1, int x2, int y2) {
    console::GotoXY(x1, y1);
    ui::BeginHotRegion(list, key, text);
    console::GotoXY(x2, y2);
    ui::EndHotRegion(list);
  };
  // The window adds 10 to columns and 5 to rows. Region C's corners (20,5) and (10,2) thus become
  // column 30, row 10 and column 20, row 7.
  console::SetWindow(11, 6, 70, 20);  // regions are absolute whatever the window
  region('A', "a", 1, 1, 8, 1);             // row 6, columns 11-18
  region('B', "bLongerThanSeven", 5, 1, 12, 3);  // rows 6-8, columns 15-22: overlaps A
  region('C', "", 20, 5, 10, 2);            // swapped: rows 7-10, columns 20-30
  region(0, "z", 1, 1, 30, 10);             // key 0 does not stop the search
  region('A', "", 40, 10, 41, 10);          // a second A without text
  struct Case {
    const char* name;
    uint16_t row, column, want;
  } cases[] = {
      {"A only", 6, 11, 'A'},        {"overlap: newest wins", 6, 16, 'B'},
      {"bottom-left edge of B", 8, 15, 'B'},     {"swapped corners, top-left", 7, 20, 'C'},
      {"swapped corners, bottom-right", 10, 30, 'C'},
      {"inside key 0 only", 12, 12, 0}, {"nowhere", 25, 80, 0},
      {"second A", 15, 51, 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::FindHotRegion(list, MouseClick{c.row, c.column, 1}), c.want);
  }
  EXPECT_EQ(ui::HotRegionText(list, 'A'), "a");  // the newest A has no text
  // Text is cut to seven characters.
  EXPECT_EQ(ui::HotRegionText(list, 'B'), "bLonger");
  EXPECT_EQ(ui::HotRegionText(list, 'C'), "");
  EXPECT_TRUE(ui::HasHotRegion(list, 'C'));
  EXPECT_FALSE(ui::HasHotRegion(list, 'D'));
  ui::ClearHotRegions(list);
  EXPECT_FALSE(ui::HasHotRegion(list, 'A'));
  EXPECT_EQ(ui::FindHotRegion(list, MouseClick{6, 11, 1}), 0);
}

// The list holds 50 regions. The loop stores keys 100 to 149 on the same two cells, so the newest,
// 149, answers for them. 'Z' is 90 and cannot be confused with a stored key.
TEST_F(LocalMouse, FullHotRegionListAddsNothing) {
  HotRegionList list;
  ui::ClearHotRegions(list);
  for (int i = 0; i < 50; ++i) {
    console::GotoXY(1, 1);
    ui::BeginHotRegion(list, uint16_t(100 + i), "x");
    console::GotoXY(2, 1);
    ui::EndHotRegion(list);
  }
  console::GotoXY(10, 10);
  ui::BeginHotRegion(list, 'Z', "z");
  console::GotoXY(20, 20);
  ui::EndHotRegion(list);  // must not stretch the 50th region
  EXPECT_EQ(list.count, 50);
  EXPECT_FALSE(ui::HasHotRegion(list, 'Z'));
  EXPECT_EQ(list.regions[49].bottom, 1);
  EXPECT_EQ(list.regions[49].right, 2);
  EXPECT_EQ(ui::FindHotRegion(list, MouseClick{1, 2, 1}), 149);
}

}  // namespace
