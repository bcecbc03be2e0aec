// What the player's own code asks of the grapple it holds (Player::m_grapple):
// the gear's device record answers, so the player's falls and its animation
// programs read the rope without knowing its record. Main thread only.
#pragma once
#include <cstdint>

class IPlayerGrapple {
public:
    // The height of the rope's user body and the length the rope may pay
    // out: false (both untouched) for a rope without a length limit, without
    // its user body, or no rope at all.
    virtual bool RopeFallLimit(float* userBodyHeight, float* maxLength) const = 0;
    // What the rope holds on to (1: an anchor of kind 1); -1 without a rope.
    virtual int32_t RopeAnchorKind() const = 0;

protected:
    ~IPlayerGrapple() = default;
};
