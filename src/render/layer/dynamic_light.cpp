#include "render/layer/dynamic_light.h"

#include <algorithm>
#include <unordered_map>

#include "data/res/resolve_section.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "render/backend/formats/light_format.h"
#include "render/backend/pc_light.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

InstanceDynamicLight gDynamicLights[kDynamicLightSlots];
int32_t gDynamicLightCount = 0;

namespace {
int32_t s_lightIdCounter = 0;

int32_t NextLightId() {
    // Never 0: 0 marks a free slot and "no id".
    if (++s_lightIdCounter <= 0) s_lightIdCounter = 1;
    return s_lightIdCounter;
}

// A light item going away takes its resource with it: the scene lights made
// from it are released first, and their slots light nothing until they end.
void ReleaseLightsOfResource(qel::PCLightResource* resource) {
    for (InstanceDynamicLight& slot : gDynamicLights) {
        if (slot.light == nullptr || slot.light->GetLightResource() != resource) continue;
        slot.light->Release();
        slot.light = nullptr;
    }
}

// The slot to fill: the first free one, else the first of a less important
// priority, else the last of an equal one.
InstanceDynamicLight* TakeSlot(int8_t priority) {
    for (InstanceDynamicLight& s : gDynamicLights)
        if (!s.instance) return &s;
    InstanceDynamicLight* equal = nullptr;
    for (InstanceDynamicLight& s : gDynamicLights) {
        if (s.priority > priority) return &s;
        if (s.priority == priority) equal = &s;
    }
    return equal;
}

qel::Vector3 SourcePosition(Instance* instance, int32_t source) {
    qel::Matrix4 m;
    if (source >= 0) {
        // A bone past the instance's matrices is the instance position.
        if (instance->boneMatrices && source < INSTANCE_GetBoneCount(instance)) m = instance->boneMatrices[source];
        else return instance->position;
    } else if (source != kLightSourceInstance) {
        if (!INSTANCE_GetMarkerMatrixByFirstId(instance, -source, m, false)) return instance->position;
    } else {
        return instance->position;
    }
    return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
}

}  // namespace

float DynamicLight_Channel(int32_t value) { return std::min(static_cast<float>(value) / 255.0f, 1.0f); }

void DynamicLight_SetIntensity(InstanceDynamicLight& slot, float intensity) {
    slot.intensity = intensity;
    if (slot.light == nullptr) return;
    if (qel::IRenderLight* renderLight = slot.light->GetRenderLight()) renderLight->SetIntensity(intensity);
}

void DynamicLight_Free(InstanceDynamicLight& slot) {
    if (slot.light) slot.light->Release();
    slot = InstanceDynamicLight{};
}

void DynamicLight_ResetAll() {
    for (InstanceDynamicLight& slot : gDynamicLights) DynamicLight_Free(slot);
    gDynamicLightCount = 0;
}

InstanceDynamicLight* INSTANCE_AddDynamicLight(Instance* instance, int32_t source, int32_t red, int32_t green,
                                               int32_t blue, float range, int32_t priority, int32_t life,
                                               uint32_t options, const LightDefinition* definition) {
    if (!instance) return nullptr;
    const int8_t rank = static_cast<int8_t>(priority);
    InstanceDynamicLight* slot = TakeSlot(rank);
    if (!slot) return nullptr;
    DynamicLight_Free(*slot);
    slot->instance = instance;
    slot->priority = rank;
    slot->life = life;
    slot->lightId = NextLightId();
    // A source that fits no int16 is the instance position.
    slot->source = source >= -0x7FFF && source <= 0x7FFF ? static_cast<int16_t>(source) : kLightSourceInstance;
    slot->option = static_cast<uint8_t>(options & kDynamicLightOptionByte);
    slot->position = SourcePosition(instance, slot->source);
    slot->definition = definition;
    slot->range = range;

    qel::Scene* scene = SCENE_GetWorldScene();
    if (!scene) return slot;
    static bool s_hooked = false;
    if (!s_hooked) {
        LightResourceType::SetGoingAwayHook(ReleaseLightsOfResource);
        s_hooked = true;
    }
    // The default light has no resource of its own: a scene light with the
    // defaults, which the device makes no render light for.
    qel::ILightResource* resource = definition ? LightItem_GetResource(definition->itemId) : nullptr;
    slot->light = scene->CreateLight(resource);
    if (!slot->light) return slot;
    uint32_t maskA = slot->light->GetMaskA();
    if (!(options & kDynamicLightKeepMaskBit0)) maskA &= ~0x1u;
    if (!(options & kDynamicLightKeepMaskBits4)) maskA &= ~0xFF0u;
    slot->light->SetMaskA(maskA);
    if (options & kDynamicLightOwnUnit) {
        // Outside the loaded units there is no group to keep it to: it stays free.
        if (const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID)) {
            slot->light->SetHomeCellGroup(unit->cellGroup);
            slot->light->SetCellMode(qel::kLightCellModeOwnGroup);
        }
    }
    if (options & kDynamicLightClearMaskB3) slot->light->SetMaskB(slot->light->GetMaskB() & ~0x8u);
    if (qel::IRenderLight* renderLight = slot->light->GetRenderLight()) {
        const float colour[4] = {DynamicLight_Channel(red), DynamicLight_Channel(green), DynamicLight_Channel(blue), 1.0f};
        renderLight->SetColor(colour);
    }
    if (range != 0.0f) slot->light->SetRange(range);
    // It starts at its source, not at the origin, until the frame moves it.
    qel::Matrix4 m;
    qel::Matrix4SetTranslation(m, qel::Vector3(slot->position.x, slot->position.y, slot->position.z, 0.0f));
    slot->light->SetMatrix(m);
    return slot;
}

void INSTANCE_RemoveDynamicLightByID(int32_t lightId) {
    for (InstanceDynamicLight& s : gDynamicLights) {
        if (s.lightId != lightId) continue;
        DynamicLight_Free(s);
        return;
    }
}

void INSTANCE_RemoveEffectLightByID(int32_t lightId) {
    for (InstanceDynamicLight& s : gDynamicLights) {
        if (!s.effectLight || s.instance == nullptr || s.lightId != lightId) continue;
        DynamicLight_Free(s);
        return;
    }
}

void INSTANCE_RemoveDynamicLights(const Instance* instance, int32_t effectId) {
    if (!instance) return;
    for (InstanceDynamicLight& s : gDynamicLights) {
        if (s.instance != instance) continue;
        if (effectId != -1 && s.effectId != effectId) continue;
        DynamicLight_Free(s);
    }
}

qel::PCLightResource* LightItem_GetResource(uint32_t itemId) {
    if (itemId == 0 || itemId > 0x7FFF) return nullptr;
    auto* handler = dynamic_cast<LightResourceType*>(GetResourceTypeHandler(qel::kLightItemSubType));
    return handler ? handler->Built(static_cast<int32_t>(itemId)) : nullptr;
}

const LightDefinition* LightItem_GetDefinition(uint32_t itemId) {
    const qel::PCLightResource* resource = LightItem_GetResource(itemId);
    if (!resource) return nullptr;
    // Node-based: an entry keeps its address while others are added.
    static std::unordered_map<uint32_t, LightDefinition> s_definitions;
    LightDefinition& definition = s_definitions[itemId];
    const qel::LightDataRecord& record = resource->Record();
    definition.kind = static_cast<int32_t>(record.kind);
    definition.intensityFactor = record.intensity;
    definition.itemId = itemId;
    return &definition;
}
