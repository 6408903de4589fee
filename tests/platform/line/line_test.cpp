// The line back-ends and telnet, against real descriptors: socket pairs, a TCP
// listener, pseudo-terminals.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/line/fd_line.h"
#include "platform/line/line_spec.h"
#include "platform/line/raw_terminal.h"
#include "platform/line/telnet.h"
#include "support/machine_fixture.h"

namespace {

using platform::Line;

constexpr char kIac = '\xFF';

// Polls the line until pred holds, for at most five seconds of real time.
bool PollUntil(Line& line, const std::function<bool()>& pred) {
  // The steady clock keeps the limit right when the system time is changed during a run.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    line.Poll();
    // The test comes after a poll and before the deadline check, so pred gets at least one look at
    // fresh state even on a slow machine.
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(600));
  }
}

// Drains the line until Read gives 0. It does not poll, so wait with PollUntil first for the bytes
// a test expects.
std::string ReadAll(Line& line) {
  std::string s;
  uint8_t buf[256];
  while (size_t n = line.Read(buf, sizeof buf)) s.append(reinterpret_cast<char*>(buf), n);
  return s;
}

// Write may take only part of the text, or nothing when the line is full, so the rest is offered
// again after a poll has had the chance to move bytes out. There is no deadline: use it only for
// texts that fit or that the far end is reading.
void WriteAll(Line& line, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    done += line.Write(reinterpret_cast<const uint8_t*>(text.data()) + done, text.size() - done);
    line.Poll();
  }
}

// Reads from a descriptor until want bytes came or five seconds passed, polling the
// line (whose bytes go out at its polls) meanwhile.
std::string ReadFd(int fd, size_t want, Line* line = nullptr) {
  std::string s;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (s.size() < want && std::chrono::steady_clock::now() < deadline) {
    if (line) line->Poll();
    // The wait is one millisecond so that the loop soon comes back to poll the line; a longer one
    // would hold up the very bytes it waits for.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1) <= 0) continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    // The far end closed or failed: what has come so far is returned, and the caller's comparison
    // shows the shortage. A result can also be longer than want, since a read takes up to 512
    // bytes.
    if (n <= 0) break;
    s.append(buf, size_t(n));
  }
  return s;
}

// ASSERT_EQ returns from the function it stands in, so this helper must be void, and a failed
// write ends the helper but not the test that called it.
void WriteFd(int fd, std::string_view text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
}

// --- telnet ---

TEST(Telnet, TheServerOffersEchoGoAheadSuppressionAndBinary) {
  // The expected string is given its length, five offers of three bytes, because BINARY is option
  // 0 and a plain literal would end at the first such byte.
  platform::Telnet t;
  std::string wire;
  t.Start(wire);
  EXPECT_EQ(wire, std::string("\xFF\xFB\x01"    // WILL ECHO
                              "\xFF\xFB\x03"    // WILL SGA
                              "\xFF\xFD\x03"    // DO SGA
                              "\xFF\xFB\x00"    // WILL BINARY
                              "\xFF\xFD\x00",   // DO BINARY
                              15));
}

TEST(Telnet, CommandsAndSubnegotiationsNeverReachTheDoor) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;  // as the bytes arrive
    std::string seen;
  } cases[] = {
      {"plain", {"abc"}, "abc"},
      {"IAC IAC is one FFh", {std::string("a\xFF\xFF") + "b"}, "a\xFF" "b"},
      {"a command split across reads", {"x\xFF", std::string("\xFB\x01y", 3)}, "xy"},
      {"NOP and AYT", {"1\xFF\xF1" "2\xFF\xF6" "3"}, "123"},
      {"terminal type subnegotiation",
       {std::string("\xFF\xFA\x18\x00VT100\xFF\xF0z", 12)}, "z"},
      {"a subnegotiation split in three",
       {"\xFF\xFA\x1F", std::string("\x00\x50\x00", 3), std::string("\x19\xFF\xF0q", 4)}, "q"},
      {"IAC IAC inside a subnegotiation", {"\xFF\xFA\x18\xFF\xFF\xFF\xF0!"}, "!"},
      {"CR NUL is Enter", {std::string("a\r\0b", 4)}, "a\rb"},
      {"CR LF is Enter", {"a\r\nb"}, "a\rb"},
      {"CR NUL split across reads", {"a\r", std::string("\0b", 2)}, "a\rb"},
      {"a lone CR", {"a\rb"}, "a\rb"},
      {"two Enters", {std::string("\r\0\r\n", 4)}, "\r\r"},
      // Found by fuzzing: libtelnet took a caller's COMPRESS2 marker as the start of
      // compressed input and threw away the rest of the read.
      {"a caller's COMPRESS2 marker", {"\xFF\xFA\x56\xFF\xF0" "abc"}, "abc"},
      {"a caller's COMPRESS2 marker, then a read", {"\xFF\xFA\x56\xFF\xF0", "abc"}, "abc"},
  };
  for (const Case& c : cases) {
    // A new Telnet for each case, but one for the reads within it: a command cut off at the end of
    // a read is finished by the next. For "x FF" and then "FB 01 y", the first read ends inside a
    // command, the second completes WILL ECHO, and data holds "xy".
    platform::Telnet t;
    std::string data, wire;
    for (const std::string& r : c.reads)
      t.Receive(reinterpret_cast<const uint8_t*>(r.data()), r.size(), data, wire);
    EXPECT_EQ(data, c.seen) << "case=" << c.name;
  }
}

TEST(Telnet, TheDoorsFFhGoesOutDoubled) {
  platform::Telnet t;
  std::string wire;
  // The closing 0Dh checks that a carriage return goes out alone, with no NUL or LF put behind it.
  const uint8_t bytes[] = {'a', 0xFF, 'b', 0x0D};
  t.Send(bytes, sizeof bytes, wire);
  EXPECT_EQ(wire, std::string("a\xFF\xFF" "b\r"));
}

// --- lines over descriptors ---

class LineTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
  }
  // Closes the ends still open, the door's included, since a line leaves a descriptor it was
  // handed open. A test that closes an end itself must set its entry to -1, or the same number
  // would be closed twice, perhaps after something else had received it.
  void TearDown() override {
    for (int fd : pair_)
      if (fd >= 0) close(fd);
    MachineTest::TearDown();
  }
  // Opens a line and records the reason if that fails. EXPECT_TRUE does not stop the test and null
  // is returned, so callers assert on the result before they use it.
  std::unique_ptr<Line> Open(const std::string& spec) {
    std::string error;
    std::unique_ptr<Line> line = platform::OpenLine(m, spec, error);
    EXPECT_TRUE(line) << spec << ": " << error;
    return line;
  }
  int pair_[2] = {-1, -1};  // [0] the door's end, [1] the caller's
};

TEST_F(LineTest, AnInheritedSocketCarriesBothWaysAndStaysOpenAtTheEnd) {
  auto line = Open("fd:" + std::to_string(pair_[0]));
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->Carrier());
  WriteFd(pair_[1], "N\r");
  // Bytes reach the line's buffer at its polls, so the test waits for the count before it reads.
  ASSERT_TRUE(PollUntil(*line, [&] { return line->Available() == 2; }));
  EXPECT_EQ(ReadAll(*line), "N\r");
  WriteAll(*line, "\x01|#|#|#\r\n");
  EXPECT_EQ(ReadFd(pair_[1], 9, line.get()), "\x01|#|#|#\r\n");

  WriteAll(*line, "last words");
  // The read that follows is given no line and therefore polls nothing: Finish itself has to push
  // the buffered text out. The cast relies on a plain fd: spec opening an FdLine.
  static_cast<platform::FdLine&>(*line).Finish();
  EXPECT_EQ(ReadFd(pair_[1], 10), "last words") << "what was buffered goes out at the end";
  EXPECT_GE(fcntl(pair_[0], F_GETFD), 0) << "the BBS's descriptor is left open";
  char probe;
  // With MSG_DONTWAIT, -1 means there is nothing to read on a connection still open; a socket shut
  // down at the other end would give 0.
  EXPECT_EQ(recv(pair_[1], &probe, 1, MSG_DONTWAIT), -1) << "and not shut down";
}

TEST_F(LineTest, TheCarrierDropsAtOnceWhenTheCallerHangsUp) {
  auto line = Open("fd:" + std::to_string(pair_[0]));
  ASSERT_TRUE(line);
  WriteFd(pair_[1], "bye");
  close(pair_[1]);
  // Keeps TearDown from closing this descriptor again.
  pair_[1] = -1;
  ASSERT_TRUE(PollUntil(*line, [&] { return !line->Carrier(); }));
  EXPECT_EQ(ReadAll(*line), "bye") << "what came before the hang-up can still be read";
  // With the carrier gone the byte counts as taken though it goes nowhere. A result of 0 would
  // look like a full line, and a writer that retries, as WriteAll does, would never finish.
  EXPECT_EQ(line->Write(reinterpret_cast<const uint8_t*>("x"), 1), 1u) << "dropped";
  EXPECT_FALSE(line->OutputPending());
}

TEST_F(LineTest, AFarEndThatDoesNotReadHoldsTheLineInsteadOfGrowingABuffer) {
  // Small kernel buffers fill quickly, so the line's own limit is reached after little data.
  int small = 4096;
  setsockopt(pair_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(pair_[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  auto line = Open("fd:" + std::to_string(pair_[0]));
  ASSERT_TRUE(line);
  std::string chunk(512, 'x');
  size_t taken = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Room is looked at after each poll, so the loop ends when even a poll could not free space, or
  // at the deadline if the line goes on taking bytes. Only what Write accepted is added to taken,
  // which may be less than a chunk.
  while (line->Room() > 0 && std::chrono::steady_clock::now() < deadline) {
    taken += line->Write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    line->Poll();
  }
  EXPECT_EQ(line->Room(), 0u);
  EXPECT_EQ(line->Write(reinterpret_cast<const uint8_t*>("y"), 1), 0u);
  EXPECT_LT(taken, 1u << 20) << "the line stopped taking bytes";
  // Passing the line lets it move its own buffer into the socket as the far end makes space;
  // without those polls only the bytes already in the kernel would arrive.
  EXPECT_EQ(ReadFd(pair_[1], taken, line.get()).size(), taken) << "and loses none once read";
}

TEST_F(LineTest, TelnetOnAnInheritedSocketWhenAsked) {
  auto line = Open("fd:" + std::to_string(pair_[0]) + ",telnet");
  ASSERT_TRUE(line);
  // Reading the 15 bytes of the offers also shows that telnet is on before the caller answers.
  EXPECT_EQ(ReadFd(pair_[1], 15, line.get()).size(), 15u) << "the offers";
  WriteFd(pair_[1], std::string("\xFF\xFD\x01k\r\0", 6));  // DO ECHO, "k", Enter
  // Six bytes were sent: three are the DO ECHO command and the NUL after CR is dropped, which
  // leaves "k" and CR.
  ASSERT_TRUE(PollUntil(*line, [&] { return line->Available() == 2; }));
  EXPECT_EQ(ReadAll(*line), "k\r");
}

// The port is bound with the settings, so a caller can dial at once; the caller is
// taken when the door opens its port (DTR goes up), and the sysop or the BBS's log
// learns where the door waits and who came.
TEST_F(LineTest, ATcpListenerTakesOneCallerWithTelnetWhenTheDoorTakesTheCall) {
  auto line = Open("listen:127.0.0.1:0");  // any free port
  ASSERT_TRUE(line);
  // Port 0 lets the system pick a port, so the real number has to be taken from the line's
  // description.
  std::string address = line->Describe();
  ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(std::stoi(address.substr(10))));
  int caller = socket(AF_INET, SOCK_STREAM, 0);
  // The connection succeeds before the door takes the call because the kernel completes it and
  // queues it on the listening socket.
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  line->Poll();
  EXPECT_FALSE(line->Carrier()) << "nobody has taken the call yet";

  testing::internal::CaptureStderr();
  // Raising DTR is what takes the waiting caller. It returns here because one is already queued;
  // stderr is captured around it to check the two messages.
  line->SetDtr(true);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.substr(0, said.find('\n') + 1), "Waiting for a caller on " + address + "\n");
  // The caller's own port is chosen by the system, so the text is compared only up to the colon.
  EXPECT_NE(said.find("Caller connected: TCP caller 127.0.0.1:"), std::string::npos) << said;
  EXPECT_TRUE(line->Carrier());
  // The whole offer is read though only its first command is compared; otherwise its remainder
  // would be taken for the answer to the next write.
  EXPECT_EQ(ReadFd(caller, 15, line.get()).substr(0, 3), "\xFF\xFB\x01")
      << "telnet is on for TCP";
  WriteAll(*line, "\xFF");
  EXPECT_EQ(ReadFd(caller, 2, line.get()), "\xFF\xFF");
  close(caller);
  ASSERT_TRUE(PollUntil(*line, [&] { return !line->Carrier(); }));
}

// While the door waits for its caller, the machine acts on what ends a run at any of
// its waits: the BBS's hang-up or a stop (exit code 1), Ctrl-Break (255).
TEST_F(LineTest, AWaitForTheCallerEndsAsAnyWaitDoes) {
  struct Case {
    const char* name;
    const char* spec;
    std::function<void()> ask;
    int exitCode;
  } cases[] = {
      {"a stop while listening", "listen:127.0.0.1:0", [&] { m.RequestEnd(1); }, 1},
      {"Ctrl-Break while listening", "listen:127.0.0.1:0", [&] { m.RequestBreak(); }, 255},
      {"a hang-up signal at a pty", "pty", [&] { m.RequestEnd(1); }, 1},
  };
  for (const Case& c : cases) {
    auto line = Open(c.spec);
    ASSERT_TRUE(line) << "case=" << c.name;
    // The request is made before the wait starts, on the same thread: Answer has to notice one
    // already pending, as nobody will ever call in this test.
    c.ask();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitCodeOf([&] { line->Answer(); }), c.exitCode) << "case=" << c.name;
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(line->Carrier()) << "case=" << c.name;
  }
}

TEST_F(LineTest, ADeviceIsSetTo8N1AtTheDoorsSpeedAndLosesItsCarrierWithTheFarEnd) {
  int master, slave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  // The line opens the device by its name, so the slave descriptor from openpty is not needed.
  // With it closed, the line is the only one holding that side.
  close(slave);
  auto line = Open(std::string("device:") + name);
  ASSERT_TRUE(line);
  line->SetSpeed(2400);
  termios t;
  // On Linux the master reports the settings of the slave side, so the line's work can be checked
  // without opening the device a second time.
  ASSERT_EQ(tcgetattr(master, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  // No parity, one stop bit, and HUPCL off, so closing the device does not drop the modem lines.
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);

  EXPECT_TRUE(line->Carrier());
  WriteAll(*line, "RIP?");
  EXPECT_EQ(ReadFd(master, 4, line.get()), "RIP?");
  WriteFd(master, "RIPSCRIP015400");
  ASSERT_TRUE(PollUntil(*line, [&] { return line->Available() == 14; }));
  // Closing the master is the pseudo-terminal's form of a hang-up; the slave side then reports it
  // to the line.
  close(master);
  ASSERT_TRUE(PollUntil(*line, [&] { return !line->Carrier(); }));
}

// A tty the BBS hands over (fd:N here; standard input is the same, tests/scenario runs
// the program so) is raw while the line has it: keys come at once and as they are
// (Ctrl-C, Ctrl-S, CR), nothing is echoed, the door's bytes go out unprocessed; the
// modes the BBS left come back when the line finishes.
TEST_F(LineTest, AHandedOverTerminalIsRawForTheCallAndGetsItsModesBack) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  // Checked first because the later tests prove nothing unless these modes were on before the line
  // cleared them.
  ASSERT_TRUE((before.c_lflag & (ICANON | ECHO | ISIG)) && (before.c_oflag & OPOST))
      << "a new pseudo-terminal is in the kernel's line mode, as a BBS leaves it";
  auto line = Open("fd:" + std::to_string(slave));
  ASSERT_TRUE(line);
  termios during{};
  ASSERT_EQ(tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_cflag & (CSIZE | PARENB), tcflag_t(CS8));
  // A read is satisfied by one byte, with no timer, so a key is not held back for others to join
  // it.
  EXPECT_EQ(during.c_cc[VMIN], 1);
  EXPECT_EQ(during.c_cc[VTIME], 0);
  EXPECT_TRUE(platform::IsCallerTerminal(slave));
  EXPECT_FALSE(platform::IsCallerTerminal(master)) << "the BBS's side is another device";

  // Bytes a terminal in line mode would act on: 03h would raise a signal, 13h would stop output
  // and CR would become LF. With the line's modes the five arrive unchanged.
  WriteFd(master, "\x03\x13N\r\xFA");
  ASSERT_TRUE(PollUntil(*line, [&] { return line->Available() == 5; }));
  EXPECT_EQ(ReadAll(*line), "\x03\x13N\r\xFA");
  WriteAll(*line, "a\nb\xFA");
  // Output processing could turn the LF into CR LF, and echo would put the caller's keys first;
  // either would change these four bytes.
  EXPECT_EQ(ReadFd(master, 4, line.get()), "a\nb\xFA") << "no echo before it, no CR added";

  // Finish puts the modes back, so it must come before they are read again. The test keeps its own
  // slave descriptor open, through which they can still be seen.
  line->Finish();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  // The control characters are compared as NCCS raw bytes, with the length given because some of
  // them may be 0.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(after.c_cc), NCCS),
            std::string(reinterpret_cast<char*>(before.c_cc), NCCS));
  EXPECT_FALSE(platform::IsCallerTerminal(slave));
  EXPECT_GE(fcntl(slave, F_GETFD), 0) << "the BBS's descriptor is left open";
  close(master);
  close(slave);
}

TEST_F(LineTest, APtyWaitsForItsCallerAndLosesTheCarrierWhenTheCallerCloses) {
  auto line = Open("pty");
  ASSERT_TRUE(line);
  std::string path = line->Describe();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  // The caller's terminal program opens the path the sysop was given.
  std::thread caller;
  // Written by the caller's thread and read here only after the join, which makes the access safe
  // without a lock.
  int callerFd = -1;
  testing::internal::CaptureStderr();
  // The open runs on its own thread because Answer blocks this one until a caller comes. O_NOCTTY
  // keeps the terminal from becoming the controlling terminal of the test program.
  caller = std::thread([&] { callerFd = open(path.c_str(), O_RDWR | O_NOCTTY); });
  line->Answer();
  caller.join();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Waiting for a caller on " + path + "\n"), std::string::npos) << said;
  ASSERT_GE(callerFd, 0);
  EXPECT_TRUE(line->Carrier());
  WriteAll(*line, "hello");
  EXPECT_EQ(ReadFd(callerFd, 5, line.get()), "hello");
  WriteFd(callerFd, "N");
  ASSERT_TRUE(PollUntil(*line, [&] { return line->Available() == 1; }));
  close(callerFd);
  ASSERT_TRUE(PollUntil(*line, [&] { return !line->Carrier(); }));
}

TEST_F(LineTest, Utf8TurnsThePcsCharactersIntoGlyphsAndBack) {
  auto line = Open("fd:" + std::to_string(pair_[0]) + ",utf8");
  ASSERT_TRUE(line);
  // A box corner, a shade, a marked square, a covered one, and the stream's own
  // controls, which stay themselves.
  WriteAll(*line, "\xDA\xB0\x04\xFA\x1B[1;33m\r\n\x07");
  // The 21 bytes are three glyphs of three bytes and one of two (11), the seven bytes of the
  // colour sequence, then CR, LF and BEL.
  EXPECT_EQ(ReadFd(pair_[1], 21, line.get()),
            "\u250C\u2591\u2666\u00B7\x1B[1;33m\r\n\x07");
  // é, a box line split across two reads, a euro sign (no PC byte: dropped), plain keys.
  WriteFd(pair_[1], "\xC3\xA9\xE2\x94");
  // Only é is complete, as 82h; the two bytes E2 94 wait for the rest of their character.
  ASSERT_TRUE(PollUntil(*line, [&] { return line->Available() == 1; }));
  WriteFd(pair_[1], "\x80\xE2\x82\xACok\r");
  // 80h completes E2 94 80, the box line, which becomes C4h. The euro sign adds nothing and "ok"
  // and CR add three, so with the unread 82h there are five bytes.
  ASSERT_TRUE(PollUntil(*line, [&] { return line->Available() == 5; }));
  EXPECT_EQ(ReadAll(*line), "\x82\xC4ok\r");
}

TEST_F(LineTest, BadLinesAreRefusedWithAReason) {
  // The null device and a pipe are open descriptors, so they get past the check for an open one
  // and are refused for their kind.
  int devNull = open("/dev/null", O_RDWR);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  struct Case {
    std::string spec;
    std::string says;
  } cases[] = {
      {"fd:99999", "not an open descriptor"},
      {"fd:x", "does not name a descriptor"},
      {"fd:" + std::to_string(devNull), "is not a socket or a terminal (it is /dev/null)"},
      {"fd:" + std::to_string(pipeFds[0]), "is not a socket or a terminal (it is pipe:"},
      {"listen:", "is not [ADDR:]PORT"},
      {"listen:99999", "is not [ADDR:]PORT"},
      {"connect:2323", "is not HOST:PORT"},
      {"device:/nonexistent/tty", "No such file"},
      {"modem", "is not a line"},
      {"stdio,fast", "unknown line option"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::OpenLine(m, c.spec, error)) << "case=" << c.spec;
    // Only a part of the message is compared, since the name the system gives a pipe contains a
    // number that differs from run to run.
    EXPECT_NE(error.find(c.says), std::string::npos) << "case=" << c.spec << ": " << error;
  }
  close(devNull);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(LineTest, NothingPluggedInHasNoCarrier) {
  auto line = Open("none");
  ASSERT_TRUE(line);
  EXPECT_FALSE(line->Carrier());
  EXPECT_EQ(line->Available(), 0u);
}

}  // namespace
