#include "sound/sound_geometry.h"

#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "sound/sound_triggers.h"

namespace {
SoundGeometryRegistry s_registry;

void EnterItems(SoundGeometryRegistry& registry, uint8_t* items, int32_t count, uint32_t size, uint16_t key) {
    for (int32_t i = 0; items != nullptr && i < count; ++i) {
        const int32_t item = static_cast<int32_t>(qel::ArenaOffsetOf(items + static_cast<size_t>(i) * size));
        if (int32_t* unit = registry.itemUnits.Find(item)) {
            *unit = key;
        } else {
            registry.itemUnits.Insert(item, key);
        }
    }
}
}  // namespace

SoundGeometryRegistry& SOUND_GetGeometryRegistry() { return s_registry; }

void SOUND_RelocateUnitGeometry(SoundGeometryRegistry& registry, const SoundUnitGeometry& unit, const float offset[3]) {
    if (unit.counts[0] <= 0 && unit.counts[1] <= 0) return;
    auto* record = reinterpret_cast<SoundGeometryRecord*>(registry.records.FindOrInsert(unit.unitKey));
    if (record->firstCount == -1) {
        record->firstCount = unit.counts[0];
        record->secondCount = unit.counts[1];
        record->firstItems = unit.items[0];
        record->secondItems = unit.items[1];
        for (int k = 0; k < 3; ++k) record->offset[k] = -1.0f * unit.baseOffset[k];
        EnterItems(registry, unit.items[0], unit.counts[0], kSoundGeometryFirstItemSize, unit.unitKey);
        EnterItems(registry, unit.items[1], unit.counts[1], kSoundGeometrySecondItemSize, unit.unitKey);
    }
    for (int k = 0; k < 3; ++k) record->offset[k] += offset[k];
    int32_t total = 0;
    for (int32_t i = 0; i < registry.records.Count(); ++i) {
        const auto* r = reinterpret_cast<const SoundGeometryRecord*>(registry.records.Record(i) + 16);
        total += r->firstCount + r->secondCount;
    }
    registry.totalItems = total;
}

namespace {
void RelocateStreamUnitGeometry(StreamUnit* unit, const float offset[3]) {
    const LevelRecord* level = unit->level;
    if (level == nullptr) return;
    SoundUnitGeometry geometry{};
    geometry.unitKey = static_cast<uint16_t>(unit->unitId);
    for (int k = 0; k < 2; ++k) {
        geometry.counts[k] = static_cast<int32_t>(level->soundItems[k].count);
        geometry.items[k] = level->soundItems[k].first.Get();
    }
    for (int k = 0; k < 3; ++k) geometry.baseOffset[k] = level->baseOffset[k];
    SOUND_RelocateUnitGeometry(SOUND_GetGeometryRegistry(), geometry, offset);
}
}  // namespace

void SOUND_InstallStreamUnitHooks() {
    StreamUnitGameHooks& hooks = STREAM_GameUnitHooks();
    hooks.placeMarkerSounds = &SOUND_PlaceMarkerSounds;
    hooks.relocateSoundGeometry = &RelocateStreamUnitGeometry;
}
