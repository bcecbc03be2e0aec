// The listener: where sounds are heard from. Its position and ear point move
// between the camera and the focus by two blends (each with a fade), its rear
// settings shape how much quieter sounds behind it are, and its eight speaker
// directions are turned into the world by the camera each frame. Main thread.
#pragma once
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "sound/sound_params.h"

struct SoundListener {
    qel::Vector4 position;
    qel::Vector4 ear;
    qel::Vector4 focus;          // the focus point (the camera's own position while none is set)
    bool hasFocus = false;
    float focusBlend = 0.0f;
    float earBlend = 0.0f;
    SoundFade focusFade;
    SoundFade earFade;
    float rearHigh = 1.0f;
    float rearLow = 0.0f;
    float rearDistance = 1.0f;
    qel::Matrix4 camera;         // rows are the axes, row 3 the position
    qel::Vector4 speakers[8];    // in the world, from kListenerSpeakers
};
// The speakers in listener space: front left, front right, centre, LFE, back
// left, back right, side left, side right.
extern const qel::Vector4 kListenerSpeakers[8];

SoundListener& SOUND_GetListener();
// Steps 2 and 3 of the sound update: the blends' fades, then the position, ear
// point and speaker directions from the camera.
void SOUND_UpdateListener(float dt);
// The camera the listener hears from (the frame's camera sets it).
void SOUND_SetListenerCamera(const qel::Matrix4& camera);
void SOUND_SetListenerFocus(const qel::Vector3* focus);   // null: none
