/*
 * Answers the numbered questions that animation programs ask about a player. The evaluator leads
 * through its owner's instance to the player. Most entries are plain predicates wrapped by
 * PlayerQuery, which pushes one boolean, while others pop arguments, read the evaluator's context
 * or set a flag. The table is built on first use and shared: binding an instance points its
 * animation processors at it, so replacing an entry reaches all of them. The markup functions
 * further down hold the longer tests and are called by thin predicates in the table.
 */
#include "game/player/player_expr_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "core/math/random.h"
#include "core/math/vector.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_accessors.h"
#include "game/player/player_grapple.h"
#include "game/player/player_manager.h"
#include "game/player/player_markup_tuning.h"
#include "game/player/player_targeting.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"

namespace {

constexpr uint32_t kInstanceFlagAttachItemAsSupport = 0x10000;
constexpr uint32_t kSupportFlagsAny = 0x4f488000;
constexpr uint32_t kItemFlagLastSupport = 0x80000;
constexpr uint32_t kItemFlagMarkupQuery = 0x8000;
constexpr uint32_t kOwnerFlagPlayer = 0x8;
constexpr uint32_t kMarkupModeBits = 0x700;
constexpr int32_t kPropertyCompare = 145;
constexpr float kCompareDefault = 0.1f;
constexpr float kTurn = 6.2831855f;
// The cosine of 30 degrees, from which FacingAlongSupport forms both of its limits.
constexpr float kCos30 = 0.866025388f;
constexpr float kExprDegreesPerRadian = 57.2957795f;
constexpr int32_t kTargetingStateBit = 2;   // state word bit 0x4
constexpr uint32_t kTuningEntryFlag10 = 0x10;
constexpr uint32_t kMoveFlagReachTest = 0x8000000;
// In radians, pi/4 and 2 pi minus pi/4: the two edges of the sector around straight ahead.
constexpr float kFacingAheadLow = 0.785398f;
constexpr float kFacingAheadHigh = 5.497787f;

// One flag for the whole program, not one per player. An expression entry sets it, and it is read
// or reset through PLAYER_ExprGlobalFlag.
uint8_t s_globalFlag = 0;

Instance* InstanceOf(const ExprEvaluator& e) { return e.owner != nullptr ? e.owner->instance : nullptr; }

// Every query answers false for an instance without a player.
template <bool (*Ask)(const Player&, ExprEvaluator&)>
void PlayerQuery(ExprEvaluator& e) {
    const Player* p = PLAYER_OfEvaluator(e);
    // Exactly one value is pushed with or without a player, so the program's stack comes out the
    // same. The predicate runs only once the player is known to exist.
    e.PushBool(p != nullptr && Ask(*p, e));
}

// Takes the first other player in the manager's order; any further ones are not looked at.
const Player* FirstOtherPlayer(const Player& player) {
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* other = PlayerManager::GetPlayer(i);
        if (other != nullptr && other != &player) return other;
    }
    return nullptr;
}

int32_t JumpTargetKind(const Player& p) { return p.m_jumpTarget.kind; }
uint32_t JumpTargetFlags(const Player& p) { return p.m_jumpTarget.flags; }
const MarkupItem* JumpTargetItem(const Player& p) { return p.m_jumpTarget.item; }
const MarkupItem* JumpTarget2Item(const Player& p) { return p.m_jumpTarget2.item; }

// The kind is a template argument because a table entry is a bare function pointer with no room
// for a parameter: each kind gets a function of its own.
template <int32_t Kind>
bool KindIs(const Player& p, ExprEvaluator&) { return JumpTargetKind(p) == Kind; }
// One matching bit is enough: with 0x20020000, bit 29 or bit 17 alone answers true.
template <uint32_t Bits>
bool AttachFlagsAny(const Player& p, ExprEvaluator&) { return (JumpTargetFlags(p) & Bits) != 0; }

// ---- setters and context ----
void SetAnimRequest(ExprEvaluator& e) {
    // Sets without pushing a result; an evaluator without a player changes nothing.
    if (Player* p = PLAYER_OfEvaluator(e)) p->m_animRequest = 1;
}
void ClearAnimRequest(ExprEvaluator& e) {
    if (Player* p = PLAYER_OfEvaluator(e)) p->m_animRequest = 0;
}
void Empty(ExprEvaluator&) {}
// Entries 9, 10 and 36, and the entries that ask nothing of the player.
void PlayerQuery_False(ExprEvaluator& e) { e.PushBool(false); }
void PushZero(ExprEvaluator& e) { e.PushInt(0); }
void StoreInteger(ExprEvaluator& e) {
    const int32_t n = e.PopInt();
    // A failed pop leaves the integer stored earlier in the context.
    if (!e.Failed()) e.context.integer = n;
}
void ContextWord(ExprEvaluator& e) { e.PushInt(e.context.word); }
void ContextSecond(ExprEvaluator& e) { e.PushInt(e.context.second); }
// Turns radians into full turns: pi becomes 0.5.
void ContextTurn(ExprEvaluator& e) { e.PushFloat(e.context.value / kTurn); }

// 2: bit (24 - n) of the player's flag word; n above 9, and n below -7 (a
// shift past the word), answer false.
void DataFlag(ExprEvaluator& e) {
    // Popped before the player is looked up, so the argument leaves the stack in every case.
    const int32_t n = e.PopInt();
    if (e.Failed()) return;
    const Player* p = PLAYER_OfEvaluator(e);
    // For example n = 0 asks for bit 24, n = 9 for bit 15 and n = -7 for bit 31.
    e.PushBool(p != nullptr && n <= 9 && p->GetObjectDataFlag(24 - n));
}

// True only when data flag 26 is clear and no interaction is set.
bool NoInteraction(const Player& p, ExprEvaluator&) { return !p.GetObjectDataFlag(26) && p.m_interaction == 0; }

// 14: the support's segment at the player's place along it against the
// instance's facing, with a tighter test past the segment's middle.
bool FacingAlongSupport(const Player& p, ExprEvaluator&) {
    const MarkupItem* item = p.m_support;
    // A position that is not finite has to be turned away here, since neither the clamp nor the
    // conversion to an integer below could repair it.
    if (item == nullptr || p.m_instance == nullptr || !std::isfinite(p.supportPosition)) return false;
    const float position = std::clamp(p.supportPosition, 0.0f, static_cast<float>(item->segmentCount));
    // The end of the line belongs to the last segment: with four segments, position 4.0 gives
    // index 4, which is brought down to 3. The inner maximum keeps the index from going negative
    // on an item without segments.
    const int32_t segment = std::min(static_cast<int32_t>(position), std::max(item->segmentCount - 1, 0));
    qel::Vector3 a, b;
    if (!MarkupItem::GetSegment(item, segment, a, b)) return false;
    qel::Vector3 dir(b.x - a.x, b.y - a.y, b.z - a.z);
    const float length = std::sqrt(qel::Vector3Dot(dir, dir));
    // Points that coincide give no direction and would divide by zero below.
    if (!(length > 0.0f)) return false;
    dir = qel::Vector3(dir.x / length, dir.y / length, dir.z / length);
    const float d = qel::Vector3Dot(dir, PLAYER_Forward(p.m_instance));
    const float fraction = position - std::floor(position);
    // In the first half only facing almost against the segment fails, at a cosine of about -0.866
    // or less. Past the middle the cosine must exceed about 0.134, so the player has to face
    // within roughly 82 degrees of the segment's direction.
    return fraction > 0.5f ? d > 1.0f - kCos30 : d > -kCos30;
}

bool KindClimb(const Player& p, ExprEvaluator&) {
    const int32_t k = JumpTargetKind(p);
    return k == 3 || k == 39 || k == 40 || k == 41;
}
bool KindRange102(const Player& p, ExprEvaluator&) {
    const int32_t k = JumpTargetKind(p);
    return k >= 102 && k <= 104;
}
bool LastSupportFlagged(const Player& p, ExprEvaluator&) {
    // All three must hold: a previous support, its flag, and a jump target of kind 16.
    return p.previousSupport != nullptr && (p.previousSupport->flags & kItemFlagLastSupport) != 0 && JumpTargetKind(p) == 16;
}
bool JumpTargetMode4(const Player& p, ExprEvaluator&) { return JumpTargetItem(p) != nullptr && p.m_jumpTarget.mode == 4.0f; }
bool JumpTargetKind44Free(const Player& p, ExprEvaluator&) { return JumpTargetKind(p) == 44 && JumpTargetItem(p) == nullptr; }
bool MoveFlag20(const Player& p, ExprEvaluator&) { return ((p.m_flags >> 20) & 1u) != 0; }
bool MarkupModeFree(const Player& p, ExprEvaluator&) { return (p.m_markupMode & kMarkupModeBits) == 0; }
bool SupportFlagged(const Player& p, ExprEvaluator&) {
    const MarkupItem* item = p.m_support;
    // The jump target's item stands in only when there is no support and the instance carries the
    // flag that permits it.
    if (item == nullptr && p.m_instance != nullptr && (p.m_instance->flags & kInstanceFlagAttachItemAsSupport) != 0)
        item = JumpTargetItem(p);
    return item != nullptr && (item->flags & kSupportFlagsAny) != 0;
}
bool MarkupFlag8000(const Player& p, ExprEvaluator&) {
    return p.m_support != nullptr && (p.m_support->flags & kItemFlagMarkupQuery) != 0;
}

// 72: the stick's direction code against k (2 and 3 trade places); k is
// popped whether or not there is a player to ask.
void StickCode(ExprEvaluator& e) {
    const int32_t k = e.PopInt();
    if (e.Failed()) return;
    const Player* p = PLAYER_OfEvaluator(e);
    // Codes 2 and 3 are swapped and 4 stays. Everything else, such as 0 or 7, is treated as 1.
    const int32_t mapped = k == 2 ? 3 : (k == 3 ? 2 : (k == 4 ? 4 : 1));
    const MoveStickFilter* input = p != nullptr ? p->MoveInput() : nullptr;
    e.PushBool(input != nullptr && input->stickCode == mapped);
}
bool CompareProperty(const Player& p, ExprEvaluator&) {
    bool found = false;
    // The property is asked for with 0 first, then with 1, and the default of 0.1 applies when
    // neither is found. Each step relies on the found flag of the one before.
    float x = p.GetSCPropertyFloat(kPropertyCompare, 0, &found);
    if (!found) x = p.GetSCPropertyFloat(kPropertyCompare, 1, &found);
    if (!found) x = kCompareDefault;
    return x > p.m_compareValue;
}
// 75: a chance of a in r; a negative range counts as 1, a range of 0 (no
// chance to draw from) answers false.
void Chance(ExprEvaluator& e) {
    // The range lies on top of the stack, so it is popped before the chance.
    int32_t r = e.PopInt();
    const int32_t a = e.PopInt();
    if (e.Failed()) return;
    if (r < 0) r = 1;
    // A chance of 1 in 4 is true when the remainder, 0 to 3, is 0. Taking the smaller of the two
    // caps the chance at certainty, as for 5 in 3. The test of r comes before the remainder
    // because dividing by zero must not happen, and without a player no random number is drawn.
    e.PushBool(PLAYER_OfEvaluator(e) != nullptr && r != 0 && qel::Rand() % r < std::min(r, a));
}
template <uint8_t Mode>
bool LimbMode(const Player& p, ExprEvaluator&) { return p.m_limbMode == Mode; }
bool ArcHeight(const Player& p, ExprEvaluator&) {
    // The arc is read from agent 0; without a state control or that agent the answer is false.
    const Agent* body = p.m_stateControl != nullptr ? p.m_stateControl->GetAgent(0) : nullptr;
    return body != nullptr && p.TestArcHeight(body->motion.arc);
}
bool HasAttachItem(const Player& p, ExprEvaluator&) { return JumpTargetItem(p) != nullptr; }
bool HasTargetItem(const Player& p, ExprEvaluator&) { return JumpTarget2Item(p) != nullptr; }
// The null test matters: without it a player with neither a target item nor a support would
// compare two nulls as equal and answer true.
bool TargetIsSupport(const Player& p, ExprEvaluator&) { return JumpTarget2Item(p) != nullptr && JumpTarget2Item(p) == p.m_support; }

// 86: the stored contact direction turned about the up axis against the
// third row of the second bone matrix.
bool ContactFacesBone(const Player& p, ExprEvaluator&) {
    const qel::Vector4& v = p.m_contactDir;
    // A direction without a horizontal part is parallel to up, so the cross product below would be
    // zero and give no side.
    if (v.x == 0.0f && v.y == 0.0f) return false;
    const Instance* instance = p.m_instance;
    // Matrix 1 is read below, so the instance needs at least two bones.
    if (instance == nullptr || instance->boneMatrices == nullptr || INSTANCE_GetBoneCount(instance) < 2) return false;
    const qel::Vector3 up(0.0f, 0.0f, 1.0f), dir(v.x, v.y, v.z);
    qel::Vector3 side, turned;
    qel::Vector3Cross(side, up, dir);
    qel::Vector3Cross(turned, side, dir);
    const float* row = instance->boneMatrices[1].m[2];
    return turned.x * row[0] + turned.y * row[1] + turned.z * row[2] > 0.0f;
}
bool StickAboveThreshold(const Player& p, ExprEvaluator&) {
    const MoveStickFilter* input = p.MoveInput();
    // Strictly above: a stick exactly at the edge of its dead zone does not count.
    return input != nullptr && input->magnitude > input->deadZone;
}
template <int32_t Low, int32_t High>
bool StickAngleIn(const Player& p, ExprEvaluator&) {
    const MoveStickFilter* input = p.MoveInput();
    if (input == nullptr) return false;
    // Both limits are included, so exactly 135 degrees satisfies entry 89 as well as entry 92. The
    // angle is compared as it stands: -90 is not taken for 270.
    const float degrees = input->cameraRelativeHeading * kExprDegreesPerRadian;
    return degrees >= static_cast<float>(Low) && degrees <= static_cast<float>(High);
}
// 95: another player stands on or hangs from markup the animated instance owns.
bool OtherPlayerOnUs(const Player& p, ExprEvaluator& e) {
    // This cannot be null here, since PlayerQuery reached the player through the same instance.
    // Markup without an owner therefore never matches.
    const Instance* animated = InstanceOf(e);
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* other = PlayerManager::GetPlayer(i);
        if (other == nullptr || other == &p || other->m_support == nullptr) continue;
        if (other->m_support->owner == animated) return true;
    }
    return false;
}
bool SupportOwnedByPlayer(const Player& p, ExprEvaluator&) {
    // The support may have no owner, so that is tested before the owner's flag word is read.
    return p.m_support != nullptr && p.m_support->owner != nullptr && (p.m_support->owner->flags & kOwnerFlagPlayer) != 0;
}
bool TargetingStateBit(const Player& p, ExprEvaluator&) {
    return p.m_targeting != nullptr && p.m_targeting->TestFlag(kTargetingStateBit);
}
template <int32_t Event>
bool PartnerEvent(const Player& p, ExprEvaluator&) {
    const Player* other = FirstOtherPlayer(p);
    // With no second player the answer is false for every event number.
    return other != nullptr && other->m_coopEvent == Event;
}
// The flag word of the jump target item's markup tuning entry (its first
// word); 0 without an entry.
uint32_t JumpTargetEntryFlags(const Player& p) {
    const PlayerMarkupTuning* t = PLAYER_GetMarkupTuning(p.m_instance, JumpTargetItem(p));
    uint32_t flags = 0;
    // Copied bytewise, which reads the reserved bytes as a word without depending on their type or
    // alignment.
    if (t != nullptr) std::memcpy(&flags, t->reserved0, sizeof flags);
    return flags;
}
bool JumpTargetEntryFlag10(const Player& p, ExprEvaluator&) {
    return JumpTargetItem(p) != nullptr && (JumpTargetEntryFlags(p) & kTuningEntryFlag10) != 0;
}
bool JumpTargetReachable(const Player& p, ExprEvaluator&) {
    const MarkupItem* item = JumpTargetItem(p);
    // The flag on the player comes first, so the reach test is not run while it is clear. The
    // point that test writes out is not used; only its answer counts.
    if ((p.m_flags & kMoveFlagReachTest) == 0 || item == nullptr) return false;
    qel::Vector3 out;
    const qel::Vector4& at = p.m_jumpTarget.point;
    return p.IsMarkupReachable(out, item, qel::Vector3(at.x, at.y, at.z));
}
// Within pi/4 of straight ahead: the move input's heading offset, taken
// into [0, 2 pi).
bool FacingAhead(const Player& p, ExprEvaluator&) {
    const MoveStickFilter* stick = p.MoveInput();
    if (stick == nullptr || !std::isfinite(stick->headingOffset)) return false;
    // The remainder keeps the sign of its input, so a negative offset gets a full turn added: -0.5
    // becomes about 5.78, which is above 5.498 and counts as ahead.
    float a = std::fmod(stick->headingOffset, kTurn);
    if (a < 0.0f) a += kTurn;
    // The upper range includes the full turn itself, because adding it to a tiny negative
    // remainder can round to exactly that value.
    return (a >= kFacingAheadHigh && a <= kTurn) || (a >= 0.0f && a <= kFacingAheadLow);
}
// The player's action state (the byte a charged release also reads) is
// neither idle (0) nor 11.
bool ActionStateActive(const Player& p, ExprEvaluator&) { return p.m_actionByte != 0 && p.m_actionByte != 11; }
bool OnHorizontalLedge(const Player& p, ExprEvaluator&) { return Anim_IsOnHorizontalLedge(&p); }
bool CanContinueAlongMarkup(const Player& p, ExprEvaluator&) { return Anim_CanContinueAlongMarkup(&p); }
bool MarkupQuery82(const Player& p, ExprEvaluator&) { return Anim_MarkupQuery82(&p); }
// 69: the grapple in hand holds on to an anchor of kind 1.
bool HoldsGrappleKind1(const Player& p, ExprEvaluator&) {
    // No grapple in hand answers false.
    return p.m_grapple != nullptr && p.m_grapple->RopeAnchorKind() == 1;
}
// 66: the evaluator's result record is its processor's program result (set
// once the program started a play); 68: its owner's record is the
// processor's context, whose flag byte the states set while an attach is busy.
bool ResultByte(const Player&, ExprEvaluator& e) { return e.owner != nullptr && e.owner->programResult != 0; }
bool OwnerByte(const Player&, ExprEvaluator& e) { return e.context.flag != 0; }

// The entries by the names the animation programs' table gives them.
void PlayerQuery_JumpTargetEntryFlag10(ExprEvaluator& e) { PlayerQuery<&JumpTargetEntryFlag10>(e); }
void PlayerQuery_JumpTargetKind19(ExprEvaluator& e) { PlayerQuery<&KindIs<19>>(e); }
void PlayerQuery_JumpTargetKind20(ExprEvaluator& e) { PlayerQuery<&KindIs<20>>(e); }
void PlayerQuery_JumpTargetKind22(ExprEvaluator& e) { PlayerQuery<&KindIs<22>>(e); }
void PlayerQuery_JumpTargetKind10(ExprEvaluator& e) { PlayerQuery<&KindIs<10>>(e); }
void PlayerQuery_JumpTargetKind7(ExprEvaluator& e) { PlayerQuery<&KindIs<7>>(e); }
void PlayerQuery_JumpTargetKind18(ExprEvaluator& e) { PlayerQuery<&KindIs<18>>(e); }
void PlayerQuery_JumpTargetReachable(ExprEvaluator& e) { PlayerQuery<&JumpTargetReachable>(e); }
void PlayerQuery_MoveFlag20(ExprEvaluator& e) { PlayerQuery<&MoveFlag20>(e); }
void PlayerQuery_JumpTargetMode4(ExprEvaluator& e) { PlayerQuery<&JumpTargetMode4>(e); }
void PlayerQuery_JumpTargetKind44Free(ExprEvaluator& e) { PlayerQuery<&JumpTargetKind44Free>(e); }
// Bypasses PlayerQuery: it needs no player and pushes no result.
void PlayerQuery_SetGlobalFlag(ExprEvaluator&) { s_globalFlag = 1; }
void PlayerQuery_ResultByte(ExprEvaluator& e) { PlayerQuery<&ResultByte>(e); }
void PlayerQuery_OwnerByte(ExprEvaluator& e) { PlayerQuery<&OwnerByte>(e); }
void PlayerQuery_MarkupFlag8000(ExprEvaluator& e) { PlayerQuery<&MarkupFlag8000>(e); }
void PlayerQuery_ActionStateActive(ExprEvaluator& e) { PlayerQuery<&ActionStateActive>(e); }
void PlayerQuery_FacingAhead(ExprEvaluator& e) { PlayerQuery<&FacingAhead>(e); }
void PlayerQuery_PartnerAction534(ExprEvaluator& e) { PlayerQuery<&PartnerEvent<534>>(e); }

// Fills every entry with the false answer first and then overwrites the known ones, so an index
// without a function of its own still pushes a value. The entries set to null at the end are the
// exception, left to the evaluator itself.
ExprNativeTable BuildPlayerExprTable() {
    ExprNativeTable t;
    // No question of the player is asked at the entries not set below
    // (4-6, 11-13, 31, 42, 50, 53, 55, 59, 67, 73 among them): each answers false.
    for (ExprNative& n : t.entries) n = &PlayerQuery_False;
    ExprNative* x = t.entries;
    x[9] = x[10] = x[36] = &PlayerQuery_False;
    x[kPlayerExprSetAnimRequest] = &SetAnimRequest;
    x[kPlayerExprClearAnimRequest] = &ClearAnimRequest;
    x[kPlayerExprDataFlag] = &DataFlag;
    x[kPlayerExprEmpty] = &Empty;
    x[7] = &PlayerQuery<&NoInteraction>;
    x[8] = &PushZero;
    x[14] = &PlayerQuery<&FacingAlongSupport>;
    x[kPlayerExprStoreInteger] = &StoreInteger;
    x[16] = &ContextWord;
    x[18] = &PlayerQuery<&KindIs<1>>;
    x[19] = &PlayerQuery<&KindIs<2>>;
    x[20] = &PlayerQuery<&KindClimb>;
    x[21] = &PlayerQuery<&KindIs<4>>;
    x[22] = &PlayerQuery_JumpTargetKind19;
    x[23] = &PlayerQuery_JumpTargetKind20;
    x[24] = &PlayerQuery<&KindRange102>;
    x[25] = &PlayerQuery<&KindIs<17>>;
    x[26] = &PlayerQuery_JumpTargetKind22;
    x[27] = &PlayerQuery<&KindIs<9>>;
    x[28] = &PlayerQuery_JumpTargetKind10;
    x[29] = &PlayerQuery<&KindIs<8>>;
    x[30] = &PlayerQuery_JumpTargetKind7;
    x[32] = &PlayerQuery<&LastSupportFlagged>;
    x[33] = &PlayerQuery_JumpTargetKind18;
    x[34] = &PlayerQuery<&KindIs<16>>;
    x[35] = &PlayerQuery<&KindIs<21>>;
    x[37] = &PlayerQuery<&KindIs<13>>;
    x[38] = &PlayerQuery<&KindIs<14>>;
    x[39] = &PlayerQuery<&KindIs<15>>;
    x[40] = &PlayerQuery<&KindIs<11>>;
    x[41] = &PlayerQuery<&KindIs<12>>;
    x[43] = &PlayerQuery<&AttachFlagsAny<0x40000000u>>;
    x[44] = &PlayerQuery<&AttachFlagsAny<0x20020000u>>;
    x[17] = &PlayerQuery_JumpTargetEntryFlag10;
    x[45] = &PlayerQuery_JumpTargetReachable;
    // Entered directly, without the wrapper, because it looks up the player and pushes its result
    // on its own.
    x[46] = &PlayerSC_ExprVerticalHold;
    x[47] = &PlayerQuery<&OnHorizontalLedge>;
    x[48] = &PlayerQuery<&AttachFlagsAny<0x1000000u>>;
    x[49] = &PlayerQuery<&AttachFlagsAny<0x10000u>>;
    x[51] = &PlayerQuery_MoveFlag20;
    x[52] = &PlayerQuery<&AttachFlagsAny<0x80000u>>;
    x[54] = &PlayerQuery_JumpTargetMode4;
    x[58] = &PlayerQuery_JumpTargetKind44Free;
    x[60] = &PlayerQuery<&KindIs<25>>;
    x[61] = &ContextTurn;
    x[62] = &PlayerQuery<&MarkupModeFree>;
    x[63] = &PlayerQuery<&SupportFlagged>;
    x[kPlayerExprSetGlobalFlag] = &PlayerQuery_SetGlobalFlag;
    x[66] = &PlayerQuery_ResultByte;
    x[68] = &PlayerQuery_OwnerByte;
    x[65] = &ContextSecond;
    x[69] = &PlayerQuery<&HoldsGrappleKind1>;
    x[70] = &PlayerQuery_MarkupFlag8000;
    x[72] = &StickCode;
    x[74] = &PlayerQuery<&CompareProperty>;
    x[kPlayerExprChance] = &Chance;
    x[76] = &PlayerQuery<&LimbMode<1>>;
    x[77] = &PlayerQuery<&LimbMode<2>>;
    x[78] = &PlayerQuery<&ArcHeight>;
    x[79] = &PlayerQuery<&HasAttachItem>;
    x[80] = &PlayerQuery<&HasTargetItem>;
    x[81] = &PlayerQuery<&KindIs<56>>;
    x[82] = &PlayerQuery<&MarkupQuery82>;
    x[83] = &PlayerQuery<&TargetIsSupport>;
    x[84] = &PlayerQuery_ActionStateActive;
    x[86] = &PlayerQuery<&ContactFacesBone>;
    x[87] = &PlayerQuery<&CanContinueAlongMarkup>;
    x[88] = &PlayerQuery<&StickAboveThreshold>;
    x[89] = &PlayerQuery<&StickAngleIn<45, 135>>;
    x[90] = &PlayerQuery<&StickAngleIn<225, 315>>;
    x[91] = &PlayerQuery_FacingAhead;
    x[92] = &PlayerQuery<&StickAngleIn<135, 225>>;
    x[kPlayerExprOtherPlayerOnUs] = &PlayerQuery<&OtherPlayerOnUs>;
    x[96] = &PlayerQuery<&SupportOwnedByPlayer>;
    x[97] = &PlayerQuery<&TargetingStateBit>;
    x[98] = &PlayerQuery<&PartnerEvent<533>>;
    x[99] = &PlayerQuery<&PartnerEvent<532>>;
    x[100] = &PlayerQuery_PartnerAction534;
    x[101] = &PlayerQuery<&PartnerEvent<535>>;
    // The evaluator's own markup queries answer these.
    for (int32_t i : {kExprNativeSecondPathAligned, kExprNativePathAligned, kExprNativeLinkedObjectAhead,
                      kExprNativePathTurnRight, kExprNativePathTurnLeft})
        x[i] = nullptr;
    return t;
}

}  // namespace

// Null when the evaluator has no owner, the owner no instance, or the instance no player; callers
// test for all three with one comparison.
Player* PLAYER_OfEvaluator(const ExprEvaluator& e) {
    const Instance* instance = InstanceOf(e);
    return instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
}

namespace {

ExprNativeTable& Table() {
    // Built on the first call, so the table does not depend on the order in which static objects
    // of other source files are set up.
    static ExprNativeTable table = BuildPlayerExprTable();
    return table;
}

}  // namespace

const ExprNativeTable& PLAYER_ExprTable() { return Table(); }

// An index out of range is ignored. Bound processors hold a pointer to the table and not a copy,
// so they use the new function without being bound again.
void PLAYER_SetExprNative(int32_t index, ExprNative native) {
    if (index < 0 || index >= kExprNativeTable1Size) return;
    Table().entries[index] = native;
}

void PLAYER_BindExprTable(Instance* instance) {
    if (instance == nullptr || instance->anim == nullptr) return;
    // Covers the processors present at the time of the call; empty places are skipped.
    for (int32_t i = 0; i < instance->anim->processorCount; ++i)
        if (AnimProcessor* p = instance->anim->GetProcessor(i)) p->exprModule1 = &PLAYER_ExprTable();
}

// Handed out by reference, so the caller can clear the flag as well as read it.
uint8_t& PLAYER_ExprGlobalFlag() { return s_globalFlag; }

// ---- the markup questions ----

namespace {

constexpr int32_t kPropertyMarkupDirection = 133;
constexpr int32_t kMarkupDirectionOn = 52;   // property 133's value when moving on along the item
constexpr float kLookAhead = 0.1f;
constexpr uint32_t kPlayerFlagHangVertical = 0x8000;
constexpr uint32_t kPlayerFlagHangAttached = 0x8000000;

// Rounds down, so -0.3 gives -1 and not 0, and 2.7 gives 2. The negated range test also catches a
// value that is not a number, whose conversion to an integer would be undefined.
// Markup_SegmentIsShort turns the -1 away.
int32_t Floor(float f) {
    // Positions outside the integer range name no segment.
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return -1;
    return static_cast<int32_t>(std::floor(f));
}

}  // namespace

// While this is false, Anim_CanContinueAlongMarkup can answer true only because the segment under
// the player is short.
bool g_markupContinueAllowed = false;

bool Markup_SegmentIsShort(const MarkupItem* item, int32_t segment) {
    // GetSegment gives the last segment for an index past the end: check the
    // index here so a position beyond the polyline never passes.
    if (item == nullptr || segment < 0 || segment >= item->segmentCount) return false;
    qel::Vector3 a, b;
    if (!MarkupItem::GetSegment(item, segment, a, b)) return false;
    const qel::Vector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
    // Squared lengths are compared, which saves the square root; the limit must be a square too.
    return qel::Vector3LengthSquared(d) < kMarkupShortSegmentSquared;
}

bool Anim_IsOnHorizontalLedge(const Player* player) {
    // The ledge flag alone is not enough: the support must exist and be level enough as well.
    return player != nullptr && (player->m_flags & kPlayerFlagOnLedge) != 0 && player->m_support != nullptr &&
           MARKUP_IsHorizontalEnough(player->m_support);
}

// Looks first at the segment under the player, which settles the matter if it is short. Otherwise,
// if continuing is allowed at all, it tests the segment a small step further on, or the one at the
// pending position.
bool Anim_CanContinueAlongMarkup(const Player* player) {
    if (player == nullptr || player->m_support == nullptr) return false;
    const MarkupItem* current = player->m_support;
    const float position = player->supportPosition;
    if (Markup_SegmentIsShort(current, Floor(position))) return true;
    if (!g_markupContinueAllowed) return false;
    const Agent* body = player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0) : nullptr;
    const SCProperty* direction = body != nullptr ? body->GetPropertyValue(kPropertyMarkupDirection) : nullptr;
    // Only property value 52 looks forward. Any other value, or a missing property, looks back:
    // from 2.95 that is 3.05 in segment 3 against 2.85 in segment 2.
    const float ahead =
        direction != nullptr && SCPROPERTY_GetInt(direction) == kMarkupDirectionOn ? kLookAhead : -kLookAhead;
    const float p = position + ahead;
    // Without a pending support the current item counts as the next one.
    const MarkupItem* next = player->pendingSupport != nullptr ? player->pendingSupport : current;
    // A step that lands exactly on the segment count is not yet off the end, but the index it
    // gives is one too high and Markup_SegmentIsShort rejects it.
    const bool offTheEnd = p < 0.0f || p > static_cast<float>(current->segmentCount);
    // The pending position is used whenever the step leaves the item or no other item is pending.
    // The last line is thus reached only when a different item is pending and the step still stays
    // on the current one.
    if (offTheEnd || next == current) return Markup_SegmentIsShort(next, Floor(player->pendingSupportPosition));
    return Markup_SegmentIsShort(current, Floor(p));
}

bool Anim_MarkupQuery82(const Player* player) {
    // A place on the current item, which is enabled: a disabled item or a
    // position off its polyline (or not a number) is no place to go on from.
    if (player == nullptr || player->m_support == nullptr || !MarkupItem::IsEnabled(player->m_support)) return false;
    const float p = player->supportPosition;
    // Both ends of the polyline count as on it, so a position equal to the segment count passes.
    return p >= 0.0f && p <= static_cast<float>(player->m_support->segmentCount);
}

void PlayerSC_ExprVerticalHold(ExprEvaluator& evaluator) {
    const Player* player = PLAYER_OfEvaluator(evaluator);
    bool held = false;
    if (player != nullptr) {
        // The first flag is enough by itself. The second counts only together with a jump target
        // item that is steep enough, and the item is tested before it is passed on.
        held = (player->m_flags & kPlayerFlagHangVertical) != 0 ||
               ((player->m_flags & kPlayerFlagHangAttached) != 0 && player->m_jumpTarget.item != nullptr &&
                MARKUP_IsVerticalEnough(player->m_jumpTarget.item));
    }
    // Pushed in every case, as false without a player, so the program always finds one result.
    evaluator.PushBool(held);
}
