// A door server under load: the built program (build/glintfield, the Release door) run
// as the shipped socket unit runs it, one door per connection with the connection on
// its standard input and output (GLINTFIELD_COM1=stdio,rlogin), here under
// systemd-socket-activate --inetd --accept; and many rlogin callers at once, each from
// a member BBS ("[B1]Caller 07"), each its own door process, all sharing one TOKMA.HSC
// beside the program. Figures:
//   - memory while every caller has its first screen: the doors' total (the sum of
//     their proportional set sizes, shared pages counted once) and per door (resident,
//     proportional and private: what one more door costs);
//   - the first screen: from the connection to the last byte of the skill question,
//     the rlogin opening and its answer included: median and 99th percentile;
//   - the wins: each caller plays Novice until it wins (at most 12 games) and quits;
//     the wins the callers saw, the wins the call log holds, and whether the Novice
//     table holds the fastest of them (10 places), each with the name it came with.
//
// Usage: bench_door_server [callers] [port] [program]
//        (defaults: 50 callers, port 24400, glintfield beside this program)
// Needs systemd-socket-activate (Debian's systemd package; no running systemd); without
// it the benchmark says so and measures nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "caller/call.h"
#include "listening_door.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    fs::path p = fs::path(dir) / name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The activator, listening on the port, starting the door for each connection.
pid_t StartServer(const fs::path& activate, const fs::path& door, const fs::path& dir, int port) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int devnull = open("/dev/null", O_RDWR);
  int err = open((dir / "server.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(devnull, 0);
  dup2(devnull, 1);
  dup2(err, 2);
  if (chdir(dir.c_str()) != 0) _exit(126);
  unsetenv("TERM");
  std::string listen = "127.0.0.1:" + std::to_string(port);
  std::string log = "GLINTFIELD_LOG=" + (dir / "log").string();
  execl(activate.c_str(), activate.c_str(), "--inetd", "--accept", "-l", listen.c_str(), "-E",
        "GLINTFIELD_COM1=stdio,rlogin", "-E", "GLINTFIELD_RLOGIN_TAGS=[B1],[B2]", "-E",
        log.c_str(), door.c_str(), "-c1", "-s38400", "-t60", static_cast<char*>(nullptr));
  _exit(127);
}

struct Memory {
  long rssKb = 0, pssKb = 0, privateKb = 0;
};

// The memory of each process whose parent is the activator: the doors.
std::vector<Memory> DoorMemory(pid_t server) {
  std::vector<Memory> doors;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadFile(e.path() / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state;
    long ppid = 0;
    fields >> state >> ppid;
    if (ppid != server) continue;
    Memory m;
    std::istringstream rollup(ReadFile(e.path() / "smaps_rollup"));
    for (std::string line; std::getline(rollup, line);) {
      std::istringstream words(line);
      std::string key;
      long kb = 0;
      words >> key >> kb;
      if (key == "Rss:") m.rssKb = kb;
      if (key == "Pss:") m.pssKb = kb;
      if (key == "Private_Clean:" || key == "Private_Dirty:") m.privateKb += kb;
    }
    doors.push_back(m);
  }
  return doors;
}

template <typename T>
T Percentile(std::vector<T> v, double p) {
  if (v.empty()) return T{};
  std::sort(v.begin(), v.end());
  size_t at = size_t(p * double(v.size()) + 0.999999);
  return v[std::min(v.size(), std::max<size_t>(at, 1)) - 1];
}

struct Win {
  std::string name;
  int seconds;
};

// The Novice list of the --scores report, in its order.
std::vector<Win> NoviceTable(const fs::path& door, const fs::path& file) {
  std::string command = door.string() + " --scores " + file.string() + " --format json";
  std::string json;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) json.append(buf, n);
    pclose(p);
  }
  std::string novice = json.substr(0, json.find("\"level\": 2"));
  std::vector<Win> table;
  const std::regex entry("\"name\": \"([^\"]*)\", \"seconds\": ([0-9]+)");
  for (auto it = std::sregex_iterator(novice.begin(), novice.end(), entry);
       it != std::sregex_iterator(); ++it)
    table.push_back({(*it)[1].str(), std::stoi((*it)[2].str())});
  return table;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int callers = argc > 1 ? std::atoi(argv[1]) : 50;
  int port = argc > 2 ? std::atoi(argv[2]) : 24400;
  if (callers < 1) callers = 50;
  fs::path program = bench::DoorProgram(argc, argv, 3);
  if (program.empty()) return 1;
  fs::path activate = FindOnPath("systemd-socket-activate");
  if (activate.empty()) {
    std::printf("systemd-socket-activate not found (Debian's systemd package): nothing measured\n");
    return 0;
  }
  fs::path dir = fs::temp_directory_path() / ("glint-bench-server-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path door = dir / "glintfield";  // TOKMA.HSC lands beside it
  fs::copy_file(program, door);
  pid_t server = StartServer(activate, door, dir, port);

  // Until the activator listens.
  {
    caller::Call probe(caller::Call::Terminal::kRip);
    std::string error;
    probe.ConnectWhenListening("127.0.0.1", std::to_string(port), error);
  }
  // The probe's connection started a door too, which ends now that its caller is gone.
  for (auto until = Clock::now() + std::chrono::seconds(15);
       !DoorMemory(server).empty() && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  std::latch firstScreens(callers);
  std::latch measured(1);
  std::mutex lock;
  std::vector<double> screenSeconds;
  std::vector<Win> wins;
  std::atomic<int> failed{0}, quit{0}, gamesPlayed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < callers; ++i) {
    threads.emplace_back([&, i] {
      char name[32];
      std::snprintf(name, sizeof name, "[B%d]Caller %02d", 1 + i % 2, i + 1);
      caller::Call call(caller::Call::Terminal::kRip, uint32_t(i + 1));
      std::string error;
      bool in = call.Connect("127.0.0.1", std::to_string(port), error);
      auto start = Clock::now();
      in = in && call.Rlogin(name, error) && call.Answer();
      if (in) {
        double s = std::chrono::duration<double>(call.ReadUntilQuiet(300) - start).count();
        std::lock_guard<std::mutex> g(lock);
        screenSeconds.push_back(s);
      } else {
        ++failed;
      }
      firstScreens.count_down();
      measured.wait();
      if (!in) return;
      for (int game = 0; game < 12; ++game) {
        if (game > 0 && !call.NewGame()) return;
        caller::GameResult g = call.Play(1);
        ++gamesPlayed;
        if (g.won) {
          std::lock_guard<std::mutex> guard(lock);
          wins.push_back({name, g.doorSeconds});
          break;
        }
        if (!g.finished) return;
      }
      if (call.Quit()) ++quit;
      call.ReadUntilQuiet(200);
    });
  }
  firstScreens.wait();
  std::vector<Memory> memory = DoorMemory(server);
  measured.count_down();
  for (std::thread& t : threads) t.join();

  // The doors end with their callers; then the activator.
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!DoorMemory(server).empty() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  std::printf("%d rlogin callers at once on one door server (systemd-socket-activate --inetd --accept)\n",
              callers);
  std::printf("  callers in: %zu (%d failed)\n", screenSeconds.size(), int(failed));
  std::vector<long> rss, pss, priv;
  long totalPss = 0;
  for (const Memory& m : memory) {
    rss.push_back(m.rssKb);
    pss.push_back(m.pssKb);
    priv.push_back(m.privateKb);
    totalPss += m.pssKb;
  }
  std::printf("  door processes at the first screens: %zu\n", memory.size());
  std::printf("  memory, all doors: %.1f MiB (proportional set sizes added up)\n", totalPss / 1024.0);
  std::printf("  memory, per door (median): resident %ld KiB, proportional %ld KiB, private %ld KiB\n",
              Percentile(rss, 0.5), Percentile(pss, 0.5), Percentile(priv, 0.5));
  std::printf("  first screen: median %.3f s, 99th percentile %.3f s, max %.3f s\n",
              Percentile(screenSeconds, 0.5), Percentile(screenSeconds, 0.99),
              Percentile(screenSeconds, 1.0));

  std::string log = ReadFile(dir / "log");
  std::vector<Win> table = NoviceTable(door, dir / "TOKMA.HSC");
  std::sort(wins.begin(), wins.end(), [](const Win& a, const Win& b) { return a.seconds < b.seconds; });
  bool fastest = table.size() == std::min<size_t>(wins.size(), 10);
  std::map<std::string, int> wonIn;
  for (const Win& w : wins) wonIn[w.name] = w.seconds;
  for (size_t k = 0; fastest && k < table.size(); ++k)
    fastest = wonIn.count(table[k].name) && wonIn[table[k].name] == table[k].seconds &&
              table[k].seconds == wins[k].seconds;
  std::printf("  games: %d played, %zu won (one win per caller at most), %d callers quit\n",
              int(gamesPlayed), wins.size(), int(quit));
  std::printf("  call log: %zu wins, %zu calls ended with exit code 0\n", Count(log, ", won in "),
              Count(log, "call end: exit code 0"));
  std::printf("  Novice table: %zu places; %s\n", table.size(),
              fastest ? "the fastest wins, each with its caller's tagged name"
                      : "NOT the fastest wins of the callers");
  for (size_t k = 0; k < table.size() && k < 3; ++k)
    std::printf("    %zu. %-25s %d s\n", k + 1, table[k].name.c_str(), table[k].seconds);
  fs::remove_all(dir);
  return 0;
}
