// The command line: what each parameter sets, and what makes the door show its usage
// text or stop with an error line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "support/door_fixture.h"
#include "support/screen.h"

namespace {

const char* const kUsageText =
    "\n"
    "Corvane BBS systems:\n"
    "   Run in your node's home directory without any parameters.\n"
    "\n"
    "BBS systems that support DOOR.SYS, PCBOARD.SYS, DOOR32.SYS or DORINFO1.DEF:\n"
    "   -pPATH  = Path to the drop file's directory if not current directory,\n"
    "             or to the drop file itself, ex: -p/bbs/node1/DOOR.SYS\n"
    "   -d      = Digiboard support\n"
    "   -f      = FOSSIL support\n"
    "\n"
    "BBS systems that do not support DOOR.SYS or PCBOARD.SYS:\n"
    "   USER NAME = current user's full name (Required)\n"
    "   -cPORT    = Standard COM port, ex: -c2 (for COM2:)\n"
    "   -sSPEED   = Communication speed, ex: -s19200\n"
    "   -tTIME    = User's time remaining in minutes, ex: -t15\n"
    "   -dPORT    = Digiboard support with port number, ex: -d2\n"
    "   -fPORT    = FOSSIL support with port number, ex: -f2\n"
    "   -bADDR    = Non-standard hex base addr, ex: -b2A0\n"
    "   -iIRQ     = Non-standard IRQ, ex: -i5 (for IRQ5)\n"
    "   -l        = Enable hardware flow control\n"
    "   -o        = Disable output buffering\n"
    "   -n        = No carrier checking\n"
    "\n"
    "Machine settings may come first, for BBSes that cannot set the environment:\n"
    "   --set NAME=VALUE = a GLINTFIELD_ setting, ex: --set GLINTFIELD_COM1=fd:5\n";

// Runs the parser on a list of parameters and keeps what it wrote to standard error in err, so a
// test can check the exit code, the text and door::doorParams after one call.
class CommandLineTest : public testsupport::DoorTest {
 protected:
  // Parses the parameters as a whole program run; the exit code and standard error.
  int Parse(std::vector<std::string> params) {
    door::SetCommandLine(std::move(params));
    testing::internal::CaptureStderr();
    // Run turns an exit inside the parser into a return value; a parser that simply returns gives
    // 0. The capture is ended right after it, before the next Parse starts another.
    int code = m.Run([] { door::ParseCommandLine(); });
    err = testing::internal::GetCapturedStderr();
    return code;
  }
  std::string err;
};

struct ParseCase {
  const char* name;
  std::vector<std::string> params;
  uint8_t comPort;
  uint16_t portType, portNumber, baseAddress, irq;
  uint8_t speed;
  bool flow;
  const char* user;
  int32_t minutes;
  const char* dropPath = "";
  uint8_t buffering = 32;
  bool noCarrier = false;
  const char* dropFile = "";
};

TEST_F(CommandLineTest, ParametersFillTheCallsRecord) {
  const ParseCase cases[] = {
      {"remote call", {"-c2", "-s19200", "-t30", "John", "Smith"}, 2, 0, 2, 0, 0, 8, true,
       "John Smith", 30},
      {"-c0 is local", {"-c0", "Ann"}, 0, 0, 0, 0, 0, 0, false, "Ann", -255},
      {"-c without a number is local", {"-c", "Ann"}, 0, 0, 0, 0, 0, 0, false, "Ann", -255},
      {"nothing given", {}, 255, 0, 255, 0, 0, 0, false, "", -255},
      {"name words", {"John", "Q", "Public"}, 255, 0, 255, 0, 0, 0, false, "John Q Public", -255},
      {"name cut to 25", {"Bartholomew", "Montgomery-Featherstonehaugh"}, 255, 0, 255, 0, 0, 0,
       false, "Bartholomew Montgomery-Fe", -255},
      {"base and irq", {"-b2A0", "-i5", "-c3"}, 3, 0, 3, 0x2A0, 5, 0, false, "", -255},
      {"base and irq take slot 1", {"-b2a0", "-i5"}, 1, 0, 255, 0x2A0, 5, 0, false, "", -255},
      {"-s115200 gives no speed", {"-s115200", "-c2"}, 2, 0, 2, 0, 0, 0, false, "", -255},
      {"2400 needs no flow control", {"-s2400"}, 255, 0, 255, 0, 0, 5, false, "", -255},
      {"-l and -n together", {"-ln"}, 255, 0, 255, 0, 0, 0, true, "", -255, "", 32, true},
      {"slash and capitals", {"/L", "/O"}, 255, 0, 255, 0, 0, 0, true, "", -255, "", 0},
      {"FOSSIL without a number", {"-f"}, 255, 1, 255, 0, 0, 0, false, "", -255},
      {"FOSSIL port", {"-f3"}, 3, 1, 3, 0, 0, 0, false, "", -255},
      {"Digiboard port", {"-D2"}, 2, 2, 2, 0, 0, 0, false, "", -255},
      {"minutes as 16 bits", {"-t70000"}, 255, 0, 255, 0, 0, 0, false, "", 4464},
      {"-t alone is 0", {"-t"}, 255, 0, 255, 0, 0, 0, false, "", 0},
      {"drop path gets its backslash", {"-pC:\\BBS\\NODE1"}, 255, 0, 255, 0, 0, 0, false, "",
       -255, "C:\\BBS\\NODE1\\"},
      {"drop path keeps its backslash", {"-pC:\\BBS\\"}, 255, 0, 255, 0, 0, 0, false, "", -255,
       "C:\\BBS\\"},
      {"a drop file itself", {"-pC:\\BBS\\NODE1\\door.sys"}, 255, 0, 255, 0, 0, 0, false, "",
       -255, "C:\\BBS\\NODE1\\", 32, false, "door.sys"},
      {"node 3's DORINFO in the current directory", {"-pDorInfo3.Def"}, 255, 0, 255, 0, 0, 0,
       false, "", -255, "", 32, false, "DorInfo3.Def"},
      {"a directory whose name is near a drop file's", {"-pC:\\BBS\\DOORS.SYS"}, 255, 0, 255,
       0, 0, 0, false, "", -255, "C:\\BBS\\DOORS.SYS\\"},
      {"a lone dash", {"-", "Ann"}, 255, 0, 255, 0, 0, 0, false, "Ann", -255},
      {"control characters in the name are spaces", {"Eve\a\b", "\x1B[2JAnn"}, 255, 0, 255, 0,
       0, 0, false, "Eve    [2JAnn", -255},
  };
  for (const ParseCase& c : cases) {
    ASSERT_EQ(Parse(c.params), 0) << c.name << ": " << err;
    const door::DoorParams& p = door::doorParams;
    EXPECT_EQ(p.comPort, c.comPort) << c.name;
    EXPECT_EQ(p.portType, c.portType) << c.name;
    EXPECT_EQ(p.portNumber, c.portNumber) << c.name;
    EXPECT_EQ(p.baseAddress, c.baseAddress) << c.name;
    EXPECT_EQ(p.irq, c.irq) << c.name;
    EXPECT_EQ(p.portSpeedCode, c.speed) << c.name;
    EXPECT_EQ(p.hardwareFlow, c.flow) << c.name;
    EXPECT_EQ(p.userName, c.user) << c.name;
    EXPECT_EQ(p.timeMinutes, c.minutes) << c.name;
    EXPECT_EQ(p.dropPath, c.dropPath) << c.name;
    EXPECT_EQ(p.dropFileName, c.dropFile) << c.name;
    EXPECT_EQ(p.outputBuffering, c.buffering) << c.name;
    EXPECT_EQ(p.noCarrierCheck, c.noCarrier) << c.name;
    EXPECT_EQ(p.inactivityMinutes, 5) << c.name;
    EXPECT_FALSE(p.remote) << c.name;
  }
}

TEST_F(CommandLineTest, BadParametersShowTheUsageTextAndEndWithCode1) {
  // Refused are a question mark in front, unknown letters, repeated parameters, two port types
  // together, and numbers that are missing, malformed or too large. A base address and an IRQ need
  // each other and a standard port, so -b2A0 alone fails, and so does the pair with -f or -d1.
  // -b12345 is refused here although ParseHexWord accepts the same digits.
  const std::vector<std::vector<std::string>> cases = {
      {"?"},
      {"John", "?help"},
      {"-x"},
      {"/?"},
      {"-c2", "-c3"},
      {"-c2", "-f"},
      {"-d", "-f1"},
      {"-cx"},
      {"-c2l"},
      {"-s2400", "-s9600"},
      {"-sfast"},
      {"-t5", "-t6"},
      {"-t-5"},
      {"-i5", "-i7"},
      {"-i99999"},
      {"-f70000"},
      {"-b"},
      {"-bXYZ"},
      {"-b2G0"},
      {"-b12345"},
      {"-b2A0", "-b3F8"},
      {"-p"},
      {"-pA", "-pB"},
      {"-ll"},
      {"-o", "-o"},
      {"-nn"},
      {"-b2A0"},
      {"-i5"},
      {"-b2A0", "-i5", "-f"},
      {"-b2A0", "-i5", "-d1"},
  };
  for (const auto& params : cases) {
    std::string name;
    for (const auto& p : params) name += p + " ";
    EXPECT_EQ(Parse(params), 1) << name;
    EXPECT_EQ(err, kUsageText) << name;
  }
  EXPECT_EQ(testsupport::ScreenRow(21).substr(0, 34), "   -n        = No carrier checking");
  EXPECT_EQ(testsupport::ScreenRow(24).substr(0, 19), "   --set NAME=VALUE");
}

// A well-formed port number outside 1 to 8 gets a line naming it instead of the usage text. 65537
// must be checked before it is cut to 16 bits, where it would turn into the valid port 1.
TEST_F(CommandLineTest, AStandardPortOffTheTableEndsWithAnErrorLine) {
  struct Case {
    std::vector<std::string> params;
    const char* line;
  } cases[] = {
      {{"-c12", "Ann"}, "ERROR: Invalid com port 12 (use 1 to 8)\n"},
      {{"-c9"}, "ERROR: Invalid com port 9 (use 1 to 8)\n"},
      {{"-c255"}, "ERROR: Invalid com port 255 (use 1 to 8)\n"},
      {{"-c65537"}, "ERROR: Invalid com port 65537 (use 1 to 8)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.params), 1) << c.line;
    EXPECT_EQ(err, c.line);
  }
  // The highest port in the table is still accepted.
  EXPECT_EQ(Parse({"-c8"}), 0);
}

TEST_F(CommandLineTest, SpeedCodes) {
  // The codes don't follow the speeds throughout: 7200 has code 10, above 38400 with 9. The first
  // type is 32 bits wide so that 65536 + 2400 can be listed; the cast in the loop cuts it to 2400,
  // code 5.
  const std::pair<uint32_t, uint8_t> cases[] = {
      {150, 1},   {300, 2},    {600, 3},    {1200, 4},   {2400, 5},  {4800, 6},
      {9600, 7},  {19200, 8},  {38400, 9},  {7200, 10},  {12000, 11}, {14400, 12},
      {16800, 13}, {57600, 14}, {0, 0},     {110, 0},    {28800, 0}, {115200, 0},
      {65536 + 2400, 5},  // only the low 16 bits count
  };
  for (auto [speed, code] : cases)
    EXPECT_EQ(door::SpeedToCode(uint16_t(speed)), code) << speed;
}

TEST_F(CommandLineTest, HexWordsTextComparisonAndTrim) {
  // Spaces around the digits are skipped, an empty text is 0, and only the low 16 bits stay, so
  // "12345" loses its first digit and gives 0x2345.
  const std::pair<const char*, uint16_t> hex[] = {
      {"2A0", 0x2A0}, {"  3f8 ", 0x3F8}, {"FFFF", 0xFFFF}, {"12345", 0x2345}, {"", 0}};
  for (auto [text, value] : hex) EXPECT_EQ(door::ParseHexWord(text), value) << text;

  struct Cmp {
    const char* a;
    const char* b;
    // Letter case is ignored before the order is decided: by plain bytes "abc" would come after
    // "ABD", but here it is less. A text that is the beginning of the other is less too.
    uint8_t result;
  } cmps[] = {{"sysop", "SYSOP", door::kEqual}, {"SYS", "SYSOP", door::kLess},
              {"SYSOPS", "SYSOP", door::kGreater}, {"abc", "ABD", door::kLess},
              {"", "", door::kEqual}, {"{", "a", door::kGreater}};
  for (const Cmp& c : cmps)
    EXPECT_EQ(door::CompareNoCase(c.a, c.b), c.result) << c.a << " vs " << c.b;

  // Only the outer spaces go; the one between the names stays.
  EXPECT_EQ(door::Trim("  John Smith  "), "John Smith");
  EXPECT_EQ(door::Trim("   "), "");
  EXPECT_EQ(door::Trim("\tx "), "\tx") << "only spaces are trimmed";
}

TEST_F(CommandLineTest, TheRandomGeneratorStaysInRangeAndFollowsItsSeed) {
  door::SeedRandom(1234);
  std::vector<uint16_t> first;
  int seen[8] = {};
  for (int i = 0; i < 800; ++i) {
    uint16_t v = door::Random(8);
    // This has to stop the test, because v is the index into the eight counters on the next line.
    ASSERT_LT(v, 8);
    ++seen[v];
    if (i < 10) first.push_back(v);
  }
  // 800 draws over 8 values average 100 each, so more than 50 leaves wide room for chance. The
  // fixed seed makes the counts the same on every run.
  for (int count : seen) EXPECT_GT(count, 50) << "every value comes up";
  door::SeedRandom(1234);
  // After the same seed the first ten numbers must come again in the same order.
  for (uint16_t v : first) EXPECT_EQ(door::Random(8), v);
  // A range of 0 has no valid number, and the answer is 0.
  EXPECT_EQ(door::Random(0), 0);
}

}  // namespace
