// The movie value's natives over the unlockables table and the one-name
// queue the main menu plays from.
#include "frame/unlockable_movies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "core/tracker/game_flow_state.h"
#include "data/save/profile_record.h"
#include "data/save/reward_system.h"
#include "data/save/unlockable_values.h"
#include "datagen/unlockables_writer.h"
#include "script/native_args.h"
#include "script/native_script_type.h"
#include "script/script_data.h"
#include "ui/flow/menu_state_manager.h"

namespace {

using datagen::UnlockablesSpec;
using qel::UnlockValueKind;

// The record is one static buffer shared by the whole suite, so SetUp zeroes it again for each
// test. Otherwise a reward collected in one test would still be collected in the next.
std::vector<uint8_t> s_profile(kProfileRecordSize);
uint8_t* Profile() { return s_profile.data(); }

// The values index the movie value's native list, so their order has to match the order in which
// the natives are registered.
enum Slot : uint32_t { kUnlocked, kId, kPlay, kPlayByName, kText0, kText1, kText2 };

// The fixture builds a three-movie table in allocator memory and calls the natives through their
// registered entries, with arena references for the text argument and the result. Every block it
// takes is kept in m_blocks until TearDown.
class UnlockableMoviesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FRAME_RegisterUnlockableMovieNatives();
        RewardSystem_Reset();
        std::fill(s_profile.begin(), s_profile.end(), 0);
        RewardSystem_SetProgressSource(&Profile);
        MOVIE_ClearQueue();
        UnlockablesSpec spec;
        spec.rewardCategories = {3, 3};
        // Each movie is given as id, reward, path and texts. The tests address movies by position:
        // 0 has no reward (-1), 1 hangs on reward 1 and 2 on reward 0.
        spec.movies = {{7, -1, "movies\\intro.bik", {"Intro", "first", ""}},
                       {8, 1, "a\\b\\c.bik", {}},
                       {9, 0, "plain.bik", {}}};
        Load(spec);
    }
    void TearDown() override {
        MOVIE_ClearQueue();
        // The reward system is reset before the blocks are freed, because the table it was given
        // lies in one of them.
        RewardSystem_Reset();
        for (void* block : m_blocks) qel::GetDefaultAllocator()->Free(block);
        GAMEFLOW_SetRequest(0);
    }
    // Copies the laid-out bytes into an allocator block and turns the fixups into live references
    // before the table is built from them. The block is needed because references are 32-bit arena
    // offsets, which a vector's own storage could not supply.
    void Load(const UnlockablesSpec& spec) {
        datagen::SectionLayout layout = datagen::LayOutUnlockables(spec);
        const datagen::Bytes& bytes = layout.Data();
        m_size = static_cast<uint32_t>(bytes.size());
        m_table = static_cast<uint8_t*>(Block(m_size));
        std::memcpy(m_table, bytes.data(), m_size);
        // Both offsets count from the table start: a fixup with patch 8 and target 40 writes the
        // arena offset of m_table + 40 into the four bytes at m_table + 8.
        for (const auto& f : layout.Fixups()) {
            const uint32_t ref = qel::ArenaOffsetOf(m_table + f.targetOffset);
            std::memcpy(m_table + f.patchOffset, &ref, 4);
        }
        RewardSystem_SetTable(RewardSystem_BuildTable(m_table, m_size));
    }
    void* Block(size_t n) {
        void* b = qel::GetDefaultAllocator()->Alloc(n, qel::kMemTagMisc);
        m_blocks.push_back(b);
        return b;
    }
    // Native `slot` on a movie value of `index`; its result word.
    uint32_t Call(uint32_t slot, int32_t index, const char* name = nullptr) {
        const auto& natives = qel::UnlockValueNatives(UnlockValueKind::Movie);
        EXPECT_EQ(natives.size(), 7u);
        auto* self = static_cast<int32_t*>(Block(8));
        *self = index;
        // The result word starts at zero, so a native that writes nothing, or only its low byte,
        // still gives a defined value.
        auto* result = static_cast<uint32_t*>(Block(8));
        *result = 0;
        // Without a name the argument count passed below is 0, so the first argv word is not an
        // argument then.
        char* text = name != nullptr ? qel::ScriptStringCopy(name) : nullptr;
        const uint32_t argv[] = {qel::ArenaOffsetOf(text), 0};
        qel::GetNativeFunction(natives[slot].second)
            .immediate(reinterpret_cast<qel::ScriptObject*>(self), name != nullptr ? 1 : 0, argv,
                       qel::Ref32<void>(result));
        qel::ScriptStringFree(text);
        return *result;
    }
    // Only the low byte is tested, as a boolean result need not fill the whole word.
    bool Flag(uint32_t slot, int32_t index, const char* name = nullptr) { return (Call(slot, index, name) & 0xFF) != 0; }
    // The slot starts out holding "old", so a native that leaves it alone is told apart from one
    // that stores an empty string. A null reference comes back as "(null)" for the same reason.
    std::string Text(uint32_t slot, int32_t index) {
        auto* slotWord = static_cast<qel::Ref32<char>*>(Block(8));
        *slotWord = qel::ScriptStringCopy("old");
        auto* self = static_cast<int32_t*>(Block(8));
        *self = index;
        qel::GetNativeFunction(qel::UnlockValueNatives(UnlockValueKind::Movie)[slot].second)
            .immediate(reinterpret_cast<qel::ScriptObject*>(self), 0, nullptr, qel::Ref32<void>(slotWord));
        std::string text = slotWord->Get() != nullptr ? slotWord->Get() : "(null)";
        // Frees whatever string the slot holds after the call, which need not be the copy put
        // there before it.
        qel::ScriptStringFree(slotWord->Get());
        return text;
    }

    uint8_t* m_table = nullptr;
    uint32_t m_size = 0;
    std::vector<void*> m_blocks;
};

// With three movies, -1 and 3 are the nearest indices outside the table on either side.
TEST_F(UnlockableMoviesTest, IndicesOutsideTheTableAreNeitherUnlockedNorPlayedNorRead) {
    for (int32_t index : {-1, 3}) {
        EXPECT_FALSE(UnlockableMovies_IsValidIndex(index)) << index;
        EXPECT_EQ(UnlockableMovies_GetEntry(index), nullptr) << index;
        EXPECT_FALSE(Flag(kUnlocked, index)) << index;
        EXPECT_FALSE(Flag(kPlay, index)) << index;
        EXPECT_STREQ(MOVIE_QueuedName(), "") << "nothing queued for " << index;
        EXPECT_EQ(Call(kId, index), 0u) << index;
        EXPECT_EQ(Text(kText0, index), "") << index;
    }
}

TEST_F(UnlockableMoviesTest, ARewardOfMinusOneIsUnlockedAndOthersFollowTheirReward) {
    EXPECT_TRUE(Flag(kUnlocked, 0));
    EXPECT_FALSE(Flag(kUnlocked, 1));
    RewardSystem_CollectReward(1);
    EXPECT_TRUE(Flag(kUnlocked, 1));
    EXPECT_EQ(Call(kId, 0), 7u);
    EXPECT_EQ(Call(kId, 2), 9u);
    EXPECT_EQ(Text(kText0, 0), "Intro");
    EXPECT_EQ(Text(kText1, 0), "first");
    EXPECT_EQ(Text(kText2, 0), "") << "a null text replaces the old string with an empty one";
}

// Movie 1 plays here although its reward has not been collected: the play native checks the index
// and the path, not the unlock. The queue is cleared for each case because it refuses a second
// name while one is waiting.
TEST_F(UnlockableMoviesTest, PlayQueuesTheFileNameAfterTheLastBackslash) {
    struct Case {
        int32_t index;
        const char* queued;
    };
    for (const Case& c : {Case{1, "c.bik"}, Case{2, "plain.bik"}, Case{0, "intro.bik"}}) {
        MOVIE_ClearQueue();
        EXPECT_TRUE(Flag(kPlay, c.index)) << c.index;
        EXPECT_STREQ(MOVIE_QueuedName(), c.queued);
    }
}

// The limit is tested on both sides: 127 characters are taken whole, 128 are refused and leave the
// queue empty rather than holding a cut name.
TEST_F(UnlockableMoviesTest, TheQueueTakesNamesBelow128CharactersAndOneAtATime) {
    const std::string longest(127, 'm'), tooLong(128, 'm');
    EXPECT_FALSE(MOVIE_QueueByName(nullptr));
    EXPECT_FALSE(MOVIE_QueueByName(tooLong.c_str()));
    EXPECT_STREQ(MOVIE_QueuedName(), "");
    EXPECT_TRUE(Flag(kPlayByName, 0, longest.c_str()));
    EXPECT_EQ(MOVIE_QueuedName(), longest);
    // Two plays in one frame: the second is refused and the first plays.
    EXPECT_FALSE(Flag(kPlay, 1));
    EXPECT_EQ(MOVIE_QueuedName(), longest);
    MOVIE_PlayQueued();
    EXPECT_STREQ(MOVIE_QueuedName(), "") << "played once, then the queue is empty";
    EXPECT_TRUE(MOVIE_QueueByName("next.bik"));
}

TEST_F(UnlockableMoviesTest, FromTheMainMenuTheQueueAsksTheFlowToPlay) {
    CreateUiMenuStateManager();
    UiMenuStateManager* menus = GetUiMenuStateManager();
    menus->ReplaceState(2, std::make_unique<UiMenuStateBase>(2));
    menus->RequestState(2);
    ASSERT_EQ(menus->CurrentState(), 2);
    // Cleared after the menu state is entered, so the 5 read below can only come from queueing the
    // name.
    GAMEFLOW_SetRequest(0);
    EXPECT_TRUE(MOVIE_QueueByName("intro.bik"));
    EXPECT_EQ(GAMEFLOW_GetRequest(), 5);
    DestroyUiMenuStateManager();
}

TEST_F(UnlockableMoviesTest, APathOutsideTheTableReadsAsEmptyAndCannotBePlayed) {
    // Movie 1's path slot pointed past the item's end.
    auto* movie = const_cast<UnlockMovieRecord*>(UnlockableMovies_GetEntry(1));
    ASSERT_NE(movie, nullptr);
    // An arena offset 16 bytes past the table's last byte. It is a well-formed reference, so only
    // a check against the table's bounds can turn it into an empty text.
    const uint32_t outside = qel::ArenaOffsetOf(m_table) + m_size + 16;
    std::memcpy(&movie->path, &outside, 4);
    std::memcpy(&movie->texts[0], &outside, 4);
    EXPECT_STREQ(RewardSystem_Text(movie->path), "");
    EXPECT_FALSE(Flag(kPlay, 1));
    EXPECT_STREQ(MOVIE_QueuedName(), "");
    EXPECT_EQ(Text(kText0, 1), "");
}

}  // namespace
