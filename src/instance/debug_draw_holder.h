// The instance model's debug-draw holder, created on first use. Release builds
// draw nothing: its calls take the debug colour and draw no geometry.
#pragma once

class DPCheckptsHolder {
public:
    // The holder, created on first use.
    static DPCheckptsHolder* Get();
    // The holder, or null while none was made.
    static DPCheckptsHolder* Peek();
    static void Destroy();

    void DrawSphere(const float* /*colour*/, float /*size*/) {}
    void DrawBox(const float* /*colour*/, float /*size*/, float /*height*/) {}
    void DrawAxes(const float* /*colour*/, bool /*flag*/) {}
};
