/*
 * Gives player, gear and combat code small one-shot operations on instances, headings and sounds.
 * Where an input is missing, a helper returns early with false, an empty handle or no effect. The
 * only state held here is the installed push routine: PLAYER_SetPushRoutine has to run before
 * PLAYER_ApplyDownwardPush does anything. Engagements go from PlayerEngagement::Engage into
 * ObjectEngage_Apply, which turns a point pointer into a list index before the record stores it.
 */
#include "game/player/player_utilities.h"

#include "core/math/scalar.h"
#include "data/res/dtp_data_section.h"
#include "game/player/engage_interaction.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "instance/messages/anchor.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "render/layer/fx_instance.h"
#include "sound/sound_owner.h"

namespace {

constexpr float kQuarterPi = 0.785398185f;        // pi/4 in single precision
constexpr float kThreeQuarterPi = 2.35619450f;    // 3pi/4
constexpr float kPi = 3.14159274f;
constexpr uint32_t kUnanswerableFlags2 = 0x2200000;
constexpr int32_t kQueryAnswer30 = 30;

PlayerPushRoutine s_push = nullptr;

}  // namespace

int32_t PLAYER_ClassifyTurn(float from, float to) {
    // A difference already within a half turn is taken as it is: wrapping it
    // through [0, 2pi) would move -pi/4 off its bound.
    float d = to - from;
    // From 3.0 to -3.0 the plain difference is -6.0, outside the half turn, so it is wrapped to
    // about 0.28 and classed as ahead. The negated test also sends a NaN this way.
    if (!(d > -kPi && d <= kPi)) d = qel::AngleDifference(from, to);
    if (d > -kQuarterPi && d < kQuarterPi) return kTurnClassAhead;
    if (d >= kQuarterPi && d < kThreeQuarterPi) return kTurnClassPositive;
    if (d > -kThreeQuarterPi && d <= -kQuarterPi) return kTurnClassNegative;
    if (d >= kThreeQuarterPi || d <= -kThreeQuarterPi) return kTurnClassBehind;
    // The ranges above cover every number, so only a NaN, which fails each comparison, gets here.
    return 0;
}

bool HandleRecord_AnswersQuery30(const PointRecord* record) {
    if (record == nullptr || (record->flags & 0x1u) == 0) return false;
    Instance* instance = record->handle.Get();
    if (instance == nullptr || (instance->flags & kInstanceFlagKilled) != 0) return false;
    if ((instance->flags2 & kUnanswerableFlags2) != 0) return false;
    return INSTANCE_Query(instance, kQueryAnswer30) != 0;
}

SoundHandle& PLAYER_StartSoundById(SoundHandle& out, int32_t soundId, float value) {
    // Cleared first so that an early return can't leave a handle from an earlier call in out.
    out = SoundHandle{};
    // The sign is tested before the cast: -1 would otherwise be looked up as id 4294967295.
    if (soundId < 0 || DTP_GetLoadedData(static_cast<uint32_t>(soundId)) == nullptr) return out;
    SoundOwnerList::Get().StartSound(out, soundId, value);
    return out;
}

bool HeadingRecord_GetDirection(const float* heading, qel::Vector3* out) {
    if (heading == nullptr || out == nullptr) return false;
    qel::Vector3FromHeading(*out, *heading);
    return true;
}

void PLAYER_SetPushRoutine(PlayerPushRoutine routine) { s_push = routine; }

void PLAYER_ApplyDownwardPush(void* context, Instance* instance, Instance* other, float amount,
                              const qel::Vector3& point) {
    // Written as a negated comparison so that a NaN amount is refused along with zero and negative
    // ones.
    if (!(amount > 0.0f) || s_push == nullptr) return;
    s_push(context, other, instance, point, nullptr, qel::Vector4(0.0f, 0.0f, -amount, 0.0f), nullptr);
}

void PlayerScript_SetAnchorPoint(Instance* instance, const qel::IAnchor* anchor) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr || anchor == nullptr) return;
    qel::Vector3 p;
    anchor->GetPosition(p);
    player->moveVector = qel::Vector4(p.x, p.y, p.z, 0.0f);
}

void PoseSource_Get(const PoseSource* source, qel::Vector3* position, qel::Vector3* rotation, bool useStick) {
    if (source == nullptr || position == nullptr || rotation == nullptr) return;
    // The override is tested before the instance, so a stored pose works for a source that has no
    // instance.
    if (source->override != 0) {
        *position = source->position;
        *rotation = source->rotation;
        return;
    }
    const Instance* instance = source->instance;
    // Both outputs keep what the caller put in them on this path, so a caller that can meet it
    // needs to set them beforehand.
    if (instance == nullptr) return;
    *position = instance->position;
    *rotation = instance->rotation;
    const Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    if (const PlayerObjectData* data = PLAYER_GetObjectData(instance)) position->z += data->body.height;
    const MoveStickFilter* stick = player->MoveInput();
    // The comparison is strict: a magnitude of exactly 0.25 keeps the instance's own heading. Only
    // z is replaced, so pitch and roll still come from the instance.
    if (useStick && stick != nullptr && stick->magnitude > kPoseSourceStickThreshold)
        rotation->z = stick->stickWorldHeading;
}

bool ObjectEngage_Apply(PlayerEngagement* record, Instance* instance, const qel::Vector4& position,
                        const EngagementPointRecord* data, Instance* other) {
    if (record == nullptr) return false;
    // The record keeps the point's index in the object's list (0 for a point
    // of no list).
    int32_t index = 0;
    const EngagementPointList points = instance != nullptr ? ENGAGE_GetPointList(instance) : EngagementPointList{};
    // The range test comes before the subtraction because a pointer difference has meaning only
    // inside one array. A record two places into the list gives index 2; one from elsewhere keeps
    // 0, which is also the index of the list's first point.
    if (data != nullptr && points.points != nullptr && data >= points.points && data < points.points + points.count)
        index = static_cast<int32_t>(data - points.points);
    record->SetEngaged(instance, position, data, index, other);
    // Success is read back from the record instead of assumed. With a null instance SetEngaged
    // still runs, but the result is false.
    return instance != nullptr && record->record.engaged.Get() == instance;
}

void INSTANCE_SetEffectSlotsValue(Instance* instance, int32_t value) {
    if (instance != nullptr) FX_SetInstanceEffectsValue(instance, value, -1);
}

bool PlayerEngagement::Engage(Instance* engaged, const qel::Vector4& point, const EngagementPointRecord* record,
                              Instance* item) {
    return ObjectEngage_Apply(this, engaged, point, record, item);
}
