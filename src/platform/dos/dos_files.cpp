// DOS file services on host files: handles, DOS paths, sharing modes, region locks,
// directory search and the current drive and directory.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/core/host_io.h"
#include "platform/dos/dos.h"

namespace platform {

namespace {

// --- state ---

enum class Device { kFile, kConsoleIn, kConsoleOut, kError, kNull };

struct LockedRegion {
  uint32_t offset, length;
};

// One open or create, as DOS keeps it in its file table; duplicated handles share it
// (and with it the file position and the locks).
struct OpenFile {
  Device device = Device::kFile;
  int fd = -1;
  uint8_t access = kOpenReadWrite;  // what the DOS handle may do
  bool hostWritable = false;        // the host descriptor was opened for writing
  // The host directory of a file this open created, until a commit has put its entry
  // on the disk too; empty otherwise.
  std::string uncommittedEntryIn;
  std::vector<LockedRegion> locks;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

struct Search {
  uint32_t id = 0;  // 0: free
  struct Entry {
    std::string name;  // as DOS shows it, at most 12 characters
    uint8_t attr;
    uint16_t time, date;
    uint32_t size;
  };
  std::vector<Entry> entries;
  size_t next = 0;
};

constexpr int kDriveCount = 26;
constexpr int kSearchSlots = 32;

struct DosFiles {
  std::array<std::string, kDriveCount> roots;  // host directory of each drive
  std::array<std::vector<std::string>, kDriveCount> currentDir;  // components
  int currentDrive = 2;  // C:
  std::array<std::shared_ptr<OpenFile>, kHandleCount> handles;
  FarPtr dta;
  std::array<Search, kSearchSlots> searches;
  uint32_t nextSearchId = 1;
};
DosFiles dos;

// DOS file attributes.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

// DTA layout of a search result; bytes 0-20 belong to DOS (here: which search).
constexpr uint32_t kDtaMagic = 0;   // 2 bytes 'G' 'S'
constexpr uint32_t kDtaSearch = 2;  // 4 bytes: search id
constexpr uint32_t kDtaAttr = 21;
constexpr uint32_t kDtaTime = 22;
constexpr uint32_t kDtaDate = 24;
constexpr uint32_t kDtaSize = 26;
constexpr uint32_t kDtaName = 30;  // 13 bytes, NUL-terminated

uint16_t Fail(Regs& r, uint16_t code) {
  r.ax = code;
  r.carry = true;
  return code;
}

void Done(Regs& r) { r.carry = false; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// --- DOS paths ---

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters DOS never accepts in a name; the wildcards only in a search pattern.
bool ValidNameChar(unsigned char c, bool wildcards) {
  if (c < 0x20) return false;
  if (c == '*' || c == '?') return wildcards;
  return std::strchr("\"+,:;<=>[]|\\/", c) == nullptr;
}

struct DosName {
  uint16_t error = 0;  // kErrPathNotFound when the path is not a valid one
  int drive = 0;
  std::vector<std::string> dirs;  // from the drive's root
  std::string name;               // the last component (may be empty)
};

DosName ParseDosPath(const std::string& path, bool wildcards) {
  DosName p;
  std::string rest = path;
  p.drive = dos.currentDrive;
  if (rest.size() >= 2 && rest[1] == ':') {
    char d = Upper(rest[0]);
    if (d < 'A' || d > 'Z') {
      p.error = kErrPathNotFound;
      return p;
    }
    p.drive = d - 'A';
    rest = rest.substr(2);
  }
  if (dos.roots[p.drive].empty()) {
    p.error = kErrPathNotFound;
    return p;
  }
  std::vector<std::string> parts;
  if (rest.empty() || !IsSeparator(rest[0])) parts = dos.currentDir[p.drive];
  std::vector<std::string> given;
  std::string cur;
  for (char c : rest) {
    if (IsSeparator(c)) {
      given.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  given.push_back(cur);
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& g = given[i];
    bool last = i + 1 == given.size();
    if (last) {
      for (unsigned char c : g)
        if (!ValidNameChar(c, wildcards)) p.error = kErrPathNotFound;
      if (!g.empty() && g.find_first_not_of('.') == std::string::npos)
        p.error = kErrPathNotFound;  // ".", ".." and the like name no file
      p.name = g;
      break;
    }
    if (g.empty() || g == ".") continue;
    if (g == "..") {
      // Never above the drive's root.
      if (parts.empty()) {
        p.error = kErrPathNotFound;
        return p;
      }
      parts.pop_back();
      continue;
    }
    for (unsigned char c : g)
      if (!ValidNameChar(c, false) || g.find_first_not_of('.') == std::string::npos)
        p.error = kErrPathNotFound;
    parts.push_back(g);
  }
  p.dirs = std::move(parts);
  return p;
}

// The entry of dir named name, compared case-insensitively (an exact match first,
// then the first in sorted order so that the choice does not depend on the disk).
bool FindEntry(const std::string& dir, const std::string& name, std::string& found) {
  struct stat st;
  std::string exact = JoinHost(dir, name);
  if (lstat(exact.c_str(), &st) == 0) {
    found = name;
    return true;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (SameName(n, name) && (!any || n < found)) {
      found = n;
      any = true;
    }
  }
  closedir(d);
  return any;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host directory of a parsed path's directories; false when one does not exist.
bool HostDirOf(const DosName& p, std::string& dir) {
  dir = dos.roots[p.drive];
  for (const std::string& part : p.dirs) {
    std::string found;
    if (!FindEntry(dir, part, found)) return false;
    dir = JoinHost(dir, found);
    if (!IsDirectory(dir)) return false;
  }
  return true;
}

struct HostName {
  uint16_t error = 0;
  std::string dir;   // the host directory
  std::string path;  // the host path of the last component (existing or as given)
  bool exists = false;
};

HostName Resolve(const std::string& dosPath, bool wildcards = false) {
  HostName h;
  DosName p = ParseDosPath(dosPath, wildcards);
  if (p.error) {
    h.error = p.error;
    return h;
  }
  if (!HostDirOf(p, h.dir)) {
    h.error = kErrPathNotFound;
    return h;
  }
  if (p.name.empty()) {
    h.path = h.dir;
    h.exists = true;
    return h;
  }
  std::string found;
  h.exists = !wildcards && FindEntry(h.dir, p.name, found);
  h.path = JoinHost(h.dir, h.exists ? found : p.name);
  return h;
}

bool ReadDosPath(Machine& m, uint16_t seg, uint16_t off, std::string& path) {
  path = m.mem.ReadAsciiz(FarPtr{seg, off}.Linear(), uint32_t(kMaxDosPath + 1));
  // No NUL within the limit: longer than DOS takes.
  return !path.empty() && path.size() <= kMaxDosPath;
}

// --- sharing modes ---
//
// Each open file description marks what it does with shared locks on bytes far above
// any 32-bit DOS offset; an open looks for the marks of every other description on the
// file, in this process or another, as SHARE looks through its table of open files.

constexpr off_t kShareBase = off_t(1) << 62;
enum ShareMark { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };
constexpr off_t kShareGate = kShareBase + 8;

bool OthersHold(int fd, off_t at, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool SetLock(int fd, off_t at, off_t len, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = len;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Holds the gate that makes looking and marking one step between processes. The gate
// is held only for a few system calls, so a short wait always gets it.
bool EnterGate(int fd) {
  for (int i = 0; i < 2000; ++i) {
    if (SetLock(fd, kShareGate, 1, F_WRLCK)) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    usleep(500);
  }
  return false;
}

uint16_t ApplySharing(OpenFile& f, uint8_t access, uint8_t sharing) {
  bool reads = access != kOpenWrite, writes = access != kOpenRead;
  bool denyRead = sharing == (kShareDenyAll >> 4) || sharing == (kShareDenyRead >> 4);
  bool denyWrite = sharing == (kShareDenyAll >> 4) || sharing == (kShareDenyWrite >> 4);
  // A descriptor the host lets us only read cannot take the gate: it goes without.
  bool gate = f.hostWritable && EnterGate(f.fd);
  bool conflict = (reads && OthersHold(f.fd, kShareBase + kDeniesRead, F_WRLCK)) ||
                  (writes && OthersHold(f.fd, kShareBase + kDeniesWrite, F_WRLCK)) ||
                  (denyRead && OthersHold(f.fd, kShareBase + kHasRead, F_WRLCK)) ||
                  (denyWrite && OthersHold(f.fd, kShareBase + kHasWrite, F_WRLCK));
  if (!conflict) {
    // Marks are shared locks, which need a descriptor open for reading; a file the
    // host lets us only write goes unmarked.
    if (reads) SetLock(f.fd, kShareBase + kHasRead, 1, F_RDLCK);
    if (writes) SetLock(f.fd, kShareBase + kHasWrite, 1, F_RDLCK);
    if (denyRead) SetLock(f.fd, kShareBase + kDeniesRead, 1, F_RDLCK);
    if (denyWrite) SetLock(f.fd, kShareBase + kDeniesWrite, 1, F_RDLCK);
  }
  if (gate) SetLock(f.fd, kShareGate, 1, F_UNLCK);
  return conflict ? kErrSharingViolation : 0;
}

// --- handles ---

std::shared_ptr<OpenFile>* Slot(uint16_t handle) {
  if (handle >= kHandleCount || !dos.handles[handle]) return nullptr;
  return &dos.handles[handle];
}

int FreeHandle() {
  for (int h = 0; h < kHandleCount; ++h)
    if (!dos.handles[h]) return h;
  return -1;
}

uint16_t ErrnoToDos(int e, uint16_t fallback) {
  switch (e) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kErrAccessDenied;
    default:
      return fallback;
  }
}

// How a DOS call makes or opens its file.
enum class Making { kOpen, kCreate, kCreateNew };

// Opens the host file behind a DOS open or create. The host descriptor is read/write
// whenever the host allows it, so that region locks work on every handle; the DOS
// access mode is kept apart and enforced on each read and write.
uint16_t OpenHost(const std::string& path, Making making, mode_t mode, uint8_t access,
                  OpenFile& f) {
  bool create = making != Making::kOpen;
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // never wait on a FIFO or device
  if (create) flags |= O_CREAT;
  if (making == Making::kCreateNew) flags |= O_EXCL;
  int fd = open(path.c_str(), flags | O_RDWR, mode);
  if (fd < 0 && errno == EEXIST) return kErrFileExists;
  f.hostWritable = fd >= 0;
  if (fd < 0 && !create && (errno == EACCES || errno == EROFS || errno == ETXTBSY)) {
    if (access == kOpenRead) fd = open(path.c_str(), flags | O_RDONLY);
    if (access == kOpenWrite) {
      fd = open(path.c_str(), flags | O_WRONLY);
      f.hostWritable = fd >= 0;
    }
  }
  if (fd < 0) return ErrnoToDos(errno, kErrAccessDenied);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kErrAccessDenied;  // DOS files are plain files
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f.fd = fd;
  f.access = access;
  return 0;
}

// AH=3Ch create (CX attributes), AH=5Bh create a new file (CX attributes; error 80
// when it exists) and AH=3Dh open (AL mode): AX handle.
void OpenOrCreate(Machine& m, Regs& r, Making making) {
  bool create = making != Making::kOpen;
  std::string path;
  if (!ReadDosPath(m, r.ds, r.dx, path)) {
    Fail(r, kErrPathNotFound);
    return;
  }
  uint8_t access = create ? kOpenReadWrite : r.al() & 0x07;
  uint8_t sharing = create ? 0 : (r.al() >> 4) & 0x07;
  if (access > kOpenReadWrite || sharing > (kShareDenyNone >> 4)) {
    Fail(r, kErrInvalidAccess);
    return;
  }
  if (create && (r.cx & (kAttrVolume | kAttrDirectory))) {
    Fail(r, kErrAccessDenied);
    return;
  }
  HostName h = Resolve(path);
  if (h.error) {
    Fail(r, h.error);
    return;
  }
  if (!create && !h.exists) {
    Fail(r, kErrFileNotFound);
    return;
  }
  if (making == Making::kCreateNew && h.exists) {
    Fail(r, kErrFileExists);
    return;
  }
  int handle = FreeHandle();
  if (handle < 0) {
    Fail(r, kErrTooManyFiles);
    return;
  }
  auto f = std::make_shared<OpenFile>();
  // A new file with the read-only attribute is still open for writing on this handle.
  mode_t mode = create && (r.cx & kAttrReadOnly) ? 0444 : 0666;
  uint16_t err = OpenHost(h.path, making, mode, access, *f);
  if (!err) err = ApplySharing(*f, access, sharing);
  if (!err && create && ftruncate(f->fd, 0) != 0) err = kErrAccessDenied;
  if (err) {
    Fail(r, err);
    return;
  }
  if (create) f->uncommittedEntryIn = h.dir;
  dos.handles[handle] = std::move(f);
  r.ax = uint16_t(handle);
  Done(r);
}

// True when another handle holds a lock on part of the bytes from pos on.
bool RegionLocked(OpenFile& f, uint32_t count, bool forWrite) {
  if (count == 0) return false;
  off_t pos = lseek(f.fd, 0, SEEK_CUR);
  if (pos < 0) return false;
  struct flock fl {};
  fl.l_type = forWrite ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = pos;
  fl.l_len = count;
  if (fcntl(f.fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// AH=3Fh read CX bytes to DS:DX: AX bytes read (0 at the end of the file).
void ReadFile(Machine& m, Regs& r) {
  auto* slot = Slot(r.bx);
  if (!slot) {
    Fail(r, kErrInvalidHandle);
    return;
  }
  OpenFile& f = **slot;
  if (f.device != Device::kFile) {
    r.ax = 0;  // the devices have nothing to read
    Done(r);
    return;
  }
  if (f.access == kOpenWrite) {
    Fail(r, kErrAccessDenied);
    return;
  }
  if (RegionLocked(f, r.cx, false)) {
    Fail(r, kErrLockViolation);
    return;
  }
  std::vector<uint8_t> buf(r.cx);
  size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = read(f.fd, buf.data() + got, buf.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail(r, kErrReadFault);
      return;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  m.mem.WriteBlock(FarPtr{r.ds, r.dx}.Linear(), buf.data(), uint32_t(got));
  r.ax = uint16_t(got);
  Done(r);
}

// AH=40h write CX bytes from DS:DX: AX bytes written. CX = 0 cuts or extends the file
// to the current position.
void WriteFile(Machine& m, Regs& r) {
  auto* slot = Slot(r.bx);
  if (!slot) {
    Fail(r, kErrInvalidHandle);
    return;
  }
  OpenFile& f = **slot;
  std::vector<uint8_t> buf(r.cx);
  m.mem.ReadBlock(FarPtr{r.ds, r.dx}.Linear(), buf.data(), r.cx);
  switch (f.device) {
    case Device::kConsoleIn:
    case Device::kConsoleOut:
      WriteAll(1, buf.data(), buf.size());
      r.ax = r.cx;
      Done(r);
      return;
    case Device::kError:
      WriteAll(2, buf.data(), buf.size());
      r.ax = r.cx;
      Done(r);
      return;
    case Device::kNull:
      r.ax = r.cx;
      Done(r);
      return;
    case Device::kFile:
      break;
  }
  if (f.access == kOpenRead || !f.hostWritable) {
    Fail(r, kErrAccessDenied);
    return;
  }
  if (RegionLocked(f, r.cx, true)) {
    Fail(r, kErrLockViolation);
    return;
  }
  if (r.cx == 0) {
    off_t pos = lseek(f.fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f.fd, pos) != 0) {
      Fail(r, kErrWriteFault);
      return;
    }
    r.ax = 0;
    Done(r);
    return;
  }
  size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = write(f.fd, buf.data() + done, buf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSPC) break;  // a full disk: DOS reports the short count
    if (n < 0) {
      Fail(r, kErrWriteFault);
      return;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  r.ax = uint16_t(done);
  Done(r);
}

// AH=42h move the file pointer: AL from start (0), current (1) or end (2), by CX:DX
// (signed from current and end); DX:AX the new position.
void Seek(Regs& r) {
  auto* slot = Slot(r.bx);
  if (!slot) {
    Fail(r, kErrInvalidHandle);
    return;
  }
  if (r.al() > 2) {
    Fail(r, kErrInvalidFunction);
    return;
  }
  OpenFile& f = **slot;
  if (f.device != Device::kFile) {
    r.ax = r.dx = 0;
    Done(r);
    return;
  }
  uint32_t raw = (uint32_t(r.cx) << 16) | r.dx;
  int64_t base = 0;
  if (r.al() == 1) base = lseek(f.fd, 0, SEEK_CUR);
  if (r.al() == 2) base = lseek(f.fd, 0, SEEK_END);
  int64_t want = r.al() == 0 ? int64_t(raw) : base + int64_t(int32_t(raw));
  // A position before the start, or past what a 32-bit position reaches, would only
  // make the next write grow the file by gigabytes: refuse it here.
  if (base < 0 || want < 0 || want > int64_t(0xFFFFFFFF) || lseek(f.fd, want, SEEK_SET) < 0) {
    Fail(r, kErrSeek);
    return;
  }
  r.ax = uint16_t(want & 0xFFFF);
  r.dx = uint16_t(want >> 16);
  Done(r);
}

// AH=3Eh close handle BX.
void CloseHandle(Regs& r) {
  auto* slot = Slot(r.bx);
  if (!slot) {
    Fail(r, kErrInvalidHandle);
    return;
  }
  slot->reset();
  Done(r);
}

// AH=45h duplicate handle BX: AX the new handle, sharing position and locks.
void Duplicate(Regs& r) {
  auto* slot = Slot(r.bx);
  if (!slot) {
    Fail(r, kErrInvalidHandle);
    return;
  }
  int h = FreeHandle();
  if (h < 0) {
    Fail(r, kErrTooManyFiles);
    return;
  }
  dos.handles[h] = *slot;
  r.ax = uint16_t(h);
  Done(r);
}

// AH=46h make handle CX refer to what BX refers to (closing CX first).
void ForceDuplicate(Regs& r) {
  auto* slot = Slot(r.bx);
  if (!slot || r.cx >= kHandleCount) {
    Fail(r, kErrInvalidHandle);
    return;
  }
  dos.handles[r.cx] = *slot;
  Done(r);
}

// Puts a directory's entries on the disk; false when the host refuses. A file system
// that cannot sync a directory (EINVAL) keeps its entries as it keeps them.
bool SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return synced;
}

// AH=68h commit file BX to disk: its data, and the entry of a file this open created.
void Commit(Regs& r) {
  auto* slot = Slot(r.bx);
  if (!slot) {
    Fail(r, kErrInvalidHandle);
    return;
  }
  OpenFile& f = **slot;
  if (f.device != Device::kFile) {
    Done(r);
    return;
  }
  if (fsync(f.fd) != 0 && errno != EINVAL) {
    Fail(r, kErrWriteFault);
    return;
  }
  if (!f.uncommittedEntryIn.empty()) {
    if (!SyncDirectory(f.uncommittedEntryIn)) {
      Fail(r, kErrWriteFault);
      return;
    }
    f.uncommittedEntryIn.clear();
  }
  Done(r);
}

// AH=0Dh disk reset: DOS writes its buffers and forgets them, so the next read comes
// from the disk. Here the host's cached pages of every open file are dropped (pages
// not yet written are written first): on a network file system the next read asks the
// servers, not a copy this machine kept while another machine changed the file.
void DiskReset() {
  for (const auto& h : dos.handles) {
    if (!h || h->device != Device::kFile) continue;
    posix_fadvise(h->fd, 0, 0, POSIX_FADV_DONTNEED);
  }
}

// The file of a DOS path for delete and rename: a plain file that exists.
uint16_t ExistingFile(Machine& m, uint16_t seg, uint16_t off, HostName& h,
                      std::string* dosPath = nullptr) {
  std::string path;
  if (!ReadDosPath(m, seg, off, path)) return kErrPathNotFound;
  if (dosPath) *dosPath = path;
  h = Resolve(path);
  if (h.error) return h.error;
  struct stat st;
  if (!h.exists || lstat(h.path.c_str(), &st) != 0) return kErrFileNotFound;
  if (!S_ISREG(st.st_mode)) return kErrAccessDenied;  // DOS deletes and renames files only
  return 0;
}

// AH=41h delete the file DS:DX. A file the host lets this program only read is
// read-only to DOS, which refuses to delete it.
void DeleteFile(Machine& m, Regs& r) {
  HostName h;
  if (uint16_t e = ExistingFile(m, r.ds, r.dx, h)) {
    Fail(r, e);
    return;
  }
  if (access(h.path.c_str(), W_OK) != 0 || unlink(h.path.c_str()) != 0) {
    Fail(r, ErrnoToDos(errno, kErrAccessDenied));
    return;
  }
  SyncDirectory(h.dir);
  Done(r);
}

// Renames without ever replacing: in one step where the host can (renameat2 with
// RENAME_NOREPLACE), else by a hard link that fails on an existing name and the removal
// of the old one, else (a file system without either) by a look and a rename. 0, or
// the errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EXDEV) return errno;
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// AH=56h rename the file DS:DX to ES:DI (another directory of the same drive too).
// A new name that exists is refused with error 5, as DOS refuses it.
void RenameFile(Machine& m, Regs& r) {
  HostName from;
  std::string fromPath;
  if (uint16_t e = ExistingFile(m, r.ds, r.dx, from, &fromPath)) {
    Fail(r, e);
    return;
  }
  std::string toPath;
  if (!ReadDosPath(m, r.es, r.di, toPath)) {
    Fail(r, kErrPathNotFound);
    return;
  }
  HostName to = Resolve(toPath);
  if (to.error) {
    Fail(r, to.error);
    return;
  }
  if (ParseDosPath(toPath, false).drive != ParseDosPath(fromPath, false).drive) {
    Fail(r, kErrNotSameDevice);
    return;
  }
  if (to.exists) {
    Fail(r, kErrAccessDenied);
    return;
  }
  if (int e = RenameNoReplace(from.path, to.path)) {
    Fail(r, e == EEXIST ? uint16_t(kErrAccessDenied) : ErrnoToDos(e, kErrAccessDenied));
    return;
  }
  SyncDirectory(to.dir);
  if (from.dir != to.dir) SyncDirectory(from.dir);
  Done(r);
}

// Windows FILETIME: 100-nanosecond steps since 1601.
uint64_t FileTime(const timespec& t) {
  constexpr uint64_t kUnixEpoch = 116444736000000000ull;
  return kUnixEpoch + uint64_t(t.tv_sec) * 10000000ull + uint64_t(t.tv_nsec) / 100;
}

// AX=71A6h the file information of handle BX into the 52 bytes at DS:DX, as the
// long-name functions give it: attributes, the three times, the volume's serial
// number, the size, the number of names (links) and the file's index on its volume.
// A file with the same volume and index is the same file, whatever its names.
void FileInfoByHandle(Machine& m, Regs& r) {
  auto* slot = Slot(r.bx);
  if (!slot) {
    Fail(r, kErrInvalidHandle);
    return;
  }
  OpenFile& f = **slot;
  struct stat st;
  if (f.device != Device::kFile || fstat(f.fd, &st) != 0) {
    Fail(r, kErrInvalidHandle);
    return;
  }
  uint32_t at = FarPtr{r.ds, r.dx}.Linear();
  auto put64 = [&](uint32_t offset, uint64_t v) {
    m.mem.Write32(at + offset, uint32_t(v));
    m.mem.Write32(at + offset + 4, uint32_t(v >> 32));
  };
  m.mem.Write32(at, (f.hostWritable ? 0 : kAttrReadOnly) | kAttrArchive);
  put64(4, FileTime(st.st_ctim));
  put64(12, FileTime(st.st_atim));
  put64(20, FileTime(st.st_mtim));
  m.mem.Write32(at + 28, uint32_t(st.st_dev ^ (uint64_t(st.st_dev) >> 32)));
  m.mem.Write32(at + 32, uint32_t(uint64_t(st.st_size) >> 32));
  m.mem.Write32(at + 36, uint32_t(st.st_size));
  m.mem.Write32(at + 40, uint32_t(st.st_nlink));
  m.mem.Write32(at + 44, uint32_t(uint64_t(st.st_ino) >> 32));
  m.mem.Write32(at + 48, uint32_t(st.st_ino));
  Done(r);
}

// AH=5Ch AL=00h lock / AL=01h unlock the bytes at CX:DX, SI:DI long. Locks belong to
// the open file (a duplicate handle shares them); each unlock must name a region
// exactly as it was locked, and regions of one open file never overlap.
void LockRegion(Regs& r) {
  auto* slot = Slot(r.bx);
  if (!slot) {
    Fail(r, kErrInvalidHandle);
    return;
  }
  if (r.al() > 1) {
    Fail(r, kErrInvalidFunction);
    return;
  }
  OpenFile& f = **slot;
  if (f.device != Device::kFile) {
    Fail(r, kErrInvalidHandle);
    return;
  }
  uint32_t offset = (uint32_t(r.cx) << 16) | r.dx;
  uint32_t length = (uint32_t(r.si) << 16) | r.di;
  uint64_t end = uint64_t(offset) + length;
  if (r.al() == 0) {
    for (const LockedRegion& l : f.locks)
      if (length != 0 && l.length != 0 && offset < uint64_t(l.offset) + l.length &&
          l.offset < end) {
        Fail(r, kErrLockViolation);
        return;
      }
    // A zero length would mean "to the end of the file" to the host: lock nothing. A
    // handle open for reading only takes a shared lock: it keeps writers out while it
    // reads, and lets other readers read along.
    bool exclusive = f.hostWritable && f.access != kOpenRead;
    if (length != 0 &&
        !SetLock(f.fd, off_t(offset), off_t(length), exclusive ? F_WRLCK : F_RDLCK)) {
      Fail(r, errno == ENOLCK ? kErrSharingBufferExceeded : kErrLockViolation);
      return;
    }
    f.locks.push_back({offset, length});
  } else {
    auto it = std::find_if(f.locks.begin(), f.locks.end(), [&](const LockedRegion& l) {
      return l.offset == offset && l.length == length;
    });
    if (it == f.locks.end()) {
      Fail(r, kErrLockViolation);
      return;
    }
    if (length != 0) SetLock(f.fd, off_t(offset), off_t(length), F_UNLCK);
    f.locks.erase(it);
  }
  Done(r);
}

// --- directory search ---

std::string DosName83(const std::string& name) {
  std::string s;
  for (char c : name) s += Upper(c);
  return s;
}

// A name DOS could hold: up to 8 characters, optionally a dot and up to 3 more.
bool Is83(const std::string& name) {
  if (name == "." || name == "..") return true;
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (ext.find('.') != std::string::npos) return false;
  for (unsigned char c : name)
    if (c != '.' && !ValidNameChar(c, false)) return false;
  return true;
}

// One part (name or extension) against its pattern: "?" matches one character or
// the end, "*" the rest.
bool MatchPart(const std::string& pat, const std::string& s) {
  size_t i = 0;
  for (; i < pat.size(); ++i) {
    if (pat[i] == '*') return true;
    if (pat[i] == '?') continue;
    if (i >= s.size() || Lower(pat[i]) != Lower(s[i])) return false;
  }
  return s.size() <= pat.size();
}

bool Match83(const std::string& pattern, const std::string& name) {
  if (name == "." || name == "..") return pattern == "*.*" || pattern == name;
  auto split = [](const std::string& s, std::string& b, std::string& e) {
    size_t dot = s.find('.');
    b = s.substr(0, dot);
    e = dot == std::string::npos ? "" : s.substr(dot + 1);
  };
  std::string pb, pe, nb, ne;
  split(pattern, pb, pe);
  split(name, nb, ne);
  return MatchPart(pb, nb) && MatchPart(pe, ne);
}

void DosStamp(time_t t, uint16_t& time, uint16_t& date) {
  tm local;
  localtime_r(&t, &local);
  if (local.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;  // 1 January 1980
    return;
  }
  time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  date = uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

void FillDta(Machine& m, const Search& s) {
  const Search::Entry& e = s.entries[s.next];
  uint32_t a = dos.dta.Linear();
  m.mem.Write8(a + kDtaMagic, 'G');
  m.mem.Write8(a + kDtaMagic + 1, 'S');
  m.mem.Write32(a + kDtaSearch, s.id);
  m.mem.Write8(a + kDtaAttr, e.attr);
  m.mem.Write16(a + kDtaTime, e.time);
  m.mem.Write16(a + kDtaDate, e.date);
  m.mem.Write32(a + kDtaSize, e.size);
  std::string name = e.name;
  name.resize(13, '\0');  // NUL-padded
  m.mem.WriteBlock(a + kDtaName, name.data(), 13);
}

// AH=4Eh find first entry matching DS:DX with attributes CX (hidden, system and
// directory entries only when asked for); the result goes to the DTA.
void FindFirst(Machine& m, Regs& r) {
  std::string path;
  if (!ReadDosPath(m, r.ds, r.dx, path)) {
    Fail(r, kErrPathNotFound);
    return;
  }
  DosName p = ParseDosPath(path, true);
  std::string dir;
  if (p.error || !HostDirOf(p, dir)) {
    Fail(r, kErrPathNotFound);
    return;
  }
  uint8_t mask = uint8_t(r.cx);
  Search s;
  bool wild = HasWildcards(p.name);
  bool labelOnly = mask == kAttrVolume;  // there are no volume labels to find
  if (!labelOnly && !p.name.empty()) {
    DIR* d = opendir(dir.c_str());
    while (d) {
      dirent* e = readdir(d);
      if (!e) break;
      std::string n = e->d_name;
      bool dots = n == "." || n == "..";
      if (dots && p.dirs.empty()) continue;  // a drive's root has no . and ..
      bool exact = !wild && SameName(n, p.name);
      if (!exact && !(wild && Is83(n) && Match83(p.name, n))) continue;
      struct stat st;
      std::string full = JoinHost(dir, n);
      if (stat(full.c_str(), &st) != 0) continue;
      uint8_t attr = 0;
      if (S_ISDIR(st.st_mode))
        attr = kAttrDirectory;
      else if (S_ISREG(st.st_mode))
        attr = kAttrArchive;
      else
        continue;  // sockets, pipes and devices are nothing DOS would list
      if (n[0] == '.' && !dots) attr |= kAttrHidden;
      if (!dots && access(full.c_str(), W_OK) != 0) attr |= kAttrReadOnly;
      if ((attr & (kAttrHidden | kAttrSystem | kAttrDirectory)) & ~mask) continue;
      Search::Entry entry;
      entry.name = DosName83(n).substr(0, 12);
      entry.attr = attr;
      DosStamp(st.st_mtime, entry.time, entry.date);
      entry.size = S_ISDIR(st.st_mode) ? 0 : uint32_t(std::min<off_t>(st.st_size, 0xFFFFFFFF));
      s.entries.push_back(std::move(entry));
    }
    if (d) closedir(d);
  }
  if (s.entries.empty()) {
    Fail(r, wild ? kErrNoMoreFiles : kErrFileNotFound);
    return;
  }
  std::sort(s.entries.begin(), s.entries.end(),
            [](const Search::Entry& a, const Search::Entry& b) { return a.name < b.name; });
  // DOS keeps no list of searches to close: the oldest slot goes to a new search.
  Search* slot = &dos.searches[0];
  for (Search& x : dos.searches)
    if (x.id == 0 || x.id < slot->id) slot = &x;
  s.id = dos.nextSearchId++;
  *slot = std::move(s);
  FillDta(m, *slot);
  ++slot->next;
  Done(r);
}

// AH=4Fh find next, from the search the DTA holds.
void FindNext(Machine& m, Regs& r) {
  uint32_t a = dos.dta.Linear();
  uint32_t id = m.mem.Read32(a + kDtaSearch);
  if (m.mem.Read8(a + kDtaMagic) != 'G' || m.mem.Read8(a + kDtaMagic + 1) != 'S' || id == 0) {
    Fail(r, kErrNoMoreFiles);
    return;
  }
  for (Search& s : dos.searches) {
    if (s.id != id) continue;
    if (s.next >= s.entries.size()) {
      s = Search{};
      break;
    }
    FillDta(m, s);
    ++s.next;
    Done(r);
    return;
  }
  Fail(r, kErrNoMoreFiles);
}

// --- current drive and directory ---

// AH=3Bh change the current directory to DS:DX (on its drive).
void ChangeDirectory(Machine& m, Regs& r) {
  std::string path;
  if (!ReadDosPath(m, r.ds, r.dx, path)) {
    Fail(r, kErrPathNotFound);
    return;
  }
  // Every component is a directory here, ".." included.
  if (!IsSeparator(path.back()) && path.back() != ':') path += '\\';
  DosName p = ParseDosPath(path, false);
  std::string dir;
  if (p.error || !HostDirOf(p, dir)) {
    Fail(r, kErrPathNotFound);
    return;
  }
  // Keep the names as the host spells them.
  std::vector<std::string> parts;
  std::string at = dos.roots[p.drive];
  for (const std::string& part : p.dirs) {
    std::string found;
    FindEntry(at, part, found);
    at = JoinHost(at, found);
    parts.push_back(found);
  }
  dos.currentDir[p.drive] = std::move(parts);
  Done(r);
}

// AH=47h current directory of drive DL (0 default, 1 A:) to DS:SI, without drive and
// leading backslash.
void GetDirectory(Machine& m, Regs& r) {
  int drive = r.dl() == 0 ? dos.currentDrive : r.dl() - 1;
  if (drive < 0 || drive >= kDriveCount || dos.roots[drive].empty()) {
    Fail(r, kErrInvalidDrive);
    return;
  }
  std::string s;
  for (const std::string& part : dos.currentDir[drive]) s += (s.empty() ? "" : "\\") + part;
  if (s.size() > kMaxCurrentDirectory) {
    Fail(r, kErrPathNotFound);
    return;
  }
  m.mem.WriteAsciiz(FarPtr{r.ds, r.si}.Linear(), s);
  r.ax = 0x0100;
  Done(r);
}

}  // namespace

bool DosFileCall(Machine& m, Regs& r) {
  switch (r.ah()) {
    case 0x0E:  // AH=0Eh select drive DL (0 = A:); AL the number of drives
      if (r.dl() < kDriveCount && !dos.roots[r.dl()].empty()) dos.currentDrive = r.dl();
      r.al(kDriveCount);
      return true;
    case 0x19:  // AH=19h current drive in AL (0 = A:)
      r.al(uint8_t(dos.currentDrive));
      return true;
    case 0x1A:  // AH=1Ah set the DTA to DS:DX
      dos.dta = {r.ds, r.dx};
      return true;
    case 0x2F:  // AH=2Fh the DTA in ES:BX
      r.es = dos.dta.seg;
      r.bx = dos.dta.off;
      return true;
    case 0x3B:  // AH=3Bh change directory
      ChangeDirectory(m, r);
      return true;
    case 0x0D:  // AH=0Dh disk reset
      DiskReset();
      return true;
    case 0x3C:  // AH=3Ch create or truncate a file
      OpenOrCreate(m, r, Making::kCreate);
      return true;
    case 0x3D:  // AH=3Dh open a file
      OpenOrCreate(m, r, Making::kOpen);
      return true;
    case 0x3E:  // AH=3Eh close a handle
      CloseHandle(r);
      return true;
    case 0x3F:  // AH=3Fh read
      ReadFile(m, r);
      return true;
    case 0x40:  // AH=40h write
      WriteFile(m, r);
      return true;
    case 0x41:  // AH=41h delete a file
      DeleteFile(m, r);
      return true;
    case 0x42:  // AH=42h seek
      Seek(r);
      return true;
    case 0x45:  // AH=45h duplicate a handle
      Duplicate(r);
      return true;
    case 0x46:  // AH=46h force a duplicate handle
      ForceDuplicate(r);
      return true;
    case 0x47:  // AH=47h current directory
      GetDirectory(m, r);
      return true;
    case 0x4E:  // AH=4Eh find first
      FindFirst(m, r);
      return true;
    case 0x4F:  // AH=4Fh find next
      FindNext(m, r);
      return true;
    case 0x56:  // AH=56h rename a file
      RenameFile(m, r);
      return true;
    case 0x5B:  // AH=5Bh create a new file
      OpenOrCreate(m, r, Making::kCreateNew);
      return true;
    case 0x5C:  // AH=5Ch lock or unlock a region
      LockRegion(r);
      return true;
    case 0x68:  // AH=68h commit a file
      Commit(r);
      return true;
    case 0x71:  // AH=71h the long-name functions: only A6h, file information by handle
      if (r.al() == 0xA6) {
        FileInfoByHandle(m, r);
      } else {
        Fail(r, 0x7100);  // as DOS answers a long-name call it does not have
      }
      return true;
    default:
      return false;
  }
}

void DosCloseAll() {
  for (auto& h : dos.handles) h.reset();
  for (auto& s : dos.searches) s = Search{};
}

void StartDosFiles(FarPtr dta) {
  DosCloseAll();
  auto device = [](Device d, uint8_t access) {
    auto f = std::make_shared<OpenFile>();
    f->device = d;
    f->access = access;
    return f;
  };
  dos.handles[0] = device(Device::kConsoleIn, kOpenReadWrite);
  dos.handles[1] = device(Device::kConsoleOut, kOpenReadWrite);
  dos.handles[2] = device(Device::kError, kOpenReadWrite);
  dos.handles[3] = device(Device::kNull, kOpenReadWrite);
  dos.handles[4] = device(Device::kNull, kOpenWrite);
  for (auto& root : dos.roots) root.clear();
  for (auto& dir : dos.currentDir) dir.clear();
  dos.roots['C' - 'A'].assign(1, '/');  // C: is the host's root unless set
  dos.currentDrive = 'C' - 'A';
  dos.dta = dta;
  dos.nextSearchId = 1;
  ChooseDefaultDirectory();
}

std::string HostPathOf(const std::string& dosPath) {
  HostName h = Resolve(dosPath);
  return h.error ? std::string() : h.path;
}

std::string HostPathFor(const std::string& dosPath) {
  DosName p = ParseDosPath(dosPath, true);
  if (p.error) return {};
  std::string host = dos.roots[p.drive];
  bool found = true;  // every directory so far exists
  for (const std::string& part : p.dirs) {
    std::string name = part;
    found = found && FindEntry(host, part, name);
    host = JoinHost(host, name);
  }
  if (p.name.empty()) return host;
  std::string name = p.name;
  if (found) FindEntry(host, p.name, name);
  return JoinHost(host, name);
}

void SetDriveRoot(char drive, const std::string& hostDir) {
  char d = Upper(drive);
  if (d < 'A' || d > 'Z') return;
  std::string dir = hostDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  dos.roots[d - 'A'] = dir;
  dos.currentDir[d - 'A'].clear();
}

std::string DriveRoot(char drive) {
  char d = Upper(drive);
  return d < 'A' || d > 'Z' ? std::string() : dos.roots[d - 'A'];
}

namespace {

// The components of host path below root, when root holds it.
bool Below(const std::string& root, const std::string& path, std::vector<std::string>& parts) {
  parts.clear();
  std::string rest;
  if (root == "/") {
    if (path.empty() || path[0] != '/') return false;
    rest = path.substr(1);
  } else {
    if (path.compare(0, root.size(), root) != 0) return false;
    if (path.size() > root.size() && path[root.size()] != '/') return false;
    rest = path.substr(root.size());
  }
  std::string cur;
  for (char c : rest + "/") {
    if (c == '/') {
      if (!cur.empty() && cur != ".") parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return true;
}

// The drive whose directory holds path most closely; -1 when none.
int DriveHolding(const std::string& path, std::vector<std::string>& parts) {
  int best = -1;
  size_t bestLen = 0;
  std::vector<std::string> p;
  for (int d = 0; d < kDriveCount; ++d) {
    const std::string& root = dos.roots[d];
    if (root.empty() || !Below(root, path, p)) continue;
    if (best < 0 || root.size() > bestLen) {
      best = d;
      bestLen = root.size();
      parts = p;
    }
  }
  return best;
}

}  // namespace

std::string DosPathOf(const std::string& hostPath) {
  std::vector<std::string> parts;
  int d = DriveHolding(hostPath, parts);
  if (d < 0) return {};
  std::string s = std::string(1, char('A' + d)) + ":";
  for (const std::string& part : parts) s += "\\" + part;
  if (parts.empty()) s += "\\";
  return s;
}

void ChooseDefaultDirectory() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return;
  std::string cwd = buf;
  std::vector<std::string> parts;
  int d = DriveHolding(cwd, parts);
  if (d < 0) {
    for (int x = 'D' - 'A'; x < kDriveCount && d < 0; ++x)
      if (dos.roots[x].empty()) d = x;
    if (d < 0) return;
    dos.roots[d] = cwd;
    parts.clear();
  }
  dos.currentDrive = d;
  dos.currentDir[d] = parts;
}

}  // namespace platform
