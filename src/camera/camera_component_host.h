// What the camera components ask of the player's camera manager and of the
// camera that is current there. The components are embedded by the player
// cameras; what they need of the manager goes through the one host installed
// here, so that they do not depend on how the manager keeps it. The built-in
// host answers from the camera queries and the manager's current camera; a
// test or a later manager installs its own. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class CameraLookPath;
class Player;
struct Instance;
struct MarkupItem;
struct StreamUnit;

// The current camera of a player's manager as the components see it.
struct CameraComponentView {
    int32_t mode = 0;          // the camera mode (11: the game camera)
    qel::Matrix4 view;         // world to camera
    qel::Matrix4 camera;       // camera to world: rows right, down, forward, position
};

// What the game camera adds to group framing while it is current.
struct GameCameraFraming {
    qel::Vector4 sideOffset;   // its side offsets x and y, times its side blend
    qel::Vector4 lookAhead;    // the mean of its look-ahead history
    CameraLookPath* lookPath = nullptr;   // its look path, or null
};

class CameraComponentHost {
public:
    virtual ~CameraComponentHost() = default;
    // The manager's transition camera is current.
    virtual bool IsTransitionActive(const Player* player) const;
    // The manager's current camera; false without a manager.
    virtual bool GetCurrentCamera(const Player* player, CameraComponentView& out) const;
    // With the game camera current: what it adds to group framing; false otherwise.
    virtual bool GetGameCameraFraming(const Player* player, GameCameraFraming& out) const;
    // The manager's hold flag (its movement vector is then zero).
    virtual bool IsCameraHeld(const Player* player) const;
    // The manager's movement vector: the player's move of this frame less
    // what carried it; zero while held or without a player.
    virtual qel::Vector4 GetMovementVector(const Player* player) const;
    // The manager's current camera markup item, or null.
    virtual MarkupItem* GetCameraMarkup(const Player* player) const;
    // The unit the view of the target's player looks into across a unit
    // boundary, or null.
    virtual StreamUnit* GetUnitBetweenCameraAndTarget(const Instance* target) const;
};

// The installed host (the built-in one until another is installed).
CameraComponentHost& CAMERA_GetComponentHost();
// Installs `host` (not owned); null puts the built-in one back.
void CAMERA_SetComponentHost(CameraComponentHost* host);

// The velocity the components take for a target: the manager's movement
// vector for a player instance (instance flag 0x8), else the target's move
// since the previous frame; zero without a target.
qel::Vector4 CAMERA_TargetVelocity(const Player* player, const Instance* target);
