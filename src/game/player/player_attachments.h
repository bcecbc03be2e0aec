// The player's two attachment blocks to an engaged movable object: a crate it
// pushes and pulls, or a ball it rolls. Only the push-pull and ball-roll
// activities write them; `attached` is their only state test.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

class Body;
class Geometry;
class Joint;

// The proxy geometry carries this as its user data: {object instance, 0, 0, 0}.
struct AttachmentUserData {
    void* words[4] = {nullptr, nullptr, nullptr, nullptr};
};

struct PushPullAttachment {
    Geometry* geometry = nullptr;       // the proxy's, owned while attached
    Body* body = nullptr;               // the proxy body "PushPull Proxy"
    Joint* joint = nullptr;             // fixed, proxy to object body
    AttachmentUserData userData;
    qel::InstanceHandle object;         // the attached object
    Body* objectBody = nullptr;         // from the engagement
    qel::Vector4 localContactPoint;     // the engagement's contact point, object body frame
    qel::Vector4 localGripPoint;        // object body frame
    qel::Vector4 localAxis;             // the engagement's forward direction, object body frame
    int32_t attached = 0;
    float blendX = 0.0f, blendY = 0.0f;   // the last animation blend parameters
};

struct BallRollAttachment {
    Geometry* geometry = nullptr;
    Body* body = nullptr;               // the proxy body "BallRoll Proxy"
    Joint* ballJoint = nullptr;         // proxy to the ball's body; its second body is the ball's
    Joint* worldJoint = nullptr;        // world to proxy
    AttachmentUserData userData;
    qel::InstanceHandle object;         // the ball
    Body* objectBody = nullptr;
    qel::Vector4 localContactPoint;
    qel::Vector4 localGripPoint;
    qel::Vector4 localAxis;
    int32_t attached = 0;
    float blend[2] = {0.0f, 0.0f};      // the last forward and side blend values
};
