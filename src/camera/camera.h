// The camera interface and the bases every camera derives from. A camera's
// matrix is camera to world: row 0 points right, row 1 down, row 2 forward
// (the viewing direction), row 3 is the position. The view matrix is always
// its rigid inverse. Cameras live inside their camera manager and are used on
// the main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct StreamUnit;

// Camera modes: the manager's mode-table indices and what GetMode answers.
inline constexpr int32_t kCameraModeNone = 0;
inline constexpr int32_t kCameraModeTransition = 3;
inline constexpr int32_t kCameraModeAnchored = 4;
inline constexpr int32_t kCameraModeFree = 5;
inline constexpr int32_t kCameraModeModelView = 6;
inline constexpr int32_t kCameraModeCinematic = 7;
inline constexpr int32_t kCameraModeAutoSpline = 8;
inline constexpr int32_t kCameraModeObjectDebug = 9;
inline constexpr int32_t kCameraModeCheat = 10;
inline constexpr int32_t kCameraModeGame = 11;
inline constexpr int32_t kCameraModeCombat = 12;
inline constexpr int32_t kCameraModeVehicle = 13;
inline constexpr int32_t kCameraModeScope = 14;
inline constexpr int32_t kCameraModeFollowSpline = 15;
inline constexpr int32_t kCameraModeCount = 16;

// 90 degrees: every camera's field of view until it sets its own.
inline constexpr float kCameraDefaultFov = 1.5707964f;

class ICamera {
public:
    virtual ~ICamera() = default;
    virtual void Update() = 0;
    virtual void Reset() = 0;
    // Start again from another camera's state.
    virtual void Restart(ICamera* previous) = 0;
    virtual void DrawDebug() = 0;
    // A stream unit's origin, or an instance, moved by `delta`: a camera whose
    // data lives there, or that follows it, moves along and answers true.
    virtual bool ShiftWithUnit(StreamUnit* unit, const qel::Vector3& delta) = 0;
    virtual bool ShiftWithInstance(Instance* instance, const qel::Vector3& delta) = 0;
    virtual void Activate(ICamera* previous) = 0;
    virtual void Deactivate(ICamera* next) = 0;
    virtual void SetTargetAndReset(Instance* instance) = 0;
    virtual void SetTarget(Instance* instance) = 0;
    // The settings record's data id; -1 none.
    virtual void SetSettingsId(int32_t id) = 0;
    virtual int32_t GetMode() const = 0;
    virtual qel::Vector4 GetEyePoint() const = 0;
    // Euler angles (x, y, z; w 0); z is the heading.
    virtual qel::Vector4 GetRotation() const = 0;
    virtual const qel::Matrix4& GetCameraTransform() const = 0;
    virtual const qel::Matrix4& GetViewMatrix() const = 0;
    virtual const qel::Matrix4& GetSecondCameraTransform() const = 0;
    virtual const qel::Matrix4& GetSecondViewMatrix() const = 0;
    virtual float GetFov() const = 0;
    virtual float GetHeading() const = 0;
    // The point the camera is about, written into out.
    virtual void GetFocusPosition(qel::Vector4& out) const = 0;
    virtual Instance* GetTargetInstance() const = 0;
    virtual int32_t GetSettingsId() const = 0;
};

class BaseCamera : public ICamera {
public:
    BaseCamera();
    ~BaseCamera() override;
    BaseCamera(const BaseCamera&) = delete;
    BaseCamera& operator=(const BaseCamera&) = delete;

    void Restart(ICamera*) override { Reset(); }
    qel::Vector4 GetRotation() const override { return m_rotation; }
    const qel::Matrix4& GetCameraTransform() const override { return m_cameraMatrix; }
    const qel::Matrix4& GetViewMatrix() const override { return m_viewMatrix; }
    const qel::Matrix4& GetSecondCameraTransform() const override { return m_secondCameraMatrix; }
    const qel::Matrix4& GetSecondViewMatrix() const override { return m_secondViewMatrix; }
    float GetFov() const override { return m_fov; }
    float GetHeading() const override { return m_rotation.z; }

    // position += delta; the matrix's position row moves with it (w kept).
    virtual void Translate(const qel::Vector3& delta);

    // Points the camera along `forward` from `position`, world up (0, 0, 1)
    // giving the roll. A forward that is zero, not finite or parallel to up
    // names no frame: the camera keeps its matrix. True when it turned.
    bool LookAlong(const qel::Vector3& position, const qel::Vector3& forward);
    // The camera matrix := m, the view matrix its rigid inverse.
    void SetCameraMatrix(const qel::Matrix4& m);
    // The rotation vector from the camera matrix: rows 1 and 2 exchanged into
    // the z-up frame (new row 1 := row 2, new row 2 := minus row 1), then the
    // Euler angles. A matrix that is not orthonormal keeps the old rotation.
    void UpdateRotationFromMatrix();
    // The setters the cinematic playback drives a camera with: position := p
    // and the matrix's position row (w kept), view matrix; camera matrix :=
    // the rotation of `angles` in the camera convention at the position;
    // rotation := angles with that matrix and its view matrix.
    void SetPosition(const qel::Vector3& p);
    void BuildCameraMatrix(const qel::Vector3& angles);
    void SetRotation(const qel::Vector3& angles);
    // position := p and the eye point with it.
    void SetPositionAndEye(const qel::Vector3& p);
    // BuildCameraMatrix; the first player's shakes applied while any player
    // has one; view matrix; eye point := the matrix's position; rotation from
    // the matrix.
    void SetRotationWithShakes(const qel::Vector3& angles);
    // The point the frame's view is placed at (a camera with an eye point of
    // its own keeps it; the others answer with their position).
    virtual void SetEyePoint(const qel::Vector4&) {}

    // The handle a script camera value holds (never 0 while the camera lives).
    uint32_t Handle() const { return m_handle; }
    void SetFov(float fov) { m_fov = fov; }
    const qel::Vector4& Position() const { return m_position; }

protected:
    qel::Matrix4 m_cameraMatrix;
    qel::Matrix4 m_viewMatrix;
    qel::Matrix4 m_secondCameraMatrix;
    qel::Matrix4 m_secondViewMatrix;
    qel::Vector4 m_position;
    qel::Vector4 m_rotation;
    float m_fov = kCameraDefaultFov;

private:
    uint32_t m_handle = 0;
};

// The Euler angles of a camera matrix by the rule of UpdateRotationFromMatrix;
// false (out untouched) when the matrix is not orthonormal.
bool CAMERA_RotationFromMatrix(const qel::Matrix4& camera, qel::Vector4& out);
// The camera matrix of Euler angles (x, y, z) at `position`: the rotation
// Rx Ry Rz with rows 1 and 2 exchanged into the camera convention (new row 1
// := minus old row 2, new row 2 := old row 1).
qel::Matrix4 CAMERA_MatrixFromRotation(const qel::Vector3& angles, const qel::Vector3& position);

// An instance's position (w 0); the zero vector for null.
qel::Vector4 CAMERA_PositionOf(const Instance* instance);

// The camera a script camera value's handle names; null for an unknown handle.
BaseCamera* CAMERA_FromHandle(uint32_t handle);

// Cameras that follow the player's world: the gameplay cameras.
class BaseGameplayCamera : public BaseCamera {
public:
    qel::Vector4 GetEyePoint() const override { return m_eyePoint; }
    void SetEyePoint(const qel::Vector4& eye) override { m_eyePoint = eye; }

protected:
    qel::Vector4 m_eyePoint;
};

// Cameras moved by a blend or by data (transition, cinematic, auto-spline).
class BaseDrivenCamera : public BaseCamera {
public:
    qel::Vector4 GetEyePoint() const override { return m_eyePoint; }
    void SetEyePoint(const qel::Vector4& eye) override { m_eyePoint = eye; }

protected:
    qel::Vector4 m_eyePoint;
};

// What the cameras whose behaviour is not built yet share: they keep their
// target and settings id and stay where they are put.
template <class Base>
class HeldCamera : public Base {
public:
    void Update() override {}
    void Reset() override {}
    void DrawDebug() override {}
    bool ShiftWithUnit(StreamUnit*, const qel::Vector3&) override { return false; }
    bool ShiftWithInstance(Instance*, const qel::Vector3&) override { return false; }
    void Activate(ICamera*) override {}
    void Deactivate(ICamera*) override {}
    void SetTargetAndReset(Instance* instance) override {
        SetTarget(instance);
        this->Reset();
    }
    void SetTarget(Instance* instance) override { m_target.Set(instance); }
    void SetSettingsId(int32_t id) override { m_settingsId = id; }
    void GetFocusPosition(qel::Vector4& out) const override { out = CAMERA_PositionOf(m_target.Get()); }
    Instance* GetTargetInstance() const override { return m_target.Get(); }
    int32_t GetSettingsId() const override { return m_settingsId; }

protected:
    qel::InstanceHandle m_target;
    int32_t m_settingsId = -1;
};
