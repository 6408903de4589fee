#include "files/record_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "files/file_messages.h"
#include "platform/core/machine.h"
#include "platform/core/machine_buffer.h"
#include "platform/dos/dos.h"

namespace files {

namespace {

constexpr uint16_t kDtaBytes = 43;
constexpr uint16_t kDtaFileSize = 26;  // 32-bit size of the entry found
// Tries to find the file whole: each try but the last is lost only to another node that
// created the file or took an unfinished one away in the meantime.
constexpr int kOpenTries = 8;
// Names tried for a file being created ("TOKMA.$00" to "TOKMA.$FF").
constexpr int kCreatingNames = 256;

[[noreturn]] void FileFailed(const RecordFile& f, const char* operation) {
  ReportAndExit(std::string("Error ") + operation + " ", 0, f.path);
}

int32_t SlotRecord(uint8_t list, uint8_t position) {
  return (int32_t(list) - 1) * kSlotsPerList + position;
}

// Only a file laid out as ours, and marked as ours, is used: any other header would
// put the slots somewhere else, or say the file is another program's, and writing
// them would spoil the file.
bool LaidOutAsOurs(const SharedFile& file) {
  return file.header.headerTag == kHeaderTag && file.recordSize == kSlotSize &&
         file.dataStart == kHeaderSize + kUserHeaderSize;
}

}  // namespace

bool FileExists(const std::string& path, uint16_t attributes, int32_t* size) {
  if (path.size() > platform::kMaxDosPath) return false;
  platform::Machine& m = platform::machine();
  static platform::MachineBuffer dtaBuffer(kDtaBytes);
  static platform::MachineBuffer pathBuffer(platform::kMaxDosPath + 1);
  platform::FarPtr dta = dtaBuffer.Get();
  platform::Regs r;
  r.ah(0x2F);  // AH=2Fh get DTA into ES:BX, to put it back afterwards
  m.Int(0x21, r);
  platform::FarPtr previous{r.es, r.bx};

  r = {};
  r.ah(0x1A);  // AH=1Ah set DTA to DS:DX
  r.ds = dta.seg;
  r.dx = dta.off;
  m.Int(0x21, r);

  m.mem.WriteAsciiz(pathBuffer.Get().Linear(), path);
  r = {};
  r.ah(0x4E);  // AH=4Eh find first matching DS:DX with CX attributes
  r.cx = attributes;
  r.ds = pathBuffer.Get().seg;
  r.dx = pathBuffer.Get().off;
  m.Int(0x21, r);
  bool found = !r.carry;
  if (found && size) *size = int32_t(m.mem.Read32(dta.Linear() + kDtaFileSize));

  r = {};
  r.ah(0x1A);
  r.ds = previous.seg;
  r.dx = previous.off;
  m.Int(0x21, r);
  return found;
}

std::string ProgramDirectoryOf(const std::string& programPath) {
  size_t slash = programPath.rfind('\\');
  return slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
}

void InitRecordFile(RecordFile& f, std::string_view fileName, uint8_t listCount) {
  f = RecordFile{};
  f.path = ProgramDirectoryOf(platform::machine().programPath) + std::string(fileName);
  f.listCount = listCount;
  f.lastInsertPosition = 0;
  AssignShared(f.file, f.path);
}

int32_t WholeFileSize(const RecordFile& f) {
  return kHeaderSize + kUserHeaderSize + int32_t(f.listCount) * kSlotsPerList * kSlotSize;
}

bool SlotInFile(int32_t size, uint8_t list, uint8_t position) {
  int32_t end = kHeaderSize + kUserHeaderSize + SlotRecord(list, position) * kSlotSize;
  return end <= size;
}

namespace {

// The bytes of the file from offset `from` to its end, as a new file has them: the
// rest of the user header zero, every slot empty.
std::vector<uint8_t> NewFileBytes(const RecordFile& f, int32_t from) {
  const int32_t end = WholeFileSize(f);
  std::vector<uint8_t> bytes(size_t(end - from), 0);
  constexpr int32_t kSlotsStart = kHeaderSize + kUserHeaderSize;
  for (int32_t at = std::max(from, kSlotsStart); at < end; ++at) {
    if ((at - kSlotsStart) % kSlotSize == 0) bytes[size_t(at - from)] = kEmptySlot;
  }
  return bytes;
}

// A new file, whole: the header (the record size, where the slots start, and the free
// list's head as the first creation of the file left it), then NewFileBytes.
std::vector<uint8_t> NewFile(const RecordFile& f) {
  std::vector<uint8_t> bytes = NewFileBytes(f, 0);
  const uint8_t header[kHeaderSize] = {uint8_t(kHeaderTag), 0, uint8_t(kSlotSize), 0,
                                       uint8_t(kHeaderSize + kUserHeaderSize), 0, 0, 0,
                                       1, 0, 0, 0};
  std::copy(std::begin(header), std::end(header), bytes.begin());
  return bytes;
}

// "C:\DOORS\TOKMA.$3A": the file's name with a number for its extension, beside it.
std::string CreatingName(const RecordFile& f, int number) {
  size_t name = f.path.rfind('\\') + 1;  // 0 when there is no directory
  size_t dot = f.path.find('.', name);
  char extension[8];
  std::snprintf(extension, sizeof extension, ".$%02X", unsigned(number & 0xFF));
  return f.path.substr(0, dot) + extension;
}

// Takes a name beside the file that no other file has, and opens it; false when none
// can be had.
bool CreateUnderOtherName(RecordFile& f) {
  // Nodes creating at the same moment mostly start at different names; a name another
  // has just taken is refused, and the next one tried.
  int first = int(platform::machine().Ticks());
  for (int i = 0; i < kCreatingNames; ++i) {
    f.creatingPath = CreatingName(f, first + i);
    AssignShared(f.file, f.creatingPath);
    uint16_t error = CreateNewFile(f.creatingPath, f.file.file.handle);
    if (error == 0) {
      f.file.open = true;
      return true;
    }
    if (error != platform::kErrFileExists) break;
  }
  f.creatingPath.clear();
  return false;
}

// Undoes a creation that will not be finished: its file goes.
void DropCreation(RecordFile& f) {
  CloseShared(f.file);
  DeleteFile(f.creatingPath);
  f.creatingPath.clear();
}

}  // namespace

void CreateRecordFile(RecordFile& f) {
  if (!CreateUnderOtherName(f)) FileFailed(f, "creating");
  std::vector<uint8_t> bytes = NewFile(f);
  uint16_t error = TryWriteAt(f.file, bytes.data(), 0, uint16_t(bytes.size()));
  if (error == 0) error = CommitFile(f.file);
  if (error != 0) {  // a full disk, most likely: nothing is left behind
    ReportLine("WRITE Error " + std::to_string(error) + " on file ", f.creatingPath);
    DropCreation(f);
    FileFailed(f, "creating");
  }
  CloseShared(f.file);
  // In one step, and never over a file: another node that created it first keeps its
  // file, which this node then opens.
  error = RenameFile(f.creatingPath, f.path);
  if (error != 0) {
    DeleteFile(f.creatingPath);
    f.creatingPath.clear();
    // A directory in the file's place is no file another node made: nothing to use.
    bool usable = FileExists(f.path, kNormalFiles) || !FileExists(f.path, kAnyAttribute);
    if (error != platform::kErrAccessDenied || !usable) FileFailed(f, "creating");
    return;
  }
  f.creatingPath.clear();
  f.userHeader.fill(0);
}

namespace {

// An unfinished creation's leftover, shorter than the header, with its lock held: the
// node that holds it while the path still names it takes it away; the others find the
// new file when they look again.
void TakeAwayUnfinished(RecordFile& f, int32_t size) {
  if (!PathNamesOpenFile(f.file)) return;
  if (DeleteFile(f.path) != 0) {
    CloseShared(f.file);
    FileFailed(f, "creating");
  }
  TellSysop("Only " + std::to_string(size) +
                " bytes, less than a header (an unfinished creation); replaced by a new file: ",
            f.path);
}

// "1 entry", "6 entries".
std::string Counted(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A file of ours cut short, with its lock held: every whole slot is kept, and the rest
// is written as a new file has it. The header is not written, so a run cut short here
// leaves a file that is made whole at the next open.
void MakeWhole(RecordFile& f, int32_t size) {
  constexpr int32_t kSlotsStart = kHeaderSize + kUserHeaderSize;
  int32_t slots = int32_t(f.listCount) * kSlotsPerList;
  int32_t kept = size < kSlotsStart ? 0 : std::min((size - kSlotsStart) / kSlotSize, slots);
  int32_t from = size < kSlotsStart ? size : kSlotsStart + kept * kSlotSize;
  int entries = 0;
  for (int32_t n = 1; n <= kept; ++n) {
    uint8_t used = 0;
    ReadAt(f.file, &used, RecordOffset(f.file, n), 1);
    if (used == 0) ++entries;
  }
  std::vector<uint8_t> bytes = NewFileBytes(f, from);
  WriteAt(f.file, bytes.data(), from, uint16_t(bytes.size()));
  CommitFile(f.file);
  TellSysop("Cut short at " + std::to_string(size) + " of " + std::to_string(WholeFileSize(f)) +
                " bytes; made whole, " + Counted(entries, "entry", "entries") + " kept, " +
                Counted(slots - kept, "missing slot", "missing slots") + " empty: ",
            f.path);
}

// Opens the file as it now stands, under its lock. False when it was an unfinished
// creation's leftover, or went away before it could be opened: look again.
bool OpenAsItStands(RecordFile& f) {
  AssignShared(f.file, f.path);
  if (!OpenSharedBytes(f.file, kSlotSize)) {
    if (!FileExists(f.path, kNormalFiles)) return false;
    FileFailed(f, "opening");
  }
  LockRecordFile(f);
  DiskReset();  // the file as it is, not a copy this machine kept (a network file system)
  int32_t size = FileSize(f.file);
  if (size < kHeaderSize) {
    TakeAwayUnfinished(f, size);
    CloseShared(f.file);
    return false;
  }
  ReadHeader(f.file, f.file.header);
  f.file.recordSize = f.file.header.recordSize;
  f.file.dataStart = f.file.header.dataStart;
  if (!LaidOutAsOurs(f.file)) {
    CloseShared(f.file);
    FileFailed(f, "opening");
  }
  if (size < WholeFileSize(f)) MakeWhole(f, size);
  ReadAt(f.file, f.userHeader.data(), kHeaderSize, kUserHeaderSize);
  UnlockRecordFile(f);
  return true;
}

}  // namespace

void OpenRecordFile(RecordFile& f) {
  // A program directory too deep for DOS paths: no file can be reached under it, and
  // a cut path would find or create another one.
  if (f.path.size() > platform::kMaxDosPath) FileFailed(f, "opening");
  for (int tries = 1;; ++tries) {
    if (!FileExists(f.path, kNormalFiles)) CreateRecordFile(f);
    if (OpenAsItStands(f)) return;
    if (tries == kOpenTries) FileFailed(f, "opening");
  }
}

RecordFileState OpenRecordFileToRead(RecordFile& f) {
  if (f.path.size() > platform::kMaxDosPath || !FileExists(f.path, kNormalFiles))
    return RecordFileState::kMissing;
  AssignShared(f.file, f.path);
  if (!OpenSharedBytes(f.file, kSlotSize)) return RecordFileState::kUnreadable;
  if (TryLockShared(f.file) != 0) {
    CloseShared(f.file);
    return RecordFileState::kLocked;
  }
  DiskReset();  // the file as it is, not a copy this machine kept (a network file system)
  f.sizeFound = FileSize(f.file);
  if (f.sizeFound < kHeaderSize) {
    CloseShared(f.file);
    return RecordFileState::kNoHeader;
  }
  ReadHeader(f.file, f.file.header);
  f.file.recordSize = f.file.header.recordSize;
  f.file.dataStart = f.file.header.dataStart;
  if (!LaidOutAsOurs(f.file)) {
    CloseShared(f.file);
    return RecordFileState::kNotOurs;
  }
  // Every read lies inside the file: a short one would end the program.
  if (f.sizeFound < kHeaderSize + kUserHeaderSize) return RecordFileState::kCutShort;
  ReadAt(f.file, f.userHeader.data(), kHeaderSize, kUserHeaderSize);
  return f.sizeFound < WholeFileSize(f) ? RecordFileState::kCutShort : RecordFileState::kOpen;
}

void CloseRecordFile(RecordFile& f) { CloseShared(f.file); }

void LockRecordFile(RecordFile& f) {
  if (!LockShared(f.file)) FileFailed(f, "locking");
}

void UnlockRecordFile(RecordFile& f) { UnlockShared(f.file); }

void ReadSlot(RecordFile& f, uint8_t list, uint8_t position, Slot& buffer) {
  ReadRecord(f.file, SlotRecord(list, position), buffer.data());
}

void WriteSlot(RecordFile& f, uint8_t list, uint8_t position, const Slot& buffer) {
  WriteRecord(f.file, SlotRecord(list, position), buffer.data());
}

uint8_t InsertRanked(RecordFile& f, const Slot& entry, uint8_t list, SlotOrder before) {
  LockRecordFile(f);
  // The ten slots of a list lie one after another: one read takes them all.
  std::array<Slot, kSlotsPerList> slots, fresh;
  static_assert(sizeof(slots) == size_t(kSlotsPerList) * kSlotSize);
  const int32_t listAt = RecordOffset(f.file, SlotRecord(list, 1));
  ReadAt(f.file, slots.data(), listAt, uint16_t(sizeof(slots)));
  // The list once more, past every copy this machine keeps: on a network file system a
  // machine may hand out its own old copy of the file under a valid lock. A list older
  // than the file is never written back over the newer entries.
  DiskReset();
  ReadAt(f.file, fresh.data(), listAt, uint16_t(sizeof(fresh)));
  f.lastInsertStale = fresh != slots;
  if (f.lastInsertStale) {
    f.lastInsertPosition = 0;
    UnlockRecordFile(f);
    TellSysop("A stale copy of list " + std::to_string(list) +
                  " was read (another node had changed it); nothing written: ",
              f.path);
    return 0;
  }
  uint8_t place = 0;
  for (uint8_t p = 1; p <= kSlotsPerList && place == 0; ++p) {
    const Slot& stored = slots[p - 1];
    if (stored[0] != 0 || before(entry, stored)) place = p;
  }
  if (place != 0) {
    for (uint8_t p = kSlotsPerList; p > place; --p) slots[p - 1] = slots[p - 2];
    slots[place - 1] = entry;
    // The list goes back in one write, so that a run cut short (a hang-up, a stop, a
    // lock that never frees) leaves the list as it was or as it is now, never a
    // half-shifted list that repeats one entry and has lost another; and on the disk
    // before the lock is let go, so that a win the caller is shown outlives a power
    // cut, and the next node reads it from the file.
    WriteAt(f.file, slots.data(), listAt, uint16_t(sizeof(slots)));
    CommitFile(f.file);
    f.lastInsertList = list;
  }
  f.lastInsertPosition = place;
  UnlockRecordFile(f);
  return place;
}

}  // namespace files
