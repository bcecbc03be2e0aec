// The script classes of the switched-off and fixed-answer online services:
// what their natives answer, and that nothing is queued or read past a table.
#include "net/online_script_types.h"

#include <gtest/gtest.h>

#include "../data/archive/archive_test_support.h"
#include "data/fs/archive_mount.h"
#include "datagen/archive_writer.h"
#include "net/screenshots.h"
#include "support/online_clients.h"
#include "ui/native_rows_support.h"

namespace {

using native_rows::Row;
using native_rows::Slot;

// Registers the natives and replaces both screenshot task hooks with counters, so one queued task
// of either kind raises the count.
class OnlineScriptTypes : public ::testing::Test {
protected:
    void SetUp() override {
        NET_RegisterOnlineScriptTypes();
        // The counter is static because the capture-free hooks can reach no fixture member. It
        // therefore outlives each test and must be zeroed here.
        queued = 0;
        Screenshots::SetTaskQueueHooks([] { ++queued; }, [](Screenshots::EnumerationResult*) { ++queued; });
    }
    // The hooks are held outside the fixture, so they are cleared lest later tests still count
    // through them.
    void TearDown() override { Screenshots::SetTaskQueueHooks(nullptr, nullptr); }
    static inline int queued = 0;
};

TEST_F(OnlineScriptTypes, TheScreenshotSystemAnswersAsSwitchedOffAndQueuesNothing) {
    Slot enabled, count;
    // Row picks a native by class name and index. The native takes an argument count, a pointer to
    // 32-bit argument words and a reference through which the answer is written.
    Row("NsScreenshotSystem", 2)(nullptr, 0, nullptr, enabled.Ref());
    EXPECT_FALSE(enabled.Bool());
    // Asked three times, since the answer must stay 0 and not change with repeated polling.
    for (int i = 0; i < 3; ++i) {
        Row("NsScreenshotSystem", 4)(nullptr, 0, nullptr, count.Ref());
        EXPECT_EQ(count.Int(), 0);
    }
    // These rows are called with a null result reference, so the evidence that they did nothing is
    // the untouched counter and a status word of 0.
    Row("NsScreenshotSystem", 0)(nullptr, 0, nullptr, qel::Ref32<void>());  // RefreshList
    Row("NsScreenshotSystem", 7)(nullptr, 0, nullptr, qel::Ref32<void>());  // RaiseEvent
    Row("NtScreenshot", 4)(nullptr, 0, nullptr, qel::Ref32<void>());        // DeleteCurrent
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(Screenshots::StatusWord(), 0);
    Slot busy;
    Row("NsScreenshotSystem", 1)(nullptr, 0, nullptr, busy.Ref());
    EXPECT_FALSE(busy.Bool());
    const uint32_t on = 1;
    // The one setter here that takes effect: argument word 1 turns the images on, read back
    // through the C++ side.
    Row("NsScreenshotSystem", 3)(nullptr, 1, &on, qel::Ref32<void>());
    EXPECT_TRUE(Screenshots::ShowImages());
}

TEST_F(OnlineScriptTypes, FileEntriesAndFriendsAreInvalidAndFeedsEmpty) {
    for (const char* type : {"NtOLFileEntry", "NtOLFriend"})
        for (uint32_t row : {1u, 2u}) {
            Slot text;
            Row(type, row)(nullptr, 0, nullptr, text.Ref());
            EXPECT_EQ(text.String(), "Invalid") << type << " " << row;
        }
    // The fixed answers differ by row: some give 0, others -1 or -6, so a shared default would
    // fail here.
    const struct {
        const char* type;
        uint32_t row;
        int32_t answer;
    } ints[] = {{"NtOLFeed", 3, -1}, {"NtOLFeed", 4, 0}, {"NtOLMsg", 2, -6}, {"NtOLDelete", 4, -1}, {"NsOLBase", 10, 0}};
    for (const auto& c : ints) {
        Slot result;
        Row(c.type, c.row)(nullptr, 0, nullptr, result.Ref());
        EXPECT_EQ(result.Int(), c.answer) << c.type << " " << c.row;
    }
    // Entry 0 leaves its result as it was; any other entry is false.
    Slot kept, refused;
    *static_cast<uint8_t*>(kept.Data()) = 1;
    *static_cast<uint8_t*>(refused.Data()) = 1;
    // Both results were preset to 1, so a slot the native leaves alone reads true and a written
    // false shows up.
    const uint32_t zero = 0, seven = 7;
    Row("NtOLFileEntry", 0)(nullptr, 1, &zero, kept.Ref());
    Row("NtOLFileEntry", 0)(nullptr, 1, &seven, refused.Ref());
    EXPECT_TRUE(kept.Bool());
    EXPECT_FALSE(refused.Bool());
}

TEST_F(OnlineScriptTypes, TheStoreOverlayOpensThroughTheStandIn) {
    ScopedOnlineFolder folder;
    stm::OnlineClient client{"alice"};
    {
        // The client is current just inside this block; the call after it runs with none.
        stm::ScopedCurrentClient current{&client};
        for (uint32_t row : {2u, 22u}) {
            Slot opened;
            Row("NsOLBase", row)(nullptr, 0, nullptr, opened.Ref());
            EXPECT_TRUE(opened.Bool()) << row;
        }
    }
    // One activation for each of the two rows. The assertion stops the test before an empty list
    // is indexed.
    ASSERT_EQ(client.OverlayActivations().size(), 2u);
    EXPECT_EQ(client.OverlayActivations()[0].dialog, "store");
    EXPECT_EQ(client.OverlayActivations()[0].appId, kStoreApplicationId);
    Slot without;
    *static_cast<uint8_t*>(without.Data()) = 1;
    // The slot was preset to 1, so reading false proves the native wrote its refusal.
    Row("NsOLBase", 2)(nullptr, 0, nullptr, without.Ref());
    EXPECT_FALSE(without.Bool()) << "no online service: no overlay";
}

TEST_F(OnlineScriptTypes, PackLayersOutsideTheTableAreNotMounted) {
    const struct {
        int32_t layer;
        bool mounted;
    } cases[] = {{0, true}, {1, false}, {7, false}, {8, false}, {-1, false}, {1 << 30, false}};
    for (const auto& c : cases) {
        Slot result;
        // Script arguments travel as unsigned words, so layer -1 arrives as 0xFFFFFFFF and must
        // still be refused before it indexes the table.
        const uint32_t layer = static_cast<uint32_t>(c.layer);
        Row("NsDLCSystem", 0)(nullptr, 1, &layer, result.Ref());
        EXPECT_EQ(result.Bool(), c.mounted) << c.layer;
    }
    Slot one;
    Row("NsDLCSystem", 11)(nullptr, 0, nullptr, one.Ref());
    EXPECT_EQ(one.Int(), 1);
    // Row 8 has no native at all, so the lookup itself gives null.
    EXPECT_EQ(Row("NsDLCSystem", 8), nullptr);
}

// PackFileExists looks in every layer, the main archive's too, below the
// data folder.
TEST_F(OnlineScriptTypes, PackFilesAreFoundInEveryMountedLayer) {
    archive_test::TempDir dir;
    // Each text is in one archive alone: base.txt in the main one, extra.txt in the pack. Finding
    // both proves that both layers are searched.
    datagen::ArchiveWriter main, pack;
    main.AddText("LANG\\base.txt", "base");
    pack.AddText("LANG\\extra.txt", "extra");
    ASSERT_TRUE(main.WriteMultiPart(dir / "GAMEDATA.000"));
    ASSERT_TRUE(pack.WriteSinglePart(dir / "PACK2.000"));
    archive_test::FileSystems fs(dir.Path());
    ContentPackTable table(fs.multi.get());
    MountArchives(table, fs.disk.get());
    // Static, because the hook returns a reference to it and, having no captures, could not reach
    // an ordinary local.
    static const std::string kFolder = "LANG\\";
    qel::NET_SetPackDataFolder([]() -> const std::string& { return kFolder; });
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"base.txt", true}, {"extra.txt", true}, {"missing.txt", false}};
    for (const auto& c : cases) {
        native_rows::Text name(c.name);
        // The script passes a bare name; with the folder hook, extra.txt is looked up as
        // LANG\extra.txt.
        const uint32_t word = name.Word();
        Slot result;
        Row("NsDLCSystem", 1)(nullptr, 1, &word, result.Ref());
        EXPECT_EQ(result.Bool(), c.found) << c.name;
    }
    Slot mounted;
    const uint32_t layer = 2;
    Row("NsDLCSystem", 0)(nullptr, 1, &layer, mounted.Ref());
    EXPECT_TRUE(mounted.Bool());
    // The hook would otherwise stay set for later tests.
    qel::NET_SetPackDataFolder(nullptr);
}

}  // namespace
