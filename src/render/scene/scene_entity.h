// A scene entity: anything placed in the scene that has something to draw. It
// carries a world matrix, the drawable that gives its bounds and masks, its
// bounds in world space, the sorted list of cell blocks those bounds touch and
// the static lights linked to it. The scene creates entities (CreateEntity)
// and keeps them all in one array; lights are entities too. Enabled with a
// drawable, an entity is filed into the blocks its bounds touch at every
// refresh; disabled, it is in no block and has no static light. Main thread
// only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/scene/culling_allocator.h"
#include "render/scene/culling_volume.h"

namespace qel {

class IDrawable;
class IRenderLight;
class PCRenderLight;
class Scene;
class SceneCell;
class SceneCellBlock;
class SceneCellGroup;
class SceneLight;

// Lighting mode 2: lit by each render's light pass, never linked to static
// lights. Any other mode links the entity to the static lights of its cells.
inline constexpr int32_t kEntityDynamicLighting = 2;

// frameBits: per-pass state, rebuilt by each render pass.
inline constexpr uint8_t kEntityFrameCandidate = 0x01;
inline constexpr uint8_t kEntityFrameVisible = 0x02;
inline constexpr uint8_t kEntityFrameTouchesLastLight = 0x04;
inline constexpr uint8_t kEntityFrameLightLinked = 0x08;
inline constexpr uint8_t kEntityFrameListed = 0x10;

// drawFlags bits the scene reads when it submits an entity.
inline constexpr uint32_t kDrawFlagSunShadowSplits = 0x01;
// The same bit read by the light pass: the entity throws shadows.
inline constexpr uint32_t kDrawFlagCastsShadows = 0x01;
inline constexpr uint32_t kDrawFlagLightingMask = 0x60;
inline constexpr uint32_t kDrawFlagLit = 0x40;
inline constexpr uint32_t kDrawFlagAmbientProbe = 0x80;
inline constexpr uint32_t kDrawFlagLightingPoint = 0x200;
inline constexpr uint32_t kDrawFlagKeepProbe = 0x400;
// User flag bit 0x02: the entity is drawn on the kept side of a reflection plane only.
inline constexpr uint32_t kEntityFlagReflectionSide = 0x02;

// The lighting point of the last reset: no point compares equal to it.
inline constexpr float kAmbientProbeNoPoint = 3.4028235e38f;

// An entity's ambient light probe as last computed, and the colour, offset
// and scale it is shown with, which chase their targets frame by frame.
struct AmbientProbeCache {
    uint8_t valid = 0;
    Vector4 lastPoint{kAmbientProbeNoPoint, kAmbientProbeNoPoint, kAmbientProbeNoPoint, 0.0f};
    Vector4 currentColour{1.0f, 1.0f, 1.0f, 0.0f};
    float currentOffset = 0.0f;
    float currentScale = 1.0f;
    Vector4 targetColour{1.0f, 1.0f, 1.0f, 0.0f};
    float targetOffset = 0.0f;
    float targetScale = 1.0f;
    float coefficients[9][4] = {};

    void Reset() {
        valid = 0;
        lastPoint = Vector4(kAmbientProbeNoPoint, kAmbientProbeNoPoint, kAmbientProbeNoPoint, 0.0f);
    }
};

// Change mask of a SceneEntityUpdate.
inline constexpr uint32_t kEntityUpdateEnabled = 0x01;
inline constexpr uint32_t kEntityUpdateDrawable = 0x02;
inline constexpr uint32_t kEntityUpdateHomeCellGroup = 0x04;
inline constexpr uint32_t kEntityUpdateMatrix = 0x08;
inline constexpr uint32_t kEntityUpdateLightingMode = 0x10;
inline constexpr uint32_t kEntityUpdateForce = 0x20;

// Only the members whose mask bit is set are read.
struct SceneEntityUpdate {
    uint32_t changeMask = 0;
    uint8_t enabled = 0;
    IDrawable* drawable = nullptr;
    SceneCellGroup* homeCellGroup = nullptr;
    Matrix4 matrix;
    int32_t lightingMode = kEntityDynamicLighting;
};

class ISceneEntity {
public:
    // Applies the update; true when the entity refreshed.
    virtual bool Update(const SceneEntityUpdate& update) = 0;
    // A matrix equal in all 16 floats changes nothing; another one refreshes.
    virtual void SetMatrix(const Matrix4& matrix) = 0;
    virtual const Matrix4* GetMatrix() const = 0;
    // Takes no reference; refreshes even when the drawable is the same.
    virtual void SetDrawable(IDrawable* drawable) = 0;
    virtual IDrawable* GetDrawable() const = 0;
    virtual void Refresh() = 0;
    virtual void SetLightingMode(int32_t mode) = 0;
    virtual int32_t GetLightingMode() const = 0;
    // flags = (flags AND NOT mask) OR value; the value is not masked.
    virtual void SetFlags(uint32_t value, uint32_t mask) = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual bool IsEnabled() const = 0;
    // A different group is stored and the entity refiled.
    virtual void SetHomeCellGroup(SceneCellGroup* group) = 0;
    virtual Scene* GetScene() const = 0;
    // Appends the cells of the entity's blocks, each once; returns how many.
    virtual int32_t CollectCells(DynArray<SceneCell*>& out) = 0;
    virtual const char* GetName() const = 0;
    // Keeps the pointer, not a copy.
    virtual void SetName(const char* name) = 0;
    virtual void Release() = 0;
    virtual ~ISceneEntity() = default;
};

class SceneEntity : public ISceneEntity {
public:
    // Appends itself to the scene's entity array.
    SceneEntity(Scene* scene, uint8_t isLight);
    // Destroy, then the memory goes back to the default allocator.
    ~SceneEntity() override;
    SceneEntity(const SceneEntity&) = delete;
    SceneEntity& operator=(const SceneEntity&) = delete;

    bool Update(const SceneEntityUpdate& update) override;
    void SetMatrix(const Matrix4& matrix) override;
    const Matrix4* GetMatrix() const override { return &m_matrix; }
    void SetDrawable(IDrawable* drawable) override;
    IDrawable* GetDrawable() const override { return m_drawable; }
    void Refresh() override { Refresh(false); }
    void SetLightingMode(int32_t mode) override;
    int32_t GetLightingMode() const override { return m_lightingMode; }
    void SetFlags(uint32_t value, uint32_t mask) override { m_flags = (m_flags & ~mask) | value; }
    uint32_t GetFlags() const override { return m_flags; }
    void SetEnabled(bool on) override;
    bool IsEnabled() const override { return m_enabled != 0; }
    void SetHomeCellGroup(SceneCellGroup* group) override;
    Scene* GetScene() const override { return m_scene; }
    int32_t CollectCells(DynArray<SceneCell*>& out) override;
    const char* GetName() const override { return m_name; }
    void SetName(const char* name) override { m_name = name; }
    void Release() override { delete this; }
    // Adds the vector to the matrix translation and moves the bounds by it;
    // the entity is not refiled.
    virtual void Translate(const Vector3& offset);

    // Bounds and masks from the drawable, then the blocks the bounds touch
    // (Scene::FileEntity), or the first block of a built-in home group. A
    // disabled entity, or one without a drawable, only loses its visible bit
    // and keeps its blocks and links. Forced, a built-in home group's block
    // becomes the only one.
    void Refresh(bool force);
    // Links to the static lights of every block's cell.
    void LinkStaticLightsOfBlocks();
    // Leaves every static light's entity list and empties its own.
    void UnlinkStaticLights();
    // Leaves every block and every static light.
    void Unfile();
    // Forgets a block that is going away without touching it.
    void DropBlock(SceneCellBlock* block);
    // The per-pass reset: candidate when enabled, with a drawable, and
    // passing the scene's entity filter; the other frame bits, the visit
    // words, the last light and both frame light lists cleared. Returns
    // whether the entity is a candidate.
    bool BeginPass(int32_t pass);
    // Whether a light walk takes the entity for light L: once per walk
    // stamp (s0, s1), a candidate that is lit and seen with a lit mask of
    // L, or that casts shadows L throws in this pass.
    bool AcceptForLight(int32_t pass, uint32_t s0, uint32_t s1, const SceneLight* light);
    // Runs BeginPass when the pass stamp is not `pass`; the candidate bit.
    bool IsCandidateIn(int32_t pass) {
        if (m_passStamp != static_cast<uint32_t>(pass)) BeginPass(pass);
        return (m_frameBits & kEntityFrameCandidate) != 0;
    }
    // The probe at the lighting point, tinted and offset, in the shared
    // output array; recomputed only when the point moved (and, with
    // keepWhenValid, only until valid). Null when the computation fails.
    const float (*UpdateAmbientProbe(const Vector4& point, bool keepWhenValid))[4];
    // The entity's probe cache (in the attachment block), or null.
    AmbientProbeCache* ProbeCache() const { return static_cast<AmbientProbeCache*>(m_attachment); }

    static void* operator new(size_t size);
    static void operator delete(void* block);
    // Construction into storage the caller got from the default allocator.
    static void* operator new(size_t, void* at) { return at; }

    Scene* m_scene;
    int32_t m_index = -1;
    const char* m_name = "Entity";
    uint8_t m_isLight;
    Matrix4 m_matrix;
    uint32_t m_flags = 0;
    SceneCellGroup* m_homeCellGroup = nullptr;
    // Sorted by address.
    DynArray<SceneCellBlock*> m_blocks;
    // What the walks read of every entity they meet, kept together so that
    // one visit touches as few of the record's cache lines as it can.
    uint32_t m_passStamp = 0xFFFFFFFFu;
    uint8_t m_frameBits = 0;
    uint8_t m_enabled = 1;
    int32_t m_lightingMode = kEntityDynamicLighting;
    uint32_t m_drawFlags = 0;
    uint32_t m_lightMask = 0;
    uint32_t m_viewMask = 0;
    uint32_t m_lightVisitStamp[2] = {0, 0};  // the light walks', apart from the camera walk's
    uint32_t m_visitStamp[2] = {0, 0};
    SceneLight* m_lastLight = nullptr;
    IDrawable* m_drawable = nullptr;
    CullingVolume m_bounds;
    uint32_t m_visitWords[2] = {0, 0};
    FrameArray<SceneLight*> m_frameLights;
    FrameArray<PCRenderLight*> m_frameShadowLights;
    DynArray<SceneLight*> m_staticLights;
    // The link stamp of the light that linked the entity last, and whether
    // one did; the overlap with a light's bounds kept per light and stamp.
    uint32_t m_lightLinkStamp[2] = {0, 0};
    uint8_t m_lightLinkMarked = 0;
    uint32_t m_overlapStamp[2] = {0, 0};
    const SceneLight* m_overlapLight = nullptr;
    uint8_t m_overlapsLight = 0;
    // Owned block (default allocator): the entity's AmbientProbeCache, made
    // by its first submission that needs one.
    void* m_attachment = nullptr;

private:
    void Destroy();
};

}  // namespace qel
