/*
 * Exercises the spawner state of a generator instance against hand-built definition and unit data
 * held in memory. The fixture installs the object, unit-data and random hooks, births a generator,
 * hangs the unit's overrides on it and creates its state; the tests then drive that state by
 * direct calls, posted messages or network packets and read back its counters, flags and live
 * list. The hooks hold no captures, so what they return sits in file-level variables that must be
 * set before a state is created. Tear-down destroys the states and instances first, and the blocks
 * they point into are freed later with the fixture.
 */
#include "objects/small/spawner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "data/save/save_buffer.h"
#include "game/combat/damage.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "objects/family/object_family.h"
#include "../instance/instance_test_support.h"
#include "net/creation_packets.h"
#include "net/network_manager.h"

namespace {

using instance_test::ArenaZeroed;
using instance_test::TestObject;

// The generator object: a definition whose allowed-spawn list lies in its
// own data.
struct GeneratorObject {
    ObjectTrackerEntry entry;
    void* block = nullptr;
    explicit GeneratorObject(const std::vector<uint16_t>& allowed) {
        const size_t head = sizeof(ObjectDefinition) + sizeof(ObjectDefinitionBlock);
        // The id list gets one more 16-bit slot than there are ids. For {5, 6, 7} that is 8 bytes,
        // of which the copy below writes 6, so the last slot keeps what ArenaZeroed put there.
        const size_t bytes = head + (allowed.size() + 1) * 2;
        // This struct owns the block and frees it in its destructor. A copy would hold the same
        // pointer and free it again, which is why the fixture keeps these objects behind
        // unique_ptr.
        block = ArenaZeroed(bytes);
        auto* def = static_cast<ObjectDefinition*>(block);
        auto* definitionBlock = reinterpret_cast<ObjectDefinitionBlock*>(def + 1);
        definitionBlock->scale[0] = definitionBlock->scale[1] = definitionBlock->scale[2] = 1.0f;
        def->block = qel::Ref32<ObjectDefinitionBlock>(definitionBlock);
        auto* ids = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(block) + head);
        std::memcpy(ids, allowed.data(), allowed.size() * 2);
        def->spawnIds = qel::Ref32<uint16_t>(ids);
        entry.objectData = def;
        // The size spans the definition, its block and the id list, because all three are one
        // allocation.
        entry.dataSize = static_cast<uint32_t>(bytes);
        entry.state = kObjectStateLoaded;
        entry.name = "generator";
    }
    ~GeneratorObject() { qel::GetDefaultAllocator()->Free(block); }
};

// One row of the table to be built. The key may be left out and is then 0, so {5, 2} means object
// 5 with weight 2 and key 0.
struct EntrySpec {
    uint16_t objectId;
    uint8_t weight;
    uint8_t key = 0;
};

// The unit data of one generator: its overrides block with the settings, the
// entry table and its entries, all in one block the unit lookup names.
struct GeneratorUnit {
    void* block = nullptr;
    // Reported by the unit lookup together with the block, so it is the bound that references
    // inside the unit are measured against. It must match the allocation exactly for the
    // damaged-table cases to mean anything.
    uint32_t size = 0;
    IntroOverrides* overrides = nullptr;
    SpawnerSettings* settings = nullptr;
    SpawnerEntryTable* table = nullptr;

    explicit GeneratorUnit(const std::vector<EntrySpec>& entries) {
        // The first 4 bytes are the part of the overrides ahead of the payload and the second 4
        // are the table's count word; the rows follow directly after that count.
        size = static_cast<uint32_t>(4 + sizeof(SpawnerSettings) + 4 + entries.size() * sizeof(SpawnerEntry));
        block = ArenaZeroed(size);
        overrides = static_cast<IntroOverrides*>(block);
        settings = reinterpret_cast<SpawnerSettings*>(&overrides->payload);
        // The table starts right behind the settings, so the settings must keep their full size
        // here or the count would overwrite their last fields.
        table = reinterpret_cast<SpawnerEntryTable*>(reinterpret_cast<uint8_t*>(settings) + sizeof(SpawnerSettings));
        table->count = static_cast<uint32_t>(entries.size());
        // SpawnerEntries hands out read-only rows. The cast is legitimate because the memory
        // behind them was allocated writable a few lines above.
        auto* rows = const_cast<SpawnerEntry*>(SpawnerEntries(table));
        for (size_t i = 0; i < entries.size(); ++i) {
            rows[i].objectId = entries[i].objectId;
            rows[i].weight = entries[i].weight;
            rows[i].key = entries[i].key;
        }
        settings->entries = qel::Ref32<SpawnerEntryTable>(table);
        // Starting values only: a test that depends on a limit overwrites it through the settings
        // pointer, before the state is created where creation has to see it.
        settings->maxAlive = 10;
        settings->totalLimit = -1;
    }
    ~GeneratorUnit() { qel::GetDefaultAllocator()->Free(block); }
};

// The unit lookup ignores the id it is given and returns this unit, so only one generator's data
// can be current at a time. It is dereferenced without a check and must be set before anything
// asks for unit data.
GeneratorUnit* s_unit = nullptr;
// Maps object ids to the fixture's three test objects, with null for an id not listed. SetUp
// refills it for each test because the entries live inside the fixture and their addresses die
// with it.
std::map<int32_t, ObjectTrackerEntry*> s_objects;

class Spawner : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        INSTANCE_ClearServiceHooks();
        CreateSaveBuffers();
        s_objects = {{5, &a.entry}, {6, &b.entry}, {7, &c.entry}};
        INSTANCE_SetObjectLookup([](int32_t id) -> ObjectTrackerEntry* {
            auto it = s_objects.find(id);
            return it != s_objects.end() ? it->second : nullptr;
        });
        INSTANCE_SetUnitDataLookup([](int32_t) { return SectionSpan(s_unit->block, s_unit->size); });
        // A random source that returns 0 makes each pick repeatable, so tests can name the exact
        // entry they expect.
        SPAWNER_SetRandomHook(SpawnerRandomHook{[]() -> uint32_t { return 0; }});
    }
    void TearDown() override {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            // The successor is fetched first because the instance is gone after INSTANCE_Destroy
            // and can no longer lead to the next one.
            Instance* next = INSTANCE_NextActive(i);
            SPAWNER_DestroyState(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        DestroySaveBuffers();
        INSTANCE_SetObjectLookup(nullptr);
        INSTANCE_SetUnitDataLookup(nullptr);
        SPAWNER_SetRandomHook(SpawnerRandomHook{});
        INSTANCE_ClearServiceHooks();
        INSTANCE_InitPool();
        s_unit = nullptr;
    }
    // The unit and generator object live as long as the fixture, past the
    // tear-down that destroys the instances naming them.
    GeneratorUnit& Unit(const std::vector<EntrySpec>& entries) {
        // Growing the vector moves the unique_ptrs, not the units they own, so references handed
        // out earlier stay valid when a loop asks for another unit.
        units.push_back(std::make_unique<GeneratorUnit>(entries));
        return *units.back();
    }
    GeneratorObject& Object(const std::vector<uint16_t>& allowed) {
        objects.push_back(std::make_unique<GeneratorObject>(allowed));
        return *objects.back();
    }
    // Births a generator at (1, 2, 3) with unique id 900 and gives it a state; several tests
    // expect that place or id back. The lookup, overrides and unit id are all set before
    // SPAWNER_CreateState, because creation already checks the unit's data and can leave the
    // generator disabled.
    SpawnerState* Generator(GeneratorUnit& unit, GeneratorObject& object) {
        s_unit = &unit;
        generator = INSTANCE_BirthObject(1, qel::Vector3(1, 2, 3), qel::Vector3(), nullptr, &object.entry, 0, false, 0, 900);
        generator->overrides = unit.overrides;
        generator->birthUnitID = 1;
        return SPAWNER_CreateState(generator);
    }
    // Killing only flags an instance, which can still be read afterwards; the second call is what
    // removes it. That call takes no argument, so it is not limited to the instance passed here.
    static void KillAndDestroy(Instance* instance) {
        INSTANCE_Kill(instance);
        INSTANCE_DestroyKilled();
    }
    TestObject a, b, c;
    std::vector<std::unique_ptr<GeneratorUnit>> units;
    std::vector<std::unique_ptr<GeneratorObject>> objects;
    // Owned by the instance pool, not by the fixture. Each call to Generator overwrites it, so
    // tests that loop over cases destroy the old one before the next pass.
    Instance* generator = nullptr;
};

TEST_F(Spawner, TotalLimitThenKillsItselfOnceAllAreGone) {
    GeneratorUnit& unit = Unit({{5, 1}});
    unit.settings->maxAlive = 1;
    unit.settings->totalLimit = 3;
    GeneratorObject& object = Object({5});
    SpawnerState* state = Generator(unit, object);
    std::vector<Instance*> spawned;
    // Each round spawns one instance and kills it, so three rounds use up the total limit of 3
    // while the live count never passes 1.
    for (int round = 0; round < 3; ++round) {
        state->Update(0.1f);
        ASSERT_EQ(state->LiveCount(), 1) << round;
        spawned.push_back(state->live[0].Get());
        state->Update(0.1f);   // full: nothing more
        EXPECT_EQ(state->LiveCount(), 1);
        EXPECT_EQ(generator->flags & kInstanceFlagKilled, 0u);
        // The pointer dangles from here on. Only the newest element is ever used, and only before
        // this call.
        KillAndDestroy(spawned.back());
    }
    EXPECT_EQ(state->spawnedTotal, 3);
    EXPECT_EQ(state->spawnCount, 3);
    // Nothing is alive and the total has reached 3, so this update flags the generator itself as
    // killed. During the rounds it stayed unflagged even while full.
    state->Update(0.1f);
    EXPECT_NE(generator->flags & kInstanceFlagKilled, 0u);
}

TEST_F(Spawner, SequentialWeightsRepeatSkipZeroAndWrap) {
    // A weight is a repeat count in sequential mode: 2, 0, 1 gives object 5 twice, skips 6 and
    // gives 7 once, then starts again. Six spawns therefore cover two full cycles and prove the
    // wrap.
    GeneratorUnit& unit = Unit({{5, 2}, {6, 0}, {7, 1}});
    // Object 6 is allowed on purpose, so that its absence from the order can only come from its
    // zero weight.
    GeneratorObject& object = Object({5, 6, 7});
    SpawnerState* state = Generator(unit, object);
    std::vector<const ObjectTrackerEntry*> order;
    for (int i = 0; i < 6; ++i) {
        Instance* s = state->Spawn(1, -1);
        ASSERT_NE(s, nullptr);
        order.push_back(s->object);
    }
    EXPECT_EQ(order, (std::vector<const ObjectTrackerEntry*>{&a.entry, &a.entry, &c.entry, &a.entry, &a.entry, &c.entry}));
}

TEST_F(Spawner, WeightedChoiceTakesTheLastEntryWhenAllWeightsAreZero) {
    GeneratorUnit& unit = Unit({{5, 0}, {6, 0}});
    // Without this flag the entries are taken in sequence by repeat count, as in the test before.
    unit.settings->flags = kSpawnerByWeight;
    GeneratorObject& object = Object({5, 6});
    SpawnerState* state = Generator(unit, object);
    Instance* s = state->Spawn(1, -1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->object, &b.entry);
    // A key selects an entry and spawns nothing.
    EXPECT_EQ(state->Spawn(1, 9), nullptr);
}

TEST_F(Spawner, CanSpawnAnotherOnlyWhenEnabledWithLifetimeLeftAndRoom) {
    // Index 0 of the lifetime is what is left and index 1 what it started from. So {0, 5} is used
    // up and bars spawning, while {0, 0} means no lifetime was given and does not.
    struct Case {
        const char* label;
        void (*prepare)(SpawnerState&, GeneratorUnit&);
        bool may;
    } cases[] = {
        {"fresh", [](SpawnerState&, GeneratorUnit&) {}, true},
        {"disabled", [](SpawnerState& s, GeneratorUnit&) { s.Disable(); }, false},
        {"lifetime used up", [](SpawnerState& s, GeneratorUnit&) { s.lifetime[0] = 0.0f, s.lifetime[1] = 5.0f; }, false},
        {"lifetime left", [](SpawnerState& s, GeneratorUnit&) { s.lifetime[0] = 2.0f, s.lifetime[1] = 5.0f; }, true},
        {"no lifetime given", [](SpawnerState& s, GeneratorUnit&) { s.lifetime[0] = s.lifetime[1] = 0.0f; }, true},
        {"no room", [](SpawnerState&, GeneratorUnit& u) { u.settings->maxAlive = 0; }, false},
        {"no settings", [](SpawnerState& s, GeneratorUnit&) { s.settings = nullptr; }, false},
    };
    // The loop variable hides the fixture's test object of the same name, so the third object
    // can't be reached inside this body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GeneratorUnit& unit = Unit({{5, 1}});
        SpawnerState* state = Generator(unit, Object({5}));
        ASSERT_NE(state, nullptr);
        c.prepare(*state, unit);
        EXPECT_EQ(state->CanSpawnAnother(), c.may);
        // The state goes before its instance, the same order tear-down uses, and the next case
        // starts from a newly born generator.
        SPAWNER_DestroyState(generator);
        KillAndDestroy(generator);
    }
}

TEST_F(Spawner, NothingSpawns) {
    struct Case {
        const char* label;
        void (*prepare)(GeneratorUnit&, Instance* generator);
        std::vector<uint16_t> allowed;
    } cases[] = {
        {"object not allowed", [](GeneratorUnit&, Instance*) {}, {6}},
        {"co-op client",
         [](GeneratorUnit&, Instance*) {
             InstanceServiceHooks hooks;
             hooks.isOnline = [] { return true; };
             // Online but not host is what makes this a client; the generator then leaves spawning
             // to the other side.
             hooks.isHost = [] { return false; };
             INSTANCE_SetServiceHooks(hooks);
         },
         {5}},
        {"paused while flagged",
         [](GeneratorUnit& u, Instance* g) {
             // Two separate flags take part: the setting asks for the pause, and bit 0x80 on the
             // instance triggers it.
             u.settings->flags = kSpawnerPauseWhileFlagged;
             g->flags |= 0x80;
         },
         {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GeneratorUnit& unit = Unit({{5, 1}});
        GeneratorObject& object = Object(c.allowed);
        SpawnerState* state = Generator(unit, object);
        c.prepare(unit, generator);
        // Several updates rather than one, so that a spawn merely put off by a step would still
        // show up.
        for (int i = 0; i < 3; ++i) state->Update(0.1f);
        EXPECT_EQ(state->LiveCount(), 0);
        EXPECT_EQ(state->spawnCount, 0);
        // Hooks are global and outlast the case. Left in place, the client case would also block
        // the one after it and hide that case's own reason.
        INSTANCE_ClearServiceHooks();
        SPAWNER_DestroyState(generator);
        KillAndDestroy(generator);
    }
}

TEST_F(Spawner, BlockedSpotKeepsTheDelayExpired) {
    a.block->flags |= 0x4;   // a networked kind needs a clear spot
    GeneratorUnit& unit = Unit({{5, 1}});
    // Equal bounds leave no spread, so the delay after a successful spawn is exactly 5 and can be
    // compared directly.
    unit.settings->delayMin = unit.settings->delayMax = 5.0f;
    GeneratorObject& object = Object({5});
    SpawnerState* state = Generator(unit, object);
    // Born at the generator's own position, which is where the spawn would appear.
    Instance* blocker = INSTANCE_BirthObject(1, qel::Vector3(1, 2, 3), qel::Vector3(), nullptr, &a.entry, 0, false, 0, 901);
    state->Update(0.1f);
    EXPECT_EQ(state->LiveCount(), 0);
    // A failed attempt must not start the 5-second wait. With the delay still expired, the next
    // update tries again at once, as shown after the blocker is removed.
    EXPECT_LE(state->delay, 0.0f);
    KillAndDestroy(blocker);
    state->Update(0.1f);
    EXPECT_EQ(state->LiveCount(), 1);
    EXPECT_EQ(state->delay, 5.0f);
}

// On the host a replicated spawn gets its local controller (the spawn kind
// for definition bit 2) with the creation data the partner needs to make the
// same spawn: the generator's intro, object and controller, the entry, the
// place and the new unique id; the controller goes with the spawn.
TEST_F(Spawner, HostSpawnOfAReplicatedKindTakesASpawnController) {
    a.block->flags |= 0x4;
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    InstanceServiceHooks hooks;
    hooks.isOnline = [] { return true; };
    hooks.isHost = [] { return true; };
    hooks.isNetworkedKind = [](const Instance* i) {
        const auto* def = i->object != nullptr ? static_cast<const ObjectDefinition*>(i->object->objectData) : nullptr;
        return def != nullptr && def->block.Get() != nullptr && (def->block.Get()->flags & 0x4) != 0;
    };
    hooks.dropControllers = [](Instance* i, bool broadcast) {
        // The manager is looked up at call time and may be null: this hook stays installed until
        // tear-down, which destroys the generator after the test has already destroyed the
        // manager.
        if (NetworkManagerPC* manager = GetNetworkManager()) manager->RemoveInstance(i, broadcast);
    };
    INSTANCE_SetServiceHooks(hooks);
    GeneratorUnit& unit = Unit({{6, 1}, {5, 1}});
    GeneratorObject& object = Object({5, 6});
    SpawnerState* state = Generator(unit, object);
    // This controller lives on the stack, so the generator's pointer to it has to be cleared
    // before the test returns and tear-down destroys the generator.
    InstanceNetworkController own;
    own.networkId = 77;
    generator->localController = &own;
    // Starts at the second row, object 5, whose definition carries bit 0x4; object 6 in row 0 does
    // not. It also makes the recorded entry 1, which a field left at 0 could not match.
    state->entryIndex = 1;
    state->Update(0.1f);
    ASSERT_EQ(state->LiveCount(), 1);
    Instance* spawned = state->live[0].Get();
    const InstanceNetworkController* controller = spawned->localController;
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->kind, NetworkControllerKind::kSpawn);
    EXPECT_EQ(controller->spawn.generatorIntroUniqueId, 900u);
    EXPECT_EQ(controller->spawn.generatorControllerId, 77);
    EXPECT_EQ(controller->spawn.entryIndex, 1);
    EXPECT_EQ(controller->spawn.uniqueId, spawned->introUniqueID);
    EXPECT_EQ(controller->spawn.position[0], 1.0f);
    EXPECT_EQ(controller->spawn.position[2], 3.0f);
    EXPECT_EQ(network->GetInstanceByNetworkId(controller->networkId, 255), spawned);
    EXPECT_EQ(spawned->netOrigin, 1);
    KillAndDestroy(spawned);
    EXPECT_EQ((network->LocalControllerCount() + network->RemoteControllerCount()), 0) << "the controller goes with its instance";
    generator->localController = nullptr;
    DestroyNetworkManager();
}

// A client's copy of a generator spawns what the host's spawned: the entry
// the packet names, at the packet's position, under the host's unique id,
// followed through an AI remote controller; an entry outside the table is
// dropped.
TEST_F(Spawner, AClientRepeatsTheHostsSpawnOfTheEntryThePacketNames) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, false, 1);
    SPAWNER_InstallNetworkHandler();
    GeneratorUnit& unit = Unit({{6, 1}, {5, 1}});
    GeneratorObject& object = Object({5, 6});
    SpawnerState* state = Generator(unit, object);
    // Id 77 is the link between packet and generator: the packets built below carry it as their
    // spawner id, and the receiver finds the generator through it.
    ASSERT_NE(network->CreateRemoteController(generator, 77, NetworkControllerKind::kPlain), nullptr);
    const auto packet = [](uint8_t entry, uint16_t id, uint32_t uniqueId) {
        InstanceSpawnPacket p;
        p.Record().base.base.networkId.Set(id);
        p.Record().base.introUniqueId.Set(uniqueId);
        p.Record().position.v[0].Set(10.0f);
        p.Record().position.v[1].Set(20.0f);
        p.Record().position.v[2].Set(30.0f);
        p.Record().spawnerId.Set(77);
        p.Record().entry = entry;
        return p;
    };
    // Valid entries for a table of two are 0 and 1. Receive still returns true for entry 2, so a
    // dropped spawn shows only in the live count.
    EXPECT_TRUE(packet(2, 40, 5000).Receive(nullptr));
    EXPECT_EQ(state->LiveCount(), 0) << "entry 2 of a table of two: dropped";
    EXPECT_TRUE(packet(1, 41, 5001).Receive(nullptr));
    ASSERT_EQ(state->LiveCount(), 1);
    Instance* spawned = state->live[0].Get();
    EXPECT_EQ(spawned->object, &a.entry) << "entry 1 spawns object 5";
    EXPECT_EQ(spawned->introUniqueID, 5001u);
    EXPECT_EQ(spawned->position.y, 20.0f);
    ASSERT_NE(spawned->netController, nullptr);
    EXPECT_EQ(spawned->netController->networkId, 41);
    EXPECT_EQ(spawned->netController->kind, NetworkControllerKind::kAI);
    // Both instances leave the network before the manager is destroyed, and the static receive
    // handler is cleared so that it does not carry over into later tests.
    network->RemoveInstance(spawned, false);
    network->RemoveInstance(generator, false);
    InstanceSpawnPacket::s_receiveHandler = nullptr;
    DestroyNetworkManager();
}

TEST_F(Spawner, DamagedTablesDisableTheGenerator) {
    struct Case {
        const char* label;
        void (*damage)(GeneratorUnit&);
    } cases[] = {
        {"entry count past the unit", [](GeneratorUnit& u) { u.table->count = 1000; }},
        {"position list outside", [](GeneratorUnit& u) {
             auto* e = const_cast<SpawnerEntry*>(SpawnerEntries(u.table));
             e->positionCount = 2;
             e->positions = qel::Ref32<SpawnerPosition>::FromOffset(8);
         }},
        {"fallback outside", [](GeneratorUnit& u) {
             u.table->count = 0;
             u.settings->fallback = qel::Ref32<qel::Ref32<SpawnerEntryTable>>::FromOffset(4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GeneratorUnit& unit = Unit({{5, 1}});
        c.damage(unit);
        GeneratorObject& object = Object({5});
        SpawnerState* state = Generator(unit, object);
        EXPECT_NE(state->stateBits & kSpawnerDisabled, 0);
        state->Update(0.1f);
        EXPECT_EQ(state->LiveCount(), 0);
        SPAWNER_DestroyState(generator);
        KillAndDestroy(generator);
    }
}

TEST_F(Spawner, ReleaseAllAndKillAll) {
    GeneratorUnit& unit = Unit({{5, 1}});
    GeneratorObject& object = Object({5});
    SpawnerState* state = Generator(unit, object);
    Instance* first = state->Spawn(1, -1);
    Instance* second = state->Spawn(1, -1);
    ASSERT_NE(second, nullptr);
    // A value other than the default, so the last check can tell that KillAll leaves the gate
    // alone. It clears the live list and leaves spawnedTotal at 0, while spawnCount keeps its 2.
    state->gate = 2;
    state->KillAll();
    EXPECT_NE(first->flags & kInstanceFlagKilled, 0u);
    EXPECT_NE(second->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(state->LiveCount(), 0);
    EXPECT_EQ(state->spawnedTotal, 0);
    EXPECT_EQ(state->spawnCount, 2);
    EXPECT_EQ(state->gate, 2);
}

// The reset starts the generator over but keeps the gate; its lifetime floats
// come from the settings, and a lifetime of 0 marks the instance spent.
TEST_F(Spawner, ResetReleasesSpawnsAndKeepsTheGate) {
    GeneratorUnit& unit = Unit({{5, 2}, {6, 1}});
    unit.settings->lifetime = 5.0f;
    GeneratorObject& object = Object({5, 6});
    SpawnerState* state = Generator(unit, object);
    EXPECT_EQ(state->lifetime[0], 5.0f);
    EXPECT_EQ(state->lifetime[1], 5.0f);
    EXPECT_NE(generator->flags & kGeneratorResetFlag, 0u);
    // A reset judges the lifetime it finds before copying in the one from the settings. Creation
    // therefore sets the spent flag on a generator that ends up with 5 seconds.
    EXPECT_NE(generator->flags2 & kGeneratorSpentFlag2, 0u) << "creation's reset saw no lifetime yet";
    Instance* first = state->Spawn(1, -1);
    ASSERT_NE(first, nullptr);
    // The next lines push the state away from its starting values, so that each check after the
    // reset shows either a field restored or one deliberately kept.
    state->gate = 1;
    state->Disable();
    state->delay = 3.0f;
    state->lifetime[0] = 1.0f;
    state->Reset();
    EXPECT_EQ(state->LiveCount(), 0);
    EXPECT_EQ(first->flags & kInstanceFlagKilled, 0u) << "released, not killed";
    EXPECT_EQ(state->gate, 1);
    EXPECT_EQ(state->stateBits, 0);
    EXPECT_EQ(state->delay, 0.0f);
    EXPECT_EQ(state->lifetime[0], 5.0f);
    EXPECT_EQ(state->spawnedTotal, 0);
    EXPECT_EQ(state->spawnCount, 1) << "only creation clears it";
    EXPECT_EQ(state->entryIndex, 0);
    EXPECT_EQ(state->entryRepeat, 0);
    EXPECT_EQ(generator->flags2 & kGeneratorSpentFlag2, 0u);

    unit.settings->lifetime = 0.0f;
    // Two resets are needed: the first still finds 5 and only copies in the new 0, the second
    // finds that 0 and sets the spent flag.
    state->Reset();
    state->Reset();
    EXPECT_NE(generator->flags2 & kGeneratorSpentFlag2, 0u);
}

// Damage (message 285) counts the first lifetime float down to 0; the
// generator then dies once nothing it spawned is alive, and more damage
// changes nothing. The messages reach the family state function through the
// family's forwarder.
TEST_F(Spawner, DamageUsesUpTheLifetime) {
    GeneratorUnit& unit = Unit({{5, 1}});
    unit.settings->lifetime = 10.0f;
    unit.settings->maxAlive = 1;
    GeneratorObject& object = Object({5});
    // The generator is built by hand here instead of through the helper, because the message
    // handler is to be in place before the state is created.
    s_unit = &unit;
    generator = INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0, 901);
    generator->overrides = unit.overrides;
    generator->birthUnitID = 1;
    generator->messageHandler = &ObjStateForwardMessage;
    SpawnerState* state = SPAWNER_CreateState(generator);
    // Cleared by hand so that the flag seen later can only have come from the damage.
    generator->flags2 &= ~kGeneratorSpentFlag2;   // creation's reset saw no lifetime yet
    state->Update(0.1f);
    ASSERT_EQ(state->LiveCount(), 1);
    DamageMessageData damage{};
    damage.amount = 4.0f;
    // The message is handled before the post returns, so a local variable can be passed as its
    // data and the result read on the next line. Here 10 - 4 leaves 6.
    INSTANCE_PostMessage(generator, kMessageSpawnerDamage, reinterpret_cast<uintptr_t>(&damage));
    EXPECT_EQ(state->lifetime[0], 6.0f);
    EXPECT_EQ(generator->flags2 & kGeneratorSpentFlag2, 0u);
    damage.amount = 100.0f;
    INSTANCE_PostMessage(generator, kMessageSpawnerDamage, reinterpret_cast<uintptr_t>(&damage));
    // 6 - 100 is held at 0 and does not go negative.
    EXPECT_EQ(state->lifetime[0], 0.0f);
    EXPECT_NE(generator->flags2 & kGeneratorSpentFlag2, 0u);

    Instance* spawned = state->live[0].Get();
    state->Update(0.1f);
    EXPECT_EQ(generator->flags & kInstanceFlagKilled, 0u) << "its spawn is still alive";
    KillAndDestroy(spawned);
    state->Update(0.1f);
    EXPECT_NE(generator->flags & kInstanceFlagKilled, 0u);
    // With the flag cleared and the lifetime at 0, further damage must return early. Had it run in
    // full, it would set the flag again.
    generator->flags2 &= ~kGeneratorSpentFlag2;
    state->Damage(1.0f);
    EXPECT_EQ(state->lifetime[0], 0.0f);
    EXPECT_EQ(generator->flags2 & kGeneratorSpentFlag2, 0u);
}

}  // namespace

namespace {

// Filled by the script event hook in call order, so tests can check the sequence as well as the
// content. It is global, hence the clearing in SetUp.
std::vector<std::pair<uint32_t, Instance*>> g_spawnerEvents;

// The family state function and queries of a generator: messages reach the
// state through the forwarder as the family table installs it.
class SpawnerFamily : public Spawner {
protected:
    void SetUp() override {
        Spawner::SetUp();
        g_spawnerEvents.clear();
        SPAWNER_SetScriptEventHook([](Instance*, uint32_t event, Instance* spawned) {
            g_spawnerEvents.emplace_back(event, spawned);
        });
    }
    void TearDown() override {
        // The hook is removed before the base tear-down destroys the instances, so nothing that
        // happens there is recorded as an event.
        SPAWNER_SetScriptEventHook(nullptr);
        Spawner::TearDown();
    }
    // Creates the generator with limits wide enough for the hand-over tests, then installs the
    // message and query handlers that Post and INSTANCE_Query go through.
    SpawnerState* Born() {
        GeneratorUnit& unit = Unit({{5, 1}});
        GeneratorObject& object = Object({5});
        SpawnerState* state = Generator(unit, object);
        generator->messageHandler = &ObjStateForwardMessage;
        generator->queryHandler = &SPAWNER_Query;
        return state;
    }
    // An instance the generator did not spawn itself, for handing over by message. The id becomes
    // its unique id, so each one in a test gets a different number.
    Instance* Other(uint32_t id) {
        return INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &a.entry, 0, false, 0, id);
    }
    void Post(int32_t message, uintptr_t data) { INSTANCE_PostMessage(generator, message, data); }
};

TEST_F(SpawnerFamily, MessageTwoFiftyFourOnlyLengthensTheCountdown) {
    SpawnerState* state = Born();
    struct Case {
        float before, frames, after;
    };
    // value / 30 seconds against the countdown in seconds.
    const Case cases[] = {{2.0f, 30.0f, 2.0f}, {2.0f, 90.0f, 3.0f}, {0.0f, 15.0f, 0.5f}, {1.0f, -30.0f, 1.0f}};
    for (const Case& c : cases) {
        state->delay = c.before;
        Post(254, reinterpret_cast<uintptr_t>(&c.frames));
        EXPECT_FLOAT_EQ(state->delay, c.after) << c.before << " " << c.frames;
    }
    Post(254, 0);   // no value: nothing
    EXPECT_FLOAT_EQ(state->delay, 1.0f);
}

TEST_F(SpawnerFamily, HandOverReleasesTheHoldAtTheLastExpectedInstance) {
    SpawnerState* state = Born();
    Instance* first = Other(801);
    Instance* second = Other(802);
    // The gate holds the number of instances expected and is not counted down. It is compared with
    // the live count: still 2 after the first hand-over, then -1, meaning no hold, once two are in
    // the list.
    state->gate = 2;
    Post(255, reinterpret_cast<uintptr_t>(first));
    EXPECT_EQ(state->gate, 2);
    EXPECT_EQ(state->LiveCount(), 1);
    Post(255, reinterpret_cast<uintptr_t>(second));
    EXPECT_EQ(state->gate, -1);
    EXPECT_EQ(state->LiveCount(), 2);
    // Without a hold it only appends; the hand-over counts no spawn.
    Post(255, reinterpret_cast<uintptr_t>(Other(803)));
    EXPECT_EQ(state->gate, -1);
    EXPECT_EQ(INSTANCE_Query(generator, 364), 3u);
    EXPECT_EQ(state->spawnedTotal, 0);
}

TEST_F(SpawnerFamily, RemovingSpawnedFiresRemovedThenEmptyInOrder) {
    SpawnerState* state = Born();
    Instance* list[3] = {Other(811), Other(812), Other(813)};
    for (Instance* i : list) Post(255, reinterpret_cast<uintptr_t>(i));
    // The middle one goes: the others keep their order, nothing is skipped.
    Post(189, reinterpret_cast<uintptr_t>(list[1]));
    ASSERT_EQ(state->LiveCount(), 2);
    EXPECT_EQ(state->SpawnedAt(0), list[0]);
    EXPECT_EQ(state->SpawnedAt(1), list[2]);
    ASSERT_EQ(g_spawnerEvents.size(), 1u);
    EXPECT_EQ(g_spawnerEvents[0], std::make_pair(kSpawnerEventRemoved, list[1]));
    // One not in the list changes nothing.
    Post(189, reinterpret_cast<uintptr_t>(list[1]));
    EXPECT_EQ(g_spawnerEvents.size(), 1u);
    Post(189, reinterpret_cast<uintptr_t>(list[0]));
    Post(189, reinterpret_cast<uintptr_t>(list[2]));
    // Three removals plus one empty event. The empty event comes after the last removal and
    // carries no instance.
    ASSERT_EQ(g_spawnerEvents.size(), 4u);
    EXPECT_EQ(g_spawnerEvents[2], std::make_pair(kSpawnerEventRemoved, list[2]));
    EXPECT_EQ(g_spawnerEvents[3], std::make_pair(kSpawnerEventEmpty, static_cast<Instance*>(nullptr)));
    EXPECT_EQ(INSTANCE_Query(generator, 364), 0u);
}

TEST_F(SpawnerFamily, DamageToADestroyedSpawnerChangesNothing) {
    GeneratorUnit& unit = Unit({{5, 1}});
    unit.settings->lifetime = 5.0f;
    GeneratorObject& object = Object({5});
    SpawnerState* state = Generator(unit, object);
    generator->messageHandler = &ObjStateForwardMessage;
    DamageMessageData damage{};
    damage.amount = 8.0f;
    // 5 - 8 is held at 0, which marks the generator spent.
    Post(285, reinterpret_cast<uintptr_t>(&damage));
    EXPECT_EQ(state->lifetime[0], 0.0f);
    EXPECT_NE(generator->flags2 & kGeneratorSpentFlag2, 0u);
    // Clearing the flag makes a second pass through the damage code visible; it stays clear
    // because damage to a used-up lifetime is ignored.
    generator->flags2 &= ~kGeneratorSpentFlag2;
    Post(285, reinterpret_cast<uintptr_t>(&damage));
    EXPECT_EQ(state->lifetime[0], 0.0f);
    EXPECT_EQ(generator->flags2 & kGeneratorSpentFlag2, 0u);
}

TEST_F(SpawnerFamily, PauseResumeRestoreAndQueries) {
    SpawnerState* state = Born();
    Post(497, 0);
    EXPECT_FALSE(state->CanSpawnAnother());
    Post(499, 0);
    EXPECT_TRUE(state->CanSpawnAnother());
    // The save block: the live count and the total.
    state->spawnedTotal = 4;
    Post(255, reinterpret_cast<uintptr_t>(Other(821)));
    // The query result is a pointer carried as an integer, so 0 would mean there is no save block.
    const auto* saved = reinterpret_cast<const InstanceScriptData*>(INSTANCE_Query(generator, 23));
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->size, 8);
    int32_t words[2];
    // Copied out rather than read through a cast, as the saved data is a plain byte pointer with
    // no promised alignment.
    std::memcpy(words, saved->data, sizeof words);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 4);
    // A restore: hold count 0 means none, the third word the total; a block
    // too short for the third word keeps the total.
    const int32_t restore[3] = {0, 9, 7};
    InstanceScriptData block{12, reinterpret_cast<const uint8_t*>(restore)};
    state->gate = 3;
    Post(35, reinterpret_cast<uintptr_t>(&block));
    EXPECT_EQ(state->gate, -1);
    EXPECT_EQ(state->spawnedTotal, 7);
    const int32_t shorter[1] = {2};
    InstanceScriptData small{4, reinterpret_cast<const uint8_t*>(shorter)};
    Post(35, reinterpret_cast<uintptr_t>(&small));
    // The 4-byte block still sets the hold from its first word, while the total keeps the 7 from
    // the restore before.
    EXPECT_EQ(state->gate, 2);
    EXPECT_EQ(state->spawnedTotal, 7);
    EXPECT_EQ(INSTANCE_Query(generator, 376), 0u);
}

}  // namespace

namespace {

// Only the host (or an offline game) runs a generator; its step is the frame
// time x 0.033 seconds.
TEST_F(SpawnerFamily, OnlyTheHostRunsTheGeneratorAtAThirtiethOfASecondAFrame) {
    SpawnerState* state = Born();
    generator->processHandler = &SPAWNER_Process;
    // The frame time is a global that the fixture does not restore, so the test saves it and puts
    // it back. The checks in between use EXPECT, which carries on after a failure and so still
    // reaches that line.
    const float savedFrame = gGT.frameTime;
    gGT.frameTime = 1.0f;
    state->delay = 1.0f;
    // Starts from the hooks already installed and changes only the two that decide who is host.
    InstanceServiceHooks hooks = INSTANCE_GetServiceHooks();
    hooks.isOnline = [] { return true; };
    hooks.isHost = [] { return false; };
    INSTANCE_SetServiceHooks(hooks);
    SPAWNER_Process(generator);
    EXPECT_FLOAT_EQ(state->delay, 1.0f) << "a client leaves it alone";
    hooks.isHost = [] { return true; };
    INSTANCE_SetServiceHooks(hooks);
    SPAWNER_Process(generator);
    // One frame of 1.0 x 0.033 takes the delay from 1 to 0.967; the client's call before it took
    // nothing.
    EXPECT_FLOAT_EQ(state->delay, 1.0f - 0.033f);
    gGT.frameTime = savedFrame;
}

}  // namespace
