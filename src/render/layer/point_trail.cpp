/*
 * Records where a segment of an instance has been and replays those positions as fading points.
 * Recording finds or makes the trail for a key and unit in gEffectTable and stores offsets from
 * the buffer's origin. Each update moves that origin to the owner and feeds a random part of the
 * offsets into the point buffer, so the whole trail travels with its owner. The renderer then ages
 * the buffer.
 */
#include "render/layer/point_trail.h"

#include <new>

#include "core/math/matrix.h"
#include "core/math/random.h"
#include "instance/record/instance.h"
#include "render/layer/beam.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_textures.h"

namespace {

constexpr uint32_t kTrailDrawWord = 0x80205afc;
constexpr int32_t kTrailSeedSize = 14;

FXPointTrail* FindRecorder(int32_t key, int32_t unit) {
    for (FXInstance* slot : gEffectTable) {
        // Pool effects are skipped before the downcast, since trails are allocated on their own
        // with new.
        if (slot == nullptr || slot->kind != FX_KIND_POINT_TRAIL || GetEffectPool().Contains(slot)) continue;
        auto* trail = static_cast<FXPointTrail*>(slot);
        // Key and unit are narrowed just as MakeRecorder stores them, otherwise a wide value would
        // never match its own trail.
        if (trail->variant == static_cast<uint8_t>(key) && trail->unitKey == static_cast<int16_t>(unit)) return trail;
    }
    return nullptr;
}

FXPointTrail* MakeRecorder(Instance* owner, int32_t key) {
    FX_RefreshDefaultEffectTextures();
    int32_t free = -1;
    for (int32_t i = 0; i < 4 && free < 0; ++i)
        if (gEffectTable[i] == nullptr) free = i;
    if (free < 0) return nullptr;
    auto* trail = new (std::nothrow) FXPointTrail;
    if (trail == nullptr) return nullptr;
    const int16_t drift[3] = {0, 0, 2};
    // Key 2 fades more slowly: its step is 255 / 20 = 12, so a point is freed at its 22nd ageing
    // step. Other keys get 255 / 10 = 25 and free it at the 11th.
    trail->pointBuffer = FX_CreatePointBuffer(FXPointTrail::kBufferPoints, key == 2 ? 20 : 10,
                                              gFxDefaultTextures.frames[kFxDefaultGlowFrame], kTrailDrawWord, drift, 2);
    if (trail->pointBuffer == nullptr) {
        delete trail;
        return nullptr;
    }
    trail->pointBuffer->origin = qel::Vector4(owner->position.x, owner->position.y, owner->position.z, 1.0f);
    trail->owner = owner;
    trail->ownerSerial = owner->serial;
    owner->markerBits |= kInstanceMarkerEffects;
    trail->kind = FX_KIND_POINT_TRAIL;
    trail->variant = static_cast<uint8_t>(key);
    trail->endCountdown = -1;
    trail->id = 0;
    trail->unitKey = static_cast<int16_t>(owner->streamUnitID);
    trail->unitId = owner->streamUnitID;
    trail->update = FX_PointTrailUpdate;
    trail->active = 1;
    // The trail enters the table only once it has its buffer; FX_RecordPointTrail reads the
    // buffer's origin without checking for null.
    gEffectTable[free] = trail;
    FX_SetKindRenderer(FX_KIND_POINT_TRAIL, FX_DrawPointTrail);
    FXInstance::LinkActive(trail);
    return trail;
}

int16_t Truncate16(float v) {
    // Only NaN differs from itself. It and out-of-range values are handled first because
    // converting them to int16_t is undefined: 40000.0 gives 32767, while -3.7 simply truncates to
    // -3.
    if (!(v == v)) return 0;
    if (v > 32767.0f) return 32767;
    if (v < -32768.0f) return -32768;
    return static_cast<int16_t>(v);
}

}  // namespace

FXPointTrail* FX_RecordPointTrail(Instance* owner, int32_t segment, int32_t key) {
    if (owner == nullptr) return nullptr;
    FXPointTrail* trail = FindRecorder(key, owner->streamUnitID);
    if (trail == nullptr) trail = MakeRecorder(owner, key);
    if (trail == nullptr || trail->count >= FXPointTrail::kMaxPoints) return trail;
    qel::Matrix4 m;
    if (!FX_AnchorMatrix(owner, segment, m)) return trail;
    // This is the owner's position at creation or at the last update. With origin x at 100 and the
    // segment at 112.8, the stored x is 12.
    const qel::Vector4& o = trail->pointBuffer->origin;
    FxTrailPoint& p = trail->points[trail->count++];
    p.x = Truncate16(m.m[3][0] - o.x);
    p.y = Truncate16(m.m[3][1] - o.y);
    p.z = Truncate16(m.m[3][2] - o.z);
    return trail;
}

void FX_PointTrailUpdate(FXInstance* effect, ParticleSystem*, Instance*) {
    auto* trail = static_cast<FXPointTrail*>(effect);
    if (trail->pointBuffer == nullptr || trail->owner == nullptr) return;
    const qel::Vector3& at = trail->owner->position;
    trail->pointBuffer->origin = qel::Vector4(at.x, at.y, at.z, 1.0f);
    for (int32_t i = 0; i < trail->count; ++i) {
        // About half the points pass each time. A full trail of 512 adds some 256 per update, so
        // the 1792-entry ring comes round after about seven updates.
        if ((qel::Rand() & 1) == 0) continue;
        const FxTrailPoint& p = trail->points[i];
        FX_AddPoint(trail->pointBuffer, qel::Vector3(p.x, p.y, p.z), kTrailSeedSize);
    }
}

void FX_DrawPointTrail(FXInstance* effect, const qel::Matrix4&, const Instance* viewer) {
    if (effect == nullptr || GetEffectPool().Contains(effect)) return;
    auto* trail = static_cast<FXPointTrail*>(effect);
    if (viewer == nullptr || trail->unitKey != static_cast<int16_t>(viewer->streamUnitID)) return;
    FX_DrawPointBuffer(trail->pointBuffer, viewer);
}

void FX_FreePointTrail(FXPointTrail* trail) {
    if (trail == nullptr) return;
    FX_FreePointBuffer(trail->pointBuffer);
    trail->pointBuffer = nullptr;
    delete trail;
}
