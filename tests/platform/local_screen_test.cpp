// The sysop's screen, end to end: the screen probe runs in a pseudo-terminal, and an
// independent terminal emulator (libvterm) reads back what the renderer drew; it must
// equal the text page the program left (its screen dump), glyphs and colours included.
#include <gtest/gtest.h>

#ifdef GLINT_HAVE_VTERM
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/cp437.h"

namespace {

constexpr int kTermRows = 30;  // taller than the PC screen: the exit text fits below
constexpr int kTermCols = 80;

// Holds one run of the probe: the child process, the master end of its terminal and the emulator
// that plays the screen. Output reaches the emulator only inside Pump, so Cell, Row, Cursor and
// cursorVisible show the picture as of the last pump.
class ProbeRun {
 public:
  explicit ProbeRun(const std::string& dumpPath) {
    vt_ = vterm_new(kTermRows, kTermCols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<ProbeRun*>(user)->cursorVisible = val->boolean;
      return 1;
    };
    // libvterm keeps both pointers, so callbacks_ is a member and the object must stay at its
    // address while vt_ lives.
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    winsize ws{};
    ws.ws_row = kTermRows;
    ws.ws_col = kTermCols;
    std::string probe = std::string(GLINT_BINARY_DIR) + "/screen_probe";
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      // Set in the child after the fork, so the test's own environment stays as it was. LC_ALL and
      // LC_CTYPE outrank LANG and have to go for the UTF-8 locale to count.
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      setenv("GLINTFIELD_SCREEN_DUMP", dumpPath.c_str(), 1);
      execl(probe.c_str(), probe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ProbeRun() {
    // Once ExitCode has reaped the child, its number may belong to another process, so it is
    // signalled only while not yet waited for.
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
  }

  // Feeds what the program wrote to the emulator, for at most ms milliseconds.
  // False once the program has closed the terminal.
  bool Pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    // Silence for ms milliseconds is not the end: the answer stays true until a read has failed,
    // so true does not say that anything came.
    if (poll(&p, 1, ms) <= 0) return !closed_;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    // On Linux the master end reports an error, not an end of file, once the program's side is
    // closed; both count as closed.
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    vterm_input_write(vt_, buf, size_t(n));
    size_t out;
    while ((out = vterm_output_read(vt_, buf, sizeof buf)) > 0) (void)!write(master_, buf, out);
    return true;
  }

  // Waits (a bound against a hang, not a timing) until the condition holds.
  bool WaitFor(const std::function<bool()>& done, int limitMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is asked before the first read and again after each wait of at most 20 ms; a
    // closed terminal ends the wait early, without using up limitMs.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!Pump(20) && !done()) return false;
    }
    return true;
  }
  // Reads until nothing more comes for a while: the picture is complete.
  void Settle() {
    while (Pump(300)) {
    }
  }
  // Polls by itself because Pump's answer cannot tell silence from data. The quiet time starts
  // anew after each piece read, and a closed terminal ends it too.
  void Settle(int quietMs) {
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0 || !Pump(0)) return;
    }
  }

  void Send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

  // Reads to the end before waiting: a program blocked on a full terminal would not exit, and its
  // last output has to reach the emulator. An exit gives its code, 0 to 255; death by a signal
  // gives 1000 plus its number, so SIGTERM (15) gives 1015.
  int ExitCode() {
    while (Pump(50)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  VTermScreenCell Cell(int row, int col) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  }
  // An empty cell holds 0 and becomes a space, so trailing blanks are part of the result. The text
  // is UTF-8: beyond ASCII, a byte offset is not a column.
  std::string Row(int row) const {
    std::string s;
    for (int col = 0; col < kTermCols; ++col) {
      uint32_t cp = Cell(row, col).chars[0];
      platform::AppendUtf8(s, cp ? char32_t(cp) : U' ');
    }
    return s;
  }
  bool RowStartsWith(int row, const std::string& text) const {
    return Row(row).compare(0, text.size(), text) == 0;
  }
  bool AnyRowIs(const std::string& text) const {
    for (int row = 0; row < kTermRows; ++row) {
      std::string r = Row(row);
      // Trailing spaces do not count, leading ones do. In a blank row find_last_not_of gives npos,
      // and npos + 1 is 0, so the whole row is erased.
      r.erase(r.find_last_not_of(' ') + 1);
      if (r == text) return true;
    }
    return false;
  }
  void Kill(int sig) { kill(pid_, sig); }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  bool cursorVisible = true;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  pid_t pid_ = -1;
  int master_ = -1;
  bool closed_ = false;
  bool waited_ = false;
};

std::string TempPath(const char* name) {
  return std::string(testing::TempDir()) + name + std::to_string(getpid());
}

// The emulator's colour index for a PC colour.
int AnsiIndex(int pc) {
  // The PC has blue in bit 0 and red in bit 2, the terminal the other way round: PC 1 becomes 4,
  // PC 4 becomes 1. Bit 3 is brightness in both, so PC 12 gives 1 + 8 = 9.
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc & 7] + ((pc & 8) ? 8 : 0);
}

char Hex(const VTermColor& c) {
  // A colour sent as anything but a palette index gives '?', which the expected string cannot
  // contain, so the comparison fails.
  if (!VTERM_COLOR_IS_INDEXED(&c)) return '?';
  return "0123456789abcdef"[c.indexed.idx & 15];
}

TEST(Terminal, RendererShowsTheTextPageAndTurnsKeysAndMouseIntoBiosInput) {
  std::string dumpPath = TempPath("screen_dump");
  std::remove(dumpPath.c_str());
  ProbeRun run(dumpPath);
  ASSERT_TRUE(run.WaitFor([&] { return run.RowStartsWith(24, "READY"); }))
      << "screen so far:\n" << run.Row(0) << "\n" << run.Row(24);

  // The echo has the form of interrupt 16h's key word, scan code then character: 'a' gives 1E and
  // 61, a key without a character has 00 there. No two neighbours share a word, so a wait cannot
  // be met by the echo of the key before.
  struct Key {
    const char* name;
    std::string bytes, want;
  } keys[] = {
      {"letter", "a", "key 1E61"},       {"up", "\x1b[A", "key 4800"},
      {"digit", "5", "key 0635"},        {"down", "\x1bOB", "key 5000"},        {"F1", "\x1bOP", "key 3B00"},
      {"F10", "\x1b[21~", "key 4400"},   {"PgUp", "\x1b[5~", "key 4900"},
      {"Delete", "\x1b[3~", "key 5300"}, {"Home", "\x1bOH", "key 4700"},
      {"End", "\x1bOF", "key 4F00"},     {"Insert", "\x1b[2~", "key 5200"},
      {"Enter", "\r", "key 1C0D"},       {"Backspace", "\x7f", "key 0E08"},
      {"Tab", "\t", "key 0F09"},         {"Esc", "\x1b", "key 011B"},
      {"Ctrl-W", "\x17", "key 1117"},    {"PgDn", "\x1b[6~", "key 5100"},  {"F1 as 11~", "\x1b[11~", "key 3B00"},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    run.Send(k.bytes);
    EXPECT_TRUE(run.WaitFor([&] { return run.RowStartsWith(23, k.want + " "); }))
        << run.Row(23);
  }
  // A left click at column 11, row 6 (SGR mouse report, press and release).
  run.Send("\x1b[<0;11;6M\x1b[<0;11;6m");
  EXPECT_TRUE(run.WaitFor([&] { return run.RowStartsWith(22, "click 6 11 1 "); }))
      << run.Row(22);
  run.Settle(300);

  // What the emulator shows now, cell by cell.
  std::string shownText, shownColours;
  for (int row = 0; row < 25; ++row) {
    std::string r = run.Row(row);
    shownText += r + "\n";
    // Three characters a cell: background, foreground, blink. The foreground of a blank cannot be
    // seen, so a dot stands for it here and in the expected string.
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell c = run.Cell(row, col);
      bool blank = c.chars[0] == 0 || c.chars[0] == ' ' || c.chars[0] == 0xA0;
      shownColours += Hex(c.bg);
      shownColours += blank ? '.' : Hex(c.fg);
      shownColours += c.attrs.blink ? '*' : ' ';
    }
    shownColours += "\n";
  }
  // Taken before q is sent, since the program's closing output goes through the same emulator.
  VTermPos cursor = run.Cursor();
  bool cursorVisible = run.cursorVisible;

  run.Send("q");
  EXPECT_EQ(run.ExitCode(), 0);

  std::ifstream f(dumpPath, std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(page.size(), 4000u);
  std::string wantText, wantColours;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      uint8_t ch = uint8_t(page[(row * 80 + col) * 2]);
      uint8_t attr = uint8_t(page[(row * 80 + col) * 2 + 1]);
      if (row == 5 && col == 10) attr ^= 0x77;  // the mouse pointer, where it was clicked
      char32_t glyph = platform::Cp437ToUnicode(ch);
      platform::AppendUtf8(wantText, glyph);
      bool blank = glyph == U' ' || glyph == 0xA0;
      // Bits 4 to 6 are the background, bit 7 is blink, the low four bits are the foreground. 1Fh
      // has background 1, shown as 4, and foreground 15, shown as f, and no blink: "4f ".
      wantColours += "0123456789abcdef"[AnsiIndex((attr >> 4) & 7)];
      wantColours += blank ? '.' : "0123456789abcdef"[AnsiIndex(attr & 15)];
      wantColours += (attr & 0x80) ? '*' : ' ';
    }
    wantText += "\n";
    wantColours += "\n";
  }
  EXPECT_EQ(shownText, wantText);
  EXPECT_EQ(shownColours, wantColours);
  EXPECT_EQ(cursor.row, 21);  // the BIOS cursor, row 22 column 20
  EXPECT_EQ(cursor.col, 19);
  EXPECT_TRUE(cursorVisible);

  // After the end the last picture stays in the terminal as text.
  EXPECT_TRUE(run.AnyRowIs("READY"));
  EXPECT_TRUE(run.AnyRowIs(" Local screen probe: q ends, keys and clicks are echoed below"));
  std::remove(dumpPath.c_str());
}

TEST(Terminal, CtrlCBreaksWithCaretCAndExitCode255AndRestoresTheTerminal) {
  std::string dumpPath = TempPath("screen_dump_break");
  ProbeRun run(dumpPath);
  ASSERT_TRUE(run.WaitFor([&] { return run.RowStartsWith(24, "READY"); }));
  run.Send("\x03");
  EXPECT_EQ(run.ExitCode(), 255);
  bool caret = false;
  for (int row = 0; row < kTermRows; ++row)
    caret |= run.Row(row).find("^C") != std::string::npos;
  EXPECT_TRUE(caret);
  EXPECT_TRUE(run.AnyRowIs("READY"));
  EXPECT_TRUE(run.cursorVisible);
  std::remove(dumpPath.c_str());
}

TEST(Terminal, FatalSignalStillRestoresTheTerminalAndWritesTheDump) {
  std::string dumpPath = TempPath("screen_dump_signal");
  std::remove(dumpPath.c_str());
  ProbeRun run(dumpPath);
  ASSERT_TRUE(run.WaitFor([&] { return run.RowStartsWith(24, "READY"); }));
  run.Kill(SIGTERM);
  // The signal must still be what ends the process after the screen is restored: an exit code of
  // its own would come back below 1000.
  EXPECT_EQ(run.ExitCode(), 1000 + SIGTERM);
  EXPECT_TRUE(run.AnyRowIs("READY"));
  EXPECT_TRUE(run.cursorVisible);
  std::ifstream f(dumpPath, std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(page.size(), 4000u);
  std::remove(dumpPath.c_str());
}

// Without a terminal: keys typed into a pipe (ANSI sequences decoded, a lone Esc at the
// end included), nothing drawn on standard output, the screen dumped at exit.
TEST(Terminal, HeadlessReadsPipedKeysAndDumpsTheScreen) {
  std::string dumpPath = TempPath("screen_dump_headless");
  std::remove(dumpPath.c_str());
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  std::string probe = std::string(GLINT_BINARY_DIR) + "/screen_probe";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // The child's own copy of the write end would keep its standard input from ever ending.
    close(in[1]);
    close(out[0]);
    setenv("TERM", "xterm-256color", 1);
    setenv("GLINTFIELD_SCREEN_DUMP", dumpPath.c_str(), 1);
    execl(probe.c_str(), probe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  // With this copy open the read loop below would not see the end of the output.
  close(out[1]);
  // Far more keys than the BIOS buffer holds: none may be lost on the way.
  std::string keys;
  // 40 times x and Down, then F10 and q: 82 keys in 166 bytes, which a pipe takes whole before
  // anyone reads.
  for (int i = 0; i < 40; ++i) keys += "x\x1b[B";
  keys += "\x1b[21~q";
  (void)!write(in[1], keys.data(), keys.size());
  close(in[1]);
  std::string stdoutText;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) stdoutText.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(stdoutText, "");
  std::ifstream f(dumpPath, std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(page.size(), 4000u);
  std::string row24;
  for (int col = 0; col < 8; ++col) row24 += page[(23 * 80 + col) * 2];
  EXPECT_EQ(row24, "key 4400");  // F10, the last key before q
  std::remove(dumpPath.c_str());
}

}  // namespace

#else
TEST(Terminal, NeedsLibvterm) { GTEST_SKIP() << "libvterm was not found at configure time"; }
#endif
