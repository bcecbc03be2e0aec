#include "instance/model/instance_model_parts.h"

#include "instance/messages/instance_attach.h"
#include "instance/record/instance.h"

void Instance_HideModelParts(Instance* instance, int32_t key) {
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr) return;
    bool visible = false;
    for (int32_t i = 0; i < record->primitiveCount; ++i) {
        InstancePrimitive& part = record->primitives[i];
        if (key == -1 || part.segment == key) part.disabled = true;
        visible = visible || !part.disabled;
    }
    if (key == -1 || !visible) instance->flags3 |= kInstanceFlag3NoPartVisible;
}
