// The default effect textures the effects fall back to: frames of the
// animated texture list of model 0 of the default effect object ("particle",
// loaded with the global data): glows, the first point buffer and point
// trails take frame 0, trails and beams frame 4, the second point buffer
// frame 5. Until that object is loaded the set stands present with texture
// id 0 in every entry, so effects made before (and in tools and tests that
// load no data) draw untextured. Game thread only.
#pragma once
#include <cstdint>

#include "data/objects/object_tracker.h"

struct ObjectDefinition;

struct FxDefaultTextures {
    bool loaded = true;             // false: effects that need the set are not made
    uint32_t frames[6] = {0, 0, 0, 0, 0, 0};
};
extern FxDefaultTextures gFxDefaultTextures;

// Row of the default effect object in the well-known object table.
inline constexpr int32_t kDefaultEffectObjectRow = kDefaultEffectObjectWellKnownRow;
// The frames of the default set the effects use.
inline constexpr int32_t kFxDefaultGlowFrame = 0;
inline constexpr int32_t kFxDefaultTrailFrame = 4;
inline constexpr int32_t kFxDefaultSecondPointFrame = 5;

// The texture id of frame `frame` of model `model`'s animated texture list of
// an object. A model past the object's models, a model without a list (or an
// empty one) and a frame past the list end the game on the fatal path naming
// the object (`name`). Never returns for a missing entry.
uint32_t FX_GetEffectTexture(const ObjectDefinition* object, const char* name, int32_t model, int32_t frame);
// Fills the default set from the default effect object when it is loaded and
// differs from the one the set came from (frames 0, 4 and 5 of model 0, the
// others left 0); nothing while it is not loaded. Cheap to call every frame.
// Returns true when the set was (re)filled.
bool FX_RefreshDefaultEffectTextures();
// Fills the set from an object (the same as above, for the given object).
void FX_LoadDefaultEffectTextures(const ObjectDefinition* object, const char* name);
