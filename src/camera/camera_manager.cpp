#include "camera/camera_manager.h"

namespace {
CameraManager* g_cameraManager = nullptr;
}

CameraManager* GetCameraManager() { return g_cameraManager; }
void SetCameraManager(CameraManager* manager) { g_cameraManager = manager; }
void DeleteCameraManager() {
    delete g_cameraManager;
    g_cameraManager = nullptr;
}
