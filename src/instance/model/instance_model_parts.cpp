#include "instance/model/instance_model_parts.h"

void Instance_HideModelParts(Instance* instance, int32_t key) {
    // No instance has a sub-model array to hide parts of.
    (void)instance;
    (void)key;
}
