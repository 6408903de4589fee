// Names from outside cannot take over a RIPscrip caller's screen. A name full of "|",
// "!", "\", CR, LF, Esc and bytes above 127 comes from each place a name enters the
// door (the command line, DOOR.SYS, PCBOARD.SYS, DOOR32.SYS, the host BBS's USER.CV2,
// the names stored in TOKMA.HSC), and a RIPscrip caller wins a Novice game, so that the
// name reaches the high-score list on the caller's screen. The whole call is played
// twice, in this process on the virtual clock: once with that name, once with a plain
// one. Read back with the test decoder, both calls are the same commands with the same
// numbers; only the list's rows differ, and a row shows the name with its control
// characters as spaces, its bytes above 127 as they are, and every "|", "!" and "\"
// escaped: nothing in it ends the command, starts another or breaks the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_in_process.h"
#include "host_files_builder.h"
#include "support/golden.h"
#include "support/rip_decoder.h"

namespace {

using namespace std::string_literals;

// What a name looks like on any screen: a control character (below 32) is a space.
std::string Printable(std::string name) {
  for (char& c : name)
    if (uint8_t(c) < 32) c = ' ';
  return name;
}
std::string Padded(std::string name) {
  name.resize(25, ' ');
  return name;
}

// A RIPscrip text argument as the terminal reads it: each "\" takes the next character
// as it is. Empty with a note when the text holds what no text may (a control
// character, an unescaped "|" or "!", a "\" at its end).
std::string Unescaped(const std::string& text, std::string& fault) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = uint8_t(text[i]);
    if (c < 32) fault = "a control character";
    if (c == '|' || c == '!') fault = "an unescaped " + std::string(1, char(c));
    if (c == '\\') {
      if (++i == text.size()) {
        fault = "a \\ at the end";
        break;
      }
      if (uint8_t(text[i]) < 32) fault = "a control character";
    }
    out += text[i];
  }
  return out;
}

// The RIPscrip part of what the caller received: from the first line start on (before
// it, the door's query for a RIPscrip terminal).
std::string RipPart(const std::string& received) {
  size_t first = received.find('\x01');
  return first == std::string::npos ? std::string() : received.substr(first);
}

const std::vector<std::string> kPort = {"-c1", "-s38400", "-t60"};

// DOOR.SYS with the caller on COM1 at 38400 and the name on line 10.
std::string DoorSys(const std::string& name) {
  return "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\n" + name +
         "\r\nTown\r\n555\r\n555\r\nPW\r\n10\r\n1\r\n01/01/95\r\n3600\r\n60\r\n";
}
// PCBOARD.SYS: 126 bytes, the speeds at 13 and 18, the name at 84 (25 bytes), the
// minutes at 109, the port digit at 125.
std::string PcboardSys(const std::string& name) {
  std::string f(126, ' ');
  f.replace(13, 5, "38400");
  f.replace(18, 5, "38400");
  f.replace(84, 25, Padded(name));
  f[109] = 60;
  f[110] = 0;
  f[125] = '1';
  return f;
}
// DOOR32.SYS: a serial caller, the real name on line 6.
std::string Door32Sys(const std::string& name) {
  return "1\r\n1\r\n38400\r\nBBS\r\n1\r\n" + name + "\r\nalias\r\n10\r\n60\r\n1\r\n1\r\n";
}

// The stored wins of the list the caller's win goes into.
struct Stored {
  std::string name;
  int32_t seconds;
};
std::string ScoreFile(const std::vector<Stored>& novice) {
  std::vector<scenario::StoredScore> scores;
  for (size_t i = 0; i < novice.size(); ++i)
    scores.push_back({1, int(i + 1), novice[i].name, novice[i].seconds});
  return scenario::ScoreFileWith(scores);
}

class RipInjection : public scenario::InProcessCall {
 protected:
  // One whole call: the name source laid out, a Novice win and the quit; what the
  // caller received.
  std::string Call(const std::string& source, const std::string& name,
                   const std::vector<Stored>& stored) {
    bool underHost = source == "USER.CV2";
    Prepare(underHost);
    line->answersRip = true;
    WriteFile("GLINTFLD/TOKMA.HSC", ScoreFile(stored));
    std::vector<std::string> parameters = kPort;
    if (source == "the command line" || source == "TOKMA.HSC") {
      // Each word of the name a parameter of its own.
      size_t start = 0;
      for (size_t space = name.find(' '); start < name.size(); space = name.find(' ', start)) {
        parameters.push_back(name.substr(start, space - start));
        start = space == std::string::npos ? name.size() : space + 1;
      }
    } else if (source == "DOOR.SYS") {
      WriteFile("DOOR.SYS", DoorSys(name));
    } else if (source == "PCBOARD.SYS") {
      WriteFile("PCBOARD.SYS", PcboardSys(name));
    } else if (source == "DOOR32.SYS") {
      WriteFile("DOOR32.SYS", Door32Sys(name));
    } else if (underHost) {
      hostfiles::NodeSettings node;
      node.remote = true;
      node.rip = true;
      node.userName = name;
      node.minutes = 60;
      node.logonHour = 11;  // the call began a few minutes before the clock's noon
      node.logonMinute = 55;
      std::string error;
      EXPECT_TRUE(hostfiles::WriteBytes((dir / "CONFIG.CV2").string(), hostfiles::BuildConfig(node), error));
      EXPECT_TRUE(hostfiles::WriteBytes((dir / "USER.CV2").string(), hostfiles::BuildUserFile(node), error));
      parameters.clear();
    }
    int code = Run(parameters, scenario::NoviceWinAndQuit(true));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(line->chunks.back().step, "the list at the end") << "the door ended early";
    return line->fromDevice;
  }
};

TEST_F(RipInjection, NamesFromOutsideChangeNothingButTheirOwnText) {
  const std::vector<Stored> plainStored = {{"Ada", 1}, {"Brook", 2}, {"Cyd", 4000}};
  // Stored by another node, an older version or a damaged file: the raw bytes of the
  // name field, its length byte included, as they may come.
  const std::vector<Stored> nastyStored = {
      {"|1K|#|#|#\r\n!|1K", 1},
      {"\\|@0000Gotcha\x1b[2J\xB3\xFF\x00\x9B!"s, 2},
      {std::string(25, '|'), 4000}};
  struct Case {
    const char* source;
    std::string name;  // the name as the source holds it
  } cases[] = {
      {"the command line", "Cal\\|1K|#|#!|Q \r\n\x1b[2J\xB3\xFF\x9B\x7F"},
      {"DOOR.SYS", "!|1K\\|@0000\x1b[5m\xB3\xFF\x9B|#"},
      {"PCBOARD.SYS", "|1K!\r\n\x1b\\|#\xB3\xFF\x00\x9B\x07|"s},
      {"DOOR32.SYS", "|1K!\\\x1b[2J\xB3\xFF\x9B||!"},
      {"USER.CV2", "|1K\r\n!\\\x1b|#\xB3\xFF\x07\x01\x9B"},
      {"TOKMA.HSC", "Plain Caller"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("case=") + c.source);
    bool fromTheFile = std::string(c.source) == "TOKMA.HSC";
    std::string plain = RipPart(Call(c.source, "Plain Caller", plainStored));
    std::string nasty = RipPart(Call(c.source, c.name, fromTheFile ? nastyStored : plainStored));
    std::vector<testsupport::RipCommand> expected = testsupport::DecodeRip(plain);
    std::vector<testsupport::RipCommand> got = testsupport::DecodeRip(nasty);
    ASSERT_FALSE(got.empty());
    ASSERT_EQ(got.size(), expected.size()) << "commands that one of the names made or ate";

    // The names the list must show, as any screen shows them.
    std::vector<std::string> names;
    if (fromTheFile) {
      for (const Stored& s : nastyStored) {
        size_t length = std::min<size_t>(uint8_t(s.name.size()), 25);
        names.push_back(Printable(s.name.substr(0, length)));
      }
    } else {
      std::string raw = c.name.substr(0, 25);
      names.push_back(Printable(std::string(c.source) == "PCBOARD.SYS" ? Padded(raw) : raw));
    }
    std::vector<bool> shown(names.size(), false);

    for (size_t i = 0; i < got.size(); ++i) {
      const testsupport::RipCommand& g = got[i];
      const testsupport::RipCommand& e = expected[i];
      ASSERT_EQ(g.name, e.name) << "command " << i;
      EXPECT_EQ(g.args, e.args) << "command " << i << ": " << testsupport::Describe(g);
      if (g.text == e.text) continue;
      EXPECT_EQ(g.name, "RIP_TEXT_XY") << "command " << i;
      std::string fault;
      std::string text = Unescaped(g.text, fault);
      EXPECT_EQ(fault, "") << "command " << i << ": " << testsupport::Visible(g.text);
      bool known = false;
      for (size_t n = 0; n < names.size(); ++n)
        if (text.rfind(Padded(names[n]), 0) == 0) known = shown[n] = true;
      EXPECT_TRUE(known) << "a row with no name of the list: " << testsupport::Visible(text);
    }
    for (size_t n = 0; n < names.size(); ++n)
      EXPECT_TRUE(shown[n]) << "no row shows " << testsupport::Visible(names[n]);
  }
}

}  // namespace
