/*
 * Keeps one program-wide copy of the hook table; setting it replaces every entry, including those
 * left null.
 */
#include "instance/record/instance_game_hooks.h"

namespace {
InstanceGameHooks s_hooks;
}  // namespace

void INSTANCE_SetGameHooks(const InstanceGameHooks& hooks) { s_hooks = hooks; }

const InstanceGameHooks& INSTANCE_GetGameHooks() { return s_hooks; }

bool INSTANCE_IsIntroDead(uint32_t introUniqueId) {
    return s_hooks.isIntroDead != nullptr && s_hooks.isIntroDead(introUniqueId);
}
