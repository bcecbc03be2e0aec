// A point on the camera's target that a player camera follows: a segment of
// the target's model with an offset, smoothed by a dead zone and a follow
// curve, cross-fading between definitions over the blend time; or, with a
// group modifier, the framing centre of every player and a focus point.
// Main thread only.
#pragma once
#include <cstdint>

#include "camera/camera_settings.h"
#include "camera/camera_curves.h"
#include "core/math/vector.h"
#include "core/math/vector_history.h"

class Player;
struct Instance;

// A definition as the point runs it.
struct TrackedPointDefinition {
    qel::Vector4 offset;       // in the segment's frame (w 0)
    qel::Vector4 offsetCopy;   // the command offset at load time
    qel::Vector4 deadZone;     // per axis of the heading frame
    ByteCurve followCurve;
    float followSpeed = 5000.0f;
    float heightFactor = 0.0f;   // 1: the player's height is added
    int32_t segment = 0;
    TrackedPointModifierRecord modifiers[2] = {};
    int32_t modifierCount = 0;

    // Zero offsets and dead zone, a curve of 255s, speed 5000, no height, segment 0, no modifiers.
    static TrackedPointDefinition Cleared();
};

inline constexpr int32_t kTrackedPointMaxModifiers = 2;
inline constexpr int32_t kTrackedPointGroupSamples = 20;

class CameraTrackedPoint {
public:
    CameraTrackedPoint();

    // The definition record (null: the cleared definition) read inside the
    // data item `span`. Loaded already, the working definition cross-fades to
    // it; the first load takes it at once and snaps the point onto it. A
    // record naming more than two modifiers is refused: false, nothing
    // changes. Modifiers outside the item are none.
    bool Load(Player* player, const TrackedPointDefinitionRecord* record, const CameraDataSpan& span);
    // The blend ends on the loaded definition; with `setValue` the smoothed
    // point jumps onto it too.
    void Snap(Player* player, bool setValue);
    // One frame: the definitions' blend, the reframe, the follow step (when
    // `settled`) or a plain follow. `focus` (with focusCount above 0) joins
    // group framing.
    void Update(Player* player, float dt, const qel::Vector4& focus, int32_t focusCount, bool settled);
    // A camera command's offset; a change under 1 (squared) does nothing.
    void SetOffset(const qel::Vector4& offset);
    // A new blend time; a running blend keeps its share done.
    void SetBlendTime(float t);
    // The smoothed point moves onto the raw point within `t` seconds.
    void StartReframe(float t);
    // The world moved by `delta` (a unit relocation).
    void Shift(const qel::Vector4& delta);
    // The smoothed and the raw point, each with the working definition's
    // command offset turned into the target segment's heading.
    qel::Vector4 Output() const;
    qel::Vector4 RawOutput() const;

    // The raw point of a definition (zero without a target or its segment).
    qel::Vector4 PointOf(Player* player, const TrackedPointDefinition& d, const qel::Vector4& focus,
                         int32_t focusCount);
    // The group framing centre (mean of the history), computed once per update.
    qel::Vector4 GroupPoint(Player* player, const qel::Vector4& v, const qel::Vector4& focus, int32_t focusCount);

    qel::Vector4 value;        // the smoothed point
    qel::Vector4 lastPoint;    // the raw point of the last update
    qel::Vector4 offset;       // set by camera commands
    Instance* target = nullptr;
    TrackedPointDefinition from, to, working;
    float blendElapsed = 0.0f;
    float reframeElapsed = 0.0f;
    float reframeTime = 0.0f;
    float reframeStart = 0.0f;
    float blendTime = kCameraBlendTime;
    uint8_t loaded = 0;
    uint8_t reframing = 0;
    uint8_t groupPointValid = 0;
    qel::BasicVectorHistory<kTrackedPointGroupSamples> groupHistory;

private:
    qel::Vector4 RotatedOffset() const;
    qel::Vector4 m_groupPoint;   // this update's group point
};
