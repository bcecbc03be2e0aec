// The game camera's searches for an unblocked view: around an occluder
// (ResolveOcclusion) and along the probe from the pivot (ProbeOcclusion).
#include <cmath>

#include "camera/camera_collision.h"
#include "physics/collision_ray.h"
#include "physics/shape_sweep.h"

using qel::Vector3;
using qel::Vector4;

namespace {

// Largest finite float, so a found candidate beats it. Weighting it by 5 overflows to infinity,
// which still loses each comparison.
constexpr float kNoCandidate = 3.402823e+38f;
constexpr float kHalfPi = 1.5707964f;

Vector3 V3(const Vector4& v) { return Vector3(v.x, v.y, v.z); }
Vector4 V4(const Vector3& v) { return Vector4(v.x, v.y, v.z, 0.0f); }
Vector4 Sub(const Vector4& a, const Vector4& b) { return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
Vector4 Add(const Vector4& a, const Vector4& b) { return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
Vector4 Scale(const Vector4& a, float s) { return Vector4(a.x * s, a.y * s, a.z * s, 0.0f); }
float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector4& a) { return std::sqrt(Dot(a, a)); }
Vector4 Cross(const Vector4& a, const Vector4& b) {
    return Vector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// `v` turned by `angle` about the unit `axis`, right-handed: counter-clockwise
// seen from the axis's tip.
Vector4 Rotated(const Vector4& v, const Vector4& axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // Rodrigues' rotation: a quarter turn of (1, 0, 0) about +Z gives (0, 1, 0). An axis not of
    // unit length would distort the result.
    return Add(Add(Scale(v, c), Scale(Cross(axis, v), s)), Scale(axis, Dot(axis, v) * (1.0f - c)));
}

// The point a segment cast hits, or false.
bool Ray(const Vector4& from, const Vector4& to, Vector4& hit) {
    CollisionHit h;
    if (!CollisionRayCast(kCameraRayFlags, V3(from), V3(to), h, nullptr)) return false;
    hit = V4(h.position);
    return true;
}

}  // namespace

float CameraCollision::ArcSearch(Player* player, const Vector4& axis, float limitDegrees, int32_t halvings,
                                 Vector4& candidate) {
    const Vector4 offset = Sub(wanted, pivot);
    float hi = limitDegrees * 3.1415927f / 180.0f;
    float lo = 0.0f;
    bool found = false;
    for (int32_t k = 0; k < halvings; ++k) {
        const float a = (lo + hi) * 0.5f;
        const Vector4 x = Add(pivot, Rotated(offset, axis, a));
        if (IsBlocked(player, pivot, x)) {
            lo = a;
        } else {
            hi = a;
            candidate = x;
            found = true;
        }
    }
    if (!found) {
        candidate = wanted;
        return kNoCandidate;
    }
    return Length(Sub(wanted, candidate));
}

Vector4 CameraCollision::ResolveOcclusion(Player* player, const Vector4& side, const Vector4& from,
                                          const Vector4& second, const Vector4& to) {
    sideReference = side;
    pivot = from;
    secondReference = second;
    wanted = to;
    if (!IsBlocked(player, pivot, wanted)) return wanted;

    CameraSweepProbe probe;
    probe.radius = radius;
    probe.start = V3(pivot);
    probe.desired = V3(wanted);
    probe.meshes = CollisionMeshList{meshes.Data(), meshes.Count()};
    probe.minimumDistance = minimumDistance;
    CameraSweepSphere(probe);
    swept = V4(probe.reached);
    shortfall = probe.shortfall;

    // With little to gain, or at full pull-in, the arc searches and their up to 25 block tests are
    // skipped. kNoCandidate then makes the final test fall through to the swept point.
    if (shortfall < 10.0f || pullInLevel >= 1.0f) {
        bestCandidate = swept;
        bestCost = kNoCandidate;
    } else {
        const Vector4 up(0.0f, 0.0f, 1.0f, 0.0f);
        // The sign picks the turn that swings the camera towards the side reference. With wanted
        // at the origin, pivot (0, 100, 0) and side (100, 0, 0), s is 10000, and a turn about +Z
        // moves the camera towards +X.
        const float s = Dot(Cross(Sub(sideReference, wanted), Sub(pivot, wanted)), up);
        const Vector4 preferred = s >= 0.0f ? up : Scale(up, -1.0f);
        candidateCosts[0] = ArcSearch(player, preferred, 45.0f, 10, candidates[0]);
        // The other three directions get half the halvings and five times the cost, so they win
        // only when their move is under a fifth of the preferred one.
        candidateCosts[1] = ArcSearch(player, Scale(preferred, -1.0f), 45.0f, 5, candidates[1]) * 5.0f;
        Vector4 h = Cross(up, Sub(wanted, pivot));
        if (qel::Vector3CanNormalize(V3(h))) {
            h = Scale(h, 1.0f / Length(h));
            candidateCosts[2] = ArcSearch(player, h, 25.0f, 5, candidates[2]) * 5.0f;
            candidateCosts[3] = ArcSearch(player, Scale(h, -1.0f), 25.0f, 5, candidates[3]) * 5.0f;
        } else {
            // The wanted point is straight above or below the pivot, which leaves no horizontal
            // axis to tilt about. At this cost the zero vectors can't win, since slot 0 never
            // costs more and takes ties.
            candidateCosts[2] = candidateCosts[3] = kNoCandidate;
            candidates[2] = candidates[3] = Vector4();
        }
        // The cheapest; an earlier one wins a tie.
        int32_t best = 0;
        for (int32_t i = 1; i < 4; ++i)
            if (candidateCosts[i] < candidateCosts[best]) best = i;
        bestCandidate = candidates[best];
        bestCost = candidateCosts[best];
    }

    const float d = pullInLevel * 0.25f + 0.75f;
    pulledIn = true;
    hold = false;
    // The arc must be clearly cheaper than pulling in. At pullInLevel 0, d is 0.75, so a shortfall
    // of 300 needs a cost below 100; at 0.5 the bound drops to about 43.
    if ((1.0f - d) * shortfall > bestCost * d && !IsBlocked(player, pivot, bestCandidate)) return bestCandidate;
    return swept;
}

Vector4 CameraCollision::ProbeOcclusion(const Vector4& from, const Vector4& end, float probeRadius) {
    const Vector4 d = Sub(end, from);
    // A probe without a radius has no sides to look along.
    if (d.x * d.x + d.y * d.y < 1e-06f || !(probeRadius > 0.0f)) return end;
    const float length = Length(d);
    const Vector4 e = Scale(d, 1.0f / length);
    Vector4 h(d.x, d.y, 0.0f, 0.0f);
    h = Scale(h, 1.0f / Length(h));
    const Vector4 sideways(h.y, -h.x, 0.0f, 0.0f);
    // Similar triangles turn a sideways clearance into a reach along the probe: with length 400
    // and radius 40, a wall 15 to the side allows 150.
    const float k = length / probeRadius;
    float reach[2] = {length, length};
    for (int32_t side = 0; side < 2; ++side) {
        const float q = side == 0 ? 1.0f : -1.0f;
        float& r = reach[side];
        const Vector4 out = Add(from, Scale(sideways, q * probeRadius));
        Vector4 hit, base;
        float c;
        if (Ray(from, out, hit)) {
            c = std::fabs(Dot(Sub(hit, from), sideways));
            r = c * k;
            base = Add(from, Scale(e, r));
            pulledIn = true;
        } else {
            c = probeRadius;
            base = end;
            if (Ray(out, Sub(from, Scale(h, probeRadius)), hit)) {
                const float lateral = std::fabs(Dot(Sub(hit, from), sideways));
                const float along = std::fabs(Dot(Sub(hit, from), e));
                // A hit behind the pivot shortens the reach less the further back it lies. With
                // length 400 and radius 40 on a level probe, a hit 20 sideways and 20 back weighs
                // one half, giving 300.
                r = r + (lateral * k - r) * std::atan2(lateral, along) / kHalfPi;
                pulledIn = true;
            }
        }
        // Five bisection steps look for the smallest sideways offset whose line from base is
        // blocked. From c = 40 they try 20, then 10 after a hit or 30 after a miss; hits can only
        // lower r.
        float x = c * 0.5f, step = c * 0.25f;
        for (int32_t i = 0; i < 5; ++i) {
            if (!Ray(base, Add(from, Scale(sideways, q * x)), hit)) {
                x += step;
            } else {
                r = std::fmin(r, x * k);
                pulledIn = true;
                x -= step;
            }
            step *= 0.5f;
        }
    }
    const float distance = std::fmax(minimumDistance, std::fmin(reach[0], reach[1]));
    return Add(from, Scale(e, distance));
}
