/*
 * Blends the sun lights of the viewer's unit and the units beyond into one light and writes the
 * result into that light. InterpolateSunLight gathers the units through the view hook and passes
 * them to BlendSunLight, which keeps running weighted averages of rotation, colour and level. One
 * scene light is then chosen to carry the outcome.
 */
#include "render/scene/sun_light.h"

#include <cmath>

#include "core/math/quat.h"
#include "render/backend/pc_light.h"

namespace qel {

namespace {

// The rotation of a matrix whose axes may be mirrored (a negative
// determinant): the mirrored z axis is turned back first.
Quat QuatFromMatrix4Unmirrored(const Matrix4& m) {
    Matrix4 r = m;
    const float det = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
                      m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
                      m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
    // Negating one row flips the determinant's sign, leaving a proper rotation that a quaternion
    // can express. Axes (1,0,0), (0,1,0), (0,0,-1) thus give the identity.
    if (det < 0.0f)
        for (int c = 0; c < 3; ++c) r.m[2][c] = -r.m[2][c];
    Quat q;
    QuatFromMatrix4(q, r);
    QuatNormalize(q);
    return q;
}

Quat OrientationOf(const SunLightRecord& record) {
    return record.orientation != nullptr ? QuatFromMatrix4Unmirrored(*record.orientation) : kQuatIdentity;
}

}  // namespace

ISceneLight* BlendSunLight(const SunLightUnitView& viewer, const SunLightUnitView* beyond, int32_t count) {
    ISceneLight* chosen = nullptr;
    // Two weight sums run side by side: colourWeight counts only units with a light, levelWeight
    // every unit that takes part, the viewer included even without a light.
    float best = 0.0f, colourWeight = 0.0f, level = 0.0f, levelWeight = viewer.weight;
    Quat q = kQuatIdentity;
    float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const bool ownLight = viewer.record.light != nullptr;
    if (ownLight) {
        chosen = viewer.record.light;
        colourWeight = viewer.weight;
        q = OrientationOf(viewer.record);
        for (int k = 0; k < 3; ++k) c[k] = viewer.record.colour[k];
        level = viewer.record.level;
    }
    for (int32_t i = 0; i < count; ++i) {
        const SunLightUnitView& unit = beyond[i];
        const float w = unit.weight;
        if (!(w > 0.0f)) continue;   // a NaN weight too
        const SunLightRecord& r = unit.record;
        if (r.light != nullptr) {
            if (chosen == nullptr) {
                chosen = r.light;
                best = w;
                q = OrientationOf(r);
                for (int k = 0; k < 3; ++k) c[k] = r.colour[k];
                c[3] = 0.0f;
            } else {
                // The newcomer's share of the weight so far: after 3, a weight of 1 moves rotation
                // and colour a quarter of the way. Since w is above 0, the divisor is not 0 even
                // when the viewer's weight is.
                const float t = w / (colourWeight + w);
                QuatSlerp(q, q, OrientationOf(r), t);
                const float cu[4] = {r.colour[0], r.colour[1], r.colour[2], 0.0f};
                for (int k = 0; k < 4; ++k) c[k] += (cu[k] - c[k]) * t;
                // The viewer's own light is never replaced. The strict comparison keeps the first
                // of equal weights.
                if (!ownLight && best < w) {
                    chosen = r.light;
                    best = w;
                }
            }
            colourWeight += w;
        }
        // A unit without a light dims the sun but leaves its colour alone: a viewer of level 8 and
        // weight 3 beside a lightless unit of weight 1 ends at 6.
        const float unitLevel = r.light != nullptr ? r.level : 0.0f;
        level += (unitLevel - level) * (w / (levelWeight + w));
        levelWeight += w;
    }
    if (chosen == nullptr) return nullptr;
    Matrix4 rotation;
    Matrix4FromQuat(rotation, q);
    // The matrix passed on is a pure rotation, with no position from any unit.
    rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
    rotation.m[3][3] = 1.0f;
    chosen->SetMatrix(rotation);
    if (IRenderLight* renderLight = chosen->GetRenderLight()) {
        const float colour[4] = {c[0], c[1], c[2], 1.0f};
        renderLight->SetColor(colour);
        // The render light's brightness is its level.
        renderLight->SetIntensity(level);
    }
    return chosen;
}

DefaultSunLightInterpolationCallback& DefaultSunLightInterpolationCallback::Instance() {
    static DefaultSunLightInterpolationCallback s_callback;
    return s_callback;
}

ISceneLight* DefaultSunLightInterpolationCallback::InterpolateSunLight() {
    // Either failure returns before the blend, so no light is changed.
    if (view == nullptr) return nullptr;
    SunLightUnitView viewer;
    DynArray<SunLightUnitView> beyond(kMemTagContainer);
    if (!view(viewer, beyond)) return nullptr;
    return BlendSunLight(viewer, beyond.Data(), beyond.Count());
}

}  // namespace qel
