// The environment override: one hook slot the render layer calls with the
// frame's environment record once it has filled it, so that a script can force
// the fog colour and distances. Main thread only.
#pragma once

// The parts of the frame's environment record an override writes.
struct FrameEnvironment {
    float colour[2][3];   // the two colour triples (red, green, blue)
    float nearDistance;
    float farDistance;
};

using EnvironmentOverrideHook = void (*)(FrameEnvironment& environment);

// Installs the hook (null removes it); it lasts until replaced.
void RENDER_SetEnvironmentOverrideHook(EnvironmentOverrideHook hook);
EnvironmentOverrideHook RENDER_GetEnvironmentOverrideHook();
// What the frame calls after filling its environment record: runs the hook
// when one is installed.
void RENDER_ApplyEnvironmentOverride(FrameEnvironment& environment);
