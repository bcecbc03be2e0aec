// The environment-blend record the render layer reads while it prepares the
// player's view: the player it follows, that player's height, and the blend
// from the environment the player came from (source) to the one of the unit
// the player stands in (target). Only the first player's view is drawn, so
// there is one record. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

// An environment as the blend knows it: the block key (0 = none) and its mode.
struct EnvironmentBlendTarget {
    int32_t key = 0;
    int32_t mode = 0;
};

struct EnvironmentBlendRecord {
    const Instance* instance = nullptr;
    int32_t state = -1;          // -1: no blend under way
    float height = 0.0f;         // the player's z when the blend was reset
    EnvironmentBlendTarget source;
    EnvironmentBlendTarget target;
    float progress = 0.0f;       // 0 at the source, 1 at the target
};

// The record's companion: the weight the target is drawn with and the render
// layer's working words.
struct EnvironmentBlendCompanion {
    float weight = 1.0f;
    int32_t words[8] = {};
};

EnvironmentBlendRecord& EnvironmentBlend_GetRecord();
EnvironmentBlendCompanion& EnvironmentBlend_GetCompanion();

// Starts the blend again for the player: the record follows `instance`, is
// cleared, keeps its height and takes the environment block of its unit's
// level as the new target (the old target becomes the source, progress 0; a
// unit without a block is blended towards none). The companion gets weight 1
// and cleared words. Nothing without an instance.
void EnvironmentBlend_Reset(const Instance* instance);
