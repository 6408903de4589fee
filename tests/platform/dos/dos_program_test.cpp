#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/machine_fixture.h"

using platform::Regs;

namespace {

class DosProgram : public testsupport::MachineTest {
 protected:
  // The environment block as a program walks it: its strings, then the path after
  // the word 0001h.
  struct Block {
    std::vector<std::string> strings;
    uint16_t count = 0;
    std::string path;
  };
  Block ReadBlock() {
    Regs r;
    r.ax = 0x6200;
    m.Int(0x21, r);
    uint16_t env = m.mem.Read16(platform::FarPtr{r.bx, 0x2C}.Linear());
    uint32_t a = platform::FarPtr{env, 0}.Linear();
    Block b;
    for (;;) {
      std::string s = Z(a);
      a += uint32_t(s.size()) + 1;
      if (s.empty()) break;
      b.strings.push_back(s);
    }
    b.count = m.mem.Read16(a);
    b.path = Z(a + 2);
    return b;
  }
  std::string Z(uint32_t a) {
    std::string s;
    for (char c; (c = char(m.mem.Read8(a + uint32_t(s.size())))) != 0;) s += c;
    return s;
  }
};

TEST_F(DosProgram, EnvironmentAndProgramPathFollowThePsp) {
  Block b = ReadBlock();
  EXPECT_TRUE(b.strings.empty());
  EXPECT_EQ(b.count, 1);
  EXPECT_EQ(b.path, m.programPath);

  platform::SetProgramEnvironment(m, {{"CVBBS", "C:\\BBS"}, {"PATH", "C:\\DOS;C:\\UTIL"}},
                                  "D:\\DOORS\\GLINTFLD.EXE");
  b = ReadBlock();
  EXPECT_EQ(b.strings, (std::vector<std::string>{"CVBBS=C:\\BBS", "PATH=C:\\DOS;C:\\UTIL"}));
  EXPECT_EQ(b.count, 1);
  EXPECT_EQ(b.path, "D:\\DOORS\\GLINTFLD.EXE");

  // A path longer than the DOS calls take stays whole: cut, it would name another
  // directory.
  std::string deep = "D:\\" + std::string(290, 'X') + "\\GLINTFLD.EXE";
  platform::SetProgramEnvironment(m, {}, deep);
  EXPECT_EQ(ReadBlock().path, deep);

  // A block that no longer fits moves; what does not fit in 32 KiB is left out.
  std::vector<std::pair<std::string, std::string>> big;
  for (int i = 0; i < 40; ++i) big.push_back({"V" + std::to_string(i), std::string(1000, 'x')});
  platform::SetProgramEnvironment(m, big, "C:\\G.EXE");
  b = ReadBlock();
  EXPECT_EQ(b.strings.size(), 32u);
  EXPECT_EQ(b.strings[0].substr(0, 4), "V0=x");
  EXPECT_EQ(b.path, "C:\\G.EXE");

  // Back to the start at a reset.
  m.Reset();
  EXPECT_TRUE(ReadBlock().strings.empty());
}

TEST_F(DosProgram, DtaStartsInThePsp) {
  Regs r;
  r.ax = 0x6200;
  m.Int(0x21, r);
  uint16_t psp = r.bx;
  EXPECT_EQ(psp, platform::ProgramPsp());
  EXPECT_EQ(m.mem.Read8(platform::FarPtr{psp, 0}.Linear()), 0xCD);  // INT 20h
  r = {};
  r.ax = 0x2F00;
  m.Int(0x21, r);
  EXPECT_EQ(r.es, psp);
  EXPECT_EQ(r.bx, 0x80);
}

TEST_F(DosProgram, DosPathOfAHostPathGoesThroughItsDrive) {
  platform::SetDriveRoot('E', "/srv/bbs/");
  EXPECT_EQ(platform::DosPathOf("/srv/bbs/node1/glint"), "E:\\node1\\glint");
  EXPECT_EQ(platform::DosPathOf("/srv/bbs"), "E:\\");
  EXPECT_EQ(platform::DosPathOf("/srv/bbsx/a"), "C:\\srv\\bbsx\\a");
  platform::SetDriveRoot('C', "");
  EXPECT_EQ(platform::DosPathOf("/usr/bin/x"), "");
}

}  // namespace
