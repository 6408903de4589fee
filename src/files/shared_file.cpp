// Shared files through DOS: every open, read, write, seek, lock and close is an
// interrupt 21h call on the machine, with the bytes carried in a transfer buffer in
// machine memory.
#include "files/shared_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "files/file_messages.h"
#include "host/multitasker.h"
#include "platform/core/machine.h"
#include "platform/core/machine_buffer.h"
#include "platform/dos/dos.h"

namespace files {

bool lockingEnabled = true;
DosVersion dosVersion;
uint8_t fileOpenMode = kDenyNoneReadWrite;

namespace {

constexpr int kLockAttempts = 46;
constexpr int kTransferRetries = 120;  // after the first attempt: 121 in all
constexpr int16_t kRetryTicks = 9;
constexpr uint16_t kErrShortRead = 100;   // fewer bytes than asked
constexpr uint16_t kErrShortWrite = 101;  // the disk took fewer bytes than given
constexpr uint32_t kTransferBytes = 0x10000;
constexpr uint32_t kPathBytes = uint32_t(platform::kMaxDosPath + 1);

// The DOS-side buffers.
platform::MachineBuffer transferBuffer(kTransferBytes);
platform::MachineBuffer pathBuffer(kPathBytes);

platform::Regs Dos(platform::Regs r) {
  platform::machine().Int(0x21, r);
  return r;
}

// Places the ASCIIZ path in machine memory and points DS:DX at it. A path longer than
// DOS takes is not placed (false): cut, it would name another file.
bool PointAtPath(platform::Regs& r, const std::string& path) {
  if (path.size() > platform::kMaxDosPath) return false;
  platform::FarPtr at = pathBuffer.Get();
  platform::machine().mem.WriteAsciiz(at.Linear(), path);
  r.ds = at.seg;
  r.dx = at.off;
  return true;
}

// AH=3Dh open an existing file.
bool DosOpen(const std::string& path, uint8_t mode, uint16_t& handle) {
  platform::Regs r;
  r.ah(0x3D);
  r.al(mode);
  if (!PointAtPath(r, path)) return false;
  r = Dos(r);
  if (r.carry) return false;
  handle = r.ax;
  return true;
}

// AH=3Eh close a handle.
void DosClose(uint16_t handle) {
  platform::Regs r;
  r.ah(0x3E);
  r.bx = handle;
  Dos(r);
}

// AH=42h move the file pointer; 0 or the DOS error. position receives the new one.
uint16_t DosSeek(uint16_t handle, uint8_t origin, int32_t offset, int32_t& position) {
  platform::Regs r;
  r.ah(0x42);
  r.al(origin);
  r.bx = handle;
  r.cx = uint16_t(uint32_t(offset) >> 16);
  r.dx = uint16_t(uint32_t(offset) & 0xFFFF);
  r = Dos(r);
  if (r.carry) return r.ax;
  position = int32_t((uint32_t(r.dx) << 16) | r.ax);
  return 0;
}

// The size through one handle; the handle's position is kept.
int32_t DosFileSize(uint16_t handle) {
  int32_t here = 0, size = 0;
  if (DosSeek(handle, 1, 0, here) != 0) return 0;
  DosSeek(handle, 2, 0, size);
  DosSeek(handle, 0, here, here);
  return size;
}

// AH=3Fh read / AH=40h write count bytes between the handle and the transfer buffer;
// 0 or the DOS error, done receives the bytes moved.
uint16_t DosTransfer(uint8_t function, uint16_t handle, uint16_t count, uint16_t& done) {
  platform::FarPtr transfer = transferBuffer.Get();
  platform::Regs r;
  r.ah(function);
  r.bx = handle;
  r.cx = count;
  r.ds = transfer.seg;
  r.dx = transfer.off;
  r = Dos(r);
  done = 0;
  if (r.carry) return r.ax;
  done = r.ax;
  return 0;
}

// One read (AH=3Fh) or write (AH=40h) attempt at an offset: the first error of the
// seek and the transfer, a short transfer counting as one.
uint16_t TransferAttempt(uint8_t function, uint16_t handle, int32_t offset, uint16_t count) {
  int32_t position = 0;
  if (uint16_t e = DosSeek(handle, 0, offset, position)) return e;
  uint16_t done = 0;
  if (uint16_t e = DosTransfer(function, handle, count, done)) return e;
  if (done >= count) return 0;
  return function == 0x3F ? kErrShortRead : kErrShortWrite;
}
uint16_t ReadAttempt(uint16_t handle, int32_t offset, uint16_t count) {
  return TransferAttempt(0x3F, handle, offset, count);
}
uint16_t WriteAttempt(uint16_t handle, int32_t offset, uint16_t count) {
  return TransferAttempt(0x40, handle, offset, count);
}

bool Retryable(uint16_t error) {
  return error == platform::kErrAccessDenied || error == platform::kErrLockViolation;
}

// The attempt, once more after a size refresh when the file looked too short, then
// again while another node holds the bytes.
template <typename Attempt>
uint16_t TransferWithRetries(SharedFile& f, Attempt attempt) {
  uint16_t result = attempt();
  if (result == kErrShortRead) {
    RefreshSize(f);
    result = attempt();
  }
  for (int retry = 0; retry < kTransferRetries && Retryable(result); ++retry) {
    host::WaitTicks(kRetryTicks);
    result = attempt();
  }
  return result;
}

[[noreturn]] void TransferFailed(const SharedFile& f, const char* what, uint16_t error) {
  ReportAndExit(std::string(what) + " Error " + std::to_string(error) + " on file ", 2,
                f.file.path);
}

void ReportLockFailure(const SharedFile& f, const char* what, uint16_t error) {
  ReportLine(std::string(what) + " Error " + std::to_string(error) + " on file ", f.file.path);
}

bool DosAtLeast330() {
  return dosVersion.major > 3 || (dosVersion.major == 3 && dosVersion.minor >= 30);
}

void EncodeHeader(const SharedFileHeader& h, uint8_t* out) {
  auto put16 = [&](int at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  auto put32 = [&](int at, int32_t v) {
    put16(at, uint16_t(uint32_t(v) & 0xFFFF));
    put16(at + 2, uint16_t(uint32_t(v) >> 16));
  };
  put16(0, h.headerTag);
  put16(2, h.recordSize);
  put32(4, h.dataStart);
  put32(8, h.freeHead);
}

SharedFileHeader DecodeHeader(const uint8_t* in) {
  auto get16 = [&](int at) { return uint16_t(in[at] | (in[at + 1] << 8)); };
  auto get32 = [&](int at) {
    return int32_t(uint32_t(get16(at)) | (uint32_t(get16(at + 2)) << 16));
  };
  return {get16(0), get16(2), get32(4), get32(8)};
}

}  // namespace

void StartSharedFiles() {
  platform::Regs r;
  r.ah(0x30);  // AH=30h DOS version: AL major, AH minor
  r = Dos(r);
  dosVersion = {r.al(), r.ah()};
  lockingEnabled = true;
  fileOpenMode = kDenyNoneReadWrite;
  transferBuffer.Get();  // taken at start, before the arena fills
  pathBuffer.Get();
}

void AssignShared(SharedFile& f, const std::string& path) {
  f = SharedFile{};
  f.file.path = path;
}

uint16_t LockRegion(uint8_t operation, uint16_t handle, int32_t offset, int32_t length) {
  if (!lockingEnabled) return 0;
  if (!DosAtLeast330()) {
    ReportAndExit("DOS 3.3 or higher is required for running multinode systems.", 2);
  }
  uint16_t error = 0;
  for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
    platform::Regs r;
    r.ah(0x5C);  // AH=5Ch lock (AL=0) or unlock (AL=1) CX:DX for SI:DI bytes
    r.al(operation);
    r.bx = handle;
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(uint32_t(offset) & 0xFFFF);
    r.si = uint16_t(uint32_t(length) >> 16);
    r.di = uint16_t(uint32_t(length) & 0xFFFF);
    r = Dos(r);
    if (!r.carry) return 0;
    error = r.ax;
    switch (error) {
      case platform::kErrInvalidFunction:
        ReportLine("");
        ReportAndExit("Share not detected.  Load SHARE.EXE or equivalent.", 2);
      case platform::kErrInvalidHandle:
        ReportLine("");
        ReportAndExit("Invalid file handle", 2);
      case platform::kErrSharingBufferExceeded:
        ReportLine("");
        ReportAndExit("SHARE buffer overflow", 2);
      default:
        break;
    }
    if (attempt < kLockAttempts) host::WaitTicks(kRetryTicks);
  }
  return error;
}

uint16_t TryLockShared(SharedFile& f) {
  if (f.lockCount > 0) {
    ++f.lockCount;
    return 0;
  }
  uint16_t error = LockRegion(kLockRegion, f.file.handle, 0, kHeaderSize);
  if (error == 0) f.lockCount = 1;
  return error;
}

bool LockShared(SharedFile& f) {
  uint16_t error = TryLockShared(f);
  if (error != 0) ReportLockFailure(f, "LOCK", error);
  return error == 0;
}

void UnlockShared(SharedFile& f) {
  if (f.lockCount <= 0) return;
  --f.lockCount;
  if (f.lockCount > 0) return;
  uint16_t error = LockRegion(kUnlockRegion, f.file.handle, 0, kHeaderSize);
  if (error != 0) ReportLockFailure(f, "UNLOCK", error);
}

void ReadAt(SharedFile& f, void* buffer, int32_t offset, uint16_t count) {
  if (count == 0) return;
  uint16_t handle = f.file.handle;
  uint16_t result = TransferWithRetries(f, [&] { return ReadAttempt(handle, offset, count); });
  if (result != 0) TransferFailed(f, "READ", result);
  platform::machine().mem.ReadBlock(transferBuffer.Get().Linear(), buffer, uint32_t(count));
}

void WriteAt(SharedFile& f, const void* buffer, int32_t offset, uint16_t count) {
  // DOS truncates the file at a write of no bytes; there is nothing to write anyway.
  if (uint16_t result = TryWriteAt(f, buffer, offset, count)) TransferFailed(f, "WRITE", result);
}

uint16_t TryWriteAt(SharedFile& f, const void* buffer, int32_t offset, uint16_t count) {
  if (count == 0) return 0;
  uint16_t handle = f.file.handle;
  uint32_t transfer = transferBuffer.Get().Linear();
  // A size refresh in between uses the transfer buffer too, so every attempt
  // places the bytes again.
  return TransferWithRetries(f, [&] {
    platform::machine().mem.WriteBlock(transfer, buffer, uint32_t(count));
    return WriteAttempt(handle, offset, count);
  });
}

void ReadHeader(SharedFile& f, SharedFileHeader& header) {
  if (!LockShared(f)) return;
  uint8_t bytes[kHeaderSize];
  ReadAt(f, bytes, 0, kHeaderSize);
  header = DecodeHeader(bytes);
  UnlockShared(f);
}

void WriteHeader(SharedFile& f, const SharedFileHeader& header) {
  if (!LockShared(f)) return;
  uint8_t bytes[kHeaderSize];
  EncodeHeader(header, bytes);
  WriteAt(f, bytes, 0, kHeaderSize);
  UnlockShared(f);
}

namespace {

// Opens the file in the shared mode with no lock held and no header known yet.
bool OpenHandle(SharedFile& f) {
  f.open = false;
  uint16_t handle = 0;
  if (!DosOpen(f.file.path, fileOpenMode, handle)) return false;
  f.file.handle = handle;
  f.open = true;
  f.lockCount = 0;
  f.header = SharedFileHeader{};
  return true;
}

}  // namespace

bool OpenShared(SharedFile& f) {
  if (!OpenHandle(f)) return false;
  // A header that could not be read (lock refused) leaves it empty, not stale.
  ReadHeader(f, f.header);
  f.recordSize = f.header.recordSize;
  f.dataStart = f.header.dataStart;
  // A file whose header gives no record size or puts the records inside the header
  // is not one of ours: records could not be found in it.
  if (f.recordSize == 0 || f.dataStart < kHeaderSize) {
    CloseShared(f);
    return false;
  }
  return true;
}

bool OpenSharedBytes(SharedFile& f, uint16_t recordSize) {
  if (!OpenHandle(f)) return false;
  f.recordSize = recordSize;
  f.dataStart = 0;
  return true;
}

bool CreateShared(SharedFile& f, int32_t initialRecords) {
  f.open = false;
  platform::Regs r;
  r.ah(0x3C);  // AH=3Ch create or truncate, CX attributes (none)
  r.cx = 0;
  if (!PointAtPath(r, f.file.path)) return false;
  r = Dos(r);
  if (r.carry) return false;
  f.file.handle = r.ax;
  int32_t userHeaderSize = f.dataStart;
  f.dataStart = userHeaderSize + kHeaderSize;
  f.header = {kHeaderTag, f.recordSize, f.dataStart, 0};
  f.open = true;
  f.lockCount = 0;
  WriteHeader(f, f.header);
  std::vector<uint8_t> zeros(size_t(std::max(userHeaderSize, 0)), 0);
  // The user header is small (a few hundred bytes at most in this program).
  WriteAt(f, zeros.data(), kHeaderSize, uint16_t(std::min<size_t>(zeros.size(), kMaxTransfer)));
  AddFreeRecords(f, initialRecords < 0 ? 16 : initialRecords);
  return true;
}

void CloseShared(SharedFile& f) {
  if (!f.open) return;
  if (f.lockCount > 0) {
    f.lockCount = 1;
    UnlockShared(f);
  }
  DosClose(f.file.handle);
  f.open = false;
}

int32_t RecordOffset(const SharedFile& f, int32_t n) {
  return (n - 1) * int32_t(f.recordSize) + f.dataStart;
}

int32_t RecordCount(SharedFile& f) {
  if (f.recordSize == 0) return 0;  // no records in a file without a record size
  int32_t size = DosFileSize(f.file.handle);
  return (size - f.dataStart) / int32_t(f.recordSize);  // truncating division
}

void ReadRecord(SharedFile& f, int32_t n, void* buffer) {
  ReadAt(f, buffer, RecordOffset(f, n), f.recordSize);
}

void WriteRecord(SharedFile& f, int32_t n, const void* buffer) {
  WriteAt(f, buffer, RecordOffset(f, n), f.recordSize);
}

void AddFreeRecords(SharedFile& f, int32_t count) {
  if (count <= 0 || f.recordSize == 0) return;
  RefreshSize(f);
  ReadHeader(f, f.header);
  int32_t n = RecordCount(f);
  std::vector<uint8_t> records(size_t(count) * f.recordSize, 0);
  for (int32_t k = 1; k <= count; ++k) {
    uint8_t* rec = records.data() + size_t(k - 1) * f.recordSize;
    int32_t link = k < count ? n + k + 1 : f.header.freeHead;
    uint8_t marker[6] = {255,
                         0,
                         uint8_t(uint32_t(link)),
                         uint8_t(uint32_t(link) >> 8),
                         uint8_t(uint32_t(link) >> 16),
                         uint8_t(uint32_t(link) >> 24)};
    std::memcpy(rec, marker, std::min<size_t>(6, f.recordSize));
  }
  // One DOS write moves at most 64 KiB less a byte; a larger batch goes in pieces
  // that each hold whole records.
  size_t perWrite = (kMaxTransfer / f.recordSize) * size_t(f.recordSize);
  for (size_t done = 0; done < records.size(); done += perWrite) {
    size_t piece = std::min(perWrite, records.size() - done);
    WriteAt(f, records.data() + done, RecordOffset(f, n + 1) + int32_t(done), uint16_t(piece));
  }
  CommitFile(f);
  f.header.freeHead = n + 1;
  WriteHeader(f, f.header);
}

uint16_t CommitFile(SharedFile& f) {
  platform::Regs r;
  r.bx = f.file.handle;
  if (DosAtLeast330()) {
    r.ah(0x68);  // AH=68h commit file
    r = Dos(r);
    return r.carry ? r.ax : 0;
  }
  r.ah(0x45);  // AH=45h duplicate handle; closing the duplicate flushes the file
  r = Dos(r);
  if (r.carry) return r.ax;
  platform::Regs c;
  c.ah(0x3E);
  c.bx = r.ax;
  c = Dos(c);
  return c.carry ? c.ax : 0;
}

int32_t FileSize(SharedFile& f) { return DosFileSize(f.file.handle); }

uint16_t CreateNewFile(const std::string& path, uint16_t& handle) {
  platform::Regs r;
  r.ah(0x5B);  // AH=5Bh create a new file, CX attributes (none)
  r.cx = 0;
  if (!PointAtPath(r, path)) return platform::kErrPathNotFound;
  r = Dos(r);
  if (r.carry) return r.ax;
  handle = r.ax;
  return 0;
}

uint16_t RenameFile(const std::string& from, const std::string& to) {
  static platform::MachineBuffer newName(kPathBytes);
  if (to.size() > platform::kMaxDosPath) return platform::kErrPathNotFound;
  platform::Regs r;
  r.ah(0x56);  // AH=56h rename DS:DX to ES:DI
  if (!PointAtPath(r, from)) return platform::kErrPathNotFound;
  platform::FarPtr at = newName.Get();
  platform::machine().mem.WriteAsciiz(at.Linear(), to);
  r.es = at.seg;
  r.di = at.off;
  r = Dos(r);
  return r.carry ? r.ax : 0;
}

uint16_t DeleteFile(const std::string& path) {
  platform::Regs r;
  r.ah(0x41);  // AH=41h delete DS:DX
  if (!PointAtPath(r, path)) return platform::kErrPathNotFound;
  r = Dos(r);
  return r.carry ? r.ax : 0;
}

void DiskReset() {
  platform::Regs r;
  r.ah(0x0D);  // AH=0Dh disk reset
  Dos(r);
}

namespace {

constexpr uint32_t kFileInfoBytes = 52;
constexpr uint32_t kInfoVolume = 28;
constexpr uint32_t kInfoIndex = 44;  // 8 bytes, high half first

// The volume serial number and the file index of an open file (AX=71A6h); false when
// DOS cannot tell.
bool FileIdentity(uint16_t handle, std::array<uint32_t, 3>& identity) {
  static platform::MachineBuffer info(kFileInfoBytes);
  platform::FarPtr at = info.Get();
  platform::Regs r;
  r.ax = 0x71A6;
  r.bx = handle;
  r.ds = at.seg;
  r.dx = at.off;
  r = Dos(r);
  if (r.carry) return false;
  platform::Memory& mem = platform::machine().mem;
  identity = {mem.Read32(at.Linear() + kInfoVolume), mem.Read32(at.Linear() + kInfoIndex),
              mem.Read32(at.Linear() + kInfoIndex + 4)};
  return true;
}

}  // namespace

bool PathNamesOpenFile(SharedFile& f) {
  uint16_t other = 0;
  if (!DosOpen(f.file.path, kDenyNoneReadOnly, other)) return false;
  std::array<uint32_t, 3> mine{}, named{};
  bool same = FileIdentity(f.file.handle, mine) && FileIdentity(other, named) && mine == named;
  DosClose(other);
  return same;
}

void RefreshSize(SharedFile& f) {
  int32_t size1 = DosFileSize(f.file.handle);
  uint16_t second = 0;
  if (!DosOpen(f.file.path, fileOpenMode, second)) return;
  int32_t size2 = DosFileSize(second);
  // Copy the grown part through this handle so that its size catches up.
  for (int32_t at = size1; at < size2;) {
    uint16_t piece = uint16_t(std::min<int32_t>(size2 - at, kMaxTransfer));
    if (ReadAttempt(second, at, piece) != 0) break;
    if (WriteAttempt(f.file.handle, at, piece) != 0) break;
    at += piece;
  }
  DosClose(second);
}

}  // namespace files
