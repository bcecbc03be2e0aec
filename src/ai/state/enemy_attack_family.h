// The two attack families' shared operations: the attack states keep one
// EnemyAttackData (the upper-body states one EnemyMoveAttackData) across a
// switch between them, so a state entered without a payload continues the
// attack the previous one began; the states that take a payload start from
// its defaults and then its copy. The contact and volume messages of the
// striking states are handled here alike.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "ai/enemy_message.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

// Message ids the striking states take: a contact of the attack (data: the
// instance touched), the attack volumes on and off, and the timed arc hit.
inline constexpr int32_t kEnemyMessageAttackContact = 38;
inline constexpr int32_t kEnemyMessageAttackVolumesOn = 146;
inline constexpr int32_t kEnemyMessageAttackVolumesOff = 151;
inline constexpr int32_t kEnemyMessageAttackArcHit = 246;

// What a striking state does with a message: the contact hit, the volumes
// switched, and (withArcHit) the arc hit. True when handled.
bool ENEMY_HandleAttackMessage(Instance* instance, int32_t layer, const EnemyMessage& message, bool withArcHit);
bool ENEMY_HandleMoveAttackMessage(Instance* instance, int32_t layer, const EnemyMessage& message);

// A state of one of the families whose payload type has defaults.
template <class Data, class Switch>
class EnemyAttackFamilyStateOf : public EnemyStateOf<Data, Switch> {
public:
    void ConstructSwitchData(EnemyStateSwitchBuffer& buffer, const EnemyStateSwitchRequest& request) const override {
        if constexpr (!std::is_void_v<Switch>) {
            new (buffer.Data()) Switch{};
            const uint32_t bytes = request.size < sizeof(Switch) ? request.size : static_cast<uint32_t>(sizeof(Switch));
            if (request.data != nullptr && bytes != 0) std::memcpy(buffer.Data(), request.data, bytes);
            buffer.tag = Switch::kTypeName;
            buffer.size = static_cast<uint32_t>(sizeof(Switch));
        }
    }

protected:
    constexpr EnemyAttackFamilyStateOf(const char* stateName, int32_t basePriority)
        : EnemyStateOf<Data, Switch>(stateName, basePriority) {}
    ~EnemyAttackFamilyStateOf() = default;
};
