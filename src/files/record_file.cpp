#include "files/record_file.h"

#include "files/file_messages.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/machine_buffer.h"

namespace files {

namespace {

constexpr uint16_t kDtaBytes = 43;
constexpr uint16_t kDtaFileSize = 26;  // 32-bit size of the entry found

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

void OpenRecordFile(RecordFile& f) {
  // A program directory too deep for DOS paths: no file can be reached under it, and
  // a cut path would find or create another one.
  if (f.path.size() > platform::kMaxDosPath) FileFailed(f, "opening");
  if (!FileExists(f.path, kNormalFiles)) CreateRecordFile(f);
  AssignShared(f.file, f.path);
  if (!OpenShared(f.file)) FileFailed(f, "opening");
  if (!LaidOutAsOurs(f.file)) {
    CloseShared(f.file);
    FileFailed(f, "opening");
  }
  ReadAt(f.file, f.userHeader.data(), kHeaderSize, kUserHeaderSize);
}

RecordFileState OpenRecordFileToRead(RecordFile& f) {
  int32_t size = 0;
  if (f.path.size() > platform::kMaxDosPath || !FileExists(f.path, kNormalFiles, &size))
    return RecordFileState::kMissing;
  AssignShared(f.file, f.path);
  if (!OpenSharedBytes(f.file, kSlotSize)) return RecordFileState::kUnreadable;
  if (TryLockShared(f.file) != 0) {
    CloseShared(f.file);
    return RecordFileState::kLocked;
  }
  // Every read below lies inside the file: a short one would end the program.
  int32_t needed = kHeaderSize + kUserHeaderSize + int32_t(f.listCount) * kSlotsPerList * kSlotSize;
  if (size >= needed) {
    ReadHeader(f.file, f.file.header);
    f.file.recordSize = f.file.header.recordSize;
    f.file.dataStart = f.file.header.dataStart;
  }
  if (size < needed || !LaidOutAsOurs(f.file)) {
    CloseShared(f.file);
    return RecordFileState::kNotOurs;
  }
  ReadAt(f.file, f.userHeader.data(), kHeaderSize, kUserHeaderSize);
  return RecordFileState::kOpen;
}

void CreateRecordFile(RecordFile& f) {
  AssignShared(f.file, f.path);
  f.file.recordSize = kSlotSize;
  f.file.dataStart = kUserHeaderSize;
  if (!CreateShared(f.file, int32_t(f.listCount) * kSlotsPerList)) FileFailed(f, "creating");
  CloseShared(f.file);
  if (!OpenShared(f.file)) FileFailed(f, "creating");
  LockRecordFile(f);
  Slot empty{};
  empty[0] = kEmptySlot;
  for (uint8_t list = 1; list <= f.listCount; ++list) {
    for (uint8_t position = 1; position <= kSlotsPerList; ++position) {
      WriteSlot(f, list, position, empty);
    }
  }
  f.userHeader.fill(0);
  WriteAt(f.file, f.userHeader.data(), kHeaderSize, kUserHeaderSize);
  UnlockRecordFile(f);
  CloseShared(f.file);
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
  std::array<Slot, kSlotsPerList> slots;
  for (uint8_t p = 1; p <= kSlotsPerList; ++p) ReadSlot(f, list, p, slots[p - 1]);
  uint8_t place = 0;
  for (uint8_t p = 1; p <= kSlotsPerList && place == 0; ++p) {
    const Slot& stored = slots[p - 1];
    if (stored[0] != 0 || before(entry, stored)) place = p;
  }
  if (place != 0) {
    for (uint8_t p = kSlotsPerList; p > place; --p) slots[p - 1] = slots[p - 2];
    slots[place - 1] = entry;
    // The ten slots of a list lie one after another: they go back in one write, so
    // that a run cut short (a hang-up, a stop, a lock that never frees) leaves the
    // list as it was or as it is now, never a half-shifted list that repeats one
    // entry and has lost another.
    static_assert(sizeof(slots) == size_t(kSlotsPerList) * kSlotSize);
    WriteAt(f.file, slots.data(), RecordOffset(f.file, SlotRecord(list, 1)),
            uint16_t(sizeof(slots)));
    f.lastInsertList = list;
  }
  f.lastInsertPosition = place;
  UnlockRecordFile(f);
  return place;
}

}  // namespace files
