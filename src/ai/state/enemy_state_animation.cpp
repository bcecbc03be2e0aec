/*
 * Plays one requested animation on a state layer, optionally facing a point first, and ends the
 * state by clock or by message. Enter copies the request into the layer's data, and Update then
 * walks the phases kept there: face by animation, face by rotation, start, playing. A request with
 * a duration ends in Update when its time is up; one with a negative duration waits for
 * HandleMessage. Both ways finish through the same helper.
 */
#include "ai/state/enemy_state_animation.h"

#include <cmath>
#include <cstring>

#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_anim.h"
#include "instance/record/instance.h"

namespace {

// The facing is done below this yaw (radians, 1.5 degrees).
constexpr float kFacedYaw = 0.0261799f;
// The same limit as kFacedYaw (1.5 x pi / 180 = 0.0261799), because ENEMY_FacePoint takes degrees
// while ENEMY_YawTo returns radians. Change both together.
constexpr float kFacedDegrees = 1.5f;

// Null for an instance without enemy data, so callers test the result before use.
EnemyAnimationData* DataOf(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? static_cast<EnemyAnimationData*>(block->stateMachine.GetData(layer)) : nullptr;
}

bool HasAnimation(const EnemyAnimationSwitchData& request) { return request.anim != nullptr && request.anim->IsSet(); }

// Marks the layer done before the behavior context is told that the state ended.
void End(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    ENEMY_MarkStateLayerDone(instance, layer);
    block->behaviorContext.NotifyStateEnded(instance, true);
}

}  // namespace

// These defaults last only until Enter accepts a payload, whose copy overwrites the whole request.
void EnemyState_Animation::ConstructData(EnemyStateDataRecord& record) const {
    EnemyState::ConstructData(record);
    auto* data = static_cast<EnemyAnimationData*>(record.Data());
    data->request.alignment.weight = -1.0f;
    data->request.alignment.active = 1;
}

void EnemyState_Animation::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                 const EnemyStateSwitchRequest* switchInfo) const {
    EnemyAnimationData* data = DataOf(instance, layer);
    // A missing or too short payload leaves the data as it was; the size test keeps the copy below
    // inside the payload.
    if (data == nullptr || switchInfo == nullptr || switchInfo->data == nullptr ||
        switchInfo->size < sizeof(EnemyAnimationSwitchData))
        return;
    std::memcpy(&data->request, switchInfo->data, sizeof data->request);
    data->phase = data->request.turnRate != 0.0f ? EnemyAnimationData::kFaceAnimated : EnemyAnimationData::kStart;
    if (!HasAnimation(data->request)) {
        // Nothing to play: the state ends at its first update.
        data->untimed = 0;
        data->startTime = data->endTime = EnemyGameTime();
        data->request.turnRate = 0.0f;
        data->phase = EnemyAnimationData::kPlaying;
    }
}

void EnemyState_Animation::Update(Instance* instance, int32_t layer) const {
    EnemyAnimationData* data = DataOf(instance, layer);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (data == nullptr || block == nullptr) return;
    EnemyAnimationSwitchData& request = data->request;
    switch (data->phase) {
    case EnemyAnimationData::kFaceAnimated: {
        if (!(request.turnRate > 0.0f)) {
            data->phase = EnemyAnimationData::kStart;
            break;
        }
        // No animated set, rooms of 0 and a distance of -1 leave only the plain turn set, with no
        // room test or distance limit.
        const EnemyFaceResult faced =
            ENEMY_FacePoint(instance, request.point, "AnimatedTurn", &s_state, request.turnRate,
                            request.minAnimatedDegrees, kFacedDegrees, nullptr, request.turnSet, 0.0f, 0.0f, true,
                            -1.0f);
        // After an animated turn the turn's pop brings this data back.
        data->phase = faced.turnAnimStarted != 0 ? EnemyAnimationData::kStart : EnemyAnimationData::kFaceRotate;
        break;
    }
    case EnemyAnimationData::kFaceRotate: {
        const qel::Vector3 direction(request.point.x - instance->position.x, request.point.y - instance->position.y,
                                     request.point.z - instance->position.z, 0.0f);
        // A zero direction, when the enemy stands on the point, has no yaw to turn to and counts
        // as faced.
        if (request.turnRate > 0.0f && !qel::Vector3IsZero(direction) &&
            std::fabs(ENEMY_YawTo(instance, direction)) >= kFacedYaw)
            ENEMY_TurnTowards(instance, direction, request.turnRate, 0.0f);
        else
            data->phase = EnemyAnimationData::kStart;
        break;
    }
    case EnemyAnimationData::kStart: {
        data->phase = EnemyAnimationData::kPlaying;
        if (!HasAnimation(request)) break;
        // A duration of 500 ends at the first update at or after start + 500; -1 becomes 0 here
        // but sets untimed, so the end time is ignored.
        const int32_t duration = request.duration < 0 ? 0 : request.duration;
        data->untimed = request.duration < 0 ? 1 : 0;
        data->startTime = EnemyGameTime();
        data->endTime = EnemyGameTime().Plus(static_cast<uint32_t>(duration));
        ENEMY_PlayAnimation(instance, *request.anim);
        if (request.alignment.mode != 0) block->animDriver.SetSlotAlignment(layer, request.alignment);
        break;
    }
    case EnemyAnimationData::kPlaying:
        if (data->untimed == 0 && !EnemyGameTime().Less(data->endTime)) End(instance, layer);
        break;
    default: break;
    }
}

bool EnemyState_Animation::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (message.id != 21 && message.id != 24 && message.id != 141) return false;
    EnemyAnimationData* data = DataOf(instance, layer);
    // A timed animation leaves the message unhandled and runs until its end time.
    if (data == nullptr || data->untimed == 0) return false;
    End(instance, layer);
    return true;
}

int32_t EnemyState_Animation::RequestPriority(Instance*, int32_t, const EnemyState* requested,
                                              const EnemyStateSwitchRequest*) const {
    // Lifts the turn that Update itself requests from its base priority of 1 to 5, above this
    // state's 2.
    if (requested != nullptr && requested->name != nullptr && std::strcmp(requested->name, "AnimatedTurn") == 0)
        return 5;
    return EnemyState::GetPriority(requested);
}
