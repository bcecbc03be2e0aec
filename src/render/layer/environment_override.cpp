/*
 * Holds one function pointer that starts null, so applying the override leaves the environment
 * record unchanged until a hook is installed.
 */
#include "render/layer/environment_override.h"

namespace {
EnvironmentOverrideHook s_hook = nullptr;
}

void RENDER_SetEnvironmentOverrideHook(EnvironmentOverrideHook hook) { s_hook = hook; }
EnvironmentOverrideHook RENDER_GetEnvironmentOverrideHook() { return s_hook; }

void RENDER_ApplyEnvironmentOverride(FrameEnvironment& environment) {
    if (s_hook != nullptr) s_hook(environment);
}
