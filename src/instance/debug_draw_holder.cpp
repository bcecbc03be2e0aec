/*
 * Keeps a single heap-allocated holder; after Destroy, Peek gives null and the next Get makes a
 * new one.
 */
#include "instance/debug_draw_holder.h"

namespace {
DPCheckptsHolder* s_holder = nullptr;
}

DPCheckptsHolder* DPCheckptsHolder::Get() {
    if (!s_holder) s_holder = new DPCheckptsHolder();
    return s_holder;
}

DPCheckptsHolder* DPCheckptsHolder::Peek() { return s_holder; }

void DPCheckptsHolder::Destroy() {
    delete s_holder;
    s_holder = nullptr;
}
