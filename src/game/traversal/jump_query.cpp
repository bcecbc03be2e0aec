/*
 * The inputs of a jump search are prepared here, and an arc can be swept against the world's
 * collision. The launch vector and the support velocity are worked out from the player and the
 * descriptor, and JUMP_BuildQuery takes such vectors as arguments, so they must be ready before it
 * runs. It then places the start point, copies the descriptor's limits and lists the markup to
 * exclude. Quad frames come through one replaceable function pointer shared by all callers.
 */
#include "game/traversal/jump_query.h"

#include <cmath>

#include "core/tracker/game_tracker.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;

namespace {

constexpr float kDegreesToRadians = 0.0174533f;
constexpr float kTwoPi = 6.28318530718f;

// The markup geometry's quad frame, in the solver's vectors.
void MarkupGeometryQuadFrame(const MarkupItem* item, JumpQuadFrame& out, float margin) {
    MarkupQuadFrame frame;
    MARKUP_GetQuadFrame(item, frame, margin);
    out.origin = Vector3(frame.origin);
    out.edgeU = Vector3(frame.edgeU);
    out.edgeW = Vector3(frame.edgeW);
    out.normal = Vector3(frame.normal);
}

// Never null: the setter puts the default back when given null, so callers use it without a check.
JumpQuadFrameSource s_quadFrameSource = &MarkupGeometryQuadFrame;

// Row `row` of the instance's root bone matrix (its world axes); the world
// axes without one.
Vector3 InstanceAxis(const Instance* instance, int32_t row) {
    // The fallback lets callers offset along an axis without checking for bone matrices
    // themselves.
    if (instance == nullptr || instance->boneMatrices == nullptr)
        return Vector3(row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f);
    const float* m = instance->boneMatrices[0].m[row];
    return Vector3(m[0], m[1], m[2]);
}

Vector3 Normalised(Vector3 v) {
    qel::Vector3SafeNormalize(v);
    return v;
}

// Row 3 of a bone matrix holds its translation.
Vector3 BoneTranslation(const qel::Matrix4* bones, int32_t bone) {
    const float* t = bones[bone].m[3];
    return Vector3(t[0], t[1], t[2]);
}

bool HasBone(const Instance* instance, int32_t bone) {
    return instance != nullptr && instance->boneMatrices != nullptr && bone >= 0 &&
           bone < INSTANCE_GetBoneCount(instance);
}

// Bone 1's motion over the last frame turned into the root's frame, y
// negated; false when it is too slow to count (or there is no frame time).
bool BoneOneLaunch(const Instance* instance, Vector3& out) {
    if (!HasBone(instance, 1) || instance->prevBoneMatrices == nullptr) return false;
    const float frameTime = gGT.frameTime;
    // Written as a negated comparison so that a NaN is refused along with zero and negative times,
    // before the division below.
    if (!(frameTime > 0.0f)) return false;
    const Vector3 v = (BoneTranslation(instance->boneMatrices, 1) - BoneTranslation(instance->prevBoneMatrices, 1)) *
                      (1.0f / frameTime);
    // Compares squared lengths, which saves a square root. On false, out is left alone, so the
    // launch the caller already had stands.
    if (!(qel::Vector3LengthSquared(v) > kJumpBoneLaunchSpeed2)) return false;
    // The inverse of the root's rotation: the dot product with each row.
    const Vector3 local(qel::Vector3Dot(v, InstanceAxis(instance, 0)), qel::Vector3Dot(v, InstanceAxis(instance, 1)),
                        qel::Vector3Dot(v, InstanceAxis(instance, 2)));
    // Launch vectors in this form carry y with the opposite sign; JUMP_BuildQuery flips it back
    // when it fills the query.
    out = Vector3(local.x, -local.y, local.z);
    return true;
}

void AddExclusion(JumpQuery& query, MarkupItem* item, int32_t segment) { query.exclusions.Append({item, segment}); }

}  // namespace

const JumpDescriptor* JUMP_FindDescriptor(const PlayerObjectData* data, int32_t descriptorId) {
    if (data == nullptr || data->jump.descriptors.IsNull()) return nullptr;
    const JumpDescriptorEntry* entries = data->jump.descriptors.Get();
    // The first entry with the id wins if there are duplicates.
    for (uint32_t i = 0; i < data->jump.descriptorCount; ++i)
        if (entries[i].id == descriptorId) return entries[i].descriptor.Get();
    return nullptr;
}

const JumpHelperTable* PLAYER_GetLinkedHelperTable(const Player*) { return nullptr; }

// Returns the first entry whose id list holds the descriptor's id. The pointer leads into the
// table, so it is good only as long as the table's data is.
const JumpHelperOffset* JUMP_FindHelperOffset(const JumpHelperTable* table, int32_t descriptorId) {
    if (table == nullptr || table->entries.IsNull()) return nullptr;
    const JumpHelperOffset* entries = table->entries.Get();
    for (uint32_t i = 0; i < table->count; ++i) {
        if (entries[i].ids.IsNull()) continue;
        const int32_t* ids = entries[i].ids.Get();
        for (uint32_t k = 0; k < entries[i].idCount; ++k)
            if (ids[k] == descriptorId) return &entries[i];
    }
    return nullptr;
}

const JumpHelperOffset* JUMP_FindHelperOffset(const Player* player, int32_t descriptorId) {
    return JUMP_FindHelperOffset(PLAYER_GetLinkedHelperTable(player), descriptorId);
}

// Built in layers: the descriptor's own launch, then the stored velocity in its place, then the
// mode's change, and last the air mode's additions on top of whatever came out. A null descriptor
// gives a zero vector and still returns true.
bool JUMP_ComputeLaunchVector(Player* player, const JumpDescriptor* descriptor, int32_t descriptorId, int32_t mode,
                              Vector3& out) {
    out = Vector3();
    if (descriptor == nullptr) return true;
    out = Vector3(descriptor->launch[0], descriptor->launch[1], descriptor->launch[2]);
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    // Option bit 0x1 keeps the descriptor's launch, but mode 3 takes the stored velocity
    // regardless.
    if ((descriptor->options & 0x1) == 0 || mode == 3) {
        const Vector3 v = instance != nullptr ? INSTANCE_GetStoredVelocity(instance) : Vector3();
        const float scale = player != nullptr ? player->launchVelocityScale : 1.0f;
        // A stored y of -300 at scale 1 becomes 300 here and -300 again in the query.
        out = Vector3(v.x * scale, -(v.y * scale), v.z * scale);
    }
    switch (mode) {
    case 1:
        if (player != nullptr) {
            const qel::Vector4& l = player->m_jumpTarget.launchVector;
            out = Vector3(l.x, l.y, l.z);
        }
        break;
    case 2:
        BoneOneLaunch(instance, out);
        break;
    case 5:
        if (const JumpHelperOffset* helper = JUMP_FindHelperOffset(player, descriptorId))
            out = out + Vector3(helper->offset[0], helper->offset[1], helper->offset[2]);
        break;
    default:
        break;
    }
    if (descriptor->airMode == 1) {
        const float* b = descriptor->ballisticB;
        const float* c = descriptor->ballisticC;
        // Capped by the third value: with b of 2, 10 and 40 this gives 50, so y gains 40. The z
        // term below has no such cap.
        const float y = 0.25f * b[1] * b[1] * b[0];
        out.y += b[2] < y ? b[2] : y;
        out.z += 0.25f * c[1] * c[1] * c[0] * -kJumpGravity;
    }
    out.w = 0.0f;
    return true;
}

Vector3& JUMP_GetSupportVelocity(Vector3& out, Player* player, Player::SupportRef* support, float launchYaw,
                                 const Vector3& launch, bool shaped) {
    // Zero is the answer for each early return: no player, a support that is a player, or a
    // support too slow to count.
    out = Vector3();
    if (player == nullptr) return out;
    Player::SupportRef found;
    Vector3 v = player->GetSupportVelocity(&found, support);
    const Instance* on = found.handle.Get();
    if (on != nullptr && (on->flags & kInstanceFlagPlayer) != 0) return out;
    if (!(qel::Vector3Length(v) > kJumpStillSupportSpeed)) return out;
    v.w = 0.0f;
    const PlayerObjectData* data = PLAYER_GetObjectData(player->m_instance);
    if (shaped && data != nullptr) {
        const PlayerJumpData& k = data->jump;
        // Rebuilds the horizontal part from two axes and leaves z as it is. The factor is in the
        // axis both for the dot product and for the result, so it acts squared: 0.5 turns 200
        // along an axis into 50. Both dot products read the old v, since the assignment comes
        // last.
        auto keep = [&v](const Vector3& first, float kFirst, const Vector3& second, float kSecond) {
            const Vector3 a = first * kFirst;
            const Vector3 b = second * kSecond;
            v = Vector3(0.0f, 0.0f, v.z) + a * qel::Vector3Dot(v, a) + b * qel::Vector3Dot(v, b);
        };
        // Skipped when the product reaches 1; with both factors at 1 the rebuild would change
        // nothing.
        if (k.supportForward * k.supportSide < 1.0f) {
            Vector3 forward, side;
            qel::Vector3RotateAboutZ(forward, qel::kWorldForward, launchYaw);
            qel::Vector3RotateAboutZ(side, forward, 1.5707964f);
            keep(forward, k.supportForward, side, k.supportSide);
        }
        const Vector3 flat(launch.x, launch.y, 0.0f);
        // A launch straight up has no horizontal direction to normalise, so this shaping is left
        // out for it. Otherwise it works on the velocity the yaw shaping above has already
        // reduced.
        if (k.supportAlongLaunch * k.supportAcrossLaunch < 1.0f && !qel::Vector3IsZero(flat)) {
            const Vector3 along = Normalised(flat);
            Vector3 across;
            qel::Vector3Cross(across, along, qel::kWorldUp);
            keep(along, k.supportAlongLaunch, across, k.supportAcrossLaunch);
        }
        // Applied once, not squared like the horizontal factors.
        if (k.supportVertical < 1.0f) v.z *= k.supportVertical;
    }
    v.w = 0.0f;
    out = v;
    return out;
}

void JUMP_BuildQuery(Player* player, JumpQuery& query, const JumpDescriptor* descriptor, const Vector3& launch,
                     const Vector3& supportVelocity, float launchYaw, const Vector3& position, uint8_t callerByte,
                     int32_t descriptorId) {
    // Cleared before the early return, so a reused query never keeps old exclusions; its other
    // fields stay as they were when the player or descriptor is null.
    query.exclusions.Clear();
    if (player == nullptr || descriptor == nullptr) return;
    Instance* instance = player->m_instance;
    MarkupItem* attached = player->m_support;
    Vector3 start = position;
    Vector3 a, b;
    switch (descriptor->startMode) {
    case 0:
        // Adds the bone's offset from the root to the given position, so the start follows that
        // position even where it differs from the instance's. Bone 0 would add nothing.
        if (descriptor->startBone > 0 && HasBone(instance, descriptor->startBone))
            start = start + (BoneTranslation(instance->boneMatrices, descriptor->startBone) -
                             BoneTranslation(instance->boneMatrices, 0));
        break;
    case 1:
        if (attached != nullptr) start = Vector3(player->attachPoint);
        break;
    case 2:
        if (player->m_jumpTarget.item != nullptr) start = Vector3(player->m_jumpTarget.point);
        break;
    case 3:
        // Leaves start at the position when there is no attached item or it has no quad.
        JUMP_ItemQuadCentre(start, attached);
        break;
    case 4:
    case 5:
        // Mode 4 takes the higher end and mode 5 the lower. With a at z 120 and b at z 90, mode 4
        // gives a and mode 5 gives b; at equal heights they still give a and b.
        if (attached != nullptr && MarkupItem::GetSegment(attached, 1, a, b))
            start = (a.z >= b.z) == (descriptor->startMode == 4) ? a : b;
        break;
    case 6:
    case 7:
        // Mode 6 asks for polyline point 1, mode 7 for point 2.
        if (attached != nullptr) MarkupItem::GetPolylinePoint(start, attached, descriptor->startMode - 5);
        break;
    default:
        break;
    }
    start.z += descriptor->verticalOffset;
    // The axes are normalised so that a scaled root matrix does not stretch the offsets. A
    // positive backOffset moves against row 1.
    start = start - Normalised(InstanceAxis(instance, 1)) * descriptor->backOffset;
    start = start + Normalised(InstanceAxis(instance, 0)) * descriptor->sideOffset;
    // Moves the start to where the support will have carried it: 0.1 seconds at 300 units per
    // second is 30 units.
    if (descriptor->leadTime > 0.0f) start = start + supportVelocity * descriptor->leadTime;
    start.w = 0.0f;

    query.start = start;
    query.launch = Vector3(launch.x, -launch.y, launch.z, 0.0f);
    query.supportVelocity = supportVelocity;
    query.gravity = (descriptor->flags & kJumpStraightLine) != 0 ? kJumpStraightGravity : kJumpGravity;
    // fmod keeps the sign of its input, so a negative rotation needs a full turn added to land in
    // the range from 0 up to two pi.
    float heading = instance != nullptr ? std::fmod(instance->rotation.z, kTwoPi) : 0.0f;
    if (heading < 0.0f) heading += kTwoPi;
    // Adding a full turn to a tiny negative angle can round to exactly two pi, which is brought
    // back to 0 here.
    query.facingHeading = heading < kTwoPi ? heading : 0.0f;
    query.launchYaw = launchYaw;
    query.value32 = descriptor->value32;
    query.value40 = static_cast<float>(descriptor->value40);
    query.angle36 = descriptor->angle36 * kDegreesToRadians;
    query.verticalOffset = descriptor->verticalOffset;
    query.backOffset = descriptor->backOffset;
    query.sideOffset = descriptor->sideOffset;
    query.angle152 = static_cast<float>(descriptor->angle152) * kDegreesToRadians;
    query.choiceOptions = descriptor->choiceOptions;
    query.descriptorId = static_cast<uint16_t>(descriptorId);
    int32_t maxTime = descriptor->maxTime;
    // Zero or less means the descriptor sets no time of its own, and the player data's default is
    // used.
    if (maxTime <= 0) {
        const PlayerObjectData* data = PLAYER_GetObjectData(instance);
        maxTime = data != nullptr ? data->jump.defaultMaxTime : 0;
    }
    // Clamped before narrowing to 16 bits: 70000 becomes 65535 instead of wrapping to 4464.
    query.maxTime = static_cast<uint16_t>(maxTime > 0 ? (maxTime < 0xFFFF ? maxTime : 0xFFFF) : 0);
    query.bone = descriptor->startBone;
    query.callerByte = callerByte;
    // Kept as a pointer, so the descriptor must outlive the query.
    query.descriptor = descriptor;
    query.byte218 = descriptor->byte218;

    // Segment -1 excludes the whole item; otherwise just the segment the player is on is excluded,
    // and the item's other segments can still be landed on.
    if ((descriptor->flags & kJumpKeepAttachedItem) == 0 && attached != nullptr)
        AddExclusion(query, attached,
                     (descriptor->flags & kJumpExcludeWholeAttachedItem) != 0
                         ? -1
                         : static_cast<int32_t>(player->supportPosition));
    // The remembered markup is excluded always, or only while the player is attached to nothing,
    // depending on the flag.
    const bool rememberedOut = (descriptor->flags & kJumpAlwaysExcludeRemembered) != 0 ||
                               ((descriptor->flags & kJumpExcludeRememberedWhileFree) != 0 && attached == nullptr);
    if (player->storedMarkup != nullptr && rememberedOut) AddExclusion(query, player->storedMarkup, -1);
}

void JUMP_SetQuadFrameSource(JumpQuadFrameSource source) {
    s_quadFrameSource = source != nullptr ? source : &MarkupGeometryQuadFrame;
}

bool JUMP_GetItemQuadFrame(const MarkupItem* item, JumpQuadFrame& out, float margin) {
    Vector3 first;
    // The point itself is not used; fetching it tests that the item has geometry before the frame
    // source is called.
    if (item == nullptr || !MarkupItem::GetPolylinePoint(first, item, 0)) return false;
    s_quadFrameSource(item, out, margin);
    return true;
}

bool JUMP_ItemQuadCentre(Vector3& out, const MarkupItem* item) {
    JumpQuadFrame frame;
    if (!JUMP_GetItemQuadFrame(item, frame, 0.0f)) return false;
    // Half of each edge from the origin corner: edges of 100 along x and 60 along z give a centre
    // at 50, 0, 30. On failure out is untouched.
    out = frame.origin + frame.edgeU * 0.5f + frame.edgeW * 0.5f;
    out.w = 0.0f;
    return true;
}

// Casts a chain of straight rays along the arc, each starting where the last ended. A limit of
// zero or less, or a null instance, casts nothing and reports no hit.
bool JUMP_SweepArc(const JumpArc& arc, Vector3& hitOut, Instance* instance, const Vector3& offset) {
    const float limit = arc.timeLimit;
    if (limit > 0.0f && instance != nullptr) {
        const Vector3 end = arc.PositionAt(limit) + offset;
        // The first ray runs from the instance's position to the arc's start, so an obstacle
        // between the two is found as well.
        Vector3 from = instance->position + offset;
        float t = 0.0f;
        while (true) {
            const Vector3 to = arc.PositionAt(t) + offset;
            CollisionHit hit;
            if (CollisionRayCast(kJumpSweepRayFlags, from, to, hit, instance)) {
                const auto* owner =
                    hit.geometry != nullptr ? static_cast<const GeometryOwner*>(hit.geometry->userData) : nullptr;
                const Instance* other = owner != nullptr ? owner->owner : nullptr;
                if (other != nullptr && (other->flags & kInstanceFlagPlayer) != 0) {
                    // Another player blocks only when the arc ends at or below that player's
                    // position; otherwise the sweep carries on past.
                    if (end.z <= other->position.z) {
                        hitOut = hit.position;
                        return true;
                    }
                } else {
                    hitOut = hit.position;
                    // A hit close to the arc's end is taken as the landing place itself and does
                    // not stop the sweep.
                    if (qel::Vector3Distance(hit.position, end) > kJumpSweepNearEnd) return true;
                }
            }
            if (t >= limit || limit <= 1.0f) break;
            from = to;
            // After the start, the samples begin at 1 plus the step and advance by the step. The
            // last one is clamped, so the final ray ends exactly at the limit, and the test above
            // then leaves the loop.
            t = t == 0.0f ? 1.0f + kJumpSweepStep : t + kJumpSweepStep;
            if (t > limit) t = limit;
        }
    }
    // Also overwrites the position of a hit that was passed over near the end.
    hitOut = Vector3(0.0f, 0.0f, kJumpSweepNoHitZ, 0.0f);
    return false;
}
