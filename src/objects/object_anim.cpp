#include "objects/object_anim.h"

#include "anim/anim_component.h"
#include "instance/instance.h"

bool INSTANCE_PlayObjectAnim(Instance* instance, int32_t animation) {
    AnimProcessor* processor =
        (instance != nullptr && instance->anim != nullptr) ? instance->anim->GetProcessor(0) : nullptr;
    if (processor == nullptr) return false;
    processor->StartAnimRequest(0, animation, 0, 0);
    return true;
}
