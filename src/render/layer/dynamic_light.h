// The 16 dynamic light slots: short-lived scene lights attached to instances.
// Other subsystems add and remove them here; the gameplay frame moves, fades and
// expires them once a frame. Slots hold pointers: 16 is a capacity.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/scene/scene_light.h"

struct Instance;
namespace qel {
class PCLightResource;
}

// A light definition's parameters (render light resources).
struct LightDefinition {
    int32_t kind = 0;                 // 1 spot
    float intensityFactor = 1.0f;
};
constexpr int32_t kLightKindSpot = 1;

// The definition of a data-table light item (sub-type 17) once the item is
// loaded and has built its render light: its kind, and its intensity as the
// factor. Null while the item is pending, not a light, or built nothing. The
// definition of an id stays at one address for the life of the process, so a
// light made from it never points at freed memory when the item goes away.
const LightDefinition* LightItem_GetDefinition(uint32_t itemId);
// The light resource a data-table light item built once it loaded; null for
// 0, an id past 0x7FFF, or an item pending, not a light, or built nothing.
qel::PCLightResource* LightItem_GetResource(uint32_t itemId);

constexpr int16_t kLightSourceInstance = -127;   // the instance position
constexpr int32_t kDynamicLightSlots = 16;

struct DynamicLightSlot {
    qel::Vector3 position;
    float fade = 0.0f;
    Instance* instance = nullptr;      // null: free
    int32_t age = 0;
    int32_t life = -1;                 // -1 unlimited
    int8_t priority = 0;
    int16_t source = kLightSourceInstance;   // bone (>= 0), marker key (negated) or the instance
    uint8_t flags = 0;
    int16_t fadeIn = 0;
    int16_t fadeOut = 0;
    int16_t direction[3] = {0, 0, 0};
    int32_t creation = 0;              // creation number, also the light's id; 0 when free
    float baseIntensity = 1.0f;
    // The slot's light in the world scene; null without a world scene.
    qel::ISceneLight* light = nullptr;
    uint32_t colour = 0;               // red bits 0-7, green 8-15, blue 16-23
    float brightness = 0.0f;           // the intensity it was made with
    float radius = 0.0f;
    float intensity = 0.0f;            // what the frame last gave the light
    const LightDefinition* definition = nullptr;
    uint8_t mode = 0;
    int32_t effectId = 0;              // id of the effect that made it (kills and fade-outs match it)
};

extern DynamicLightSlot gDynamicLights[kDynamicLightSlots];
// Slots with an instance, recounted by the frame update.
extern int32_t gDynamicLightCount;

// Adds a light to the instance: on a bone (segment >= 0), on a marker (marker
// key, given when segment is negative and marker is not -1) or at its position.
// A full table replaces the first light of lower priority (the mode is the
// priority); null when none can be replaced. The slot's scene light is made
// here; `renderLight` (the light resource) becomes its definition.
DynamicLightSlot* INSTANCE_AddDynamicLight(Instance* instance, int32_t segment, uint8_t red, uint8_t green,
                                           uint8_t blue, float intensity, float radius, int32_t marker,
                                           int32_t mode, const LightDefinition* renderLight);
// Removes the light with that id (the slot's creation number); 0 removes nothing.
void INSTANCE_RemoveDynamicLightByID(int32_t id);
// Removes every light of the instance, or only the one with `id` when it is not 0.
void INSTANCE_RemoveDynamicLights(const Instance* instance, int32_t id);
// Gives the light's render light (when it has one) the intensity and keeps it
// in the slot.
void DynamicLight_SetIntensity(DynamicLightSlot& slot, float intensity);
// Frees one slot: scene light released, fields cleared.
void DynamicLight_Free(DynamicLightSlot& slot);
// Frees every slot (level change, tests).
void DynamicLight_ResetAll();
