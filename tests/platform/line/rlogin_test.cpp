// rlogin lines: the opening read however it is cut, what is wrong with one that is not
// one, and the caller's bytes held behind it until the program lets the caller in.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/line/line_spec.h"
#include "platform/line/rlogin.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"

namespace {

using platform::RloginLine;
using platform::RloginOpening;
using State = RloginOpening::State;

using namespace std::string_literals;

// Feeds the stream in pieces of the given size (0: all at once); what Take left over.
std::string Feed(RloginOpening& o, const std::string& stream, size_t piece) {
  std::string rest;
  // The whole stream as one step when piece is 0, which would otherwise never advance the loop.
  size_t step = piece == 0 ? stream.size() : piece;
  for (size_t at = 0; at < stream.size(); at += step) {
    std::string chunk = stream.substr(at, step);
    size_t used = o.Take(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    // Take reports how many bytes belonged to the opening; the remainder of the chunk is the
    // caller's. Once the opening is complete Take uses nothing, so later chunks go to rest whole:
    // fed byte by byte, the first case still leaves "N".
    rest += chunk.substr(used);
  }
  return rest;
}

TEST(RloginOpening, IsReadHoweverTheClientCutsIt) {
  struct Case {
    const char* name;
    std::string stream;
    State state;
    std::string client, server, terminal, rest;
    std::string problem;  // a part of it
  } cases[] = {
      {"goldmine's opening and a key behind it",
       "\0jane\0[AB]Jane Doe\0ansi-bbs/38400\0N"s, State::kComplete, "jane",
       "[AB]Jane Doe", "ansi-bbs/38400", "N", ""},
      {"a door code as the terminal", "\0bbs\0[CD]Bob\0xtrn=GLINT\0"s,
       State::kComplete, "bbs", "[CD]Bob", "xtrn=GLINT", "", ""},
      {"an empty server user name", "\0jane\0\0vt100/9600\0"s, State::kComplete,
       "jane", "", "vt100/9600", "", ""},
      {"control characters are the program's to clean",
       "\0x\0[AB]\x1b[2J\x07\0t\0"s, State::kComplete, "x", "[AB]\x1b[2J\x07", "t",
       "", ""},
      {"never ending", "\0jane\0[AB]Ja"s, State::kReading, "jane", "[AB]Ja", "", "", ""},
      {"a telnet client", "\xFF\xFB\x01", State::kBad, "", "", "", "", "no NUL first"},
      {"a server user name too long", "\0x\0"s + std::string(300, 'a') + '\0',
       State::kBad, "x", std::string(255, 'a'), "", "", "server user name is longer than 255"},
      {"a terminal type too long", "\0x\0y\0"s + std::string(256, 't'), State::kBad,
       "x", "y", std::string(255, 't'), "", "terminal type is longer than 255"},
  };
  for (const Case& c : cases) {
    // One byte at a time puts a cut between any two bytes; three at a time lets a chunk hold the
    // end of one field and the start of the next.
    for (size_t piece : {size_t(0), size_t(1), size_t(3)}) {
      RloginOpening o;
      std::string rest = Feed(o, c.stream, piece);
      std::string where = std::string("case=") + c.name + " in pieces of " + std::to_string(piece);
      EXPECT_EQ(o.state, c.state) << where;
      EXPECT_EQ(o.clientUser, c.client) << where;
      EXPECT_EQ(o.serverUser, c.server) << where;
      EXPECT_EQ(o.terminal, c.terminal) << where;
      // What is left over matters only behind a complete opening, where it is the caller's input;
      // for the other states it is not checked.
      if (c.state == State::kComplete) {
        EXPECT_EQ(rest, c.rest) << where;
      }
      EXPECT_NE(o.problem.find(c.problem), std::string::npos) << where << ": " << o.problem;
    }
  }
}

std::string ReadAll(platform::Line& line) {
  std::string s;
  uint8_t buf[64];
  while (size_t n = line.Read(buf, sizeof buf)) s.append(reinterpret_cast<char*>(buf), n);
  return s;
}

// The caller's bytes right behind the opening (the first keys, a terminal's answer)
// wait until the caller is let in, and nothing is sent before the answer.
// An rlogin line over a line in memory, whose far end the test plays.
class RloginLineTest : public testing::Test {
 protected:
  // Must be declared before line: members are initialised in the order of their declaration, and
  // line takes ownership of this pointer. The raw pointer and the reference below stay usable as
  // long as line lives.
  testsupport::MemoryLine* farEnd = new testsupport::MemoryLine;  // the line owns it
  RloginLine line{std::unique_ptr<platform::Line>(farEnd)};
  testsupport::MemoryLine& far = *farEnd;
};

TEST_F(RloginLineTest, HoldsTheCallersBytesUntilLetInAndAnswersWithANul) {
  // Cut in the middle of the terminal type, so the opening has to be carried over from one poll to
  // the next.
  far.Send("\0jane\0[AB]Jane\0ansi"s);
  line.Poll();
  EXPECT_EQ(line.Opening().state, State::kReading);
  far.Send("-bbs/38400\0RIPSCRIP015400"s);
  line.Poll();
  ASSERT_EQ(line.Opening().state, State::kComplete);
  EXPECT_EQ(line.Opening().terminal, "ansi-bbs/38400");
  // The bytes behind the last NUL came with the same poll, but they are not shown as available, so
  // a program can't take them for input from a caller it has yet to accept.
  EXPECT_EQ(line.Available(), 0u) << "not let in yet";
  EXPECT_EQ(line.Room(), 0u) << "nothing goes out before the answer";
  EXPECT_EQ(far.fromDevice, "");

  // Accept sends the one NUL that tells the client it is let in and releases the held bytes; "N",
  // sent later, is read behind them.
  line.Accept();
  EXPECT_EQ(far.fromDevice, "\0"s);
  far.Send("N");
  line.Poll();
  EXPECT_EQ(ReadAll(line), "RIPSCRIP015400N") << "in the order sent";
  uint8_t key = 'Q';
  EXPECT_EQ(line.Write(&key, 1), 1u);
  EXPECT_EQ(far.fromDevice, "\0Q"s);
}

TEST_F(RloginLineTest, ARefusedCallerHearsWhyAndNeverGetsIn) {
  far.Send("\0jane\0[ZZ]Jane\0t\0N"s);
  line.Poll();
  line.Refuse("not taken here");
  // The refusal has already been sent, so this must add no NUL to it and must not release the "N"
  // held behind the opening.
  line.Accept();  // one answer only
  // A refusal starts with 01h where an acceptance is a NUL, then comes the reason and CR LF.
  EXPECT_EQ(far.fromDevice, "\x01not taken here\r\n");
  EXPECT_EQ(line.Available(), 0u);
  EXPECT_EQ(line.Room(), 0u);
}

class RloginLineSpec : public testsupport::MachineTest {};

// ",rlogin" on a handed-over socket: the opening over a real descriptor, the answer
// back on it, no telnet in between.
TEST_F(RloginLineSpec, AnInheritedSocketReadsTheOpeningWithoutTelnet) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::string error;
  std::unique_ptr<platform::Line> line =
      platform::OpenLine(m, "fd:" + std::to_string(pair[0]) + ",rlogin", error);
  ASSERT_TRUE(line) << error;
  // OpenLine returns a plain Line; the opening and the answer are reached only through this cast.
  auto* rlogin = dynamic_cast<RloginLine*>(line.get());
  ASSERT_NE(rlogin, nullptr);
  // The last FFh lies behind the opening. Telnet would take it as the start of a command and hold
  // it back; here it must come out as an ordinary byte.
  std::string opening = "\0a\0[AB]b\0t/2400\0\xFF"s;
  ASSERT_EQ(write(pair[1], opening.data(), opening.size()), ssize_t(opening.size()));
  // Waits about five seconds at most, 5000 turns of one millisecond, for the opening to arrive.
  for (int i = 0; i < 5000 && rlogin->Opening().state == State::kReading; ++i) {
    usleep(1000);
    line->Poll();
  }
  ASSERT_EQ(rlogin->Opening().state, State::kComplete);
  rlogin->Accept();
  uint8_t ff = 0xFF;
  line->Write(&ff, 1);
  // Sends what is still buffered, so both answer bytes are on the socket before the far end reads.
  line->Finish();
  // Room for more than the two bytes expected, so a doubled FFh would show as a third.
  char got[4] = {};
  pollfd p{pair[1], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_EQ(read(pair[1], got, sizeof got), 2) << "the NUL and one FFh, not doubled";
  EXPECT_EQ(std::string(got, 2), "\0\xFF"s);
  uint8_t in;
  // The caller's byte can still be read after Finish.
  EXPECT_EQ(line->Read(&in, 1), 1u);
  EXPECT_EQ(in, 0xFF);
  // The line does not close a descriptor it was handed, so the test closes both ends.
  close(pair[0]);
  close(pair[1]);
}

TEST_F(RloginLineSpec, GoesWithListenStdioAndFdAndNeverWithTelnet) {
  struct Case {
    const char* spec;
    const char* says;  // nullptr: opens
  } cases[] = {
      {"listen:127.0.0.1:0,rlogin", nullptr},
      {"listen:127.0.0.1:0,rlogin,utf8", nullptr},
      {"stdio,rlogin,telnet", "rlogin and telnet do not go together"},
      {"listen:127.0.0.1:0,telnet,rlogin", "rlogin and telnet do not go together"},
      {"connect:127.0.0.1:1,rlogin", "rlogin is for listen:, stdio and fd:N lines"},
      {"pty,rlogin", "rlogin is for listen:, stdio and fd:N lines"},
  };
  for (const Case& c : cases) {
    std::string error;
    std::unique_ptr<platform::Line> line = platform::OpenLine(m, c.spec, error);
    if (!c.says) {
      // With utf8 added, the line returned must still be the RloginLine itself, or a program could
      // not reach Opening and Accept through the cast.
      EXPECT_NE(dynamic_cast<RloginLine*>(line.get()), nullptr) << "case=" << c.spec << ": " << error;
      continue;
    }
    EXPECT_FALSE(line) << "case=" << c.spec;
    EXPECT_NE(error.find(c.says), std::string::npos) << "case=" << c.spec << ": " << error;
  }
}

}  // namespace
