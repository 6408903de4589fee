// A dialog opened over the board: the door's units in their starting states, the local
// window as the board leaves it, the time limit on show, the RIPscrip output captured,
// and a caller at the local keyboard who types the keys a test gives, one at a time.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/timers.h"
#include "platform/bios/console.h"
#include "platform/bios/keyboard_bios.h"
#include "support/rip_decoder.h"
#include "support/screen.h"
#include "ui/local_mouse.h"

namespace testsupport {

class DialogTest : public RipTest {
 protected:
  void SetUp() override {
    RipTest::SetUp();
    platform::console::Start();
    platform::console::SetWindow(1, 1, 80, 24);  // as the board leaves it
    door::StartDoor();
    door::StartTimers();
    door::StartKeyInput();
    door::StartPrompt();
    ui::LocalMouseStart();
    door::timeLimit.Init(60 * 60);
    door::timeLimit.Show();
    // Keys go in one at a time, each when the door polls the keyboard with none
    // waiting; before the first, the screen is noted.
    keyboardHook_ = m.HookVector(
        0x16,
        [this](platform::Regs& r) {
          namespace kb = platform::keyboard;
          if (!kb::KeyWaiting() && next_ < keys_.size()) {
            if (next_ == 0) {
              for (int row = 1; row <= 24; ++row) {
                shownRows.push_back(ScreenRow(row, shownFirstColumn, shownLastColumn));
                shownAttrs.push_back(ScreenAttrs(row, 1, 80));
              }
            }
            kb::PushKey(kb::KeyForChar(uint8_t(keys_[next_++])));
          }
          m.Call(keyboardPrevious_, r);
        },
        &keyboardPrevious_);
  }
  void TearDown() override {
    keyboardHook_.Undo();
    RipTest::TearDown();
  }

  // A caller whose terminal answered RIPSCRIP015400.
  void RipCaller() {
    door::DoorParams& p = door::doorParams;
    p.ripMode = true;
    p.ripVersionMajor = 1;
    p.ripVersionMinor = 54;
  }

  // The keys the caller types from now on; the screen is noted again before the first.
  void Type(std::string keys) {
    keys_ = std::move(keys);
    next_ = 0;
    shownRows.clear();
    shownAttrs.clear();
  }
  // How many of them the door has read.
  size_t KeysTyped() const { return next_; }

  // Columns of shownRows.
  int shownFirstColumn = 1;
  int shownLastColumn = 80;
  // Rows 1 to 24 as they were before the first key went in: texts and attributes.
  std::vector<std::string> shownRows;
  std::vector<std::string> shownAttrs;

 private:
  std::string keys_;
  size_t next_ = 0;
  platform::Registration keyboardHook_;
  platform::FarPtr keyboardPrevious_{};
};

}  // namespace testsupport
