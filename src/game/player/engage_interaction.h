// The engagement points' own tests: which point list an object offers and
// whether it is sound, the shape tests with their unit scale and the carried
// and required objects, the standing-on refusal, the contact geometry the
// player touches, the clearance around the approach and the pose the player
// takes to use the object. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "data/objects/engagement_point_data.h"
#include "game/player/player_components.h"

class Body;
class Geometry;
class Player;
struct Instance;

inline constexpr float kEngageScale = 3.1605f;
inline constexpr uint32_t kEngageRayFlags = 0x2C19E7;
inline constexpr int32_t kQueryEngagementPoints = 85;
// A point list may hold at most this many points the sense reports.
inline constexpr int32_t kEngageMaxSensedPoints = 32;

// An object's engagement points as query 85 gives them: only a list (and its
// required-object lists) that lies whole inside the object's data; anything
// else is ignored with a line on the "Instance" channel. Empty without one.
struct EngagementPointList {
    const EngagementPointRecord* points = nullptr;
    uint32_t count = 0;
};
EngagementPointList ENGAGE_GetPointList(Instance* object);

// x, y and z times 3.1605, w 0.
qel::Vector4 ENGAGE_ScaleToWorld(const float v[3]);
// The point's frame: the object's marker matrix for `marker` when it has
// one, else its rotation with its position.
void ENGAGE_PointFrame(const Instance* object, int32_t marker, qel::Matrix4& out);

// The shape tests, p already in the point's frame, every length scaled.
bool ENGAGE_InSphere(const qel::Vector3& p, const qel::Vector3& centre, float radius);
bool ENGAGE_InCylinder(const qel::Vector3& p, const qel::Vector3& centre, float radius, float height);
bool ENGAGE_InSector(const qel::Vector3& p, const qel::Vector3& centre, float radius, float height,
                     float centreAngle, float halfWidth);

// The carried-object rule, the required objects (the first found goes to
// `out`) and the shape test of the point for a probe in its frame.
bool ENGAGE_TestInteraction(const EngagementPointRecord& point, const Player* player, const qel::Vector3& local,
                            Instance** out);
// The required object `objectId` where the player has it: what it carries,
// else its inventory's extra item list, else the selected item of each list.
Instance* ENGAGE_FindRequiredObject(const Player* player, int32_t objectId);
// False for kinds 5 and 8; else a ray 50 above to 50 below the player that
// first hits a geometry of the object.
bool ENGAGE_PlayerStandsOn(const Player* player, const Instance* object, const EngagementPointRecord& point);

// The sense callbacks under their second names (the same tests as the
// engagement's own, which are what the player's sense installs).
inline bool ENGAGE_SenseAccept(Instance* player, Instance* candidate) { return PlayerEngagement::FilterInterest(player, candidate); }
inline bool ENGAGE_SenseInRange(Instance* player, Instance* candidate) { return PlayerEngagement::FilterEngageable(player, candidate); }
inline int32_t ENGAGE_SensePosition(Instance* candidate, int32_t capacity, qel::Vector3* out) {
    return PlayerEngagement::GetInterestPoint(candidate, capacity, out);
}
inline int32_t ENGAGE_SensePoints(Instance* candidate, int32_t capacity, qel::Vector3* out) {
    return PlayerEngagement::GetEngagementPoints(candidate, capacity, out);
}
inline bool ENGAGE_HasMarkedInteraction(Instance* candidate) { return PlayerEngagement::HasAlwaysSensedPoint(candidate); }
inline bool ENGAGE_HasNoExcludingInteraction(Instance* candidate) { return PlayerEngagement::NeedsSightRay(candidate); }

// Whether a geometry may be touched for a point of `kind`.
bool ENGAGE_GeometryAllows(const Geometry* geometry, uint32_t kind);
// The surface of the object the player touches: its nearest qualifying
// geometry to the player's reference point, with the point and normal there
// (world); null when none qualifies.
Geometry* ENGAGE_FindContact(Instance* object, qel::Vector3& outPoint, Instance* player,
                             const EngagementPointRecord& point, qel::Vector3& outNormal);
// The rigid body of a box, sphere or capsule geometry's owner.
Body* ENGAGE_BodyOfGeometry(const Geometry* geometry);
// True when the approach the record holds is free of obstacles.
bool ENGAGE_ClearanceTest(const Player* player, const EngagementPointRecord& point, Instance* object,
                          const PlayerEngagement::EngagementRecord& record);
// The target, facings and local contact of the record.
void ENGAGE_ComputeApproach(const qel::Vector3& contact, Instance* object, const Player* player,
                            PlayerEngagement::EngagementRecord& record, const qel::Vector3& normal);

// The record's frame conversions: through the touched body, else the touched
// static geometry's centre and orientation, else zero.
qel::Vector3 ENGAGE_WorldToLocalPoint(const PlayerEngagement::EngagementRecord& r, const qel::Vector3& p);
qel::Vector3 ENGAGE_WorldToLocalVector(const PlayerEngagement::EngagementRecord& r, const qel::Vector3& v);
qel::Vector3 ENGAGE_LocalToWorldPoint(const PlayerEngagement::EngagementRecord& r, const qel::Vector3& p);
qel::Vector3 ENGAGE_LocalToWorldVector(const PlayerEngagement::EngagementRecord& r, const qel::Vector3& v);
