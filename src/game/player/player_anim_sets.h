// The animation set the player's first processor plays its aim pose with:
// the model's sets 4 and 5 (found through the global set-index remap), or a
// custom set the aim code fills in, chosen by the switch's mode.
#pragma once
#include <cstdint>

struct Instance;
struct PlayerObjectData;
class AnimProcessor;

// A model's animation sets: `count` set records (null entries allowed).
struct PlayerModelAnimSets {
    const void* const* sets = nullptr;
    int32_t count = 0;
};

// The global set-index remap: entry i is the model's set for set i, 0xFFFF
// none. The table is not copied and must outlive its use; null clears it.
void PlayerAnimSet_SetRemap(const uint16_t* table, int32_t count);
// Set `index` of the model through the remap; null for index -1, an index
// outside the remap, an entry of 0xFFFF, a model without sets or an entry
// past the model's sets.
const void* PlayerAnimSet_Get(const PlayerModelAnimSets* model, int32_t index);

// The custom set's record (its words the aim code fills in).
struct PlayerCustomAnimSet {
    uint32_t words[6] = {};
};

class PlayerAnimSetSwitch {
public:
    static constexpr int32_t kAimSet = 4;
    static constexpr int32_t kIdleSet = 5;
    // The player's own set 4 in mode 0 (set 5 in mode 1) makes the custom set
    // the override at `rate`; none, or the custom set without a positive
    // rate, makes set 5 (mode 1: 4) the override and the rate 0; any other
    // set becomes the override as it is.
    void Select(const void* set, float rate);
    // Select at the object data's aim-pose rate (0 without object data).
    void SelectDefault(const void* set, const PlayerObjectData* data);
    // The player's first processor, whose override this chooses; null without.
    AnimProcessor* Processor() const;

    uint8_t mode = 0;                 // 0 or 1
    Instance* player = nullptr;
    PlayerModelAnimSets model;
    PlayerCustomAnimSet custom;
    float aimRates[2] = {};           // the rate the custom set plays at
};
