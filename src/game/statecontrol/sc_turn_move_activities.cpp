// The first agent's markup move drive and set-up, the facing and turn
// slots, and the small set-and-clear slots beside them.
#include "game/statecontrol/sc_turn_move_activities.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "game/traversal/markup_clearance.h"
#include "game/traversal/markup_facing.h"
#include "game/traversal/markup_follow.h"
#include "game/traversal/markup_lookahead.h"
#include "game/player/player_post_physics.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_death_revive.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/statecontrol/sc_markup_slot_activities.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "net/packets.h"
#include "sound/sound_system.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegreesToRadians = kPi / 180.0f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr int16_t kTypeCode = 36;
// A turn with no more than this left (radians) is not re-aimed.
constexpr float kTurnAdvanceLeast = 0.1f;

// The markup move's properties.
constexpr int32_t kPropertySlide = 84;
constexpr int32_t kPropertySlideSettled = 85;
constexpr int32_t kPropertyHoldOnly = 86;
constexpr int32_t kPropertyFirstPair = 101;
constexpr int32_t kPropertySecondPair = 102;
constexpr int32_t kPropertyLookahead = 103;
constexpr int32_t kPropertySwitch = 104;
constexpr int32_t kPropertyMove = 107;
constexpr int32_t kPropertyAttachHeight = 110;
constexpr int32_t kPropertyAttachHeightFallback = 111;
constexpr int32_t kPropertyDirections = 113;
constexpr int32_t kPropertyThirdPair = 114;
constexpr int32_t kPropertyWidth = 115;
constexpr int32_t kPropertyHold = 118;
constexpr int32_t kPropertyProxyMove = 123;
// The codes of the three flag pairs.
constexpr int32_t kCodePlaceAtRoot = 129;
constexpr int32_t kCodeMoveToCarried = 130;
constexpr int32_t kCodeAddYawChange = 131;
constexpr int32_t kCodeAddRotationChange = 132;
constexpr int32_t kCodeTurnGradually = 133;
constexpr int32_t kCodeTurnAtOnce = 134;
// Lookahead results: an end, a stop or a blocked way ahead stops the follow
// at the item's end; a path that goes on moves it to the next item.
constexpr uint32_t kLookaheadStops = (1u << 2) | (1u << 3) | (1u << 4);
constexpr uint32_t kLookaheadContinues = 0x40;

// The facing on markup by property 130's code.
constexpr int32_t kPropertyFacingTarget = 130;
constexpr int32_t kFacingAlongInstance = 9;
constexpr int32_t kFacingAgainstNormal = 81;
constexpr int32_t kFacingAlign = 82;

// The turn properties.
constexpr int32_t kPropertyFallReference = 186;
constexpr int32_t kPropertyKeepAnimation = 194;
constexpr int32_t kPropertyTurnOnSettle = 195;
constexpr int32_t kPropertyTurnOffset = 199;
constexpr int32_t kPropertyUseStickPoint = 200;
constexpr int32_t kPropertyStickHeading = 202;

bool Flag(const Agent* agent, int32_t id) { return SCActivity_Bool(agent, id, false); }

// An integer-code property; false when it is absent or of another type.
bool Code(const Agent* agent, int32_t id, int32_t& code) {
    // On false, code is not written, so a value from an earlier call survives in it; callers must
    // test the result before using it.
    const SCProperty* item = agent->GetPropertyValue(id);
    if (item == nullptr || item->type != kTypeCode) return false;
    code = SCPROPERTY_GetInt(item);
    return true;
}

// A float-valued property only (a bool of that id does not count).
bool FloatOnly(const Agent* agent, int32_t id, float& out) {
    // Presence is reported apart from the value, so a property holding 0 still counts. The attach
    // height relies on this: an explicit 0 is written, while an absent property leaves the height
    // alone.
    const SCProperty* item = agent->GetPropertyValue(id);
    if (item == nullptr || !SCPROPERTY_IsFloatLike(item)) return false;
    out = SCPROPERTY_GetFloat(item);
    return true;
}

bool RootMotionActive(const Agent* agent) {
    return AnimProcessor_IsRootMotionActive(SCActivity_OwnerProcessor(agent, 0));
}

bool LocallyDriven(const Agent* agent) {
    // An agent without an instance counts as locally driven, so callers that need the instance
    // test for it themselves.
    return agent->owner == nullptr ||
           PLAYER_ActiveController(agent->owner, InstanceNetworkController::kStateRemoteControlled) == nullptr;
}

// The turn gates the stick and step slots share: nothing while the turn
// plays on root motion without 194, or while it has settled without 195.
bool TurnGateOpen(Agent* agent, bool& keep, bool& settle, bool& active) {
    // All three outputs are filled before the gate decides. An open gate ties them together: with
    // keep false, root motion must be inactive and settle true; with settle false, root motion
    // must be active and keep true. The branches in the two per-frame slots build on these
    // pairings.
    keep = SCActivity_Bool(agent, kPropertyKeepAnimation, true);
    settle = SCActivity_Bool(agent, kPropertyTurnOnSettle, true);
    active = RootMotionActive(agent);
    if (!keep && active) return false;
    if (!settle && !active) return false;
    return true;
}

// A turn under way whose heading has moved on by a modest angle keeps going
// its own way: its angle becomes what is left of it, and its pace follows by
// the same ratio (so a closing turn eases onto its heading and one whose
// heading runs ahead speeds up), growing by at most one standard pace a
// frame (or up to one standard pace). A nearly finished turn (0.1 or less)
// and a wide swing (pi/2 or more) are left alone, and without an angle there
// is no turn. The re-aimed turn starts from where the player faces now.
void AdvanceTurnByRemaining(Agent* agent, float heading) {
    Player* player = agent->player;
    const float angle = player->turnTargetAngle;
    if (agent->owner == nullptr || angle == 0.0f || !std::isfinite(angle)) return;
    // The wrap gives the short way round, which may be against the turn. The two lines below put
    // it back on the turn's own side: with an angle of 1.0 and -0.3 remaining it becomes 5.98,
    // which the size test then rejects, so a turn that has passed its heading is not reversed
    // here.
    float remaining = qel::AngleWrapPi(heading - SC_InstanceHeading(agent));
    if (angle > 0.0f && remaining < 0.0f) remaining += kTwoPi;
    if (angle < 0.0f && remaining > 0.0f) remaining -= kTwoPi;
    const float size = std::fabs(remaining);
    // Written as a negated range so that a size that is not a number also leaves the turn alone.
    if (!(size > kTurnAdvanceLeast && size < kPi / 2.0f)) return;
    // Both values have the same sign by now, so the ratio is positive. With an angle of 1.0 and
    // 0.5 remaining it is 0.5: the angle becomes 0.5 and a pace of 64 becomes 32.
    const float ratio = remaining / angle;
    player->turnTargetAngle = angle * ratio;
    const float standard = std::max(PLAYER_GetTurnDuration(agent), 0.0f);
    // The limit is the current pace plus one standard pace. At a pace of 64 with a standard of 40,
    // a ratio of 2 asks for 128 and gets 104. The outer max keeps the limit at or above zero, as
    // the clamp needs its upper bound not below its lower one.
    const float upper = std::max(player->m_turnDuration + standard, standard);
    player->m_turnDuration = std::clamp(player->m_turnDuration * ratio, 0.0f, upper);
    player->m_turnStartHeading = SC_InstanceHeading(agent);
}

}  // namespace

// ---- the markup follow ----

void MarkupFollow_Start(Player* player, bool forward, bool backward, Player::MarkupCursor* cursor, bool step) {
    if (player == nullptr || !step) return;
    // Forward wins when both flags are set, and with neither the player is snapped.
    const int32_t mode = forward ? Player::kAlongMove : (backward ? Player::kAlongCarry : Player::kAlongSnap);
    player->MoveAlongSupport(mode, cursor);
}

void MarkupFollow_Hold(Player* player) {
    if (player != nullptr && player->m_support != nullptr) player->FollowMarkup(true, false, false, nullptr);
}

void MarkupMove_BuildRequest(Agent* agent, MarkupMoveRequest& r) {
    Player* player = agent->player;
    // The reset comes before the player test, so without a player the caller still gets a request
    // in its default state and not leftovers from an earlier frame.
    r = MarkupMoveRequest{};
    if (player == nullptr) return;
    r.item = player->m_support;
    r.position = player->supportPosition;
    int32_t code = 0;
    // Each pair is one property holding one code, so at most one flag of a pair can be set. An
    // absent property or an unlisted code leaves both at their defaults.
    if (Code(agent, kPropertyFirstPair, code)) {
        if (code == kCodePlaceAtRoot) r.placeAtRoot = 1;
        if (code == kCodeMoveToCarried) r.moveToCarried = 1;
    }
    if (Code(agent, kPropertySecondPair, code)) {
        if (code == kCodeAddRotationChange) r.addRotationChange = 1;
        if (code == kCodeAddYawChange) r.addYawChange = 1;
    }
    if (Code(agent, kPropertyThirdPair, code)) {
        if (code == kCodeTurnGradually) r.turnGradually = 1;
        if (code == kCodeTurnAtOnce) r.turnAtOnce = 1;
    }
    r.hold = Flag(agent, kPropertyHold) ? 1 : 0;
    r.move = Flag(agent, kPropertyMove) ? 1 : 0;
    r.proxyMove = Flag(agent, kPropertyProxyMove) ? 1 : 0;
    r.switchItem = Flag(agent, kPropertySwitch) ? 1 : 0;
    r.directions = Flag(agent, kPropertyDirections) ? 1 : 0;
    r.width = Flag(agent, kPropertyWidth) ? 1 : 0;
    // Property 84 asks for the slide outright, while 85 asks for it only once root motion is no
    // longer active.
    r.slide = Flag(agent, kPropertySlide) || (Flag(agent, kPropertySlideSettled) && !RootMotionActive(agent)) ? 1 : 0;
    float height = 0.0f;
    // The order sets the priority: 110 is read second and overwrites 111. With neither present the
    // player keeps its attach height. This writes to the player, not to the request, so it lasts
    // beyond the frame.
    if (FloatOnly(agent, kPropertyAttachHeightFallback, height)) player->attachOffset.z = height;
    if (FloatOnly(agent, kPropertyAttachHeight, height)) player->attachOffset.z = height;
    if (!Flag(agent, kPropertyLookahead)) return;
    PSCAF_P_Markup_Lookahead(agent);
    PSCAF_P_Markup_ClearanceAttached(agent);
    // Taken by reference after both passes have run, because the continue bit is cleared in the
    // agent's own record further down.
    uint32_t& result = agent->motion.lookahead.result;
    if ((result & kLookaheadStops) != 0) r.stop = 1;
    // Going on to the next item overrules a stop. A result of 0x44 first sets stop through 0x04;
    // if a different item is pending, the request then switches to it and stop returns to 0. With
    // no pending item, or the same one, the stop stands.
    if ((result & kLookaheadContinues) != 0 && player->pendingSupport != nullptr &&
        player->pendingSupport != player->m_support) {
        r.item = player->pendingSupport;
        r.position = player->pendingSupportPosition;
        r.switchItem = 1;
        r.stop = 0;
        // The continuation is used up here, so it cannot cause a second switch unless the bit is
        // set again. From 0x44 the value 0x04 remains.
        result &= ~kLookaheadContinues;
    }
}

void MarkupMove_Drive(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || player->m_support == nullptr) return;
    MarkupMoveRequest request;
    // The request is built even when property 86 then ignores it, because building it also updates
    // the attach height and runs the lookahead.
    MarkupMove_BuildRequest(agent, request);
    if (Flag(agent, kPropertyHoldOnly))
        MarkupFollow_Hold(player);
    else
        player->FollowMarkup(&request);
    // This has to follow the move, since it works from where the follow or hold has left the
    // player.
    if (Flag(agent, kPropertyLookahead)) Markup_MoveEndCheck(agent);
}

void MarkupMove_Setup(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    const bool lookahead = SCActivity_Bool(agent, kPropertyLookahead, true);
    const bool cursorOn = SCActivity_Bool(agent, kPropertySwitch, true);
    // Properties 101 and 102 are read as plain switches here, while MarkupMove_BuildRequest reads
    // the same two as codes.
    const bool forward = SCActivity_Bool(agent, kPropertyFirstPair, true);
    const bool backward = SCActivity_Bool(agent, kPropertySecondPair, true);
    Player::MarkupCursor cursor;
    // The cursor is filled before the follow step, so it describes the item and position the
    // player had on entering the state. Without an item a null cursor is passed.
    cursor.item = player->m_support;
    cursor.position = player->supportPosition;
    const bool withCursor = cursorOn && cursor.item != nullptr;
    MarkupFollow_Start(player, forward, backward, withCursor ? &cursor : nullptr, true);
    // The support is tested after the step, and the item, attach point and position below are read
    // then too, so the frame is prepared for where the step left the player.
    if (!lookahead || player->m_support == nullptr) return;
    Markup_PrepareAttach(agent, player->m_support, qel::Vector3(player->attachPoint.x, player->attachPoint.y,
                                                                player->attachPoint.z),
                         player->supportPosition);
    PSCAF_P_Markup_Lookahead(agent);
}

// ---- the small slots ----

void PSCAF_B_Fall_ResetReference(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr || !Flag(agent, kPropertyFallReference)) return;
    player->m_fallStartZ = agent->owner->position.z;
    // While attached, the attach height is kept beside the starting z; a free player gets 0, which
    // also clears an offset left from an earlier fall.
    player->m_fallOffset = player->m_support != nullptr ? player->attachOffset.z : 0.0f;
}

void PSCAF_X_Land_Stamp(Agent* agent) {
    if (Player* player = agent->player) {
        // The frame counter is cut to 32 bits in the first word, and the second is zeroed so that
        // nothing from an earlier landing stays in it.
        player->m_landingStamp[0] = static_cast<uint32_t>(gGT.gameplayFrameCounter);
        player->m_landingStamp[1] = 0;
    }
}

void PSCAF_E_Markup_ClearTargets(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    MarkupAttachRecord_ClearTarget(player->m_jumpTarget);
    MarkupAttachRecord_Clear(player, player->m_jumpTarget2);
}

void PSCAF_A_Clear(Agent* agent) { agent->motion.turnWord = 0; }

void PSCAF_X_Death_Unmute(Agent* agent) {
    // The sound is restored before the player is looked at, so the muting ends even for an agent
    // without one.
    SOUND_MuteForPlayerDeath(false);
    if (agent->player != nullptr) agent->player->m_flags &= ~kPlayerFlagKnockedDown;
}

// ---- facing on markup ----

void PSCAF_A_Markup_AlignFacing(Agent* agent) { MarkupFacing_Enter(agent); }
void PSCAF_X_Markup_ReleaseFacing(Agent* agent) { MarkupFacing_Release(agent); }

void PSCAF_P_Markup_FacingByTarget(Agent* agent) {
    Player* player = agent->player;
    int32_t code = 0;
    // An instance under remote control is skipped, so its facing is not overridden from this side.
    if (player == nullptr || agent->owner == nullptr || !LocallyDriven(agent)) return;
    if (!Code(agent, kPropertyFacingTarget, code)) return;
    switch (code) {
    case 80:
    case 92:
    case 99:
        // Toward a target the stick reads against the player's own frame.
        MoveFrame_AlongPlayerFrame(agent);
        return;
    case 96:
        // On a pole it reads along the segment, the way the player faces it.
        MoveFrame_AlongSegment(agent);
        return;
    case kFacingAlign:
        MarkupFacing_Align(agent);
        return;
    case kFacingAlongInstance:
        MarkupFacing_FromVector(SCActivity_ForwardAxis(agent->owner), agent);
        return;
    case kFacingAgainstNormal: {
        // With no support there is no segment to take a normal from, so the facing stays as it was
        // for this frame.
        if (player->m_support == nullptr) return;
        qel::Vector3 normal;
        MARKUP_SegmentNormal(normal, player->m_support, 0);
        MarkupFacing_FromVector(qel::Vector3(-normal.x, -normal.y, -normal.z), agent);
        return;
    }
    default: {
        // Codes without a case of their own face against the attach direction, so a new code gets
        // this behaviour until it is given a case.
        const qel::Vector4& d = player->attachDirection;
        MarkupFacing_FromVector(qel::Vector3(-d.x, -d.y, -d.z), agent);
        return;
    }
    }
}

// ---- turns ----

void PSCAF_A_Turn_Nothing(Agent*) {}

void PSCAF_P_Turn_Blend(Agent* agent) { TurnBlend_Update(agent->motion.turnBlend, false); }

bool Turn_IsRootMotionOnly(Agent* agent) {
    return RootMotionActive(agent) && !SCActivity_Bool(agent, kPropertyKeepAnimation, true);
}

void PSCAF_A_Turn_Start(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    // No target heading is set here. The turn keeps the one already on the player, so a caller
    // wanting another direction must set it separately.
    player->m_turnStartHeading = SC_InstanceHeading(agent);
    player->SetFacingMode(1);
    player->m_turnDuration = PLAYER_GetTurnDuration(agent);
    agent->motion.turnWord = 0;
    player->m_turnInPlace = Turn_IsRootMotionOnly(agent) ? 1 : 0;
}

void Turn_StartMode2(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    // Beyond what PSCAF_A_Turn_Start does, this zeroes the velocity record's x and sets the move
    // mode byte; unlike it, the motion's turn word is left untouched.
    player->velocityRecord.x = 0.0f;
    player->m_turnStartHeading = SC_InstanceHeading(agent);
    player->moveModeByte = 1;
    player->SetFacingMode(2);
    player->m_turnDuration = PLAYER_GetTurnDuration(agent);
    player->m_turnInPlace = Turn_IsRootMotionOnly(agent) ? 1 : 0;
}

void Turn_TowardJumpTarget(Agent* agent) {
    if (agent->player == nullptr) return;
    PLAYER_StartTurn(agent, agent->player->m_jumpTarget.heading, true, true, false);
}

void PSCAF_A_Turn_ToStick(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    const bool keep = SCActivity_Bool(agent, kPropertyKeepAnimation, true);
    const bool settle = SCActivity_Bool(agent, kPropertyTurnOnSettle, true);
    const bool stickPoint = SCActivity_Bool(agent, kPropertyUseStickPoint, false);
    if (!keep && RootMotionActive(agent)) {
        // The animation turns the body itself: face straight back, no mode.
        player->m_turnTargetHeading = kPi;
        player->SetFacingMode(0);
        return;
    }
    const float offset = SCActivity_Float(agent, kPropertyTurnOffset, 0.0f) * kDegreesToRadians;
    // The wrap comes after the offset, because the sum can leave the half-turn range: 3.0 radians
    // plus 90 degrees is 4.57, which becomes -1.71. The two property switches are handed on as the
    // blend-time and remaining-time choices.
    PLAYER_StartTurn(agent, qel::AngleWrapPi(SC_InputHeading(agent) + offset), keep, settle, stickPoint);
}

void PSCAF_P_Turn_Update(Agent* agent) {
    Player* player = agent->player;
    bool keep = false, settle = false, active = false;
    if (player == nullptr || !TurnGateOpen(agent, keep, settle, active)) return;
    // This picks up the turn that PSCAF_A_Turn_ToStick put off while the animation was turning the
    // body. The gate is open with keep false, so root motion is over, and the second call takes
    // the path that starts a turn.
    if (!keep && settle && !active && player->m_turnTargetHeading != 0.0f && player->facingMode == 0) {
        PSCAF_A_Turn_ToStick(agent);
        return;
    }
    // With property 202 the heading follows the input each frame; without it, it stays with the
    // motion's target heading.
    const float heading =
        SCActivity_Bool(agent, kPropertyStickHeading, false) ? SC_InputHeading(agent) : agent->motion.targetHeading;
    PLAYER_TurnTowards(agent, heading);
    // This runs after PLAYER_TurnTowards so that it rescales the angle and pace as that call
    // leaves them. Both get the same heading, which keeps the remaining angle in step with the
    // turn.
    AdvanceTurnByRemaining(agent, heading);
}

void PSCAF_A_Turn_ToAim(Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr) return;
    const qel::Vector3& p = agent->owner->position;
    const qel::Vector3 to(player->aimPoint.x - p.x, player->aimPoint.y - p.y, 0.0f);
    // Directly above or below the aim point there is no flat direction to take a yaw from, so no
    // turn is started.
    if (to.x == 0.0f && to.y == 0.0f) return;
    PLAYER_StartTurn(agent, qel::AngleWrapPi(qel::Vector3ToYaw(to)), true, true, false);
}

void PSCAF_P_Turn_Apply(Agent* agent) {
    if (agent->player != nullptr) PLAYER_TurnTowards(agent, agent->player->m_turnTargetHeading);
}

void PSCAF_B_Turn_Check(Agent* agent) {
    const Player* player = agent->player;
    // The comparison is exact, so even a slight difference starts the turn again; equal headings
    // leave a running turn undisturbed.
    if (player != nullptr && player->heldHeading != agent->motion.targetHeading) Turn_TowardJumpTarget(agent);
}

void PSCAF_X_Turn_SyncYaw(Agent* agent) {
    Instance* instance = agent->owner;
    // On leaving, whatever is left of the turn is closed in one write, so the next state starts
    // with the yaw exactly on the target.
    if (instance != nullptr && agent->motion.targetHeading != instance->rotation.z)
        instance->rotation.z = agent->motion.targetHeading;
}

void PSCAF_P_Turn_Step(Agent* agent) {
    Player* player = agent->player;
    bool keep = false, settle = false, active = false;
    if (player == nullptr || !TurnGateOpen(agent, keep, settle, active)) return;
    // With settle false the open gate already means keep is true and root motion is active, so the
    // choice rests on the target and the facing mode. A zero target or a mode that is set steers
    // toward the held heading plus the offset, 45 degrees adding 0.79 radians. Otherwise the turn
    // toward the jump target is started again, which happens on each such frame.
    if (keep && !settle && active && (player->m_turnTargetHeading == 0.0f || player->facingMode != 0)) {
        const float offset = SCActivity_Float(agent, kPropertyTurnOffset, 0.0f) * kDegreesToRadians;
        PLAYER_TurnTowards(agent, qel::AngleWrapPi(player->heldHeading + offset));
        return;
    }
    Turn_TowardJumpTarget(agent);
}
