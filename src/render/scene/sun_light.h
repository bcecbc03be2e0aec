// The sun light of the world scene: each loaded unit may carry one (a scene
// light with an orientation, a colour and a level, kept on the unit's cell
// group). The light the view uses is the viewer unit's, turned and tinted
// towards the sun lights of the units beyond the portals near the viewer by
// the weights the view's environment blending gives them. What the units
// hold is gathered by the streaming code through a view hook the game
// installs with the world scene; the blend itself lives here. Main thread.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/matrix.h"
#include "render/scene/scene_light.h"

namespace qel {

// A unit's sun light: null light, no sun light.
struct SunLightRecord {
    ISceneLight* light = nullptr;
    const Matrix4* orientation = nullptr;   // the light's rotation
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float level = 0.0f;
};

// One unit as the blend sees it: its record (null light when it has none)
// and its blend weight.
struct SunLightUnitView {
    SunLightRecord record;
    float weight = 0.0f;
};

// The viewer unit and the qualifying units beyond its portals (loaded, set
// up, weight above 0), in portal order. False when there is no viewer unit
// (no player 0, no camera, or no loaded unit to stand in).
using SunLightViewFn = bool (*)(SunLightUnitView& viewer, DynArray<SunLightUnitView>& beyond);

// Blends the sun lights: the viewer's own light when it has one, else the
// heaviest beyond (the first of equal weights); its matrix becomes the
// blended rotation and its render light gets the blended colour (alpha 1)
// and level. Null when no unit has a sun light.
ISceneLight* BlendSunLight(const SunLightUnitView& viewer, const SunLightUnitView* beyond, int32_t count);

// The game's callback: the blend of what the installed view hook gathers;
// null without a hook or without a viewer unit.
class DefaultSunLightInterpolationCallback final : public ISunLightInterpolationCallback {
public:
    ISceneLight* InterpolateSunLight() override;
    static DefaultSunLightInterpolationCallback& Instance();
    SunLightViewFn view = nullptr;
};

}  // namespace qel
