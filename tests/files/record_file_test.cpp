#include "files/record_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "files/files_fixture.h"
#include "support/score_slots.h"

namespace {

using files::Slot;
using filestest::Bytes;

using testsupport::Faster;
using testsupport::SecondsOf;
using testsupport::TagOf;
files::Slot Entry(int32_t seconds) { return testsupport::ScoreSlot(seconds); }

class RecordFileTest : public filestest::FilesTest {
 protected:
  void OpenScores() {
    files::InitRecordFile(scores, "TOKMA.HSC", 3);
    files::OpenRecordFile(scores);
  }
  // The times stored in a list, in order, up to the first empty slot.
  std::vector<int32_t> Times(uint8_t list) {
    std::vector<int32_t> out;
    for (uint8_t p = 1; p <= 10; ++p) {
      Slot s;
      files::ReadSlot(scores, list, p, s);
      if (s[0] == files::kEmptySlot) break;
      out.push_back(SecondsOf(s));
    }
    return out;
  }
  files::RecordFile scores;
};

TEST_F(RecordFileTest, MissingFileIsCreatedWithEveryListEmpty) {
  OpenScores();
  EXPECT_EQ(scores.path, "C:\\TOKMA.HSC");
  Bytes expected(3981, 0);
  const uint8_t header[12] = {10, 0, 128, 0, 141, 0, 0, 0, 1, 0, 0, 0};
  std::copy(std::begin(header), std::end(header), expected.begin());
  for (int slot = 0; slot < 30; ++slot) expected[141 + slot * 128] = 255;
  EXPECT_EQ(HostBytes("TOKMA.HSC"), expected);
  EXPECT_TRUE(Times(1).empty());
  files::CloseRecordFile(scores);
  EXPECT_EQ(HostBytes("TOKMA.HSC"), expected);
}

TEST_F(RecordFileTest, PathIsTheProgramsDirectoryAndTheName) {
  std::filesystem::create_directory(HostPath("DOORS"));
  m.programPath = "C:\\DOORS\\GLINT.EXE";
  OpenScores();
  EXPECT_EQ(scores.path, "C:\\DOORS\\TOKMA.HSC");
  EXPECT_EQ(HostBytes("DOORS/TOKMA.HSC").size(), 3981u);
}

// Makes directories below the drive whose DOS path, from "C:\" to the last "\", is
// exactly length characters long (names of up to 8 letters); returns that path.
std::string DeepDirectory(const std::string& drive, size_t length) {
  std::string dos = "C:\\", host = drive;
  for (size_t left = length - dos.size(); left > 0;) {
    size_t name = std::min<size_t>(8, left - 1);
    if (left - (name + 1) == 1) --name;  // leave no room for an empty name
    std::string part = std::string("DEEPNODE").substr(0, name);
    dos += part + "\\";
    host += "/" + part;
    left -= name + 1;
  }
  std::filesystem::create_directories(host);
  return dos;
}

// The plain files on the drive, as host paths below it.
std::set<std::string> FilesOnDrive(const std::string& drive) {
  std::set<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(drive))
    if (e.is_regular_file()) files.insert(e.path().string().substr(drive.size()));
  return files;
}

// A program deep in the directory tree keeps its scores in one file under the whole
// path: what one run inserts, the next run finds. A directory too deep for a DOS path
// to the file is refused before any file is touched.
TEST_F(RecordFileTest, ScoresOutliveTheRunWhereverTheProgramIs) {
  struct Case {
    size_t directory;  // DOS characters of the program's directory
    bool reachable;    // the file's path fits a DOS call
  } cases[] = {{70, true}, {78, true}, {79, true}, {120, true}, {246, true}, {247, false}};
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    std::string programDirectory = DeepDirectory(dir, c.directory);
    ASSERT_EQ(programDirectory.size(), c.directory);
    std::string path = programDirectory + "TOKMA.HSC";
    auto newRun = [&] {
      m.Reset();
      platform::SetDriveRoot('C', dir);
      m.programPath = programDirectory + "GLINT.EXE";
      platform::console::Start();
      host::StartMultitasker();
      files::StartSharedFiles();
    };
    std::vector<int32_t> found;
    newRun();
    int first = m.Run([&] {
      OpenScores();
      files::InsertRanked(scores, Entry(42), 2, Faster);
      files::CloseRecordFile(scores);
    });
    std::string firstScreen = Screen();
    newRun();
    int second = m.Run([&] {
      OpenScores();
      found = Times(2);
      files::CloseRecordFile(scores);
    });
    std::string name = "directory=" + std::to_string(c.directory);
    EXPECT_EQ(first, 0) << name;
    EXPECT_EQ(second, 0) << name;
    EXPECT_EQ(scores.path, path) << name;
    if (c.reachable) {
      EXPECT_EQ(found, std::vector<int32_t>{42}) << name << "\n" << firstScreen << Screen();
      std::string host = platform::HostPathOf(programDirectory).substr(dir.size());
      EXPECT_EQ(FilesOnDrive(dir), std::set<std::string>{host + "/TOKMA.HSC"}) << name;
    } else {
      // The line is longer than the screen is wide: it goes on on the next rows.
      std::string joined = firstScreen;
      std::erase(joined, '\n');
      EXPECT_EQ(joined.find("Error opening " + path), 0u) << name << "\n" << firstScreen;
      EXPECT_TRUE(FilesOnDrive(dir).empty()) << name;
    }
  }
}

TEST_F(RecordFileTest, InsertFindsThePlaceTheOrderingGives) {
  struct Case {
    const char* name;
    std::vector<int32_t> stored;
    int32_t entry;
    uint8_t position;
    std::vector<int32_t> after;
  } cases[] = {
      {"empty list", {}, 77, 1, {77}},
      {"after an equal time", {35, 40, 52}, 40, 3, {35, 40, 40, 52}},
      {"end of a partly filled list", {1, 2, 3, 4}, 9, 5, {1, 2, 3, 4, 9}},
      {"full list drops the tenth",
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
       25,
       3,
       {10, 20, 25, 30, 40, 50, 60, 70, 80, 90}},
      {"equal to the tenth makes no list",
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
       100,
       0,
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
  };
  OpenScores();
  for (const Case& c : cases) {
    for (uint8_t p = 1; p <= 10; ++p) {
      Slot s{};
      s[0] = files::kEmptySlot;
      if (p <= c.stored.size()) s = Entry(c.stored[p - 1]);
      files::WriteSlot(scores, 2, p, s);
    }
    scores.lastInsertPosition = 99;
    EXPECT_EQ(files::InsertRanked(scores, Entry(c.entry), 2, Faster), c.position) << c.name;
    EXPECT_EQ(Times(2), c.after) << c.name;
    EXPECT_EQ(scores.lastInsertPosition, c.position) << c.name;
    if (c.position) {
      EXPECT_EQ(scores.lastInsertList, 2) << c.name;
    }
    EXPECT_TRUE(Times(1).empty() && Times(3).empty()) << c.name;
  }
}

TEST_F(RecordFileTest, TimeThatMakesNoListLeavesTheFileUnchanged) {
  OpenScores();
  for (uint8_t p = 1; p <= 10; ++p) files::WriteSlot(scores, 1, p, Entry(p * 10));
  files::InsertRanked(scores, Entry(5), 3, Faster);  // an earlier insert elsewhere
  Bytes before = HostBytes("TOKMA.HSC");
  EXPECT_EQ(files::InsertRanked(scores, Entry(101), 1, Faster), 0);
  EXPECT_EQ(scores.lastInsertPosition, 0);
  EXPECT_EQ(HostBytes("TOKMA.HSC"), before);
}

TEST_F(RecordFileTest, FileThatCannotBeCreatedEndsTheRun) {
  m.programPath = "C:\\MISSING\\GLINT.EXE";
  int code = m.Run([&] { OpenScores(); });
  EXPECT_EQ(code, 0);
  EXPECT_NE(Screen().find("Error creating C:\\MISSING\\TOKMA.HSC\n"), std::string::npos)
      << Screen();
}

TEST_F(RecordFileTest, ForeignHeaderIsAFileThatCannotBeOpened) {
  struct Case {
    const char* name;
    uint16_t recordSize;
    uint32_t dataStart;
    uint16_t headerTag = 10;
  } cases[] = {
      {"record size 0", 0, 141},
      {"data start inside the header", 128, 4},
      {"other record size", 64, 141},
      {"other user header", 128, 200},
      // Found by fuzzing: our layout under another tag was written to.
      {"other header tag", 128, 141, 42},
  };
  for (const Case& c : cases) {
    OpenScores();
    files::WriteSlot(scores, 1, 1, Entry(42));
    files::CloseRecordFile(scores);
    Bytes bytes = HostBytes("TOKMA.HSC");
    filestest::Put16(bytes, 0, c.headerTag);
    filestest::Put16(bytes, 2, c.recordSize);
    filestest::Put32(bytes, 4, c.dataStart);
    PutHostBytes("TOKMA.HSC", bytes);
    platform::console::ClrScr();
    int code = m.Run([&] {
      OpenScores();
      files::InsertRanked(scores, Entry(1), 1, Faster);
    });
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(Screen().find("Error opening C:\\TOKMA.HSC\n"), 0u) << c.name << "\n" << Screen();
    EXPECT_FALSE(scores.file.open) << c.name;
    EXPECT_EQ(HostBytes("TOKMA.HSC"), bytes) << c.name;
    std::filesystem::remove(HostPath("TOKMA.HSC"));
  }
}

TEST_F(RecordFileTest, LockHeldElsewhereThroughoutEndsTheRun) {
  OpenScores();
  uint16_t other = OtherNodeOpens("C:\\TOKMA.HSC");
  ASSERT_EQ(RegionCall(0, other, 0, 12), 0);
  int code = m.Run([&] { files::InsertRanked(scores, Entry(3), 1, Faster); });
  EXPECT_EQ(code, 0);
  EXPECT_NE(Screen().find("LOCK Error 33 on file C:\\TOKMA.HSC\nError locking C:\\TOKMA.HSC\n"),
            std::string::npos)
      << Screen();
  RegionCall(1, other, 0, 12);
  EXPECT_TRUE(Times(1).empty());
}

// Once the list has been read, another handle locks the bytes of its fifth slot and
// keeps them for good: the rewrite is refused for a minute and the run ends with the
// WRITE message. The list is as it was: not shifted down to the fourth slot and cut
// off there, which would have lost the entry that stood fourth.
TEST_F(RecordFileTest, ListRewriteRefusedHalfwayLeavesTheListAsItWas) {
  OpenScores();
  for (uint8_t p = 1; p <= 9; ++p) files::WriteSlot(scores, 2, p, Entry(p * 10));
  Bytes before = HostBytes("TOKMA.HSC");
  uint16_t other = OtherNodeOpens("C:\\TOKMA.HSC");
  const uint32_t fifth = uint32_t(files::RecordOffset(scores.file, 10 + 5));
  filestest::DosSpy spy;
  spy.answer = [&](platform::Regs& r) {
    if (r.ah() == 0x40 && spy.Of(0x40).size() == 1) RegionCall(0, other, fifth, files::kSlotSize);
    return false;
  };
  spy.Install();
  int code = m.Run([&] { files::InsertRanked(scores, Entry(25), 2, Faster); });
  EXPECT_EQ(code, 2);
  EXPECT_NE(Screen().find("WRITE Error 33 on file C:\\TOKMA.HSC"), std::string::npos) << Screen();
  RegionCall(1, other, fifth, files::kSlotSize);
  EXPECT_EQ(HostBytes("TOKMA.HSC"), before);
}

// With nobody at the screen, the log gets every line of the way out, each DOS path with
// the host path it names: the refused lock as well as the failure it leads to.
TEST_F(RecordFileTest, EveryLineOnTheWayOutReachesTheLog) {
  OpenScores();
  files::CloseRecordFile(scores);
  uint16_t other = OtherNodeOpens("C:\\TOKMA.HSC");
  ASSERT_EQ(RegionCall(0, other, 0, 12), 0);
  testing::internal::CaptureStderr();
  int code = m.Run([&] { OpenScores(); });
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 0);
  std::string host = " (" + HostPath("TOKMA.HSC") + ")\n";
  EXPECT_EQ(log, "LOCK Error 33 on file C:\\TOKMA.HSC" + host +
                     "Error opening C:\\TOKMA.HSC" + host);
  RegionCall(1, other, 0, 12);
}

// Several nodes insert at the same moment: every list ends up holding exactly the ten
// best times offered to it, each entry once.
TEST_F(RecordFileTest, NodesInsertingAtOnceLoseNothing) {
  constexpr int kNodes = 8;
  constexpr int kInserts = 50;
  OpenScores();
  files::CloseRecordFile(scores);

  int startPipe[2];
  ASSERT_EQ(pipe(startPipe), 0);
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(120);  // a stuck node must not hang the suite
      close(startPipe[1]);
      char c;
      (void)!read(startPipe[0], &c, 1);  // everybody starts when the pipe closes
      m.clock.SetVirtual(testsupport::At(1995, 2, 28));
      testsupport::StartScoreNode(dir);
      // Waiting for the lock gives real time to the other nodes.
      platform::FarPtr idle;
      auto yield = m.HookVector(
          0x28,
          [&](platform::Regs& r) {
            usleep(2000);
            m.Call(idle, r);
          },
          &idle);
      std::ofstream offered(HostPath("offered." + std::to_string(node)));
      int code = testsupport::RunScoreNode("TOKMA.HSC", node, kInserts, 400, offered);
      offered.close();
      _exit(code);
    }
    children.push_back(pid);
  }
  close(startPipe[0]);
  close(startPipe[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  testsupport::ScoreOffers offers;
  for (int node = 0; node < kNodes; ++node) {
    bool done = false;
    int count = testsupport::ReadScoreOffers(HostPath("offered." + std::to_string(node)), offers,
                                             done);
    EXPECT_TRUE(done) << "node " << node << " did not finish:\n" << Screen();
    EXPECT_EQ(count, kInserts) << "node " << node;
  }

  OpenScores();
  std::set<uint32_t> seen;
  for (uint8_t list = 1; list <= 3; ++list) {
    std::vector<int32_t> best = offers.times[list];
    std::sort(best.begin(), best.end());
    best.resize(std::min<size_t>(best.size(), 10));
    EXPECT_EQ(Times(list), best) << "list " << int(list);
    for (uint8_t p = 1; p <= best.size(); ++p) {
      Slot s;
      files::ReadSlot(scores, list, p, s);
      EXPECT_TRUE(seen.insert(TagOf(s)).second) << "entry twice: " << TagOf(s);
      EXPECT_EQ(offers.secondsOfTag.at(TagOf(s)), SecondsOf(s)) << "tag " << TagOf(s);
    }
  }
}

}  // namespace
