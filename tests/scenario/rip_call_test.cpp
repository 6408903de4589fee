// A caller with a RIPscrip terminal on the door's own UART driver, over a socket the
// "BBS" hands over as descriptor 3.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <iterator>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/golden.h"

namespace {

using testsupport::DoorProcess;

const std::string kQuery = "RIP?\x1b[!\r";
const std::vector<std::string> kCall = {"-c1", "-s38400", "-t60", "Rip", "Caller"};

// Answers the RIPscrip query as a 1.54 terminal whose reply comes in three pieces and
// ends with a NUL of its own.
void AnswerAsRipTerminal(DoorProcess& door) {
  ASSERT_TRUE(door.WaitFor(kQuery)) << testsupport::Visible(door.received());
  door.Send("RIPSC");
  door.Send("RIP01");
  door.Send("5410");
  door.Send(std::string(1, '\0'));
}

std::string GoldenNoviceBoard() {
  std::ifstream golden(testsupport::GoldenPath("novice-new.rip"), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
}

// The skill question, answered Novice, and the new board: the door's own golden board
// stream, byte for byte.
void StartNovice(DoorProcess& door) {
  ASSERT_TRUE(door.WaitFor("Select A Skill Level:")) << testsupport::Visible(door.received());
  size_t asked = door.received().size();
  door.Send("N");
  ASSERT_TRUE(door.WaitFor(GoldenNoviceBoard(), asked))
      << "no golden board stream in:\n" << testsupport::Visible(door.received().substr(asked));
}

// A click on the board, then Quit, Yes and the high-score list: the door ends with 0 and
// the high-score file made.
void PlayAClickAndQuit(DoorProcess& door) {
  AnswerAsRipTerminal(door);
  StartNovice(door);

  size_t before = door.received().size();
  door.Send("\x0B" "0200:0116");  // a click on the top-left square
  door.Send("Q");
  // The square may have held a mine: then the grid is over and the question differs.
  ASSERT_GE(door.WaitForAny({"Abort this Grid?", "Exit the Game?"}, before), 0)
      << testsupport::Visible(door.received().substr(before));
  size_t asked = door.received().size();
  door.Send("Y");
  ASSERT_TRUE(door.WaitFor("Novice High Scores", asked)) << testsupport::Visible(door.received());
  door.Send("x");
  EXPECT_EQ(door.Wait(), 0) << door.File("err");
  EXPECT_EQ(door.ScoreFile().size(), 3981u);
}

// A hang-up in the middle of a grid ends the door with 1 and leaves the high-score file.
void HangUpMidGame(DoorProcess& door) {
  AnswerAsRipTerminal(door);
  StartNovice(door);
  std::string scoresBefore = door.ScoreFile();
  ASSERT_EQ(scoresBefore.size(), 3981u) << "made empty when the grid was laid";
  door.HangUp();
  EXPECT_EQ(door.Wait(), 1) << door.File("err");
  EXPECT_EQ(door.ScoreFile(), scoresBefore) << "the high-score file is left as it was";
}

TEST(RipCall, ACallerPlaysAClickAndQuits) {
  DoorProcess door("rip-plays");
  door.Start(kCall);
  PlayAClickAndQuit(door);
}

TEST(RipCall, ACallerWhoHangsUpMidGameEndsTheDoorWithCode1) {
  DoorProcess door("rip-hangs-up");
  door.Start(kCall);
  HangUpMidGame(door);
}

TEST(RipCall, ACallerWhoAnswersNothingIsInTextMode) {
  DoorProcess door("no-rip");
  // The clock runs ten times faster, so the two unanswered queries take about half a
  // second of real time.
  door.Start(kCall, {"GLINTFIELD_TIMESCALE=10"});
  ASSERT_TRUE(door.WaitFor(kQuery));
  size_t first = door.received().find(kQuery);
  ASSERT_TRUE(door.WaitFor(kQuery, first + 1)) << "a second attempt";
  size_t second = door.received().find(kQuery, first + 1);
  ASSERT_TRUE(door.WaitFor("\x1b[K", second)) << "each attempt ends with an erase";
  door.Send("C");  // Cancel at the skill question
  EXPECT_EQ(door.Wait(), 0) << door.File("err");
  EXPECT_EQ(door.received().find("\x01|"), std::string::npos) << "no RIPscrip was sent";
}

// The same calls through a resident driver on interrupt 14h instead of the door's own
// UART driver.
struct DriverCase {
  const char* name;
  const char* lineSetting;
  const char* option;
};
void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

class RipCallThroughADriver : public testing::TestWithParam<DriverCase> {
 protected:
  std::vector<std::string> Call() const {
    return {GetParam().option, "-s38400", "-t60", "Rip", "Caller"};
  }
};

TEST_P(RipCallThroughADriver, ACallerPlaysAClickAndQuits) {
  DoorProcess door(std::string(GetParam().name) + "-plays");
  door.lineSetting = GetParam().lineSetting;
  door.Start(Call());
  PlayAClickAndQuit(door);
}

TEST_P(RipCallThroughADriver, ACallerWhoHangsUpMidGameEndsTheDoorWithCode1) {
  DoorProcess door(std::string(GetParam().name) + "-hangs-up");
  door.lineSetting = GetParam().lineSetting;
  door.Start(Call());
  HangUpMidGame(door);
}

INSTANTIATE_TEST_SUITE_P(Drivers, RipCallThroughADriver,
                         testing::Values(DriverCase{"fossil", "GLINTFIELD_FOSSIL1", "-f1"},
                                         DriverCase{"digiboard", "GLINTFIELD_DIGI1", "-d1"}),
                         [](const testing::TestParamInfo<DriverCase>& info) {
                           return std::string(info.param.name);
                         });

// With no driver loaded for the port (the line is on COM1, where the door does not
// look): a FOSSIL is missed at once; for a Digiboard driver, whose answers would be
// taken as they come, the door says that nothing is plugged in there. Neither waits.
TEST(RipCallThroughADriver, WithoutItsDriverTheDoorEndsWithCode1) {
  struct Case {
    const char* option;
    const char* err;
  } cases[] = {{"-f1", "FOSSIL Not Loaded\n"},
               {"-d1", "ERROR: Nothing is plugged in at Digiboard port 1: set GLINTFIELD_DIGI1 to "
                       "the caller's line\n"}};
  for (const Case& c : cases) {
    DoorProcess door(std::string("no-driver") + c.option);
    door.Start({c.option, "-s38400", "Rip", "Caller"});
    EXPECT_EQ(door.Wait(), 1) << "case=" << c.option;
    EXPECT_EQ(door.File("err"), c.err) << "case=" << c.option;
  }
}

}  // namespace
