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

// A light definition's parameters (render light resources), and the light
// item it came from, whose built resource the slot's scene light is made from.
struct LightDefinition {
    int32_t kind = 0;                 // 1 spot
    float intensityFactor = 1.0f;
    uint32_t itemId = 0;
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

// Options of INSTANCE_AddDynamicLight.
constexpr uint32_t kDynamicLightKeepMaskBit0 = 0x01;     // else bit 0 of mask A is cleared
constexpr uint32_t kDynamicLightKeepMaskBits4 = 0x02;    // else bits 4..11 of mask A are cleared
constexpr uint32_t kDynamicLightOptionByte = 0x04;       // copied into the slot's option byte
constexpr uint32_t kDynamicLightOwnUnit = 0x10;          // confined to the cells of the instance's unit
constexpr uint32_t kDynamicLightClearMaskB3 = 0x20;      // clears bit 3 of mask B

struct InstanceDynamicLight {
    qel::Vector3 position;
    float range = 0.0f;                // as added; 0: the resource's own range
    Instance* instance = nullptr;      // the owner; null: free
    int32_t age = 0;
    int32_t life = -1;                 // -1 endless
    int8_t priority = 0;               // smaller is more important
    int16_t source = kLightSourceInstance;   // bone (>= 0), marker key (negated) or the instance
    uint8_t option = 0;                // bit 2 of the options it was added with
    int16_t effectId = 0;              // the owning effect's id (kills and fade-outs match it)
    int16_t fadeIn = 0;
    int16_t fadeOut = 0;
    int32_t lightId = 0;               // from 1, unique per add; 0 when free
    float baseIntensity = 1.0f;        // the intensity scale
    // The slot's light in the world scene; null without a world scene.
    qel::ISceneLight* light = nullptr;
    // The light resource it was added with; null for the default.
    const LightDefinition* definition = nullptr;
    // The per-frame update's own state.
    float fade = 0.0f;
    int16_t direction[3] = {0, 0, 0};
    float intensity = 0.0f;            // what the frame last gave the light
    // Marked as a light effect's own: the effect finds its light only among
    // marked slots, never a plain light that happens to hold its id.
    bool effectLight = false;
};

extern InstanceDynamicLight gDynamicLights[kDynamicLightSlots];
// Slots with an instance, recounted by the frame update.
extern int32_t gDynamicLightCount;

// Adds a light to the instance at `source` (kLightSourceInstance, a bone, or a
// negated marker key). The first free slot is taken; with none, the first
// slot of a less important priority, else the last of an equal one; null when
// neither exists. Colour components are 0..255 (more is full); a nonzero
// range replaces the resource's. `definition` null: the default light.
InstanceDynamicLight* INSTANCE_AddDynamicLight(Instance* instance, int32_t source, int32_t red, int32_t green,
                                               int32_t blue, float range, int32_t priority, int32_t life,
                                               uint32_t options, const LightDefinition* definition);
// A colour component 0..255 as the light's channel: above 255 is full,
// negative values pass on unchanged.
float DynamicLight_Channel(int32_t value);
// Removes the first light with that id; 0 only meets a free slot.
void INSTANCE_RemoveDynamicLightByID(int32_t lightId);
// Removes the first slot marked as an effect light with that id (a light
// effect's own light); a plain light of the id stays.
void INSTANCE_RemoveEffectLightByID(int32_t lightId);
// Removes the instance's lights: all of them with effectId -1, else those of
// that effect.
void INSTANCE_RemoveDynamicLights(const Instance* instance, int32_t effectId);
// Gives the light's render light (when it has one) the intensity and keeps it
// in the slot.
void DynamicLight_SetIntensity(InstanceDynamicLight& slot, float intensity);
// Frees one slot: scene light released, fields cleared.
void DynamicLight_Free(InstanceDynamicLight& slot);
// Frees every slot (level change, tests).
void DynamicLight_ResetAll();
