#include "camera/camera_manager.h"

#include <cmath>

#include "camera/camera_view.h"
#include "core/tracker/game_tracker.h"

#include "data/res/dtp_data_section.h"
#include "game/player/player_manager.h"

namespace {

CameraManager* g_cameraManager = nullptr;

constexpr int32_t kModes[CameraManager::kCameraCount] = {kCameraModeTransition, kCameraModeAnchored,
                                                         kCameraModeAutoSpline, kCameraModeExploration,
                                                         kCameraModeCombat};

// Every camera of every manager, by handle (handle h is entry h - 1). Handles
// are 32-bit so that script values stay pointer-free.
constexpr uint32_t kMaxCameras = 64;
Camera* s_byHandle[kMaxCameras] = {};

uint32_t TakeHandle(Camera* camera) {
    for (uint32_t i = 0; i < kMaxCameras; ++i) {
        if (s_byHandle[i] != nullptr) continue;
        s_byHandle[i] = camera;
        return i + 1;
    }
    return 0;  // more cameras than handles: such a camera has no script value
}

void GiveHandle(uint32_t handle) {
    if (handle != 0 && handle <= kMaxCameras) s_byHandle[handle - 1] = nullptr;
}

const CameraSettingsData* SettingsData(int32_t id) {
    if (id < 0) return nullptr;
    const uint32_t size = DTP_GetLoadedDataSize(static_cast<uint32_t>(id));
    void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
    // Data too short to name a mode names none.
    if (data == nullptr || size < sizeof(CameraSettingsData)) return nullptr;
    return static_cast<const CameraSettingsData*>(data);
}

}  // namespace

CameraManager::CameraManager() {
    for (int32_t i = 0; i < kCameraCount; ++i) {
        m_cameras[i].mode = kModes[i];
        m_cameras[i].handle = TakeHandle(&m_cameras[i]);
    }
    m_current = GetCamera(kCameraModeExploration);
}

CameraManager::~CameraManager() {
    for (Camera& camera : m_cameras) GiveHandle(camera.handle);
}

void CameraManager::OnInstanceTranslated(const Instance* instance, const qel::Vector3& offset) {
    m_translation.instance = instance;
    m_translation.offset = offset;
    ++m_translation.count;
}

Camera* CameraManager::GetCamera(int32_t mode) {
    for (Camera& camera : m_cameras)
        if (camera.mode == mode) return &camera;
    return nullptr;
}

bool CameraManager::SetCurrentCamera(int32_t mode) {
    Camera* camera = GetCamera(mode);
    if (camera == nullptr) return false;
    m_current = camera;
    return true;
}

bool CameraManager::ApplyCameraSettings(int32_t id) {
    const CameraSettingsData* data = SettingsData(id);
    Camera* camera = data != nullptr ? GetCamera(data->mode) : nullptr;
    if (camera == nullptr) return false;
    camera->settingsId = id;
    camera->settingsData = data;
    return true;
}

bool CameraManager::ClearCameraSettings(int32_t id) {
    bool cleared = false;
    for (Camera& camera : m_cameras) {
        if (id < 0 || camera.settingsId != id) continue;
        camera.settingsId = -1;
        camera.settingsData = nullptr;
        cleared = true;
    }
    return cleared;
}

bool CameraManager::ClearCameraSettingsByData(const void* data) {
    bool cleared = false;
    for (Camera& camera : m_cameras) {
        if (data == nullptr || camera.settingsData != data) continue;
        camera.settingsId = -1;
        camera.settingsData = nullptr;
        cleared = true;
    }
    return cleared;
}

bool CameraManager::ActivateAnchoredSettings(int32_t id, uint32_t word) {
    const CameraSettingsData* data = SettingsData(id);
    if (data == nullptr || data->mode != kCameraModeAnchored) return false;
    Camera* anchored = GetCamera(kCameraModeAnchored);
    anchored->settingsId = id;
    anchored->settingsData = data;
    anchored->anchoredWord = word;
    return true;
}

void CameraManager::RequestLook(const qel::Vector3* a, const qel::Vector3* b) {
    if (m_current == nullptr || m_current->mode != kCameraModeExploration) return;
    m_current->lookA = a != nullptr;
    m_current->lookB = b != nullptr;
    if (a != nullptr) m_current->lookPointA = *a;
    if (b != nullptr) m_current->lookPointB = *b;
}

void CameraManager::ResetExplorationCamera(const Instance* player) {
    Camera* camera = GetCamera(kCameraModeExploration);
    ++camera->resetCount;
    if (player != nullptr) camera->resetBehind = player->position;
}

CameraManager* GetCameraManager() { return g_cameraManager; }
void SetCameraManager(CameraManager* manager) { g_cameraManager = manager; }
void DeleteCameraManager() {
    delete g_cameraManager;
    g_cameraManager = nullptr;
}

CameraManager* CAMERA_GetPlayerCameraManager(int32_t player) {
    const Player* p = PlayerManager::GetPlayer(player);
    return p != nullptr ? p->m_cameraManager : nullptr;
}

Camera* CAMERA_FromHandle(uint32_t handle) {
    return handle != 0 && handle <= kMaxCameras ? s_byHandle[handle - 1] : nullptr;
}

void CAMERA_UpdatePlayerCamera(Instance*) {}

bool CameraManager::GameCameraSettingToMax() {
    Camera* game = GetCamera(kCameraModeExploration);
    if (game == nullptr || m_current == nullptr) return false;
    const bool intoGame = m_current == game ||
                          (m_current->mode == kCameraModeTransition && m_transitionInto == kCameraModeExploration);
    if (!intoGame) return false;
    game->adjustValue = game->adjustBase + game->adjustRange;
    return true;
}

CameraManager* CAMERA_ManagerForPlayer(const Player* player) {
    if ((gGT.stateFlags & kStateFlagDebugCamera) != 0) return GetCameraManager();
    return player != nullptr ? player->m_cameraManager : CAMERA_GetPlayerCameraManager(0);
}

bool CameraManager_GameCameraSettingToMax(const Player* player) {
    CameraManager* manager = CAMERA_ManagerForPlayer(player);
    return manager != nullptr && manager->GameCameraSettingToMax();
}

qel::Vector4 CameraManager::GetBiasedViewDirection(const CameraManager*) {
    // Every player looks through the one camera until camera modes exist.
    const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(nullptr);
    const float* f = camera.m[2];
    const float length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (!(length > 0.0f)) return qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    return qel::Vector4(f[0] / length, f[1] / length, f[2] / length, 0.0f);
}
