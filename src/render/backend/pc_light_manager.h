// The render device's light manager: the lights that affect the drawables
// being submitted, interned light sets of at most seven lights, the loading
// of a set into shader constants and the falloff texture with one row per
// light resource and per scene.
//
// Threads: lights, records and sets are built on the game thread into the
// frame table of the frame being built; the submission job reads only the
// other table (the one EndFrame handed over).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/dyn_array.h"
#include "render/backend/pc_light.h"
#include "render/backend/shadow_atlas.h"

namespace qel {

class PCColorSurface;
class PCDepthSurface;
class PCInternalResource;
class PCScene;
class PCShadowMap;
class PCStateManager;
class PCTexture;

// An interned set of lights (frame memory).
struct LightSet {
    static constexpr int32_t kMaxLights = 7;
    // Category bits: 0-1 special count, 2-3 plain count, 4-5 projected count,
    // 6 directional present, 7 built with shadows off and a fallback light.
    uint16_t generation;
    uint8_t count;
    uint8_t flags;
    LightRecord* records[kMaxLights];
    LightSet* next;

    int32_t SpecialCount() const { return flags & 3; }
    int32_t PlainCount() const { return (flags >> 2) & 3; }
    int32_t ProjectedCount() const { return (flags >> 4) & 3; }
    bool HasDirectional() const { return (flags & 0x40) != 0; }
    bool ShadowFallback() const { return (flags & 0x80) != 0; }
};

// The hash light sets are interned by: lookup2 over `length` bytes with an initial value.
uint32_t Lookup2Hash(const uint8_t* bytes, uint32_t length, uint32_t initial);
// The same hash over `count` words taken as their little-endian bytes.
uint32_t Lookup2HashWords(const uint32_t* words, uint32_t count, uint32_t initial);

class PCLightManager {
public:
    static constexpr int32_t kMaxRecords = 1024;
    static constexpr int32_t kMaxResources = 96;
    static constexpr int32_t kMaxScenes = 32;
    static constexpr int32_t kChains = 256;
    static constexpr int32_t kMaxSetsPerFrame = 256;
    static constexpr uint32_t kFalloffWidth = 256;
    static constexpr uint32_t kFalloffHeight = 128;
    // The row every scene past the table's room shares.
    static constexpr int32_t kSharedSceneRow = 127;

    // One frame's registrations.
    struct FrameTable {
        LightRecord* records[kMaxRecords];
        int32_t recordCount;
        PCLightResource* resources[kMaxResources];
        int32_t resourceCount;
        PCScene* scenes[kMaxScenes];
        int32_t sceneCount;
        bool reported;  // one "Render" message a frame when a table is full
        bool shadowsOff;  // the device setting when the frame began
    };

    explicit PCLightManager(PCRenderDevice* device);
    ~PCLightManager();

    // Replaces the lights for the drawables that follow; the cached set is
    // dropped when lights were given.
    void SetActiveLights(PCRenderLight* const* lights, int32_t count, PCRenderLight* const* shadowLights,
                         int32_t shadowCount, uint32_t shadowViewMask);
    // The interned set for the current lights (cached until they change).
    LightSet* GetLightSet();
    // Loads a set into the pixel constants, projected textures and the
    // Boolean mask (submission job).
    void SelectLightSet(const LightSet* set);
    // A drawable that casts a shadow this frame; `blended` when its material blends.
    void AddShadowCaster(RenderDrawable* drawable, bool blended);
    // Gives the resource a falloff row in this frame's table once per frame;
    // false when the table is full.
    bool RegisterLightResource(PCLightResource* resource);
    // Enters a record into this frame's table; its 1-based index, 0 when the
    // record or its resource finds no room.
    int32_t RegisterRecord(LightRecord* record);

    // A resource going away leaves both frame tables.
    void ForgetResource(PCLightResource* resource);
    void AddLight(PCRenderLight* light) { m_lights.push_back(light); }
    void RemoveLight(PCRenderLight* light);

    // Frame boundaries: BeginFrame starts the table of the new frame (on the
    // game thread, after the job of two frames ago); EndFrame hands the table
    // to the job.
    void BeginFrame();
    void EndFrame();
    // On the submission job, before the scenes draw: the falloff rows, the
    // neutral light constants, the frame's shadow requests, the atlas drawn
    // and bound on sampler 14, the depth biases reset.
    void PrepareFrameLights(bool warmUpRuns);
    // Every scene gets a falloff row (96 + its index, shared row 127 past 32).
    void BeginScene(PCScene* scene);
    void EndScene(PCScene* scene) { (void)scene; }

    // The falloff row of a scene (written into the scene at BeginScene).
    static void WriteSceneRow(PCScene* scene, uint32_t* row);

    // The render device starts and stops the manager's device objects: the
    // falloff texture, and the shadow objects made again at every device
    // creation and reset.
    void StartDeviceObjects();
    void StopDeviceObjects();
    // Chooses the shadow formats and makes the shadow map; false (nothing
    // made, shadows not drawn) without usable formats or device.
    bool CreateDeviceObjects();
    // Clears the choices, deletes the shadow map and the shared surfaces.
    void ReleaseDeviceObjects();
    // The shared surface of a size, made on first request.
    PCColorSurface* GetShadowColorSurface(uint32_t width, uint32_t height);
    PCDepthSurface* GetShadowDepthSurface(uint32_t width, uint32_t height);

    // Shadow filter modes (the pixel shaders' shadow variant).
    static constexpr uint32_t kFilterHardware = 6, kFilterFourCC = 2, kFilterColor = 4;
    PCShadowMap* ShadowMap() const { return m_shadowMap; }
    bool DepthTextureMode() const { return m_depthTextureMode; }
    bool FourCCDepthMode() const { return m_fourCCDepth; }
    bool NullColorTargets() const { return m_nullColorTargets; }
    uint32_t ShadowColorFormat() const { return m_colorFormat; }
    uint32_t ShadowDepthFormat() const { return m_depthFormat; }
    uint32_t ShadowFilterMode() const { return m_filterMode; }
    size_t SharedColorSurfaceCount() const { return m_sharedColor.size(); }
    size_t SharedDepthSurfaceCount() const { return m_sharedDepth.size(); }

    // The size a record's light asks for this frame: its data's size (a power
    // of two at most, 0 for none), shrunk with the camera's distance from the
    // light's volume when its secondary flag is set.
    static uint32_t ShadowMapSize(const LightRecord& record);
    // Accepts the record's maps into this frame's atlas.
    bool RequestShadowMaps(LightRecord* record);
    // Places the accepted maps; the atlas's width and height.
    void PackShadowAtlas(uint32_t* width, uint32_t* height);
    const ShadowAtlas& Atlas() const { return m_atlas; }
    // Draws one light's shadow view(s) into its tiles (submission job).
    void SetupShadowView(LightRecord* record, const ShadowAtlas::Tile* tiles, uint32_t size, bool warmUpRuns);

    // Read by the drawing of shadow casters while a shadow view draws:
    // 16 for spot lights and 24 for directional ones, a word of -1, and
    // whether the casters draw for real (no shader warm-up this frame).
    struct ShadowPassValues {
        int32_t count = 0;
        int32_t word = 0;
        bool drawing = false;
    };
    const ShadowPassValues& ShadowPass() const { return m_shadowPass; }

    int32_t ActiveCount() const { return m_current.Count(); }
    int32_t ShadowCount() const { return m_shadowLights.Count(); }
    uint32_t ShadowViewMask() const { return m_shadowViewMask; }
    int32_t CasterCount() const { return m_casters; }
    int32_t BlendedCasterCount() const { return m_blendedCasters; }
    uint32_t FramesEnded() const { return m_framesEnded; }
    const FrameTable& BuildTable() const { return *m_tables[m_buildIndex]; }
    const FrameTable& JobTable() const { return *m_tables[m_buildIndex ^ 1]; }
    int32_t SetsThisFrame() const { return m_setCount; }
    const LightSet* EmptySet() const { return &m_emptySet; }
    size_t LightCount() const { return m_lights.size(); }
    PCTexture* FalloffTexture() const { return m_falloff.get(); }
    // The texels written by the last PrepareFrame (256 x 128).
    const uint32_t* FalloffTexels() const { return m_falloffTexels.get(); }
    // The slot each light of a set takes (directional 6, projected 0-1,
    // shadow casters after the projected ones, others 3-5); -1 when none.
    static void AssignSlots(const LightSet* set, int32_t slots[LightSet::kMaxLights]);

private:
    class DeviceObjectsHook;
    void ReportFull(const char* what);
    void WriteFalloffRows();
    void WriteNeutralConstants(PCStateManager* sm);
    void DrawShadowAtlas(bool warmUpRuns);
    void SetupSpotView(LightRecord* record, const ShadowAtlas::Tile& tile, PCStateManager* sm);
    void SetupCascadeViews(LightRecord* record, const ShadowAtlas::Tile* tiles, PCStateManager* sm);
    void BindTile(const ShadowAtlas::Tile& tile);
    struct ListMemo;
    // The walk, sort and interning of the current lights; the set also goes
    // into `memo` (when given) unless the walk shows it may not hold.
    LightSet* InternCurrentLights(ListMemo* memo, uint64_t version);

    PCRenderDevice* m_device;
    std::vector<PCRenderLight*> m_lights;
    std::unique_ptr<FrameTable> m_tables[2];
    int32_t m_buildIndex = 0;
    std::unique_ptr<PCTexture> m_falloff;
    std::unique_ptr<uint32_t[]> m_falloffTexels;
    // Both keep their room between frames: they are given once per drawable.
    DynArray<PCRenderLight*> m_current;
    DynArray<PCRenderLight*> m_shadowLights;
    uint32_t m_shadowViewMask = 0;
    LightSet* m_chains[kChains] = {};
    // An open-addressed index of this frame's sets by a cheap hash of their
    // records (four slots per set the frame may make, so probes stay short),
    // looked at before the chains: a drawable's lights are most often a set the
    // frame already holds, and the chains' hash costs more than the rest of
    // the lookup. It holds exactly the sets of the chains (both are emptied at
    // the frame start), so an empty slot means no equal set exists and the
    // chains' hash is needed only to link a new set.
    static constexpr uint32_t kQuickBits = 10;
    static_assert((1u << kQuickBits) >= 4 * kMaxSetsPerFrame);
    LightSet* m_quick[1u << kQuickBits] = {};
    // The set each recent light list gave (lists of at most kMemoLights
    // lights, exactly as given, nulls left out): most drawables of a frame
    // repeat a list an earlier one had, and the list alone then names the
    // set without the walk, the sort and the probe. An entry holds while the
    // light state version it was made at is current, and only lists whose
    // lights all had a finished record go in, so a hit is what the walk
    // would give. Four slots are looked at from the list's hash.
    static constexpr uint32_t kMemoLights = 8;
    static constexpr uint32_t kMemoBits = 9;
    static constexpr uint32_t kMemoProbes = 4;
    struct ListMemo {
        uint64_t version;  // 0: never used (the light state version starts at 1)
        LightSet* set;
        uint32_t count;
        PCRenderLight* lights[kMemoLights];
    };
    std::unique_ptr<ListMemo[]> m_memo;
    uint16_t m_generation = 0;
    int32_t m_setCount = 0;
    LightSet* m_cached = nullptr;
    const LightSet* m_loaded = nullptr;
    LightSet m_emptySet{};
    int32_t m_casters = 0;
    int32_t m_blendedCasters = 0;
    uint32_t m_framesEnded = 0;
    bool m_shadowsOff = false;  // the device setting, read at each frame start

    // Shadow state.
    std::unique_ptr<DeviceObjectsHook> m_hook;
    PCShadowMap* m_shadowMap = nullptr;
    std::vector<PCColorSurface*> m_sharedColor;
    std::vector<std::array<uint32_t, 2>> m_sharedColorSizes;  // the size each was asked for
    std::vector<PCDepthSurface*> m_sharedDepth;
    bool m_depthTextureMode = false;
    bool m_fourCCDepth = false;
    bool m_nullColorTargets = false;
    uint32_t m_colorFormat = 0;
    uint32_t m_depthFormat = 0;
    uint32_t m_filterMode = 0;
    ShadowAtlas m_atlas;
    ShadowPassValues m_shadowPass;
};

}  // namespace qel
