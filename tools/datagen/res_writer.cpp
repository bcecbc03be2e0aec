/*
 * Serialises a resource file into one byte buffer, numbers written low byte first. BuildResFile
 * writes a 24-byte file header, a 20-byte header per section, the dependency names and the skipped
 * bytes, then each section's fixup block followed by its data. BuildFixupBlock packs a section's
 * five fixup tables. The blocks are built before any header is written, because each section
 * header holds its block's size.
 */
#include "datagen/res_writer.h"

namespace datagen {
namespace {

void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Pads relative to the buffer's start, so the result is a file alignment only while the buffer
// holds the whole file.
void Align16(Bytes& out) {
    while (out.size() % 16) out.push_back(0);
}

}  // namespace

void PutWord(Bytes& bytes, size_t offset, uint32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4, 0);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes BuildFixupBlock(const ResSectionSpec& s) {
    // Raw fixups replace the block as they are, and the five tables are then ignored.
    if (s.rawFixups) return *s.rawFixups;
    // Without fixups the block is empty, not five zero counts.
    if (s.table0.empty() && s.table1.empty() && s.table2.empty() && s.table3.empty() && s.table4.empty()) return {};
    Bytes out;
    Put32(out, static_cast<uint32_t>(s.table0.size()));
    Put32(out, static_cast<uint32_t>(s.table1.size()));
    Put32(out, static_cast<uint32_t>(s.table2.size()));
    Put32(out, static_cast<uint32_t>(s.table3.size()));
    Put32(out, static_cast<uint32_t>(s.table4.size()));
    for (const auto& f : s.table0) {
        Put32(out, f.patchOffset);
        Put32(out, f.targetOffset);
    }
    for (const auto& f : s.table1) {
        // Packs 14 bits of section, 24 of patch word and 26 of target offset; higher bits are
        // lost. Section 1, patch word 2 and target 3 give a low half of 0x8001 and a high half of
        // 0xC0.
        const uint64_t w = (uint64_t{f.section} & 0x3FFFu) | ((uint64_t{f.patchWord} & 0xFFFFFFu) << 14) |
                           (uint64_t{f.targetOffset} << 38);
        Put32(out, static_cast<uint32_t>(w));
        Put32(out, static_cast<uint32_t>(w >> 32));
    }
    // The word index takes 25 bits and the type the upper 7: type 12 at word 5 becomes 0x18000005.
    for (const auto& f : s.table2) Put32(out, (f.patchWord & 0x1FFFFFFu) | (uint32_t{f.type} << 25));
    for (const auto& f : s.table3) {
        Put16(out, f.type);
        Put16(out, f.idHigh);
        Put32(out, f.patchOffset);
    }
    for (const auto& f : s.table4) Put32(out, (f.patchWord & 0x1FFFFFFu) | (uint32_t{f.type} << 25));
    return out;
}

Bytes BuildResFile(const ResFileSpec& file) {
    Bytes names;
    for (const std::string& n : file.dependencies) {
        names.insert(names.end(), n.begin(), n.end());
        names.push_back(0);
    }
    std::vector<Bytes> fixups;
    for (const ResSectionSpec& s : file.sections) fixups.push_back(BuildFixupBlock(s));

    Bytes out;
    Put32(out, file.version);
    Put32(out, static_cast<uint32_t>(names.size()));
    Put32(out, file.skipSize);
    Put32(out, 0);
    Put32(out, file.aligned ? 1u : 0u);
    Put32(out, static_cast<uint32_t>(file.sections.size()));
    for (size_t i = 0; i < file.sections.size(); ++i) {
        const ResSectionSpec& s = file.sections[i];
        Put32(out, static_cast<uint32_t>(s.data.size()));
        out.push_back(s.type);
        out.push_back(0);
        Put16(out, s.handlerArg);
        // The block size takes the upper 24 bits and the subtype bits 1 to 7, with bit 0 left
        // clear. A 28-byte block with subtype 3 gives 28 * 256 + 6 = 7174.
        Put32(out, (static_cast<uint32_t>(fixups[i].size()) << 8) | ((s.subType & 0x7Fu) << 1));
        Put32(out, s.id);
        Put32(out, s.languageMask);
    }
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), file.skipSize, 0xEE);
    if (file.aligned) Align16(out);
    for (size_t i = 0; i < file.sections.size(); ++i) {
        const ResSectionSpec& s = file.sections[i];
        out.insert(out.end(), fixups[i].begin(), fixups[i].end());
        if (file.aligned) Align16(out);
        out.insert(out.end(), s.data.begin(), s.data.end());
        // The last section gets no padding, so the file ends with its data. Padding is not counted
        // in the sizes of the section headers.
        if (file.aligned && i + 1 < file.sections.size()) Align16(out);
    }
    return out;
}

}  // namespace datagen
