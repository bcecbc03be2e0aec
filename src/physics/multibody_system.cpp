#include "physics/multibody_system.h"

#include <atomic>
#include <cmath>

#include "core/math/scalar.h"
#include "physics/collision_mesh.h"
#include "physics/physics_warning.h"

namespace {
CollisionRayQueryLog s_rayLog;
CollisionRayQueryFn s_rayStub = nullptr;
// Made on first use, which may come from a job: the first one stored wins.
std::atomic<MultibodySystemImpl*> s_world{nullptr};
}  // namespace

void Geometry::SetLocalPosition(const qel::Vector3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    position = qel::Vector3(p.x, p.y, p.z, 0.0f);
}

Geometry* MultibodySystemImpl::CreateGeometry() {
    if (locked) return nullptr;
    for (Geometry& g : geometries) {
        if (g.inUse) continue;
        g = Geometry{};
        g.inUse = true;
        ++liveCount;
        return &g;
    }
    ReportPhysicsWarning("WARNING: Out of space for Geometries!\n");
    return nullptr;
}

void MultibodySystemImpl::DestroyGeometry(Geometry* geometry) {
    if (!geometry || !geometry->inUse) return;
    *geometry = Geometry{};
    --liveCount;
}

void MultibodySystemImpl::Reset() {
    for (Geometry& g : geometries) g = Geometry{};
    liveCount = 0;
    locked = false;
    for (int32_t group = 0; group < kMaxMeshGroups; ++group) ClearMeshGroup(group);
}

void MultibodySystemImpl::SetMeshGroup(int32_t group, const CollisionMesh* const* meshes, int32_t count) {
    if (group < 0 || group >= kMaxMeshGroups) return;
    if (meshes == nullptr || count < 0) count = 0;
    if (count > maxMeshesPerGroup) count = maxMeshesPerGroup;
    MeshGroup& g = meshGroups[group];
    for (int32_t i = 0; i < count; ++i) g.meshes[i] = meshes[i];
    g.count = count;
}

void MultibodySystemImpl::ClearMeshGroup(int32_t group) {
    if (group < 0 || group >= kMaxMeshGroups) return;
    MeshGroup& g = meshGroups[group];
    for (const CollisionMesh*& m : g.meshes) m = nullptr;
    g.count = 0;
}

bool MultibodySystemImpl::RayCastMeshes(MeshRayHit& hit, const qel::Vector3& start, const qel::Vector3& end,
                                        MeshRayFilter filter, uint32_t flags, uint32_t mode) const {
    qel::Vector3 to = end;
    bool any = false;
    for (int32_t group = 0; group < kMaxMeshGroups; ++group) {
        const MeshGroup& g = meshGroups[group];
        for (int32_t i = 0; i < g.count; ++i) {
            const CollisionMesh* mesh = g.meshes[i];
            if (mesh == nullptr || (filter != nullptr && !filter(mesh, flags))) continue;
            qel::Vector3 point, normal;
            const CollisionFace* face = mesh->RayCast(point, normal, start, to, mode);
            if (face == nullptr) continue;
            to = point;
            hit.position = point;
            hit.normal = normal;
            hit.group = group;
            hit.mesh = mesh;
            hit.face = face;
            any = true;
        }
    }
    return any;
}

int32_t MultibodySystemImpl::QueryMeshesInBox(const qel::Vector3& boxMin, const qel::Vector3& boxMax,
                                              const CollisionMesh** out, int32_t capacity) const {
    int32_t count = 0;
    if (out == nullptr) return 0;
    for (const MeshGroup& g : meshGroups) {
        for (int32_t i = 0; i < g.count; ++i) {
            if (count >= capacity) return count;
            const CollisionMesh* mesh = g.meshes[i];
            if (mesh != nullptr && mesh->BoundsOverlap(boxMin - mesh->Origin(), boxMax - mesh->Origin()))
                out[count++] = mesh;
        }
    }
    return count;
}

MultibodySystemImpl& GetMultibodySystem() {
    MultibodySystemImpl* world = s_world.load(std::memory_order_acquire);
    if (world != nullptr) return *world;
    auto* made = new MultibodySystemImpl;
    if (s_world.compare_exchange_strong(world, made, std::memory_order_acq_rel)) return *made;
    delete made;
    return *world;
}

MultibodySystemImpl* PeekMultibodySystem() { return s_world.load(std::memory_order_acquire); }

// At shutdown on the main thread, when no job runs.
void ReleaseMultibodySystem() {
    MultibodySystemImpl* world = s_world.exchange(nullptr, std::memory_order_acq_rel);
    if (world == nullptr) return;
    world->Reset();
    delete world;
}

bool CollisionRayQuery(uint32_t classMask, CollisionRayRecord& record, const Instance* filter) {
    ++s_rayLog.count;
    s_rayLog.lastMask = classMask;
    s_rayLog.lastFilter = filter;
    if (s_rayStub != nullptr) return s_rayStub(classMask, record, filter);
    record.hitKind = CollisionRayRecord::kHitNone;
    const qel::Vector3 start = record.start;
    qel::Vector3 d = record.end - start;
    d.w = 0.0f;
    if (!(qel::Vector3Dot(d, d) > 0.0f)) return false;
    MultibodySystemImpl& world = GetMultibodySystem();
    // The level's meshes first; a geometry then only counts when it lies
    // before the mesh hit. No mesh material filter: the mesh record gives no
    // material flag word to test, so every mesh is taken.
    MultibodySystemImpl::MeshRayHit meshHit;
    bool hitMesh = false;
    if ((classMask & kRayFlagTest) && (classMask & kRayFlagsMeshTest)) {
        const uint32_t mode = ((classMask & (1u << 14)) ? 2u : 0u) | ((classMask & ((1u << 1) | (1u << 29))) ? 1u : 0u);
        hitMesh = world.RayCastMeshes(meshHit, start, record.end, nullptr, classMask, mode);
        if (hitMesh) {
            d = meshHit.position - start;
            d.w = 0.0f;
        }
    }
    const float a = qel::Vector3Dot(d, d);
    float best = 2.0f;
    const Geometry* hit = nullptr;
    // A mesh hit on the start leaves no segment for the geometries.
    for (const Geometry& g : world.geometries) {
        if (!(a > 0.0f)) break;
        if (!g.inUse || g.type != Geometry::kTypeSphere) continue;
        if (g.collisionClass < 0 || g.collisionClass > 31 || !(classMask & (1u << g.collisionClass))) continue;
        if (filter && g.userData && static_cast<const GeometryUserRecord*>(g.userData)->owner == filter) continue;
        qel::Vector3 m = start - g.position;
        m.w = 0.0f;
        const float b = qel::Vector3Dot(m, d);
        const float c = qel::Vector3Dot(m, m) - g.radius * g.radius;
        const float disc = b * b - a * c;
        if (disc < 0.0f) continue;
        const float t = (-b - std::sqrt(disc)) / a;  // entering the sphere
        if (t < 0.0f || t > 1.0f || t >= best) continue;
        best = t;
        hit = &g;
    }
    if (!hit && hitMesh) {
        record.end = meshHit.position;
        record.end.w = 0.0f;
        record.normal = meshHit.normal;
        record.hitKind = CollisionRayRecord::kHitStaticFace;
        record.face = static_cast<int32_t>(meshHit.face - meshHit.mesh->faces.Get());
        record.mesh = meshHit.mesh;
        record.geometry = nullptr;
        return true;
    }
    if (!hit) return false;
    record.end = start + d * best;
    record.end.w = 0.0f;
    qel::Vector3 n = record.end - hit->position;
    n.w = 0.0f;
    qel::Vector3Normalize(n);
    record.normal = n;
    record.hitKind = CollisionRayRecord::kHitGeometry;
    record.geometry = hit;
    record.mesh = nullptr;
    record.face = -1;
    return true;
}

const CollisionRayQueryLog& GetCollisionRayQueryLog() { return s_rayLog; }

void ClearCollisionRayQueryLog() { s_rayLog = CollisionRayQueryLog{}; }

void SetCollisionRayQueryStub(CollisionRayQueryFn stub) { s_rayStub = stub; }
