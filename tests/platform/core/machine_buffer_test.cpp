/*
 * Checks the helpers that carry host data into the machine's memory: a copy that wraps at the
 * segment's end, a buffer that is allocated on request and again after a reset, and text handed
 * over in pieces.
 */
#include "platform/core/machine_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/machine_fixture.h"

namespace {

using platform::FarPtr;

using MachineBufferTest = testsupport::MachineTest;

TEST_F(MachineBufferTest, CopyToMachineWrapsWithinTheSegment) {
  FarPtr segment = m.AllocData(0x10000);
  platform::CopyToMachine(FarPtr{segment.seg, 0xFFFE}, "abcd");
  EXPECT_EQ(m.mem.ReadString(FarPtr{segment.seg, 0xFFFE}.Linear(), 2), "ab");
  EXPECT_EQ(m.mem.ReadString(segment.Linear(), 2), "cd");
}

TEST_F(MachineBufferTest, ABufferTakesAFreshBlockAfterAReset) {
  platform::MachineBuffer buffer(64);
  FarPtr first = buffer.Get();
  EXPECT_EQ(buffer.Get(), first) << "kept across calls";
  m.Reset();
  FarPtr other = m.AllocData(16);
  // This allocation has to come before the buffer's next Get: it takes the old address, so a stale
  // pointer would show.
  EXPECT_EQ(other, first) << "the reset emptied the arena";
  EXPECT_NE(buffer.Get(), first) << "so the buffer must not reuse its old block";
}

TEST_F(MachineBufferTest, TextGoesThroughTheScratchBlockInPiecesOf1024) {
  std::string text;
  for (int i = 0; i < 2500; ++i) text += char('a' + i % 26);
  std::vector<std::string> pieces;
  platform::WriteThroughScratch(text, [&](FarPtr at, uint16_t n) {
    pieces.push_back(m.mem.ReadString(at.Linear(), n));
  });
  // 2500 is 1024 + 1024 + 452.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 1024u);
  EXPECT_EQ(pieces[2].size(), 452u);
  EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], text);
}

}  // namespace
