// A small shared data file of ranked lists, ten 128-byte slots each, kept in the
// program's own directory. Created on first use with every slot empty; inserting into
// a list happens under the file-wide lock, so nodes inserting at once lose nothing.
// Any failure to create, open or lock the file ends the program with one line.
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

// What OpenRecordFileToRead found.
enum class RecordFileState : uint8_t { kOpen, kMissing, kUnreadable, kLocked, kNotOurs };
// For a program that only reads the file (f.path and f.listCount set): opens the
// existing file in the program-wide open mode and takes the file-wide lock, which stays
// held until CloseRecordFile. Nothing is created or written, and nothing is reported:
// a missing file, one that cannot be opened, one another node keeps locked, and one
// that is not laid out as ours (or too short for its lists) each have their answer.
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
