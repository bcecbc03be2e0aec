// The focus a close-combat move puts on its target: the camera offset the
// focus view takes, the HUD's display bits that hide what the focus should
// not show, and their reset when the focus ends.
#include <cmath>

#include "camera/camera_view.h"
#include "core/math/random.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "ui/hud_display_masks.h"

uint32_t g_playerFocusWord = 0;

namespace {

// The focus view keeps the camera this far from the player in all: what the
// camera's own distance leaves is the offset's length.
constexpr float kFocusBaseDistance = 948.15f;
// Room the target point must leave above and below before the offset may
// swing that far.
constexpr float kFocusMargin = 94.815f;
// The offset's height band while the point leaves room on that side.
constexpr float kFocusLowHeight = -158.025f;
constexpr float kFocusHighHeight = 158.025f;

}  // namespace

qel::Vector3 TargetMarker::ComputeFocusOffset(const qel::Vector3& point) {
    const Player* player = owner != nullptr ? INSTANCE_GetPlayer(owner) : nullptr;
    const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
    float cameraDistance = 0.0f;
    if (owner != nullptr) {
        const float dx = camera.m[3][0] - owner->position.x, dy = camera.m[3][1] - owner->position.y,
                    dz = camera.m[3][2] - owner->position.z;
        cameraDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    focusDistance = cameraDistance;
    const float r = kFocusBaseDistance - cameraDistance;
    const float low = point.y + kFocusMargin <= r ? kFocusLowHeight : -r;
    const float high = r >= kFocusMargin - point.y ? kFocusHighHeight : r;
    const float u = qel::GlobalRandomGenerator().NextFloat(0.0f, 1.0f);
    const float y = low + (high - low) * u;
    // A height beyond the offset's length leaves no sideways part.
    const float rest = r * r - y * y;
    float x = rest > 0.0f ? std::sqrt(rest) : 0.0f;
    if (point.x > 0.0f) x = -x;
    return qel::Vector3(x, y, 0.0f);
}

bool TargetMarker::StartFocus(const qel::Vector3* point) {
    qel::Vector3 p;
    if (point != nullptr) {
        p = *point;
    } else {
        const Instance* focused = target.Get();
        const Player* player = owner != nullptr ? INSTANCE_GetPlayer(owner) : nullptr;
        if (!GetTargetAimPoint(player, p, focused, -1)) return false;
    }
    focusOffset = ComputeFocusOffset(p);
    HUD_SetDisplayMaskBit(0, 11);
    HUD_SetDisplayMaskBit(0, 1);
    HUD_SetDisplayMaskBit(1, 1);
    g_playerFocusWord = 0;
    focusWords[0] = focusWords[1] = 0;
    flags |= kFocus;
    return true;
}

void TargetMarker::ResetFocusUi() {
    HUD_ClearDisplayMaskBit(0, 11);
    HUD_SetDisplayMaskBit(0, 1);
    HUD_ClearDisplayMaskBit(1, 1);
    flags &= ~(kFocus | kFocusBit7);
}
