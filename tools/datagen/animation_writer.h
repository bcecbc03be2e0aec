// Writes stored animations (anim/animation_data.h) and their sections (type 2),
// and the demo animation "demo_turn".
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "datagen/archive_writer.h"
#include "datagen/res_writer.h"

namespace datagen {

// One channel record: kind 0 `values` per key, kind 1 values[0], kind 2 the
// run-length values v[n] with `runs` (n - 1 of them).
struct AnimChannelSpec {
    int16_t kind = 1;
    std::vector<float> values;
    std::vector<uint8_t> runs;
};

// Channels of one bone in mask order: rotation x y z, scale x y z,
// translation x y z; an empty slot keeps the default.
struct AnimBoneSpec {
    std::optional<AnimChannelSpec> channels[9];
};

struct AnimExtraSpec {
    int16_t target = 1;
    int16_t component = 0;
    AnimChannelSpec channel;
};

struct AnimationSpec {
    int16_t id = 1;
    uint16_t keyCount = 1;
    int16_t frameTime = 100;
    float rootTranslation[3] = {};
    float rootRotation[3] = {};
    std::vector<AnimBoneSpec> bones;
    std::vector<AnimExtraSpec> extras;
    Bytes positionTable;   // written after the channels; empty: none
};

Bytes BuildAnimationData(const AnimationSpec& spec);
// A type-2 section whose id is the animation's.
ResSectionSpec BuildAnimationSection(const AnimationSpec& spec);

// "demo_turn": two bones, 30 keys of 100; bone 1 turns about z by 12 degrees a
// key (key i at (i + 1) x 12 degrees, wrapped into (-pi, pi]) with rotation x a
// constant 0, and moves along z from 40 up by 10 over 15 keys and back down by
// 10 over 14.
inline constexpr int16_t kDemoTurnAnimationId = 0x0B01;
inline constexpr const char* kDemoTurnFile = "demo_turn";
// The demo checkpoint's idle, activated and settled animations: the turn
// under the ids that follow this one.
inline constexpr int16_t kDemoCheckpointAnimationId = 0x0B10;
AnimationSpec DemoTurnAnimation();
// The demo player's idle: one still bone over 30 keys.
inline constexpr int16_t kDemoPlayerIdleAnimationId = 0x0B20;
AnimationSpec DemoPlayerIdleAnimation();

}  // namespace datagen
