// The global camera manager.
#pragma once

class CameraManager {
public:
    virtual ~CameraManager() = default;
};

// The manager, or null when none exists.
CameraManager* GetCameraManager();
void SetCameraManager(CameraManager* manager);
// Deletes the manager when one exists and clears the global.
void DeleteCameraManager();
