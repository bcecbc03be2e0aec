/*
 * Runs one instruction for an instance by forwarding to FX_RunObjectInstruction with the
 * instance's own object and fixed remaining arguments.
 */
#include "instance/record/instance.h"
#include "render/layer/fx_instance.h"

FXInstance* FX_RunInstruction(Instance* instance, const void* instruction, Instance* data, int32_t flags) {
    if (instance == nullptr) return nullptr;
    return FX_RunObjectInstruction(instance, instance->object, nullptr, instruction, data, flags, 255, 0, 0xFFFFFFFFu,
                                   0, nullptr);
}
