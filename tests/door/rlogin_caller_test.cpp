// An rlogin caller's name, the tags the sysop accepts and the terminal's speed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/rlogin_caller.h"

namespace {

// The choice between the two names falls before cleaning: a server name of "\x01\x02" gives an
// empty result although the client name is "jane". The limit of 25 counts the tag, so "[AB]"
// leaves room for 21 more characters. Trimming has to follow the cut as well: in "[AB]", twenty
// x's and " yz", the 25th character is the space, and dropping it leaves 24.
TEST(RloginCaller, TheNameIsCleanedTrimmedAndCutToWhatTheScoreFileHolds) {
  struct Case {
    const char* name;
    std::string server, client, expected;
  } cases[] = {
      {"the server user name", "[AB]Jane Doe", "jane", "[AB]Jane Doe"},
      {"the client user name when the server's is empty", "", "jane", "jane"},
      {"control characters become spaces", "[AB]\x1b[2JEvil\x07\r\n", "", "[AB] [2JEvil"},
      {"spaces around it go", "  [AB]Jane  ", "", "[AB]Jane"},
      {"cut to 25, brackets kept", "[AB]" + std::string(40, 'x'), "", "[AB]" + std::string(21, 'x')},
      {"no trailing space after the cut", "[AB]" + std::string(20, 'x') + " yz", "", "[AB]" + std::string(20, 'x')},
      {"code page 437 letters stay", "[AB]Zo\x89", "", "[AB]Zo\x89"},
      {"nothing but control characters", "\x01\x02", "jane", ""},
      {"nothing at all", "", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(door::RloginCallerName(c.server, c.client), c.expected) << "case=" << c.name;
}

// The list is strict: a space after the comma, a trailing comma, or an empty, nested or unclosed
// bracket refuses the whole setting.
TEST(RloginCaller, TheTagsSettingIsAListOfBracketedTags) {
  struct Case {
    const char* value;
    std::vector<std::string> tags;  // empty: refused
  } cases[] = {
      {"[AB]", {"[AB]"}},
      {"[AB],[CD]", {"[AB]", "[CD]"}},
      {"[HX-1],[x.y]", {"[HX-1]", "[x.y]"}},
      {"AB", {}},
      {"[AB],", {}},
      {"[AB], [CD]", {}},
      {"[]", {}},
      {"[A B]", {}},
      {"[A[B]", {}},
      {"[AB", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> tags;
    std::string error;
    bool ok = door::ParseRloginTags(c.value, tags, error);
    EXPECT_EQ(ok, !c.tags.empty()) << "case=" << c.value;
    // Checked on refusal too: "[AB]," starts with a good tag, yet the list must come back empty.
    EXPECT_EQ(tags, c.tags) << "case=" << c.value;
    if (!ok) {
      // The message quotes the entire setting rather than the item that failed.
      EXPECT_EQ(error, std::string("GLINTFIELD_RLOGIN_TAGS must list tags like [AB],[CD], not \"") +
                           c.value + "\"")
          << "case=" << c.value;
    }
  }
}

// A tag counts only at the start of the name and in the same case, and spaces after it are not a
// name. With no tags configured, an untagged name gets in.
TEST(RloginCaller, OnlyANameWithAnAcceptedTagAndSomeoneAfterItGetsIn) {
  const std::vector<std::string> tags = {"[AB]", "[CD]"};
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    const char* refusal;  // empty: accepted
  } cases[] = {
      {"[AB]Jane", tags, ""},
      {"[CD]Bob Smith", tags, ""},
      {"[ZZ]Jane", tags, "the name \"[ZZ]Jane\" has none of the tags of GLINTFIELD_RLOGIN_TAGS"},
      {"[ab]Jane", tags, "the name \"[ab]Jane\" has none of the tags of GLINTFIELD_RLOGIN_TAGS"},
      {"Jane [AB]", tags, "the name \"Jane [AB]\" has none of the tags of GLINTFIELD_RLOGIN_TAGS"},
      {"[AB]", tags, "the name \"[AB]\" is a tag alone"},
      {"[AB]   ", tags, "the name \"[AB]   \" is a tag alone"},
      {"Jane", {}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(door::TagRefusal(c.name, c.tags), c.refusal) << "case=" << c.name;
}

// The speed is what follows the slash. No slash, no digits, a letter among the digits or a speed
// without a code, such as 115200, gives 0, while leading zeros do no harm.
TEST(RloginCaller, TheTerminalsSpeedIsTheConnectSpeed) {
  struct Case {
    const char* terminal;
    int code;
  } cases[] = {
      {"ansi-bbs/38400", 9}, {"vt100/2400", 5}, {"ansi/57600", 14}, {"xtrn=GLINT", 0},
      {"ansi/115200", 0},    {"ansi/", 0},      {"ansi/96OO", 0},   {"", 0},
      {"ansi/00300", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(door::RloginTerminalSpeed(c.terminal), c.code) << "case=" << c.terminal;
}

}  // namespace
