// An instance standing on a rideable geometry of another instance (the
// platform) rides the platform bone the geometry belongs to: it keeps its
// place and heading in that bone's frame and is carried with it, a player
// with its limb locks, an enemy through the stored position and rotation.
// The ground check of instances reaches it through the ride hook this code
// installs. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Flags of a ride: message 457 to the rider at the end, apply the motion,
// leave the rider's bone matrices alone.
inline constexpr uint32_t kRideMessage = 0x2;
inline constexpr uint32_t kRideApply = 0x4;
inline constexpr uint32_t kRideKeepBones = 0x8;

// Carries `rider` with bone `boneIndex` of `platform` (-1: no bone, nothing
// rides) to stand at the ground point's height; returns kRideResultRode
// (0x10000) when it rode, else 0.
uint32_t INSTANCE_RideBone(Instance* platform, Instance* rider, int32_t boneIndex, const qel::Vector3& groundPoint,
                           uint32_t flags);
// The ground check's hook: the bone of the geometry's primitive (none for a
// geometry without one).
void AI_InstallRideHook();
