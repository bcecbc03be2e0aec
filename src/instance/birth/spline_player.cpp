/*
 * Plays the spline animation an intro carries and writes the result into its instance. SplineData
 * and the curve samplers work on the level data, where the current time of each curve is kept;
 * SplineAnimPlayer adds direction, play style, clip range, target frame and markers.
 * INSTANCE_CreateSplinePlayer starts a player from a saved state or from the intro, and Update
 * then advances the curves, applies the pose, settles targets and ends, and raises range events.
 * Moving and backwards are kept both in the player's flags and in the instance's, and must change
 * together. The last part hands a vehicle to a track in its new unit.
 */
#include "instance/birth/spline_player.h"

#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_events.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/values/instance_natives.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/model/spline_vector_curve.h"

namespace {

// Tested on the low byte of the definition's first word: the object gets a player, but it is not
// started.
constexpr uint32_t kDefinitionFirstByteNoSpline = 0x20;
// Set by INSTANCE_ApplySplinePose when the rotation was left as a matrix in the spline data.
constexpr uint32_t kInstanceFlagSplineRotation = 0x1;
constexpr uint8_t kIntroOptionRunToFrame = 0x1;
constexpr uint8_t kIntroOptionClipRange = 0x2;

// Hooks may be null; SplineVehicle_OnUnitChanged tests each before calling it.
SplineVehicleHooks s_vehicleHooks;

// Players of pooled instances live in a table beside the pool, one per slot,
// so a pool reset that drops its records cannot lose one; an instance outside
// the pool gets its own. Never freed: the arena behind their marker maps may
// be gone at exit.
SplineAnimPlayer* s_slotPlayers = nullptr;

// A slot's earlier player is overwritten by assignment, so nothing of its state is carried over.
// The table is allocated whole on first use.
SplineAnimPlayer* NewPlayer(Instance* instance) {
    const int32_t slot = INSTANCE_GetSlot(instance);
    if (slot < 0 || slot >= kInstancePoolSize) return new SplineAnimPlayer(instance);
    if (s_slotPlayers == nullptr) s_slotPlayers = new SplineAnimPlayer[kInstancePoolSize];
    s_slotPlayers[slot] = SplineAnimPlayer(instance);
    return &s_slotPlayers[slot];
}

// Tells table entries from players allocated singly, which need different release.
bool IsSlotPlayer(const SplineAnimPlayer* player) {
    return s_slotPlayers != nullptr && player >= s_slotPlayers && player < s_slotPlayers + kInstancePoolSize;
}

// The lowest-numbered curve present speaks for the whole set in frame count and time. Without any
// curve the result is null and *which keeps its value.
const LevelSplineCurve* FirstCurve(const LevelSplineData* data, int32_t* which = nullptr) {
    if (data == nullptr) return nullptr;
    for (int32_t i = 0; i < 3; ++i)
        if (const LevelSplineCurve* c = data->curves[i].Get()) {
            if (which != nullptr) *which = i;
            return c;
        }
    return nullptr;
}

}  // namespace

// ---- Curve sampling ---------------------------------------------------------

qel::Quat& SplineRotationCurve::SampleKey(const LevelSplineCurve* curve, qel::Quat& out, uint32_t key, float t) {
    // Set first, so a missing or empty curve yields no rotation.
    out = qel::kQuatIdentity;
    if (curve == nullptr || curve->keyCount == 0) return out;
    const LevelSplineKey* keys = LevelSplineKeys(curve);
    const uint32_t last = curve->keyCount - 1u;
    // Only the low 16 bits are the index; it is then clamped to the last key.
    uint32_t k = key & 0xFFFF;
    if (k > last) k = last;
    const LevelSplineKey& a = keys[k];
    const qel::Quat qa(a.value[0], a.value[1], a.value[2], a.value[3]);
    // Fraction of the way to the next key: with a key at time 10, an inverse duration of 0.2 and t
    // of 12, f is 0.4.
    const float f = (t - a.time) * a.inverseDuration;
    // The last key has no successor to move towards.
    if (f == 0.0f || curve->keyCount == 1 || k == last) return out = qa;
    const LevelSplineKey& b = keys[k + 1];
    const qel::Quat qb(b.value[0], b.value[1], b.value[2], b.value[3]);
    if (f == 1.0f) return out = qb;
    // The clamp holds a time outside the key's span at the nearer key instead of turning beyond
    // it.
    qel::QuatSlerp(out, qa, qb, f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f));
    return out;
}

qel::Quat& SplineRotationCurve::EvaluateAt(const LevelSplineCurve* curve, qel::Quat& out, const LevelSplineTime& time) {
    return SampleKey(curve, out, time.key, time.time);
}

qel::Quat& SplineData::GetRotation(const LevelSplineData* data, qel::Quat& out) {
    const LevelSplineCurve* curve = Curve(data, kSplineRotation);
    if (curve == nullptr) return out = qel::kQuatIdentity;
    return SplineRotationCurve::EvaluateAt(curve, out, data->times[kSplineRotation]);
}

qel::Vector3& SplineData::GetScale(const LevelSplineData* data, qel::Vector3& out) {
    const LevelSplineCurve* curve = Curve(data, kSplineScale);
    if (curve == nullptr) {
        out = qel::Vector3();
        out.w = 0.0f;
        return out;
    }
    return SplineVectorCurve::EvaluateAt(curve, out, data->times[kSplineScale]);
}

qel::Vector3& SplineData::GetTranslation(const LevelSplineData* data, qel::Vector3& out) {
    const LevelSplineCurve* curve = Curve(data, kSplineTranslation);
    if (curve == nullptr) return out = qel::Vector3();
    return SplineVectorCurve::EvaluateAt(curve, out, data->times[kSplineTranslation]);
}

// The number of keys in the first curve, zero without data or curves. SetFrame uses it as its
// upper limit.
int32_t SplineData::FrameCount(const LevelSplineData* data) {
    const LevelSplineCurve* c = FirstCurve(data);
    return c != nullptr ? c->keyCount : 0;
}

float SplineData::Time(const LevelSplineData* data) {
    int32_t which = 0;
    // The data pointer is read only when a curve was found, which also proves that it isn't null.
    return FirstCurve(data, &which) != nullptr ? data->times[which].time : 0.0f;
}

// Puts all curves on the same frame, so translation, rotation and scale stay in step.
void SplineData::SetTime(LevelSplineData* data, float frame) {
    if (data == nullptr) return;
    for (int32_t i = 0; i < 3; ++i)
        if (const LevelSplineCurve* c = data->curves[i].Get()) SplineVectorCurve::SetTime(c, data->times[i], frame);
}

// Every curve advances, but only the first one present decides whether the end was reached. If
// curves 0 and 2 exist and only curve 2 ends, the result is false.
bool SplineData::Advance(LevelSplineData* data, float delta) {
    int32_t first = -1;
    bool ended = false;
    if (data == nullptr) return false;
    for (int32_t i = 0; i < 3; ++i) {
        const LevelSplineCurve* c = data->curves[i].Get();
        if (c == nullptr) continue;
        const bool end = SplineVectorCurve::Advance(c, data->times[i], delta);
        if (first < 0) {
            first = i;
            ended = end;
        }
    }
    return ended;
}

void SplineData::SetMode(LevelSplineData* data, uint8_t mode) {
    if (data == nullptr) return;
    // Replaces the bits under the mask and leaves the curve's others alone.
    for (auto& ref : data->curves)
        if (LevelSplineCurve* c = ref.Get())
            c->mode = static_cast<uint8_t>((c->mode & ~kSplineModeMask) | (mode & kSplineModeMask));
}

bool INSTANCE_CheckSplineData(const LevelSplineData* data, const SectionSpan& unitData) {
    // No spline data is valid; an intro need not have any.
    if (data == nullptr) return true;
    if (!unitData.Holds(qel::ArenaOffsetOf(data), 1, sizeof(LevelSplineData), 4)) return false;
    for (const auto& ref : data->curves) {
        if (ref.IsNull()) continue;
        if (!unitData.Holds(ref.Offset(), 1, sizeof(LevelSplineCurve), 4)) return false;
        // Read only after the curve's header is known to lie inside the unit.
        const uint16_t count = ref->keyCount;
        // Rotation sets hold quaternion keys only.
        if (LevelSplineIsPath(ref.Get()) && &ref == &data->curves[kSplineRotation]) return false;
        const uint32_t keyBytes = LevelSplineIsPath(ref.Get()) ? sizeof(LevelPathKey) : sizeof(LevelSplineKey);
        // The keys follow the curve header directly, and their size depends on whether the curve
        // is a path.
        if (!unitData.Holds(ref.Offset() + static_cast<uint32_t>(sizeof(LevelSplineCurve)), count, keyBytes, 4))
            return false;
    }
    return true;
}

// ---- The player ---------------------------------------------------------------

SplineAnimPlayer::SplineAnimPlayer(Instance* owner) : instance(owner) {
    // An owner without an intro, or no owner at all, gives an empty player. With an intro, data
    // points straight into the level data, so setting a time or a mode changes it there.
    const auto* intro = owner != nullptr ? static_cast<const LevelIntro*>(owner->intro) : nullptr;
    data = intro != nullptr ? static_cast<LevelSplineData*>(intro->spline.Get()) : nullptr;
}

// The first style bit found wins, in the order tested; 0 means that no style was set.
int32_t SplineAnimPlayer::GetPlayStyle() const {
    if (flags & kSplineStyleOnce) return 1;
    if (flags & kSplineStyleLoop) return 2;
    if (flags & kSplineStyleRepeat) return 3;
    if (flags & kSplineStyleBackAndForth) return 4;
    return 0;
}

// Writes only the channels that have a curve; the instance keeps its own values for the rest.
void SplineAnimPlayer::Apply() {
    if (data == nullptr || instance == nullptr) return;
    if (SplineData::Curve(data, kSplineTranslation) != nullptr) {
        qel::Vector3 at;
        SplineData::GetTranslation(data, at);
        // Moving by the change carries the bone matrices and what hangs on it.
        INSTANCE_Translate(instance, at - instance->position);
    }
    if (SplineData::Curve(data, kSplineRotation) != nullptr) {
        qel::Quat q;
        SplineData::GetRotation(data, q);
        qel::Matrix4 m;
        qel::Matrix4FromQuat(m, q);
        // The matrix is stored beside the curves as well, and the angles are then taken from it.
        std::memcpy(data->matrix, &m, sizeof data->matrix);
        qel::Vector3 angles;
        qel::EulerFromMatrix4(angles, m, qel::kEulerCodeZYX);
        // The conversion is to supply three angles only; the instance's fourth component is
        // carried over.
        angles.w = instance->rotation.w;
        instance->rotation = angles;
    }
    // Asking for the scale without a curve would overwrite the instance's own with the fallback
    // value.
    if (SplineData::Curve(data, kSplineScale) != nullptr) SplineData::GetScale(data, instance->scale);
}

void SplineAnimPlayer::SetFrame(int32_t frame) {
    const int32_t count = GetFrameCount();
    // Negative and too large frames both go to the end: with a count of 30, -1 and 45 each give
    // 30.
    if (frame < 0 || frame > count) frame = count;
    SplineData::SetTime(data, static_cast<float>(frame));
    Apply();
}

void SplineAnimPlayer::RaiseEvent(uint32_t event, int32_t a, int32_t b) {
    const uint32_t args[3] = {static_cast<uint32_t>(eventArg), static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
    // The direction event takes two arguments, so b is dropped for it.
    INSTANCE_RaiseScriptEvent(instance, event, event == kSplineEventDirection ? 2 : 3, args);
}

// Keeps both copies of the backwards bit alike and raises no event; callers that need one raise it
// themselves.
void SplineAnimPlayer::SetBackwards(bool backwards) {
    if (backwards) {
        flags |= kSplineBackwards;
        if (instance != nullptr) instance->flags |= kInstanceFlagSplineBackwards;
    } else {
        flags &= static_cast<uint16_t>(~kSplineBackwards);
        if (instance != nullptr) instance->flags &= ~kInstanceFlagSplineBackwards;
    }
}

// The event carries the direction that was left, not the new one. Values of zero or less run
// backwards.
void SplineAnimPlayer::SetDirection(int32_t direction) {
    const int32_t current = (flags & kSplineBackwards) ? -1 : 1;
    if (direction == current) return;
    SetBackwards(direction <= 0);
    RaiseEvent(kSplineEventDirection, current, 0);
}

void SplineAnimPlayer::ToggleDirection() { SetDirection((flags & kSplineBackwards) ? 1 : -1); }

void SplineAnimPlayer::Start() {
    // Update reads the instance's moving bit, while the player's own bit is what a saved state
    // brings back.
    if (instance != nullptr) instance->flags |= kInstanceFlagMoving;
    flags |= kSplineMoving;
}

void SplineAnimPlayer::Stop() {
    if (instance != nullptr) instance->flags &= ~kInstanceFlagMoving;
    flags &= static_cast<uint16_t>(~kSplineMoving);
}

void SplineAnimPlayer::RunToFrame(int32_t target) {
    if (data == nullptr) return;
    const int32_t current = GetFrame();
    // Already there: the pose is applied and the player stopped, without a target left pending.
    if (target == current) {
        SetFrame(target);
        Stop();
        return;
    }
    flags |= kSplineRunToTarget;
    targetFrame = static_cast<int16_t>(target);
    Start();
    const bool backwards = (flags & kSplineBackwards) != 0;
    // Turns the player towards its target. At frame 12 running forwards with target 5, it becomes
    // backwards and the event carries 1, the old direction.
    if (target < current && !backwards) {
        SetBackwards(true);
        RaiseEvent(kSplineEventDirection, 1, 0);
    } else if (target > current && backwards) {
        SetBackwards(false);
        RaiseEvent(kSplineEventDirection, -1, 0);
    }
}

// The limits are stored as given; Update reads a negative start as 0 and a negative or too large
// end as the last frame.
void SplineAnimPlayer::SetClipRange(int32_t start, int32_t end) {
    if (data == nullptr) return;
    flags |= kSplineClipRange;
    clipStart = static_cast<int16_t>(start);
    clipEnd = static_cast<int16_t>(end);
}

void SplineAnimPlayer::SetPlayStyle(int32_t style) {
    const int32_t current = GetPlayStyle();
    // Asking for the style already set does nothing, not even setting the curve modes, so a caller
    // that needs them set must clear the style bits first.
    if (data == nullptr || style == current || style < 1 || style > 4) return;
    // Indexed by style 1 to 4; entry 0 is unused. Back-and-forth shares the once mode, and Update
    // turns the player round when the end is reported.
    static constexpr uint8_t kModes[5] = {0, kSplineModeOnce, kSplineModeLoop, kSplineModeRepeat, kSplineModeOnce};
    static constexpr uint16_t kBits[5] = {0, kSplineStyleOnce, kSplineStyleLoop, kSplineStyleRepeat,
                                          kSplineStyleBackAndForth};
    SplineData::SetMode(data, kModes[style]);
    flags = static_cast<uint16_t>((flags & ~kSplineStyleBits) | kBits[style]);
    if (eventArg != 0) RaiseEvent(kSplineEventStyle, style, current);
}

// Compares the frame before and after an update against each marker range, both ends included. For
// a range of 5 to 10, going from 4 to 6 raises entered and from 10 to 11 left; a jump from 4 to 12
// raises neither.
void SplineAnimPlayer::RangeEvents(int32_t previous, int32_t current) {
    if (eventArg == 0 || markers.IsEmpty()) return;
    const int32_t direction = (flags & kSplineBackwards) ? -1 : 1;
    for (const auto& marker : markers) {
        const bool now = current >= marker.value.first && current <= marker.value.last;
        const bool before = previous >= marker.value.first && previous <= marker.value.last;
        if (now && !before) RaiseEvent(kSplineEventRangeEntered, marker.key, direction);
        if (!now && before) RaiseEvent(kSplineEventRangeLeft, marker.key, direction);
    }
}

void SplineAnimPlayer::Update() {
    if (instance == nullptr) return;
    int32_t direction = 0;
    // Stays 0 for an instance that isn't moving; the curves then don't advance, and no target or
    // clip limit can trigger.
    if (instance->flags & kInstanceFlagMoving) direction = (flags & kSplineBackwards) ? -1 : 1;
    // Taken before the advance, because the target test and the range events both need the frame
    // it started from.
    const int32_t previous = GetFrame();
    bool ended = false;
    if (direction != 0 && data != nullptr) {
        ended = SplineData::Advance(data, static_cast<float>(direction) * gGT.frameTime);
        Apply();
    }
    const int32_t last = GetFrameCount();
    int32_t current = GetFrame();

    // A target counts as reached when this step passed it, also across a wrap, which shows as a
    // frame lower than before while running forwards. From 10 to 12 with target 11 it is passed;
    // from 28 to 2, targets 29 and 1 are both reached; from 12 to 14 with target 5 it is not.
    // Backwards is the mirror image.
    if (flags & kSplineRunToTarget) {
        bool reached = false;
        if (direction > 0)
            reached = current >= targetFrame ? previous <= targetFrame || current < previous
                                             : current < previous && targetFrame > previous;
        else if (direction < 0)
            reached = current <= targetFrame ? previous >= targetFrame || current > previous
                                             : current > previous && targetFrame < previous;
        if (reached) {
            Stop();
            // A step can overshoot, so the player is put exactly on the target.
            SetFrame(targetFrame);
            flags &= static_cast<uint16_t>(~kSplineRunToTarget);
            // The clip test below must see the corrected frame.
            current = GetFrame();
        }
    }

    if (flags & kSplineClipRange) {
        const int32_t start = clipStart < 0 ? 0 : clipStart;
        const int32_t end = (clipEnd < 0 || clipEnd > last) ? last : clipEnd;
        const bool forwards = (flags & kSplineBackwards) == 0;
        // The limit ahead counts as outside, the one behind as inside. With a range of 10 to 20,
        // frame 20 triggers forwards but not backwards, so a player that has just turned round at
        // 20 doesn't turn again.
        const bool outside = forwards ? (current >= end || current < start) : (current <= start || current > end);
        if (outside && direction != 0) {
            const int32_t reached = forwards ? end : start;
            const int32_t other = forwards ? start : end;
            if (flags & kSplineStyleBackAndForth) {
                SetFrame(reached);
                ToggleDirection();
            } else if ((flags & kSplineStyleLoop) || ((flags & kSplineStyleRepeat) && repeatCount != 0)) {
                if (flags & kSplineStyleRepeat) --repeatCount;
                SetFrame(other);
                RaiseEvent(kSplineEventClip, reached, other);
            } else {
                Stop();
                SetFrame(reached);
            }
            // The clip has dealt with this end. When the clip ends at the last frame, the block
            // below would otherwise turn the player a second time and undo the first.
            ended = false;
        }
    }

    // The end of the curves themselves, met outside any clip handling. A looping player needs
    // nothing here and runs on.
    if (ended) {
        if (flags & kSplineStyleBackAndForth) {
            ToggleDirection();
        } else if ((flags & kSplineStyleRepeat) && repeatCount != 0) {
            --repeatCount;
            // Goes back to where the run begins: frame 0 forwards, the last frame backwards.
            SetFrame((flags & kSplineBackwards) ? last : 0);
        } else if (!(flags & kSplineStyleLoop)) {
            Stop();
        }
    }
    // Reads the frame again, so the events follow where the player finally stands after any jump.
    RangeEvents(previous, GetFrame());
}

// ---- Creation, pose and tear-down -------------------------------------------

SplineAnimPlayer* INSTANCE_GetSplinePlayer(const Instance* instance) {
    return instance != nullptr ? static_cast<SplineAnimPlayer*>(instance->spline) : nullptr;
}

void INSTANCE_DestroySplinePlayer(Instance* instance) {
    if (instance == nullptr) return;
    auto* player = static_cast<SplineAnimPlayer*>(instance->spline);
    // The instance forgets the player before it is released. A table entry is reset in place,
    // since it isn't an allocation of its own.
    instance->spline = nullptr;
    if (player == nullptr) return;
    if (IsSlotPlayer(player))
        *player = SplineAnimPlayer(nullptr);
    else
        delete player;
}

SplineAnimPlayer* INSTANCE_CreateSplinePlayer(Instance* instance) {
    if (instance == nullptr) return nullptr;
    // Makes a second call safe for the old player: it is released before the new one takes its
    // place.
    INSTANCE_DestroySplinePlayer(instance);
    SplineAnimPlayer* player = NewPlayer(instance);
    instance->spline = player;
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    const uint32_t firstByte = block != nullptr ? (block->flags & 0xFF) : 0;
    // The player is still attached and returned, so having one doesn't prove that there are curves
    // to play.
    if (player->data == nullptr || (firstByte & kDefinitionFirstByteNoSpline)) {
        instance->flags &= ~kInstanceFlagMoving;
        instance->flags |= kInstanceFlagNoSpline;
        return player;
    }
    // A saved state takes the place of all the intro's start settings below.
    SavedSplineState saved;
    if (const auto find = INSTANCE_GetGameHooks().savedSplineState;
        find != nullptr && find(instance->introUniqueID, &saved)) {
        const uint16_t savedFlags = saved.flags;
        player->SetFrame(saved.frame);
        // The jump to the saved frame must not look like movement.
        instance->prevPosition = instance->position;
        // The clip range is switched on whatever the saved flags say, with the saved limits.
        player->flags = static_cast<uint16_t>(savedFlags | kSplineClipRange);
        player->clipStart = saved.clipStart;
        player->clipEnd = saved.clipEnd;
        // The flags were copied directly and not through Start or SetBackwards, so the instance's
        // copies are set by hand.
        if (savedFlags & kSplineBackwards) instance->flags |= kInstanceFlagSplineBackwards;
        if (savedFlags & kSplineMoving) instance->flags |= kInstanceFlagMoving;
        // The style's curve modes are set again; a back-and-forth state keeps
        // its flag and no style is applied.
        int32_t style = 0;
        if (savedFlags & kSplineStyleOnce)
            style = 1;
        else if (savedFlags & kSplineStyleLoop)
            style = 2;
        else if (savedFlags & kSplineStyleRepeat)
            style = 3;
        if (style != 0) {
            // The copied flags already name this style, and SetPlayStyle would return at once
            // without setting the curve modes.
            player->flags &= static_cast<uint16_t>(~kSplineStyleBits);
            player->SetPlayStyle(style);
        }
        return player;
    }
    // Can't be null here: the player's data came from this intro and was tested above.
    const auto* intro = static_cast<const LevelIntro*>(instance->intro);
    player->flags = 0;
    player->SetFrame(0);
    // Only a single bit among the low four plays. A value of 3, for example, leaves the player
    // stopped and without a style.
    const uint32_t mode = intro->splineMode & 0xF;
    const bool plays = mode == 1 || mode == 2 || mode == 4 || mode == 8;
    if (plays)
        player->Start();
    else
        player->Stop();
    // Set without an event, and before the target is given, since RunToFrame compares the target
    // with the direction.
    if (intro->flags112 & kIntro112Backwards) {
        player->flags |= kSplineBackwards;
        instance->flags |= kInstanceFlagSplineBackwards;
    }
    // Starts the player even when the mode alone would leave it stopped, unless the target is
    // frame 0. The same intro field serves as the end of the clip range below.
    if (intro->options & kIntroOptionRunToFrame) player->RunToFrame(intro->splineFrame);
    if (intro->options & kIntroOptionClipRange)
        player->SetClipRange(static_cast<int16_t>(intro->splineClipStart), intro->splineFrame);
    // Maps the mode bits 1, 2, 4 and 8 to the styles 1 to 4.
    switch (mode) {
        case 1: player->SetPlayStyle(1); break;
        case 2: player->SetPlayStyle(2); break;
        case 4: player->SetPlayStyle(3); break;
        case 8: player->SetPlayStyle(4); break;
        default: break;
    }
    return player;
}

// Places the instance directly, where Apply moves it by the difference. The previous position is
// set too, so no motion results, and the rotation goes only into the data's matrix, with a flag on
// the instance.
void INSTANCE_ApplySplinePose(Instance* instance) {
    const SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(instance);
    LevelSplineData* data = player != nullptr ? player->data : nullptr;
    if (data == nullptr) return;
    if (SplineData::Curve(data, kSplineTranslation) != nullptr) {
        qel::Vector3 at;
        SplineData::GetTranslation(data, at);
        // The curve supplies x, y and z; the position's fourth component is kept.
        at.w = instance->position.w;
        instance->position = at;
        instance->prevPosition = at;
    }
    if (SplineData::Curve(data, kSplineRotation) != nullptr) {
        qel::Quat q;
        SplineData::GetRotation(data, q);
        qel::Matrix4 m;
        qel::Matrix4FromQuat(m, q);
        std::memcpy(data->matrix, &m, sizeof data->matrix);
        instance->flags |= kInstanceFlagSplineRotation;
    }
    if (SplineData::Curve(data, kSplineScale) != nullptr) SplineData::GetScale(data, instance->scale);
}

// ---- Spline vehicles --------------------------------------------------------

void SplineVehicle_SetHooks(const SplineVehicleHooks& hooks) { s_vehicleHooks = hooks; }

void SplineVehicle_OnUnitChanged(Instance* vehicle, SplineVehicleRecord* record, void*) {
    if (vehicle == nullptr || record == nullptr) return;
    // Nothing to hand over when the unit is the same or the vehicle is on no numbered track; the
    // unit is still noted.
    if (vehicle->streamUnitID == record->unitId || record->trackNumber < 0) {
        record->unitId = vehicle->streamUnitID;
        return;
    }
    uint32_t count = 0;
    LevelIntro* intros = s_vehicleHooks.unitIntros != nullptr ? s_vehicleHooks.unitIntros(vehicle->streamUnitID, &count) : nullptr;
    // Zero, from a missing hook or an unknown name, keeps the loop below from running.
    const int32_t trackObject = s_vehicleHooks.objectIdOf != nullptr ? s_vehicleHooks.objectIdOf("splveh") : 0;
    bool handed = false;
    for (uint32_t i = 0; intros != nullptr && trackObject != 0 && i < count; ++i) {
        const LevelIntro& intro = intros[i];
        // Both must match: the object must be a track and its name number the one the vehicle
        // follows.
        if (intro.objectId != trackObject || intro.nameNumber != record->trackNumber) continue;
        Instance* track = INSTANCE_FindByIntroUniqueID(static_cast<uint32_t>(intro.uniqueId));
        // The intro exists but its instance isn't live, so the search hook gets its turn.
        if (track == nullptr) break;
        // Lives on the stack and is passed by address, so a handler must copy whatever it wants to
        // keep.
        SplineVehicleTrackMessage message{static_cast<LevelSplineData*>(intro.spline.Get()), track->nameNumber};
        QEL_DPRINTF(g_dcSplineVehicle, "Vehicle %u joins track %d in unit %d\n", vehicle->introUniqueID,
                    record->trackNumber, vehicle->streamUnitID);
        INSTANCE_PostMessage(vehicle, kMessageSplineVehicleTrack, reinterpret_cast<uintptr_t>(&message));
        handed = true;
        break;
    }
    if (!handed) {
        QEL_DPRINTF(g_dcSplineVehicle, "Vehicle %u: no live track %d in unit %d\n", vehicle->introUniqueID,
                    record->trackNumber, vehicle->streamUnitID);
        if (s_vehicleHooks.trackSearch != nullptr) s_vehicleHooks.trackSearch(vehicle, record);
    }
    // Written last, so the search hook still sees the unit the vehicle came from.
    record->unitId = vehicle->streamUnitID;
}
