// Family 33, the water volume: a box-shaped trigger geometry in the physics
// world and a horizontal surface inside it that moves toward a target height.
// Every frame it keeps its surface moving, feeds the surface shader with flow
// and splash disturbances and waves, and acts on the physics geometries inside
// its box (buoyancy and drag or a push, the current, splash contacts, in-water
// messages, damage). Swimming, cameras, effects and vehicles ask it for its
// surface, its current and its wave height at a point. The intro's water
// record fills the configuration after birth (game/markup/
// water_volume_override.h). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/util/routines.h"
#include "instance/record/family_data.h"

class Geometry;
struct GameTracker;
struct Instance;
struct MarkupItem;
namespace qel {
class IRippleMap;
class IRenderTarget;
struct RenderCallbackRecord;
struct RenderObject;
}

inline constexpr int16_t kFamilyWaterVolume = 33;

// Queries and messages the family answers.
constexpr int32_t kWaterQuerySurfaceHeight = 236;
constexpr int32_t kWaterQueryLevel = 237;
constexpr int32_t kWaterQueryLevelRate = 238;
constexpr int32_t kWaterQueryDamage = 239;
constexpr int32_t kWaterMessageTranslate = 33;
constexpr int32_t kWaterMessageRestore = 35;
constexpr int32_t kWaterMessageDamage = 48;
constexpr int32_t kWaterMessageSetCurrent = 436;
constexpr int32_t kWaterMessageSetLevel = 437;

constexpr int32_t kMaxWaterDisturbances = 128;
constexpr int32_t kWaterClaimedGeometries = 256;
constexpr int32_t kWaterQueryGeometries = 512;
constexpr int16_t kWaterFramesSinceChangeMax = 30000;
// Markup kind of water volumes.
constexpr uint32_t kMarkupKindWaterVolume = 0x100000;

// Bits of WaterVolumeData::flags (the intro's water record).
constexpr uint32_t kWaterFlagHorizontalCurrent = 0x1;
constexpr uint32_t kWaterFlagWaves = 0x2;
constexpr uint32_t kWaterFlagFlowMap = 0x4;
constexpr uint32_t kWaterFlagReflection = 0x8;
// A player in the volume moves slowly (the slow-move check).
constexpr uint32_t kWaterFlagSlowMove = 0x10;

// The volume's user data, its ObjState first. Heights are world z; the
// configuration step fills what the intro's water record gives.
struct WaterVolumeData : ObjState {
    float baseZ = 0.0f;                  // bottom of the volume
    float topZ = 0.0f;                   // highest level scripts may give
    float surfaceZ = 0.0f;
    float targetZ = 0.0f;
    // Where volumes overlap a player stands in the one of the highest
    // priority, then the higher surface, then the larger tie-break.
    int16_t priority = 0;
    float tieBreak = 0.0f;
    float levelRate = 0.0f;              // signed, per second; 0 while it rests
    int16_t markerA = 0;                 // current markers of the unit; <= 0 none
    int16_t markerB = 0;
    float currentStrength = 0.0f;        // 0: no current
    float currentRadius = 0.0f;          // the stream's radius; <= 0 unlimited
    // The record's three wave settings (height, rate in radians per second,
    // length) and a configuration word; no code of the family reads them.
    float waveHeight = 0.0f;
    float waveRate = 0.0f;
    float waveLength = 0.0f;
    uint16_t setting14 = 0;
    uint32_t flags = 0;                  // kWaterFlag...
    float density = 0.0f;                // handed to Geometry::ApplyBuoyancy
    float linearDrag = 0.0f;
    float angularDrag = 0.0f;
    qel::Vector4 markerAPos;
    qel::Vector4 markerBPos;
    Geometry* trigger = nullptr;         // null: dormant
    Instance* linkedSurface = nullptr;   // the instance showing the surface
    int16_t linkedSurfaceIntroId = 0;
    int16_t damagePerFrame = 0;
    float damageTimer = 0.0f;            // seconds; 0 no timeout
    int16_t configId = -1;
    int16_t framesSinceChange = -1;
    uint8_t pushMode = 0;                // the configured level was negative
    uint8_t reflectionUser = 0;
    float waveAmplitude = 0.0f;
    qel::Vector4 waveNumberX;
    qel::Vector4 waveNumberY;
    qel::Vector4 waveWeights;
    qel::Vector4 waveSpeeds;
    qel::Vector4 waveAmplitudes;         // waveAmplitude x weights
    qel::Vector4 wavePhases;             // time x speeds
    qel::IRippleMap* surfaceResource = nullptr;
    struct WaterVolumeListEntry* listEntry = nullptr;
    MarkupItem* region = nullptr;        // the instance's water box (flow map)
    // What the configuration step keeps besides: its payload, three more
    // floats and a word it clears, the word it clears every time, and the
    // render callback it appended.
    const uint8_t* settings = nullptr;
    float flow[3] = {};
    uint32_t flowFlags = 0;
    uint32_t clearedWord = 0;
    qel::RenderCallbackRecord* renderCallback = nullptr;
};

// Node of the global list of configured volumes.
struct WaterVolumeListEntry {
    Instance* volume = nullptr;
    WaterVolumeListEntry* next = nullptr;
};

// The instance's water-volume data, or null; null data detaches it. Birth
// attaches the family's record; tests may attach one of their own.
void WATER_SetVolumeData(const Instance* instance, WaterVolumeData* data);
WaterVolumeData* WATER_GetVolumeData(const Instance* instance);
// Joins the volume to the global list (its data's listEntry); once only.
void WATER_RegisterVolume(Instance* volume);
// Unlinks and frees the volume's list entry, if any.
void WATER_UnregisterVolume(Instance* volume);
// The markup manager's answer for kind kMarkupKindWaterVolume: the first
// listed volume whose trigger box holds the point horizontally, or null.
Instance* MARKUP_FindWaterVolume(const qel::Vector3& point);
// The first listed volume whose trigger box holds the point horizontally and
// reaches within `reach` of its height, above or below; null when none does.
// The emitters' search for the water their particles float on.
Instance* MARKUP_FindWaterVolumeNear(const qel::Vector3& point, float reach);

// Destroys the trigger geometry and releases the surface resource and the
// render callback (the tear-down's part of them).
void WATER_ReleaseVolumeResources(WaterVolumeData* data);
// Where a region's record is placed: its owner's position for an item the
// instance owns (its record is in the owner's frame), else the origin.
qel::Vector3 WATER_RegionOrigin(const MarkupItem* region);
// The position of the unit marker of this number in the instance's unit;
// false, `out` untouched, when there is none.
bool WATER_FindUnitMarker(const Instance* instance, int32_t number, qel::Vector4& out);

// The family's handlers.
void WaterVolumeInit(Instance* instance, GameTracker* gameTracker);
void WaterVolumeProcess(Instance* instance);
uintptr_t WaterVolumeQuery(Instance* instance, int32_t query);
uintptr_t WaterVolumeState(Instance* instance, ObjStateMessage* message);
// The surface height the way query 236 gives it (truncated toward zero); 0
// without a volume.
float WATER_QuerySurfaceHeight(Instance* volume);

// The current's velocity at a point; zero without a volume.
qel::Vector3& WaterVolumeGetCurrent(qel::Vector3& out, const Instance* instance, const qel::Vector3& point);
qel::Vector3 WaterVolumeGetCurrent(const Instance* instance, const qel::Vector3& point);
// The waves' offset of the surface at (x, y): 0 when waves are off (or no
// volume), else at most 0.
float WaterVolumeGetWaveHeight(const Instance* instance, const qel::Vector3& point);
// Sets the target and rate of message 437: kind 1 absolute, 2 above baseZ, 3
// a unit marker's z, 4 relative to the target; speed 0 arrives next frame.
void WATER_SetLevel(Instance* instance, WaterVolumeData* data, int32_t kind, int32_t value, int32_t speed);
// Acts on the geometries inside the box: buoyancy, push, splashes, messages,
// damage (part of WaterVolumeProcess).
void WaterVolumeInteract(Instance* instance);
// Sets the surface instance's shader parameters from the volume.
void WaterVolumeUpdateSurfaceParams(Instance* surface, WaterVolumeData* data);
// Refits the render's surface entry of the volume to the current height.
void WaterVolumeUpdateRenderSurface(Instance* instance, WaterVolumeData* data);
// The registry key of a volume's surface: unit id x 16 + 2, 0x80000002 for unit 0.
uint32_t WATER_SurfaceKey(int32_t unitId);

// The script event fired when the surface arrives at its target; installed by
// the volume's script type.
using WaterLevelReachedHook = void (*)(Instance* volume);
void WATER_SetLevelReachedHook(WaterLevelReachedHook hook);
// The family's part of its trace line: " surface S target T rate R frames F".
void WATER_TraceText(const Instance* instance, char* out, size_t size);

// The family's random numbers: seed = seed x 1103515245 + 12345, value bits
// 16..30 of the new seed (0..32767).
uint32_t& WATER_RandomSeed();
int32_t LcgRandomRange();

// Reflection users: volumes counted once each; the shared target goes with the
// last one.
int32_t WaterReflection_UserCount();
void WaterReflection_AddUser(WaterVolumeData* data);
void WaterReflection_RemoveUser(WaterVolumeData* data);
void WaterReflection_ResetUsers();
qel::IRenderTarget* WaterReflection_Target();
// The frame's highest surface and lowest trough; Begin resets them once per
// rendered frame (the render's end of frame clears the flag).
struct WaterReflectionFrame {
    float highestSurface = -65536.0f;
    float lowestTrough = 65536.0f;
    bool reset = false;
};
WaterReflectionFrame& WaterReflection_Frame();
void WaterReflection_EndFrame();
// The reflection pass, at most once per rendered frame: makes the shared
// target (50, 50, flags 91) on first use; false when skipped.
bool WaterReflection_Render(bool underWater);
int32_t WaterReflection_Passes();

struct WaterDisturbance {
    qel::Vector3 position;
    float radius;
};
// Adds a sphere to this frame's list (ignored when full).
void WaterDisturbanceList_Add(const qel::Vector3& position, float radius);
int32_t WaterDisturbanceList_Count();
const WaterDisturbance* WaterDisturbanceList_Get();
// The count, with the entries' address in `out` (for the surface shader).
int32_t WaterDisturbanceList_Get(const WaterDisturbance** out);
void WaterDisturbanceList_Clear();

// The current-volume slot (the first volume processed this frame) and its
// claimed-geometry set.
Instance* WATER_CurrentVolume();
void WATER_ClearCurrentVolume();
// True when the geometry was claimed before this frame; otherwise it is
// claimed (unrecorded when the set is full) and false.
bool WaterVolumeClaimGeometry(const Geometry* geometry);
