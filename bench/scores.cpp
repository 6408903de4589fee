// Several nodes inserting high scores into one file at the same moment, each a process
// with its own machine on the real clock, as on a multinode BBS. Prints the inserts per
// second of the whole run and the number of entries lost (must be 0).
//
// Usage: bench_scores [nodes [inserts per node]]   (default 8 x 500)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/record_file.h"
#include "files/shared_file.h"
#include "host/multitasker.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

using files::Slot;

// Bench entries: byte 0 used, bytes 1-4 the time, bytes 5-8 a tag naming the insert.
Slot Entry(int32_t seconds, uint32_t tag) {
  Slot s{};
  for (int i = 0; i < 4; ++i) {
    s[1 + i] = uint8_t(uint32_t(seconds) >> (8 * i));
    s[5 + i] = uint8_t(tag >> (8 * i));
  }
  return s;
}
int32_t SecondsOf(const Slot& s) {
  return int32_t(s[1] | s[2] << 8 | s[3] << 16 | uint32_t(s[4]) << 24);
}
uint32_t TagOf(const Slot& s) { return s[5] | s[6] << 8 | s[7] << 16 | uint32_t(s[8]) << 24; }
bool Faster(const Slot& entry, const Slot& stored) { return SecondsOf(entry) < SecondsOf(stored); }

void StartNode(const std::string& dir) {
  platform::Machine& m = platform::machine();
  m.clock.SetReal();
  m.Reset();
  platform::SetDriveRoot('C', dir);
  m.programPath = "C:\\GLINT.EXE";
  platform::console::Start();
  host::StartMultitasker();
  files::StartSharedFiles();
}

int RunNode(const std::string& dir, int node, int inserts, int startFd) {
  char c;
  (void)!read(startFd, &c, 1);  // every node starts when the pipe closes
  StartNode(dir);
  std::ofstream offered(dir + "/offered." + std::to_string(node));
  std::mt19937 random(uint32_t(node) * 7919 + 1);
  return platform::machine().Run([&] {
    files::RecordFile scores;
    files::InitRecordFile(scores, "TOKMA.HSC", 3);
    files::OpenRecordFile(scores);
    for (int i = 0; i < inserts; ++i) {
      uint8_t list = uint8_t(1 + random() % 3);
      int32_t seconds = int32_t(random() % 4000);
      uint32_t tag = uint32_t(node) * 100000 + uint32_t(i);
      files::InsertRanked(scores, Entry(seconds, tag), list, Faster);
      offered << int(list) << ' ' << seconds << '\n';
    }
    files::CloseRecordFile(scores);
    offered << "done\n";
  });
}

}  // namespace

int main(int argc, char** argv) {
  int nodes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  int inserts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;

  char pattern[] = "/tmp/glint-bench-scores-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::string dir = pattern;
  StartNode(dir);
  files::RecordFile scores;
  platform::machine().Run([&] {
    files::InitRecordFile(scores, "TOKMA.HSC", 3);
    files::OpenRecordFile(scores);
    files::CloseRecordFile(scores);
  });

  int startPipe[2];
  if (pipe(startPipe) != 0) return 1;
  std::vector<pid_t> children;
  for (int node = 0; node < nodes; ++node) {
    pid_t pid = fork();
    if (pid == 0) {
      close(startPipe[1]);
      _exit(RunNode(dir, node, inserts, startPipe[0]));
    }
    children.push_back(pid);
  }
  auto begin = std::chrono::steady_clock::now();
  close(startPipe[0]);
  close(startPipe[1]);
  int failedNodes = 0;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedNodes;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  std::map<int, std::vector<int32_t>> offeredTimes;
  int unfinished = 0;
  for (int node = 0; node < nodes; ++node) {
    std::ifstream in(dir + "/offered." + std::to_string(node));
    std::string word;
    bool done = false;
    while (in >> word) {
      if (word == "done") {
        done = true;
        break;
      }
      int32_t s;
      in >> s;
      offeredTimes[std::stoi(word)].push_back(s);
    }
    if (!done) ++unfinished;
  }

  // Lost: a time among the best ten offered to a list that the list does not hold
  // (or an entry that stands in it twice).
  int lost = 0;
  StartNode(dir);
  platform::machine().Run([&] {
    files::InitRecordFile(scores, "TOKMA.HSC", 3);
    files::OpenRecordFile(scores);
    std::set<uint32_t> tags;
    for (uint8_t list = 1; list <= 3; ++list) {
      std::vector<int32_t> best = offeredTimes[list];
      std::sort(best.begin(), best.end());
      best.resize(std::min<size_t>(best.size(), 10));
      std::multiset<int32_t> missing(best.begin(), best.end());
      for (uint8_t p = 1; p <= 10; ++p) {
        Slot s;
        files::ReadSlot(scores, list, p, s);
        if (s[0] != 0) continue;
        if (!tags.insert(TagOf(s)).second) ++lost;
        auto it = missing.find(SecondsOf(s));
        if (it != missing.end()) missing.erase(it);
      }
      lost += int(missing.size());
    }
    files::CloseRecordFile(scores);
  });
  platform::DosCloseAll();
  std::filesystem::remove_all(dir);

  int total = nodes * inserts;
  std::printf("nodes %d, inserts per node %d, %d inserts in %.2f s\n", nodes, inserts, total,
              seconds);
  std::printf("inserts per second: %.0f\n", total / seconds);
  std::printf("entries lost: %d\n", lost);
  if (failedNodes || unfinished)
    std::printf("nodes that failed: %d, nodes that did not finish: %d\n", failedNodes, unfinished);
  return 0;
}
