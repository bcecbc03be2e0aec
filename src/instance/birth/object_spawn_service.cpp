/*
 * Remembers one instance by pointer and serial; Held compares the two serials, so KillHeld passes
 * over a record that has since been given to another instance.
 */
#include "instance/birth/object_spawn_service.h"

#include "instance/birth/instance_kill.h"

ObjectSpawnService& ObjectSpawnService::Get() {
    static ObjectSpawnService service;
    return service;
}

void ObjectSpawnService::Hold(Instance* instance) {
    m_instance = instance;
    m_serial = instance != nullptr ? instance->serial : 0;
}

Instance* ObjectSpawnService::Held() const {
    return m_instance != nullptr && m_instance->serial == m_serial ? m_instance : nullptr;
}

void ObjectSpawnService::KillHeld() {
    if (Instance* instance = Held()) INSTANCE_Kill(instance);
    m_instance = nullptr;
    m_serial = 0;
}
