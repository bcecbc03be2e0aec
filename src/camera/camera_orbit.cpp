/*
 * Converts points to distance and angles in an orbit frame and back, and supports that with
 * vector, model fade, collision distance and settings lookups. SphericalOf and FromSpherical undo
 * each other for the same frame, provided its axes are orthonormal, so a camera can change the
 * angles in between. The functions hold no state; results go to the return value, the out
 * parameters or the drawables.
 */
#include "camera/camera_orbit.h"

#include "data/res/dtp_data_section.h"
#include "instance/record/instance.h"
#include "instance/record/instance_geometries.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"
#include "render/layer/instance_drawable.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;

namespace camera_orbit {

bool Normalise(Vector4& v) {
    if (!qel::Vector3CanNormalize(V3(v))) return false;
    const float l = Length(v);
    // Squares overflow once a component passes about 1.8e19, and dividing by an infinite length
    // would return a zero vector as if it were normalised.
    if (!std::isfinite(l) || l <= 0.0f) return false;
    v = Scale(v, 1.0f / l);
    return true;
}

float Wrap2Pi(float x) {
    constexpr float kTwoPi = 6.2831855f;
    // floor, unlike fmod, also brings negative angles into range: -1 becomes about 5.28.
    return x - kTwoPi * std::floor(x / kTwoPi);
}

Spherical SphericalOf(const Matrix4& frame, const Vector4& point) {
    const Vector4 d = Sub(point, Row(frame, 3));
    const float x = Dot(d, Row(frame, 0)), y = Dot(d, Row(frame, 1)), z = Dot(d, Row(frame, 2));
    Spherical s;
    s.distance = std::sqrt(x * x + y * y + z * z);
    s.inclination = std::atan2(std::sqrt(x * x + y * y), z);
    // atan2 gives -pi to pi, so a caller that needs 0 to 2 pi must wrap it. A point at the origin
    // gets 0 for both angles, not the struct's defaults.
    s.azimuth = std::atan2(y, x);
    if (!std::isfinite(s.distance)) s = Spherical{};
    return s;
}

Vector4 FromSpherical(const Matrix4& frame, float distance, float inclination, float azimuth) {
    const float s = std::sin(inclination);
    const Vector3 local(distance * s * std::cos(azimuth), distance * s * std::sin(azimuth),
                        distance * std::cos(inclination));
    Vector3 out;
    qel::Matrix4TransformPoint(out, frame, local);
    return V4(out);
}

Matrix4 YawFrame(float yaw, const Vector4& at) {
    Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, Vector3(0.0f, 0.0f, yaw));
    SetTranslation(m, at);
    return m;
}

void WriteModelFade(Instance* target, float fade) {
    if (target == nullptr) return;
    if (qel::InstanceDrawable* drawable = qel::InstanceDrawable::FromDrawable(target->drawable))
        drawable->SetFade(fade);
    // Only direct children are visited, not their own attachments. They get the fade even when the
    // target has no drawable.
    for (Instance* c = target->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling)
        if (qel::InstanceDrawable* drawable = qel::InstanceDrawable::FromDrawable(c->drawable)) drawable->SetFade(fade);
}

bool GeometryDistance(const Instance* instance, const Vector4& point, float& out) {
    if (instance == nullptr) return false;
    bool found = false;
    auto consider = [&](const Geometry* g) {
        if (g == nullptr) return;
        Vector3 at, normal;
        g->ClosestPoint(at, normal, V3(point));
        const float d = Length(Sub(V4(at), point));
        // The first shape overwrites whatever the caller left in out; later ones only lower it.
        // Without a shape, out stays untouched.
        if (!found || d < out) out = d;
        found = true;
    };
    if (instance->physicsProxy != nullptr) consider(instance->physicsProxy->geometry);
    if (const InstanceGeometryTable* table = instance->geometryTable)
        for (int32_t i = 0; i < table->count && i < InstanceGeometryTable::kCapacity; ++i)
            consider(table->geometries[i]);
    return found;
}

bool SettingsItem(int32_t id, const void*& data, uint32_t& size) {
    if (id <= 0) return false;
    data = DTP_GetLoadedData(static_cast<uint32_t>(id));
    size = data != nullptr ? DTP_GetLoadedDataSize(static_cast<uint32_t>(id)) : 0;
    return data != nullptr && size > 0;
}

CameraDataSpan SettingsSpan(const void* record, int32_t id, int32_t defaultId) {
    for (int32_t each : {id, defaultId}) {
        const void* data = nullptr;
        uint32_t size = 0;
        // Matching the address proves the record starts this item, so the size belongs to it.
        if (record != nullptr && SettingsItem(each, data, size) && data == record) return CameraDataSpan(data, size);
    }
    return CameraDataSpan();
}

}  // namespace camera_orbit
