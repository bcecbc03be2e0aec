// How a projectile answers what it touches: the contact lists, the response
// codes, the glance off a grazed surface, the embed frame and the embedding.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "data/objects/object_tracker.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_geometries.h"
#include "net/packets.h"
#include "instance/messages/instance_message.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/projectile_family.h"
#include "objects/family/projectile_hit.h"
#include "physics/body.h"
#include "physics/collision_mesh.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"

using qel::Vector3;

namespace {

constexpr int32_t kQueryGrappleLauncher = 381;
constexpr int32_t kQueryMultiPart = 372;
constexpr int32_t kQueryStopsSpears = 379;
constexpr int32_t kQueryGrappleHolds = 389;
constexpr uint32_t kObjectFlagCharacterSide = 0x4;
constexpr uint16_t kSurfaceNoStick = 0x8;
constexpr int16_t kFamilyFadeObject = 59;
constexpr float kPi = 3.14159265f;
const Vector3 kUp(0.0f, 0.0f, 1.0f, 0.0f);

Body* BodyOf(const Instance* instance) { return static_cast<Body*>(instance->rigidBody); }

// Reads the geometry's user data as a GeometryOwner. A null geometry or one without user data has
// no owner.
Instance* OwnerOf(const Geometry* g) {
    const auto* r = g != nullptr ? static_cast<const GeometryOwner*>(g->userData) : nullptr;
    return r != nullptr ? r->owner : nullptr;
}

bool Remote(const Instance* instance) {
    const InstanceNetworkController* c = instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr;
    return c != nullptr && c->IsRemote();
}

// Asked of the launcher on each call, so a projectile whose launcher handle has become empty no
// longer counts as a grapple.
bool IsGrapple(const ProjectileRecord& record) {
    Instance* launcher = record.launcher.Get();
    return launcher != nullptr && INSTANCE_Query(launcher, kQueryGrappleLauncher) != 0;
}

// The geometry of the contact that is not the projectile's (null when both
// or neither are).
const Geometry* OtherGeometry(const ContactPoint& c, const Instance* projectile) {
    const bool first = OwnerOf(c.firstGeometry) == projectile;
    const bool second = OwnerOf(c.secondGeometry) == projectile;
    if (first == second) return nullptr;
    return first ? c.secondGeometry : c.firstGeometry;
}

// The walk starts at the parent, so a player who is attached to nobody gives false; callers test
// the instance itself separately.
bool AttachedToPlayer(const Instance* instance) {
    for (const Instance* p = instance->attachment.parentInstance; p != nullptr; p = p->attachment.parentInstance)
        if (INSTANCE_GetPlayer(p) != nullptr) return true;
    return false;
}

// Two pieces match when they hang from the same direct parent. `other` must not be null, and
// callers have already put the multi-part query to it; here only `mine` is asked.
bool SameMultiPartObject(Instance* other, Instance* mine) {
    if (mine == nullptr || INSTANCE_Query(mine, kQueryMultiPart) == 0) return false;
    return other->attachment.parentInstance != nullptr &&
           other->attachment.parentInstance == mine->attachment.parentInstance;
}

// Y x up, unit; (1, 0, 0) when Y is vertical and the cross product vanishes.
Vector3 SideAxis(const Vector3& y) {
    Vector3 x;
    qel::Vector3Cross(x, y, kUp);
    x.w = 0.0f;
    // Written as a negated comparison so that a NaN length takes the fallback too.
    if (!(qel::Vector3LengthSquared(x) > 1e-12f)) return Vector3(1.0f, 0.0f, 0.0f, 0.0f);
    qel::Vector3Normalize(x);
    return x;
}

// The axes go in as matrix rows and must be perpendicular unit vectors in right-handed order, or
// the quaternion would not describe this frame.
qel::Quat FrameQuat(const Vector3& x, const Vector3& y, const Vector3& z) {
    qel::Matrix4 m = qel::kMatrix4Identity;
    const Vector3 rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
        m.m[r][3] = 0.0f;
    }
    qel::Quat q;
    qel::QuatFromMatrix4(q, m);
    qel::QuatNormalize(q);
    return q;
}

// Of the rotation's three rows, the one with the largest |row . o| (the first
// on ties), turned to point out of the surface.
Vector3 FaceAxis(const qel::Quat& orientation, const Vector3& o) {
    qel::Matrix4 m;
    qel::Matrix4FromQuat(m, orientation);
    int best = 0;
    float bestDot = -1.0f;
    float signedDot = 0.0f;
    for (int r = 0; r < 3; ++r) {
        const Vector3 row(m.m[r][0], m.m[r][1], m.m[r][2], 0.0f);
        const float d = qel::Vector3Dot(row, o);
        if (std::fabs(d) > bestDot) {
            bestDot = std::fabs(d);
            best = r;
            signedDot = d;
        }
    }
    // `o` runs from the contact to the geometry's centre, so a row with a positive product points
    // inward and is negated. For a contact on top, o is (0, 0, -1) and row (0, 0, 1) gives -1, so
    // the row is kept as it is.
    const float sign = signedDot > 0.0f ? -1.0f : 1.0f;
    return Vector3(m.m[best][0] * sign, m.m[best][1] * sign, m.m[best][2] * sign, 0.0f);
}

// How far the projectile reaches from its centre, used to hold it off the surface. The body's
// first geometry is preferred and the instance's geometry table is the fallback. A capsule of
// length 0.8 gives 0.4 and a sphere gives its radius; other shapes, or no geometry, give the
// default.
float OwnExtent(const Instance* projectile) {
    const Body* body = BodyOf(projectile);
    const Geometry* g = body != nullptr ? body->GetFirstGeometry() : nullptr;
    if (g == nullptr && projectile->geometryTable != nullptr && projectile->geometryTable->count > 0)
        g = projectile->geometryTable->geometries[0];
    if (g == nullptr) return kProjectileDefaultExtent;
    if (g->GetType() == Geometry::kTypeCapsule) return g->GetLength() * 0.5f;
    if (g->GetType() == Geometry::kTypeSphere) return g->GetRadius();
    return kProjectileDefaultExtent;
}

// The mesh face a world contact names: the mesh queries give each contact
// its face's index; a contact of the geometry narrow phase (and a mesh
// without faces) names none.
const CollisionFace* FaceOf(const ContactPoint& c) {
    // The index is unsigned; the upper bound keeps the cast to int32_t from turning negative.
    if (c.mesh == nullptr || c.feature == kContactFeatureGeometry || c.feature > 0x7FFFFFFFu) return nullptr;
    return c.mesh->FaceAt(static_cast<int32_t>(c.feature));
}

// The body's velocity counts when there is a body, and the stored one only without it. SetVelocity
// makes the same choice, so what one writes the other reads.
Vector3 VelocityOf(const Instance* instance) {
    if (const Body* body = BodyOf(instance)) return body->GetLinearVelocity();
    return INSTANCE_GetStoredVelocity(instance);
}

void SetVelocity(Instance* instance, const Vector3& v) {
    if (Body* body = BodyOf(instance))
        body->SetLinearVelocity(v);
    else
        INSTANCE_SetVelocity(instance, v);
}

// The shared end of the instance and player contacts: applies the damage, carries out the response
// code and closes the projectile to further responses, unless it glanced off. Callers have already
// turned away contacts that must be ignored; `other` may be null.
void RespondWithCode(const ContactPoint* contact, Instance* projectile, int32_t code, Instance* other) {
    ProjectileRecord* record = PROJECTILE_GetRecord(projectile);
    const ProjectileData* data = PROJECTILE_GetData(projectile);
    if (record == nullptr || data == nullptr) return;
    PROJECTILE_ApplyContactDamage(projectile, other);
    bool close = true;
    switch (code) {
    case kProjectileRespondExplode: PROJECTILE_Explode(projectile, false); break;
    case kProjectileRespondStick: {
        // Kept now because the body may be stopped later: PROJECTILE_Embed takes the projectile's
        // axis from the impact velocity when it links to a bone.
        if (BodyOf(projectile) != nullptr) {
            record->impactVelocity = BodyOf(projectile)->GetLinearVelocity();
            record->m_contactPoint = contact->position;
        }
        // A projectile already held by a joint explodes here instead of being embedded a second
        // time.
        if (record->joint != nullptr) {
            PROJECTILE_Explode(projectile, false);
        } else if (data->kind == kProjectileKindSpear) {
            // The order matters for a spear: an object that stops spears makes it fade at once,
            // then the embed frame is worked out, then a grazing hit glances off, and only what is
            // left asks to be embedded.
            if (other != nullptr && INSTANCE_Query(other, kQueryStopsSpears) != 0) {
                SetVelocity(projectile, Vector3());
                INSTANCE_SetAcceleration(projectile, Vector3());
                PROJECTILE_Fade(projectile, false);
            } else if (!PROJECTILE_ComputeEmbedFrame(contact, projectile, nullptr)) {
                PROJECTILE_Fade(projectile, false);
            } else if (PROJECTILE_GlanceOff(projectile, VelocityOf(projectile), contact->normal)) {
                // A spear that glances off must still be able to answer its next contact.
                close = false;
            } else if ((record = PROJECTILE_GetRecord(projectile)) != nullptr) {
                // Set before the state request, because that request runs the new state's enter
                // message at once and PROJECTILE_Embed does nothing without this flag.
                record->flags |= kProjEmbedRequested;
                ObjState::RequestState(projectile, &PROJECTILE_StateAttached);
            }
        } else if (data->kind == kProjectileKindSticking) {
            record->flags |= kProjEmbedRequested;
            ObjState::RequestState(projectile, &PROJECTILE_StateAttached);
        } else {
            PROJECTILE_Explode(projectile, false);
        }
        break;
    }
    case kProjectileRespondGrapple: PROJECTILE_HandleGrappleResponse(projectile, contact); break;
    case kProjectileRespondDrop: PROJECTILE_Drop(projectile); break;
    default: break;
    }
    // Looked up again, since the response may have released the record.
    if (close && (record = PROJECTILE_GetRecord(projectile)) != nullptr) record->flags |= kProjContactsClosed;
}

}  // namespace

// The damage a contact does belongs to the physics contact records' owner;
// until it comes, the least sound form: nothing.
void PROJECTILE_ApplyContactDamage(Instance*, Instance*) {}

// ---- the contact lists ---------------------------------------------------------------------------

void PROJECTILE_HandleContactList(Instance* instance, const ContactPoint* contacts, int32_t count) {
    if (contacts == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        // Looked up for each contact, because the response to an earlier one may have destroyed
        // the projectile or released its record.
        ProjectileRecord* record = PROJECTILE_GetRecord(instance);
        if (record == nullptr || record->destroyed) return;
        const ContactPoint& c = contacts[i];
        // A contact with the static world names no first geometry, only the
        // mesh it touched: the world's response, unless nothing is named.
        const bool world = c.firstGeometry == nullptr && c.mesh != nullptr;
        if (c.firstGeometry == nullptr && !world) continue;
        // A grapple runs no response code here. It stores the contact and marks it pending, and
        // each usable contact overwrites the one before, so the last in the list is the one that
        // stays.
        if (IsGrapple(*record)) {
            // Returns rather than continues: when the projectile or its owner is controlled
            // remotely, none of the list is taken.
            if (Remote(instance) || Remote(record->owner.Get())) return;
            PROJECTILE_StoreContact(record, &c, instance);
            const Geometry* other = world ? nullptr : OtherGeometry(c, instance);
            record->m_hitInstance.Set(other != nullptr ? OwnerOf(other) : nullptr);
            record->m_contactPoint = c.position;
            record->m_contactNormal = c.normal;
            record->contactDepth = c.depth;
            record->flags = (record->flags | kProjContactPending) & ~kProjContactsClosed;
            continue;
        }
        // Updated even when contacts are closed, as that flag holds back only the response.
        record->m_contactPoint = c.position;
        record->m_contactNormal = c.normal;
        record->contactDepth = c.depth;
        if (world) {
            if (record->flags & kProjContactsClosed) continue;
            // Cleared so that embedding holds the projectile to the world and not to an instance
            // hit earlier.
            record->m_hitInstance = qel::InstanceHandle{};
            // The world response leaves closing to its caller: true asks for it, while false, as
            // after a glance, keeps the projectile open to the next contact.
            if (PROJECTILE_RespondToWorldContact(instance, &c))
                if ((record = PROJECTILE_GetRecord(instance)) != nullptr) record->flags |= kProjContactsClosed;
            continue;
        }
        const Geometry* other = OtherGeometry(c, instance);
        // Skips contacts where both geometries or neither belong to the projectile.
        if (other == nullptr) continue;
        // Set before the response, which falls back on it, and read again by PROJECTILE_Embed as
        // the thing to hold on to.
        record->m_hitInstance.Set(OwnerOf(other));
        PROJECTILE_RespondToInstanceContact(&c, instance);
    }
}

// Decides whether a touched instance counts and which response code applies. An ignored contact
// returns without closing anything, so the projectile can still answer a later one.
void PROJECTILE_RespondToInstanceContact(const ContactPoint* contact, Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (record == nullptr || data == nullptr || contact == nullptr || (record->flags & kProjContactsClosed)) return;
    const Geometry* geometry = OtherGeometry(*contact, instance);
    Instance* other = geometry != nullptr ? OwnerOf(geometry) : record->m_hitInstance.Get();
    int32_t code = data->instanceResponse;
    if (other != nullptr) {
        // The owner and the launcher are passed through, so a projectile is not stopped by whoever
        // fired it.
        if (other == record->owner.Get() || other == record->launcher.Get()) return;
        // The same holds for sibling pieces: if the launcher and the touched piece hang from one
        // parent and both answer the multi-part query, the contact is ignored.
        if (INSTANCE_Query(other, kQueryMultiPart) != 0 &&
            (SameMultiPartObject(other, record->owner.Get()) || SameMultiPartObject(other, record->launcher.Get())))
            return;
        // A spear never sticks in a player or in what a player carries.
        if (data->kind == kProjectileKindSpear && (INSTANCE_GetPlayer(other) != nullptr || AttachedToPlayer(other)))
            return;
        // Another projectile, or an object of family 59, is answered with its own response code in
        // place of the general one.
        if (INSTANCE_HasFamily(other, kFamilyProjectile) || INSTANCE_HasFamily(other, kFamilyFadeObject))
            code = data->projectileResponse;
    }
    RespondWithCode(contact, instance, code, other);
}

// Takes the touched instance from m_hitInstance, not from the contact's geometries, so that handle
// must be set beforehand. A null handle still gets the player response.
void PROJECTILE_RespondToPlayerContact(const ContactPoint* contact, Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (record == nullptr || data == nullptr || contact == nullptr || (record->flags & kProjContactsClosed)) return;
    Instance* other = record->m_hitInstance.Get();
    if (other != nullptr && (other == record->owner.Get() || other == record->launcher.Get())) return;
    if (data->kind == kProjectileKindSpear && other != nullptr &&
        (INSTANCE_GetPlayer(other) != nullptr || AttachedToPlayer(other)))
        return;
    RespondWithCode(contact, instance, data->playerResponse, other);
}

bool PROJECTILE_RespondToWorldContact(Instance* instance, const ContactPoint* contact) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (record == nullptr || data == nullptr || contact == nullptr) return false;
    // Already held by a joint: nothing more to do, and true lets the caller close the contacts.
    if (record->joint != nullptr) return true;
    const CollisionFace* face = FaceOf(*contact);
    // A contact that names no face gives 0, so it does not count as a surface that refuses
    // sticking.
    record->hitSurface = face != nullptr ? face->surfaceFlags : 0;
    switch (data->worldResponse) {
    case kProjectileRespondExplode: PROJECTILE_Explode(instance, false); break;
    case kProjectileRespondStick: {
        if (record->hitSurface & kSurfaceNoStick) {
            PROJECTILE_Fade(instance, false);
            return false;
        }
        // The condition also does work: for a spear it computes and stores the embed frame. The
        // sticking kind is accepted before that call and gets no frame here.
        if (data->kind == kProjectileKindSticking ||
            (data->kind == kProjectileKindSpear && PROJECTILE_ComputeEmbedFrame(contact, instance, nullptr)))
            if ((record = PROJECTILE_GetRecord(instance)) != nullptr) record->flags |= kProjEmbedRequested;
        const Vector3 v = BodyOf(instance) != nullptr ? BodyOf(instance)->GetLinearVelocity() : VelocityOf(instance);
        if (PROJECTILE_GlanceOff(instance, v, contact->normal)) return false;
        ObjState::RequestState(instance, &PROJECTILE_StateAttached);
        break;
    }
    case kProjectileRespondGrapple: ObjState::RequestState(instance, &PROJECTILE_StateStuck); break;
    case kProjectileRespondDrop: {
        Instance* launcher = record->launcher.Get();
        // A launcher that answers this query keeps the projectile from being dropped, but the
        // contact still counts as answered and true is returned.
        if (launcher != nullptr && INSTANCE_Query(launcher, kQueryGrappleHolds) != 0) break;
        PROJECTILE_Drop(instance);
        break;
    }
    default: break;
    }
    return true;
}

// Tests whether the hit is shallow enough to graze and, if so, deflects or explodes the
// projectile. True means the contact was dealt with here and the caller must not embed. `n` must
// be a unit vector pointing out of the surface.
bool PROJECTILE_GlanceOff(Instance* instance, const Vector3& v, const Vector3& n) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (record == nullptr || data == nullptr || !data->grazeDeflect) return false;
    const float speed = qel::Vector3Length(v);
    if (!(speed > 0.0f)) return false;
    Vector3 inward = n * -1.0f;
    // Rounding may carry the cosine just past 1: clamped, never NaN.
    const float cosine = std::clamp(qel::Vector3Dot(v, inward) / speed, -1.0f, 1.0f);
    const float a = std::fabs(std::acos(cosine));
    // The angle is 0 for a head-on hit and 90 degrees for a path along the surface. A deflectCone
    // of 20 puts the limit at 70 degrees, so a hit at 75 glances and one at 60 does not.
    const float limit = kPi * 0.5f - data->deflectCone * (kPi / 180.0f);
    if (!(a >= limit)) return false;
    if (record->deflectCount < data->maxDeflections) {
        // Mirrors the velocity about the surface, then flattens it: v (10, -1, 2) against a wall
        // with n (0, 1, 0) becomes (10, 1, 2) and, with z cleared, (10, 1, 0). The projectile
        // flies on level and loses its vertical speed.
        Vector3 out = v - n * (2.0f * qel::Vector3Dot(v, n));
        out.z = 0.0f;
        out.w = 0.0f;
        SetVelocity(instance, out);
        ++record->deflectCount;
        QEL_DPRINTF(g_dcInstance, "PROJECTILE: Deflect!\n");
    } else {
        // With maxDeflections 2, the third graze ends here.
        PROJECTILE_Explode(instance, false);
    }
    return true;
}

// ---- the embed frame and the embedding ------------------------------------------------------------

bool PROJECTILE_ComputeEmbedFrame(const ContactPoint* contact, Instance* instance, const Vector3* triangle) {
    // Works out where and how the projectile would sit in the surface and stores that in the
    // record without moving anything. Y is the direction out of the surface, taken from the given
    // triangle, the mesh face or the shape of the touched geometry, with the contact normal as the
    // fallback. False comes only from a missing record or contact.
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    if (record == nullptr || contact == nullptr) return false;
    Vector3 n = contact->normal;
    n.w = 0.0f;
    qel::Vector3SafeNormalize(n);
    Vector3 y = n;
    Vector3 x, z;
    const Geometry* other = OtherGeometry(*contact, instance);
    if (contact->mesh != nullptr || triangle != nullptr) {
        Vector3 tri[3];
        const CollisionFace* face = FaceOf(*contact);
        if (triangle != nullptr) {
            for (int k = 0; k < 3; ++k) tri[k] = triangle[k];
            qel::TriangleNormal(tri, y);
        } else if (face != nullptr && contact->mesh->faces.Get() != nullptr) {
            // A contact naming no face (see FaceOf) keeps the contact normal.
            contact->mesh->GetFaceVertices(*face, tri);
            qel::TriangleNormal(tri, y);
        }
        // A triangle without area gives no usable normal, so the contact normal stands in.
        if (!(qel::Vector3LengthSquared(y) > 0.0f)) y = n;
    } else if (other != nullptr && other->GetType() == Geometry::kTypeBox) {
        Vector3 o = other->GetWorldPosition() - contact->position;
        // Dividing by the half sizes picks the face that was touched and not just the longest
        // offset. For an unrotated box of 10 x 2 x 2 touched at (4, 1, 0) from its centre, o is
        // (-4, -1, 0) and becomes (-0.8, -1, 0), so Y is chosen and points out as (0, 1, 0).
        const float half[3] = {std::fabs(other->size.x * 0.5f), std::fabs(other->size.y * 0.5f),
                               std::fabs(other->size.z * 0.5f)};
        o.x /= half[0] > 0.0f ? half[0] : FLT_EPSILON;
        o.y /= half[1] > 0.0f ? half[1] : FLT_EPSILON;
        o.z /= half[2] > 0.0f ? half[2] : FLT_EPSILON;
        o.w = 0.0f;
        y = FaceAxis(other->GetWorldOrientation(), o);
    } else if (other != nullptr && other->GetType() == Geometry::kTypeCapsule) {
        // No scaling by size here: the axis is the one with the largest plain offset.
        Vector3 o = other->GetWorldPosition() - contact->position;
        o.w = 0.0f;
        y = FaceAxis(other->GetWorldOrientation(), o);
    } else if (other != nullptr && other->GetType() == Geometry::kTypeSphere) {
        const Vector3 origin;
        // A sphere has no faces, so the whole frame is built from the pitch and yaw of the contact
        // normal and the cross products below are skipped.
        const float pitch = qel::Vector3PitchAngleBetween(origin, n);
        const float yaw = qel::Vector3YawFromTo(origin, n);
        qel::Matrix4 m;
        qel::Matrix4BuildRotationZYX(m, Vector3(pitch, 0.0f, yaw, 0.0f));
        x = Vector3(m.m[0][0], m.m[0][1], m.m[0][2], 0.0f);
        y = Vector3(m.m[1][0], m.m[1][1], m.m[1][2], 0.0f);
        z = Vector3(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
    }
    // Repeats the conditions of the branches above: a mesh or a given triangle takes precedence
    // over a sphere, and x and z must then still be built from y.
    const bool sphere = other != nullptr && contact->mesh == nullptr && triangle == nullptr &&
                        other->GetType() == Geometry::kTypeSphere;
    if (!sphere) {
        if (!(qel::Vector3LengthSquared(y) > 0.0f)) y = Vector3(0.0f, 0.0f, 1.0f, 0.0f);
        x = SideAxis(y);
        // A side face's frame has Z up; X x Y is up there and stays a
        // rotation when Y is tilted or vertical.
        qel::Vector3Cross(z, x, y);
        z.w = 0.0f;
    }
    // Moves the centre out by the projectile's own reach, so that its end meets the contact:
    // contact (0, 0, 0), Y (0, 1, 0) and a reach of 0.4 give (0, 0.4, 0).
    record->embedPoint = contact->position + y * OwnExtent(instance);
    record->embedPoint.w = 0.0f;
    record->embedRotation = FrameQuat(x, y, z);
    // The object data is read as a projectile header only when PROJECTILE_GetData finds projectile
    // data for the instance.
    const ProjectileFamilyHeader* header = PROJECTILE_GetData(instance) != nullptr
                                               ? static_cast<const ProjectileFamilyHeader*>(instance->objectData)
                                               : nullptr;
    const auto* bytes = static_cast<const uint8_t*>(instance->objectData);
    const ObjectTrackerEntry* object = instance->object;
    // The byte is read only after its offset from the start of the object's data has been found to
    // lie below the data size.
    const bool keepFrameByte = bytes != nullptr && object != nullptr &&
                               static_cast<size_t>(bytes - static_cast<const uint8_t*>(object->objectData)) +
                                       kProjectileHeaderKeepFrameByte <
                                   object->dataSize &&
                               bytes[kProjectileHeaderKeepFrameByte] != 0;
    // In align mode the rotation from the surface is replaced by a level turn towards the
    // projectile's present heading, while embedPoint stays as computed.
    if (header != nullptr && header->headingMode == kProjectileHeadingAlign && !keepFrameByte) {
        qel::Quat q;
        INSTANCE_GetRotationQuat(instance, &q);
        Vector3 heading = qel::QuatRotated(q, Vector3(0.0f, -1.0f, 0.0f, 0.0f));
        heading.z = 0.0f;
        heading.w = 0.0f;
        // A projectile pointing straight up or down has no level heading left, so the default
        // direction is used, which amounts to no turn.
        if (qel::Vector3LengthSquared(heading) > 1e-12f)
            qel::Vector3Normalize(heading);
        else
            heading = Vector3(0.0f, -1.0f, 0.0f, 0.0f);
        qel::QuatFromTwoVectors(record->embedRotation, Vector3(0.0f, -1.0f, 0.0f, 0.0f), heading);
    }
    record->flags |= kProjEmbedFrame;
    return true;
}

namespace {

// The bone whose origin is closest to the point, the lower index on ties, or -1 when there are no
// bones. Squared distances are enough for the comparison.
int32_t NearestSegment(const Instance* hit, const Vector3& point) {
    const int32_t bones = INSTANCE_GetBoneCount(hit);
    if (hit->boneMatrices == nullptr || bones <= 0) return -1;
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < bones; ++i) {
        const qel::Matrix4& m = hit->boneMatrices[i];
        const Vector3 at(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
        const float d = qel::Vector3LengthSquared(at - point);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Registers the projectile as persistent when the launcher hangs directly from a player or, having
// no parent, is a player itself.
void RegisterForHoldingPlayer(Instance* instance, const ProjectileRecord& record) {
    const Instance* launcher = record.launcher.Get();
    const Instance* holder = launcher != nullptr ? launcher->attachment.parentInstance : nullptr;
    if (holder == nullptr && launcher != nullptr && INSTANCE_GetPlayer(launcher) != nullptr) holder = launcher;
    if (holder != nullptr && INSTANCE_GetPlayer(holder) != nullptr) ProjectileManager::AddPersistent(instance);
}

}  // namespace

// Fixes the projectile to what it hit in one of two ways. An instance with no body that is not a
// player gets it linked to a bone, and the projectile's own body is destroyed; otherwise a fixed
// joint holds the body. It needs the embed request and no joint yet, and returns true only once
// the projectile is held.
bool PROJECTILE_Embed(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    if (record == nullptr || !(record->flags & kProjEmbedRequested) || record->joint != nullptr) return false;
    record->embedRetry = false;
    record->jointOwner = instance;
    Instance* hit = record->m_hitInstance.Get();
    const Player* player = INSTANCE_GetPlayer(hit);
    // Moves out of the surface by the penetration: normal (0, 0, 1) and depth 0.05 lift the
    // projectile by 0.05.
    Vector3 push = record->m_contactNormal * record->contactDepth;
    push.w = 0.0f;
    instance->position = instance->position + push;
    Body* body = BodyOf(instance);
    if (player != nullptr && hit->physicsProxy != nullptr && hit->physicsProxy->body != nullptr && body != nullptr) {
        // In a player the projectile is centred on the body of the player's physics proxy, not
        // left at the contact.
        body->SetPosition(hit->physicsProxy->body->GetPosition());
        instance->position = body->GetPosition();
    } else if (body != nullptr) {
        const Vector3 v = body->GetLinearVelocity();
        // PROJECTILE_Collide may already have stopped the body, so there may be no path to back
        // out along; the push along the normal is used then.
        if (!(qel::Vector3LengthSquared(v) > 0.0f)) {
            body->SetPosition(body->GetPosition() + push);
        } else {
            // Backs out along the flight path until the depth is undone. With v (3, 0, -1), normal
            // (0, 0, 1) and depth 0.1, vn is -1 and the step is (-0.3, 0, 0.1), which is 0.1 along
            // the normal. A path along the surface has vn 0 and is skipped, as it would divide by
            // zero.
            const float vn = qel::Vector3Dot(v, record->m_contactNormal);
            if (vn != 0.0f) body->SetPosition(body->GetPosition() + v * (record->contactDepth / vn));
            instance->position = body->GetPosition();
        }
    }
    instance->position.w = 0.0f;
    // A player counts as having a body even when rigidBody is null, so players take the joint
    // path.
    const bool hitHasBody = hit != nullptr && (hit->rigidBody != nullptr || player != nullptr);
    if (hit != nullptr && !hitHasBody) {
        const bool flag4 = (INSTANCE_ObjectWord(hit) & kObjectFlagCharacterSide) != 0;
        // A contactSegment of 0 or less counts as not given, and the nearest bone is searched for
        // instead. Objects with the flag set go by the nearest bone in either case.
        int32_t segment = record->contactSegment > 0 && !flag4 ? record->contactSegment
                                                               : NearestSegment(hit, record->m_contactPoint);
        if (segment >= 0) {
            Vector3 point = record->m_contactPoint;
            // For these objects the projectile sits at the bone's origin and not at the contact
            // point.
            if (flag4 && hit->boneMatrices != nullptr && segment < INSTANCE_GetBoneCount(hit)) {
                const qel::Matrix4& m = hit->boneMatrices[segment];
                point = Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
            }
            // Y points back along the flight path, so the projectile keeps the direction it came
            // in with; without an impact velocity a fixed direction is used.
            Vector3 y = record->impactVelocity * -1.0f;
            y.w = 0.0f;
            if (qel::Vector3LengthSquared(y) > 0.0f)
                qel::Vector3Normalize(y);
            else
                y = Vector3(0.0f, -1.0f, 0.0f, 0.0f);
            const Vector3 x = SideAxis(y);
            Vector3 z;
            qel::Vector3Cross(z, x, y);
            z.w = 0.0f;
            // Reads the body's position, so it has to come before the body is destroyed.
            if (!flag4 && body != nullptr) point = point + y * qel::Vector3Length(body->GetPosition() - instance->position);
            point.w = 0.0f;
            // `body` is released here and must not be used again on this path; from now on the
            // link to the bone carries the projectile.
            INSTANCE_DestroyPhysics(instance);
            INSTANCE_SetPosition(instance, &point);
            qel::Matrix4 m = qel::kMatrix4Identity;
            const Vector3 rows[3] = {x, y, z};
            for (int r = 0; r < 3; ++r) {
                m.m[r][0] = rows[r].x;
                m.m[r][1] = rows[r].y;
                m.m[r][2] = rows[r].z;
            }
            qel::Quat q;
            qel::QuatFromMatrix4(q, m);
            qel::Matrix4 rm;
            qel::Matrix4FromQuat(rm, q);
            Vector3 euler;
            // INSTANCE_SetRotation takes angles, so the frame has to be turned into ZYX Euler
            // angles first.
            qel::EulerFromMatrix4(euler, rm, qel::kEulerCodeZYX);
            INSTANCE_SetRotation(instance, &euler);
            InstanceLink::LinkToSegment(&instance->attachment, hit, segment, 0, 0);
            if ((record = PROJECTILE_GetRecord(instance)) == nullptr) return false;
            RegisterForHoldingPlayer(instance, *record);
            record->stuckTo.Set(hit);
            return true;
        }
    }
    // The joint path: the hit body (or the world) holds the projectile.
    MultibodySystemImpl* world = PeekMultibodySystem();
    if (body == nullptr || world == nullptr) return false;
    Joint* joint = world->CreateJoint();
    if (joint == nullptr) {
        // Marks a failure that may pass, when the world gave no joint. The missing body or world
        // above does not set it.
        record->embedRetry = true;
        return false;
    }
    Body* hitBody = nullptr;
    // Stays null when nothing was hit, and the joint then holds the projectile to the world.
    if (hit != nullptr) hitBody = player != nullptr && hit->physicsProxy != nullptr ? hit->physicsProxy->body
                                                                                 : static_cast<Body*>(hit->rigidBody);
    joint->InitFixed(hitBody, body, instance->position);
    joint->SetContactsAllowed(false);
    // The destroy callback is handed over together with the instance it concerns, because
    // record->joint is a bare pointer that has to be dropped when the joint goes.
    joint->SetUserData(instance);
    joint->SetDestroyCallback(&PROJECTILE_OnJointDestroyed);
    record->joint = joint;
    RegisterForHoldingPlayer(instance, *record);
    record->flags &= ~kProjEmbedRequested;
    // The velocity is cleared in the body and in the instance, so neither copy can set the held
    // projectile moving again.
    body->SetLinearVelocity(Vector3());
    body->SetAngularVelocity(Vector3());
    INSTANCE_SetVelocity(instance, Vector3());
    INSTANCE_SetAcceleration(instance, Vector3());
    record->stuckTo.Set(hit);
    return true;
}

// ---- the collide handler ---------------------------------------------------------------------------

void PROJECTILE_StoreContact(ProjectileRecord* record, const ContactPoint* contact, const Instance* self) {
    if (record == nullptr) return;
    record->contactOwner = qel::InstanceHandle{};
    // A null contact empties the stored references, so that no pointer to an old body or geometry
    // is left behind.
    if (contact == nullptr) {
        record->pendingContact.firstBody = record->pendingContact.secondBody = nullptr;
        record->pendingContact.firstGeometry = record->pendingContact.secondGeometry = nullptr;
        record->pendingContact.meshGroup = -1;
        return;
    }
    record->pendingContact = *contact;
    record->hasPendingContact = true;
    // Looks for the side that is not the projectile: the second geometry first, then the first one
    // if the second is its own. If both are its own, contactOwner stays empty.
    const Geometry* touched = contact->secondGeometry != nullptr ? contact->secondGeometry : contact->firstGeometry;
    if (self != nullptr && OwnerOf(touched) == self) touched = contact->firstGeometry;
    if (touched != nullptr && OwnerOf(touched) != self) record->contactOwner.Set(OwnerOf(touched));
}

// Takes over the contact left on the instance and marks it pending; no response runs here.
// Switched-off and resting projectiles, and contacts with the instance's own parent, are ignored.
void PROJECTILE_Collide(Instance* instance) {
    ProjectileRecord* record = instance != nullptr ? PROJECTILE_GetRecord(instance) : nullptr;
    const InstanceContactRecord* collide = instance != nullptr ? instance->contact : nullptr;
    if (record == nullptr || collide == nullptr) return;
    if (instance->flags2 & kInstanceFlag2SwitchedOff) return;
    const ObjState* state = OBJSTATE_Get(instance);
    const ObjStateFunction current = state != nullptr ? state->stateFunction : nullptr;
    if (current == PROJECTILE_StateResting) return;
    if (collide->other != nullptr && collide->other == instance->parent) return;
    PROJECTILE_StoreContact(record, collide->point, instance);
    record->m_hitInstance = qel::InstanceHandle{};
    record->m_hitInstance.Set(collide->other);
    if (collide->point != nullptr) {
        record->m_contactPoint = collide->point->position;
        record->m_contactNormal = collide->point->normal;
        record->contactDepth = collide->point->depth;
    } else {
        // Without a contact point the record's two vectors supply the position and the normal.
        record->m_contactPoint = collide->vectors[0];
        record->m_contactNormal = collide->vectors[1];
    }
    record->contactKind = collide->kind;
    const ProjectileData* data = PROJECTILE_GetData(instance);
    Body* body = BodyOf(instance);
    // Stops the body on the first contact in flight only. A second contact before the first is
    // answered would otherwise overwrite the saved impact velocity with zero.
    if (body != nullptr && data != nullptr && data->stopOnContact != 0 && (record->flags & kProjContactPending) == 0 &&
        current == &PROJECTILE_StateFlying) {
        record->impactVelocity = body->GetLinearVelocity();
        body->SetLinearVelocity(Vector3(0.0f, 0.0f, 0.0f));
    }
    // Opens the projectile for responses again, so that the contact now pending can be answered.
    record->flags = (record->flags & ~kProjContactsClosed) | kProjContactPending;
}

// Stops a spear that touches a face whose surface refuses sticking, and returns true only then.
// State and contact flags are left alone.
bool INSTANCE_StopOnSoftContact(Instance* instance, const ContactPoint* contact) {
    if (instance == nullptr || contact == nullptr) return false;
    const CollisionFace* face = FaceOf(*contact);
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (face == nullptr || (face->surfaceFlags & kSurfaceNoStick) == 0 || data == nullptr ||
        data->kind != kProjectileKindSpear)
        return false;
    if (Body* body = BodyOf(instance)) body->SetLinearVelocity(Vector3(0.0f, 0.0f, 0.0f));
    // The stored velocity is cleared as well as the body's, so an instance without a body stops
    // too.
    instance->motion[kInstanceMotionVelocity] = instance->motion[kInstanceMotionVelocity + 1] =
        instance->motion[kInstanceMotionVelocity + 2] = 0.0f;
    return true;
}
