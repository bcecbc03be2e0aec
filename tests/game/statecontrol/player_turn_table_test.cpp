// The turning-animation table and the look tuning are bounded by the object
// at load, and the table's lookup finds entries by animation and frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datagen/object_writer.h"
#include "game/player/player_heading.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_test_data.h"

namespace {

// Each entry is an animation, its first frame and its last frame. The second entry ends below its
// start, so its window wraps: frame 20 onward, and frames up to 4.
datagen::PlayerDataSpec WithTurns() {
    datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
    spec.turnAnims = {PlayerTurnAnimEntry{7, 2, 10}, PlayerTurnAnimEntry{7, 20, 4}, PlayerTurnAnimEntry{9, 0, 30}};
    return spec;
}

// Folds the check's two results into one string: empty when the object is accepted, otherwise the
// reason, so a failed expectation prints why.
std::string Checked(const SCTestData& data, uint32_t size) {
    std::string why;
    return PLAYER_CheckObjectData(data.Data(), data.Block(), size, &why) ? "" : why;
}

TEST(PlayerTurnTable, EntriesAreFoundByAnimationAndFrameWindow) {
    SCTestData data(WithTurns());
    ASSERT_EQ(Checked(data, data.Size()), "");
    // The table is reached through two references: the first gives the list of slots, the slot
    // gives the entry. Adding an index to this pointer relies on the entries lying side by side in
    // list order.
    const PlayerTurnAnimEntry* first = &data.Data()->turnAnimTable.Get()[0].Get()[0];
    struct Case {
        uint32_t anim, frame;
        int32_t entry;   // -1: none
    };
    // Both window ends count: 10 is found and 11 is not. Frame 0 of animation 7 falls in the
    // wrapped window, while frame 4 fits both windows and the earlier entry wins.
    const Case cases[] = {{7, 2, 0}, {7, 10, 0}, {7, 11, -1}, {7, 20, 1}, {7, 0, 1},
                          {7, 4, 0}, {9, 30, 2}, {9, 31, -1}, {8, 5, -1}};
    for (const Case& c : cases) {
        const PlayerTurnAnimEntry* e = PLAYER_FindTurnAnimEntry(data.Data(), c.anim, c.frame);
        if (c.entry < 0) EXPECT_EQ(e, nullptr) << c.anim << " " << c.frame;
        else EXPECT_EQ(e, first + c.entry) << c.anim << " " << c.frame;
    }
    EXPECT_EQ(PLAYER_FindTurnAnimEntry(nullptr, 7, 2), nullptr);
}

TEST(PlayerTurnTable, AListWithoutItsEndInsideTheObjectIsRefused) {
    // The record, then one entry and a one-slot list naming it with no
    // null after: the list runs to the end of the object.
    datagen::SectionLayout layout;
    const uint32_t at = datagen::LayoutPlayerObjectData(layout, datagen::DemoPlayerData());
    const uint32_t entry = layout.AddRecord(PlayerTurnAnimEntry{7, 0, 5});
    const uint32_t list = layout.AddArray(std::vector<uint32_t>{0u});
    // Replaces the zero placeholder with a reference to the entry, so the only slot is no longer a
    // null that could end the list.
    layout.Ref(list, entry);
    layout.Ref(at + offsetof(PlayerObjectData, turnAnimTable), list);
    SCTestData data;
    data.Place(layout, at);
    EXPECT_EQ(Checked(data, data.Size()), "turn animation list without its end inside the object");
}

TEST(PlayerTurnTable, EntriesAndTheLookTuningOutsideTheObjectAreRefused) {
    SCTestData data(WithTurns());
    PlayerObjectData* record = data.Data();
    ASSERT_EQ(Checked(data, data.Size()), "");
    // The record exposes its slots as const; the cast lets the test damage one in place.
    auto* slots = const_cast<qel::Ref32<PlayerTurnAnimEntry>*>(record->turnAnimTable.Get());
    const qel::Ref32<PlayerTurnAnimEntry> saved = slots[1];
    slots[1] = qel::Ref32<PlayerTurnAnimEntry>::FromOffset(0x5B5B5B5Bu);
    EXPECT_EQ(Checked(data, data.Size()), "turn animation entry outside the object");
    // The good slot goes back first, otherwise the entry error could still be the one reported for
    // the look tuning below.
    slots[1] = saved;
    const qel::Ref32<PlayerLookTuning> look = record->lookTuning;
    ASSERT_FALSE(look.IsNull());
    record->lookTuning = qel::Ref32<PlayerLookTuning>::FromOffset(0x5B5B5B5Bu);
    EXPECT_EQ(Checked(data, data.Size()), "look tuning outside the object");
    record->lookTuning = look;
    // Accepting the restored record shows that the two refusals came from the swapped references
    // alone.
    EXPECT_EQ(Checked(data, data.Size()), "");
}

}  // namespace
