// Start-up mounting: which archives become layers, in which order, and which
// copy of a file the game then reads.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <vector>

#include "archive_test_support.h"
#include "data/fs/archive_mount.h"
#include "datagen/archive_writer.h"

using archive_test::FileSystems;
using archive_test::ReadWhole;
using archive_test::TempDir;
using datagen::ArchiveWriter;

namespace {

// Writes an archive whose "\shared.txt" names the archive, plus one file only it has.
void WriteTaggedArchive(const TempDir& dir, const std::string& file, bool multiPart) {
    ArchiveWriter writer;
    // The shared file contains the name of its archive, so reading it tells which layer answered.
    // The second file has a different name in each archive and shows that a layer is reachable at
    // all.
    writer.AddText("\\shared.txt", file);
    writer.AddText("\\only-in-" + file, "from " + file);
    // ASSERT leaves just this helper, not the calling test; the test then goes on without the
    // archive.
    ASSERT_TRUE(multiPart ? writer.WriteMultiPart(dir / file) : writer.WriteSinglePart(dir / file));
}

std::vector<std::string> LayerNames(qel::MultiFileSystem& multi) {
    std::vector<std::string> names;
    // Layer 0 is the one searched first, so the names come out in search order.
    for (int32_t i = 0; i < multi.GetLayerCount(); ++i) names.emplace_back(multi.GetLayerName(i));
    return names;
}

}  // namespace

TEST(MountArchives, LaterArchivesHideEarlierOnesInTheSearchOrder) {
    struct Case {
        std::vector<std::string> packs;  // present besides GAMEDATA.000
        std::vector<std::string> order;  // expected layers, first searched first
    };
    // In the last case the packs are written as 1, 5, 3 but expected as 5, 3, 1: the order follows
    // from the names and not from when the files were made. PATCH.001 comes before all packs and
    // PATCH.000 after them.
    const std::vector<Case> cases = {
        {{}, {"GAMEDATA.000"}},
        {{"PATCH.000"}, {"PATCH.000", "GAMEDATA.000"}},
        {{"PACK2.000", "PATCH.000"}, {"PACK2.000", "PATCH.000", "GAMEDATA.000"}},
        {{"PATCH.001", "PACK1.000", "PACK5.000", "PACK3.000", "PATCH.000"},
         {"PATCH.001", "PACK5.000", "PACK3.000", "PACK1.000", "PATCH.000", "GAMEDATA.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.front());
        TempDir dir;
        WriteTaggedArchive(dir, "GAMEDATA.000", true);
        for (const std::string& pack : c.packs) WriteTaggedArchive(dir, pack, false);
        FileSystems fs(dir.Path());
        // Declared after fs so that it is destroyed before it. The table removes its layers from
        // fs.multi, which must still exist at that time.
        ContentPackTable table(fs.multi.get());
        MountArchives(table, fs.disk.get());

        EXPECT_EQ(LayerNames(*fs.multi), c.order);
        std::string read;
        ASSERT_TRUE(ReadWhole(fs.multi.get(), "\\shared.txt", &read));
        EXPECT_EQ(read, c.order.front()) << "the first layer's copy wins";
        // Hiding works file by file: an archive further down loses just the names that a layer
        // above it also has, and the rest stays readable.
        for (const std::string& file : c.order) {
            ASSERT_TRUE(ReadWhole(fs.multi.get(), ("\\only-in-" + file).c_str(), &read)) << file;
            EXPECT_EQ(read, "from " + file);
        }
    }
}

TEST(MountArchives, ReportsWhichPackSlotsAreMounted) {
    TempDir dir;
    WriteTaggedArchive(dir, "GAMEDATA.000", true);
    WriteTaggedArchive(dir, "PACK2.000", false);
    WriteTaggedArchive(dir, "PATCH.001", false);
    // An empty file is not there as far as mounting is concerned.
    datagen::WriteFileBytes(dir / "PACK4.000", {});
    FileSystems fs(dir.Path());
    {
        // The inner block ends the life of the table early, so that the state after its
        // destruction can be checked below.
        ContentPackTable table(fs.multi.get());
        MountArchives(table, fs.disk.get());
        // Slot 0 is the main archive, slot 2 is PACK2.000 and the last true one is PATCH.001. Slot
        // 4 stays false because PACK4.000 is empty.
        const bool expected[qel::kContentPackSlots] = {true, false, true, false, false, false, false, true};
        for (int32_t slot = 0; slot < qel::kContentPackSlots; ++slot) {
            // This query takes no table, so it has to agree with the table that is alive, and it
            // must answer false again once that table is gone.
            EXPECT_EQ(IsArchiveLayerMounted(slot), expected[slot]) << "slot " << slot;
            EXPECT_EQ(table.IsLayerMounted(slot), expected[slot]) << "slot " << slot;
        }
        EXPECT_EQ(table.GetRecord(2)->slot, 2);
        EXPECT_EQ(table.GetRecord(1), nullptr);
        // Slots from outside the range are answered with false instead of being used as an index.
        EXPECT_FALSE(IsArchiveLayerMounted(-1));
        EXPECT_FALSE(IsArchiveLayerMounted(qel::kContentPackSlots));
    }
    // The table takes its layers with it.
    EXPECT_EQ(fs.multi->GetLayerCount(), 0);
    EXPECT_FALSE(IsArchiveLayerMounted(2));
}

TEST(MountArchivesDeathTest, MissingMainArchiveEndsTheProcessNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    // A patch alone is present, which shows that other archives do not make up for the missing
    // main one.
    WriteTaggedArchive(dir, "PATCH.000", false);
    EXPECT_EXIT(
        {
            FileSystems fs(dir.Path());
            ContentPackTable table(fs.multi.get());
            MountArchives(table, fs.disk.get());
            std::exit(0);
        },
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "GAMEDATA.000");
}

TEST(MountExtraArchive, NamesItsLayerWithTheTextNotAFormatAndCutsIt) {
    TempDir dir;
    // A name with conversions in it and longer than a layer name holds.
    const std::string name = "%s%n%x_downloaded_content_pack.000";
    // The name has 34 characters. The file must be opened under all of them, while the layer name
    // keeps the first 31, up to and including the dot.
    WriteTaggedArchive(dir, name, false);
    WriteTaggedArchive(dir, "GAMEDATA.000", true);
    FileSystems fs(dir.Path());
    ContentPackTable table(fs.multi.get());
    MountArchives(table, fs.disk.get());
    // An archive cannot read through the file system it is a layer of.
    EXPECT_EQ(MountExtraArchive(fs.multi.get(), 1, name.c_str()), nullptr);
    qel::ArchiveFileSystem* archive = MountExtraArchive(fs.disk.get(), 1, name.c_str());
    ASSERT_NE(archive, nullptr);
    // The main archive and the new one make two. The extra archive goes in front, so its copy of
    // the shared file is the one read below.
    ASSERT_EQ(fs.multi->GetLayerCount(), 2);
    EXPECT_EQ(fs.multi->GetLayer(0), archive);
    EXPECT_EQ(std::string(fs.multi->GetLayerName(0)), name.substr(0, 31));
    std::string read;
    ASSERT_TRUE(ReadWhole(fs.multi.get(), "\\shared.txt", &read));
    EXPECT_EQ(read, name);

    // A missing archive mounts nothing.
    EXPECT_EQ(MountExtraArchive(fs.disk.get(), 0, "PACK9.000"), nullptr);
    EXPECT_EQ(fs.multi->GetLayerCount(), 2);
    // The returned archive is owned by the caller. It has to leave the layer list before it is
    // deleted, or fs.multi would keep a pointer to a destroyed object.
    fs.multi->RemoveLayer(archive);
    delete archive;
}

TEST(ContentPackMount, ANameIsLookedUpByItsFileNameAndPathsAreNeverFollowed) {
    TempDir dir;
    WriteTaggedArchive(dir, "GAMEDATA.000", true);
    WriteTaggedArchive(dir, "PACK3.000", false);
    FileSystems fs(dir.Path());
    ContentPackTable table(fs.multi.get());
    MountArchives(table, fs.disk.get());
    // The names with folders point to places that do not exist here, so they can succeed only by
    // their last component. "dlc\.." leaves "..", and a trailing separator leaves nothing; both
    // are refused.
    const struct {
        const char* name;
        int32_t index;
        bool mounted;
    } cases[] = {{"some\\folder\\PACK3.000", 0, true}, {"/elsewhere/PACK3.000", 3, true},
                 {"dlc\\..", 1, false},                 {"PACK3.000\\", 1, false},
                 {"MISSING.000", 1, false},             {"PACK3.000", -1, false},
                 {"PACK3.000", qel::kContentPackSlots - 1, false}};
    for (const auto& c : cases) {
        // Index i stands for slot i + 1, as slot 0 is the main archive. Index 0 goes to slot 1 and
        // index 3 to slot 4, both free. Index -1 would hit the main archive, and kContentPackSlots
        // - 1 would land one past the last slot.
        EXPECT_EQ(ContentPack_Mount(table, fs.multi.get(), c.name, c.index), c.mounted) << c.name << " " << c.index;
        if (c.mounted) EXPECT_TRUE(table.IsLayerMounted(c.index + 1)) << c.name;
    }
    std::string read;
    ASSERT_TRUE(ReadWhole(fs.multi.get(), "\\only-in-PACK3.000", &read));
}

TEST(ContentPackMount, TheBaseGameIsAvailableWithoutAnyPack) {
    TempDir dir;
    WriteTaggedArchive(dir, "GAMEDATA.000", true);
    FileSystems fs(dir.Path());
    ContentPackTable table(fs.multi.get());
    MountArchives(table, fs.disk.get());
    EXPECT_EQ(ContentPack_GetState(0), qel::kContentPackStateAvailable);
    EXPECT_TRUE(IsArchiveLayerMounted(0));
    // Packs that are not there and numbers outside the range both give state 0, so callers may ask
    // without checking the number first.
    for (int32_t pack : {1, 5, 6, -1, 99}) EXPECT_EQ(ContentPack_GetState(pack), 0) << pack;
    // Written after MountArchives has run, so the pack can become available only through
    // ContentPack_MountAll, which looks at the disk again.
    WriteTaggedArchive(dir, "PACK5.000", false);
    ContentPack_MountAll(table, fs.disk.get());
    EXPECT_EQ(ContentPack_GetState(5), qel::kContentPackStateAvailable);
}
