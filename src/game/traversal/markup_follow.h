// What one markup follow step is asked to do: built on the stack by the
// state control's markup move for one Player::FollowMarkup call.
#pragma once
#include <cstdint>

struct MarkupItem;

struct MarkupMoveRequest {
    MarkupItem* item = nullptr;   // where an advance past the segment end goes on (with `switchItem`)
    float position = 0.0f;        // and where on it
    unsigned char turnGradually = 0;   // turn the yaw toward the support heading
    unsigned char turnAtOnce = 0;      // take the support heading at once
    unsigned char hold = 0;            // tilt along segment 0 of the support
    unsigned char addYawChange = 0;    // add the support owner's yaw change
    unsigned char addRotationChange = 0;   // add its whole rotation change
    unsigned char moveToCarried = 0;   // move the instance to the carried position
    unsigned char placeAtRoot = 0;     // place it from the attach point and the attach offset
    unsigned char move = 0;            // advance by the player's own motion
    unsigned char proxyMove = 0;       // advance by the last proxy displacement
    unsigned char directions = 0;      // recompute the attach and segment directions
    unsigned char switchItem = 0;
    unsigned char width = 0;           // on a ladder: the attach offset from its width
    unsigned char stop = 0;            // stop at the item's end
    unsigned char slide = 0;           // lay the attach bone on the attach point
};

// The most a gradual follow heading turns in a frame at a frame step of 1:
// 3 degrees for a small yaw error, growing with the error to the cap of 6
// degrees at `angle` degrees (an angle of 0 or below gives the cap).
float PLAYER_MarkupTurnRate(float yawError, int16_t angle);
