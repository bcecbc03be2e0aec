// The default effect textures the effects fall back to: entries of the
// default effect object's animated texture list (glows take entry 0, trails
// and beams entry 4, the second point buffer entry 5). That object is not
// loaded yet: the set stands present with texture id 0 in every entry, so
// the effects that need it draw untextured.
#pragma once
#include <cstdint>

struct FxDefaultTextures {
    bool loaded = true;             // false: effects that need the set are not made
    uint32_t frames[6] = {0, 0, 0, 0, 0, 0};
};
extern FxDefaultTextures gFxDefaultTextures;
