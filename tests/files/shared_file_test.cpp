/*
 * Checks the shared-file unit against a file on a temporary drive: the bytes it lays out, the
 * nesting of its header lock, and its conduct when DOS refuses a call. Tests set up the fixture's
 * one file through Create or AssignShared, then drive it with the lock, read and write calls.
 * Another node is played by a second DOS handle that holds a region, or by a spy on interrupt 21h
 * that answers with an error. Calls that may end the program run inside m.Run, which gives back
 * the exit code.
 */
#include "files/shared_file.h"

#include <gtest/gtest.h>

#include "files/files_fixture.h"

namespace {

using filestest::Bytes;
using filestest::DosSpy;
using filestest::Refuse;

class SharedFileTest : public filestest::FilesTest {
 protected:
  // A file of 128-byte records behind a 129-byte user header, as the record files use.
  void Create(int32_t records, const char* name = "SHARED.DAT") {
    // Before CreateShared, dataStart holds only the length of the user header. Creating adds the
    // 12 bytes of the file's own header, so 129 becomes 141, the value stored in the file and
    // found again on opening.
    files::AssignShared(file, std::string("C:\\") + name);
    file.recordSize = 128;
    file.dataStart = 129;
    ASSERT_TRUE(files::CreateShared(file, records));
  }
  files::SharedFile file;
};

// SetUp has already started shared files, so the flag is cleared first; otherwise the test would
// pass even if the start left it alone.
TEST_F(SharedFileTest, StartTurnsLockingOnWithoutTheHostsConfiguration) {
  files::lockingEnabled = false;
  files::StartSharedFiles();
  EXPECT_TRUE(files::lockingEnabled);
  EXPECT_EQ(files::dosVersion.major, 6);
  EXPECT_EQ(files::dosVersion.minor, 22);
}

TEST_F(SharedFileTest, CreateLaysOutHeaderUserHeaderAndFreeChain) {
  Create(3);
  files::CloseShared(file);
  // 12 + 129 + 3 * 128 = 525 bytes. The records start at 141, 269 and 397.
  Bytes expected(12 + 129 + 3 * 128, 0);
  filestest::Put16(expected, 0, 10);
  filestest::Put16(expected, 2, 128);
  filestest::Put32(expected, 4, 141);
  filestest::Put32(expected, 8, 1);
  for (uint32_t k = 1; k <= 3; ++k) {
    size_t at = 141 + (k - 1) * 128;
    // A free record has 255 in byte 0 and the number of the next free one in bytes 2 to 5. Record
    // numbers start at 1, which leaves 0 to end the chain: 1 -> 2 -> 3 -> 0.
    expected[at] = 255;
    filestest::Put32(expected, at + 2, k < 3 ? k + 1 : 0);
  }
  EXPECT_EQ(HostBytes("SHARED.DAT"), expected);
}

TEST_F(SharedFileTest, MoreFreeRecordsChainToTheOldFreeHead) {
  Create(2);
  files::AddFreeRecords(file, 3);
  EXPECT_EQ(files::RecordCount(file), 5);
  files::SharedFileHeader header;
  files::ReadHeader(file, header);
  EXPECT_EQ(header.freeHead, 3);
  // Two records give the chain 1 -> 2 -> 0. The three added ones go in front of it, 3 -> 4 -> 5 ->
  // 1, so the head moves to 3 and records 1 and 2 keep their links.
  const int32_t expectedLinks[] = {2, 0, 4, 5, 1};
  for (int32_t n = 1; n <= 5; ++n) {
    uint8_t rec[128];
    files::ReadRecord(file, n, rec);
    // The top byte is widened to unsigned before the shift, as a value of 128 or more would not
    // fit a signed int there.
    int32_t link = int32_t(rec[2] | rec[3] << 8 | rec[4] << 16 | uint32_t(rec[5]) << 24);
    EXPECT_EQ(rec[0], 255) << "record " << n;
    EXPECT_EQ(link, expectedLinks[n - 1]) << "record " << n;
  }
}

TEST_F(SharedFileTest, NegativeInitialCountGivesSixteenRecords) {
  Create(-1);
  EXPECT_EQ(files::RecordCount(file), 16);
}

TEST_F(SharedFileTest, ReopenedFileTakesRecordSizeAndDataStartFromItsHeader) {
  Create(2);
  files::CloseShared(file);
  files::AssignShared(file, "C:\\shared.dat");  // DOS names ignore case
  ASSERT_TRUE(files::OpenShared(file));
  EXPECT_EQ(file.recordSize, 128);
  EXPECT_EQ(file.dataStart, 141);
  // Record 3 is one past the two in the file: its offset is pure arithmetic, 141 + 2 * 128 = 397,
  // with no check against the file's end.
  EXPECT_EQ(files::RecordOffset(file, 3), 141 + 256);
  EXPECT_EQ(file.lockCount, 0);
}

TEST_F(SharedFileTest, OpeningAMissingFileFails) {
  files::AssignShared(file, "C:\\NONE.DAT");
  EXPECT_FALSE(files::OpenShared(file));
  EXPECT_FALSE(file.open);
}

// A path is kept whole; one longer than DOS takes is neither created nor opened, where
// a cut one would make or find a file of another name.
TEST_F(SharedFileTest, PathLongerThanDosTakesIsKeptWholeAndNotCut) {
  // The path is 3 + 253 = 256 characters long. Cut to 255 it would name a file of 252 letters,
  // which is the one put on the drive below.
  std::string path = "C:\\" + std::string(253, 'S');
  files::AssignShared(file, path);
  EXPECT_EQ(file.file.path, path);
  file.recordSize = 128;
  file.dataStart = 129;
  EXPECT_FALSE(files::CreateShared(file, 1));
  PutHostBytes(std::string(252, 'S'), Bytes(141, 0));
  EXPECT_FALSE(files::OpenShared(file));
  EXPECT_FALSE(file.open);
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.exists() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}

TEST_F(SharedFileTest, WithLockingOffLocksNeedNoDosCallAndNoDosVersion) {
  // The low byte is the major version and the high byte the minor one: 0x0A02 is 2 and 10.
  m.dosVersion = 0x0A02;  // DOS 2.10
  files::StartSharedFiles();
  // This has to follow StartSharedFiles, which turns locking on again. With locking left on, the
  // same kind of old DOS ends the program at the first lock.
  files::lockingEnabled = false;
  Create(2);
  DosSpy spy;
  spy.Install();
  EXPECT_TRUE(files::LockShared(file));
  uint8_t out[128] = {0, 'x'}, in[128] = {};
  files::WriteRecord(file, 2, out);
  files::ReadRecord(file, 2, in);
  files::UnlockShared(file);
  EXPECT_EQ(in[1], 'x');
  EXPECT_TRUE(spy.Of(0x5C).empty());
}

TEST_F(SharedFileTest, NestedLockHoldsTheHeaderUntilTheOutermostUnlock) {
  Create(1);
  // Region locks conflict between handles, so a second handle in the same process is enough to
  // stand for another node.
  uint16_t other = OtherNodeOpens("C:\\SHARED.DAT");
  ASSERT_TRUE(files::LockShared(file));
  ASSERT_TRUE(files::LockShared(file));
  EXPECT_EQ(file.lockCount, 2);
  EXPECT_FALSE(HeaderFreeFor(other));
  // The first unlock only takes the count from 2 to 1. The region must stay locked, since the
  // outer caller still relies on it.
  files::UnlockShared(file);
  EXPECT_FALSE(HeaderFreeFor(other));
  files::UnlockShared(file);
  EXPECT_TRUE(HeaderFreeFor(other));
  files::UnlockShared(file);  // one too many: nothing happens
  EXPECT_EQ(file.lockCount, 0);
}

TEST_F(SharedFileTest, CloseReleasesADeepLockWithOneUnlock) {
  Create(1);
  uint16_t other = OtherNodeOpens("C:\\SHARED.DAT");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(files::LockShared(file));
  // Installed after the three locks, so the list holds only what CloseShared does: one call with
  // AL = 1, an unlock, whatever the depth.
  DosSpy spy;
  spy.Install();
  files::CloseShared(file);
  // This copy is taken before HeaderFreeFor, whose own lock and unlock calls pass through the spy
  // as well.
  auto regionCalls = spy.Of(0x5C);
  ASSERT_EQ(regionCalls.size(), 1u);
  EXPECT_EQ(regionCalls[0].al, 1);
  EXPECT_FALSE(file.open);
  EXPECT_TRUE(HeaderFreeFor(other));
}

TEST_F(SharedFileTest, LockHeldByAnotherNodeIsTried46Times9TicksApartThenReported) {
  Create(1);
  uint16_t other = OtherNodeOpens("C:\\SHARED.DAT");
  ASSERT_EQ(RegionCall(0, other, 0, 12), 0);
  DosSpy spy;
  spy.Install();
  EXPECT_FALSE(files::LockShared(file));
  // A failed lock leaves the count at 0, so the caller has nothing to undo and must not go on as
  // if it held the header.
  EXPECT_EQ(file.lockCount, 0);
  auto attempts = spy.Of(0x5C);
  ASSERT_EQ(attempts.size(), 46u);
  // 46 attempts have 45 gaps, at least 405 ticks in all. A gap may measure 10 because the wait can
  // begin just as a tick passes.
  for (size_t i = 1; i < attempts.size(); ++i) {
    uint32_t gap = attempts[i].tick - attempts[i - 1].tick;
    EXPECT_GE(gap, 9u) << "attempt " << i + 1;
    EXPECT_LE(gap, 10u) << "attempt " << i + 1;
  }
  EXPECT_NE(Screen().find("LOCK Error 33 on file C:\\SHARED.DAT\n"), std::string::npos) << Screen();
  // The program goes on: once the other node lets go, the lock is there.
  RegionCall(1, other, 0, 12);
  EXPECT_TRUE(files::LockShared(file));
}

TEST_F(SharedFileTest, ShareFailuresEndTheProgramAtTheFirstAttempt) {
  struct Case {
    uint16_t code;
    const char* line;
  } cases[] = {
      {1, "Share not detected.  Load SHARE.EXE or equivalent."},
      {6, "Invalid file handle"},
      {36, "SHARE buffer overflow"},
  };
  for (const Case& c : cases) {
    Create(1);
    // The screen is cleared for each case, because the comparison below starts at its first
    // character and would otherwise meet the line of the case before.
    platform::console::Start();
    platform::console::ClrScr();
    DosSpy spy;
    spy.Install();
    spy.answer = Refuse(0x5C, c.code);
    int code = m.Run([&] { files::LockShared(file); });
    EXPECT_EQ(code, 2) << "code " << c.code;
    EXPECT_EQ(spy.Of(0x5C).size(), 1u) << "code " << c.code;
    // The 2 counts the line feeds before and after the message.
    EXPECT_EQ(Screen().substr(0, 2 + std::string(c.line).size()), "\n" + std::string(c.line) + "\n")
        << "code " << c.code << "\n"
        << Screen();
    spy.answer = nullptr;
    files::CloseShared(file);
  }
}

TEST_F(SharedFileTest, LockingOnOldDosEndsTheProgram) {
  Create(1);
  // Low byte 3, high byte 0x14 = 20. The start is repeated afterwards because SetUp ran it under
  // the default version. It returns normally even so; the program ends only at the first lock.
  m.dosVersion = 0x1403;  // DOS 3.20
  files::StartSharedFiles();
  int code = m.Run([&] { files::LockShared(file); });
  EXPECT_EQ(code, 2);
  EXPECT_NE(Screen().find("DOS 3.3 or higher is required for running multinode systems.\n"),
            std::string::npos)
      << Screen();
}

TEST_F(SharedFileTest, ReadRefusedWithAccessDeniedEndsAfter121Attempts) {
  Create(1);
  DosSpy spy;
  spy.Install();
  spy.answer = Refuse(0x3F, 5);
  uint8_t rec[128];
  int code = m.Run([&] { files::ReadRecord(file, 1, rec); });
  EXPECT_EQ(code, 2);
  auto reads = spy.Of(0x3F);
  EXPECT_EQ(reads.size(), 121u);
  // The first attempt comes at once and 120 more follow, each after a wait of 9 ticks or more, so
  // at least 1080 ticks lie between first and last.
  EXPECT_GE(reads.back().tick - reads.front().tick, 120u * 9);
  EXPECT_NE(Screen().find("READ Error 5 on file C:\\SHARED.DAT\n"), std::string::npos) << Screen();
}

TEST_F(SharedFileTest, WriteRefusedForAWhileGoesThroughOnceFree) {
  Create(1);
  DosSpy spy;
  spy.Install();
  int refusals = 3;
  spy.answer = [&](platform::Regs& r) {
    // Once the refusals are used up the spy declines and the call reaches DOS. It notes a call
    // before asking for an answer, so three refusals and the write that succeeds make four.
    if (r.ah() != 0x40 || refusals == 0) return false;
    --refusals;
    r.carry = true;
    r.ax = 33;
    return true;
  };
  uint8_t out[128] = {0, 'w'};
  int code = m.Run([&] { files::WriteRecord(file, 1, out); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(spy.Of(0x40).size(), 4u);
  EXPECT_EQ(HostBytes("SHARED.DAT")[141 + 1], 'w');
}

TEST_F(SharedFileTest, ReadPastTheEndRefreshesTheSizeOnceThenReportsError100) {
  Create(1);
  DosSpy spy;
  spy.Install();
  uint8_t rec[128];
  // The file is 12 + 129 + 128 = 269 bytes long and record 2 would start at 269, so the read
  // begins exactly at the end. Unlike a refused read it is tried only once more, after the size
  // has been looked up through another handle.
  int code = m.Run([&] { files::ReadRecord(file, 2, rec); });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(spy.Of(0x3D).size(), 1u);  // the second handle that looks for a larger size
  EXPECT_EQ(spy.Of(0x3F).size(), 2u);
  EXPECT_NE(Screen().find("READ Error 100 on file C:\\SHARED.DAT\n"), std::string::npos)
      << Screen();
}

TEST_F(SharedFileTest, HeaderWithoutRecordSizeOrInsideItselfIsNotOpened) {
  struct Case {
    const char* name;
    uint16_t recordSize;
    int32_t dataStart;
  } cases[] = {{"record size 0", 0, 141}, {"data start 11", 128, 11}};
  for (const Case& c : cases) {
    Create(1);
    files::CloseShared(file);
    Bytes bytes = HostBytes("SHARED.DAT");
    filestest::Put16(bytes, 2, c.recordSize);
    filestest::Put32(bytes, 4, uint32_t(c.dataStart));
    PutHostBytes("SHARED.DAT", bytes);
    files::AssignShared(file, "C:\\SHARED.DAT");
    EXPECT_FALSE(files::OpenShared(file)) << c.name;
    EXPECT_FALSE(file.open) << c.name;
    // A refused file must keep its bytes, as it may belong to some other program.
    EXPECT_EQ(HostBytes("SHARED.DAT"), bytes) << c.name;
  }
}

}  // namespace
