// The "player" class's query and message handlers and the player's own
// event reactions.
#include <gtest/gtest.h>

#include <algorithm>

#include "anim/anim_component.h"
#include "camera/camera_manager.h"
#include "core/math/vector.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_flow_state.h"
#include "data/save/save_buffer.h"
#include "game/combat/health_component.h"
#include "game/gear/grapple_rope.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_anim_events.h"
#include "game/player/player_components.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "game/player/state_control.h"
#include "instance/messages/instance_events.h"
#include "instance/record/instance_pool.h"
#include "physics/body.h"
#include "sound/sound_system.h"
#include "game/player/player_message.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_progress.h"
#include "game/player/player_query.h"
#include "game/player/player_setup.h"
#include "instance/markup/markup_item.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_query.h"
#include "net/packets.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"
#include "script/game_values.h"
#include "player_motion_fixture.h"


// Fixture for the player's handlers, built on the motion fixture. It gives the instance a health
// component at 100 of 100, the query handler PLAYER_Query and four items that record the messages
// sent to them. Tests enter by three roads: Query goes through the instance's query handler,
// Message calls PLAYER_HandleMessage directly, and Event calls the player's reaction table
// directly, past the message queue. Most tests edit the player, the object data or a global by
// hand and read the effect back, so what outlives a test or points at a local has to be put back
// at its end.
class PlayerHandlersTest : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        // The demo data goes in after the base setup. Tests that need other content call UseData
        // again, and must then renew whatever they keep that points into the old block.
        UseData(datagen::DemoPlayerData());
        healthData.initial = healthData.maximum = 100;
        // The instance only borrows this component, which is a member of the fixture. TearDown
        // therefore clears the pointer again.
        component.Init(instance, &healthData);
        health = instance->health = &component;
        instance->queryHandler = &PLAYER_Query;
        for (uint32_t i = 0; i < 4; ++i) {
            items[i].serial = 100 + i;
            items[i].messageHandler = &RecordItem;
        }
        // The record is static because the handler is a plain function, so it outlives a test and
        // would otherwise still hold the messages of the one before.
        s_itemMessages.clear();
    }
    void TearDown() override {
        // Handler and component are taken off before the base teardown, so that it runs on an
        // instance which no longer leads back into this fixture.
        instance->queryHandler = nullptr;
        instance->health = nullptr;
        PlayerMotionTest::TearDown();
    }
    // The answer is one machine word whose meaning depends on the id: a number, a yes or no, or an
    // address that the test casts back to its type.
    uintptr_t Query(int32_t id, uintptr_t data = 0) { return INSTANCE_QueryWithData(instance, id, data); }
    uintptr_t Message(int32_t id, uintptr_t data = 0) { return PLAYER_HandleMessage(instance, id, data); }
    // The event lives in a member, so the returned pointer can be compared with it after the call:
    // nullptr means a reaction consumed it, &event means none did. The next call overwrites it.
    const PlayerEvent* Event(int32_t id, intptr_t data = 0) {
        event = PlayerEvent{id, data};
        return player->HandleStateControlEvent(&event);
    }
    // List `list` holds `n` entries of the test items, the selected one given.
    void Fill(int32_t list, int32_t n, int32_t selected) {
        // Replaces the list's content with items[0] up to items[n - 1], so n may be at most 4. The
        // selected index is stored as given, which lets tests set -1 for no selection.
        ItemList& l = player->m_inventory->lists[list];
        l.entries.Clear();
        for (int32_t i = 0; i < n; ++i) {
            ItemEntry entry;
            entry.first.Set(&items[i]);
            l.entries.Append(entry);
        }
        l.current = selected;
    }
    // Keeps the message id alone, neither the receiver nor the data. Tests that care who was told
    // must arrange the lists so that one item can be the receiver.
    static uintptr_t RecordItem(Instance*, int32_t message, uintptr_t) {
        s_itemMessages.push_back(message);
        return 0;
    }

    static inline std::vector<int32_t> s_itemMessages;
    qel::HealthData healthData;
    qel::HealthComponent component;
    qel::HealthComponent* health = nullptr;
    Instance items[4];
    PlayerEvent event;
};

// Walks through fixed answers of the query table on a fresh player, then changes one field at a
// time and asks again, so that a changed answer has a single cause.
TEST_F(PlayerHandlersTest, QueryTableRows) {
    EXPECT_EQ(Query(0), 0u) << "alive";
    EXPECT_EQ(Query(30), 100u);
    EXPECT_EQ(Query(31), 100u);
    EXPECT_EQ(Query(42), 1u);
    EXPECT_EQ(Query(69), 20u) << "no weapon in hand";
    EXPECT_EQ(Query(214), 632u);
    EXPECT_EQ(Query(63), reinterpret_cast<uintptr_t>(&player->m_ammo));
    EXPECT_EQ(Query(6), reinterpret_cast<uintptr_t>(&instance->position));
    EXPECT_EQ(Query(315), 18u) << "no live entry in the current list";
    // The whole flag word is assigned, not just one bit, because query 380 answers the word itself
    // and is compared with exactly this value.
    player->m_flags = Player::kFlagHidden;
    EXPECT_EQ(Query(30), 0u) << "hidden: not a target even with health left";
    EXPECT_EQ(Query(380), static_cast<uintptr_t>(Player::kFlagHidden));
    player->m_flags = 0;
    // With health at 0 the life queries turn over: 0 goes from 0 to 0x10000000 and 42 from 1 to 0.
    health->m_health = 0;
    EXPECT_EQ(Query(0), 0x10000000u) << "dead";
    EXPECT_EQ(Query(42), 0u);

    // 222 without data: the latest recorded position minus the position.
    player->latestPosition = qel::Vector4(5.0f, 6.0f, 7.0f, 0.0f);
    instance->position = qel::Vector3(1.0f, 1.0f, 1.0f);
    // The answer is the address of floats, not a number. With the values above it reads 5 - 1 = 4,
    // 6 - 1 = 5 and 7 - 1 = 6.
    const auto* d = reinterpret_cast<const float*>(Query(222));
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d[0], 4.0f);
    EXPECT_FLOAT_EQ(d[1], 5.0f);
    EXPECT_FLOAT_EQ(d[2], 6.0f);
}

TEST_F(PlayerHandlersTest, QueriesThatWriteThroughTheDataNeedIt) {
    // Starting at -1 shows that the values checked below were really written by the query. Data 0
    // must answer 0 without a write, since there is no record to write to.
    float record[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    for (int32_t id : {224, 347, 333}) EXPECT_EQ(Query(id, 0), 0u) << id;
    EXPECT_EQ(Query(333, reinterpret_cast<uintptr_t>(record)), 1u);
    EXPECT_FLOAT_EQ(record[0], 632.1f);
    EXPECT_FLOAT_EQ(record[2], 800.0f);

    // 226 with no time passed answers 0 instead of dividing by it.
    instance->boneMatrices = &buffers[0][1];
    // buffers[0] serves as this frame's matrices and buffers[1] as the previous frame's. Both
    // pointers start at element 1, so bone n is element n + 1 of its buffer.
    instance->prevBoneMatrices = &buffers[1][1];
    qel::Matrix4SetTranslation(buffers[0][1], qel::Vector3(10.0f, 0.0f, 0.0f));
    gGT.frameTime = 0.0f;
    EXPECT_EQ(Query(226), 0u);
    // The first bone lies 10 units from its previous place, and 10 over a frame time of 2 gives 5.
    gGT.frameTime = 2.0f;
    EXPECT_EQ(Query(226), 5u);
}

// The answers the object data's answers block gives: bone matrices while
// the first bone is posed, a bone past the instance's bones answering 0,
// packed values, block addresses, the network id and the timed state.
TEST_F(PlayerHandlersTest, AnswersFromTheObjectDataAndTheRecord) {
    // The object data is handed out as const. The cast lets the test write the very block the
    // handlers read, so the answers below follow from the values set here.
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    ASSERT_NE(data, nullptr);
    PlayerAnswersData& a = data->answers;
    a.matrixBone = 2;
    a.headBone = 1;
    a.packedValues[0] = 7;
    a.packedValues[1] = 9;
    a.secondValue = 12.7f;
    a.movementClass = 5;
    // The table is not in the order of the query's data: data 0 reads entry 4, data 1 entry 3 and
    // data 2 entry 7.
    a.boneTable[4] = 1;   // data 0
    a.boneTable[3] = 2;   // data 1
    a.boneTable[7] = 9;   // data 2: no such bone
    instance->boneMatrices = &buffers[0][1];
    instance->prevBoneMatrices = &buffers[1][1];
    EXPECT_EQ(Query(11), 0u) << "the first bone at the identity: not posed";
    EXPECT_EQ(Query(223, 0), 0u);
    // Moving the first bone off the identity is what makes the pose count, even though the bone
    // asked for is another one. Bone 2 is element 3 of the buffer because of the offset by one.
    qel::Matrix4SetTranslation(buffers[0][1], qel::Vector3(0.5f, 0.0f, 0.0f));
    qel::Matrix4SetTranslation(buffers[0][3], qel::Vector3(1.0f, 2.0f, 3.0f));
    const auto* copy = reinterpret_cast<const float*>(Query(11));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &buffers[0][3].m[0][0]) << "a copy";
    // Float 13 of the matrix is row 3, column 1, the y of the translation (1, 2, 3).
    EXPECT_FLOAT_EQ(copy[13], 2.0f);
    // Unlike query 11, query 223 answers the address of the bone matrix itself. Data 0 gives bone
    // 1, which is element 2; data 1 gives bone 2, which is element 3. Bone 9 does not exist and
    // data 5 has no bone here, so both answer null.
    const struct {
        uintptr_t data;
        const qel::Matrix4* answer;
    } choices[] = {{0, &buffers[0][2]}, {1, &buffers[0][3]}, {2, nullptr}, {5, nullptr}};
    for (const auto& c : choices) EXPECT_EQ(Query(223, c.data), reinterpret_cast<uintptr_t>(c.answer)) << c.data;
    // kBones is one past the last valid index, the smallest value that has to be refused.
    a.matrixBone = kBones;
    EXPECT_EQ(Query(11), 0u) << "past the bones";

    // Query 14 reads the previous frame's matrices: head bone 1 is element 2 of buffers[1]. Its z
    // comes back raised by 150, from 6 to 156, while x stays 4.
    qel::Matrix4SetTranslation(buffers[1][2], qel::Vector3(4.0f, 5.0f, 6.0f));
    const auto* head = reinterpret_cast<const qel::Vector3*>(Query(14));
    ASSERT_NE(head, nullptr);
    EXPECT_FLOAT_EQ(head->x, 4.0f);
    EXPECT_FLOAT_EQ(head->z, 156.0f);
    a.headBone = -1;
    EXPECT_EQ(Query(14), 0u);
    instance->prevBoneMatrices = nullptr;
    // The valid bone is set again, so the 0 that follows can only come from the missing previous
    // matrices and not from the index -1.
    a.headBone = 1;
    EXPECT_EQ(Query(14), 0u) << "no previous matrices";

    // The first value fills the low 16 bits and the second the high ones: 7 + 9 * 65536 = 589831.
    // The next answer drops the fraction, so 12.7 becomes 12 and not 13.
    EXPECT_EQ(Query(38), 7u | (9u << 16));
    EXPECT_EQ(Query(114), 12u);
    EXPECT_EQ(Query(218), 5u);
    EXPECT_EQ(Query(342), reinterpret_cast<uintptr_t>(&a.tuningWords[0]));
    EXPECT_EQ(Query(343), reinterpret_cast<uintptr_t>(&a.tuningWords[1]));
    EXPECT_EQ(Query(393), reinterpret_cast<uintptr_t>(a.overrideTuning));

    // 53: the item in use answers; without one the weapon block while the
    // targeting's flag 0x800 is set.
    EXPECT_EQ(Query(53), 0u);
    // SetFlag takes a bit number, not a mask: bit 11 is 0x800.
    player->m_targeting->SetFlag(11);
    EXPECT_EQ(Query(53), reinterpret_cast<uintptr_t>(a.weaponParameters));
    items[0].queryHandler = [](Instance*, int32_t id) -> uintptr_t { return id == 53 ? 77u : 0u; };
    // The targeting flag is still set here, so the 77 shows that the item in use goes before the
    // weapon block.
    Fill(3, 1, 0);
    player->m_inventory->inUseList = 3;
    EXPECT_EQ(Query(53), 77u);
    items[0].queryHandler = nullptr;
    player->m_inventory->inUseList = -1;
    player->m_targeting->ClearFlag(11);

    // The state counts as on while the byte is set or the countdown is above 0. Either one is
    // enough, and a countdown that has run below 0 counts as over.
    const struct {
        uint8_t byte;
        float countdown;
        uintptr_t answer;
    } timed[] = {{0, 0.0f, 0}, {1, 0.0f, 1}, {0, 0.5f, 1}, {0, -1.0f, 0}};
    for (const auto& t : timed) {
        player->timedStateByte = t.byte;
        player->timedStateCountdown = t.countdown;
        EXPECT_EQ(Query(350), t.answer) << int(t.byte) << " " << t.countdown;
    }
    EXPECT_EQ(Query(327), 0u) << "no network controller";
    InstanceNetworkController controller;
    controller.networkId = 42;
    instance->netController = &controller;
    EXPECT_EQ(Query(327), 42u);
    // The controller is a local of this test, so the instance must let go of it before the scope
    // ends.
    instance->netController = nullptr;
}

// Query 382 looks for the held object and also asks a held player for his. With two players
// holding each other that could go round without end, so the first expectation proves that the
// question stops, and the second that the one step to the other player is still taken.
TEST_F(PlayerHandlersTest, HeldObjectAsksAHeldPlayerOnlyOnce) {
    test_players::SetPlayers(2);
    Player* other = PlayerManager::GetPlayer(1);
    other->m_instance->queryHandler = &PLAYER_Query;
    // Both instances get a nonzero serial before the two handles are set; a serial that is already
    // there is kept.
    instance->serial = instance->serial == 0 ? 1 : instance->serial;
    other->m_instance->serial = other->m_instance->serial == 0 ? 2 : other->m_instance->serial;
    player->heldPlayer.Set(other->m_instance);
    other->heldPlayer.Set(instance);   // they hold each other
    EXPECT_EQ(Query(382), 0u);
    other->m_inventory->lists[2].entries.Clear();
    ItemEntry entry;
    entry.first.Set(&items[0]);
    other->m_inventory->lists[2].entries.Append(entry);
    other->m_inventory->lists[2].current = 0;
    EXPECT_EQ(Query(382), reinterpret_cast<uintptr_t>(&items[0])) << "the held player's own object";
    // The shared teardown clears the handler of the fixture's own instance only, so the second
    // player's is cleared here.
    other->m_instance->queryHandler = nullptr;
}

// A message can be queued for later, handled at once or dropped. The return value and the queue's
// count tell these apart: a queued one answers nonzero and raises the count, while a dropped one
// answers 0 and leaves the count alone.
TEST_F(PlayerHandlersTest, MessageRoads) {
    // Unnamed ids and 13 are queued; ignored ids are not.
    EXPECT_NE(Message(13, 4), 0u);
    EXPECT_NE(Message(999, 5), 0u);
    EXPECT_EQ(Message(32), 0u);
    EXPECT_EQ(player->m_messageEvents.Count(), 2);
    // 89 is dropped while the player is hidden.
    player->m_flags = Player::kFlagHidden;
    EXPECT_EQ(Message(89), 0u);
    EXPECT_EQ(player->m_messageEvents.Count(), 2);
    player->m_flags = 0;
    EXPECT_NE(Message(89), 0u);
    EXPECT_EQ(player->m_messageEvents.Count(), 3);

    // 461 reaches the chain only with flags3 0x8 (its reaction: fall mode).
    player->moveMode = 0;
    player->m_flags3 &= ~Player::kFlags3Event456;
    EXPECT_EQ(Message(461), 0u);
    EXPECT_EQ(player->moveMode, 0);
    EXPECT_EQ(player->m_messageEvents.Count(), 3) << "dropped, not queued";
    player->m_flags3 |= Player::kFlags3Event456;
    Message(461);
    EXPECT_EQ(player->moveMode, 8);

    // 456 is forwarded, but reaches the reactions only with the same bit.
    player->motionRecords[0].values[0].x = 5.0f;
    player->m_flags3 &= ~Player::kFlags3Event456;
    Message(456);
    EXPECT_EQ(player->motionRecords[0].values[0].x, 5.0f);
    player->m_flags3 |= Player::kFlags3Event456;
    Message(456);
    EXPECT_EQ(player->motionRecords[0].values[0].x, 0.0f);
}

// Message 169 is also what the post-physics step posts every frame: a hang
// outlasts it. Only a 169 that names the held item lets go of it, keeping
// the place along it.
TEST_F(PlayerHandlersTest, TheFrameNoticeKeepsTheHangAndANamedReleaseLetsGo) {
    // Both items share one record, so nothing but the item's own address can tell the held one
    // from the other.
    MarkupRecord ledge{};
    ledge.type = 1;
    MarkupItem held{}, other{};
    held.shape = &ledge;
    other.shape = &ledge;
    player->m_support = &held;
    player->supportPosition = 1.25f;
    // Sent without data, as the frame's notice is. Several frames are run so that a release
    // delayed by a frame would show too.
    for (int frame = 0; frame < 3; ++frame) Message(169);
    EXPECT_EQ(player->m_support, &held) << "the frame's notice is no release";
    Message(169, reinterpret_cast<uintptr_t>(&other));
    EXPECT_EQ(player->m_support, &held) << "another item's release leaves the hold";
    Message(169, reinterpret_cast<uintptr_t>(&held));
    EXPECT_EQ(player->m_support, nullptr);
    EXPECT_FLOAT_EQ(player->supportPosition, 1.25f);
}

TEST_F(PlayerHandlersTest, SuspendRestoreAndInvulnerability) {
    // An event already waiting, to show that suspending the controls also empties the queue and
    // leaves nothing to react to later.
    player->m_messageEvents.Push(7, 0);
    Message(12, 1);
    EXPECT_NE(player->m_flags & Player::kFlagControlSuspended, 0u);
    EXPECT_TRUE(player->m_messageEvents.Empty());
    // Two bits are set so that the restore can be seen to clear only bit 0: 0x11 becomes 0x10.
    player->lookAt.flags = 0x11;
    Message(12, 0);
    EXPECT_EQ(player->m_flags & Player::kFlagControlSuspended, 0u);
    EXPECT_FLOAT_EQ(player->m_invulnerableTime, 30.0f);
    EXPECT_EQ(player->lookAt.flags, 0x10u);
    // Message 105 ends the 30 units of invulnerability that the restore gave and sets the latch.
    Message(105);
    EXPECT_FLOAT_EQ(player->m_invulnerableTime, 0.0f);
    EXPECT_EQ(player->m_invulnerableLatch, 1);
}

TEST_F(PlayerHandlersTest, RecordMessagesWithoutDataChangeNothing) {
    player->attachPoint = qel::Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    player->secondSupportPoints[0] = qel::Vector4(4.0f, 4.0f, 4.0f, 0.0f);
    instance->position = qel::Vector3(7.0f, 8.0f, 9.0f);
    // These messages take their data as the address of a record. With 0 they must be consumed
    // without reading it, so the marks set above stay and nothing is queued either.
    for (int32_t id : {33, 36, 37, 116, 149, 401, 521}) {
        EXPECT_EQ(Message(id, 0), 0u) << id;
        EXPECT_FLOAT_EQ(player->attachPoint.x, 1.0f) << id;
        EXPECT_FLOAT_EQ(player->secondSupportPoints[0].x, 4.0f) << id;
        EXPECT_EQ(player->lookAt.flags & 1u, 0u) << id;
        EXPECT_FLOAT_EQ(instance->position.x, 7.0f) << id;
    }
    EXPECT_TRUE(player->m_messageEvents.Empty());
    // A negative list index names no list.
    Fill(1, 2, 0);
    // Cast to the unsigned word, -1 becomes a huge number. The handler has to take it as a signed
    // index and refuse it; list 1 holds a selected item, so a wrong pick could show up as a
    // recorded message.
    EXPECT_EQ(Message(81, static_cast<uintptr_t>(-1)), 0u);
    EXPECT_TRUE(s_itemMessages.empty());

    // With data: 33 moves the stored positions and heights.
    const float delta[4] = {10.0f, 0.0f, -2.0f, 0.0f};
    player->storedHeights[0] = 5.0f;
    player->m_fallStartZ = 1.0f;
    Message(33, reinterpret_cast<uintptr_t>(delta));
    EXPECT_FLOAT_EQ(player->attachPoint.x, 11.0f);
    EXPECT_FLOAT_EQ(player->attachPoint.z, 1.0f);
    EXPECT_FLOAT_EQ(player->storedHeights[0], 3.0f);
    EXPECT_FLOAT_EQ(player->m_fallStartZ, -1.0f);
    // 116 sets the look-at point and its two parameters.
    const float look[4] = {1.0f, 2.0f, 3.0f, static_cast<float>((7 << 16) | 9)};
    Message(116, reinterpret_cast<uintptr_t>(look));
    EXPECT_EQ(player->lookAt.flags & 1u, 1u);
    EXPECT_FLOAT_EQ(player->lookAt.parameters[0], 9.0f);
    EXPECT_FLOAT_EQ(player->lookAt.parameters[1], 7.0f);
    Message(106);
    EXPECT_EQ(player->lookAt.flags & 1u, 0u);
}

// The push moves the instance by a thirtieth of its vector for each unit of frame time: 30 at
// frame time 1 moves 1, at 2 moves 2. A frame time of 10 would give 10, but counts as 2, so a long
// frame cannot throw the player far.
TEST_F(PlayerHandlersTest, PushIsCappedAtTwoFrames) {
    const float push[4] = {30.0f, 0.0f, 0.0f, 0.0f};
    struct Case {
        float frameTime, moved;
    } cases[] = {{1.0f, 1.0f}, {2.0f, 2.0f}, {10.0f, 2.0f}};
    for (const Case& c : cases) {
        // The push adds to the position, so each case has to start from the origin again.
        instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
        gGT.frameTime = c.frameTime;
        Message(401, reinterpret_cast<uintptr_t>(push));
        EXPECT_FLOAT_EQ(instance->position.x, c.moved) << c.frameTime;
    }
}

// Sends the death message twice in a row and then its reset. What belongs to the change of state
// must happen once, while the flags, the partner's move and the count of 262 must come out right
// on both rounds.
TEST_F(PlayerHandlersTest, DeathTwiceAndItsReset) {
    test_players::SetPlayers(2);
    Player* other = PlayerManager::GetPlayer(1);
    instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    ASSERT_NE(player->m_cameraManager, nullptr);
    player->m_cameraManager->SetPlayerInstance(instance);
    for (int32_t round = 0; round < 2; ++round) {
        other->m_instance->position = qel::Vector3(5000.0f, 0.0f, 0.0f);
        // Zeroed on both rounds, so that the motion reset shows: the first death writes -5.72443
        // here, and the second has to leave the 0 alone.
        instance->motion[kInstanceMotionGravity + 2] = 0.0f;
        Message(162, 1);
        EXPECT_EQ(player->m_flags, Player::kFlagDeadWaiting) << round;
        EXPECT_NE(player->m_flags3 & Player::kFlags3Dead, 0u) << round;
        // Only the first death resets the motion (the state change goes once).
        EXPECT_EQ(instance->motion[kInstanceMotionGravity + 2], round == 0 ? -5.72443f : 0.0f) << round;
        EXPECT_FLOAT_EQ(other->m_instance->position.x, 0.0f) << "the partner joins player 0, round " << round;
        EXPECT_EQ(Count(262), round + 1);
    }
    EXPECT_EQ(player->m_cameraManager->EffectiveMode(), kCameraModeCheat) << "the death camera";
    EXPECT_TRUE(SOUND_IsMutedForPlayerDeath());
    // The death ends without data; a later hit lands again.
    Message(162, 0);
    EXPECT_FALSE(SOUND_IsMutedForPlayerDeath());
    EXPECT_EQ(player->m_flags & Player::kFlagDeadWaiting, 0u);
    EXPECT_EQ(player->m_flags3 & Player::kFlags3Dead, 0u);
    EXPECT_EQ(player->m_cameraManager->EffectiveMode(), kCameraModeGame);
}

// Each case starts at 20 of 100. Events 5 and 6 add their data, so 50 gives 70, 15 gives 35 and 0
// changes nothing. Event 78 fills up to the maximum, and 500 is cut off at the maximum.
TEST_F(PlayerHandlersTest, HealEvents) {
    struct Case {
        int32_t id;
        intptr_t data;
        int32_t health;
    } cases[] = {{6, 50, 70}, {5, 0, 20}, {5, 15, 35}, {78, 0, 100}, {6, 500, 100}};
    for (const Case& c : cases) {
        health->m_health = 20;
        EXPECT_EQ(Event(c.id, c.data), nullptr);
        EXPECT_EQ(health->m_health, c.health) << c.id << " " << c.data;
    }
}

// Event 0x2000041 steps forward and 0x2000042 back, both with a wrap: among three entries 2 goes
// to 0, and 0 goes back to 2. Stepping back from no selection takes the last entry. A single entry
// stays selected, and an empty list keeps -1.
TEST_F(PlayerHandlersTest, InventoryCyclingPresses) {
    Inventory& inv = *player->m_inventory;
    inv.inUseList = 1;
    struct Case {
        int32_t id, count, from, to;
    } cases[] = {{0x2000041, 1, 0, 0}, {0x2000041, 3, 2, 0}, {0x2000041, 3, 0, 1}, {0x2000042, 3, 0, 2},
                 {0x2000042, 3, 2, 1}, {0x2000042, 3, -1, 2}, {0x2000041, 0, -1, -1}, {0x2000042, 0, -1, -1}};
    for (const Case& c : cases) {
        Fill(1, c.count, c.from);
        EXPECT_EQ(Event(c.id), nullptr);
        EXPECT_EQ(inv.lists[1].current, c.to) << std::hex << c.id << std::dec << " count " << c.count << " from " << c.from;
    }
    // Lists 3 and 7 do not cycle.
    inv.inUseList = 3;
    // In list 1 the same press takes three entries from index 0 to 1, as the table shows, so an
    // unchanged 0 here means that the list was refused.
    Fill(3, 3, 0);
    Event(0x2000041);
    EXPECT_EQ(inv.lists[3].current, 0);
    // A slot press picks list 1's entry when it exists.
    inv.inUseList = 1;
    Fill(1, 2, 0);
    // This press stands for index 1 and 0x2000046 for index 3. With two entries the second press
    // finds nothing and must leave the selection where it was.
    Event(0x2000044);
    EXPECT_EQ(inv.lists[1].current, 1);
    Event(0x2000046);
    EXPECT_EQ(inv.lists[1].current, 1) << "no fourth entry";
}

// A release is passed on under its own id to the current item of list 3. It counts as consumed
// even when no item is selected, so it does not come back to the caller.
TEST_F(PlayerHandlersTest, ReleasesGoToTheListsCurrentItem) {
    Fill(3, 2, -1);
    EXPECT_EQ(Event(0x8000047), nullptr);
    EXPECT_TRUE(s_itemMessages.empty()) << "index -1: nobody to tell";
    player->m_inventory->lists[3].current = 1;
    Event(0x8000047, 3);
    ASSERT_EQ(s_itemMessages.size(), 1u);
    EXPECT_EQ(s_itemMessages[0], 0x8000047);

    // 114 writes the yaw only through a record.
    instance->rotation.z = 1.25f;
    EXPECT_EQ(Event(114, 0), nullptr);
    float yaw = 0.0f;
    Event(114, reinterpret_cast<intptr_t>(&yaw));
    EXPECT_FLOAT_EQ(yaw, 1.25f);
    // An id without a reaction comes back.
    EXPECT_EQ(Event(12345), &event);
}

// Follows the health fraction from a checkpoint to the restore. Query 23 is not a plain question
// here: it writes the progress. Message 35 reads it back, but only if this run has written it or
// the game was started from a loaded save.
TEST_F(PlayerHandlersTest, StoredProgressRestoresHealthOnlyOnceACheckpointWroteIt) {
    CreateSaveBuffers();
    PlayerProgressData* progress = PLAYER_GetSlotProgressData(PLAYER_GetResolvedIndex(player));
    ASSERT_NE(progress, nullptr);
    // The slot's values are kept and put back at the end, while the save buffers still exist.
    const int32_t savedWrites = progress->writes;
    const float savedStat = progress->GetPlayerStat1();
    progress->writes = 0;
    progress->SetPlayerStat1(0.0f);
    Message(35);
    EXPECT_EQ(health->m_health, 100) << "nothing stored yet: the player does not start dead";

    // 40 of 100 is stored as the fraction 0.4. Health then goes back to 100, so the 40 after
    // message 35 must come from the stored value.
    health->m_health = 40;
    EXPECT_EQ(Query(23), 0u);
    EXPECT_GT(progress->writes, 0);
    EXPECT_FLOAT_EQ(progress->GetPlayerStat1(), 0.4f);
    health->m_health = 100;
    Message(35);
    EXPECT_EQ(health->m_health, 40);

    // A profile from a loaded save keeps the fraction a checkpoint wrote
    // before the game was left: it is restored though this run wrote nothing.
    progress->writes = 0;
    // The restore mode is global, so it is set back to normal below before the test ends.
    GameFlow::SetRestoreMode(GameFlow::kRestoreLoadSave);
    health->m_health = 100;
    Message(35);
    EXPECT_EQ(health->m_health, 40);
    GameFlow::SetRestoreMode(GameFlow::kRestoreNormal);
    progress->writes = savedWrites;
    progress->SetPlayerStat1(savedStat);
    DestroySaveBuffers();
}

// Message 35 gives the content rows' upgrades once the progress is written,
// before the stored health fraction is taken (a fraction of the raised
// maximum), and only once: a second message keeps the levels as they are.
// Column 0 (the base game) is present; column 1's pack is not mounted.
TEST_F(PlayerHandlersTest, StoredProgressGivesTheContentRowsUpgradesOnce) {
    // A type 0 row with a parameter of 10 makes health grow with its level: three levels raise the
    // maximum from 100 to 100 + 3 * 10 = 130.
    datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
    PlayerAmmoTypeRow health0{};
    health0.type = 0;
    health0.capacity = 9;
    health0.paramInt = 10;
    spec.ammoTypes = {health0};
    datagen::PlayerDataSpec::ContentRowSpec row;
    // Both columns are named but only column 0 is present, so the ammo upgrade of 1 counts once.
    // The completed level entry adds 2, which makes level 3.
    row.columns = 0x3;
    row.ammoUpgrade = {{0, 1}};
    row.levelUpgrade = {{0, 2}};
    PlayerContentLevelEntry entry{};
    entry.flagCount = 1;
    entry.flags[0] = PlayerContentFlag{0, 2};
    row.levelEntries = {entry};
    spec.contentRows = {row};
    UseData(spec);
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(PLAYER_GetObjectData(instance), data.Block(), data.Size(), &why)) << why;
    // UseData has replaced the object data, so the ammo's type table must be taken from the new
    // block. The applied mark is cleared as well, because while it is set the rows would not be
    // given.
    player->m_ammo.owner = player;
    player->m_ammo.SetTypeTable(PLAYER_GetObjectData(instance)->gear.ammoTypes.Get(), 1);
    player->m_ammo.contentRowsApplied = false;

    CreateSaveBuffers();
    PlayerProgressData* progress = PLAYER_GetSlotProgressData(PLAYER_GetResolvedIndex(player));
    ASSERT_NE(progress, nullptr);
    const int32_t savedWrites = progress->writes;
    const float savedStat = progress->GetPlayerStat1();
    progress->writes = 0;
    // With the write count at 0 neither the upgrades nor the stored health may be touched,
    // although the content rows are in place.
    Message(35);
    EXPECT_EQ(health->m_maximum, 100) << "nothing written yet: no upgrade";
    EXPECT_EQ(player->m_ammo.base[0], 0);

    // Setting this flag in the stored level entry completes the one entry that the content row
    // lists.
    SaveGameLevelInfoData_SetWordBit(PlayerProgressData::GetLevelEntry(0, 0), 2, 0, true);
    progress->writes = 1;
    progress->SetPlayerStat1(0.5f);
    Message(35);
    EXPECT_EQ(player->m_ammo.base[0], 3) << "one present column and one complete level entry";
    EXPECT_EQ(health->m_maximum, 130);
    EXPECT_EQ(health->m_health, 65) << "the stored half of the raised maximum";
    // Without the applied mark the levels would be added again and reach 6, with a maximum of 160.
    Message(35);
    EXPECT_EQ(player->m_ammo.base[0], 3) << "given once";
    EXPECT_EQ(health->m_maximum, 130);

    // The flag lies in the stored progress and not in the player, so it is cleared again along
    // with the other saved values.
    SaveGameLevelInfoData_SetWordBit(PlayerProgressData::GetLevelEntry(0, 0), 2, 0, false);
    progress->writes = savedWrites;
    progress->SetPlayerStat1(savedStat);
    DestroySaveBuffers();
}

// Event 470 pushes a preset on the proxy with its collision prim on; presets
// stack, and an empty event takes the last off (the prim with it), until the
// proxy is back at the targets it had before the first.
TEST_F(PlayerHandlersTest, ProxyPresetEventsStackAndUnstackWithTheCollisionPrim) {
    PhysicsProxy proxy;
    instance->physicsProxy = &proxy;
    // The radii 30, 50 and 10 all differ, so the proxy's target radius alone tells which layer is
    // in force: the size before the first preset, the wide one or the narrow one.
    proxy.SetTargetShapeSize(30.0f, 90.0f);
    Geometry geometry;
    geometry.Init();
    player->collisionPrimHandle = proxy.AddAttachment(&geometry);
    CollisionPrim* prim = proxy.FindCollisionPrim(player->collisionPrimHandle);
    ASSERT_NE(prim, nullptr);
    // The prim starts disabled, so that the first push can be seen to switch it on.
    prim->Disable();
    const PhysicsProxyPreset wide{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 5.0f, 0.0f}, {50.0f, 60.0f}, 0, 0, 0, 0};
    const PhysicsProxyPreset narrow{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 7.0f, 0.0f}, {10.0f, 20.0f}, 0, 0, 0, 0};
    EXPECT_EQ(Event(470, reinterpret_cast<intptr_t>(&wide)), nullptr);
    EXPECT_EQ(prim->disabled, 0);
    Event(470, reinterpret_cast<intptr_t>(&narrow));
    EXPECT_FLOAT_EQ(proxy.targetRadius, 10.0f);
    // Taking off the narrow preset brings back the wide one's targets, yet the prim goes off at
    // once, even though a preset is still on the stack.
    Event(470, 0);
    EXPECT_EQ(prim->disabled, 1);
    EXPECT_FLOAT_EQ(proxy.targetRadius, 50.0f) << "the preset beneath";
    EXPECT_FLOAT_EQ(proxy.targetOffset.z, 5.0f);
    Event(470, 0);
    EXPECT_FLOAT_EQ(proxy.targetRadius, 30.0f) << "the targets before the first";
    EXPECT_FLOAT_EQ(proxy.targetLength, 90.0f);
    // One empty event more than there were pushes: the count must stay at 0 and not go below it.
    Event(470, 0);
    EXPECT_EQ(player->m_proxyPresetCount, 0) << "nothing left to take off";
    // A full list refuses another push and keeps what it holds.
    for (int32_t i = 0; i < Player::kProxyPresetDepth; ++i) Event(470, reinterpret_cast<intptr_t>(&wide));
    Event(470, reinterpret_cast<intptr_t>(&narrow));
    EXPECT_EQ(player->m_proxyPresetCount, Player::kProxyPresetDepth);
    EXPECT_FLOAT_EQ(proxy.targetRadius, 50.0f);
    while (player->m_proxyPresetCount > 0) Event(470, 0);
    // The geometry and the proxy are locals. The attachment, the handle and the instance's pointer
    // are undone before they go out of scope.
    proxy.RemoveAttachment(prim->id);
    player->collisionPrimHandle = -1;
    instance->physicsProxy = nullptr;
}

// Query 250 tells how deep the player's proxy is pressed into one given instance: the deepest
// contact with it or its parts, 0 if there is none. Query 348 answers the current script
// difficulty.
TEST_F(PlayerHandlersTest, PenetrationIntoAnInstanceAndTheDifficulty) {
    PhysicsProxy proxy;
    instance->physicsProxy = &proxy;
    items[1].attachment.parentInstance = &items[0];   // a part of items[0]
    Geometry geometries[4];
    GeometryOwner owners[4];
    // A contact names only a geometry. The way from there to an instance leads through the
    // geometry's user data and the owner it points to, which is set up here for four of them.
    for (int32_t i = 0; i < 4; ++i) {
        owners[i].owner = &items[i];
        geometries[i].userData = &owners[i];
    }
    Geometry unowned;
    // A negative separation is a depth. The two deepest contacts, -20 and -30, have no owner and
    // must not be counted for anyone, not even when the question is asked with null.
    const struct {
        const Geometry* other;
        float separation;
    } contacts[] = {{&geometries[0], -2.3f}, {&geometries[1], -4.0f}, {&geometries[2], -9.0f},
                    {&geometries[3], 1.5f}, {&unowned, -20.0f}, {nullptr, -30.0f}};
    for (const auto& c : contacts) {
        proxy.contacts[proxy.contactCount].other = c.other;
        proxy.contacts[proxy.contactCount++].separation = c.separation;
    }
    // items[1] is asked alone; items[0] is its parent and counts it too;
    // items[3] only touches.
    const struct {
        const Instance* asked;
        uint32_t depth;
    } cases[] = {{&items[0], 4u}, {&items[1], 4u}, {&items[2], 9u}, {&items[3], 0u}, {nullptr, 0u}};
    for (const auto& c : cases)
        EXPECT_EQ(Query(250, reinterpret_cast<uintptr_t>(c.asked)), c.depth) << (c.asked != nullptr ? c.asked->serial : 0);
    instance->physicsProxy = nullptr;
    EXPECT_EQ(Query(250, reinterpret_cast<uintptr_t>(&items[0])), 0u) << "no proxy";
    items[1].attachment.parentInstance = nullptr;

    // The difficulty is global, so the value found is kept and set back after the loop.
    const int32_t saved = qel::GetCurrentScriptDifficulty();
    for (int32_t difficulty : {0, 2}) {
        qel::SetCurrentScriptDifficulty(difficulty);
        EXPECT_EQ(Query(348), static_cast<uint32_t>(difficulty));
    }
    qel::SetCurrentScriptDifficulty(saved);
}

TEST_F(PlayerHandlersTest, ModelEntryAndItemInHandMessages) {
    // 36 drops a keyed slot of the current model, only for a kind-1 record
    // with a real key.
    InstanceModelState model;
    instance->modelState = &model;
    auto* definition = const_cast<ObjectDefinition*>(INSTANCE_GetDefinition(instance));
    ASSERT_NE(definition, nullptr);
    const int16_t savedModels = definition->modelCount;
    // The definition is not this test's own, so its model count is kept above and put back once
    // the notices are done.
    definition->modelCount = 1;
    const uint16_t key = INSTANCE_AddKeyedSlot(instance, InstanceKeyedSlot{});
    ASSERT_NE(key, 0u);
    // The cases share one slot and run in order, so the one that drops it stands last. Before it
    // come a wrong kind with the right key, the key -1 and a key that no slot has; each must leave
    // the slot in place.
    const struct {
        PlayerModelEntryNotice notice;
        int32_t slotsLeft;
    } cases[] = {{{0, 0, static_cast<int16_t>(key)}, 1},
                 {{kPlayerModelEntryKindKeyed, 0, -1}, 1},
                 {{kPlayerModelEntryKindKeyed, 0, static_cast<int16_t>(key + 1)}, 1},
                 {{kPlayerModelEntryKindKeyed, 0, static_cast<int16_t>(key)}, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Message(36, reinterpret_cast<uintptr_t>(&c.notice)), 0u);
        EXPECT_EQ(model.slotCount, c.slotsLeft) << int(c.notice.kind) << " " << c.notice.key;
    }
    EXPECT_EQ(Message(36, 0), 0u) << "no record";
    EXPECT_TRUE(player->m_messageEvents.Empty());
    definition->modelCount = savedModels;
    instance->modelState = nullptr;

    // 69 destroys the item in hand, and nothing without one in hand.
    Fill(1, 2, 1);
    // The selected item of the list in use is not yet in hand: that takes targeting flag 4 too.
    // The first 69 therefore leaves items[1] alone, and the second marks it killed without
    // touching items[0].
    player->m_inventory->inUseList = 1;
    Message(69);
    EXPECT_EQ(items[1].flags & kInstanceFlagKilled, 0u) << "not in hand";
    ASSERT_NE(player->m_targeting, nullptr);
    player->m_targeting->SetFlag(4, true);
    Message(69);
    EXPECT_NE(items[1].flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(items[0].flags & kInstanceFlagKilled, 0u);
    items[1].flags &= ~kInstanceFlagKilled;
}

// Message 176 gives the first processor the death animation's callback and
// takes it back; message 127 plays the shallow or the deep splash only in
// the water; message 149 takes a hit only while flags3 0x800000 is set.
namespace {
std::vector<uint32_t> s_sounds;
// Stands in for the hook that plays a sound by id. It keeps the id, plays nothing and reports
// success.
bool RecordSound(int32_t, const qel::Vector3&, uint32_t id, float, float, int32_t, float) {
    s_sounds.push_back(id);
    return true;
}
}  // namespace

TEST_F(PlayerHandlersTest, DeathAnimationSplashAndHitMessages) {
    AnimComponent* savedAnim = instance->anim;
    instance->anim = AnimComponent::Create(5, instance);
    AnimProcessor* p = instance->anim->GetProcessor(0);
    ASSERT_NE(p, nullptr);
    // Adds tracks until there are two or no further one is given, so that the callback is checked
    // on more than the first track where possible. The loop needs no body, as its condition does
    // the work.
    while (p->TrackCount() < 2 && p->AddTrack(0, 0) != nullptr) {
    }
    // The flag is set on all tracks first, so that its absence after the message proves that the
    // message cleared it.
    for (int32_t i = 0; i < p->TrackCount(); ++i) p->GetTrack(i)->flags |= kAnimTrackDiscardRootTranslation;
    Message(176, 1);
    for (int32_t i = 0; i < p->TrackCount(); ++i) {
        EXPECT_EQ(p->GetTrack(i)->callback, &PLAYER_AnimEventReleaseControllers) << i;
        EXPECT_EQ(p->GetTrack(i)->flags & kAnimTrackDiscardRootTranslation, 0) << i;
    }
    Message(176, 0);
    EXPECT_EQ(p->GetTrack(0)->callback, &PLAYER_AnimEvent0);
    AnimComponent::Destroy(instance->anim);
    instance->anim = savedAnim;

    const InstanceEventHooks saved = INSTANCE_GetEventHooks();
    // Starts from a copy of the hooks in force and replaces one entry, so the others go on working
    // as before.
    InstanceEventHooks hooks = saved;
    hooks.playSoundById = &RecordSound;
    INSTANCE_SetEventHooks(hooks);
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    data->answers.splashSounds[0] = 21;
    data->answers.splashSounds[1] = 22;
    // The deep sound needs a depth of at least 512 and a player who is not moving up. 512 at rest
    // gives 22, 512 while rising at 3 falls back to the shallow 21, and 511.9 is still shallow
    // even when sinking. Outside a water volume the depth does not matter.
    const struct {
        bool inWater;
        float depth, rise;
        uint32_t sound;   // 0: none
    } splashes[] = {{false, 600.0f, 0.0f, 0}, {true, 100.0f, 0.0f, 21}, {true, 512.0f, 0.0f, 22},
                    {true, 512.0f, 3.0f, 21}, {true, 511.9f, -3.0f, 21}};
    for (const auto& c : splashes) {
        s_sounds.clear();
        player->waterVolume = c.inWater ? &items[3] : nullptr;
        player->waterFlags = 0;
        player->waterReferenceHeight = c.depth;
        player->waterSecondHeight = 0.0f;
        instance->motion[kInstanceMotionVelocity + 2] = c.rise;
        EXPECT_EQ(Message(127), 0u) << "handled, not queued";
        if (c.sound == 0)
            EXPECT_TRUE(s_sounds.empty()) << c.depth;
        else
            EXPECT_EQ(s_sounds, std::vector<uint32_t>{c.sound}) << c.depth << " " << c.rise;
    }
    player->waterVolume = nullptr;
    INSTANCE_SetEventHooks(saved);

    InstanceContactRecord hit;
    hit.other = &items[1];
    hit.pushOut = qel::Vector3(1.0f, 0.0f, 0.0f);
    player->m_flags3 &= ~Player::kFlags3AcceptsHits;
    Message(149, reinterpret_cast<uintptr_t>(&hit));
    EXPECT_EQ(instance->contact, nullptr) << "not taken without the flag";
    player->m_flags3 |= Player::kFlags3AcceptsHits;
    Message(149, 0);
    EXPECT_EQ(instance->contact, nullptr) << "no record, no change";
    Message(149, reinterpret_cast<uintptr_t>(&hit));
    ASSERT_NE(instance->contact, nullptr);
    EXPECT_NE(instance->contact, &hit) << "a copy of its own";
    EXPECT_EQ(instance->contact->other, &items[1]);
    // Taking the hit has left a collision block from the default allocator on the instance. The
    // test gives it back and clears both pointers, so that neither leads to freed memory.
    qel::GetDefaultAllocator()->Free(instance->collisionBlock);
    instance->collisionBlock = nullptr;
    instance->contact = nullptr;
}

// Message 377: the linked item's chosen counter running dry puts it away
// and selects the first weapon; a counter with rounds left keeps it.
TEST_F(PlayerHandlersTest, TheAmmunitionCheckPutsAnEmptyLinkedItemAway) {
    // The row and the use data are static because the handler below is a lambda without captures,
    // which cannot reach ordinary locals.
    static AmmoRequirementRow row;
    // The row's result chooses the counter: 5 means counterValue[5], the one the loop sets.
    row.result = 5;
    static ItemUseData use;
    use.upgrades.rowCount = 1;
    use.upgrades.rows = &row;
    items[0].queryHandler = [](Instance*, int32_t id) -> uintptr_t {
        return id == kItemQueryUseData ? reinterpret_cast<uintptr_t>(&use) : 0u;
    };
    player->m_linkedInstance.Set(&items[0]);
    // With 3 rounds left the item hears nothing of the kind. At 0 it gets message 345, which is
    // how the test sees it being put away.
    for (const int32_t rounds : {3, 0}) {
        s_itemMessages.clear();
        player->m_inventory->counterValue[5] = rounds;
        Message(377);
        const bool told = std::find(s_itemMessages.begin(), s_itemMessages.end(), 345) != s_itemMessages.end();
        EXPECT_EQ(told, rounds == 0) << rounds;
    }
    player->m_linkedInstance.Set(nullptr);
    s_itemMessages.clear();
    Message(377);
    EXPECT_TRUE(s_itemMessages.empty()) << "no linked item";
    items[0].queryHandler = nullptr;
}

// Events of the reaction table: the charge, the let-go's link states, the
// fall mode's landing byte, the extra point list's modes, the forced target
// and the hold counter's variant choice (288, 288, 284 chooses once).
TEST_F(PlayerHandlersTest, ReactionTableEvents) {
    player->m_chargeCounter.value = 0.0f;
    // The data counts in thousandths and the charges add up: 500 and 250 make 0.5 + 0.25 = 0.75.
    Event(216, 500);
    Event(216, 250);
    EXPECT_FLOAT_EQ(player->m_chargeCounter.value, 0.75f);

    // A first agent of the test's own (the fixture starts none).
    ASSERT_EQ(player->m_stateControl->agents[0], nullptr);
    Agent own(instance, nullptr);
    Agent* agent = &own;
    player->m_stateControl->agents[0] = agent;
    // The let-go depends only on the sign of the pending link: a negative one becomes -3, and 0 or
    // above becomes -5. The release vector is cleared in both cases.
    const struct {
        int32_t link, state;
    } links[] = {{-1, -3}, {-7, -3}, {0, -5}, {4, -5}};
    for (const auto& l : links) {
        agent->pendingLink = l.link;
        player->releaseVector = qel::Vector4(1.0f, 2.0f, 3.0f, 0.0f);
        Event(459);
        EXPECT_EQ(agent->pendingLink, l.state) << l.link;
        EXPECT_FLOAT_EQ(player->releaseVector.x, 0.0f);
    }
    // The agent is a local of this test, so its place in the state control is emptied again.
    player->m_stateControl->agents[0] = nullptr;

    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    data->answers.landingThreshold = -10;
    // The landing byte is cleared only when the player falls faster than the threshold of -10: at
    // -20 it goes to 0, while exactly -10 or a rise of 5 keeps it. The move mode becomes 8 in all
    // cases.
    const struct {
        uint8_t byte;
        float rise;
        uint8_t after;
    } landings[] = {{1, -20.0f, 0}, {1, -10.0f, 1}, {1, 5.0f, 1}, {0, -20.0f, 0}};
    for (const auto& c : landings) {
        player->landingByte = c.byte;
        instance->motion[kInstanceMotionVelocity + 2] = c.rise;
        Event(461);
        EXPECT_EQ(player->moveMode, 8);
        EXPECT_EQ(player->landingByte, c.after) << c.rise;
    }

    Event(487, reinterpret_cast<intptr_t>(&items[0]));
    Event(488, reinterpret_cast<intptr_t>(&items[1]));
    ASSERT_NE(player->m_pointLists->FindExtra(&items[0]), nullptr);
    EXPECT_EQ(player->m_pointLists->FindExtra(&items[0])->mode, 0);
    EXPECT_EQ(player->m_pointLists->FindExtra(&items[1])->mode, 1);
    Event(488, reinterpret_cast<intptr_t>(&items[0]));
    EXPECT_EQ(player->m_pointLists->FindExtra(&items[0])->mode, 1) << "added again: the new mode";
    Event(490, reinterpret_cast<intptr_t>(&items[0]));
    EXPECT_EQ(player->m_pointLists->FindExtra(&items[0]), nullptr);
    // A null item must neither be added nor cause a crash. For event 517 further down, null does
    // have a meaning: it takes the forced target off.
    Event(487, 0);   // null: nothing

    Event(517, reinterpret_cast<intptr_t>(&items[2]));
    EXPECT_EQ(player->m_targeting->GetForcedTarget(), &items[2]);
    Event(517, 0);
    EXPECT_EQ(player->m_targeting->GetForcedTarget(), nullptr);

    datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
    spec.variantSets = {{1, -1, {PlayerVariantPair{1.0f, {0, 10}}}}};
    UseData(spec);
    ASSERT_NE(player->deathEffect, nullptr);
    // The effect still refers to the block of the data used before, so it is pointed at the new
    // one, which holds the variant set.
    player->deathEffect->block = PLAYER_GetObjectData(instance)->body.deathEffect.Get();
    player->variantCurrent = 1;
    player->holdCounter = 0;
    // The counter runs 1, 2, 1, 0, 0. A variant is chosen when it leaves 0 and when it comes back
    // to 0, not in between. The last event finds it at 0 already and so chooses nothing.
    const struct {
        int32_t event;
        bool chooses;
    } holds[] = {{288, true}, {288, false}, {284, false}, {284, true}, {284, false}};
    for (const auto& h : holds) {
        // -1 marks that nothing has been chosen yet; any other value after the event means a
        // choice was made.
        player->lastVariantPair = -1;
        Event(h.event);
        EXPECT_EQ(player->lastVariantPair != -1, h.chooses) << h.event << " hold " << player->holdCounter;
    }
    EXPECT_EQ(player->holdCounter, 0) << "never below 0";
}

// On the rope a fall is fatal only with a length limit, once the start is
// farther above the rope's user body than the rope pays out.
TEST_F(PlayerHandlersTest, AFallOnTheRopeIsFatalPastItsLengthLimit) {
    Body body;
    body.Init(nullptr);
    GrappleRope rope;
    rope.m_userBody = &body;
    GrappleDevice device;
    player->m_grapple = &device;
    player->m_fallStartZ = 0.0f;
    player->m_fallOffset = 0.0f;
    player->m_attachRecord.groundHeight = MarkupAttachRecord::kGroundNotProbed;
    player->m_attachRecord.item = nullptr;
    // The player stands above the fall's start and moves down slowly, so the fall itself is not
    // fatal, as the case without a rope shows. What decides below is the rope's body and its
    // limit.
    instance->position = qel::Vector3(0.0f, 0.0f, 10.0f);
    instance->motion[kInstanceMotionVelocity + 2] = -1.0f;
    // With the start at 0, a body at -600 lies 600 below it, more than the limit of 500, and the
    // fall is fatal. Exactly 500 is not, and a limit of 0 means that there is none.
    const struct {
        bool withRope;
        float limit, bodyZ;
        bool fatal;
    } cases[] = {{false, 500.0f, -600.0f, false}, {true, 0.0f, -600.0f, false}, {true, 500.0f, -600.0f, true},
                 {true, 500.0f, -500.0f, false}, {true, 500.0f, -100.0f, false}};
    for (const auto& c : cases) {
        device.rope = c.withRope ? &rope : nullptr;
        rope.maxLength = c.limit;
        body.SetPosition(qel::Vector3(0.0f, 0.0f, c.bodyZ));
        EXPECT_EQ(player->IsFallFatal(0), c.fatal) << c.withRope << " " << c.limit << " " << c.bodyZ;
    }
    // Device, rope and body are locals, so the player must not keep the device after the test.
    player->m_grapple = nullptr;
}

// The player's own message handler: 8 hides and 130 shows the selected
// entry of every list but list 5, leaving an item whose record names a list
// with an aimed (kind 3) item selected; 86 and 131 hide and show one list;
// both kinds are consumed, an unknown message goes on; a player whose object
// has no ragdoll description starts none.
ItemRecord g_aimedRecord, g_namingRecord;
// Answers query 51 with an item's record. The item's value1 picks between the two: 1 gives the
// aimed record, anything else the one that names a list.
uintptr_t AnswerRecord(Instance* instance, int32_t query) {
    if (query != 51) return 0;
    return reinterpret_cast<uintptr_t>(instance->value1 == 1 ? &g_aimedRecord : &g_namingRecord);
}

TEST_F(PlayerHandlersTest, OwnMessagesHideAndShowTheSelectedItemsButListFiveAndTheAimedOnes) {
    g_aimedRecord.kind = 3;
    // The record names list 1, where items[1] with its kind 3 record is selected below. That makes
    // items[2] the item which has to stay visible.
    g_namingRecord.list = 1;
    Fill(0, 1, 0);   // items[0] in list 0
    ItemEntry entry;
    // Puts one chosen item alone into a list and selects it. Fill cannot do this, as it always
    // starts with items[0].
    const auto put = [&](int32_t list, Instance* item) {
        player->m_inventory->lists[list].entries.Clear();
        entry.first.Set(item);
        player->m_inventory->lists[list].entries.Append(entry);
        player->m_inventory->lists[list].current = 0;
    };
    put(1, &items[1]);
    put(2, &items[2]);
    put(5, &items[3]);
    items[1].value1 = 1;
    items[1].queryHandler = items[2].queryHandler = &AnswerRecord;
    const PlayerEvent hide{8, 0}, show{130, 0}, hideList{86, 2}, showList{131, 2}, other{9999, 0};
    // PreHandleEvent answers like the reaction table: nullptr for a consumed event, otherwise the
    // same pointer, so that the next handler can have it.
    EXPECT_EQ(player->PreHandleEvent(&hide), nullptr) << "consumed";
    EXPECT_NE(items[0].flags & kInstanceFlagHidden, 0u);
    EXPECT_NE(items[1].flags & kInstanceFlagHidden, 0u) << "the aimed item's own list names no list";
    EXPECT_EQ(items[2].flags & kInstanceFlagHidden, 0u) << "names a list whose item is aimed: stays";
    EXPECT_EQ(items[3].flags & kInstanceFlagHidden, 0u) << "list 5 is never touched";
    // Hidden by hand, because an item that was never hidden could not show whether message 130
    // passes over list 5.
    items[3].flags |= kInstanceFlagHidden;
    EXPECT_EQ(player->PreHandleEvent(&show), nullptr);
    EXPECT_EQ(items[0].flags & kInstanceFlagHidden, 0u);
    EXPECT_NE(items[3].flags & kInstanceFlagHidden, 0u) << "list 5 is never touched";
    EXPECT_EQ(player->PreHandleEvent(&hideList), nullptr);
    EXPECT_NE(items[2].flags & kInstanceFlagHidden, 0u) << "86 hides without the kind test";
    EXPECT_EQ(player->PreHandleEvent(&showList), nullptr);
    EXPECT_EQ(items[2].flags & kInstanceFlagHidden, 0u);
    EXPECT_EQ(player->PreHandleEvent(&other), &other);
    EXPECT_EQ(player->PreHandleEvent(nullptr), nullptr);
    items[1].queryHandler = items[2].queryHandler = nullptr;

    EXPECT_EQ(instance->ragdoll, nullptr);
    // Event 1 would start the ragdoll; without a description in the object data it has to do
    // nothing.
    Event(1, 0);
    EXPECT_EQ(instance->ragdoll, nullptr) << "the demo player has no ragdoll description";
    EXPECT_FALSE(player->ragdoll);
}

// Message 33 moves what the player keeps in world coordinates with the
// instance: the attach point, the engagement's world point and the world
// targets of processors in alignment modes 2 and 3 (not mode 1's rotation
// target alone), and raises the stored heights by the delta's z.
TEST_F(PlayerHandlersTest, AMoveDeltaMovesTheStoredWorldPositions) {
    AnimComponent* savedAnim = instance->anim;
    instance->anim = AnimComponent::Create(3, instance);
    const qel::Vector3 target(10.0f, 0.0f, 0.0f);
    // The three processors get the same target x of 10 in different modes, so after the move their
    // x values alone show which ones followed.
    instance->anim->GetProcessor(0)->SetTranslationTarget(target, 5.0f);                            // mode 2
    instance->anim->GetProcessor(1)->SetTranslationRotationTarget(qel::kQuatIdentity, target, 5.0f);  // mode 3
    instance->anim->GetProcessor(2)->SetRotationTargetOverAnim(qel::kQuatIdentity);                 // mode 1
    // Mode 1 sets no translation of its own. The target is written by hand, so that a wrong move
    // of it would be seen.
    instance->anim->GetProcessor(2)->alignmentTargetTranslation = target;
    player->attachPoint = qel::Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    player->m_engagement->worldPoint = qel::Vector4(5.0f, 5.0f, 5.0f, 0.0f);
    player->storedHeights[0] = 100.0f;
    // By this delta the attach point's y goes from 2 to 0, the engagement's z from 5 to 8 and the
    // stored height from 100 to 103.
    const float delta[4] = {1.0f, -2.0f, 3.0f, 0.0f};
    Message(33, reinterpret_cast<uintptr_t>(delta));
    EXPECT_FLOAT_EQ(player->attachPoint.y, 0.0f);
    EXPECT_FLOAT_EQ(player->m_engagement->worldPoint.z, 8.0f);
    EXPECT_FLOAT_EQ(player->storedHeights[0], 103.0f);
    // The first two targets move from 10 to 11 with the delta's x, and the third keeps its 10.
    const float expected[3] = {11.0f, 11.0f, 10.0f};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(instance->anim->GetProcessor(i)->alignmentTargetTranslation.x, expected[i]) << i;
    AnimComponent::Destroy(instance->anim);
    instance->anim = savedAnim;
}
