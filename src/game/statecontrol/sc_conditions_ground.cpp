// The player's conditions on ground, air, walls, ceiling, death, gear,
// targeting and camera, the answer kinds they share, and the status tests
// their wrappers run.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"

namespace {

constexpr uint32_t kOwnerFalling = 0x1;   // bit 0 of the owner's flag word
constexpr int32_t kRequestTimed = 456;
constexpr float kAttachValueLimit = 6.0f;
constexpr float kRequestWait = 2.0f;
// 0.03 frames per millisecond is 30 frames a second, so 1000 ms of game time count as about 30
// frames. Times scaled by it are compared with kRequestWait, which is therefore in frames too.
constexpr float kFramesPerMs = 0.03f;
constexpr uint32_t kWallSlideWindow = 100;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr int32_t kPropertyFallLock = 357;
constexpr int32_t kPropertyTimerLimit = 233;
constexpr int32_t kPropertyContextualAnim = 335;
constexpr int32_t kPropertyAimCone = 181;
constexpr float kDefaultAimConeDegrees = 3.0f;
constexpr int32_t kPropertyPermitsAction = 342;
constexpr int32_t kSlideArmed = -4;
constexpr int32_t kQueryNotWeapon = 55;
// Stands for "whichever slot is in use"; Inventory::SlotHasNonWeapon replaces it with inUseList
// before looking up the item.
constexpr int32_t kInUseList = 255;

// The sign of `id` decides how many values the format receives. With an id of 0 or more the
// message needs two %d, the id and then the comparison; with a negative id it needs exactly one,
// the comparison. A message whose placeholders don't match its id reads arguments that were not
// passed. Text beyond the buffer is cut off.
void Say(const char* message, int32_t id, int32_t comparison) {
    char text[192];
    if (id >= 0)
        std::snprintf(text, sizeof text, message, id, comparison);
    else
        std::snprintf(text, sizeof text, message, comparison);
    QEL_DPRINTF(g_dcSCCondition, "%s", text);
}

// The same for a float, kept bit for bit.
float MeasuredFloat(Agent* agent, ConditionScratch* scratch, float (*measure)(Agent*)) {
    // The scratch holds one int32_t, so the float's bits are copied in and out with memcpy. A
    // numeric conversion would drop the fraction and lose a NaN, which PSCCF_CameraToAimAngle uses
    // to mark an angle it could not measure.
    if (!SCCond_Cached(agent, scratch)) {
        const float f = measure(agent);
        int32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        SCCond_Store(agent, scratch, bits);
    }
    float f = 0.0f;
    std::memcpy(&f, &scratch->value, sizeof f);
    return f;
}

Player* PlayerOf(const Agent* agent) { return agent->player; }
PlayerTargeting* TargetingOf(const Agent* agent) {
    return agent->player != nullptr ? agent->player->m_targeting : nullptr;
}
Inventory* InventoryOf(const Agent* agent) { return agent->player != nullptr ? agent->player->m_inventory : nullptr; }

// The instance the player's conditions measure: the agent's owner, else the
// player's own.
Instance* OwnerOf(const Agent* agent) {
    if (agent->owner != nullptr) return agent->owner;
    return agent->player != nullptr ? agent->player->m_instance : nullptr;
}

// A property of either agent as a bool; `absent` when no agent has it.
bool EitherAgentBool(Agent* agent, int32_t id, bool absent) {
    bool value = absent;
    if (const Player* player = PlayerOf(agent)) {
        if (!player->GetSCPropertyBool(id, &value, 2)) return absent;
        return value;
    }
    const SCProperty* own = agent->GetPropertyValue(id);
    return own != nullptr ? SCPROPERTY_GetBool(own) : absent;
}

// Picks the agent as EitherAgentBool does, but takes no default: what an absent property yields is
// left to the two getters.
float EitherAgentFloat(Agent* agent, int32_t id) {
    if (const Player* player = PlayerOf(agent)) return player->GetSCPropertyFloat(id, 2);
    return SCPROPERTY_GetFloat(agent->GetPropertyValue(id));
}

// The unit vector of v; false when it has no direction.
bool Normalised(const qel::Vector3& v, qel::Vector3* out) {
    const float l = std::sqrt(qel::Vector3LengthSquared(v));
    // Written as !(l > 0) so that a NaN length is refused along with zero. The finite test refuses
    // a length that overflowed, which would otherwise divide the vector down to zero. `out` keeps
    // its old value on failure.
    if (!(l > 0.0f) || !std::isfinite(l)) return false;
    *out = qel::Vector3(v.x / l, v.y / l, v.z / l);
    return true;
}

// A counter status: 0 the counter is not negative, 1 it is, 2 it is 0, 3
// as `third` says.
bool CounterCase(const SCCondition* item, int32_t counter, bool third, const char* message) {
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    switch (c) {
        case 0: r = counter >= 0; break;
        case 1: r = counter < 0; break;
        case 2: r = counter == 0; break;
        case 3: r = third; break;
        default: Say(message, -1, c); r = false; break;
    }
    return r != SCCond_IsNegated(item);
}

bool Status(Agent* agent, ConditionScratch* scratch, const SCCondition* item, SCStatusTest test) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, test);
}

// ---- edge measures ----
bool CeilingLow(Agent* agent) { return agent->player != nullptr && !agent->player->HasHeadroom(); }
bool CombatMove(Agent* agent) {
    const PlayerTargeting* t = TargetingOf(agent);
    const Inventory* inventory = InventoryOf(agent);
    // Without an inventory the targeting is still asked, with -1, the value inUseList has when no
    // slot is in use.
    return t != nullptr && t->IsInCombatMove(inventory != nullptr ? inventory->inUseList : -1);
}
bool GearInUse(Agent* agent) {
    const Inventory* inventory = InventoryOf(agent);
    // The -1 test comes first so that SlotHasNonWeapon, which turns 255 into inUseList, does not
    // look up an item for slot -1.
    return inventory != nullptr && inventory->inUseList != -1 && inventory->SlotHasNonWeapon(kInUseList);
}

// The camera the player's camera manager runs, or null.
const ICamera* CurrentCamera(const Agent* agent) {
    const Player* player = PlayerOf(agent);
    if (player == nullptr || player->m_cameraManager == nullptr) return nullptr;
    return player->m_cameraManager->GetCurrentCamera();
}

bool CameraAngle(Agent* agent, const SCCondition* item, int32_t mode) {
    const ICamera* camera = CurrentCamera(agent);
    // Without a camera the answer is false before the item is read, so neither its comparison nor
    // its negate bit matters.
    if (camera == nullptr) return false;
    // The camera's tilt: the first of its rotation angles.
    return SCCond_CompareFloat(agent, item, camera->GetRotation().x * kDegreesPerRadian, mode);
}

// The player camera's second axis reversed (up the screen).
qel::Vector3 CameraBack(const Player* player) {
    const qel::Matrix4 m = CAMERA_GetPlayerCameraTransform(player);
    return qel::Vector3(-m.m[1][0], -m.m[1][1], -m.m[1][2]);
}

}  // namespace

// ---- the answer kinds ----

bool SCCond_YesNoCase(const SCCondition* item, bool value, const char* message, int32_t id) {
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    if (c == 0)
        r = !value;
    else if (c == 1)
        r = value;
    else {
        Say(message, id, c);
        r = false;
    }
    return r != SCCond_IsNegated(item);
}

// Bit 0 is the answer now and bit 1 the answer before it. Cases 0 and 1 look at the present only;
// case 2 (bits 10) holds when the status has just ended and case 3 (bits 01) when it has just
// begun. A status that stays on has bits 11 and meets case 1 but not 3.
bool SCCond_StatusCase(const SCCondition* item, int32_t bits, const char* message, int32_t id) {
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    switch (c) {
        case 0: r = (bits & 1) == 0; break;
        case 1: r = (bits & 1) != 0; break;
        case 2: r = (bits & 3) == 2; break;
        case 3: r = (bits & 3) == 1; break;
        default: Say(message, id, c); r = false; break;
    }
    return r != SCCond_IsNegated(item);
}

// Measures a status and keeps its previous answer beside the new one, so that SCCond_StatusCase
// can see it change. `measure` is a plain function pointer and can carry no state of its own;
// everything it needs must be reachable from the agent.
bool SCCond_EdgeStatus(Agent* agent, ConditionScratch* scratch, const SCCondition* item, bool (*measure)(Agent*),
                       const char* message, int32_t id) {
    if (!SCCond_Cached(agent, scratch)) {
        const int32_t now = measure(agent) ? 1 : 0;
        // The old answer must be read before the store overwrites it. A scratch last used by
        // another agent has no history for this one, so previous is set equal to now and no change
        // is reported. Example: a stored 1 (on) with a measure of false becomes 1 * 2 + 0 = 2,
        // "just ended"; the next false gives 0.
        const int32_t previous = scratch->agent == agent ? (scratch->value & 1) : now;
        SCCond_Store(agent, scratch, previous * 2 + now);
    }
    return SCCond_StatusCase(item, scratch->value, message, id);
}

// Converts with truncation toward zero, so 2.9 gives 2 and -2.9 gives -2. Casting a NaN or a value
// outside the integer range is undefined in C++, hence the tests before the cast.
int32_t SCCond_SaturatedInt(float f) {
    if (!(f == f)) return 0;
    // 2147483520 is the largest float below 2^31; anything from there up, infinity included,
    // becomes the largest int32_t.
    if (f >= 2147483520.0f) return 2147483647;
    if (f <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(f);
}

// ---- the probes ----

bool PSCCF_WallJumpAttachTest(const Player* player) { return PlayerSC_LedgeTest(player) == 2; }
bool PSCCF_WallJumpAnticipateTest(const Player* player) { return WallJumpAnticipate(player); }
// Not a pure query: on success the probe writes its two points into the agent's motion.landing. On
// failure the points of an earlier success stay there, so they are meaningful only together with a
// true result.
bool PSCCF_JustLandedTest(const Player* player, Agent* agent) {
    return player != nullptr && agent != nullptr && ForwardLedgeProbe(agent, agent->motion.landing);
}
bool PSCCF_SupportProbe(Agent* agent) { return WaterSurfaceProbe(agent); }

// ---- status tests ----

bool PlayerSC_Property342(Agent* agent, const SCCondition*) {
    // Absent counts as true here, so the action is permitted unless the property says otherwise.
    // PSCCF_Property357 uses the opposite default.
    return EitherAgentBool(agent, kPropertyPermitsAction, true);
}
bool PlayerSC_LedgeTestFound(Agent* agent, const SCCondition*) {
    return agent->player != nullptr && PlayerSC_LedgeTest(agent->player) == 1;
}
// The movement controller whose busy byte this reads is not built: no
// record, no flag.
// The movement controller is busy while it holds a locked heading.
bool PlayerSC_RecordFlag(Agent* agent, const SCCondition*) {
    const Player* player = agent->player;
    return player != nullptr && player->m_stateControl != nullptr &&
           (player->m_stateControl->moveStick.modeWord & kMoveStickHeadingLocked) != 0;
}
bool PlayerSC_TargetingTest(Agent* agent, const SCCondition*) {
    const PlayerTargeting* t = TargetingOf(agent);
    return t != nullptr && t->TestFlag(22);
}
bool PlayerSC_InUseList7or12(Agent* agent, const SCCondition*) {
    const Inventory* inventory = InventoryOf(agent);
    return inventory != nullptr && (inventory->inUseList == 7 || inventory->inUseList == 12);
}
bool PlayerSC_CountdownDZero(Agent* agent, const SCCondition*) {
    return agent->player != nullptr && agent->player->countdownD <= 0.0f;
}
bool PlayerSC_Property358(Agent* agent, const SCCondition*) { return LinkBoolProperty358(agent); }
// A change is pending while the requested slot differs from the one in use, or while they agree
// but the active item is not yet the one that slot holds. With both at -1 nothing is selected and
// nothing is pending, and the item lookup is skipped.
bool PlayerSC_InventorySelectionChanging(const Inventory* inventory) {
    if (inventory == nullptr) return false;
    if (inventory->requestedSlot != inventory->inUseList) return true;
    if (inventory->inUseList == -1) return false;
    return inventory->activeItem.Get() != inventory->GetItemInstance(inventory->inUseList);
}

// ---- the conditions ----

bool PSCCF_IsFalling(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) {
        const Instance* owner = OwnerOf(a);
        return owner != nullptr && (owner->flags & kOwnerFalling) != 0 ? 1 : 0;
    });
    return SCCond_YesNoCase(item, v != 0, "--- PSCCF_IsFalling unhandled condition (%d) ---\n");
}

bool PSCCF_LowCeiling(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCond_EdgeStatus(agent, scratch, item, &CeilingLow, "--- PSCCF_LowCeiling %d unhandled condition (%d) ---\n",
                             SCCondition_GetId(item));
}

bool PSCCF_InCombatMove(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCond_EdgeStatus(agent, scratch, item, &CombatMove, "--- PSCCF_InCombatMove unhandled condition (%d) ---\n");
}

bool PSCCF_UsingGear(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCond_EdgeStatus(agent, scratch, item, &GearInUse, "--- PSCCF_UsingGear %d unhandled condition (%d) ---\n",
                             SCCondition_GetId(item));
}

// The first update counter: re-armed to -4 while sliding (every update adds
// 1, so it comes back to 0 every fourth), set to 0 when the slide ends.
bool PSCCF_OnSlopeSlide(Agent* agent, ConditionScratch*, const SCCondition* item) {
    int32_t& counter = agent->motion.updateCounters[0];
    const Player* player = PlayerOf(agent);
    const bool sliding = player != nullptr && player->slopeSlide > 0.0f && player->slopeFlag != 0;
    if (sliding) {
        // Arms only from 0 or above. A counter already negative is left to run -4, -3, -2, -1,
        // which also makes a second evaluation in the same update harmless. After this block the
        // counter is negative exactly while sliding.
        if (counter >= 0) counter = kSlideArmed;
    } else if (counter < 0) {
        // Ending the slide at 0 makes case 2 hold for that moment; later updates count on to 1, 2
        // and so on, where only case 0 holds.
        counter = 0;
    }
    // Case 3 sees the value -4, so it holds when the slide begins and again each time a continuing
    // slide re-arms the counter.
    return CounterCase(item, counter, counter == kSlideArmed, "--- PSCCF_OnSlopeSlide unhandled condition (%d) ---\n");
}

// Only reads its counter, unlike PSCCF_OnSlopeSlide. Case 3 asks for less than -2: a counter of -3
// meets cases 1 and 3, a counter of -2 only case 1.
bool PSCCF_CheckProxySupport(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const int32_t counter = agent->motion.updateCounters[1];
    return CounterCase(item, counter, counter < -2, "--- PSCCF_CheckProxySupport unhandled condition (%d) ---\n");
}

bool PSCCF_MotionFlag(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const bool on = SCCond_Measured(agent, scratch, [](Agent* a) { return a->motion.motionFlag != 0 ? 1 : 0; }) != 0;
    const int32_t c = SCCond_GetComparison(item);
    // An unknown comparison is false here whatever the negate bit says, and nothing is logged;
    // SCCond_YesNoCase would log it and then apply the negation.
    if (c != 0 && c != 1) return false;
    return (c == 1 ? on : !on) != SCCond_IsNegated(item);
}

// The third update counter is 0 in an update with ground contact (the
// movement code resets it), 1 in the first update after it.
bool PSCCF_OnGround(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const int32_t counter = agent->motion.updateCounters[2];
    const Player* player = PlayerOf(agent);
    // Riding something or standing on an object counts as ground even when the counter has run on,
    // since there may be no ground contact then.
    const bool a = counter == 0 ||
                   (player != nullptr && (player->ridden.Get() != nullptr || player->onObject != 0));
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    switch (c) {
        case 0: r = !a; break;
        case 1: r = a; break;
        // The first update off the ground. The !a keeps it false for a player who rides with the
        // counter at 1.
        case 2: r = !a && counter == 1; break;
        default: Say("--- PSCCF_OnGround unhandled condition (%d) ---\n", -1, c); r = false; break;
    }
    return r != SCCond_IsNegated(item);
}

bool PSCCF_RequestTimeElapsed(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = PlayerOf(agent);
    bool v = false;
    // A player with a support at position 6 or less never passes, however old the request is. In
    // every other situation, also without a player, the age of request 456 decides.
    if (player == nullptr || player->m_support == nullptr || player->supportPosition > kAttachValueLimit) {
        const float now = static_cast<float>(gGT.gameTimeMs) * kFramesPerMs;
        // Both times are in frames and the limit is exclusive: at about frame 30 a request made at
        // 27 has elapsed (3 > 2), one made at 29 has not.
        v = now - static_cast<float>(agent->GetRequestTime(kRequestTimed)) > kRequestWait;
    }
    return SCCond_YesNoCase(item, v, "--- PSCCF_JustLanded unhandled condition (%d) ---\n");
}

bool PSCCF_WallJumpAttach(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) {
        return a->player != nullptr && PSCCF_WallJumpAttachTest(a->player) ? 1 : 0;
    });
    return SCCond_YesNoCase(item, v != 0, "--- PSCCF_WallJumpAttach unhandled condition (%d) ---\n");
}

bool PSCCF_JustLanded(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // Measuring through the scratch keeps the ledge probe, with its rays and its writes to
    // motion.landing, from running again when the same evaluation asks twice.
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) {
        return a->player != nullptr && PSCCF_JustLandedTest(a->player, a) ? 1 : 0;
    });
    return SCCond_YesNoCase(item, v != 0, "--- PSCCF_JustLanded unhandled condition (%d) ---\n");
}

bool PSCCF_ArcHeight(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = PlayerOf(agent);
    // Without a player the arc test does not hold, so comparison 0 is then true and 1 false before
    // negation. Other comparisons answer false without regard to the negate bit.
    const bool holds = player != nullptr && player->TestArcHeight(agent->motion.arc);
    const int32_t c = SCCond_GetComparison(item);
    if (c != 0 && c != 1) return false;
    return (c == 1 ? holds : !holds) != SCCond_IsNegated(item);
}

bool PSCCF_IsWallSlide(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch)) {
        const uint32_t tick = agent->motion.wallContactTick;
        // A tick of 0 means no wall contact recorded; without that test the first 100 ms of game
        // time would pass. The unsigned difference stays right when the clock wraps. A contact at
        // 5000 still counts at 5099 and no longer at 5100.
        const bool now = tick != 0 && gGT.gameTimeMs - tick < kWallSlideWindow;
        // The last answer moves up to bit 1 and the new one takes bit 0: a stored 1 with contact
        // still fresh gives 3, and with the contact expired 2, which SCCond_StatusCase reads as
        // just ended.
        SCCond_Store(agent, scratch, ((scratch->value & 1) << 1) | (now ? 1 : 0));
    }
    return SCCond_StatusCase(item, scratch->value, "--- PSCCF_IsWallSlide unhandled condition (%d) ---\n");
}

bool PSCCF_OnStairs(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = PlayerOf(agent);
    return SCCond_YesNoCase(item, player != nullptr && player->onStairs != 0,
                            "--- PSCCF_OnStairsunhandled condition (%d) ---\n");
}

// An instance without a health component has no health left to lose.
bool PSCCF_Dead(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Instance* owner = OwnerOf(agent);
    // A missing owner is treated like a missing health component: health is 0 and the condition
    // reads as dead.
    const int32_t health = owner != nullptr && owner->health != nullptr ? owner->health->m_health : 0;
    return SCCond_YesNoCase(item, health <= 0, "--- PSCCF_Dead unhandled condition (%d) ---\n");
}

bool PSCCF_IsFallingMotion(Agent* agent, ConditionScratch*, const SCCondition* item) {
    return SCCond_YesNoCase(item, agent->motion.fallingByte != 0, "--- PSCCF_IsFalling unhandled condition (%d) ---\n");
}

bool PSCCF_WallJumpAnticipate(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) {
        return a->player != nullptr && PSCCF_WallJumpAnticipateTest(a->player) ? 1 : 0;
    });
    return SCCond_YesNoCase(item, v != 0, "--- PSCCF_WallJumpAnticipate unhandled condition (%d) ---\n");
}

bool PSCCF_TargetingFlag800(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // Bit 11 is the mask 0x800.
    return Status(agent, scratch, item, [](Agent* a, const SCCondition*) { return TargetingTestBit11(a); });
}

bool PSCCF_CountdownA(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // Holds once the countdown has run out, at 0 or below. Without a player there is no countdown
    // and the test is false, not elapsed.
    return Status(agent, scratch, item,
                  [](Agent* a, const SCCondition*) { return a->player != nullptr && a->player->countdownA <= 0.0f; });
}

bool PSCCF_CountdownB(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return Status(agent, scratch, item,
                  [](Agent* a, const SCCondition*) { return a->player != nullptr && a->player->countdownB <= 0.0f; });
}

// The latch is used up by reading it: a second read in the same pass sees it
// cleared.
bool PSCCF_MotionEventLatch(Agent* agent, ConditionScratch*, const SCCondition*) {
    const bool latched = agent->motion.eventLatch[0] != 0;
    agent->motion.eventLatch[0] = 0;
    agent->motion.eventLatch[1] = 0;
    return latched;
}

bool PSCCF_Property357(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return Status(agent, scratch, item,
                  [](Agent* a, const SCCondition*) { return EitherAgentBool(a, kPropertyFallLock, false); });
}

bool PSCCF_CameraAngleMin(Agent* agent, ConditionScratch*, const SCCondition* item) { return CameraAngle(agent, item, 1); }
bool PSCCF_CameraAngleMax(Agent* agent, ConditionScratch*, const SCCondition* item) { return CameraAngle(agent, item, 2); }

// The limit is inclusive and read afresh on each call, from the player when there is one. The
// item's comparison and negate bit play no part.
bool PSCCF_MotionTimerReached(Agent* agent, ConditionScratch*, const SCCondition*) {
    return agent->motion.timer >= EitherAgentFloat(agent, kPropertyTimerLimit);
}

bool PSCCF_ScriptContextualAnimAllowed(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch)) {
        // Reads the agent's own property even when it has a player, unlike the tests built on
        // EitherAgentBool. The store then keeps the previous answer in bit 1 for cases 2 and 3.
        const bool now = SCPROPERTY_GetBool(agent->GetPropertyValue(kPropertyContextualAnim));
        SCCond_Store(agent, scratch, ((scratch->value & 1) << 1) | (now ? 1 : 0));
    }
    return SCCond_StatusCase(item, scratch->value, "--- PSCCF_ScriptContextualAnimAllowed unhandled condition (%d) ---\n");
}

bool PSCCF_MotionCountBelowLimit(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return Status(agent, scratch, item, [](Agent* a, const SCCondition*) {
        // The limit is converted to int32_t so the comparison is made between signed integers: a
        // negative counter is below a positive limit. A counter equal to the limit fails, and so
        // does an agent without object data.
        return a->objectData != nullptr && a->motion.counter < static_cast<int32_t>(a->objectData->motionCountLimit);
    });
}

// The direction aims are measured against: the reference heading of the
// move stick (the camera yaw the stick is read in) as a level unit vector in
// the instances' axes (sin yaw, -cos yaw, 0); none without a state control.
static bool ReferenceDirection(const Player* player, qel::Vector3* out) {
    if (player->m_stateControl == nullptr) return false;
    const MoveStickFilter& stick = player->m_stateControl->moveStick;
    // A camera index outside the slots falls back to slot 0, which keeps the array read in range.
    const int32_t slot = stick.cameraIndex >= 0 && stick.cameraIndex < kMoveStickCameraSlots ? stick.cameraIndex : 0;
    const float yaw = stick.headingSlots[slot][0];
    *out = qel::Vector3(std::sin(yaw), -std::cos(yaw), 0.0f);
    return true;
}

// The aim points away from the reference direction by more than the cone
// of property 181 allows.
bool PSCCF_AimOpposed(Agent* agent, ConditionScratch* scratch, const SCCondition*) {
    // Kept per evaluation like the other measured tests, but the item is unnamed: comparison and
    // negate bit have no effect. Without a player or a reference direction the answer is false.
    return SCCond_Measured(agent, scratch, [](Agent* a) {
               const Player* player = PlayerOf(a);
               qel::Vector3 reference;
               if (player == nullptr || !ReferenceDirection(player, &reference)) return 0;
               // Preset to 3 degrees before the property is read, so the cone has a value of its
               // own to start from.
               float degrees = kDefaultAimConeDegrees;
               a->ReadFloatProperty(kPropertyAimCone, &degrees);
               const float dot = qel::Vector3Dot(player->GetAimForward(), reference);
               // For a unit aim vector the dot is the cosine of the angle to the reference. With 3
               // degrees the bound is 0.052 - 1 = -0.948, so the aim must be turned about 161
               // degrees or more away; with 30 degrees the bound is -0.5, which is 120 degrees. A
               // wider cone is thus easier to satisfy.
               return std::sin(degrees * kRadiansPerDegree) - 1.0f >= dot ? 1 : 0;
           }) != 0;
}

// The angle (degrees) between the aim forward and the camera's second axis
// reversed; a direction that cannot be measured fails the test.
bool PSCCF_CameraToAimAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const float angle = MeasuredFloat(agent, scratch, [](Agent* a) {
        const Player* player = PlayerOf(a);
        qel::Vector3 aim, back;
        if (player == nullptr ||
            !Normalised(player->GetAimForward(), &aim) ||
            !Normalised(CameraBack(player), &back))
            return std::nanf("");
        float dot = qel::Vector3Dot(aim, back);
        // Rounding can leave the dot of two unit vectors slightly outside -1 to 1, where acos
        // returns NaN; that would be mistaken for a direction that could not be measured. Equal
        // directions give 0 degrees, perpendicular ones 90.
        dot = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);
        return std::acos(dot) * kDegreesPerRadian;
    });
    // NaN is the only value unequal to itself. Leaving here makes the answer false even for a
    // negated item.
    if (!(angle == angle)) return false;
    return SCCond_CompareFloat(agent, item, angle, 2);
}

bool PSCCF_SupportTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) {
        return PSCCF_SupportProbe(a) ? 1 : 0;
    });
    // Only the negate bit of the item is used; its comparison is not looked at, so any comparison
    // asks the same question.
    return (v != 0) != SCCond_IsNegated(item);
}

bool PSCCF_HasTargets(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return Status(agent, scratch, item, [](Agent* a, const SCCondition*) {
        const PlayerTargeting* t = TargetingOf(a);
        return t != nullptr && t->contactCount > 0;
    });
}

bool PSCCF_FourTargets(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return Status(agent, scratch, item, [](Agent* a, const SCCondition*) {
        const PlayerTargeting* t = TargetingOf(a);
        // True only when the contact list is exactly full, while PSCCF_HasTargets is content with
        // one contact.
        return t != nullptr && t->contactCount == PlayerTargeting::kMaxContacts;
    });
}

bool PSCCF_PlayerFlagByte(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return Status(agent, scratch, item,
                  [](Agent* a, const SCCondition*) { return a->player != nullptr && a->player->statusFlagByte != 0; });
}

bool PSCCF_WeaponSwitchPending(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return Status(agent, scratch, item,
                  [](Agent* a, const SCCondition*) { return PlayerSC_InventorySelectionChanging(InventoryOf(a)); });
}

bool PSCCF_CountdownCZero(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // Asks for exactly 0, where the tests of countdowns A, B and D accept 0 or less; a negative
    // value does not pass here.
    return Status(agent, scratch, item,
                  [](Agent* a, const SCCondition*) { return a->player != nullptr && a->player->countdownC == 0.0f; });
}

// ---- the records' own tests ----

bool Inventory::SlotHasNonWeapon(int32_t list) const {
    Instance* item = GetItemInstance(list == kInUseList ? inUseList : list);
    return item != nullptr && INSTANCE_Query(item, kQueryNotWeapon) == 0;
}

