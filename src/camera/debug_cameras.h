// The development cameras: the cheat camera (mode 10) orbits its target at a
// fixed height above the target's reference bone; the free camera (mode 5)
// flies by both sticks or keeps looking at a chosen instance; the
// object-debug camera (mode 9 of the table, which answers as the free
// camera) is a free camera that can be frozen and steps through the debug
// objects; the model-view camera (mode 6) shows a model. The cheat and free
// cameras take over from the previous camera without a jump. Main thread
// only.
//
// The input actions they read (state flag 4 held, 0x10 pressed): the free
// camera's speed actions kActionFreeCameraFast and kActionFreeCameraSlow, up
// kActionFreeCameraUp and down kActionFreeCameraDown; player 0's debug next
// and previous buttons kActionDebugNext and kActionDebugPrev. They lie above
// the script-visible actions (1-146), so scripts never see them.
#pragma once
#include <cstdint>

#include "camera/camera.h"
#include "camera/camera_look_input.h"
#include "camera/camera_settings.h"
#include "instance/record/instance_handle.h"

class Player;

inline constexpr int32_t kActionFreeCameraFast = 150;
inline constexpr int32_t kActionFreeCameraSlow = 151;
inline constexpr int32_t kActionFreeCameraUp = 152;
inline constexpr int32_t kActionFreeCameraDown = 153;
inline constexpr int32_t kActionDebugNext = 154;
inline constexpr int32_t kActionDebugPrev = 155;

// The orbit point stands this far above the target's reference bone.
inline constexpr float kCheatOrbitHeight = 150.0f;

// Settings records (data items whose header names the mode; S+n is n bytes
// after the header).
struct CheatCameraSettings {
    CameraSettingsHeader header;   // mode 10
    float fov;                     // S+0: degrees
    LookTuning look;               // S+4: its angles at S+60 and S+64 bound the orbit's inclination
};
static_assert(sizeof(CheatCameraSettings) == 84 && offsetof(CheatCameraSettings, look) == 20);

struct FreeCameraSettings {
    CameraSettingsHeader header;   // mode 5
    AxisTuning move;               // S+0: both move axes
    LookTuning look;               // S+28: its angles at S+84 and S+88 bound the view's inclination
    float fov;                     // S+92: degrees
    float verticalSpeed;           // S+96: data units (x 3.1605)
    float moveScale[2];            // S+100, S+104: while the fast, the slow speed action is held
    float turnScale[2];            // S+108, S+112
};
static_assert(sizeof(FreeCameraSettings) == 132 && offsetof(FreeCameraSettings, fov) == 108 &&
              offsetof(FreeCameraSettings, moveScale) == 116);

struct ModelViewCameraSettings {
    CameraSettingsHeader header;   // mode 6
    uint8_t reserved[92];
    float fov;                     // S+92: degrees
};
static_assert(sizeof(ModelViewCameraSettings) == 112);

struct ObjectDebugCameraSettings {
    CameraSettingsHeader header;   // mode 9
    int32_t freeSettingsId;        // S+0: the free camera settings it flies with
};
static_assert(sizeof(ObjectDebugCameraSettings) == 20);

// The record of `id` when it is loaded, names `mode` and holds `bytes`.
const void* CAMERA_GetDebugSettings(int32_t id, int32_t mode, uint32_t bytes);

class BaseDebugCamera : public BaseCamera {
public:
    qel::Vector4 GetEyePoint() const override { return m_position; }
    void Update() override {}
    void Reset() override {}
    void DrawDebug() override {}
    bool ShiftWithUnit(StreamUnit*, const qel::Vector3&) override { return false; }
    bool ShiftWithInstance(Instance*, const qel::Vector3&) override { return false; }
    void Activate(ICamera*) override {}
    void Deactivate(ICamera*) override {}
    void SetTargetAndReset(Instance* instance) override {
        m_target.Set(instance);
        Reset();
    }
    // The instance whose player owns the camera.
    void SetTarget(Instance* instance) override { m_player.Set(instance); }
    void SetSettingsId(int32_t id) override { m_settingsId = id; }
    int32_t GetSettingsId() const override { return m_settingsId; }
    // The target's position, the zero vector without one.
    void GetFocusPosition(qel::Vector4& out) const override { out = CAMERA_PositionOf(m_target.Get()); }
    Instance* GetTargetInstance() const override { return m_target.Get(); }

    // Two flags of no effect inside the cameras, for the debug tools.
    bool GetFlagA() const { return m_flagA; }
    void SetFlagA() { m_flagA = true; }
    void ClearFlagA() { m_flagA = false; }
    bool GetFlagB() const { return m_flagB; }
    void SetFlagB() { m_flagB = true; }
    void ClearFlagB() { m_flagB = false; }

    Instance* PlayerInstance() const { return m_player.Get(); }
    const qel::Vector4& LookDirection() const { return m_lookDirection; }

protected:
    // position := p; the camera matrix looks along the look direction from
    // it; view matrix and rotation follow; field of view in degrees.
    void Place(const qel::Vector4& p, float fovDegrees);
    // The eye point, rotation and matrices of the camera taken over.
    void CopyView(const ICamera* previous);

    bool m_flagA = false;
    bool m_flagB = false;
    int32_t m_settingsId = -1;
    qel::InstanceHandle m_target;
    qel::InstanceHandle m_player;
    qel::Vector4 m_lookDirection{0.0f, 1.0f, 0.0f, 0.0f};
};

class CheatCamera : public BaseDebugCamera {
public:
    void Update() override;
    void Reset() override;
    void Activate(ICamera* previous) override;
    void SetTargetAndReset(Instance* instance) override;
    bool ShiftWithInstance(Instance* instance, const qel::Vector3& offset) override;
    int32_t GetMode() const override { return kCameraModeCheat; }

    // Its id's record, else the player instance's default (object data 604).
    const CheatCameraSettings* Settings() const;
    float OrbitDistance() const { return m_orbitDistance; }
    // The target's reference bone raised by kCheatOrbitHeight.
    qel::Vector4 OrbitPoint() const;
    CameraLookInput& LookInput() { return m_look; }

private:
    void AimAtOrbitPoint();

    float m_orbitDistance = 0.0f;
    CameraLookInput m_look;
};

class FreeCamera : public BaseDebugCamera {
public:
    void Update() override;
    void Reset() override;
    void Activate(ICamera* previous) override;
    void Deactivate(ICamera* next) override;
    // The look-at target, without a reset (null: free looking).
    void SetTargetAndReset(Instance* instance) override { m_target.Set(instance); }
    int32_t GetMode() const override { return kCameraModeFree; }

    // Its id's record, else player 0's default (object data 592).
    const FreeCameraSettings* Settings() const;
    // The attached sub-mode: the free camera rides along with its target.
    bool IsAttached() const { return m_attached; }
    void SetAttached(bool on) { m_attached = on; }
    bool IsFrozen() const { return m_frozen; }
    void SetFrozen(bool on) { m_frozen = on; }
    CameraLookInput& LookInput() { return m_look; }
    CameraLookInput& MoveInput() { return m_move; }

protected:
    // The settings id the free camera flies with.
    virtual int32_t FreeSettingsId() const { return m_settingsId; }

private:
    CameraLookInput m_look;
    CameraLookInput m_move;
    bool m_frozen = false;
    bool m_attached = false;
};

// One object of the global debug object list: its instance (skipped unless
// live and carrying a model with segments).
void CAMERA_AddDebugObject(Instance* instance);
void CAMERA_ClearDebugObjects();
// The bounding sphere of an instance's model segments (world space: the
// instance's position plus each segment's rest position along its parents);
// false for an instance without a model or segments.
bool CAMERA_DebugObjectSphere(const Instance* instance, qel::Vector4& centre, float& radius);

class ObjectDebugCamera : public FreeCamera {
public:
    void Update() override;
    // The object data id; the free settings id comes from that item (player
    // 0's default item, object data 600, when -1 or not loaded).
    void SetSettingsId(int32_t id) override;
    int32_t GetSettingsId() const override { return m_objectDataId; }

    bool IsObjectFrozen() const { return m_objectFrozen; }
    void SetObjectFrozen(bool on) { m_objectFrozen = on; }
    float PickedDistance() const { return m_pickedDistance; }
    Instance* Picked() const { return m_picked.Get(); }
    // The debug tools' frame step: labels debug keys 1 and 3 "next" and
    // "prev"; on player 0's debug next or previous press picks the nearest
    // debug object in front of the player's camera and inside its view.
    void DebugStep();

protected:
    int32_t FreeSettingsId() const override { return m_freeSettingsId; }

private:
    int32_t m_objectDataId = -1;
    int32_t m_freeSettingsId = -1;
    float m_pickedDistance = 0.0f;
    bool m_objectFrozen = false;
    qel::InstanceHandle m_picked;
};

// The debug key label table: 16 characters a key; "" for an unnamed key or
// one outside the table.
inline constexpr int32_t kDebugKeyLabels = 8;
const char* CAMERA_DebugKeyLabel(int32_t key);

class ModelViewCamera : public BaseDebugCamera {
public:
    // Placed at its viewing distance each frame (CAMERA_PlaceModelViewCamera).
    void Update() override;
    void Reset() override;
    void Activate(ICamera* previous) override;
    bool ShiftWithInstance(Instance* instance, const qel::Vector3& offset) override;
    int32_t GetMode() const override { return kCameraModeModelView; }
    float ViewingDistance() const { return m_distance; }
    void SetViewingDistance(float distance) { m_distance = distance; }

private:
    float m_distance = 0.0f;
};
