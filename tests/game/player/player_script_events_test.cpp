// The player code's dispatch notifications: a finished dispatch takes its
// argument block off the list of dispatches under way, and only its own.
#include <gtest/gtest.h>

#include "game/player/player_script_events.h"

namespace {

TEST(PlayerScriptEvents, AFinishedDispatchLeavesTheListOfDispatchesUnderWay) {
    std::vector<const qel::DispatchArguments*>& list = qel::DispatchesInProgress();
    list.clear();
    const qel::DispatchArguments first{1, 0}, second{2, 0}, third{3, 0}, unlisted{4, 0};
    list = {&first, &second, &third};
    qel::DispatcherList_Notify({}, 0, second);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], &first);
    EXPECT_EQ(list[1], &third) << "later entries move down";
    qel::VQDispatcherManager_NotifyAttach(nullptr, unlisted, true);
    EXPECT_EQ(list.size(), 2u) << "a block that is not listed changes nothing";
    qel::VQDispatcherManager_NotifyAttach(nullptr, first, false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], &third);
    list.clear();
}

}  // namespace
