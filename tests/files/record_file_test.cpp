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

// TOKMA.HSC as a new file has it: the header, the user header, 30 empty slots.
Bytes NewScoreFile() {
  Bytes b(3981, 0);
  const uint8_t header[12] = {10, 0, 128, 0, 141, 0, 0, 0, 1, 0, 0, 0};
  std::copy(std::begin(header), std::end(header), b.begin());
  for (int slot = 0; slot < 30; ++slot) b[141 + slot * 128] = 255;
  return b;
}

class RecordFileTest : public filestest::FilesTest {
 protected:
  void OpenScores() {
    files::InitRecordFile(scores, "TOKMA.HSC", 3);
    files::OpenRecordFile(scores);
  }
  // The names in the drive's root.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      names.insert(e.path().filename().string());
    return names;
  }
  // The times stored in a list, in order, up to the first empty slot.
  void NodesInsertAtOnce();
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
  Bytes expected = NewScoreFile();
  EXPECT_EQ(HostBytes("TOKMA.HSC"), expected);
  EXPECT_EQ(Names(), std::set<std::string>{"TOKMA.HSC"});
  EXPECT_TRUE(Times(1).empty());
  files::CloseRecordFile(scores);
  EXPECT_EQ(HostBytes("TOKMA.HSC"), expected);
}

// A creation stopped after each of its DOS calls (a kill, a power cut) leaves no
// TOKMA.HSC or a whole one, never a file the next run takes for a real one: the next
// run opens or creates a whole file and its insert goes in.
TEST_F(RecordFileTest, CreationStoppedAfterAnyStepLeavesNoFileOrAWholeOne) {
  size_t calls = 0;
  {
    filestest::DosSpy counter;
    counter.Install();
    OpenScores();
    calls = counter.calls.size();
  }
  files::CloseRecordFile(scores);
  std::filesystem::remove(HostPath("TOKMA.HSC"));
  for (size_t stopAfter = 1; stopAfter <= calls; ++stopAfter) {
    std::string name = "stopped after call " + std::to_string(stopAfter) + " of " +
                       std::to_string(calls);
    filestest::DosSpy spy;
    spy.answer = [&](platform::Regs& r) {
      if (spy.calls.size() <= stopAfter) return false;
      (void)r;
      m.Terminate(1);  // the run ends before this call: the ones before it all happened
    };
    spy.Install();
    EXPECT_EQ(m.Run([&] { OpenScores(); }), stopAfter < calls ? 1 : 0) << name;
    platform::DosCloseAll();
    Bytes left = HostBytes("TOKMA.HSC");
    EXPECT_TRUE(!std::filesystem::exists(HostPath("TOKMA.HSC")) || left == NewScoreFile())
        << name << ": " << left.size() << " bytes";
    spy.answer = nullptr;
    int code = m.Run([&] {
      OpenScores();
      files::InsertRanked(scores, Entry(42), 1, Faster);
      files::CloseRecordFile(scores);
    });
    EXPECT_EQ(code, 0) << name << "\n" << Screen();
    OpenScores();
    EXPECT_EQ(Times(1), std::vector<int32_t>{42}) << name;
    files::CloseRecordFile(scores);
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e);
  }
}

// A full disk or a failing commit while creating: the run ends with "Error creating"
// (after the WRITE line) and leaves nothing behind; once the disk takes the bytes, the
// next run creates the file.
TEST_F(RecordFileTest, CreationTheDiskRefusesLeavesNothingBehind) {
  struct Case {
    const char* name;
    uint8_t function;
    bool shortWrite;  // else the call fails with error 29
    const char* line;
  } cases[] = {
      {"a full disk", 0x40, true, "WRITE Error 101 on file C:\\TOKMA.$"},
      {"a commit that fails", 0x68, false, "WRITE Error 29 on file C:\\TOKMA.$"},
  };
  for (const Case& c : cases) {
    filestest::DosSpy spy;
    spy.answer = [&](platform::Regs& r) {
      if (r.ah() != c.function) return false;
      r.carry = !c.shortWrite;
      r.ax = c.shortWrite ? 0 : 29;
      return true;
    };
    spy.Install();
    platform::console::ClrScr();
    EXPECT_EQ(m.Run([&] { OpenScores(); }), 0) << c.name;
    std::string screen = Screen();
    EXPECT_EQ(screen.find(c.line), 0u) << c.name << "\n" << screen;
    EXPECT_NE(screen.find("\nError creating C:\\TOKMA.HSC\n"), std::string::npos) << screen;
    platform::DosCloseAll();
    EXPECT_TRUE(Names().empty()) << c.name;
    spy.answer = nullptr;
    EXPECT_EQ(m.Run([&] { OpenScores(); }), 0) << c.name;
    EXPECT_EQ(HostBytes("TOKMA.HSC"), NewScoreFile()) << c.name;
    files::CloseRecordFile(scores);
    std::filesystem::remove(HostPath("TOKMA.HSC"));
  }
}

// Another node creates the file while this one is building its own: the other node's
// file stands, with its entry; this node's is taken away and it uses the other's.
TEST_F(RecordFileTest, CreatorThatComesSecondUsesTheFirstOnesFile) {
  Bytes theirs = NewScoreFile();
  Slot entry = Entry(7);
  std::copy(entry.begin(), entry.end(), theirs.begin() + 141);
  filestest::DosSpy spy;
  spy.answer = [&](platform::Regs& r) {
    if (r.ah() == 0x56 && !std::filesystem::exists(HostPath("TOKMA.HSC")))
      PutHostBytes("TOKMA.HSC", theirs);
    return false;
  };
  spy.Install();
  EXPECT_EQ(m.Run([&] { OpenScores(); }), 0) << Screen();
  EXPECT_EQ(Times(1), std::vector<int32_t>{7});
  EXPECT_EQ(Names(), std::set<std::string>{"TOKMA.HSC"});
  EXPECT_EQ(HostBytes("TOKMA.HSC"), theirs);
}

// A file shorter than the header holds nothing: it is replaced by a new file, and the
// sysop is told. One of our own cut short keeps its whole slots, the rest made empty,
// the sysop is told, and the caller's win goes in.
TEST_F(RecordFileTest, ShortFileIsReplacedOrMadeWholeAndTheWinGoesIn) {
  struct Case {
    const char* name;
    size_t size;  // of a file of ours holding an entry in each of slots 1 to 7 of list 1
    std::vector<int32_t> kept;
    const char* line;
  } cases[] = {
      {"empty", 0, {}, "Only 0 bytes, less than a header (an unfinished creation); "
                       "replaced by a new file: C:\\TOKMA.HSC"},
      {"eleven bytes", 11, {}, "Only 11 bytes, less than a header (an unfinished creation); "
                               "replaced by a new file: C:\\TOKMA.HSC"},
      {"the header only", 12, {}, "Cut short at 12 of 3981 bytes; made whole, 0 entries kept, "
                                  "30 missing slots empty: C:\\TOKMA.HSC"},
      {"in the user header", 100, {}, "Cut short at 100 of 3981 bytes; made whole, "
                                      "0 entries kept, 30 missing slots empty: C:\\TOKMA.HSC"},
      {"at 1000 bytes", 1000, {10, 20, 30, 40, 50, 60},
       "Cut short at 1000 of 3981 bytes; made whole, 6 entries kept, 24 missing slots empty: "
       "C:\\TOKMA.HSC"},
      {"a byte short", 3980, {10, 20, 30, 40, 50, 60, 70},
       "Cut short at 3980 of 3981 bytes; made whole, 7 entries kept, 1 missing slot empty: "
       "C:\\TOKMA.HSC"},
  };
  Bytes whole = NewScoreFile();
  for (int32_t p = 1; p <= 7; ++p) {
    Slot e = Entry(p * 10);
    std::copy(e.begin(), e.end(), whole.begin() + 141 + (p - 1) * 128);
  }
  for (const Case& c : cases) {
    PutHostBytes("TOKMA.HSC", Bytes(whole.begin(), whole.begin() + long(c.size)));
    filestest::TakenLines::Start();
    int code = m.Run([&] {
      OpenScores();
      files::InsertRanked(scores, Entry(35), 1, Faster);
    });
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(filestest::TakenLines::All(),
              (std::vector<filestest::TakenLines::Line>{{files::LineKind::kForSysop, c.line}}))
        << c.name;
    std::vector<int32_t> expected = c.kept;
    expected.insert(std::upper_bound(expected.begin(), expected.end(), 35), 35);
    EXPECT_EQ(Times(1), expected) << c.name;
    files::CloseRecordFile(scores);
    Bytes now = HostBytes("TOKMA.HSC");
    ASSERT_EQ(now.size(), 3981u) << c.name;
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + 141, whole.begin())) << c.name;
    EXPECT_TRUE(std::equal(now.begin() + 141 + 1280, now.end(), whole.begin() + 141 + 1280))
        << c.name;
    EXPECT_EQ(Names(), std::set<std::string>{"TOKMA.HSC"}) << c.name;
  }
}

// Another node took the empty leftover away and created the file after this node had
// opened the leftover: this node finds that out under the lock, leaves the new file
// alone and uses it.
TEST_F(RecordFileTest, LeftoverAnotherNodeReplacedMeanwhileIsLeftToIt) {
  PutHostBytes("TOKMA.HSC", {});
  Bytes theirs = NewScoreFile();
  Slot entry = Entry(9);
  std::copy(entry.begin(), entry.end(), theirs.begin() + 141 + 10 * 128);
  filestest::TakenLines::Start();
  filestest::DosSpy spy;
  bool replaced = false;
  spy.answer = [&](platform::Regs& r) {
    if (r.ah() == 0x5C && !replaced) {  // opened, not yet locked: the other node acts
      replaced = true;
      std::filesystem::remove(HostPath("TOKMA.HSC"));
      PutHostBytes("TOKMA.HSC", theirs);
    }
    return false;
  };
  spy.Install();
  EXPECT_EQ(m.Run([&] { OpenScores(); }), 0) << Screen();
  EXPECT_TRUE(replaced);
  EXPECT_EQ(Times(2), std::vector<int32_t>{9});
  EXPECT_EQ(HostBytes("TOKMA.HSC"), theirs);
  EXPECT_TRUE(filestest::TakenLines::All().empty());
}

// Each insert that writes is committed before the lock is let go; one that writes
// nothing commits nothing.
TEST_F(RecordFileTest, EveryInsertIsCommittedBeforeTheLockGoes) {
  OpenScores();
  for (uint8_t p = 1; p <= 10; ++p) files::WriteSlot(scores, 1, p, Entry(p * 10));
  struct Case {
    const char* name;
    int32_t seconds;
    size_t commits;
  } cases[] = {{"a place", 15, 1}, {"no place", 500, 0}};
  for (const Case& c : cases) {
    filestest::DosSpy spy;
    spy.Install();
    files::InsertRanked(scores, Entry(c.seconds), 1, Faster);
    std::string order;
    for (const auto& call : spy.calls) {
      if (call.ah == 0x40) order += "W";
      if (call.ah == 0x68) order += "C";
      if (call.ah == 0x5C) order += call.al == 0 ? "L" : "U";
    }
    EXPECT_EQ(spy.Of(0x68).size(), c.commits) << c.name;
    EXPECT_EQ(order, c.commits ? "LWCU" : "LU") << c.name;
  }
}

// This machine hands out an old copy of the list under a valid lock (a network file
// system's cache): the read past the cache shows it, and the newer list is not written
// over; the sysop is told.
TEST_F(RecordFileTest, StaleCopyOfAListIsNeverWrittenBack) {
  OpenScores();
  for (uint8_t p = 1; p <= 3; ++p) files::WriteSlot(scores, 2, p, Entry(p * 10));
  Bytes newer = HostBytes("TOKMA.HSC");
  Bytes old(1280, 0);  // the list as this machine last saw it: one entry
  Slot one = Entry(20);
  std::copy(one.begin(), one.end(), old.begin());
  for (int p = 1; p < 10; ++p) old[size_t(p) * 128] = 255;
  filestest::DosSpy spy;
  bool reset = false;
  spy.answer = [&](platform::Regs& r) {
    if (r.ah() == 0x0D) reset = true;
    if (r.ah() != 0x3F || reset || r.cx != 1280) return false;
    testsupport::PutBytes(platform::FarPtr{r.ds, r.dx}.Linear(),
                          std::string(old.begin(), old.end()));
    r.ax = r.cx;
    r.carry = false;
    return true;
  };
  spy.Install();
  filestest::TakenLines::Start();
  EXPECT_EQ(files::InsertRanked(scores, Entry(15), 2, Faster), 0);
  EXPECT_TRUE(scores.lastInsertStale);
  EXPECT_EQ(HostBytes("TOKMA.HSC"), newer);
  EXPECT_EQ(filestest::TakenLines::All(),
            (std::vector<filestest::TakenLines::Line>{
                {files::LineKind::kForSysop,
                 "A stale copy of list 2 was read (another node had changed it); "
                 "nothing written: C:\\TOKMA.HSC"}}));
  spy.answer = nullptr;
  EXPECT_EQ(files::InsertRanked(scores, Entry(15), 2, Faster), 2);
  EXPECT_FALSE(scores.lastInsertStale);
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

// Something that is no file in TOKMA.HSC's place is refused and left alone, and no file
// being created is left beside it.
TEST_F(RecordFileTest, WhatIsNoFileInItsPlaceIsLeftAlone) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* line;
  } cases[] = {
      {"a directory", [&] { std::filesystem::create_directory(HostPath("TOKMA.HSC")); },
       "Error creating C:\\TOKMA.HSC\n"},
      {"a device", [&] { std::filesystem::create_symlink("/dev/null", HostPath("TOKMA.HSC")); },
       "Error opening C:\\TOKMA.HSC\n"},
  };
  for (const Case& c : cases) {
    c.make();
    platform::console::ClrScr();
    EXPECT_EQ(m.Run([&] { OpenScores(); }), 0) << c.name;
    EXPECT_NE(Screen().find(c.line), std::string::npos) << c.name << "\n" << Screen();
    EXPECT_EQ(Names(), std::set<std::string>{"TOKMA.HSC"}) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(HostPath("TOKMA.HSC")) ||
                std::filesystem::is_symlink(HostPath("TOKMA.HSC")))
        << c.name;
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
                     "Error locking C:\\TOKMA.HSC" + host);
  RegionCall(1, other, 0, 12);
}

// Several nodes insert at the same moment, on a file that is there, on none (they all
// create it at once) and on an unfinished creation's leftover: every list ends up
// holding exactly the ten best times offered to it, each entry once, in one whole file.
TEST_F(RecordFileTest, NodesInsertingAtOnceLoseNothing) {
  for (const char* start : {"a whole file", "no file", "an empty leftover"}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    if (start == std::string("a whole file")) {
      OpenScores();
      files::CloseRecordFile(scores);
    }
    if (start == std::string("an empty leftover")) PutHostBytes("TOKMA.HSC", {});
    SCOPED_TRACE(start);
    NodesInsertAtOnce();
    EXPECT_EQ(HostBytes("TOKMA.HSC").size(), 3981u);
    std::set<std::string> names = Names();
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.rfind("TOKMA.", 0) == 0; }),
              1)
        << "a file being created was left";
  }
}

void RecordFileTest::NodesInsertAtOnce() {
  constexpr int kNodes = 8;
  constexpr int kInserts = 50;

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
  files::CloseRecordFile(scores);
}

}  // namespace
