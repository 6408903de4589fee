// Whole calls of the built program, as a sysop would start it: headless, with the keys
// piped into standard input, the screen dumped at exit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::vector<std::string> screen;  // 25 rows of 80 characters (bytes as stored)
  std::string stderrText;
  bool scoreFileMade = false;
};

class GameScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("GLINT_TEST_PROGRAM");
    ASSERT_NE(binary, nullptr) << "GLINT_TEST_PROGRAM is set by ctest";
    binary_ = binary;
    dir_ = fs::temp_directory_path() /
           ("glint-scenario-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "GLINTFLD");
    // The program keeps its high-score file beside itself: a copy of its own keeps the
    // build directory clean and the test's list empty.
    program_ = dir_ / "GLINTFLD" / "glintfield";
    fs::copy_file(binary_, program_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program with the parameters, the keys as its standard input.
  Outcome Start(const std::string& parameters, const std::string& keys) {
    {
      std::ofstream in(dir_ / "keys", std::ios::binary);
      in << keys;
    }
    std::string d = dir_.string();
    // A bound against a hang (a run that waits for keys for ever), not a timing.
    std::string command = "cd '" + d + "' && GLINTFIELD_DRIVE_C='" + d +
                          "' GLINTFIELD_SCREEN_DUMP='" + d + "/screen' GLINTFIELD_TIME=" +
                          "1995-02-28T12:00:00 timeout -s KILL 120 '" + program_.string() +
                          "' " + parameters + " <'" + d + "/keys' >'" + d + "/out' 2>'" + d +
                          "/err'";
    int status = std::system(command.c_str());
    Outcome run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream dump(dir_ / "screen", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), 4000u) << "no screen dump";
    for (size_t row = 0; row < 25 && bytes.size() == 4000; ++row) {
      std::string line;
      for (size_t col = 0; col < 80; ++col) line += bytes[(row * 80 + col) * 2];
      run.screen.push_back(line);
    }
    std::ifstream err(dir_ / "err");
    run.stderrText.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (name == "TOKMA.HSC") run.scoreFileMade = true;
    }
    return run;
  }

  // Moves the program into new directories below drive C: whose DOS path, from "C:\"
  // to the last "\", is exactly length characters long; returns their host path.
  fs::path MoveProgramTo(size_t length) {
    std::string dos = "C:\\";
    fs::path home = dir_;
    for (size_t left = length - dos.size(); left > 0;) {
      size_t name = std::min<size_t>(8, left - 1);
      if (left - (name + 1) == 1) --name;  // leave no room for an empty name
      home /= std::string("DEEPNODE").substr(0, name);
      left -= name + 1;
    }
    fs::create_directories(home);
    fs::rename(program_, home / "glintfield");
    program_ = home / "glintfield";
    return home;
  }
  // The files below drive C: other than the program and the run's own.
  std::vector<std::string> OtherFiles() {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      if (!e.is_regular_file() || e.path() == program_) continue;
      std::string name = e.path().filename().string();
      if (name != "keys" && name != "screen" && name != "out" && name != "err")
        found.push_back(e.path().string().substr(dir_.string().size()));
    }
    return found;
  }

  std::string binary_;
  fs::path dir_;
  fs::path program_;
};

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(GameScenario, CancelAtTheFirstQuestionEndsAtOnce) {
  Outcome run = Start("SYSOP", "C");
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
  // No grid was laid, so the high-score file was never opened (nor created).
  EXPECT_FALSE(run.scoreFileMade);
}

// The squares of the Novice board's text mirror (8 x 8 from column 28, row 8).
std::string Mirror(const Outcome& run) {
  std::string squares;
  for (int row = 8; row < 16; ++row) squares += run.screen[row - 1].substr(27, 8);
  return squares;
}

TEST_F(GameScenario, ANoviceGridAbortedWithQuitShowsTheBoardAndTheList) {
  // Novice; two squares to the right, uncover; one down, uncover; quit, yes; a key to
  // close the high-score list. The mines follow the time of day, so a run that hits
  // one (and then ends with "Exiting program.") is run again on a new board.
  const std::string right = "\x1b[C";
  const std::string down = "\x1b[B";
  const std::string keys = "N" + right + right + "\r" + down + "\r" + "QYx";
  bool aborted = false;
  for (int attempt = 0; attempt < 12 && !aborted; ++attempt) {
    fs::remove_all(dir_ / "screen");
    for (const auto& entry : fs::directory_iterator(dir_ / "GLINTFLD"))
      if (entry.path() != program_) fs::remove(entry.path());
    Outcome run = Start("SYSOP", keys);
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_TRUE(run.scoreFileMade);
    ASSERT_EQ(run.screen.size(), 25u);

    std::string squares = Mirror(run);
    int uncovered = 0;
    bool exploded = false;
    for (char c : squares) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u == '*') exploded = true;
      if (u == ' ' || (u >= '1' && u <= '8')) ++uncovered;
      ASSERT_TRUE(u == 250 || u == 4 || u == ' ' || u == '*' || (u >= '1' && u <= '8'))
          << "unexpected square " << int(u);
    }
    EXPECT_GE(uncovered, 1) << "the arrow keys and Enter uncovered nothing";
    EXPECT_NE(run.screen[2].find("Novice"), std::string::npos) << run.screen[2];
    if (exploded) {
      EXPECT_NE(run.screen[22].find("Exiting program."), std::string::npos) << run.screen[22];
      continue;
    }
    EXPECT_NE(run.screen[22].find("Game aborted."), std::string::npos) << run.screen[22];
    EXPECT_NE(run.screen[19].find("Mines Left: 10"), std::string::npos) << run.screen[19];
    aborted = true;
  }
  EXPECT_TRUE(aborted) << "every board put a mine under the chosen squares";
}

// The README's first example: a level is chosen, and the keys run out at the board.
// Nobody can type the next one, so the run ends as on Ctrl-Break, and the BBS's log
// (standard error) learns why.
TEST_F(GameScenario, PipedKeysThatRunOutEndTheRunAsCtrlBreak) {
  Outcome run = Start("SYSOP", "N\r");
  EXPECT_EQ(run.exitCode, 255) << run.stderrText;
  EXPECT_EQ(run.stderrText, "The local keyboard's input ended: no more keys to read\n^C\n");
  ASSERT_EQ(run.screen.size(), 25u);
  EXPECT_NE(run.screen[2].find("Novice"), std::string::npos) << run.screen[2];
}

// A new sysop's first tries: with nobody watching the screen, the line that ends the
// program also reaches standard error (the BBS's log).
TEST_F(GameScenario, StartedWithoutAUserOrWithAQuestionMark) {
  struct Case {
    const char* name;
    const char* parameters;
    const char* expected;
  } cases[] = {
      {"no parameters", "", "ERROR: No user name specified."},
      {"question mark", "'?'", "-cPORT    = Standard COM port, ex: -c2 (for COM2:)"},
  };
  for (const Case& c : cases) {
    Outcome run = Start(c.parameters, "");
    EXPECT_EQ(run.exitCode, 1) << "case=" << c.name;
    EXPECT_NE(run.stderrText.find(c.expected), std::string::npos)
        << "case=" << c.name << "\n" << run.stderrText;
    EXPECT_FALSE(run.scoreFileMade) << "case=" << c.name;
  }
}

// However deep the program's directory, its high-score file is the one TOKMA.HSC
// beside it: a score in it after one run is still there after the next (the next
// run neither makes another file nor empties this one).
TEST_F(GameScenario, HighScoresBesideADeepProgramLastFromRunToRun) {
  const std::string keys = "NQYx";  // Novice, quit at once, yes, close the list
  for (size_t length : {70, 78, 79, 120}) {
    std::string name = "directory=" + std::to_string(length);
    fs::path home = MoveProgramTo(length);
    Outcome first = Start("SYSOP", keys);
    ASSERT_EQ(first.exitCode, 0) << name << "\n" << first.stderrText;
    fs::path scores = home / "TOKMA.HSC";
    std::vector<std::string> expected = {scores.string().substr(dir_.string().size())};
    ASSERT_EQ(OtherFiles(), expected) << name;
    // A win in the Novice list, as another node writes it: slot 1 of list 1 used, a
    // name of 5 letters, 42 seconds.
    std::string bytes = FileBytes(scores);
    ASSERT_EQ(bytes.size(), 3981u) << name;
    const size_t slot = 141;
    bytes[slot] = 0;
    bytes.replace(slot + 1, 6, std::string("\x05") + "Kayla");
    bytes[slot + 32] = 42;
    std::ofstream(scores, std::ios::binary | std::ios::trunc) << bytes;

    Outcome second = Start("SYSOP", keys);
    EXPECT_EQ(second.exitCode, 0) << name << "\n" << second.stderrText;
    EXPECT_EQ(OtherFiles(), expected) << name;
    EXPECT_EQ(FileBytes(scores), bytes) << name;
    fs::remove(scores);
  }
}

// A program directory too deep for a DOS path to the file: the run is refused with
// "Error opening" and the path (exit code 0), no file is made anywhere, and the log
// gets the line with the host path the DOS path names.
TEST_F(GameScenario, HighScoreFileTooDeepForDosIsRefused) {
  fs::path home = MoveProgramTo(247);
  Outcome run = Start("SYSOP", "NQYx");
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_TRUE(OtherFiles().empty());
  std::string dosDirectory = "C:";
  for (fs::path part : home.lexically_relative(dir_)) dosDirectory += "\\" + part.string();
  std::string path = dosDirectory + "\\TOKMA.HSC";
  EXPECT_NE(run.stderrText.find("Error opening " + path + " (" + (home / "TOKMA.HSC").string() +
                                ")\n"),
            std::string::npos)
      << run.stderrText;
}

}  // namespace
