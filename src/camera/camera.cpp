/*
 * Hands out camera handles and keeps a camera's position, Euler rotation, camera matrix and view
 * matrix in step. The setters that end by inverting the camera matrix leave the view matrix
 * current; LookAlong and BuildCameraMatrix change the camera matrix alone, so their callers
 * refresh the view matrix afterwards. m_position is the source of the matrix's position row in the
 * position and rotation setters, while LookAlong and SetCameraMatrix touch neither m_position nor
 * m_rotation. The two free conversions between angles and matrix undo each other's row exchange
 * and must change together.
 */
#include "camera/camera.h"

#include <cmath>

#include "camera/camera_shakes.h"
#include "core/math/euler.h"
#include "instance/record/instance.h"

namespace {

// Every live camera by handle (handle h is entry h - 1). Handles are 32-bit so
// that script camera values stay pointer-free.
constexpr uint32_t kMaxCameras = 256;
BaseCamera* s_byHandle[kMaxCameras] = {};

// Takes the lowest free entry, so a destroyed camera's handle is used again: with 1, 2 and 3 live,
// destroying 2 gives the next camera handle 2.
uint32_t TakeHandle(BaseCamera* camera) {
    for (uint32_t i = 0; i < kMaxCameras; ++i) {
        if (s_byHandle[i] != nullptr) continue;
        s_byHandle[i] = camera;
        return i + 1;
    }
    return 0;  // more cameras than handles: such a camera has no script value
}

bool Finite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

qel::Vector3 Row(const qel::Matrix4& m, int32_t r) { return qel::Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }

// Rows 0-2 of unit length and at right angles, within what float maths keeps.
bool Orthonormal(const qel::Matrix4& m) {
    // The length test is on the square: a row of length 1.0004 gives about 1.0008 and passes, one
    // of 1.001 gives about 1.002 and fails.
    constexpr float kTolerance = 1.0e-3f;
    for (int32_t r = 0; r < 3; ++r) {
        const qel::Vector3 a = Row(m, r);
        if (!Finite(a) || std::fabs(qel::Vector3LengthSquared(a) - 1.0f) > kTolerance) return false;
        for (int32_t s = r + 1; s < 3; ++s)
            if (std::fabs(qel::Vector3Dot(a, Row(m, s))) > kTolerance) return false;
    }
    return true;
}

}  // namespace

BaseCamera::BaseCamera() : m_handle(TakeHandle(this)) {}

BaseCamera::~BaseCamera() {
    // Handle 0 owns no entry, and the subtraction would wrap around for it.
    if (m_handle != 0) s_byHandle[m_handle - 1] = nullptr;
}

BaseCamera* CAMERA_FromHandle(uint32_t handle) {
    return handle != 0 && handle <= kMaxCameras ? s_byHandle[handle - 1] : nullptr;
}

qel::Vector4 CAMERA_PositionOf(const Instance* instance) {
    return instance != nullptr ? qel::Vector4(instance->position.x, instance->position.y, instance->position.z, 0.0f)
                               : qel::Vector4();
}

// The matrix row is copied from m_position, not moved by delta itself, so any offset it had from
// m_position is gone afterwards.
void BaseCamera::Translate(const qel::Vector3& delta) {
    m_position.x += delta.x;
    m_position.y += delta.y;
    m_position.z += delta.z;
    m_cameraMatrix.m[3][0] = m_position.x;
    m_cameraMatrix.m[3][1] = m_position.y;
    m_cameraMatrix.m[3][2] = m_position.z;
    qel::Matrix4InvertRigid(m_viewMatrix, m_cameraMatrix);
}

bool BaseCamera::LookAlong(const qel::Vector3& position, const qel::Vector3& forward) {
    if (!Finite(forward) || !Finite(position)) return false;
    qel::Vector3 side;
    // Up cross forward points left: forward (0, 1, 0) gives side (-1, 0, 0), up (0, 0, 1) and
    // right (1, 0, 0). The cross product vanishes when forward is parallel to up, which the next
    // test catches before anything is written.
    qel::Vector3Cross(side, qel::kWorldUp, forward);
    if (!qel::Vector3CanNormalize(side) || !qel::Vector3CanNormalize(forward)) return false;
    qel::Vector3Normalize(side);
    qel::Vector3 up;
    qel::Vector3Cross(up, forward, side);
    qel::Vector3Normalize(up);
    const qel::Vector3 down(-up.x, -up.y, -up.z);
    qel::Vector3 right;
    qel::Vector3Cross(right, down, forward);
    qel::Matrix4 m;
    // Forward goes in with the length it was passed, and right takes its length from it; a unit
    // forward is what keeps the rows fit for a rigid inverse.
    qel::Matrix4FromAxesAndPosition(m, right, down, forward, position);
    m_cameraMatrix = m;
    return true;
}

void BaseCamera::SetCameraMatrix(const qel::Matrix4& m) {
    m_cameraMatrix = m;
    qel::Matrix4InvertRigid(m_viewMatrix, m_cameraMatrix);
}

bool CAMERA_RotationFromMatrix(const qel::Matrix4& camera, qel::Vector4& out) {
    if (!Orthonormal(camera)) return false;
    qel::Matrix4 upright = camera;
    // Undoes the exchange in CAMERA_MatrixFromRotation: its row 2 was the rotation's row 1, and
    // its row 1 was minus the rotation's row 2.
    for (int32_t c = 0; c < 3; ++c) {
        upright.m[1][c] = camera.m[2][c];
        upright.m[2][c] = -camera.m[1][c];
    }
    qel::Vector3 angles;
    qel::EulerFromMatrix4XYZ(angles, upright);
    if (!Finite(angles)) return false;
    out = qel::Vector4(angles.x, angles.y, angles.z, 0.0f);
    return true;
}

void BaseCamera::UpdateRotationFromMatrix() { CAMERA_RotationFromMatrix(m_cameraMatrix, m_rotation); }

qel::Matrix4 CAMERA_MatrixFromRotation(const qel::Vector3& angles, const qel::Vector3& position) {
    qel::Matrix4 r;
    qel::Matrix4BuildRotationXYZ(r, angles);
    // The exchange reads from r and writes to the copy, since row 1 is overwritten before row 2
    // needs its old value.
    qel::Matrix4 m = r;
    for (int32_t c = 0; c < 3; ++c) {
        m.m[1][c] = -r.m[2][c];
        m.m[2][c] = r.m[1][c];
    }
    m.m[3][0] = position.x;
    m.m[3][1] = position.y;
    m.m[3][2] = position.z;
    return m;
}

void BaseCamera::SetPosition(const qel::Vector3& p) {
    m_position = qel::Vector4(p.x, p.y, p.z, m_position.w);
    m_cameraMatrix.m[3][0] = p.x;
    m_cameraMatrix.m[3][1] = p.y;
    m_cameraMatrix.m[3][2] = p.z;
    qel::Matrix4InvertRigid(m_viewMatrix, m_cameraMatrix);
}

void BaseCamera::SetPositionAndEye(const qel::Vector3& p) {
    SetPosition(p);
    SetEyePoint(qel::Vector4(p.x, p.y, p.z, 0.0f));
}

void BaseCamera::BuildCameraMatrix(const qel::Vector3& angles) {
    // The rebuilt matrix brings its own corner element, so the old one is saved and put back.
    const float w = m_cameraMatrix.m[3][3];
    m_cameraMatrix = CAMERA_MatrixFromRotation(angles, qel::Vector3(m_position.x, m_position.y, m_position.z));
    m_cameraMatrix.m[3][3] = w;
}

void BaseCamera::SetRotation(const qel::Vector3& angles) {
    m_rotation = qel::Vector4(angles.x, angles.y, angles.z, 0.0f);
    BuildCameraMatrix(angles);
    qel::Matrix4InvertRigid(m_viewMatrix, m_cameraMatrix);
}

void BaseCamera::SetRotationWithShakes(const qel::Vector3& angles) {
    BuildCameraMatrix(angles);
    // Shakes go onto a matrix freshly built from m_position, which stays unshaken, so they do not
    // pile up from call to call. The view matrix, eye point and rotation are taken afterwards so
    // that all three include the shake.
    if (AnyPlayerShakeActive()) ApplyPlayerShakes(nullptr, m_cameraMatrix);
    qel::Matrix4InvertRigid(m_viewMatrix, m_cameraMatrix);
    SetEyePoint(qel::Vector4(m_cameraMatrix.m[3][0], m_cameraMatrix.m[3][1], m_cameraMatrix.m[3][2], 0.0f));
    UpdateRotationFromMatrix();
}
