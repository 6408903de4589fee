// Telnet's negotiation with a caller who asks again and again: every request is answered
// as its option's state calls for, at most once, and a caller who floods requests and
// never reads the answers holds no more of the door than a few kilobytes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/line/fd_line.h"
#include "platform/line/telnet.h"
#include "support/machine_fixture.h"

namespace {

constexpr uint8_t kIac = 0xFF, kWill = 0xFB, kWont = 0xFC, kDo = 0xFD, kDont = 0xFE;
constexpr uint8_t kSb = 0xFA, kSe = 0xF0;
constexpr uint8_t kEcho = 1, kSga = 3, kTerminalType = 24;

std::string Command(uint8_t command, uint8_t option) {
  return std::string{char(kIac), char(command), char(option)};
}

// What the door answers to the reads given, after its offers.
std::string Answers(platform::Telnet& t, const std::vector<std::string>& reads,
                    std::string* data = nullptr) {
  std::string got, wire;
  for (const std::string& r : reads)
    t.Receive(reinterpret_cast<const uint8_t*>(r.data()), r.size(), got, wire);
  if (data) *data = got;
  return wire;
}

TEST(TelnetNegotiation, EachRequestIsAnsweredAsItsOptionsStateCallsFor) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string answers;
  } cases[] = {
      {"the caller takes the door's offers",
       {Command(kDo, kEcho) + Command(kDo, kSga) + Command(kWill, kSga) + Command(kDo, 0) +
        Command(kWill, 0)},
       ""},
      {"a request for what is already on",
       {Command(kDo, kEcho), Command(kDo, kEcho) + Command(kWill, kSga) + Command(kWill, kSga)},
       ""},
      {"echo turned off and on again, each change acknowledged once",
       {Command(kDo, kEcho) + Command(kDont, kEcho) + Command(kDont, kEcho) + Command(kDo, kEcho) +
        Command(kDo, kEcho)},
       Command(kWont, kEcho) + Command(kWill, kEcho)},
      {"the caller turns an offer down, and asks for it later",
       {Command(kDont, kEcho) + Command(kDont, kEcho), Command(kDo, kEcho)},
       Command(kWill, kEcho)},
      {"an option the door does not take is refused once",
       {Command(kWill, kTerminalType) + Command(kWill, kTerminalType),
        Command(kDo, 200) + Command(kDo, 200) + Command(kWill, kTerminalType)},
       Command(kDont, kTerminalType) + Command(kWont, 200)},
      {"the caller may not echo", {Command(kWill, kEcho) + Command(kWill, kEcho)},
       Command(kDont, kEcho)},
      {"WONT and DONT for what is off", {Command(kWont, kTerminalType) + Command(kDont, 99)}, ""},
      {"a request split across reads", {"\xFF", "\xFD", "\x18"}, Command(kWont, kTerminalType)},
      {"option FFh", {Command(kDo, 0xFF) + "a"}, Command(kWont, 0xFF)},
  };
  for (const Case& c : cases) {
    platform::Telnet t;
    std::string offers;
    t.Start(offers);
    EXPECT_EQ(Answers(t, c.reads), c.answers) << "case=" << c.name;
  }
}

// The flood of the four requests for every option, round after round: after the first
// round only the changes of the options the door takes are answered (each turned on and
// off again: echo, go-ahead suppression and binary on the door's side, the last two on
// the caller's), the same 30 bytes each round.
TEST(TelnetNegotiation, AFloodOfEveryRequestForEveryOptionIsAnsweredOnce) {
  std::string round;
  for (uint8_t command : {kDo, kDont, kWill, kWont})
    for (int option = 0; option < 256; ++option) round += Command(command, uint8_t(option));
  platform::Telnet t;
  std::string offers;
  t.Start(offers);
  std::string data;
  std::string first = Answers(t, {round}, &data);
  EXPECT_LE(first.size(), round.size() / 2) << "at most one answer for two requests";
  std::string second = Answers(t, {round}, &data);
  EXPECT_EQ(second, Command(kWill, 0) + Command(kWill, kEcho) + Command(kWill, kSga) +
                        Command(kWont, 0) + Command(kWont, kEcho) + Command(kWont, kSga) +
                        Command(kDo, 0) + Command(kDo, kSga) + Command(kDont, 0) +
                        Command(kDont, kSga));
  for (int r = 0; r < 100; ++r) ASSERT_EQ(Answers(t, {round}, &data), second) << "round " << r;
  EXPECT_EQ(data, "");
}

TEST(TelnetNegotiation, SubnegotiationsOfAnyLengthAreTakenOutWhole) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string data;
  } cases[] = {
      {"a megabyte, then a request and a key",
       std::string{char(kIac), char(kSb), char(kTerminalType)} + std::string(1 << 20, 'B') +
           std::string{char(kIac), char(kSe)} + Command(kDo, 200) + "q",
       "q"},
      {"an unended one takes the rest",
       std::string{char(kIac), char(kSb), char(kTerminalType)} + std::string(100000, 'A') + "z",
       ""},
      {"a command other than SE ends one, and counts",
       std::string{char(kIac), char(kSb), char(kTerminalType), 'x', char(kIac), char(kDo), char(200)} +
           "y",
       "y"},
  };
  for (const Case& c : cases) {
    platform::Telnet t;
    std::string data;
    std::string answers = Answers(t, {c.bytes}, &data);
    EXPECT_TRUE(data == c.data) << "case=" << c.name << ": " << data.size() << " bytes of data";
    bool refused = c.bytes.find(Command(kDo, 200)) != std::string::npos;
    EXPECT_EQ(answers, refused ? Command(kWont, 200) : "") << "case=" << c.name;
  }
}

// --- on a line ---

class TelnetLine : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    int small = 4096;
    for (int fd : pair_) {
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    line_ = std::make_unique<platform::FdLine>(pair_[0], pair_[0], false,
                                               platform::LineOptions{.telnet = true}, "socket");
  }
  void TearDown() override {
    line_.reset();
    for (int fd : pair_) close(fd);
    MachineTest::TearDown();
  }
  // The line's next pass (it moves bytes at most every half millisecond).
  void Pass() {
    std::this_thread::sleep_for(std::chrono::microseconds(600));
    line_->Poll();
  }
  // Everything the caller's end holds now.
  std::string ReadCallerEnd() {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = recv(pair_[1], buf, sizeof buf, MSG_DONTWAIT)) > 0) s.append(buf, size_t(n));
    return s;
  }
  // Sends pattern over and over until the door stops taking it (200 passes in a row
  // with no room), or bytes of it in all, at most for five seconds; how many bytes it
  // took.
  size_t Flood(const std::string& pattern, size_t bytes = SIZE_MAX) {
    std::string run;
    while (run.size() < 8192) run += pattern;
    size_t sent = 0;
    int refusedPasses = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sent < bytes && refusedPasses < 200 && std::chrono::steady_clock::now() < deadline) {
      size_t at = sent % pattern.size();
      ssize_t n = send(pair_[1], run.data() + at, std::min(run.size() - at, bytes - sent),
                       MSG_DONTWAIT);
      refusedPasses = n > 0 ? 0 : refusedPasses + 1;
      if (n > 0) sent += size_t(n);
      Pass();
      max_held_ = std::max(max_held_, line_->HeldBytes());
    }
    return sent;
  }

  int pair_[2] = {-1, -1};  // [0] the door's end, [1] the caller's
  std::unique_ptr<platform::FdLine> line_;
  size_t max_held_ = 0;
};

// Echo on and off, over and over: each request calls for an answer. The caller reads
// none, so the answers fill the connection and then the line, which then reads no more
// of the requests; once the caller reads, the door answers the rest.
TEST_F(TelnetLine, ACallerWhoFloodsRequestsAndNeverReadsIsNoLongerRead) {
  size_t sent = Flood(Command(kDo, kEcho) + Command(kDont, kEcho));
  EXPECT_GT(sent, 3000u);
  EXPECT_LT(sent, 256u * 1024) << "the door stopped reading";
  EXPECT_LE(max_held_, 32u * 1024) << "the line's buffers stayed small";

  // The caller reads: the offers, then one answer for each request after the first (which
  // took the offer of echo), and no more.
  size_t expected = 15 + (sent / 3 - 1) * 3;
  std::string answers;
  size_t answered = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (answered < expected && std::chrono::steady_clock::now() < deadline) {
    Pass();
    std::string more = ReadCallerEnd();
    answered += more.size();
    if (answers.size() < 64) answers += more;
  }
  Pass();
  answered += ReadCallerEnd().size();
  EXPECT_EQ(answered, expected);
  EXPECT_EQ(answers.substr(15, 6), Command(kWont, kEcho) + Command(kWill, kEcho));
}

// A TCP caller whose terminal stops reading: what its system took, a few kilobytes
// unsent at the door's end, and the line is full; the system's send buffer, which it
// grows to megabytes on its own, holds no more of the door's output than that.
TEST(TcpLine, ACallerWhoStopsReadingFillsTheLineAfterAFewKilobytes) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  int caller = socket(AF_INET, SOCK_STREAM, 0);
  int small = 4096;
  setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int door = accept(listener, nullptr, nullptr);
  close(listener);
  size_t taken = 0;
  {
    platform::FdLine line(door, door, false, platform::LineOptions{.telnet = true}, "TCP");
    const std::string screen(1000, 'x');
    int fullPasses = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fullPasses < 200 && std::chrono::steady_clock::now() < deadline) {
      size_t n = line.Write(reinterpret_cast<const uint8_t*>(screen.data()), screen.size());
      taken += n;
      fullPasses = n == 0 ? fullPasses + 1 : 0;
      std::this_thread::sleep_for(std::chrono::microseconds(600));
      line.Poll();
    }
    EXPECT_EQ(line.Room(), 0u);
    EXPECT_LT(taken, 64u * 1024) << "the system's send buffer took the door's output";

    // The caller reads again: all of it comes, and no more.
    std::string got;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < 15 + taken && std::chrono::steady_clock::now() < deadline) {
      line.Poll();
      char buf[4096];
      ssize_t n = recv(caller, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, size_t(n));
      std::this_thread::sleep_for(std::chrono::microseconds(600));
    }
    EXPECT_EQ(got.size(), 15 + taken) << "the offers, then the door's bytes";
  }
  close(door);
  close(caller);
}

TEST_F(TelnetLine, AfterABurstOfKeysTheLineGivesItsMemoryBack) {
  const size_t burst = 60000;
  ASSERT_EQ(Flood("k", burst), burst);
  size_t read = 0;
  uint8_t buf[4096];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (read < burst && std::chrono::steady_clock::now() < deadline) {
    Pass();
    max_held_ = std::max(max_held_, line_->HeldBytes());
    read += line_->Read(buf, sizeof buf);
  }
  EXPECT_EQ(read, burst);
  Pass();
  EXPECT_GE(max_held_, burst / 2) << "the keys were held while they waited";
  EXPECT_LE(line_->HeldBytes(), 16u * 1024) << "and the memory given back once read";
}

}  // namespace
