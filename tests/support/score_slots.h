// Slots for exercising the ranked record file without the game: byte 0 used, bytes 1-4
// a time in seconds, bytes 5-8 a tag naming the insert (both little-endian), ranked by
// time. Also one node's share of a race of nodes inserting at once, and reading back
// what the nodes offered. Free of GoogleTest, so the bench programs can use it too.
#pragma once
#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "files/record_file.h"
#include "files/shared_file.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/dos/dos.h"

namespace testsupport {

inline files::Slot ScoreSlot(int32_t seconds, uint32_t tag = 0) {
  files::Slot s{};
  for (int i = 0; i < 4; ++i) {
    s[1 + i] = uint8_t(uint32_t(seconds) >> (8 * i));
    s[5 + i] = uint8_t(tag >> (8 * i));
  }
  return s;
}
inline int32_t SecondsOf(const files::Slot& s) {
  return int32_t(s[1] | s[2] << 8 | s[3] << 16 | uint32_t(s[4]) << 24);
}
inline uint32_t TagOf(const files::Slot& s) {
  return s[5] | s[6] << 8 | s[7] << 16 | uint32_t(s[8]) << 24;
}
inline bool Faster(const files::Slot& entry, const files::Slot& stored) {
  return SecondsOf(entry) < SecondsOf(stored);
}

// A node's machine, reset on the clock it has, with dir as drive C: and the program in
// its root.
inline void StartScoreNode(const std::string& dir) {
  platform::Machine& m = platform::machine();
  m.Reset();
  platform::SetDriveRoot('C', dir);
  m.programPath = "C:\\GLINT.EXE";
  platform::console::Start();
  host::StartMultitasker();
  files::StartSharedFiles();
}

// One node of a race, on its own machine: opens the three-list file `name`, inserts
// `inserts` slots with random times below maxSeconds into random lists, and writes
// each to `offered` as "list seconds tag" once it is in, then "done".
inline int RunScoreNode(const char* name, int node, int inserts, uint32_t maxSeconds,
                        std::ostream& offered) {
  std::mt19937 random(uint32_t(node) * 7919 + 1);
  return platform::machine().Run([&] {
    files::RecordFile mine;
    files::InitRecordFile(mine, name, 3);
    files::OpenRecordFile(mine);
    for (int i = 0; i < inserts; ++i) {
      uint8_t list = uint8_t(1 + random() % 3);
      int32_t seconds = int32_t(random() % maxSeconds);
      uint32_t tag = uint32_t(node) * 100000 + uint32_t(i);
      files::InsertRanked(mine, ScoreSlot(seconds, tag), list, Faster);
      offered << int(list) << ' ' << seconds << ' ' << tag << '\n';
    }
    files::CloseRecordFile(mine);
    offered << "done\n";
  });
}

// What the nodes' offered files say, added up.
struct ScoreOffers {
  std::map<int, std::vector<int32_t>> times;  // by list
  std::map<uint32_t, int32_t> secondsOfTag;
};
// Reads one node's offered file into offers; returns how many slots it offered and
// sets done when the node got to its end.
inline int ReadScoreOffers(const std::string& path, ScoreOffers& offers, bool& done) {
  std::ifstream in(path);
  std::string word;
  int count = 0;
  done = false;
  while (in >> word) {
    if (word == "done") {
      done = true;
      break;
    }
    int32_t seconds;
    uint32_t tag;
    in >> seconds >> tag;
    offers.times[std::stoi(word)].push_back(seconds);
    offers.secondsOfTag[tag] = seconds;
    ++count;
  }
  return count;
}

}  // namespace testsupport
