/*
 * Runs the game rules against a presentation that is only listened to, so that a test can compare
 * what happened as a list of strings. SetUp starts the units and ties three sources to one log:
 * the presentation watcher, the RIPscrip writer's output and a hook on the video interrupt.
 * RIPscrip bytes gather in ripOut_ and become entries when DrainRip decodes them, before each
 * presentation entry and in TakeLog. A test lays a board, makes its moves through ApplyMove and
 * then takes the log, which also empties it.
 */
#include "game/minefield_fixture.h"

#include <unistd.h>

#include "files/record_file.h"
#include "files/shared_file.h"
#include "platform/dos/dos.h"
#include "support/boards.h"
#include "support/rip_decoder.h"

namespace testsupport {

using namespace game;

void RulesTest::SetUp() {
  MachineTest::SetUp();
  platform::console::Start();
  rip::RipWriterInit();
  door::StartDoor();
  door::StartTimers();
  door::StartKeyInput();
  StartMinefield();
  StartPresentation();
  StartHighScores();
  log.clear();
  ripOut_.clear();
  screenWrites_.clear();
  rip::RipSetOutput([this](uint16_t count, const char* chars) { ripOut_.append(chars, count); });
  presentationWatcher = [this](const PresentationCall& call) {
    // Sounds sent before this call are still undecoded bytes, so they are drained first to stand
    // ahead of it in the log.
    DrainRip();
    std::string entry(call.op);
    if (call.op == "DrawCell" || call.op == "MoveCursor") {
      entry += " " + std::to_string(call.a) + "," + std::to_string(call.b);
      if (call.op == "DrawCell") entry += "," + std::to_string(call.c);
    } else if (call.op == "ShowStatus") {
      entry += " " + std::to_string(call.a) + " " + std::string(call.text);
    } else if (call.op == "ShowGameState" || call.op == "SetCellLook") {
      entry += " " + std::to_string(call.a);
    }
    log.push_back(entry);
    return false;
  };
  // A beep on the local screen is a BEL through the video BIOS teletype.
  videoHook_ = m.HookVector(
      0x10,
      [this](platform::Regs& r) {
        if (r.ax == 0x0E07) log.push_back("BEL");
        if (r.ah() == 0x09 || r.ah() == 0x0A || r.ah() == 0x0E) screenWrites_ += char(r.al());
        // Passed on to the previous handler, so listening does not swallow the output.
        m.Call(videoPrevious_, r);
      },
      &videoPrevious_);
}

void RulesTest::TearDown() {
  // scoreDrive stays empty unless OpenScoreDrive ran. The file is closed before the machine goes
  // down, and its directory is removed last.
  if (!scoreDrive.empty()) files::CloseRecordFile(highScoreFile);
  // The watcher and the RIPscrip output both captured this, so neither may outlive the fixture.
  presentationWatcher = nullptr;
  rip::RipSetOutput(nullptr);
  videoHook_.Undo();
  MachineTest::TearDown();
  if (!scoreDrive.empty()) std::filesystem::remove_all(scoreDrive);
}

void RulesTest::OpenScoreDrive() {
  // The process id and the test name keep tests that run side by side out of each other's files.
  scoreDrive = std::filesystem::temp_directory_path() /
               ("glint-scores-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(scoreDrive);
  std::filesystem::create_directories(scoreDrive / "GLINTFLD");
  platform::SetDriveRoot('C', scoreDrive.string());
  files::StartSharedFiles();
  files::InitRecordFile(highScoreFile, kHighScoreFileName, kHighScoreLists);
  files::OpenRecordFile(highScoreFile);
}

void RulesTest::Lay(uint8_t level, const std::vector<std::string>& rows) {
  std::string wrong = LayBoard(level, rows);
  ASSERT_TRUE(wrong.empty()) << wrong;
  minefield.gameOver = false;
  minefield.markAction = kUncover;
}

std::vector<std::string> RulesTest::Board() const { return BoardRows(); }

void RulesTest::Move(int16_t column, int16_t row, uint8_t action) {
  minefield.selectedX = column;
  minefield.selectedY = row;
  minefield.markAction = action;
  ApplyMove();
}

void RulesTest::RipCaller(uint8_t major, uint8_t minor) {
  door::doorParams.ripMode = true;
  door::doorParams.ripVersionMajor = major;
  door::doorParams.ripVersionMinor = minor;
}

void RulesTest::DrainRip() {
  rip::RipFlush();
  for (const RipCommand& c : DecodeRip(ripOut_)) {
    log.push_back(c.name == "RIP_QUERY" ? c.text : c.name);
  }
  ripOut_.clear();
}

std::vector<std::string> RulesTest::TakeLog() {
  DrainRip();
  std::vector<std::string> taken;
  taken.swap(log);
  return taken;
}

std::vector<std::string> RulesTest::TakeLog(const std::string& prefix) {
  std::vector<std::string> taken;
  // TakeLog() empties the whole log, so entries without the prefix are lost too.
  for (const std::string& e : TakeLog()) {
    if (e.rfind(prefix, 0) == 0) taken.push_back(e);
  }
  return taken;
}

}  // namespace testsupport
