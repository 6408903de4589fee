// A small shared data file of ranked lists, ten 128-byte slots each, kept in the
// program's own directory. Created on first use with every slot empty; inserting into
// a list happens under the file-wide lock, so nodes inserting at once lose nothing.
// Any failure to create, open or lock the file ends the program with one line.
//
// What a kill, a power cut or a full disk can leave: a new file is written whole under
// another name beside it, committed, and then given its name in one step (a rename
// that never replaces), so another node finds no file or a whole one, and of several
// nodes creating it at once one wins and the others use its file. A file shorter than
// its 12-byte header holds nothing (older versions left such files when they were cut
// short while creating): it is taken away and created anew. A file of ours cut short
// is made whole when it is opened, every whole slot kept and the missing ones empty,
// and the sysop is told. Each insert is committed to the disk before the lock is let
// go.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/shared_file.h"

namespace files {

inline constexpr uint16_t kSlotSize = 128;
inline constexpr uint16_t kUserHeaderSize = 129;
inline constexpr uint8_t kSlotsPerList = 10;
inline constexpr uint8_t kEmptySlot = 255;  // byte 0 of an empty slot; 0 marks a used one

using Slot = std::array<uint8_t, kSlotSize>;

// The ordering of a ranked list: true when entry goes before the stored entry.
using SlotOrder = bool (*)(const Slot& entry, const Slot& stored);

struct RecordFile {
  // Program directory + file name, whole: the one path every step uses. A path longer
  // than DOS takes is refused at the open ("Error opening"), never cut.
  std::string path;
  SharedFile file;
  std::array<uint8_t, kUserHeaderSize> userHeader{};
  uint8_t listCount = 0;
  uint8_t lastInsertPosition = 0;  // 1 to 10, 0 when the last insert got no place
  uint8_t lastInsertList = 0;
  // The last insert found the list it read from this machine's cache older than the
  // file (another node had changed it), and wrote nothing.
  bool lastInsertStale = false;
  // The name the file is built under before it gets its own ("TOKMA.$3A"), while it is
  // being created; empty otherwise.
  std::string creatingPath;
  // The file's size when it was opened (OpenRecordFileToRead).
  int32_t sizeFound = 0;
};

// The program's directory: its DOS path up to and including the last "\".
std::string ProgramDirectoryOf(const std::string& programPath);

// A directory search (AH=4Eh) for the path, in a disk transfer area of its own (the
// caller's is put back): true when an entry with the attributes matches. size, when
// given, receives the size the entry reports.
inline constexpr uint16_t kNormalFiles = 0x00;
inline constexpr uint16_t kAnyAttribute = 0x3F;
bool FileExists(const std::string& path, uint16_t attributes, int32_t* size = nullptr);

void InitRecordFile(RecordFile& f, std::string_view fileName, uint8_t listCount);
void OpenRecordFile(RecordFile& f);

// The size of the whole file: header, user header and every slot.
int32_t WholeFileSize(const RecordFile& f);
// True when the slot lies wholly inside a file of the given size.
bool SlotInFile(int32_t size, uint8_t list, uint8_t position);

// What OpenRecordFileToRead found.
enum class RecordFileState : uint8_t {
  kOpen,
  kCutShort,     // ours, open, but shorter than its lists: only its whole slots can be read
  kNoHeader,     // shorter than the header: holds nothing (what OpenRecordFile replaces)
  kMissing,
  kUnreadable,
  kLocked,
  kNotOurs,
};
// For a program that only reads the file (f.path and f.listCount set): opens the
// existing file in the program-wide open mode and takes the file-wide lock, which stays
// held until CloseRecordFile (also when cut short; f.sizeFound says how far it goes).
// Nothing is created or written, and nothing is reported: each other state has its
// answer.
RecordFileState OpenRecordFileToRead(RecordFile& f);
void CreateRecordFile(RecordFile& f);
void CloseRecordFile(RecordFile& f);
void LockRecordFile(RecordFile& f);
void UnlockRecordFile(RecordFile& f);
void ReadSlot(RecordFile& f, uint8_t list, uint8_t position, Slot& buffer);
void WriteSlot(RecordFile& f, uint8_t list, uint8_t position, const Slot& buffer);
// Puts entry at its place in the list; returns that position, 0 when it has none.
uint8_t InsertRanked(RecordFile& f, const Slot& entry, uint8_t list, SlotOrder before);

}  // namespace files
