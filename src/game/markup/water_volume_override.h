// The water volume's intro override (kind 11): the volume's level, physics box
// and occupancy from its markup box the first time, then its settings, marker
// positions, colours, ripple surface and render callback every time; and the
// render callback that feeds the water shader.
#pragma once
#include <cstdint>

#include "data/stream/level_record.h"

struct Instance;
struct WaterVolumeData;

namespace qel {
struct RenderObject;
}

// Payload bytes the handler reads.
inline constexpr uint32_t kWaterOverridePayloadBytes = sizeof(IntroWaterRecord);

// After the model overrides; nothing without the instance's water data.
void WATER_ApplyOverrides(Instance* instance, const uint8_t* payload);
// The render callback of a volume: false (nothing set) while callbacks are
// paused.
bool WATER_RenderCallback(qel::RenderObject* object, void* volumeData);
// Gives back what the overrides made for a volume (physics box, ripple
// surface, render callback); the volume's tear-down calls it.
void WATER_ReleaseOverrideResources(WaterVolumeData* data);
// Volumes that asked for the shared textures (flag 8), counted once each.
int32_t WATER_TexturedVolumeCount();
void WATER_ResetTexturedVolumeCount();
