/*
 * Runs the separate steps of a view's draw. Each step adds one to its own counter in a shared
 * record and passes the work to the subsystem that does it, so the counters show what ran since
 * the last reset. The only other state is the height of the next navigation debug line, which is
 * reset per view and then advanced line by line.
 */
#include "render/layer/view_steps.h"

#include <memory>

#include "core/tracker/game_tracker.h"
#include "data/stream/stream_unit.h"
#include "render/backend/pc_light.h"
#include "render/backend/post_effect_set.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/demo_render_items.h"
#include "render/layer/model_particles.h"
#include "render/layer/particle_draw.h"
#include "render/layer/particle_system.h"
#include "render/layer/unit_environment.h"
#include "render/layer/render_view.h"
#include "render/layer/water_pass.h"
#include "render/layer/view_queries.h"
#include "render/layer/rope_ribbon.h"
#include "ui/text/screen_text.h"
#include "ui/text/text_renderer.h"

namespace {
RenderStepCounts s_counts;
float s_navDebugLine = 0.0f;
}  // namespace

RenderStepCounts& RENDER_GetStepCounts() { return s_counts; }
void RENDER_ResetStepCounts() { s_counts = RenderStepCounts{}; }

// The blend runs whether or not a unit was chosen, and after the choice. The chosen unit only
// supplies the returned level pointer.
const void* ENVIRONMENT_ChooseAndBlend(GameTracker* tracker, const Instance* instance) {
    ++s_counts.environments;
    StreamUnit* unit = ChooseEnvironmentUnit(tracker, instance);
    BlendEnvironment(instance);
    return unit != nullptr ? unit->level : nullptr;
}

void PARTICLES_PlaceModelParticles() {
    ++s_counts.modelParticles;
    PlaceModelParticlesForView(PeekParticleSystem());
}
void ROPES_DrawForView(const Player* player) {
    ++s_counts.ropes;
    ROPES_DrawPlayersRopes(player);
}
void WATER_DrawSurfaces(const Player* player) {
    ++s_counts.water;
    qel::DrawWaterSurfaces(player);
}
void WATER_SamplePass(const Instance* instance) {
    ++s_counts.samplePasses;
    qel::DrawSamplePass(instance);
}
void EFFECTS_DrawForView(ParticleSystem* system, const Player*, const Instance* instance) {
    ++s_counts.effects;
    // The matrix comes from the instance rather than the player argument, so a debug camera
    // applies to the effects too.
    FX_DrawView(system, GetInstanceViewMatrix(instance), instance);
}
void RENDER_FlushWeightedQueue() {
    ++s_counts.queueFlushes;
    FlushWeightedRenderQueue();
}
void RENDER_DrawScreenOverlay() {
    ++s_counts.screenOverlays;
    qel::DrawLevelOverlay();
}
void NAV_ResetDebugTextLine() {
    s_navDebugLine = 0.0f;
    ++s_counts.navDebug;
}
float NAV_GetDebugTextLine() { return s_navDebugLine; }
// Heights add up until the next reset: two lines of 12 leave the third at 24.
void NAV_AdvanceDebugTextLine(float lineHeight) { s_navDebugLine += lineHeight; }
void SCREENTEXT_ResetForView() {
    ++s_counts.textResets;
    ScreenText_SetColor(0x80808080u);
    TextRenderer::SetScale(1.0f, 1.0f);
    ScreenText_SetOrigin(0.0f, 0.0f);
}
