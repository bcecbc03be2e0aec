/*
 * Decides whether a player can engage an object at one of its engagement points, and works out
 * where to stand and which way to face. The point list is taken from the object's data after
 * bounds checks, and ENGAGE_TestInteraction then tests carried and required objects and the
 * point's volume. ENGAGE_FindContact picks the nearest geometry point and its normal, which
 * ENGAGE_ComputeApproach turns into a target, two facings and a contact stored in the touched
 * body's frame. ENGAGE_ClearanceTest reads that target, so the record must be filled before it
 * runs.
 */
#include "game/player/engage_interaction.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "data/objects/object_tracker.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"
#include "instance/record/instance_geometries.h"
#include "objects/family/object_data_ref.h"
#include "objects/small/engagement_object.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"

namespace {

constexpr float kPi = static_cast<float>(qel::kPi);
constexpr float kDegrees = kPi / 180.0f;
constexpr float kRootRaise = 63.21f;
constexpr float kClearanceMargin = 15.8025f;
constexpr uint8_t kFootingLevel = 0x30;
constexpr int32_t kQueryPartCount = 321;
constexpr int32_t kQueryPartList = 322;

qel::Vector3 V3(const qel::Vector4& v) { return qel::Vector3(v.x, v.y, v.z); }
qel::Vector4 V4(const qel::Vector3& v) { return qel::Vector4(v.x, v.y, v.z, 0.0f); }
qel::Vector3 Sub(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
qel::Vector3 Add(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
qel::Vector3 Mul(const qel::Vector3& a, float k) { return qel::Vector3(a.x * k, a.y * k, a.z * k); }
float Dot(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// v x (0, 0, 1).
qel::Vector3 CrossUp(const qel::Vector3& v) { return qel::Vector3(v.y, -v.x, 0.0f); }
// The unit vector of v, or false (v left as is) when it has no length.
bool SafeUnit(qel::Vector3& v) {
    const float len = std::sqrt(Dot(v, v));
    // The negated comparison also rejects a NaN length, since NaN fails every comparison; isfinite
    // then rejects an infinite one.
    if (!(len > 1e-6f) || !std::isfinite(len)) return false;
    v = Mul(v, 1.0f / len);
    return true;
}

Instance* Carried(const Player* player) { return player != nullptr ? player->held.Get() : nullptr; }

// The rotation about the vertical that faces along v (horizontally); `keep`
// for a v without a horizontal part.
qel::Quat Heading(const qel::Vector3& v, const qel::Quat& keep) {
    // The test is on the squared length, so a horizontal part of 1e-6 or shorter counts as none
    // and gives no yaw.
    if (!(v.x * v.x + v.y * v.y > 1e-12f) || !std::isfinite(v.x) || !std::isfinite(v.y)) return keep;
    qel::Quat q;
    qel::QuatFromAxisAngle(q, qel::Vector3(0.0f, 0.0f, 1.0f), qel::Vector3ToYaw(v));
    return q;
}

// The player's point the contact search measures from.
qel::Vector3 SecondSegment(const Instance* player) {
    // Row 3 of a bone matrix holds its translation. Bone 1 exists only with two or more bones;
    // without it the instance's position stands in.
    if (player->boneMatrices != nullptr && INSTANCE_GetBoneCount(player) > 1)
        return qel::Vector3(player->boneMatrices[1].m[3][0], player->boneMatrices[1].m[3][1], player->boneMatrices[1].m[3][2]);
    return player->position;
}

// True while both bits of the mask are clear, and also for no player. ENGAGE_ComputeApproach then
// measures directions as if the player stood at the target's height; either bit set keeps the real
// height difference.
bool LevelsHeights(const Player* player) { return player == nullptr || (player->EngagementModeByte() & kFootingLevel) == 0; }

// The frame of the touched body or static geometry; false for neither.
bool RecordFrame(const PlayerEngagement::EngagementRecord& r, qel::Vector3& position, qel::Quat& orientation) {
    // The body wins when both are set. The four conversion functions at the end all go through
    // here, so a contact is stored and read back in the same frame as long as the record's body
    // and geometry stay the same.
    if (r.body != nullptr) {
        position = r.body->GetPosition();
        orientation = r.body->GetOrientation();
        return true;
    }
    if (r.geometry != nullptr) {
        position = r.geometry->GetWorldPosition();
        orientation = r.geometry->GetWorldOrientation();
        return true;
    }
    return false;
}

}  // namespace

EngagementPointList ENGAGE_GetPointList(Instance* object) {
    EngagementPointList list;
    if (object == nullptr) return list;
    const auto* props = reinterpret_cast<const EngagementProperties*>(INSTANCE_Query(object, kQueryEngagementPoints));
    if (props == nullptr) return list;
    // Nothing of the list is read before it is known to lie inside the data.
    if (!OBJDATA_Contains(object, props, sizeof(EngagementProperties))) {
        QEL_DPRINTF(g_dcInstance, "Engagement points of %s lie outside its data; ignored.\n",
                    object->object != nullptr && object->object->name != nullptr ? object->object->name : "?");
        return list;
    }
    if (props->entryCount == 0) return list;
    // The offset is rebound to a typed reference so that OBJDATA_Ref can check all entryCount
    // records as one range before a point is read.
    const auto ref = qel::Ref32<EngagementPointRecord>::FromOffset(props->entries.Offset());
    const EngagementPointRecord* points = OBJDATA_Ref(object, ref, props->entryCount);
    // Each point's own id array is checked too, and one bad array rejects the whole list.
    // ENGAGE_TestInteraction relies on this, as it reads the ids of a listed point without another
    // range check.
    bool sound = points != nullptr;
    for (uint32_t i = 0; sound && i < props->entryCount; ++i)
        if (points[i].requiredCount != 0 && OBJDATA_Ref(object, points[i].required, points[i].requiredCount) == nullptr)
            sound = false;
    if (!sound) {
        QEL_DPRINTF(g_dcInstance, "Engagement point list of %s (%u points) runs past its data; ignored.\n",
                    object->object != nullptr && object->object->name != nullptr ? object->object->name : "?",
                    props->entryCount);
        return list;
    }
    list.points = points;
    list.count = props->entryCount;
    return list;
}

qel::Vector4 ENGAGE_ScaleToWorld(const float v[3]) {
    return qel::Vector4(v[0] * kEngageScale, v[1] * kEngageScale, v[2] * kEngageScale, 0.0f);
}

// Fills out with the marker's matrix or, for a negative marker or a failed lookup, with the
// object's own rotation and position. The object must not be null.
void ENGAGE_PointFrame(const Instance* object, int32_t marker, qel::Matrix4& out) {
    if (marker >= 0 && INSTANCE_GetMarkerMatrixByFirstId(object, marker, out, false)) return;
    qel::Matrix4SetIdentity(out);
    qel::Matrix4BuildRotationZYX(out, object->rotation);
    qel::Matrix4SetTranslation(out, object->position);
}

bool ENGAGE_InSphere(const qel::Vector3& p, const qel::Vector3& c, float r) {
    const qel::Vector3 d = Sub(p, c);
    // Squared lengths avoid the root. The comparison is strict, so a point exactly on the surface
    // is outside.
    return Dot(d, d) < r * r;
}

bool ENGAGE_InCylinder(const qel::Vector3& p, const qel::Vector3& c, float r, float h) {
    const float dx = p.x - c.x, dy = p.y - c.y;
    if (!(dx * dx + dy * dy < r * r)) return false;
    // The centre is the middle of the cylinder's height, so z is measured from its base. With c.z
    // 10 and h 4, heights 8 to 12 are inside, both ends included, while the radius test above
    // excludes its edge.
    const float z = p.z - (c.z - h * 0.5f);
    return z >= 0.0f && z <= h;
}

bool ENGAGE_InSector(const qel::Vector3& p, const qel::Vector3& c, float r, float h, float centreAngle, float halfWidth) {
    if (!ENGAGE_InCylinder(p, c, r, h)) return false;
    // Wrapping the difference lets a sector lie across the half-turn seam. With the centre at 170
    // degrees and the point at -175, the raw difference of -345 becomes 15, which is inside a half
    // width of 20.
    const float a = qel::AngleWrapPi(std::atan2(p.y - c.y, p.x - c.x) - centreAngle);
    return std::fabs(a) < halfWidth;
}

Instance* ENGAGE_FindRequiredObject(const Player* player, int32_t objectId) {
    if (player == nullptr) return nullptr;
    const auto isObject = [objectId](const Instance* i) {
        return i != nullptr && i->object != nullptr && i->object->objectId == objectId;
    };
    // A carried instance is the only candidate: when it is not the wanted object the search ends,
    // and the inventory is not looked at.
    if (Instance* carried = Carried(player)) return isObject(carried) ? carried : nullptr;
    const Inventory* inventory = player->m_inventory;
    if (inventory == nullptr) return nullptr;
    // Each list offers one instance, and the first list whose instance matches wins.
    for (int32_t list = 0; list < kInventoryListCount; ++list)
        if (Instance* item = inventory->GetItemInstance(list, -1, false); isObject(item)) return item;
    return nullptr;
}

// The position must be in the point's frame, as it is compared with the point's centre directly.
// The object conditions come before the volume test, so out can hold a found object even when the
// result is false.
bool ENGAGE_TestInteraction(const EngagementPointRecord& point, const Player* player, const qel::Vector3& local,
                            Instance** out) {
    if (out != nullptr) *out = nullptr;
    if (const Instance* carried = Carried(player)) {
        const ObjectTrackerEntry* object = carried->object;
        // Byte 24 of the carried object's data narrows the choice and is read only when the data
        // is long enough to hold it. When it is set only kind 5 passes; otherwise kinds 3, 5 and 7
        // do. With nothing carried, the kind is not restricted here.
        const bool setByte = object != nullptr && object->objectData != nullptr && object->dataSize > 24 &&
                             static_cast<const uint8_t*>(object->objectData)[24] != 0;
        const bool allowed = setByte ? point.kind == 5 : (point.kind == 3 || point.kind == 5 || point.kind == 7);
        if (!allowed) return false;
    }
    if (point.requiredCount != 0) {
        const uint16_t* ids = point.required.Get();
        Instance* found = nullptr;
        // One of the listed ids is enough; the loop stops at the first one the player has and
        // reports that instance.
        for (uint32_t i = 0; ids != nullptr && i < point.requiredCount && found == nullptr; ++i)
            found = ENGAGE_FindRequiredObject(player, ids[i]);
        if (found == nullptr) return false;
        if (out != nullptr) *out = found;
    }
    const qel::Vector3 c = V3(ENGAGE_ScaleToWorld(point.centre));
    const float r = point.radius * kEngageScale;
    const float h = point.height * kEngageScale;
    switch (point.shape) {
    case kEngageShapeSphere: return ENGAGE_InSphere(local, c, r);
    case kEngageShapeCylinder: return ENGAGE_InCylinder(local, c, r, h);
    case kEngageShapeSector: break;
    default: QEL_DPRINTF(g_dcInstance, "[Engagement]: Invalid interaction shape %d\n", point.shape); break;
    }
    // Sectors and unknown shapes both end here. The point's angles are in degrees and are
    // converted to the radians ENGAGE_InSector compares.
    return ENGAGE_InSector(local, c, r, h, point.sectorAngle * kDegrees, point.sectorHalfWidth * kDegrees);
}

bool ENGAGE_PlayerStandsOn(const Player* player, const Instance* object, const EngagementPointRecord& point) {
    return player != nullptr && PlayerEngagement::IsStandingOn(player->m_instance, object, &point);
}

// Kind 3 accepts any geometry. For other kinds a nonzero byte in the primitive record refuses it,
// and a geometry without a record is accepted.
bool ENGAGE_GeometryAllows(const Geometry* geometry, uint32_t kind) {
    if (geometry == nullptr) return false;
    if (kind == 3) return true;
    const auto* owner = static_cast<const GeometryOwner*>(geometry->GetOwnerData());
    const uint8_t* record = owner != nullptr ? owner->primitiveRecord : nullptr;
    if (record == nullptr) return true;
    // The byte lies at a different offset in each primitive's record, so the offset must be chosen
    // by the geometry's type. Types not listed have no such byte read and pass.
    switch (geometry->GetType()) {
    case Geometry::kTypeSphere: return record[30] == 0;
    case Geometry::kTypeBox: return record[64] == 0;
    case Geometry::kTypeCapsule: return record[52] == 0;
    default: return true;
    }
}

Body* ENGAGE_BodyOfGeometry(const Geometry* geometry) {
    if (geometry == nullptr) return nullptr;
    const uint8_t type = geometry->GetType();
    if (type != Geometry::kTypeBox && type != Geometry::kTypeSphere && type != Geometry::kTypeCapsule) return nullptr;
    // The geometry's own body comes first, then the owning instance's, then that of the instance's
    // parent. The last step can still give null, so callers must expect it.
    if (geometry->GetBody() != nullptr) return geometry->GetBody();
    const auto* owner = static_cast<const GeometryOwner*>(geometry->GetOwnerData());
    const Instance* i = owner != nullptr ? owner->owner : nullptr;
    if (i == nullptr) return nullptr;
    if (i->rigidBody != nullptr) return static_cast<Body*>(i->rigidBody);
    return i->parent != nullptr ? static_cast<Body*>(i->parent->rigidBody) : nullptr;
}

Geometry* ENGAGE_FindContact(Instance* object, qel::Vector3& outPoint, Instance* player,
                             const EngagementPointRecord& point, qel::Vector3& outNormal) {
    if (object == nullptr || player == nullptr) return nullptr;
    // The reference point decides which geometry counts as nearest: kind 4 measures from a raised
    // point above the player's position, the others from the second bone.
    qel::Vector3 ref = point.kind == 4 ? qel::Vector3(player->position.x, player->position.y, player->position.z + kRootRaise)
                                       : SecondSegment(player);
    Geometry* best = nullptr;
    float bestD2 = FLT_MAX;
    qel::Vector3 bestPoint, bestNormal;
    const auto consider = [&](Geometry* g) {
        if (g == nullptr || !ENGAGE_GeometryAllows(g, point.kind)) return;
        qel::Vector3 p, n;
        g->ClosestPoint(p, n, ref);
        const qel::Vector3 d = Sub(p, ref);
        const float d2 = Dot(d, d);
        // The strict comparison keeps the earlier geometry on a tie. Point and normal are stored
        // together with it, so they belong to the same geometry.
        if (d2 < bestD2) {
            bestD2 = d2;
            best = g;
            bestPoint = p;
            bestNormal = n;
        }
    };
    // The sources exclude one another: a filled geometry table is used even if every geometry in
    // it is refused, then the object's own body, and only without either the bodies of its parts.
    if (object->geometryTable != nullptr && object->geometryTable->count > 0) {
        for (int32_t i = 0; i < object->geometryTable->count && i < InstanceGeometryTable::kCapacity; ++i)
            consider(object->geometryTable->geometries[i]);
    } else if (object->rigidBody != nullptr) {
        for (Geometry* g = static_cast<Body*>(object->rigidBody)->GetFirstGeometry(); g != nullptr; g = g->nextInBody)
            consider(g);
    } else {
        const auto parts = static_cast<int32_t>(INSTANCE_Query(object, kQueryPartCount));
        auto* const* list = reinterpret_cast<Instance* const*>(INSTANCE_Query(object, kQueryPartList));
        // The part count comes from the object's answer, so the walk is capped at 64 entries, and
        // empty entries or parts without a body are skipped.
        for (int32_t i = 0; list != nullptr && i < parts && i < 64; ++i)
            if (list[i] != nullptr && list[i]->rigidBody != nullptr)
                for (Geometry* g = static_cast<Body*>(list[i]->rigidBody)->GetFirstGeometry(); g != nullptr; g = g->nextInBody)
                    consider(g);
    }
    if (best == nullptr) return nullptr;
    if (best->GetType() == Geometry::kTypeBox && point.approach == kEngageApproachSurface) {
        // The face the point lies on: the axis where the point reaches
        // furthest toward the box's surface (a flat axis is never chosen).
        qel::Vector3 local = qel::QuatRotated(qel::QuatConjugated(best->GetWorldOrientation()),
                                              Sub(bestPoint, best->GetWorldPosition()));
        // Dividing by the half size makes long and short sides comparable. For half sizes 2, 1, 1
        // and a local point (1.5, 0.9, 0) the ratios are 0.75, 0.9 and 0, so the y face is chosen
        // although x is the larger coordinate.
        const float half[3] = {best->size.x * 0.5f, best->size.y * 0.5f, best->size.z * 0.5f};
        const float l[3] = {local.x, local.y, local.z};
        int32_t axis = -1;
        float most = -1.0f;
        for (int32_t a = 0; a < 3; ++a) {
            if (!(half[a] > 0.0f)) continue;
            const float m = std::fabs(l[a] / half[a]);
            if (m > most) {
                most = m;
                axis = a;
            }
        }
        if (axis >= 0) {
            float n[3] = {0.0f, 0.0f, 0.0f};
            // The sign of the coordinate picks which of the two opposite faces it is; rotating by
            // the box's orientation turns that axis into a world normal.
            n[axis] = l[axis] < 0.0f ? -1.0f : 1.0f;
            bestNormal = qel::QuatRotated(best->GetWorldOrientation(), qel::Vector3(n[0], n[1], n[2]));
        }
    }
    // Leaning normals lose their height part so that the approach runs horizontally. A straight up
    // or down normal is kept, since flattening it would leave no direction at all;
    // ENGAGE_ComputeApproach then finds no side vector and falls back to the player's heading.
    if (std::fabs(bestNormal.z) < 1.0f) bestNormal.z = 0.0f;
    outPoint = bestPoint;
    outNormal = bestNormal;
    return best;
}

// True means either that the way is clear or that no test applies: the point does not ask for one,
// something needed is absent, or the approach is neither surface nor frame.
bool ENGAGE_ClearanceTest(const Player* player, const EngagementPointRecord& point, Instance* object,
                          const PlayerEngagement::EngagementRecord& record) {
    if (point.clearance == 0 || player == nullptr || player->m_instance == nullptr ||
        player->m_instance->physicsProxy == nullptr || object == nullptr)
        return true;
    if (point.approach != kEngageApproachSurface && point.approach != kEngageApproachFrame) return true;
    qel::Matrix4 frame;
    ENGAGE_PointFrame(object, point.marker, frame);
    qel::Vector3 centre;
    qel::Matrix4TransformPoint(centre, frame, V3(ENGAGE_ScaleToWorld(point.centre)));
    // All three rays run at the height of the point's centre, so both ends are moved to it and the
    // direction is horizontal.
    const float h = centre.z;
    const qel::Vector3 o(object->position.x, object->position.y, h);
    const qel::Vector3 t(record.target.x, record.target.y, h);
    qel::Vector3 d = Sub(t, o);
    // A target straight above or below the object leaves no direction to test and counts as clear.
    if (!SafeUnit(d)) return true;
    const float m = player->m_instance->physicsProxy->config.radius + kClearanceMargin;
    CollisionHit hit;
    // The first ray runs from the object through the target and on by the player's radius plus a
    // margin, so there is room for the body and not just its centre. The next two cover the same
    // reach to either side of the target.
    if (CollisionRayCast(kEngageRayFlags, o, Add(t, Mul(d, m)), hit, object)) return false;
    qel::Vector3 side = CrossUp(d);
    if (!SafeUnit(side)) return true;
    if (CollisionRayCast(kEngageRayFlags, t, Add(t, Mul(side, m)), hit, object)) return false;
    if (CollisionRayCast(kEngageRayFlags, t, Sub(t, Mul(side, m)), hit, object)) return false;
    return true;
}

void ENGAGE_ComputeApproach(const qel::Vector3& contact, Instance* object, const Player* player,
                            PlayerEngagement::EngagementRecord& record, const qel::Vector3& normal) {
    const EngagementPointRecord* point = record.point;
    const Instance* self = player != nullptr ? player->m_instance : nullptr;
    if (point == nullptr || object == nullptr || self == nullptr) return;
    const qel::Vector3 me = self->position;
    qel::Quat keep;
    // The player's present yaw is the fallback facing wherever a direction has no usable length.
    qel::QuatFromAxisAngle(keep, qel::Vector3(0.0f, 0.0f, 1.0f), self->rotation.z);
    const auto level = [&](qel::Vector3 v, float height) {
        if (LevelsHeights(player)) v.z = height;
        return v;
    };
    qel::Vector3 slid = contact;
    qel::Vector3 n = normal;
    switch (point->approach) {
    // The target lies on the line from the player to the marker, short of it by the first approach
    // value. With the marker 100 units ahead and a scaled value of 30, the player is sent 70 units
    // forward. A negative word or a failed lookup uses the object's position as the marker.
    case kEngageApproachMarker: {
        qel::Matrix4 marker;
        qel::Vector3 m = object->position;
        if (static_cast<int32_t>(point->approachWord) >= 0 &&
            INSTANCE_GetMarkerMatrixByFirstId(object, static_cast<int32_t>(point->approachWord), marker, false))
            m = qel::Vector3(marker.m[3][0], marker.m[3][1], marker.m[3][2]);
        qel::Vector3 d = Sub(m, level(me, m.z));
        const bool facing = SafeUnit(d);
        record.target = V4(Sub(m, Mul(d, point->approachValues[0] * kEngageScale)));
        record.facing = record.secondFacing = facing ? Heading(d, keep) : keep;
        break;
    }
    case kEngageApproachSurface: {
        qel::Vector3 side = CrossUp(n);
        const bool hasSide = SafeUnit(side);
        const qel::Vector3 centre = record.body != nullptr ? record.body->GetPosition() : object->position;
        // Slides the contact along the surface until it is level with the body's centre. With
        // normal (1, 0, 0), contact (5, 2, 0) and centre (0, 0, 0), side is (0, -1, 0) and the
        // projection is 2, giving (5, 0, 0).
        if (hasSide) slid = Add(contact, Mul(side, Dot(Sub(centre, contact), side)));
        float standOff = 0.0f;
        static_assert(sizeof(standOff) == sizeof(point->approachWord));
        // For this approach the word holds the bits of a float, where the other two read it as a
        // marker id. Copying the bytes keeps the bit pattern; a cast would convert the integer's
        // value instead.
        std::memcpy(&standOff, &point->approachWord, sizeof standOff);
        record.target = V4(Add(slid, Mul(n, standOff * kEngageScale)));
        const qel::Vector3 back = Mul(n, -1.0f);
        const qel::Quat away = hasSide ? Heading(back, keep) : keep;
        record.secondFacing = away;
        // secondFacing looks into the surface. The first facing either equals it or points from
        // the player's present place to the target, so the player can walk there before turning.
        if (point->facingsOnly != 0) {
            record.facing = away;
        } else {
            qel::Vector3 d = Sub(V3(record.target), level(me, slid.z));
            record.facing = SafeUnit(d) ? Heading(d, keep) : keep;
        }
        break;
    }
    case kEngageApproachFrame: {
        qel::Matrix4 marker;
        // Without the marker there is no frame to offset from, so the object's position becomes
        // the target, and the second facing comes from the contact normal instead of the marker's
        // axis.
        if (!INSTANCE_GetMarkerMatrixByFirstId(object, static_cast<int32_t>(point->approachWord), marker, false)) {
            record.target = V4(object->position);
            qel::Vector3 d = Sub(object->position, me);
            record.facing = SafeUnit(d) ? Heading(d, keep) : keep;
            qel::Vector3 back = Mul(n, -1.0f);
            record.secondFacing = SafeUnit(back) ? Heading(back, keep) : keep;
            break;
        }
        qel::Vector3 target;
        qel::Matrix4TransformPoint(target, marker, V3(ENGAGE_ScaleToWorld(point->approachValues)));
        record.target = V4(target);
        // Row 1 is the marker's y axis. The target is offset in the marker's frame, and the second
        // facing looks back against this axis.
        const qel::Vector3 f(marker.m[1][0], marker.m[1][1], marker.m[1][2]);
        qel::Vector3 along = CrossUp(f);
        // Moves the contact sideways, across the marker's axis, until it lines up with the target;
        // its distance along the axis is unchanged.
        if (SafeUnit(along)) slid = Add(contact, Mul(along, Dot(Sub(target, contact), along)));
        // Horizontal gap between the target and the slid contact. The other approaches leave this
        // field as it was.
        record.distance = std::hypot(target.x - slid.x, target.y - slid.y);
        const qel::Vector3 back = Mul(f, -1.0f);
        record.secondFacing = Heading(back, keep);
        if (point->facingsOnly != 0) {
            record.facing = record.secondFacing;
        } else {
            qel::Vector3 d = Sub(target, level(me, target.z));
            record.facing = SafeUnit(d) ? Heading(d, keep) : keep;
        }
        break;
    }
    default: break;
    }
    // Stored relative to the touched body or geometry, so the contact can be found again after
    // that has moved or turned. The record's body or geometry must therefore be set before this
    // call; with neither, both values become zero.
    record.contactPoint = V4(ENGAGE_WorldToLocalPoint(record, slid));
    record.contactNormal = V4(ENGAGE_WorldToLocalVector(record, n));
}

qel::Vector3 ENGAGE_WorldToLocalPoint(const PlayerEngagement::EngagementRecord& r, const qel::Vector3& p) {
    qel::Vector3 at;
    qel::Quat q;
    if (!RecordFrame(r, at, q)) return qel::Vector3();
    // The position is subtracted before the rotation is undone; the conjugate is the inverse of a
    // unit quaternion.
    return qel::QuatRotated(qel::QuatConjugated(q), Sub(p, at));
}

qel::Vector3 ENGAGE_WorldToLocalVector(const PlayerEngagement::EngagementRecord& r, const qel::Vector3& v) {
    qel::Vector3 at;
    qel::Quat q;
    if (!RecordFrame(r, at, q)) return qel::Vector3();
    // A direction has no place, so only the rotation is undone; subtracting the position would
    // corrupt a normal.
    return qel::QuatRotated(qel::QuatConjugated(q), v);
}

qel::Vector3 ENGAGE_LocalToWorldPoint(const PlayerEngagement::EngagementRecord& r, const qel::Vector3& p) {
    qel::Vector3 at;
    qel::Quat q;
    if (!RecordFrame(r, at, q)) return qel::Vector3();
    // The reverse order of ENGAGE_WorldToLocalPoint: rotate first, then add the position. The
    // frame is read at the time of the call, so the result follows a moving body.
    return Add(at, qel::QuatRotated(q, p));
}

qel::Vector3 ENGAGE_LocalToWorldVector(const PlayerEngagement::EngagementRecord& r, const qel::Vector3& v) {
    qel::Vector3 at;
    qel::Quat q;
    if (!RecordFrame(r, at, q)) return qel::Vector3();
    // Turns a stored normal with the frame's present orientation; its length is kept.
    return qel::QuatRotated(q, v);
}
