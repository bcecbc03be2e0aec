// What the orbiting player cameras (combat, vehicle) and the scope share:
// small vector steps on the w-less Vector4s the components hand out, the
// spherical coordinates of a point in an orbit frame, the model fade of a
// target and its attachments, and the settings lookup by data id.
#pragma once
#include <cmath>
#include <cstdint>

#include "camera/camera_settings.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"

struct Instance;

namespace camera_orbit {

inline qel::Vector4 Add(const qel::Vector4& a, const qel::Vector4& b) {
    return qel::Vector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f);
}
inline qel::Vector4 Sub(const qel::Vector4& a, const qel::Vector4& b) {
    return qel::Vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}
inline qel::Vector4 Scale(const qel::Vector4& a, float s) { return qel::Vector4(a.x * s, a.y * s, a.z * s, 0.0f); }
inline qel::Vector4 Lerp(const qel::Vector4& a, const qel::Vector4& b, float t) { return Add(a, Scale(Sub(b, a), t)); }
inline float Lerp(float a, float b, float t) { return a + t * (b - a); }
inline float Dot(const qel::Vector4& a, const qel::Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(const qel::Vector4& a) { return std::sqrt(Dot(a, a)); }
inline qel::Vector3 V3(const qel::Vector4& v) { return qel::Vector3(v.x, v.y, v.z); }
inline qel::Vector4 V4(const qel::Vector3& v) { return qel::Vector4(v.x, v.y, v.z, 0.0f); }
inline qel::Vector4 Row(const qel::Matrix4& m, int32_t r) { return qel::Vector4(m.m[r][0], m.m[r][1], m.m[r][2], 0.0f); }
inline void SetTranslation(qel::Matrix4& m, const qel::Vector4& p) {
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    m.m[3][3] = 1.0f;
}
// `v` scaled to length 1; false (v unchanged) for a vector too short or not finite.
bool Normalise(qel::Vector4& v);
// x wrapped into 0..2 pi.
float Wrap2Pi(float x);

// A point in the frame's spherical coordinates: inclination 0 straight
// above the origin, pi/2 level; azimuth pi/2 along the frame's +Y axis.
struct Spherical {
    float distance = 0.0f;
    float inclination = 1.5707964f;
    float azimuth = 1.5707964f;
};
Spherical SphericalOf(const qel::Matrix4& frame, const qel::Vector4& point);
qel::Vector4 FromSpherical(const qel::Matrix4& frame, float distance, float inclination, float azimuth);
// Rotation about Z by `yaw` (built Rz Ry Rx with zero x and y) at `at`.
qel::Matrix4 YawFrame(float yaw, const qel::Vector4& at);

// The model fade of the instance's drawable and of every instance attached
// to it.
void WriteModelFade(Instance* target, float fade);
// The distance from `point` to the instance's collision geometry; false when
// it has none.
bool GeometryDistance(const Instance* instance, const qel::Vector4& point, float& out);

// The data item of a camera settings id: its bytes and size, or false (id 0
// or below, or nothing loaded).
bool SettingsItem(int32_t id, const void*& data, uint32_t& size);
// The whole item of a record found by SettingsItem under `id` or
// `defaultId` (what its references must lie inside); empty for another.
CameraDataSpan SettingsSpan(const void* record, int32_t id, int32_t defaultId);
// The record `check` accepts under the camera's own settings id (unless -1),
// else under the target player's default id, the `defaultId` field of its
// object data; null when neither gives one.
template <class Check>
auto FindSettings(int32_t ownId, const Instance* target, int32_t PlayerObjectData::*defaultId, Check check)
    -> decltype(check(static_cast<const void*>(nullptr), uint32_t{0})) {
    using Record = decltype(check(static_cast<const void*>(nullptr), uint32_t{0}));
    auto lookup = [&check](int32_t id) -> Record {
        const void* data = nullptr;
        uint32_t size = 0;
        return SettingsItem(id, data, size) ? check(data, size) : nullptr;
    };
    Record found = ownId != -1 ? lookup(ownId) : nullptr;
    if (found == nullptr)
        if (const PlayerObjectData* data = PLAYER_GetObjectData(target)) found = lookup(data->*defaultId);
    return found;
}

}  // namespace camera_orbit
