/*
 * Calls the handler stored on the instance directly, so it has finished before this returns.
 */
#include "instance/instance_message.h"

uintptr_t INSTANCE_PostMessage(Instance* instance, int32_t message, uintptr_t data) {
    if (instance == nullptr || instance->messageHandler == nullptr) return 0;
    return instance->messageHandler(instance, message, data);
}
