// Files shared by every node of the BBS: fixed-size records behind a 12-byte header,
// opened deny-none, with a nestable lock on the header bytes that serves as the
// file-wide lock, and block transfers that retry while another node holds the file.
//
// All file access goes through DOS (interrupt 21h) on the machine; a transfer buffer in
// machine memory carries the bytes. Failures that cannot be survived print their line
// and end the program with exit code 2.
#pragma once
#include <cstdint>
#include <string>

namespace files {

inline constexpr uint16_t kHeaderTag = 10;
inline constexpr int32_t kHeaderSize = 12;
inline constexpr uint16_t kMaxTransfer = 0xFFFF;  // one DOS read or write (16-bit count)

// The file's first 12 bytes, little-endian on disk.
struct SharedFileHeader {
  uint16_t headerTag = 0;
  uint16_t recordSize = 0;
  int32_t dataStart = 0;  // offset of record 1 = 12 + size of the user header
  int32_t freeHead = 0;   // first free record, 0 = none
};

// The system's file record: a DOS handle and the DOS path, kept whole. A path longer
// than DOS takes (platform::kMaxDosPath) is never cut to fit: opening and creating it
// fail instead.
struct DosFile {
  uint16_t handle = 0;
  std::string path;
};

struct SharedFile {
  DosFile file;
  bool open = false;
  int16_t lockCount = 0;  // nesting depth of the header-region lock
  uint16_t recordSize = 0;
  int32_t dataStart = 0;
  SharedFileHeader header;
};

struct DosVersion {
  uint8_t major = 0;
  uint8_t minor = 0;
};

// Region locking is used. On by default, since a door started from a drop file cannot
// tell whether other nodes share its files; the host's configuration turns it off when
// it reports a single node.
extern bool lockingEnabled;
extern DosVersion dosVersion;
// DOS open mode for existing shared files: read/write, deny none.
inline constexpr uint8_t kDenyNoneReadWrite = 0x42;
// For a program that only reads them: read only, deny none. (A handle open for reading
// only takes the file-wide lock as a shared lock: readers read together, writers wait.)
inline constexpr uint8_t kDenyNoneReadOnly = 0x40;
extern uint8_t fileOpenMode;

// Sets this unit's record to the starting state: reads the DOS version, turns locking
// on, sets the open mode.
void StartSharedFiles();

// Points the file at a DOS path (the whole path) and marks it not open.
void AssignShared(SharedFile& f, const std::string& path);

bool OpenShared(SharedFile& f);
// Opens an existing file without a header of ours (another program's file of
// fixed-size records, the first at offset 0) in the program-wide open mode, for ReadAt
// and WriteAt. False when it cannot be opened.
bool OpenSharedBytes(SharedFile& f, uint16_t recordSize);
// Record size and the user-header size (in dataStart) are set beforehand.
bool CreateShared(SharedFile& f, int32_t initialRecords);
void CloseShared(SharedFile& f);
bool LockShared(SharedFile& f);
// LockShared without the LOCK line: 0 when the lock is held (or nested), else the DOS
// error of the last attempt.
uint16_t TryLockShared(SharedFile& f);
void UnlockShared(SharedFile& f);

inline constexpr uint8_t kLockRegion = 0;
inline constexpr uint8_t kUnlockRegion = 1;
// Locks or unlocks bytes with retries; 0 when done, else the last DOS error code.
uint16_t LockRegion(uint8_t operation, uint16_t handle, int32_t offset, int32_t length);

// Transfers with retries; a failure ends the program (exit code 2).
void ReadAt(SharedFile& f, void* buffer, int32_t offset, uint16_t count);
void WriteAt(SharedFile& f, const void* buffer, int32_t offset, uint16_t count);
// WriteAt that leaves the failure to the caller: 0, or the DOS error of the last attempt.
uint16_t TryWriteAt(SharedFile& f, const void* buffer, int32_t offset, uint16_t count);

// Header transfer under the file-wide lock (nothing happens when the lock fails).
void ReadHeader(SharedFile& f, SharedFileHeader& header);
void WriteHeader(SharedFile& f, const SharedFileHeader& header);

int32_t RecordOffset(const SharedFile& f, int32_t n);  // records are numbered from 1
int32_t RecordCount(SharedFile& f);
void ReadRecord(SharedFile& f, int32_t n, void* buffer);
void WriteRecord(SharedFile& f, int32_t n, const void* buffer);
void AddFreeRecords(SharedFile& f, int32_t count);
uint16_t CommitFile(SharedFile& f);
void RefreshSize(SharedFile& f);
// The file's size through its handle.
int32_t FileSize(SharedFile& f);

// Whole-file operations of DOS, each 0 or the DOS error.
// AH=5Bh: creates the file only when no file has the name (error 80 when one has);
// the handle is open read/write.
uint16_t CreateNewFile(const std::string& path, uint16_t& handle);
// AH=56h: DOS never gives a file the name of another (error 5).
uint16_t RenameFile(const std::string& from, const std::string& to);
// AH=41h.
uint16_t DeleteFile(const std::string& path);
// AH=0Dh disk reset: DOS forgets its cached copies of every file, so the next read of
// each comes from the disk (or, on a network, from the server).
void DiskReset();
// True when the file's path names the file this handle has open: not another file put
// in its place, and not gone (AX=71A6h, the file's volume and index on it).
bool PathNamesOpenFile(SharedFile& f);

}  // namespace files
