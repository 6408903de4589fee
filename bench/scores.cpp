// Several nodes inserting high scores into one file at the same moment, each a process
// with its own machine on the real clock, as on a multinode BBS. Prints the inserts per
// second of the whole run and the number of entries lost (must be 0): once as the door
// inserts (each insert that takes a place committed to the disk before the lock is let
// go), once with the commit answered without touching the disk. Most random times soon
// take no place (nothing written, nothing committed), so one node inserting times that
// each take the first place shows what the commit costs a written insert.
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
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/dos/dos.h"
#include "../tests/support/score_slots.h"

namespace {

using files::Slot;
using testsupport::SecondsOf;
using testsupport::TagOf;

void StartNode(const std::string& dir) {
  platform::machine().clock.SetReal();
  testsupport::StartScoreNode(dir);
}

// Without commits: DOS's commit (AH=68h) answers done and nothing goes to the disk.
class NoCommits {
 public:
  explicit NoCommits(bool on) {
    if (!on) return;
    platform::Machine& m = platform::machine();
    hook_ = m.HookVector(
        0x21,
        [this, &m](platform::Regs& r) {
          if (r.ah() == 0x68) {
            r.carry = false;
            return;
          }
          m.Call(dos_, r);
        },
        &dos_);
  }

 private:
  platform::FarPtr dos_;
  platform::Registration hook_;
};

int RunNode(const std::string& dir, int node, int inserts, int startFd, bool commits) {
  char c;
  (void)!read(startFd, &c, 1);  // every node starts when the pipe closes
  StartNode(dir);
  NoCommits noCommits(!commits);
  std::ofstream offered(dir + "/offered." + std::to_string(node));
  return testsupport::RunScoreNode("TOKMA.HSC", node, inserts, 4000, offered);
}

// One node inserting times that each take the first place: every insert is written.
void WrittenInserts(int inserts, bool commits) {
  char pattern[] = "/tmp/glint-bench-scores-XXXXXX";
  if (!mkdtemp(pattern)) return;
  std::string dir = pattern;
  StartNode(dir);
  double seconds = 0;
  platform::machine().Run([&] {
    files::RecordFile scores;
    files::InitRecordFile(scores, "TOKMA.HSC", 3);
    files::OpenRecordFile(scores);
    NoCommits noCommits(!commits);
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < inserts; ++i)
      files::InsertRanked(scores, testsupport::ScoreSlot(inserts - i, uint32_t(i)), 1,
                          testsupport::Faster);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    files::CloseRecordFile(scores);
  });
  platform::DosCloseAll();
  std::filesystem::remove_all(dir);
  std::printf("%s: 1 node, %d inserts that each take the first place, in %.2f s\n",
              commits ? "each insert committed (as the door runs)" : "no commit", inserts,
              seconds);
  std::printf("  inserts per second: %.0f (%.1f us each)\n", inserts / seconds,
              seconds * 1e6 / inserts);
}

// One race of the nodes on a new file; prints its figures.
int Race(int nodes, int inserts, bool commits) {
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
      _exit(RunNode(dir, node, inserts, startPipe[0], commits));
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

  testsupport::ScoreOffers offers;
  int unfinished = 0;
  for (int node = 0; node < nodes; ++node) {
    bool done = false;
    testsupport::ReadScoreOffers(dir + "/offered." + std::to_string(node), offers, done);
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
      std::vector<int32_t> best = offers.times[list];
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
  std::printf("%s: nodes %d, inserts per node %d, %d inserts in %.2f s\n",
              commits ? "each insert committed (as the door runs)" : "no commit", nodes, inserts,
              total, seconds);
  std::printf("  inserts per second: %.0f\n", total / seconds);
  std::printf("  entries lost: %d\n", lost);
  if (failedNodes || unfinished)
    std::printf("  nodes that failed: %d, nodes that did not finish: %d\n", failedNodes,
                unfinished);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int nodes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  int inserts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
  Race(nodes, inserts, false);
  Race(nodes, inserts, true);
  WrittenInserts(inserts, false);
  WrittenInserts(inserts, true);
  return 0;
}
