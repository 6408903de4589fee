#include <gtest/gtest.h>

#include "rip/rip_writer.h"
#include "support/rip_decoder.h"

namespace {

using namespace rip;
using testsupport::DecodeRip;
using testsupport::RipCommand;
using testsupport::RipTest;

using EffectsTest = RipTest;

TEST_F(EffectsTest, BlipIsOneQueryLine) {
  RipSoundBlip();
  EXPECT_TRUE(capture().out.empty()) << "queries do not flush";
  RipFlush();
  EXPECT_EQ(capture().out, "\x01|1\x1B" "0000$BLIP$\r\n");
}

TEST_F(EffectsTest, EachTextVariableOperationQueriesItsVariable) {
  struct Case {
    void (*send)();
    const char* variable;
  } cases[] = {
      {RipSaveMouseFields, "$SMF$"},   {RipRestoreMouseFields, "$RMF$"},
      {RipSoundBlip, "$BLIP$"},        {RipSoundMusic, "$MUSIC$"},
      {RipSoundAlarm, "$ALARM$"},      {RipSoundPhaser, "$PHASER$"},
  };
  for (const Case& c : cases) {
    capture().Clear();
    c.send();
    RipFlush();
    std::vector<RipCommand> cmds = DecodeRip(capture().out);
    ASSERT_EQ(cmds.size(), 1u) << "case=" << c.variable;
    EXPECT_EQ(cmds[0].name, "RIP_QUERY") << "case=" << c.variable;
    EXPECT_EQ(cmds[0].args, (std::vector<int32_t>{0, 0})) << "case=" << c.variable;
    EXPECT_EQ(cmds[0].text, c.variable);
  }
}

TEST_F(EffectsTest, SplitWipeOfTheBackdrop) {
  SplitWipe(0, 334, 16);
  EXPECT_EQ(ripWriter.pendingLine.count, 1) << "the wipe ends with a flush";
  std::vector<RipCommand> cmds = DecodeRip(capture().out);
  ASSERT_EQ(cmds.size(), 24u);  // 11 passes of two copies, the middle bar, the last bar
  EXPECT_EQ(testsupport::Describe(cmds[0]), "RIP_COPY_REGION(0,16,640,167,0,0)");
  EXPECT_EQ(testsupport::Describe(cmds[1]), "RIP_COPY_REGION(0,168,640,318,0,184)");
  EXPECT_EQ(testsupport::Describe(cmds[2]), "RIP_BAR(0,151,639,183)");
  for (size_t i = 3; i + 1 < cmds.size(); i += 2) {
    EXPECT_EQ(cmds[i].args, cmds[0].args) << "command " << i;
    EXPECT_EQ(cmds[i + 1].args, cmds[1].args) << "command " << i + 1;
  }
  EXPECT_EQ(testsupport::Describe(cmds.back()), "RIP_BAR(0,0,639,334)");
}

// The rows of a 640-wide picture after the wipe, in a terminal that copies regions and
// in one that ignores RIP_COPY_REGION. A row is whatever was there before (-1) or the
// fill pattern's row it shows (the pattern is 8 rows high and lies where it was drawn,
// so the copies must keep it in step).
std::vector<int> WipedRows(const std::vector<RipCommand>& commands, bool copies) {
  std::vector<int> rows(350, -1);
  for (const RipCommand& c : commands) {
    if (c.name == "RIP_BAR") {
      for (int y = c.args[1]; y <= c.args[3]; ++y) rows[size_t(y)] = y % 8;
    } else if (c.name == "RIP_COPY_REGION" && copies) {
      std::vector<int> before = rows;
      for (int y = c.args[1]; y <= c.args[3]; ++y)
        rows[size_t(c.args[5] + y - c.args[1])] = before[size_t(y)];
    }
  }
  return rows;
}

TEST_F(EffectsTest, SplitWipeEndsWithTheSamePictureWithOrWithoutCopyRegion) {
  SplitWipe(0, 334, 16);
  std::vector<RipCommand> cmds = DecodeRip(capture().out);
  std::vector<int> copied = WipedRows(cmds, true);
  std::vector<int> barred = WipedRows(cmds, false);
  EXPECT_EQ(copied, barred);
  for (int y = 0; y <= 334; ++y) ASSERT_EQ(barred[size_t(y)], y % 8) << "row " << y;
  EXPECT_EQ(barred[335], -1);

  // The copies alone fill the band too; without them only the middle bar would.
  cmds.pop_back();
  EXPECT_EQ(WipedRows(cmds, true), copied);
  EXPECT_EQ(WipedRows(cmds, false)[0], -1);
}

TEST_F(EffectsTest, SplitWipePasses) {
  struct Case {
    int16_t top, bottom, step;
    int passes;
  } cases[] = {
      {0, 334, 16, 11},
      {0, 31, 16, 1},  // less than two steps high: one pass
      {0, 20, 16, 1},
      {0, 32, 16, 2},
      {100, 100, 8, 1},
      {0, 334, 0, 1},  // no step at all: one pass, not a division by zero
  };
  for (const Case& c : cases) {
    capture().Clear();
    SplitWipe(c.top, c.bottom, c.step);
    EXPECT_EQ(testsupport::CountRip(capture().out, "RIP_COPY_REGION"), 2 * c.passes)
        << "case=" << c.top << ".." << c.bottom << " by " << c.step;
    EXPECT_EQ(testsupport::CountRip(capture().out, "RIP_BAR"), 2);
  }
}

TEST_F(EffectsTest, SparkleIsNineLinesAroundItsCentre) {
  DrawSparkle(100, 200);
  RipFlush();
  std::vector<RipCommand> cmds = DecodeRip(capture().out);
  ASSERT_EQ(cmds.size(), 9u);
  EXPECT_EQ(testsupport::Describe(cmds[0]), "RIP_LINE(198,220,198,200)");
  EXPECT_EQ(testsupport::Describe(cmds[8]), "RIP_LINE(196,209,198,209)");
  for (const RipCommand& c : cmds) {
    EXPECT_EQ(c.name, "RIP_LINE");
    for (size_t i = 0; i < 4; i += 2) {
      EXPECT_NEAR(c.args[i], 198, 15);
      EXPECT_NEAR(c.args[i + 1], 210, 11);
    }
  }
}

}  // namespace
