// The end of a grapple held by an object of the grapple family: the hook is
// told, the rope lets go of what it holds and the record steps to its
// retract. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

inline constexpr int32_t kGrappleHookRecallMessage = 480;   // to the hook
inline constexpr int32_t kGrappleHeldLetGoMessage = 274;    // to a held instance that is no player
inline constexpr int32_t kGrappleEndedMessage = 271;        // to the grapple's owner

// For a grapple gear item with a device record: message 480 to its hook; a
// live held instance detaches the rope (device flag 0x4, the hook's joint
// freed, the rope's nodes and anchor let go, message 274 to a held instance
// that is no player); device flags 0x18 cleared, a running state becomes 7
// (retracting), the rope marked let go, message 271 to the owner and the
// pending word cleared. Nothing for anything else.
void ENEMY_ReleaseGrapple(Instance* item);
