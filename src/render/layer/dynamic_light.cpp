#include "render/layer/dynamic_light.h"

#include <unordered_map>

#include "data/res/resolve_section.h"
#include "instance/instance.h"
#include "render/backend/formats/light_format.h"
#include "render/backend/pc_light.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

DynamicLightSlot gDynamicLights[kDynamicLightSlots];
int32_t gDynamicLightCount = 0;

namespace {
int32_t s_creationCounter = 0;

int32_t NextCreationNumber() {
    // Never 0: 0 marks a free slot and "no id".
    if (++s_creationCounter <= 0) s_creationCounter = 1;
    return s_creationCounter;
}
}  // namespace

void DynamicLight_SetIntensity(DynamicLightSlot& slot, float intensity) {
    slot.intensity = intensity;
    if (slot.light == nullptr) return;
    if (qel::IRenderLight* renderLight = slot.light->GetRenderLight()) renderLight->SetIntensity(intensity);
}

void DynamicLight_Free(DynamicLightSlot& slot) {
    if (slot.light) slot.light->Release();
    slot = DynamicLightSlot{};
}

void DynamicLight_ResetAll() {
    for (DynamicLightSlot& slot : gDynamicLights) DynamicLight_Free(slot);
    gDynamicLightCount = 0;
}

DynamicLightSlot* INSTANCE_AddDynamicLight(Instance* instance, int32_t segment, uint8_t red, uint8_t green,
                                           uint8_t blue, float intensity, float radius, int32_t marker,
                                           int32_t mode, const LightDefinition* renderLight) {
    if (!instance) return nullptr;
    const int8_t priority = static_cast<int8_t>(mode);
    DynamicLightSlot* slot = nullptr;
    for (DynamicLightSlot& s : gDynamicLights) {
        if (!s.instance) {
            slot = &s;
            break;
        }
    }
    if (!slot) {
        for (DynamicLightSlot& s : gDynamicLights) {
            if (s.priority < priority) {
                DynamicLight_Free(s);
                slot = &s;
                break;
            }
        }
    }
    if (!slot) return nullptr;
    *slot = DynamicLightSlot{};
    slot->instance = instance;
    slot->position = instance->position;
    slot->priority = priority;
    slot->mode = static_cast<uint8_t>(mode);
    if (segment >= 0) {
        slot->source = static_cast<int16_t>(segment);
    } else if (marker != -1 && marker > 0 && marker < 0x7FFF) {
        slot->source = static_cast<int16_t>(-marker);
    } else {
        slot->source = kLightSourceInstance;
    }
    slot->creation = NextCreationNumber();
    slot->definition = renderLight;
    slot->colour = static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) |
                   (static_cast<uint32_t>(blue) << 16);
    slot->brightness = intensity;
    slot->radius = radius;
    // The definition carries no light resource: the light has the defaults,
    // with the slot's radius as its range.
    if (qel::Scene* scene = SCENE_GetWorldScene()) {
        slot->light = scene->CreateLight(nullptr);
        if (slot->light != nullptr && radius > 0.0f) slot->light->SetRange(radius);
    }
    return slot;
}

void INSTANCE_RemoveDynamicLightByID(int32_t id) {
    if (id == 0) return;
    for (DynamicLightSlot& s : gDynamicLights)
        if (s.instance && s.creation == id) DynamicLight_Free(s);
}

void INSTANCE_RemoveDynamicLights(const Instance* instance, int32_t id) {
    for (DynamicLightSlot& s : gDynamicLights) {
        if (!s.instance || s.instance != instance) continue;
        if (id != 0 && s.creation != id) continue;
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
    return &definition;
}
