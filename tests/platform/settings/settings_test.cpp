/*
 * Checks how settings reach the machine: from the environment, from command line pairs that are
 * put there, and by the list of known names. Most tests on the fixture set variables, call Apply,
 * look at its error text, empty when the start may go on, and then at the state it changed.
 * TakeCommandLineSettings has to run before Apply, because it hands its pairs on through the
 * environment. Its errors and the warnings for unknown names are compared whole, so a new wording
 * must be made here too.
 */
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "platform/devices/mouse_driver.h"
#include "platform/dos/dos.h"
#include "platform/dos/multitasker_emulation.h"
#include "platform/settings/settings.h"
#include "support/machine_fixture.h"
#include "support/settings_fixture.h"

namespace {

class Settings : public testsupport::SettingsTest {
 protected:
  // Names the variables that the tests on this fixture put in the environment, misspelt ones
  // included: COMl ends in the letter l. A test that sets another one needs its name added to this
  // list.
  Settings()
      : SettingsTest({"GLINTFIELD_TIME", "GLINTFIELD_TIMESCALE", "GLINTFIELD_MULTITASKER",
                      "GLINTFIELD_MOUSE", "GLINTFIELD_DRIVE_E", "GLINTFIELD_DRIVE_EE",
                      "GLINTFIELD_DRIVE_1", "GLINT_TEST_VALUE", "GLINTFIELD_COMl",
                      "GLINTFIELD_TIMESCAL"}) {}
};

TEST_F(Settings, BadValuesGiveATextNamingTheVariable) {
  // An empty value is an error too, unlike an unset variable; a drive is a single letter; and 2x
  // fails although it starts with a number.
  struct Case {
    const char* variable;
    const char* value;
  } cases[] = {
      {"GLINTFIELD_MULTITASKER", "amiga"},
      {"GLINTFIELD_MOUSE", "off"},
      {"GLINTFIELD_DRIVE_E", "/no/such/directory"},
      {"GLINTFIELD_DRIVE_E", ""},
      {"GLINTFIELD_DRIVE_EE", "/tmp"},
      {"GLINTFIELD_DRIVE_1", "/tmp"},
      {"GLINTFIELD_TIME", "yesterday"},
      {"GLINTFIELD_TIMESCALE", "0"},
      {"GLINTFIELD_TIMESCALE", "2x"},
  };
  for (const Case& c : cases) {
    setenv(c.variable, c.value, 1);
    std::string error = Apply();
    EXPECT_NE(error.find(c.variable), std::string::npos)
        << "case=" << c.variable << "=" << c.value << " error=" << error;
    // Otherwise this bad value would still be there when the next case calls Apply, and the error
    // might name the wrong variable.
    unsetenv(c.variable);
  }
}

TEST_F(Settings, DrivesMultitaskerAndProgramAreSet) {
  std::string dir = std::filesystem::canonical(std::filesystem::temp_directory_path());
  setenv("GLINTFIELD_DRIVE_E", dir.c_str(), 1);
  setenv("GLINTFIELD_MULTITASKER", "Windows-Enhanced", 1);
  setenv("GLINT_TEST_VALUE", "on", 1);
  EXPECT_EQ(Apply(), "");
  EXPECT_EQ(platform::DriveRoot('E'), dir);
  EXPECT_EQ(platform::multitaskerEmulation.kind, platform::EmulatedMultitasker::kWindowsEnhanced);
  // The program's own path is a DOS path to this executable.
  EXPECT_EQ(m.programPath[1], ':');
  // The test binary has to keep a name that starts with test_platform, or this fails.
  EXPECT_NE(m.programPath.find("\\test_platform"), std::string::npos) << m.programPath;
  // /proc/self/exe links to the running program, so the DOS path, turned back into a host path,
  // must name the same file.
  std::string exe = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(platform::HostPathOf(m.programPath), exe);
  bool found = false;
  for (auto& [name, value] : m.environment) found |= name == "GLINT_TEST_VALUE" && value == "on";
  EXPECT_TRUE(found);
}

// Without the driver a terminal's mouse cannot make one present, and the reset
// (interrupt 33h AX=0) answers 0, as on a PC where none was loaded.
TEST_F(Settings, MouseNoneLeavesTheDriverOut) {
  struct Case {
    const char* value;
    bool driver;
  } cases[] = {{nullptr, true}, {"terminal", true}, {"none", false}, {"NONE", false}};
  for (const Case& c : cases) {
    const char* name = c.value ? c.value : "unset";
    // The case before may have left the driver out; the reset brings it back, so NONE is judged by
    // itself and not by the none before it.
    m.Reset();
    if (c.value) {
      setenv("GLINTFIELD_MOUSE", c.value, 1);
    } else {
      unsetenv("GLINTFIELD_MOUSE");
    }
    EXPECT_EQ(Apply(), "") << "case=" << name;
    platform::mouse::SetPresent(true);
    EXPECT_EQ(platform::mouse::DriverLoaded(), c.driver) << "case=" << name;
    EXPECT_EQ(IntWith(0x33, 0).ax, c.driver ? 0xFFFF : 0) << "case=" << name;
  }
  m.Reset();  // a reset loads the driver again
  EXPECT_TRUE(platform::mouse::DriverLoaded());
}

TEST_F(Settings, MultitaskerNames) {
  using platform::EmulatedMultitasker;
  struct Case {
    const char* name;
    bool ok;
    EmulatedMultitasker kind;
  } cases[] = {
      {"none", true, EmulatedMultitasker::kNone},
      {"DESQview", true, EmulatedMultitasker::kDesqview},
      {"doubledos", true, EmulatedMultitasker::kDoubleDos},
      {"windows", true, EmulatedMultitasker::kWindows},
      {"windows-enhanced", true, EmulatedMultitasker::kWindowsEnhanced},
      {"os2", true, EmulatedMultitasker::kOs2},
      {"os/2", false, EmulatedMultitasker::kNone},
      {"", false, EmulatedMultitasker::kNone},
  };
  for (const Case& c : cases) {
    // Set anew for each name. For a refused one just the answer false is checked, not what became
    // of kind.
    EmulatedMultitasker kind = EmulatedMultitasker::kNone;
    EXPECT_EQ(platform::ParseMultitasker(c.name, kind), c.ok) << "case=" << c.name;
    if (c.ok) {
      EXPECT_EQ(kind, c.kind) << "case=" << c.name;
    }
  }
}

}  // namespace

namespace {

TEST(CommandLineSettings, LeadingSetPairsBecomeSettingsAndLeaveTheDoorsParameters) {
  // A value inherited from outside must not pass for the one taken from the pair.
  unsetenv("GLINTFIELD_TEST_ONE");
  std::vector<std::string> args = {"--set", "GLINTFIELD_TEST_ONE=fd:5,raw", "--set",
                                   "GLINTFIELD_TEST_TWO=", "-c1", "--set", "Jane"};
  EXPECT_EQ(platform::TakeCommandLineSettings(args), "");
  // Reading stops at -c1, the first argument in a name's place that is not --set, so the later
  // --set and Jane stay for the door although they look like a pair.
  EXPECT_EQ(args, (std::vector<std::string>{"-c1", "--set", "Jane"})) << "only leading pairs";
  EXPECT_STREQ(std::getenv("GLINTFIELD_TEST_ONE"), "fd:5,raw");
  // An empty value sets the variable to an empty text; a missing variable would give a null
  // pointer and fail.
  EXPECT_STREQ(std::getenv("GLINTFIELD_TEST_TWO"), "");
  unsetenv("GLINTFIELD_TEST_ONE");
  unsetenv("GLINTFIELD_TEST_TWO");
}

TEST(CommandLineSettings, OnlyMachineSettingsAreTaken) {
  // A pair needs the prefix, at least one character after it and an equals sign. The cases lack,
  // in turn, the pair's second half, the prefix, the sign and the rest of the name.
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--set"}, "--set needs NAME=VALUE"},
      {{"--set", "PATH=/tmp"}, "--set takes a machine setting GLINTFIELD_NAME=VALUE, not \"PATH=/tmp\""},
      {{"--set", "GLINTFIELD_COM1"}, "--set takes a machine setting GLINTFIELD_NAME=VALUE, not \"GLINTFIELD_COM1\""},
      {{"--set", "GLINTFIELD_=x"}, "--set takes a machine setting GLINTFIELD_NAME=VALUE, not \"GLINTFIELD_=x\""},
  };
  for (Case& c : cases) EXPECT_EQ(platform::TakeCommandLineSettings(c.args), c.error);
}

}  // namespace

namespace {

TEST(SettingNames, AnUnknownNameIsNamedWithTheNearestKnownOne) {
  // COM5 is as close to COM4, which is known, as to COM1, and COM1 is the one suggested. A name
  // with a variable part is suggested as its pattern: FOSIL1 gets the one with a placeholder, not
  // FOSSIL1.
  struct Case {
    const char* name;
    const char* nearest;  // nullptr: a name the machine knows, or none of its own
  } cases[] = {
      {"GLINTFIELD_COMl", "GLINTFIELD_COM1"},
      {"GLINTFIELD_COM5", "GLINTFIELD_COM1"},
      {"GLINTFIELD_FOSIL1", "GLINTFIELD_FOSSIL<n>"},
      {"GLINTFIELD_DRIVEC", "GLINTFIELD_DRIVE_<letter>"},
      {"GLINTFIELD_SCREENDUMP", "GLINTFIELD_SCREEN_DUMP"},
      {"GLINTFIELD_TIMESCAL", "GLINTFIELD_TIMESCALE"},
      {"GLINTFIELD_MULTITASK", "GLINTFIELD_MULTITASKER"},
      {"GLINTFIELD_COM4", nullptr},
      {"GLINTFIELD_TIME", nullptr},
      {"GLINTFIELD_DRIVE_Q", nullptr},
      {"GLINTFIELD_UART_2A0_5", nullptr},
      {"GLINTFIELD_DIGI12", nullptr},
      {"GLINTFIELD_HOST", nullptr},
      {"PATH", nullptr},
  };
  for (const Case& c : cases) {
    std::string expected = c.nearest ? std::string("Warning: ") + c.name +
                                           " is no machine setting and is ignored (did you "
                                           "mean " + c.nearest + "?)"
                                     : "";
    EXPECT_EQ(platform::UnknownSettingWarning(c.name), expected) << "case=" << c.name;
  }
}

// From the environment or from --set (which puts its names there), an unknown name is
// reported on standard error, and the start goes on without it.
TEST_F(Settings, UnknownNamesAreReportedAndTheStartGoesOn) {
  setenv("GLINTFIELD_COMl", "listen:2323", 1);
  std::vector<std::string> args = {"--set", "GLINTFIELD_TIMESCAL=10", "Jane"};
  ASSERT_EQ(platform::TakeCommandLineSettings(args), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Apply(), "");
  std::string said = testing::internal::GetCapturedStderr();
  // Searched for rather than compared whole, as the environment may hold other unknown names; the
  // line break is part of the match.
  EXPECT_NE(said.find(platform::UnknownSettingWarning("GLINTFIELD_COMl") + "\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find(platform::UnknownSettingWarning("GLINTFIELD_TIMESCAL") + "\n"),
            std::string::npos)
      << said;
}

// The one list of names is what the sysop's guide and the manual page list: each names
// every setting; and they, like the README, name none the machine does not know.
TEST(SettingNames, TheGuideAndTheManualPageListTheSameNames) {
  for (const char* doc : {"doc/sysop-guide.md", "doc/glintfield.6", "README.md"}) {
    bool complete = std::string(doc) != "README.md";  // the README names a few
    std::ifstream in(std::string(GLINT_SOURCE_DIR) + "/" + doc);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << doc;
    std::set<std::string> mentioned;
    // The match ends at an opening angle bracket, so a pattern written in the text is gathered as
    // its stem, GLINTFIELD_DRIVE_ for one.
    const std::regex name("GLINTFIELD_[A-Za-z0-9_]+");
    // The 22 in the comparison below is the length of the phrase that marks the example, and must
    // change with it.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name);
         it != std::sregex_iterator(); ++it) {
      // The warning's own example names a setting that is none.
      if (text.compare(size_t(it->position() + it->length()), 22, " is no machine setting") == 0)
        continue;
      mentioned.insert(it->str());
    }
    for (const std::string& known : platform::SettingNames()) {
      // A name without a bracket has to be mentioned exactly. One with a bracket is listed if some
      // mentioned name begins with the part before it: GLINTFIELD_DRIVE_C would do for the drives.
      size_t bracket = known.find('<');
      std::string stem = known.substr(0, bracket);
      bool listed = bracket == std::string::npos
                        ? mentioned.count(known) > 0
                        : std::any_of(mentioned.begin(), mentioned.end(),
                                      [&](const std::string& m) { return m.starts_with(stem); });
      if (complete) EXPECT_TRUE(listed) << doc << " does not list " << known;
    }
    for (const std::string& m : mentioned)
      EXPECT_EQ(platform::UnknownSettingWarning(m), "") << doc;
  }
}

}  // namespace
