// The grapple record an instance can carry and how it is found. Main thread
// only.
#pragma once
#include <cstdint>

struct Instance;

// The grapple record an object can carry: whether its own range replaces
// the grapple's, whether it can be pulled, the range and the pull factor.
struct GrappleInfo {
    uint8_t useOwnRange = 0;
    uint8_t pullable = 0;
    uint8_t pad[2] = {};
    float range = 0.0f;
    float pullMultiplier = 0.0f;
};
static_assert(sizeof(GrappleInfo) == 12);
// The grapple record of an instance. Up its attachment chain the first
// instance with an intro override block decides: a block of kind 1028 holds
// the record (none when it runs past its unit's data), any other kind leaves
// it to the instance's answer to query 393. Without a block on the chain only
// a player-family instance answers query 393; others have none.
const GrappleInfo* INSTANCE_GetGrappleInfo(Instance* instance);
