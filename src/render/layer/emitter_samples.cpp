/*
 * Answers what an emitter needs to know about the world near a source instance, reading the scene,
 * bone matrices, collision and water. The queries stand alone except for two links: the surface
 * sample gets its mesh through FX_ModelSurfaceOf, and FX_WaterFloorHeight measures a volume such
 * as FX_FindWaterFloor returns. The state kept here is two unlocked function pointers, replaced
 * through their setters. Results go back to the caller, except that the ground probe writes its
 * own into the source.
 */
#include "render/layer/emitter_samples.h"

#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "physics/collision_ray.h"
#include "render/layer/model_spread.h"
#include "render/layer/render_view.h"
#include "render/scene/scene.h"
#include "render/scene/scene_entity.h"

namespace {

// Null selects FX_MeshOfModel, so installing null brings the default lookup back.
ModelSurfaceSource s_surfaceSource = nullptr;
WaterFloorSearch s_waterSearch = nullptr;

// The probe's value straight up and straight down, averaged: with the
// basis the renderer projects lights into, only the constant term and the
// two z terms survive, and the odd one cancels.
float UpDownAverage(const float coefficients[9][4], int32_t channel) {
    // At z = 1 and z = -1 alike the squared z term has the value 0.630784, so one evaluation
    // serves both directions.
    return 0.282095f * coefficients[0][channel] + 0.630784f * coefficients[6][channel];
}

uint32_t ClampedByte(float value) {
    // Written as a negated test so that NaN also gives 0 and never reaches the integer cast, which
    // is undefined for it.
    if (!(value > 0.0f)) return 0;
    return value >= 255.0f ? 255u : static_cast<uint32_t>(value);
}

// The ground probe takes the level's meshes, the world's boxes and its
// class-1 geometries.
constexpr uint32_t kGroundProbeRayFlags = kRayFlagTest | 0x2 | 0x80 | 0x1000 | 0x40000;

}  // namespace

bool FX_SampleAmbientColour(const Instance* source, float scale, float height, uint32_t& colour) {
    if (source == nullptr || source->sceneEntity == nullptr) return false;
    qel::Scene* scene = static_cast<const qel::ISceneEntity*>(source->sceneEntity)->GetScene();
    if (scene == nullptr) return false;
    const qel::Vector4 point(source->position.x, source->position.y, source->position.z + height, 0.0f);
    if (scene->FindCell(point) == nullptr) return false;
    float coefficients[9][4];
    qel::Vector4 tint;
    float offset = 0.0f, probeScale = 1.0f;
    if (!scene->ComputeAmbientProbe(point, coefficients, tint, offset, probeScale)) return false;
    const float tints[3] = {tint.x, tint.y, tint.z};
    uint32_t rgb[3];
    for (int32_t c = 0; c < 3; ++c) {
        // The tint and probe scale act on the probe alone; the offset is added untinted, and the
        // caller's scale then multiplies the sum. A value of 0.5 becomes 127.5 and is cut to 127.
        const float value = (UpDownAverage(coefficients, c) * tints[c] * probeScale + offset) * scale;
        rgb[c] = ClampedByte(value * 255.0f);
    }
    // Bytes B, G, R from the lowest, as the particles keep their colours.
    colour = rgb[2] | rgb[1] << 8 | rgb[0] << 16;
    return true;
}

uint32_t FX_BlendTowardsAmbient(uint32_t key, uint32_t sample, int32_t blend) {
    uint32_t out = key & 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t from = static_cast<int32_t>((key >> shift) & 0xFFu);
        const int32_t to = static_cast<int32_t>((sample >> shift) & 0xFFu);
        // Signed arithmetic lets a channel fall as well as rise: from 200 towards 100 with blend
        // 1024 gives 200 - 25 = 175. The clamp keeps a blend outside 0..4096 from spilling into
        // the neighbouring byte.
        const int32_t mixed = std::clamp(from + (to - from) * blend / 4096, 0, 255);
        out |= static_cast<uint32_t>(mixed) << shift;
    }
    return out;
}

void FX_SetModelSurfaceSource(ModelSurfaceSource source) { s_surfaceSource = source; }

const SpreadMesh* FX_ModelSurfaceOf(const ObjectModelHeader* model) {
    if (model == nullptr) return nullptr;
    return s_surfaceSource != nullptr ? s_surfaceSource(model) : FX_MeshOfModel(model);
}

bool FX_SampleModelSurface(const Instance* source, const ObjectModelHeader* model, uint32_t flags,
                           qel::Vector3& position, qel::Vector3& normal) {
    const SpreadMesh* mesh = FX_ModelSurfaceOf(model);
    if (source == nullptr || mesh == nullptr || mesh->vertices == nullptr || mesh->triangles == nullptr ||
        mesh->vertexCount <= 0 || mesh->triangleCount <= 0 || source->boneMatrices == nullptr)
        return false;
    uint32_t pick = qel::NextRandom15();
    // One 15-bit draw cannot reach indexes past 32,767, so a second draw widens the pick to 30
    // bits.
    if (mesh->triangleCount > 0x7FFF) pick = pick << 15 | qel::NextRandom15();
    const SpreadTriangle& t = mesh->triangles[pick % static_cast<uint32_t>(mesh->triangleCount)];
    const int32_t bones = INSTANCE_GetBoneCount(source);
    qel::Vector3 corner[3];
    const uint16_t index[3] = {t.a, t.b, t.c};
    for (int32_t k = 0; k < 3; ++k) {
        // Both indexes are checked before use because the mesh and the bone matrices come from
        // separate arguments and need not match. Failing here leaves both outputs untouched.
        if (index[k] >= mesh->vertexCount) return false;
        const SpreadVertex& v = mesh->vertices[index[k]];
        if (v.segment < 0 || v.segment >= bones) return false;
        const qel::Vector3 local(static_cast<float>(v.x) * mesh->scale[0], static_cast<float>(v.y) * mesh->scale[1],
                                 static_cast<float>(v.z) * mesh->scale[2]);
        qel::Matrix4TransformPoint(corner[k], source->boneMatrices[v.segment], local);
    }
    float u = static_cast<float>(qel::NextRandom15()) / 32767.0f;
    float w = static_cast<float>(qel::NextRandom15()) / 32767.0f;
    // The two weights cover a parallelogram; the half beyond the edge from b to c is folded back
    // into the triangle. For example, 0.8 and 0.6 become 0.2 and 0.4. Without this, points would
    // land outside the triangle.
    if (u + w > 1.0f) {
        u = 1.0f - u;
        w = 1.0f - w;
    }
    const qel::Vector3 ab = corner[1] - corner[0];
    const qel::Vector3 ac = corner[2] - corner[0];
    qel::Vector3 n;
    qel::Vector3Cross(n, ab, ac);
    const float length = qel::Vector3Length(n);
    // A triangle without area has no direction to normalise, so it counts as facing straight up
    // and passes the downward test.
    normal = length > 0.0f ? n * (1.0f / length) : qel::Vector3(0.0f, 0.0f, 1.0f);
    // The comparison is strict, so a vertical face with z exactly 0 is kept. A refusal here has
    // already written the normal, but not the position.
    if ((flags & kSurfaceRejectDownward) && normal.z < kSurfaceDownwardZ) return false;
    position = corner[0] + ab * u + ac * w;
    return true;
}

bool FX_ProbeGround(Instance* source) {
    if (source == nullptr) return false;
    source->groundProbed = 1;
    // Stored before casting, so a miss on every try leaves the source's own position as the
    // result.
    source->groundProbePosition = source->position;
    const qel::Vector3 from = source->position;
    for (int32_t k = 1; k <= kGroundProbeTries; ++k) {
        // Each try starts again at the source and lengthens the segment: 4096, 8192, then 12288
        // down. A nearby floor therefore costs one short cast.
        const qel::Vector3 to(from.x, from.y, from.z - kGroundProbeStep * static_cast<float>(k));
        CollisionHit hit;
        if (CollisionRayCast(kGroundProbeRayFlags, from, to, hit, source)) {
            source->groundProbePosition = hit.position;
            return true;
        }
    }
    return false;
}

void FX_SetWaterFloorSearch(WaterFloorSearch search) { s_waterSearch = search; }

Instance* FX_FindWaterFloor(const qel::Vector3& point) {
    if (s_waterSearch == nullptr) return nullptr;
    // The order matters: a volume met within a short reach wins before a longer search can return
    // another.
    for (const float reach : kWaterFloorReach)
        if (Instance* volume = s_waterSearch(point, reach)) return volume;
    return nullptr;
}

float FX_WaterFloorHeight(Instance* volume, const qel::Vector3& point) {
    // The query result passes through a signed 32-bit integer, so the base height is a whole
    // number and may be negative; fractions come only from the wave hook.
    float height = static_cast<float>(static_cast<int32_t>(INSTANCE_Query(volume, kWaterSurfaceHeightQuery)));
    if (RENDER_GetViewHooks().waveHeight != nullptr) height += RENDER_GetViewHooks().waveHeight(volume, point);
    return height;
}

// Only the viewer's position row is read; its rotation has no influence. When both positions
// coincide, atan2 yields 0 for both angles and the frame is still a valid rotation.
void FX_FacingFrame(qel::Matrix4& out, const qel::Vector3& position, const qel::Matrix4& viewer) {
    const float dx = position.x - viewer.m[3][0];
    const float dy = position.y - viewer.m[3][1];
    const float dz = position.z - viewer.m[3][2];
    const float pitch = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
    // The quarter turn puts -y on the direction instead of x. For a position due +x of the viewer,
    // yaw is 90 degrees and the y row is (-1, 0, 0), so -y points along +x.
    const float yaw = std::atan2(dy, dx) + 1.5707964f;
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    out = qel::Matrix4{};
    // Rows are the images of x, y and z; -y, the forward axis, ends on the
    // direction towards the position.
    out.m[0][0] = cy;
    out.m[0][1] = sy;
    out.m[0][2] = 0.0f;
    out.m[1][0] = -cp * sy;
    out.m[1][1] = cp * cy;
    out.m[1][2] = -sp;
    out.m[2][0] = -sy * sp;
    out.m[2][1] = cy * sp;
    out.m[2][2] = cp;
}
