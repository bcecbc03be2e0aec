/*
 * Chooses the override animation set of the player's first processor. Select looks up the model's
 * two sets through the file-wide remap, compares the requested set with them, and stores a pointer
 * in the processor.
 */
#include "game/player/player_anim_sets.h"

#include "anim/anim_component.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"

namespace {
constexpr uint16_t kNoSet = 0xFFFF;
const uint16_t* g_setRemap = nullptr;
int32_t g_setRemapCount = 0;
}  // namespace

void PlayerAnimSet_SetRemap(const uint16_t* table, int32_t count) {
    g_setRemap = count > 0 ? table : nullptr;
    // The count is 0 whenever the table is null, so the range test in PlayerAnimSet_Get also
    // guards the pointer.
    g_setRemapCount = table != nullptr && count > 0 ? count : 0;
}

const void* PlayerAnimSet_Get(const PlayerModelAnimSets* model, int32_t index) {
    if (model == nullptr || model->sets == nullptr || model->count <= 0) return nullptr;
    if (index < 0 || index >= g_setRemapCount) return nullptr;
    const uint16_t entry = g_setRemap[index];
    if (entry == kNoSet || entry >= model->count) return nullptr;
    return model->sets[entry];
}

AnimProcessor* PlayerAnimSetSwitch::Processor() const {
    return player != nullptr && player->anim != nullptr ? player->anim->GetProcessor(0) : nullptr;
}

void PlayerAnimSetSwitch::Select(const void* set, float rate) {
    AnimProcessor* processor = Processor();
    if (processor == nullptr) return;
    const void* aimSet = PlayerAnimSet_Get(&model, kAimSet);
    const void* idleSet = PlayerAnimSet_Get(&model, kIdleSet);
    // The null test matters: a model lacking the set gives null, which would otherwise equal a
    // null request.
    if (set != nullptr && ((mode == 0 && set == aimSet) || (mode == 1 && set == idleSet))) {
        aimRates[0] = aimRates[1] = rate;
        custom.words[2] = 0;
        custom.words[4] = 0;
        // The processor keeps the address of a member, so this switch must stay in place while the
        // override is set.
        processor->overrideAnimSet = &custom;
        return;
    }
    // Written as `!(x > 0)` so that NaN counts as no rate.
    if (set == nullptr || (set == &custom && (!(aimRates[0] > 0.0f) || !(rate > 0.0f)))) {
        aimRates[0] = aimRates[1] = 0.0f;
        processor->overrideAnimSet = mode == 0 ? idleSet : aimSet;
        return;
    }
    processor->overrideAnimSet = set;
}

void PlayerAnimSetSwitch::SelectDefault(const void* set, const PlayerObjectData* data) {
    Select(set, data != nullptr ? data->aimPoseRate : 0.0f);
}
