// Animated model records: one per model an instance can show, each with the
// pose buffers built while it is live and the fade the model is drawn at.
#pragma once
#include <cstdint>

struct Model;

// The pose buffers of a live record: one allocation from the default
// allocator and six counters (the first: bone matrices it holds).
struct AnimatedModelPoseBuffers {
    void* allocation = nullptr;
    int32_t counters[6] = {};
};

inline constexpr uint8_t kAnimatedModelInitialised = 0x1;   // its pose buffers exist

struct AnimatedModel {
    const Model* model = nullptr;
    uint8_t flags = 0;
    float fade = 1.0f;          // what the model is drawn at (1 opaque)
    float defaultFade = 1.0f;   // what fade commands go back to
    AnimatedModelPoseBuffers poseBuffers;
};

// Builds the record's pose buffers (one matrix per bone of its model) and
// marks it initialised; nothing without a model, or when already live.
// False when the buffers cannot be had.
bool InitModelPoseBuffers(AnimatedModel* record);
// With an allocation: it goes back to the default allocator, the pointer is
// cleared and the counters become 0.
void AnimatedModel_FreePoseBuffers(AnimatedModelPoseBuffers* block);
// A live record with a model loses its pose buffers and its initialised bit;
// nothing otherwise. Every caller passes flag 0.
void AnimatedModel_Release(AnimatedModel* record, int32_t flag);
