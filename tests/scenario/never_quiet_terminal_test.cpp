// A terminal that starts sending with the call's first byte and never stops (NULs, or a
// cursor key held down): the door gets through its terminal detection within its time
// and the caller gets the first screen, the skill question. Then the caller hangs up.
#include <gtest/gtest.h>

#include <string>

#include "call_in_process.h"
#include "support/virtual_deadline.h"

namespace {

using platform::kUsPerSecond;

struct Noise {
  const char* name;
  std::string bytes;
};
void PrintTo(const Noise& c, std::ostream* os) { *os << c.name; }

class NeverQuietTerminal : public scenario::InProcessCall,
                           public testing::WithParamInterface<Noise> {};

TEST_P(NeverQuietTerminal, GetsTheFirstScreen) {
  const Noise& c = GetParam();
  Prepare();
  int64_t start = m.clock.Now();
  int64_t screenAt = -1;
  // The terminal's stream never runs dry while the caller is there.
  platform::Registration noise = m.AddPump([&] {
    if (line->hungUp) return;
    while (line->toDevice.size() < 256) line->Send(c.bytes);
    if (line->fromDevice.find("Select A Skill Level:") == std::string::npos) return;
    screenAt = m.clock.Now();
    line->hungUp = true;
    line->toDevice.clear();
  });
  int code = -1;
  ASSERT_TRUE(testsupport::RunsWithin(120, [&] {
    code = Run({"-c1", "-s38400", "-t30", "Noisy", "Caller"}, {});
  }));
  ASSERT_GE(screenAt, 0) << "no first screen";
  EXPECT_LE(screenAt - start, 19 * kUsPerSecond);
  EXPECT_EQ(line->fromDevice.find("RIP?"), 0u) << "the detection asked first";
  EXPECT_EQ(code, 1) << "the caller hung up";
}

INSTANTIATE_TEST_SUITE_P(Streams, NeverQuietTerminal,
                         testing::Values(Noise{"Nuls", std::string(1, '\0')},
                                         Noise{"CursorKeyHeldDown", "\x1b[A"}),
                         [](const testing::TestParamInfo<Noise>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
