// A caller on the door's line: the connection (a TCP call, or the door started on a
// socket pair as a BBS would start it), a terminal that speaks RIPscrip or only ANSI,
// and games played to their end with the solver. Used by tools/caller, by the tests and
// by the benchmarks.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "caller/ansi_screen.h"
#include "caller/arrow_keys.h"
#include "caller/rip_screen.h"
#include "caller/solver.h"

namespace caller {

using Clock = std::chrono::steady_clock;

struct GameResult {
  bool won = false;
  bool finished = false;     // won or exploded (else the door stopped answering or hung up)
  int doorSeconds = -1;      // "You took N seconds", when won
  double wallSeconds = 0;    // from the level's choice to the end
  size_t bytes = 0;          // received during the game
  std::vector<double> moveMilliseconds;  // from a move sent to the last byte of its answer
};

// Telnet's commands taken out of a stream (a caller that does not negotiate), fed the
// stream in pieces as they arrive.
class TelnetStripper {
 public:
  std::string Strip(std::string_view in) {
    std::string out;
    for (char ch : in) {
      uint8_t c = uint8_t(ch);
      switch (state_) {
        case 0:
          if (c == 0xFF) state_ = 1; else out += ch;
          break;
        case 1:  // after IAC
          if (c == 0xFF) { out += ch; state_ = 0; }
          else if (c >= 0xFB && c <= 0xFE) state_ = 2;
          else if (c == 0xFA) state_ = 3;
          else state_ = 0;
          break;
        case 2:  // the option of WILL, WONT, DO, DONT
          state_ = 0;
          break;
        case 3:  // inside a subnegotiation
          if (c == 0xFF) state_ = 4;
          break;
        case 4:
          state_ = c == 0xF0 ? 0 : 3;
          break;
      }
    }
    return out;
  }

 private:
  int state_ = 0;
};

class Call {
 public:
  // kRip: a RIPscrip 1.54 terminal (RIPterm): $XY$ in decimal, and Space over the board
  // presses the button whose hotkey it is. kSyncterm: RIPscrip as SyncTERM 1.10a draws
  // it: $XY$ in hexadecimal, and Space sent as a plain key. kAnsi: no RIPscrip at all.
  enum class Terminal { kRip, kAnsi, kSyncterm };

  explicit Call(Terminal t, uint32_t seed = 1) : terminal_(t), solver_(seed) {}
  ~Call() {
    if (fd_ >= 0) close(fd_);
    if (door_ > 0) {
      kill(door_, SIGKILL);
      waitpid(door_, nullptr, 0);
    }
  }

  // Takes a connection to a door made elsewhere (the caller's end of a socket pair).
  void Adopt(int fd) { fd_ = fd; }
  // The connection to the door (-1 without one); the call closes it.
  int Descriptor() const { return fd_; }

  // Calls HOST:PORT over TCP (telnet is understood and ignored).
  bool Connect(const std::string& host, const std::string& port, std::string& error) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
      error = gai_strerror(rc);
      return false;
    }
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
      int s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (s >= 0 && connect(s, a->ai_addr, a->ai_addrlen) == 0) {
        fd_ = s;
      } else if (s >= 0) {
        close(s);
      }
    }
    freeaddrinfo(found);
    if (fd_ < 0) error = "cannot connect to " + host + ":" + port;
    return fd_ >= 0;
  }

  // Calls HOST:PORT until it answers (a door that is still starting up), for at most
  // timeoutSeconds.
  bool ConnectWhenListening(const std::string& host, const std::string& port, std::string& error,
                            int timeoutSeconds = 10) {
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!Connect(host, port, error)) {
      if (Clock::now() > deadline) return false;
      poll(nullptr, 0, 20);
    }
    return true;
  }

  // Starts the door (argv[0] its program) with the far end of a socket pair as
  // descriptor 3 and GLINTFIELD_COM1=fd:3 unless the environment names COM1 already.
  bool Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           std::string& error) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      error = "no socket pair";
      return false;
    }
    door_ = fork();
    if (door_ == 0) {
      dup2(pair[1], 3);
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      if (!std::getenv("GLINTFIELD_COM1")) setenv("GLINTFIELD_COM1", "fd:3", 1);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(pair[1]);
    fd_ = pair[0];
    return door_ > 0;
  }

  // The door's exit code once it has ended (waiting up to timeoutSeconds), -1 if not.
  int WaitForDoor(int timeoutSeconds = 30) {
    if (door_ <= 0) return -1;
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (Clock::now() < deadline) {
      int status;
      if (waitpid(door_, &status, WNOHANG) == door_) {
        door_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      // The door's output is read meanwhile; once the line has ended there is only the
      // process to wait for.
      if (!ReadFor(20)) poll(nullptr, 0, 20);
    }
    return -1;
  }

  // Opens the call as a door network's rlogin client does: NUL, the client user name,
  // NUL, name as the server user name ("[AB]Jane"), NUL, the terminal and its speed,
  // NUL; then waits for the door's answer. True for the NUL that lets the caller in,
  // after which the stream is plain eight bits (no telnet); false with the door's reason
  // (byte 1 and a line of text), or with what went wrong.
  bool Rlogin(const std::string& name, std::string& error,
              const std::string& terminal = "ansi-bbs/38400") {
    plain_ = true;
    std::string opening = std::string(1, '\0') + "caller" + '\0' + name + '\0' + terminal + '\0';
    Send(opening);
    auto deadline = Clock::now() + std::chrono::seconds(30);
    char first;
    for (;;) {
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) {
        error = "no rlogin answer from the door";
        return false;
      }
      ssize_t n = read(fd_, &first, 1);
      if (n == 1) break;
      if (n < 0 && errno == EINTR) continue;
      closed_ = true;
      error = "the door closed the connection without an rlogin answer";
      return false;
    }
    if (first == '\0') return true;
    ReadUntilQuiet(200);  // the reason, to its line end
    std::string reason = got_.substr(0, got_.find_first_of("\r\n"));
    error = "the door refused the rlogin call: " + reason;
    return false;
  }

  // The door has closed the connection (it ended, or hung up): nothing more comes.
  bool LineClosed() const { return closed_; }

  // Answers the door's terminal queries in the order they come, as a terminal does: the
  // RIPscrip query (a RIPscrip terminal, once) and every cursor position query (both
  // terminals, from the top left corner); then waits for the skill question. Under the
  // Corvane BBS host nothing is asked (the host has asked already): the skill question
  // comes first.
  bool Answer() {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    bool ripAnswered = !Rip();
    size_t answered = 0;  // where the queries not yet answered start
    while (got_.find("Select A Skill Level:") == std::string::npos) {
      for (;;) {
        size_t rip = ripAnswered ? std::string::npos : got_.find("RIP?\x1b[!", answered);
        size_t position = got_.find("\x1b[6n", answered);
        if (rip == std::string::npos && position == std::string::npos) break;
        if (rip < position) {
          Send(terminal_ == Terminal::kSyncterm ? "RIPSCRIP015410" : "RIPSCRIP015400");
          ripAnswered = true;
          answered = rip + 6;
        } else {
          Send("\x1b[1;1R");
          answered = position + 4;
        }
      }
      if (Clock::now() > deadline || !ReadFor(50)) return false;
    }
    return true;
  }

  // Plays one game at the level (1 Novice, 2 Intermediate, 3 Expert) from the skill
  // question to its end; the door is then left at the finished grid.
  GameResult Play(int level) {
    GameResult g;
    size_t start = got_.size();
    auto began = Clock::now();
    rip_.StartLevel(level);
    board_.Reset(kLevels[level].width, kLevels[level].height, kLevels[level].mines);
    level_ = level;
    cursorColumn_ = cursorRow_ = 0;
    clickMarks_ = false;  // a new grid's clicks uncover
    Send(std::string(1, "?NIE"[level]));
    if (!WaitFor(Rip() ? "Start Sweeping\\!" : "Start Sweeping!", start)) {
      g.bytes = got_.size() - start;
      return g;
    }
    ReadUntilQuiet(30);
    for (int moves = 0; moves < 2000 && !closed_; ++moves) {
      ReadBoard();
      if (Ended(start, g)) break;
      Move m = solver_.Next(board_);
      if (m.kind == Move::kNone) {
        // Nothing left to play: the grid's end is still on its way (a busy door paused
        // in the middle of its message).
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!Ended(start, g) && Clock::now() < deadline && ReadFor(50)) {
        }
        break;
      }
      auto sent = Clock::now();
      size_t before = got_.size();
      SendMove(m);
      Board was = board_;
      auto deadline = Clock::now() + std::chrono::seconds(20);
      while (Clock::now() < deadline && ReadFor(5)) {
        ReadBoard();
        if (board_.squares != was.squares || GameOverSince(before)) break;
      }
      auto last = ReadUntilQuiet(15);
      g.moveMilliseconds.push_back(
          std::chrono::duration<double, std::milli>(last - sent).count());
    }
    g.wallSeconds = std::chrono::duration<double>(Clock::now() - began).count();
    g.bytes = got_.size() - start;
    return g;
  }

  // From a finished grid: closes a high-score list if one is up, then asks for a new
  // game (the skill question comes next).
  bool NewGame() {
    CloseListIfShown();
    size_t before = got_.size();
    Send("N");
    return WaitFor("Select A Skill Level:", before);
  }
  // From a finished grid: quits, closes the last high-score list; the door then ends.
  bool Quit() {
    CloseListIfShown();
    size_t before = got_.size();
    Send("Q");
    if (!WaitFor("Exit the Game?", before)) return false;
    before = got_.size();
    Send("Y");
    if (!WaitFor("High Scores", before)) return false;
    ReadUntilQuiet(50);
    Send("\r");
    return true;
  }

  const std::string& received() const { return got_; }

 private:
  bool GameOverSince(size_t from) const {
    return got_.find("Blammo", from) != std::string::npos ||
           got_.find("We have a winner", from) != std::string::npos;
  }

  bool Ended(size_t start, GameResult& g) {
    if (got_.find("Blammo", start) != std::string::npos) {
      ReadUntilQuiet(50);
      g.finished = true;
      return true;
    }
    if (got_.find("We have a winner", start) == std::string::npos) return false;
    g.finished = g.won = true;
    WaitFor("seconds", start);
    size_t at = got_.find("You took ", start);
    if (at != std::string::npos) g.doorSeconds = std::atoi(got_.c_str() + at + 9);
    // A time that takes a place in the list shows the list, which waits for a key.
    listUp_ = WaitFor("High Scores", at == std::string::npos ? start : at, 3);
    ReadUntilQuiet(100);
    return true;
  }

  void CloseListIfShown() {
    if (!listUp_) return;
    Send("\r");
    listUp_ = false;
    ReadUntilQuiet(50);
  }

  bool Rip() const { return terminal_ != Terminal::kAnsi; }

  void ReadBoard() {
    if (Rip()) {
      board_ = rip_.board;
    } else {
      ansi_.ReadBoard(level_, board_);
    }
  }

  // A host command of the door's as the terminal sends it for a pointer at (x, y):
  // "^J" is a control key, $X$ and $Y$ are four decimal digits, and $XY$ is both with a
  // colon, in decimal or, as SyncTERM writes it, in hexadecimal.
  std::string Expand(std::string_view command, int x, int y) const {
    std::string out;
    char digits[16];
    for (size_t i = 0; i < command.size(); ++i) {
      std::string_view rest = command.substr(i);
      if (rest.size() >= 2 && rest[0] == '^' && rest[1] >= '@' && rest[1] <= '_') {
        out += char(rest[1] - '@');
        ++i;
      } else if (rest.substr(0, 4) == "$XY$") {
        std::snprintf(digits, sizeof digits,
                      terminal_ == Terminal::kSyncterm ? "%04x:%04x" : "%04d:%04d", x, y);
        out += digits;
        i += 3;
      } else if (rest.substr(0, 3) == "$X$" || rest.substr(0, 3) == "$Y$") {
        std::snprintf(digits, sizeof digits, "%04d", rest[1] == 'X' ? x : y);
        out += digits;
        i += 2;
      } else {
        out += rest[0];
      }
    }
    return out;
  }

  void SendMove(const Move& m) {
    if (Rip()) {
      // A click in the middle of the square: the board's mouse field uncovers. A mark is
      // Space over it (the hotkey button's command), or, where Space comes as a plain
      // key, a click after Space has switched the board's clicks to marking.
      const Level& l = kLevels[level_];
      int x = rip_.left + m.column * l.cellWidth + l.cellWidth / 2;
      int y = rip_.top + m.row * l.cellHeight + l.cellHeight / 2;
      bool mark = m.kind == Move::kMark;
      if (mark && terminal_ == Terminal::kRip) {
        Send(Expand(rip_.spaceCommand, x, y));
        return;
      }
      if (terminal_ == Terminal::kSyncterm && mark != clickMarks_) {
        Send(" ");
        clickMarks_ = mark;
      }
      Send(Expand(rip_.clickCommand, x, y));
      return;
    }
    // The keyboard cursor: the shorter way round to the square, then Enter or Space.
    const Level& l = kLevels[level_];
    std::string keys = ArrowKeys(cursorColumn_, cursorRow_, m.column, m.row, l.width, l.height);
    keys += m.kind == Move::kMark ? " " : "\r";
    cursorColumn_ = m.column;
    cursorRow_ = m.row;
    Send(keys);
  }

 public:
  void Send(std::string_view bytes) {
    if (fd_ >= 0) send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Reads until text arrives after from (or timeoutSeconds pass, or the door hangs up).
  bool WaitFor(std::string_view text, size_t from = 0, int timeoutSeconds = 30) {
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (got_.size() < from || got_.find(text, from) == std::string::npos) {
      if (Clock::now() > deadline || !ReadFor(50)) return false;
    }
    return true;
  }
  // Reads until nothing arrives for quietMs; the time the last byte came.
  Clock::time_point ReadUntilQuiet(int quietMs) {
    auto last = Clock::now();
    for (;;) {
      size_t before = got_.size();
      if (!ReadFor(quietMs) || got_.size() == before) return last;
      last = Clock::now();
    }
  }
  // Waits up to ms for bytes; false when the door has closed the connection (at once,
  // from then on).
  bool ReadFor(int ms) {
    if (fd_ < 0 || closed_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[65536];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    std::string data = plain_ ? std::string(buf, size_t(n)) : telnet_.Strip(std::string_view(buf, size_t(n)));
    got_ += data;
    if (Rip()) {
      rip_.Feed(data);
    } else {
      ansi_.Feed(data);
    }
    return true;
  }

 private:
  Terminal terminal_;
  Solver solver_;
  int fd_ = -1;
  bool closed_ = false;  // the door closed the connection
  bool plain_ = false;   // an rlogin call: no telnet in the stream
  pid_t door_ = -1;
  std::string got_;
  TelnetStripper telnet_;
  RipScreen rip_;
  AnsiScreen ansi_;
  Board board_;
  int level_ = 1;
  int cursorColumn_ = 0, cursorRow_ = 0;
  bool clickMarks_ = false;  // kSyncterm: Space has switched the board's clicks to marking
  bool listUp_ = false;
};

}  // namespace caller
