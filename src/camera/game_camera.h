// The player cameras: the game camera (mode 11) and the combat camera (mode
// 12), both built on KestraCameraAbstract. Least forms: neither follows its
// target yet. The game camera holds one fixed view, the one the render
// pictures are set against (identity at the origin: right +x, down +y,
// forward +z, a 60 degree field of view), and keeps what the player's states
// and scripts ask of it until its behaviour reads them.
#pragma once
#include <cstdint>

#include "camera/camera.h"
#include "instance/record/instance_handle.h"

class KestraCameraAbstract : public HeldCamera<BaseGameplayCamera> {
public:
    // The request code of the manager's situation (the applied request code).
    virtual void SetSituation(int32_t code) { m_situation = code; }
    int32_t Situation() const { return m_situation; }

protected:
    int32_t m_situation = 1;
};

class GameCamera : public KestraCameraAbstract {
public:
    static constexpr float kFixedFov = 1.0471976f;

    GameCamera();
    ~GameCamera() override;
    void Update() override;
    int32_t GetMode() const override { return kCameraModeGame; }

    // Holds the fixed view again (every game camera that lives and the ones
    // made after): start-up, cinematic stand-ins and tests place it here.
    static void SetDefaultTransform(const qel::Matrix4& cameraToWorld);
    static const qel::Matrix4& DefaultTransform();

    // Look points for the camera (null leaves that point unused).
    void RequestLook(const qel::Vector3* a, const qel::Vector3* b);
    bool HasLookPoint(int32_t i) const { return m_look[i]; }
    const qel::Vector3& LookPoint(int32_t i) const { return m_lookPoint[i]; }
    // The value the settings let the player adjust (the distance), kept
    // between base and base + range; to its upper end.
    void SetAdjustRange(float base, float range) {
        m_adjustBase = base;
        m_adjustRange = range;
    }
    void SettingToMax() { m_adjustValue = m_adjustBase + m_adjustRange; }
    float AdjustValue() const { return m_adjustValue; }
    // The gameplay mode the player's states ask for (0, 1 or 4).
    void SetGameCameraMode(int32_t mode) { m_gameMode = mode; }
    int32_t GameCameraMode() const { return m_gameMode; }
    // A request code of the player's gear and vehicle states; 0 ends it.
    void SetGameCameraRequest(int32_t code) { m_gameRequest = code; }
    int32_t GameCameraRequest() const { return m_gameRequest; }
    // The object camera of an engaged object and the engaged instance; null ends it.
    void SetObjectCamera(Instance* object, Instance* engaged) {
        m_objectCamera.Set(object);
        m_objectEngaged.Set(engaged);
    }
    Instance* ObjectCamera() const { return m_objectCamera.Get(); }
    // What the requests tell the game camera; its modifiers are not built
    // yet, so it has nothing to refresh.
    void OnTriggerAdded(Instance*) {}
    void OnTriggerRemoved(Instance*) {}
    void ReapplyModifiers() {}
    void ReapplyModifiersAndRelax() {}
    void ClearContextModifiers() {}
    void RefreshContextModifiers() {}
    // The tracking history dropped (a co-op warp); counted.
    void ResetMotion() { ++m_motionResets; }
    int32_t MotionResets() const { return m_motionResets; }

private:
    void HoldFixedView();

    bool m_look[2] = {false, false};
    qel::Vector3 m_lookPoint[2];
    float m_adjustBase = 0.0f, m_adjustRange = 0.0f, m_adjustValue = 0.0f;
    int32_t m_gameMode = 0;
    int32_t m_gameRequest = 0;
    qel::InstanceHandle m_objectCamera, m_objectEngaged;
    int32_t m_motionResets = 0;
};

class KestraCombatCamera : public KestraCameraAbstract {
public:
    void Update() override {}
    // The requests in force changed; it reads none yet.
    void RefreshRequests() {}
    int32_t GetMode() const override { return kCameraModeCombat; }
};
