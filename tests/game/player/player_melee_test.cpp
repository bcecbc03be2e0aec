// Close combat: a hit lands once per instance and attack, the hit list has
// eight slots, a grab without blend time places the player at once, a
// partner straight above gives no NaN, the release needs a running paired
// move and the attacker list keeps to its limit and one entry per kind.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_registry.h"
#include "ai/target_slot_manager.h"
#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_melee.h"
#include "game/player/player_object_check.h"
#include "game/player/player_query.h"
#include "game/player/player_reticle.h"
#include "game/player/player_targeting.h"
#include "instance/messages/instance_query.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "player_activity_fixture.h"
#include "test_player_object.h"
#include "ui/hud_display_masks.h"
#include "ui/ui_managers.h"

namespace {

// Filled by MeleeRecord in call order and emptied in SetUp. It lives at file scope because message
// handlers are plain functions and can't reach the fixture. The nine enemies share one log, so it
// tells what was sent but not to whom.
std::vector<int32_t> g_meleeMessages;
// Logs the message before looking at its data, so a message without data still counts. Tests that
// compare the whole log therefore also fail on an extra or repeated message.
uintptr_t MeleeRecord(Instance*, int32_t message, uintptr_t data) {
    g_meleeMessages.push_back(message);
    // The data word is cast only for the finishing grab; its meaning depends on the message, so
    // the check has to come before the cast.
    if (message == kMessageFinishingGrab && data != 0) {
        const auto* m = reinterpret_cast<const FinishingGrabMessage*>(data);
        EXPECT_TRUE(std::isfinite(m->goalPosition.x) && std::isfinite(m->goalPosition.y));
    }
    return 0;
}
// Needs static storage, because MeleeQuery hands out its address as an integer and the caller
// reads it after the query has returned.
const AnimRequestRecord kGrabAnimation = {0, 3};
uint32_t g_grabBlend = 0;
// Finishing grab and paired move get the same answers, so one set of numbers serves both: with a
// distance of 50 and a target at x = 100 the player ends at x = 50. A query not listed here is
// answered 0.
uintptr_t MeleeQuery(Instance*, int32_t query) {
    switch (query) {
    case kQueryGrabAnimation:
    case kQueryPairedAnimation:
        return reinterpret_cast<uintptr_t>(&kGrabAnimation);
    case kQueryGrabDistance:
    case kQueryPairedDistance:
        return 50;
    case kQueryGrabBlendTime:
    case kQueryPairedBlendTime:
        return g_grabBlend;
    default:
        return 0;
    }
}

// Player fixture with nine enemies whose messages and queries run through the two functions above.
// The targeting component borrows pointers to members of this fixture, so SetUp and TearDown have
// to mirror each other.
class Melee : public PlayerActivities {
protected:
    void SetUp() override {
        // The base goes first: the player and the instance used below come from it.
        PlayerActivities::SetUp();
        g_meleeMessages.clear();
        g_grabBlend = 0;
        t = player->m_targeting;
        ASSERT_NE(t, nullptr);
        instance->anim = AnimComponent::Create(1, instance);
        instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
        // Nine enemies, one more than the hit list holds, stacked at x = 100 with the player at
        // the origin. Serials 100 to 108 keep them apart.
        for (int32_t i = 0; i < 9; ++i) {
            Instance& e = enemies[i];
            e.serial = 100 + i;
            e.position = qel::Vector3(100.0f, 0.0f, 0.0f);
            e.messageHandler = &MeleeRecord;
            e.queryHandler = &MeleeQuery;
            // The link runs both ways: the component knows its owner here, and the instance gets
            // its component at the end of the loop body.
            health[i].m_owner = &e;
            health[i].m_health = health[i].m_maximum = 100;
            e.health = &health[i];
        }
        tuning.amount = 10.0f;
        tuning.damageType = 1;
        // Non-null tuning is what makes contacts count as part of an attack. With an amount of 10,
        // one hit takes an enemy from 100 to 90.
        t->attackTuning = &tuning;
    }
    // Undoes SetUp and whatever a test left in the targeting component, before the base tears down
    // the player that the component hangs on.
    void TearDown() override {
        t->attackTuning = nullptr;
        t->ClearHitList();
        t->ClearFlag(targeting_flag::kForcedTarget);
        t->forcedTarget = qel::InstanceHandle{};
        // The health components are declared after the enemies and so are destroyed before them;
        // clearing the pointers leaves no instance referring to a destroyed component.
        for (Instance& e : enemies) e.health = nullptr;
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerActivities::TearDown();
    }
    // Sets only the instance and the position; the remaining fields of the contact keep their
    // defaults.
    MeleeContact Contact(Instance* hit) {
        MeleeContact c;
        c.instance = hit;
        c.position = hit->position;
        return c;
    }
    // Flag and handle go together: the handle names the target and the flag marks it as forced.
    // TearDown takes both back.
    void Lock(Instance* target) {
        t->SetFlag(targeting_flag::kForcedTarget);
        t->forcedTarget.Set(target);
    }
    PlayerTargeting* t = nullptr;
    Instance enemies[9];
    qel::HealthComponent health[9];
    AttackTuning tuning;
};

TEST_F(Melee, ThreeContactsOfOneAttackDamageOnceAndANinthInstanceFindsNoSlot) {
    // Three contacts at 10 damage would leave 70. The first one lists the enemy in slot 0 and the
    // other two find it there, which leaves 90.
    for (int32_t i = 0; i < 3; ++i) t->HandleAttackContact(Contact(&enemies[0]));
    EXPECT_EQ(health[0].m_health, 90) << "one hit per instance and attack";
    // Enemy 0 already holds slot 0, so enemies 1 to 7 fill slots 1 to 7 and enemy 8 is the one
    // turned away.
    for (int32_t i = 1; i < 9; ++i) t->HandleAttackContact(Contact(&enemies[i]));
    for (int32_t i = 1; i < 8; ++i) EXPECT_EQ(health[i].m_health, 90) << i;
    EXPECT_EQ(health[8].m_health, 100) << "the hit list is full";
    // A result of not added has two causes, a full list or an instance that is already listed. In
    // the second case the slot returned is the one the instance holds, as the next check shows.
    EXPECT_FALSE(t->RegisterHit(&enemies[8]).added);
    EXPECT_EQ(t->RegisterHit(&enemies[3]).slot, 3) << "a listed instance keeps its slot";
    t->ClearHitList();
    t->HandleAttackContact(Contact(&enemies[8]));
    EXPECT_EQ(health[8].m_health, 90) << "the next attack has the whole list";
    // The list was emptied above and enemy 1 isn't in it again, so the list can't be what keeps
    // its health at 90. The null tuning is the only reason left.
    t->attackTuning = nullptr;
    t->HandleAttackContact(Contact(&enemies[1]));
    EXPECT_EQ(health[1].m_health, 90) << "no attack, no hit";
}

TEST_F(Melee, AGrabWithoutBlendTimePlacesThePlayerAtOnceFacingTheTarget) {
    Lock(&enemies[0]);
    ASSERT_TRUE(t->StartFinishingGrab());
    EXPECT_TRUE(t->TestFlag(24));
    // The target stands at 100 and the grab distance is 50, so the player lands at 100 - 50 = 50
    // on the line between them.
    EXPECT_FLOAT_EQ(instance->position.x, 50.0f);
    EXPECT_NEAR(instance->position.y, 0.0f, 1e-4f);
    qel::Vector3 facing;
    // The heading is turned back into a direction before it is compared, so the check doesn't
    // depend on which axis heading 0 points along.
    qel::Vector3FromHeading(facing, instance->rotation.z);
    EXPECT_NEAR(facing.x, 1.0f, 1e-4f) << "the player faces the target";
    EXPECT_EQ(g_meleeMessages, std::vector<int32_t>{kMessageFinishingGrab});
    EXPECT_TRUE(t->RegisterHit(&enemies[0]).slot >= 0 && !t->RegisterHit(&enemies[0]).added);
    EXPECT_NE(t->primaryMarker.flags & TargetMarker::kHeldByGrab, 0u);
    // The grab is the linked attack the root tracks until the grab ends.
    EXPECT_EQ(t->attackTarget.Get(), &enemies[0]);
    EXPECT_NE(t->attackRecords[0].flags & PlayerTargeting::kAttackLinked, 0u);
    // One call undoes three things together: the target handle, the linked bit of the first attack
    // record and flag 24.
    t->ReleaseAttackLink();
    EXPECT_EQ(t->attackTarget.Get(), nullptr);
    EXPECT_EQ(t->attackRecords[0].flags & PlayerTargeting::kAttackLinked, 0u);
    EXPECT_FALSE(t->TestFlag(24));
}

TEST_F(Melee, APartnerStraightAboveUsesThePlayersForwardAxis) {
    // With both at x = y = 0 the horizontal direction between them has no length, and normalising
    // it would divide zero by zero. The height of 200 gives no direction in the plane either.
    enemies[0].position = qel::Vector3(0.0f, 0.0f, 200.0f);
    instance->rotation = qel::Vector3(0.0f, 0.0f, 0.0f);
    Lock(&enemies[0]);
    ASSERT_TRUE(t->StartPairedMove(2));
    EXPECT_TRUE(std::isfinite(instance->position.x) && std::isfinite(instance->position.y));
    qel::Vector3 forward;
    qel::Vector3FromHeading(forward, 0.0f);
    // The player is put 50 behind the partner along the forward axis. As the partner's x and y are
    // 0, only -50 times the axis remains.
    EXPECT_NEAR(instance->position.x, -50.0f * forward.x, 1e-3f);
    EXPECT_NEAR(instance->position.y, -50.0f * forward.y, 1e-3f);
    // Flag 21 together with the linked object is the state that ReleaseLinkedObject later takes
    // down.
    EXPECT_TRUE(t->TestFlag(21));
    EXPECT_EQ(t->linkedObject.Get(), &enemies[0]);
    EXPECT_EQ(g_meleeMessages, std::vector<int32_t>{kMessagePairedMove});
}

TEST_F(Melee, ReleaseNeedsARunningPairedMove) {
    // Sets the handle without flag 21, so a release that looked at the handle alone would wrongly
    // go ahead.
    t->linkedObject.Set(&enemies[0]);
    EXPECT_EQ(t->ReleaseLinkedObject(), nullptr);
    EXPECT_EQ(t->linkedObject.Get(), &enemies[0]) << "nothing changes without a paired move";
    EXPECT_TRUE(g_meleeMessages.empty());
    t->SetFlag(21);
    t->SetFlag(31);
    // The release returns the player's instance and not the partner it let go of; null means that
    // no paired move was running.
    EXPECT_EQ(t->ReleaseLinkedObject(), instance);
    EXPECT_EQ(t->linkedObject.Get(), nullptr);
    EXPECT_FALSE(t->TestFlag(21) || t->TestFlag(31));
    // The recorder is installed on the enemies, so this entry shows that the partner itself was
    // told of the release.
    EXPECT_EQ(g_meleeMessages, std::vector<int32_t>{kMessageLinkReleased});
}

TEST_F(Melee, TheAttackerListKeepsItsLimitAndOneEntryPerKind) {
    t->SetFlag(26);
    // Builds an entry from the attacker, kept in the first word, and its kind, kept as the key.
    // The two are separate: adding looks at the kind, removing at the attacker.
    const auto entry = [](uintptr_t attacker, int16_t key) {
        PlayerContactEntry e;
        e.words[0] = attacker;
        e.key = key;
        return e;
    };
    // A question is a kind followed by a limit. The limit comes with the question and isn't stored
    // in the list, so the same two entries refuse a limit of 2 and accept a limit of 4 below.
    EXPECT_TRUE(t->CanAcceptContact({1, 2}));
    t->AddContact(entry(1, 1));
    t->AddContact(entry(2, 2));
    t->AddContact(entry(3, 2));   // a second of kind 2 is ignored
    EXPECT_EQ(t->contactCount, 2);
    EXPECT_FALSE(t->CanAcceptContact({3, 2})) << "limit 2 reached, even with flag 26";
    EXPECT_TRUE(t->CanAcceptContact({3, 4}));
    EXPECT_FALSE(t->CanAcceptContact({2, 4})) << "kind 2 is listed";
    // The same question was accepted just before, so the refusal comes from flag 26 alone.
    // Clearing the flag leaves the entries in place.
    t->ClearFlag(26);
    EXPECT_FALSE(t->CanAcceptContact({3, 4}));
    // Passes kind 0 although the entry was added with kind 1: the attacker alone decides what is
    // removed.
    t->RemoveContact(entry(1, 0));
    EXPECT_EQ(t->contactCount, 1);
    // Removal doesn't keep the order, so an index held across it may name another entry
    // afterwards.
    EXPECT_EQ(t->contacts[0].key, 2) << "the last entry moves into the freed place";
    t->RemoveContact(entry(2, 0));
    EXPECT_EQ(t->contactCount, 0);
}

// The camera `distance` units from the player along +y.
void PlaceCamera(float distance) {
    qel::Matrix4 m = qel::kMatrix4Identity;
    // The translation is in row 3 of the matrix, and column 1 of that row is y.
    m.m[3][1] = distance;
    SetDefaultCameraTransform(m);
}

TEST_F(Melee, TheFocusOffsetLiesOnTheCircleTheCameraLeavesAwayFromThePointsSide) {
    TargetMarker& marker = t->primaryMarker;
    // The focus distance is measured from the marker's owner to the camera, so the owner has to be
    // set before an offset is computed.
    marker.owner = instance;
    struct Case {
        const char* what;
        float camera;
        qel::Vector3 point;
        float low, high;   // the height band
        // The offset goes to the side opposite the point: x = -10 gives a positive side and x = 10
        // a negative one. A point at x = 0 counts as the positive side.
        float side;        // the sign of x
    } cases[] = {
        {"room on both sides", 300.0f, {-10.0f, 0.0f, 0.0f}, -158.025f, 158.025f, 1.0f},
        {"no room below: down to the whole length", 300.0f, {10.0f, 600.0f, 0.0f}, -648.15f, 158.025f, -1.0f},
        {"the camera past the focus distance", 1200.0f, {0.0f, 0.0f, 0.0f}, -251.85f, 251.85f, 1.0f},
    };
    for (const Case& c : cases) {
        PlaceCamera(c.camera);
        // A camera at 300 gives a radius of 648.15. At 1200 the result is -251.85, whose sign
        // drops out because only the square is compared; the band of that case spans the full
        // 251.85 either way.
        const float r = 948.15f - c.camera;
        // The checks fix a band for the height, not a value, so the offset may differ from call to
        // call. Repeating the call tries more than one height.
        for (int32_t i = 0; i < 8; ++i) {
            const qel::Vector3 offset = marker.ComputeFocusOffset(c.point);
            EXPECT_FLOAT_EQ(marker.focusDistance, c.camera) << c.what;
            EXPECT_GE(offset.y, c.low - 1e-3f) << c.what;
            EXPECT_LE(offset.y, c.high + 1e-3f) << c.what;
            // Ties x to the chosen height: x squared is what the squared radius leaves after y
            // squared. The tolerance of 1 is small against a square of about 420098 for the radius
            // 648.15.
            EXPECT_NEAR(offset.x * offset.x + offset.y * offset.y, r * r, 1.0f) << c.what;
            EXPECT_GE(offset.x * c.side, 0.0f) << c.what;
        }
    }
    // A band wider than the offset's length (length 100, heights to 158):
    // heights past the length leave no sideways part, never a NaN.
    PlaceCamera(848.15f);
    // A height of 130 on a length of 100 would put 10000 - 16900 = -6900 under the square root. In
    // that range x has to be exactly 0.
    for (int32_t i = 0; i < 40; ++i) {
        const qel::Vector3 offset = marker.ComputeFocusOffset(qel::Vector3(0.0f, -10.0f, 0.0f));
        ASSERT_TRUE(std::isfinite(offset.x) && std::isfinite(offset.y));
        if (std::fabs(offset.y) >= 100.0f) EXPECT_EQ(offset.x, 0.0f);
    }
    // The default camera transform isn't part of the fixture, so it is put back by hand or the
    // next test would start with this one.
    SetDefaultCameraTransform(qel::kMatrix4Identity);
}

TEST_F(Melee, AFocusSetsTheHudsFocusBitsAndItsResetGivesThemBack) {
    TargetMarker& marker = t->primaryMarker;
    marker.owner = instance;
    PlaceCamera(300.0f);
    // The display masks are shared state outside the player. Starting from zero makes the exact
    // comparisons below possible.
    HUD_ResetDisplayMasks();
    marker.target = qel::InstanceHandle{};
    // The refusal comes before any side effect: neither the HUD masks nor the marker's flags
    // change.
    EXPECT_FALSE(marker.StartFocus(nullptr)) << "no point and no target";
    EXPECT_EQ(HUD_GetDisplayMask(0), 0u);
    EXPECT_EQ(marker.flags & TargetMarker::kFocus, 0u);

    // Values other than zero are planted so that the zeros checked after the start prove a reset.
    g_playerFocusWord = 7;
    marker.focusWords[0] = marker.focusWords[1] = 5;
    marker.target.Set(&enemies[0]);
    ASSERT_TRUE(marker.StartFocus(nullptr)) << "the target's aim point";
    EXPECT_EQ(HUD_GetDisplayMask(0), (1u << 11) | (1u << 1));
    EXPECT_EQ(HUD_GetDisplayMask(1), 1u << 1);
    EXPECT_NE(marker.flags & TargetMarker::kFocus, 0u);
    EXPECT_EQ(g_playerFocusWord, 0u);
    EXPECT_EQ(marker.focusWords[0], 0);
    EXPECT_EQ(marker.focusWords[1], 0);
    // The camera is 300 away, so the offset has the length 948.15 - 300 = 648.15, whatever height
    // was chosen.
    EXPECT_NEAR(std::hypot(marker.focusOffset.x, marker.focusOffset.y), 648.15f, 0.1f);

    marker.flags |= TargetMarker::kFocusBit7;
    // Not a plain undo of the start: bit 1 stays set in mask 0, while bit 11 there and bit 1 of
    // mask 1 go away.
    marker.ResetFocusUi();
    EXPECT_EQ(HUD_GetDisplayMask(0), 1u << 1) << "bit 11 cleared, bit 1 set";
    EXPECT_EQ(HUD_GetDisplayMask(1), 0u);
    EXPECT_EQ(marker.flags & (TargetMarker::kFocus | TargetMarker::kFocusBit7), 0u);

    // The focus link starts the first marker's focus and its end gives it back.
    HUD_ResetDisplayMasks();
    // The marker still holds enemy 0 from above, and that target is what lets the link start a
    // focus.
    t->StartSecondaryLink();
    EXPECT_TRUE(t->TestFlag(targeting_flag::kSecondaryLink));
    EXPECT_NE(marker.flags & TargetMarker::kFocus, 0u);
    EXPECT_EQ(HUD_GetDisplayMask(0), (1u << 11) | (1u << 1));
    t->EndSecondaryLink();
    EXPECT_EQ(marker.flags & TargetMarker::kFocus, 0u);
    EXPECT_EQ(HUD_GetDisplayMask(0), 1u << 1);
    marker.target = qel::InstanceHandle{};
    HUD_ResetDisplayMasks();
    t->StartSecondaryLink();
    // The link's own flag doesn't depend on the focus: StartFocus may refuse and the link still
    // runs, so its end also has to cope with a marker that has no focus.
    EXPECT_TRUE(t->TestFlag(targeting_flag::kSecondaryLink)) << "a link without a target runs unfocused";
    EXPECT_EQ(marker.flags & TargetMarker::kFocus, 0u);
    EXPECT_EQ(HUD_GetDisplayMask(0), 0u);
    t->EndSecondaryLink();
    HUD_ResetDisplayMasks();
    SetDefaultCameraTransform(qel::kMatrix4Identity);
}

TEST_F(Melee, TheEndOfTheFocusLinkClearsTheCamerasAimEffectAndTheEndsSetTheHudBits) {
    CameraManager* cameras = player->m_cameraManager;
    ASSERT_NE(cameras, nullptr);
    cameras->SetAimEffectFlag();
    HUD_ResetDisplayMasks();
    // Sets by hand the bits that the two ends would clear, so that a call which should do nothing
    // can be told from one that ran.
    HUD_SetDisplayMaskBit(0, 11);
    HUD_SetDisplayMaskBit(0, 15);
    HUD_SetDisplayMaskBit(1, 1);
    t->EndSecondaryLink();
    t->EndFocusFade();
    EXPECT_TRUE(cameras->IsAimEffectFlag()) << "neither runs: nothing changes";
    EXPECT_EQ(HUD_GetDisplayMask(0), (1u << 11) | (1u << 15));

    // The link and focus flags are set directly, without the start functions, so everything seen
    // after the end is the work of the end alone.
    t->SetFlag(targeting_flag::kSecondaryLink);
    t->primaryMarker.flags |= TargetMarker::kFocus | TargetMarker::kHeldByGrab;
    t->EndSecondaryLink();
    EXPECT_FALSE(cameras->IsAimEffectFlag());
    // Bit 11 is gone and bit 1 has been added; bit 15 belongs to the focus fade and stays until
    // that ends.
    EXPECT_EQ(HUD_GetDisplayMask(0), (1u << 15) | (1u << 1));
    EXPECT_EQ(HUD_GetDisplayMask(1), 0u);
    EXPECT_EQ(t->primaryMarker.flags & (TargetMarker::kFocus | TargetMarker::kHeldByGrab), 0u);
    EXPECT_FALSE(t->TestFlag(targeting_flag::kSecondaryLink));

    t->SetFlag(targeting_flag::kFocusFade);
    t->EndFocusFade();
    // Bit 1 is left over from the link's end above; the fade itself only swaps bit 15 for bit 12.
    EXPECT_EQ(HUD_GetDisplayMask(0), (1u << 12) | (1u << 1)) << "bit 15 cleared, 12 set";
    EXPECT_FALSE(t->TestFlag(targeting_flag::kFocusFade));

    // Clearing flag 22 shows bit 1 only while a HUD exists.
    HUD_ResetDisplayMasks();
    // The first half needs a state without a HUD, so managers left alive by an earlier test would
    // stop this one here.
    ASSERT_EQ(GetHudMenuScreen(), nullptr);
    t->ClearFlag22();
    EXPECT_EQ(HUD_GetDisplayMask(0), 0u);
    InitUiManagers();
    ASSERT_NE(GetHudMenuScreen(), nullptr);
    t->ClearFlag22();
    EXPECT_EQ(HUD_GetDisplayMask(0), 1u << 1);
    // Takes the managers down again, since they outlive the fixture and the check for no HUD above
    // relies on their absence.
    ReleaseUiManagerSingletons();
    HUD_ResetDisplayMasks();
}

TEST_F(Melee, Query367AnswersWhetherOneMoreAttackerOfAKindMayEngage) {
    Instance* self = player->m_instance;
    // Installs the player's real query function, so the question travels through the instance's
    // dispatch to the targeting component and isn't answered by it directly.
    self->queryHandler = &PLAYER_Query;
    PlayerContactEntry listed;
    listed.words[0] = 1;
    listed.key = 2;
    struct Case {
        const char* what;
        bool open;     // flag 26
        bool entry;    // kind 2 listed
        PlayerContactQuery question;
        // In the last case kind 1 isn't listed, but one entry already meets its limit of 1, so the
        // answer is 0. The case before it has room under a limit of 4 and fails on the kind.
        uintptr_t answer;
    } cases[] = {
        {"contacts closed", false, false, {1, 4}, 0},
        {"open and empty", true, false, {1, 4}, 1},
        {"another kind listed", true, true, {1, 4}, 1},
        {"the kind listed", true, true, {2, 4}, 0},
        {"the limit reached", true, true, {1, 1}, 0},
    };
    for (const Case& c : cases) {
        t->SetFlag(26, c.open);
        // Setting the count to 0 empties the list, so no case inherits the entry of the one before
        // it.
        t->contactCount = 0;
        if (c.entry) t->AddContact(listed);
        // The address travels as an integer, so the question has to stay alive until the query
        // returns.
        PlayerContactQuery q = c.question;
        EXPECT_EQ(INSTANCE_QueryWithData(self, kQueryCanAcceptContact, reinterpret_cast<uintptr_t>(&q)), c.answer)
            << c.what;
    }
    // Flag 26 is still set from the last case, so the 0 isn't due to closed contacts.
    EXPECT_EQ(INSTANCE_QueryWithData(self, kQueryCanAcceptContact, 0), 0u) << "no question";
    t->contactCount = 0;
    t->ClearFlag(26);
}

// An enemy-class object definition in the engine arena.
struct EnemyObject {
    ObjectTrackerEntry entry;
    ObjectDefinition* def = nullptr;
    ObjectDefinitionBlock* block = nullptr;
    // The definition refers to its block through a Ref32, so both come from the engine's allocator
    // and not from the stack. The class flag is written after the defaults, which would otherwise
    // wipe it.
    EnemyObject() {
        qel::Allocator* heap = qel::GetDefaultAllocator();
        def = static_cast<ObjectDefinition*>(heap->Alloc(sizeof(ObjectDefinition), qel::kMemTagMisc));
        block = static_cast<ObjectDefinitionBlock*>(heap->Alloc(sizeof(ObjectDefinitionBlock), qel::kMemTagMisc));
        *def = ObjectDefinition{};
        *block = ObjectDefinitionBlock{};
        block->flags = kObjectClassEnemy;
        def->block = qel::Ref32<ObjectDefinitionBlock>(block);
        entry.objectData = def;
        entry.dataSize = sizeof(ObjectDefinition);
    }
    // Owns both allocations, so it must not be copied and has to outlive each instance whose
    // object points at the entry. The tests declare it before the enemy for that reason.
    ~EnemyObject() {
        qel::GetDefaultAllocator()->Free(block);
        qel::GetDefaultAllocator()->Free(def);
    }
};

// A component set with attack timing, in the arena as loaded data is: an
// enemy selecting it may reserve places around its targets.
struct TimedSet {
    EnemyComponentSet* set = nullptr;
    EnemyAttackTiming* timing = nullptr;
    TimedSet() {
        qel::Allocator* heap = qel::GetDefaultAllocator();
        set = static_cast<EnemyComponentSet*>(heap->Alloc(sizeof(EnemyComponentSet), qel::kMemTagMisc));
        timing = static_cast<EnemyAttackTiming*>(heap->Alloc(sizeof(EnemyAttackTiming), qel::kMemTagMisc));
        *set = EnemyComponentSet{};
        *timing = EnemyAttackTiming{30.0f, 90.0f, 10.0f, 0.5f, 0.0f};
        // Slot constants count in bytes and the array in entries of four bytes: a constant 8 above
        // the first slot gives index 2.
        set->slots[(kEnemySlotAttackTiming - kEnemyFirstSlot) / 4] = qel::Ref32<void>(timing);
    }
    ~TimedSet() {
        qel::GetDefaultAllocator()->Free(timing);
        qel::GetDefaultAllocator()->Free(set);
    }
};

// At file scope because the item's query returns its address. The test changes flags in place
// between cases, and the next query sees the change.
ItemUseData g_aimedItemUse;
uintptr_t AimedItemQuery(Instance*, int32_t query) {
    return query == kItemQueryUseData ? reinterpret_cast<uintptr_t>(&g_aimedItemUse) : 0;
}

TEST_F(Melee, TheWeaponTargetEventFiresOnlyForAFlaggedItemAimedPastItsRange) {
    Instance item;
    item.serial = 77;
    item.queryHandler = &AimedItemQuery;
    Inventory* inventory = player->m_inventory;
    ASSERT_NE(inventory, nullptr);
    ItemEntry entry;
    entry.first.Set(&item);
    ItemList& list = inventory->lists[1];
    // The old count is also the index of the entry about to be appended, and it is the size to
    // shrink back to at the end.
    const int32_t kept = list.entries.Count();
    list.entries.Append(entry);
    list.current = kept;
    // Has to name the list the entry went into, lists[1], or the current item would be looked up
    // elsewhere.
    inventory->inUseList = 1;
    t->SetFlag(4);   // an item in hand
    g_aimedItemUse = ItemUseData{};
    g_aimedItemUse.farRange = 100.0f;
    EnemyObject enemyObject;
    Instance enemy;
    enemy.serial = 78;
    enemy.object = &enemyObject.entry;
    const qel::Vector3 point(1.0f, 2.0f, 3.0f);
    struct Case {
        const char* what;
        uint32_t flags;
        float aimDistance;
        const Instance* target;
        bool fires;
    } cases[] = {
        {"aimed past the range", ItemUseData::kFlagTargetEvent, 150.0f, nullptr, true},
        {"a target that is no enemy", ItemUseData::kFlagTargetEvent, 150.0f, &enemies[0], true},
        {"an enemy", ItemUseData::kFlagTargetEvent, 150.0f, &enemy, false},
        {"within the range", ItemUseData::kFlagTargetEvent, 100.0f, nullptr, false},
        {"the item without the flag", 0, 150.0f, nullptr, false},
    };
    // Checks the whole chain of list, current index, list in use and flag 4 first. Without an item
    // in hand, the cases that expect no event would pass for the wrong reason.
    ASSERT_EQ(player->GetCurrentItemInstance(false), &item);
    // The player's own object, whose weapon-target event is 9.
    datagen::PlayerDataSpec spec;
    spec.aimTuning.weaponTargetEvent = 9;
    SCTestData ownData;
    ObjectTrackerEntry ownObject;
    PlaceTestPlayerObject(ownData, ownObject, "meleeplayer", spec);
    // The replacement object is local to this test, so the old pointer is kept and restored before
    // the local goes out of scope.
    const ObjectTrackerEntry* savedObject = instance->object;
    instance->object = &ownObject;
    ASSERT_NE(PLAYER_GetObjectData(instance), nullptr);
    for (const Case& c : cases) {
        g_aimedItemUse.flags = c.flags;
        player->aimDistance = c.aimDistance;
        INSTANCE_ClearEventLog();
        // The comparison with the range is strict: with a range of 100, an aim distance of 150
        // fires and one of exactly 100 doesn't. An instance without an object, such as enemy 0,
        // doesn't count as an enemy and so doesn't hold the event back.
        EXPECT_EQ(t->TriggerWeaponTargetEvent(c.target, point), c.fires) << c.what;
        EXPECT_EQ(INSTANCE_GetEventLog().count, c.fires ? 1 : 0) << c.what;
        if (c.fires) {
            EXPECT_EQ(INSTANCE_GetEventLog().calls[0].instance, instance) << c.what;
            EXPECT_EQ(INSTANCE_GetEventLog().calls[0].eventId, 9) << c.what;
            EXPECT_FLOAT_EQ(INSTANCE_GetEventLog().calls[0].position.z, 3.0f) << c.what;
        }
    }
    // The item stays in the inventory and only flag 4 goes. Range, item flag and target are those
    // of the first case, which fired.
    t->ClearFlag(4);
    g_aimedItemUse.flags = ItemUseData::kFlagTargetEvent;
    player->aimDistance = 150.0f;
    EXPECT_FALSE(t->TriggerWeaponTargetEvent(nullptr, point)) << "no item in hand";
    list.entries.Resize(kept);
    inventory->inUseList = -1;
    instance->object = savedObject;
}

TEST_F(Melee, CancellingAnEnemysReservationReleasesAGrantAndResetsAPendingOne) {
    EnemyObject enemyObject;
    Instance enemy;
    enemy.serial = 79;
    enemy.object = &enemyObject.entry;
    EnemyDataBlock block(&enemy);
    EnemyCombat& data = block.combat;   // the reservation is the enemy's combat record's
    enemy.familyData = &block;
    InstanceExtraBlock extra{&enemy};
    enemy.extra = &extra;
    TimedSet timed;
    // Selecting a component set with attack timing is what entitles this enemy to a reservation.
    block.selector.current = timed.set;
    TargetSlotManager* slots = player->m_targetSlots;
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(slots->EngagementTuning(), PLAYER_GetObjectData(instance)) << "built for the player";
    EXPECT_EQ(slots->HolderCount(), 0);
    const uint32_t savedSerial = instance->serial;
    instance->serial = 80;   // live, so the reservation's target holds
    ASSERT_EQ(GetTargetSlotManager(instance), slots) << "a player keeps its own manager";

    data.reservation.holder.Set(&enemy);
    data.reservation.target.Set(instance);
    data.reservation.state = 2;
    data.reservation.kind = 1;   // a grant is always of a kind
    // The manager's counter only serves as a baseline here: comparing with the value before the
    // call makes the check independent of earlier releases.
    const int32_t released = slots->Releases();
    // State 2 is a granted reservation, which the manager has to hear about; the enemy's record is
    // cleared along with it.
    CancelEnemyTargetSlot(&enemy);
    EXPECT_EQ(slots->Releases(), released + 1);
    EXPECT_EQ(data.reservation.state, 0);
    EXPECT_EQ(data.reservation.target.Get(), nullptr);
    EXPECT_EQ(data.slotCancelled, 1);

    data.reservation.target.Set(instance);
    data.reservation.state = 1;
    data.reservation.point = qel::Vector3(5.0f, 5.0f, 0.0f);
    data.reservation.flag = 1;
    // State 1 is a request still pending. It is reset on the enemy's side alone, with the point
    // and flag cleared and the result set to 3, while the manager's count stays put.
    CancelEnemyTargetSlot(&enemy);
    EXPECT_EQ(slots->Releases(), released + 1) << "a pending one is not the manager's";
    EXPECT_EQ(data.reservation.state, 0);
    EXPECT_EQ(data.reservation.target.Get(), nullptr);
    EXPECT_EQ(data.reservation.point.x, 0.0f);
    EXPECT_EQ(data.reservation.flag, 0);
    EXPECT_EQ(data.reservation.result, 3);

    // A granted one whose holder is gone stays; so does any non-enemy.
    data.reservation.target.Set(instance);
    data.reservation.state = 2;
    // An empty holder is the only change from the granted case, and it is enough to leave the
    // state at 2.
    data.reservation.holder = qel::InstanceHandle{};
    CancelEnemyTargetSlot(&enemy);
    EXPECT_EQ(data.reservation.state, 2);
    // Still 1 from the calls above, so it is lowered first; otherwise the next check couldn't show
    // that a non-enemy is left alone.
    data.slotCancelled = 0;
    enemy.object = nullptr;
    CancelEnemyTargetSlot(&enemy);
    EXPECT_EQ(data.slotCancelled, 0);
    // A null enemy is accepted and ignored.
    CancelEnemyTargetSlot(nullptr);
    instance->serial = savedSerial;
}

}  // namespace

namespace {

TEST_F(Melee, LettingGoOfTheHeldTargetShovesItsBodyAwayByTheAttacksKnockBack) {
    const MultibodyDesc desc{4, 4, 2, 4, 2, 1, 1};
    MultibodySystemImpl* world = MultibodySystem::Create(&desc);
    Body* body = world->CreateBody();
    MassProperties mass;
    mass.InitSphere(1.0f, 20.0f);
    body->SetMassProperties(mass);
    // The body is created apart from the enemy, so it is moved to the enemy's place at x = 100.
    // The player at the origin then makes +x the direction away.
    body->SetPosition(enemies[0].position);
    enemies[0].rigidBody = body;
    struct Case {
        const char* name;
        float strength;
        bool withBody;
        bool pushed;
    } cases[] = {
        {"a body and a knock-back", 2.0f, true, true},
        {"no knock-back", 0.0f, true, false},
        {"no body", 2.0f, false, false},
    };
    for (const Case& c : cases) {
        // The body is reused, so without this the push of the first case would still show in the
        // two that expect none.
        body->SetLinearVelocity(qel::Vector3(0.0f, 0.0f, 0.0f));
        enemies[0].rigidBody = c.withBody ? body : nullptr;
        tuning.knockStrength = c.strength;
        tuning.knockSpeed = 1.0f;
        tuning.knockLift = 0.5f;
        // The held state is a handle plus flag 30, set here without a grab. The release clears
        // both in each case, whether or not there is anything to push.
        t->capturedTarget.Set(&enemies[0]);
        t->SetFlag(30);
        t->ReleaseHeldTarget();
        EXPECT_EQ(t->capturedTarget.Get(), nullptr) << c.name;
        EXPECT_FALSE(t->TestFlag(30)) << c.name;
        const qel::Vector3 v = body->GetLinearVelocity();
        if (c.pushed) {
            EXPECT_GT(v.x, 0.0f) << c.name << ": away from the player (it stands at +x)";
            EXPECT_NEAR(v.y, 0.0f, 1e-4f) << c.name;
            EXPECT_GT(v.z, 0.0f) << c.name << ": lifted";
        } else {
            EXPECT_FLOAT_EQ(v.x, 0.0f) << c.name;
        }
    }
    t->ReleaseHeldTarget();   // nothing held: nothing to do
    // The body belongs to the physics world, so the enemy lets go of it before the world is
    // destroyed.
    enemies[0].rigidBody = nullptr;
    MultibodySystem::Destroy(world);
}

TEST_F(Melee, AReservationIsInReachOnItsSlotOrByItsForcedByteOrState) {
    EnemyObject enemyObject;
    Instance enemy;
    enemy.serial = 79;
    enemy.object = &enemyObject.entry;
    EnemyDataBlock block(&enemy);
    EnemyCombat& data = block.combat;
    enemy.familyData = &block;
    InstanceExtraBlock extra{&enemy};
    enemy.extra = &extra;
    TimedSet timed;
    block.selector.current = timed.set;
    const uint32_t savedSerial = instance->serial;
    const qel::Vector3 savedPosition = instance->position;
    instance->serial = 80;
    instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    TargetSlotReservation& r = data.reservation;
    r.holder.Set(&enemy);
    r.target.Set(instance);
    // First and last sector are both 8, which leaves a single sector and so a known place to
    // stand.
    r.sectorRange = {8, 8, 0};   // the class-0 slot of sector 8 sits 632.1 along +x (the default range)
    EXPECT_TRUE(CanReserveTargetSlot(r));
    struct Case {
        const char* what;
        qel::Vector3 at;
        uint8_t forced;
        int32_t state;
        // Distance decides only when neither the forced byte nor the state does: at x = 5000 the
        // plain case is out of reach, while a forced byte of 1 or a state of 1 is each enough
        // alone.
        bool inReach;
    } cases[] = {
        {"on the slot", {632.1f, 0.0f, 0.0f}, 0, 0, true},
        {"within the reach of it", {632.1f, 31.0f, 0.0f}, 0, 0, true},
        {"far out of the band", {5000.0f, 0.0f, 0.0f}, 0, 0, false},
        {"far, but forced", {5000.0f, 0.0f, 0.0f}, 1, 0, true},
        {"far, but pending", {5000.0f, 0.0f, 0.0f}, 0, 1, true},
    };
    for (const Case& c : cases) {
        enemy.position = c.at;
        r.flag = c.forced;
        r.state = c.state;
        EXPECT_EQ(r.IsInReach(), c.inReach) << c.what;
    }
    r.flag = 0;
    r.state = 0;
    // Standing on the slot, with byte and state back at 0, the enemy is in reach by distance. The
    // refusal below then has to come from its lost enemy class.
    enemy.position = qel::Vector3(632.1f, 0.0f, 0.0f);
    // Who may reserve: an enemy with its data and attack timing around a
    // target with a manager.
    enemy.object = nullptr;
    EXPECT_FALSE(CanReserveTargetSlot(r)) << "not an enemy";
    EXPECT_FALSE(r.IsInReach());
    enemy.object = &enemyObject.entry;
    enemy.familyData = nullptr;
    EXPECT_FALSE(CanReserveTargetSlot(r)) << "no enemy data";
    enemy.familyData = &data;
    Instance other;
    other.serial = 81;
    r.target.Set(&other);
    EXPECT_FALSE(CanReserveTargetSlot(r)) << "a target without a slot manager";
    r.target = qel::InstanceHandle{};
    EXPECT_FALSE(CanReserveTargetSlot(r));
    // The player's instance comes from the base fixture, so its serial and position are put back.
    instance->serial = savedSerial;
    instance->position = savedPosition;
}

TEST(PairedAlignment, TheOffsetIsTheRootMotionOfTheShareOfTheAnimationTheBlendCovers) {
    AnimationData animation{};
    animation.rootTranslation[0] = 40.0f;
    animation.rootTranslation[1] = -80.0f;
    animation.rootTranslation[2] = 8.0f;
    // Length is key count times frame time: 20 * 100 = 2000. A track time of 500 is a share of
    // 0.25 and gives (10, -20, 2).
    animation.keyCount = 20;
    animation.frameTime = 100;   // 2000 track time
    AnimAlignRequest request;
    AnimAlignRequest_Init(request, nullptr, 3);
    EXPECT_EQ(request.weight, 1.0f);
    EXPECT_EQ(request.animationId, 3);
    struct Case {
        float trackTime;
        // The share is held between 0 and 1: 9000 counts as the whole animation, -100 as nothing,
        // and NaN also ends at 0 instead of spreading into the position.
        float share;
    } cases[] = {{0.0f, 0.0f}, {500.0f, 0.25f}, {2000.0f, 1.0f}, {9000.0f, 1.0f}, {-100.0f, 0.0f}, {NAN, 0.0f}};
    for (const Case& c : cases) {
        // Starts at ones, so a share of 0 passes only if the function really writes zeros.
        qel::Vector3 out(1.0f, 1.0f, 1.0f);
        AnimAlignRequest_Evaluate(out, request, &animation, c.trackTime);
        EXPECT_FLOAT_EQ(out.x, 40.0f * c.share) << c.trackTime;
        EXPECT_FLOAT_EQ(out.y, -80.0f * c.share) << c.trackTime;
        EXPECT_FLOAT_EQ(out.z, 8.0f * c.share) << c.trackTime;
    }
    request.weight = 0.5f;
    qel::Vector3 out;
    AnimAlignRequest_Evaluate(out, request, &animation, 2000.0f);
    EXPECT_FLOAT_EQ(out.x, 20.0f) << "the request's weight scales it";
    // A length of 0 can't be divided by, so the share is taken as 1 even at time 0. The weight of
    // 0.5 still applies: 40 * 0.5 = 20.
    animation.keyCount = 0;
    AnimAlignRequest_Evaluate(out, request, &animation, 0.0f);
    EXPECT_FLOAT_EQ(out.x, 20.0f) << "an animation without length carries its whole root motion";
    // The output still holds 20 from the call before, so the 0 shows that it is overwritten and
    // not left as it was.
    AnimAlignRequest_Evaluate(out, request, nullptr, 500.0f);
    EXPECT_EQ(out.x, 0.0f) << "no animation";
}

}  // namespace
