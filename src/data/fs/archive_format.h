// The on-disk archive format: table of contents, path hash, part placement.
// Pure parsing with no file access, so loaders, writers and fuzzers share it.
// Every check that can fail returns an error; turning it into a fatal exit is
// the loader's business.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qel {

// Files start on 2048-byte sectors of the concatenation of all parts.
constexpr uint64_t kArchiveSectorSize = 2048;
// Every part of a multi-part archive but the last holds this many bytes of it.
constexpr uint64_t kArchivePartSize = 0x7FF00000;
// Longest name prefix that takes part in the path hash.
constexpr size_t kArchiveMaxHashedChars = 255;
// Header word (entry count), then one hash word and one 16-byte entry per file.
constexpr uint64_t kArchiveHeaderSize = 4;
constexpr uint64_t kArchiveHashSize = 4;
constexpr uint64_t kArchiveEntrySize = 16;
// A language mask with every bit set serves every language.
constexpr uint32_t kArchiveAllLanguages = 0xFFFFFFFFu;

// One table-of-contents entry as stored on disk: four little-endian words.
struct ArchiveEntry {
    uint32_t size;          // bytes of the file
    uint32_t location;      // start, in 2048-byte sectors of the whole archive
    uint32_t languageMask;  // bit i: serves language i
    uint32_t extra;         // handed to the read request as it is
};
static_assert(sizeof(ArchiveEntry) == kArchiveEntrySize);
static_assert(offsetof(ArchiveEntry, size) == 0);
static_assert(offsetof(ArchiveEntry, location) == 4);
static_assert(offsetof(ArchiveEntry, languageMask) == 8);
static_assert(offsetof(ArchiveEntry, extra) == 12);

// CRC-32 processed most significant bit first: polynomial 0x04C11DB7, initial
// value 0xFFFFFFFF, final complement.
uint32_t Crc32MsbFirst(const void* bytes, size_t length);

// Hash of an archived path: the first 255 characters, A-Z lower-cased (no other
// byte changes; "\" and "/" stay distinct), then Crc32MsbFirst.
uint32_t ArchivePathHash(const char* name);

// Bytes of a table of contents of `count` entries (header, hashes, entries).
constexpr uint64_t ArchiveIndexBytes(uint64_t count) {
    return kArchiveHeaderSize + count * (kArchiveHashSize + kArchiveEntrySize);
}

// Name of part `index`. Multi-part: the name cut at its first "." (unless that
// is its first character) followed by ".%03d"; single-part: the name itself.
std::string ArchivePartName(const std::string& name, uint32_t index, bool multiPart);

// Where one entry's bytes live: which part file, and where inside it.
struct ArchivePlacement {
    uint32_t part;
    uint64_t offset;
};

// Multi-part archives split the linear space into kArchivePartSize parts; a
// single-part archive is one file holding all of it.
ArchivePlacement PlaceArchiveEntry(const ArchiveEntry& entry, bool multiPart);

// Result of a hash lookup: whether the path's hash is in the table at all, and
// the entry that serves the language mask (-1 when none does).
struct ArchiveLookup {
    bool hashFound = false;
    int32_t index = -1;
};

// A validated, decoded table of contents.
class ArchiveIndex {
public:
    // Decodes the table at the start of `data`. Returns an empty string on
    // success, else what is wrong; on failure the index stays empty.
    std::string Parse(const uint8_t* data, size_t size);

    uint32_t Count() const { return static_cast<uint32_t>(m_entries.size()); }
    uint32_t HashAt(uint32_t i) const { return m_hashes[i]; }
    const ArchiveEntry& EntryAt(uint32_t i) const { return m_entries[i]; }

    // Halving search for the hash, then the nearest entry of the run of equal
    // hashes whose mask covers every bit of `languageMask`: the hit first, then
    // downwards, then upwards.
    ArchiveLookup Find(uint32_t hash, uint32_t languageMask) const;

    // Parts the archive needs, and for each the smallest size that holds every
    // byte of every entry placed in it (part 0 also holds this table).
    uint32_t PartCount(bool multiPart) const;
    std::vector<uint64_t> RequiredPartSizes(bool multiPart) const;

private:
    std::vector<uint32_t> m_hashes;
    std::vector<ArchiveEntry> m_entries;
};

// Little-endian words of archive images.
inline uint32_t LoadArchiveWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreArchiveWord(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace qel
