// Falls, the dodge, the knock-down, death and revival, the co-op downed,
// dead and respawn states and the free-motion launch and landing steps, on
// two players with real health components.
#include "game/statecontrol/sc_death_revive.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "camera/camera_manager.h"
#include "core/fade/fade_channel.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "core/options/game_options.h"
#include "data/objects/gear_object_data.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "game/combat/health_component.h"
#include "game/gear/gear_data.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_components.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_query.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_in_air.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/body.h"
#include "physics/geom.h"
#include "physics/physics_proxy.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/sc_test_data.h"
#include "sound/sound_system.h"
#include "ui/ui_managers.h"
#include "instance/record/instance_motion.h"
#include "support/net_controllers.h"

using qel::Vector3;
using qel::Vector4;

namespace {

// Int() passes this type number to Value() beside the raw word, so it has to match what the
// property reader takes for an integer.
constexpr int16_t kPropertyTypeInt = 7;
constexpr int32_t kMessageKilled = 89;
// Pi as a float literal. The launch table below adds it to headings, and its results are compared
// with a tolerance because the wrapped sums need not come out bit for bit.
constexpr float kHalfTurn = 3.14159265f;

// Shared set-up for these tests. A test changes the loaded player data in one of two ways: it
// edits spec and calls Reload(), or it writes through Data() into the block already loaded. Locals
// of a test body are handed to the player by pointer all over this class, so each test or
// TearDown() has to take them away again.
class DeathRevive : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        // The numbers behind the expected damage: up to 300 costs nothing and beyond 900 is fatal.
        // The results in between fit a share of (height - 300) / 600 of the maximum health, so 450
        // costs 25 of 100 and 600 costs 50.
        spec.fallThresholds = PlayerFallThresholds{{300.0f, 600.0f, 900.0f}};
        spec.deathAnimEvent = 77;
        spec.deathAnimInterval = 10;
        spec.deathTimeLimit = 50.0f;
        spec.reviveHealthFraction = 0.25f;
        spec.dodgeAimValue = 5.0f;
        spec.landingForce[0] = 2.0f;
        spec.landingForce[1] = 3.0f;
        spec.landingForce[2] = 6.0f;
        // Reload() copies spec into the object data block, so it has to follow the assignments
        // above. A value put into spec later has no effect until Reload() runs again.
        Reload();
        instance->anim = AnimComponent::Create(1, instance);
        Health(instance, healthData[0], health[0]);
        instance->messageHandler = &Record;
        instance->serial = 11;
        instance->attachment.ownerInstance = instance;
        // The message list is static and outlives a test, so it starts empty here and earlier
        // kills are not counted.
        s_messages.clear();
        player->velocitySpaceLocal = 0;
        player->m_jumpTarget.Init(instance);
        // The tutorial flags are global state. With this one left set by an earlier test, the
        // downed entry would not show the revive tutorial and the count expected there would be 0.
        PLAYER_TutorialFlags()[kTutorialFlagRevive] = 0;
        instance->queryHandler = &PLAYER_Query;
        HUD_CoopEvents() = HudCoopEvents{};
        SOUND_MuteForPlayerDeath(false);
        ResetGameOptions();
    }
    void TearDown() override {
        if (partner != nullptr) {
            // The partner comes from the player manager while its health component is a member of
            // this fixture, so the pointer has to go before the fixture does.
            partner->m_instance->health = nullptr;
            partner->m_instance->position = Vector3();
            partner->m_instance->serial = 0;
            partner->m_instance->attachment = AttachmentRecord{};
        }
        instance->messageHandler = nullptr;
        instance->queryHandler = nullptr;
        instance->health = nullptr;
        // By now the test body has returned and its local controllers no longer exist. These
        // pointers are dropped before the base class tears the player down, so nothing there can
        // follow them.
        instance->localController = instance->netController = nullptr;
        instance->physicsProxy = nullptr;
        instance->serial = 0;
        instance->flags = 0;
        instance->attachment = AttachmentRecord{};
        // SetUp() created this component for the instance. It is destroyed first and the pointer
        // nulled straight after, so the base tear-down does not meet a dead component.
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        instance->object = nullptr;
        player->m_support = nullptr;
        DestroyNetworkManager();
        ReleaseUiManagerSingletons();
        SOUND_MuteForPlayerDeath(false);
        ResetGameOptions();
        PlayerActivities::TearDown();
    }
    // Builds a player object definition from spec, lays it out as the game's data block and points
    // the tracker entry and the instance at it. It starts from spec alone, so edits made earlier
    // through Data() are not carried over.
    void Reload() {
        datagen::ObjectDefinitionSpec def;
        def.flags = kObjectClassPlayer;
        def.playerData = spec;
        datagen::SectionLayout layout;
        datagen::LayoutObjectDefinition(layout, def);
        objectData.Place(layout, 0);
        object.objectData = objectData.Block();
        object.dataSize = objectData.Size();
        object.name = "dodge_player";
        instance->object = &object;
        // The agent keeps its own pointer to the player data. It is looked up through the
        // instance, so this comes after the instance has its object, and it must be repeated for
        // every new block.
        agent->objectData = PLAYER_GetObjectData(instance);
    }
    static void Health(Instance* on, qel::HealthData& data, qel::HealthComponent& component) {
        // Maximum and starting health are both 100, which lets the tests read health left as a
        // percentage. The component keeps working with data, so both live in the fixture for the
        // whole test.
        data.initial = data.maximum = 100;
        component.Init(on, &data);
        on->health = &component;
    }
    // A second player, alive, at `at` with `hp` health.
    Player* AddPartner(const Vector3& at, int32_t hp) {
        // The second player has to exist before GetPlayer(1) is asked for it.
        test_players::SetPlayers(2);
        partner = PlayerManager::GetPlayer(1);
        Instance* other = partner->m_instance;
        other->position = at;
        other->serial = 12;
        Health(other, healthData[1], health[1]);
        // Written after Health() has initialised the component at 100, otherwise that would
        // overwrite the value asked for.
        health[1].m_health = hp;
        return partner;
    }
    // The health component's repeat records of earlier hits run out.
    void Expire() {
        // Tables that hurt the same player row after row call this first. Without the jump in
        // time, a later row's damage could be taken for a repeat of the previous hit and leave the
        // health unchanged.
        gGT.gameTimeMs += 100000;
        health[0].Update();
    }
    void Falling(float height) {
        // With the start and the offset both at zero, the height fallen is simply the drop below
        // zero: Falling(450) puts the player at z = -450.
        player->m_fallStartZ = 0.0f;
        player->m_fallOffset = 0.0f;
        instance->position.z = -height;
    }
    // Properties are stored as raw 32-bit words, so a negative value goes in as its bit pattern.
    void Int(int16_t id, int32_t value) { Value(id, kPropertyTypeInt, static_cast<uint32_t>(value)); }
    void LocalInSession(InstanceNetworkController& local, uint16_t id) {
        // Sending needs both a session and a locally controlled instance with an id. The caller
        // owns the controller and must keep it alive while the player is used. TearDown() destroys
        // the manager made here.
        NetworkManagerPC* net = CreateNetworkManager();
        net->SetSession(true, true, 1);
        local.networkId = id;
        local.flags = InstanceNetworkController::kStateLocallyControlled;
        instance->localController = &local;
    }
    bool HasAnimEvent(int32_t event) const {
        for (int32_t i = 0; i < player->animEvents.Count(); ++i)
            if (player->animEvents[i].event == event) return true;
        return false;
    }
    // Stands in as the instance's message handler. It is a plain function pointer with no fixture
    // to reach, which is why the list it fills is static. The sender and the argument are dropped,
    // so tests can check which messages came and how often, but not what they carried.
    static uintptr_t Record(Instance*, int32_t message, uintptr_t) {
        s_messages.push_back(message);
        return 0;
    }
    static int32_t Count(int32_t message) {
        int32_t n = 0;
        for (int32_t m : s_messages) n += m == message ? 1 : 0;
        return n;
    }
    // Gives write access to the loaded block, which is also the one agent->objectData points to,
    // so a change is seen at once without a Reload().
    PlayerObjectData* Data() { return const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance)); }

    static inline std::vector<int32_t> s_messages;
    datagen::PlayerDataSpec spec;
    SCTestData objectData;
    ObjectTrackerEntry object{};
    qel::HealthData healthData[2];
    qel::HealthComponent health[2];
    Player* partner = nullptr;
};

// ---- The rows ----

TEST_F(DeathRevive, TheActivitiesAreOnAgentZero) {
    // Each row ties a link id and one of its activity slots to a function. The other tests call
    // these functions directly, so this table is what shows that the state machine would reach
    // them at the right moment.
    struct Row {
        int32_t id;
        int32_t slot;
        SCActivityFunction function;
    } rows[] = {
        {91, kSCAfterEnter, &PSCAF_KnockDown},
        {142, kSCAfterEnterShared, &PSCAF_CountWhileFlag},
        {142, kSCExit, &PSCAF_ResetCount},
        {143, kSCEnter, &PSCAF_E_Combat_DodgeJump},
        {143, kSCPerFrame, &PSCAF_P_Combat_DodgeJump},
        {143, kSCExit, &PSCAF_X_Combat_DodgeJump},
        {150, kSCEnter, &PSCAF_E_Air_Attach},
        {171, kSCAfterEnter, &PSCAF_FallingDamageStart},
        {171, kSCPerFrame, &PSCAF_FallingDamageDelayed},
        {171, kSCExit, &PSCAF_X_Air_Fall},
        {172, kSCAfterEnter, &PSCAF_A_Air_LandOnRidden},
        {173, kSCExit, &PSCAF_A_Air_StoreProxyVelocity},
        {174, kSCEnter, &PSCAF_E_Air_Launch},
        {225, kSCPerFrame, &PSCAF_P_Coop_BoostPose},
        {226, kSCAfterEnter, &PSCAF_A_Coop_Downed},
        {226, kSCPerFrame, &PSCAF_DeathWatch},
        {227, kSCEnterShared, &PSCAF_E_Coop_Dead},
        {227, kSCPerFrame, &PSCAF_DeathTimeout},
        {228, kSCAfterEnter, &PSCAF_ReviveStart},
        {228, kSCExit, &PSCAF_X_Coop_Respawn},
        {229, kSCAfterEnter, &PSCAF_Revive},
        {229, kSCExit, &PSCAF_X_Coop_ReviveTimer},
    };
    for (const Row& r : rows) EXPECT_EQ(agent->links[r.id].activities[r.slot], r.function) << r.id << "/" << r.slot;
}

TEST_F(DeathRevive, TheCounterRunsOnlyWhileItsFlagHoldsAndTheExitResetsIt) {
    // Three situations are told apart: no property on link 235, a property holding false, and one
    // holding true. Only the last counts, one step per call, so two calls give 2.
    agent->motion.counter = 0;
    PSCAF_CountWhileFlag(agent);
    EXPECT_EQ(agent->motion.counter, 0) << "no flag";
    Bool(235, false);
    PSCAF_CountWhileFlag(agent);
    EXPECT_EQ(agent->motion.counter, 0);
    Bool(235, true);
    PSCAF_CountWhileFlag(agent);
    PSCAF_CountWhileFlag(agent);
    EXPECT_EQ(agent->motion.counter, 2);
    PSCAF_ResetCount(agent);
    EXPECT_EQ(agent->motion.counter, 0);
}

// ---- The dodge ----

TEST_F(DeathRevive, TheDodgeLaunchesByPropertyKindWithTheDodgeWordsAndAim) {
    // The property's kind decides what becomes of the sideways velocity. Kinds 26, 33 and 52 keep
    // the 2, kind 53 stops it at 0, and a missing property or another number, such as 7, turns it
    // into -2. The x and z parts pass through in every row.
    struct Case {
        int32_t kind;   // -1: no property
        float vy;       // the launch velocity's y from an entry velocity y of 2
    } cases[] = {{-1, -2.0f}, {26, 2.0f}, {33, 2.0f}, {52, 2.0f}, {53, 0.0f}, {7, -2.0f}};
    for (const Case& c : cases) {
        // Removes the previous row's property, so that the -1 row really runs without one.
        agent->links[177].propertyValue = nullptr;
        if (c.kind >= 0) Int(177, c.kind);
        // The records hold a value and its maximum. The dodge adds dodgeAimValue, which is 5, to
        // both: 1 + 5 = 6 is cut to 4 in the first and stands as 6 in the second.
        player->m_targeting->aimRecords[0] = {1.0f, 4.0f};
        player->m_targeting->aimRecords[1] = {1.0f, 10.0f};
        // Set to something other than zero, so that the check for 0 below proves the dodge cleared
        // it.
        player->m_jumpByte = 3;
        INSTANCE_SetVelocity(instance, Vector3(1.0f, 2.0f, 3.0f));
        PSCAF_E_Combat_DodgeJump(agent);
        const Vector3 v = INSTANCE_GetVelocity(instance);
        EXPECT_FLOAT_EQ(v.x, 1.0f) << c.kind;
        EXPECT_FLOAT_EQ(v.y, c.vy) << c.kind;
        EXPECT_FLOAT_EQ(v.z, 3.0f) << c.kind;
        EXPECT_FLOAT_EQ(INSTANCE_GetAcceleration(instance).z, kFreeMotionGravity);
        EXPECT_FLOAT_EQ(player->moveRequests[0].vector.z, kFreeMotionGravity);
        EXPECT_FLOAT_EQ(player->moveRequests[0].weight, 1.0f);
        EXPECT_EQ(player->velocitySpaceLocal, 1);
        EXPECT_EQ(player->m_damageType, 8);
        EXPECT_EQ(player->m_damageFlags, 64u);
        EXPECT_FLOAT_EQ(player->m_targeting->aimRecords[0].value, 4.0f) << "capped at its maximum";
        EXPECT_FLOAT_EQ(player->m_targeting->aimRecords[1].value, 6.0f);
        EXPECT_EQ(player->m_jumpByte, 0);
        EXPECT_EQ(player->m_itemFlagRefresh, 1);
    }
}

TEST_F(DeathRevive, ADodgeEndingPastTheFatalHeightKillsOnceAndSendsOneLimboPacket) {
    InstanceNetworkController local;
    LocalInSession(local, 0x0456);
    // The entry runs first because it re-arms the kill. The per-frame step then kills at most once
    // until the dodge is entered again.
    PSCAF_E_Combat_DodgeJump(agent);
    Falling(900.0f);
    PSCAF_P_Combat_DodgeJump(agent);
    EXPECT_EQ(Count(kMessageKilled), 0) << "a fall equal to the fatal height is not fatal";
    EXPECT_TRUE(GetNetworkManager()->TakeSentPackets().empty());
    Falling(901.0f);
    // Three frames past the height stand for a player who goes on falling while the state is still
    // active. Without the once-only rule, each of them would send another message and another
    // packet.
    for (int32_t frame = 0; frame < 3; ++frame) PSCAF_P_Combat_DodgeJump(agent);
    EXPECT_EQ(Count(kMessageKilled), 1) << "every frame past the height is the same fall";
    const auto sent = GetNetworkManager()->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    const auto* limbo = dynamic_cast<const LimboPacket*>(sent[0].get());
    ASSERT_NE(limbo, nullptr);
    EXPECT_EQ(limbo->NetworkId(), 0x0456);
    EXPECT_EQ(limbo->Type(), 8);
    // The next dodge may kill again.
    PSCAF_E_Combat_DodgeJump(agent);
    // The player is still at 901, so the first frame after the new entry kills straight away.
    PSCAF_P_Combat_DodgeJump(agent);
    EXPECT_EQ(Count(kMessageKilled), 2);
}

TEST_F(DeathRevive, AReplicaIsNeverKilledByTheDodgeAndAFallingDodgeSetsTheFallWords) {
    InstanceNetworkController remote;
    // Remote control marks this player as a copy of one simulated elsewhere. Its death has to come
    // from the owner's packet, so even a fall of 5000 must not kill it here.
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    instance->netController = &remote;
    PSCAF_E_Combat_DodgeJump(agent);
    Falling(5000.0f);
    // Set after the dodge entry, because the entry writes the velocity itself. The downward z is
    // what makes the per-frame step treat this as a falling dodge.
    INSTANCE_SetVelocity(instance, Vector3(0.0f, 0.0f, -1.0f));
    player->m_jumpRecord.counter = 3.5f;
    player->m_jumpCounters[1] = 9;
    PSCAF_P_Combat_DodgeJump(agent);
    EXPECT_EQ(Count(kMessageKilled), 0);
    // The value holds 0x40, which the dodge entry had set, and 0x8, which marks the words as
    // already written. That second bit is what the last check relies on: with 0x8 present, another
    // frame changes nothing.
    EXPECT_EQ(player->m_damageFlags, 0x1049u);
    EXPECT_EQ(player->m_jumpCounters[1], 0) << "a counter past 3 clears the jump state";
    // Words with 0x8 set stay as they are.
    player->m_damageFlags = 0x8;
    PSCAF_P_Combat_DodgeJump(agent);
    EXPECT_EQ(player->m_damageFlags, 0x8u);
}

// At namespace scope because the query handler below is a plain function and has no other way to
// reach the record. The test rewrites its flags before each call.
ItemUseData s_heldUse;
uintptr_t HeldUseQuery(Instance*, int32_t query) {
    return query == kItemQueryUseData ? reinterpret_cast<uintptr_t>(&s_heldUse) : 0;
}

TEST_F(DeathRevive, TheItemFlagFollowsTheActiveSlotsUseRecordAndTheDodgeEndClearsItsRefresh) {
    Instance item;
    item.serial = 71;
    item.queryHandler = &HeldUseQuery;
    ItemEntry entry;
    entry.first.Set(&item);
    Inventory* inventory = player->m_inventory;
    inventory->lists[3].entries.Append(entry);
    struct Case {
        // Flag 0x4 on the use record gives 1, and a record without it gives 0. With no list in use
        // (-1), a list number of 18, or a current index of 1 in a list with one entry, there is no
        // record to ask, so the byte keeps its 7.
        int32_t slot, current;
        uint32_t flags;
        uint8_t expected;   // the byte starts at 7
    } cases[] = {{3, 0, 0x4, 1}, {3, 0, 0x1, 0}, {-1, 0, 0x4, 7}, {18, 0, 0x4, 7}, {3, 1, 0x4, 7}};
    for (const Case& c : cases) {
        inventory->inUseList = c.slot;
        inventory->lists[3].current = c.current;
        s_heldUse.flags = c.flags;
        player->m_itemFlag = 7;
        // The result is true only when a record was found and had the flag. An untouched byte of 7
        // therefore goes with false.
        EXPECT_EQ(Player_UpdateItemFlag(player), c.expected == 1) << c.slot << " " << c.current;
        EXPECT_EQ(player->m_itemFlag, c.expected) << c.slot << " " << c.current;
    }
    inventory->inUseList = 3;
    inventory->lists[3].current = 0;
    s_heldUse.flags = 0x4;
    // The byte starts at 0 with a refresh pending, so the result shows that the dodge exit first
    // brings the flag up to date and then drops the request.
    player->m_itemFlag = 0;
    player->m_itemFlagRefresh = 1;
    PSCAF_X_Combat_DodgeJump(agent);
    EXPECT_EQ(player->m_itemFlag, 1);
    EXPECT_EQ(player->m_itemFlagRefresh, 0);
    // The item is a local of this test while the inventory belongs to the player, so the entry
    // must not stay behind.
    inventory->lists[3].entries.Clear();
    inventory->inUseList = -1;
}

// ---- Falling damage ----

TEST_F(DeathRevive, FallingDamageAppliesAtTheStartUnlessDelayedPastTheMinimum) {
    // The limit itself, 0.0001, still counts as no delay, and the next value above it moves the
    // damage out of the state's start. The table keeps the two functions apart: for any delay,
    // exactly one of them may do the damage.
    struct Case {
        float delay;   // negative: no property
        bool atStart;
    } cases[] = {{-1.0f, true}, {0.0f, true}, {0.0001f, true}, {0.00011f, false}, {2.0f, false}};
    for (const Case& c : cases) {
        agent->links[229].propertyValue = nullptr;
        if (c.delay >= 0.0f) Float(229, c.delay);
        // Has to come before the health is reset and hurt again, since all five rows hit the same
        // component with the same kind of damage.
        Expire();
        health[0].m_health = 100;
        Falling(600.0f);   // half the maximum
        agent->timeInState = 0.0f;
        PSCAF_FallingDamageStart(agent);
        EXPECT_EQ(health[0].m_health, c.atStart ? 50 : 100) << c.delay;
        // The delayed form applies once, when the state time reaches it.
        agent->timeInState = c.delay > 0.0f ? c.delay * 0.5f : 0.0f;
        // For the delayed rows this call comes at half the delay, for example at 1.0 of 2.0, and
        // must not hurt yet.
        PSCAF_FallingDamageDelayed(agent);
        if (!c.atStart) {
            EXPECT_EQ(health[0].m_health, 100) << c.delay;
        }
        // Now the time is past the delay, for example 3.0 against 2.0. The two calls that follow
        // check both ends of the rule: a delayed row goes from 100 to 50 and stays there, and a
        // row that paid at the start stays at 50 as well.
        agent->timeInState = c.delay + 1.0f;
        PSCAF_FallingDamageDelayed(agent);
        PSCAF_FallingDamageDelayed(agent);
        EXPECT_EQ(health[0].m_health, 50) << c.delay << ": applied exactly once";
    }
}

TEST_F(DeathRevive, ASurvivedFallResetsTheMotionAndAFatalOneOnlyKills) {
    // The sound starts muted, so the check below can show that surviving the fall lifts the mute.
    SOUND_MuteForPlayerDeath(true);
    INSTANCE_SetVelocity(instance, Vector3(4.0f, 5.0f, -6.0f));
    Falling(450.0f);
    PSCAF_M_Physics_ApplyFallingDamage(agent);
    // A fall of 450 is a quarter of the way from 300 to 900, so 25 of the 100 health goes.
    EXPECT_EQ(health[0].m_health, 75);
    EXPECT_FALSE(SOUND_IsMutedForPlayerDeath());
    EXPECT_EQ(player->m_flags & kPlayerFlagFallDamaged, kPlayerFlagFallDamaged);
    EXPECT_EQ(player->m_damageType, 1);
    EXPECT_EQ(player->visualRefreshes, 1);
    EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).x, 0.0f);
    EXPECT_FLOAT_EQ(INSTANCE_GetAcceleration(instance).z, kFreeMotionGravity);
    // Killed: no survival steps.
    player->m_flags = 0;
    // The marks of the survived fall are wiped and the mute is set again. Whatever appears after
    // the fatal fall must then come from that fall, and visualRefreshes has to stay at the 1 it
    // already had.
    player->m_damageType = 0;
    SOUND_MuteForPlayerDeath(true);
    Falling(1000.0f);
    PSCAF_M_Physics_ApplyFallingDamage(agent);
    EXPECT_EQ(Count(kMessageKilled), 1);
    EXPECT_EQ(player->m_flags & kPlayerFlagFallDamaged, 0u);
    EXPECT_EQ(player->visualRefreshes, 1);
    EXPECT_TRUE(SOUND_IsMutedForPlayerDeath());
}

TEST_F(DeathRevive, ARopeFallOfKindSixIsJudgedByTheSwingSpeed) {
    // A rope item of gear kind 6 in the held list.
    GearObjectRecord rope{};
    // The family id and the tag identify the record as gear. The kind is set separately, and 6 is
    // the one this test needs.
    rope.header.familyId = kObjectFamilyGear;
    rope.header.tag = kObjectFamilyTag;
    rope.kind = 6;
    ObjectTrackerEntry ropeObject{};
    ropeObject.objectData = &rope;
    ropeObject.dataSize = sizeof rope;
    Instance ropeInstance;
    ropeInstance.object = &ropeObject;
    ropeInstance.objectData = &rope;
    ropeInstance.serial = 31;
    ItemEntry entry;
    entry.first.Set(&ropeInstance);
    // List 2 with its current index on the rope makes it the item in hand. The falling damage
    // reads the kind from there to choose between height and swing speed.
    ItemList& held = player->m_inventory->lists[2];
    held.entries.Append(entry);
    held.current = 0;
    Falling(0.0f);   // the height fallen does not count on the rope
    // The downward swing speed is put through the same thresholds as a height. 200 is under 300
    // and costs nothing, 450 costs 25, and 600 costs 50, which kills a player who has just 50
    // left. 1000 is beyond 900 and kills from full health.
    struct Case {
        float swingZ;
        int32_t health, left;
        bool killed;
    } cases[] = {{-200.0f, 100, 100, false}, {-450.0f, 100, 75, false}, {-600.0f, 50, 50, true}, {-1000.0f, 100, 100, true}};
    for (const Case& c : cases) {
        s_messages.clear();
        Expire();
        health[0].m_health = c.health;
        player->m_localSwingVelocity = Vector4(0.0f, 0.0f, c.swingZ, 0.0f);
        PSCAF_M_Physics_ApplyFallingDamage(agent);
        EXPECT_EQ(Count(kMessageKilled), c.killed ? 1 : 0) << c.swingZ;
        // For a fatal row only the message matters, and its left value is not compared.
        if (!c.killed) {
            EXPECT_EQ(health[0].m_health, c.left) << c.swingZ;
        }
    }
    held.entries.Clear();
}

// ---- The knock-down and the death states ----

TEST_F(DeathRevive, TheKnockDownFlagsMutesFadesAndLetsGoOfTheBallFirst) {
    Instance ball, box, linked;
    ball.serial = 21;
    box.serial = 22;
    player->m_ballRoll.object.Set(&ball);
    player->m_ballRoll.attached = 1;
    player->m_pushPull.object.Set(&box);
    player->m_pushPull.attached = 1;
    // The same box is both the push-pull object and the linked one. The knock-down must clear the
    // link yet leave the push-pull handle, so the two checks on the box are independent.
    player->m_targeting->linkedObject.Set(&box);
    player->m_targeting->SetFlag(21);   // a paired move with the box runs
    CameraManager own;
    CameraManager* saved = player->m_cameraManager;
    // A local manager stands in only when the player has none. The saved pointer goes back at the
    // end, since the local one dies with the test.
    if (saved == nullptr) player->m_cameraManager = &own;
    CameraManager* manager = player->m_cameraManager;
    // Starting in the combat mode gives the knock-down something to leave. The transition then has
    // to name it as the mode it blends from.
    manager->ActivateMode(kCameraModeCombat);
    PSCAF_KnockDown(agent);
    EXPECT_EQ(player->m_flags & kPlayerFlagKnockedDown, kPlayerFlagKnockedDown);
    EXPECT_EQ(player->m_damageFlags & 0x10408u, 0x10408u);
    EXPECT_TRUE(SOUND_IsMutedForPlayerDeath());
    EXPECT_EQ(player->m_targeting->linkedObject.Get(), nullptr);
    EXPECT_EQ(manager->EffectiveMode(), kCameraModeGame);
    EXPECT_TRUE(manager->IsTransitionActive()) << "back to the game camera with a blend";
    EXPECT_EQ(manager->Transition().PreviousMode(), kCameraModeCombat);
    EXPECT_EQ(player->m_needsRefresh, 1);
    EXPECT_EQ(Count(269), 1);
    EXPECT_EQ(player->m_ballRoll.object.Get(), nullptr);
    EXPECT_EQ(player->m_pushPull.object.Get(), &box) << "the ball goes, the push-pull object stays";
    if (player->m_engagement != nullptr) EXPECT_EQ(player->m_engagement->releaseReason, 4) << "the hold let go";
    EXPECT_FLOAT_EQ(FadeChannel_Get(1)->target, 100.0f);
    EXPECT_TRUE(PlayerManager::Get()->DeathFlag());
    EXPECT_TRUE(HasAnimEvent(154));
    player->m_cameraManager = saved;
}

TEST_F(DeathRevive, TheDeathWatchSendsTheFatalHeightAndRepeatsTheDeathEvent) {
    // Two independent rules share the rows. A fall of 450 passes and 451 sends the kill message,
    // well below the 900 at which the dodge kills. The event repeats when the whole part of the
    // state time is a multiple of the interval 10: 10.0 and 20.9 qualify, 15.5 does not.
    struct Case {
        float fall, time;
        bool fatalMessage, event;
    } cases[] = {{450.0f, 10.0f, false, true}, {451.0f, 15.5f, true, false}, {0.0f, 20.9f, false, true}};
    for (const Case& c : cases) {
        s_messages.clear();
        player->animEvents.Clear();
        Falling(c.fall);
        agent->timeInState = c.time;
        PSCAF_DeathWatch(agent);
        EXPECT_EQ(Count(kMessageKilled), c.fatalMessage ? 1 : 0) << c.fall;
        EXPECT_EQ(HasAnimEvent(77), c.event) << c.time;
    }
}

TEST_F(DeathRevive, TheDeathTimesOutIntoADeadBodyCarriedByThePartner) {
    AddPartner(Vector3(10.0f, 0.0f, 0.0f), 80);
    // Exactly at deathTimeLimit, so nothing may happen yet: the time has to be greater than the
    // limit.
    agent->timeInState = 50.0f;
    PSCAF_DeathTimeout(agent);
    EXPECT_EQ(instance->flags & kInstanceFlagHidden, 0u) << "not past the limit";
    agent->timeInState = 51.0f;
    PSCAF_DeathTimeout(agent);
    EXPECT_NE(instance->flags & kInstanceFlagHidden, 0u);
    EXPECT_EQ(instance->attachment.parentInstance, partner->m_instance);
}

// The dead body's first processor keeps its tracks but clears bit 0 of the
// flag word of those playing an entry.
TEST_F(DeathRevive, ClearingTrackBitZeroTouchesOnlyTracksThatPlayAnEntry) {
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    ASSERT_NE(processor, nullptr);
    ASSERT_GE(processor->TrackCount(), 1);
    AnimTrack* track = processor->GetTrack(0);
    // Bit 0 goes from 0x5 to leave 0x4 when the track plays an entry. Entry 0 is a real entry;
    // only kAnimTrackNoEntry means none, and such a track keeps its 0x5.
    const struct {
        uint16_t entry, flags;
    } cases[] = {{0, 0x4}, {kAnimTrackNoEntry, 0x5}};
    for (const auto& c : cases) {
        track->entry = c.entry;
        track->flags = 0x5;
        AnimProcessor_ClearTrackBit0(processor);
        EXPECT_EQ(track->flags, c.flags) << c.entry;
    }
    // A null processor has to be accepted without effect.
    AnimProcessor_ClearTrackBit0(nullptr);
}

// ---- Revival ----

TEST_F(DeathRevive, ALoneRevivalAtAStoredIntroRespawnsAboveIt) {
    if (!INSTANCE_PoolReady()) INSTANCE_InitPool();
    Instance* intro = INSTANCE_Alloc();
    ASSERT_NE(intro, nullptr);
    INSTANCE_RegisterUniqueID(intro, 4242);
    intro->position = Vector3(100.0f, 200.0f, 300.0f);
    // Both an intro and a revive position are given. The result at 100, 200 shows that the intro
    // wins, and the stored position is cleared all the same, so it cannot serve a later revival.
    player->m_respawnIntroID = 4242;
    player->m_revivePosition = Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    player->m_reviveCounter.remaining = 3;
    player->m_reviveCounter.pending = 1;
    health[0].m_health = 0;
    PSCAF_Revive(agent);
    EXPECT_FLOAT_EQ(instance->position.x, 100.0f);
    EXPECT_FLOAT_EQ(instance->position.y, 200.0f);
    EXPECT_FLOAT_EQ(instance->position.z, 300.0f + kReviveHeightOffset);
    // The start of the fall is moved to the new height along with the player. If it kept its old
    // value, the jump to the intro would enter into the next measurement of a fall.
    EXPECT_FLOAT_EQ(player->m_fallStartZ, 300.0f + kReviveHeightOffset);
    EXPECT_FLOAT_EQ(player->m_fallOffset, 0.0f);
    EXPECT_EQ(health[0].m_health, 100) << "healed to the maximum";
    EXPECT_EQ(player->m_reviveCounter.remaining, 2);
    EXPECT_EQ(player->m_reviveCounter.done, 1);
    EXPECT_TRUE(HasAnimEvent(150)) << "the pending counter event";
    EXPECT_TRUE(HasAnimEvent(146));
    EXPECT_FLOAT_EQ(player->m_revivePosition.x, 0.0f);
    // The id is withdrawn before the record goes back to the pool; otherwise 4242 would lead to a
    // record that may since have been given to something else.
    INSTANCE_UnregisterUniqueID(intro);
    INSTANCE_ReturnToPool(intro);
}

TEST_F(DeathRevive, ALoneRevivalWhoseIntroIsGoneStaysAtItsPoint) {
    // With no instance behind the intro id, a stored revive position is used. If that is zero as
    // well, the player's own position is taken. The height offset is added in both cases.
    struct Case {
        Vector4 revive;
        Vector3 own, expected;
    } cases[] = {
        {Vector4(5.0f, 6.0f, 7.0f, 0.0f), Vector3(50.0f, 60.0f, 70.0f), Vector3(5.0f, 6.0f, 7.0f + kReviveHeightOffset)},
        {Vector4(), Vector3(50.0f, 60.0f, 70.0f), Vector3(50.0f, 60.0f, 70.0f + kReviveHeightOffset)},
    };
    for (const Case& c : cases) {
        player->m_respawnIntroID = 999999;   // no instance has it
        player->m_revivePosition = c.revive;
        instance->position = c.own;
        PSCAF_Revive(agent);
        EXPECT_FLOAT_EQ(instance->position.x, c.expected.x);
        EXPECT_FLOAT_EQ(instance->position.y, c.expected.y);
        EXPECT_FLOAT_EQ(instance->position.z, c.expected.z);
    }
}

TEST_F(DeathRevive, RevivalBesideThePartnerTakesAtLeastItsHealthFractionInPlace) {
    // The floor is reviveHealthFraction of the maximum, 0.25 * 100 = 25. Without the in-place flag
    // the partner's health is ignored and the result is 25. With it the larger value wins: 80
    // against 25 gives 80, and 10 against 25 gives 25.
    struct Case {
        bool inPlace;
        int32_t partnerHealth, expected;
    } cases[] = {{false, 80, 25}, {true, 80, 80}, {true, 10, 25}};
    AddPartner(Vector3(10.0f, 20.0f, 30.0f), 100);
    partner->m_instance->rotation = Vector3(0.0f, 0.0f, 1.5f);
    for (const Case& c : cases) {
        health[1].m_health = c.partnerHealth;
        health[0].m_health = 1;
        // Flags and revive position are set anew for each row because a revival changes them. A
        // zero position sends the player to the partner's place.
        player->m_flags = c.inPlace ? kPlayerFlagReviveInPlace : 0u;
        player->m_revivePosition = Vector4();
        PSCAF_Revive(agent);
        EXPECT_EQ(health[0].m_health, c.expected) << c.inPlace << " " << c.partnerHealth;
        EXPECT_FLOAT_EQ(instance->position.x, 10.0f);
        EXPECT_FLOAT_EQ(instance->position.z, 30.0f + kReviveHeightOffset);
        EXPECT_FLOAT_EQ(instance->rotation.z, 1.5f);
        EXPECT_TRUE(partner->m_pointLists->Contains(instance)) << "back on the partner's point lists";
    }
}

// A partner on a type-1 item hands its markup frame over (the frame's local
// point its velocity, the world point that turned by the reviving player);
// on anything else it hands over its velocity. The death flag goes with
// the last player back.
TEST_F(DeathRevive, RevivalBesideAPartnerOnTypeOneMarkupTakesItsMarkupFrame) {
    MarkupRecords records;
    MarkupItem onType1, onType0;
    onType1.shape = records.One(1, {Vector3(0.0f, 0.0f, 0.0f), Vector3(100.0f, 0.0f, 0.0f)});
    onType1.segmentCount = 1;
    onType0.shape = records.One(0, {Vector3(0.0f, 0.0f, 0.0f), Vector3(100.0f, 0.0f, 0.0f)});
    onType0.segmentCount = 1;
    AddPartner(Vector3(10.0f, 20.0f, 30.0f), 100);
    INSTANCE_SetVelocity(partner->m_instance, Vector3(3.0f, 4.0f, 0.0f));
    partner->m_instance->rotation = Vector3();
    partner->supportPosition = 0.5f;
    partner->attachPoint = Vector4(50.0f, 0.0f, 0.0f, 1.0f);
    partner->markupFrameHeading = 1.25f;

    partner->m_support = &onType1;
    player->m_flags = 0;
    player->m_revivePosition = Vector4();
    // A quarter turn, to tell the two vectors apart: the partner's velocity (3, 4) stays as it is
    // for the local point and becomes (-4, 3) for the world one.
    instance->rotation = Vector3(0.0f, 0.0f, 1.5707963f);
    INSTANCE_SetVelocity(instance, Vector3());
    // Raised by hand, so that each half of the test can show whether the revival lowers it.
    PlayerManager::Get()->SetDeathFlag(true);
    PSCAF_Revive(agent);
    EXPECT_EQ(player->m_support, &onType1);
    EXPECT_FLOAT_EQ(player->supportPosition, 0.5f);
    EXPECT_FLOAT_EQ(player->attachPoint.x, 50.0f);
    EXPECT_FLOAT_EQ(player->markupFrameHeading, 1.25f);
    EXPECT_FLOAT_EQ(player->attachOffset.x, 3.0f) << "the local point is the partner's velocity";
    // Turned a quarter by the player's own rotation (the partner's is taken
    // over only after the hand-over).
    EXPECT_NEAR(player->attachVector.x, -4.0f, 1e-4f);
    EXPECT_NEAR(player->attachVector.y, 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).x, 0.0f) << "no velocity hand-over";
    EXPECT_FALSE(PlayerManager::Get()->DeathFlag());

    // The second half repeats the revival with a type-0 item. The support taken over before is
    // removed first, so that a null support afterwards means nothing was handed over this time.
    player->m_support = nullptr;
    partner->m_support = &onType0;
    player->m_revivePosition = Vector4();
    // With the partner still knocked down, someone is out after this revival, and that is what
    // keeps the death flag up.
    partner->m_flags |= kPlayerFlagKnockedDown;
    PlayerManager::Get()->SetDeathFlag(true);
    PSCAF_Revive(agent);
    EXPECT_EQ(player->m_support, nullptr);
    EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).x, 3.0f);
    EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).y, 4.0f);
    EXPECT_TRUE(PlayerManager::Get()->DeathFlag()) << "the partner is still down";
    // The markup items are locals, so the partner must not keep standing on one.
    partner->m_support = nullptr;
    partner->m_flags &= ~kPlayerFlagKnockedDown;
}

// ---- Co-op: downed, dead and respawn ----

TEST_F(DeathRevive, TheDownedEntryFlagsTellsTheHudAndShowsTheTutorialOnce) {
    InitUiManagers();
    AddPartner(Vector3(), 100);
    // Puts the player on the partner's lists beforehand, so that the downed entry has something to
    // remove. Revival is what adds it again.
    partner->m_pointLists->AddInstance(instance);
    // The entry is expected to leave exactly kPlayerFlagDowned, so the in-place flag from before
    // has to be gone.
    player->m_flags = kPlayerFlagReviveInPlace;
    PSCAF_A_Coop_Downed(agent);
    EXPECT_NE(player->m_flags3 & Player::kFlags3Dead, 0u);
    EXPECT_EQ(player->m_flags, kPlayerFlagDowned);
    EXPECT_TRUE(HasAnimEvent(152)) << "no shared binding for actions 2 and 66";
    EXPECT_EQ(HUD_CoopEvents().downed, 1);
    EXPECT_EQ(HUD_CoopEvents().lastDowned, 0);
    EXPECT_FALSE(partner->m_pointLists->Contains(instance));
    EXPECT_EQ(HUD_CoopEvents().tutorial, 1);
    EXPECT_STREQ(HUD_CoopEvents().lastNamedEvent, "ShowReviveTutorial");
    EXPECT_EQ(HUD_CoopEvents().lastTutorial, 1);
    // The exit takes back both marks of the entry. The second entry then goes through in full and
    // raises the downed count to 2, while the tutorial stays at 1.
    PSCAF_X_Coop_Downed(agent);
    EXPECT_EQ(player->m_flags3 & Player::kFlags3Dead, 0u);
    EXPECT_EQ(player->m_flags & kPlayerFlagDowned, 0u);
    PSCAF_A_Coop_Downed(agent);
    EXPECT_EQ(HUD_CoopEvents().tutorial, 1) << "the tutorial shows once";
    EXPECT_EQ(HUD_CoopEvents().downed, 2);
}

TEST_F(DeathRevive, TheDownedAndDeadEntriesLetGoOfTheBallBeforeThePushPullObject) {
    using Entry = void (*)(Agent*);
    // Both entries follow one rule: a single call lets go of one thing, and the ball has
    // precedence. The second call in each pass releases the box, so no handle to these locals is
    // left when the pass ends.
    for (Entry entry : {Entry(&PSCAF_A_Coop_Downed), Entry(&PSCAF_E_Coop_Dead)}) {
        Instance ball, box;
        ball.serial = 21;
        box.serial = 22;
        player->m_ballRoll.object.Set(&ball);
        player->m_ballRoll.attached = 1;
        player->m_pushPull.object.Set(&box);
        player->m_pushPull.attached = 1;
        entry(agent);
        EXPECT_EQ(player->m_ballRoll.object.Get(), nullptr);
        EXPECT_EQ(player->m_pushPull.object.Get(), &box);
        entry(agent);
        EXPECT_EQ(player->m_pushPull.object.Get(), nullptr) << "without a ball the push-pull object goes";
    }
}

TEST_F(DeathRevive, CanBeRevivedNeedsHealthAndNoneOfTheOutFlags) {
    // Health of 1 is enough and 0 is not. Bits 0x8, 0x40, 0x100 and 0x200 each rule a revival out
    // even at 50 health, while 0x80 does not.
    struct Case {
        uint32_t flags;
        int32_t health;
        bool revivable;
    } cases[] = {{0, 1, true}, {0, 0, false}, {0x8, 50, false}, {0x40, 50, false}, {0x100, 50, false},
                 {0x200, 50, false}, {0x80, 50, true}};
    for (const Case& c : cases) {
        player->m_flags = c.flags;
        health[0].m_health = c.health;
        EXPECT_EQ(player->CanBeRevived(), c.revivable) << c.flags << " " << c.health;
    }
}

TEST_F(DeathRevive, TheRespawnShowsTheGearAndKeepsListNineHiddenWhileOptionIsZero) {
    Instance gear[2];
    for (int32_t i = 0; i < 2; ++i) {
        gear[i].serial = 40 + i;
        gear[i].flags = kInstanceFlagHidden;
        ItemEntry entry;
        entry.first.Set(&gear[i]);
        // The first piece goes to list 9, the only one that depends on option 160, and the second
        // to list 5, which the respawn shows whatever the option says.
        player->m_inventory->lists[i == 0 ? 9 : 5].entries.Append(entry);
    }
    struct Case {
        float option;
        bool list9Shown;
    } cases[] = {{0.0f, false}, {1.0f, true}};
    for (const Case& c : cases) {
        gear[0].flags = gear[1].flags = kInstanceFlagHidden;
        SetGameOption(160, c.option, false);
        // 0x8 and 0x80 are the bits the respawn has to clear. The extra 0x1 shows that it leaves
        // other flags alone.
        player->m_flags = 0x88 | 0x1;
        player->m_deadWaiting = 1;
        instance->flags = kInstanceFlagHidden;
        PSCAF_X_Coop_Respawn(agent);
        EXPECT_EQ(player->m_flags, 0x1u);
        EXPECT_EQ(player->m_deadWaiting, 0);
        EXPECT_EQ(instance->flags & kInstanceFlagHidden, 0u);
        EXPECT_EQ((gear[0].flags & kInstanceFlagHidden) == 0, c.list9Shown) << c.option;
        EXPECT_EQ(gear[1].flags & kInstanceFlagHidden, 0u);
    }
    player->m_inventory->lists[9].entries.Clear();
    player->m_inventory->lists[5].entries.Clear();
}

TEST_F(DeathRevive, AReviveMarkerAtZeroOrOfAnObjectThatNeverLoadsShowsNothing) {
    player->m_reviveMarkerPosition = Vector4();
    Data()->reviveMarkerObject = 123;
    player->ShowReviveMarker(true);
    EXPECT_EQ(player->m_reviveMarker.Get(), nullptr) << "zero position";
    player->m_reviveMarkerPosition = Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    player->ShowReviveMarker(true);   // the object is in no archive: the wait is bounded
    EXPECT_EQ(player->m_reviveMarker.Get(), nullptr);
}

// A marker object the tracker holds loaded is born at the marker place,
// moved there again while shown, and killed when hidden.
TEST_F(DeathRevive, ALoadedReviveMarkerIsBornAtItsPlaceFollowsItAndGoesWhenHidden) {
    if (!INSTANCE_PoolReady()) INSTANCE_InitPool();
    datagen::ObjectDefinitionSpec markerSpec;
    markerSpec.family = 12;
    const datagen::ResSectionSpec section = datagen::BuildObjectSection(1, markerSpec);
    // The section is copied to memory from the game's allocator because the patches below store
    // places inside it as 32-bit arena offsets.
    auto* bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(section.data.size(), qel::kMemTagMisc));
    std::memcpy(bytes, section.data.data(), section.data.size());
    // Links the section by hand as a loader would: at each patch offset goes the arena offset of
    // the place it refers to.
    for (const auto& f : section.table0) {
        const uint32_t word = qel::ArenaOffsetOf(bytes + f.targetOffset);
        std::memcpy(bytes + f.patchOffset, &word, 4);
    }
    constexpr int32_t kSlot = 5;
    ObjectTrackerEntry* entry = ObjectTracker_GetEntry(kSlot);
    // The tracker slot is shared by the whole program, so its contents are kept and put back at
    // the end.
    const ObjectTrackerEntry saved = *entry;
    *entry = ObjectTrackerEntry{};
    entry->objectId = 321;
    // A state of loaded lets the marker be born at once, without the bounded wait the previous
    // test runs into.
    entry->state = kObjectStateLoaded;
    entry->objectData = reinterpret_cast<ObjectDefinition*>(bytes);
    entry->dataSize = static_cast<uint32_t>(section.data.size());
    Data()->reviveMarkerObject = 321;
    player->m_reviveMarkerPosition = Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    player->ShowReviveMarker(true);
    Instance* marker = player->m_reviveMarker.Get();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->object, entry);
    EXPECT_FLOAT_EQ(marker->position.y, 2.0f);
    player->m_reviveMarkerPosition = Vector4(4.0f, 5.0f, 6.0f, 0.0f);
    player->ShowReviveMarker(true);
    EXPECT_EQ(player->m_reviveMarker.Get(), marker) << "one marker, moved";
    EXPECT_FLOAT_EQ(marker->position.x, 4.0f);
    player->ShowReviveMarker(false);
    EXPECT_EQ(player->m_reviveMarker.Get(), nullptr);
    // Any pool record still using this definition is destroyed before the slot is restored and the
    // bytes are freed. In the other order an instance would be left pointing at released memory.
    for (int32_t slot = 0; slot < kInstancePoolSize; ++slot) {
        Instance* i = INSTANCE_GetPoolRecord(slot);
        if (i->object == entry) INSTANCE_Destroy(i, false);
    }
    *entry = saved;
    qel::GetDefaultAllocator()->Free(bytes);
}

TEST_F(DeathRevive, TheReviveTimerStampsTheListFourItemThirtyUnitsAheadAndEndsReviveInPlace) {
    GearObjectRecord record{};
    record.header.familyId = kObjectFamilyGear;
    record.header.tag = kObjectFamilyTag;
    GearData gear;
    Instance item;
    item.objectData = &record;
    item.familyData = static_cast<ObjState*>(&gear);
    item.familyMarks = kFamilyMarkOwned;
    item.serial = 61;
    ItemEntry entry;
    entry.first.Set(&item);
    player->m_inventory->lists[4].entries.Append(entry);
    // The expected stamp is the current time plus 30 units. The test does not advance the clock
    // before the exit runs, so the two can be compared for equality.
    GameTime expected = GetCurrentGameTime();
    expected.Add(30u);
    player->m_flags = kPlayerFlagReviveInPlace | 0x1;
    PSCAF_X_Coop_ReviveTimer(agent);
    EXPECT_EQ(player->m_flags, 0x1u);
    EXPECT_TRUE(gear.stamp == expected);
    // Without an item only the flag goes.
    player->m_inventory->lists[4].entries.Clear();
    player->m_flags = kPlayerFlagReviveInPlace;
    PSCAF_X_Coop_ReviveTimer(agent);
    EXPECT_EQ(player->m_flags, 0u);
}

TEST_F(DeathRevive, TheBoostPoseOffersItsEnabledEntriesAfterFourUnitsAndItsExitTakesThemAway) {
    // The middle field is the enable byte, set for the first entry and clear for the second.
    // SetUp() has already loaded the data, so the change to spec needs another Reload().
    spec.boostEntries = {PlayerBoostEntry{0, 1, 0}, PlayerBoostEntry{1, 0, 0}};
    Reload();
    MarkupItem items[2];
    MarkupItem* pointers[2] = {&items[0], &items[1]};
    MarkupList list;
    list.items = pointers;
    list.count = list.capacity = 2;
    instance->markup = &list;
    auto enabled = [&](int32_t i) { return (items[i].flags & kMarkupFlagDisabled) == 0; };
    // Both items start disabled, so one found enabled later can only have been enabled by the
    // pose.
    for (MarkupItem& item : items) item.flags = kMarkupFlagDisabled;
    agent->timeInState = 3.9f;
    PSCAF_P_Coop_BoostPose(agent);
    EXPECT_FALSE(enabled(0)) << "not before four units in the state";
    agent->timeInState = 4.0f;
    PSCAF_P_Coop_BoostPose(agent);
    EXPECT_TRUE(enabled(0));
    EXPECT_FALSE(enabled(1)) << "an entry without its enable byte stays off";
    // A flag and an item in use are set up just so the exit can be seen to clear them.
    player->m_targeting->SetFlag(34, true);
    player->m_inventory->inUseList = 3;
    PSCAF_X_Coop_BoostPose(agent);
    EXPECT_FALSE(enabled(0));
    EXPECT_FALSE(enabled(1));
    EXPECT_FALSE(player->m_targeting->TestFlag(34));
    EXPECT_EQ(player->m_inventory->inUseList, -1) << "the item in use is stowed";
    // The instance lets go of the list and the list lets go of its array, because both are locals
    // that end here.
    instance->markup = nullptr;
    list.items = nullptr;
    list.count = list.capacity = 0;
}

TEST_F(DeathRevive, TheBodyPartAPartnerStandsOnStopsCollidingUntilItStepsOff) {
    // Raw aligned storage without a constructor call; Init() is what makes it usable as a
    // geometry. It is static, so it outlives the proxy that refers to it.
    alignas(Geometry) static uint8_t storage[sizeof(Geometry)];
    Geometry* part = reinterpret_cast<Geometry*>(storage);
    part->Init();
    PhysicsProxy proxy;
    instance->physicsProxy = &proxy;
    player->m_bodyPartPrim = proxy.AddAttachment(part);
    CollisionPrim* prim = proxy.FindCollisionPrim(player->m_bodyPartPrim);
    ASSERT_NE(prim, nullptr);
    AddPartner(Vector3(), 100);
    MarkupItem back;
    // Standing on a player is recognised by the owner of the partner's support. This item belongs
    // to the player in the pose, so a partner supported by it counts as standing on them.
    back.owner = instance;
    partner->m_support = &back;
    PSCAF_P_Coop_BoostPose(agent);
    EXPECT_EQ(prim->disabled, 1) << "the partner stands on this player";
    partner->m_support = nullptr;
    PSCAF_P_Coop_BoostPose(agent);
    EXPECT_EQ(prim->disabled, 0);
    partner->m_support = &back;
    // Turns collision off once more, so that the exit has something to undo.
    PSCAF_P_Coop_BoostPose(agent);
    PSCAF_X_Coop_BoostPose(agent);
    EXPECT_EQ(prim->disabled, 0) << "the pose's end lets the part collide again";
    partner->m_support = nullptr;
    player->m_bodyPartPrim = -1;
}

// ---- Free motion ----

TEST_F(DeathRevive, ALaunchBeyondAQuarterTurnTakesTheLaunchHeadingAndTheNegatedSpeed) {
    // The angle g is launchHeading + pi - heading, wrapped into one turn. Beyond a quarter turn
    // the player takes the launch heading and the speed changes sign; within it the player takes
    // the launch heading plus pi and the speed stays. For 0 and -2, pi + 2 wraps to 2 - pi, about
    // -1.14, so the heading becomes pi and the speed remains 7.
    struct Case {
        float launchHeading, heading;
        float expectedHeading, expectedSpeed;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, -7.0f},            // g = pi (the wrap's end of the range)
        {0.0f, 1.0f, 0.0f, -7.0f},            // g = pi - 1, past a quarter turn
        {0.0f, -1.0f, 0.0f, -7.0f},           // g = 1 - pi, past a quarter turn the other way
        {0.5f, 0.5f + kHalfTurn, 0.5f + kHalfTurn, 7.0f}, // g = 0: the launch heading turned half round
        {0.0f, -2.0f, kHalfTurn, 7.0f},             // g = 2 - pi, within a quarter turn
    };
    for (const Case& c : cases) {
        player->m_launchHeading = c.launchHeading;
        player->m_launchVelocity = Vector4(1.0f, 7.0f, 2.0f, 0.0f);
        instance->rotation.z = c.heading;
        // Any address other than null will do, since the test only checks that the launch clears
        // it. It is not a markup item and must not be read as one.
        player->m_jumpTarget.item = reinterpret_cast<MarkupItem*>(&object);
        PSCAF_E_Air_Launch(agent);
        EXPECT_NEAR(instance->rotation.z, c.expectedHeading, 1e-5f) << c.launchHeading << " " << c.heading;
        EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).y, c.expectedSpeed);
        EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).x, 1.0f);
        EXPECT_FLOAT_EQ(INSTANCE_GetAcceleration(instance).z, kFreeMotionGravity);
        EXPECT_EQ(player->m_launchMode, 44);
        EXPECT_NEAR(player->m_launchYaw, c.expectedHeading, 1e-5f);
        EXPECT_EQ(player->m_jumpTarget.item, nullptr);
    }
}

TEST_F(DeathRevive, AnAirAttachWithoutAPoseOnTheSupportReachesItFromThePlayersPlace) {
    MarkupItem support;
    player->m_support = &support;
    instance->rotation.z = 0.0f;   // forward -y, right -x
    instance->position = Vector3(10.0f, 20.0f, 30.0f);
    // A support with a segment at the support position has a pose: the
    // attach takes the turned direction and the player's place, no target.
    support.segmentCount = 2;
    // Position 1.5 lies within the two segments, so the support can give a pose.
    player->supportPosition = 1.5f;
    player->attachDirection = Vector4(0.0f, -1.0f, 0.0f, 0.0f);
    PLAYER_SetAnimTarget(player, nullptr);
    PSCAF_E_Air_Attach(agent);
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr);
    EXPECT_FLOAT_EQ(player->m_airAttachPosition.z, 30.0f);
    // Without one (a box, or a position past the last point) a target
    // reaches the support from the player's place, the prepared direction
    // turned to face forward and then onto the right.
    struct Case {
        int32_t segments;
        float position;
        Vector3 prepared, expected;
    } cases[] = {
        {0, 0.0f, Vector3(0.0f, -1.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f)},
        {0, 0.0f, Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f)},     // against the forward axis
        {2, 2.5f, Vector3(1.0f, -1.0f, 0.0f), Vector3(-1.0f, 1.0f, 0.0f)},    // forward but left
        {2, -0.5f, Vector3(-1.0f, -1.0f, 0.0f), Vector3(-1.0f, -1.0f, 0.0f)}, // forward and right
        {0, 0.0f, Vector3(1.0f, 1.0f, 0.0f), Vector3(-1.0f, -1.0f, 0.0f)},    // back and left
        {0, 0.0f, Vector3(-1.0f, 1.0f, 0.0f), Vector3(-1.0f, 1.0f, 0.0f)},    // back and right
    };
    // The expected directions come from two tests in order: negate if the vector points against
    // forward (0, -1), then negate if it points against right (-1, 0). So (-1, 1) first becomes
    // (1, -1) and then (-1, 1) again, while (0, 1) becomes (0, -1) and stays, having no sideways
    // part.
    for (const Case& c : cases) {
        support.segmentCount = c.segments;
        player->supportPosition = c.position;
        player->attachDirection = Vector4(c.prepared.x, c.prepared.y, c.prepared.z, 0.0f);
        // Zeroed so that the check at the end of the row can show this path leaves the field alone
        // and puts the place into the target instead.
        player->m_airAttachPosition = Vector4();
        PLAYER_SetAnimTarget(player, nullptr);
        PSCAF_E_Air_Attach(agent);
        const auto* target = dynamic_cast<const PrimAirAttachAnimTarget*>(PLAYER_GetAnimTarget(player));
        ASSERT_NE(target, nullptr) << c.prepared.x << " " << c.prepared.y;
        EXPECT_FLOAT_EQ(target->pose.direction.x, c.expected.x) << c.prepared.x << " " << c.prepared.y;
        EXPECT_FLOAT_EQ(target->pose.direction.y, c.expected.y) << c.prepared.x << " " << c.prepared.y;
        EXPECT_FLOAT_EQ(target->attachPosition.x, 10.0f);
        EXPECT_FLOAT_EQ(target->attachPosition.z, 30.0f);
        EXPECT_FLOAT_EQ(target->hangPosition.y, 20.0f);   // no hand offset
        EXPECT_FLOAT_EQ(target->approach.z, 0.0f);        // level with the point
        EXPECT_EQ(target->agent, agent);
        EXPECT_FLOAT_EQ(player->m_airAttachPosition.z, 0.0f);
    }
    // A target that cannot be made clears the one held before.
    g_animTargetAllocationFails = true;
    // The last row has left a target in place, so a null afterwards means the failed attempt
    // removed it. The switch is global and is turned off again at once.
    PSCAF_E_Air_Attach(agent);
    g_animTargetAllocationFails = false;
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr);
    PLAYER_SetAnimTarget(player, nullptr);
    player->m_support = nullptr;
}

TEST_F(DeathRevive, LandingOnARiddenInstanceFillsAForceSlotOnlyComingDown) {
    Instance ridden;
    ridden.serial = 51;
    player->ridden.Set(&ridden);
    struct Case {
        // A force needs a downward speed and a divisor other than zero. Rising, level flight and a
        // divisor of 0 all leave the slot empty.
        float vz, divisor;
        bool filled;
    } cases[] = {{-4.0f, 6.0f, true}, {4.0f, 6.0f, false}, {0.0f, 6.0f, false}, {-4.0f, 0.0f, false}};
    for (const Case& c : cases) {
        for (Player::TimedForce& f : player->timedForces) f = Player::TimedForce{};
        Data()->landingForceDivisor = c.divisor;
        INSTANCE_SetVelocity(instance, Vector3(0.0f, 0.0f, c.vz));
        PSCAF_A_Air_LandOnRidden(agent);
        EXPECT_EQ(player->timedForces[0].active, c.filled ? 1 : 0) << c.vz << " " << c.divisor;
        if (!c.filled) continue;
        EXPECT_EQ(player->timedForces[0].kind, 4);
        // The downward speed times landingForce[0] * landingForce[1] / divisor, here -4 * (2 * 3 /
        // 6) = -4. The time below is landingForce[2], which also happens to be 6 but is a separate
        // value.
        EXPECT_FLOAT_EQ(player->timedForces[0].force.z, -4.0f * (2.0f * 3.0f / 6.0f));
        EXPECT_FLOAT_EQ(player->timedForces[0].time, 6.0f);
        EXPECT_EQ(player->timedForces[0].target.Get(), &ridden);
        EXPECT_EQ(player->timedForces[0].source.Get(), instance);
    }
    // All eight active: the landing force is dropped.
    for (Player::TimedForce& f : player->timedForces) f.active = 1, f.kind = 9;
    // Kind 9 marks slots that were taken beforehand. If the landing replaced one, its kind would
    // read 4.
    INSTANCE_SetVelocity(instance, Vector3(0.0f, 0.0f, -4.0f));
    PSCAF_A_Air_LandOnRidden(agent);
    for (const Player::TimedForce& f : player->timedForces) EXPECT_EQ(f.kind, 9);
    for (Player::TimedForce& f : player->timedForces) f = Player::TimedForce{};
}

TEST_F(DeathRevive, TheProxyVelocityIsStoredScaledByItsPropertyWithYNegated) {
    Body body;
    body.Init(nullptr);
    body.SetLinearVelocity(Vector3(1.0f, 2.0f, 3.0f));
    PhysicsProxy proxy;
    proxy.body = &body;
    instance->physicsProxy = &proxy;
    // Without a property the scale is 1 and (1, 2, 3) is stored as (1, -2, 3). A scale of 2 gives
    // (2, -4, 6).
    struct Case {
        float scale;   // negative: no property
        float k;
    } cases[] = {{-1.0f, 1.0f}, {2.0f, 2.0f}};
    for (const Case& c : cases) {
        agent->links[304].propertyValue = nullptr;
        if (c.scale >= 0.0f) Float(304, c.scale);
        PSCAF_A_Air_StoreProxyVelocity(agent);
        EXPECT_FLOAT_EQ(player->m_localSwingVelocity.x, c.k);
        EXPECT_FLOAT_EQ(player->m_localSwingVelocity.y, -2.0f * c.k);
        EXPECT_FLOAT_EQ(player->m_localSwingVelocity.z, 3.0f * c.k);
    }
    proxy.body = nullptr;
}

// ---- The limbo packet's receiver ----

// Every limbo type reaches the player (none, fire, poison and the state
// control's own, the fall among them); an id nobody has here is ignored.
TEST_F(DeathRevive, AReceivedLimboPacketKillsItsPlayerWhateverTheTypeAndIgnoresUnknownIds) {
    NetworkManagerPC* net = CreateNetworkManager();
    test_net::FollowPartnerPlayer(net, instance, 0x0777);
    // The receive handler is static and shared by all limbo packets, so the one found here is put
    // back at the end.
    LimboPacket::ReceiveHandler saved = LimboPacket::s_receiveHandler;
    LimboPacket::s_receiveHandler = &PLAYER_ReceiveLimbo;
    // The id alone decides whether the player dies; the type only picks the event. Type 9 shows
    // 144, type 11 shows 145, and types 0, 3 and 8 kill without one. An id of 0x0778 belongs to no
    // one here and adds one to the ignored count.
    struct Case {
        uint16_t id;
        uint8_t type;
        bool killed;
        int32_t event;   // the animation event the player shows (-1: none)
    } cases[] = {{0x0777, 8, true, -1}, {0x0778, 8, false, -1}, {0x0777, 0, true, -1},
                 {0x0777, 9, true, 144}, {0x0777, 11, true, 145}, {0x0777, 3, true, -1}};
    for (const Case& c : cases) {
        s_messages.clear();
        // Neither the ignored count nor the event list is reset between rows, so each row compares
        // against the values it started with.
        const int32_t ignored = LimboPacket::s_ignored;
        const int32_t events = player->animEvents.Count();
        LimboPacket(c.id, c.type).Receive(nullptr);
        EXPECT_EQ(Count(kMessageKilled), c.killed ? 1 : 0) << c.id << " " << int(c.type);
        EXPECT_EQ(LimboPacket::s_ignored, ignored + (c.killed ? 0 : 1));
        const bool shown = player->animEvents.Count() > events;
        EXPECT_EQ(shown ? player->animEvents[player->animEvents.Count() - 1].event : -1, c.event) << int(c.type);
    }
    LimboPacket::s_receiveHandler = saved;
    // The player's instance leaves the network manager here, while the manager still exists;
    // TearDown() destroys it afterwards.
    net->RemoveInstance(instance, false);
}

}  // namespace
