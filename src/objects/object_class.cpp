#include "objects/object_class.h"

namespace {
ObjectCreateFn s_creator = nullptr;
ChildAnimationCall s_animLog;
}  // namespace

void SetObjectClassCreator(ObjectCreateFn creator) { s_creator = creator; }

Instance* ObjectClass_Create(int32_t unitId, const qel::Vector3& position, const qel::Vector3& rotation,
                             uint16_t objectId) {
    return s_creator ? s_creator(unitId, position, rotation, objectId) : nullptr;
}

void INSTANCE_PlayAnimChildStart(Instance* instance, int32_t animation, int32_t playMode) {
    ++s_animLog.count;
    s_animLog.instance = instance;
    s_animLog.animation = animation;
    s_animLog.playMode = playMode;
}

ChildAnimationCall& GetChildAnimationLog() { return s_animLog; }
