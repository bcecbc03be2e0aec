// The per-instance runner of an animation graph as the graph nodes see it: the
// graph variables that graph inputs and transition conditions read and the
// event and condition callbacks through which the graph talks to its owner.
// Least form until the player runs the graph itself.
#pragma once
#include <cstdint>

#include "anim/anim_graph_node.h"

inline constexpr int32_t kAnimGraphVariables = 6;

struct AnimGraphPlayer;

struct AnimGraphVariable {
    using Getter = const AnimSocketValue* (*)(AnimSocketValue* out, const uint32_t* index, uintptr_t user,
                                              Instance* owner);
    AnimSocketValue value{kAnimValueFloat, {0, 0, 0, 0}, nullptr};
    Getter getter = nullptr;
    uintptr_t getterUser = 0;
    uint32_t mode = 0;             // 1: the getter computes the value on every read
};

// Event kinds reported to the owner.
inline constexpr uint32_t kAnimEventTransition = 5;
inline constexpr uint32_t kAnimEventBlendDone = 6;

struct AnimGraphPlayer {
    using EventCallback = uintptr_t (*)(AnimGraphPlayer* player, Instance* owner, uint32_t kind, uintptr_t argument,
                                        uintptr_t user);
    using ConditionCallback = bool (*)(AnimGraphPlayer* player, uint32_t type, const uint32_t* parameters,
                                       uintptr_t user);

    const Model* model = nullptr;
    Instance* owner = nullptr;
    const char* name = nullptr;    // the owner's object, for build diagnostics
    AnimGraphVariable variables[kAnimGraphVariables];
    EventCallback eventCallback = nullptr;
    uintptr_t eventUser = 0;
    ConditionCallback conditionCallback = nullptr;
    uintptr_t conditionUser = 0;

    // Variable `*index` (0..5): the getter's answer in mode 1, else the stored value.
    void GetVariable(AnimSocketValue* out, const uint32_t* index);
    // The event callback's answer, 0 without one.
    uintptr_t Notify(Instance* eventOwner, uint32_t kind, uintptr_t argument);
};
