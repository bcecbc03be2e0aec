/*
 * Decodes the little-endian header, section records and fixup tables of a resource file and checks
 * them against the bytes at hand. ResSectionsStart, ResSectionDataStart and ResSectionEnd do the
 * position arithmetic, and CheckResLayout and ValidateResFile walk the sections with them, so both
 * arrive at the same offsets. ValidateResFile runs the checks in order: header, records, layout,
 * then each section's fixups and the words they patch. Later steps index and read without bounds
 * tests of their own because earlier ones have passed. Failures return false with a reason.
 */
#include "data/res/res_format.h"

#include <cstdio>
#include <cstring>

namespace qel {
namespace {

// Returns false in every case, so a check can report and leave in one statement; a null `error`
// just loses the reason.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

uint64_t LoadLE64(const uint8_t* p) { return uint64_t{LoadLE32(p)} | (uint64_t{LoadLE32(p + 4)} << 32); }

}  // namespace

// Values are listed in the field order of ResHeader; reordering its fields would silently mix them
// up.
ResHeader LoadResHeader(const uint8_t* b) {
    return ResHeader{LoadLE32(b), LoadLE32(b + 4), LoadLE32(b + 8), LoadLE32(b + 12), LoadLE32(b + 16),
                     LoadLE32(b + 20)};
}

ResSectionRecord LoadResSectionRecord(const uint8_t* b) {
    ResSectionRecord r;
    r.dataSize = LoadLE32(b);
    r.type = b[4];
    r.flags = b[5];
    r.handlerArg = LoadLE16(b + 6);
    r.subTypeAndFixupSize = LoadLE32(b + 8);
    r.id = LoadLE32(b + 12);
    r.languageMask = LoadLE32(b + 16);
    return r;
}

// The exact inverse of LoadResSectionRecord; a change to one needs the same change in the other.
void StoreResSectionRecord(uint8_t* b, const ResSectionRecord& r) {
    StoreLE32(b, r.dataSize);
    b[4] = r.type;
    b[5] = r.flags;
    b[6] = static_cast<uint8_t>(r.handlerArg);
    b[7] = static_cast<uint8_t>(r.handlerArg >> 8);
    StoreLE32(b + 8, r.subTypeAndFixupSize);
    StoreLE32(b + 12, r.id);
    StoreLE32(b + 16, r.languageMask);
}

// Summed in 64 bits, since the 32-bit fields could overflow together. Two sections, 10 name bytes
// and no skip give 24 + 40 + 10 = 74, or 80 when aligned.
uint64_t ResSectionsStart(const ResHeader& h) {
    const uint64_t end = kResHeaderSize + uint64_t{kResSectionRecordSize} * h.sectionCount + h.nameBlockSize + h.skipSize;
    return (h.flags & kResFlagAligned) ? RoundUp16(end) : end;
}

// A section at 80 with a 20-byte fixup block has its data at 100, or at 112 when aligned.
uint64_t ResSectionDataStart(uint64_t start, const ResSectionRecord& r, bool aligned) {
    const uint64_t p = start + r.FixupSize();
    return aligned ? RoundUp16(p) : p;
}

// With 50 bytes of data at 112 the section ends at 162. An aligned file moves that to 176 for the
// next section, but the last one stays at 162, as no filler follows it.
uint64_t ResSectionEnd(uint64_t start, const ResSectionRecord& r, bool last, bool aligned) {
    const uint64_t p = ResSectionDataStart(start, r, aligned) + r.dataSize;
    return (aligned && !last) ? RoundUp16(p) : p;
}

bool CheckResLayout(const ResHeader& h, const std::vector<ResSectionRecord>& records, uint64_t fileSize,
                    std::string* error) {
    // The loop below indexes `records` by the header's count, so the two must agree first.
    if (records.size() != h.sectionCount) return Fail(error, "section records missing");
    if (kResHeaderSize + uint64_t{kResSectionRecordSize} * h.sectionCount + h.nameBlockSize > fileSize)
        return Fail(error, "name block runs past the end of the file");
    uint64_t pos = ResSectionsStart(h);
    const bool aligned = (h.flags & kResFlagAligned) != 0;
    for (uint32_t i = 0; i < h.sectionCount; ++i) {
        const ResSectionRecord& r = records[i];
        if (r.type >= kSectionTypeCount)
            return Fail(error, "section " + std::to_string(i) + " has unknown type " + std::to_string(r.type));
        // Size 0 means no fixups; 1 to 19 could not hold the five counts.
        if (r.FixupSize() != 0 && r.FixupSize() < kFixupHeaderSize)
            return Fail(error, "section " + std::to_string(i) + " has a fixup block shorter than its header");
        pos = ResSectionEnd(pos, r, i + 1 == h.sectionCount, aligned);
        if (pos > fileSize)
            return Fail(error, "section " + std::to_string(i) + " runs past the end of the file");
    }
    return true;
}

// `self` must be a valid index into `records`. After a failure `fixups` may hold the entries
// decoded before the fault, so use it only when this returns true.
bool DecodeFixupBlock(const uint8_t* block, uint32_t size, uint32_t self, const std::vector<ResSectionRecord>& records,
                      const bool (&hasHandler)[kSectionTypeCount], std::vector<ResFixup>* fixups, std::string* error) {
    fixups->clear();
    if (size == 0) return true;
    if (size < kFixupHeaderSize) return Fail(error, "fixup block shorter than its header");
    uint32_t counts[kFixupTableCount];
    // Counts of 1, 0, 2, 0, 0 need 20 + 8 + 2 * 4 = 36 bytes. The block may be longer than that;
    // the rest is ignored.
    uint64_t need = kFixupHeaderSize;
    for (uint32_t t = 0; t < kFixupTableCount; ++t) {
        counts[t] = LoadLE32(block + 4 * t);
        need += uint64_t{counts[t]} * kFixupEntrySize[t];
    }
    if (need > size) return Fail(error, "fixup tables run past their block");
    const uint32_t dataSize = records[self].dataSize;
    // A patch covers four bytes, so in 100 bytes of data the last valid offset is 96. The 64-bit
    // parameter keeps the addition from wrapping.
    auto patchOk = [dataSize](uint64_t offset) { return offset + 4 <= dataSize; };
    // The range test must come first: the packed types can exceed the array's 14 entries.
    auto typeOk = [&hasHandler](uint32_t type) { return type < kSectionTypeCount && hasHandler[type]; };
    const uint8_t* p = block + kFixupHeaderSize;
    // No entry is under 4 bytes, so this is room enough for all of them. `need` is already bounded
    // by the block size, so a false count cannot ask for huge memory.
    fixups->reserve(static_cast<size_t>(need / 4));
    for (uint32_t t = 0; t < kFixupTableCount; ++t) {
        for (uint32_t i = 0; i < counts[t]; ++i, p += kFixupEntrySize[t]) {
            ResFixup f{t, 0, 0, 0, 0, 0};
            switch (t) {
                case 0:
                    f.patchOffset = LoadLE32(p);
                    f.targetOffset = LoadLE32(p + 4);
                    // A target equal to the data size passes: it points just past the end.
                    if (f.targetOffset > dataSize) return Fail(error, "table 0 target outside the section");
                    break;
                case 1: {
                    // Section index in bits 0 to 13, patch position in 4-byte words in bits 14 to
                    // 37, target offset in bytes from bit 38. 0x20000014003 gives section 3, word
                    // 5 (patch offset 20) and target offset 8.
                    const uint64_t w = LoadLE64(p);
                    f.section = static_cast<uint32_t>(w & 0x3FFFu);
                    const uint64_t words = (w >> 14) & 0xFFFFFFu;
                    f.targetOffset = static_cast<uint32_t>(w >> 38);
                    if (words * 4 > UINT32_MAX) return Fail(error, "table 1 patch outside the section");
                    f.patchOffset = static_cast<uint32_t>(words * 4);
                    if (f.section >= records.size()) return Fail(error, "table 1 names a section the file lacks");
                    if (f.targetOffset > records[f.section].dataSize)
                        return Fail(error, "table 1 target outside its section");
                    break;
                }
                case 2:
                case 4: {
                    // The low 25 bits count 4-byte words and the top 7 hold the type: 0x0E000003
                    // is type 7 at patch offset 12.
                    const uint32_t w = LoadLE32(p);
                    f.patchOffset = (w & 0x1FFFFFFu) * 4u;
                    f.type = w >> 25;
                    break;
                }
                case 3:
                    // This table gives its patch offset in bytes, so it need not be a multiple of
                    // 4.
                    f.type = LoadLE16(p);
                    f.idHigh = LoadLE16(p + 2);
                    f.patchOffset = LoadLE32(p + 4);
                    break;
            }
            if (!patchOk(f.patchOffset))
                return Fail(error, "table " + std::to_string(t) + " patches outside the section");
            // Tables 0 and 1 carry no type.
            if (t >= 2 && !typeOk(f.type))
                return Fail(error, "table " + std::to_string(t) + " names section type " + std::to_string(f.type) +
                                       ", which has no handler");
            fixups->push_back(f);
        }
    }
    return true;
}

bool CheckFixupWord(const ResFixup& fixup, uint32_t word, uint64_t arenaSize, std::string* error) {
    if (fixup.table != 4 || fixup.type != 0 || word == 0xFFFFFFFFu) return true;  // all ones: "not found"
    // With an arena of 0x1000 bytes, 0xFFF passes and 0x1000 is refused.
    if (word < arenaSize) return true;
    char why[96];
    std::snprintf(why, sizeof why, "table 4 names offset 0x%x, outside the arena", word);
    return Fail(error, why);
}

bool ValidateResFile(const uint8_t* data, size_t size, const bool (&hasHandler)[kSectionTypeCount],
                     std::string* error, uint64_t arenaSize) {
    if (size < kResHeaderSize) return Fail(error, "shorter than the header");
    const ResHeader h = LoadResHeader(data);
    if (h.version != kResVersion) return Fail(error, "wrong version");
    // Tested before the vector is sized, so a false count cannot make it larger than the file
    // could fill. The subtraction cannot wrap after the size check above.
    if (uint64_t{h.sectionCount} * kResSectionRecordSize > size - kResHeaderSize)
        return Fail(error, "section records run past the end of the file");
    std::vector<ResSectionRecord> records(h.sectionCount);
    for (uint32_t i = 0; i < h.sectionCount; ++i)
        records[i] = LoadResSectionRecord(data + kResHeaderSize + size_t{kResSectionRecordSize} * i);
    // Must precede the loop, which relies on it to index `hasHandler` by type and to read fixups
    // and data inside the file.
    if (!CheckResLayout(h, records, size, error)) return false;
    const bool aligned = (h.flags & kResFlagAligned) != 0;
    uint64_t pos = ResSectionsStart(h);
    std::vector<ResFixup> fixups;
    for (uint32_t i = 0; i < h.sectionCount; ++i) {
        const ResSectionRecord& r = records[i];
        if (!hasHandler[r.type]) return Fail(error, "section type " + std::to_string(r.type) + " has no handler");
        if (!DecodeFixupBlock(data + pos, r.FixupSize(), i, records, hasHandler, &fixups, error)) return false;
        const uint8_t* sectionData = data + ResSectionDataStart(pos, r, aligned);
        // DecodeFixupBlock has shown that each patch has four bytes within this section's data, so
        // the load stays inside it.
        for (const ResFixup& f : fixups)
            if (!CheckFixupWord(f, LoadLE32(sectionData + f.patchOffset), arenaSize, error)) return false;
        pos = ResSectionEnd(pos, r, i + 1 == h.sectionCount, aligned);
    }
    return true;
}

}  // namespace qel
