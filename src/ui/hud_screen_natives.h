// The HUD and standard-screen managers of the UI scripts (NtHUDScreenMgr,
// NtStdScreenMgr): the HUD menu's holder and script object, the HUD's two
// display masks (ui/hud_display_masks.h) by flag number 1-31, the values the
// game publishes for the HUD, and the load, pause and options screens. Main
// thread only.
#pragma once
#include <cstdint>

// What game systems publish for the HUD script to read: nineteen floats and
// six bytes, returned by the getters in a fixed order.
struct HudPublishedValues {
    float floats[19] = {};
    uint8_t bytes[6] = {};
};
HudPublishedValues& HUD_PublishedValues();

// Native 33: the direction from point 1 to point 2 in degrees (the arcsine
// of the normalised y, mirrored for a negative x); 0 for one point.
float HUD_AngleBetween(float x1, float y1, float x2, float y2);
// Native 34: (radius - distance) / radius, 0 beyond the radius and for a
// radius of 0 or less.
float HUD_FalloffAt(float x1, float y1, float x2, float y2, float radius);
// Natives 6-11: flag n (1-31) of mask A (0) or B (1); others are ignored
// (the test answers false).
void HUD_SetScriptFlag(int32_t mask, int32_t n);
void HUD_ClearScriptFlag(int32_t mask, int32_t n);
bool HUD_TestScriptFlag(int32_t mask, int32_t n);

void UI_RegisterHudScreenClasses();
