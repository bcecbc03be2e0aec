/*
 * Keeps the one listener and works out its position, ear point and speaker directions from the
 * camera and focus. The setters only store their input, so both must be set before the update to
 * count in the same frame.
 */
#include "sound/sound_listener.h"

namespace {
SoundListener s_listener;

qel::Vector4 Lerp(const qel::Vector4& a, const qel::Vector4& b, float t) {
    return qel::Vector4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 0.0f);
}
}  // namespace

const qel::Vector4 kListenerSpeakers[8] = {{-0.7f, 0.0f, 0.7f, 0.0f}, {0.7f, 0.0f, 0.7f, 0.0f},
                                           {0.0f, 0.0f, 1.0f, 0.0f},  {0.0f, 0.0f, 0.0f, 0.0f},
                                           {-0.7f, 0.0f, -0.7f, 0.0f}, {0.7f, 0.0f, -0.7f, 0.0f},
                                           {0.0f, 0.0f, 0.0f, 0.0f},  {0.0f, 0.0f, 0.0f, 0.0f}};

SoundListener& SOUND_GetListener() { return s_listener; }

void SOUND_SetListenerCamera(const qel::Matrix4& camera) { s_listener.camera = camera; }

void SOUND_SetListenerFocus(const qel::Vector3* focus) {
    s_listener.hasFocus = focus != nullptr;
    if (focus) s_listener.focus = qel::Vector4(focus->x, focus->y, focus->z, 0.0f);
}

void SOUND_UpdateListener(float dt) {
    SoundListener& l = s_listener;
    l.focusFade.value = &l.focusBlend;
    l.earFade.value = &l.earBlend;
    // A fade with no time left is not stepped, so a blend that was set at once keeps its value.
    if (l.focusFade.secondsLeft > 0.0f) l.focusFade.Step(dt);
    if (l.earFade.secondsLeft > 0.0f) l.earFade.Step(dt);
    const float (*m)[4] = l.camera.m;
    const qel::Vector4 camera(m[3][0], m[3][1], m[3][2], 0.0f);
    // Without a focus both ends are the camera, so the blends have no effect. With the camera at x
    // 0, a focus at x 10 and a blend of 0.25, the position lands at x 2.5.
    const qel::Vector4 focus = l.hasFocus ? l.focus : camera;
    l.position = Lerp(camera, focus, l.focusBlend);
    l.ear = Lerp(camera, focus, l.earBlend);
    // Row vectors: a direction d turns into d.x * axis X + d.y * axis Y + d.z * axis Z.
    for (int i = 0; i < 8; ++i) {
        const qel::Vector4& d = kListenerSpeakers[i];
        // Row 3 is left out because these are directions: the camera turns them but does not move
        // them.
        l.speakers[i] = qel::Vector4(d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0],
                                     d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                                     d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2], 0.0f);
    }
}
