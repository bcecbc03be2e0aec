/*
 * Looks up slot animations, posts move messages, resets sphere collision bits and computes carried
 * velocity for an instance. The one state kept between calls is a ring of message payloads, which
 * the move message fills in turn.
 */
#include "instance/record/instance_small_ops.h"

#include "data/objects/object_definition.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"

namespace {

constexpr int32_t kMoveMessageRing = 16;
InstanceMoveMessage s_moveMessages[kMoveMessageRing];
int32_t s_nextMoveMessage = 0;

// Masking clears bits 0x4A, then 0x20 is set: 0xCB becomes 0x81, then 0xA1.
constexpr uint8_t kSphereKeptBits = 0xB5;
constexpr uint8_t kSphereSolidBit = 0x20;

}  // namespace

int32_t INSTANCE_GetSlotAnim(const Instance* instance, int32_t slot) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    const ObjectAnimProcessorBlock* processors = block != nullptr ? block->animProcessor.Get() : nullptr;
    if (processors == nullptr || processors->namedSlots.IsNull() || slot < 0 ||
        static_cast<uint32_t>(slot) >= processors->namedSlotCount)
        return 0;
    // A negative entry is answered as 0, the same as a slot that does not exist, so a caller
    // cannot tell either from entry 0.
    const int16_t entry = processors->namedSlots.Get()[slot];
    return entry >= 0 ? entry : 0;
}

void INSTANCE_PostMoveMessage(int32_t kind, Instance* instance, float a, float b, float c, float d, float e) {
    if (instance == nullptr) return;
    Instance* target = (instance->flags & kInstanceFlagMini) != 0 ? instance->owner : instance;
    if (target == nullptr) return;
    // The message carries this entry's address rather than a copy, so the entry must outlive the
    // call. The index runs 0 to 15 and wraps, so the sixteenth post after this one overwrites it.
    InstanceMoveMessage& m = s_moveMessages[s_nextMoveMessage];
    s_nextMoveMessage = (s_nextMoveMessage + 1) % kMoveMessageRing;
    m = InstanceMoveMessage{instance, kind, {a, b, c, d, e}};
    INSTANCE_PostMessage(target, kInstanceMessageMove, reinterpret_cast<uintptr_t>(&m));
}

void INSTANCE_ResetPrimitiveFlags(Instance* instance) {
    InstanceModelState* set = instance != nullptr ? instance->modelState : nullptr;
    if (set == nullptr || set->primitives == nullptr) return;
    for (int32_t i = 0; i < set->primitiveCount; ++i) {
        InstancePrimitive& p = set->primitives[i];
        if (p.type == kPrimitiveSphere) p.bits = static_cast<uint8_t>((p.bits & kSphereKeptBits) | kSphereSolidBit);
    }
}

qel::Vector3 INSTANCE_GetCarriedVelocity(qel::Vector3& out, const Instance* instance, const Instance* carrier,
                                         int32_t bone, float frameTime) {
    // The result goes both to `out` and to the return value; with either instance null it is zero,
    // so `out` is written on every call.
    out = instance != nullptr && carrier != nullptr
              ? INSTANCE_GetBonePointVelocity(instance->prevPosition, carrier, bone, frameTime)
              : qel::Vector3(0.0f, 0.0f, 0.0f);
    return out;
}
