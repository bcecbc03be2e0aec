// The push a state adds to the ground movement, set along the instance's
// forward axis when the state starts, and the move value a state clears as
// it ends.
#include <cmath>

#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"

void Move_SetPushBack(Agent* agent) {
    const Instance* instance = agent->owner;
    if (instance == nullptr) return;
    // The forward axis is the world matrix's negated second row; before the
    // instance has bones its yaw gives the same axis.
    qel::Vector4& push = agent->motion.pushVector;
    if (instance->boneMatrices == nullptr) {
        const float yaw = instance->rotation.z;
        push = qel::Vector4(std::sin(yaw), -std::cos(yaw), 0.0f, 0.0f);
        return;
    }
    const qel::Matrix4& w = instance->boneMatrices[0];
    push = qel::Vector4(-w.m[1][0], -w.m[1][1], -w.m[1][2], 0.0f);
}

void PSCAF_A_Move_SetPushBack(Agent* agent) { Move_SetPushBack(agent); }

void PSCAF_X_Move_ClearValue(Agent* agent) { agent->motion.moveSpeed = 0.0f; }
