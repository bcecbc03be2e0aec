// What the route follower shares with the locomotion states: the block
// radius of an enemy, the wait-chain answer of message 212, the link-use
// registry, the direction sectors of a step and the up-axis test. Main
// thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_message.h"
#include "core/math/vector.h"
#include "platform/nav/nav_kit.h"

struct Instance;

// Message 212: a wait-chain query {asker id, answer}. An id is the
// instance's serial; the asker starts with kWaitChainNoAnswer.
inline constexpr int32_t kMessageWaitChain = 212;
inline constexpr int32_t kWaitChainNoAnswer = 0x7FFFFFFF;
struct EnemyWaitChainQuery {
    int32_t askerId = 0;
    int32_t answer = kWaitChainNoAnswer;
};
// The id an enemy is known by in a wait chain (0 for none).
int32_t ENEMY_WaitChainId(const Instance* instance);

// The radius and height a character at a link point occupies for the enemy:
// 316.05 and 1264.2 (the object data carries no block record in its
// component sets).
void ENEMY_GetBlockRadius(const Instance* instance, float& outRadius, float& outHeight);

// The answer of message 212 (`query` is the message's payload): when the
// receiver waits for an enemy, the chain is followed to it; coming back to
// the asker answers the asker's id. The forwarding goes at most as deep as
// there are registered enemies, so a loop that never passes the asker ends
// with the answer found so far.
void ENEMY_AnswerWaitChain(EnemyWaitChainQuery& query, Instance* instance);

// The link-use registry (the route service's managed-link table): refuses an
// invalid link or one already listed; appends with fewer than 32 entries,
// else overwrites the first entry of mode 0 (none: refused); mode 1 switches
// the link off so new routes avoid it. True when stored.
struct LinkUseRegistry {
    static constexpr int32_t kModeWait = 1;
    static bool Register(NavLinkHandle link, const qel::Vector3& start, const qel::Vector3& end, int32_t mode,
                         Instance* asker, Instance* blocker);
};

// The direction sector 1..8 of `movement` seen from `facing`, in the enemy's
// frame: 1 along the facing, each further one 45 degrees towards growing yaw.
int32_t ENEMY_StepSector(const Instance* instance, const qel::Vector3& facing, const qel::Vector3& movement);
// The enemy's up axis lies within `degrees` of `normal`.
bool ENEMY_IsUpAxisWithin(const Instance* instance, const qel::Vector3& normal, float degrees);
