// The players' characters entering a level: placed at the main unit's player
// starts, answered by GAMELOOP_GetPlayerInstance while they live.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/frame/gameplay_frame.h"
#include "data/frame/player_intro.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/save/save_game.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "game/player/player_slots.h"
#include "instance/game_notifier.h"
#include "instance/instance_birth.h"
#include "instance/instance_kill.h"
#include "instance/instance_pool.h"
#include "net/network_manager.h"
#include "objects/object_data.h"

namespace {

constexpr int32_t kUnit = 7;
constexpr uint16_t kStartObject = 3;      // player class: marks a player start
constexpr uint16_t kCharacterObject = 4;  // another player-class character
constexpr uint16_t kCrateObject = 5;      // no class

// Takes raw memory from the engine's default allocator and assigns T{} to each element, without
// running constructors; Free runs no destructors either. That suits plain records only, and the
// caller has to free the block.
template <class T>
T* ArenaNew(size_t count = 1) {
    auto* p = static_cast<T*>(qel::GetDefaultAllocator()->Alloc(sizeof(T) * count, qel::kMemTagMisc));
    for (size_t i = 0; i < count; ++i) p[i] = T{};
    return p;
}

// One object as the tracker sees it: the entry refers to the definition, which refers to its
// block, data and model table. The entries live in g_objects, in the order start, character,
// crate, so tests can compare a character's object with an entry's address.
struct TestObject {
    ObjectTrackerEntry entry;
    ObjectDefinition* def = nullptr;
    ObjectDefinitionBlock* block = nullptr;
    ObjectData* data = nullptr;
    qel::Ref32<ObjectModelHeader>* models = nullptr;
};
TestObject g_objects[3];
// Installed as a plain function without context, which is why the objects are global; an unknown
// id gives nullptr.
ObjectTrackerEntry* LookUp(int32_t id) {
    for (TestObject& o : g_objects) {
        if (o.entry.objectId == id) return &o.entry;
    }
    return nullptr;
}

class PlayerIntro : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        INSTANCE_ClearBirthWatchers();
        CreateSaveBuffers();
        const uint16_t ids[3] = {kStartObject, kCharacterObject, kCrateObject};
        for (int i = 0; i < 3; ++i) {
            TestObject& o = g_objects[i];
            o.def = ArenaNew<ObjectDefinition>();
            o.block = ArenaNew<ObjectDefinitionBlock>();
            o.data = ArenaNew<ObjectData>();
            o.models = ArenaNew<qel::Ref32<ObjectModelHeader>>(1);
            o.block->scale[0] = o.block->scale[1] = o.block->scale[2] = 1.0f;
            o.block->flags = ids[i] == kCrateObject ? 0 : kObjectClassPlayer;
            o.def->block = qel::Ref32<ObjectDefinitionBlock>(o.block);
            // The family data field is typed for a general header, so the object data goes in by
            // an unchecked cast.
            o.def->familyData = qel::Ref32<ObjectFamilyHeader>(reinterpret_cast<ObjectFamilyHeader*>(o.data));
            o.def->models = qel::Ref32<qel::Ref32<ObjectModelHeader>>(o.models);
            o.def->modelCount = 1;
            o.entry = ObjectTrackerEntry{};
            o.entry.objectId = static_cast<int16_t>(ids[i]);
            o.entry.objectData = o.def;
            o.entry.state = kObjectStateLoaded;
        }
        INSTANCE_SetObjectLookup(&LookUp);
        PlayerManager::Create();
        PLAYER_GetSlotTable().Reset();
    }
    // Slot 0 is cleared first because it still points to the level record freed at the end. A test
    // that frees the unit's memory itself must set both pointers to null, or it would be freed
    // twice here.
    void TearDown() override {
        *STREAM_GetUnitSlot(0) = StreamUnit{};
        PlayerManager::Destroy();
        DestroyNetworkManager();
        INSTANCE_SetObjectLookup(nullptr);
        DestroySaveBuffers();
        INSTANCE_InitPool();
        PLAYER_GetSlotTable().Reset();
        for (TestObject& o : g_objects) {
            for (void* p : {static_cast<void*>(o.def), static_cast<void*>(o.block), static_cast<void*>(o.data),
                            static_cast<void*>(o.models)})
                qel::GetDefaultAllocator()->Free(p);
        }
        if (intros != nullptr) qel::GetDefaultAllocator()->Free(intros);
        if (level != nullptr) qel::GetDefaultAllocator()->Free(level);
    }

    // A loaded unit whose intros place these objects, intro i with unique id
    // 10 + i at x = 100 * (i + 1).
    StreamUnit* Unit(std::initializer_list<uint16_t> objects) {
        // Every call takes new memory and overwrites intros and level, so a test that calls this
        // in a loop has to free the previous pair first.
        const size_t n = objects.size();
        intros = ArenaNew<LevelIntro>(n);
        size_t i = 0;
        for (uint16_t object : objects) {
            intros[i].objectId = object;
            intros[i].uniqueId = static_cast<int32_t>(10 + i);
            intros[i].position[0] = 100.0f * static_cast<float>(i + 1);
            intros[i].position[3] = 1.0f;
            intros[i].rotation[2] = 0.5f;
            intros[i].initialAnim = 0xFFFF;
            ++i;
        }
        level = ArenaNew<LevelRecord>();
        level->unitId = kUnit;
        level->intros.count = static_cast<uint32_t>(n);
        level->intros.first = qel::Ref32<LevelIntro>(intros);
        StreamUnit* slot = STREAM_GetUnitSlot(0);
        *slot = StreamUnit{};
        slot->unitId = kUnit;
        slot->loadState = kStreamUnitLoaded;
        slot->level = level;
        return slot;
    }

    LevelIntro* intros = nullptr;
    LevelRecord* level = nullptr;
};

TEST_F(PlayerIntro, TheOnlyPlayerComesInAtTheFirstStartAndStaysOne) {
    // The first start is intro 1, behind the crate: that gives x = 100 * 2 = 200 and unique id 10
    // + 1 = 11.
    StreamUnit* unit = Unit({kCrateObject, kStartObject, kStartObject});
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(0), nullptr);
    _IntroducePlayers(unit);
    EXPECT_EQ(PlayerManager::GetSessionPlayerCount(), kOfflinePlayerCount);
    Instance* player = GAMELOOP_GetPlayerInstance(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->object, &g_objects[0].entry);   // the level's default: the start's own object
    EXPECT_EQ(player->position.x, 200.0f);
    EXPECT_EQ(player->rotation.z, 0.5f);
    EXPECT_EQ(player->introUniqueID, 11u);
    EXPECT_EQ(player->unitId, kUnit);
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(1), nullptr);
    // Both starts are used; the crate is left to the unit's own introduction.
    EXPECT_NE(intros[1].state & kIntroStateHandled, 0);
    EXPECT_NE(intros[2].state & kIntroStateHandled, 0);
    EXPECT_EQ(intros[0].state & kIntroStateHandled, 0);

    // Again (a death reset, say) while the character lives: still one.
    const int32_t live = INSTANCE_GetLiveCount();
    _IntroducePlayers(unit);
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(0), player);
    // A second character that no slot refers to would escape the pointer check above, but not the
    // count.
    EXPECT_EQ(INSTANCE_GetLiveCount(), live);
}

TEST_F(PlayerIntro, InASessionTheSecondPlayerTakesTheNextStartOrAFreshOneAtTheFirst) {
    CreateNetworkManager()->SetSession(true, true, 1);
    struct Case {
        std::initializer_list<uint16_t> objects;
        float secondX;
        bool secondFromIntro;
    };
    // In the first case the starts are intros 0 and 2, so the second player stands at x = 300 with
    // unique id 12. In the second case intro 1 is the only start: both stand at x = 200, and the
    // second one gets a unique id of its own.
    const Case cases[] = {
        {{kStartObject, kCrateObject, kStartObject}, 300.0f, true},
        {{kCrateObject, kStartObject}, 200.0f, false},
    };
    for (const Case& c : cases) {
        StreamUnit* unit = Unit(c.objects);
        _IntroducePlayers(unit);
        Instance* first = GAMELOOP_GetPlayerInstance(0);
        Instance* second = GAMELOOP_GetPlayerInstance(1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(second->position.x, c.secondX);
        EXPECT_NE(second->introUniqueID, first->introUniqueID);
        if (c.secondFromIntro) {
            EXPECT_EQ(second->introUniqueID, 12u);
        }
        // The next level: the old characters go with their unit.
        INSTANCE_RemoveUnitInstances(kUnit, false);
        EXPECT_EQ(GAMELOOP_GetPlayerInstance(0), nullptr);
        EXPECT_EQ(GAMELOOP_GetPlayerInstance(1), nullptr);
        // The manager's own pointer has to be null as well, so the next pass brings in new
        // characters instead of finding the old ones alive.
        EXPECT_EQ(PlayerManager::GetPlayer(0)->instance, nullptr);
        // Freed and set to null by hand, since the next Unit call overwrites the pointers and
        // TearDown frees whatever they still hold.
        qel::GetDefaultAllocator()->Free(intros);
        qel::GetDefaultAllocator()->Free(level);
        intros = nullptr;
        level = nullptr;
    }
}

TEST_F(PlayerIntro, ASlotsOwnCharacterReplacesTheDefault) {
    // Chosen before the players are introduced. It changes which object is created, not where: the
    // position still comes from the start.
    PLAYER_GetSlotTable().Get(0)->character = kCharacterObject;
    _IntroducePlayers(Unit({kStartObject}));
    Instance* player = GAMELOOP_GetPlayerInstance(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->object, &g_objects[1].entry);
    EXPECT_EQ(player->position.x, 100.0f);
}

TEST_F(PlayerIntro, AUnitWithoutAPlayerStartPlacesNoOne) {
    StreamUnit* unit = Unit({kCrateObject});
    _IntroducePlayers(unit);
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(0), nullptr);
    EXPECT_EQ(intros[0].state & kIntroStateHandled, 0);
    _IntroducePlayers(nullptr);   // nothing at all
    // A default unit, with none of the fields that Unit fills in, is accepted as quietly as no
    // unit.
    StreamUnit empty;
    _IntroducePlayers(&empty);
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(0), nullptr);
}

}  // namespace

namespace {

// After a unit switch each character leaves the terrain it stood on.
TEST_F(PlayerIntro, TheUnitSwitchStepTakesTheCharacterOffItsTerrain) {
    _IntroducePlayers(Unit({kStartObject}));
    Instance* player = GAMELOOP_GetPlayerInstance(0);
    ASSERT_NE(player, nullptr);
    // The address serves just as a non-null mark; the step clears the two pointers and keeps the
    // unit id.
    int group = 0;
    player->standOnGroup = &group;
    player->standOnOwner = &group;
    GetGameplayFrameServices().Run(FrameStep::SetPlayerStreamUnit, 0, gGT);
    EXPECT_EQ(player->standOnGroup, nullptr);
    EXPECT_EQ(player->standOnOwner, nullptr);
    EXPECT_EQ(player->unitId, kUnit);
    GetGameplayFrameServices().Run(FrameStep::SetPlayerStreamUnit, 1, gGT);   // no second player: nothing
}

}  // namespace

namespace {

std::vector<std::string> g_log;
// A sink without context, hence the global log; the text is copied so that it can be searched
// after the run.
void Capture(const qel::DebugChannel*, const char* text) { g_log.emplace_back(text); }

// At level start the host of a session sends the scripts' random seed (here
// there is no generator yet, which it reports); a client and a game outside a
// session send nothing.
TEST_F(PlayerIntro, TheHostOfASessionSendsTheScriptsRandomSeedAtLevelStart) {
    // The sink and threshold are process-wide: both are saved here and put back at the end, so
    // later tests log as before.
    const qel::DebugSink oldSink = qel::SetDebugSink(&Capture);
    const int32_t oldThreshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(2);
    struct Case {
        bool online;
        bool host;
        bool attempted;
    };
    // The third case sets the host flag without a session, which shows that being host alone is
    // not enough.
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        g_log.clear();
        CreateNetworkManager()->SetSession(c.online, c.host, c.online ? 1 : 0);
        _IntroducePlayers(Unit({kStartObject}));
        // The error line is the sign of an attempt: with no generator nothing is sent even by the
        // host, so the packet list is empty in all three cases and cannot tell them apart.
        bool reported = false;
        for (const std::string& line : g_log)
            reported |= line.find("_IntroducePlayers - Host unable to send script's random seed") != std::string::npos;
        EXPECT_EQ(reported, c.attempted) << c.online << c.host;
        EXPECT_TRUE(GetNetworkManager()->TakeSentPackets().empty());
        // Characters go before the network manager and the level memory do, so the next pass
        // starts with no player alive and a new session.
        INSTANCE_RemoveUnitInstances(kUnit, false);
        DestroyNetworkManager();
        qel::GetDefaultAllocator()->Free(intros);
        qel::GetDefaultAllocator()->Free(level);
        intros = nullptr;
        level = nullptr;
    }
    qel::SetDebugSink(oldSink);
    qel::SetDebugLogThreshold(oldThreshold);
}

}  // namespace
