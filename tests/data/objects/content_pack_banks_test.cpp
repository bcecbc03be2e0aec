// The per-pack level banks: a mounted pack gets the banks the object list
// names for it, a pack that is not mounted gets none, and a second fill drops
// what the first requested.
#include "data/objects/content_pack_banks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "data/fs/archive_mount.h"
#include "data/fs/ms_file_system.h"
#include "data/objects/object_list.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "data/objects/stream_objects.h"
#include "data/res/resolve_object.h"
#include "datagen/archive_writer.h"
#include "datagen/object_list_writer.h"
#include "datagen/object_writer.h"
#include "datagen/res_writer.h"
#include "../res/res_test_support.h"

namespace {

class ContentPackBanksTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitResolveSections("");
        RegisterObjectSection();
        ObjectTracker_Clear();
        ClearWellKnownObjects();
        OBJLIST_Clear();
        OBJLIST_SetFolderName("PCENGLISH");
        STREAM_InstallObjectHooks();
    }
    void TearDown() override {
        ContentPackBanks& banks = GetContentPackBanks();
        banks = ContentPackBanks{};
        m_stack.Drain();
        restest::ReleaseAllResolveObjects();
        m_stack.Drain();
        ObjectTracker_Clear();
        UnregisterObjectSection();
        ShutdownResolveSections();
        OBJLIST_Clear();
        SetObjectTrackerHooks(ObjectTrackerHooks{});
    }

    // The main archive holds the object list; packs 1 and 3 are on disk, pack 2
    // is not. Each named object is a file of its own.
    void WriteGame(const std::map<int32_t, std::string>& objects) {
        std::map<int32_t, datagen::ObjectListEntry> list;
        for (const auto& [id, name] : objects) list[id] = {name, {}};
        datagen::ArchiveWriter main;
        main.AddText(datagen::ObjectListTextPath("PCENGLISH"), datagen::BuildObjectListText(list));
        ASSERT_TRUE(main.WriteMultiPart(m_stack.Dir() / "GAMEDATA.000"));
        for (const char* pack : {"PACK1.000", "PACK3.000"}) {
            datagen::ArchiveWriter archive;
            archive.AddText(std::string("\\") + pack + ".txt", pack);
            ASSERT_TRUE(archive.WriteSinglePart(m_stack.Dir() / pack));
        }
        for (const auto& [id, name] : objects) {
            datagen::ResFileSpec file;
            file.sections = {datagen::BuildObjectSection(static_cast<uint32_t>(id), datagen::ObjectDefinitionSpec{})};
            m_stack.Write(name + ".res", datagen::BuildResFile(file));
        }
    }

    restest::FsStack m_stack;
};

}  // namespace

TEST_F(ContentPackBanksTest, MountedPacksGetTheBanksTheObjectListNames) {
    WriteGame({{1, "levelinfosbank_pack1_"},
               {2, "levelinfosbank_pack3_"},
               {3, "contentpackbank_pack3_"},
               {4, "levelinfosbank_pack2_"},
               {5, "contentpackbank_pack2_"}});
    qel::MSFileSystem disk(m_stack.Dir().Path().c_str());
    qel::ContentPackTable table(&m_stack.Multi());
    qel::MountArchives(table, &disk);
    ReadObjectListText();

    LoadContentPackBanks(&table);
    m_stack.Drain();
    const ContentPackBanks& banks = GetContentPackBanks();
    // Pack 1 lists no content-pack bank: its level bank alone, an empty slot.
    ASSERT_NE(banks.levelInfo[1], nullptr);
    EXPECT_EQ(banks.levelInfo[1]->objectId, 1);
    EXPECT_EQ(banks.contentPack[1], nullptr);
    EXPECT_EQ(banks.contentPackData[1], nullptr);
    // Pack 2 is not mounted: nothing requested although both banks are listed.
    EXPECT_EQ(banks.levelInfo[2], nullptr);
    EXPECT_EQ(banks.contentPack[2], nullptr);
    // Pack 3 has both.
    ASSERT_NE(banks.levelInfo[3], nullptr);
    ASSERT_NE(banks.contentPack[3], nullptr);
    EXPECT_EQ(banks.levelInfo[3]->objectId, 2);
    EXPECT_EQ(banks.contentPack[3]->objectId, 3);
    EXPECT_NE(banks.contentPackData[3], nullptr) << "the bank's data once it loaded";
    for (int32_t slot : {0, 4, 5}) {
        EXPECT_EQ(banks.levelInfo[slot], nullptr) << slot;
        EXPECT_EQ(banks.contentPack[slot], nullptr) << slot;
    }

    // Filling again lets go of the earlier requests first: each bank is held
    // once.
    const int32_t held = banks.levelInfo[3]->requirerCount;
    LoadContentPackBanks(&table);
    m_stack.Drain();
    ASSERT_NE(banks.levelInfo[3], nullptr);
    EXPECT_EQ(banks.levelInfo[3]->requirerCount, held);
    EXPECT_EQ(banks.contentPack[1], nullptr);
}
