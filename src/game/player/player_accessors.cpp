// Small questions the state code, cameras and gear ask the player, and the
// small orders they give it: what carries it, the aim stick, the recorded
// positions, warps and turns, the limb command codes.
#include "game/player/player_accessors.h"

#include <cmath>
#include "anim/anim_component.h"

#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "game/player/state_control.h"
#include "objects/small/weapon_record.h"
#include "game/player/player_movement.h"
#include "game/player/player_post_physics.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "input/input_controller.h"
#include "input/mouse_state.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "net/packets.h"
#include "objects/water/water_volume.h"
#include "physics/body.h"
#include "render/backend/pc_device_manager.h"
#include "game/player/markup_attach.h"
#include "instance/record/instance_grapple_info.h"
#include "instance/record/instance_motion.h"

namespace {
// The other side of a contact with this flag takes no part in the response.
constexpr uint32_t kInstanceFlagSwitchedOffPair = 0x80000;
constexpr int32_t kQueryHeldObjectOfPlayer = 382;
constexpr int32_t kQueryHeldCollisionResponse = 384;
// A weapon's count of what it holds, as the dual-weapon balance shares it.
constexpr int32_t kQueryWeaponCount = 87;
}  // namespace

namespace {

constexpr int32_t kMessageReleaseLink = 469;
constexpr int32_t kMessageMovementReset = 262;
// Upper bound for the time step over which a support's motion is turned into a velocity.
constexpr float kMaxSupportTime = 2.0f;
constexpr float kTwoPi = static_cast<float>(2.0 * qel::kPi);


bool HasBothMatrices(const Instance* instance) {
    return instance != nullptr && instance->boneMatrices != nullptr && instance->prevBoneMatrices != nullptr;
}

// The ridden instance or the second support (steps 2 and 4): used when it
// has both matrix arrays; dropped (handle and bone cleared) when it has not.
// `resolved`: the handle named a live instance.
Instance* TakeHandle(qel::InstanceHandle& handle, int32_t& bone, bool* resolved) {
    // There are three outcomes: a usable instance; null with `resolved` false, where the handle is
    // left as it was; and null with `resolved` true, where the live instance lacked matrices and
    // has just been dropped. The caller needs the flag to tell the last two apart.
    Instance* instance = handle.Get();
    *resolved = instance != nullptr;
    if (instance == nullptr) return nullptr;
    if (HasBothMatrices(instance)) return instance;
    handle = qel::InstanceHandle{};
    bone = 0;
    return nullptr;
}

}  // namespace

// The first support found wins, in this order: the caller's own, the ridden instance, the markup
// item's owner, the second support, the attachment parent. The velocity is then taken from the
// support's rigid body, or from its bone motion when it has none.
qel::Vector3 Player::GetSupportVelocity(SupportRef* outSupport, SupportRef* inOut) {
    Instance* support = nullptr;
    int32_t bone = 0;
    bool resolved = false;
    // The caller's support is taken as it stands, without the matrix test that the ridden
    // instance, the markup owner and the second support must pass.
    if (inOut != nullptr && (support = inOut->handle.Get()) != nullptr) bone = inOut->bone;
    if (support == nullptr) {
        support = TakeHandle(ridden, riddenBone, &resolved);
        if (support != nullptr) bone = riddenBone;
    }
    // A ridden instance that was just dropped ends the search for this call, giving zero velocity.
    // Its handle is now empty, so the next call moves on to the markup item.
    if (support == nullptr && !resolved) {
        MarkupItem* item = m_support;
        if (item != nullptr && MarkupItem::IsEnabled(item) && item->owner != nullptr) {
            if (HasBothMatrices(item->owner)) {
                support = item->owner;
                const MarkupRecord* shape = MarkupItem::GetShapeRecord(item);
                bone = shape != nullptr ? shape->boneIndex : 0;
            } else {
                // Clearing the owner works the same way: this call finds no support, and the next
                // one fails the owner test and tries the second support.
                item->owner = nullptr;
            }
        } else {
            support = TakeHandle(secondSupport, secondSupportBone, &resolved);
            if (support != nullptr) {
                bone = secondSupportBone;
            } else if (!resolved && m_instance != nullptr && m_instance->attachment.parentInstance != nullptr) {
                Instance* parent = m_instance->attachment.parentInstance;
                // The parent is a plain pointer, not a handle, so its serial is tested here: 0
                // rejects it. A negative segment reads as bone 0.
                if (parent->serial != 0) {
                    support = parent;
                    bone = m_instance->attachment.segment >= 0 ? m_instance->attachment.segment : 0;
                }
            }
        }
    }
    qel::Vector3 velocity(0.0f, 0.0f, 0.0f);
    if (support == nullptr) {
        // Without a support the output is reset, but inOut keeps what the caller passed in.
        if (outSupport != nullptr) *outSupport = SupportRef{};
        return velocity;
    }
    if (const Body* body = static_cast<const Body*>(support->rigidBody)) {
        velocity = m_instance != nullptr ? body->GetPointVelocity(m_instance->position) : qel::Vector3(0.0f, 0.0f, 0.0f);
    } else {
        // The point is where the player was last frame: the translation row of its previous root
        // matrix, or its previous position when it has no previous matrices.
        const qel::Vector3 point = m_instance != nullptr && m_instance->prevBoneMatrices != nullptr
                                       ? qel::Vector3(m_instance->prevBoneMatrices[0].m[3][0],
                                                      m_instance->prevBoneMatrices[0].m[3][1],
                                                      m_instance->prevBoneMatrices[0].m[3][2])
                                       : (m_instance != nullptr ? m_instance->prevPosition : qel::Vector3());
        // Dividing by the time multiplier undoes the time scaling; a multiplier of 0 or less
        // counts as 1, which avoids dividing by zero. A frame time of 0.5 at multiplier 0.5 gives
        // 1; at 0.1 it would give 5 and is held to 2.
        const float scale = gGT.timeMultiplier > 0.0f ? gGT.timeMultiplier : 1.0f;
        const float time = std::fmin(gGT.frameTime / scale, kMaxSupportTime);
        velocity = INSTANCE_GetBonePointVelocity(point, support, bone, time);
    }
    velocity.w = 0.0f;
    // Storing the result lets a caller that passes the same reference again stay on this support
    // for as long as its handle resolves.
    if (inOut != nullptr) {
        inOut->handle.Set(support);
        inOut->bone = bone;
    }
    if (outSupport != nullptr) {
        outSupport->handle.Set(support);
        outSupport->bone = bone;
    }
    return velocity;
}

qel::Vector3 Player::GetRecordedPosition(float a, float b) const {
    const float k0 = positionRingValues[0], k1 = positionRingValues[1];
    float c = (k0 + b) * (k1 * a);
    c = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;   // NaN reads 0
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    // The depth is the quotient of two object-data values: a zero divisor or
    // a quotient that is not a number gives 0, the ring bounds the rest.
    int32_t depth = 0;
    if (data != nullptr && data->movement.ringDepthDivisor != 0.0f) {
        const float q = data->movement.ringDepthNumerator / data->movement.ringDepthDivisor;
        // The quotient is compared as a float before the cast, since converting a float that does
        // not fit an int32_t is undefined.
        if (q > 0.0f) depth = q >= static_cast<float>(kPositionRing - 1) ? kPositionRing - 1 : static_cast<int32_t>(q);
    }
    const int32_t head = positionRingHead >= 0 && positionRingHead < kPositionRing ? positionRingHead : 0;
    // c picks how far back to go, from 0 (the newest entry, at the head) to 1 (the full depth).
    // With depth 12 and c = 0.5 it goes back 6 entries; from head 2 that is -4, which wraps to
    // kPositionRing - 4.
    int32_t index = head - static_cast<int32_t>(c * static_cast<float>(depth));
    // The step back is at most kPositionRing - 1 and the head at least 0, so adding the ring size
    // once is enough.
    if (index < 0) index += kPositionRing;
    const qel::Vector4& p = positionRing[index];
    return qel::Vector3(p.x, p.y, p.z);
}

void Player::ResetMovementState() {
    moveVector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    // The ragdoll ends before the two messages are posted, so their handlers run with that call
    // already made.
    EndRagdoll();
    if (m_instance != nullptr) {
        INSTANCE_PostMessage(m_instance, kMessageReleaseLink, 0);
        INSTANCE_PostMessage(m_instance, kMessageMovementReset, 0);
    }
    m_jumpTarget.item = nullptr;
    m_jumpTarget.flags = 0;
    m_jumpTarget.kind = 0;
    m_jumpTarget.timer = 0.0f;
    // For a remotely driven player the last received velocity and stick values are zeroed too, so
    // old input does not carry on after the reset.
    if (PlayerRemoteController* remote = PlayerRemoteController::Of(m_instance)) {
        remote->receivedVelocity = qel::Vector3(0.0f, 0.0f, 0.0f);
        remote->replicatedMove[0] = remote->replicatedMove[1] = 0.0f;
        remote->replicatedAim[0] = remote->replicatedAim[1] = 0.0f;
    }
}

// This records the warp and does not move the instance. The reset comes first, so motion from
// before the request is cleared by the time the target is set.
void Player::RequestWarp(const qel::Vector3& position) {
    ResetMovementState();
    warpTarget = qel::Vector4(position.x, position.y, position.z, 0.0f);
    warpPending = 1;
}

void Player::TurnToward(float targetYaw, float maximumStep) {
    if (m_instance == nullptr) return;
    const float yaw = m_instance->rotation.z;
    float d = qel::AngleDifference(yaw, targetYaw);
    // The sign of maximumStep is ignored, and a step of 0 means no turn.
    const float step = std::fabs(maximumStep);
    if (d > step) d = step;
    if (d < -step) d = -step;
    // A NaN difference slips through both comparisons above, so it is stopped here before it can
    // reach the rotation.
    if (d == 0.0f || !std::isfinite(d)) return;
    const float x = (yaw + d) / kTwoPi;
    // The yaw is wrapped into one turn starting at 0: 6.2 plus a step of 0.1 is 6.3, stored as
    // about 0.017. Taking the floor also brings negative sums into the range.
    m_instance->rotation.z = (x - std::floor(x)) * kTwoPi;
    m_instance->rotation.w = 0.0f;
}

float GetInverseDisplayAspect() {
    const qel::PCDeviceManager* device = qel::GetDeviceManager();
    const int32_t r = device != nullptr ? device->CurrentSettings().aspectRatio : 0;
    // An aspect that was never set (0) or is negative reads as square.
    if (r <= 0) return 1.0f;
    // The setting holds the aspect ratio times 10000, so 17778 gives about 0.5625.
    return 1.0f / (static_cast<float>(r) / 10000.0f);
}
float PLAYER_GetInverseDisplayAspect() { return GetInverseDisplayAspect(); }

float Player::GetAimAxisX() {
    // Three gates close the axis: input switched off globally, the player's own lock flag, and the
    // game mode without input. Remote and local players both obey them.
    const bool open = gInputEnabled && (m_flags & kFlagInputLocked) == 0 && gGT.gameMode != kGameModeNoInput;
    if (const PlayerRemoteController* remote = PlayerRemoteController::Of(m_instance)) {
        if (!open) return 0.0f;
        // A remote player's axis comes from replicated data, so it is checked for NaN and held to
        // -1..1 before use. This path returns without touching the device or the local controller.
        const float v = remote->replicatedAim[0];
        return std::isfinite(v) ? std::fmax(-1.0f, std::fmin(v, 1.0f)) : 0.0f;
    }
    float result = 0.0f;
    float mouseX = 0.0f, mouseY = 0.0f;
    // The order of the tests matters: UsesMouseAim confirms that m_targeting is not null before
    // the last test calls through it. If no mouse direction is available, control falls through to
    // the controller's axis.
    if (m_inputSlot >= 0 && open && UsesMouseAim() && (INPUT_GetMouseState().buttons & kMouseAimButtons) != 0 &&
        m_targeting->MouseScreenDirection(mouseX, mouseY, true)) {
        result = qel::FloatClamp(mouseX, -1.0f, 1.0f);
    } else if (m_inputSlot >= 0 && open) {
        const InputController* controller = GetInputController();
        // Axis 2 is the third, so the controller must report more than two.
        if (controller != nullptr && controller->axisCount > 2) {
            const float v = controller->GetAxisValue(2);
            result = std::isfinite(v) ? std::fmax(-1.0f, std::fmin(v, 1.0f)) : 0.0f;
        }
    }
    // The local controller is given the result even when it is 0, so closed input overwrites the
    // previous value instead of leaving it.
    if (PlayerLocalController* local = PlayerLocalController::Of(m_instance))
        local->SetAimAxisX(result);
    return result;
}

bool Player::UsesMouseAim() const { return m_targeting != nullptr && m_targeting->UsesMouse(); }

Instance* Player::GetWeaponListSecondInstance() const {
    if (m_inventory == nullptr || m_inventory->weaponList < 0) return nullptr;
    return m_inventory->GetItemInstance(m_inventory->weaponList, -1, true);
}

void Player::BalanceDualWeaponCounts() {
    if (m_inventory == nullptr || m_inventory->weaponList < 0) return;
    Instance* w1 = m_inventory->GetItemInstance(m_inventory->weaponList, -1, false);
    Instance* w2 = m_inventory->GetItemInstance(m_inventory->weaponList, -1, true);
    // With aimBytes[2] set and no action byte the second weapon is left out, which ends the
    // balancing at the next test.
    if (aimBytes[2] != 0 && m_actionByte == 0) w2 = nullptr;
    if (w1 == nullptr || w2 == nullptr) return;
    const auto* use = reinterpret_cast<const ItemUseData*>(INSTANCE_Query(w1, kItemQueryUseData));
    // Only the first weapon's use data is asked for the companion flag; the second weapon's is not
    // looked at.
    if (use == nullptr || (use->flags & ItemUseData::kFlagCompanion) == 0) return;
    WeaponRecord* r1 = WEAPON_GetRecord(w1);
    WeaponRecord* r2 = WEAPON_GetRecord(w2);
    if (r1 == nullptr || r2 == nullptr) return;
    int32_t f = static_cast<int32_t>(INSTANCE_Query(w1, kQueryWeaponCount));
    int32_t g = static_cast<int32_t>(INSTANCE_Query(w2, kQueryWeaponCount));
    // Widened to 64 bits because the difference or sum of two int32_t values can overflow.
    const int64_t gap = static_cast<int64_t>(f) - g;
    // Counts that differ by at most one are already even. Otherwise the total is split in halves:
    // 7 and 2 make 9, which becomes 5 and 4.
    if (gap > 1 || gap < -1) {
        const int64_t sum = static_cast<int64_t>(f) + g;
        // Integer division rounds toward zero, so negative sums need their own form to round down:
        // -3 gives -2, and the other half is -1.
        const int64_t low = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);   // floor
        const int32_t more = static_cast<int32_t>(sum - low), less = static_cast<int32_t>(low);
        // The weapon that had more keeps the odd one, so the order of the two counts is not
        // reversed.
        if (f > g) {
            f = more;
            g = less;
        } else {
            g = more;
            f = less;
        }
    }
    // Both counters are written even when nothing was moved, which copies the queried counts into
    // the records.
    r1->shotCounter = f;
    r2->shotCounter = g;
}

const void* Player::GetLinkedInstanceObjectData() const {
    const Instance* linked = m_linkedInstance.Get();
    return linked != nullptr ? linked->objectData : nullptr;
}

void PLAYER_Collide(Instance* instance) {
    const InstanceContactRecord* contact = instance != nullptr ? instance->contact : nullptr;
    const Instance* other = contact != nullptr ? contact->other : nullptr;
    // A contact without another instance, or with one that is switched off for pairs, stops here,
    // before the held object is asked anything.
    if (other == nullptr || (other->flags & kInstanceFlagSwitchedOffPair) != 0) return;
    // The query's answer is an instance pointer passed as an integer; 0 means nothing is held. The
    // answer to the second query is not used.
    auto* held = reinterpret_cast<Instance*>(INSTANCE_Query(instance, kQueryHeldObjectOfPlayer));
    if (held != nullptr) INSTANCE_Query(held, kQueryHeldCollisionResponse);
}

int32_t PLAYER_IndexOfOwnerPlayer(const Instance* owner) {
    const Player* player = owner != nullptr ? INSTANCE_GetPlayer(owner) : nullptr;
    return player != nullptr ? PlayerManager::IndexOf(player) : -1;
}

bool Player_SlowMoveCondition(const Player* player) {
    if (player == nullptr) return false;
    // The first byte says whether the override applies, the second is its value. An override of 1,
    // 0 therefore gives false even in water flagged for slow movement.
    if (player->slowMoveOverride[0] != 0) return player->slowMoveOverride[1] != 0;
    const WaterVolumeData* water = player->waterVolume != nullptr ? WATER_GetVolumeData(player->waterVolume) : nullptr;
    return water != nullptr && (water->flags & kWaterFlagSlowMove) != 0;
}

int32_t PLAYER_MirrorLimbCode(int32_t code) {
    // Each code appears once in the table, so mirroring twice gives back the original. The last
    // pair skips a number: 52 and 54 swap, while 53 is unlisted and comes back unchanged.
    static constexpr int32_t kPairs[][2] = {{48, 49}, {50, 51}, {55, 56}, {64, 65},   {66, 67},
                                            {68, 69}, {70, 71}, {110, 111}, {112, 113}, {52, 54}};
    for (const auto& p : kPairs) {
        if (code == p[0]) return p[1];
        if (code == p[1]) return p[0];
    }
    return code;
}

namespace {
constexpr int32_t kTargetingItemInHand = 4;
// An instance answers the item-record query.
bool HasItemRecord(Instance* instance) {
    // The handler is called directly, so an instance without one counts as having no item record.
    return instance != nullptr && instance->queryHandler != nullptr &&
           instance->queryHandler(instance, kItemQueryUseData) != 0;
}
}  // namespace

Instance* Player::GetCurrentItemInstance(bool second) const {
    if (m_targeting == nullptr || m_inventory == nullptr) return nullptr;
    if (!m_targeting->TestFlag(kTargetingItemInHand)) return nullptr;
    const int32_t list = m_inventory->inUseList;
    // The list index is checked against both ends before use, as a negative value or one past the
    // last list names no list.
    if (list < 0 || list >= kInventoryListCount) return nullptr;
    return m_inventory->GetItemInstance(list, -1, second);
}

Instance* Player::GetCurrentWeaponInstance(bool second) const {
    Instance* item = GetCurrentItemInstance(second);
    // The item-record test is made on the first instance even when the second is asked for, so a
    // second instance is returned on the strength of the first. A non-null item already implies
    // that m_inventory is set.
    if (item == nullptr || !HasItemRecord(m_inventory->GetItemInstance(m_inventory->inUseList, -1, false)))
        return nullptr;
    return item;
}

void Player::RefreshHeldItemVisibility() {
    // Only list 1 has its selected entry shown again; with any other list in use this does
    // nothing.
    if (m_inventory == nullptr || m_inventory->inUseList != 1) return;
    Inventory::ShowSelectedEntry(this, m_inventory->lists[1].current);
}

uintptr_t Player::PostToHeldObject(int32_t message, uintptr_t data) {
    // With aimWord set the message goes to the linked instance, if there is one, and then to the
    // player's own. Only the player's answer is returned. Otherwise the held item gets it,
    // provided it has an item record.
    if (m_targeting != nullptr && m_targeting->aimWord != 0) {
        if (Instance* linked = m_linkedInstance.Get()) INSTANCE_PostMessage(linked, message, data);
        return m_instance != nullptr ? INSTANCE_PostMessage(m_instance, message, data) : 0;
    }
    Instance* item = GetCurrentItemInstance(false);
    if (item == nullptr || !HasItemRecord(item)) return 0;
    return INSTANCE_PostMessage(item, message, data);
}

// Both overrides count only above 0, so the initial -1 switches them off and so does 0.
float gTuningFloatDebugOverride = -1.0f;
float gTuningFloatGlobal = -1.0f;

// The first source that applies wins: debug override, the other instance's grapple range, global
// override, object data default. The grapple range is returned whatever its value once its flag is
// set, without the test for being positive.
float ResolveTuningFloatOverride(const Instance* instance, const Instance* other) {
    if (gTuningFloatDebugOverride > 0.0f) return gTuningFloatDebugOverride;
    // The other instance's grapple record gives its own value when its flag
    // byte says so.
    if (other != nullptr) {
        const GrappleInfo* info = INSTANCE_GetGrappleInfo(const_cast<Instance*>(other));
        if (info != nullptr && info->useOwnRange != 0) return info->range;
    }
    if (gTuningFloatGlobal > 0.0f) return gTuningFloatGlobal;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    return data != nullptr ? data->movement.defaultTuningFloat : 0.0f;
}

void Player::BlendToBaseAnimation(float frames) {
    // Written as a negated comparison so that a NaN frame count is refused along with zero and
    // negative ones.
    if (m_instance == nullptr || m_instance->anim == nullptr || !(frames > 0.0f)) return;
    // The blend is passed as a rate per frame: 20 frames give 0.05.
    if (AnimProcessor* processor = m_instance->anim->GetProcessor(0)) processor->PlayBaseAnimation(0.0f, 1.0f / frames);
}

const PlayerObjectData* PLAYER_StateData(const Player* player) {
    if (player == nullptr) return nullptr;
    // The instance's own object data comes first; agent 0's copy of the pointer is the fallback
    // when the instance has none.
    if (const PlayerObjectData* data = PLAYER_GetObjectData(player->m_instance)) return data;
    const Agent* agent = player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0) : nullptr;
    return agent != nullptr ? agent->objectData : nullptr;
}

qel::Matrix4 SC_InstanceRootFrame(const Instance* instance) {
    // The instance must not be null. Bone 0 is the root when there are matrices; otherwise an
    // equivalent frame is built from the rotation, with the position in row 3. The result is a
    // copy, so changing it does not move the instance.
    if (instance->boneMatrices != nullptr) return instance->boneMatrices[0];
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    m.m[3][0] = instance->position.x;
    m.m[3][1] = instance->position.y;
    m.m[3][2] = instance->position.z;
    return m;
}

void Player_ClearJumpState(Player* player) {
    if (player == nullptr) return;
    // The counters and m_jumpCounter16 are cleared; the jump target is left alone, unlike in
    // ResetMovementState.
    for (int32_t& w : player->m_jumpCounters) w = 0;
    player->m_jumpCounter16 = 0;
}

int32_t Player_GetLaunchValue(const Player* player) {
    // With no jump target item this gives the first landing value, since GetLandingValue accepts a
    // null item.
    return player != nullptr ? player->GetLandingValue(player->m_jumpTarget.item) : 0;
}

AnimProcessor* Player_BodyProcessor(const Player* player) {
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    return instance != nullptr && instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
}

qel::Vector3 PLAYER_Forward(const Instance* instance) {
    // Without an instance the answer is still a unit direction, along negative y, so callers need
    // not handle a zero vector.
    qel::Vector3 f(0.0f, -1.0f, 0.0f, 0.0f);
    if (instance != nullptr) qel::Vector3FromHeading(f, instance->rotation.z);
    f.w = 0.0f;
    return f;
}

qel::Vector3 PLAYER_ModelAxis(const Instance* instance, int32_t row) {
    // Rows 0 to 2 are axes; row 3 holds the translation and is refused.
    if (instance == nullptr || row < 0 || row > 2) return qel::Vector3();
    if (instance->boneMatrices != nullptr) {
        const qel::Matrix4& m = instance->boneMatrices[0];
        return qel::Vector3(m.m[row][0], m.m[row][1], m.m[row][2]);
    }
    // Without bones: the axes of its rotation about z.
    const float h = instance->rotation.z;
    // A heading of a quarter turn gives (0, 1, 0) for row 0 and (-1, 0, 0) for row 1. Tilt about
    // the other axes is ignored here, so row 2 is plain z.
    if (row == 0) return qel::Vector3(std::cos(h), std::sin(h), 0.0f);
    if (row == 1) return qel::Vector3(-std::sin(h), std::cos(h), 0.0f);
    return qel::Vector3(0.0f, 0.0f, 1.0f);
}

void Player_ReleaseMarkup(Player* player) {
    if (player == nullptr) return;
    MarkupItem* item = player->m_support;
    if (item == nullptr) {
        // Releasing with no support forgets the previous one as well, so a second release in a row
        // clears what the first recorded.
        player->previousSupport = nullptr;
        return;
    }
    // The detach call runs while m_support still names the item. The support is then kept as the
    // previous one, with its position, before the current and pending ones are cleared.
    PLAYER_MarkupDetached(item, player->m_instance);
    player->previousSupportPosition = player->supportPosition;
    player->previousSupport = item;
    player->m_support = nullptr;
    player->pendingSupport = nullptr;
}

int32_t Player::GetLandingValue(const MarkupItem* item) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    if (data == nullptr) return 0;
    if (item != nullptr) {
        const int32_t type = MarkupItem::GetMarkupType(item);
        // Markup types 1 and 22 use the second landing value; other types and a null item use the
        // first.
        if (type == 1 || type == 22) return data->landingValues[1];
    }
    return data->landingValues[0];
}
