// Reading the RIPscrip writer's output back in tests: a capture of the output routine
// and a small decoder that turns the stream into commands, so a test can say "one
// RIP_BUTTON, then one RIP_GET_IMAGE" or compare a whole screen as readable text.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rip/rip_writer.h"
#include "support/machine_fixture.h"

namespace testsupport {

// While it lives, the writer's output goes here instead of interrupt 7Eh; the routine
// in place before it comes back when it is destroyed.
class RipCapture {
 public:
  RipCapture();
  ~RipCapture();
  RipCapture(const RipCapture&) = delete;
  RipCapture& operator=(const RipCapture&) = delete;

  // Everything received, and each call of the output routine on its own.
  std::string out;
  std::vector<std::string> calls;

  // Returns what was received so far and forgets it.
  std::string Take();
  void Clear();

 private:
  rip::RipOutputRoutine saved_;
};

struct RipCommand {
  int level = 0;            // 0 or the level digit
  char command = 0;         // command character
  std::string name;         // "RIP_BUTTON"; "?" followed by the characters if unknown
  std::vector<int32_t> args;  // the MegaNum arguments, by the widths of the command
  std::string text;         // the text argument as sent (escapes left in)
  friend bool operator==(const RipCommand&, const RipCommand&) = default;
};

// Output lines with their pieces joined, without RipLineStart and CR LF. A malformed
// stream (a piece without CR LF, a line without its start, a continuation without "\")
// makes the test fail.
std::vector<std::string> RipLines(std::string_view stream);
// Every command of the stream, in order.
std::vector<RipCommand> DecodeRip(std::string_view stream);
// Just the names, in order.
std::vector<std::string> RipNames(std::string_view stream);
// How many commands of that name the stream holds.
int CountRip(std::string_view stream, std::string_view name);
// One command as text: RIP_BUTTON(227,180,80,25,89,2,0,"<>Yes<>Y").
std::string Describe(const RipCommand& c);
// The whole stream as text, one command a line.
std::string DescribeRip(std::string_view stream);
// base 36 of a MegaNum field; -1 for a character that is not a digit.
int32_t MegaNumValue(std::string_view digits);

// A fresh machine, a fresh writer, and its output captured.
class RipTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    rip::RipWriterInit();
    capture_ = std::make_unique<RipCapture>();
  }
  void TearDown() override {
    capture_.reset();
    MachineTest::TearDown();
  }
  RipCapture& capture() { return *capture_; }

 private:
  std::unique_ptr<RipCapture> capture_;
};

}  // namespace testsupport
