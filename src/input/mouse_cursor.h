// The mouse cursor as the overlay pass draws it: shown flag, alpha, kind and
// position (screen coordinates, -1..1 across and down the screen), with the
// image file of each kind and the combat cursor's hot spot. Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t kCursorKindNormal = 0;
constexpr int32_t kCursorKindCombat = 1;
constexpr int32_t kCursorKindCount = 2;

struct MouseCursorState {
    bool shown = false;
    float alpha = 0.0f;  // 0..1
    int32_t kind = kCursorKindNormal;
    float x = 0.0f, y = 0.0f;
};
MouseCursorState& GetMouseCursorState();

// The image file of each cursor kind, loaded on first use.
inline constexpr const char* kCursorImageNames[kCursorKindCount] = {"cursor.tga", "cursor_combat.tga"};
// The combat cursor is drawn this far up and left of the mouse position, so
// its centre lies on it.
inline constexpr float kCombatCursorHotSpot[2] = {0.15f, 0.15f};
