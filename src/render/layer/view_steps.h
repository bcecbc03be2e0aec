// The steps of a view's draw whose subsystems come later: the weighted
// render queue, the environment, model particles, ropes, water, effects and
// the screen overlay (the fades, labels, subtitles and the overlay pass are
// in overlay_pass.h, the scene colours and cinematic lights in
// frame_lighting.h; they count their calls here too).
// Least forms: each keeps the name the frame calls and counts its calls
// (what tests of the frame order read). Main thread only.
#pragma once
#include <cstdint>

struct GameTracker;
struct Instance;
class Player;
class ParticleSystem;

// How often each step ran since the last reset.
struct RenderStepCounts {
    int32_t fades = 0;
    int32_t sceneColours = 0;
    int32_t environments = 0;
    int32_t modelParticles = 0;
    int32_t ropes = 0;
    int32_t worldDraws = 0;
    int32_t water = 0;
    int32_t samplePasses = 0;
    int32_t effects = 0;
    int32_t queueFlushes = 0;
    int32_t screenOverlays = 0;
    int32_t cinematicLights = 0;
    int32_t navDebug = 0;
    int32_t worldLabels = 0;
    int32_t edgeLabels = 0;
    int32_t subtitles = 0;
    int32_t frozenSubtitles = 0;
    int32_t textResets = 0;
    int32_t overlayPasses = 0;
    int32_t endScenes = 0;
    int32_t frameEnds = 0;
    // The last frame time the device was given.
    float lastFrameTime = -1.0f;
    // The last scene distances given to the device (0 when none).
    float sceneDistances[3] = {};
};
RenderStepCounts& RENDER_GetStepCounts();
void RENDER_ResetStepCounts();

// The environment unit's level data (null: no unit is loaded) after it was
// chosen and blended for the view's instance.
const void* ENVIRONMENT_ChooseAndBlend(GameTracker* tracker, const Instance* instance);
void PARTICLES_PlaceModelParticles();
void ROPES_DrawForView(const Player* player);
void WATER_DrawSurfaces(const Player* player);
void WATER_SamplePass(const Instance* instance);
void EFFECTS_DrawForView(ParticleSystem* system, const Player* player, const Instance* instance);
void RENDER_FlushWeightedQueue();
void RENDER_DrawScreenOverlay();
// The navigation adapter's debug text restarts at the top for each view.
void NAV_ResetDebugTextLine();
// Where the next line of that text goes, and a move down by one line.
float NAV_GetDebugTextLine();
void NAV_AdvanceDebugTextLine(float lineHeight);
// The screen text state for the next view: colour 0x80808080, scale (1, 1),
// origin (0, 0).
void SCREENTEXT_ResetForView();
