// A machine whose drive C: is a fresh host directory, with the shared-file unit
// started, plus a spy on interrupt 21h that counts calls and can answer some itself.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "files/file_messages.h"
#include "files/record_file.h"
#include "files/shared_file.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/dos/dos.h"
#include "support/machine_fixture.h"
#include "support/screen.h"

namespace filestest {

using Bytes = std::vector<uint8_t>;

// Records every interrupt 21h call (function and tick) and passes it on, unless
// answer() takes it.
class DosSpy {
 public:
  struct Call {
    uint8_t ah, al;
    uint32_t tick;
  };
  std::function<bool(platform::Regs&)> answer;
  std::vector<Call> calls;

  void Install() {
    platform::Machine& m = platform::machine();
    registration_ = m.HookVector(
        0x21,
        [this, &m](platform::Regs& r) {
          calls.push_back({r.ah(), r.al(), m.Ticks()});
          if (answer && answer(r)) return;
          m.Call(previous_, r);
        },
        &previous_);
  }
  std::vector<Call> Of(uint8_t ah) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.ah == ah) out.push_back(c);
    return out;
  }

 private:
  platform::FarPtr previous_;
  platform::Registration registration_;
};

// Answers one DOS function with an error (carry set, AX = code).
inline std::function<bool(platform::Regs&)> Refuse(uint8_t ah, uint16_t code) {
  return [ah, code](platform::Regs& r) {
    if (r.ah() != ah) return false;
    r.carry = true;
    r.ax = code;
    return true;
  };
}

// The lines of the file units as a program's route takes them: each with its kind,
// the text and the DOS path in one string.
struct TakenLines {
  using Line = std::pair<files::LineKind, std::string>;
  static std::vector<Line>& All() {
    static std::vector<Line> lines;
    return lines;
  }
  static bool Take(files::LineKind kind, std::string_view text, std::string_view dosPath) {
    All().emplace_back(kind, std::string(text) + std::string(dosPath));
    return true;
  }
  // From now on every line is taken here, none shown.
  static void Start() {
    All().clear();
    files::SetLineRoute(Take);
  }
};

// A fresh host directory as drive C:, the program in its root, shared files started.
inline std::string MakeDrive() {
  char pattern[] = "/tmp/glint-files-XXXXXX";
  if (!mkdtemp(pattern)) return {};
  platform::SetDriveRoot('C', pattern);
  platform::machine().programPath = "C:\\GLINT.EXE";
  files::StartSharedFiles();
  return pattern;
}
inline void RemoveDrive(const std::string& dir) {
  platform::DosCloseAll();
  if (!dir.empty()) std::filesystem::remove_all(dir);
}

class FilesTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    platform::console::Start();
    host::StartMultitasker();
    dir = MakeDrive();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    files::SetLineRoute(nullptr);
    MachineTest::TearDown();
    RemoveDrive(dir);
  }

  std::string HostPath(const std::string& name) const { return dir + "/" + name; }
  Bytes HostBytes(const std::string& name) const {
    std::ifstream in(HostPath(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void PutHostBytes(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(HostPath(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // A second DOS handle on a file, as another node would hold it.
  uint16_t OtherNodeOpens(const std::string& dosPath) {
    platform::FarPtr name = m.AllocData(128);
    testsupport::PutBytes(name.Linear(), dosPath + std::string(1, '\0'));
    platform::Regs r;
    r.ax = 0x3D42;
    r.ds = name.seg;
    r.dx = name.off;
    m.Int(0x21, r);
    EXPECT_FALSE(r.carry) << "open " << dosPath;
    return r.ax;
  }
  // One lock (0) or unlock (1) call on a handle; the DOS error or 0.
  uint16_t RegionCall(uint8_t operation, uint16_t handle, uint32_t offset, uint32_t length) {
    platform::Regs r;
    r.ah(0x5C);
    r.al(operation);
    r.bx = handle;
    r.cx = uint16_t(offset >> 16);
    r.dx = uint16_t(offset);
    r.si = uint16_t(length >> 16);
    r.di = uint16_t(length);
    m.Int(0x21, r);
    return r.carry ? r.ax : 0;
  }
  // True when another node could take the header lock right now (and lets it go).
  bool HeaderFreeFor(uint16_t otherHandle) {
    if (RegionCall(0, otherHandle, 0, 12) != 0) return false;
    RegionCall(1, otherHandle, 0, 12);
    return true;
  }

  std::string Screen() { return testsupport::ScreenText(); }

  std::string dir;
};

// Little-endian helpers for building expected file contents.
inline void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, uint16_t(v));
  Put16(b, at + 2, uint16_t(v >> 16));
}

}  // namespace filestest
