/*
 * Drives the DOS find-first and find-next calls (INT 21h, AH=4Eh and 4Fh) through the emulated
 * machine and reads what they leave in its memory. A search keeps its result and its position in
 * the current disk transfer area, so SetUp points that area into the fixture's buffer before a
 * test body runs. First starts a search there, Next continues it, and Dta decodes the entry last
 * found. A test that moves the area with SetDta must pass the same offset to Dta.
 */
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_fixture.h"

using dostest::Answer;
using platform::Regs;

namespace {

class DosSearch : public dostest::DosTest {
 protected:
  static constexpr uint16_t kDta = 0x400;
  void SetUp() override {
    DosTest::SetUp();
    SetDta(kDta);
  }
  void SetDta(uint16_t off) {
    Regs r;
    r.ax = 0x1A00;
    r.ds = buffer.seg;
    r.dx = off;
    m.Int(0x21, r);
  }
  struct Found {
    std::string name;
    uint8_t attr;
    uint32_t size;
  };
  Found Dta(uint16_t off = kDta) {
    // Offsets in the DOS search record: attribute at 21, 32-bit size at 26, zero-terminated name
    // at 30. The bytes before them hold the search's own state.
    uint32_t a = buffer.Linear() + off;
    return {PeekZ(a + 30), m.mem.Read8(a + 21), m.mem.Read32(a + 26)};
  }
  Answer First(const std::string& pattern, uint16_t attr) {
    Regs r;
    r.ax = 0x4E00;
    r.cx = attr;
    PutPath(pattern, r);
    return Call(r);
  }
  Answer Next() {
    Regs r;
    r.ax = 0x4F00;
    return Call(r);
  }
  // Every name a search finds, in order; the error that ended it in *end.
  std::vector<std::string> All(const std::string& pattern, uint16_t attr, uint16_t* end) {
    std::vector<std::string> names;
    for (Answer a = First(pattern, attr); !a.carry; a = Next()) names.push_back(Dta().name);
    // One more find-next after the end: an ended search must stay ended. A search whose First
    // already failed, such as D:\.hid with attribute 0, also has to answer kErrNoMoreFiles here.
    Regs r;
    r.ax = 0x4F00;
    *end = Call(r).ax;
    return names;
  }
};

using Names = std::vector<std::string>;

TEST_F(DosSearch, FindsEntriesByPatternAndAttribute) {
  MakeFile("Door.Sys", "0123456789");
  MakeFile("PCBOARD.SYS", "x");
  MakeFile("README", "x");
  MakeFile("longfilename.text", "x");
  MakeFile(".hid", "x");
  MakeFile("SUB/INNER.TXT", "x");
  struct Case {
    const char* pattern;
    uint16_t attr;
    Names names;
  } cases[] = {
      {"D:\\*.SYS", 0x00, {"DOOR.SYS", "PCBOARD.SYS"}},
      {"D:\\*.*", 0x00, {"DOOR.SYS", "PCBOARD.SYS", "README"}},
      {"D:\\*.*", 0x3F, {"DOOR.SYS", "PCBOARD.SYS", "README", "SUB"}},
      {"D:\\????.SYS", 0x00, {"DOOR.SYS"}},
      {"D:\\*.", 0x10, {"README", "SUB"}},
      {"D:\\door.sys", 0x00, {"DOOR.SYS"}},
      // Names DOS could not hold are found only by their exact name.
      {"D:\\LONGFILENAME.TEXT", 0x00, {"LONGFILENAME"}},
      // A dot file is hidden: found only when hidden entries are asked for.
      {"D:\\.hid", 0x00, {}},
      {"D:\\.hid", 0x02, {".HID"}},
      {"D:\\SUB\\*.*", 0x00, {"INNER.TXT"}},
      {"D:\\SUB\\*.*", 0x10, {".", "..", "INNER.TXT"}},
      {"D:\\SUB", 0x00, {}},
      {"D:\\SUB", 0x10, {"SUB"}},
  };
  for (const Case& c : cases) {
    uint16_t end = 0;
    std::string name = std::string(c.pattern) + " attr " + std::to_string(c.attr);
    EXPECT_EQ(All(c.pattern, c.attr, &end), c.names) << "case=" << name;
    EXPECT_EQ(end, platform::kErrNoMoreFiles) << "case=" << name;
  }
  // All has run its search to the end, so a new one is needed to fill the DTA. The ten digits
  // written above give the size; 20h is the archive bit.
  ASSERT_FALSE(First("D:\\DOOR.SYS", 0).carry);
  Found f = Dta();
  EXPECT_EQ(f.size, 10u);
  EXPECT_EQ(f.attr, 0x20);
}

TEST_F(DosSearch, NothingFoundAnswersTheDosError) {
  MakeFile("A.TXT", "x");
  struct Case {
    const char* pattern;
    uint16_t error;
  } cases[] = {
      {"D:\\NONE.TXT", platform::kErrFileNotFound},
      {"D:\\*.BIN", platform::kErrNoMoreFiles},
      {"D:\\NODIR\\*.*", platform::kErrPathNotFound},
      {"Q:\\*.*", platform::kErrPathNotFound},
  };
  for (const Case& c : cases) {
    // 3Fh asks for hidden entries and directories too, so a failure can't come from the attribute
    // filter.
    Answer a = First(c.pattern, 0x3F);
    EXPECT_TRUE(a.carry) << "case=" << c.pattern;
    EXPECT_EQ(a.ax, c.error) << "case=" << c.pattern;
  }
  // A DTA no search has filled has nothing to continue.
  SetDta(0x800);
  EXPECT_EQ(Next().ax, platform::kErrNoMoreFiles);
}

TEST_F(DosSearch, EachDtaCarriesItsOwnSearch) {
  MakeFile("A1.TXT", "x");
  MakeFile("A2.TXT", "x");
  MakeFile("B1.DAT", "x");
  MakeFile("B2.DAT", "x");
  Regs r;
  r.ax = 0x2F00;
  m.Int(0x21, r);
  EXPECT_EQ(r.es, buffer.seg);
  EXPECT_EQ(r.bx, kDta);
  ASSERT_FALSE(First("D:\\*.TXT", 0).carry);
  // 500h lies 100h above kDta, more than the 128 bytes of a DTA, so the two searches do not
  // overwrite each other.
  SetDta(0x500);
  ASSERT_FALSE(First("D:\\*.DAT", 0).carry);
  SetDta(kDta);
  // Only the DTA's address has been switched back, and the *.TXT search goes on from A1.TXT
  // although *.DAT was started in between.
  ASSERT_FALSE(Next().carry);
  EXPECT_EQ(Dta(kDta).name, "A2.TXT");
  SetDta(0x500);
  ASSERT_FALSE(Next().carry);
  EXPECT_EQ(Dta(0x500).name, "B2.DAT");
}

}  // namespace
