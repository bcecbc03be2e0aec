// The archive format without files: path hash, table parsing, the halving
// search with language runs, and where entries land in the parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/fs/archive_format.h"

using qel::ArchiveEntry;
using qel::ArchiveIndex;
using qel::ArchivePathHash;

namespace {

// Builds a table image from hashes and entries as they should appear on disk.
std::vector<uint8_t> TableImage(const std::vector<uint32_t>& hashes, const std::vector<ArchiveEntry>& entries) {
    // Nothing is sorted or checked here, so tests can also build tables that Parse must refuse.
    // Both vectors need the same length.
    std::vector<uint8_t> out(qel::ArchiveIndexBytes(hashes.size()));
    qel::StoreArchiveWord(out.data(), static_cast<uint32_t>(hashes.size()));
    for (size_t i = 0; i < hashes.size(); ++i) {
        qel::StoreArchiveWord(out.data() + 4 + 4 * i, hashes[i]);
        // Entries follow the whole hash list, not their own hash. With two files the entries start
        // at 4 + 8 = 12, and entry 1 at 12 + 16 = 28.
        uint8_t* e = out.data() + 4 + 4 * hashes.size() + 16 * i;
        qel::StoreArchiveWord(e, entries[i].size);
        qel::StoreArchiveWord(e + 4, entries[i].location);
        qel::StoreArchiveWord(e + 8, entries[i].languageMask);
        qel::StoreArchiveWord(e + 12, entries[i].extra);
    }
    return out;
}

// Without entries, each hash gets a file of 1 byte at location i with all language bits set, so a
// lookup cannot fail because of the mask. Hashes must be given in ascending order, or Parse
// refuses the table.
ArchiveIndex ParsedIndex(const std::vector<uint32_t>& hashes, std::vector<ArchiveEntry> entries = {}) {
    if (entries.empty())
        for (size_t i = 0; i < hashes.size(); ++i) entries.push_back({1, static_cast<uint32_t>(i), ~0u, 0});
    const std::vector<uint8_t> image = TableImage(hashes, entries);
    ArchiveIndex index;
    // Parse reports trouble as text, and an empty string means success. The image is destroyed on
    // return while the index goes on being searched, so the tests rely on the index not pointing
    // into it.
    EXPECT_EQ(index.Parse(image.data(), image.size()), "");
    return index;
}

}  // namespace

TEST(ArchivePathHash, IsTheMsbFirstCrc32) {
    // The published check value of this CRC over "123456789".
    EXPECT_EQ(qel::Crc32MsbFirst("123456789", 9), 0xFC891918u);
    // The register starts with all bits set and is inverted at the end, so with no bytes in
    // between the two cancel out to 0.
    EXPECT_EQ(qel::Crc32MsbFirst("", 0), 0u);
}

TEST(ArchivePathHash, IgnoresCaseButNotSeparators) {
    // The hash is the only key stored in the table. A change in how names are folded would make
    // files in existing archives impossible to find.
    const uint32_t lower = ArchivePathHash("\\zev\\game\\pc\\zev.arg");
    EXPECT_EQ(ArchivePathHash("\\ZEV\\Game\\PC\\Zev.ARG"), lower);
    EXPECT_NE(ArchivePathHash("/zev/game/pc/zev.arg"), lower);
    // Only A-Z are lowered: bytes above 0x7F are hashed as they are.
    EXPECT_NE(ArchivePathHash("\xC3\x89t\xC3\xA9"), ArchivePathHash("\xC3\xA9t\xC3\xA9"));
}

TEST(ArchivePathHash, UsesOnlyTheFirst255Characters) {
    const std::string base(255, 'a');
    // The strings differ only in character 256, which is not hashed, so they collide.
    EXPECT_EQ(ArchivePathHash((base + "x").c_str()), ArchivePathHash((base + "y").c_str()));
    // The value equals the plain CRC of the 255 characters, so neither the length nor a terminator
    // is mixed in.
    EXPECT_EQ(ArchivePathHash((base + "x").c_str()), qel::Crc32MsbFirst(base.data(), base.size()));
    // Dropping one 'a' moves the differing letter to position 255, the last one that counts.
    // Together with the check above this fixes the limit exactly.
    EXPECT_NE(ArchivePathHash(base.substr(1).append("x").c_str()), ArchivePathHash(base.substr(1).append("y").c_str()));
}

TEST(ArchiveIndexFind, FindsEveryStoredHashAndNothingElseForAnyCount) {
    // Halving goes wrong most easily at the ends and at counts next to a power of two. Running all
    // counts from 0 to 70 covers both sides of 1, 2, 4 and so on up to 64.
    for (uint32_t n = 0; n <= 70; ++n) {
        std::vector<uint32_t> hashes;
        // Stored hashes are even, which leaves an odd gap next to each of them. For n = 3 they are
        // 10, 12 and 14, and the misses tried are 9, 11, 13, 15 and 17.
        for (uint32_t i = 0; i < n; ++i) hashes.push_back(10 + 2 * i);
        const ArchiveIndex index = ParsedIndex(hashes);
        for (uint32_t i = 0; i < n; ++i) {
            const qel::ArchiveLookup hit = index.Find(hashes[i], 1);
            EXPECT_TRUE(hit.hashFound) << "n=" << n << " i=" << i;
            EXPECT_EQ(hit.index, static_cast<int32_t>(i)) << "n=" << n;
        }
        // Between, below and above every stored hash.
        for (uint32_t h = 9; h <= 11 + 2 * n; h += 2) EXPECT_FALSE(index.Find(h, 1).hashFound) << "n=" << n;
        // The two ends of the 32-bit range check that the search bounds do not run off either side
        // of the table.
        EXPECT_FALSE(index.Find(0xFFFFFFFFu, 1).hashFound);
        EXPECT_FALSE(index.Find(0, 1).hashFound);
    }
}

TEST(ArchiveIndexFind, EmptyTableFindsNothing) {
    const ArchiveIndex index = ParsedIndex({});
    const qel::ArchiveLookup hit = index.Find(ArchivePathHash("anything"), 1);
    EXPECT_FALSE(hit.hashFound);
    // Index -1 with hashFound false means the name is unknown. Callers must test the index before
    // using it to reach an entry.
    EXPECT_EQ(hit.index, -1);
}

TEST(ArchiveIndexFind, HonoursLanguageMask) {
    // Two versions of one file for languages 0 and 1.
    const ArchiveIndex pair = ParsedIndex({7, 7}, {{1, 1, 1, 0}, {1, 2, 2, 0}});
    // The search can land on either of the two equal hashes, so one of these lookups has to step
    // to the neighbour, whichever it hits first.
    EXPECT_EQ(pair.Find(7, 2).index, 1);
    EXPECT_EQ(pair.Find(7, 1).index, 0);
    const qel::ArchiveLookup none = pair.Find(7, 4);
    // hashFound true with index -1 means the file is known but has no version for this mask. The
    // archive uses this difference to stay silent instead of reporting the file as not found.
    EXPECT_TRUE(none.hashFound);
    EXPECT_EQ(none.index, -1);
    // Mask 0 is served by every entry; the search's own hit wins.
    EXPECT_GE(pair.Find(7, 0).index, 0);

    // A run of five versions around the search's hit: the hit is tested first,
    // then downwards nearest first, then upwards nearest first, never past the run.
    struct Case {
        uint32_t mask;
        int32_t expected;
    };
    // Hash 5 fills entries 1 to 5. Entries 0, 6 and 7 belong to other hashes but carry wide masks,
    // so a search that leaves the run would find a false match there: 0xF0 serves mask 0x10, and
    // 0xFF serves 0x0F.
    const std::vector<ArchiveEntry> run = {{1, 0, 0xF0, 0}, {1, 1, 0x0C, 0}, {1, 2, 0x04, 0}, {1, 3, 0x01, 0},
                                           {1, 4, 0x02, 0}, {1, 5, 0x05, 0}, {1, 6, 0xFF, 0}, {1, 7, 0xFF, 0}};
    const ArchiveIndex index = ParsedIndex({1, 5, 5, 5, 5, 5, 9, 9}, run);
    // Mask 0 accepts the first entry tested, so it reveals where the halving lands. The expected
    // indices below hold only for a start at 4; a different way of halving needs a new table.
    ASSERT_EQ(index.Find(5, 0).index, 4) << "the halving search first lands on entry 4";
    // Mask 0x04 tries entry 4 (0x02), then 3 (0x01), then 2 (0x04) and stops, although 1 and 5
    // would serve it too. Mask 0x05 fails on 4, 3, 2 and 1 before 5 has both bits.
    for (const Case& c : {Case{0x02, 4}, Case{0x04, 2}, Case{0x01, 3}, Case{0x08, 1}, Case{0x05, 5},
                          Case{0x10, -1}, Case{0x0F, -1}}) {
        EXPECT_EQ(index.Find(5, c.mask).index, c.expected) << "mask " << c.mask;
    }
}

TEST(ArchiveIndexParse, RejectsTablesThatCannotBeRight) {
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    };
    // 64 bytes have room for 4 + 3 * 20, that is three files, so the count has to be checked
    // against the length before anything is read or allocated for it.
    std::vector<uint8_t> hugeCount(64, 0);
    qel::StoreArchiveWord(hugeCount.data(), 0xFFFFFFFFu);
    std::vector<uint8_t> cut = TableImage({1, 2, 3}, {{1, 1, 1, 0}, {1, 2, 1, 0}, {1, 3, 1, 0}});
    // Three files need exactly 64 bytes. With 63 even a single missing byte must be noticed.
    cut.pop_back();
    const std::vector<Case> cases = {
        {"shorter than the count", {1, 0, 0}},
        {"count beyond the bytes", hugeCount},
        {"last entry cut short", cut},
        {"hashes out of order", TableImage({5, 3}, {{1, 1, 1, 0}, {1, 2, 1, 0}})},
    };
    for (const Case& c : cases) {
        ArchiveIndex index;
        EXPECT_NE(index.Parse(c.image.data(), c.image.size()), "") << c.what;
        // After a refused table the index must be empty, not half filled, so that later lookups
        // find nothing instead of reading doubtful entries.
        EXPECT_EQ(index.Count(), 0u) << c.what;
    }
    ArchiveIndex empty;
    const std::vector<uint8_t> zero(4, 0);
    EXPECT_EQ(empty.Parse(zero.data(), zero.size()), "") << "a table of no files is valid";
}

TEST(ArchivePlacement, SplitsTheLinearSpaceIntoParts) {
    struct Case {
        uint32_t location;
        uint32_t part;
        // 64 bits wide because a 32-bit location times 2048 can need up to 43 bits.
        uint64_t offset;
    };
    // A location counts 2048-byte sectors, and a part holds 0xFFE00 of them, or 0x7FF00000 bytes.
    // Sector 0xFFDFF is the last of part 0, at 0x7FF00000 - 0x800 = 0x7FEFF800; the next one is
    // offset 0 of part 1, and 0x1FFC00 = 2 * 0xFFE00 opens part 2.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 2048}, Case{0x000FFDFF, 0, 0x7FEFF800},
                          Case{0x000FFE00, 1, 0}, Case{0x000FFE01, 1, 2048}, Case{0x001FFC00, 2, 0}}) {
        const qel::ArchivePlacement at = qel::PlaceArchiveEntry({10, c.location, 1, 0}, true);
        EXPECT_EQ(at.part, c.part) << c.location;
        EXPECT_EQ(at.offset, c.offset) << c.location;
    }
    // One file holds a single-part archive, however far its entries reach.
    const qel::ArchivePlacement single = qel::PlaceArchiveEntry({10, 0x000FFE01, 1, 0}, false);
    EXPECT_EQ(single.part, 0u);
    EXPECT_EQ(single.offset, 0x7FF00800u);
}

TEST(ArchivePlacement, PartSizesCoverEveryEntryInFull) {
    // The first entry ends at 2048 + 100 = 2148 in part 0. The empty one at sector 3 ends at 3 *
    // 2048 = 6144, so it sets the size of part 0 although it has no bytes. Part 1 needs the 5000
    // bytes of the second.
    const ArchiveIndex index = ParsedIndex({1, 2, 3}, {{100, 1, 1, 0}, {5000, 0x000FFE00, 1, 0}, {0, 3, 1, 0}});
    EXPECT_EQ(index.PartCount(true), 2u);
    EXPECT_EQ(index.RequiredPartSizes(true), (std::vector<uint64_t>{3 * 2048, 5000}));
    EXPECT_EQ(index.PartCount(false), 1u);
    // As a single part, the same entry is not moved to a new file, so its distance from the start
    // is added to its size.
    EXPECT_EQ(index.RequiredPartSizes(false), (std::vector<uint64_t>{0x7FF00000ull + 5000}));
    // The table itself must fit in part 0 even with no files.
    EXPECT_EQ(ParsedIndex({}).RequiredPartSizes(true), (std::vector<uint64_t>{4}));
}

TEST(ArchivePartName, NumbersMultiPartNamesAfterTheFirstDot) {
    EXPECT_EQ(qel::ArchivePartName("GAMEDATA.000", 0, true), "GAMEDATA.000");
    // The part number replaces what follows the dot and is padded to three digits.
    EXPECT_EQ(qel::ArchivePartName("GAMEDATA.000", 12, true), "GAMEDATA.012");
    EXPECT_EQ(qel::ArchivePartName("GAMEDATA", 1, true), "GAMEDATA.001");
    // A dot at the very start does not count as the start of an extension, so the number is
    // appended as it is for a name without a dot.
    EXPECT_EQ(qel::ArchivePartName(".hidden", 1, true), ".hidden.001");
    // A single-part archive has one file, so the part number is ignored and the name is kept.
    EXPECT_EQ(qel::ArchivePartName("PATCH.000", 3, false), "PATCH.000");
}
