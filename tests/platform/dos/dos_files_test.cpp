/*
 * Exercises the DOS file calls of interrupt 21h against a real host directory that stands as drive
 * D:. The tests go through the fixture, which places paths and data in machine memory, loads the
 * registers and hands back carry and AX. Results are checked by further DOS calls or by looking at
 * the host files directly. Table-driven tests run their cases in a loop and put the case into the
 * failure text. Two tests fork, because locks and renames must also hold between processes sharing
 * the directory; those children report through their exit codes.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/dos/dos.h"
#include "platform/dos/dos_fixture.h"

using dostest::Answer;
using platform::Regs;

namespace {

class DosFiles : public dostest::DosTest {};

// Walks one handle through its whole life, so each step depends on the position the previous one
// left behind.
TEST_F(DosFiles, CreateWriteSeekReadClose) {
  Answer h = Create("D:\\SCORES.DAT");
  ASSERT_FALSE(h.carry);
  EXPECT_GE(h.ax, platform::kFirstFileHandle);
  Answer w = Write(h.ax, "hello, world");
  EXPECT_FALSE(w.carry);
  EXPECT_EQ(w.ax, 12);
  uint32_t pos = 0;
  // Method 0 counts from the start of the file: offset 7 skips "hello, " and lands on the w, so
  // the read below asks for 100 bytes and gets the 5 that remain.
  EXPECT_FALSE(Seek(h.ax, 0, 7, &pos).carry);
  EXPECT_EQ(pos, 7u);
  std::string text;
  Answer r = Read(h.ax, 100, &text);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(text, "world");
  EXPECT_EQ(Read(h.ax, 100).ax, 0);  // the end of the file
  // Method 2 counts from the end, 12 - 5 = 7, and method 1 from the current position, 7 - 2 = 5.
  // Position 5 is where the empty write then cuts, leaving "hello".
  EXPECT_FALSE(Seek(h.ax, 2, -5, &pos).carry);
  EXPECT_EQ(pos, 7u);
  EXPECT_FALSE(Seek(h.ax, 1, -2, &pos).carry);
  EXPECT_EQ(pos, 5u);
  // A write of no bytes cuts the file at the position.
  EXPECT_FALSE(Write(h.ax, "").carry);
  EXPECT_FALSE(Close(h.ax).carry);
  EXPECT_EQ(FileText("SCORES.DAT"), "hello");
  // Creating again truncates.
  h = Create("D:\\scores.dat");
  ASSERT_FALSE(h.carry);
  Close(h.ax);
  EXPECT_EQ(FileText("SCORES.DAT"), "");
}

TEST_F(DosFiles, PathsMatchCaseInsensitivelyWithBothSeparators) {
  MakeFile("Nodes/Node1/door.sys", "COM1:");
  // The last path passes through X, which does not exist on the host. It must still open, so "."
  // and ".." have to be folded by name before the host is searched.
  struct Case {
    const char* path;
  } cases[] = {{"D:\\NODES\\NODE1\\DOOR.SYS"}, {"d:\\nodes\\node1\\DOOR.sys"},
               {"D:/Nodes/NODE1/Door.Sys"}, {"D:\\NODES\\.\\X\\..\\NODE1\\DOOR.SYS"}};
  for (const Case& c : cases) {
    Answer h = Open(c.path, platform::kOpenRead);
    ASSERT_FALSE(h.carry) << "case=" << c.path;
    std::string text;
    Read(h.ax, 10, &text);
    EXPECT_EQ(text, "COM1:") << "case=" << c.path;
    Close(h.ax);
  }
  // The host path comes back in the spelling the host file really has, not the one the caller
  // typed. That matters on a host whose file names are case-sensitive.
  EXPECT_EQ(platform::HostPathOf("d:\\NODES\\NODE1\\DOOR.SYS"), Host("Nodes/Node1/door.sys"));
}

TEST_F(DosFiles, RelativePathsUseTheCurrentDirectory) {
  MakeFile("BBS/CONFIG.CV2", "cfg");
  Regs r;
  r.ax = 0x0E03;  // select D:
  r.dx = 3;
  // Goes straight to the interrupt because this call's carry and AX are not looked at; the checks
  // below show whether the drive changed.
  m.Int(0x21, r);
  r = {};
  r.ax = 0x3B00;
  PutPath("\\bbs", r);
  EXPECT_FALSE(Call(r).carry);
  // Three relative forms must reach the same file: a bare name, a drive letter without a
  // backslash, which means that drive's current directory, and a climb through "..".
  EXPECT_EQ(platform::HostPathOf("CONFIG.CV2"), Host("BBS/CONFIG.CV2"));
  EXPECT_EQ(platform::HostPathOf("D:CONFIG.CV2"), Host("BBS/CONFIG.CV2"));
  EXPECT_EQ(platform::HostPathOf("..\\BBS\\CONFIG.CV2"), Host("BBS/CONFIG.CV2"));
  r = {};
  r.ax = 0x4700;
  // Drive 0 asks for the current drive. The answer goes to offset 100h, clear of the path PutPath
  // left at offset 0.
  r.dx = 0;
  r.ds = buffer.seg;
  r.si = 0x100;
  EXPECT_FALSE(Call(r).carry);
  // The directory is reported without drive letter or leading backslash, and in upper case
  // although it was set as "\bbs".
  EXPECT_EQ(PeekZ(buffer.Linear() + 0x100), "BBS");
}

TEST_F(DosFiles, BadPathsHandlesAndModesAnswerDosErrors) {
  MakeFile("FILE.TXT", "x");
  MakeFile("SUB/A.TXT", "x");
  // Each call is wrapped in a function so that it runs inside the loop below, not while the table
  // is being built. Mode 40h is read access with deny none, so an error in those rows comes from
  // the path alone. The two mode rows name a file that exists, so there only the mode can be at
  // fault.
  struct Case {
    const char* name;
    std::function<Answer()> call;
    uint16_t error;
  } cases[] = {
      {"missing file", [&] { return Open("D:\\NONE.TXT", 0x40); }, platform::kErrFileNotFound},
      {"missing directory", [&] { return Open("D:\\NODIR\\FILE.TXT", 0x40); },
       platform::kErrPathNotFound},
      {"unmapped drive", [&] { return Open("Q:\\FILE.TXT", 0x40); }, platform::kErrPathNotFound},
      {"above the root", [&] { return Open("D:\\..\\FILE.TXT", 0x40); },
       platform::kErrPathNotFound},
      {"wildcard", [&] { return Open("D:\\*.TXT", 0x40); }, platform::kErrPathNotFound},
      {"empty path", [&] { return Open("", 0x40); }, platform::kErrPathNotFound},
      {"a directory", [&] { return Open("D:\\SUB", 0x40); }, platform::kErrAccessDenied},
      {"create over a directory", [&] { return Create("D:\\SUB"); }, platform::kErrAccessDenied},
      {"access code 3", [&] { return Open("D:\\FILE.TXT", 0x03); }, platform::kErrInvalidAccess},
      {"sharing code 5", [&] { return Open("D:\\FILE.TXT", 0x50); }, platform::kErrInvalidAccess},
      {"read a bad handle", [&] { return Read(19, 1); }, platform::kErrInvalidHandle},
      {"write a huge handle", [&] { return Write(0xFFFF, "x"); }, platform::kErrInvalidHandle},
      {"close a bad handle", [&] { return Close(9); }, platform::kErrInvalidHandle},
      {"seek a bad handle", [&] { return Seek(12, 0, 0); }, platform::kErrInvalidHandle},
      {"lock a bad handle", [&] { return Lock(7, 0, 0, 1); }, platform::kErrInvalidHandle},
  };
  for (const Case& c : cases) {
    Answer a = c.call();
    EXPECT_TRUE(a.carry) << "case=" << c.name;
    EXPECT_EQ(a.ax, c.error) << "case=" << c.name;
  }
  // None of the refused calls may have changed the existing file.
  EXPECT_EQ(FileText("FILE.TXT"), "x");
}

// Paths up to 255 characters reach their file; a longer one is refused whole (error 3)
// and touches nothing, where a cut one would name a file in a parent directory.
TEST_F(DosFiles, LongPathsReachTheirFileOrAreRefusedWhole) {
  // "D:\" and directories of 8 letters, then a name that brings the path to length.
  auto pathOf = [&](size_t length, std::string& hostFile) {
    std::string dos = "D:", host;
    // Each round adds 9 characters, a backslash and 8 letters, and stops once 13 or fewer are
    // left. At least 5 then remain, so the file name has 4 to 12 letters. For length 127, 125 are
    // left after "D:"; 13 rounds use 117, and the last 8 become a backslash and 7 letters.
    while (length - dos.size() > 13) {
      dos += "\\DEEPNODE";
      host += "DEEPNODE/";
    }
    // The directories are made for the refused length too. Otherwise error 3 could come from a
    // missing directory and would prove nothing about the length.
    std::filesystem::create_directories(Host(host));
    std::string name(length - dos.size() - 1, 'F');
    hostFile = host + name;
    return dos + "\\" + name;
  };
  struct Case {
    size_t length;
    uint16_t error;  // 0: the call works
  } cases[] = {{127, 0}, {128, 0}, {255, 0}, {256, platform::kErrPathNotFound}};
  for (const Case& c : cases) {
    std::string hostFile;
    std::string path = pathOf(c.length, hostFile);
    ASSERT_EQ(path.size(), c.length);
    Answer created = Create(path);
    EXPECT_EQ(created.carry, c.error != 0) << "case=" << c.length;
    // Create, open and find first (4Eh) each take a path, and each must refuse the long one with
    // the same error.
    if (c.error) {
      EXPECT_EQ(created.ax, c.error) << "case=" << c.length;
      EXPECT_EQ(Open(path, 0x42).ax, c.error) << "case=" << c.length;
      platform::Regs r;
      r.ax = 0x4E00;
      PutPath(path, r);
      EXPECT_EQ(Call(r).ax, c.error) << "case=" << c.length;
      continue;
    }
    Write(created.ax, "x");
    Close(created.ax);
    EXPECT_EQ(FileText(hostFile), "x") << "case=" << c.length;
    Answer opened = Open(path, 0x42);
    EXPECT_FALSE(opened.carry) << "case=" << c.length;
    Close(opened.ax);
  }
  // Only the files of the calls that worked exist.
  size_t files = 0;
  // The directories built for the 256-character path are there as well, so only regular files are
  // counted: one each for lengths 127, 128 and 255.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 3u);
}

// The current directory function fills a 64-byte buffer: a deeper directory is refused
// rather than reported as one of its parents.
TEST_F(DosFiles, CurrentDirectoryDeeperThanItsBufferIsRefused) {
  // The buffer must hold the directory and its closing zero, so 63 characters is the most that
  // fits. The second case is 8 + 1 + 54 = 63 and is reported; the third is 30 + 1 + 33 = 64 and
  // would need 65 bytes.
  struct Case {
    std::string directory;
    bool reported;
  } cases[] = {{std::string(63, 'A'), true}, {"ABCDEFGH\\" + std::string(54, 'B'), true},
               {std::string(30, 'C') + "\\" + std::string(33, 'D'), false}};
  for (const Case& c : cases) {
    std::string host = c.directory;
    std::replace(host.begin(), host.end(), '\\', '/');
    std::filesystem::create_directories(Host(host));
    platform::Regs r;
    r.ax = 0x3B00;
    PutPath("D:\\" + c.directory, r);
    // Changing into the directory works even for the deep one; only reporting it is refused.
    ASSERT_FALSE(Call(r).carry) << "case=" << c.directory;
    r = {};
    r.ax = 0x4700;
    // This function counts drives from 1, with 0 for the current one, so D: is 4 here, while the
    // select call (0Eh) counts from 0 and takes 3.
    r.dx = 4;  // D:
    r.ds = buffer.seg;
    r.si = 0x100;
    // Clears what the previous case left, so that an empty string after a refusal shows that no
    // part of the directory was written.
    Poke(buffer.Linear() + 0x100, std::string(64, '\0'));
    Answer a = Call(r);
    EXPECT_EQ(a.carry, !c.reported) << "case=" << c.directory;
    EXPECT_EQ(PeekZ(buffer.Linear() + 0x100), c.reported ? c.directory : "")
        << "case=" << c.directory;
  }
}

TEST_F(DosFiles, AccessModesAreEnforcedPerHandle) {
  MakeFile("F.DAT", "abc");
  // Both handles deny nothing, so they can be open together and the errors below come from each
  // handle's own access mode.
  Answer ro = Open("D:\\F.DAT", platform::kOpenRead | platform::kShareDenyNone);
  Answer wo = Open("D:\\F.DAT", platform::kOpenWrite | platform::kShareDenyNone);
  ASSERT_FALSE(ro.carry);
  ASSERT_FALSE(wo.carry);
  EXPECT_EQ(Write(ro.ax, "z").ax, platform::kErrAccessDenied);
  EXPECT_EQ(Read(wo.ax, 1).ax, platform::kErrAccessDenied);
  // The refused read must not have moved this handle: the Z lands at offset 0, and the other
  // handle then reads "Zbc".
  EXPECT_FALSE(Write(wo.ax, "Z").carry);
  std::string text;
  Read(ro.ax, 3, &text);
  EXPECT_EQ(text, "Zbc");
  // Only methods 0 to 2 exist. In the next line the position is 3 after the read, so going back 10
  // would end before the start of the file.
  EXPECT_EQ(Seek(ro.ax, 3, 0).ax, platform::kErrInvalidFunction);
  EXPECT_EQ(Seek(ro.ax, 1, -10).ax, platform::kErrSeek);
}

// An open is checked in both directions: the new access against what earlier handles deny, and the
// new deny mode against the access earlier handles already have. Hence a reader followed by deny
// write passes, while a writer followed by deny write fails.
TEST_F(DosFiles, SharingModesConflictAsUnderShare) {
  MakeFile("S.DAT", "x");
  using namespace platform;
  struct Case {
    const char* name;
    uint8_t first, second;
    bool allowed;
  } cases[] = {
      {"deny none, deny none", kOpenReadWrite | kShareDenyNone, kOpenReadWrite | kShareDenyNone,
       true},
      {"deny all, then read", kOpenRead | kShareDenyAll, kOpenRead | kShareDenyNone, false},
      {"deny write, then read", kOpenRead | kShareDenyWrite, kOpenRead | kShareDenyNone, true},
      {"deny write, then write", kOpenRead | kShareDenyWrite, kOpenWrite | kShareDenyNone, false},
      {"deny read, then write", kOpenRead | kShareDenyRead, kOpenWrite | kShareDenyNone, true},
      {"deny read, then read", kOpenWrite | kShareDenyRead, kOpenRead | kShareDenyNone, false},
      {"writer open, then deny write", kOpenWrite | kShareDenyNone,
       kOpenRead | kShareDenyWrite, false},
      {"reader open, then deny all", kOpenRead | kShareDenyNone, kOpenRead | kShareDenyAll,
       false},
      {"reader open, then deny write", kOpenRead | kShareDenyNone,
       kOpenRead | kShareDenyWrite, true},
  };
  for (const Case& c : cases) {
    Answer a = Open("D:\\S.DAT", c.first);
    ASSERT_FALSE(a.carry) << "case=" << c.name;
    Answer b = Open("D:\\S.DAT", c.second);
    EXPECT_EQ(!b.carry, c.allowed) << "case=" << c.name;
    if (!c.allowed) {
      EXPECT_EQ(b.ax, kErrSharingViolation) << "case=" << c.name;
    }
    // After a refusal AX holds an error code, not a handle, so it must not be passed to Close.
    // Both handles have to be gone before the next case, or they would take part in its check.
    if (!b.carry) Close(b.ax);
    Close(a.ax);
  }
  // Once the denying handle is closed, the file opens again.
  Answer a = Open("D:\\S.DAT", kOpenRead | kShareDenyAll);
  Close(a.ax);
  EXPECT_FALSE(Open("D:\\S.DAT", kOpenReadWrite | kShareDenyNone).carry);
}

// Both handles belong to one process, so a lock has to be owned by the open that took it and not
// by the process as a whole.
TEST_F(DosFiles, TwoHandlesConflictOnALockedRegionOnly) {
  MakeFile("L.DAT", std::string(100, '.'));
  Answer a = Open("D:\\L.DAT", 0x42);
  Answer b = Open("D:\\L.DAT", 0x42);
  ASSERT_FALSE(a.carry);
  ASSERT_FALSE(b.carry);
  // Locks bytes 0 to 11. The ranges tried below are 4 to 7, which lies inside, a read of 0 to 11,
  // and a write of 10 to 12, which overlaps in two bytes.
  ASSERT_FALSE(Lock(a.ax, 0, 0, 12).carry);
  // The other handle can neither lock, read nor write those bytes...
  Answer c = Lock(b.ax, 0, 4, 4);
  EXPECT_TRUE(c.carry);
  EXPECT_EQ(c.ax, platform::kErrLockViolation);
  EXPECT_EQ(Read(b.ax, 12).ax, platform::kErrLockViolation);
  Seek(b.ax, 0, 10);
  EXPECT_EQ(Write(b.ax, "zzz").ax, platform::kErrLockViolation);
  // ...but the bytes beside them are free.
  EXPECT_FALSE(Lock(b.ax, 0, 12, 10).carry);
  Seek(b.ax, 0, 50);
  EXPECT_FALSE(Write(b.ax, "zzz").carry);
  // The owner reads its own region; a duplicate of the owner shares the lock.
  Seek(a.ax, 0, 0);
  EXPECT_EQ(Read(a.ax, 12).ax, 12);
  Regs r;
  r.ax = 0x4500;
  r.bx = a.ax;
  Answer dup = Call(r);
  ASSERT_FALSE(dup.carry);
  // Operation 1 unlocks, with the same offset and length as the lock. It succeeds through the
  // duplicate although the lock was taken through the first handle.
  EXPECT_EQ(Lock(dup.ax, 1, 0, 12).carry, false);
  // Unlocking what is not locked, or locking twice, is a lock violation too.
  EXPECT_EQ(Lock(a.ax, 1, 0, 12).ax, platform::kErrLockViolation);
  // The region is free now, so the other handle can take it. Its next attempt on byte 0 fails
  // although it holds the lock itself.
  EXPECT_FALSE(Lock(b.ax, 0, 0, 12).carry);
  EXPECT_EQ(Lock(b.ax, 0, 0, 1).ax, platform::kErrLockViolation);
  // Closing the handle releases its locks.
  Close(b.ax);
  EXPECT_FALSE(Lock(a.ax, 0, 0, 12).carry);
}

TEST_F(DosFiles, TwoProcessesConflictOnALockedRegionOnly) {
  MakeFile("P.DAT", std::string(100, '.'));
  Answer a = Open("D:\\P.DAT", 0x42);
  ASSERT_FALSE(a.carry);
  ASSERT_FALSE(Lock(a.ax, 0, 0, 12).carry);
  // The pipes fix the order of steps: the child writes to ready when its checks are done, then
  // waits on done until the parent has unlocked.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other node: its own open of the file, its own locks. Exit code = findings.
    Answer b = Open("D:\\P.DAT", 0x42);
    // Each bit marks one failed check, so a nonzero exit code tells which ones: 1 open, 2 the
    // overlapping lock, 4 the adjacent lock, 8 the read, 16 a pipe, 32 the lock after the parent's
    // unlock.
    int code = 0;
    if (b.carry) code |= 1;
    // Bytes 8 to 15 overlap the parent's 0 to 11 in 8 to 11, so this must fail; 12 to 19 starts
    // just past them and must work.
    Answer inside = Lock(b.ax, 0, 8, 8);
    if (!inside.carry || inside.ax != platform::kErrLockViolation) code |= 2;
    if (Lock(b.ax, 0, 12, 8).carry) code |= 4;
    if (Read(b.ax, 4).ax != platform::kErrLockViolation) code |= 8;
    char c = 1;
    if (write(ready[1], &c, 1) != 1) code |= 16;
    if (read(done[0], &c, 1) != 1) code |= 16;
    // The first node has unlocked: now the region is free.
    if (Lock(b.ax, 0, 0, 12).carry) code |= 32;
    // Leaves without returning into the test framework, whose teardown would delete the directory
    // the parent is still using.
    _exit(code);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // The child holds 12..19: this node sees it.
  EXPECT_EQ(Lock(a.ax, 0, 14, 2).ax, platform::kErrLockViolation);
  // The unlock must come before the byte on done, because the child tries the region as soon as it
  // reads that byte.
  EXPECT_FALSE(Lock(a.ax, 1, 0, 12).carry);
  ASSERT_EQ(write(done[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DosFiles, DuplicateSharesThePositionAndCommitWorks) {
  Answer h = Create("D:\\DUP.DAT");
  Regs r;
  r.ax = 0x4500;
  r.bx = h.ax;
  Answer dup = Call(r);
  ASSERT_FALSE(dup.carry);
  EXPECT_NE(dup.ax, h.ax);
  // The second write continues at offset 3, where the first ended. With separate positions it
  // would start at 0 and overwrite "abc".
  Write(h.ax, "abc");
  Write(dup.ax, "def");
  r = {};
  // Function 68h commits the file. It is called through the duplicate here and again below on a
  // closed handle, which must be refused.
  r.ax = 0x6800;
  r.bx = dup.ax;
  EXPECT_FALSE(Call(r).carry);
  Close(dup.ax);
  EXPECT_FALSE(Write(h.ax, "g").carry);  // the first handle stays open
  Close(h.ax);
  EXPECT_EQ(FileText("DUP.DAT"), "abcdefg");
  r = {};
  r.ax = 0x6800;
  r.bx = h.ax;
  EXPECT_EQ(Call(r).ax, platform::kErrInvalidHandle);
}

// A new file (5Bh) never takes the place of one that exists; a rename (56h) never
// replaces its target; a delete (41h) takes plain files only.
TEST_F(DosFiles, CreateNewRenameAndDeleteNeverTouchAnotherFile) {
  MakeFile("OLD.DAT", "old");
  MakeFile("SUB/KEEP.TXT", "keep");
  auto rename = [&](const std::string& from, const std::string& to) {
    // Rename takes two paths: the old one in DS:DX at the start of the buffer, the new one in
    // ES:DI at offset 100h. The old path must therefore stay shorter than 256 bytes with its zero.
    Poke(buffer.Linear() + 0x100, to + std::string(1, '\0'));
    Regs r;
    r.ax = 0x5600;
    PutPath(from, r);
    r.es = buffer.seg;
    r.di = 0x100;
    return Call(r);
  };
  auto remove = [&](const std::string& path) {
    Regs r;
    r.ax = 0x4100;
    PutPath(path, r);
    return Call(r);
  };
  auto createNew = [&](const std::string& path) {
    Regs r;
    r.ax = 0x5B00;
    r.cx = 0;
    PutPath(path, r);
    return Call(r);
  };
  Answer made = createNew("D:\\NEW.DAT");
  ASSERT_FALSE(made.carry);
  Write(made.ax, "new");
  Close(made.ax);
  // The rows run in order and build on each other: NEW.DAT has to survive the refused renames, is
  // then moved into SUB, and is therefore the missing file of the first delete.
  struct Case {
    const char* name;
    std::function<Answer()> call;
    bool carry;
    uint16_t error;
  } cases[] = {
      {"create new over a file", [&] { return createNew("D:\\old.dat"); }, true,
       platform::kErrFileExists},
      {"rename onto a file", [&] { return rename("D:\\NEW.DAT", "D:\\Old.Dat"); }, true,
       platform::kErrAccessDenied},
      {"rename a missing file", [&] { return rename("D:\\NONE.DAT", "D:\\X.DAT"); }, true,
       platform::kErrFileNotFound},
      {"rename a directory", [&] { return rename("D:\\SUB", "D:\\SUB2"); }, true,
       platform::kErrAccessDenied},
      {"rename to another drive", [&] { return rename("D:\\NEW.DAT", "C:\\NEW.DAT"); }, true,
       platform::kErrNotSameDevice},
      {"rename into a directory", [&] { return rename("D:\\NEW.DAT", "D:\\SUB\\MOVED.DAT"); },
       false, 0},
      {"delete a missing file", [&] { return remove("D:\\NEW.DAT"); }, true,
       platform::kErrFileNotFound},
      {"delete a directory", [&] { return remove("D:\\SUB"); }, true, platform::kErrAccessDenied},
      {"delete a file", [&] { return remove("D:\\old.dat"); }, false, 0},
  };
  for (const Case& c : cases) {
    Answer a = c.call();
    EXPECT_EQ(a.carry, c.carry) << "case=" << c.name;
    // AX is compared only for refused calls, where it holds the error code.
    if (c.carry) {
      EXPECT_EQ(a.ax, c.error) << "case=" << c.name;
    }
  }
  // The moved file keeps its content, and its neighbour in the directory is untouched.
  EXPECT_EQ(FileText("SUB/MOVED.DAT"), "new");
  EXPECT_EQ(FileText("SUB/KEEP.TXT"), "keep");
  EXPECT_FALSE(std::filesystem::exists(Host("OLD.DAT")));
  EXPECT_FALSE(std::filesystem::exists(Host("NEW.DAT")));
}

// Processes that rename their own files to one name at the same moment: exactly one of
// them gets it, and the name holds that one's file whole.
TEST_F(DosFiles, OneOfManyRenamesAtOnceWins) {
  constexpr int kProcesses = 8;
  // The ready pipe counts the children that have written their file; the start pipe then releases
  // them together.
  int startPipe[2], readyPipe[2];
  ASSERT_EQ(pipe(startPipe), 0);
  ASSERT_EQ(pipe(readyPipe), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A child that hangs is killed after a minute, so the parent's wait ends and the test fails
      // rather than blocking.
      alarm(60);
      // The children are released by end of file on this pipe, which comes only when every copy of
      // the write end is closed. A child that kept its own copy would wait forever.
      close(startPipe[1]);
      std::string mine = "D:\\TEMP" + std::to_string(i) + ".DAT";
      Answer h = Create(mine);
      if (h.carry || Write(h.ax, "from " + std::to_string(i)).carry) _exit(3);
      Close(h.ax);
      char c = 'r';
      (void)!write(readyPipe[1], &c, 1);
      (void)!read(startPipe[0], &c, 1);
      Poke(buffer.Linear() + 0x100, std::string("D:\\TARGET.DAT") + '\0');
      Regs r;
      r.ax = 0x5600;
      PutPath(mine, r);
      r.es = buffer.seg;
      r.di = 0x100;
      Answer a = Call(r);
      // Exit codes: 0 won the name, 1 was refused with access denied as a loser should be, 4 met
      // another error. Code 3 above means the child could not prepare its file.
      _exit(a.carry ? (a.ax == platform::kErrAccessDenied ? 1 : 4) : 0);
    }
    children.push_back(pid);
  }
  for (int i = 0; i < kProcesses; ++i) {  // every child has its file ready
    char c;
    ASSERT_EQ(read(readyPipe[0], &c, 1), 1);
  }
  close(startPipe[0]);
  // Closing the last write end wakes all the waiting children at once, with no byte to send to
  // each.
  close(startPipe[1]);
  int winners = 0, losers = 0, winner = -1;
  for (size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) {
      ++winners;
      // The children were stored in the order they were started, so the index is also the number
      // in the winner's file name and text.
      winner = int(i);
    }
    if (WEXITSTATUS(status) == 1) ++losers;
  }
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(losers, kProcesses - 1);
  // The content must be that of the child whose call reported success, and that child's old name
  // must be gone.
  EXPECT_EQ(FileText("TARGET.DAT"), "from " + std::to_string(winner));
  EXPECT_FALSE(std::filesystem::exists(Host("TEMP" + std::to_string(winner) + ".DAT")));
}

// The file information (71A6h) names a file whatever handle or name reaches it; a file
// that lost its last name has no links.
TEST_F(DosFiles, FileInformationTellsTheSameFileAndALostOne) {
  MakeFile("A.DAT", "aaaa");
  MakeFile("B.DAT", "bb");
  struct Info {
    uint32_t volume, size, links;
    uint64_t index;
  };
  auto info = [&](uint16_t handle) {
    Regs r;
    r.ax = 0x71A6;
    r.bx = handle;
    r.ds = buffer.seg;
    r.dx = 0x400;
    EXPECT_FALSE(Call(r).carry);
    // The fields are read at fixed offsets from the start of the record: volume at 28, low half of
    // the size at 36, link count at 40. The file index is two 32-bit halves, the high one first at
    // 44.
    uint32_t at = buffer.Linear() + 0x400;
    return Info{m.mem.Read32(at + 28), m.mem.Read32(at + 36), m.mem.Read32(at + 40),
                uint64_t(m.mem.Read32(at + 44)) << 32 | m.mem.Read32(at + 48)};
  };
  // The same file is opened twice, with different access and different case, and must give the
  // same volume and index both times.
  uint16_t a1 = Open("D:\\A.DAT", 0x42).ax, a2 = Open("D:\\a.dat", 0x40).ax;
  uint16_t b = Open("D:\\B.DAT", 0x42).ax;
  Info i1 = info(a1), i2 = info(a2), ib = info(b);
  EXPECT_EQ(i1.volume, i2.volume);
  EXPECT_EQ(i1.index, i2.index);
  EXPECT_NE(i1.index, ib.index);
  EXPECT_EQ(i1.size, 4u);
  EXPECT_EQ(i1.links, 1u);
  // The name is removed on the host while handles are still open. The file lives on until they
  // close, so the call still works and reports zero links.
  std::filesystem::remove(Host("A.DAT"));
  EXPECT_EQ(info(a1).links, 0u);
  Regs r;
  r.ax = 0x71A6;
  r.bx = 3;  // a device
  r.ds = buffer.seg;
  r.dx = 0x400;
  EXPECT_EQ(Call(r).ax, platform::kErrInvalidHandle);
  r = {};
  r.ax = 0x7160;  // a long-name call the machine does not have
  EXPECT_EQ(Call(r).ax, 0x7100);
}

TEST_F(DosFiles, HandleTableRunsOut) {
  // The handles are left open on purpose, as the table can only fill up if nothing is given back.
  MakeFile("H.DAT", "");
  int opened = 0;
  Answer a{};
  for (int i = 0; i < 30; ++i) {
    a = Open("D:\\H.DAT", 0x40);
    if (a.carry) break;
    ++opened;
  }
  // The handles below kFirstFileHandle are not available to files, so only the rest of the table
  // can be filled. The loop limit of 30 merely stops the test if no refusal comes; the refused
  // answer stays in a for the check below.
  EXPECT_EQ(opened, platform::kHandleCount - platform::kFirstFileHandle);
  EXPECT_EQ(a.ax, platform::kErrTooManyFiles);
}

}  // namespace
