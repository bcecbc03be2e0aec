/*
 * Gives an instance its drawable: one slot per object model with a render instance and a bone
 * mask, and one matrix state shared by the slots. The scene reads bounds, draw flags, view mask
 * and lighting point from it, then calls Draw for a view. Draw chooses model and fade first, puts
 * fades and hidden materials on the render instance, fills the matrices and submits a per-frame
 * copy of them, then takes the temporary settings off again. A set of live drawables lets untyped
 * pointers be checked before they are cast.
 */
#include "render/layer/instance_drawable.h"

#include <new>
#include <unordered_set>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/res/resolve_section.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/model/instance_model_set.h"
#include "render/backend/material_section.h"
#include "render/backend/pc_matrix_state.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/render_resource_section.h"
#include "render/layer/render_view.h"
#include "render/layer/view_queries.h"
#include "render/scene/render_view_desc.h"

namespace qel {

namespace {

// Holds the address of each constructed drawable until its destructor starts. A function-local
// static exists from its first use on, whatever the order in which other globals are set up.
std::unordered_set<const void*>& Live() {
    static std::unordered_set<const void*> live;
    return live;
}

// One switch for all drawables, read in Draw by camera-anchored objects alone.
bool s_skySuppressed = false;

// Fades here count hidden parts of 4096: 0 is fully shown and 4096 fully gone, the reverse of the
// opacity given to materials.
constexpr int32_t kFadeGone = 4096;
constexpr float kNearFadeEnd = 1024.0f;
constexpr float kNearFadeGone = 480.0f;
// Bits of the view mask an instance leaves out unless its object asks for
// them: the reflection views and the third preset.
constexpr uint32_t kViewMaskReflection = 0x2;
constexpr uint32_t kViewMaskThird = 0x80000000u;
// Draw flags the scene reads.
constexpr uint32_t kDrawCastsShadows = 0x01;
constexpr uint32_t kDrawLit = 0x40;
constexpr uint32_t kDrawOwnLightingPoint = 0x80;
constexpr uint32_t kDrawLightingMarker = 0x200;
constexpr uint32_t kDrawLightingOption = 0x400;
// Render resources live in sections of this type.
constexpr uint32_t kRenderResourceSectionType = 12;
// The radius of camera-anchored objects: they surround every view.
constexpr float kAnchoredRadius = 4294967296.0f;
// The near fade is left out while the player's camera is in this state.
constexpr int32_t kGameplayCameraState = 11;

const ObjectDefinition* DefinitionOf(const Instance* instance) {
    if (instance == nullptr || instance->object == nullptr) return nullptr;
    return static_cast<const ObjectDefinition*>(instance->object->objectData);
}
const ObjectDefinitionBlock* BlockOf(const Instance* instance) {
    const ObjectDefinition* def = DefinitionOf(instance);
    return def != nullptr ? def->block.Get() : nullptr;
}
// An instance without an object, definition or block reads as having no flags set, so callers can
// test bits without null checks of their own. SecondWord does the same.
uint32_t FirstWord(const Instance* instance) {
    const ObjectDefinitionBlock* block = BlockOf(instance);
    return block != nullptr ? block->flags : 0;
}
uint32_t SecondWord(const Instance* instance) {
    const ObjectDefinitionBlock* block = BlockOf(instance);
    return block != nullptr ? block->flags2 : 0;
}
bool TornDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// Bone matrices the instance's buffers hold (the current model's count, or
// the buffer size).
int32_t BufferedBones(const Instance* instance) {
    if (instance->boneMatrices == nullptr) return 0;
    return std::max(INSTANCE_GetBoneCount(instance), 0);
}

Vector3 Translation(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

// Leaves w alone, so each caller decides what the fourth component holds.
void Grow(Vector4& minimum, Vector4& maximum, const Vector3& p) {
    minimum.x = std::min(minimum.x, p.x);
    minimum.y = std::min(minimum.y, p.y);
    minimum.z = std::min(minimum.z, p.z);
    maximum.x = std::max(maximum.x, p.x);
    maximum.y = std::max(maximum.y, p.y);
    maximum.z = std::max(maximum.z, p.z);
}

bool ModelBox(PCRenderModel* model, Vector4& minimum, Vector4& maximum) {
    float lo[4], hi[4];
    // On failure the outputs keep their old values, so a caller must not read them after false.
    if (model == nullptr || !model->GetBoundingBox(lo, hi)) return false;
    minimum = Vector4(lo[0], lo[1], lo[2], lo[3]);
    maximum = Vector4(hi[0], hi[1], hi[2], hi[3]);
    return true;
}

// Bone `i` takes part in a bone box: its bit is set in the used-bone mask
// when the object asks for the mask and the model instance has one.
bool BoneCounts(const Instance* instance, InstanceModelInstance* mi, int32_t i) {
    if ((SecondWord(instance) & kObjectFlag2UsedBoneMask) == 0 || mi == nullptr || mi->BoneMask() == nullptr)
        return true;
    // A bone beyond the mask is left out, whereas a missing mask lets every bone in. Bits are
    // packed 32 to a word: bone 37 is bit 5 of word 1.
    if (i < 0 || static_cast<uint32_t>(i) >= mi->BoneMaskBits()) return false;
    return ((mi->BoneMask()[i >> 5] >> (i & 31)) & 1u) != 0;
}

}  // namespace

// ---- Model slots -------------------------------------------------------------

InstanceModelInstance::InstanceModelInstance(const ObjectModelHeader* model, PCRenderModelInstance* render)
    : m_model(model), m_render(render) {
    const uint32_t bones = render != nullptr && render->GetModel() != nullptr ? render->GetModel()->GetBoneCount() : 0;
    if (bones > 0) {
        // Rounds up to whole words, so 33 bones take 2. The bit count is set only once the memory
        // is there, and a failed allocation leaves the slot without a mask, which BoneCounts
        // treats as all bones used.
        const size_t words = (bones + 31) / 32;
        m_boneMask = static_cast<uint32_t*>(GetDefaultAllocator()->Alloc(words * sizeof(uint32_t), kMemTagMisc));
        // Every bone draws until the marking says otherwise.
        if (m_boneMask != nullptr) {
            std::memset(m_boneMask, 0xFF, words * sizeof(uint32_t));
            m_boneMaskBits = bones;
        }
    }
}

InstanceModelInstance::~InstanceModelInstance() {
    // The slot owns both its mask and its reference to the render instance; the model header
    // belongs to the object and is left alone.
    if (m_boneMask != nullptr) GetDefaultAllocator()->Free(m_boneMask);
    if (m_render != nullptr) m_render->Release();
}

void InstanceModelInstance::SetFade(float value) {
    m_fade = value;
    if (m_render != nullptr) m_render->SetFade(value);
}

uint32_t InstanceModelInstance::FlagWord() const {
    // The flag word is the first four bytes of the model data, copied out so that its alignment
    // does not matter. A slot without a render instance or data gives 0, meaning no flags.
    const uint8_t* data = m_render != nullptr ? m_render->GetModelData() : nullptr;
    if (data == nullptr) return 0;
    uint32_t word;
    std::memcpy(&word, data, sizeof word);
    return word;
}

// ---- Construction ------------------------------------------------------------

void* InstanceDrawable::operator new(size_t size, const std::nothrow_t&) noexcept {
    // Since this is noexcept, a null result makes the new expression yield null without running
    // the constructor.
    return GetDefaultAllocator()->Alloc(size, kMemTagMisc);
}
void InstanceDrawable::operator delete(void* block) noexcept {
    if (block != nullptr) GetDefaultAllocator()->Free(block);
}
// The form the language calls if a constructor throws during the nothrow new above.
void InstanceDrawable::operator delete(void* block, const std::nothrow_t&) noexcept {
    InstanceDrawable::operator delete(block);
}

InstanceDrawable::InstanceDrawable(Instance* instance) : m_instance(instance) {
    const ObjectDefinition* def = DefinitionOf(instance);
    const int32_t count = def != nullptr && def->modelCount > 0 ? def->modelCount : 0;
    PCRenderDevice* device = GetPCRenderDevice();
    if (count > 0) {
        // Raw memory for all slots at once, each then constructed in place. m_count is set only
        // when every slot is built, because the destructor runs one slot destructor per count.
        void* block = GetDefaultAllocator()->Alloc(sizeof(InstanceModelInstance) * static_cast<size_t>(count),
                                                   kMemTagMisc);
        // Without room the drawable simply has no models to show.
        if (block != nullptr) {
            m_models = static_cast<InstanceModelInstance*>(block);
            const Ref32<ObjectModelHeader>* slots = def->models.Get();
            for (int32_t i = 0; i < count; ++i) {
                const ObjectModelHeader* model = slots != nullptr ? slots[i].Get() : nullptr;
                const ObjectModelRenderTable* render = ObjectModel_GetRender(model);
                // A model that is missing or not ready still gets its slot, just without a render
                // instance, so slot numbers keep matching the instance's modelIndex.
                PCRenderModel* renderModel = render != nullptr ? FindRenderModel(render->renderModelId) : nullptr;
                PCRenderModelInstance* mi =
                    renderModel != nullptr && device != nullptr ? device->CreateModelInstance(renderModel) : nullptr;
                ::new (static_cast<void*>(m_models + i)) InstanceModelInstance(model, mi);
            }
            m_count = count;
        }
    }
    // Can be null, without a device or without memory; FillMatrixState and Draw both test for it.
    if (device != nullptr) m_matrixState = new (std::nothrow) PCMatrixState(device);
    // Has to be read before MarkUsedBones rewrites the masks. At this point the bits are all still
    // set, so it comes out true whenever slot 0 has a render instance and a mask. LoadMatrices
    // uses it to choose its starting bone.
    if (m_count > 0 && m_models[0].Render() != nullptr && m_models[0].BoneMask() != nullptr)
        m_boneZeroUsed = (m_models[0].BoneMask()[0] & 1u) != 0;
    if (SecondWord(instance) & kObjectFlag2UsedBoneMask) MarkUsedBones();
    Live().insert(this);
}

InstanceDrawable::~InstanceDrawable() {
    // Removed from the live set first, so FromDrawable stops returning this object before its
    // members go.
    Live().erase(this);
    if (m_extraVectors != nullptr) GetDefaultAllocator()->Free(m_extraVectors);
    // The slots were made by placement new, so each is destroyed by hand, and their block is freed
    // only afterwards.
    for (int32_t i = 0; i < m_count; ++i) m_models[i].~InstanceModelInstance();
    if (m_matrixState != nullptr) m_matrixState->Release();
    if (m_models != nullptr) GetDefaultAllocator()->Free(m_models);
}

// Only sets bits and never clears any, so the mask must be zeroed beforehand for the result to
// mean used bones alone; MarkUsedBones does that.
void MarkUsedBoneMask(const ObjectModelRenderTable* model, uint32_t* mask, uint32_t maskBits) {
    const ObjectRenderBone* bones = model != nullptr ? model->bones.Get() : nullptr;
    if (bones == nullptr || mask == nullptr) return;
    const uint32_t count = model->boneCount;
    for (uint32_t i = 0; i < count && i < maskBits; ++i) {
        const ObjectBoneGeometry* geometry = bones[i].geometry.Get();
        if (geometry == nullptr) continue;
        const uint32_t* w = geometry->words;
        // A bone counts as used when at least one of these five words is non-zero; the odd words
        // between them are not looked at.
        if ((w[0] | w[2] | w[4] | w[6] | w[8]) != 0) mask[i >> 5] |= 1u << (i & 31);
    }
    // One level of parents, in bone order; a parent past the bones or the
    // mask (and a bone past the mask) is left alone.
    for (uint32_t i = 0; i < count && i < maskBits; ++i) {
        const int32_t parent = bones[i].parent;
        // With parents 3 to 2 to 1 and only bone 3 used, bone 2 is passed while still clear and is
        // set later by bone 3, so bone 1 stays unset. A negative parent marks a root.
        if (((mask[i >> 5] >> (i & 31)) & 1u) == 0 || parent < 0) continue;
        if (static_cast<uint32_t>(parent) >= count || static_cast<uint32_t>(parent) >= maskBits) continue;
        mask[parent >> 5] |= 1u << (parent & 31);
    }
}

void InstanceDrawable::MarkUsedBones() {
    for (int32_t b = 0; b < m_count; ++b) {
        InstanceModelInstance& slot = m_models[b];
        if (slot.Render() == nullptr || slot.BoneMask() == nullptr) continue;
        // The marking decides alone which bones draw.
        std::memset(slot.BoneMask(), 0, (slot.BoneMaskBits() + 31) / 32 * sizeof(uint32_t));
        MarkUsedBoneMask(ObjectModel_GetRender(slot.GetModel()), slot.BoneMask(), slot.BoneMaskBits());
    }
}

// Null for an index outside the slots, including every index when there are none; callers rely on
// this when they pass the instance's modelIndex straight in.
InstanceModelInstance* InstanceDrawable::GetModelInstance(int32_t index) {
    return index >= 0 && index < m_count ? m_models + index : nullptr;
}

void InstanceDrawable::SetFade(float value) {
    for (int32_t i = 0; i < m_count; ++i) m_models[i].SetFade(value);
}

void InstanceDrawable::SetSkySuppressed(bool on) { s_skySuppressed = on; }

InstanceDrawable* InstanceDrawable::FromDrawable(void* drawable) {
    // The address is looked up before the cast, so a pointer to some other kind of drawable, or to
    // one already destroyed, gives null without being read.
    return drawable != nullptr && Live().count(drawable) != 0 ? static_cast<InstanceDrawable*>(drawable) : nullptr;
}

int32_t InstanceDrawable::LiveCount() { return static_cast<int32_t>(Live().size()); }

// ---- Helpers -----------------------------------------------------------------

PCRenderModel* FindRenderModel(uint32_t id) {
    if (id == 0) return nullptr;
    auto* section = dynamic_cast<RenderResourceSection*>(GetSectionHandler(kRenderResourceSectionType));
    const RenderResourceSection::Entry* entry = section != nullptr ? section->FindEntry(id) : nullptr;
    // A model still loading is reported as missing, so a drawable constructed at that moment gets
    // a slot without a render instance.
    return entry != nullptr && !entry->loading ? dynamic_cast<PCRenderModel*>(entry->resource) : nullptr;
}

PCMaterial* FindRenderMaterial(uint32_t id) {
    if (id == 0) return nullptr;
    const MaterialSection::Entry* entry = MaterialSection::Table().Find(id);
    // The section hands the material its record when the resource ends.
    return entry != nullptr && entry->data == nullptr ? entry->material : nullptr;
}

bool GetInstanceModelScalar(const Instance* instance, float& out) {
    InstanceDrawable* drawable = instance != nullptr ? InstanceDrawable::FromDrawable(instance->drawable) : nullptr;
    InstanceModelInstance* slot = drawable != nullptr ? drawable->GetModelInstance(instance->modelIndex) : nullptr;
    const PCRenderModelInstance* render = slot != nullptr ? slot->Render() : nullptr;
    // `out` is left untouched on failure, so the caller's default survives.
    if (render == nullptr) return false;
    out = render->GetModelScalar();
    return true;
}

CommonRenderModelInstance* GetInstanceRenderModel(const Instance* instance) {
    InstanceDrawable* drawable = instance != nullptr ? InstanceDrawable::FromDrawable(instance->drawable) : nullptr;
    InstanceModelInstance* slot = drawable != nullptr ? drawable->GetModelInstance(instance->modelIndex) : nullptr;
    return slot != nullptr ? slot->Render() : nullptr;
}

// Moves the model word's bits to the scene's positions: 0xC0000001 becomes 0x40 + 0x01 + 0x80 =
// 0xC1.
uint32_t ModelWordDrawFlags(uint32_t word) {
    uint32_t result = 0;
    if (word & 0x80000000u) result |= kDrawLit;
    if (word & 0x40000000u) result |= kDrawCastsShadows;
    if (word & 0x1u) result |= kDrawOwnLightingPoint;
    return result;
}

InstanceFade NearFade(InstanceFade fade, float distanceSquared) {
    // Compared as squares so that the root is taken only inside the fading band. Nearer than 480
    // the instance is gone. In the band the distance replaces the incoming fade: at 752 it is
    // (1024 - 752) * 4096 / 544 = 2048, half faded. From 1024 on the incoming fade stays and is
    // just clamped.
    if (distanceSquared < kNearFadeEnd * kNearFadeEnd) {
        if (distanceSquared < kNearFadeGone * kNearFadeGone) {
            fade.fade = kFadeGone;
        } else {
            fade.fade = static_cast<int32_t>((kNearFadeEnd - std::sqrt(distanceSquared)) * 4096.0f /
                                             (kNearFadeEnd - kNearFadeGone));
            fade.mode = 0;
        }
    }
    if (fade.fade < 0) fade.fade = 0;
    if (fade.fade > kFadeGone) fade.fade = kFadeGone;
    return fade;
}

void ApplyHiddenMaterialMask(CommonRenderModelInstance* modelInstance, uint32_t mask, bool hide) {
    if (modelInstance == nullptr) return;
    // Material ids start at 1, so bit k stands for material k + 1: mask 0x5 touches materials 1
    // and 3. Calling again with the same mask and hide false undoes it.
    for (uint32_t k = 0; k < 32; ++k)
        if ((mask >> k) & 1u) modelInstance->SetMaterialHidden(k + 1, hide);
}

void ComputeSkinMatrices(const ObjectModelRenderTable* model, const Matrix4* bones, const Matrix4*, int32_t count,
                         IMatrixState* state) {
    // A scratch table shared by all calls, so two calls must not run at the same time. It holds
    // each bone's rest position in model space.
    static Vector3 bind[kObjectRenderMaxBones];
    if (state == nullptr || bones == nullptr) return;
    const ObjectRenderBone* records = model != nullptr ? model->bones.Get() : nullptr;
    const int32_t modelBones =
        records != nullptr ? static_cast<int32_t>(std::min<uint32_t>(model->boneCount, kObjectRenderMaxBones)) : 0;
    count = std::min<int32_t>(count, static_cast<int32_t>(kObjectRenderMaxBones));
    bind[0] = modelBones > 0 ? Vector3(records[0].pivot[0], records[0].pivot[1], records[0].pivot[2], 0.0f) : Vector3();
    // Starts at 1: the caller loads matrix 0 itself, and bone 0 only supplies its pivot as a
    // parent here.
    for (int32_t i = 1; i < count; ++i) {
        Matrix4 skin;
        if (i >= modelBones) {
            // Bones beyond the model's records have no rest position to remove. Their bind entry
            // is not written either, and nothing reads it, because later bones take this branch
            // too.
            Matrix4SetIdentity(skin);
        } else {
            const ObjectRenderBone& bone = records[i];
            Vector3 b(bone.pivot[0], bone.pivot[1], bone.pivot[2], 0.0f);
            // Pivots are relative to the parent, so the parent's summed position is added: a pivot
            // of (0, 10, 0) under a parent at (0, 5, 0) rests at (0, 15, 0). This needs parents
            // ahead of their children; a parent at or after the bone itself is ignored.
            if (bone.parent >= 0 && bone.parent < i) {
                const Vector3& p = bind[bone.parent];
                b = Vector3(b.x + p.x, b.y + p.y, b.z + p.z, 0.0f);
            }
            bind[i] = b;
            skin = bones[i];
            Vector3 moved;
            // The skin matrix takes the rest position off before applying the bone. Only the
            // translation changes, so moving -b through the bone matrix gives the new row 3 and
            // saves a full multiplication.
            Matrix4TransformPoint(moved, bones[i], Vector3(-b.x, -b.y, -b.z, 0.0f));
            skin.m[3][0] = moved.x;
            skin.m[3][1] = moved.y;
            skin.m[3][2] = moved.z;
        }
        state->SetMatrices(skin.m[0], static_cast<uint32_t>(i), 1);
    }
}

// ---- Bounds and masks ----------------------------------------------------------

bool InstanceDrawable::GetBoundingSphere(Vector4& centre, float& radius) {
    // The cases go in order: torn-down or radius-bound instances use their own radius,
    // camera-anchored ones a radius that covers every view, and the rest depend on the model. The
    // centre is the origin in all of them.
    const uint32_t first = FirstWord(m_instance);
    centre = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    if (TornDown(m_instance) || (first & kObjectFlagRadiusBounds) != 0) {
        radius = m_instance->modelRadius;
        return true;
    }
    if (first & kObjectFlagCameraAnchored) {
        radius = kAnchoredRadius;
        return true;
    }
    InstanceModelInstance* mi = GetModelInstance(m_instance->modelIndex);
    const ObjectDefinitionBlock* block = BlockOf(m_instance);
    const float sphereSwitch = block != nullptr ? block->sphereSwitch : 0.0f;
    // False means there is no sphere to use. It is the answer for an ordinary drawable model,
    // unless the object's second flag word or a non-zero sphereSwitch asks for the model's radius
    // instead.
    if (mi != nullptr && mi->Render() != nullptr && (SecondWord(m_instance) & kObjectFlag2SphereBounds) == 0 &&
        sphereSwitch == 0.0f)
        return false;
    const ObjectModelRenderTable* render = ObjectModel_GetRender(mi != nullptr ? mi->GetModel() : nullptr);
    radius = render != nullptr ? render->boundingRadius : 0.0f;
    return true;
}

bool InstanceDrawable::FreeBonesBox(const ObjectModelRenderTable* render, PCRenderModel* model, Vector4& minimum,
                                    Vector4& maximum) {
    const ObjectDefinitionBlock* block = BlockOf(m_instance);
    const float p = block != nullptr ? block->boundsPadding : 0.0f;
    const int32_t first = m_instance->firstBone;
    // Without a render table the count is 0, so the range test below returns before `render` is
    // read.
    const int32_t bones = std::min<int32_t>(BufferedBones(m_instance), render != nullptr ? render->boneCount : 0);
    if (!ModelBox(model, minimum, maximum)) return false;
    // Without a usable first bone the plain model box is the answer, neither shifted nor padded.
    if (first < 0 || first >= bones) return true;
    const ObjectRenderBone* records = render->bones.Get();
    // The box is wanted relative to the first bone, so that bone's pivot is taken out of the model
    // box before bone positions are added.
    minimum.x -= records[first].pivot[0];
    minimum.y -= records[first].pivot[1];
    minimum.z -= records[first].pivot[2];
    maximum.x -= records[first].pivot[0];
    maximum.y -= records[first].pivot[1];
    maximum.z -= records[first].pivot[2];
    Matrix4 inverse;
    Matrix4Invert(inverse, m_instance->boneMatrices[first]);
    InstanceModelInstance* mi = GetModelInstance(m_instance->modelIndex);
    for (int32_t i = first; i < bones; ++i) {
        if (!BoneCounts(m_instance, mi, i)) continue;
        // Bones hanging directly off bone 0 are left out, with bone 1 as the one exception.
        if (records[i].parent == 0 && i != 1) continue;
        Matrix4 local;
        Matrix4Multiply(local, inverse, m_instance->boneMatrices[i]);
        const Vector3 t = Translation(local);
        // Each bone adds a padded point here and the finished box is padded again below. With
        // padding 10, a bone at x = 50 first covers 40 to 60, and the final box reaches at least
        // 30 to 70.
        Grow(minimum, maximum, Vector3(t.x - p, t.y - p, t.z - p, 0.0f));
        Grow(minimum, maximum, Vector3(t.x + p, t.y + p, t.z + p, 0.0f));
    }
    minimum = Vector4(minimum.x - p, minimum.y - p, minimum.z - p, minimum.w);
    maximum = Vector4(maximum.x + p, maximum.y + p, maximum.z + p, maximum.w);
    return true;
}

bool InstanceDrawable::AnimatedBox(const ObjectModelRenderTable* render, PCRenderModel* model, Vector4& minimum,
                                   Vector4& maximum) {
    // An instance with a rigid body uses the model's own box and ignores the bones.
    if (m_instance->rigidBody != nullptr) return ModelBox(model, minimum, maximum);
    // Starts inside out so that the first point grown in sets both ends. If no bone contributes,
    // the box is returned that way with true, so minimum can be above maximum.
    minimum = Vector4(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f);
    maximum = Vector4(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
    const int32_t first = m_instance->firstBone;
    const int32_t bones = std::min<int32_t>(BufferedBones(m_instance), render != nullptr ? render->boneCount : 0);
    if (first < 0 || first >= bones) return true;
    const ObjectRenderBone* records = render->bones.Get();
    Matrix4 inverse;
    Matrix4Invert(inverse, m_instance->boneMatrices[first]);
    InstanceModelInstance* mi = GetModelInstance(m_instance->modelIndex);
    for (int32_t i = 0; i < bones; ++i) {
        const ObjectRenderBone& bone = records[i];
        // boxMin[3] is a size and not a coordinate; a bone where it is zero or less has no box to
        // add.
        if (!BoneCounts(m_instance, mi, i) || bone.boxMin[3] <= 0.0f) continue;
        Matrix4 local;
        Matrix4Multiply(local, inverse, m_instance->boneMatrices[i]);
        // With more than two bones, each adds a cube around its transformed box centre, which
        // needs one transform and no care for rotation: a size of 40 reaches 20 each way. Small
        // models transform all eight corners for a tighter box.
        if (render->boneCount > 2) {
            Vector3 centre;
            Matrix4TransformPoint(centre, local,
                                  Vector3((bone.boxMin[0] + bone.boxMax[0]) * 0.5f, (bone.boxMin[1] + bone.boxMax[1]) * 0.5f,
                                          (bone.boxMin[2] + bone.boxMax[2]) * 0.5f, 0.0f));
            const float h = bone.boxMin[3] * 0.5f;
            Grow(minimum, maximum, Vector3(centre.x - h, centre.y - h, centre.z - h, 0.0f));
            Grow(minimum, maximum, Vector3(centre.x + h, centre.y + h, centre.z + h, 0.0f));
        } else {
            for (int corner = 0; corner < 8; ++corner) {
                // The three bits of the corner number choose maximum or minimum for each axis:
                // corner 5 is maximum x, minimum y, maximum z.
                const Vector3 c((corner & 1) ? bone.boxMax[0] : bone.boxMin[0],
                                (corner & 2) ? bone.boxMax[1] : bone.boxMin[1],
                                (corner & 4) ? bone.boxMax[2] : bone.boxMin[2], 0.0f);
                Vector3 out;
                Matrix4TransformPoint(out, local, c);
                Grow(minimum, maximum, out);
            }
        }
    }
    return true;
}

bool InstanceDrawable::GetBoundingBox(Vector4& minimum, Vector4& maximum) {
    InstanceModelInstance* mi = GetModelInstance(m_instance->modelIndex);
    PCRenderModel* model = mi != nullptr && mi->Render() != nullptr ? mi->Render()->GetModel() : nullptr;
    const ObjectModelRenderTable* render = ObjectModel_GetRender(mi != nullptr ? mi->GetModel() : nullptr);
    // Freely moving bones come before the animated-bounds flag, so an instance with both uses
    // FreeBonesBox.
    if (m_instance->flags & kInstanceFlagBonesMoveFreely) return FreeBonesBox(render, model, minimum, maximum);
    if (FirstWord(m_instance) & kObjectFlagAnimatedBounds) return AnimatedBox(render, model, minimum, maximum);
    if (!ModelBox(model, minimum, maximum)) return false;
    const ObjectRenderBone* records = render != nullptr ? render->bones.Get() : nullptr;
    // The model box is made relative to bone 1 unless the object asks to keep its pivot. Models
    // with a single bone have no bone 1 to read, hence the count test.
    if ((SecondWord(m_instance) & kObjectFlag2KeepPivot) == 0 && records != nullptr && render->boneCount > 1) {
        // Indexes from x, which relies on x, y and z lying next to each other in Vector4.
        for (int k = 0; k < 3; ++k) {
            (&minimum.x)[k] -= records[1].pivot[k];
            (&maximum.x)[k] -= records[1].pivot[k];
        }
    }
    return true;
}

uint32_t InstanceDrawable::GetDrawFlags() {
    // Instances bounded by their radius and those being torn down report no flags at all, not even
    // the lighting ones.
    if ((FirstWord(m_instance) & kObjectFlagRadiusBounds) != 0 || TornDown(m_instance)) return 0;
    InstanceModelInstance* mi = GetModelInstance(m_instance->modelIndex);
    uint32_t result = ModelWordDrawFlags(mi != nullptr ? mi->FlagWord() : 0);
    const ObjectDefinitionBlock* block = BlockOf(m_instance);
    if (block != nullptr && block->lightingMarkerKey != kObjectNoLightingMarker) result |= kDrawLightingMarker;
    if (block != nullptr && block->lightingOption != 0) result |= kDrawLightingOption;
    return result;
}

uint32_t InstanceDrawable::GetViewMask() {
    const uint32_t first = FirstWord(m_instance);
    // Starts with all views and takes bits away: an object that asks for neither kind ends up with
    // 0x7FFFFFFD.
    uint32_t mask = (first & kObjectFlagReflectionViews) != 0 ? 0xFFFFFFFFu : ~kViewMaskReflection;
    if ((first & kObjectFlagThirdViews) == 0) mask &= ~kViewMaskThird;
    return mask;
}

bool InstanceDrawable::GetLightingPoint(Vector4& point) {
    const ObjectDefinitionBlock* block = BlockOf(m_instance);
    if (block == nullptr || block->lightingMarkerKey == kObjectNoLightingMarker) return false;
    // A marker the instance does not have gives no point: the entity is lit
    // at the centre of its bounds instead.
    Matrix4 marker;
    if (!INSTANCE_GetMarkerMatrix(m_instance, block->lightingMarkerKey, marker, false)) return false;
    point = Vector4(marker.m[3][0], marker.m[3][1], marker.m[3][2], marker.m[3][3]);
    return true;
}

void InstanceDrawable::MarkDrawn() {
    m_instance->flags3 |= kInstanceFlag3DrawnThisView;
    ++gGT.instanceDrawablesDrawn;
}

// Marks the instance but touches neither fade, model nor matrices; that work is left to Draw.
bool InstanceDrawable::OnVisible() {
    MarkDrawn();
    return false;
}

// ---- Fade and LOD ----------------------------------------------------------------

InstanceFade InstanceDrawable::SelectLodAndFade() {
    InstanceFade fade;
    // Turns the 0..1 fade into parts of 4096, so 0.5 becomes 2048.
    fade.fade = static_cast<int32_t>(m_instance->fade * 4096.0f);
    fade.mode = m_instance->fadeMode;
    const uint32_t second = SecondWord(m_instance);
    // Judged on the instance's own fade, before the near fade can change it. A fully faded
    // instance or one with a non-zero lodLock keeps the model it has.
    const bool lodOn = fade.fade != kFadeGone && (second & kObjectFlag2DistanceLod) != 0 && m_instance->lodLock == 0;
    const bool nearFade = (second & kObjectFlag2NearFade) != 0 && GetPlayerCameraStateCode(0) != kGameplayCameraState;
    const float d2 = m_instance->cameraDistanceSquared;
    if (nearFade) {
        fade = NearFade(fade, d2);
    } else {
        fade.fade = std::clamp(fade.fade, 0, kFadeGone);
    }
    const ObjectDefinitionBlock* block = BlockOf(m_instance);
    if (lodOn && block != nullptr) {
        // An index past the models names none.
        auto valid = [this](int8_t index) { return index >= 0 && index < m_count ? index : -1; };
        const int32_t far = valid(block->farLodModel), near = valid(block->nearLodModel);
        const float farD = static_cast<float>(block->farLodDistance), nearD = static_cast<float>(block->nearLodDistance);
        // Model 0 is the choice when no distance is passed. The far model is tested first, because
        // a distance beyond it is normally beyond the near one too: with limits 4000 and 2000,
        // 5000 takes the far model, 3000 the near one and 1000 model 0.
        int32_t chosen = 0;
        if (far != -1 && d2 > farD * farD)
            chosen = far;
        else if (near != -1 && d2 > nearD * nearD)
            chosen = near;
        // Writes the choice into the instance, so anyone who needs the matching slot must fetch it
        // after this call.
        if (m_instance->modelIndex != chosen) m_instance->modelIndex = static_cast<uint8_t>(chosen);
    }
    return fade;
}

// ---- Matrices ----------------------------------------------------------------------

void InstanceDrawable::LoadMatrices(const Matrix4& world, const ObjectModelRenderTable* render, int32_t n) {
    m_matrixState->Allocate(static_cast<uint32_t>(n));
    // When bone 0 is used the matrices start there, otherwise at the instance's first bone.
    const int32_t start = m_boneZeroUsed ? 0 : m_instance->firstBone;
    const int32_t buffered = BufferedBones(m_instance);
    if (n > 0 && start >= 0 && start < buffered) {
        // Bones past the instance's buffers take the identity.
        const int32_t usable = std::min(n, buffered - start);
        const Matrix4* bones = m_instance->boneMatrices + start;
        // Entry 0 takes the bone matrix as it is, since ComputeSkinMatrices begins at entry 1.
        m_matrixState->SetMatrices(bones[0].m[0], 0, 1);
        ComputeSkinMatrices(render, bones, nullptr, usable, m_matrixState);
        Matrix4 identity;
        for (int32_t i = std::max(usable, 1); i < n; ++i) m_matrixState->SetMatrices(identity.m[0], static_cast<uint32_t>(i), 1);
        m_matrixState->SetVectors(m_extraVectors, 0, static_cast<uint32_t>(n));
    } else {
        // The world matrix is read only on this branch; when there are buffered bones, their
        // matrices are loaded instead.
        m_matrixState->SetMatrices(world.m[0], 0, 1);
    }
}

void InstanceDrawable::FillMatrixState(const Matrix4& world, const ObjectModelHeader* model,
                                       InstanceModelInstance*, bool, bool force) {
    if (m_matrixState == nullptr) return;
    // A state already filled is kept unless the caller forces a refill.
    if (m_matrixState->IsCurrent() && !force) return;
    const ObjectModelRenderTable* render = ObjectModel_GetRender(model);
    const int32_t n = render != nullptr ? static_cast<int32_t>(render->boneCount) : 0;
    // The device's matrix states hold no previous matrices: the previous
    // source changes nothing here.
    LoadMatrices(world, render, n);
}

// ---- Draw ----------------------------------------------------------------------------

void CopyModelSetParameters(const Instance* instance, CommonRenderModelInstance* render) {
    const InstanceModelSet* set = instance != nullptr ? instance->modelSet : nullptr;
    if (set == nullptr || render == nullptr) return;
    for (int32_t i = 0; i < InstanceModelSet::kParameterSlots; ++i) {
        const float value[4] = {set->parameters[i].x, set->parameters[i].y, set->parameters[i].z,
                                set->parameters[i].w};
        float current[4];
        // Slot i of the set is parameter i of the render instance. Values are compared as bytes,
        // so an equal NaN counts as unchanged, while 0.0 and -0.0 differ and cost just one extra
        // write.
        render->GetParam(static_cast<uint32_t>(i), current);
        // An unchanged value costs the instance no frame copy of its block.
        if (std::memcmp(value, current, sizeof value) != 0) render->SetParam(static_cast<uint32_t>(i), value);
    }
}

void InstanceDrawable::Draw(const Matrix4& world, int32_t) {
    MarkDrawn();
    // Must come before the slot is fetched, because it may change modelIndex.
    const InstanceFade fade = SelectLodAndFade();
    InstanceModelInstance* slot = GetModelInstance(m_instance->modelIndex);
    PCRenderModelInstance* mi = slot != nullptr ? slot->Render() : nullptr;
    if (mi == nullptr || fade.fade == kFadeGone || m_matrixState == nullptr) return;
    // A material is hidden if either mask names it. With all 32 bits set the draw is dropped here,
    // before anything on the render instance has been changed.
    const uint32_t hidden = m_instance->hiddenMaterials[0] | m_instance->hiddenMaterials[1];
    if (hidden == 0xFFFFFFFFu) return;
    bool alphaChanged = false;
    // Turns hidden parts into opacity: a fade of 1024 shows 0.75.
    const float shown = 1.0f - static_cast<float>(fade.fade) / 4096.0f;
    if (fade.fade != 0) {
        mi->SetMaterialFade(kMaterialIdAll, shown);
        alphaChanged = true;
    }
    // A fade mode with bit 7 also fades material (mode - 127) by the extra fade.
    if (fade.mode & 0x80) {
        // Set after the fade of all materials so that this one material ends up with its own
        // value. Mode 0x81 is 129, which names material 2; shown 0.75 with an extra fade of 0.5
        // gives 0.375.
        const float a = shown * (1.0f - m_instance->extraFade);
        if (a != 1.0f) {
            mi->SetMaterialFade(static_cast<uint32_t>(fade.mode) - 127u, a);
            alphaChanged = true;
        }
    }
    ApplyHiddenMaterialMask(mi, hidden, true);
    CopyModelSetParameters(m_instance, mi);
    slot->SetOptionWord(0);
    // The render instance outlives this draw, so each return from here on has to run this, or the
    // fades and hidden materials would carry over into the next draw.
    auto restore = [&] {
        if (alphaChanged) mi->SetMaterialFade(kMaterialIdAll, 1.0f);
        ApplyHiddenMaterialMask(mi, hidden, false);
    };
    const ObjectModelRenderTable* render = ObjectModel_GetRender(slot->GetModel());
    if (FirstWord(m_instance) & kObjectFlagCameraAnchored) {
        if (s_skySuppressed) {
            restore();
            return;
        }
        slot->SetCameraAnchored(true);
        // Centred on the view: the offset from the camera that views the
        // instance is kept around whatever view draws it.
        Matrix4 anchored = world;
        const RenderViewHooks& hooks = RENDER_GetViewHooks();
        Matrix4 camera;
        if (hooks.instanceCameraTransform != nullptr) camera = hooks.instanceCameraTransform(m_instance);
        const RenderViewDesc* view = mi->GetDevice() != nullptr ? mi->GetDevice()->GetViewParams() : nullptr;
        // Swaps one camera's position for another and keeps the offset: world x 100 seen from a
        // camera at 90, drawn in a view at 500, lands at 510. Without view parameters the second
        // camera counts as 0.
        for (int k = 0; k < 3; ++k)
            anchored.m[3][k] = world.m[3][k] - camera.m[3][k] + (view != nullptr ? view->camera.m[3][k] : 0.0f);
        // Forced, because this position belongs to the current view and matrices filled for an
        // earlier one would be centred on the wrong camera.
        FillMatrixState(anchored, slot->GetModel(), slot, false, true);
    } else if (!m_matrixState->IsCurrent()) {
        // An earlier view of this frame filled it: its matrices are reused.
        LoadMatrices(world, render, render != nullptr ? static_cast<int32_t>(render->boneCount) : 0);
    }
    // The frame's drawables are read on the render thread after this returns,
    // so they point at a copy of the state in this frame's memory: an instance
    // torn down before its frame is drawn, or a later view refilling the
    // state, leaves them the matrices they were drawn with.
    PCRenderDevice* device = mi->GetDevice();
    void* memory = device != nullptr ? device->AllocFrame(sizeof(PCMatrixState), 16) : nullptr;
    // Without frame memory this draw is skipped, but the temporary material settings still have to
    // be undone.
    if (memory == nullptr) {
        restore();
        return;
    }
    ModelDrawContext context;
    // The cast holds because the constructor makes the state as a PCMatrixState. The copy lives in
    // frame memory and is not deleted here.
    context.matrices = ::new (memory) PCMatrixState(*static_cast<PCMatrixState*>(m_matrixState));
    mi->Draw(context);
    restore();
}

}  // namespace qel
