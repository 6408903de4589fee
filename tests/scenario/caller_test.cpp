// The caller tool's player against the door: it reads the board from the door's own
// output (RIPscrip commands, or the ANSI screen it keeps) and wins Novice games on its
// own, over TCP and through a BBS that turns every line feed the door writes into CR LF
// (RIPscrip lines then end in CR CR LF); a door that goes away ends its play at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "caller/call.h"
#include "support/door_process.h"

namespace {

using caller::Call;

// The way from the door's line to the caller through a BBS's terminal layer: every line
// feed the door writes arrives as CR LF. With hangUpAtFirstMove the BBS hangs up on
// both once the caller has made the first move of a game. It takes the door's line
// over and runs until either end closes.
class BbsBetween {
 public:
  explicit BbsBetween(int doorFd, bool hangUpAtFirstMove = false)
      : doorFd_(doorFd), hangUpAtFirstMove_(hangUpAtFirstMove) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_), 0);
    relay_ = std::thread([this] { Relay(); });
  }
  ~BbsBetween() {
    relay_.join();
    close(pair_[1]);
    close(doorFd_);
  }
  // The caller's end, for the caller to adopt (and close).
  int CallerEnd() const { return pair_[0]; }

 private:
  void Relay() {
    pollfd ends[2] = {{doorFd_, POLLIN, 0}, {pair_[1], POLLIN, 0}};
    bool boardUp = false;
    std::string door;  // what the door sent, for the board's start
    for (;;) {
      if (poll(ends, 2, -1) < 0) return;
      for (int i = 0; i < 2; ++i) {
        if (!ends[i].revents) continue;
        char buf[4096];
        ssize_t n = read(ends[i].fd, buf, sizeof buf);
        int to = ends[1 - i].fd;
        if (n <= 0 || (i == 1 && boardUp && hangUpAtFirstMove_)) {
          shutdown(to, SHUT_RDWR);
          shutdown(ends[i].fd, SHUT_RDWR);
          return;
        }
        std::string bytes(buf, size_t(n));
        if (i == 0) {
          door += bytes;
          boardUp = boardUp || door.find("Start Sweeping") != std::string::npos;
          std::string translated;
          for (char c : bytes) translated += c == '\n' ? std::string("\r\n") : std::string(1, c);
          bytes = translated;
        }
        if (send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) return;
      }
    }
  }

  int doorFd_;
  bool hangUpAtFirstMove_;
  int pair_[2] = {-1, -1};
  std::thread relay_;
};

const std::vector<std::string> kCall = {"-c1", "-s38400", "-t60", "Caller", "Bot"};

// About four games in five are won: twelve tries win the number asked for unless the
// solver is broken. Then the caller quits and the door ends with the wins in its file.
void WinNoviceGames(Call& call, testsupport::DoorProcess& door, int wins) {
  ASSERT_TRUE(call.Answer()) << door.File("err");
  int won = 0, played = 0;
  while (won < wins && played < 12) {
    if (played > 0) {
      ASSERT_TRUE(call.NewGame());
    }
    caller::GameResult g = call.Play(1);
    ++played;
    ASSERT_TRUE(g.finished) << "game " << played << " did not come to an end";
    if (g.won) {
      ++won;
      EXPECT_GE(g.doorSeconds, 0);
      EXPECT_FALSE(g.moveMilliseconds.empty());
    }
  }
  EXPECT_EQ(won, wins) << "in " << played << " games";
  ASSERT_TRUE(call.Quit());
  EXPECT_EQ(door.Wait(), 0) << door.File("err");
  std::string scores = door.ScoreFile();
  ASSERT_EQ(scores.size(), 3981u);
  for (int slot = 0; slot < wins; ++slot)
    EXPECT_EQ(scores[141 + 128 * slot], '\0') << "Novice slot " << slot << " holds a win";
}

class CallerTool : public testing::TestWithParam<Call::Terminal> {
 protected:
  const char* Name() const { return GetParam() == Call::Terminal::kRip ? "rip" : "ansi"; }
};

TEST_P(CallerTool, WinsNoviceGamesOverTcp) {
  testsupport::DoorProcess door(std::string("caller-") + Name());
  door.lineSetting = "";  // a setting names the line
  std::string port = std::to_string(testsupport::FreePort());
  // The clock runs ten times faster: an ANSI terminal's unanswered queries pass quickly.
  door.Start(kCall, {"GLINTFIELD_COM1=listen:127.0.0.1:" + port, "GLINTFIELD_TIMESCALE=10"});
  Call call(GetParam(), /*seed=*/7);
  std::string error;
  ASSERT_TRUE(call.ConnectWhenListening("127.0.0.1", port, error)) << error << "\n" << door.File("err");
  WinNoviceGames(call, door, 2);
}

TEST_P(CallerTool, WinsThroughABbsThatTurnsLineFeedsIntoCrLf) {
  testsupport::DoorProcess door(std::string("caller-crlf-") + Name());
  door.Start(kCall, {"GLINTFIELD_TIMESCALE=10"});
  BbsBetween bbs(std::exchange(door.callerFd, -1));
  Call call(GetParam(), /*seed=*/7);
  call.Adopt(bbs.CallerEnd());
  WinNoviceGames(call, door, 1);
}

// The door's line goes away in the middle of a game: the caller's play ends there, with
// the game unfinished and the connection known to be closed, and what would go on with
// the door fails at once.
TEST_P(CallerTool, StopsWhenTheLineGoesAwayMidGame) {
  testsupport::DoorProcess door(std::string("caller-gone-") + Name());
  door.Start(kCall, {"GLINTFIELD_TIMESCALE=10"});
  BbsBetween bbs(std::exchange(door.callerFd, -1), /*hangUpAtFirstMove=*/true);
  Call call(GetParam(), /*seed=*/7);
  call.Adopt(bbs.CallerEnd());
  ASSERT_TRUE(call.Answer()) << door.File("err");
  caller::GameResult g = call.Play(1);
  EXPECT_FALSE(g.finished);
  EXPECT_TRUE(call.LineClosed());
  EXPECT_FALSE(call.NewGame());
  EXPECT_FALSE(call.Quit());
  EXPECT_EQ(door.Wait(), 1) << "the door lost its caller\n" << door.File("err");
}

INSTANTIATE_TEST_SUITE_P(Terminals, CallerTool,
                         testing::Values(Call::Terminal::kRip, Call::Terminal::kAnsi),
                         [](const testing::TestParamInfo<Call::Terminal>& i) {
                           return i.param == Call::Terminal::kRip ? "Rip" : "Ansi";
                         });

}  // namespace
