#include "data/stream/level_record.h"

#include <cstring>

#include "data/res/section_span.h"

namespace {

bool FieldOk(const SectionSpan& span, qel::Ref32<qel::VectorFieldDef> def) {
    if (def.IsNull()) return true;
    if (!span.Holds(def.Offset(), 1, sizeof(qel::VectorFieldDef), 4)) return false;
    const int32_t count = def->elementCount;
    return count >= 0 &&
           span.Holds(def->elements.Offset(), static_cast<uint32_t>(count), sizeof(qel::VectorFieldElementParams), 4);
}

bool CollisionOk(const SectionSpan& span, qel::Ref32<LevelCollisionList> list) {
    if (list.IsNull()) return true;
    if (!span.Holds(list.Offset(), 1, sizeof(LevelCollisionList), 4)) return false;
    return list->count >= 0 &&
           span.Holds(list->entries.Offset(), static_cast<uint32_t>(list->count), sizeof(LevelCollisionPrimitive), 4);
}

bool GroupIndexOk(int32_t index, uint32_t groupCount) {
    return index == -1 || (index >= 0 && static_cast<uint32_t>(index) < groupCount);
}

}  // namespace

bool LevelRecord_Check(const LevelRecord* level, uint32_t size, std::string* why) {
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (!level || size < sizeof(LevelRecord)) return fail("shorter than a level record");
    if (level->version != kLevelRecordVersion) return fail("wrong version");
    const SectionSpan span(level, size);
    if (!span.Holds(level->intros.first.Offset(), level->intros.count, sizeof(LevelIntro), 4))
        return fail("intros outside the level");
    for (uint32_t i = 0; i < level->intros.count; ++i) {
        const LevelIntro& intro = level->intros.first.Get()[i];
        if (intro.dependencyCount < 0 ||
            !span.Holds(intro.dependencies.Offset(), static_cast<uint32_t>(intro.dependencyCount),
                        sizeof(LevelIntroDependency), 4))
            return fail("intro dependencies outside the level");
        const qel::Ref32<char> name = intro.name;
        if (name.IsNull()) continue;
        const uint32_t room = span.Remaining(name.Offset());
        if (room == 0 || !span.Holds(name.Offset(), 1, 1) || std::memchr(name.Get(), 0, room) == nullptr)
            return fail("intro name outside the level");
    }
    if (!span.Holds(level->signals.first.Offset(), level->signals.count, sizeof(LevelSignal), 2))
        return fail("signals outside the level");
    if (!span.Holds(level->portals.first.Offset(), level->portals.count, sizeof(LevelPortal), 4))
        return fail("portals outside the level");
    if (!FieldOk(span, level->settings.environment)) return fail("environment block outside the level");

    const uint32_t groupCount = level->streamGroups.count;
    if (!span.Holds(level->streamGroups.first.Offset(), groupCount, sizeof(LevelStreamGroup), 4))
        return fail("stream groups outside the level");
    if (!span.Holds(level->cells.first.Offset(), level->cells.count, sizeof(LevelCell), 4))
        return fail("cells outside the level");
    for (uint32_t i = 0; i < level->cells.count; ++i) {
        const LevelCell& cell = level->cells.first.Get()[i];
        if (!GroupIndexOk(cell.streamGroup, groupCount)) return fail("cell stream group index out of range");
        if (!span.Holds(cell.items.Offset(), cell.itemCount, sizeof(LevelCellItem), 4))
            return fail("cell items outside the level");
        if (!span.Holds(cell.crossRefs.Offset(), cell.crossRefCount, sizeof(LevelCellCrossRef), 2))
            return fail("cell references outside the level");
        for (uint32_t k = 0; k < cell.itemCount; ++k) {
            if (!GroupIndexOk(cell.items.Get()[k].streamGroup, groupCount))
                return fail("cell item stream group index out of range");
        }
        if (!FieldOk(span, cell.environment)) return fail("cell environment block outside the level");
    }

    if (!span.Holds(level->pointGroups.first.Offset(), level->pointGroups.count, sizeof(LevelPointGroup), 4))
        return fail("point records outside the level");
    for (uint32_t i = 0; i < level->pointGroups.count; ++i) {
        const LevelPointGroup& g = level->pointGroups.first.Get()[i];
        if (g.pointCount < 0 || !span.Holds(g.points.Offset(), static_cast<uint32_t>(g.pointCount), 16, 4))
            return fail("points outside the level");
    }
    if (!span.Holds(level->boxes.first.Offset(), level->boxes.count, sizeof(LevelBox), 4))
        return fail("boxes outside the level");
    for (uint32_t i = 0; i < level->boxes.count; ++i) {
        if (!CollisionOk(span, level->boxes.first.Get()[i].collision)) return fail("box collision outside the level");
    }
    if (!span.Holds(level->placements.first.Offset(), level->placements.count, sizeof(LevelPlacement), 4))
        return fail("placements outside the level");
    for (uint32_t i = 0; i < level->placements.count; ++i) {
        if (!CollisionOk(span, level->placements.first.Get()[i].collision))
            return fail("placement collision outside the level");
    }
    if (!span.Holds(level->paths.first.Offset(), level->paths.count, sizeof(LevelPath), 4))
        return fail("paths outside the level");
    for (uint32_t i = 0; i < level->paths.count; ++i) {
        const LevelPath& p = level->paths.first.Get()[i];
        if (p.nodeCount < 0 || !span.Holds(p.nodes.Offset(), static_cast<uint32_t>(p.nodeCount), 16, 4))
            return fail("path nodes outside the level");
    }
    if (!span.Holds(level->lights.first.Offset(), level->lights.count, sizeof(LevelLight), 4))
        return fail("lights outside the level");
    if (!level->collision.IsNull()) {
        if (!span.Holds(level->collision.Offset(), 1, sizeof(LevelCollisionRecord), 4))
            return fail("collision record outside the level");
        const LevelCollisionRecord& c = *level->collision;
        if (!span.Holds(c.signalFaces.Offset(), c.signalFaceCount, sizeof(LevelSignalFace), 4))
            return fail("signal faces outside the level");
        for (uint32_t i = 0; i < c.signalFaceCount; ++i) {
            const uint16_t index = c.signalFaces.Get()[i].signalIndex;
            if (index != kNoSignal && index >= level->signals.count) return fail("signal face names no signal");
        }
    }
    if (!level->settings.areaBlend.IsNull()) {
        // Resolved only once it is known to lie inside the level.
        if (!span.Holds(level->settings.areaBlend.Offset(), 1, sizeof(LevelAreaBlend), 4))
            return fail("area blend outside the level");
        const LevelAreaBlend* blend = level->settings.areaBlend.Get();
        if (!span.Holds(blend->block.Offset(), blend->block.IsNull() ? 0 : 1, sizeof(LevelEnvironmentBlock), 4))
            return fail("environment block outside the level");
    }
    if (!span.Holds(level->soundMarkers.first.Offset(), level->soundMarkers.count, sizeof(LevelSoundMarker), 4))
        return fail("sound markers outside the level");
    for (uint32_t i = 0; i < level->soundMarkers.count; ++i) {
        const LevelSoundMarker& m = level->soundMarkers.first.Get()[i];
        if (m.soundCount < 0 || m.triggerCount < 0) return fail("sound marker with a negative count");
        const uint32_t sounds = static_cast<uint32_t>(m.soundCount);
        if (!span.Holds(m.handles.Offset(), sounds, sizeof(LevelSoundHandleSlot), 4) ||
            !span.Holds(m.soundIds.Offset(), sounds, 4, 4))
            return fail("sound marker sounds outside the level");
        if (!span.Holds(m.triggers.Offset(), static_cast<uint32_t>(m.triggerCount), sizeof(LevelSoundTrigger), 4))
            return fail("sound triggers outside the level");
        for (int32_t t = 0; t < m.triggerCount; ++t) {
            const LevelSoundTrigger& trigger = m.triggers.Get()[t];
            if (!span.Holds(trigger.sounds.Offset(), trigger.soundCount, 4, 4))
                return fail("sound trigger indices outside the level");
            for (uint32_t k = 0; k < trigger.soundCount; ++k) {
                // Negative means "none"; anything else indexes the marker's sounds.
                if (trigger.sounds.Get()[k] >= m.soundCount)
                    return fail("sound trigger names a sound its marker does not have");
            }
        }
    }
    if (!span.Holds(level->soundItems[0].first.Offset(), level->soundItems[0].count, 48, 4) ||
        !span.Holds(level->soundItems[1].first.Offset(), level->soundItems[1].count, 64, 4))
        return fail("sound geometry outside the level");
    if (!span.Holds(level->weather.Offset(), 1, sizeof(LevelWeather), 4) && !level->weather.IsNull())
        return fail("weather settings outside the level");
    // The markup lists themselves; each record's polyline, points and chain are
    // checked when the record is added, so one bad record is skipped alone.
    if (!span.Holds(level->markupBoxes.first.Offset(), level->markupBoxes.count, sizeof(MarkupRecord), 4))
        return fail("markup records outside the level");
    if (!span.Holds(level->markupPolylines.first.Offset(), level->markupPolylines.count, sizeof(MarkupSource), 4))
        return fail("markup sources outside the level");
    if (!level->markerBlock.IsNull()) {
        if (!span.Holds(level->markerBlock.Offset(), 1, sizeof(LevelMarkerBlock), 4))
            return fail("marker block outside the level");
        const LevelMarkerBlock& block = *level->markerBlock;
        if (!span.Holds(block.markers.Offset(), block.markerCount, sizeof(LevelMarker), 4))
            return fail("markers outside the level");
        if (!span.Holds(block.cameraViews.Offset(), block.cameraViewCount, kLevelCameraViewSize, 4))
            return fail("camera views outside the level");
        if (!span.Holds(block.underWaterRays.Offset(), block.underWaterRayCount, kLevelUnderWaterRaySize, 4))
            return fail("under-water rays outside the level");
    }
    if (!span.Holds(level->terrainGroups.first.Offset(), level->terrainGroups.count, sizeof(LevelTerrainGroup), 4))
        return fail("terrain groups outside the level");
    for (uint32_t i = 0; i < level->terrainGroups.count; ++i) {
        const qel::Ref32<LevelTerrainCollision> collision = level->terrainGroups.first.Get()[i].collision;
        if (!collision.IsNull() && !span.Holds(collision.Offset(), 1, sizeof(LevelTerrainCollision), 1))
            return fail("terrain group collision record outside the level");
    }
    return true;
}
