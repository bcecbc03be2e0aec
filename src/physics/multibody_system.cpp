/*
 * Runs a physics world out of fixed-size pools: the constructor allocates the arrays once from the
 * description's limits, and bodies, geometries and joints then move between a free list and a live
 * list that share the same link fields. Destroying a record also undoes what points at it, such as
 * cached contact pairs, joint nodes, link couplings and broad-phase boxes, before its slot can be
 * reused. Lock flags make the create and destroy calls do nothing while set. Static collision
 * meshes sit beside the pools in numbered groups with their own ray and box queries. The end of
 * the code keeps one shared world, made on first request, and a ray query that translates hits
 * into a flat record and can be replaced by a stub.
 */
#include "physics/multibody_system.h"

#include <cmath>
#include <mutex>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/math/scalar.h"
#include "core/containers/container_memory.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "physics/breakable_joints.h"
#include "physics/collision_mesh.h"
#include "physics/collision_ray.h"
#include "physics/physics_warning.h"
#include "physics/narrow_phase.h"
#include "physics/position_list.h"
#include "physics/ray_tests.h"
#include "physics/sweep_and_prune.h"

// Null until GetMultibodySystem first makes the world, and null again once ReleaseMultibodySystem
// has run.
MultibodySystemImpl* gMultibodySystem = nullptr;

namespace {
CollisionRayQueryLog s_rayLog;
// While null, CollisionRayQuery casts a real ray; otherwise the stub answers in its place.
CollisionRayQueryFn s_rayStub = nullptr;
// First use may come from a job's ray query in a test: one maker at a time.
std::mutex s_makeMutex;

int32_t NotNegative(int32_t n) { return n > 0 ? n : 0; }

// The body must be on the list that head starts, since a body without a predecessor is taken to be
// the head. Its own nextLive is left stale, so the caller must overwrite it, as DestroyBody does
// when it pushes the body onto the free list.
void UnlinkBody(Body*& head, Body* body) {
    if (body->prevLive != nullptr) body->prevLive->nextLive = body->nextLive;
    else head = body->nextLive;
    if (body->nextLive != nullptr) body->nextLive->prevLive = body->prevLive;
    body->prevLive = nullptr;
}

// A body-frame axis in world space (already world without a body).
qel::Vector3 WorldAxis(const Body* body, const qel::Vector3& axis) {
    if (body == nullptr) return axis;
    qel::Vector3 out;
    qel::QuatRotateVector(body->orientation, out, axis);
    return out;
}

void UnlinkJoint(Joint*& head, Joint* j) {
    if (j->prev != nullptr) j->prev->next = j->next;
    else head = j->next;
    if (j->next != nullptr) j->next->prev = j->prev;
    j->prev = nullptr;
}

void UnlinkGeometry(Geometry*& head, Geometry* g) {
    if (g->prevLive != nullptr) g->prevLive->nextLive = g->nextLive;
    else head = g->nextLive;
    if (g->nextLive != nullptr) g->nextLive->prevLive = g->prevLive;
    g->prevLive = nullptr;
}
}  // namespace

// ---- lifetime ----

MultibodySystemImpl* MultibodySystem::Create(const MultibodyDesc* desc) {
    // The constructor has no way to return failure, so it records a failed allocation and the
    // world is checked once it is built. An incomplete world is destroyed and freed at once, so
    // callers get either a usable world or null.
    qel::Allocator* allocator = qel::GetDefaultAllocator();
    void* block = allocator->Alloc(sizeof(MultibodySystemImpl), qel::kMemTagMisc);
    MultibodySystemImpl* world = nullptr;
    if (block != nullptr) {
        world = ::new (block) MultibodySystemImpl(desc);
        if (!world->IsComplete()) {
            world->~MultibodySystemImpl();
            allocator->Free(block);
            world = nullptr;
        }
    }
    QEL_DPRINTF(g_dcMultibodySystem, "MultibodySystem::Create, result %x\n", qel::ArenaOffsetOf(world));
    return world;
}

void MultibodySystem::Destroy(MultibodySystemImpl* world) {
    if (world == nullptr) return;
    QEL_DPRINTF(g_dcMultibodySystem, "MultibodySystem::Destroy(%x)\n", qel::ArenaOffsetOf(world));
    // The joints live in arrays that the destructor frees, so the breakable-joint records must let
    // go of them first.
    BreakableJoints_ForgetWorld(world);
    world->~MultibodySystemImpl();
    qel::GetDefaultAllocator()->Free(world);
}

// Gives an array of count default-constructed elements, aligned as asked, and remembers the raw
// block for FreeArrays. A count of zero or less yields null without being a failure; a failed
// allocation or a full m_blocks table yields null and clears m_complete. The alignment must be a
// power of two for the mask below to work.
template <class T>
T* MultibodySystemImpl::AllocArray(int32_t count, size_t alignment) {
    if (count <= 0) return nullptr;
    if (m_blockCount >= static_cast<int32_t>(sizeof m_blocks / sizeof m_blocks[0])) {
        m_complete = false;
        return nullptr;
    }
    // Rounding the start up skips at most alignment - 1 bytes, so one extra alignment's worth
    // leaves room for the whole array.
    const size_t bytes = sizeof(T) * static_cast<size_t>(count) + alignment;
    void* block = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
    if (block == nullptr) {
        m_complete = false;
        return nullptr;
    }
    // The unrounded address is kept, because that is the one the allocator must get back.
    m_blocks[m_blockCount++] = block;
    m_allocatedBytes += static_cast<uint32_t>(bytes);
    // With a block at 0x1008 and an alignment of 64, adding 63 gives 0x1047 and the mask cuts it
    // to 0x1040.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + alignment - 1) & ~(uintptr_t{alignment} - 1);
    T* first = reinterpret_cast<T*>(at);
    for (int32_t i = 0; i < count; ++i) ::new (&first[i]) T();
    return first;
}

// A null description keeps the defaults already in m_desc. Negative limits become 0 before any
// size is computed from them, so such a pool is simply empty. Failures on the way only clear
// m_complete; Create decides afterwards whether the world survives.
MultibodySystemImpl::MultibodySystemImpl(const MultibodyDesc* desc) {
    if (desc != nullptr) m_desc = *desc;
    m_desc.maxBodies = NotNegative(m_desc.maxBodies);
    m_desc.maxGeometries = NotNegative(m_desc.maxGeometries);
    m_desc.maxJoints = NotNegative(m_desc.maxJoints);
    m_desc.maxContacts = NotNegative(m_desc.maxContacts);
    m_desc.cacheSlotsPerGeometry = NotNegative(m_desc.cacheSlotsPerGeometry);
    m_desc.maxMeshGroups = NotNegative(m_desc.maxMeshGroups);
    m_desc.maxMeshesPerGroup = NotNegative(m_desc.maxMeshesPerGroup);
    m_allocatedBytes = sizeof(MultibodySystemImpl);
    const int32_t bodies = m_desc.maxBodies;
    const int32_t joints = m_desc.maxJoints;
    const int32_t contacts = m_desc.maxContacts;
    m_bodies = AllocArray<Body>(bodies);
    m_geometries = AllocArray<Geometry>(m_desc.maxGeometries);
    m_joints = AllocArray<Joint>(joints);
    m_contacts = AllocArray<Contact>(contacts);
    m_cachePoints = AllocArray<CachedContactPoint>(contacts * kCachedPointsPerContact);
    m_pairCache = AllocArray<ContactCacheEntry>(m_desc.maxGeometries * m_desc.cacheSlotsPerGeometry);
    m_islandBodies = AllocArray<Body*>(bodies);
    m_islandJoints = AllocArray<Joint*>(joints);
    m_islandContacts = AllocArray<Contact*>(contacts);
    // Every body goes on the stack at most once per island.
    m_stackCapacity = joints + contacts < bodies ? joints + contacts : bodies;
    // Sized by the body count, which is never less than m_stackCapacity. With 100 bodies, 20
    // joints and 30 contacts the capacity is 50 while the array holds 100.
    m_stack = AllocArray<Body*>(bodies);
    m_anchoredBodies = AllocArray<Body*>(bodies);
    m_invInertiaWorld = AllocArray<qel::Matrix4>(bodies);
    m_bodyAccel = AllocArray<qel::Vector4>(2 * bodies);
    // The solver arrays are sized for the worst case of 8 rows per contact and 6 per joint: 10
    // contacts and 5 joints give 110 rows. m_bodyPair holds two entries per row, so 220.
    const int32_t rows = 8 * contacts + 6 * joints;
    m_jacobian = AllocArray<ConstraintRow>(rows, 64);
    m_weighted = AllocArray<ConstraintRow>(rows, 64);
    m_bodyPair = AllocArray<int32_t>(2 * rows, 64);
    for (float*& a : m_rowArrays) a = AllocArray<float>(rows, 64);
    // A world without geometries gets no broad phase, which is why later uses of m_broadPhase test
    // it for null.
    if (m_desc.maxGeometries > 0) {
        m_broadPhase = SweepAndPrune::Create(m_desc.maxGeometries, 4 * m_desc.maxGeometries);
        if (m_broadPhase == nullptr) m_complete = false;
        else m_allocatedBytes += static_cast<uint32_t>(m_broadPhase->GetMemoryUsed());
    }
    LinkFreeLists();
    (void)GetNarrowPhaseTable();
}

MultibodySystemImpl::~MultibodySystemImpl() {
    SweepAndPrune::Destroy(m_broadPhase);
    m_broadPhase = nullptr;
    FreeArrays();
}

// Frees the raw blocks without running element destructors, so a type stored through AllocArray
// must not own anything that needs releasing. Zeroing the count makes a second call do nothing.
void MultibodySystemImpl::FreeArrays() {
    for (int32_t i = 0; i < m_blockCount; ++i) qel::GetDefaultAllocator()->Free(m_blocks[i]);
    m_blockCount = 0;
}

// Puts every record back in its pool and empties the live lists, without callbacks or any clean-up
// of outside references; Reset must do that part first. The loops run backwards so that slot 0
// ends up at the head and is handed out first.
void MultibodySystemImpl::LinkFreeLists() {
    m_freeBodies = nullptr;
    for (int32_t i = m_desc.maxBodies - 1; i >= 0; --i) {
        m_bodies[i].prevLive = nullptr;
        m_bodies[i].nextLive = m_freeBodies;
        m_freeBodies = &m_bodies[i];
    }
    m_freeGeometries = nullptr;
    for (int32_t i = m_desc.maxGeometries - 1; i >= 0; --i) {
        Geometry& g = m_geometries[i];
        g = Geometry{};
        // The slot's fixed number, which selects its row in the pair cache. It has to be put back
        // each time the record is wiped.
        g.poolIndex = i;
        g.nextLive = m_freeGeometries;
        m_freeGeometries = &g;
    }
    m_freeJoints = nullptr;
    for (int32_t i = m_desc.maxJoints - 1; i >= 0; --i) {
        m_joints[i].prev = nullptr;
        m_joints[i].next = m_freeJoints;
        m_freeJoints = &m_joints[i];
    }
    for (int32_t i = 0; i < m_desc.maxGeometries * m_desc.cacheSlotsPerGeometry; ++i) m_pairCache[i] = ContactCacheEntry{};
    m_cacheStamp = 1;
    m_cachePointCount = 0;
    m_liveBodies = nullptr;
    m_liveGeometries = nullptr;
    m_liveJoints = nullptr;
    m_bodyCount = 0;
    m_geometryCount = 0;
    m_jointCount = 0;
    m_contactCount = 0;
}

// ---- parameters ----

void MultibodySystemImpl::SetGravity(const qel::Vector4& g) {
    m_gravity = g;
    // The length is stored with the vector so that it need not be recomputed; w takes no part in
    // it.
    m_gravityLength = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
}

void MultibodySystemImpl::SetSolverIterations(int32_t n) {
    // Just the low byte is kept, so 300 becomes 44; anything below 2 becomes 1.
    m_iterations = n > 1 ? static_cast<uint8_t>(n & 0xFF) : 1;
    // A low byte of 0 (256, 512 ...) would run no iteration at all.
    if (m_iterations == 0) m_iterations = 1;
}

// Type numbers are cut to their low five bits, so 33 addresses the same entry as 1. Both orders of
// the pair are written, so a lookup gives the same callback whichever type comes first.
void MultibodySystemImpl::SetPairFilter(int32_t a, int32_t b, PairCallback f) {
    a &= 0x1F;
    b &= 0x1F;
    m_pairFilters[a][b] = m_pairFilters[b][a] = f;
}

void MultibodySystemImpl::SetPairResponse(int32_t a, int32_t b, PairResponse f) {
    a &= 0x1F;
    b &= 0x1F;
    m_pairResponses[a][b] = m_pairResponses[b][a] = f;
}

MultibodySystemImpl::PairCallback MultibodySystemImpl::GetPairFilter(int32_t a, int32_t b) const {
    return m_pairFilters[a & 0x1F][b & 0x1F];
}

MultibodySystemImpl::PairResponse MultibodySystemImpl::GetPairResponse(int32_t a, int32_t b) const {
    return m_pairResponses[a & 0x1F][b & 0x1F];
}

// ---- records ----

Body* MultibodySystemImpl::CreateBody() {
    if (m_freeBodies == nullptr) {
        ReportPhysicsWarning("WARNING: Out of space for Bodies!\n");
        return nullptr;
    }
    if (m_lockFlags & kLockBodies) return nullptr;
    Body* body = m_freeBodies;
    // nextLive links the free list here; the pop must read it before the record is initialised and
    // joined to the live list through the same field.
    m_freeBodies = body->nextLive;
    body->Init(this);
    body->prevLive = nullptr;
    body->nextLive = m_liveBodies;
    if (m_liveBodies != nullptr) m_liveBodies->prevLive = body;
    m_liveBodies = body;
    ++m_bodyCount;
    return body;
}

// Takes the body's geometries and joints down with it. Each loop reads its next pointer before
// doing anything else, because freeing a geometry wipes its record and freeing a joint clears the
// links in its nodes.
void MultibodySystemImpl::DestroyBody(Body* body) {
    if (body == nullptr || (m_lockFlags & kLockBodies)) return;
    for (Geometry* g = body->firstGeometry; g != nullptr;) {
        Geometry* next = g->nextInBody;
        if (g->destroyCallback != nullptr) g->destroyCallback(g->userData, g);
        g->body = nullptr;
        g->nextInBody = nullptr;
        // A record already back in the pool must not be freed again: that would put it on the free
        // list twice and lower m_geometryCount twice.
        if (g->inUse) {
            // Partners are woken because a body resting on this one loses its support and must
            // move again.
            InvalidatePairCache(g, true);
            FreeGeometry(g);
        }
        g = next;
    }
    body->firstGeometry = nullptr;
    for (JointNode* node = body->firstJointNode; node != nullptr;) {
        JointNode* next = node->next;
        Joint* joint = node->joint;
        if (joint != nullptr) {
            if (joint->destroyCallback != nullptr) joint->destroyCallback(joint->userData, joint);
            if (m_jointDestroyedCallback != nullptr) m_jointDestroyedCallback(joint);
            // The node's other body is null when the joint has no second body; then there is no
            // other list to repair.
            if (Body* other = node->other) {
                body->Wake();
                other->Wake();
                // A joint carries one node for each of its two bodies, so if this body's list
                // holds node1, the other body's list holds node2, and the reverse. This body's own
                // list needs no unlinking, as it is dropped whole after the loop.
                other->RemoveJointNode(node == &joint->node1 ? &joint->node2 : &joint->node1);
            }
            FreeJoint(joint);
        }
        node = next;
    }
    body->firstJointNode = nullptr;
    UnlinkBody(m_liveBodies, body);
    body->nextLive = m_freeBodies;
    m_freeBodies = body;
    --m_bodyCount;
}

// Removes the box from the broad phase while the record still holds the pointers to it, then wipes
// the record and returns it to the pool. Clearing cached pairs and detaching from a body is up to
// the caller, and must come before this.
void MultibodySystemImpl::FreeGeometry(Geometry* g) {
    if (g->box != nullptr && g->broadPhase != nullptr) g->broadPhase->RemoveBox(g->box);
    UnlinkGeometry(m_liveGeometries, g);
    // Saved across the wipe, since the slot keeps its number for the life of the world.
    const int32_t index = g->poolIndex;
    *g = Geometry{};
    g->poolIndex = index;
    g->nextLive = m_freeGeometries;
    m_freeGeometries = g;
    --m_geometryCount;
}

// Returns the record to the pool without touching the bodies' node lists, so the caller must
// already have taken both nodes out of any list that lives on.
void MultibodySystemImpl::FreeJoint(Joint* joint) {
    // Its slot may become any joint: it is no longer breakable.
    BreakableJoints_Unregister(joint);
    // A link coupling this joint stops following it (its record goes back
    // to the pool and may become any joint).
    for (Joint* j = m_liveJoints; j != nullptr; j = j->next) {
        // Without this a link would go on reading a record that may since have become an unrelated
        // joint.
        if (j->linkJoint1 == joint) j->linkJoint1 = nullptr;
        if (j->linkJoint2 == joint) j->linkJoint2 = nullptr;
    }
    joint->body1 = joint->body2 = nullptr;
    joint->node1.next = joint->node2.next = nullptr;
    UnlinkJoint(m_liveJoints, joint);
    joint->next = m_freeJoints;
    m_freeJoints = joint;
    --m_jointCount;
}

// The cache is one flat array with a run of cacheSlotsPerGeometry entries for each geometry slot.
// With 8 entries per geometry, slot 3 owns entries 24 to 31. Null means there is no cache or the
// geometry has no valid slot number.
ContactCacheEntry* MultibodySystemImpl::PairCacheRow(const Geometry* g) const {
    if (m_pairCache == nullptr || g == nullptr || g->poolIndex < 0 || g->poolIndex >= m_desc.maxGeometries)
        return nullptr;
    return m_pairCache + static_cast<ptrdiff_t>(g->poolIndex) * m_desc.cacheSlotsPerGeometry;
}

// Drops the cached contacts between g and its partners, on both sides. A pair may be stored in
// either row, and a row belongs to a slot rather than a geometry, so leftovers would be taken over
// by the next geometry created in that slot.
void MultibodySystemImpl::InvalidatePairCache(const Geometry* g, bool wakePartners) {
    ContactCacheEntry* row = PairCacheRow(g);
    if (row == nullptr) return;
    const int32_t slots = m_desc.cacheSlotsPerGeometry;
    // An entry counts as current when its stamp equals m_cacheStamp, so any other value retires
    // it; with a stamp of 5, retired entries get 4.
    const uint32_t stale = m_cacheStamp - 1;
    for (int32_t i = 0; i < slots; ++i) {
        ContactCacheEntry& slot = row[i];
        // Partners are followed just from current entries; an older one may name a record that has
        // since been reused.
        if (slot.stamp == m_cacheStamp && slot.partner != nullptr) {
            if (ContactCacheEntry* other = PairCacheRow(slot.partner)) {
                for (int32_t k = 0; k < slots; ++k)
                    if (other[k].partner == g) other[k].stamp = stale;
            }
            if (wakePartners && slot.partner->body != nullptr) slot.partner->body->Wake();
        }
        slot.stamp = stale;
    }
}

Joint* MultibodySystemImpl::CreateJoint() {
    // Unlike bodies and geometries, joints test the lock first, so a locked call returns null
    // without a warning even when the pool is empty.
    if (m_lockFlags & kLockJoints) return nullptr;
    if (m_freeJoints == nullptr) {
        ReportPhysicsWarning("WARNING: Out of space for Joints!\n");
        return nullptr;
    }
    Joint* joint = m_freeJoints;
    m_freeJoints = joint->next;
    joint->Reset();
    joint->prev = nullptr;
    joint->next = m_liveJoints;
    if (m_liveJoints != nullptr) m_liveJoints->prev = joint;
    m_liveJoints = joint;
    ++m_jointCount;
    return joint;
}

// The live check makes a second destroy of the same joint harmless. Both callbacks run before
// DetachBodies, so they still see the joint with its bodies, and the bodies are woken while the
// joint can still name them.
void MultibodySystemImpl::DestroyJoint(Joint* joint) {
    if (joint == nullptr || (m_lockFlags & kLockJoints) || !IsLiveJoint(joint)) return;
    if (joint->destroyCallback != nullptr) joint->destroyCallback(joint->userData, joint);
    if (m_jointDestroyedCallback != nullptr) m_jointDestroyedCallback(joint);
    if (joint->body1 != nullptr) joint->body1->Wake();
    if (joint->body2 != nullptr) joint->body2->Wake();
    joint->DetachBodies();
    FreeJoint(joint);
}

// The range test rejects foreign pointers cheaply; the walk along the live list then rejects free
// slots and addresses inside a record. The cost grows with the number of live joints.
bool MultibodySystemImpl::IsLiveJoint(const Joint* joint) const {
    if (joint == nullptr || m_joints == nullptr || joint < m_joints || joint >= m_joints + m_desc.maxJoints) return false;
    for (const Joint* j = m_liveJoints; j != nullptr; j = j->next)
        if (j == joint) return true;
    return false;
}

bool MultibodySystemImpl::IsLiveBody(const Body* body) const {
    if (body == nullptr || m_bodies == nullptr || body < m_bodies || body >= m_bodies + m_desc.maxBodies) return false;
    for (const Body* b = m_liveBodies; b != nullptr; b = b->nextLive)
        if (b == body) return true;
    return false;
}

Geometry* MultibodySystemImpl::CreateGeometry() {
    if (m_freeGeometries == nullptr) {
        ReportPhysicsWarning("WARNING: Out of space for Geometries!\n");
        return nullptr;
    }
    if (m_lockFlags & kLockGeometries) return nullptr;
    Geometry* g = m_freeGeometries;
    m_freeGeometries = g->nextLive;
    // Wiping the record clears the slot number too, so it is saved here and restored after Init.
    const int32_t index = g->poolIndex;
    *g = Geometry{};
    g->Init();
    g->poolIndex = index;
    g->inUse = true;
    g->broadPhase = m_broadPhase;
    g->nextLive = m_liveGeometries;
    if (m_liveGeometries != nullptr) m_liveGeometries->prevLive = g;
    m_liveGeometries = g;
    ++m_geometryCount;
    return g;
}

void MultibodySystemImpl::DestroyGeometry(Geometry* g) {
    if (g == nullptr || !g->inUse || (m_lockFlags & kLockGeometries)) return;
    // Partners are not woken here, in contrast to DestroyBody.
    InvalidatePairCache(g, false);
    if (Body* body = g->body) body->RemoveGeometry(g);
    FreeGeometry(g);
}

// Empties the world without running destroy callbacks, so owners holding record pointers must drop
// them on their own. Gravity, iteration count and pair tables stay as set, while the lock flags
// are cleared.
void MultibodySystemImpl::Reset() {
    m_lockFlags = 0;
    // This must come before LinkFreeLists, which wipes the box pointers and would leave the boxes
    // behind in the broad phase.
    for (Geometry* g = m_liveGeometries; g != nullptr; g = g->nextLive)
        if (g->box != nullptr && g->broadPhase != nullptr) g->broadPhase->RemoveBox(g->box);
    // Every joint goes back to the pool at once: none stays breakable.
    BreakableJoints_ForgetWorld(this);
    LinkFreeLists();
    for (int32_t group = 0; group < kMaxMeshGroups; ++group) ClearMeshGroup(group);
}

// Adds the offset to everything stored in world space and leaves body-relative values alone, so
// relative positions do not change.
void MultibodySystemImpl::ShiftOrigin(const qel::Vector3& offset) {
    // A w of 0 keeps the fourth component of each shifted vector as it was.
    const qel::Vector3 d(offset.x, offset.y, offset.z, 0.0f);
    for (Body* b = m_liveBodies; b != nullptr; b = b->nextLive) b->position = b->position + d;
    for (Geometry* g = m_liveGeometries; g != nullptr; g = g->nextLive) {
        // With a body, localPosition is relative to that body and must stay; without one it is
        // itself the world position, and worldPosition is copied from it.
        if (g->body != nullptr) {
            g->worldPosition = g->worldPosition + d;
        } else {
            g->localPosition = g->localPosition + d;
            g->worldPosition = g->localPosition;
        }
        // The previous position moves too, or the shift would look like motion over the last step.
        g->previousPosition = g->previousPosition + d;
    }
    if (m_broadPhase != nullptr) m_broadPhase->ShiftOrigin(d);
    for (Joint* j = m_liveJoints; j != nullptr; j = j->next) {
        // Without a body the first anchor is a world point; with one it rides along with the body.
        if (j->body1 == nullptr) j->anchor1 = j->anchor1 + d;
        if (j->type == kJointPulley) {
            j->ref1A = j->ref1A + d;
            j->ref2A = j->ref2A + d;
        }
        if (j->type != kJointLink) continue;
        // A linear member's position is its anchor's projection on its axis,
        // which the shift moves by the offset along that axis.
        if (j->flags & kJointLinkFirstLinear) j->param[0] += qel::Vector3Dot(d, WorldAxis(j->body1, j->axis1));
        // With a world axis of (0, 1, 0) and an offset of (10, 3, 0), param[1] grows by 3.
        // WorldAxis turns the axis by the body's orientation, which a shift does not change.
        if (j->flags & kJointLinkSecondLinear) j->param[1] += qel::Vector3Dot(d, WorldAxis(j->body2, j->axis2));
    }
    for (int32_t i = 0; i < m_cachePointCount; ++i) m_cachePoints[i].position = m_cachePoints[i].position + d;
    PHYSICS_ShiftWorldOrigin(d);
}

// Stores the pointers and not the meshes, so the meshes must outlive their place in the group. A
// null list or negative count empties the group, and a count above the limit is cut to it.
void MultibodySystemImpl::SetMeshGroup(int32_t group, const CollisionMesh* const* meshes, int32_t count) {
    if (group < 0 || group >= kMaxMeshGroups) return;
    if (meshes == nullptr || count < 0) count = 0;
    if (count > maxMeshesPerGroup) count = maxMeshesPerGroup;
    MeshGroup& g = meshGroups[group];
    for (int32_t i = 0; i < count; ++i) g.meshes[i] = meshes[i];
    g.count = count;
    qel::TracePrint("physics", "meshgroup %d %d", group, count);
}

void MultibodySystemImpl::ClearMeshGroup(int32_t group) {
    if (group < 0 || group >= kMaxMeshGroups) return;
    MeshGroup& g = meshGroups[group];
    for (const CollisionMesh*& m : g.meshes) m = nullptr;
    g.count = 0;
    qel::TracePrint("physics", "meshgroup %d 0", group);
}

// Finds the nearest hit over all groups by shortening the ray as it goes. If nothing is hit, hit
// is left untouched.
bool MultibodySystemImpl::RayCastMeshes(MeshRayHit& hit, const qel::Vector3& start, const qel::Vector3& end,
                                        MeshRayFilter filter, uint32_t flags, uint32_t mode) const {
    qel::Vector3 to = end;
    bool any = false;
    for (int32_t group = 0; group < kMaxMeshGroups; ++group) {
        const MeshGroup& g = meshGroups[group];
        for (int32_t i = 0; i < g.count; ++i) {
            const CollisionMesh* mesh = g.meshes[i];
            // The filter runs before the ray test, so a rejected mesh neither costs a cast nor
            // shortens the ray.
            if (mesh == nullptr || (filter != nullptr && !filter(mesh, flags))) continue;
            qel::Vector3 point, normal;
            const CollisionFace* face = mesh->RayCast(point, normal, start, to, mode);
            if (face == nullptr) continue;
            // Later meshes are tested only as far as this point, so a later hit replaces this one
            // without comparing distances. If a hit at 8 units is followed by one at 5, the ray
            // ends at 5 from then on.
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

// Returns how many meshes were written, never more than capacity; a result equal to capacity may
// mean that more would have matched. A mesh placed in two groups is listed twice.
int32_t MultibodySystemImpl::QueryMeshesInBox(const qel::Vector3& boxMin, const qel::Vector3& boxMax,
                                              const CollisionMesh** out, int32_t capacity) const {
    int32_t count = 0;
    if (out == nullptr) return 0;
    for (const MeshGroup& g : meshGroups) {
        for (int32_t i = 0; i < g.count; ++i) {
            if (count >= capacity) return count;
            const CollisionMesh* mesh = g.meshes[i];
            // Mesh bounds are relative to the mesh's origin, so the box is moved there first: a
            // box from x 12 to 15 is tested as 2 to 5 against a mesh whose origin is at x 10.
            if (mesh != nullptr && mesh->BoundsOverlap(boxMin - mesh->Origin(), boxMax - mesh->Origin()))
                out[count++] = mesh;
        }
    }
    return count;
}

MultibodySystemImpl& GetMultibodySystem() {
    if (gMultibodySystem != nullptr) return *gMultibodySystem;
    std::lock_guard<std::mutex> lock(s_makeMutex);
    // Tested again under the lock, because another caller may have made the world while this one
    // waited.
    if (gMultibodySystem == nullptr) gMultibodySystem = MultibodySystem::Create(&kGameMultibodyDesc);
    // The result is a reference and cannot express failure, so running out of memory is reported
    // here.
    if (gMultibodySystem == nullptr) qel::container_detail::OutOfMemory(sizeof(MultibodySystemImpl), qel::kMemTagMisc);
    return *gMultibodySystem;
}

MultibodySystemImpl* PeekMultibodySystem() { return gMultibodySystem; }

// At shutdown on the main thread, when no job runs.
void ReleaseMultibodySystem() {
    MultibodySystemImpl* world = gMultibodySystem;
    // Cleared before the teardown so that PeekMultibodySystem no longer hands out a world that is
    // being destroyed.
    gMultibodySystem = nullptr;
    MultibodySystem::Destroy(world);
}

// Logs the query, then lets the stub answer or casts the ray and fills the record. The log is
// written first, so stubbed queries are counted too. On a miss the result fields are cleared but
// record.end keeps the caller's end point.
bool CollisionRayQuery(uint32_t flags, CollisionRayRecord& record, Instance* ignore) {
    ++s_rayLog.count;
    s_rayLog.lastMask = flags;
    s_rayLog.lastFilter = ignore;
    if (s_rayStub != nullptr) return s_rayStub(flags, record, ignore);
    CollisionHit hit;
    const bool any = CollisionRayCast(flags, record.start, record.end, hit, ignore);
    // Cleared before the miss test, so a record reused from an earlier query cannot show an old
    // hit.
    record.normal = qel::Vector3();
    record.hitKind = CollisionRayRecord::kHitNone;
    record.primitiveIndex = -1;
    record.primitive = nullptr;
    record.owner = nullptr;
    record.geometry = nullptr;
    record.material = nullptr;
    record.mesh = nullptr;
    record.face = -1;
    if (!any) return false;
    if (hit.kind == CollisionHit::kFace) {
        record.hitKind = CollisionRayRecord::kHitStaticFace;
        record.primitive = hit.face;
        record.mesh = hit.mesh;
        // The face's index is its distance from the start of the mesh's face array: the third face
        // gives 2.
        record.face = static_cast<int32_t>(hit.face - hit.mesh->faces.Get());
        record.material = hit.material;
        record.normal = hit.normal;
        record.end = hit.position;
        record.end.w = 0.0f;
        return true;
    }
    record.geometry = hit.geometry;
    // Geometries this ray can hit must carry a GeometryOwner or null in userData, since the cast
    // cannot check it.
    const auto* owner = static_cast<const GeometryOwner*>(hit.geometry->userData);
    // Still a hit, but one with only the geometry filled in: the kind stays kHitNone, the normal
    // zero and the end point the caller's own.
    if (owner == nullptr) return true;
    switch (hit.geometry->type) {
    case Geometry::kTypeBox: record.hitKind = CollisionRayRecord::kHitBox; break;
    case Geometry::kTypeSphere: record.hitKind = CollisionRayRecord::kHitSphere; break;
    case Geometry::kTypeCapsule: record.hitKind = CollisionRayRecord::kHitCapsule; break;
    case Geometry::kTypeShape: record.hitKind = CollisionRayRecord::kHitShape; break;
    default: break;
    }
    record.owner = owner->owner;
    if (owner->data != nullptr) {
        record.primitive = owner->data;
        // The index is read from the fourth byte of the owner's data, so that data must be at
        // least four bytes long.
        record.primitiveIndex = static_cast<const uint8_t*>(owner->data)[3];
    }
    record.normal = hit.normal;
    record.end = hit.position;
    record.end.w = 0.0f;
    return true;
}

const CollisionRayQueryLog& GetCollisionRayQueryLog() { return s_rayLog; }

void ClearCollisionRayQueryLog() { s_rayLog = CollisionRayQueryLog{}; }

// Passing null brings the real ray cast back.
void SetCollisionRayQueryStub(CollisionRayQueryFn stub) { s_rayStub = stub; }
