// The sysop's screen, end to end: the screen probe runs in a pseudo-terminal, and an
// independent terminal emulator (libvterm) reads back what the renderer drew; it must
// equal the text page the program left (its screen dump), glyphs and colours included.
#include <gtest/gtest.h>

#ifdef GLINT_HAVE_VTERM
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/bios/cp437.h"

namespace {

constexpr int kTermRows = 30;  // taller than the PC screen: the exit text fits below
constexpr int kTermCols = 80;

struct ProbeOptions {
  const char* term = "xterm-256color";
  int rows = kTermRows;
  int cols = kTermCols;
  const char* mouse = nullptr;  // GLINTFIELD_MOUSE, when set
};

class ProbeRun {
 public:
  explicit ProbeRun(const std::string& dumpPath, ProbeOptions options = {})
      : rows_(options.rows), cols_(options.cols) {
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      auto* run = static_cast<ProbeRun*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) run->cursorVisible = val->boolean;
      if (prop == VTERM_PROP_MOUSE) run->mouseReports = val->number;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    winsize ws{};
    ws.ws_row = uint16_t(rows_);
    ws.ws_col = uint16_t(cols_);
    std::string probe = std::string(GLINT_BINARY_DIR) + "/screen_probe";
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      setenv("TERM", options.term, 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      setenv("GLINTFIELD_SCREEN_DUMP", dumpPath.c_str(), 1);
      if (options.mouse) setenv("GLINTFIELD_MOUSE", options.mouse, 1);
      execl(probe.c_str(), probe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ProbeRun() {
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
    if (poll(&p, 1, ms) <= 0) return !closed_;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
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
  void Settle(int quietMs) {
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0 || !Pump(0)) return;
    }
  }

  void Send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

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
  std::string Row(int row) const {
    std::string s;
    for (int col = 0; col < cols_; ++col) {
      uint32_t cp = Cell(row, col).chars[0];
      platform::AppendUtf8(s, cp ? char32_t(cp) : U' ');
    }
    return s;
  }
  bool RowStartsWith(int row, const std::string& text) const {
    return Row(row).compare(0, text.size(), text) == 0;
  }
  bool AnyRowIs(const std::string& text) const {
    for (int row = 0; row < rows_; ++row) {
      std::string r = Row(row);
      r.erase(r.find_last_not_of(' ') + 1);
      if (r == text) return true;
    }
    return false;
  }
  bool AnyRowHas(const std::string& text) const {
    for (int row = 0; row < rows_; ++row)
      if (Row(row).find(text) != std::string::npos) return true;
    return false;
  }
  // The sysop drags the window to a new size.
  void Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = uint16_t(rows);
    ws.ws_col = uint16_t(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void Kill(int sig) { kill(pid_, sig); }
  // The terminal's modes (the pseudo-terminal's, read through its master side).
  int Attributes(termios& t) const { return tcgetattr(master_, &t); }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  bool cursorVisible = true;
  int mouseReports = VTERM_PROP_MOUSE_NONE;  // what the program asked the terminal for

 private:
  int rows_, cols_;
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
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc & 7] + ((pc & 8) ? 8 : 0);
}

char Hex(const VTermColor& c) {
  if (!VTERM_COLOR_IS_INDEXED(&c)) return '?';
  return "0123456789abcdef"[c.indexed.idx & 15];
}

TEST(Terminal, RendererShowsTheTextPageAndTurnsKeysAndMouseIntoBiosInput) {
  std::string dumpPath = TempPath("screen_dump");
  std::remove(dumpPath.c_str());
  ProbeRun run(dumpPath);
  ASSERT_TRUE(run.WaitFor([&] { return run.RowStartsWith(24, "READY"); }))
      << "screen so far:\n" << run.Row(0) << "\n" << run.Row(24);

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
      {"Alt-H", "\x1bh", "key 2300"},   {"Alt-U as xterm sends it", "\x1b[27;3;117~", "key 1600"},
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
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell c = run.Cell(row, col);
      bool blank = c.chars[0] == 0 || c.chars[0] == ' ' || c.chars[0] == 0xA0;
      shownColours += Hex(c.bg);
      shownColours += blank ? '.' : Hex(c.fg);
      shownColours += c.attrs.blink ? '*' : ' ';
    }
    shownColours += "\n";
  }
  VTermPos cursor = run.Cursor();
  bool cursorVisible = run.cursorVisible;
  EXPECT_NE(run.mouseReports, VTERM_PROP_MOUSE_NONE);  // the terminal's mouse is the PC's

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

// The BBS hanging up, the system stopping the program, the sysop's interrupt: each
// ends the run through its exit steps (exit code 1, or 255 with "^C" for the
// interrupt), and the terminal is put back and the dump written on the way out.
TEST(Terminal, HangUpStopAndInterruptEndTheRunAndRestoreTheTerminal) {
  struct Case {
    const char* name;
    int signal;
    int exitCode;
  } cases[] = {{"hang-up", SIGHUP, 1}, {"stop", SIGTERM, 1}, {"interrupt", SIGINT, 255}};
  for (const Case& c : cases) {
    std::string dumpPath = TempPath((std::string("screen_dump_") + c.name).c_str());
    std::remove(dumpPath.c_str());
    ProbeRun run(dumpPath);
    ASSERT_TRUE(run.WaitFor([&] { return run.RowStartsWith(24, "READY"); })) << "case=" << c.name;
    termios raw{};
    ASSERT_EQ(run.Attributes(raw), 0) << "case=" << c.name;
    EXPECT_FALSE(raw.c_lflag & ICANON) << "case=" << c.name << ": the renderer reads keys raw";
    run.Kill(c.signal);
    EXPECT_EQ(run.ExitCode(), c.exitCode) << "case=" << c.name;
    EXPECT_TRUE(run.AnyRowIs("READY")) << "case=" << c.name;
    EXPECT_TRUE(run.cursorVisible) << "case=" << c.name;
    bool caret = false;
    for (int row = 0; row < kTermRows; ++row) caret |= run.Row(row).find("^C") != std::string::npos;
    EXPECT_EQ(caret, c.signal == SIGINT) << "case=" << c.name;
    termios after{};
    ASSERT_EQ(run.Attributes(after), 0) << "case=" << c.name;
    EXPECT_TRUE((after.c_lflag & ICANON) && (after.c_lflag & ECHO))
        << "case=" << c.name << ": the terminal is back in its line mode";
    std::ifstream f(dumpPath, std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(page.size(), 4000u) << "case=" << c.name;
    std::remove(dumpPath.c_str());
  }
}

TEST(Terminal, FatalSignalStillRestoresTheTerminalAndWritesTheDump) {
  std::string dumpPath = TempPath("screen_dump_signal");
  std::remove(dumpPath.c_str());
  ProbeRun run(dumpPath);
  ASSERT_TRUE(run.WaitFor([&] { return run.RowStartsWith(24, "READY"); }));
  run.Kill(SIGQUIT);
  EXPECT_EQ(run.ExitCode(), 1000 + SIGQUIT);
  EXPECT_TRUE(run.AnyRowIs("READY"));
  EXPECT_TRUE(run.cursorVisible);
  std::ifstream f(dumpPath, std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(page.size(), 4000u);
  std::remove(dumpPath.c_str());
}

// The screen probe without a terminal: the keys piped into its standard input, what it
// writes to standard output and standard error collected until it ends (a bound
// against a hang: a probe still running after it is killed and reported).
struct HeadlessOutcome {
  int exitCode = -1;  // -1: it had not ended by the deadline
  std::string stdoutText, stderrText;
  std::string page;  // the screen dump
};

HeadlessOutcome RunHeadless(const std::string& keys, const std::string& dumpPath) {
  HeadlessOutcome outcome;
  std::remove(dumpPath.c_str());
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return outcome;
  std::string probe = std::string(GLINT_BINARY_DIR) + "/screen_probe";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(in[1]);
    close(out[0]);
    close(err[0]);
    setenv("TERM", "xterm-256color", 1);
    setenv("GLINTFIELD_SCREEN_DUMP", dumpPath.c_str(), 1);
    execl(probe.c_str(), probe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  (void)!write(in[1], keys.data(), keys.size());
  close(in[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&outcome.stdoutText, &outcome.stderrText};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[512];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        texts[i]->append(buf, size_t(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  if (open > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return outcome;
  }
  waitpid(pid, &status, 0);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  std::ifstream f(dumpPath, std::ios::binary);
  outcome.page.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  std::remove(dumpPath.c_str());
  return outcome;
}

std::string PageRow(const std::string& page, int row) {  // 1-based
  std::string text;
  for (int col = 0; col < 80; ++col) text += page[((row - 1) * 80 + col) * 2];
  return text;
}

// Without a terminal: keys typed into a pipe (ANSI sequences decoded, a lone Esc at the
// end included), nothing drawn on standard output, the screen dumped at exit.
TEST(Terminal, HeadlessReadsPipedKeysAndDumpsTheScreen) {
  // Far more keys than the BIOS buffer holds: none may be lost on the way.
  std::string keys;
  for (int i = 0; i < 40; ++i) keys += "x\x1b[B";
  keys += "\x1b[21~q";
  HeadlessOutcome run = RunHeadless(keys, TempPath("screen_dump_headless"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.stdoutText, "");
  EXPECT_EQ(run.stderrText, "");
  ASSERT_EQ(run.page.size(), 4000u);
  EXPECT_EQ(PageRow(run.page, 24).substr(0, 8), "key 4400");  // F10, the last key before q
}

// The piped keys run out before the probe's "q": nobody can type another, so the run
// ends as on Ctrl-Break, and standard error (the BBS's log) says why.
TEST(Terminal, HeadlessRunEndsAsCtrlBreakWhenThePipedKeysRunOut) {
  HeadlessOutcome run = RunHeadless("a\x1b[B", TempPath("screen_dump_keys_out"));
  ASSERT_NE(run.exitCode, -1) << "the probe still waited for keys";
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.stdoutText, "");
  EXPECT_EQ(run.stderrText, "The local keyboard's input ended: no more keys to read\n^C\n");
  ASSERT_EQ(run.page.size(), 4000u);
  EXPECT_EQ(PageRow(run.page, 24).substr(0, 8), "key 5000");  // Down, the last key
  EXPECT_EQ(PageRow(run.page, 22).substr(19, 2), "^C");       // at the probe's cursor
}

TEST(Terminal, ScreenDumpThatCannotBeWrittenSaysSo) {
  std::string dumpPath = "/nonexistent-glintfield-dir/screen";
  HeadlessOutcome run = RunHeadless("q", dumpPath);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.stderrText,
            "GLINTFIELD_SCREEN_DUMP: the screen could not be written to " + dumpPath + "\n");
}

// A terminal's description may lack keys that the terminal sends all the same: TERM=ansi
// knows no PgUp and no function keys, yet the common sequences are the PC keys.
TEST(Terminal, KeysInTheirCommonFormsWhateverTheTerminalTypeSays) {
  std::string dumpPath = TempPath("screen_dump_ansi");
  ProbeRun run(dumpPath, {.term = "ansi"});
  ASSERT_TRUE(run.WaitFor([&] { return run.RowStartsWith(24, "READY"); }));
  struct Key {
    const char* name;
    std::string bytes, want;
  } keys[] = {
      {"PgUp", "\x1b[5~", "key 4900"},      {"PgDn", "\x1b[6~", "key 5100"},
      {"Insert", "\x1b[2~", "key 5200"},    {"Delete", "\x1b[3~", "key 5300"},
      {"Home 1~", "\x1b[1~", "key 4700"},   {"End 4~", "\x1b[4~", "key 4F00"},
      {"Home OH", "\x1bOH", "key 4700"},    {"End F", "\x1b[F", "key 4F00"},
      {"F1", "\x1bOP", "key 3B00"},         {"F5", "\x1b[15~", "key 3F00"},
      {"F6", "\x1b[17~", "key 4000"},       {"F11", "\x1b[23~", "key 8500"},
      {"F12", "\x1b[24~", "key 8600"},      {"Linux F2", "\x1b[[B", "key 3C00"},
      {"Up", "\x1b[A", "key 4800"},
  };
  for (const Key& k : keys) {
    run.Send(k.bytes);
    EXPECT_TRUE(run.WaitFor([&] { return run.RowStartsWith(23, k.want + " "); }))
        << "case=" << k.name << " row 24: " << run.Row(23);
  }
  run.Send("q");
  EXPECT_EQ(run.ExitCode(), 0);
  std::remove(dumpPath.c_str());
}

// GLINTFIELD_MOUSE=none: the terminal is never asked for mouse reports (it keeps its
// mouse for selecting text) and the machine has no mouse driver, so the keys play.
TEST(Terminal, MouseNoneLeavesTheTerminalsMouseAlone) {
  std::string dumpPath = TempPath("screen_dump_no_mouse");
  ProbeRun run(dumpPath, {.mouse = "none"});
  ASSERT_TRUE(run.WaitFor([&] { return run.RowStartsWith(24, "READY"); }));
  run.Settle(300);
  EXPECT_EQ(run.mouseReports, VTERM_PROP_MOUSE_NONE);
  run.Send("\x1b[<0;11;6M\x1b[<0;11;6ma");
  EXPECT_TRUE(run.WaitFor([&] { return run.RowStartsWith(23, "key 1E61 "); })) << run.Row(23);
  EXPECT_FALSE(run.RowStartsWith(22, "click")) << run.Row(22);
  run.Send("q");
  EXPECT_EQ(run.ExitCode(), 0);
  std::remove(dumpPath.c_str());
}

// A terminal smaller than 80 x 25 shows what fits and, on its last row, asks to be
// enlarged; enlarged, it shows the whole screen again.
TEST(Terminal, SmallTerminalAsksToBeEnlargedUntilItIs) {
  std::string dumpPath = TempPath("screen_dump_small");
  ProbeRun run(dumpPath, {.rows = 20, .cols = 70});
  const std::string notice = " This terminal is 70 x 20: enlarge it to 80 x 25";
  ASSERT_TRUE(run.WaitFor([&] {
    return run.RowStartsWith(0, " Local screen probe: q ends") && run.RowStartsWith(19, notice);
  })) << run.Row(0) << "\n" << run.Row(19);
  run.Resize(kTermRows, kTermCols);
  ASSERT_TRUE(run.WaitFor([&] { return run.RowStartsWith(24, "READY"); })) << run.Row(24);
  run.Settle(300);
  EXPECT_FALSE(run.AnyRowHas("enlarge"));
  run.Send("q");
  EXPECT_EQ(run.ExitCode(), 0);
  std::remove(dumpPath.c_str());
}

}  // namespace

#else
TEST(Terminal, NeedsLibvterm) { GTEST_SKIP() << "libvterm was not found at configure time"; }
#endif
