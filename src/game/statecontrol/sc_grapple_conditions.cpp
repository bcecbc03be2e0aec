// The grapple conditions on the rope, the player's grapple state block and
// the sideways probes along the wall the player slides on.
#include "game/statecontrol/sc_grapple_conditions.h"

#include <cmath>
#include <cstdio>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "game/gear/grapple_rope.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_grapple_common.h"
#include "game/statecontrol/sc_support_routines.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "objects/small/grapple_item.h"
#include "physics/body.h"
#include "physics/collision_ray.h"

using qel::Vector3;

// Answers the state machine's yes/no and comparison questions about a player on the grapple rope.
// The condition methods at the end gather a fact from the grapple hold, the player's flag word and
// contact records, or a ray along the wall. The Measure functions hand their integer to
// SCCond_Measured with the item's scratch, while the cheaper conditions work theirs out on every
// call. The answer then passes through the comparison and last through the negate bit, which flips
// it. A missing player, item or rope therefore gives a plain no that a negated item turns into
// yes.
bool GrappleNegated(const SCCondition* item, bool result) { return result != SCCond_IsNegated(item); }

// An unhandled comparison leaves r false but still goes through the negate bit: comparison 5 on a
// negated item answers true.
bool GrappleYesNo(const SCCondition* item, bool value, const char* message) {
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    if (c == 0) {
        r = !value;
    } else if (c == 1) {
        r = value;
    } else if (message != nullptr) {
        char text[160];
        // The message is used as the format itself, so it must hold exactly one integer
        // conversion; text beyond 159 characters is cut off.
        std::snprintf(text, sizeof text, message, c);
        QEL_DPRINTF(g_dcSCCondition, "%s", text);
    }
    return GrappleNegated(item, r);
}

GrappleHold GrappleHoldOf(const Agent* agent) { return PLAYER_GetGrappleHold(agent != nullptr ? agent->owner : nullptr); }

// The agent's own object data wins over the owner's. The result can be null, and the callers here
// then use 0 for the distance they wanted.
const PlayerObjectData* GrappleData(const Agent* agent) {
    if (agent == nullptr) return nullptr;
    if (agent->objectData != nullptr) return agent->objectData;
    return agent->owner != nullptr ? PLAYER_GetObjectData(agent->owner) : nullptr;
}

Vector3 GrappleRejection(const Vector3& a, const Vector3& b) {
    Vector3 out;
    return PlayerSC_VectorRejection(a, out, b);
}

Vector3 GrappleNormalOf(const GrappleContact& c) { return Vector3(c.normal.x, c.normal.y, c.normal.z); }
Vector3 GrapplePointOf(const GrappleContact& c) { return Vector3(c.point.x, c.point.y, c.point.z); }

namespace {

constexpr int32_t kPropertyContactChoice = 215;
constexpr int32_t kPropertyReelGate = 208;
constexpr int32_t kPropertyFreeHang = 209;
constexpr int32_t kEitherAgent = 2;
constexpr float kBelowPad = 79.0125f;
constexpr float kMarkedPlayerDrop = 1106.175f;
constexpr float kSlideSpeedFloor = 15.8025f;
constexpr float kDegreesPerRadianExact = 57.2957763671875f;
// kFlagSideFirst means something only while kFlagSideSet is also set; MeasureSwingSide tests them
// in that order.
constexpr uint32_t kFlagReelIn = 0x1, kFlagReelOut = 0x2, kFlagSideSet = 0x80, kFlagSideFirst = 0x100;
constexpr uint32_t kFlagTugFailed = 0x400, kFlagsSwingOrRappel = 0x800 | 0x1000;
constexpr uint32_t kFlagStateBit14 = 0x4000, kFlagStateBit15 = 0x8000;

Player* GrapplePlayer(const Agent* agent) { return agent != nullptr ? agent->player : nullptr; }

// The contact record property 215 chooses: 2 the alternative, 3 the wall
// below, 4 the further one, each only while found; else the wall contact.
const GrappleContact& ChosenContact(const Player* player) {
    // A choice whose record was not found falls back to the plain wall contact, which may itself
    // be not found, so the caller still has to test found.
    const int32_t which = player->GetSCPropertyInt(kPropertyContactChoice, kEitherAgent);
    if (which == 2 && player->m_grappleContactAlt.found != 0) return player->m_grappleContactAlt;
    if (which == 3 && player->m_grappleBelowWall.found != 0) return player->m_grappleBelowWall;
    if (which == 4 && player->m_grappleContactAux.found != 0) return player->m_grappleContactAux;
    return player->m_grappleContact;
}

// Compares heights only: the rope's end must lie more than the free length plus the pad above the
// owner. With a free length of 100 that is 179.0125 units, and exactly that much is still a no.
// The owner is read without a test, so the caller must have checked it.
int32_t MeasureBelowAttachPoint(Agent* agent) {
    const GrappleHold hold = GrappleHoldOf(agent);
    Instance* owner = agent->owner;
    if (hold.item == nullptr || hold.rope == nullptr || hold.hooked == nullptr) return 0;
    Vector3 end;
    if (!hold.rope->GetEndPoint(owner, end)) return 0;
    const uint32_t block = kGrappleRopeTuningOffset;
    float offset = PLAYER_GrappleItemFloat(hold.item, block + kGrappleTuningMinFree, 0.0f);
    if ((hold.hooked->flags & kInstanceFlagPlayer) != 0) {
        offset = PLAYER_GrappleItemFloat(hold.item, block + kGrappleTuningMinFreeHeldPlayer, 0.0f);
        // When the rope is hooked to this very player, the one whose state matters is the rope's
        // user at the other end; otherwise it is the hooked player.
        const Instance* concerned = hold.hooked == owner ? hold.rope->user : hold.hooked;
        const Player* held = INSTANCE_GetPlayer(concerned);
        // The extra drop adds to the tuned length: a free length of 100 then asks for more than
        // 1285.1875 units of height.
        if (held != nullptr && held->bytes0[0] != 0) offset += kMarkedPlayerDrop;
    }
    return end.z - (offset + kBelowPad) > owner->position.z ? 1 : 0;
}

int32_t MeasureStepOn(Agent* agent) { return PLAYER_GrappleStepOnTest(agent, nullptr, nullptr) ? 1 : 0; }

// The slide along the chosen contact: false when there is nothing to slide
// on or the slide is too slow; else the user body's position, the contact's
// normal and the way the slide goes along the wall.
bool Slide(Agent* agent, Vector3& from, Vector3& normal, Vector3& side) {
    // The three outputs are to be used only when this returns true; normal is already written
    // before the speed test can fail.
    const GrappleHold hold = GrappleHoldOf(agent);
    const Player* player = GrapplePlayer(agent);
    if (player == nullptr || hold.item == nullptr || hold.rope == nullptr || hold.rope->m_userBody == nullptr) return false;
    const GrappleContact& contact = ChosenContact(player);
    if (contact.found == 0) return false;
    normal = GrappleNormalOf(contact);
    // Taking out the part of the velocity along the normal leaves motion along the wall, so
    // swinging straight into or away from it does not count as a slide.
    const Vector3 v = GrappleRejection(Vector3(player->m_swingVelocity), normal);
    // This test also keeps the later normalising away from a zero-length vector.
    if (qel::Vector3Length(v) <= kSlideSpeedFloor) return false;
    Vector3 back;
    qel::Vector3Negate(back, normal);
    back.w = 0.0f;
    // The cross product with up makes side level and parallel to the wall. For a normal of (1, 0,
    // 0) with up along z it gives (0, 1, 0).
    qel::Vector3Cross(side, back, qel::kWorldUp);
    Vector3 dir;
    qel::Vector3GetNormalized(v, dir);
    // The cross product always picks the same hand, so side is turned round when the slide goes
    // the other way. In the example, a velocity of (0, -50, 0) gives (0, -1, 0).
    if (qel::Vector3Dot(side, dir) < 0.0f) qel::Vector3Negate(side, side);
    side.w = 0.0f;
    from = hold.rope->m_userBody->GetPosition();
    return true;
}

// Casts a ray from the user's body in the direction of the slide; a hit within barrierDistance is
// the barrier.
int32_t MeasureBarrier(Agent* agent) {
    Vector3 from, n, side;
    if (!Slide(agent, from, n, side)) return 0;
    const PlayerObjectData* data = GrappleData(agent);
    const float reach = data != nullptr ? data->grapple.barrierDistance : 0.0f;
    CollisionHit hit;
    return PLAYER_GrappleRay(from, from + qel::Vector3ScaledXYZ(side, reach), hit, agent->owner) ? 1 : 0;
}

int32_t MeasureFlail(Agent* agent) {
    Vector3 from, n, side;
    if (!Slide(agent, from, n, side)) return 0;
    const PlayerObjectData* data = GrappleData(agent);
    const float along = data != nullptr ? data->grapple.flailSideDistance : 0.0f;
    const float depth = data != nullptr ? data->grapple.flailDepth : 0.0f;
    // The end point lies ahead and, by subtracting the normal, inside the wall. With normal (1, 0,
    // 0), side (0, 1, 0), 50 along and 20 deep, it is the start plus (-20, 50, 0).
    const Vector3 end = from + qel::Vector3ScaledXYZ(side, along) - qel::Vector3ScaledXYZ(n, depth);
    CollisionHit hit;
    // The sense is the reverse of the barrier's: a hit means the wall goes on, and a miss means it
    // has ended ahead. No slide at all answers 0 earlier, so it is not taken for a miss.
    return PLAYER_GrappleRay(from, end, hit, agent->owner) ? 0 : 1;
}

// Yes when the player is marked, or when another player's support belongs to this agent's owner.
// The null test on the support's owner keeps an ownerless support from matching an agent without
// an owner.
int32_t MeasureStruggle(Agent* agent) {
    const Player* player = GrapplePlayer(agent);
    if (player == nullptr || GrappleHoldOf(agent).item == nullptr) return 0;
    if (player->m_grappleMarked != 0) return 1;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* other = PlayerManager::GetPlayer(i);
        if (other == nullptr || other == player || other->m_support == nullptr) continue;
        if (other->m_support->owner != nullptr && other->m_support->owner == agent->owner) return 1;
    }
    return 0;
}

// 0 is no side, 1 the first and 2 the other. The values are separate bits because SwingSide tests
// them with masks.
int32_t MeasureSwingSide(Agent* agent) {
    const Player* player = GrapplePlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    if (player == nullptr || hold.item == nullptr || hold.hooked == nullptr) return 0;
    const uint32_t f = player->m_grappleFlags;
    if ((f & kFlagSideSet) == 0) return 0;
    return (f & kFlagSideFirst) != 0 ? 1 : 2;
}

int32_t MeasureRappelDirection(Agent* agent) {
    const Player* player = GrapplePlayer(agent);
    if (player == nullptr || GrappleHoldOf(agent).item == nullptr) return 0;
    const uint32_t f = player->m_grappleFlags;
    // Reeling in wins when both flags are set. The 4 and 8 are the values RappelDirection compares
    // with.
    if ((f & kFlagReelIn) != 0) return 4;
    return (f & kFlagReelOut) != 0 ? 8 : 0;
}

int32_t MeasureSwingAngle(Agent* agent) {
    const Player* player = GrapplePlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    if (player == nullptr || hold.item == nullptr || hold.rope == nullptr) return 0;
    // Without a wall contact the angle is taken with a zero normal.
    const Vector3 n = player->m_grappleContact.found != 0 ? GrappleNormalOf(player->m_grappleContact) : Vector3();
    const float angle = PlayerSC_RopeSwingAngle(hold.rope, n, agent->owner);
    // The cast drops the fraction before the sign goes: -0.5 radians is about -28.65 degrees,
    // becomes -28 and is returned as 28.
    const int32_t degrees = static_cast<int32_t>(angle * kDegreesPerRadianExact);
    return degrees < 0 ? -degrees : degrees;
}

bool StateBit(Agent* agent, ConditionScratch* scratch, const SCCondition* item, uint32_t bit) {
    const Player* player = GrapplePlayer(agent);
    if (!SCCond_Cached(agent, scratch)) {
        const int32_t now = player != nullptr && (player->m_grappleFlags & bit) != 0 ? 1 : 0;
        // Bit 0 is the flag now and bit 1 the flag at the measurement before. A flag that goes on,
        // stays on and goes off reads 1, 3, 2, then 0. The shift must happen once per measurement,
        // hence the cache test: a second shift would turn a fresh 1 into 3 and lose the edge.
        SCCond_Store(agent, scratch, ((scratch->value * 2) & 3) | now);
    }
    const int32_t bits = scratch->value & 3;
    bool r = false;
    switch (SCCond_GetComparison(item)) {
        case 0: r = (bits & 1) == 0; break;
        case 1: r = (bits & 1) != 0; break;
        // Value 2 is the flag having just gone off, and value 1 in the next case is it having just
        // come on.
        case 2: r = bits == 2; break;
        case 3: r = bits == 1; break;
        default: break;
    }
    return GrappleNegated(item, r);
}

}  // namespace

// Reads the record of the wall below, not the wall contact or the one property 215 chooses.
bool PlayerSC_Grapple::HangWallContact(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = GrapplePlayer(agent);
    const bool v = player != nullptr && GrappleHoldOf(agent).item != nullptr && player->m_grappleBelowWall.found != 0;
    return GrappleYesNo(item, v, nullptr);
}

bool PlayerSC_Grapple::IsBelowAttachPoint(Agent* agent, ConditionScratch*, const SCCondition* item) {
    // The owner test must come first, since the measurement reads the owner's position.
    const bool v = agent->owner != nullptr && MeasureBelowAttachPoint(agent) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::IsBelowAttachPoint] unhandled condition (%d) ---\n");
}

bool PlayerSC_Grapple::StepOnDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const bool v = SCCond_Measured(agent, scratch, &MeasureStepOn) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::StepOnDetected] unhandled condition (%d) ---\n");
}

bool PlayerSC_Grapple::BarrierDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const bool v = SCCond_Measured(agent, scratch, &MeasureBarrier) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::BarrierDetected] unhandled condition (%d) ---\n");
}

bool PlayerSC_Grapple::FlailDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const bool v = SCCond_Measured(agent, scratch, &MeasureFlail) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::FlailDetected] unhandled condition (%d) ---\n");
}

bool PlayerSC_Grapple::TugAllowed(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = GrapplePlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    bool v = false;
    if (player != nullptr && hold.item != nullptr && hold.rope != nullptr && hold.hooked != nullptr) {
        const GrappleInfo* info = INSTANCE_GetGrappleInfo(hold.hooked);
        // A hooked instance without grapple info counts as pullable. After a failed tug the flag
        // blocks further ones until it is cleared.
        if ((info == nullptr || info->pullable != 0) && (player->m_grappleFlags & kFlagTugFailed) == 0) {
            const PlayerObjectData* data = GrappleData(agent);
            const float minimum = data != nullptr ? data->grapple.tugMinimumLength : 0.0f;
            // The rope must be strictly longer than the minimum: at a minimum of 300, a length of
            // 300 is refused.
            v = minimum < hold.rope->m_totalLength;
        }
    }
    return GrappleYesNo(item, v, nullptr);
}

bool PlayerSC_Grapple::ReelTimeReached(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = GrapplePlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    bool v = false;
    if (player != nullptr && hold.item != nullptr && hold.rope != nullptr) {
        v = hold.rope->m_reelStartTick < gGT.gameTimeMs;
        bool gate = true;
        // The property is asked only once the start time has passed, so it can hold a due reel
        // back but never bring one forward. When the call reports no value, the time alone
        // decides.
        if (v && player->GetSCPropertyBool(kPropertyReelGate, &gate, kEitherAgent)) v = gate;
    }
    return GrappleYesNo(item, v, nullptr);
}

bool PlayerSC_Grapple::FreeHangAllowed(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = GrapplePlayer(agent);
    bool v = false;
    // Either of the two bits in the mask is enough to rule out a free hang.
    if (player != nullptr && GrappleHoldOf(agent).item != nullptr && (player->m_grappleFlags & kFlagsSwingOrRappel) == 0) {
        bool allowed = true;
        player->GetSCPropertyBool(kPropertyFreeHang, &allowed, kEitherAgent);
        v = allowed;
    }
    return GrappleYesNo(item, v, nullptr);
}

bool PlayerSC_Grapple::StruggleEnabled(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const bool v = SCCond_Measured(agent, scratch, &MeasureStruggle) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::StruggleEnabled] unhandled condition (%d) ---\n");
}

bool PlayerSC_Grapple::HookTargetFlag(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Instance* grapple = GrappleHoldOf(agent).item;
    const bool v = grapple != nullptr && (GrappleItem_AimTargetWord(grapple) & 0x4u) != 0;
    return GrappleYesNo(item, v, nullptr);
}

bool PlayerSC_Grapple::SwingSide(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t side = SCCond_Measured(agent, scratch, &MeasureSwingSide);
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    if (c == 160) {
        r = false;
    } else if (c == 163) {
        r = (side & 1) != 0;
    } else if (c == 164) {
        r = (side & 2) != 0;
    } else {
        SCCond_Unhandled("[PlayerSC_Grapple::SwingSide]", c);
    }
    return GrappleNegated(item, r);
}

// Each comparison matches one exact direction, 160 being neither. Any other comparison is false
// before the negate bit and, unlike in SwingSide, is not logged.
bool PlayerSC_Grapple::RappelDirection(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t d = SCCond_Measured(agent, scratch, &MeasureRappelDirection);
    const int32_t c = SCCond_GetComparison(item);
    const bool r = (c == 160 && d == 0) || (c == 161 && d == 4) || (c == 162 && d == 8);
    return GrappleNegated(item, r);
}

// The measured angle is whole degrees without a sign, so an item cannot tell one direction of
// swing from the other here.
bool PlayerSC_Grapple::SwingAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_CompareInt(agent, scratch, item, SCCond_Measured(agent, scratch, &MeasureSwingAngle), 1);
}

bool PlayerSC_Grapple::StateBit14(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return StateBit(agent, scratch, item, kFlagStateBit14);
}

bool PlayerSC_Grapple::StateBit15(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return StateBit(agent, scratch, item, kFlagStateBit15);
}
