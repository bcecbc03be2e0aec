/*
 * Steers a player's hands and feet towards points in the world. Player::SetupLimbLocks builds one
 * lock controller per definition in the object data and gives it a filter and, where the target
 * mode has one, a target rule. HandleLimbCommand passes codes to those controllers and updates
 * them, while the PLAYER_LimbTarget functions work out world positions from the player's support,
 * bones and surface probes. ReleaseLimbLocks removes the bone controllers and then calls
 * FreeLimbLocks, which resets the members so that setup can run again. Two file-wide switches
 * change the probe and ladder rules for all players at once.
 */
#include "game/player/player_limb_locks.h"

#include <cmath>
#include <new>

#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "anim/limb_lock_controller.h"
#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_accessors.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/model/animated_model.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "physics/multibody_system.h"

// The first number is an entry of the object data's bone table, not a skeleton bone: TableBone
// resolves it. The second is the controller kind. SetupLimbLocks and ReleaseLimbLocks both walk
// this table, so a pair added here is registered and removed without further code.
const PlayerBoneControllerPair kPlayerBoneControllers[kPlayerBoneControllerPairs] = {
    {0, 38}, {0, 100}, {0, 32}, {0, 34}, {0, 8}, {0, 14},   // the first bone
    {1, 38}, {1, 14}, {1, 10},                             // the second
    {5, 14}, {5, 8},                                       // the sixth
    {4, 14},                                               // the fifth
    {3, 14}, {3, 8},                                       // the fourth
    {2, 14}, {2, 8},                                       // the third
    {6, 8}, {6, 76},                                       // the seventh
    {7, 8}, {7, 76},                                       // the eighth
    {8, 10},                                               // the ninth
};

namespace {

constexpr uint8_t kKindCallback = 128;
// The lock kind PLAYER_LimbLockAllowed can refuse; other kinds pass its test.
constexpr int32_t kLockKindGated = 1;
// In units of rungs, as supportPosition is: the whole part names the rung and the fraction the way
// to the next one.
constexpr float kRungOffset = 0.1f;
// World distance from a rung's first end to the point a hand takes.
constexpr float kRungHandDistance = 20.0f;
constexpr uint32_t kFirstProcessorRungUp = 0x20;
// The foot controller the ground's rise fades: kind 38 on the bone table's
// first bone; a rise of this much between ground heights drops the
// animation's flag byte instead.
constexpr uint8_t kFootLockKind = 38;
constexpr float kFootLockFade = 300.0f;
constexpr float kFootLockGroundStep = 180.0f;

bool s_extendedProbe = true;
bool s_handsOnRungs = false;

qel::Vector3 Zero() { return qel::Vector3(0.0f, 0.0f, 0.0f); }

// Null when the instance, its animation component or the processor is absent, so callers need one
// test for the three cases.
AnimProcessor* FirstProcessor(Instance* instance) {
    return instance != nullptr && instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
}

// The table's bone for entry `entry`, or -1 (with a line) when the table
// names a bone the skeleton does not have.
int32_t TableBone(const Instance* instance, const PlayerObjectData* data, int32_t entry) {
    // A negative table value is below the bone count and comes back unchanged. Callers therefore
    // treat a result below 0 as "no bone", whether it came from the table or from the check below.
    const int32_t bone = data->limbs.bones[entry];
    if (bone < INSTANCE_GetBoneCount(instance)) return bone;
    QEL_DPRINTF(g_dcStateControl, "player data: bone table entry %d names bone %d past the skeleton's %d: skipped\n",
                entry, bone, INSTANCE_GetBoneCount(instance));
    return -1;
}

// Added when missing, then parked at once.
void RegisterParked(AnimProcessor* processor, int32_t bone, uint8_t kind) {
    if (processor == nullptr || bone < 0) return;
    const auto b = static_cast<uint8_t>(bone);
    // Both lists are searched because a parked controller may sit in the inactive one; looking at
    // the active list alone would add a second controller for the same bone and kind. One that
    // already exists is still parked below, so repeating the call does no harm.
    if (FindBoneController(b, kind, processor->activeControllers) == nullptr &&
        FindBoneController(b, kind, processor->inactiveControllers) == nullptr &&
        processor->AddBoneController(b, kind) == nullptr)
        return;
    processor->ReleaseBoneControllerNow(b, kind);
}

void Remove(AnimProcessor* processor, int32_t bone, uint8_t kind) {
    if (processor != nullptr && bone >= 0) processor->RemoveBoneController(static_cast<uint8_t>(bone), kind);
}

// The argument is the controller itself: SetupLimbLocks hands it to SetTargetCallback along with
// the rule. It must be passed as exactly this type, since the cast from void* checks nothing.
qel::GenericLimbLockController* Of(void* argument) { return static_cast<qel::GenericLimbLockController*>(argument); }

// A non-null result also proves that the controller and its owner exist. The target rules rely on
// this and test the player before they call LimbPosition, which reads the controller without a
// check.
Player* PlayerOf(const qel::GenericLimbLockController* c) {
    return c != nullptr && c->GetOwner() != nullptr ? INSTANCE_GetPlayer(c->GetOwner()) : nullptr;
}

// The cast back from the inner lock to the whole definition holds while `lock` is the first member
// of PlayerLimbLockDefinition and the controller was built on an entry of the player's table.
const PlayerLimbLockDefinition* DefinitionOf(const qel::GenericLimbLockController* c) {
    // Every controller the player makes holds one of its 76-byte definitions.
    return reinterpret_cast<const PlayerLimbLockDefinition*>(c->GetDefinition());
}

// The translation of the instance's bone matrix of the controller's limb.
bool LimbPosition(const qel::GenericLimbLockController* c, qel::Vector3& out) {
    // On failure `out` is left as it was, so callers must test the result before reading it.
    const Instance* instance = c->GetOwner();
    const int32_t bone = c->GetEffectorBone();
    if (instance == nullptr || instance->boneMatrices == nullptr || bone < 0 || bone >= INSTANCE_GetBoneCount(instance))
        return false;
    const qel::Matrix4& m = instance->boneMatrices[bone];
    out = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    return true;
}

int32_t LimbCode(const qel::GenericLimbLockController* c) {
    const LimbLockDefinition* d = c->GetDefinition();
    return d != nullptr ? d->lockId : 0;
}

// Left squared because comparing distances needs no root; PLAYER_LimbTargetStride takes the root
// itself where it needs the real length.
float DistanceSquared(const qel::Vector3& a, const qel::Vector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// In the player's own axes: callers turn it with ToWorldAxes before adding it to a world point.
qel::Vector3 LocalOffset(const qel::GenericLimbLockController* c) {
    const float* o = c->GetOffsets();
    return qel::Vector3(o[0], o[1], o[2]);
}

// A mode without a case gives null, and SetupLimbLocks then installs no target callback for that
// lock.
qel::GenericLimbLockController::TargetCallback TargetRule(int32_t mode) {
    switch (mode) {
        case 1: return &PLAYER_LimbTargetProbe;
        case 5: return &PLAYER_LimbTargetMarkupEnd;
        case 6: return &PLAYER_LimbTargetMarkupClosest;
        case 7: return &PLAYER_LimbTargetLadderRung;
        case 8: return &PLAYER_LimbTargetBalanceBeam;
        case 9: return &PLAYER_LimbTargetRope;
        case 10: return &PLAYER_LimbTargetGround;
        case 11: return &PLAYER_LimbTargetStride;
        default: return nullptr;
    }
}

}  // namespace

void PLAYER_TraceLimbLocks(const Player* player) {
    if (player == nullptr || !qel::TraceEnabled("limb")) return;
    // One line a player and main-loop pass.
    static uint32_t s_tracedPass[PlayerManager::kMaxPlayers] = {};
    const int32_t index = PlayerManager::IndexOf(player);
    // The pass number is kept per player index, so several calls in one main-loop pass print one
    // line for this player without silencing the others.
    if (index < 0 || index >= PlayerManager::kMaxPlayers || s_tracedPass[index] == gMainLoopPass) return;
    s_tracedPass[index] = gMainLoopPass;
    int32_t active = 0;
    for (int32_t i = 0; player->m_limbLocks != nullptr && i < player->m_limbLockCount; ++i)
        if (player->m_limbLocks[i] != nullptr && player->m_limbLocks[i]->IsActive()) ++active;
    qel::TracePrint("limb", "pass %u player %d locks %d active %d", gMainLoopPass, index, player->m_limbLockCount,
                    active);
}

// Both switches are file-wide: they affect the locks of all players from the next target
// computation on.
void PLAYER_SetLimbExtendedProbe(bool on) { s_extendedProbe = on; }
void PLAYER_SetLimbHandsOnRungs(bool on) { s_handsOnRungs = on; }

// Needs the instance and its object data; without either nothing is built. Existing controllers,
// lock array and limb data record are kept on a second call, since each is tested for before it is
// made.
void Player::SetupLimbLocks() {
    Instance* instance = m_instance;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    if (instance == nullptr || data == nullptr) return;
    AnimProcessor* processor = FirstProcessor(instance);
    // 1: the bone controllers, parked until the states want them.
    for (const PlayerBoneControllerPair& pair : kPlayerBoneControllers)
        RegisterParked(processor, TableBone(instance, data, pair.bone), pair.kind);
    // 2: one controller per lock definition.
    const PlayerLimbLockDefinition* definitions = data->limbs.lockDefinitions.Get();
    const int32_t count = definitions != nullptr ? data->limbs.lockDefinitionCount : 0;
    if (count > 0 && m_limbLocks == nullptr) {
        // The array is raw memory from the default allocator. The loop below writes all `count`
        // entries, so no entry stays uninitialised.
        m_limbLocks = static_cast<qel::GenericLimbLockController**>(
            qel::GetDefaultAllocator()->Alloc(sizeof(qel::GenericLimbLockController*) * count, qel::kMemTagMisc));
        if (m_limbLocks != nullptr) {
            m_limbLockCount = count;
            m_limbLockDefinitions = definitions;
            for (int32_t i = 0; i < count; ++i) {
                const PlayerLimbLockDefinition& d = definitions[i];
                auto* c = new (std::nothrow) qel::GenericLimbLockController(instance, &d.lock);
                m_limbLocks[i] = c;
                // A failed allocation leaves a null entry but still counts in m_limbLockCount,
                // which is why the loops over m_limbLocks test each pointer.
                if (c == nullptr) continue;
                // The foot codes decide before the hand kinds.
                if (d.lock.lockId == kLimbCodeFootFirst) m_limbLockSlots[0] = c;
                else if (d.lock.lockId == kLimbCodeFootSecond) m_limbLockSlots[1] = c;
                else if (d.lock.lockKind == kLimbKindHandFirst) m_limbLockSlots[2] = c;
                else if (d.lock.lockKind == kLimbKindHandSecond) m_limbLockSlots[3] = c;
                // Mode 11, the stride rule, gets no filter, so the grapple and riding test does
                // not hold it back even when its lock kind is the gated one.
                c->SetFilterCallback(d.targetMode == 11 ? nullptr : &PLAYER_LimbLockAllowed);
                if (const auto rule = TargetRule(d.targetMode)) c->SetTargetCallback(rule, c);
            }
        }
    }
    // 3: the further callback controllers.
    for (int32_t e = 0; e < kPlayerLimbCallbackBones; ++e)
        RegisterParked(processor, TableBone(instance, data, kPlayerLimbControllerBones + e), kKindCallback);
    // 4: the limb data record between the second and the first bone.
    if (m_limbLockData == nullptr) {
        auto* record = new (std::nothrow) PlayerLimbData;
        if (record != nullptr) {
            record->instance = instance;
            // Entry 1 goes first and entry 0 second. Either may be -1 when the table names a
            // missing bone; RegisterParked skips such a bone.
            record->bones[0] = TableBone(instance, data, 1);
            record->bones[1] = TableBone(instance, data, 0);
            RegisterParked(processor, record->bones[0], kKindCallback);
            record->InitState(0);
            m_limbLockData = record;
        }
    }
    // 5
    if (instance->animatedModelCount > 0) SelectAnimatedModels(0, 1);
}

void Player::FreeLimbLocks() {
    // The slots only point at controllers the array owns, so they are cleared here and the objects
    // are deleted once, through the array.
    for (auto*& slot : m_limbLockSlots) slot = nullptr;
    for (int32_t i = 0; m_limbLocks != nullptr && i < m_limbLockCount; ++i) delete m_limbLocks[i];
    // The controllers were made with new and the array with the allocator, so they are given back
    // by different means. The array goes last because the loop above still reads it.
    if (m_limbLocks != nullptr) qel::GetDefaultAllocator()->Free(m_limbLocks);
    m_limbLocks = nullptr;
    m_limbLockCount = 0;
    m_limbLockDefinitions = nullptr;
    // With the pointers null and the counts zero, the other methods see a player without locks,
    // and SetupLimbLocks may build a new set.
    m_limbLockFlags = 0;
    delete static_cast<PlayerLimbData*>(m_limbLockData);
    m_limbLockData = nullptr;
}

// The bone controllers can be removed only while the object data and processor are reachable. The
// player's own locks are freed even when they are not, or when there is no instance.
void Player::ReleaseLimbLocks() {
    Instance* instance = m_instance;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    AnimProcessor* processor = FirstProcessor(instance);
    if (data != nullptr && processor != nullptr) {
        for (const PlayerBoneControllerPair& pair : kPlayerBoneControllers)
            Remove(processor, TableBone(instance, data, pair.bone), pair.kind);
        for (int32_t e = 0; e < kPlayerReleasedCallbackBones; ++e)
            Remove(processor, TableBone(instance, data, kPlayerLimbControllerBones + e), kKindCallback);
    }
    FreeLimbLocks();
    if (instance == nullptr) return;
    for (int32_t i = 0; instance->animatedModels != nullptr && i < instance->animatedModelCount; ++i)
        AnimatedModel_Release(&instance->animatedModels[i], 0);
    instance->flags2 &= ~kInstanceFlag2ModelSet;
}

// A code belongs to a lock when it equals its lock id, its release id or the id of one of its
// trigger rows. With activeOnly, inactive locks are passed over.
bool Player::HasLimbLockFor(int32_t code, bool activeOnly) const {
    for (int32_t i = 0; m_limbLocks != nullptr && i < m_limbLockCount; ++i) {
        const qel::GenericLimbLockController* c = m_limbLocks[i];
        if (c == nullptr || (activeOnly && !c->IsActive())) continue;
        const LimbLockDefinition* d = c->GetDefinition();
        if (d == nullptr) continue;
        if (d->lockId == code || d->releaseId == code) return true;
        const LimbLockTrigger* rows = d->triggers.Get();
        for (uint16_t k = 0; rows != nullptr && k < d->triggerCount; ++k)
            if (rows[k].id == code) return true;
    }
    return false;
}

void Player::HandleLimbCommand(AnimProcessor* processor, int32_t code, int32_t value) {
    if (processor != nullptr) {
        const uint32_t f = processor->flags;
        // Bit 0x10 normally decides the mirroring; bit 0x100 hands the decision to 0x20 when the
        // two differ. Flags 0x10 mirror and 0x110 do not, while 0x20 does not and 0x120 does. With
        // both bits set the code is mirrored either way.
        const bool m = (f & 0x10) != 0, n = (f & 0x20) != 0;
        const bool mirrored = (m != n && (f & 0x100) != 0) ? n : m;
        if (mirrored) code = PLAYER_MirrorLimbCode(code);
    }
    // The test comes after mirroring, so it sees the code the controllers will receive. One active
    // match is enough: the loop below then sends the command to inactive locks as well.
    if (!HasLimbLockFor(code, true)) return;
    for (int32_t i = 0; m_limbLocks != nullptr && i < m_limbLockCount; ++i) {
        qel::GenericLimbLockController* c = m_limbLocks[i];
        if (c == nullptr) continue;
        c->HandleTrigger(static_cast<uint16_t>(code), static_cast<uint8_t>(value));
        c->Update();
    }
}

// Fades the foot controller on small rises, level ground and drops. From 180 units up it leaves
// the controller alone and clears the flag byte: ground heights 100 and then 300 give a rise of
// 200, so the byte is cleared.
void Player::FadeFootLockController() {
    Instance* instance = m_instance;
    if (instance == nullptr) return;
    const float rise = instance->ground.later - instance->ground.earlier;
    if (!(rise < kFootLockGroundStep)) {
        animFlagByte = 0;
        return;
    }
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    AnimProcessor* processor = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    if (data == nullptr || processor == nullptr) return;
    const int32_t bone = TableBone(instance, data, 0);
    if (bone < 0) return;
    const auto b = static_cast<uint8_t>(bone);
    // A parked controller is left untouched; there is nothing to fade.
    if (processor->IsBoneControllerActive(b, kFootLockKind)) processor->FadeOutBoneController(b, kFootLockKind, kFootLockFade);
}

// A gated lock is allowed when the player has a grapple, a non-zero m_limbLockState or something
// ridden. A missing player or definition counts as allowed.
bool PLAYER_LimbLockAllowed(Instance* instance, qel::GenericLimbLockController* controller) {
    const Player* player = INSTANCE_GetPlayer(instance);
    const LimbLockDefinition* d = controller != nullptr ? controller->GetDefinition() : nullptr;
    if (player == nullptr || d == nullptr || d->lockKind != kLockKindGated) return true;
    return !(player->m_grapple == nullptr && player->m_limbLockState == 0 && player->ridden.Get() == nullptr);
}

qel::Vector3 PLAYER_LimbTargetProbe(void* argument) {
    qel::GenericLimbLockController* c = Of(argument);
    const Player* player = PlayerOf(c);
    const PlayerLimbLockDefinition* d = DefinitionOf(c);
    if (player == nullptr || d == nullptr) return Zero();
    float low = d->lock.probeStart, high = d->lock.probeEnd;
    if (s_extendedProbe) {
        // The extension is added to both ends, so the range moves along the up axis without
        // growing: -10 to 20 with an extension of 5 becomes -5 to 25.
        low += player->m_limbProbeExtension;
        high += player->m_limbProbeExtension;
    }
    qel::Vector3 hit;
    if (!c->ProbeSurface(hit, low, high, player->ToWorldAxes(qel::Vector3(0.0f, 0.0f, 1.0f)))) hit = Zero();
    c->SetLockTarget(hit, c->GetSurfaceNormal());
    return hit;
}

qel::Vector3 PLAYER_LimbTargetMarkupEnd(void* argument) {
    qel::GenericLimbLockController* c = Of(argument);
    const Player* player = PlayerOf(c);
    qel::Vector3 limb;
    if (player == nullptr || player->m_support == nullptr || !LimbPosition(c, limb)) return Zero();
    // The previous support is searched too, so the nearest point can lie on the item the player
    // has just left. The current one comes first and wins ties, because a later point must be
    // strictly closer.
    const MarkupItem* items[2] = {player->m_support, player->previousSupport};
    bool found = false;
    float best = 0.0f;
    qel::Vector3 nearest;
    const MarkupItem* owner = nullptr;
    for (const MarkupItem* item : items) {
        for (int32_t i = 0; item != nullptr && i < 2; ++i) {
            qel::Vector3 p;
            if (!MarkupItem::GetPolylinePoint(p, item, i)) continue;
            const float d = DistanceSquared(p, limb);
            if (found && !(d < best)) continue;
            found = true;
            best = d;
            nearest = p;
            owner = item;
        }
    }
    if (!found) return Zero();
    // The stored offset turns with the item's normal and the instance.
    qel::Vector3 normal;
    MarkupItem::GetNormal(normal, owner, 0);
    // A normal of (0, -1, 0) gives yaw 0 and leaves the offset unturned; (1, 0, 0) gives a quarter
    // turn.
    const float yaw = std::atan2(normal.x, -normal.y);
    qel::Matrix4 turn;
    qel::Matrix4BuildRotationZYX(turn, qel::Vector3(0.0f, 0.0f, yaw));
    qel::Vector3 offset;
    qel::Matrix4TransformVector(offset, turn, player->ToWorldAxes(LocalOffset(c)));
    return qel::Vector3(nearest.x + offset.x, nearest.y + offset.y, nearest.z + offset.z);
}

qel::Vector3 PLAYER_LimbTargetMarkupClosest(void* argument) {
    qel::GenericLimbLockController* c = Of(argument);
    const Player* player = PlayerOf(c);
    qel::Vector3 limb, a, b;
    if (player == nullptr || player->m_support == nullptr || !LimbPosition(c, limb) ||
        !MarkupItem::GetSegment(player->m_support, 0, a, b))
        return Zero();
    const float ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
    // This is the squared length, which is the divisor the projection needs. From (0,0,0) to
    // (10,0,0) with the limb at (4,3,0), t is 40 / 100 = 0.4 and the point is (4,0,0).
    const float length = ex * ex + ey * ey + ez * ez;
    float t = length > 0.0f ? ((limb.x - a.x) * ex + (limb.y - a.y) * ey + (limb.z - a.z) * ez) / length : 0.0f;
    // Clamping keeps the point on the segment when the limb is beyond an end. A segment of zero
    // length has t = 0 and yields its first point.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    qel::Vector3 offset = player->ToWorldAxes(LocalOffset(c));
    return qel::Vector3(a.x + ex * t + offset.x, a.y + ey * t + offset.y, a.z + ez * t + offset.z);
}

qel::Vector3 PLAYER_LimbTargetLadderRung(void* argument) {
    qel::GenericLimbLockController* c = Of(argument);
    const Player* player = PlayerOf(c);
    const MarkupItem* support = player != nullptr ? player->m_support : nullptr;
    if (support == nullptr || (support->flags & kMarkupFlagLadder) == 0 || support->segmentCount <= 0) return Zero();
    const int32_t code = LimbCode(c);
    qel::Vector3 a, b;
    // With the switch off, both hands share the rung under the player's position: the second hand
    // takes its far end and other codes its near end.
    if (!s_handsOnRungs) {
        if (!MarkupItem::GetSegment(support, static_cast<int32_t>(std::floor(player->supportPosition)), a, b))
            return Zero();
        return code == kLimbCodeHandSecond ? b : a;
    }
    const AnimProcessor* p0 = FirstProcessor(c->GetOwner());
    const bool up = p0 != nullptr && (p0->flags & kFirstProcessorRungUp) != 0;
    // The small shift makes the rung change slightly early in the direction of movement. At 3.95
    // going up, 4.05 selects rung 4; at 4.05 going down, 3.95 selects rung 3.
    const float position = player->supportPosition + (up ? kRungOffset : -kRungOffset);
    const int32_t rungs = support->segmentCount;
    int32_t rung = static_cast<int32_t>(std::floor(position));
    // The double remainder keeps negative rungs in range on a closed ladder: with 8 rungs, -1
    // becomes 7. An open ladder stops at its first or last rung.
    if ((support->flags & kMarkupFlagClosed) != 0) rung = ((rung % rungs) + rungs) % rungs;
    else rung = rung < 0 ? 0 : (rung >= rungs ? rungs - 1 : rung);
    const MarkupItem* on = support;
    if (code == kLimbCodeHandFirst) {
        // Below rung 1 the first hand still holds the last rung of the previous support, if that
        // one has rungs. Otherwise it takes the rung below the player's and stops at rung 0.
        if (position < 1.0f && player->previousSupport != nullptr && player->previousSupport->segmentCount > 0) {
            on = player->previousSupport;
            rung = on->segmentCount - 1;
        } else {
            rung = rung > 0 ? rung - 1 : 0;
        }
    } else if (code == kLimbCodeHandSecond) {
        rung = rung + 1 < rungs ? rung + 1 : 0;
    }
    if (!MarkupItem::GetSegment(on, rung, a, b)) return Zero();
    const float ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
    const float length = std::sqrt(ex * ex + ey * ey + ez * ez);
    // A rung without length has no direction to follow, and this test also avoids the division by
    // zero below.
    if (!(length > 0.0f)) return a;
    const float s = kRungHandDistance / length;
    return qel::Vector3(a.x + ex * s, a.y + ey * s, a.z + ez * s);
}

// The balance beam's own target belongs to the beam code, which is not
// there yet: no target.
qel::Vector3 PLAYER_LimbTargetBalanceBeam(void*) { return Zero(); }

qel::Vector3 PLAYER_LimbTargetRope(void* argument) {
    qel::GenericLimbLockController* c = Of(argument);
    const Player* player = PlayerOf(c);
    if (player == nullptr || player->m_grapple == nullptr) return Zero();
    // The rope's user body and the grapple object's markers are reached
    // through the rope code, which does not give them yet: no target.
    return Zero();
}

// Casts a ray along the player's up axis, from above the limb to the same distance below it. On a
// static face or a box ray.end is taken as the contact point; otherwise the limb's own position is
// returned, so the lock does not pull it away.
qel::Vector3 PLAYER_LimbTargetGround(void* argument) {
    qel::GenericLimbLockController* c = Of(argument);
    const Player* player = PlayerOf(c);
    qel::Vector3 limb;
    if (player == nullptr || !LimbPosition(c, limb)) return Zero();
    const qel::Vector3 up = player->ToWorldAxes(qel::Vector3(0.0f, 0.0f, 1.0f));
    CollisionRayRecord ray;
    ray.start = qel::Vector3(limb.x + up.x * kLimbGroundReach, limb.y + up.y * kLimbGroundReach,
                             limb.z + up.z * kLimbGroundReach);
    ray.end = qel::Vector3(limb.x - up.x * kLimbGroundReach, limb.y - up.y * kLimbGroundReach,
                           limb.z - up.z * kLimbGroundReach);
    if (CollisionRayQuery(qel::kLimbLockProbeFlags, ray, c->GetOwner()) &&
        (ray.hitKind == CollisionRayRecord::kHitStaticFace || ray.hitKind == CollisionRayRecord::kHitBox))
        return qel::Vector3(ray.end.x, ray.end.y, ray.end.z);
    return limb;
}

// Probes along the line from bone 7 through the limb for the next foothold. When no usable surface
// turns up, it returns the current lock position and leaves the stored target unchanged.
qel::Vector3 PLAYER_LimbTargetStride(void* argument) {
    qel::GenericLimbLockController* c = Of(argument);
    const Player* player = PlayerOf(c);
    const Instance* instance = c != nullptr ? c->GetOwner() : nullptr;
    qel::Vector3 limb;
    // The order matters: the player test proves the controller and its owner, so the later tests
    // may read `instance`. Eight bones are needed because bone 7 is read below.
    if (player == nullptr || !LimbPosition(c, limb) || instance->boneMatrices == nullptr ||
        INSTANCE_GetBoneCount(instance) < 8)
        return c != nullptr ? c->GetLockPosition() : Zero();
    const float mx = instance->position.x - instance->prevPosition.x, my = instance->position.y - instance->prevPosition.y,
                mz = instance->position.z - instance->prevPosition.z;
    // The old foothold limits the new one only while the lock is engaged and the instance moved
    // less than the reach since its previous position. After a larger move, such as a teleport,
    // the hit is taken as it is.
    const bool keepAnchor = c->IsEngaged() && mx * mx + my * my + mz * mz < kLimbStrideReach * kLimbStrideReach;
    const qel::Vector3 anchor = c->GetLockPosition();
    const qel::Matrix4& hip = instance->boneMatrices[7];
    qel::Vector3 direction(limb.x - hip.m[3][0], limb.y - hip.m[3][1], limb.z - hip.m[3][2]);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > 0.0f)) return anchor;
    direction = qel::Vector3(direction.x / length, direction.y / length, direction.z / length);
    float start = 0.0f, end = 0.0f;
    c->GetProbeRange(start, end);
    qel::Vector3 hit;
    if (!c->ProbeSurface(hit, start, end, direction)) return anchor;
    qel::Vector3 second;
    if (c->ProbeSurface(second, start, end, direction)) hit = second;
    // The distance from limb to hit along the probe direction. A hit level with the limb or behind
    // it would pull the limb back towards bone 7, so the anchor is kept.
    const float ahead = (hit.x - limb.x) * direction.x + (hit.y - limb.y) * direction.y + (hit.z - limb.z) * direction.z;
    if (!(ahead > 0.0f)) return anchor;
    if (keepAnchor) {
        const float d = std::sqrt(DistanceSquared(hit, anchor));
        if (d > kLimbStrideReach) {
            // Shortens the step to the reach while keeping its direction: a hit at twice the reach
            // gives s = 0.5 and lands halfway between the anchor and the hit.
            const float s = kLimbStrideReach / d;
            hit = qel::Vector3(anchor.x + (hit.x - anchor.x) * s, anchor.y + (hit.y - anchor.y) * s,
                               anchor.z + (hit.z - anchor.z) * s);
        }
    }
    c->SetLockTarget(hit, c->GetSurfaceNormal());
    return hit;
}
