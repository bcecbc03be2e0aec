// How the player-driven cameras turn: the right stick and the pointer become
// a horizontal and a vertical angular speed through a response curve, a rate
// that rises while the stick is held at full tilt, and acceleration and
// deceleration limits; pointer movement is spread over a thirtieth of a
// second. The same shaping on the left stick gives the free camera's move
// speeds. Main thread only; no allocation.
#pragma once
#include <cstdint>

#include "camera/camera_settings.h"

class Player;

struct CameraLookInput {
    float horizontalSpeed = 0.0f;   // radians per second, signed
    float horizontalHold = 0.0f;    // seconds at full tilt
    float verticalSpeed = 0.0f;
    float verticalHold = 0.0f;
    float magnitude = 0.0f;         // the mapped stick's length, or the pointer step's when larger
    float pointerAccumX = 0.0f;     // pointer input not yet spent
    float pointerAccumY = 0.0f;
    float pointerDeltaX = 0.0f;     // this frame's pointer turn (radians)
    float pointerDeltaY = 0.0f;
    float pointerSpread = 0.0f;     // seconds of spreading left

    // The frame's step from the player's right stick (axes 2, 3) and pointer
    // (axes 16, 17); nothing without an input slot or controller.
    void Update(Player* player, const LookTuning& tuning, float dt);
    // The free camera's: the left stick (axes 0, 1), one tuning for both
    // axes, speeds in world units per second; only the speeds and holds.
    void UpdateMove(Player* player, const AxisTuning& tuning, float dt);
    void Clear() { *this = CameraLookInput{}; }
};
static_assert(sizeof(CameraLookInput) == 40);

inline constexpr float kLookRadians = 0.01745329f;   // degrees to radians of the look speeds
inline constexpr float kMoveUnits = 3.16050005f;     // the move variant's factor
inline constexpr float kPointerSpreadTime = 0.03333f;

// Stick values beyond a small dead circle are mapped from the circle to the
// square, so a full diagonal reaches 1 on both axes.
void CameraStickToSquare(float& x, float& y);
// sign(x) x response curve n at |x|; x as it is when there is no curve n.
float ApplyStickResponseCurve(int32_t curve, float x);
// The hold grows at full tilt, else starts again.
void UpdateAxisHold(float shaped, float dt, float& hold);
// The axis rate (degrees per second) after `hold` seconds at full tilt.
float AxisRate(const AxisTuning& tuning, float hold);
// One axis: its speed toward the shaped target within the acceleration and
// deceleration limits; `factor` turns degrees (or data units) into the speed's units.
void UpdateAxisSpeed(const AxisTuning& tuning, float stick, float dt, float& speed, float& hold, float factor);

// The look tuning the cameras read, cross-fading from the old tuning to a new
// one over 0.25 s; the curve numbers switch only at the end.
struct LookTuningBlend {
    LookTuning previous{};
    LookTuning target{};
    LookTuning current{};
    float blendTime = 0.25f;   // 0.25: finished

    void Init();
    void Set(const LookTuning* tuning);
    void Update(float dt);
    void Snap();
};
