// The players' characters entering a level: placed at the main unit's player
// starts, answered by GAMELOOP_GetPlayerInstance while they live.
#include <gtest/gtest.h>

#include <new>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"
#include "core/shell/shell_services.h"
#include "core/tracker/game_tracker.h"
#include "frame/gameplay_frame.h"
#include "frame/join_in_progress.h"
#include "frame/player_intro.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_setup.h"
#include "game/player/player_respawn.h"
#include "game/player/player_slots.h"
#include "instance/record/game_notifier.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "net/network_id_packets.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "data/objects/object_data.h"
#include "platform/os/clock.h"
#include "core/util/time_util.h"

namespace {

constexpr int32_t kUnit = 7;
constexpr uint16_t kStartObject = 3;      // player class: marks a player start
constexpr uint16_t kCharacterObject = 4;  // another player-class character
constexpr uint16_t kCrateObject = 5;      // no class

template <class T>
T* ArenaNew(size_t count = 1) {
    auto* p = static_cast<T*>(qel::GetDefaultAllocator()->Alloc(sizeof(T) * count, qel::kMemTagMisc));
    for (size_t i = 0; i < count; ++i) p[i] = T{};
    return p;
}

struct TestObject {
    ObjectTrackerEntry entry;
    ObjectDefinition* def = nullptr;
    ObjectDefinitionBlock* block = nullptr;
    ObjectData* data = nullptr;
    qel::Ref32<ObjectModelHeader>* models = nullptr;
};
TestObject g_objects[3];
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
            // Room for a whole player data block: the characters' set-up
            // reads it (zero: no health, no hit volumes, no agents).
            void* room = qel::GetDefaultAllocator()->Alloc(sizeof(PlayerObjectData), qel::kMemTagMisc);
            std::memset(room, 0, sizeof(PlayerObjectData));
            static_assert(sizeof(ObjectData) <= sizeof(PlayerObjectData));
            o.data = ::new (room) ObjectData{};
            o.models = ArenaNew<qel::Ref32<ObjectModelHeader>>(1);
            o.block->scale[0] = o.block->scale[1] = o.block->scale[2] = 1.0f;
            o.block->flags = ids[i] == kCrateObject ? 0 : kObjectClassPlayer;
            o.def->block = qel::Ref32<ObjectDefinitionBlock>(o.block);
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
        // The characters' set-up makes their players.
        m_savedSetUp = INSTANCE_GetObjectClass(kObjectClassPlayerRow)->setup;
        INSTANCE_GetObjectClass(kObjectClassPlayerRow)->setup = &PLAYER_SetUp;
    }
    void TearDown() override {
        *STREAM_GetUnitSlot(0) = StreamUnit{};
        INSTANCE_RemoveUnitInstances(kUnit, false);
        INSTANCE_GetObjectClass(kObjectClassPlayerRow)->setup = m_savedSetUp;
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
    InstanceSetupHandler m_savedSetUp = nullptr;
};

TEST_F(PlayerIntro, TheOnlyPlayerComesInAtTheFirstStartAndStaysOne) {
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
    EXPECT_EQ(player->streamUnitID, kUnit);
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(1), nullptr);
    // Both starts are used; the crate is left to the unit's own introduction.
    EXPECT_NE(intros[1].state & kIntroStateHandled, 0);
    EXPECT_NE(intros[2].state & kIntroStateHandled, 0);
    EXPECT_EQ(intros[0].state & kIntroStateHandled, 0);

    // Again (a death reset, say) while the character lives: still one.
    const int32_t live = INSTANCE_GetLiveCount();
    _IntroducePlayers(unit);
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(0), player);
    EXPECT_EQ(INSTANCE_GetLiveCount(), live);
}

TEST_F(PlayerIntro, InASessionTheSecondPlayerTakesTheNextStartOrAFreshOneAtTheFirst) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    struct Case {
        std::initializer_list<uint16_t> objects;
        float secondX;
        bool secondFromIntro;
    };
    const Case cases[] = {
        {{kStartObject, kCrateObject, kStartObject}, 300.0f, true},
        {{kCrateObject, kStartObject}, 200.0f, false},
    };
    for (const Case& c : cases) {
        StreamUnit* unit = Unit(c.objects);
        LevelLoadSyncPacket(1).Receive(nullptr);   // the partner is ready
        _IntroducePlayers(unit);
        network->ResetReadyStateAndRetryList();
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
        EXPECT_EQ(PlayerManager::GetPlayer(0), nullptr) << "the players go with their characters";
        qel::GetDefaultAllocator()->Free(intros);
        qel::GetDefaultAllocator()->Free(level);
        intros = nullptr;
        level = nullptr;
    }
}

TEST_F(PlayerIntro, ASlotsOwnCharacterReplacesTheDefault) {
    PLAYER_GetSlotTable().Get(0)->character = kCharacterObject;
    _IntroducePlayers(Unit({kStartObject}));
    Instance* player = GAMELOOP_GetPlayerInstance(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->object, &g_objects[1].entry);
    EXPECT_EQ(player->position.x, 100.0f);
}

// After a death or a restore the characters come back at the checkpoint the
// respawn record (else the level state's continue point) names in this unit,
// when it is one of the unit's "checkpoint" or "invis_checkpoint" intros;
// anything else leaves them at the player start. In a session the second
// player stands beside the first.
TEST_F(PlayerIntro, PlayersComeBackAtTheCheckpointTheirRecordNamesInThisUnit) {
    std::string error;
    const char list[] = "3\n3,hero\n4,invis_checkpoint\n5,checkpoint\n";
    ASSERT_TRUE(qel::ParseObjectListText(list, sizeof list - 1, &OBJLIST_GetTable(), &error)) << error;
    struct Case {
        const char* name;
        const char* respawnUnit;
        uint32_t respawnId;
        const char* continueUnit;
        uint32_t continueId;
        bool session;
        float x0, x1;
    };
    // Intros: 10 the player start (x 100), 11 a "checkpoint" (x 200, y 50,
    // facing along x), 12 an "invis_checkpoint" (x 300).
    const Case cases[] = {
        {"respawn record", "obn_cave", 11, "", 0, false, 200.0f, 0.0f},
        {"continue point", "", 0, "obn_cave", 11, false, 200.0f, 0.0f},
        {"invisible, unit name in another case", "OBN_CAVE", 12, "", 0, false, 300.0f, 0.0f},
        {"record of another unit", "obn_hall", 11, "obn_hall", 11, false, 100.0f, 0.0f},
        {"not a checkpoint", "obn_cave", 10, "", 0, false, 100.0f, 0.0f},
        {"unknown id", "obn_cave", 77, "", 0, false, 100.0f, 0.0f},
        {"two players", "obn_cave", 11, "", 0, true, 200.0f, 300.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkManagerPC* network = nullptr;
        if (c.session) {
            network = CreateNetworkManager();
            network->SetSession(true, true, 1);
            LevelLoadSyncPacket(1).Receive(nullptr);
        }
        StreamUnit* unit = Unit({kStartObject, kCrateObject, kCharacterObject});
        std::snprintf(unit->name, sizeof unit->name, "%s", "obn_cave");
        intros[1].rotation[2] = 0.0f;
        intros[1].position[1] = 50.0f;
        PlayerRespawnRecord* respawn = PLAYER_GetRespawnRecord(0);
        std::snprintf(respawn->unitName, sizeof respawn->unitName, "%s", c.respawnUnit);
        respawn->checkpointId = c.respawnId;
        uint8_t* live = SAVE_GetFirstLiveProfile();
        std::memset(live + profile::kContinueUnitName.offset, 0, profile::kContinueUnitName.size);
        std::memcpy(live + profile::kContinueUnitName.offset, c.continueUnit, std::strlen(c.continueUnit));
        ProfileStoreU32(live, profile::kContinueCheckpointId, c.continueId);

        _IntroducePlayers(unit);
        Instance* first = GAMELOOP_GetPlayerInstance(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->position.x, c.x0);
        EXPECT_EQ(first->position.y, c.x0 == 200.0f ? 50.0f : 0.0f);
        EXPECT_EQ(first->rotation.z, c.x0 == 200.0f ? 0.0f : 0.5f);
        if (c.session) {
            Instance* second = GAMELOOP_GetPlayerInstance(1);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->position.x, c.x1);
            EXPECT_EQ(second->position.y, 50.0f);
        }
        INSTANCE_RemoveUnitInstances(kUnit, false);
        if (network != nullptr) DestroyNetworkManager();
        PlayerManager::Get()->SetLocalPlayerCount(kOfflinePlayerCount);
        qel::GetDefaultAllocator()->Free(intros);
        qel::GetDefaultAllocator()->Free(level);
        intros = nullptr;
        level = nullptr;
    }
    PLAYER_ResetRespawnRecords();
    OBJLIST_Clear();
}

TEST_F(PlayerIntro, AUnitWithoutAPlayerStartPlacesNoOne) {
    StreamUnit* unit = Unit({kCrateObject});
    _IntroducePlayers(unit);
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(0), nullptr);
    EXPECT_EQ(intros[0].state & kIntroStateHandled, 0);
    _IntroducePlayers(nullptr);   // nothing at all
    StreamUnit empty;
    _IntroducePlayers(&empty);
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(0), nullptr);
}

// A unit without a start whose intros name an object that could not be read
// has lost its start with it: no run without a player, the level's fatal
// path names the file. A unit whose objects all loaded but holds no start
// still only places no one (above).
TEST_F(PlayerIntro, AStartObjectThatCouldNotBeReadEndsTheGameNamingItsFile) {
    constexpr uint16_t kUnreadable = 9;
    std::string error;
    const char list[] = "2\n5,crate\n9,hero\n";
    ASSERT_TRUE(qel::ParseObjectListText(list, sizeof list - 1, &OBJLIST_GetTable(), &error)) << error;
    StreamUnit* unit = Unit({kCrateObject, kUnreadable});
    std::snprintf(unit->name, sizeof unit->name, "%s", "start_unit");
    EXPECT_EXIT(_IntroducePlayers(unit), ::testing::ExitedWithCode(kFatalExitCodeMainThread),
                "Can't load level start_unit: .*hero.res is missing or damaged");
    OBJLIST_Clear();
}

}  // namespace

namespace {

// After a unit switch each character leaves the terrain it stood on.
TEST_F(PlayerIntro, TheUnitSwitchStepTakesTheCharacterOffItsTerrain) {
    _IntroducePlayers(Unit({kStartObject}));
    Instance* player = GAMELOOP_GetPlayerInstance(0);
    ASSERT_NE(player, nullptr);
    int group = 0;
    player->standOnGroup = &group;
    player->standOnOwner = &group;
    GetGameplayFrameServices().Run(FrameStep::SetPlayerStreamUnit, 0, gGT);
    EXPECT_EQ(player->standOnGroup, nullptr);
    EXPECT_EQ(player->standOnOwner, nullptr);
    EXPECT_EQ(player->streamUnitID, kUnit);
    GetGameplayFrameServices().Run(FrameStep::SetPlayerStreamUnit, 1, gGT);   // no second player: nothing
}

}  // namespace

namespace {

std::vector<std::string> g_log;
void Capture(const qel::DebugChannel*, const char* text) { g_log.emplace_back(text); }

// At level start the host of a session sends the scripts' random seed (here
// there is no generator yet, which it reports); a client and a game outside a
// session send nothing.
TEST_F(PlayerIntro, TheHostOfASessionSendsTheScriptsRandomSeedAtLevelStart) {
    const qel::DebugSink oldSink = qel::SetDebugSink(&Capture);
    const int32_t oldThreshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(2);
    struct Case {
        bool online;
        bool host;
        bool attempted;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        g_log.clear();
        CreateNetworkManager()->SetSession(c.online, c.host, c.online ? 1 : 0);
        LevelLoadSyncPacket(1).Receive(nullptr);   // the partner is ready
        _IntroducePlayers(Unit({kStartObject}));
        bool reported = false;
        for (const std::string& line : g_log)
            reported |= line.find("_IntroducePlayers - Host unable to send script's random seed") != std::string::npos;
        EXPECT_EQ(reported, c.attempted) << c.online << c.host;
        for (const std::unique_ptr<Packet>& p : GetNetworkManager()->TakeSentPackets())
            EXPECT_EQ(dynamic_cast<const RandomSeedPacket*>(p.get()), nullptr);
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

namespace {

// A waiting frame that plays the partner: after `readyAfter` frames its ready
// signal arrives; after `errorAfter` the error watch raises an error; after
// `quitAfter` the game is told to quit.
class PartnerShell : public IShellServices {
public:
    int32_t frames = 0;
    int32_t readyAfter = -1;
    int32_t errorAfter = -1;
    int32_t quitAfter = -1;
    bool sawWaitingFlag = false;
    bool running = true;
    void UpdateWhileWaiting(bool) override {
        ++frames;
        sawWaitingFlag |= NET_IsWaitingForPlayers();
        if (frames == readyAfter) LevelLoadSyncPacket(1).Receive(nullptr);
        if (frames == errorAfter) GetNetworkManager()->SetErrorState(1);
        if (frames == quitAfter) running = false;
    }
    bool ServiceFileSystem() override { return false; }
    bool FrameUpdate(float) override { return running; }
    bool IsRunning() override { return running; }
};

int32_t CountReadySignals(std::vector<std::unique_ptr<Packet>> sent) {
    int32_t n = 0;
    for (const std::unique_ptr<Packet>& p : sent) {
        if (const auto* sync = dynamic_cast<const LevelLoadSyncPacket*>(p.get())) {
            EXPECT_EQ(sync->Value(), 1);
            ++n;
        }
    }
    return n;
}

class PlayerIntroSession : public PlayerIntro {
protected:
    void SetUp() override {
        PlayerIntro::SetUp();
        qel::SetTestClockMicroseconds(0);
        SetShellServices(&shell);
        // As the game's start-up does: the host's transfer goes through it.
        NET_InstallJoinInProgressHandlers();
        ACHIEVEMENT_ResetCounts();
        NET_SetWaitingForPlayers(false);
    }
    void TearDown() override {
        INSTANCE_RemoveUnitInstances(kUnit, false);
        SetShellServices(nullptr);
        qel::ClearTestClock();
        ACHIEVEMENT_ResetCounts();
        PlayerIntro::TearDown();
    }
    NetworkManagerPC* Session(bool host) {
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(true, host, 1);
        return network;
    }
    PartnerShell shell;
};

// Both machines load the same level from the lobby: each counts itself, sends
// its ready signal once and waits for the partner's; then both characters come
// in and only this machine's own one is driven from here.
TEST_F(PlayerIntroSession, BothMachinesSignalReadyOnceWaitForThePartnerAndIntroduceBothPlayers) {
    struct Case {
        bool host;
        int32_t partnerReadyAfter;   // 0: the partner was ready before this machine
    };
    for (const Case c : {Case{true, 3}, Case{false, 3}, Case{true, 0}}) {
        SCOPED_TRACE(testing::Message() << "host " << c.host << " partner after " << c.partnerReadyAfter);
        shell = PartnerShell{};
        NetworkManagerPC* network = Session(c.host);
        if (c.partnerReadyAfter == 0) {
            LevelLoadSyncPacket(1).Receive(nullptr);
        } else {
            shell.readyAfter = c.partnerReadyAfter;
        }
        StreamUnit* unit = Unit({kStartObject, kStartObject});
        _IntroducePlayers(unit);

        EXPECT_EQ(CountReadySignals(network->TakeSentPackets()), 1);
        EXPECT_EQ(network->ReadyCount(), 2);
        EXPECT_TRUE(network->LevelStart());
        EXPECT_EQ(shell.frames, c.partnerReadyAfter);
        EXPECT_EQ(shell.sawWaitingFlag, c.partnerReadyAfter > 0);

        Instance* first = GAMELOOP_GetPlayerInstance(0);
        Instance* second = GAMELOOP_GetPlayerInstance(1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // The host drives slot 0, the joining machine slot 1.
        Instance* own = c.host ? first : second;
        Instance* partner = c.host ? second : first;
        // The joining machine's controller waits for the host's first id block.
        if (!c.host) {
            EXPECT_EQ(own->localController, nullptr);
            EXPECT_EQ(network->PendingControllerCount(), 1);
            NetworkIDAllocationPacket(41, 10040).Receive(nullptr);
        }
        ASSERT_NE(own->localController, nullptr);
        EXPECT_NE(own->localController->networkId, 0);
        EXPECT_EQ(network->GetInstanceByNetworkId(own->localController->networkId, 255), own);
        EXPECT_EQ(partner->localController, nullptr);
        EXPECT_EQ(PlayerManager::GetPlayer(c.host ? 1 : 0)->m_inputSlot, -1);
        EXPECT_EQ(PlayerManager::GetPlayer(c.host ? 0 : 1)->m_inputSlot, c.host ? 0 : 1);
        // Each can target the other, never itself.
        EXPECT_TRUE(PlayerManager::GetPlayer(0)->m_pointLists->Contains(second));
        EXPECT_TRUE(PlayerManager::GetPlayer(1)->m_pointLists->Contains(first));
        EXPECT_FALSE(PlayerManager::GetPlayer(0)->m_pointLists->Contains(first));
        EXPECT_EQ(ACHIEVEMENT_TimesGiven(2), 2);

        INSTANCE_RemoveUnitInstances(kUnit, false);
        ACHIEVEMENT_ResetCounts();
        DestroyNetworkManager();
        qel::GetDefaultAllocator()->Free(intros);
        qel::GetDefaultAllocator()->Free(level);
        intros = nullptr;
        level = nullptr;
    }
}

// The local character tells the partner its health when it comes in.
TEST_F(PlayerIntroSession, TheLocalCharacterSendsItsHealthWithItsNetworkId) {
    NetworkManagerPC* network = Session(true);
    LevelLoadSyncPacket(1).Receive(nullptr);
    // The character gets its health component as it is set up in the game;
    // here the notifier of its initialisation gives it one.
    struct GiveHealth : IGameNotifier {
        qel::HealthComponent health[2];
        int32_t given = 0;
        void OnInstanceInitialised(Instance* instance) override {
            if (given >= 2) return;
            qel::HealthComponent& h = health[given++];
            h.m_owner = instance;
            h.m_health = 75;
            instance->health = &h;
        }
    } notifier;
    IGameNotifier* old = GetGameNotifier();
    SetGameNotifier(&notifier);
    _IntroducePlayers(Unit({kStartObject, kStartObject}));
    SetGameNotifier(old);
    Instance* own = GAMELOOP_GetPlayerInstance(0);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->localController, nullptr);
    int32_t healthPackets = 0;
    for (const std::unique_ptr<Packet>& p : network->TakeSentPackets()) {
        const auto* set = dynamic_cast<const HealthSetPacket*>(p.get());
        if (set == nullptr) continue;
        ++healthPackets;
        EXPECT_EQ(set->NetworkId(), own->localController->networkId);
        EXPECT_EQ(set->SubPart(), 255);
        EXPECT_EQ(set->Health(), 75);
    }
    EXPECT_EQ(healthPackets, 1);
    for (int32_t i = 0; i < 2; ++i)
        if (Instance* p = GAMELOOP_GetPlayerInstance(i)) p->health = nullptr;
}

// The join-in-progress transfer carries the ready signal of the host that sends
// its save buffer and of the joining client; the joining client gets its
// characters from that buffer and introduces none itself.
TEST_F(PlayerIntroSession, TheJoinInProgressTransferCarriesTheSignalAndThePlayers) {
    struct Case {
        const char* what;
        bool host;
        bool loadingSave;
        bool joining;
        bool sendsSignal;
        bool sendsBuffer;
        bool introduces;
    };
    const Case cases[] = {
        {"host, partner joined a running game", true, false, true, false, true, true},
        {"host changed level in a session", true, true, false, false, true, true},
        {"client joining a running game", false, false, true, false, false, false},
        {"client with a host that changed level", false, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell = PartnerShell{};
        shell.readyAfter = 2;
        NetworkManagerPC* network = Session(c.host);
        network->SetLoadingSaveGame(c.loadingSave);
        network->SetJoiningInProgress(c.joining);
        _IntroducePlayers(Unit({kStartObject, kStartObject}));
        std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
        bool sentBuffer = false;
        for (const std::unique_ptr<Packet>& p : sent) sentBuffer |= dynamic_cast<BufferHeaderPacket*>(p.get()) != nullptr;
        EXPECT_EQ(sentBuffer, c.sendsBuffer);
        if (c.sendsBuffer) {
            EXPECT_FALSE(network->GetLoadingSaveGame());
        }
        EXPECT_EQ(CountReadySignals(std::move(sent)), c.sendsSignal ? 1 : 0);
        EXPECT_EQ(network->ReadyCount(), 2);
        EXPECT_EQ(GAMELOOP_GetPlayerInstance(0) != nullptr, c.introduces);
        EXPECT_EQ(intros[0].state & kIntroStateHandled, c.introduces ? kIntroStateHandled : 0);
        INSTANCE_RemoveUnitInstances(kUnit, false);
        DestroyNetworkManager();
        qel::GetDefaultAllocator()->Free(intros);
        qel::GetDefaultAllocator()->Free(level);
        intros = nullptr;
        level = nullptr;
    }
}

// The ready wait ends without players when the session fails or the game
// quits, and is skipped when the session shows a disconnection.
TEST_F(PlayerIntroSession, TheReadyWaitEndsOnAnErrorAQuitOrADisconnection) {
    struct Case {
        const char* what;
        int32_t errorAfter;
        int32_t quitAfter;
        int32_t statusCode;
        int32_t frames;
        bool introduces;
    };
    const Case cases[] = {
        {"the partner is lost", 4, -1, 0, 4, false},
        {"the game quits", -1, 2, 0, 2, false},
        {"the session is disconnected", -1, -1, 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell = PartnerShell{};
        shell.errorAfter = c.errorAfter;
        shell.quitAfter = c.quitAfter;
        NetworkManagerPC* network = Session(true);
        network->SetOnlineStatusCode(c.statusCode);
        _IntroducePlayers(Unit({kStartObject, kStartObject}));
        EXPECT_EQ(shell.frames, c.frames);
        EXPECT_EQ(network->ReadyCount(), 1);
        EXPECT_EQ(GAMELOOP_GetPlayerInstance(0) != nullptr, c.introduces);
        INSTANCE_RemoveUnitInstances(kUnit, false);
        DestroyNetworkManager();
        qel::GetDefaultAllocator()->Free(intros);
        qel::GetDefaultAllocator()->Free(level);
        intros = nullptr;
        level = nullptr;
    }
}

// Outside a session: no handshake, no controller, no achievement; the one
// player keeps its pad.
TEST_F(PlayerIntroSession, OfflineThereIsNoHandshakeAndNoController) {
    NetworkManagerPC* network = CreateNetworkManager();
    _IntroducePlayers(Unit({kStartObject}));
    Instance* player = GAMELOOP_GetPlayerInstance(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(shell.frames, 0);
    EXPECT_EQ(network->ReadyCount(), 0);
    EXPECT_EQ(player->localController, nullptr);
    EXPECT_EQ(PlayerManager::GetPlayer(0)->m_inputSlot, 0);
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(2), 0);
}

// A character that dies leaves the session's controller table.
TEST_F(PlayerIntroSession, ADyingCharacterLeavesTheControllerTable) {
    NetworkManagerPC* network = Session(true);
    LevelLoadSyncPacket(1).Receive(nullptr);
    InstanceServiceHooks hooks;
    hooks.dropControllers = [](Instance* instance, bool broadcast) {
        GetNetworkManager()->RemoveInstance(instance, broadcast);
    };
    INSTANCE_SetServiceHooks(hooks);
    _IntroducePlayers(Unit({kStartObject, kStartObject}));
    EXPECT_EQ((network->LocalControllerCount() + network->RemoteControllerCount()), 1);
    INSTANCE_RemoveUnitInstances(kUnit, false);
    EXPECT_EQ((network->LocalControllerCount() + network->RemoteControllerCount()), 0);
    INSTANCE_ClearServiceHooks();
}

// A partner who joins the host's running game takes the host's buffer, loads
// the level again from it behind three seconds of loading frames and brings
// both players in there; _IntroducePlayers leaves them to that reload.
TEST_F(PlayerIntroSession, TheJoiningMachineReloadsTheLevelFromTheHostsBufferWithBothPlayers) {
    NET_InstallJoinInProgressHandlers();
    NET_ResetJoinInProgress();
    constexpr const char* kLevel = "reload_level";
    StreamUnit* unit = Unit({kStartObject, kStartObject});
    std::snprintf(unit->name, sizeof unit->name, "%s", kLevel);
    std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", kLevel);
    uint8_t* committed = SAVE_GetCommittedBuffer();
    std::snprintf(reinterpret_cast<char*>(committed + kSaveProgressOffset + profile::kContinueUnitName.offset),
                  profile::kContinueUnitName.size, "%s", kLevel);

    NetworkManagerPC* network = Session(true);
    network->SetLoadingSaveGame(true);
    NetworkManager_SendJoinInProgressPackets(network);
    std::vector<std::unique_ptr<Packet>> transfer = network->TakeSentPackets();
    network->SetSession(true, false, 1);
    network->SetLevelStart(true);
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(0), nullptr);

    const uint64_t start = qel::GetTimeMilliseconds();
    for (const std::unique_ptr<Packet>& packet : transfer) packet->Receive(nullptr);
    EXPECT_GE(qel::GetTimeMilliseconds() - start, 3000u);
    EXPECT_EQ(network->ErrorState(), 0);
    Instance* first = GAMELOOP_GetPlayerInstance(0);
    Instance* second = GAMELOOP_GetPlayerInstance(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    NetworkIDAllocationPacket(41, 10040).Receive(nullptr);   // the host's first id block
    EXPECT_EQ(second->localController != nullptr, true) << "the joining machine drives the second slot";
    EXPECT_FALSE(network->LoadingFromBuffer());
    EXPECT_EQ(SAVE_GetCurrentBuffer(), SAVE_GetWorkingBuffer());
    EXPECT_EQ(CountReadySignals(network->TakeSentPackets()), 1);

    // The level start's own introduction then leaves the players as they are.
    network->SetJoiningInProgress(true);
    shell.readyAfter = shell.frames + 1;   // the host's ready signal
    _IntroducePlayers(unit);
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(0), first);
    EXPECT_EQ(GAMELOOP_GetPlayerInstance(1), second);

    BufferHeaderPacket::s_receiveHandler = nullptr;
    CurrentBufferPacket::s_receiveHandler = nullptr;
    NET_ResetJoinInProgress();
}

}  // namespace
