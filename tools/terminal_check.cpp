// The door's side of a check in a real caller's terminal (make terminals runs it with
// SyncTERM: tools/terminals/syncterm-check.sh). It stands between the terminal and the
// door, reads the board from what the door sent (the caller tool's board readers) and
// names the next move; the script clicks or types it in the terminal.
//
//   terminal_check proxy PORT HOST:PORT LOG
//       takes one caller on 127.0.0.1:PORT, calls the door at HOST:PORT and relays both
//       ways until either side hangs up; what the door sends is appended to LOG as it
//       passes (what the caller sends, to LOG.in)
//   terminal_check next rip|ansi LOG LEVEL [COLUMN ROW] [explode]
//       the board the terminal shows after the stream in LOG, and the next move, as
//       shell assignments: state (playing, won, lost, over or none), status, covered,
//       marked, board, kind (uncover, mark or none), column, row, x and y (the square's
//       middle in RIPscrip pixels) and keys (an ANSI caller's, as key names, from the
//       cursor at COLUMN ROW). With "explode" the move uncovers a mine when one is sure,
//       else the first covered square.
//   terminal_check screen DUMP [LEVEL]
//       a GLINTFIELD_SCREEN_DUMP file as 25 lines of text; with LEVEL, the board on it
//       (the text mirror) as one shell assignment, board=..., in the letters of next
//   terminal_check serve-screen DUMP PORT
//       shows a screen dump, as ANSI in code page 437, to one telnet caller on
//       127.0.0.1:PORT, until it hangs up (a terminal of more than 25 rows)
//   terminal_check pane CAPTURE DUMP
//       the sysop's terminal as tmux captured it (capture-pane -p -e: 25 lines of UTF-8
//       with colours) written as a screen dump, each glyph as its code page 437 byte
//   terminal_check same LOG DUMP [ROW COLUMN]
//       holds the caller's screen after the stream in LOG against rows 1 to 24 of the
//       dump, and the caller's cursor against ROW COLUMN (from 1) when given; prints
//       where they differ and fails, or prints nothing
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "caller/ansi_screen.h"
#include "caller/arrow_keys.h"
#include "caller/call.h"
#include "caller/rip_screen.h"
#include "caller/solver.h"
#include "comm/video_hook.h"
#include "door/door.h"
#include "platform/bios/cp437.h"

namespace {

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: terminal_check proxy PORT HOST:PORT LOG\n"
               "       terminal_check next rip|ansi LOG LEVEL [COLUMN ROW] [explode]\n"
               "       terminal_check screen DUMP [LEVEL]\n"
               "       terminal_check serve-screen DUMP PORT\n"
               "       terminal_check pane CAPTURE DUMP\n"
               "       terminal_check same LOG DUMP [ROW COLUMN]\n");
  std::exit(2);
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "terminal_check: %s\n", what.c_str());
  std::exit(1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// --- sockets ---

// Listens on 127.0.0.1:port and takes one connection.
int AcceptOne(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0)
    Fail("cannot listen on port " + std::to_string(port));
  int c = accept(s, nullptr, nullptr);
  close(s);
  if (c < 0) Fail("no caller");
  return c;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

int Proxy(int port, const std::string& door, const std::string& log) {
  size_t colon = door.rfind(':');
  if (colon == std::string::npos) Usage();
  FILE* out = std::fopen(log.c_str(), "ab");
  FILE* in = std::fopen((log + ".in").c_str(), "ab");
  if (!out || !in) Fail("cannot write " + log);
  int terminal = AcceptOne(port);
  caller::Call call(caller::Call::Terminal::kAnsi);
  std::string error;
  if (!call.Connect(door.substr(0, colon), door.substr(colon + 1), error)) Fail(error);
  int doorFd = call.Descriptor();
  pollfd p[2] = {{terminal, POLLIN, 0}, {doorFd, POLLIN, 0}};
  char buf[65536];
  for (;;) {
    if (poll(p, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n <= 0) return 0;
      FILE* copy = i == 0 ? in : out;
      std::fwrite(buf, 1, size_t(n), copy);
      std::fflush(copy);
      if (!SendAll(p[1 - i].fd, std::string_view(buf, size_t(n)))) return 0;
    }
  }
  return 0;
}

// --- the board and the next move ---

// A text as one shell word.
std::string Quoted(std::string_view s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string BoardText(const caller::Board& b) {
  std::string text;
  for (int r = 0; r < b.height; ++r) {
    if (r) text += '/';
    for (int c = 0; c < b.width; ++c) {
      caller::Square s = b.At(c, r);
      text += s == caller::Square::kCovered ? '.'
              : s == caller::Square::kMarked ? 'M'
              : s == caller::Square::kMine   ? '*'
                                             : char('0' + int(s));
    }
  }
  return text;
}

// The state of the grid by the status line's text.
const char* StateOf(const std::string& status, bool boardSeen) {
  if (!boardSeen) return "none";
  if (status.find("Blammo") != std::string::npos) return "lost";
  if (status.find("winner") != std::string::npos || status.rfind("You took", 0) == 0)
    return "won";
  if (status.find("Game over") != std::string::npos) return "over";
  return "playing";
}

// The ANSI caller's keys from the cursor to the square, as key names.
std::string KeyNames(int fromColumn, int fromRow, const caller::Move& m, const caller::Level& l) {
  std::string arrows = caller::ArrowKeys(fromColumn, fromRow, m.column, m.row, l.width, l.height);
  std::string names;
  for (size_t i = 0; i + 3 <= arrows.size(); i += 3) {
    std::string_view a = std::string_view(arrows).substr(i, 3);
    names += a == caller::kArrowUp     ? "Up "
             : a == caller::kArrowDown ? "Down "
             : a == caller::kArrowLeft ? "Left "
                                       : "Right ";
  }
  return names + (m.kind == caller::Move::kMark ? "space" : "Return");
}

int Next(bool rip, const std::string& log, int level, int column, int row, bool explode) {
  if (level < 1 || level > 3) Usage();
  const caller::Level& l = caller::kLevels[level];
  std::string stream = caller::TelnetStripper().Strip(ReadFile(log));
  caller::Board board;
  board.Reset(l.width, l.height, l.mines);
  std::string status;
  bool seen = false;
  int left = 0, top = 0;
  if (rip) {
    caller::RipScreen screen;
    screen.StartLevel(level);
    screen.Feed(stream);
    board = screen.board;
    status = screen.lastStatus;
    seen = screen.boardKnown;
    left = screen.left;
    top = screen.top;
  } else {
    caller::AnsiScreen screen;
    screen.Feed(stream);
    screen.ReadBoard(level, board);
    // Rows from 0: the status line is the screen's row 23, the counter's row 20.
    status = door::Trim(screen.Row(22));
    seen = screen.Row(19).find("Mines Left:") != std::string::npos;
  }

  caller::Solver solver(1);
  caller::Move m = solver.Next(board);
  if (explode && m.kind != caller::Move::kNone) {
    // A sure mine, uncovered; else the first covered square.
    if (m.kind != caller::Move::kMark) {
      m = {};
      for (int r = 0; r < board.height && m.kind == caller::Move::kNone; ++r)
        for (int c = 0; c < board.width && m.kind == caller::Move::kNone; ++c)
          if (board.At(c, r) == caller::Square::kCovered) m = {caller::Move::kUncover, c, r};
    }
    m.kind = caller::Move::kUncover;
  }
  std::printf("state=%s\nstatus=%s\ncovered=%d\nmarked=%d\nboard=%s\n", StateOf(status, seen),
              Quoted(status).c_str(), board.Count(caller::Square::kCovered),
              board.Count(caller::Square::kMarked), BoardText(board).c_str());
  const char* kind = m.kind == caller::Move::kUncover ? "uncover"
                     : m.kind == caller::Move::kMark  ? "mark"
                                                      : "none";
  std::printf("kind=%s\ncolumn=%d\nrow=%d\nx=%d\ny=%d\nkeys=%s\n", kind, m.column, m.row,
              left + m.column * l.cellWidth + l.cellWidth / 2,
              top + m.row * l.cellHeight + l.cellHeight / 2,
              Quoted(m.kind == caller::Move::kNone ? "" : KeyNames(column, row, m, l)).c_str());
  return 0;
}

// --- the sysop's screen ---

constexpr int kCells = 80 * 25;

std::string ReadDump(const std::string& path) {
  std::string dump = ReadFile(path);
  if (dump.size() != 2 * kCells) Fail(path + " is not a screen dump of 4000 bytes");
  return dump;
}

// The dump as a terminal of the PC's character set draws it: each cell in its colours,
// the cursor hidden. The controls a terminal acts on show as blanks; for telnet, FFh is
// doubled. (A terminal of 25 rows would scroll at the last cell: use one of more.)
std::string DumpAsAnsi(const std::string& dump, bool telnet) {
  std::string out = "\x1b[0m\x1b[2J\x1b[?25l";
  int last = -1;
  for (int i = 0; i < kCells; ++i) {
    if (i % 80 == 0) out += "\x1b[" + std::to_string(i / 80 + 1) + ";1H";
    uint8_t ch = uint8_t(dump[size_t(2 * i)]);
    uint8_t attr = uint8_t(dump[size_t(2 * i + 1)]);
    if (attr != last) {
      out += "\x1b[0;" + std::string(attr & 8 ? "1;" : "") + std::string(attr & 0x80 ? "5;" : "") +
             std::to_string(comm::AnsiForeground[attr & 7]) + ";" +
             std::to_string(comm::AnsiBackground[(attr >> 4) & 7]) + "m";
      last = attr;
    }
    if (ch == 0 || ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 12 || ch == 13 || ch == 27)
      ch = ' ';
    out += char(ch);
    if (ch == 0xFF && telnet) out += char(ch);
  }
  return out + "\x1b[0m";
}

int Screen(const std::string& path, int level) {
  std::string dump = ReadDump(path);
  for (int row = 0; row < 25; ++row) {
    std::string line;
    for (int col = 0; col < 80; ++col)
      line += platform::Cp437ToUtf8(uint8_t(dump[size_t(2 * (row * 80 + col))]));
    std::printf("%s\n", line.c_str());
  }
  if (level >= 1 && level <= 3) {
    // The mirror read as an ANSI caller reads its copy of the screen.
    caller::AnsiScreen screen;
    screen.Feed(DumpAsAnsi(dump, false));
    const caller::Level& l = caller::kLevels[level];
    caller::Board board;
    board.Reset(l.width, l.height, l.mines);
    screen.ReadBoard(level, board);
    std::printf("board=%s\n", BoardText(board).c_str());
  }
  return 0;
}

int ServeScreen(const std::string& path, int port) {
  std::string ansi = DumpAsAnsi(ReadDump(path), true);
  int c = AcceptOne(port);
  SendAll(c, ansi);
  char buf[4096];
  while (read(c, buf, sizeof buf) > 0) {
  }
  close(c);
  return 0;
}

// The byte of the PC's character set that shows a glyph (a space for one it lacks).
uint8_t Cp437Of(char32_t glyph) {
  static const std::map<char32_t, uint8_t> bytes = [] {
    std::map<char32_t, uint8_t> m;
    for (int b = 255; b >= 0; --b) m[platform::Cp437ToUnicode(uint8_t(b))] = uint8_t(b);
    m[U' '] = ' ';
    return m;
  }();
  auto found = bytes.find(glyph);
  return found == bytes.end() ? ' ' : found->second;
}

int Pane(const std::string& capture, const std::string& path) {
  // Each captured line at its row (the capture ends lines with a bare line feed); the
  // colours carry on from one line to the next.
  std::string text = ReadFile(capture), stream;
  size_t start = 0;
  for (int row = 1; row <= 25 && start < text.size(); ++row) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    stream += "\x1b[" + std::to_string(row) + ";1H" + text.substr(start, end - start);
    start = end + 1;
  }
  caller::AnsiScreen screen(true);
  screen.Feed(stream);
  std::string dump;
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      caller::AnsiScreen::Cell cell = screen.At(row, col);
      dump += char(Cp437Of(cell.glyph));
      dump += char(cell.attr);
    }
  std::ofstream out(path, std::ios::binary);
  if (!out.write(dump.data(), std::streamsize(dump.size()))) Fail("cannot write " + path);
  return 0;
}

int Same(const std::string& log, const std::string& dumpPath, int row, int column) {
  caller::AnsiScreen screen;
  screen.Feed(caller::TelnetStripper().Strip(ReadFile(log)));
  std::string differences = caller::DifferencesFrom(screen, ReadDump(dumpPath));
  auto [cursorRow, cursorColumn] = screen.Cursor();
  if (row > 0 && (cursorRow + 1 != row || cursorColumn + 1 != column))
    differences += "cursor: sysop's row " + std::to_string(row) + " column " +
                   std::to_string(column) + ", caller's row " + std::to_string(cursorRow + 1) +
                   " column " + std::to_string(cursorColumn + 1) + "\n";
  std::printf("%s", differences.c_str());
  return differences.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.empty()) Usage();
  if (a[0] == "proxy" && a.size() == 4) return Proxy(std::atoi(a[1].c_str()), a[2], a[3]);
  if (a[0] == "next" && a.size() >= 4 && (a[1] == "rip" || a[1] == "ansi")) {
    bool explode = a.back() == "explode";
    if (explode) a.pop_back();
    int column = a.size() >= 6 ? std::atoi(a[4].c_str()) : 0;
    int row = a.size() >= 6 ? std::atoi(a[5].c_str()) : 0;
    return Next(a[1] == "rip", a[2], std::atoi(a[3].c_str()), column, row, explode);
  }
  if (a[0] == "screen" && (a.size() == 2 || a.size() == 3))
    return Screen(a[1], a.size() == 3 ? std::atoi(a[2].c_str()) : 0);
  if (a[0] == "serve-screen" && a.size() == 3) return ServeScreen(a[1], std::atoi(a[2].c_str()));
  if (a[0] == "pane" && a.size() == 3) return Pane(a[1], a[2]);
  if (a[0] == "same" && (a.size() == 3 || a.size() == 5))
    return Same(a[1], a[2], a.size() == 5 ? std::atoi(a[3].c_str()) : 0,
                a.size() == 5 ? std::atoi(a[4].c_str()) : 0);
  Usage();
}
