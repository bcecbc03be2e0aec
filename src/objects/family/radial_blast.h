// The radial blast: a short push-and-damage burst that gathers every physics
// geometry around a centre, scales a push by each geometry's material,
// distance, surface and mass, checks that no static mesh stands between, may
// damage the owner, and tells the owner of the push as a blast contact
// (message 43) so that it can react or break in turn; cloth particles in reach
// get velocity kicks. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Cloth;
class Geometry;
struct Instance;

// Mode bits (bit 0x1 has no effect here).
inline constexpr uint32_t kBlastDamageOwner = 0x2;
inline constexpr uint32_t kBlastNoLineOfSight = 0x4;
inline constexpr uint32_t kBlastNoFallOff = 0x8;
inline constexpr uint32_t kBlastNoLift = 0x10;

inline constexpr int32_t kBlastMaxGeometries = 100;
inline constexpr float kBlastMassCap = 200.0f;        // a push is at most mass x this
inline constexpr float kBlastAreaFactor = 0.0004f;
inline constexpr int32_t kBlastMessage = 43;
inline constexpr int32_t kBlastSkippedClass = 5;

// Every geometry whose broad-phase box overlaps centre +- radius (at most 100)
// and every cloth in reach; nothing for a radius of 0 or less. ownMode applies
// to the source's own bodies and its model-born pieces, othersMode to the rest.
void RadialBlast(Instance* sourceInstance, const qel::Vector3& centre, float radius, float strength, float damage,
                 uint32_t ownMode, uint32_t othersMode);
// One geometry: skipped without a body, of collision class 5, of zero
// susceptibility, outside the radius or at the centre (unless kBlastNoFallOff),
// behind a static mesh (unless kBlastNoLineOfSight), or on a body without mass.
void RadialBlastGeometry(Instance* sourceInstance, Geometry* geometry, const qel::Vector3& centre, float radius,
                         float strength, float damage, uint32_t ownMode, uint32_t mode);
// Velocity kicks to the free particles of a cloth within the radius.
void RadialBlastCloth(Cloth* cloth, const qel::Vector3& centre, float radius, float strength);
