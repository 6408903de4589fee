// Shows a test picture on the local console and echoes what the keyboard and the mouse
// give, to check how a terminal shows the local screen (the terminal test runs it in a
// pseudo-terminal). Every character of code page 437 appears in its own colours.
// Keys show as "key " and the BIOS's AX in hex on row 24, clicks as "click row col
// button" on row 23; "q" ends it, Ctrl-C breaks it (exit code 255). The machine's
// settings (GLINTFIELD_MOUSE, GLINTFIELD_SCREEN_DUMP, ...) and signals apply as in
// the door.
#include <cstdio>

#include "platform/bios/console.h"
#include "platform/core/host_signals.h"
#include "platform/core/machine.h"
#include "platform/settings/settings.h"
#include "platform/terminal/local_screen.h"
#include "ui/text_window.h"

namespace console = platform::console;
using platform::Regs;

namespace {

void WriteAt(int x, int y, const char* text) {
  console::GotoXY(x, y);
  console::Write(text);
  console::ClrEol();
}

void DrawPicture() {
  console::SetTextAttr(0x1F);
  console::ClrScr();
  WriteAt(1, 1, " Local screen probe: q ends, keys and clicks are echoed below");
  // Rows 3 to 10: the 256 characters, 32 a row, each in the attribute of its own number.
  for (int i = 0; i < 256; ++i) {
    console::GotoXY(3 + (i % 32) * 2, 3 + i / 32);
    console::WriteCell({uint8_t(i), uint8_t(i)});
  }
  console::SetTextAttr(0x07);
  ui::TextWindow box;
  box.Init(8, 12, 30, 6, "Frame", 1, ui::WindowColours(14, 1, 15, 4), 2, 2, false);
  console::Write("Inside a text window");
  console::GotoXY(1, 3);
  console::SetTextAttr(0x8E);
  console::Write("blinking yellow");
  ui::TextWindowStart();  // the window stays on the screen; its save is not needed
  console::SetWindow(1, 1, 80, 25);
  console::SetTextAttr(0x70);
  WriteAt(1, 25, "READY");
  console::GotoXY(20, 22);
}

}  // namespace

int main(int argc, char** argv) {
  platform::Machine& m = platform::machine();
  std::string error = platform::ApplyEnvironmentSettings(m, argc, argv);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  platform::HostSignals signals(m);
  platform::AttachLocalConsole(false);
  return m.Run([&] {
    console::Start();
    DrawPicture();
    Regs r;
    r.ax = 0;
    m.Int(0x33, r);
    r.ax = 1;
    m.Int(0x33, r);
    uint16_t lastButtons = 0;
    char line[64];
    for (;;) {
      r = Regs{};
      r.ah(0x01);
      m.Int(0x16, r);
      bool keyWaiting = !r.zero;
      if (keyWaiting) {
        r.ah(0x00);
        m.Int(0x16, r);
        if (r.al() == 'q') return;
        std::snprintf(line, sizeof line, "key %04X", r.ax);
        console::SetTextAttr(0x07);
        WriteAt(1, 24, line);
        console::GotoXY(20, 22);
      }
      r = Regs{};
      r.ax = 3;
      m.Int(0x33, r);
      if (r.bx && !lastButtons) {
        std::snprintf(line, sizeof line, "click %d %d %d", r.dx / 8 + 1, r.cx / 8 + 1, r.bx);
        console::SetTextAttr(0x07);
        WriteAt(1, 23, line);
        console::GotoXY(20, 22);
      }
      lastButtons = r.bx;
      if (!keyWaiting) m.Idle();
    }
  });
}
