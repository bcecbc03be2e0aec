/*
 * Builds the two derived forms of a damage: the copy its callbacks may edit, and the message
 * payload in the scratch ring. Values are copied but instances stay plain pointers, so neither
 * form keeps an instance alive.
 */
#include "game/combat/damage.h"

#include <cstring>

#include "core/containers/scratch.h"

namespace qel {

// Leaves out mode, repeatDelay and result, so callbacks neither see nor change them. Edits to the
// copy reach the damage only where the caller takes them back, as TakeDamage does for amount and
// kind.
DamageCallbackData DamageCallbackData::From(const DamageInfo& damage) {
    DamageCallbackData data;
    data.kind = damage.kind;
    data.source = damage.source;
    data.second = damage.second;
    data.identifier = damage.identifier;
    data.amount = damage.amount;
    data.damageType = damage.damageType;
    data.hit = damage.hit;
    data.force = damage.force;
    data.impact = damage.impact;
    data.impactAngle = damage.impactAngle;
    std::memcpy(data.further, damage.further, sizeof data.further);
    data.extra = damage.extra;
    data.word = damage.word;
    std::memcpy(data.carried, damage.carried, sizeof data.carried);
    data.hitBone = damage.hitBone;
    data.forcedHit = damage.forcedHit;
    data.launchDistance = damage.launchDistance;
    return data;
}

}  // namespace qel

DamageMessageData* DamageMessageData_Create(const float* first, const float* second, const float* third,
                                            Instance* source, Instance* secondInstance, int32_t value,
                                            Instance* further, const int32_t words[3], float amount,
                                            const int32_t moreWords[5], const uint8_t bytes[4]) {
    constexpr size_t kSize = (sizeof(DamageMessageData) + 15) & ~size_t{15};
    auto* data = static_cast<DamageMessageData*>(qel::ScratchRing_Alloc(kSize));
    std::memset(data, 0, sizeof *data);
    const float* vectors[3] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
        data->present[i] = vectors[i] != nullptr ? 1 : 0;
        // Copies four floats, so a caller's vector must have a readable fourth component.
        if (vectors[i] != nullptr) std::memcpy(data->vectors[i], vectors[i], sizeof data->vectors[i]);
    }
    data->source = source;
    data->second = secondInstance;
    data->value = value;
    data->further = further;
    if (words) std::memcpy(data->words, words, sizeof data->words);
    data->amount = amount;
    // After the memset the event id would be 0, which a holder would take as a real id.
    if (moreWords)
        std::memcpy(data->moreWords, moreWords, sizeof data->moreWords);
    else
        data->moreWords[kDamageEventIdWord] = -1;
    if (bytes) std::memcpy(data->bytes, bytes, sizeof data->bytes);
    return data;
}
