// How object families drive an instance's animation: the component, the
// model binding and its rest-pose bone matrices, the plays on a processor
// section (by animation-list index or animation-table row), play modes, frame
// ranges, the section's event callback, and the per-frame advance. Section i
// of a processor is AnimProcessor::GetSection(i); its event callback is the
// callback of the processor's track i. Times are in track units: hundredths
// of a 1/30 s frame. Main thread only.
#pragma once
#include <cstdint>

#include "anim/anim_track.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"

struct AnimComponent;
struct InstancePlayObjectAnimData;
struct AnimSection;
struct Instance;

inline constexpr int32_t kObjectAnimNone = 255;          // "play nothing"
inline constexpr float kObjectAnimTimeScale = 100.0f;    // frame units to track time
inline constexpr int32_t kObjectAnimGraphSubSteps = 9;
inline constexpr uint32_t kObjectAnimScratchBytes = 12000;
// Play modes of a section.
inline constexpr int32_t kAnimPlayModeHold = 0;
inline constexpr int32_t kAnimPlayModeRun = 1;
inline constexpr int32_t kAnimPlayModeRestart = 2;

// 0 (and nothing allocated) for an instance without bone matrices; else a
// component with one processor bound to model animSetIndex, the instance's
// callback on every track, and the rest matrices built.
AnimComponent* INSTANCE_CreateAnimComponent(Instance* instance, int32_t animSetIndex);
// The first processor gets at least n tracks (at most its track count), each
// with the instance's callback.
void INSTANCE_InitAnimTracks(Instance* instance, int32_t n);
// Selects the object's model modelIndex; an index past the object's models
// changes nothing. The same model twice reallocates nothing.
void INSTANCE_SetModel(Instance* instance, int32_t modelIndex);
void INSTANCE_BuildRestMatrices(Instance* instance);
// One frame of animation: the graph in at most nine event sub-steps, else
// every processor's weight and unheld sections.
void INSTANCE_UpdateAnimation(Instance* instance);
// The graph's sub-steps of a frame step: each asks the time to the next event
// t; a step not above t ends the frame, else t is taken and the rest goes on,
// at most nine times. Returns the sub-steps taken.
int32_t OBJANIM_StepGraph(float step, float (*timeToNext)(void*), void (*advance)(void*, float), void* graph);
// Nothing for an instance without object or whose object does not animate.
void INSTANCE_UpdateAnimationIfAnimated(Instance* instance);
// Index 255 only marks the animation ended; else plays it on section 0 (run).
void INSTANCE_PlayObjectAnim(Instance* instance, int32_t index);
// Index 255 changes nothing and returns 0; else plays it once (restart), 1.
int32_t INSTANCE_PlayObjectAnimOnce(Instance* instance, int32_t index);
// Row `row` of the object's animation table on section 0 from startFrame,
// then play mode playMode.
void INSTANCE_PlayObjectAnimRow(Instance* instance, int32_t row, float timeOffset, float startFrame, int32_t playMode);
// Message 11's record: entry `entry` of the source's object animation list on
// the instance (start, blend, play mode), then section 0's playback rate.
void INSTANCE_PlayAnimRequest(const InstancePlayObjectAnimData* request);
// Mode 0 holds, 1 runs, 2 restarts from 0 to the animation's end. Returns the
// section (null without one).
AnimSection* INSTANCE_SetAnimPlayMode(Instance* instance, int32_t section, int32_t mode);
// Object play types: 1 and 3 run, 2 holds, others restart (section 0).
void INSTANCE_ApplyAnimPlayType(Instance* instance, int32_t playType);
void INSTANCE_SetAnimTrackFrameRange(Instance* instance, int32_t section, int32_t first, int32_t last);
AnimSection* INSTANCE_SetAnimTrackCallback(Instance* instance, int32_t section, AnimTrackCallback callback,
                                           uintptr_t data);
// The section's animation index (low half; 0xFFFF: none) and the section
// number (high half).
uint32_t INSTANCE_GetCurrentAnim(Instance* instance, int32_t section);
// The frame count of what the section plays; 0 when it is not loaded.
int32_t INSTANCE_GetAnimFrameCount(Instance* instance, int32_t section);
// The section's current frame, -1 without one.
int32_t INSTANCE_GetAnimFrame(Instance* instance, int32_t section);
// The event callback families install on section 0: ends mark the object's
// animation ended, opcode-103 events re-attach it, the rest go on to the
// instance's own callback.
void PHYSOBJ_AnimEndCallback(AnimProcessor* processor, int32_t section, const void* pointer, int32_t word,
                             int32_t kind, intptr_t code, intptr_t payload, uintptr_t data);
inline constexpr uint16_t kObjectEventReattach = 103;

// Section 0 of the instance's first animation processor; null without one.
AnimSection* OBJANIM_FirstSection(Instance* instance);

// Matrix helpers of the segment rest poses (rows scaled: qel::Matrix4ScaleRows).
// out = (1 - t) a + t b over rows 0-3 (columns 0-2), then the fourth column
// set to (0, 0, 0, 1). out may alias a or b.
void Matrix4Lerp(const qel::Matrix4& a, const qel::Matrix4& b, qel::Matrix4& out, float t);
// Adds w (v.x row0 + v.y row1 + v.z row2 of m) to out's translation.
void Matrix4AddWeightedOffset(qel::Matrix4& out, const qel::Matrix4& m, const qel::Vector3& v, float w);

// Hands `value` to parameter `slot` of the render instance of the instance's
// current model; false when the instance has none.
bool INSTANCE_SetModelParam(Instance* instance, int32_t slot, const qel::Vector4& value);
