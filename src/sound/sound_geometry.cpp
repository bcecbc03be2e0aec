/*
 * Keeps track of where each streamed unit's sound geometry lies and feeds its region graph to
 * sound propagation. The streaming hooks installed at the end drive it: entering or moving a unit
 * first updates its registry record, then hands over a graph placed at that record's offset, and
 * releasing it undoes both. Records are keyed by the unit id cut to 16 bits, and the same cut has
 * to be used everywhere.
 */
#include "sound/sound_geometry.h"

#include <string>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "sound/sound_propagation.h"
#include "sound/sound_triggers.h"

namespace {
SoundGeometryRegistry s_registry;

// Items are known by their arena offset: item 2 of a 48-byte array lies 96 bytes after the first.
// An offset already in the map has its key replaced, so the latest unit to enter it owns it.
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

// The registry total: the items of every record whose unit is entered.
void Recount(SoundGeometryRegistry& registry) {
    // Summed afresh from the records instead of adjusted, so repeated moves cannot count a unit
    // twice. The -1 of an empty record has to be skipped or it would lower the total.
    int32_t total = 0;
    for (int32_t i = 0; i < registry.records.Count(); ++i) {
        const auto* r = reinterpret_cast<const SoundGeometryRecord*>(registry.records.Record(i) + 16);
        if (r->firstCount != -1) total += r->firstCount + r->secondCount;
    }
    registry.totalItems = total;
}
}  // namespace

SoundGeometryRegistry& SOUND_GetGeometryRegistry() { return s_registry; }

void SOUND_RelocateUnitGeometry(SoundGeometryRegistry& registry, const SoundUnitGeometry& unit, const float offset[3]) {
    if (unit.counts[0] <= 0 && unit.counts[1] <= 0) return;
    auto* record = reinterpret_cast<SoundGeometryRecord*>(registry.records.FindOrInsert(unit.unitKey));
    // Counts and items are taken only on the first call after the record was created or emptied;
    // later calls just add their move.
    if (record->firstCount == -1) {
        record->firstCount = unit.counts[0];
        record->secondCount = unit.counts[1];
        record->firstItems = unit.items[0];
        record->secondItems = unit.items[1];
        // The stored offset starts at minus the base offset. With a base x of 10, a first move of
        // 0 gives -10, and a later move of 5 gives -5.
        for (int k = 0; k < 3; ++k) record->offset[k] = -1.0f * unit.baseOffset[k];
        EnterItems(registry, unit.items[0], unit.counts[0], kSoundGeometryFirstItemSize, unit.unitKey);
        EnterItems(registry, unit.items[1], unit.counts[1], kSoundGeometrySecondItemSize, unit.unitKey);
    }
    for (int k = 0; k < 3; ++k) record->offset[k] += offset[k];
    Recount(registry);
}

void SOUND_ForgetUnitGeometry(SoundGeometryRegistry& registry, uint16_t unitKey) {
    const int32_t at = registry.records.LowerBound(unitKey);
    // LowerBound may stop at the end or at another unit's key, so both are tested; a unit that was
    // never entered is left alone.
    if (at >= registry.records.Count() || registry.records.KeyAt(at) != unitKey) return;
    // The unit's level goes: a later load of it enters its items afresh, at
    // its base offset, instead of adding its moves to the old ones.
    SoundGeometryRecordTraits::FillDefault(registry.records.Record(at), unitKey);
    Recount(registry);
}

// Needs the unit's registry record for the graph's origin, so SOUND_RelocateUnitGeometry has to
// run first; without a record nothing is entered. A unit without items in its first array gets no
// graph, even if the second has some.
void SOUND_EnterRegionGraph(const StreamUnit& unit, const SoundGeometryRegistry& registry) {
    SoundPropagation* propagation = SOUND_GetPropagation();
    const LevelRecord* level = unit.level;
    if (propagation == nullptr || level == nullptr || level->soundItems[0].count == 0) return;
    const uint16_t key = static_cast<uint16_t>(unit.unitId);
    const int32_t at = registry.records.LowerBound(key);
    if (at >= registry.records.Count() || registry.records.KeyAt(at) != key) return;
    const auto* record = reinterpret_cast<const SoundGeometryRecord*>(registry.records.Record(at) + 16);
    PropagationUnit graph;
    graph.key = key;
    graph.regions = reinterpret_cast<const LevelSoundRegion*>(level->soundItems[0].first.Get());
    graph.regionCount = static_cast<int32_t>(level->soundItems[0].count);
    graph.portals = reinterpret_cast<const LevelSoundPortal*>(level->soundItems[1].first.Get());
    graph.portalCount = static_cast<int32_t>(level->soundItems[1].count);
    for (int k = 0; k < 3; ++k) graph.origin[k] = record->offset[k];
    std::string why;
    // The graph is checked against the level's own extent in the arena before propagation gets its
    // pointers.
    if (!SOUND_CheckRegionGraph(graph, qel::ArenaOffsetOf(level), unit.levelSize, &why)) {
        QEL_DPRINTF(g_dcSound, "Unit %d has no propagation regions: %s\n", unit.unitId, why.c_str());
        // Takes out any graph entered earlier under this key, so a refused one does not leave the
        // old placement behind.
        propagation->RemoveUnit(key);
        return;
    }
    propagation->AddUnit(graph);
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
    // The order matters: the record must hold the new offset before the graph is built from it.
    SOUND_RelocateUnitGeometry(SOUND_GetGeometryRegistry(), geometry, offset);
    SOUND_EnterRegionGraph(*unit, SOUND_GetGeometryRegistry());
}
}  // namespace

void SOUND_InstallStreamUnitHooks() {
    StreamUnitGameHooks& hooks = STREAM_GameUnitHooks();
    hooks.placeMarkerSounds = &SOUND_PlaceMarkerSounds;
    hooks.relocateSoundGeometry = &RelocateStreamUnitGeometry;
    hooks.releaseSoundGeometry = [](StreamUnit* unit) {
        const uint16_t key = static_cast<uint16_t>(unit->unitId);
        // Without a propagation manager the registry record is still emptied.
        if (SoundPropagation* propagation = SOUND_GetPropagation()) propagation->RemoveUnit(key);
        SOUND_ForgetUnitGeometry(SOUND_GetGeometryRegistry(), key);
    };
    // A unit that is never moved still has its graph, at its base offset.
    hooks.enterSoundGeometry = [](StreamUnit* unit) {
        // A zero move is enough to create the record, and it leaves the offset of one already
        // entered unchanged.
        const float none[3] = {0.0f, 0.0f, 0.0f};
        RelocateStreamUnitGeometry(unit, none);
    };
}
