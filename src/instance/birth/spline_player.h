// The spline player of an introduced instance: plays its intro's spline key
// frames (translation, rotation, scale; layout in data/stream/level_record.h)
// by frame, toward a target frame, once, in a loop, a number of times or back
// and forth over a clip range, and tells the instance's script when its
// direction, style or clip changes. Memory only; owned by Instance::spline.
#pragma once
#include <cstdint>

#include "core/containers/vector_map.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "data/res/section_span.h"
#include "data/stream/level_record.h"

struct Instance;

// Player flags.
constexpr uint16_t kSplineRunToTarget = 0x1;
constexpr uint16_t kSplineClipRange = 0x2;
constexpr uint16_t kSplineStyleOnce = 0x10;
constexpr uint16_t kSplineStyleLoop = 0x20;
constexpr uint16_t kSplineStyleRepeat = 0x40;
constexpr uint16_t kSplineStyleBackAndForth = 0x80;
constexpr uint16_t kSplineStyleBits = 0xF0;
constexpr uint16_t kSplineBackwards = 0x100;
constexpr uint16_t kSplineMoving = 0x200;
// The instance mirrors two of them in its first flag word.
constexpr uint32_t kInstanceFlagSplineBackwards = 0x200000;

// Script events of the instance class the player raises.
constexpr uint32_t kSplineEventRangeEntered = 54;
constexpr uint32_t kSplineEventRangeLeft = 55;
constexpr uint32_t kSplineEventStyle = 56;
constexpr uint32_t kSplineEventDirection = 57;
constexpr uint32_t kSplineEventClip = 58;

struct SplineFrameRange {
    int16_t first = 0;
    int16_t last = 0;
};

struct SplineRotationCurve {
    // f = (t - time of key k) x its inverse duration: key k when f is 0 or the
    // set has one key, key k + 1 when f is 1, else the slerp. A key index at or
    // past the count, or k + 1 past the last key, is the last key; a set
    // without keys gives the identity.
    static qel::Quat& SampleKey(const LevelSplineCurve* curve, qel::Quat& out, uint32_t key, float t);
    static qel::Quat& EvaluateAt(const LevelSplineCurve* curve, qel::Quat& out, const LevelSplineTime& time);
};

// Accessors over an intro's spline data block.
struct SplineData {
    static const LevelSplineCurve* Curve(const LevelSplineData* data, int32_t which) {
        return data != nullptr ? data->curves[which].Get() : nullptr;
    }
    // Identity without a rotation set.
    static qel::Quat& GetRotation(const LevelSplineData* data, qel::Quat& out);
    // (0, 0, 0) without a scale set.
    static qel::Vector3& GetScale(const LevelSplineData* data, qel::Vector3& out);
    static qel::Vector3& GetTranslation(const LevelSplineData* data, qel::Vector3& out);
    // The key count of the first present set (0 without data).
    static int32_t FrameCount(const LevelSplineData* data);
    // The current time of the first present set.
    static float Time(const LevelSplineData* data);
    static void SetTime(LevelSplineData* data, float frame);
    // Advances every present set; true when the first present set reached an end.
    static bool Advance(LevelSplineData* data, float delta);
    // The mode bits of every present set.
    static void SetMode(LevelSplineData* data, uint8_t mode);
};

// The block, every present curve set and its keys lie inside the unit data.
bool INSTANCE_CheckSplineData(const LevelSplineData* data, const SectionSpan& unitData);

class SplineAnimPlayer {
public:
    explicit SplineAnimPlayer(Instance* owner = nullptr);

    int32_t GetFrameCount() const { return SplineData::FrameCount(data); }
    int32_t GetFrame() const { return static_cast<int32_t>(SplineData::Time(data)); }
    // 1 once, 2 loop, 3 repeat, 4 back and forth, 0 none.
    int32_t GetPlayStyle() const;

    void SetFrame(int32_t frame);
    void SetDirection(int32_t direction);
    void ToggleDirection();
    void RunToFrame(int32_t target);
    void SetClipRange(int32_t start, int32_t end);
    void SetPlayStyle(int32_t style);
    void Start();
    void Stop();
    void Update();

    Instance* instance = nullptr;
    LevelSplineData* data = nullptr;
    int32_t eventArg = 0;
    uint16_t flags = 0;
    int16_t targetFrame = 0;
    int16_t clipStart = 0;
    int16_t clipEnd = -1;
    int16_t repeatCount = 0;
    qel::VectorMap<SplineFrameRange> markers;

private:
    void Apply();
    void SetBackwards(bool backwards);
    void RaiseEvent(uint32_t event, int32_t a, int32_t b);
    void RangeEvents(int32_t previous, int32_t current);
};

// Creates the instance's player at introduction: from its saved spline state
// when the save buffer holds one, else from the intro.
SplineAnimPlayer* INSTANCE_CreateSplinePlayer(Instance* instance);
void INSTANCE_DestroySplinePlayer(Instance* instance);
SplineAnimPlayer* INSTANCE_GetSplinePlayer(const Instance* instance);
// The pose from the spline data at class set-up.
void INSTANCE_ApplySplinePose(Instance* instance);

// A vehicle that rides a track of "splveh" intros: its record as the vehicle
// family keeps it.
struct SplineVehicleRecord {
    int32_t unitId = 0;          // the unit last recorded
    int32_t trackNumber = -1;    // -1: not on a track
};
struct SplineVehicleTrackMessage {
    LevelSplineData* spline = nullptr;
    uint32_t nameNumber = 0;
};
constexpr int32_t kMessageSplineVehicleTrack = 418;
// The intros of a unit (for the "splveh" search) and the vehicle's own track
// search, installed by the streaming code and the vehicle family.
struct SplineVehicleHooks {
    LevelIntro* (*unitIntros)(int32_t unitId, uint32_t* count) = nullptr;
    int32_t (*objectIdOf)(const char* name) = nullptr;
    void (*trackSearch)(Instance* vehicle, SplineVehicleRecord* record) = nullptr;
};
void SplineVehicle_SetHooks(const SplineVehicleHooks& hooks);
void SplineVehicle_OnUnitChanged(Instance* vehicle, SplineVehicleRecord* record, void* context);
