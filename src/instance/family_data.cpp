/*
 * Reads the flags of the first payload on an instance's family chain, or 0 when the instance, its
 * family data or the payload is null.
 */
#include "instance/family_data.h"

#include "core/util/stubs.h"
#include "instance/instance.h"

uint8_t INSTANCE_ChainPayloadFlag(const Instance* instance) {
    if (instance == nullptr || instance->familyData == nullptr) return 0;
    const auto* family = static_cast<const FamilyData*>(instance->familyData);
    const auto* payload = static_cast<const AttackRangePayload*>(qel::NodeChain_FirstPayload(&family->chain));
    return payload != nullptr ? payload->flags : 0;
}
