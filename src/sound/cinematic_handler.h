// The cinematic handler: it decodes the cinematic part of a multiplexed
// stream (sound/cinematic_data.h) frame by frame in step with the stream's
// clock, keeps the previous and current value of every channel, shows the
// frames' subtitles, fires the cinematic events, births and places the
// actors at the start and puts them down at the end, and poses each actor's
// bones from its channels while the bone-matrix rebuild asks. Bone blocks are
// read as scale, Euler angles and translation (the animation layer's
// reading); an origin's nine channels as position, angles and three further
// values (the camera's). Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "sound/cinematic_camera_controller.h"
#include "sound/cinematic_data.h"
#include "sound/media_stream.h"

struct Instance;
struct Model;

namespace qel {

class ILightResource;
class ISceneLight;
class IRingBuffer;
class MultiplexStreamImpl;

class CinematicHandler : public MediaStreamHandler {
public:
    // What the stream hands the handler at its start: byte 0, the cinematic
    // may take the camera; byte 1, actors go back to where they were at its
    // end; and a word kept with them.
    struct Config {
        uint8_t takeCamera = 1;
        uint8_t returnActors = 1;
        int32_t value = 0;
    };
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsReady() const = 0;
    virtual bool IsFinished() const = 0;
    virtual void Init(MultiplexStreamImpl* stream, const Config& config, int32_t sampleRate) = 0;
    virtual void SetMemoryData(const void* data, uint32_t size) = 0;
};

// A channel's previous (a) and current (b) decoded value; the readers blend
// them at the handler's fraction.
struct CinematicChannel {
    float a = 0.0f;
    float b = 0.0f;
};

// A light the actor carries. Its scene light and render light resource exist
// while the stream has it on.
struct CinematicLightRecord {
    int32_t bone = 0;
    int32_t kind = 0;             // 0, 1 or 2
    int32_t definitionSlot = -1;  // into the handler's light definitions; -1 none
    ISceneLight* sceneLight = nullptr;
    ILightResource* resource = nullptr;
};

struct CinematicActorRecord {
    int32_t introCheck = -1;          // -1: no bone-count check
    int32_t drivenBoneCount = 0;      // bones 0 .. count-1 are driven
    int32_t channelBase = 0;
    std::vector<Matrix4> boneOffsets; // one per driven bone, on the left of its world matrix
    int32_t lightChannelBase = 0;     // ten channels a light from here
    std::vector<CinematicLightRecord> lights;
    int32_t eventCount = 0;
    int32_t eventChannelBase = 0;
    Instance* instance = nullptr;
    int32_t resetFrame = -1;          // secondary motion reset at this frame; -1 once done
    uint8_t mismatchReported = 0;
    // The births' side: the header's object id (kCinematicPlayer0/1 for the
    // players) and intro id; the two state values kept for the end: the
    // instance's intro unique id (to find it again) and its stream unit (the
    // pose may move it into the cinematic's; an actor sent back to where it
    // was goes back to its unit too); its control bit and place from before.
    int32_t objectId = 0;
    int32_t introId = -1;
    uint32_t uniqueId = 0;
    int32_t savedUnitId = -1;
    // The instance born for the cinematic (the whole object when the actor
    // is one of its parts), removed at the end unless its object's flags keep
    // it (kObjectFlagCinematicKept); `born` is set only when it goes.
    uint32_t bornUniqueId = 0;
    uint8_t born = 0;
    uint8_t wasDriven = 0;
    Vector3 savedPosition;
    Vector3 savedRotation;
    int32_t frameStamp = 0;           // the freeze channel holds it at the current frame + 1
};

// What the handler needs of the players and the camera, installed by those
// who own them; every hook may be null (no player, no camera switch).
struct CinematicHooks {
    // The instance of player 0 or 1, null when there is none.
    Instance* (*playerInstance)(int32_t player) = nullptr;
    // Camera request 11 (the cinematic stream mode) and its end.
    void (*requestCameraStream)() = nullptr;
    void (*endCameraStream)() = nullptr;
    // Every effect of the cinematic effect group ends.
    void (*endCinematicEffects)() = nullptr;
    // In single play, the object id of a player's character (the actor of a
    // player who does not play is born from it); 0 when play is not single
    // or the player has no character.
    int32_t (*singlePlayCharacter)(int32_t player) = nullptr;
    // The part `part` of a multi-part instance; null when it has none.
    Instance* (*selectPart)(Instance* whole, int32_t part) = nullptr;
};
void CINE_SetHooks(const CinematicHooks& hooks);
const CinematicHooks& CINE_GetHooks();

// The cinematic event table: 32 receivers, each under its key; a frame's
// rising event channel calls the receiver of the header's key with the
// event id.
using CinematicEventReceiver = void (*)(int32_t eventId, void* context);
inline constexpr int32_t kCinematicEventReceivers = 32;
// False when the table is full; a key registered again takes the new receiver.
bool CINE_RegisterEventReceiver(int32_t key, CinematicEventReceiver receiver, void* context);
void CINE_UnregisterEventReceiver(int32_t key);
// Registers the receiver under the key only when no receiver has it yet.
void CINE_EnsureEventReceiver(int32_t key, CinematicEventReceiver receiver, void* context);
// Scripts hear a cinematic's events through the game-globals object: its
// event 1, with a cinematic event value holding the id.
void CINE_RaiseScriptEvent(int32_t eventId, void* context);

// Per driven bone, from the actor's channel base c: a block of 14 channels at
// c + 3 + 14 i (scale, Euler angles, translation, flags, render vector).
inline constexpr int32_t kCinematicBoneBlock = 14;
inline constexpr uint32_t kCinematicBoneScaleParent = 0x1;   // compensate the parent's scale
inline constexpr uint32_t kCinematicBoneParentIsRoot = 0x2;  // the parent is bone 0
inline constexpr uint32_t kCinematicBoneToStreamUnit = 0x4;  // bone 0: the instance joins the stream's unit
// Per-bone render vectors handed to the model set: at most this many bones.
inline constexpr int32_t kCinematicBoneVectors = 250;
// Per carried light, from L = light channel base + 10 n: colour (L+0..2),
// range start (L+3), flags (L+5: bit 0 on, bits 2 up the mode word), two
// integer parameters (L+6, L+7), intensity (L+8), range length (L+9).
inline constexpr int32_t kCinematicLightBlock = 10;
inline constexpr int32_t kCinematicLightDefinitions = 20;
// Or'ed into both of a carried light's integer parameters.
inline constexpr uint32_t kCinematicLightParameterBits = 0x83000000u;

// The model an instance is animated with: its graph player's when it has one,
// else the one its animation component builds (the instance's current model).
struct ActorPoseSource {
    static const Model* GetModel(const Instance* instance);
};

// Called for each event channel of each posed actor, when installed.
using CinematicEventCallback = void (*)(Instance* instance, int32_t frame, int32_t event, float current,
                                        float interpolated);
void CINE_SetEventCallback(CinematicEventCallback callback);

class CinematicHandlerImpl : public CinematicHandler {
public:
    // The data ring of a stream with a full cinematic, and of one with data
    // for the small buffer only.
    static constexpr uint32_t kFullRingBytes = 1048576;
    static constexpr uint32_t kSmallRingBytes = 32768;

    void Start() override;
    void Stop() override;
    bool IsReady() const override;
    bool IsFinished() const override { return frameNumber == kCinematicEndMarker; }
    void Init(MultiplexStreamImpl* stream, const Config& config, int32_t sampleRate) override;
    void SetMemoryData(const void* data, uint32_t size) override;
    ~CinematicHandlerImpl() override;
    // The stream's side: the free room of the data ring; `count` bytes of
    // the stream's chain taken into it (no more than the room).
    uint32_t RoomForData() const;
    // The most the ring holds at once.
    uint32_t RingCapacity() const { return ringMask; }
    void TakeData(IRingBuffer& chain, uint32_t count);
    // The per-frame step the stream runs: the header, then the frames up to
    // the stream's time, births, events, the freeze flag and the camera
    // transform.
    void Update();
    // The time to decode to when there is no stream (tests and in-memory data).
    float clockTime = 0.0f;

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
    // Takes a carried light out of the scene and releases its resource.
    static void RemoveLight(CinematicLightRecord& light);

    uint8_t paused = 0;
    uint8_t playing = 0;
    uint8_t noInterpolation = 0;
    float t = 0.0f;                      // interpolation fraction, 0..1
    int32_t frameNumber = 0;
    Matrix4 rootMatrix;
    std::vector<CinematicChannel> channels;
    std::vector<CinematicActorRecord> actors;
    // Data-table ids of the light definitions carried lights name; -1 none.
    int32_t lightDefinitions[kCinematicLightDefinitions] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t streamUnitID = -1;           // the cinematic's stream unit; -1 none

    MultiplexStreamImpl* stream = nullptr;
    Config config;
    int32_t sampleRate = 0;
    uint8_t initialised = 0;
    uint8_t headerRead = 0;
    uint8_t birthsPending = 1;
    uint8_t noRotation = 0;
    int32_t decodedFrames = 0;           // frames the last update decoded
    int32_t totalDecoded = 0;            // every frame decoded
    float targetTime = 0.0f;
    float smoothedTime = 0.0f;
    int32_t lastTarget = 0;
    CinematicHeader header;
    CinematicFrameDecoder decoder;
    CinematicTimeSmoother smoother;
    Matrix4 cameraTransform;             // from the origin of the stream's unit; identity when none
    // The camera tracks of this frame and the next as the cinematic camera
    // reads them; installed (CINEMATIC_SetCameraController) from the first
    // decoded frame of a full cinematic with camera tracks to its end.
    CinematicCameraController cameraController;
    // "globalaniminfo" as it stood at Init: its loaded data, null when the
    // game holds none.
    const void* animInfo = nullptr;

    // The data: a ring (the shared full-cinematic one, or its own) or a
    // whole cinematic in memory.
    uint8_t* ring = nullptr;
    uint32_t ringMask = 0;               // size - 1; 0 for in-memory data
    uint32_t readPosition = 0;
    uint32_t writePosition = 0;
    uint64_t dataOffset = 0;             // bytes consumed from the data's start
    const uint8_t* memory = nullptr;
    uint32_t memorySize = 0;
    bool ownRing = false;
    uint64_t bytesTaken = 0;             // every byte the stream gave it

private:
    uint32_t Available() const;
    // Marks the cinematic finished, with a line naming its stream.
    void Fail(const char* why);
    bool ParseHeader();
    void DecodeFrames();
    void Births();
    void PutActorsDown();
    void UpdateCameraTransform();
    void UpdateCameraController();
    void RemoveCameraController();
};

// The cinematic frames every handler decoded since start (the exit line's).
int32_t CINE_DecodedFrameTotal();

// The handler of the cinematic that is playing, or null.
void CINE_SetCurrentHandler(CinematicHandlerImpl* handler);
CinematicHandlerImpl* CINE_GetCurrentHandler();
// Makes the current handler the rebuild's cinematic pose source (other pose
// hooks kept).
void CINE_InstallPoseHook();

}  // namespace qel
