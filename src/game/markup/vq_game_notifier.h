// The game's notifier: keeps the per-unit services (occupancy map, under-water
// rays, the enemy code's tracked instances) in step with the units, saves the
// enemy code's state with the game, and registers the game's intro override
// handlers. One static object, installed before main and uninstalled at exit.
#pragma once
#include <cstdint>
#include <vector>

#include "instance/record/game_notifier.h"
#include "render/layer/under_water_ray.h"

namespace qel {
class UnderWaterRayEffect;
}

// One under-water ray of a loaded unit: the ray state its drawable and the
// ray pass share (drawable, unit, entity, seen), and the game's own fields.
struct UnderWaterRayItem : qel::UnderWaterRayState {
    uint8_t* record = nullptr;   // the unit's 256-byte ray record
    int32_t zero = 0;
    int32_t index = 0;           // in the unit's ray list
    qel::UnderWaterRayEffect* extra = nullptr;   // the ray's effect object, when it has one
    int32_t zero2 = 0;
    float intensity = 1.0f;      // what the ray ramps (frame/ray_ramps.h) set
};

// Where the enemy code's state words live in the first player's profile record.
inline constexpr uint32_t kEnemyStateWordA = 26040;
inline constexpr uint32_t kEnemyStateByteB = 26044;
inline constexpr uint32_t kEnemyStateWordC = 26048;
inline constexpr uint32_t kEnemyStateByteD = 26052;

// The byte of a sphere's and of a capsule's primitive record that gives its
// definition kind (for a sphere the second byte of its flags half-word), as
// the checkpoint override reads them.
inline constexpr uint32_t kObjectSphereKindByte = 1;
inline constexpr uint32_t kObjectCapsuleKindByte = 34;

// Intro override kinds the game handles, in registration order.
inline constexpr int32_t kGameOverrideKinds[7] = {13, 5, 7, 11, 18, 1024, 1026};

class VQGameNotifier final : public IGameNotifier {
public:
    VQGameNotifier();
    ~VQGameNotifier() override;

    void OnReset() override;
    void OnLevelLoadCompleted() override;
    void OnAllUnitsDumped(StreamUnit* keep, bool save) override;
    void OnUnitLoaded(StreamUnit* unit) override;
    void OnUnitDumped(StreamUnit* unit) override;
    void OnWorldRelocated(const float* offset) override;
    // Moves the enemy list with the current unit and places the unit's ray
    // effects again at their drawables.
    void OnUnitRelocated(StreamUnit* unit, const float* offset) override;
    // Tells each player's camera manager, or the shared one while the debug
    // camera runs.
    void OnInstanceTranslated(Instance* instance, const float* offset) override;
    void OnLevelLoadAndInit(LevelRecord* level) override;
    bool ShouldSwitchOffIntroduced(Instance* instance) override;
    void OnInstanceInitialised(Instance* instance) override;
    void OnInstanceRemoved(Instance* instance) override;
    void OnInstanceProcessed(Instance* instance) override;
    bool DamageInstance(Instance* target, Instance* source, int32_t, int32_t, float amount,
                        const qel::Vector3& vector, int32_t kind) override;
    void OnGameSaving() override;

    // The game's ray items, in list order.
    static const std::vector<UnderWaterRayItem*>& RayItems();
};

// The static notifier object (also what keeps it linked into the program).
VQGameNotifier& GetVQGameNotifier();
// The damage type DamageInstance gives a kind of damage.
int32_t VQGameNotifier_DamageType(int32_t kind);
// Bytes of the intro override payload that lie inside its unit's level data;
// 0 when the payload lies in no loaded unit.
uint32_t VQGameNotifier_PayloadBytes(const uint8_t* payload);
// Builds the enemy's patrol path from path `index` of its own patrol data
// (overrides kind 1026): 0 its default path, 1 to n an alternative, which
// `loadedPathIndex` then names. The path record; null, and the patrol left as
// it was, without such a path or when it leaves its unit's data.
struct LevelPatrolPath;
const LevelPatrolPath* VQGameNotifier_LoadEnemyPatrolPath(Instance* instance, int32_t index);
