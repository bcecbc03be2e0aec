/*
 * Runs one gameplay frame as a fixed sequence of passes and then renders it. Cloth work is
 * scheduled first and waited for last, with the instance, light and particle passes in between.
 * The frame-freeze flag skips the cloth instance and particle updates, while the frame counter,
 * lights and cloth wait still run.
 */
#include "data/frame/gameplay_frame.h"

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/frame/dynamic_lights.h"
#include "data/frame/weather.h"
#include "instance/instance_message.h"
#include "physics/cloth.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_layer.h"

Instance* GAMELOOP_GetPlayerInstance(int) { return nullptr; }

namespace Gameloop {

void Process(GameTracker* tracker) {
    GameTracker& gt = *tracker;
    ++gt.gameplayFrameCounter;
    ClothRegistry::Schedule();
    if (!(gt.levelFlags & kLevelFlagFrameFreeze)) {
        for (Instance* instance = INSTANCE_FirstActive(); instance; instance = INSTANCE_NextActive(instance))
            Cloth::UpdateInstance(instance);
    }
    INSTANCE_UpdateDynamicLights(gt);
    ParticleSystem& particles = GetParticleSystem();
    if (!(gt.levelFlags & kLevelFlagFrameFreeze)) particles.UpdateFrame(GAMELOOP_GetPlayerInstance(0));
    // Must stay ahead of RenderFrame in GameStep, so that the frame is drawn after the cloth jobs
    // have ended.
    ClothRegistry::WaitForJobs();
    qelRenderLayer::GetInstance()->SetPaused(false);
    if (gt.gameplayFrameCounter % 60 == 0) {
        QEL_DPRINTF(g_dcRender, "Effects frame %d: %d particles live, %d lights, wind %.1f at %d\n",
                    gt.gameplayFrameCounter, particles.LiveCount(), gDynamicLightCount,
                    static_cast<double>(gWeather.windStrength), gWeather.windAngle);
    }
}

void GameStep(GameTracker* tracker) {
    Process(tracker);
    qelRenderLayer::GetInstance()->RenderFrame(tracker, 0);
}

}  // namespace Gameloop
