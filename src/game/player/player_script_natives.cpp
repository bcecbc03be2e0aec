/*
 * Each native turns the script object in its context into an instance, then into that instance's
 * player record, and pushes a single number on the context's stack. The return value is whatever
 * the push helper returns. The lookup gives null as soon as one link is absent, and each native
 * that reads the player picks its fallback value on that null. The ray test differs in that it
 * also runs a query against the physics world.
 */
#include "game/player/player_script_natives.h"

#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "physics/multibody_system.h"

namespace qel {

namespace {

constexpr int32_t kQueryClassMask = 1;

Instance* BoundInstance(const ScriptNativeContext& context) {
    return context.object != nullptr ? INSTANCE_OfScriptObject(context.object) : nullptr;
}

const Player* BoundPlayer(const ScriptNativeContext& context) {
    const Instance* instance = BoundInstance(context);
    return instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
}

// A native called without a value stack goes the way of any push the stack
// cannot take: the script system's fatal path, with its message.
ScriptValueStack& Stack(ScriptNativeContext& context) {
    static ScriptValueStack s_none;
    return context.stack != nullptr ? *context.stack : s_none;
}

int32_t PushInt(ScriptNativeContext& context, int32_t value) { return ScriptValueStack_PushInt(Stack(context), value); }
int32_t PushFloat(ScriptNativeContext& context, float value) {
    return ScriptValueStack_PushFloat(Stack(context), value);
}

}  // namespace

int32_t PlayerNative_GetScriptFloat(ScriptNativeContext& context) {
    const Player* player = BoundPlayer(context);
    return PushFloat(context, player != nullptr ? player->tuningFloat : 0.0f);
}

int32_t PlayerNative_GetCurrentItemList(ScriptNativeContext& context) {
    const Player* player = BoundPlayer(context);
    return PushInt(context, player != nullptr ? player->currentItemList : Player::kNoItemList);
}

int32_t PlayerNative_GetAttachState(ScriptNativeContext& context) {
    const Player* player = BoundPlayer(context);
    if (player == nullptr) return PushInt(context, 0);
    // Nonzero flags hide the kind: flags 4 with kind 7 pushes 1, while flags 0 with kind 7 pushes
    // 7. A kind of 1 therefore looks the same to the script as any flagged attachment.
    return PushInt(context, player->m_attachRecord.flags != 0 ? 1 : player->m_attachRecord.kind);
}

int32_t PlayerNative_GetQuery1(ScriptNativeContext& context) {
    Instance* instance = BoundInstance(context);
    const bool isPlayer = instance != nullptr && INSTANCE_GetPlayer(instance) != nullptr;
    // The answer is narrowed to its low 32 bits, so a mask with the top bit set reaches the script
    // as a negative integer.
    return PushInt(context,
                   isPlayer ? static_cast<int32_t>(static_cast<uint32_t>(INSTANCE_Query(instance, kQueryClassMask))) : 0);
}

int32_t PlayerNative_GetMeterHeadroom(ScriptNativeContext& context) {
    const Player* player = BoundPlayer(context);
    // There is no clamp: limit 100 with value 130 pushes -30.
    return PushFloat(context, player != nullptr ? static_cast<float>(player->meter.limit) - player->meter.value : 0.0f);
}

int32_t PlayerNative_GetMinusOne(ScriptNativeContext& context) { return PushInt(context, -1); }

int32_t PlayerRayTestNative(ScriptNativeContext& context) {
    Instance* instance = BoundInstance(context);
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    if (player == nullptr || (player->m_pathTest.flags & kPlayerPathTestEnabled) == 0) return PushInt(context, 0);
    const qel::Vector4 white(1.0f, 1.0f, 1.0f, 0.0f);
    MultibodySystemImpl* world = PeekMultibodySystem();
    // The world pointer is fetched once and tested at both ends, so the world that had drawing
    // switched on is the one that has it switched off. The path test itself runs without a world
    // too.
    if (world != nullptr) world->SetDebugDrawRays(1, white);
    const bool free = PlayerPathTest(instance, &player->m_pathTest, player->m_pathTest.startHeight, nullptr);
    if (world != nullptr) world->SetDebugDrawRays(0, white);
    return PushInt(context, free ? 1 : 0);
}

}  // namespace qel
