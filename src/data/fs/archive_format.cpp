/*
 * Decodes and checks an archive's table of contents, hashes paths and works out which part file
 * holds an entry. A lookup goes from name to hash in ArchivePathHash, from hash and language mask
 * to an entry index in Find, and from entry to part and offset in PlaceArchiveEntry. Find depends
 * on the ascending hash order that Parse enforces. Failures come back as text.
 */
#include "data/fs/archive_format.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>

namespace qel {
namespace {

constexpr uint32_t kCrcPolynomial = 0x04C11DB7u;

// Entry i is the byte i pushed through eight single-bit steps, so the CRC loop can take whole
// bytes. For i = 1, seven shifts bring the bit to the top and the eighth gives 0 ^ kCrcPolynomial,
// so table[1] is 0x04C11DB7.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ kCrcPolynomial : (crc << 1);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint64_t LinearOffset(const ArchiveEntry& entry) {
    return static_cast<uint64_t>(entry.location) * kArchiveSectorSize;
}

std::string Describe(const char* format, uint64_t a, uint64_t b) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

uint32_t Crc32MsbFirst(const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ kCrcTable[(crc >> 24) ^ p[i]];
    return ~crc;
}

uint32_t ArchivePathHash(const char* name) {
    char lowered[kArchiveMaxHashedChars];
    size_t n = 0;
    // Names that differ only after character 255 share a hash. The copy needs no terminator
    // because the CRC takes a length.
    for (; name[n] != '\0' && n < kArchiveMaxHashedChars; ++n) {
        const char c = name[n];
        lowered[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return Crc32MsbFirst(lowered, n);
}

std::string ArchivePartName(const std::string& name, uint32_t index, bool multiPart) {
    if (!multiPart) return name;
    // "GAMEDATA.000" with index 1 becomes "GAMEDATA.001". Cutting at a leading dot would leave an
    // empty base, so such a name is kept whole.
    const size_t dot = name.find('.');
    std::string base = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03u", index);
    return base + suffix;
}

ArchivePlacement PlaceArchiveEntry(const ArchiveEntry& entry, bool multiPart) {
    const uint64_t linear = LinearOffset(entry);
    if (!multiPart) return {0, linear};
    // One part spans 1048064 sectors, so location 1048065 lies in part 1 at offset 2048.
    return {static_cast<uint32_t>(linear / kArchivePartSize), linear % kArchivePartSize};
}

std::string ArchiveIndex::Parse(const uint8_t* data, size_t size) {
    // Cleared first and filled from locals only at the end, so an error return leaves an empty
    // index.
    m_hashes.clear();
    m_entries.clear();
    if (size < kArchiveHeaderSize)
        return Describe("the file holds %" PRIu64 " bytes, fewer than the %" PRIu64 "-byte header",
                        size, kArchiveHeaderSize);
    const uint32_t count = LoadArchiveWord(data);
    const uint64_t need = ArchiveIndexBytes(count);
    // Checked before the vectors are sized, so a wrong count cannot cause a huge allocation or
    // reads past the data. Three entries need 4 + 3 * 20 = 64 bytes; the 64-bit sum cannot wrap
    // for a 32-bit count.
    if (need > size)
        return Describe("the table of contents needs %" PRIu64 " bytes but the file holds %" PRIu64,
                        need, size);

    std::vector<uint32_t> hashes(count);
    std::vector<ArchiveEntry> entries(count);
    const uint8_t* hashBytes = data + kArchiveHeaderSize;
    const uint8_t* entryBytes = hashBytes + static_cast<size_t>(count) * kArchiveHashSize;
    for (uint32_t i = 0; i < count; ++i) {
        hashes[i] = LoadArchiveWord(hashBytes + static_cast<size_t>(i) * kArchiveHashSize);
        // The halving search only finds what is sorted; an unsorted table would
        // answer lookups with the wrong file or none.
        if (i > 0 && hashes[i] < hashes[i - 1])
            return Describe("hash %" PRIu64 " is smaller than hash %" PRIu64 " before it", i, i - 1);
        const uint8_t* e = entryBytes + static_cast<size_t>(i) * kArchiveEntrySize;
        entries[i] = {LoadArchiveWord(e), LoadArchiveWord(e + 4), LoadArchiveWord(e + 8),
                      LoadArchiveWord(e + 12)};
    }
    m_hashes = std::move(hashes);
    m_entries = std::move(entries);
    return {};
}

ArchiveLookup ArchiveIndex::Find(uint32_t hash, uint32_t languageMask) const {
    ArchiveLookup result;
    const uint32_t n = Count();
    // An empty table has no middle entry to start from.
    if (n == 0) return result;

    // upper counts the entries from c to the end and lower those from the start to c, both
    // including c. A side below 2 holds nothing but c, so the hash is absent. For hashes 10, 20,
    // 30, 40, 50 and target 40, c starts at 2 with upper 3, moves up by 1 and hits.
    uint32_t c = n / 2;
    uint32_t upper = n - n / 2;
    uint32_t lower = n / 2 + 1;
    for (;;) {
        if (hash > m_hashes[c]) {
            if (upper < 2) return result;
            const uint32_t s = upper / 2;
            c += s;
            upper -= s;
            lower = s;
        } else if (hash < m_hashes[c]) {
            if (lower < 2) return result;
            const uint32_t s = lower / 2;
            c -= s;
            lower -= s;
            upper = s;
        } else {
            break;
        }
    }
    result.hashFound = true;

    auto serves = [&](uint32_t i) { return (m_entries[i].languageMask & languageMask) == languageMask; };
    if (serves(c)) {
        result.index = static_cast<int32_t>(c);
        return result;
    }
    for (uint32_t i = c; i > 0 && m_hashes[i - 1] == hash; --i) {
        if (serves(i - 1)) {
            result.index = static_cast<int32_t>(i - 1);
            return result;
        }
    }
    for (uint32_t i = c + 1; i < n && m_hashes[i] == hash; ++i) {
        if (serves(i)) {
            result.index = static_cast<int32_t>(i);
            return result;
        }
    }
    return result;
}

uint32_t ArchiveIndex::PartCount(bool multiPart) const {
    if (!multiPart) return 1;
    uint64_t largest = 0;
    // Entries may lie in any order, so the highest start decides. An empty table still gives one
    // part, which RequiredPartSizes needs for required[0].
    for (const ArchiveEntry& e : m_entries) largest = std::max(largest, LinearOffset(e));
    return static_cast<uint32_t>(largest / kArchivePartSize + 1);
}

std::vector<uint64_t> ArchiveIndex::RequiredPartSizes(bool multiPart) const {
    std::vector<uint64_t> required(PartCount(multiPart), 0);
    required[0] = ArchiveIndexBytes(Count());
    for (const ArchiveEntry& e : m_entries) {
        const ArchivePlacement at = PlaceArchiveEntry(e, multiPart);
        // An entry counts wholly towards the part it starts in, even when its end lies past
        // kArchivePartSize.
        required[at.part] = std::max(required[at.part], at.offset + e.size);
    }
    return required;
}

}  // namespace qel
