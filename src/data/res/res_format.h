// The resource file (".res") layout and its checks. Every count, size and
// position in a file is checked here against what was read before the loader
// uses it; the checks return a reason instead of ending the process so that
// tools and fuzzing can run them.
//
// Layout, little-endian:
//   0  version (19)        4  name-block size S     8  skip size K
//   12 unused word         16 flags (bit 0: 16-byte alignment)   20 section count N
//   24 N section records of 20 bytes, the name block (S bytes of NUL-terminated
//      dependency names), K skipped bytes (with the alignment flag, extended to
//      the next multiple of 16), then per section: its fixup block, filler to 16
//      (alignment flag), its data, filler to 16 (alignment flag, not after the last).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/res/container_format.h"

namespace qel {

constexpr uint32_t kResVersion = 19;
constexpr uint32_t kResHeaderSize = 24;
constexpr uint32_t kResSectionRecordSize = 20;
constexpr uint32_t kResFlagAligned = 1;
// Section types are indices into the handler table.
constexpr uint32_t kSectionTypeCount = 14;
// The type filter that passes every section type.
constexpr uint8_t kSectionFilterAll = 14;
// Record flag bit 0: the loader's do-not-load mark.
constexpr uint8_t kSectionDoNotLoad = 1;
constexpr uint32_t kFixupTableCount = 5;
constexpr uint32_t kFixupHeaderSize = 4 * kFixupTableCount;
constexpr uint32_t kFixupEntrySize[kFixupTableCount] = {8, 8, 4, 8, 4};

struct ResHeader {
    uint32_t version;
    uint32_t nameBlockSize;
    uint32_t skipSize;
    uint32_t unused;
    uint32_t flags;
    uint32_t sectionCount;
};
static_assert(sizeof(ResHeader) == kResHeaderSize);

struct ResSectionRecord {
    uint32_t dataSize;
    uint8_t type;
    uint8_t flags;
    uint16_t handlerArg;
    uint32_t subTypeAndFixupSize;  // sub-type in bits 1 to 7, fixup block size in bits 8 to 31
    uint32_t id;
    uint32_t languageMask;

    uint8_t SubType() const { return static_cast<uint8_t>((subTypeAndFixupSize >> 1) & 0x7Fu); }
    uint32_t FixupSize() const { return subTypeAndFixupSize >> 8; }
    bool DoNotLoad() const { return (flags & kSectionDoNotLoad) != 0; }
};
static_assert(sizeof(ResSectionRecord) == kResSectionRecordSize);
static_assert(offsetof(ResSectionRecord, type) == 4 && offsetof(ResSectionRecord, handlerArg) == 6 &&
              offsetof(ResSectionRecord, id) == 12 && offsetof(ResSectionRecord, languageMask) == 16);

ResHeader LoadResHeader(const uint8_t* bytes24);
ResSectionRecord LoadResSectionRecord(const uint8_t* bytes20);
void StoreResSectionRecord(uint8_t* bytes20, const ResSectionRecord& record);

// File offset where the first section's fixup block begins.
uint64_t ResSectionsStart(const ResHeader& header);
// File offset past section `index` that starts (its fixup block) at `start`.
uint64_t ResSectionEnd(uint64_t start, const ResSectionRecord& record, bool last, bool aligned);
// File offset of section `index`'s data, its fixup block starting at `start`.
uint64_t ResSectionDataStart(uint64_t start, const ResSectionRecord& record, bool aligned);

// Checks the header and records against the file size: a section count that
// fits, known section types, and a layout that ends within the file. The
// version is checked separately (its message is the loader's own).
bool CheckResLayout(const ResHeader& header, const std::vector<ResSectionRecord>& records, uint64_t fileSize,
                    std::string* error);

// One decoded fixup of any table.
struct ResFixup {
    uint32_t table;
    uint32_t patchOffset;   // bytes within this section's data
    uint32_t targetOffset;  // tables 0 and 1: bytes within the target section's data
    uint32_t section;       // table 1: index of the target section
    uint32_t type;          // tables 2 to 4: section type of the resource sought
    uint32_t idHigh;        // table 3: high half of the identifier
};

// Decodes and checks a whole fixup block of the section `self` (an index into
// `records`): sizes agree with the counts, every patch lies within this
// section's data, every target within its section, every type names a handler
// (`hasHandler[type]`). Fixups come out in table order.
bool DecodeFixupBlock(const uint8_t* block, uint32_t size, uint32_t self,
                      const std::vector<ResSectionRecord>& records, const bool (&hasHandler)[kSectionTypeCount],
                      std::vector<ResFixup>* fixups, std::string* error);

// A table-4 fixup of type 0 reads the word it patches as an arena offset (the
// type's identifiers are offsets) and stores the address behind it: a word at or
// past the arena's end names nothing, and the file is corrupt. `word` is the
// value at the patch when the fixup is applied.
bool CheckFixupWord(const ResFixup& fixup, uint32_t word, uint64_t arenaSize, std::string* error);

// Runs every check the loader makes on a whole file held in memory; tools and
// fuzzing use it. `hasHandler` as above; `arenaSize` for CheckFixupWord, which
// it applies to the words as the file holds them (a word an earlier fixup of
// the section rewrites is checked by the loader only).
bool ValidateResFile(const uint8_t* data, size_t size, const bool (&hasHandler)[kSectionTypeCount],
                     std::string* error, uint64_t arenaSize);

}  // namespace qel

// The section classes live in the global namespace.
using qel::CheckFixupWord;
using qel::CheckResLayout;
using qel::DecodeFixupBlock;
using qel::kSectionDoNotLoad;
using qel::kSectionFilterAll;
using qel::kSectionTypeCount;
using qel::LoadResHeader;
using qel::LoadResSectionRecord;
using qel::ResFixup;
using qel::ResHeader;
using qel::ResSectionDataStart;
using qel::ResSectionEnd;
using qel::ResSectionRecord;
using qel::ResSectionsStart;
using qel::kResHeaderSize;
using qel::kResSectionRecordSize;
using qel::kResVersion;
