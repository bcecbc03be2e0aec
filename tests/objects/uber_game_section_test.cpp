// The game's uber sections: health, end sequences, damage and pushes, and
// the whole object in a save stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "uber_fixture.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/save/save_game.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "game/player/player_manager.h"
#include "support/test_players.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "net/controller_announce_packets.h"
#include "net/network_manager.h"
#include "data/objects/object_definition.h"
#include "instance/messages/anchor.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_values.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_joints.h"
#include "objects/family/state_object.h"
#include "objects/uber/uber_object_script.h"
#include "objects/uber/uber_section_anchor.h"
#include "objects/uber/uber_section_game.h"
#include "physics/body.h"

namespace {

using namespace ubertest;

uint32_t Bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// One state with these transitions (all to state 1, which has none).
Uber::Section Reacting(std::vector<UberTransitionRecord> transitions) {
    Uber::Section s;
    s.record.initialState = 0;
    s.transitions = std::move(transitions);
    Uber::State a, b;
    for (int32_t i = 0; i < static_cast<int32_t>(s.transitions.size()); ++i) a.transitions.push_back(i);
    s.states = {a, b};
    return s;
}

Uber::Section::EndSequence End(uint32_t type, std::vector<UberEndSequenceStep> steps) {
    Uber::Section::EndSequence e;
    e.type = type;
    e.steps = std::move(steps);
    return e;
}

class UberGameSectionTest : public UberObjectTest {
protected:
    // Sections in their initial state. The object has no animation to play,
    // so a track would report its end at once: a callback that never hears
    // of it stands for an animation still playing.
    UberObjectComposite& Born(const Uber& uber) {
        UberObjectComposite& c = CompositeOf(Place(uber));
        for (int32_t i = 0; i < c.sectionCount; ++i)
            if (Instance* s = c.GetSectionInstance(i); s != nullptr && s->anim != nullptr)
                INSTANCE_SetAnimTrackCallback(s, 0, [](AnimProcessor*, int32_t, const void*, int32_t, int32_t, intptr_t,
                                                       intptr_t, uintptr_t) {}, 0);
        UpdateAll(c);
        return c;
    }
    static UberObjectSection_VQ8* Game(UberObjectComposite& c, int32_t i) {
        return GetUberObjectSectionVQ8(c.GetSectionInstance(i));
    }
    static void Process(UberObjectComposite& c, int32_t i) {
        if (Instance* s = c.GetSectionInstance(i)) UberObjectSection_VQ8::Process(s);
    }
};

// --- end sequences -------------------------------------------------------------------

// A section at no health ends as its sequence says: after its animation,
// after both its animation and its fade, never while its arming bit is clear.
TEST_F(UberGameSectionTest, AnEndSequenceRemovesTheSectionOnlyWhenEveryStepEnded) {
    const float oneSecond = 1.0f;
    const struct {
        const char* name;
        Uber::Section::EndSequence end;
        uint32_t arming;
        bool starts;
        bool fades;
    } cases[] = {
        {"animation", End(1, {{kUberEndStepAnimation, 3u << 16}}), 0, true, false},
        {"animation and fade", End(1, {{kUberEndStepAnimation, 3u << 16}, {kUberEndStepFade, Bits(oneSecond)}}), 0,
         true, true},
        {"armed type 2", End(2, {{kUberEndStepAnimation, 0}}), 1, true, false},
        {"unarmed type 2", End(2, {{kUberEndStepAnimation, 0}}), 2, false, false},
        {"action only", End(5, {{kUberEndStepAnimation, 0}}), 7, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Uber uber;
        Uber::Section s = UberOneState();
        s.health = ObjectHealthRecord{0, 100, 0, {}};
        s.endSequences = {k.end};
        uber.sections = {s, UberOneState()};
        UberObjectComposite& c = Born(uber);
        UberObjectSection_VQ8* section = Game(c, 0);
        ASSERT_NE(section, nullptr);
        Instance* instance = c.GetSectionInstance(0);
        section->armingFlags = k.arming;
        Process(c, 0);
        if (!k.starts) {
            EXPECT_EQ(section->endSequence, nullptr);
            Process(c, 0);
            EXPECT_EQ(c.GetSectionInstance(0), instance);
            continue;
        }
        ASSERT_NE(section->endSequence, nullptr);
        EXPECT_EQ(section->sectionFlags & kUberSectionEnding, kUberSectionEnding);
        EXPECT_EQ((instance->flags & kInstanceFlagFading) != 0, k.fades);
        if (k.fades) {
            EXPECT_FLOAT_EQ(instance->fadeRate, 1.0f / 30.0f);
        }
        Process(c, 0);
        EXPECT_EQ(c.GetSectionInstance(0), instance) << "waits for its animation";
        section->flags |= kObjStateAnimEnded;
        if (k.fades) {
            Process(c, 0);
            EXPECT_EQ(c.GetSectionInstance(0), instance) << "waits for its fade";
            instance->flags &= ~kInstanceFlagFading;
        }
        Process(c, 0);
        EXPECT_EQ(c.GetSectionInstance(0), nullptr);
        EXPECT_NE(instance->flags & kInstanceFlagKilled, 0u);
        EXPECT_NE(c.GetSectionInstance(1), nullptr) << "the composite stays";
    }
}

// After its own steps the section runs the state objects' shared process:
// its countdown, once out, fades the instance.
TEST_F(UberGameSectionTest, TheSectionRunsTheSharedStateObjectProcess) {
    Uber uber;
    uber.sections = {UberOneState()};
    UberObjectComposite& c = Born(uber);
    UberObjectSection_VQ8* section = Game(c, 0);
    Instance* instance = c.GetSectionInstance(0);
    const int32_t before = instance->fadeValue;
    section->flags |= kStateObjCountdown;
    section->timer = 0.0f;
    Process(c, 0);
    EXPECT_GT(instance->fadeValue, before);
}

// --- damage ---------------------------------------------------------------------------

// An ignored hit (amount 0) fires kind 17 with a value of 0 or less and kind
// 19 of its damage type; an applied one fires kind 18 once health is down to
// its value, and credits the player that hit.
TEST_F(UberGameSectionTest, HitsFireTheirTransitionsAndCreditThePlayer) {
    const struct {
        const char* name;
        UberTransitionRecord transition;
        int32_t amount;   // 0: an ignored hit
        int32_t damageType;
        bool follows;
    } cases[] = {
        {"ignored, kind 17 at 0", UberEventTransition(17, 1, Bits(0.0f)), 0, 3, true},
        {"ignored, kind 17 at 1", UberEventTransition(17, 1, Bits(1.0f)), 0, 3, false},
        {"ignored, kind 19 of its type", UberEventTransition(19, 1, 3), 0, 3, true},
        {"ignored, kind 19 of another", UberEventTransition(19, 1, 4), 0, 3, false},
        {"applied, kind 18 reached", UberEventTransition(18, 1, Bits(50.0f)), 60, 3, true},
        {"applied, kind 18 not reached", UberEventTransition(18, 1, Bits(50.0f)), 40, 3, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Uber uber;
        Uber::Section s = Reacting({k.transition});
        s.health = ObjectHealthRecord{100, 100, 0, {}};
        uber.sections = {s};
        UberObjectComposite& c = Born(uber);
        Instance* instance = c.GetSectionInstance(0);
        UberObjectSection_VQ8* section = Game(c, 0);
        ASSERT_NE(instance->health, nullptr);
        Instance* player = c.owner;
        const uint32_t playerFlags = player->flags;
        player->flags |= kInstanceFlagPlayer;
        qel::DamageCallbackData hit;
        hit.amount = k.amount;
        hit.damageType = k.damageType;
        hit.source = player;
        if (k.amount == 0) {
            EXPECT_TRUE(UberObjectSection_VQ8::OnHitWithoutDamage(instance, &hit));
        } else {
            instance->health->m_health -= k.amount;
            UberObjectSection_VQ8::OnDamaged(instance, &hit);
            EXPECT_EQ(section->dibs.Get(), player);
        }
        player->flags = playerFlags;
        EXPECT_EQ(section->transition != nullptr, k.follows);
    }
}

// Message 346: a player's move hits the section. Only a move of the
// section's move list, aimed at a live target while no transition runs,
// fires kind 20 with the move's id (its transition when one waits for that
// id) and makes the player the attacker.
TEST_F(UberGameSectionTest, APlayersMoveOfTheSectionsListFiresItsTransition) {
    const struct {
        const char* name;
        int32_t move;   // index in the section's list; -1 a move of no list
        bool target, busy, follows, attacker;
    } cases[] = {
        {"listed move at a target", 1, true, false, true, true},
        {"listed move, no target", 1, false, false, false, false},
        {"listed move of another id", 0, true, false, false, true},
        {"a move of no list", -1, true, false, false, false},
        {"during a transition", 1, true, true, false, false},
    };
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    uint8_t elsewhere[kUberMoveRecordSize] = {12};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Uber uber;
        uber.moveLists = {{11, 12}};
        Uber::Section s = Reacting({UberEventTransition(20, 1, 12), UberTimeTransition(1, 100.0f)});
        s.moveList = 0;
        uber.sections = {s};
        UberObjectComposite& c = Born(uber);
        UberObjectSection_VQ8* section = Game(c, 0);
        const uint8_t* moves = c.Data()->moveLists.Get()[0].moves.Get();
        player->m_moveState.currentMove = k.move >= 0 ? moves + k.move * kUberMoveRecordSize : elsewhere;
        // The composite stands in for the player's character, the section
        // for the move's target.
        test_players::Place(0, c.owner);
        player->m_moveState.target.Set(k.target ? c.GetSectionInstance(0) : nullptr);
        const UberTransitionRecord* busy = &c.Data()->sections.Get()[0].transitions.Get()[1];
        if (k.busy) section->FollowTransition(busy, false);
        INSTANCE_PostMessage(c.GetSectionInstance(0), 346, reinterpret_cast<uintptr_t>(player->m_instance));
        EXPECT_EQ(section->transition != nullptr && section->transition != busy, k.follows);
        EXPECT_EQ(section->attacker.Get(), k.attacker ? player->m_instance : nullptr);
    }
    player->m_moveState = Player::MoveState{};
    test_players::Place(0, nullptr);
    // A character that is nobody's player does nothing.
    Uber uber;
    uber.sections = {Reacting({UberEventTransition(20, 1, 12)})};
    UberObjectComposite& c = Born(uber);
    INSTANCE_PostMessage(c.GetSectionInstance(0), 346, reinterpret_cast<uintptr_t>(c.owner));
    INSTANCE_PostMessage(c.GetSectionInstance(0), 346, 0);
    EXPECT_EQ(Game(c, 0)->transition, nullptr);
    PlayerManager::Destroy();
}

// Message 285 hurts the section through its component; without health data
// there is none and the message does nothing.
TEST_F(UberGameSectionTest, TheDamageMessageGoesThroughTheHealthComponent) {
    Uber uber;
    Uber::Section hurt = UberOneState();
    hurt.health = ObjectHealthRecord{100, 100, 0, {}};
    uber.sections = {hurt, UberOneState()};
    UberObjectComposite& c = Born(uber);
    DamageMessageData damage{};
    damage.amount = 30.9f;
    damage.value = 2;
    INSTANCE_PostMessage(c.GetSectionInstance(0), 285, reinterpret_cast<uintptr_t>(&damage));
    EXPECT_EQ(c.GetSectionInstance(0)->health->m_health, 70);
    EXPECT_EQ(c.GetSectionInstance(1)->health, nullptr);
    INSTANCE_PostMessage(c.GetSectionInstance(1), 285, reinterpret_cast<uintptr_t>(&damage));
}

// Polled, kind 18 holds when the health is at most the value truncated, as
// on a hit: a value of -0.5 truncates to 0, which a spent health reaches.
TEST_F(UberGameSectionTest, PolledKindEighteenComparesWithTheTruncatedValue) {
    Uber uber;
    Uber::Section s = UberOneState();
    s.health = ObjectHealthRecord{100, 100, 0, {}};
    uber.sections = {s, UberOneState()};
    UberObjectComposite& c = Born(uber);
    qel::HealthComponent* health = c.GetSectionInstance(0)->health;
    ASSERT_NE(health, nullptr);
    const struct {
        int32_t health;
        float value;
        bool holds;
    } cases[] = {{0, -0.5f, true}, {0, -1.0f, false}, {50, 50.9f, true}, {51, 50.9f, false}, {0, 1e30f, true}};
    for (const auto& k : cases) {
        health->m_health = k.health;
        const UberTransitionRecord t = UberEventTransition(18, 1, Bits(k.value));
        EXPECT_EQ(c.GetSection(0)->TestCondition(&t), k.holds) << k.health << " against " << k.value;
    }
}

// Action 32 heals by a fraction of the maximum from the object data; a
// fraction far past the health's range heals to the maximum instead of
// converting out of range.
TEST_F(UberGameSectionTest, AHealFarPastTheRangeFillsTheHealth) {
    Uber uber;
    Uber::Section hurt = UberOneState();
    hurt.health = ObjectHealthRecord{100, 100, 0, {}};
    Uber::State healing;
    healing.actions = {UberActionRecord{32, {Bits(1e30f), 0, 0}}};
    hurt.states.push_back(healing);
    uber.sections = {hurt, UberOneState()};
    UberObjectComposite& c = Born(uber);
    DamageMessageData damage{};
    damage.amount = 30.0f;
    INSTANCE_PostMessage(c.GetSectionInstance(0), 285, reinterpret_cast<uintptr_t>(&damage));
    ASSERT_EQ(c.GetSectionInstance(0)->health->m_health, 70);
    c.GetSection(0)->EnterState(1, false, false);
    EXPECT_EQ(c.GetSectionInstance(0)->health->m_health, 100);
    // A damage amount past the range takes the whole health.
    damage.amount = 1e30f;
    INSTANCE_PostMessage(c.GetSectionInstance(0), 285, reinterpret_cast<uintptr_t>(&damage));
    EXPECT_EQ(c.GetSectionInstance(0)->health->m_health, 0);
}

// Action 14 gives a section with health the entry of the object's health
// data table it names (health and maximum from it, its callbacks kept); an
// index outside the table, or a section without health, changes nothing.
TEST_F(UberGameSectionTest, ASectionTakesItsHealthFromTheEntryOfTheTableItNames) {
    const struct {
        const char* name;
        uint32_t index;
        int32_t health, maximum, dataIndex;
    } cases[] = {
        {"entry 1", 1, 150, 300, 1},
        {"past the table", 2, 80, 100, -1},
        {"negative", 0xFFFFFFFFu, 80, 100, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Uber uber;
        uber.healthData = {ObjectHealthRecord{50, 200, 0, {}}, ObjectHealthRecord{150, 300, 0, {}}};
        Uber::Section s = UberOneState();
        Uber::State taking;
        taking.actions = {UberActionRecord{14, {k.index, 0, 0}}};
        s.states.push_back(taking);
        Uber::Section hurt = s;
        hurt.health = ObjectHealthRecord{80, 100, 0, {}};
        uber.sections = {hurt, s};
        UberObjectComposite& c = Born(uber);
        c.GetSectionInstance(0)->health->m_damages.Append(qel::DamageRecord{});
        Game(c, 0)->EnterState(1, false, false);
        Game(c, 1)->EnterState(1, false, false);
        const qel::HealthComponent* health = c.GetSectionInstance(0)->health;
        ASSERT_NE(health, nullptr);
        EXPECT_EQ(health->m_health, k.health);
        EXPECT_EQ(health->m_maximum, k.maximum);
        EXPECT_EQ(Game(c, 0)->healthDataIndex, k.dataIndex);
        EXPECT_EQ(health->Damages().Count(), k.dataIndex >= 0 ? 0 : 1) << "a new entry starts a new damage list";
        EXPECT_EQ(health->m_damageCallback, &UberObjectSection_VQ8::OnHitWithoutDamage);
        EXPECT_EQ(health->m_postDamageCallback, &UberObjectSection_VQ8::OnDamaged);
        EXPECT_EQ(c.GetSectionInstance(1)->health, nullptr);
        EXPECT_EQ(Game(c, 1)->healthDataIndex, -1);
    }
}

// Action 33 applies its attack record from the section: what its volumes
// reach is hurt, the section itself never; a null record does nothing.
TEST_F(UberGameSectionTest, AnAttackActionHurtsWhatItsVolumesReachButTheSection) {
    Uber uber;
    ObjectAttackVolumeRecord volume{};
    volume.amount = 30;
    volume.damageType = 2;
    volume.radius = 50.0f;
    uber.attacks = {{volume}};
    Uber::Section striking = UberOneState();
    striking.health = ObjectHealthRecord{100, 100, 0, {}};
    Uber::State strike, idle;
    strike.actions = {UberActionRecord{kUberActionAttack, {}}};
    strike.actionRefs = {Uber::RecordRef{0, 0, Uber::Table::kAttacks, 0}};
    idle.actions = {UberActionRecord{kUberActionAttack, {}}};   // no record
    striking.states = {Uber::State{}, strike, idle};
    Uber::Section struck = UberOneState();
    struck.health = ObjectHealthRecord{100, 100, 0, {}};
    uber.sections = {striking, struck};
    UberObjectComposite& c = Born(uber);
    Game(c, 0)->EnterState(2, false, false);
    EXPECT_EQ(c.GetSectionInstance(1)->health->m_health, 100);
    Game(c, 0)->EnterState(1, false, false);
    EXPECT_EQ(c.GetSectionInstance(1)->health->m_health, 70);
    EXPECT_EQ(c.GetSectionInstance(0)->health->m_health, 100);
}

// Message 336's key waits while a transition runs and then fires kind 21.
TEST_F(UberGameSectionTest, AKeyWaitsForTheTransitionInProgress) {
    Uber uber;
    UberTransitionRecord slow = UberTimeTransition(1, 0.0f);
    Uber::Section s;
    s.record.initialState = 0;
    s.transitions = {slow, UberEventTransition(21, 0, 7)};
    Uber::State a, b;
    a.transitions = {0};
    b.transitions = {1};
    s.states = {a, b};
    uber.sections = {s};
    UberObjectComposite& c = Born(uber);
    UberObjectSection_VQ8* section = Game(c, 0);
    Instance* instance = c.GetSectionInstance(0);
    // The time transition starts at the next poll and waits for an animation.
    section->FollowTransition(&c.Data()->sections.Get()[0].transitions.Get()[0], false);
    section->waitFlags = kUberWaitAnimation;
    INSTANCE_PostMessage(instance, 336, 7);
    Process(c, 0);
    EXPECT_EQ(section->pendingKey, 7);
    EXPECT_EQ(section->state, -1);
    section->flags |= kObjStateAnimEnded;
    Process(c, 0);   // enters state 1; the key fires once nothing is in progress
    EXPECT_EQ(section->pendingKey, -1);
    EXPECT_EQ(section->state, -1) << "kind 21 with key 7 followed";
}

// --- pushes ---------------------------------------------------------------------------

// A push of only a torque wakes the body and adds the torque; impulses
// shorter than 1 fire nothing.
TEST_F(UberGameSectionTest, PushesReachTheBodyAndTheirTransitions) {
    Uber uber;
    Uber::Section s = WithBody(Reacting({UberEventTransition(8, 1, Bits(2.0f)), UberEventTransition(7, 1, Bits(0.5f))}));
    uber.sections = {s, s};
    UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", UberBodyModel()));
    UpdateAll(c);
    auto* body = static_cast<Body*>(c.GetSectionInstance(0)->rigidBody);
    ASSERT_NE(body, nullptr);
    body->Sleep();
    UberForceRecord torque;
    torque.point = qel::Vector3(1000, 1000, 1000);
    torque.torque = qel::Vector3(0, 3, 0);
    INSTANCE_PostMessage(c.GetSectionInstance(0), 43, reinterpret_cast<uintptr_t>(&torque));
    EXPECT_FALSE(body->IsAsleep());
    EXPECT_FLOAT_EQ(body->userTorque.y, 3.0f);
    EXPECT_NE(Game(c, 0)->transition, nullptr) << "a torque of 3 exceeds 2";

    UberImpulseEntry small[2];
    small[0].impulse = qel::Vector3(0.9f, 0, 0);
    small[1].impulse = qel::Vector3(0, 0.5f, 0.5f);
    UberImpulseList list{small, 2};
    INSTANCE_PostMessage(c.GetSectionInstance(1), 59, reinterpret_cast<uintptr_t>(&list));
    EXPECT_EQ(Game(c, 1)->transition, nullptr);
    small[1].impulse = qel::Vector3(0, 1.5f, 0);
    INSTANCE_PostMessage(c.GetSectionInstance(1), 59, reinterpret_cast<uintptr_t>(&list));
    EXPECT_NE(Game(c, 1)->transition, nullptr);
}

// On a client a projectile's push on a section the host drives waits for the
// host's packet; a packet naming an unknown controller or section is dropped.
TEST_F(UberGameSectionTest, AClientTakesAProjectilesPushOnlyFromTheHost) {
    Uber uber;
    Uber::Section s = WithBody(Reacting({UberEventTransition(6, 1, Bits(1.0f))}));
    uber.sections = {s};
    Instance* owner = Place(uber, kTestUberScript, "test_uber", UberBodyModel());
    UberObjectComposite& c = CompositeOf(owner);
    UpdateAll(c);
    // Something of the projectile family pushes.
    Instance* projectile = Place(Uber{}, 0, "test_dart");
    auto* family = const_cast<ObjectFamilyHeader*>(
        static_cast<const ObjectDefinition*>(projectile->object->objectData)->familyData.Get());
    family->familyId = 7;
    NetworkManagerPC* network = Session(false);
    remote = test_net::FollowPartner(network, owner, 40);
    auto* body = static_cast<Body*>(c.GetSectionInstance(0)->rigidBody);
    ASSERT_NE(body, nullptr);
    UberForceRecord push;
    push.impulse = qel::Vector3(0, 50, 0);
    push.source = projectile;
    INSTANCE_PostMessage(c.GetSectionInstance(0), 43, reinterpret_cast<uintptr_t>(&push));
    EXPECT_EQ(body->GetLinearVelocity().y, 0.0f) << "waits for the host";
    const float vectors[4][3] = {{0, 0, 0}, {0, 50, 0}, {0, 0, 0}, {0, 0, 0}};
    for (const auto& [id, section] : {std::pair<uint16_t, uint8_t>{99, 0}, {remote->networkId, 3}}) {
        UBEROBJECT_ReceiveExternalForces(ApplyExternalForcesPacket(id, section, vectors, 6, nullptr));
        EXPECT_EQ(body->GetLinearVelocity().y, 0.0f) << "dropped " << id << "/" << int{section};
    }
    const ApplyExternalForcesPacket packet(remote->networkId, 0, vectors, 6, nullptr);
    ApplyExternalForcesPacket wire;
    wire.Deserialize(packet.Bytes());
    EXPECT_EQ(wire.Value(1, 1), 50.0f);
    EXPECT_EQ(wire.Kind(), 6);
    UBEROBJECT_ReceiveExternalForces(wire);
    EXPECT_GT(body->GetLinearVelocity().y, 0.0f);
    EXPECT_EQ(Game(c, 0)->transition, nullptr) << "the host decides the replicated section's transitions";
    family->familyId = 79;
}

// The host sends a section's body through its composite's controller: a
// sleeping body is not sent once its grace time passed, and again as soon
// as it moves; a body far from the players goes every 2250 to 2750 ms.
class UberBodyStateTest : public UberGameSectionTest {
protected:
    Body* HostBody(Instance** owner) {
        Uber uber;
        Uber::Section s = WithBody(UberOneState());
        uber.sections = {s};
        *owner = Place(uber, kTestUberScript, "test_uber", UberBodyModel());
        UberObjectComposite& c = CompositeOf(*owner);
        UpdateAll(c);
        NetworkManagerPC* network = Session(true);
        local = test_net::Own(network, *owner, 41);
        network->TakeSentPackets();
        Body* body = static_cast<Body*>(c.GetSectionInstance(0)->rigidBody);
        // The partner agreed on an anchor where the body stands.
        local->anchorState = 1;
        if (body != nullptr)
            for (int k = 0; k < 3; ++k) local->anchorPosition[k] = (&body->GetPosition().x)[k];
        return body;
    }
    // The times at which body packets (of key 0) went out.
    static int32_t BodySends() {
        int32_t n = 0;
        for (const auto& p : GetNetworkManager()->TakeSentPackets())
            if (const auto* body = dynamic_cast<const BodyPacket*>(p.get())) {
                EXPECT_EQ(body->Block().key, 0);
                EXPECT_EQ(body->Block().networkId, 41);
                ++n;
            }
        return n;
    }
};

TEST_F(UberBodyStateTest, ASleepingBodyGoesQuietAfterItsGraceAndComesBackWhenItMoves) {
    Instance* owner = nullptr;
    Body* body = HostBody(&owner);
    ASSERT_NE(body, nullptr);
    body->Sleep();
    int32_t early = 0, late = 0;
    for (uint32_t now = 1000; now < 12000; now += 250) {
        SendBodyState(owner, local, 0, now);
        (now <= 6000 ? early : late) += BodySends();
    }
    EXPECT_GE(early, 15) << "sent while within its grace";
    EXPECT_EQ(late, 0) << "quiet once the grace passed";
    body->Wake();
    qel::Vector3 moved = body->GetPosition();
    moved.x += 2.5f;
    body->SetPosition(moved);
    SendBodyState(owner, local, 0, 12500);
    EXPECT_EQ(BodySends(), 1);
}

TEST_F(UberBodyStateTest, AFarBodyIsSentEveryTwoAndAHalfSecondsOrSo) {
    Instance* owner = nullptr;
    Body* body = HostBody(&owner);
    ASSERT_NE(body, nullptr);
    body->SetPosition(qel::Vector3(20000.0f, 0.0f, 0.0f));
    std::vector<uint32_t> sent;
    for (uint32_t now = 1000, k = 0; now < 40000; now += 10, ++k) {
        body->Wake();
        // It keeps turning about z, so it is never idle for long.
        const float half = 0.0015f * static_cast<float>(k);
        body->SetOrientation(qel::Quat(0, 0, std::sin(half), std::cos(half)));
        SendBodyState(owner, local, 0, now);
        if (BodySends() != 0) sent.push_back(now);
    }
    ASSERT_GE(sent.size(), 10u);
    for (size_t i = 2; i < sent.size(); ++i) {
        EXPECT_GE(sent[i] - sent[i - 1], 2250u) << i;
        EXPECT_LE(sent[i] - sent[i - 1], 2760u) << i;
    }
}

// The interval follows the body's distance from the players: 200 ms within
// 2,528.4, rising linearly to 2,500 at 12,642, then 2,500 +- 250.
TEST_F(UberBodyStateTest, TheIntervalFollowsTheDistanceFromThePlayers) {
    Instance* owner = nullptr;
    Body* body = HostBody(&owner);
    ASSERT_NE(body, nullptr);
    const struct {
        float d;
        int lowest, highest;
    } cases[] = {{2528.3f, 200, 200}, {2528.4f, 200, 200}, {7585.2f, 1349, 1350}, {12642.0f, 2499, 2500},
                 {12643.0f, 2250, 2750}};
    uint32_t now = 1000;
    // Anchored at the players' mean (no players: the origin), every case
    // inside the anchor box and each one a move.
    for (float& a : local->anchorPosition) a = 0.0f;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.d);
        body->SetPosition(qel::Vector3(k.d, 0.0f, 0.0f));
        now += 5000;
        SendBodyState(owner, local, 0, now);
        ASSERT_EQ(BodySends(), 1);
        ASSERT_EQ(local->bodyPackets.size(), 1u);
        EXPECT_GE(local->bodyPackets[0].sendInterval, k.lowest);
        EXPECT_LE(local->bodyPackets[0].sendInterval, k.highest);
    }
    body->flags |= kBodyFlag9;
    SendBodyState(owner, local, 0, now + 5000);
    EXPECT_EQ(local->bodyPackets[0].sendInterval, 60);
    body->flags |= kBodyReleased;
    SendBodyState(owner, local, 0, now + 10000);
    EXPECT_EQ(BodySends(), 1) << "only the one before the release";
}

// A body beyond the anchor box (29,490.3 on an axis) goes as a position in
// full and the controller is no longer anchored; exactly on the box's edge
// it still goes as offsets.
TEST_F(UberBodyStateTest, LeavingTheAnchorBoxSendsAnAnchorPosition) {
    Instance* owner = nullptr;
    Body* body = HostBody(&owner);
    ASSERT_NE(body, nullptr);
    const float anchorX = local->anchorPosition[0];
    body->SetPosition(qel::Vector3(anchorX + 29490.3f, local->anchorPosition[1], local->anchorPosition[2]));
    SendBodyState(owner, local, 0, 5000);
    EXPECT_EQ(BodySends(), 1);
    EXPECT_EQ(local->anchorState, 1u);
    body->SetPosition(qel::Vector3(anchorX + 29491.0f, local->anchorPosition[1], local->anchorPosition[2]));
    SendBodyState(owner, local, 0, 10000);
    int anchors = 0;
    for (const auto& p : GetNetworkManager()->TakeSentPackets())
        if (const auto* a = dynamic_cast<const BaseAnchorPosPacket*>(p.get())) {
            ++anchors;
            EXPECT_FLOAT_EQ(a->Position(0), anchorX + 29491.0f);
        }
    EXPECT_EQ(anchors, 1);
    EXPECT_EQ(local->anchorState, 0u);
}

// --- saving ---------------------------------------------------------------------------

class UberSaveTest : public UberGameSectionTest {
protected:
    static std::vector<uint8_t> SaveOf(UberObjectComposite& c) {
        SaveSizedWriter measure;
        measure.countOnly = true;
        EXPECT_TRUE(c.Save(measure));
        std::vector<uint8_t> bytes(measure.used);
        SaveSizedWriter writer{0, static_cast<uint32_t>(bytes.size()), bytes.data(), false};
        EXPECT_TRUE(c.Save(writer));
        EXPECT_EQ(writer.used, measure.used) << "measuring gives the written size";
        SaveSizedWriter tight{0, static_cast<uint32_t>(bytes.size()) - 1, bytes.data(), false};
        std::vector<uint8_t> copy = bytes;
        tight.cursor = copy.data();
        EXPECT_FALSE(c.Save(tight)) << "a write that does not fit fails";
        return bytes;
    }
    static bool LoadInto(UberObjectComposite& c, const std::vector<uint8_t>& bytes) {
        SaveSizedReader reader{bytes.data(), static_cast<uint32_t>(bytes.size())};
        return c.Load(reader) && reader.remaining == 0;
    }
    Uber Object() {
        Uber uber;
        Uber::Section a = UberToggling(2.0f);
        a.health = ObjectHealthRecord{80, 100, 0, {}};
        Uber::Section b = UberToggling(2.0f);
        uber.sections = {a, b, UberOneState()};
        uber.moveLists = {{11, 12}};
        uber.tagCount = 2;
        uber.sections[1].moveList = 0;
        uber.sections[1].tag = 1;
        return uber;
    }
};

// A section that was destroyed is saved absent and killed on load; the
// others come back with their state, time and health.
TEST_F(UberSaveTest, ASavedObjectComesBackWithoutItsDestroyedSection) {
    UberObjectComposite& saved = Born(Object());
    Game(saved, 0)->timeInState = 1.25f;
    saved.GetSectionInstance(0)->health->m_health = 40;
    Game(saved, 1)->EnterState(1, false, false);
    saved.firedOnce = 0x5;
    INSTANCE_Kill(saved.GetSectionInstance(2));
    saved.RemoveSection(saved.GetSectionInstance(2), false);
    const std::vector<uint8_t> bytes = SaveOf(saved);

    UberObjectComposite& loaded = Born(Object());
    ASSERT_TRUE(LoadInto(loaded, bytes));
    EXPECT_EQ(loaded.firedOnce, 0x5u);
    EXPECT_FLOAT_EQ(Game(loaded, 0)->timeInState, 1.25f);
    EXPECT_EQ(loaded.GetSectionInstance(0)->health->m_health, 40);
    EXPECT_EQ(Game(loaded, 1)->state, 1);
    EXPECT_EQ(Game(loaded, 1)->moveList, &loaded.Data()->moveLists.Get()[0]);
    EXPECT_EQ(Game(loaded, 1)->tag, &loaded.Data()->sectionTags.Get()[1]);
    Instance* third = loaded.GetSectionInstance(2);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->flags & kInstanceFlagKilled, 0u);
    EXPECT_NE(third->flags2 & 0x200000u, 0u);
}

// A section that took an entry of the health data table takes it again on
// load, at its saved fraction; an entry past the table fails the load.
TEST_F(UberSaveTest, ATakenHealthDataEntryComesBackWithItsFraction) {
    Uber uber = Object();
    uber.healthData = {ObjectHealthRecord{50, 200, 0, {}}};
    UberObjectComposite& saved = Born(uber);
    Instance* first = saved.GetSectionInstance(0);
    ASSERT_TRUE(INSTANCE_ReinitHealthComponentFrom(first, &saved.Data()->healthData.Get()[0]));
    Game(saved, 0)->healthDataIndex = 0;
    first->health->m_health = 50;
    const std::vector<uint8_t> bytes = SaveOf(saved);

    UberObjectComposite& loaded = Born(uber);
    ASSERT_TRUE(LoadInto(loaded, bytes));
    EXPECT_EQ(Game(loaded, 0)->healthDataIndex, 0);
    EXPECT_EQ(loaded.GetSectionInstance(0)->health->m_maximum, 200);
    EXPECT_EQ(loaded.GetSectionInstance(0)->health->m_health, 50);

    Game(saved, 0)->healthDataIndex = 1;
    UberObjectComposite& refused = Born(uber);
    EXPECT_FALSE(LoadInto(refused, SaveOf(saved)));
}

// A section saved in the middle of a transition gets it back and finishes it
// (its target's actions run then, not at the load).
TEST_F(UberSaveTest, ATransitionInProgressIsRestoredWithoutRunningActions) {
    UberObjectComposite& saved = Born(Object());
    UberObjectSection* s = Game(saved, 0);
    s->FollowTransition(s->StateTransition(0, 0), false);
    s->waitFlags = kUberWaitAnimation;
    const std::vector<uint8_t> bytes = SaveOf(saved);
    UberObjectComposite& loaded = Born(Object());
    ASSERT_TRUE(LoadInto(loaded, bytes));
    UberObjectSection* back = Game(loaded, 0);
    EXPECT_EQ(back->state, -1);
    EXPECT_EQ(back->TransitionIndex(back->transition), 0);
    EXPECT_EQ(back->waitFlags, kUberWaitAnimation);
    back->flags |= kObjStateAnimEnded;
    back->Update();
    EXPECT_EQ(back->state, 1);
}

// A broken stream fails the load at the bad value and never reads past its
// end: every cut-short copy, a state outside the section's list, a present
// flag that is neither 0 nor 1, and a link naming a record past its table.
TEST_F(UberSaveTest, ABrokenStreamFailsTheLoad) {
    UberObjectComposite& saved = Born(Object());
    const std::vector<uint8_t> bytes = SaveOf(saved);
    UberObjectComposite& loaded = Born(Object());
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        SaveSizedReader reader{cut.data(), static_cast<uint32_t>(cut.size())};
        EXPECT_FALSE(loaded.Load(reader)) << "cut at " << n;
    }
    // Where section 0's state sits: the one word that differs between two
    // saves in states 0 and 1.
    UberObjectComposite& other = Born(Object());
    Game(other, 0)->EnterState(1, false, false);
    const std::vector<uint8_t> inOne = SaveOf(other);
    ASSERT_EQ(inOne.size(), bytes.size());
    size_t stateAt = 11;   // past the intro id base, which differs
    while (stateAt < bytes.size() && bytes[stateAt] == inOne[stateAt]) ++stateAt;
    ASSERT_LT(stateAt, bytes.size());
    const struct {
        const char* name;
        size_t at;
        std::vector<uint8_t> put;
    } broken[] = {
        {"state 2 of two", stateAt, {2, 0, 0, 0}},
        {"state -2", stateAt, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"present flag 2", 10, {2}},
        {"a link past the joint table", 8, {1, 0, 1, 0}},
        {"a section offset that is no number", 11, {0, 0, 0xC0, 0x7F}},
    };
    for (const auto& k : broken) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> bad = bytes;
        if (k.at + k.put.size() <= bad.size()) std::copy(k.put.begin(), k.put.end(), bad.begin() + static_cast<std::ptrdiff_t>(k.at));
        UberObjectComposite& fresh = Born(Object());
        EXPECT_FALSE(LoadInto(fresh, bad));
    }
}

// The whole stream is checked before any of it is applied: a value out of
// range in the last section (its grab joint snapshot, after the other
// sections' parts) refuses it all, and the object stays as it was.
TEST_F(UberSaveTest, ARefusedStreamLeavesTheObjectAsItWas) {
    UberObjectComposite& saved = Born(Object());
    Game(saved, 0)->timeInState = 1.25f;
    Game(saved, 1)->EnterState(1, false, false);
    saved.firedOnce = 0x5;
    std::vector<uint8_t> bytes = SaveOf(saved);
    // The stream ends with the last section's 208-byte snapshot, then link
    // group B's empty count; the snapshot's first float sits 16 bytes in.
    const size_t rotation = bytes.size() - 2 - kJointSnapshotBytes + 16;
    for (size_t i = 0; i < 4; ++i) bytes[rotation + i] = i == 3 ? 0x7F : (i == 2 ? 0xC0 : 0);
    UberObjectComposite& loaded = Born(Object());
    SaveSizedReader reader{bytes.data(), static_cast<uint32_t>(bytes.size())};
    EXPECT_FALSE(loaded.Load(reader));
    EXPECT_STREQ(reader.failure, "a grab joint snapshot out of range");
    EXPECT_EQ(loaded.firedOnce, 0u);
    EXPECT_NE(Game(loaded, 0)->timeInState, 1.25f);
    EXPECT_EQ(Game(loaded, 1)->state, 0);
    EXPECT_EQ(loaded.GetSectionInstance(2)->flags & kInstanceFlagKilled, 0u);
}

// A fuzz finding: a saved stream restores a section's flag words, and one
// that cleared the section's set-up bit kept its teardown from running (its
// section record leaked when it was destroyed). The bits of the instance's
// own life stay as they are; the others are restored.
TEST_F(UberSaveTest, ASavedStreamKeepsTheSectionsOwnSetUpBits) {
    UberObjectComposite& saved = Born(Object());
    const std::vector<uint8_t> bytes = SaveOf(saved);
    saved.GetSectionInstance(0)->flags ^= 0x10000000u;
    const std::vector<uint8_t> marked = SaveOf(saved);
    ASSERT_EQ(marked.size(), bytes.size());
    size_t at = 0;
    while (at < bytes.size() && bytes[at] == marked[at]) ++at;
    ASSERT_LT(at, bytes.size());
    ASSERT_GE(at, 3u);
    at -= 3;   // the flag word's first byte: bit 28 is in its last
    std::vector<uint8_t> cleared = bytes;
    for (size_t i = 0; i < 4; ++i) cleared[at + i] = 0;
    UberObjectComposite& loaded = Born(Object());
    Instance* section = loaded.GetSectionInstance(0);
    const uint32_t setUp = section->flags & kInstanceFlagSetupDone;
    ASSERT_NE(setUp, 0u);
    ASSERT_TRUE(LoadInto(loaded, cleared));
    EXPECT_EQ(section->flags & kInstanceFlagSetupDone, setUp);
    EXPECT_EQ(section->flags & 0x10000000u, 0u);
}

// A link whose joint index reads 0xFFFF stands for nothing: no watch entries
// follow it and the rest of the stream reads on.
TEST_F(UberSaveTest, ALinkOfNoJointReadsNoWatches) {
    UberObjectComposite& saved = Born(Object());
    const std::vector<uint8_t> bytes = SaveOf(saved);
    // Group A's count (at 8) becomes 1 with one link of index 0xFFFF.
    std::vector<uint8_t> patched(bytes.begin(), bytes.begin() + 8);
    for (uint8_t b : {1, 0, 0xFF, 0xFF}) patched.push_back(b);
    patched.insert(patched.end(), bytes.begin() + 10, bytes.end());
    UberObjectComposite& loaded = Born(Object());
    EXPECT_TRUE(LoadInto(loaded, patched));
    EXPECT_EQ(loaded.LinkCount(), 0);
}

// The composite's query 23 hands out its stream and message 35 takes one.
TEST_F(UberSaveTest, TheCompositesQueryAndMessageCarryItsStream) {
    UberObjectComposite& saved = Born(Object());
    Game(saved, 1)->EnterState(1, false, false);
    const auto* buffer = reinterpret_cast<const UberSaveBuffer*>(INSTANCE_Query(saved.owner, kQueryUberSave));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(buffer->data, buffer->data + buffer->size), SaveOf(saved));
    UberObjectComposite& loaded = Born(Object());
    INSTANCE_PostMessage(loaded.owner, kMessageUberLoad, reinterpret_cast<uintptr_t>(buffer));
    EXPECT_EQ(Game(loaded, 1)->state, 1);
}

// --- script natives ---------------------------------------------------------------------

class UberScriptNativesTest : public UberGameSectionTest {
protected:
    // A value of the script data: its descriptor and the words naming it,
    // in the arena as script data is.
    struct Value {
        qel::UberScriptDescriptor descriptor{};
        uint32_t words[3] = {};
    };
    struct Free {
        void operator()(void* p) const { qel::GetDefaultAllocator()->Free(p); }
    };
    template <typename T>
    static std::unique_ptr<T, Free> InArena() {
        void* p = qel::GetDefaultAllocator()->Alloc(sizeof(T), qel::kMemTagMisc);
        return std::unique_ptr<T, Free>(new (p) T{});
    }
    // Started by a member of `starter`'s script: a command keeps the
    // starter's type in its second word, a query in its third.
    static std::unique_ptr<Value, Free> ValueFor(int32_t objectId, int32_t number,
                                                 const qel::ScriptObject* starter = nullptr) {
        auto v = InArena<Value>();
        v->descriptor.objectId = static_cast<uint16_t>(objectId);
        v->descriptor.number = number;
        v->words[0] = qel::ArenaOffsetOf(&v->descriptor);
        v->words[1] = v->words[2] = qel::UBEROBJECT_TypeWord(starter != nullptr ? starter->GetType() : nullptr);
        return v;
    }
    static uint32_t Word(const void* p) { return qel::ArenaOffsetOf(p); }
};

// TestQuery holds only for a predicate of the table that holds, and never
// for a number at the table's count; RunCommand runs only this object's
// rows.
TEST_F(UberScriptNativesTest, QueriesAndCommandsActOnlyForTheirOwnObject) {
    Uber uber;
    uber.sections = {UberToggling(100.0f)};
    uber.predicates = {{UberPredicateEntry{0, kUberPredicateInState, 0}}, {UberPredicateEntry{0, kUberPredicateInState, 1}}};
    uber.commandRows = {{UberCommand{0, 1, 1}}};
    UberObjectComposite& c = Born(uber);
    qel::ScriptObject* script = c.owner->scriptObject;
    ASSERT_NE(script, nullptr);
    const int32_t own = c.owner->object->objectId;
    const struct {
        int32_t objectId;
        int32_t number;
        bool holds;
    } queries[] = {{own, 0, true}, {own, 1, false}, {own, 2, false}, {own, -1, false}, {own + 1, 0, false}, {0, 0, false}};
    for (const auto& q : queries) {
        auto value = ValueFor(q.objectId, q.number, script);
        uint32_t args[] = {Word(value->words)};
        auto answer = InArena<uint32_t>();
        *answer = 2;
        qel::NsUberObjectBase_TestQuery(script, 1, args, qel::Ref32<void>::FromOffset(Word(answer.get())));
        EXPECT_EQ(*answer & 0xFF, q.holds ? 1u : 0u) << q.objectId << " " << q.number;
    }
    auto other = ValueFor(own + 1, 0, script);
    uint32_t otherArgs[] = {Word(other->words)};
    qel::NsUberObjectBase_RunCommand(script, 1, otherArgs, {});
    EXPECT_EQ(c.GetSection(0)->state, 0) << "another object's command does nothing";
    auto mine = ValueFor(own, 0, script);
    uint32_t mineArgs[] = {Word(mine->words)};
    qel::NsUberObjectBase_RunCommand(script, 1, mineArgs, {});
    EXPECT_EQ(c.GetSection(0)->state, 1);
}

// Section health is the component's fraction, -1 for a section without
// one or outside the composite; arming kinds 1-3 switch bits 0-2.
TEST_F(UberScriptNativesTest, SectionNativesReadAndArmTheirSection) {
    Uber uber;
    Uber::Section hurt = UberOneState();
    hurt.health = ObjectHealthRecord{25, 100, 0, {}};
    uber.sections = {hurt, UberOneState()};
    UberObjectComposite& c = Born(uber);
    qel::ScriptObject* script = c.owner->scriptObject;
    auto health = InArena<float>();
    for (const auto& [section, expected] : {std::pair{0, 0.25f}, {1, -1.0f}, {2, -1.0f}, {-1, -1.0f}}) {
        uint32_t args[] = {static_cast<uint32_t>(section)};
        qel::NsUberObjectBase_GetSectionHealth(script, 1, args, qel::Ref32<void>::FromOffset(Word(health.get())));
        EXPECT_FLOAT_EQ(*health, expected) << section;
    }
    for (const auto& [kind, on, arming] : {std::tuple{2u, 1u, 2u}, {3u, 1u, 6u}, {2u, 0u, 4u}, {4u, 1u, 4u}}) {
        uint32_t args[] = {0, kind, on};
        qel::NsUberObjectBase_SetSectionArming(script, 3, args, {});
        EXPECT_EQ(c.GetSection(0)->armingFlags, arming) << kind;
    }
}

// An impulse from script wakes the section's body and pushes it along the
// normalised direction; dibs go to the instance of the object given. A
// missing section, or instance, writes its diagnostic and changes nothing.
TEST_F(UberScriptNativesTest, ScriptsPushSectionsAndCreditThem) {
    Uber uber;
    uber.sections = {WithBody(UberOneState()), UberOneState()};
    Instance* owner = Place(uber, kTestUberScript, "test_uber", UberBodyModel());
    UberObjectComposite& c = CompositeOf(owner);
    UpdateAll(c);
    qel::ScriptObject* script = owner->scriptObject;
    auto* body = static_cast<Body*>(c.GetSectionInstance(0)->rigidBody);
    ASSERT_NE(body, nullptr);
    body->Sleep();
    auto direction = InArena<qel::Vector3>();
    *direction = qel::Vector3(0, 2, 0);
    const float strength = 10.0f;
    uint32_t strengthBits = 0;
    std::memcpy(&strengthBits, &strength, sizeof strengthBits);
    scripttest::CapturedLog().clear();
    uint32_t missing[] = {5, strengthBits, Word(direction.get()), 0};
    qel::NsUberObjectBase_ApplyImpulseToSection(script, 4, missing, {});
    EXPECT_TRUE(Logged("ApplyImpulseToSection() can't find a valid section to apply an impulse"));
    uint32_t push[] = {0, strengthBits, Word(direction.get()), 0};
    qel::NsUberObjectBase_ApplyImpulseToSection(script, 4, push, {});
    EXPECT_FALSE(body->IsAsleep());
    EXPECT_GT(body->GetLinearVelocity().y, 0.0f);
    EXPECT_EQ(body->GetLinearVelocity().x, 0.0f);

    scripttest::CapturedLog().clear();
    uint32_t nobody[] = {1, 0};
    qel::NsUberObjectBase_SetScoreDibsInstance(script, 2, nobody, {});
    EXPECT_TRUE(Logged("SetScoreDibsInstance() can't find a valid section to set dibs for"));
    EXPECT_EQ(c.GetSection(1)->dibs.Get(), nullptr);
    uint32_t credit[] = {1, Word(script)};
    qel::NsUberObjectBase_SetScoreDibsInstance(script, 2, credit, {});
    EXPECT_EQ(c.GetSection(1)->dibs.Get(), owner);
    uint32_t clear[] = {1};
    qel::NsUberObjectBase_ClearScoreDibsInstance(script, 1, clear, {});
    EXPECT_EQ(c.GetSection(1)->dibs.Get(), nullptr);
}

// WarpTo moves the section to the anchor and into its unit; an anchor in no
// unit moves nothing, and on a client the host's packet does the moving.
TEST_F(UberScriptNativesTest, WarpToMovesTheSectionUnlessTheHostDoes) {
    Uber uber;
    uber.sections = {UberOneState()};
    UberObjectComposite& c = Born(uber);
    qel::ScriptObject* script = c.owner->scriptObject;
    Instance* target = Place(Uber{}, 0, "test_target");
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(INSTANCE_FindByIntroUniqueID(target->introUniqueID), target);
    const qel::Vector3 there(100, 200, 300);
    INSTANCE_SetPosition(target, &there);
    INSTANCE_SetStreamUnitID(target, 7);
    Instance* section = c.GetSectionInstance(0);
    const qel::Vector3 before = section->position;
    auto value = InArena<NtAnchor>();
    uint32_t args[] = {0, Word(value.get())};
    scripttest::CapturedLog().clear();
    qel::NsUberObjectBase_WarpTo(script, 2, args, {});
    EXPECT_TRUE(Logged("Can't WarpTo a non-existent unit."));
    value->Set(new qel::BaseInstanceAnchor(target->introUniqueID));
    NetworkManagerPC* network = Session(false);
    remote = test_net::FollowPartner(network, c.owner, 40);
    qel::NsUberObjectBase_WarpTo(script, 2, args, {});
    EXPECT_EQ(section->position.x, before.x) << "a client waits for the host";
    c.owner->netController = nullptr;
    DestroyNetworkManager();
    qel::NsUberObjectBase_WarpTo(script, 2, args, {});
    EXPECT_EQ(section->position.x, 100.0f);
    EXPECT_EQ(section->position.z, 300.0f);
    EXPECT_EQ(section->streamUnitID, 7);
    value->Set(nullptr);
}

// --- the section marker anchor -----------------------------------------------------------

// The anchor finds its section through the composite's intro id each time: it
// keeps answering after a load and after its cached composite went stale, and
// answers the zero vector once the section is gone.
TEST_F(UberSaveTest, ASectionMarkerAnchorFollowsItsSectionUntilItIsGone) {
    UberObjectComposite& c = Born(Object());
    ASSERT_EQ(INSTANCE_FindByIntroUniqueID(c.owner->introUniqueID), c.owner);
    UberObjectSection::ModelMarkerAnchor anchor(c.owner->introUniqueID, 1, 5);
    EXPECT_EQ(anchor.GetInstance(), c.owner);
    EXPECT_EQ(anchor.SectionInstance(), c.GetSectionInstance(1));
    qel::Vector3 at;
    anchor.GetPosition(at);
    EXPECT_EQ(at.w, 1.0f) << "the model has no marker 5";
    ASSERT_TRUE(LoadInto(c, SaveOf(c)));
    anchor.m_serial ^= 0xFFFFu;   // as after the composite was born again
    EXPECT_EQ(anchor.SectionInstance(), c.GetSectionInstance(1));
    EXPECT_EQ(anchor.GetStreamUnitID(), c.GetSectionInstance(1)->streamUnitID);
    std::unique_ptr<qel::IAnchor> copy(anchor.Clone());
    INSTANCE_Kill(c.GetSectionInstance(1));
    c.RemoveSection(c.GetSectionInstance(1), false);
    for (const qel::IAnchor* a : {static_cast<const qel::IAnchor*>(&anchor), static_cast<const qel::IAnchor*>(copy.get())}) {
        a->GetPosition(at);
        EXPECT_EQ(at.x, 0.0f);
        EXPECT_EQ(at.w, 0.0f) << "the zero vector";
        EXPECT_EQ(a->GetStreamUnitID(), 0);
    }
}

}  // namespace
