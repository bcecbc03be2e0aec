#include "camera/game_camera.h"

#include <algorithm>
#include <vector>

#include "camera/camera_shakes.h"
#include "camera/camera_view.h"
#include "instance/record/instance.h"

namespace {

qel::Matrix4 s_defaultTransform = qel::kMatrix4Identity;

std::vector<GameCamera*>& LiveGameCameras() {
    static std::vector<GameCamera*> cameras;
    return cameras;
}

}  // namespace

GameCamera::GameCamera() {
    m_fov = kFixedFov;
    HoldFixedView();
    LiveGameCameras().push_back(this);
}

GameCamera::~GameCamera() {
    std::vector<GameCamera*>& live = LiveGameCameras();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void GameCamera::HoldFixedView() {
    SetCameraMatrix(s_defaultTransform);
    m_position = qel::Vector4(m_cameraMatrix.m[3][0], m_cameraMatrix.m[3][1], m_cameraMatrix.m[3][2], 0.0f);
    m_eyePoint = m_position;
    UpdateRotationFromMatrix();
}

void GameCamera::Update() {
    HoldFixedView();
    if (!AnyPlayerShakeActive()) return;
    // The shakes of the player it looks at (the first player's otherwise).
    ApplyPlayerShakes(const_cast<Player*>(CAMERA_PlayerOfInstance(m_target.Get())), m_cameraMatrix);
    SetCameraMatrix(m_cameraMatrix);
    m_position = qel::Vector4(m_cameraMatrix.m[3][0], m_cameraMatrix.m[3][1], m_cameraMatrix.m[3][2], 0.0f);
    m_eyePoint = m_position;
    UpdateRotationFromMatrix();
}

void GameCamera::SetDefaultTransform(const qel::Matrix4& cameraToWorld) {
    s_defaultTransform = cameraToWorld;
    for (GameCamera* camera : LiveGameCameras()) camera->HoldFixedView();
}

const qel::Matrix4& GameCamera::DefaultTransform() { return s_defaultTransform; }

void GameCamera::RequestLook(const qel::Vector3* a, const qel::Vector3* b) {
    m_look[0] = a != nullptr;
    m_look[1] = b != nullptr;
    if (a != nullptr) m_lookPoint[0] = *a;
    if (b != nullptr) m_lookPoint[1] = *b;
}
