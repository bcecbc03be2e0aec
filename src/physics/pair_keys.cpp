#include "physics/pair_keys.h"

#include "physics/joint.h"
#include "physics/multibody_system.h"

namespace {

// A body's pool index in the game's world; 0x3FFF for none or a body the
// world does not own (its index cannot be named).
uint32_t BodyIndex(const Body* body) {
    const MultibodySystemImpl* world = gMultibodySystem;
    if (body == nullptr || world == nullptr || !world->IsPoolBody(body)) return kPairKeyNoBody;
    return static_cast<uint32_t>(world->GetBodyIndex(body)) & kPairKeyIndexMask;
}

}  // namespace

uint32_t MakePairKey(const Body* first, const Body* second) {
    return BodyIndex(first) | (BodyIndex(second) << 14);
}

uint32_t MakeJointKey(const Joint* joint) {
    const MultibodySystemImpl* world = gMultibodySystem;
    uint32_t index = kPairKeyNoBody;
    if (joint != nullptr && world != nullptr && world->IsPoolJoint(joint))
        index = static_cast<uint32_t>(world->GetJointIndex(joint)) & kPairKeyIndexMask;
    return kJointKeyBit | index | (BodyIndex(joint != nullptr ? joint->GetSecondBody() : nullptr) << 14);
}
