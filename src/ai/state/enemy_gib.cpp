/*
 * Breaks an enemy into physics chunks and throws fans of debris pieces. ENEMY_Gib leads the first
 * path: ENEMY_CreateChunks checks the budgets and births the chunks, ENEMY_PushChunks adds the
 * blast, then the event fires and the enemy may be killed. Chunks take place, velocity and spin
 * from the enemy's current and previous bone matrices, so they must be made while that pose still
 * exists. The enemy's serial, stored as the chunk's owner, is the link by which the push finds
 * them again. ENEMY_SpawnDebris is a separate path: DEBRIS_SpawnFan fills one record and turns it
 * from group to group, and DEBRIS_LaunchGroup launches the pieces.
 */
#include "ai/state/enemy_gib.h"

#include <algorithm>
#include <cmath>

#include "ai/enemy_channel.h"
#include "ai/enemy_data_block.h"
#include "core/fatal/fatal_error.h"
#include "core/math/euler.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_launch.h"
#include "objects/family/object_physics.h"
#include "objects/family/projectile_hit.h"
#include "objects/small/small_families.h"
#include "physics/body.h"
#include "physics/geometry.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFourThirdsPi = 4.18879020f;

// Guards the direct indexing of boneMatrices: a null instance, a missing pose, a negative index
// and an index at or past the bone count all give false.
bool BoneInPose(const Instance* instance, int32_t bone) {
    return instance != nullptr && instance->boneMatrices != nullptr && bone >= 0 &&
           bone < INSTANCE_GetBoneCount(instance);
}

// Translation sits in the fourth row of these matrices. w is zeroed so that sums and differences
// stay plain directions.
qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

// Normalised because the slerp and the conjugate used as an inverse below both need a unit
// quaternion.
qel::Quat Rotation(const qel::Matrix4& m) {
    qel::Quat q;
    qel::QuatFromMatrix4(q, m);
    qel::QuatNormalize(q);
    return q;
}

// The length of the last frame the bones moved over.
float FrameTime(const Instance* instance) {
    // An enemy's own update interval wins while it is positive. Otherwise the global frame time is
    // used, and the callers still test the result before dividing by it.
    if (const EnemyDataBlock* block = ENEMY_GetData(instance))
        if (block->stateMachine.GetUpdateInterval() > 0.0f) return block->stateMachine.GetUpdateInterval();
    return gGT.frameTime;
}

bool HasPreviousPose(const Instance* instance, int32_t bone) {
    return BoneInPose(instance, bone) && instance->prevBoneMatrices != nullptr;
}

bool Finite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---- chunks ----------------------------------------------------------------------------------

qel::Quat& CHUNK_BoneBlendRotation(int32_t boneA, const Instance* instance, qel::Quat& out, int32_t boneB, float t) {
    // Set first, so that a bone outside the pose leaves a usable rotation.
    out = qel::kQuatIdentity;
    if (!BoneInPose(instance, boneA) || !BoneInPose(instance, boneB)) return out;
    const qel::Quat a = Rotation(instance->boneMatrices[boneA]);
    const qel::Quat b = Rotation(instance->boneMatrices[boneB]);
    // Bone B goes in first to match the position blend in CreateChunk, where t = 0 means the
    // second bone and t = 1 the first.
    qel::QuatSlerp(out, b, a, t);
    return out;
}

qel::Vector3& CHUNK_BoneVelocity(qel::Vector3& out, const Instance* instance, int32_t boneA, int32_t boneB) {
    out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    const float dt = FrameTime(instance);
    // Written as a negation so that a NaN interval is refused along with zero and negative ones.
    // Without a previous pose there is no movement to measure and the velocity stays zero.
    if (!(dt > 0.0f) || !HasPreviousPose(instance, boneA) || !HasPreviousPose(instance, boneB)) return out;
    const qel::Vector3 moveA = Translation(instance->boneMatrices[boneA]) - Translation(instance->prevBoneMatrices[boneA]);
    const qel::Vector3 moveB = Translation(instance->boneMatrices[boneB]) - Translation(instance->prevBoneMatrices[boneB]);
    // The mean of the two moves divided by the time. Moves of 2 and 4 along x in 0.5 give 6 * (0.5
    // / 0.5) = 6, which is the mean 3 over 0.5. If both indices name the same bone, this is that
    // bone's own velocity.
    out = (moveA + moveB) * (0.5f / dt);
    out.w = 0.0f;
    if (!Finite(out)) out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    return out;
}

qel::Vector3& CHUNK_BoneAngularVelocity(qel::Vector3& out, const Instance* instance, int32_t boneA, int32_t boneB) {
    out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    const float dt = FrameTime(instance);
    if (!(dt > 0.0f) || !HasPreviousPose(instance, boneA) || !HasPreviousPose(instance, boneB)) return out;
    qel::Quat turn;
    // One bone has a full rotation to compare. Two different bones are treated as the ends of a
    // line, and a twist about that line does not show in their positions.
    if (boneA == boneB) {
        // The bone's own turn since the last frame.
        const qel::Quat now = Rotation(instance->boneMatrices[boneA]);
        const qel::Quat before = Rotation(instance->prevBoneMatrices[boneA]);
        // The conjugate undoes the earlier rotation, which leaves just the change between the two
        // poses.
        turn = qel::QuatProduct(now, qel::QuatConjugated(before));
    } else {
        // The turn of the line between the two bones.
        const qel::Vector3 before =
            Translation(instance->prevBoneMatrices[boneA]) - Translation(instance->prevBoneMatrices[boneB]);
        const qel::Vector3 now = Translation(instance->boneMatrices[boneA]) - Translation(instance->boneMatrices[boneB]);
        qel::QuatFromTwoVectors(turn, before, now);
    }
    qel::QuatToRotationVector(out, turn);
    // The rotation vector's length is the angle turned, so dividing by the time makes it a rate:
    // 0.2 radians in 0.5 gives 0.4.
    out = out * (1.0f / dt);
    out.w = 0.0f;
    if (!Finite(out)) out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    return out;
}

// Takes the position of the first box primitive that has data as the model's centre. A bad model
// index, a missing model state or a model without such a box gives zero, and CreateChunk then
// places the chunk by its origin.
qel::Vector3& CHUNK_ModelCentre(qel::Vector3& out, const Instance* chunk, int32_t model) {
    out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    const ObjectDefinition* def = chunk != nullptr ? INSTANCE_GetDefinition(chunk) : nullptr;
    if (def == nullptr || chunk->modelState == nullptr || model < 0 || model >= def->modelCount) return out;
    const InstanceModelState& state = chunk->modelState[model];
    for (int32_t i = 0; i < state.primitiveCount; ++i) {
        const InstancePrimitive& p = state.primitives[i];
        if (p.type != kPrimitiveBox || p.data == nullptr) continue;
        const auto* box = reinterpret_cast<const ObjectBoxRecord*>(p.data);
        out = qel::Vector3(box->position[0], box->position[1], box->position[2], 0.0f);
        if (!Finite(out)) out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        break;
    }
    return out;
}

// Resizes the body's geometries by the x scale of the instance passed in, which for CreateChunk is
// the enemy and not the chunk.
void CHUNK_ScaleGeometry(Body* body, const Instance* instance) {
    if (body == nullptr || instance == nullptr) return;
    const float s = instance->scale.x;
    // Zero, negative, NaN and infinite scales leave the geometry as built, and a scale of 1 needs
    // no work.
    if (!(s > 0.0f) || s == 1.0f || !std::isfinite(s)) return;
    for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) {
        switch (g->GetType()) {
        case Geometry::kTypeBox: g->InitBox(g->size * s, g->localPosition, g->localOrientation); break;
        case Geometry::kTypeCapsule:
            g->SetRadius(g->GetRadius() * s);
            g->SetLength(g->GetLength() * s);
            g->Register();
            break;
        case Geometry::kTypeSphere:
            g->radius *= s;
            // Volume follows the cube of the radius, so it is worked out again from the new one:
            // scale 2 takes radius 0.5 to 1 and the volume from about 0.524 to 4.189.
            g->volume = kFourThirdsPi * g->radius * g->radius * g->radius;
            g->Register();
            break;
        default: break;
        }
    }
}

Instance* CreateChunk(Instance* instance, const ObjectTrackerEntry* chunkObject, const GibChunkEntry& entry,
                      int32_t index) {
    // A bone the pose does not have makes no chunk.
    if (!BoneInPose(instance, entry.firstBone) || !BoneInPose(instance, entry.secondBone)) return nullptr;
    Instance* chunk = INSTANCE_BirthChildObject(instance, chunkObject, entry.model, true, 0, 0);
    if (chunk == nullptr) return nullptr;
    GibChunkFamily* family = GIBCHUNK_Get(chunk);
    // Such a chunk is returned just as it was born. ENEMY_CreateChunks skips it, so it can't
    // become the lead.
    if (family == nullptr) return chunk;
    family->chunkIndex = index;
    family->birthFrame = gGT.gameplayFrameCounter;
    // Cleared for now; ENEMY_CreateChunks picks the lead once the whole set has been made.
    family->leadChunk = 0;

    const float t = std::isfinite(entry.blend) ? entry.blend : 0.0f;
    const qel::Vector3 first = Translation(instance->boneMatrices[entry.firstBone]);
    const qel::Vector3 second = Translation(instance->boneMatrices[entry.secondBone]);
    // Runs from the second bone to the first. With the first at x = 10, the second at x = 2 and t
    // = 0.25, the point is 2 + 8 * 0.25 = 4. A blend that is not finite counts as 0, the second
    // bone.
    qel::Vector3 position = second + (first - second) * t;
    qel::Quat rotation;
    CHUNK_BoneBlendRotation(entry.firstBone, instance, rotation, entry.secondBone, t);
    qel::Matrix4 frame;
    qel::Matrix4FromQuat(frame, rotation);
    qel::Vector3 angles;
    qel::EulerFromMatrix4(angles, frame, qel::kEulerCodeZYX);
    // The model's centre lands on the point between the bones.
    qel::Vector3 centre;
    CHUNK_ModelCentre(centre, chunk, entry.model);
    // The centre is in model space, so it is rotated before it is subtracted. With no rotation, a
    // point at x = 4 and a centre at x = 1 put the chunk's origin at 3.
    position = position - qel::QuatRotated(rotation, centre);
    position.w = 0.0f;
    INSTANCE_SetPosition(chunk, &position);
    INSTANCE_SetRotation(chunk, &angles);

    INSTANCE_DestroyPhysics(chunk);
    // Builds the body from the collision set this entry names. Everything below works on that
    // body, so a failure here is fatal and not a skipped chunk.
    if (!INSTANCE_CreatePhysicsFromModel(chunk, entry.collisionSet, nullptr, nullptr, 0.0f) || chunk->rigidBody == nullptr)
        FatalError("[CreateChunk] Failed to create geom!");
    auto* body = static_cast<Body*>(chunk->rigidBody);
    CHUNK_ScaleGeometry(body, instance);
    qel::Vector3 velocity, spin;
    body->SetLinearVelocity(CHUNK_BoneVelocity(velocity, instance, entry.firstBone, entry.secondBone));
    body->SetAngularVelocity(CHUNK_BoneAngularVelocity(spin, instance, entry.firstBone, entry.secondBone));
    body->SetUserData(chunk);
    body->Wake();

    // ENEMY_PushChunks compares against the serial cast in the same way; change both together.
    family->owner = static_cast<int32_t>(instance->serial);
    family->rootOffset = chunk->position - instance->position;
    family->rootOffset.w = 0.0f;
    const ObjectDefinition* def = INSTANCE_GetDefinition(chunk);
    // Only the chunk of entry 0 plays the object's first animation, and only if the object has
    // one.
    if (index == 0 && def != nullptr && def->animCount > 0) INSTANCE_PlayObjectAnim(chunk, 0);
    if ((entry.flags & kGibChunkDecorative) != 0) chunk->flags &= ~kChunkDecorativeClears;
    else chunk->flags2 |= kChunkSolidFlag2;
    return chunk;
}

// True means that the checks passed, not that a chunk exists: the count can come out as 0, and
// single chunks can fail. False means that nothing was born.
bool ENEMY_CreateChunks(Instance* instance) {
    if (instance == nullptr) return false;
    const auto id = static_cast<int32_t>(INSTANCE_Query(instance, kQueryChunkObject));
    if (id <= 0) return false;
    const int32_t events = FADEOBJ_CountedLive();
    if (events >= kGibEventLimit) return false;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(id);
    if (object == nullptr || object->state != kObjectStateLoaded) return false;
    const GibChunkObjectData* table = GIBCHUNK_Table(object);
    if (table == nullptr) {
        QEL_DPRINTF(ENEMY_Channel(), "Chunk table of object %d lies outside its data\n", id);
        return false;
    }
    // Can be negative when more instances are live than the pool figure; the clamp below turns
    // that into no chunks.
    const int32_t free = kGibInstancePool - INSTANCE_GetLiveCount();
    const int32_t n = table->chunkCount;
    // A negative rule is switched off. With 10 chunks, a rule of 6 demands 6 free instances, and a
    // rule of 20 demands 10, since no more than the full set is needed.
    if (table->minimumFreeRule >= 0 && free < std::min(n, table->minimumFreeRule)) return false;
    // This rule says how many chunks may be missing: with 10 chunks and a rule of 3, fewer than 7
    // free instances refuse the gib.
    if (table->spareRule >= 0 && free < n - table->spareRule) return false;
    int32_t count = n;
    // The stricter cut is tested first, so it wins where both hold. Halving rounds down but keeps
    // at least one: 7 chunks become 3, and 1 stays 1.
    if (events > kGibOneChunkAbove) count = 1;
    else if (events >= kGibHalfChunksFrom) count = std::max(n / 2, 1);
    // Three chunks with 2 free instances become 2. Including n keeps the one-chunk cases from
    // reading an entry of an empty table.
    count = std::max(std::min({count, free, n}), 0);
    const GibChunkEntry* entries = table->chunks.Get();
    GibChunkFamily* lead = nullptr;
    GibChunkFamily* firstMade = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        Instance* chunk = CreateChunk(instance, object, entries[i], i);
        GibChunkFamily* family = chunk != nullptr ? GIBCHUNK_Get(chunk) : nullptr;
        if (family == nullptr) continue;
        if (firstMade == nullptr) firstMade = family;
        // The first chunk made that is not decorative is preferred as lead, so a failed entry
        // passes the role on.
        if (lead == nullptr && (entries[i].flags & kGibChunkDecorative) == 0) lead = family;
    }
    // A gib of decorative chunks only still needs one chunk to give its
    // place in the budget back; a gib that made none holds no place.
    if (lead == nullptr) lead = firstMade;
    if (lead != nullptr) {
        // One lead and one event per gib, however many chunks were made.
        lead->leadChunk = 1;
        GIBCHUNK_AddEvent();
    }
    return true;
}

// Walks the active instances and pushes the chunks whose owner matches this enemy's serial. Each
// body gets the whole scaled impulse, not a share of it. Returns false if none was found.
bool ENEMY_PushChunks(Instance* instance, const qel::Vector3& impulse) {
    if (instance == nullptr) return false;
    const auto owner = static_cast<int32_t>(instance->serial);
    const qel::Vector3 push = impulse * kGibPushFactor;
    bool any = false;
    for (Instance* p = INSTANCE_FirstActive(); p != nullptr; p = INSTANCE_NextActive(p)) {
        const GibChunkFamily* family = GIBCHUNK_Get(p);
        if (family == nullptr || family->owner != owner || p->rigidBody == nullptr) continue;
        auto* body = static_cast<Body*>(p->rigidBody);
        body->ApplyImpulseAtPoint(push, body->GetPosition());
        any = true;
    }
    return any;
}

bool ENEMY_Gib(Instance* instance, const EnemyDeathDataComponent* deathData, const qel::Vector3& direction,
               bool killAfter) {
    if (instance == nullptr || deathData == nullptr || deathData->gibData == 0) return false;
    // Runs before the chunk checks, so attached persistent projectiles are gone even when the gib
    // is then refused.
    ProjectileManager::DestroyAllPersistentProjectilesAttachedToThisInstance(instance);
    // A refusal ends here: no push, no event, and the enemy is not killed.
    if (!ENEMY_CreateChunks(instance)) return false;
    if (deathData->gibBlastStrength > 0.0f) {
        qel::Vector3 d = direction;
        d.w = 0.0f;
        // A direction that is not finite or can't be normalised becomes straight up, so a positive
        // strength still gives a push.
        if (Finite(d) && qel::Vector3CanNormalize(d)) qel::Vector3Normalize(d);
        else d = qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f);
        ENEMY_PushChunks(instance, d * deathData->gibBlastStrength);
    }
    INSTANCE_TriggerAnimEvent(instance, deathData->gibEvent, 0, 0, nullptr);
    if (killAfter) {
        // The linked instance is read from the enemy's data block, so it is dealt with before the
        // enemy itself is killed.
        if (EnemyDataBlock* block = ENEMY_GetData(instance))
            if (Instance* linked = block->linkedInstance.Get()) INSTANCE_Kill(linked);
        INSTANCE_Kill(instance);
    }
    return true;
}

// ---- debris ----------------------------------------------------------------------------------

int32_t DEBRIS_LaunchGroup(const DebrisSpawnRecord& record) {
    // The check on pieces also protects the division of the spread below.
    if (record.instance == nullptr || record.object == nullptr || record.settings == nullptr || record.pieces <= 0)
        return 0;
    // The setting is divided by 30 before launch, so 60 launches at 2. A value that is not finite
    // becomes 0.
    const float speed = (std::isfinite(record.settings->speed) ? record.settings->speed : 0.0f) / 30.0f;
    const float horizontal = std::isfinite(record.settings->horizontalOffset) ? record.settings->horizontalOffset : 0.0f;
    const float vertical = std::isfinite(record.settings->verticalOffset) ? record.settings->verticalOffset : 0.0f;
    const qel::Vector3 axis(record.matrix.m[2][0], record.matrix.m[2][1], record.matrix.m[2][2], 0.0f);
    const qel::Vector3 up(0.0f, 0.0f, 1.0f, 0.0f);
    qel::Vector3 angles;
    qel::EulerFromMatrix4(angles, record.matrix, qel::kEulerCodeZYX);
    qel::Quat turn;
    // The fan is centred on the negated second row of the matrix and turns about its third row, so
    // the first piece starts half the spread back.
    qel::QuatFromAxisAngle(turn, axis, -record.spread * 0.5f);
    qel::Vector3 direction =
        qel::QuatRotated(turn, qel::Vector3(-record.matrix.m[1][0], -record.matrix.m[1][1], -record.matrix.m[1][2], 0.0f));
    qel::Quat step;
    // Dividing by the number of pieces keeps a full circle from doubling up: 4 pieces over 360
    // degrees leave at -180, -90, 0 and 90, and none at 180.
    qel::QuatFromAxisAngle(step, axis, record.spread / static_cast<float>(record.pieces));
    int32_t spawned = 0;
    for (int32_t i = 0; i < record.pieces; ++i) {
        Instance* piece = INSTANCE_BirthChildObject(record.instance, record.object, 0, true, 0, 0);
        if (piece != nullptr) {
            piece->flags |= kDebrisPieceFlag;
            // The horizontal offset follows this piece's own direction, while the vertical one
            // follows world z however the group is tilted.
            qel::Vector3 at = record.origin + direction * horizontal + up * vertical;
            at.w = 0.0f;
            INSTANCE_SetPosition(piece, &at);
            INSTANCE_SetRotation(piece, &angles);
            LaunchData launch;
            launch.thrower.Set(record.instance);
            PHYSOBJ_Launch(piece, &launch, direction * speed);
            ++spawned;
        }
        // Turned even when the birth failed, so a missing piece leaves a gap and the others keep
        // their directions.
        direction = qel::QuatRotated(step, direction);
    }
    return spawned;
}

int32_t DEBRIS_SpawnFan(Instance* instance, const EnemyDebrisBlock& block) {
    if (instance == nullptr) return 0;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(block.objectId);
    // The pieces are shared out over the groups: no group, no pieces.
    if (object == nullptr || block.groups <= 0) return 0;
    const float degrees = kPi / 180.0f;
    const float a = static_cast<float>(block.startAngle) * degrees;
    const float b = static_cast<float>(block.endAngle) * degrees;
    float centre = (a + b) * 0.5f;
    // When the range wraps, the plain mean points the opposite way. From 350 to 10 degrees the
    // mean is 180, and the added half turn gives 360, straight ahead.
    if (block.endAngle < block.startAngle) centre += kPi;
    DebrisSpawnRecord record;
    record.instance = instance;
    record.object = object;
    record.settings = &block;
    record.spread = b - a;
    // Whole-number division drops the remainder: 10 pieces over 3 groups launch 3 each, 9 in all.
    // Fewer pieces than groups gives 0, and DEBRIS_LaunchGroup then launches nothing.
    record.pieces = block.total / block.groups;
    qel::Matrix4 facing, turn;
    qel::Matrix4BuildRotationXYZ(facing, instance->rotation);
    qel::Matrix4FromAxisAngle(turn, qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f), centre);
    qel::Matrix4Multiply(record.matrix, facing, turn);
    float step = 0.0f;
    // A single group needs no step, and the test keeps groups - 1 from being zero. For pattern 3
    // the groups span a half turn: 3 groups are 90 degrees apart. Patterns other than 2 and 3
    // leave the step at 0.
    if (block.groups > 1) {
        if (block.pattern == 2) step = -2.0f * kPi / static_cast<float>(block.groups - 1);
        else if (block.pattern == 3) step = -kPi / static_cast<float>(block.groups - 1);
    }
    // From a marker (a negative index), a bone of the pose, else the enemy.
    record.origin = instance->position;
    // An index of -5 asks for marker 5. If the marker is not found, or the bone is outside the
    // pose, the origin stays at the enemy's position set above.
    if (block.bone < 0) {
        qel::Matrix4 marker;
        if (INSTANCE_GetMarkerMatrixByFirstId(instance, -block.bone, marker, false)) record.origin = Translation(marker);
    } else if (BoneInPose(instance, block.bone)) {
        record.origin = Translation(instance->boneMatrices[block.bone]);
    }
    record.origin.w = 0.0f;
    int32_t spawned = 0;
    for (int32_t g = 0; g < block.groups; ++g) {
        spawned += DEBRIS_LaunchGroup(record);
        // Without a step, the groups all launch from the same frame, one over another.
        if (step == 0.0f) continue;
        const qel::Vector3 axis(record.matrix.m[2][0], record.matrix.m[2][1], record.matrix.m[2][2], 0.0f);
        qel::Matrix4 about;
        qel::Matrix4FromAxisAngle(about, axis, step);
        // The translation is put back after the multiply, so the step changes only the
        // orientation. The launch point is held separately in origin and is shared by all groups.
        const qel::Vector3 keep = Translation(record.matrix);
        qel::Matrix4 turned;
        qel::Matrix4Multiply(turned, record.matrix, about);
        record.matrix = turned;
        qel::Matrix4SetTranslation(record.matrix, keep);
    }
    return spawned;
}

// Pattern 0 means no debris. True needs at least one piece actually born, so a missing object or
// failed births give false.
bool ENEMY_SpawnDebris(Instance* instance, const EnemyDeathDataComponent* deathData) {
    if (instance == nullptr || deathData == nullptr || deathData->debris.pattern == 0) return false;
    return DEBRIS_SpawnFan(instance, deathData->debris) > 0;
}
