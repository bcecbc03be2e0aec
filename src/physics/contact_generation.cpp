// The contact phase of the world step, the sweeps of moving body-less
// geometries, the probe query of one geometry against the world, and the
// contact cache that carries solved forces from one step to the next.
#include "physics/contact_generation.h"

#include <initializer_list>

#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/narrow_phase.h"
#include "physics/physics_warning.h"
#include "physics/ray_tests.h"
#include "physics/sweep_and_prune.h"
#include "physics/terrain_contacts.h"
#include "physics/physics_math.h"

namespace {

using physics_math::Flat;
using physics_math::Negated;

using qel::Vector3;

// Bit 1 of a broad-phase box is the world's: processed by the contact pass.
constexpr int32_t kBoxProcessed = 0x2;

ContactDrawFn s_contactDrawer = nullptr;

float Min(float a, float b) { return a < b ? a : b; }

Geometry* GeometryOf(const SweepAndPruneBox* box) { return reinterpret_cast<Geometry*>(box->userValue); }

// The contact pass's work list of broad-phase boxes, chained through nextFree
// (the owner's link while a box is in use).
struct WorkList {
    // The list is intrusive, so a box may be in it only once; inserting it again would cut the
    // chain or close it into a loop.
    SweepAndPruneBox* head = nullptr;
    SweepAndPruneBox* tail = nullptr;

    void PushFront(SweepAndPruneBox* box) {
        box->nextFree = head;
        head = box;
        if (tail == nullptr) tail = box;
    }
    // Adding at the tail is what lets GenerateContacts extend the list while walking it: the new
    // box is still ahead of the walk.
    void Append(SweepAndPruneBox* box) {
        box->nextFree = nullptr;
        if (tail != nullptr) tail->nextFree = box;
        else head = box;
        tail = box;
    }
    // Every geometry of a body just woken joins the pass.
    void AppendBody(Body* body) {
        // The body was asleep when the list was built, so its boxes were left out then and are not
        // entered twice here.
        for (Geometry* g = body->firstGeometry; g != nullptr; g = g->nextInBody)
            if (g->box != nullptr && (g->flags & kGeomFlagPairContacts) && !(g->box->flags & kBoxProcessed)) Append(g->box);
    }
};

}  // namespace

void SetContactDebugDrawer(ContactDrawFn drawer) { s_contactDrawer = drawer; }

void DebugDrawContact(const ContactPoint& point, bool accepted) {
    if (s_contactDrawer == nullptr) return;
    Vector3 t1, t2;
    // These are the same tangents that the friction rows use, so the drawn cross shows the
    // directions in which friction acts.
    PerpendicularPair(point.normal, t1, t2);
    const uint32_t colour = accepted ? kContactColourAccepted : kContactColourDropped;
    const Vector3 p = Flat(point.position);
    s_contactDrawer(p, p + Flat(point.normal), colour);
    s_contactDrawer(p, p + t1 * 0.5f, colour);
    s_contactDrawer(p, p + t2 * 0.5f, colour);
}

bool BodiesExcludedByJoint(const Body* a, const Body* b) {
    if (a == nullptr && b == nullptr) return true;
    const Body* from = a != nullptr ? a : b;
    // With a null, the search runs over b's joints for one whose other side is null, that is, a
    // joint to the world. One joint that forbids contacts is enough, and it then excludes the body
    // from every geometry without a body.
    const Body* to = a != nullptr ? b : nullptr;
    for (const JointNode* n = from->firstJointNode; n != nullptr; n = n->next)
        if (n->joint != nullptr && n->other == to && !n->joint->AllowsContacts()) return true;
    return false;
}

int32_t CollideGeometryWithPartners(ContactPoint* contacts, int32_t capacity, MultibodySystemImpl& world,
                                    Geometry* geometry) {
    if (contacts == nullptr || geometry == nullptr || geometry->box == nullptr) return 0;
    int32_t count = 0;
    for (SweepAndPrunePairNode* n = geometry->box->pairs; n != nullptr && count < capacity; n = n->next) {
        Geometry* h = GeometryOf(n->box);
        if (h == nullptr || !(h->flags & kGeomFlagPairContacts) || (h->flags & kGeomFlagMoving)) continue;
        if (h->body != nullptr && (h->body->flags & kBodyDisabled)) continue;
        const auto filter = world.GetPairFilter(geometry->collisionClass, h->collisionClass);
        if (filter != nullptr && !filter(nullptr, geometry, h)) continue;
        ContactPoint points[4];
        // The partner is passed first, so the normal points from it toward the probing geometry,
        // matching the first and second fields filled below. Points beyond the capacity are
        // dropped.
        const int32_t got = CollideGeometries(points, 4, *h, *geometry);
        for (int32_t i = 0; i < got && count < capacity; ++i) {
            ContactPoint& c = contacts[count++];
            c = ContactPoint{};
            c.position = points[i].position;
            c.normal = points[i].normal;
            c.depth = points[i].depth;
            c.feature = kContactFeatureGeometry;
            c.firstBody = h->body;
            c.firstGeometry = h;
            c.secondBody = geometry->body;
            c.secondGeometry = geometry;
        }
    }
    return count;
}

int32_t MultibodySystemImpl::CollideGeometryWithWorld(ContactPoint* contacts, int32_t capacity, Geometry* geometry) {
    if (contacts == nullptr || geometry == nullptr || capacity <= 0) return 0;
    // Terrain is served first and the partners share what room is left, so a buffer filled by
    // terrain reports no partners. The clamps keep the offset and the remaining capacity below
    // from going out of range.
    int32_t count = TerrainContactsForGeometry(contacts, capacity, *this, *geometry);
    if (count < 0) count = 0;
    if (count > capacity) count = capacity;
    count += CollideGeometryWithPartners(contacts + count, capacity - count, *this, geometry);
    if (m_debugDrawContacts)
        for (int32_t i = 0; i < count; ++i) DebugDrawContact(contacts[i], true);
    return count;
}

Contact* MultibodySystemImpl::AllocContactRecord() {
    // A full pool costs only the contact being added: the caller skips it and carries on. Records
    // come from one fixed array because body lists keep pointers into them.
    if (m_contacts == nullptr || m_contactCount >= m_desc.maxContacts) {
        ReportPhysicsWarning("WARNING: Out of space for Contacts!\n");
        return nullptr;
    }
    Contact* c = &m_contacts[m_contactCount++];
    *c = Contact{};
    return c;
}

// Works through the boxes of awake bodies and, for each touching pair, orders the two sides, fills
// in the material and velocity values, warm starts the points, asks the class-pair response and
// stores a record. Bodies woken on the way join the same pass, so their own contacts are found in
// this step too.
void MultibodySystemImpl::GenerateContacts() {
    if (m_broadPhase == nullptr) return;
    WorkList list;
    // The processed bits are left over from the previous pass and have to be cleared first, or the
    // pairs of those boxes would be skipped.
    for (Geometry* g = m_liveGeometries; g != nullptr; g = g->nextLive)
        if (g->box != nullptr) g->box->flags &= ~kBoxProcessed;
    for (Geometry* g = m_liveGeometries; g != nullptr; g = g->nextLive) {
        if (!(g->flags & kGeomFlagPairContacts) || g->box == nullptr || g->body == nullptr) continue;
        if (g->body->flags & (kBodyAsleep | kBodyDisabled)) continue;
        if ((g->box->flags & kSweepAndPrunePassive) || g->box->pairs == nullptr) continue;
        list.PushFront(g->box);
    }
    // The link is read after the body of the loop, so boxes appended during this iteration are
    // still visited, even when r was the tail.
    for (SweepAndPruneBox* r = list.head; r != nullptr; r = r->nextFree) {
        Geometry* g = GeometryOf(r);
        Body* bg = g->body;
        for (JointNode* j = bg->firstJointNode; j != nullptr; j = j->next) {
            // A sleeping body jointed to an awake one is woken here. As its boxes are visited in
            // turn, the waking spreads along a whole chain of joints.
            if (j->other == nullptr || !(j->other->flags & kBodyAsleep)) continue;
            j->other->flags &= ~kBodyAsleep;
            list.AppendBody(j->other);
        }
        for (SweepAndPrunePairNode* n = r->pairs; n != nullptr; n = n->next) {
            SweepAndPruneBox* p = n->box;
            Geometry* h = GeometryOf(p);
            // A pair can be listed from both boxes. Whichever box is visited first handles it and
            // is marked at the end of its turn, so the other side skips it and no pair gets two
            // records.
            if (h == nullptr || (p->flags & kBoxProcessed)) continue;
            if ((h->flags & kGeomFlagMoving) || !(h->flags & kGeomFlagPairContacts)) continue;
            Body* bh = h->body;
            if (bh == bg || BodiesExcludedByJoint(bg, bh)) continue;
            if (bh != nullptr && (bh->flags & kBodyDisabled)) continue;
            const PairCallback filter = GetPairFilter(g->collisionClass, h->collisionClass);
            // The filter sees a geometry without a body as its first argument, whichever side the
            // pass started from.
            if (filter != nullptr && !(bh != nullptr ? filter(nullptr, g, h) : filter(nullptr, h, g))) continue;
            ContactPoint points[4];
            const int32_t count = CollideGeometries(points, 4, *g, *h);
            if (count <= 0) continue;
            // A sleeper is woken only if this contact can push it, which needs a group no higher
            // than that of bg. With bg in group 1 and bh in group 3, bh stays asleep and acts as
            // an obstacle.
            if (bh != nullptr && (bh->flags & kBodyAsleep) && bg->contactGroup >= bh->contactGroup) {
                bh->flags &= ~kBodyAsleep;
                list.AppendBody(bh);
            }
            Geometry* first = g;
            Geometry* second = h;
            // The first side is the static geometry or the body of the higher group, and the
            // second is the side that is always solved. Since bg is not null, b2 is not null
            // either, which the lines below rely on. The normal is flipped along with the order so
            // that it still points from first to second.
            if (bh == nullptr || bh->contactGroup > bg->contactGroup) {
                first = h;
                second = g;
                for (int32_t i = 0; i < count; ++i) points[i].normal = Negated(points[i].normal);
            }
            Body* b1 = first->body;
            Body* b2 = second->body;
            const float friction = Min(g->friction, h->friction);
            const float mass = b1 != nullptr ? Min(b1->mass, b2->mass) : b2->mass;
            // The limit is the friction the lighter body's weight can supply, shared out because
            // Init adds the points up again. Friction 0.5, masses 10 and 40, gravity 10 and 4
            // points give 12.5 each and 50 for the pair.
            const float limit = friction * mass * m_gravityLength / static_cast<float>(count);
            for (int32_t i = 0; i < count; ++i) {
                ContactPoint& c = points[i];
                c.relativeVelocity = Flat(b2->GetPointVelocity(c.position));
                if (b1 != nullptr) c.relativeVelocity = c.relativeVelocity - Flat(b1->GetPointVelocity(c.position));
                c.meshGroup = -1;
                c.mesh = nullptr;
                c.firstBody = b1;
                c.secondBody = b2;
                c.firstGeometry = first;
                c.secondGeometry = second;
                c.contactCoefficient = Min(g->contactCoefficient, h->contactCoefficient);
                c.frictionLimit = limit;
                c.contactValue = m_contactValue;
            }
            // The lookup needs the geometries set above, and it comes before the response so that
            // the callback sees the complete points. Init reads the same array afterwards, so
            // changes made by the callback reach the record.
            WarmStartContacts(points, count);
            const PairResponse response = GetPairResponse(g->collisionClass, h->collisionClass);
            const bool keep = response == nullptr || response(points, count) != 0;
            if (m_debugDrawContacts)
                for (int32_t i = 0; i < count; ++i) DebugDrawContact(points[i], keep);
            // A rejected pair gets no record, but a body woken for it above stays awake.
            if (!keep) continue;
            if (Contact* record = AllocContactRecord()) record->Init(b1, b2, points, count, points[0].normal, friction);
        }
        r->flags |= kBoxProcessed;
    }
}

// Reports what a geometry without a body touched on its way from previousPosition to
// worldPosition. Nothing is recorded for the solver: the points go only to the class pair's
// response, whose result is not used, so a pair without a response is skipped before any collision
// work.
void MultibodySystemImpl::SweepMovingGeometry(Geometry* g) {
    if (g == nullptr || g->box == nullptr || g->body != nullptr) return;
    for (SweepAndPrunePairNode* n = g->box->pairs; n != nullptr; n = n->next) {
        Geometry* h = GeometryOf(n->box);
        if (h == nullptr || h->flags == 0) continue;
        const PairCallback filter = GetPairFilter(g->collisionClass, h->collisionClass);
        const PairResponse response = GetPairResponse(g->collisionClass, h->collisionClass);
        if (response == nullptr || (filter != nullptr && !filter(nullptr, g, h))) continue;
        ContactPoint points[kSweepContactCapacity];
        int32_t count = 0;
        const bool sphere = g->type == Geometry::kTypeSphere;
        if (sphere) {
            // A sphere is first tested where it started, to catch a partner it already overlapped.
            // The narrow phase reads worldPosition, so that is swapped for the call and must be
            // put back before the sweep below uses it as the end point. Other shapes are tested at
            // their current position only.
            const Vector3 now = g->worldPosition;
            g->worldPosition = g->previousPosition;
            count = CollideGeometries(points, kSweepContactCapacity, *g, *h);
            g->worldPosition = now;
        } else {
            count = CollideGeometries(points, kSweepContactCapacity, *g, *h);
        }
        if (count <= 0 && sphere) {
            count = 0;
            const Vector3 start = Flat(g->previousPosition);
            const Vector3 displacement = Flat(g->worldPosition) - start;
            const SweepSphere moving{start, g->radius};
            float f = 1.0f;
            Vector3 normal;
            int32_t hit = 0;
            if (h->type == Geometry::kTypeSphere)
                hit = SweepSphereSphere(f, normal, moving, displacement, SweepSphere{h->worldPosition, h->radius});
            else if (h->type == Geometry::kTypeBox)
                hit = SweepSphereBox(f, normal, moving, displacement, h->worldPosition, h->worldOrientation,
                                     Flat(h->size * 0.5f));
            if (hit == 1) {
                points[0] = ContactPoint{};
                // The sphere's centre at fraction f of the path, moved one radius against the
                // normal. From x = 0 with displacement 10, f = 0.6, radius 1 and normal (-1, 0,
                // 0), the centre is at 6 and the point at 7.
                points[0].position = start + displacement * f - normal * g->radius;
                points[0].normal = normal;
                points[0].feature = kContactFeatureGeometry;
                count = 1;
            }
        }
        if (count <= 0) continue;
        for (int32_t i = 0; i < count; ++i) {
            ContactPoint& c = points[i];
            c.firstBody = nullptr;
            c.secondBody = h->body;
            c.firstGeometry = g;
            c.secondGeometry = h;
            c.meshGroup = -1;
            c.mesh = nullptr;
            c.relativeVelocity = c.warmStart = Vector3();
            c.contactCoefficient = c.frictionLimit = 0.0f;
            c.contactValue = m_contactValue;
            if (m_debugDrawContacts) DebugDrawContact(c, true);
        }
        response(points, count);
    }
}

// ---- the contact cache ----

void MultibodySystemImpl::WarmStartContacts(ContactPoint* points, int32_t count) {
    if (points == nullptr || count <= 0) return;
    for (int32_t i = 0; i < count; ++i) points[i].warmStart = Vector3();
    Geometry* a = points[0].firstGeometry;
    Geometry* b = points[0].secondGeometry;
    // StoreContactCache files each point under both of its geometries, so one row is enough to
    // find the pair. The geometries of the first point stand for all of them, so the array must
    // hold a single pair.
    ContactCacheEntry* row = PairCacheRow(a != nullptr ? a : b);
    if (row == nullptr || m_cachePoints == nullptr) return;
    const Geometry* partner = a != nullptr ? b : nullptr;
    ContactCacheEntry* slot = nullptr;
    // The stamp test restricts the match to slots filled by the latest store; older slots still
    // carry a partner and a list, but both are out of date.
    for (int32_t i = 0; i < m_desc.cacheSlotsPerGeometry; ++i)
        if (row[i].stamp == m_cacheStamp && row[i].partner == partner) {
            slot = &row[i];
            break;
        }
    if (slot == nullptr) return;
    slot->MatchContacts(points, count, m_cacheMatchDistance);
}

// Gives each new point the force of the nearest cached point that is closer than radius. Points
// choose in array order, and a taken one is marked used so that its force is not applied twice.
// With a radius of 0.1 the squared limit is 0.01: a distance of 0.05 (0.0025) matches, while one
// of exactly 0.1 does not.
void ContactCacheEntry::MatchContacts(ContactPoint* records, int32_t count, float radius) {
    const float limit = radius * radius;
    for (int32_t i = 0; i < count; ++i) {
        records[i].warmStart = Vector3();
        CachedContactPoint* best = nullptr;
        float bestDistance = limit;
        for (CachedContactPoint* c = points; c != nullptr; c = c->next) {
            if (c->used) continue;
            const Vector3 d = Flat(c->position - records[i].position);
            const float d2 = qel::Vector3Dot(d, d);
            if (d2 < bestDistance) {
                bestDistance = d2;
                best = c;
            }
        }
        if (best == nullptr) continue;
        best->used = 1;
        // The cached force is the one acting on the second geometry. If the pair comes up in the
        // opposite order this time, its sign has to be turned.
        records[i].warmStart = best->second == records[i].secondGeometry ? Flat(best->force) : Negated(best->force);
    }
}

namespace {

// The slot of row for partner: the first that is stale (claimed, list empty)
// or live and naming the partner; null when the row is full.
ContactCacheEntry* FindSlot(ContactCacheEntry* row, int32_t slots, const Geometry* partner, uint32_t stamp) {
    if (row == nullptr) return nullptr;
    for (int32_t i = 0; i < slots; ++i) {
        ContactCacheEntry& s = row[i];
        // Slots are taken from the front, so live ones come before stale ones and the first stale
        // slot proves that the partner has none yet. The stamp is left to the caller: a slot
        // claimed for a point that is then given up stays stale and can be claimed again.
        if (s.stamp != stamp) {
            s.partner = const_cast<Geometry*>(partner);
            s.points = nullptr;
            return &s;
        }
        if (s.partner == partner) return &s;
    }
    return nullptr;
}

}  // namespace

// Rebuilds the cache from this step's records for the next step's warm start. It reads the
// impulses out of the records, so it has to run once they are solved and before the records are
// reused.
void MultibodySystemImpl::StoreContactCache() {
    if (m_pairCache == nullptr || m_cachePoints == nullptr) return;
    const uint32_t old = m_cacheStamp;
    // Raising the stamp makes every slot stale at once, without touching the table. When the
    // counter wraps, the slots are reset to 0 and counting resumes at 1, so that a slot stamped
    // long ago cannot pass for a live one.
    ++m_cacheStamp;
    if (old == 0xFFFFFFFFu) {
        m_cacheStamp = 1;
        for (int32_t i = 0; i < m_desc.maxGeometries * m_desc.cacheSlotsPerGeometry; ++i) m_pairCache[i].stamp = 0;
    }
    m_cachePointCount = 0;
    const int32_t capacity = m_desc.maxContacts * kCachedPointsPerContact;
    const int32_t slots = m_desc.cacheSlotsPerGeometry;
    for (int32_t r = 0; r < m_contactCount; ++r) {
        const Contact& record = m_contacts[r];
        Vector3 t1, t2;
        PerpendicularPair(record.normal, t1, t2);
        const int32_t n = record.PointCount();
        for (int32_t i = 0; i < n && m_cachePointCount < capacity; ++i) {
            Geometry* a = record.firstGeometry[i];
            Geometry* b = record.secondGeometry[i];
            if (a == nullptr && b == nullptr) continue;
            ContactCacheEntry* slotA = a != nullptr ? FindSlot(PairCacheRow(a), slots, b, m_cacheStamp) : nullptr;
            ContactCacheEntry* slotB = b != nullptr ? FindSlot(PairCacheRow(b), slots, a, m_cacheStamp) : nullptr;
            // A point is stored for both geometries or not at all; a full row on either side drops
            // it, and that contact starts cold in the next step.
            if ((a != nullptr && slotA == nullptr) || (b != nullptr && slotB == nullptr)) {
                ReportPhysicsWarning("WARNING: Multibody Contact Cache Full!\n");
                continue;
            }
            CachedContactPoint& c = m_cachePoints[m_cachePointCount++];
            c.position = Flat(record.points[i]);
            // A sliding record has no friction rows: the impulse after its
            // point rows is its twist, which is not a force along the tangents.
            const bool friction = !(record.flags & Contact::kSliding) && record.rowCount >= n + 2;
            const float f1 = friction && n < 8 ? record.impulses[n] : 0.0f;
            const float f2 = friction && n + 1 < 8 ? record.impulses[n + 1] : 0.0f;
            // Storing a world-space vector lets the next step project it onto its own normal and
            // tangents, even if they have turned a little. With normal (0, 0, 1), a normal impulse
            // of 100 and friction impulses of 20 and 0, the force is (20, 0, 100).
            c.force = record.normal * record.impulses[i] + t1 * f1 + t2 * f2;
            c.force.w = 0.0f;
            c.second = b;
            c.used = 0;
            // One next link serves both slots because they describe the same pair and receive the
            // same points in the same order, so their lists are identical. The used mark is
            // therefore shared between them as well.
            c.next = slotA != nullptr ? slotA->points : slotB->points;
            for (ContactCacheEntry* s : {slotA, slotB}) {
                if (s == nullptr) continue;
                s->points = &c;
                s->stamp = m_cacheStamp;
            }
        }
    }
}
