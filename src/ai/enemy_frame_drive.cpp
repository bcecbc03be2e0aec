/*
 * Keeps a flying enemy and its 3D mover in the same pose, and draws debug text at a world point.
 * On each call moverDrives picks one direction: the mover is updated and its pose copied to the
 * instance, or the instance's pose is placed on the mover. Both ways go through the same constant
 * quarter turn, applied in one and undone in the other, so a pose handed over and read back keeps
 * its heading.
 */
#include "ai/enemy_frame_drive.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "ai/enemy_data_block.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "instance/record/instance.h"
#include "platform/nav/nav_mover.h"
#include "render/backend/debug_text.h"
#include "render/layer/view_queries.h"

namespace {

// The frame between an instance's axes and its 3D mover's: a quarter turn
// about the vertical axis.
const qel::Matrix4& MoverFrame() {
    static const qel::Matrix4 frame = [] {
        qel::Matrix4 m = qel::kMatrix4Identity;
        m.m[0][0] = 0.0f;
        m.m[0][1] = -1.0f;
        m.m[1][0] = 1.0f;
        m.m[1][1] = 0.0f;
        return m;
    }();
    return frame;
}

}  // namespace

// ---- the flying mover and the debug text ----

void ENEMY_UpdateMover3D(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    Mover3D* mover = block != nullptr ? block->mover : nullptr;
    if (mover == nullptr) return;
    const qel::Matrix4& frame = MoverFrame();
    if (block->moverDrives != 0) {
        mover->Update(0);
        float at[3], wxyz[4];
        mover->GetPosition(at);
        mover->GetOrientation(wxyz);
        // The mover gives three coordinates only, so the instance keeps its own w.
        instance->position = qel::Vector3(at[0], at[1], at[2], instance->position.w);
        qel::Matrix4 orientation, back, turned;
        // The mover's quaternions start with w, while qel::Quat takes it last: no rotation is {1,
        // 0, 0, 0} there and (0, 0, 0, 1) here.
        qel::Matrix4FromQuat(orientation, qel::Quat(wxyz[1], wxyz[2], wxyz[3], wxyz[0]));
        // For a pure rotation the transpose is the inverse, so this undoes the turn made in the
        // other branch.
        qel::Matrix4TransposeRotation(back, frame);
        qel::Matrix4Multiply3x3(turned, back, orientation);   // orientation, then the frame back
        qel::Vector3 angles;
        qel::EulerFromMatrix4Order21(angles, turned);
        instance->rotation = qel::Vector3(angles.x, angles.y, angles.z);
        return;
    }
    qel::Matrix4 rotation, turned;
    qel::Matrix4BuildRotationZYX(rotation, instance->rotation);
    qel::Matrix4Multiply3x3(turned, frame, rotation);   // the rotation, then the frame
    qel::Quat q;
    qel::QuatFromMatrix4(q, turned);
    const float at[3] = {instance->position.x, instance->position.y, instance->position.z};
    const float wxyz[4] = {q.w, q.x, q.y, q.z};
    mover->Place(at, wxyz);
}

void ENEMY_DebugPrintAt(Instance* instance, const qel::Vector3* offset, float x, float y, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    qel::Vector3 point = offset != nullptr ? *offset : qel::Vector3();
    if (instance != nullptr) {
        // An instance without a model, or with flag 0x80 clear, gets no text.
        if (instance->model == nullptr || !(instance->flags & 0x80u)) return;
        point = qel::Vector3(instance->position.x + point.x, instance->position.y + point.y,
                             instance->position.z + point.z);
    }
    const ViewScreenPoint screen = ProjectWorldPointToScreen(nullptr, point);
    if (!(screen.depth > DebugText_NearDistance())) return;
    const DebugTextCursor saved = DebugText_GetCursor();
    DebugText_SetCursor(DebugTextCursor{screen.x + x, screen.y + y});
    // The finished text goes through "%s" so that a percent sign in it is not read as a format
    // again. The cursor is then put back, so other debug text continues where it was.
    DebugText_Print("%s", text);
    DebugText_SetCursor(saved);
}

// Returns a reference to the one stored switch, so callers turn the display on or off by assigning
// to it.
bool& ENEMY_DebugDisplay() {
    static bool on = false;
    return on;
}
