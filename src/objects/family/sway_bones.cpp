/*
 * Simulates sway bones as damped springs and turns each bend into a vector for the model. An
 * update adds wind to the bones' forces, integrates, limits the bend on x and y and clears the
 * forces, so a push added between updates is spent by the next step. The resulting speeds then set
 * the sound, and a swing past its limit raises an event. Collision spheres are made through a
 * frame mark that all these objects share, which spreads their creation over frames.
 */
#include "objects/family/sway_bones.h"

#include <cmath>
#include <cstdio>

#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/model/instance_model_set.h"
#include "render/layer/fx_wind.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr float kSecondsPerFrame = 0.033333335f;
constexpr float kPiF = 3.1415927f;

int64_t s_lastSphereFrame = INT64_MIN;

}  // namespace

// If the frame counter restarts from a lower number, the old mark would hold back new spheres
// until the counter passed it again.
void SwayBones_ResetSphereFrame() { s_lastSphereFrame = INT64_MIN; }

void SwayBones::Update() {
    if (disabled || !owner || !objectData) return;
    const int64_t frame = gGT.gameplayFrameCounter;
    if (objectData->sphereWanted && !sphereCreated && frame > s_lastSphereFrame) {
        // The mark is set before the attempt, so a failed creation also uses up this frame's turn;
        // the object tries again on a later frame.
        s_lastSphereFrame = frame;
        CreateCollisionSphere();
    }
    silenced = 0;
    if (!(owner->flags & kInstanceFlagSwayAlways) && objectData->updateThreshold < 0.0f) return;

    // Wind must be added before the loop, which consumes and clears the forces. It still uses each
    // bone's localFrame from the previous update, since the loop recomputes that afterwards.
    ApplyWind();

    const SwayBoneParams* params = objectData->params.Get();
    const int32_t count = static_cast<int32_t>(objectData->boneCount);
    const float dt = gGT.frameTime * kSecondsPerFrame;
    bool swungPastLimit = false;
    for (int32_t i = 0; i < count && bones && params; ++i) {
        SwayBoneState& b = bones[i];
        const SwayBoneParams& p = params[i];
        if (owner->boneMatrices && b.bone >= 0 && b.bone < INSTANCE_GetBoneCount(owner) && b.offsetRecord)
            qel::Matrix4TransformPoint(b.worldPoint, owner->boneMatrices[b.bone], Vector3(b.offsetRecord[1]));

        Vector3 angles = owner->rotation;
        qel::EulerAnglesCanonicalize(angles);
        qel::Quat q;
        qel::QuatFromEuler(q, angles);
        // For a unit quaternion the conjugate is the inverse, so this takes world vectors into the
        // owner's space.
        qel::QuatConjugate(b.localFrame, q);

        const float w = p.frequency;
        const float z = p.damping;
        // A bone without mass has no spring to move.
        const float inverseMass = p.mass > 0.0f ? 1.0f / p.mass : 0.0f;
        // The spring pulls back by w squared times the bend and the damping by 2zw times the
        // velocity. With w = 2, a steady force of 1 settles at a bend of 0.25, where 1 - 4 * 0.25
        // = 0.
        b.acceleration = (b.force - b.velocity * (2.0f * z * w) - b.x * (w * w)) * inverseMass;
        b.velocity = b.acceleration * dt + b.velocity;
        b.x = b.x + b.velocity * dt + b.acceleration * (0.5f * dt * dt);

        // Each lane is held to -1 to 1. Only velocity pointing further outward is dropped, so a
        // bone already swinging back keeps its speed.
        if (b.x.x > 1.0f) {
            b.x.x = 1.0f;
            if (b.velocity.x > 0.0f) b.velocity.x = 0.0f;
        } else if (b.x.x < -1.0f) {
            b.x.x = -1.0f;
            if (!(b.velocity.x > 0.0f)) b.velocity.x = 0.0f;
        }
        if (b.x.y > 1.0f) {
            b.x.y = 1.0f;
            if (b.velocity.y > 0.0f) b.velocity.y = 0.0f;
        } else if (b.x.y < -1.0f) {
            b.x.y = -1.0f;
            if (!(b.velocity.y > 0.0f)) b.velocity.y = 0.0f;
        }
        // The lane limits still allow a corner: (1, 1) has length 1.41 and is pulled back to about
        // (0.71, 0.71).
        if (std::sqrt(b.x.x * b.x.x + b.x.y * b.x.y) > 1.0f) qel::Vector3NormalizeXY(b.x);

        b.force = Vector3();

        // Multiplying by the absolute value squares the bend but keeps its sign: -0.5 with gain2 =
        // 4 gives -1.
        const Vector4 s(std::fabs(b.x.x) * b.x.x * p.gain2, std::fabs(b.x.y) * b.x.y * p.gain2, 0.0f, 0.0f);
        const Vector3 e = b.x * p.gain1;
        // The span changes sign with the bend, as s does, so their quotient has the same sign for
        // either side. With L0.x = 8 and L1.x = 2, s.x = 1 over 6 and s.x = -1 over -6 both give
        // 1/6.
        const float rx = b.x.x < 0.0f ? b.L1.x - b.L0.x : b.L0.x - b.L1.x;
        const float ry = b.x.y < 0.0f ? b.L1.y - b.L0.y : b.L0.y - b.L1.y;
        // A limit span of zero leaves no room to bend on that lane.
        b.P.x = rx != 0.0f ? s.x / rx : 0.0f;
        b.P.y = ry != 0.0f ? s.y / ry : 0.0f;
        // The offset completes a line P * t + output. With e.x = 1, s.x = 1, L0.x = 8 and L1.x =
        // 2, output.x is 1 - 0.5 - 5/6 = -1/3, so the line gives 1 at t = 8 and 0 at t = 2.
        b.output = Vector4(e.x - 0.5f * s.x - 0.5f * (b.L0.x + b.L1.x) * b.P.x,
                           e.y - 0.5f * s.y - 0.5f * (b.L0.y + b.L1.y) * b.P.y,
                           e.z - 0.5f * s.z - 0.5f * (b.L0.z + b.L1.z) * b.P.z,
                           e.w - 0.5f * s.w - 0.5f * (b.L0.w + b.L1.w) * b.P.w);
        if (outputs && b.bone >= 0 && b.bone < outputCount)
            outputs[b.bone] = Vector4(b.P.x, b.P.y, b.output.x, b.output.y);

        if (std::sqrt(b.x.x * b.x.x + b.x.y * b.x.y) > p.swingLimit) swungPastLimit = true;
    }

    UpdateSound();

    // However many bones passed their limits, the event runs once per update, and again on each
    // update while one stays past.
    if (swungPastLimit)
        INSTANCE_RunEventInstructions(owner, object, kSwingEvent, 0, &owner->position, nullptr);
    InstanceModelSet* set = owner->modelSet;
    if (set && outputs) InstanceModelSet::SetBoneVectorsMasked(set, outputs, outputCount, 15);
}

void SwayBones::ApplyWind() {
    if (!owner || !objectData || !bones) return;
    const SwayBoneParams* params = objectData->params.Get();
    if (!params) return;
    const int32_t count = static_cast<int32_t>(objectData->boneCount);
    Vector3 field;
    // One field vector is sampled at the owner's position and serves all the bones; they differ
    // only by their frame and fieldScale.
    INSTANCE_GetRegionVector(field, owner, &owner->position, 1);
    for (int32_t i = 0; i < count; ++i) {
        Vector3 local;
        qel::QuatRotateVector(bones[i].localFrame, local, field);
        bones[i].force = bones[i].force + local * params[i].fieldScale;
    }
    // The global gust value acts only as a switch. While it is zero or less, the gust phases stand
    // still.
    if (gFxGlobalGust <= 0) return;
    for (int32_t i = 0; i < count; ++i) {
        SwayBoneState& b = bones[i];
        if (b.gustPhase >= kPiF) {
            const float gx = static_cast<float>(qel::Rand()) / 32767.0f - 0.5f;
            const float gy = static_cast<float>(qel::Rand()) / 32767.0f - 0.5f;
            b.gust = Vector3(gx, gy, 0.0f, 0.0f);
            // A zero vector has no direction to normalize, so that draw falls back to the x axis.
            if (qel::Vector3IsNonZeroXY(b.gust))
                qel::Vector3NormalizeXY(b.gust);
            else
                b.gust = Vector3(1.0f, 0.0f, 0.0f, 0.0f);
            b.gustPhase = 0.0f;
        }
        // The push is full at phase 0, gone at pi/4, absent until 3pi/4 and full again at pi,
        // where a new direction is drawn. At gustRate 0.1 and frame time 1 a gust lasts 32
        // updates.
        const float c = std::cos(2.0f * b.gustPhase);
        if (c > 0.0f) b.force = b.force + b.gust * (c * params[i].gustStrength);
        b.gustPhase += params[i].gustRate * gGT.frameTime;
    }
}

void SwayBones::CreateCollisionSphere() {
    if (!owner) return;
    Geometry* g = GetMultibodySystem().CreateGeometry();
    if (!g) {
        std::fprintf(stderr, "SwayBones: no geometry free for the collision sphere\n");
        return;
    }
    qel::Matrix4 placement;
    qel::Matrix4BuildRotationZYX(placement, owner->rotation);
    qel::Matrix4SetTranslation(placement, owner->position);
    Vector3 centre;
    // The offset is in the owner's space, so it turns with the owner before becoming the world
    // centre.
    qel::Matrix4TransformPoint(centre, placement,
                               Vector3(sphereOffset[0], sphereOffset[1], sphereOffset[2], 0.0f));
    g->InitSphere(static_cast<float>(sphereRadius), centre);
    // The geometry is given the address of this member, so this object must neither move nor go
    // away while the geometry still uses it.
    geometryUser = GeometryUserRecord{owner, &collisionUser};
    g->SetUserData(&geometryUser);
    g->SetCollisionClass(kCollisionClass);
    g->SetFlags(kGeometryFlags);
    geometry = g;
    sphereCreated = 1;
}

void SwayBones::UpdateSound() {
    float speed = 0.0f;
    const int32_t count = objectData && bones ? static_cast<int32_t>(objectData->boneCount) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const Vector3& v = bones[i].velocity;
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        // A NaN speed is kept on purpose: no later comparison replaces it, and the clamp below
        // turns it into full volume.
        if (length > speed || std::isnan(length)) speed = length;
    }
    // A speed of 2 gives volume 0.5, and 4 or more gives 1.
    float s = speed * 0.25f;
    if (!(s < 1.0f)) s = 1.0f;
    if (s <= 0.001f || silenced) {
        sound.Release();
        return;
    }
    // A sound is started only when the handle is empty; otherwise the running one is just moved
    // and its volume changed. objectData cannot be null here, because without it the speed stays 0
    // and the function has already returned.
    if (sound.IsEmpty()) SOUND_PlayWithHandle(sound, objectData->soundId);
    if (qel::SoundOwner* o = sound.Get()) {
        qel::SoundOwner::SetPosition(o, owner->position);
        o->SetVolume(s);
    }
}
