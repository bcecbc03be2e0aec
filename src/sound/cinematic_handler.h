// The cinematic handler's side that poses the actors of a playing stream from
// its decoded float channels. Least form of the handler: it holds the
// channels, the interpolation state and the actor table that the stream
// decoder fills; the bone-matrix rebuild asks it to pose each instance.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/quat.h"

struct Instance;

namespace qel {

// A channel's value at the current stream frame (a) and at the next (b).
struct CinematicChannel {
    float a = 0.0f;
    float b = 0.0f;
};

struct CinematicActorRecord {
    int32_t introCheck = -1;          // -1: no bone-count check
    int32_t drivenBoneCount = 0;      // bones 0 .. count-1 are driven
    int32_t channelBase = 0;
    std::vector<Matrix4> boneOffsets; // one per driven bone, on the left of its world matrix
    int32_t eventCount = 0;
    int32_t eventChannelBase = 0;
    Instance* instance = nullptr;
    int32_t resetFrame = -1;          // secondary motion reset at this frame; -1 once done
    uint8_t mismatchReported = 0;
};

// Per driven bone, from the actor's channel base c: a block of 14 channels at
// c + 3 + 14 i (scale, Euler angles, translation, flags, render vector).
inline constexpr int32_t kCinematicBoneBlock = 14;
inline constexpr uint32_t kCinematicBoneScaleParent = 0x1;   // compensate the parent's scale
inline constexpr uint32_t kCinematicBoneParentIsRoot = 0x2;  // the parent is bone 0

// Called for each event channel of each posed actor, when installed.
using CinematicEventCallback = void (*)(Instance* instance, int32_t frame, int32_t event, float current,
                                        float interpolated);
void CINE_SetEventCallback(CinematicEventCallback callback);

class CinematicHandlerImpl {
public:
    // True when the instance was posed from the stream: the rebuild then
    // skips every other pose source.
    static bool PoseActorInstance(CinematicHandlerImpl* handler, Instance* instance);
    static CinematicActorRecord* FindActor(CinematicHandlerImpl* handler, const Instance* instance);
    // a without interpolation, else (1 - t) a + t b; 0 (with a line) for an
    // index past the channels.
    static float GetChannelValue(const CinematicHandlerImpl* handler, int32_t index);
    // The local matrix of the nine channels at index: scale, Euler rotation,
    // translation; blended between the two frames unless interpolation is off.
    static void GetChannelMatrix(const CinematicHandlerImpl* handler, Matrix4& out, int32_t index);
    static void GetChannelMatrixBlended(const CinematicHandlerImpl* handler, Matrix4& out, int32_t index);
    // The rotation of the three angles at index in the current (next = false)
    // or next frame, with w kept non-negative.
    static Quat GetChannelRotation(const CinematicHandlerImpl* handler, int32_t index, bool next);
    // Whether the channels [index, index + count) are all there.
    bool HasChannels(int32_t index, int32_t count) const;

    uint8_t paused = 0;
    uint8_t playing = 0;
    uint8_t noInterpolation = 0;
    float t = 0.0f;                      // interpolation fraction, 0..1
    int32_t frameNumber = 0;
    Matrix4 rootMatrix;
    std::vector<CinematicChannel> channels;
    std::vector<CinematicActorRecord> actors;
};

}  // namespace qel
