// The wall probe of the pole and hang tests (INSTANCE_ProbeWallNormal).
#include <cmath>
#include <cstring>

#include "core/math/matrix.h"
#include "core/util/routines.h"
#include "core/memory/arena.h"
#include "data/objects/object_tracker.h"
#include "instance/markup/instance_wall_probe.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "physics/collision_mesh.h"
#include "physics/multibody_system.h"
#include "physics/sphere_sweep.h"

using qel::Vector3;

namespace {

// Byte offsets into the object's data: the first slot holds a 32-bit arena offset of the probe
// record, the second a 16-bit signed spread.
constexpr uint32_t kProbeRecordSlot = 0x82C;
constexpr uint32_t kSpreadSlot = 0x83C;
constexpr uint32_t kProbeRecordSize = 0x20;
constexpr int32_t kMeshCapacity = 60;
constexpr int32_t kContactCapacity = 30;
// Contacts nearer than this to the markup item's segment are left out of the normal sum.
constexpr float kNearSegment = 9.481500625610352f;
constexpr uint32_t kAllMaterials = 255;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, v.z); }

float ReadFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// The object's probe record: offset O, height h and radius r, and its spread
// k; false when the object has none or it lies outside the object's section.
struct ProbeRecord {
    Vector3 offset;
    float height = 0.0f, radius = 0.0f, spread = 0.0f;
};
bool ReadProbeRecord(const Instance* instance, ProbeRecord& out) {
    const ObjectTrackerEntry* object = instance->object;
    // The spread is the later of the two slots, so a size of at least 0x83E bytes covers reading
    // both.
    if (object == nullptr || object->objectData == nullptr || object->dataSize < kSpreadSlot + 2) return false;
    const auto* data = static_cast<const uint8_t*>(object->objectData);
    uint32_t ref = 0;
    std::memcpy(&ref, data + kProbeRecordSlot, sizeof ref);
    if (ref == 0) return false;
    const uint64_t begin = qel::ArenaOffsetOf(data), end = begin + object->dataSize;
    // The reference counts from the arena's start, so it must fall inside this object's section
    // before it becomes a pointer. With begin 0x1000 and size 0x900, the last accepted value is
    // 0x18E0. The 64-bit sum keeps a large reference from wrapping past the test.
    if (ref < begin || uint64_t{ref} + kProbeRecordSize > end) return false;
    const uint8_t* record = data + (ref - begin);
    out.offset = Vector3(ReadFloat(record + 0x0C), ReadFloat(record + 0x10), ReadFloat(record + 0x14));
    out.height = ReadFloat(record + 0x18);
    out.radius = ReadFloat(record + 0x1C);
    int16_t k = 0;
    std::memcpy(&k, data + kSpreadSlot, sizeof k);
    out.spread = static_cast<float>(k);
    return std::isfinite(out.height) && std::isfinite(out.radius);
}

// A mesh without an owner or without flag bytes is swept; only the bit in the owner's second flag
// byte excludes it.
bool MeshSkipsSweeps(const CollisionMesh* mesh) {
    if (mesh->owner.IsNull()) return false;
    const auto* owner = static_cast<const CollisionMeshOwner*>(mesh->owner.Get());
    const uint8_t* bytes = owner->flagBytes.Get();
    return bytes != nullptr && (bytes[1] & kMeshOwnerNoSweep) != 0;
}

bool SameContact(const SweepContact& a, const SweepContact& b) {
    return a.faceIndex == b.faceIndex && a.depth == b.depth && qel::Vector3Equal(a.position, b.position) &&
           qel::Vector3Equal(a.normal, b.normal);
}

Vector3 Min(const Vector3& a, const Vector3& b) {
    return Vector3(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
}
Vector3 Max(const Vector3& a, const Vector3& b) {
    return Vector3(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
}

}  // namespace

// Sweeps a sphere along four upright segments around the offset point and sums the unit normals of
// what it meets. Without an instance or probe record it returns false and leaves outDirection
// untouched; with no contact it returns false but writes the forward axis.
bool INSTANCE_ProbeWallNormal(Instance* instance, const Vector3& P, Vector3* outDirection, const MarkupItem* item) {
    ProbeRecord probe;
    if (instance == nullptr || !ReadProbeRecord(instance, probe)) return false;
    qel::Matrix4 M;
    qel::Matrix4BuildRotationZYX(M, instance->rotation);
    Vector3 F(M.m[1][0], M.m[1][1], M.m[1][2]), U(M.m[2][0], M.m[2][1], M.m[2][2]);
    qel::Vector3SafeNormalize(F);
    qel::Vector3SafeNormalize(U);
    const float r = probe.radius, h = probe.height, k = probe.spread;
    const Vector3 C = Flat(P + probe.offset);
    const Vector3 e = Flat(U * h + Vector3(2.0f * r, 2.0f * r, 2.0f * r));
    // U * h can be negative on an axis, so the corners are sorted per component. With h 100, r 10
    // and U.z -1, e.z is -80 and C - e is the upper corner in z.
    const Vector3 boxMin = Min(C - e, C + e), boxMax = Max(C - e, C + e);
    // The segment follows world z whatever the instance's tilt, centred on C: with C.z 50 and h
    // 100 it runs from 0 to 100.
    const Vector3 A = Flat(C - Vector3(0.0f, 0.0f, h * 0.5f)), B = Flat(C + Vector3(0.0f, 0.0f, h * 0.5f));
    const CollisionMesh* meshes[kMeshCapacity];
    const int32_t meshCount =
        gMultibodySystem != nullptr ? gMultibodySystem->QueryMeshesInBox(boxMin, boxMax, meshes, kMeshCapacity) : 0;
    const Vector3 shifts[4] = {F * k, U * k, F * -k, U * -k};
    SweepContact contacts[kContactCapacity];
    const CollisionMesh* from[kContactCapacity];
    int32_t count = 0;
    const Vector3 rrr(r, r, r);
    for (const Vector3& shift : shifts) {
        const Vector3 S = Flat(A + shift), E = Flat(B + shift);
        for (int32_t m = 0; m < meshCount && count < kContactCapacity; ++m) {
            if (meshes[m] == nullptr || MeshSkipsSweeps(meshes[m])) continue;
            SweepContact found[kContactCapacity];
            // Only the remaining room is offered: with 25 contacts held, at most 5 more are
            // requested.
            const int32_t got = meshes[m]->SweepSphereByFlags(found, kContactCapacity - count, S, E, r,
                                                              Flat(Min(S, E) - rrr), Flat(Max(S, E) + rrr),
                                                              kAllMaterials);
            for (int32_t i = 0; i < got && count < kContactCapacity; ++i) {
                // A contact met again by another probe segment counts once.
                bool repeat = false;
                for (int32_t j = 0; j < count && !repeat; ++j)
                    repeat = from[j] == meshes[m] && SameContact(contacts[j], found[i]);
                if (repeat) continue;
                from[count] = meshes[m];
                contacts[count++] = found[i];
            }
        }
    }
    if (count == 0) {
        if (outDirection != nullptr) *outDirection = F;
        return false;
    }
    Vector3 A0, B0;
    // A0 and B0 are used only where hasSegment is true.
    const bool hasSegment = item != nullptr && MarkupItem::GetSegment(item, 0, A0, B0);
    Vector3 sum;
    for (int32_t i = 0; i < count; ++i) {
        if (hasSegment) {
            Vector3 nearest;
            qel::ClosestPointOnLine(nearest, Flat(A0), Flat(B0), contacts[i].position, true);
            // A contact skipped here still counts as a hit: if all are skipped, the forward axis
            // is used below and the function returns true.
            if (qel::Vector3Length(Flat(contacts[i].position - nearest)) < kNearSegment) continue;
        }
        Vector3 n = Flat(contacts[i].normal);
        qel::Vector3SafeNormalize(n);
        sum = Flat(sum + n);
    }
    // Normals can cancel, as (1, 0, 0) and (-1, 0, 0) do, and a level floor alone gives a sum with
    // no horizontal part. The forward axis replaces both.
    if (qel::Vector3IsZero(sum) || qel::Vector3IsZeroXY(sum)) sum = F;
    if (outDirection != nullptr) {
        Vector3 a = hasSegment ? Flat(B0 - A0) : Vector3();
        qel::Vector3SafeNormalize(a);
        // Takes out the part of the sum along the item's segment, leaving a direction square to
        // it: sum (1, 0, 1) with a (0, 0, 1) has dot 1 and leaves (1, 0, 0).
        Vector3 d = Flat(sum - a * qel::Vector3Dot(sum, a));
        qel::Vector3SafeNormalize(d);
        *outDirection = d;
    }
    return true;
}
