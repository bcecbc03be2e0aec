/*
 * Births the child object that an effect names by slot, plays its animation and removes it when
 * that ends. The slot indexes the dependency ids of the owner's object, and the hook installed at
 * the end lets the effect layer call the birth function.
 */
#include "objects/family/effect_child.h"

#include "anim/anim_track.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "objects/family/object_anim.h"
#include "render/layer/fx_instructions.h"

namespace {

// The track callback of an effect's child: its animation's end removes it.
void RemoveAtEnd(AnimProcessor*, int32_t, const void*, int32_t, int32_t kind, intptr_t, intptr_t, uintptr_t data) {
    if (kind == kAnimCallbackEnded) INSTANCE_Kill(reinterpret_cast<Instance*>(data));
}

}  // namespace

int32_t OBJECT_EffectChildObjectId(const Instance* owner, int32_t slot) {
    if (owner == nullptr || owner->object == nullptr || slot < 0) return 0;
    const ObjectRuntime* runtime = OBJECT_GetRuntime(ObjectTracker_FindInUse(owner->object->objectId));
    // An id of 0 stands for no child, so a slot past the end of the list is treated like an empty
    // one.
    if (runtime == nullptr || static_cast<size_t>(slot) >= runtime->dependencyIds.size()) return 0;
    return runtime->dependencyIds[static_cast<size_t>(slot)];
}

Instance* OBJECT_BirthEffectChild(Instance* owner, int32_t slot, int32_t animation) {
    const int32_t id = OBJECT_EffectChildObjectId(owner, slot);
    const ObjectTrackerEntry* object = id != 0 ? INSTANCE_GetLoadedObject(id) : nullptr;
    if (object == nullptr) return nullptr;
    Instance* child = INSTANCE_BirthChildObject(owner, object, 0, true, 0, 0);
    if (child == nullptr) return nullptr;
    INSTANCE_InitAnimTracks(child, 1);
    INSTANCE_PlayAnim(child, 0, animation, 0, 0);
    // The child is its own callback data, which is how RemoveAtEnd knows what to kill. Without the
    // callback nothing here would remove it later, so it is killed at once.
    if (INSTANCE_SetAnimTrackCallback(child, 0, &RemoveAtEnd, reinterpret_cast<uintptr_t>(child)) == nullptr) {
        INSTANCE_Kill(child);
        return child;
    }
    INSTANCE_SetAnimPlayMode(child, 0, kAnimPlayModeRestart);
    return child;
}

void OBJECT_InstallEffectChildHook() { FX_SetChildObjectHook(&OBJECT_BirthEffectChild); }
