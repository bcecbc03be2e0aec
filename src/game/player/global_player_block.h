// The block of player state shared by both players for the world's life, and
// the table of objects the player code tracks. The gameplay services create
// and free them; the player set-up resets the block. The block keeps what the
// player's body has picked up from its surroundings (wet, dirty): seven region
// value pairs that build up and fade, a per-bone copy of them that the render
// model reads as shader values, and a tint following the unit's ambient colour.
#pragma once
#include <cstdint>

#include "instance/record/instance_handle.h"

struct Instance;
struct PlayerRegionShadingTuning;
namespace qel {
class CommonRenderModelInstance;
}

struct GlobalPlayerBlock {
    // Seven region pairs {first, second}; the scripts load them from a
    // player's data (pair k: first[k], second[k]).
    static constexpr int32_t kPairs = 7;
    static constexpr int32_t kBones = 52;
    static constexpr int32_t kTableWords = 668;
    struct BoneShade {
        float first = 0.0f;
        float second = 0.0f;
        uint32_t words[2] = {};
    };
    float first[kPairs] = {};
    float second[kPairs] = {};
    uint32_t firstMask = 0;    // regions building up the first kind at the full rate
    uint32_t tintMask = 0;     // the tint follows the ambient colour; these regions build up the second kind
    uint32_t thirdMask = 0;    // regions changing by the alternate rate
    float environmentFactor = 0.0f;   // the weather's share of a frame's build-up (0: covered or dry)
    float tint[4] = {};
    BoneShade bones[kBones];
    float defaultVector[4] = {};
    uint32_t table[kTableWords] = {};
    uint32_t extra[5] = {};   // cleared when the block is made
    uint8_t flag = 0;         // set by scripts: the weather adds nothing while it is set
    // The region pairs, masks, factor and bones cleared, the default vector
    // (and the tint) set and the table zero.
    void Reset();

    // Step 35 of the player's frame, for an instance with a script object:
    // the environment factor from the weather (0 under cover), then the
    // regions.
    void Update(float frame, Instance* instance);
    // The tint toward the ambient colour, each region's build-up and fade by
    // its masks, the clamp, and the bone lists in their order.
    void UpdateRegions(float frame, Instance* instance);
    // Hands the tint to the model instance (none: skipped) and the three
    // region rows (each region's mean first and second value over its bones)
    // to the instance's model set (none: skipped).
    void HandOverShading(Instance* instance, qel::CommonRenderModelInstance* render) const;
    // Each first value into [0, first maximum], each second into [0, second
    // maximum] of the instance's object data (0 without one).
    void ClampRegions(const Instance* instance);
    // The bones of the list follow the region: a bone's first value falls at
    // the per-bone fade rate toward the region's while the limit allows, is
    // raised to it when below, and its second value becomes the region's.
    // Returns the mean of the bones' first values (the next list's limit).
    float ApplyRegionToBones(float frame, const uint8_t* list, int32_t count, float regionFirst, float regionSecond,
                             float limit, const Instance* instance);
};
// The default vector a reset gives the block: the three default tuning
// values and the scale.
inline constexpr float kGlobalPlayerBlockDefault[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// The block (null before the gameplay services made it).
GlobalPlayerBlock*& PLAYER_GlobalBlock();

// The weather's intensity (0-100) as the frame reports it: the rain's level
// times its fade-in, 0 without rain, else at least 1. The frame installs the
// source; without one there is no weather.
using WeatherIntensitySource = int32_t (*)();
void PLAYER_SetWeatherIntensitySource(WeatherIntensitySource source);
int32_t PLAYER_WeatherIntensity();

// The dropped objects the world keeps (weapons and gear lying loose): at
// most 20, the one dropped longest ago killed to make room for another.
struct TrackedObjectTable {
    static constexpr int32_t kSlots = 20;
    qel::InstanceHandle handles[kSlots];
    int32_t values[kSlots][2] = {};   // the enemy clock's stamp at the drop {whole, fraction}

    // Empties the slots whose instance was reused (its serial changed).
    void Purge();
    // Purges, then every entry naming the instance becomes empty (its values
    // 0); null or an untracked instance changes nothing else.
    void Remove(const Instance* instance);
    // Purges, then tracks a dropped object with the enemy clock's stamp:
    // true when it is listed already or takes the first empty slot; with
    // none empty, the slot dropped longest ago is taken and its object
    // killed (message 4). False (nothing changed) for null or when every
    // slot was taken at the current stamp.
    bool Add(Instance* instance);
};
TrackedObjectTable*& PLAYER_TrackedObjectTable();
