// The cinematic camera (mode 7): no behaviour of its own; the cinematic
// playback positions, turns and zooms it every frame through its camera
// controller's tracks. The camera manager makes it current with
// ActivateCinematicCamera and leaves it with DeactivateCinematicCamera. The
// model-view debug camera takes the same position and rotation calls.
#pragma once
#include <cstdint>

#include "camera/camera.h"

class Player;
struct CinematicCameraController;

class CinematicCamera : public HeldCamera<BaseDrivenCamera> {
public:
    // A cinematic mode other than 0 ends the game through the fatal path
    // ("CinematicCamera: invalid mode %d"); else the controller's camera step
    // runs when a controller exists.
    void Update() override;
    int32_t GetMode() const override { return kCameraModeCinematic; }
    // It follows nothing and reads no settings.
    void SetTargetAndReset(Instance*) override {}
    void SetTarget(Instance*) override {}
    void SetSettingsId(int32_t) override {}
    void GetFocusPosition(qel::Vector4& out) const override { out = qel::Vector4(); }
    Instance* GetTargetInstance() const override { return nullptr; }
    int32_t GetSettingsId() const override { return -1; }
    // The base translation, then the eye point by the same delta.
    void Translate(const qel::Vector3& delta) override;

    // -1 until the manager activates the camera; 0 is the only mode it plays.
    int32_t CinematicMode() const { return m_cinematicMode; }
    void SetCinematicMode(int32_t mode) { m_cinematicMode = mode; }

private:
    int32_t m_cinematicMode = -1;
};

// The cinematic playback's calls on the current camera of the player's
// manager (the first player's for null, the debug manager in debug mode):
// position (mode 6 SetPosition, mode 7 SetPositionAndEye), rotation (modes 4
// and 7 with the shakes, mode 6 without) and field of view (mode 7); other
// cameras are left alone.
void CAMERA_SetCinematicPosition(const qel::Vector3& position, Player* player);
void CAMERA_SetCinematicRotation(const qel::Vector3& angles, Player* player);
void CAMERA_SetCinematicFov(float fov, Player* player);
// The model-view camera's viewing distance while it is current, else 0.
float CAMERA_GetModelViewDistance(Player* player);
// The model-view camera's update: at its viewing distance back along the
// viewer's rotation from the first player's camera target (option bit 0; the
// position is then remembered) or from the remembered position, plus the
// fixed offset.
void CAMERA_PlaceModelViewCamera();
struct ModelViewPlacement {
    uint8_t options = 0;        // bit 0: follow the first player's camera target
    qel::Vector3 offset;        // added to every placement
    qel::Vector3 remembered;    // the target position of the last following placement
};
ModelViewPlacement& CAMERA_ModelViewPlacement();

// The controller's camera step for a player's view (null: the first
// player's), its field of view for a display of `aspect`.
void CAMERA_RunCinematicCameraStep(CinematicCameraController& controller, Player* player, float aspect);
