/*
 * Births effect instances under a host instance and lists them process-wide beside each handle's
 * own reference. Spawn adds to the list and Release can take the entry off again. The list holds
 * bare pointers, which the count and lookup functions compare but never dereference.
 */
#include "game/player/effect_handle.h"

#include <algorithm>
#include <vector>

#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"

namespace {

std::vector<Instance*>& EffectList() {
    static std::vector<Instance*> list;
    return list;
}

}  // namespace

Instance* EffectHandle::Spawn(const EffectSpawnArgs& args) {
    if (Instance* running = m_instance.Get()) return running;
    // A handle whose instance is gone is emptied first, so the early returns below leave it empty.
    m_instance = qel::InstanceHandle{};
    if (args.attach == nullptr) return nullptr;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(args.objectId);
    if (object == nullptr) return nullptr;
    Instance* effect = INSTANCE_BirthChildObject(args.attach, object, 0, true, 0, 0);
    if (effect == nullptr) return nullptr;
    m_instance.Set(effect);
    effect->position = args.position;
    // Marker 0 is valid, so only a negative one skips the attachment.
    if (args.marker >= 0)
        INSTANCE_AttachTo(&effect->attachment, args.attach, 0, static_cast<int16_t>(args.marker), 0, -1);
    EffectList().push_back(effect);
    return effect;
}

void EffectHandle::Release(bool unlist) {
    if (Instance* effect = m_instance.Get()) {
        if (effect->attachment.parentInstance != nullptr) INSTANCE_Detach(&effect->attachment);
        INSTANCE_RemoveIfAlive(effect);
        if (unlist) {
            // Erasing after the removal is possible because only the address is compared.
            std::vector<Instance*>& list = EffectList();
            list.erase(std::remove(list.begin(), list.end(), effect), list.end());
        }
    }
    m_instance = qel::InstanceHandle{};
}

int32_t EFFECT_ListCount() { return static_cast<int32_t>(EffectList().size()); }

bool EFFECT_ListContains(const Instance* instance) {
    const std::vector<Instance*>& list = EffectList();
    return std::find(list.begin(), list.end(), instance) != list.end();
}

void EFFECT_ListClear() { EffectList().clear(); }
