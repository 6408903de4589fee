// A machine with drive D: on a fresh host directory, and DOS calls made as a program
// makes them: through interrupt 21h with the path and data in machine memory.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos.h"
#include "support/machine_fixture.h"

namespace dostest {

// AX is the call's result when carry is clear and a DOS error code when it is set, so carry has to
// be looked at first.
struct Answer {
  bool carry;
  uint16_t ax;
};

class DosTest : public testsupport::MachineTest {
 protected:
  // The base goes first because the machine must exist before memory is allocated from it. Each
  // test gets its own directory, so files never carry over from one to the next.
  void SetUp() override {
    MachineTest::SetUp();
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/glint-dos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    platform::SetDriveRoot('D', dir);
    buffer = m.AllocData(0x10000);
  }
  void TearDown() override {
    MachineTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  void Poke(uint32_t at, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) m.mem.Write8(at + uint32_t(i), uint8_t(bytes[i]));
  }
  std::string Peek(uint32_t at, uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += char(m.mem.Read8(at + i));
    return s;
  }
  // Reads up to the first zero byte; the length so far doubles as the offset of the next byte.
  std::string PeekZ(uint32_t at) {
    std::string s;
    for (char c; (c = char(m.mem.Read8(at + uint32_t(s.size())))) != 0;) s += c;
    return s;
  }

  std::string Host(const std::string& name) const { return dir + "/" + name; }
  void MakeFile(const std::string& name, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(Host(name)).parent_path());
    std::ofstream(Host(name), std::ios::binary) << content;
  }
  // A file that cannot be opened also gives an empty string.
  std::string FileText(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The path goes at the start of the buffer, data after it.
  static constexpr uint16_t kData = 0x200;
  // Adds the closing zero DOS expects. DS and DX are overwritten, so set them after this call if
  // they should point elsewhere.
  void PutPath(const std::string& path, platform::Regs& r) {
    Poke(buffer.Linear(), path + std::string(1, 0));
    r.ds = buffer.seg;
    r.dx = 0;
  }
  // The registers are changed in place, so a caller can read more than carry and AX afterwards, as
  // Seek does with DX.
  Answer Call(platform::Regs& r) {
    m.Int(0x21, r);
    return {r.carry, r.ax};
  }
  // The mode goes into AL: access in the low bits, sharing in the bits above.
  Answer Open(const std::string& path, uint8_t mode) {
    platform::Regs r;
    r.ax = uint16_t(0x3D00 | mode);
    PutPath(path, r);
    return Call(r);
  }
  Answer Create(const std::string& path, uint16_t attr = 0) {
    platform::Regs r;
    r.ax = 0x3C00;
    r.cx = attr;
    PutPath(path, r);
    return Call(r);
  }
  Answer Close(uint16_t h) {
    platform::Regs r;
    r.ax = 0x3E00;
    r.bx = h;
    return Call(r);
  }
  // The count is 16 bits wide, so data must be shorter than 65536 bytes. Empty data gives a count
  // of 0, which cuts the file at its position.
  Answer Write(uint16_t h, const std::string& data) {
    Poke(buffer.Linear() + kData, data);
    platform::Regs r;
    r.ax = 0x4000;
    r.bx = h;
    r.cx = uint16_t(data.size());
    r.ds = buffer.seg;
    r.dx = kData;
    return Call(r);
  }
  // Reads up to n bytes into text; the answer as DOS gave it.
  Answer Read(uint16_t h, uint16_t n, std::string* text = nullptr) {
    platform::Regs r;
    r.ax = 0x3F00;
    r.bx = h;
    r.cx = n;
    r.ds = buffer.seg;
    r.dx = kData;
    Answer a = Call(r);
    if (text && !a.carry) *text = Peek(buffer.Linear() + kData, a.ax);
    return a;
  }
  Answer Seek(uint16_t h, uint8_t method, int32_t offset, uint32_t* pos = nullptr) {
    platform::Regs r;
    r.ax = uint16_t(0x4200 | method);
    r.bx = h;
    // The signed offset is split over CX:DX: -5 is FFFFFFFBh, so CX is FFFFh and DX is FFFBh.
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(uint32_t(offset));
    Answer a = Call(r);
    // The new position comes back in DX:AX. It is stored even after an error, when it means
    // nothing.
    if (pos) *pos = (uint32_t(r.dx) << 16) | r.ax;
    return a;
  }
  // Operation 0 locks and 1 unlocks; the offset goes in CX:DX and the length in SI:DI.
  Answer Lock(uint16_t h, uint8_t op, uint32_t offset, uint32_t length) {
    platform::Regs r;
    r.ax = uint16_t(0x5C00 | op);
    r.bx = h;
    r.cx = uint16_t(offset >> 16);
    r.dx = uint16_t(offset);
    r.si = uint16_t(length >> 16);
    r.di = uint16_t(length);
    return Call(r);
  }

  std::string dir;
  platform::FarPtr buffer;
};

}  // namespace dostest
