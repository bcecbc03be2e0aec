// A stimulus definition of a character's object data (40 bytes, read in
// place): the sensing volume one stimulus of its Sense places on it. Lengths
// and offsets are data units (x 3.1605 in the world), angles degrees.
#pragma once
#include <cstddef>
#include <cstdint>

struct StimulusDefinition {
    int32_t kind;              // 0: stimulus kind 0-4
    float range;               // 4: how far ahead the volume reaches
    float offset[3];           // 8: from the marker (or the owner) in its frame
    float horizontalAngle;     // 20: full width
    int8_t marker;             // 24: marker id the volume rides on; below 0 the owner's frame
    uint8_t pad25[3];
    int32_t shape;             // 28: 1 a box of `height`, any other a cone
    float height;              // 32: box height, or the cone's upper angle
    float lowerAngle;          // 36: the cone's lower angle, measured downward
};
static_assert(sizeof(StimulusDefinition) == 40);
static_assert(offsetof(StimulusDefinition, offset) == 8 && offsetof(StimulusDefinition, marker) == 24);
static_assert(offsetof(StimulusDefinition, shape) == 28 && offsetof(StimulusDefinition, lowerAngle) == 36);

inline constexpr int32_t kStimulusShapeBox = 1;
