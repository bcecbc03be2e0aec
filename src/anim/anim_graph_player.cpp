#include "anim/anim_graph_player.h"

void AnimGraphPlayer::GetVariable(AnimSocketValue* out, const uint32_t* index) {
    // Graph data is checked at build, so the index is below the variable count;
    // a stray one reads as a zero float rather than past the table.
    if (*index >= static_cast<uint32_t>(kAnimGraphVariables)) {
        *out = AnimSocketValue{kAnimValueFloat, {0, 0, 0, 0}, nullptr};
        return;
    }
    AnimGraphVariable& v = variables[*index];
    if (v.mode == 1 && v.getter != nullptr) {
        AnimSocketValue scratch;
        const AnimSocketValue* got = v.getter(&scratch, index, v.getterUser, owner);
        *out = got != nullptr ? *got : scratch;
        return;
    }
    *out = v.value;
}

uintptr_t AnimGraphPlayer::Notify(Instance* eventOwner, uint32_t kind, uintptr_t argument) {
    return eventCallback != nullptr ? eventCallback(this, eventOwner, kind, argument, eventUser) : 0;
}
