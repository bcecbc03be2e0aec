#include "instance/instance_message.h"

namespace {
Instance* s_activeHead = nullptr;
Instance* s_activeTail = nullptr;
}  // namespace

uintptr_t INSTANCE_PostMessage(Instance* instance, int32_t message, uintptr_t data) {
    if (instance == nullptr || instance->messageHandler == nullptr) return 0;
    return instance->messageHandler(instance, message, data);
}

void INSTANCE_AddActive(Instance* instance) {
    if (instance == nullptr || instance->prev != nullptr || s_activeHead == instance) return;
    instance->next = nullptr;
    instance->prev = s_activeTail;
    if (s_activeTail != nullptr)
        s_activeTail->next = instance;
    else
        s_activeHead = instance;
    s_activeTail = instance;
}

void INSTANCE_RemoveActive(Instance* instance) {
    if (instance == nullptr || (instance->prev == nullptr && s_activeHead != instance)) return;
    if (instance->prev != nullptr) instance->prev->next = instance->next;
    else s_activeHead = instance->next;
    if (instance->next != nullptr) instance->next->prev = instance->prev;
    else s_activeTail = instance->prev;
    instance->next = instance->prev = nullptr;
}

Instance* INSTANCE_FirstActive() { return s_activeHead; }
Instance* INSTANCE_NextActive(const Instance* instance) { return instance != nullptr ? instance->next : nullptr; }
