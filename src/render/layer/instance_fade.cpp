/*
 * Sets up the fade fields of an instance, either from explicit values or from a packed table row.
 * Both functions pick the instance through FadeTarget, then store a target and a state byte; with
 * ticks they also set the fading flag and a rate per tick. The first fades on from the current
 * value, while the second begins at the start value its row gives.
 */
#include "render/layer/instance_fade.h"

#include <cstring>

#include "instance/record/instance.h"
#include "render/layer/fx_definitions.h"

namespace {

constexpr uint32_t kFadedOut = kInstanceFlagHidden;

// May return null when the link slot is empty, so both callers test the result.
Instance* FadeTarget(Instance* owner, bool onLink) { return onLink ? owner->links[1] : owner; }

struct FadeRow {
    int16_t start, target, ticks, partBit;
    uint8_t tint[3];
    int8_t state;
};
// Rows are copied byte for byte, so padding would shift every field after it.
static_assert(sizeof(FadeRow) == 12);

}  // namespace

void FX_SetInstanceFade(Instance* owner, int32_t state, float target, int32_t ticks, bool onLink) {
    if (owner == nullptr) return;
    Instance* on = FadeTarget(owner, onLink);
    if (on == nullptr) return;
    on->fadeTarget = target;
    on->fadeMode = static_cast<uint8_t>(state);
    if (ticks > 0) {
        on->flags |= kInstanceFlagFading;
        on->flags &= ~kFadedOut;
        // From 0.25 to 1 over 30 ticks the rate is 0.025.
        on->fadeRate = (target - on->fade) / static_cast<float>(ticks);
    } else {
        on->flags &= ~kInstanceFlagFading;
        on->fade = target;
        if (target == 1.0f) {
            on->flags |= kFadedOut;
        } else {
            on->flags &= ~kFadedOut;
        }
    }
}

bool FX_SetInstanceFadeFromRow(Instance* owner, const void* object, const void* table, int32_t row, bool onLink) {
    if (owner == nullptr || row < 0) return false;
    const FxTableSource source = FX_ResolveTables(object != nullptr ? object : owner->object, table);
    const uint8_t* bytes = FX_TableRow(source, kFxRowFade, static_cast<uint32_t>(row));
    if (bytes == nullptr) return false;
    FadeRow r;
    std::memcpy(&r, bytes, sizeof r);
    Instance* on = FadeTarget(owner, onLink);
    // Still true: the result tells whether the row was found.
    if (on == nullptr) return true;
    int32_t state = r.state;
    // State -1 with partBit 38 gives part 37 and state 36, and clears bit 5 of partMasks[1].
    if (state < 0 && r.partBit > 0) {
        const int32_t part = r.partBit - 1;
        state += part;
        if (part < 128) on->partMasks[part >> 5] &= ~(1u << (part & 31));
    }
    on->fadeMode = static_cast<uint8_t>(state);
    on->flags &= ~kFadedOut;
    if (state != 0) std::memcpy(on->tint, r.tint, sizeof on->tint);
    const float target = static_cast<float>(r.target) / 4096.0f;
    float start = target;
    if (r.ticks > 0) {
        on->flags |= kInstanceFlagFading;
        start = static_cast<float>(r.start) / 4096.0f;
        on->fadeRate = (target - start) / static_cast<float>(r.ticks);
    }
    on->fadeTarget = target;
    // Tests the row's own state, because the sum above may no longer be negative.
    if (r.state < 0) {
        on->alternateFade = start;
    } else {
        on->fade = start;
    }
    return true;
}
