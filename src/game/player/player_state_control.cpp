// The player's container of its two agents.
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"

PlayerStateControl::PlayerStateControl(Instance* owner) { Build(owner, PLAYER_GetObjectData(owner)); }

PlayerStateControl::PlayerStateControl(Instance* owner, const PlayerObjectData* data) { Build(owner, data); }

// The stick gets its owner before the early return, so it is set even when there is no object data
// and no agent is built.
void PlayerStateControl::Build(Instance* owner, const PlayerObjectData* data) {
    moveStick.owner = owner;
    if (data == nullptr || data->agents.IsNull()) return;
    // Compared as unsigned, so a very large count is also cut to kPlayerMaxAgents.
    const int32_t count = data->agentCount < static_cast<uint32_t>(kPlayerMaxAgents) ? static_cast<int32_t>(data->agentCount)
                                                                                      : kPlayerMaxAgents;
    const AgentDescriptor* descriptors = data->agents.Get();
    for (int32_t i = 0; i < count; ++i) {
        Agent* agent = new Agent(owner, &descriptors[i]);
        agent->objectData = data;
        agents[i] = agent;
        agent->CopyDefaultLinks();
        // A hook that is not set is skipped, leaving that registration out. The index passed tells
        // the hook which agent it serves.
        const SCRuntimeHooks& hooks = SC_GetRuntimeHooks();
        if (hooks.agentConditions != nullptr) agent->RegisterConditions(hooks.agentConditions(i));
        if (hooks.agentProperties != nullptr) agent->RegisterProperties(hooks.agentProperties(i));
        if (hooks.agentActivities != nullptr) agent->RegisterActivities(hooks.agentActivities(i));
        agent->motion.previousCriticalSection = 0;
        agent->motion.fallingByte = 0;
    }
    // Linking needs a second pass because an agent's partner may come later in the array. Partners
    // are matched by descriptor address: the named agent becomes the parent, the one naming it the
    // child.
    for (Agent* a : agents) {
        if (a == nullptr || a->descriptor->partner.IsNull()) continue;
        for (Agent* b : agents) {
            if (b == nullptr || b->descriptor != a->descriptor->partner.Get()) continue;
            a->SetLinkParent(b);
            b->SetLinkChild(a);
        }
    }
}

PlayerStateControl::~PlayerStateControl() {
    for (Agent*& agent : agents) {
        delete agent;
        agent = nullptr;
    }
}

void PlayerStateControl::Start(Player* player) {
    for (Agent* agent : agents) {
        if (agent == nullptr) continue;
        // The player is attached first, so it is already in place when the agent starts.
        agent->SetOwner(1, player);
        agent->Start();
    }
}

void PlayerStateControl::Stop() {
    for (Agent* agent : agents)
        if (agent != nullptr) agent->Stop();
}

void PlayerStateControl::Update(Player*) {
    for (Agent* agent : agents) {
        if (agent == nullptr) continue;
        agent->Update();
        // Stored after the update, so the next one begins with the value this one ended on.
        agent->motion.previousCriticalSection = agent->criticalSection ? 1 : 0;
    }
}

// Processor 1 goes to the second agent, any other number to the first. False is returned only when
// the agent handled the end event.
bool PlayerStateControl::OnAnimationEnd(int32_t processor) {
    Agent* agent = agents[processor == 1 ? 1 : 0];
    // Only a negative counter lets the end through; setting it to 1 makes a repeated call return
    // here until it is negative again.
    if (agent == nullptr || !agent->IsActive() || agent->motion.animEventCounter >= 0) return true;
    agent->motion.animEventCounter = 1;
    agent->CheckTransitions();
    // Activity is asked again because the transition check has run in between.
    if (agent->IsActive() && agent->timeInState > 0.0f && agent->HandleEvent(kSCEventAnimationEnd)) return false;
    return true;
}

// Without a hook the message comes back unchanged.
const PlayerEvent* PlayerStateControl::HandleMessage(Player* player, const PlayerEvent* message) {
    const SCRuntimeHooks& hooks = SC_GetRuntimeHooks();
    return hooks.handleMessage != nullptr ? hooks.handleMessage(this, player, message) : message;
}
