/*
 * Lays out a LevelSpec as a level section and wraps it in a resource file. BuildLevelSection
 * reserves the level record first and writes its plain values, then the helpers append the tables
 * and patch counts and references into that record at `base`. Tables with nested data take two
 * passes: the records go down as one contiguous array, then whatever each record refers to is
 * appended and referenced through the record's computed offset. The helpers share one
 * SectionLayout and pass offsets around, which stay valid as more data is appended.
 */
#include "datagen/level_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datagen/camera_level_writer.h"

namespace datagen {

namespace {

// The result is relative to the record that holds the list, so a caller must add that record's
// base before patching the reference.
template <class T>
constexpr uint32_t ListFirst(size_t listOffset) {
    return static_cast<uint32_t>(listOffset + offsetof(LevelList<T>, first));
}

// Appends records and points the list at `listOffset` of the record at `base` at them.
template <class T>
uint32_t PutList(SectionLayout& layout, uint32_t base, size_t listOffset, const std::vector<T>& records) {
    LevelList<T> list{};
    list.count = static_cast<uint32_t>(records.size());
    // Just the four bytes of the count are copied into the record, which leaves its other fields
    // as they were. The record must therefore already be in the layout when a list is put.
    std::memcpy(layout.Data().data() + base + listOffset, &list.count, 4);
    // An empty list still has its count of 0 written but gets no reference. The 0 returned is no
    // real offset; callers use the result only in loops over the same records, which do not run
    // then.
    if (records.empty()) return 0;
    const uint32_t at = layout.AddArray(records, 4);
    layout.Ref(base + ListFirst<T>(listOffset), at);
    return at;
}

// The navigation block: each image laid out in the level and named by its
// entry (not held by the kit: handle -1), the link groups and the vector.
void PutNavigation(SectionLayout& layout, uint32_t base, const LevelSpec& spec) {
    // The entries go down first with size 0 and no image, since an image's offset is known only
    // once it has been appended. The loop below then patches the size and the reference of each
    // entry.
    std::vector<LevelNavImage> entries(spec.navImages.size(), LevelNavImage{{}, 0, -1, 0});
    const uint32_t entriesAt = PutList(layout, base, offsetof(LevelRecord, navImages), entries);
    for (size_t i = 0; i < spec.navImages.size(); ++i) {
        const Bytes& image = spec.navImages[i];
        const uint32_t entry = entriesAt + static_cast<uint32_t>(i * sizeof(LevelNavImage));
        layout.Put(entry + offsetof(LevelNavImage, size), static_cast<uint32_t>(image.size()));
        // Images are aligned to 16 bytes. An empty image keeps its entry, with a size of 0 and no
        // reference, so the indices of the later images do not shift.
        if (!image.empty()) layout.Ref(entry + offsetof(LevelNavImage, image), layout.AddArray(image, 16));
    }
    PutList(layout, base, offsetof(LevelRecord, navLinkGroups), spec.navLinkGroups);
    // Single values such as this one are put straight into the level record. They have to come
    // after the whole record has been written, or that write would replace them with its own
    // values.
    layout.Put(base + offsetof(LevelRecord, navRelocation), spec.navRelocation);
    PutList(layout, base, offsetof(LevelRecord, plannerVolumes), spec.plannerVolumes);
    PutList(layout, base, offsetof(LevelRecord, waypointSets), spec.waypointSets);
    PutList(layout, base, offsetof(LevelRecord, unitSignals), spec.unitSignals);
    layout.Put(base + offsetof(LevelRecord, enterSignal), spec.enterSignal);
    layout.Put(base + offsetof(LevelRecord, surfaceSignal), spec.surfaceSignal);
    layout.Put(base + offsetof(LevelRecord, switchSignal), spec.switchSignal);
    layout.Put(base + offsetof(LevelRecord, objectiveIndex), spec.objectiveIndex);
    layout.Put(base + offsetof(LevelRecord, objectiveFlag), spec.objectiveFlag);
    PutList(layout, base, offsetof(LevelRecord, jumpHelpers), spec.jumpHelpers);
}

// Packs points as four floats with a zero in the fourth place: (1, 2, 3) becomes 1, 2, 3, 0. Every
// point must have at least three values, as the indexing is unchecked; further values are dropped.
std::vector<float> Flatten4(const std::vector<std::vector<float>>& points) {
    std::vector<float> flat;
    for (const auto& p : points) flat.insert(flat.end(), {p[0], p[1], p[2], 0.0f});
    return flat;
}

// Writes three things in turn: the markup records with their polylines, the markup sources with
// their points and chains, and the marker block. The last part leaves early when it has nothing to
// write, so code added at the end of this function would not run for every level.
void PutMarkup(SectionLayout& layout, uint32_t base, const LevelSpec& spec) {
    std::vector<MarkupRecord> records;
    for (const MarkupRecordSpec& r : spec.markup) records.push_back(r.record);
    const uint32_t recordsAt = PutList(layout, base, offsetof(LevelRecord, markupBoxes), records);
    for (size_t i = 0; i < spec.markup.size(); ++i) {
        const auto& points = spec.markup[i].points;
        if (points.empty()) continue;
        MarkupPolyline header{};
        header.count = static_cast<int32_t>(points.size());
        // The header and its points are two separate additions, but the record refers to the
        // header alone. The points therefore have to follow it directly; nothing may be appended
        // between the two.
        const uint32_t at = layout.Add(&header, sizeof header, 16);
        const std::vector<float> flat = Flatten4(points);
        layout.Add(flat.data(), flat.size() * sizeof(float), 4);
        layout.Ref(recordsAt + static_cast<uint32_t>(i * sizeof(MarkupRecord)) + offsetof(MarkupRecord, polyline), at);
    }

    std::vector<MarkupSource> sources;
    for (const MarkupSourceSpec& s : spec.markupSources) {
        sources.push_back(s.source);
        // The count in the spec's source record is overwritten with the real number of points, so
        // the two cannot disagree.
        sources.back().pointCount = static_cast<int32_t>(s.points.size());
    }
    const uint32_t sourcesAt = PutList(layout, base, offsetof(LevelRecord, markupPolylines), sources);
    for (size_t i = 0; i < spec.markupSources.size(); ++i) {
        const MarkupSourceSpec& s = spec.markupSources[i];
        const uint32_t at = sourcesAt + static_cast<uint32_t>(i * sizeof(MarkupSource));
        std::vector<MarkupSourcePoint> points(s.points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            // Clearing the whole point zeroes the fields and padding that the spec does not
            // supply; only the position is filled in.
            std::memset(&points[k], 0, sizeof points[k]);
            for (int c = 0; c < 3; ++c) points[k].position[c] = s.points[k][c];
        }
        if (!points.empty()) layout.Ref(at + offsetof(MarkupSource, points), layout.AddArray(points));
        // Just sources of kind 1 carry a chain. For another kind the spec's chain type, chain word
        // and link radii are ignored.
        if (s.source.kind != 1) continue;
        MarkupChain chain{};
        chain.type = s.chainType;
        const uint32_t chainAt = layout.AddRecord(chain);
        layout.Ref(at + offsetof(MarkupSource, chain), chainAt);
        // The chain block is written as zeros except for the four bytes at offset 8, which come
        // from the spec.
        uint8_t block[kMarkupChainBlockSize] = {};
        std::memcpy(block + 8, &s.chainWord8, 4);
        layout.Ref(chainAt + offsetof(MarkupChain, chainBlock), layout.Add(block, sizeof block, 4));
        // One zeroed record of kMarkupChainLinkSize bytes per radius. Link k's radius is copied to
        // k * kMarkupChainLinkSize + kMarkupChainLinkRadius, and the rest of the link stays zero.
        std::vector<uint8_t> links(s.linkRadii.size() * kMarkupChainLinkSize, 0);
        for (size_t k = 0; k < s.linkRadii.size(); ++k)
            std::memcpy(links.data() + k * kMarkupChainLinkSize + kMarkupChainLinkRadius, &s.linkRadii[k], 4);
        if (!links.empty()) layout.Ref(chainAt + offsetof(MarkupChain, links), layout.AddArray(links));
    }

    // The three lists share one block, so it is written as soon as one of them has entries. With
    // none of them the level record gets no marker block reference, and the function ends here.
    if (spec.markers.empty() && spec.occupancyGroups.empty() && spec.underWaterRays.empty()) return;
    LevelMarkerBlock block{};
    block.markerCount = static_cast<uint32_t>(spec.markers.size());
    block.occupancyCount = static_cast<uint32_t>(spec.occupancyGroups.size());
    block.underWaterRayCount = static_cast<uint32_t>(spec.underWaterRays.size());
    const uint32_t blockAt = layout.AddRecord(block);
    layout.Ref(base + offsetof(LevelRecord, markerBlock), blockAt);
    if (!spec.markers.empty())
        layout.Ref(blockAt + offsetof(LevelMarkerBlock, markers), layout.AddArray(spec.markers));
    if (!spec.underWaterRays.empty()) {
        std::vector<LevelUnderWaterRay> rays;
        for (const auto& ray : spec.underWaterRays) rays.push_back(ray.record);
        // The pointer in the spec's record is an address in this process and means nothing in the
        // file. It is cleared, and rays that have a grid get a proper reference below.
        for (LevelUnderWaterRay& ray : rays) ray.grid = nullptr;
        const uint32_t raysAt = layout.AddArray(rays);
        layout.Ref(blockAt + offsetof(LevelMarkerBlock, underWaterRays), raysAt);
        for (size_t i = 0; i < rays.size(); ++i) {
            const auto& ray = spec.underWaterRays[i];
            // A grid size of zero or less means the ray has no grid; its record is still written.
            if (ray.gridSize <= 0) continue;
            std::vector<uint8_t> grid(static_cast<size_t>(RayGridBytes(ray.gridSize)), 0);
            // The grid starts with its size, copied as raw bytes; the cell entries begin at
            // kRayGridEntries.
            std::memcpy(grid.data(), &ray.gridSize, sizeof ray.gridSize);
            // Copying stops at the end of the spec's list or of the grid, whichever comes first.
            // Cells the spec leaves out stay 0 and surplus ones are dropped. Each cell sets one
            // byte of its entry, at kRayGridEntries + c * kRayGridEntrySize.
            for (size_t c = 0; c < ray.solid.size() && c * kRayGridEntrySize + kRayGridEntries < grid.size(); ++c)
                grid[kRayGridEntries + c * kRayGridEntrySize] = ray.solid[c];
            layout.Ref(raysAt + static_cast<uint32_t>(i * sizeof(LevelUnderWaterRay)) +
                           offsetof(LevelUnderWaterRay, grid),
                       layout.Add(grid.data(), grid.size(), 4));
        }
    }
    if (spec.occupancyGroups.empty()) return;
    // Builds a 4 by 4 matrix that places something without turning it. Elements 0, 5, 10 and 15
    // are the ones divisible by 5 and form the diagonal of ones; the position goes into elements
    // 12 to 14.
    auto placed = [](float* m, const float* p) {
        for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        for (int k = 0; k < 3; ++k) m[12 + k] = p[k];
    };
    std::vector<LevelOccupancyGroup> groups(spec.occupancyGroups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        groups[g] = LevelOccupancyGroup{};
        placed(groups[g].matrix, spec.occupancyGroups[g].position);
        groups[g].pointCount = static_cast<uint32_t>(spec.occupancyGroups[g].points.size());
    }
    const uint32_t groupsAt = layout.AddArray(groups);
    layout.Ref(blockAt + offsetof(LevelMarkerBlock, occupancyGroups), groupsAt);
    // A second pass, because the points of a group can only be referenced once the group array has
    // its place. A group without points keeps its count of 0 and gets no reference.
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto& specPoints = spec.occupancyGroups[g].points;
        if (specPoints.empty()) continue;
        std::vector<LevelOccupancyPoint> points(specPoints.size());
        for (size_t i = 0; i < points.size(); ++i) {
            // The points are cleared first, so that fields not assigned below, and any padding,
            // are zero in the file rather than left to chance.
            std::memset(&points[i], 0, sizeof points[i]);
            placed(points[i].matrix, specPoints[i].position);
            for (int k = 0; k < 3; ++k) points[i].values[k] = specPoints[i].values[k];
            points[i].flags = specPoints[i].flags;
            points[i].radius = specPoints[i].radius;
            points[i].tacticalKind = specPoints[i].tacticalKind;
            points[i].tacticWords[0] = specPoints[i].tacticWords[0];
            points[i].tacticWords[1] = specPoints[i].tacticWords[1];
        }
        layout.Ref(groupsAt + static_cast<uint32_t>(g * sizeof(LevelOccupancyGroup)) + offsetof(LevelOccupancyGroup, points),
                   layout.AddArray(points));
    }
}

// Paths with their nodes and a zeroed node-reference table each.
void PutPaths(SectionLayout& layout, uint32_t base, const std::vector<LevelPathSpec>& specs) {
    std::vector<LevelPath> paths(specs.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        paths[i] = LevelPath{};
        for (int k = 0; k < 3; ++k) paths[i].position[k] = specs[i].position[k];
        paths[i].nodeCount = static_cast<int32_t>(specs[i].nodes.size());
    }
    const uint32_t pathsAt = PutList(layout, base, offsetof(LevelRecord, paths), paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (specs[i].nodes.empty()) continue;
        const uint32_t at = pathsAt + static_cast<uint32_t>(i * sizeof(LevelPath));
        layout.Ref(at + offsetof(LevelPath, nodes), layout.AddArray(Flatten4(specs[i].nodes)));
        // The table needs one word for each node, so its length must follow the node count stored
        // in the path.
        const std::vector<uint32_t> refs(specs[i].nodes.size(), 0);
        layout.Ref(at + offsetof(LevelPath, nodeRefs), layout.AddArray(refs));
    }
}

// The intro's spline data: an identity matrix and a translation set whose
// key k sits at frame k.
void WriteIntroSpline(SectionLayout& layout, uint32_t introAt, const LevelIntroSpec& s) {
    if (s.splineTranslation.empty()) return;
    LevelSplineData data{};
    // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal of the matrix.
    for (int k = 0; k < 4; ++k) data.matrix[k * 5] = 1.0f;
    const uint32_t dataAt = layout.AddRecord(data);
    LevelSplineCurve curve{};
    curve.keyCount = static_cast<uint16_t>(s.splineTranslation.size());
    curve.mode = s.splineCurveMode;
    // The spec's key times count only when there is exactly one for each key. Otherwise they are
    // ignored as a whole and key k sits at time k.
    const bool timed = s.splineKeyTimes.size() == s.splineTranslation.size();
    const auto timeOf = [&](size_t k) { return timed ? s.splineKeyTimes[k] : static_cast<float>(k); };
    // The length is the last key's time, and is set only for explicit times; with the default
    // times the curve keeps its initial length.
    if (timed) curve.length = s.splineKeyTimes.back();
    // The curve header and its keys are built as one block because the spline refers to the curve
    // alone, and the keys are found directly behind it.
    std::vector<uint8_t> bytes(sizeof curve + s.splineTranslation.size() * sizeof(LevelSplineKey));
    std::memcpy(bytes.data(), &curve, sizeof curve);
    for (size_t k = 0; k < s.splineTranslation.size(); ++k) {
        LevelSplineKey key{};
        for (int c = 0; c < 3; ++c) key.value[c] = s.splineTranslation[k][c];
        key.time = timeOf(k);
        // The reciprocal of the time to the next key. Times 0, 2 and 6 give 0.5, 0.25 and, for the
        // last key, 0, since nothing follows it. Explicit times must rise strictly: two equal
        // times would divide by zero.
        key.inverseDuration = k + 1 < s.splineTranslation.size() ? 1.0f / (timeOf(k + 1) - timeOf(k)) : 0.0f;
        std::memcpy(bytes.data() + sizeof curve + k * sizeof key, &key, sizeof key);
    }
    const uint32_t curveAt = layout.Add(bytes.data(), bytes.size(), 4);
    layout.Ref(dataAt + offsetof(LevelSplineData, curves), curveAt);
    layout.Ref(introAt + offsetof(LevelIntro, spline), dataAt);
}

// A generator's overrides block: kind 0, the settings, its entry table, the
// entries' position lists and records.
void WriteIntroSpawner(SectionLayout& layout, uint32_t introAt, const LevelIntroSpec& s) {
    if (!s.spawner) return;
    const SpawnerSettingsSpec& g = *s.spawner;
    // The kind word and the settings form one record. Value initialisation leaves the kind at 0,
    // and the assertion makes sure the settings start 4 bytes in, which the offset arithmetic
    // below relies on.
    struct Block {
        int32_t kind;
        SpawnerSettings settings;
    } block{};
    static_assert(sizeof(Block) == 4 + sizeof(SpawnerSettings));
    block.settings.maxAlive = g.maxAlive;
    block.settings.totalLimit = g.totalLimit;
    // The spec's four delays are ordered as the normal minimum and maximum, then the minimum and
    // maximum for the full state.
    block.settings.delayMin = g.delays[0];
    block.settings.delayMax = g.delays[1];
    block.settings.fullDelayMin = g.delays[2];
    block.settings.fullDelayMax = g.delays[3];
    block.settings.despawnFlagged = g.despawnFlagged;
    block.settings.despawnOther = g.despawnOther;
    block.settings.flags = g.flags;
    block.settings.lifetime = g.lifetime;
    block.settings.referenceId = g.referenceId;
    const uint32_t blockAt = layout.AddRecord(block);
    layout.Ref(introAt + offsetof(LevelIntro, overrides), blockAt);
    const uint32_t settingsAt = blockAt + 4;
    // The table is a count word with the entries packed right behind it, so entry i lies at 4 + i
    // * sizeof(SpawnerEntry). It is assembled as bytes to keep the two parts in one block.
    std::vector<uint8_t> table(4 + g.entries.size() * sizeof(SpawnerEntry));
    const uint32_t count = static_cast<uint32_t>(g.entries.size());
    std::memcpy(table.data(), &count, 4);
    for (size_t i = 0; i < g.entries.size(); ++i) {
        SpawnerEntry e{};
        e.objectId = g.entries[i].objectId;
        e.weight = g.entries[i].weight;
        e.key = g.entries[i].key;
        e.positionMode = g.entries[i].positionMode;
        e.noPositionWeight = g.entries[i].noPositionWeight;
        e.positionCount = static_cast<uint32_t>(g.entries[i].positions.size());
        e.scriptId = g.entries[i].scriptId;
        std::memcpy(table.data() + 4 + i * sizeof e, &e, sizeof e);
    }
    const uint32_t tableAt = layout.Add(table.data(), table.size(), 4);
    layout.Ref(settingsAt + offsetof(SpawnerSettings, entries), tableAt);
    for (size_t i = 0; i < g.entries.size(); ++i) {
        const auto& positions = g.entries[i].positions;
        if (positions.empty()) continue;
        std::vector<SpawnerPosition> list(positions.size());
        // The weights are laid out first as one array; the record reference of each position is
        // patched in afterwards, when its record has been appended.
        for (size_t p = 0; p < positions.size(); ++p) list[p] = SpawnerPosition{positions[p].weight, {}};
        const uint32_t listAt = layout.AddArray(list);
        // The extra 4 skips the count word at the head of the table. Leaving it out would patch a
        // field of the wrong place in the entry.
        layout.Ref(tableAt + 4 + static_cast<uint32_t>(i * sizeof(SpawnerEntry)) + offsetof(SpawnerEntry, positions),
                   listAt);
        for (size_t p = 0; p < positions.size(); ++p) {
            SpawnerPositionRecord record{};
            for (int c = 0; c < 3; ++c) record.position[c] = positions[p].position[c];
            record.position[3] = 1.0f;
            layout.Ref(listAt + static_cast<uint32_t>(p * sizeof(SpawnerPosition)) + offsetof(SpawnerPosition, record),
                       layout.AddRecord(record));
        }
    }
}

// A model-and-parts overrides block and the part mask word it names.
void WriteIntroModelOverrides(SectionLayout& layout, uint32_t introAt, const LevelIntroSpec& s) {
    // The model overrides and the spawner would use the same overrides reference of the intro, so
    // the spawner takes precedence when a spec has both.
    if (!s.modelOverrides || s.spawner) return;
    const IntroModelOverridesSpec& o = *s.modelOverrides;
    IntroOverrides block{};
    block.kind = o.kind;
    block.payload.value1 = o.value1;
    block.payload.value2 = o.value2;
    block.payload.modelIndex = o.modelIndex;
    const uint32_t blockAt = layout.AddRecord(block);
    layout.Ref(introAt + offsetof(LevelIntro, overrides), blockAt);
    if (o.partMask)
        layout.Ref(blockAt + offsetof(IntroOverrides, payload) + offsetof(IntroOverridePayload, partMask),
                   layout.AddRecord(*o.partMask));
}

// A trigger's overrides block: kind 19 and its shape.
void WriteIntroTriggerShape(SectionLayout& layout, uint32_t introAt, const LevelIntroSpec& s) {
    if (!s.triggerShape || s.water || s.spawner || s.modelOverrides) return;
    struct Block {
        int32_t kind;
        IntroTriggerShape shape;
    } block{kIntroOverrideTriggerShape, *s.triggerShape};
    // This field goes into the file as 0 whatever the spec's shape holds.
    block.shape.zero44 = 0;
    static_assert(offsetof(Block, shape) == 4);
    layout.Ref(introAt + offsetof(LevelIntro, overrides), layout.AddRecord(block));
}

// A water volume's overrides block: kind 11 and its record.
void WriteIntroWater(SectionLayout& layout, uint32_t introAt, const LevelIntroSpec& s) {
    // Water gives way to a spawner or to model overrides, as the intro has one overrides
    // reference. In turn, a spec with water gets neither a trigger shape nor a patrol path.
    if (!s.water || s.spawner || s.modelOverrides) return;
    struct Block {
        int32_t kind;
        IntroWaterRecord record;
    } block{kIntroOverrideWater, *s.water};
    static_assert(offsetof(Block, record) == 4);
    layout.Ref(introAt + offsetof(LevelIntro, overrides), layout.AddRecord(block));
}

// An enemy's patrol path: a kind-1026 overrides block whose payload names the
// path record at 44.
// One patrol path record with its points and values; its offset.
uint32_t WritePatrolPathRecord(SectionLayout& layout, const IntroPatrolPathSpec& p) {
    // Appends the path record before its arrays and returns its offset, so the caller can refer to
    // it from the payload or from the list of alternatives. It does not look at the spec's
    // alternatives, so those are written for the main path only.
    LevelPatrolPath path{};
    for (int k = 0; k < 4; ++k) path.matrix[k * 5] = 1.0f;
    path.pointCount = static_cast<uint32_t>(p.points.size());
    path.startIndex = p.startIndex;
    const uint32_t pathAt = layout.AddRecord(path);
    std::vector<float> points;
    // The fourth value is 1 here, unlike the zero that Flatten4 writes for level paths.
    for (const auto& q : p.points) points.insert(points.end(), {q[0], q[1], q[2], 1.0f});
    if (!points.empty()) layout.Ref(pathAt + offsetof(LevelPatrolPath, points), layout.AddArray(points));
    if (p.values) layout.Ref(pathAt + offsetof(LevelPatrolPath, values), layout.AddRecord(*p.values));
    return pathAt;
}

void WriteIntroPatrolPath(SectionLayout& layout, uint32_t introAt, const LevelIntroSpec& s) {
    if (!s.patrolPath || s.water || s.spawner || s.modelOverrides) return;
    const IntroPatrolPathSpec& p = *s.patrolPath;
    // The kind word, then the model part; with alternatives the list word too.
    const uint32_t payloadBytes =
        p.alternatives.empty() ? static_cast<uint32_t>(sizeof(IntroOverridePayload)) : kIntroPatrolPayloadBytes;
    // The block is reserved by size instead of being added as a record, because its payload is
    // longer when there are alternatives. Its kind word and references are then put in one at a
    // time.
    const uint32_t blockAt = layout.Reserve(4 + payloadBytes, 4);
    layout.Put(blockAt, kIntroOverridePatrolPath);
    layout.Ref(introAt + offsetof(LevelIntro, overrides), blockAt);
    const uint32_t payloadAt = blockAt + static_cast<uint32_t>(offsetof(IntroOverrides, payload));
    layout.Ref(payloadAt + kPatrolPayloadDefaultPath, WritePatrolPathRecord(layout, p));
    if (p.alternatives.empty()) return;
    // Three levels of indirection: the payload names the list, the list names a table of 4-byte
    // references, and each of those names a path record. The count covers the alternatives alone;
    // the default path has its own reference in the payload.
    LevelPatrolPathList list{};
    list.count = static_cast<uint32_t>(p.alternatives.size());
    const uint32_t listAt = layout.AddRecord(list);
    const uint32_t wordsAt = layout.Reserve(4 * p.alternatives.size(), 4);
    layout.Ref(listAt + offsetof(LevelPatrolPathList, paths), wordsAt);
    for (size_t k = 0; k < p.alternatives.size(); ++k)
        layout.Ref(wordsAt + static_cast<uint32_t>(4 * k), WritePatrolPathRecord(layout, p.alternatives[k]));
    layout.Ref(payloadAt + kPatrolPayloadAlternatives, listAt);
}

// The unit's collision-mesh block: the count, then per mesh its record, its
// owner (the mesh's owner reference names it) and the counts the loader checks
// the arrays by; then each mesh's vertices, faces, tree and owner flag bytes.
void PutCollisionMeshes(SectionLayout& layout, uint32_t base, const std::vector<LevelCollisionMeshSpec>& meshes) {
    // The size is taken from where the mesh array starts, not from the size of the block type, so
    // it fits whatever number of meshes there is. The entries are contiguous, and their arrays
    // follow behind the block.
    const uint32_t blockAt = layout.Reserve(
        offsetof(LevelCollisionMeshBlock, meshes) + meshes.size() * sizeof(LevelCollisionMesh), 4);
    layout.Ref(base + offsetof(LevelRecord, collisionMeshes), blockAt);
    layout.Put(blockAt, static_cast<uint32_t>(meshes.size()));
    for (size_t i = 0; i < meshes.size(); ++i) {
        const LevelCollisionMeshSpec& m = meshes[i];
        const uint32_t at = blockAt + static_cast<uint32_t>(offsetof(LevelCollisionMeshBlock, meshes) +
                                                            i * sizeof(LevelCollisionMesh));
        LevelCollisionMesh entry{};
        // The first vertex sets both bounds and later ones widen them: x values of -3, 5 and 1
        // give a minimum of -3 and a maximum of 5. Starting from the first vertex matters, since
        // starting from zero would pull the origin into the box. A mesh without vertices keeps its
        // initial bounds.
        for (size_t v = 0; v < m.vertices.size(); ++v) {
            for (int k = 0; k < 3; ++k) {
                const float c = m.vertices[v].at(k);
                if (v == 0 || c < entry.mesh.boundsMin[k]) entry.mesh.boundsMin[k] = c;
                if (v == 0 || c > entry.mesh.boundsMax[k]) entry.mesh.boundsMax[k] = c;
            }
        }
        for (int k = 0; k < 3; ++k) entry.mesh.origin[k] = m.origin[k];
        entry.mesh.floatVertices = m.floatVertices ? 1 : 0;
        entry.vertexCount = static_cast<uint32_t>(m.vertices.size());
        entry.faceCount = static_cast<uint32_t>(m.faces.size());
        entry.nodeCount = static_cast<uint32_t>(m.nodes.size());
        entry.owner.faceCount = entry.faceCount;
        entry.owner.hitSound = m.hitSound;
        entry.owner.hitMaterial = m.hitMaterial;
        layout.Put(at, entry);
        const uint32_t meshAt = at + offsetof(LevelCollisionMesh, mesh);
        uint32_t verticesAt;
        // Float vertices take four floats each, with a zero last, aligned to 16 bytes. The other
        // form packs three 16-bit integers per vertex, where the cast drops the fraction (12.7
        // becomes 12, -12.7 becomes -12), so the coordinates must fit in 16 bits. The bounds above
        // come from the values before this cast.
        if (m.floatVertices) {
            std::vector<float> packed;
            for (const auto& v : m.vertices) packed.insert(packed.end(), {v.at(0), v.at(1), v.at(2), 0.0f});
            verticesAt = layout.AddArray(packed, 16);
        } else {
            std::vector<int16_t> packed;
            for (const auto& v : m.vertices)
                for (int k = 0; k < 3; ++k) packed.push_back(static_cast<int16_t>(v.at(k)));
            verticesAt = layout.AddArray(packed, 2);
        }
        if (!m.vertices.empty()) layout.Ref(meshAt + offsetof(CollisionMesh, vertices), verticesAt);
        if (!m.faces.empty()) layout.Ref(meshAt + offsetof(CollisionMesh, faces), layout.AddArray(m.faces, 4));
        if (!m.nodes.empty()) layout.Ref(meshAt + offsetof(CollisionMesh, tree), layout.AddArray(m.nodes, 4));
        // The mesh and its owner sit in the same entry, so this reference points a short way along
        // inside the block rather than to appended data.
        layout.Ref(meshAt + offsetof(CollisionMesh, owner), at + offsetof(LevelCollisionMesh, owner));
        // Eight bytes are laid out but only the first two come from the spec; the others are zero.
        const std::vector<uint8_t> flags = {m.flagBytes[0], m.flagBytes[1], 0, 0, 0, 0, 0, 0};
        layout.Ref(at + offsetof(LevelCollisionMesh, owner) + offsetof(CollisionMeshOwner, flagBytes),
                   layout.AddArray(flags, 4));
    }
}

}  // namespace

LevelSignal SignalOf(int16_t id, uint16_t flags) {
    LevelSignal signal{};
    signal.id = id;
    signal.flags = flags;
    return signal;
}

// Makes a scene block out of the level's cell boxes: one cell per box, all at the top level, with
// the BSP built from the same boxes in the same order. A repeated name gets the cell's index as a
// suffix, so three cells named a come out as a, a#1 and a#2.
SceneBlockSpec BoxSceneBlock(const LevelSpec& spec) {
    SceneBlockSpec block;
    block.sceneName = "unit" + std::to_string(spec.unitId);
    std::vector<std::array<float, 6>> boxes;
    for (const LevelCellSpec& c : spec.cells) {
        SceneCellSpec cell;
        cell.name = c.name;
        for (int k = 0; k < 3; ++k) {
            // Turns the corners into a centre and half extents: a side running from -10 to 30 gets
            // the centre 10 and the half extent 20.
            cell.centre[static_cast<size_t>(k)] = (c.boxMin[k] + c.boxMax[k]) * 0.5f;
            cell.halfExtents[static_cast<size_t>(k)] = (c.boxMax[k] - c.boxMin[k]) * 0.5f;
        }
        block.cells.push_back(cell);
        boxes.push_back({c.boxMin[0], c.boxMin[1], c.boxMin[2], c.boxMax[0], c.boxMax[1], c.boxMax[2]});
    }
    block.topLevelCount = static_cast<uint32_t>(block.cells.size());
    block.bsp = BoxBsp(boxes);
    // The name table's search needs distinct names.
    for (size_t i = 0; i < block.cells.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (block.cells[j].name == block.cells[i].name) block.cells[i].name += "#" + std::to_string(i);
    return block;
}

// Writes the level record, then the tables in a fixed sequence, and closes the section under the
// unit's id. Records are copied from the spec into file structures first, and references are added
// once their targets have offsets. It ends the program if a given scene block has a different
// number of cells from the spec.
ResSectionSpec BuildLevelSection(const LevelSpec& spec) {
    SectionLayout layout;
    // The record's space is claimed before anything else is appended, since every later step
    // patches into it through this offset.
    const uint32_t base = layout.Reserve(sizeof(LevelRecord));
    LevelRecord level{};
    level.version = spec.version;
    level.unitId = spec.unitId;
    level.settings.flags = spec.flags;
    for (int k = 0; k < 3; ++k) {
        level.settings.values[k] = spec.settingValues[k];
        level.settings.bytes[k] = spec.settingBytes[k];
        level.baseOffset[k] = spec.baseOffset[k];
    }
    level.heightPlane = spec.heightPlane;
    level.killHeight = spec.killHeight;
    level.ambienceObjectId = spec.ambienceObjectId;
    level.reflectionHeight = spec.reflectionHeight;
    level.viewBias[0] = spec.viewBias[0];
    level.viewBias[1] = spec.viewBias[1];
    level.map.progressionIndex = spec.levelProgression;
    level.map.mapDisabled = spec.mapDisabled;
    for (int k = 0; k < 2; ++k) {
        level.map.offset[k] = spec.mapOffset[k];
        level.map.scale[k] = spec.mapScale[k];
    }
    // The whole record is written here, ahead of the lists. Doing this later would overwrite the
    // counts that PutList has stored in it by then.
    layout.Put(base, level);
    PutList(layout, base, offsetof(LevelRecord, unitObjects), spec.unitObjects);
    PutList(layout, base, offsetof(LevelRecord, waterSurfaces), spec.waterSurfaces);
    PutNavigation(layout, base, spec);
    if (spec.weather) {
        LevelWeather weather = *spec.weather;
        // The frame count comes from the actual list of frames, overriding the value in the spec's
        // weather record.
        weather.flakeFrameCount = static_cast<uint32_t>(spec.weatherFlakeFrames.size());
        const uint32_t at = layout.AddRecord(weather);
        layout.Ref(base + offsetof(LevelRecord, weather), at);
        if (spec.weatherStreaks)
            layout.Ref(at + offsetof(LevelWeather, streaks), layout.AddRecord(*spec.weatherStreaks));
        if (!spec.weatherFlakeFrames.empty())
            layout.Ref(at + offsetof(LevelWeather, flakeFrames), layout.AddArray(spec.weatherFlakeFrames));
    }
    if (spec.environmentRecord)
        layout.Ref(base + offsetof(LevelRecord, environmentRecord), layout.AddRecord(*spec.environmentRecord));
    if (spec.screenOverlay)
        layout.Ref(base + offsetof(LevelRecord, screenOverlays), layout.AddRecord(*spec.screenOverlay));
    // Unlike the lists that lie inside the level record, this one has a list header of its own,
    // which the record refers to. The count and the reference therefore go into the separate
    // header, and no header is written when there are no lights.
    if (!spec.unitLights.empty()) {
        LevelList<LevelUnitLight> list{};
        list.count = static_cast<uint32_t>(spec.unitLights.size());
        const uint32_t listAt = layout.AddRecord(list);
        layout.Ref(listAt + offsetof(LevelList<LevelUnitLight>, first), layout.AddArray(spec.unitLights));
        layout.Ref(base + offsetof(LevelRecord, unitLights), listAt);
    }

    // Intros take two passes. This one fills the fixed fields and the dependency count; the next
    // one appends the dependencies, cues, spline, overrides and name, which need the final offset
    // of their intro.
    std::vector<LevelIntro> intros(spec.intros.size());
    for (size_t i = 0; i < intros.size(); ++i) {
        const LevelIntroSpec& s = spec.intros[i];
        intros[i] = LevelIntro{};
        intros[i].objectId = s.objectId;
        intros[i].uniqueId = s.uniqueId;
        intros[i].nameNumber = s.nameNumber;
        intros[i].options = s.options;
        intros[i].state = s.state;
        for (int k = 0; k < 3; ++k) intros[i].position[k] = s.position[k];
        intros[i].position[3] = 1.0f;
        for (int k = 0; k < 3; ++k) intros[i].rotation[k] = s.rotation[k];
        intros[i].initialAnim = 0xFFFF;
        intros[i].scriptId = s.scriptId;
        intros[i].dependencyCount = static_cast<int32_t>(s.dependencies.size());
        intros[i].scriptId = s.scriptId;
        intros[i].splineMode = s.splineMode;
    }
    const uint32_t introsAt = PutList(layout, base, offsetof(LevelRecord, intros), intros);
    for (size_t i = 0; i < intros.size(); ++i) {
        const uint32_t at = introsAt + static_cast<uint32_t>(i * sizeof(LevelIntro));
        if (!spec.intros[i].dependencies.empty()) {
            std::vector<LevelIntroDependency> deps(spec.intros[i].dependencies.size());
            for (size_t d = 0; d < deps.size(); ++d) {
                deps[d] = LevelIntroDependency{};
                deps[d].uniqueId = spec.intros[i].dependencies[d];
            }
            layout.Ref(at + offsetof(LevelIntro, dependencies), layout.AddArray(deps));
        }
        if (!spec.intros[i].cues.empty()) {
            // The cue count is patched in here instead of being set in the first pass, so an intro
            // without cues keeps the initial value.
            layout.Put(at + offsetof(LevelIntro, cueCount), static_cast<uint32_t>(spec.intros[i].cues.size()));
            layout.Ref(at + offsetof(LevelIntro, cues), layout.AddArray(spec.intros[i].cues));
        }
        WriteIntroSpline(layout, at, spec.intros[i]);
        // The overrides writers from here on share one reference of the intro and test the spec
        // for one another, so at most one should apply to an intro. A new kind needs the same
        // tests.
        WriteIntroSpawner(layout, at, spec.intros[i]);
        WriteIntroModelOverrides(layout, at, spec.intros[i]);
        WriteIntroWater(layout, at, spec.intros[i]);
        WriteIntroTriggerShape(layout, at, spec.intros[i]);
        WriteIntroPatrolPath(layout, at, spec.intros[i]);
        const std::string& name = spec.intros[i].name;
        // An unnamed intro leaves the loop body here. Anything new that every intro needs must be
        // written before this line.
        if (name.empty()) continue;
        layout.Ref(at + offsetof(LevelIntro, name), layout.Add(name.c_str(), name.size() + 1, 1));
    }

    PutList(layout, base, offsetof(LevelRecord, signals), spec.signals);

    std::vector<LevelPortal> portals(spec.portals.size());
    for (size_t i = 0; i < portals.size(); ++i) {
        LevelPortal& p = portals[i];
        std::memset(&p, 0, sizeof p);
        const LevelPortalSpec& s = spec.portals[i];
        // The name is cut to the size of the field, and the rest of the field is zero from the
        // clearing above. A name that fills the field exactly has no terminating zero, so this is
        // a fixed-width field rather than a C string.
        std::memcpy(p.unitName, s.unitName.data(), std::min(s.unitName.size(), sizeof p.unitName));
        p.unitId = s.unitId;
        p.targetSignal = s.targetSignal;
        p.ownSignal = s.ownSignal;
        for (int k = 0; k < 3; ++k) p.position[k] = s.position[k];
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k) p.corners[c][k] = s.corners[c][k];
    }
    PutList(layout, base, offsetof(LevelRecord, portals), portals);

    std::vector<LevelStreamGroup> groups(spec.streamGroups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        std::memset(&groups[i], 0, sizeof groups[i]);
        // Copying one byte less than the field, which was just cleared, leaves a zero at the end
        // even when the name is cut.
        std::strncpy(groups[i].name, spec.streamGroups[i].c_str(), sizeof groups[i].name - 1);
        groups[i].hasResource = 1;
    }
    PutList(layout, base, offsetof(LevelRecord, streamGroups), groups);

    std::vector<LevelCell> cells(spec.cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        LevelCell& c = cells[i];
        c = LevelCell{};
        const LevelCellSpec& s = spec.cells[i];
        for (int k = 0; k < 3; ++k) {
            c.boxMin[k] = s.boxMin[k];
            c.boxMax[k] = s.boxMax[k];
        }
        // A given scene block decides the boxes, overriding the ones in the cell specs. A centre
        // of 10 with a half extent of 20 gives -10 to 30. The lookup is checked and throws if the
        // scene block has fewer cells than the spec.
        if (spec.sceneBlock) {
            // The streaming code's cell record is the scene cell's user data:
            // both describe one region.
            const SceneCellSpec& scene = spec.sceneBlock->cells.at(i);
            for (int k = 0; k < 3; ++k) {
                c.boxMin[k] = scene.centre[k] - scene.halfExtents[k];
                c.boxMax[k] = scene.centre[k] + scene.halfExtents[k];
            }
        }
        c.streamGroup = s.streamGroup;
        // Both counts are stored in 16 bits, so a cell can hold at most 65535 items and as many
        // cross references.
        c.itemCount = static_cast<uint16_t>(s.items.size());
        c.crossRefCount = static_cast<uint16_t>(s.crossRefs.size());
        std::strncpy(c.name, s.name.c_str(), sizeof c.name - 1);
    }
    const uint32_t cellsAt = PutList(layout, base, offsetof(LevelRecord, cells), cells);
    for (size_t i = 0; i < cells.size(); ++i) {
        const uint32_t cellAt = cellsAt + static_cast<uint32_t>(i * sizeof(LevelCell));
        if (!spec.cells[i].items.empty())
            layout.Ref(cellAt + offsetof(LevelCell, items), layout.AddArray(spec.cells[i].items));
        if (!spec.cells[i].crossRefs.empty())
            layout.Ref(cellAt + offsetof(LevelCell, crossRefs), layout.AddArray(spec.cells[i].crossRefs));
    }

    std::vector<LevelPointGroup> pointGroups(spec.pointGroups.size());
    for (size_t i = 0; i < pointGroups.size(); ++i) {
        pointGroups[i] = LevelPointGroup{};
        for (int k = 0; k < 3; ++k) pointGroups[i].position[k] = spec.pointGroups[i].centre[k];
        pointGroups[i].pointCount = static_cast<int32_t>(spec.pointGroups[i].points.size());
        pointGroups[i].effectId = spec.pointGroups[i].effectId;
        pointGroups[i].margin = spec.pointGroups[i].margin;
    }
    const uint32_t groupsAt = PutList(layout, base, offsetof(LevelRecord, pointGroups), pointGroups);
    for (size_t i = 0; i < pointGroups.size(); ++i) {
        // The points are padded to four floats with a zero, so the stored count is a quarter of
        // the number of floats in the array.
        std::vector<float> flat;
        for (const auto& p : spec.pointGroups[i].points) flat.insert(flat.end(), {p[0], p[1], p[2], 0.0f});
        if (flat.empty()) continue;
        const uint32_t at = groupsAt + static_cast<uint32_t>(i * sizeof(LevelPointGroup));
        layout.Ref(at + offsetof(LevelPointGroup, points), layout.AddArray(flat));
    }

    PutList(layout, base, offsetof(LevelRecord, boxes), spec.boxes);
    PutList(layout, base, offsetof(LevelRecord, placements), spec.placements);
    PutPaths(layout, base, spec.paths);
    PutList(layout, base, offsetof(LevelRecord, lights), spec.lights);
    PutList(layout, base, offsetof(LevelRecord, keyedObjects), spec.keyedObjects);
    PutList(layout, base, offsetof(LevelRecord, plannerObstacles), spec.plannerObstacles);

    if (spec.environmentElements > 0) {
        // The spec gives only the number of elements; they are all written alike. Setting the low
        // and high ends of a range to the same value leaves no spread in it.
        std::vector<qel::VectorFieldElementParams> elements(static_cast<size_t>(spec.environmentElements));
        for (auto& e : elements) {
            std::memset(&e, 0, sizeof e);
            e.enabled = 1;
            e.intervalLow = e.intervalHigh = 1.0f;
            e.strengthLow = e.strengthHigh = 0.5f;
            e.divisorLow = e.divisorHigh = 1.0f;
            e.outerRadius = 1000.0f;
        }
        qel::VectorFieldDef def{};
        def.strength = 1.0f;
        def.elementCount = spec.environmentElements;
        const uint32_t defAt = layout.AddRecord(def);
        layout.Ref(defAt + offsetof(qel::VectorFieldDef, elements), layout.AddArray(elements));
        // The settings are nested in the level record, so the offsets of both levels are added up
        // to reach the field.
        layout.Ref(base + offsetof(LevelRecord, settings) + offsetof(LevelSettings, environment), defAt);
    }

    if (!spec.signalFaces.empty()) {
        const uint32_t at = layout.AddRecord(LevelCollisionRecord{});
        // The list belongs to the collision record just appended, so that record's offset takes
        // the place of `base`. The list is addressed by its count field, which must therefore be
        // directly where a LevelList would begin.
        PutList(layout, at, offsetof(LevelCollisionRecord, signalFaceCount), spec.signalFaces);
        layout.Ref(base + offsetof(LevelRecord, collision), at);
    }
    // A key of 0 means that the level has no environment block. Otherwise the settings name an
    // area blend with a count of 1, and the blend names the block, so two references have to be
    // patched.
    if (spec.environmentKey != 0) {
        LevelEnvironmentBlock block{};
        block.key = spec.environmentKey;
        block.enabled = 1;
        block.mode = spec.environmentMode;
        const uint32_t blockAt = layout.AddRecord(block);
        LevelAreaBlend blend{};
        blend.count = 1;
        const uint32_t blendAt = layout.AddRecord(blend);
        layout.Ref(blendAt + offsetof(LevelAreaBlend, block), blockAt);
        layout.Ref(base + offsetof(LevelRecord, settings) + offsetof(LevelSettings, areaBlend), blendAt);
    }

    std::vector<LevelSoundMarker> markers(spec.soundMarkers.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        markers[i] = LevelSoundMarker{};
        const LevelSoundMarkerSpec& m = spec.soundMarkers[i];
        for (int k = 0; k < 3; ++k) markers[i].position[k] = m.position[k];
        markers[i].soundCount = static_cast<int32_t>(m.soundIds.size());
        markers[i].triggerCount = static_cast<int32_t>(m.triggers.size());
    }
    const uint32_t markersAt = PutList(layout, base, offsetof(LevelRecord, soundMarkers), markers);
    for (size_t i = 0; i < markers.size(); ++i) {
        const LevelSoundMarkerSpec& m = spec.soundMarkers[i];
        const uint32_t at = markersAt + static_cast<uint32_t>(i * sizeof(LevelSoundMarker));
        if (!m.soundIds.empty()) {
            layout.Ref(at + offsetof(LevelSoundMarker, soundIds), layout.AddArray(m.soundIds, 4));
            // The handle slots run parallel to the sound ids, one slot for each, and start out as
            // zeros.
            std::vector<LevelSoundHandleSlot> slots(m.soundIds.size(), LevelSoundHandleSlot{0, 0});
            layout.Ref(at + offsetof(LevelSoundMarker, handles), layout.AddArray(slots, 4));
        }
        // A marker without triggers is finished at this point; whatever applies to every marker
        // has to come before this line.
        if (m.triggers.empty()) continue;
        std::vector<LevelSoundTrigger> triggers(m.triggers.size());
        for (size_t t = 0; t < triggers.size(); ++t) {
            triggers[t] = LevelSoundTrigger{};
            triggers[t].flags = m.triggers[t].flags;
            triggers[t].radius = m.triggers[t].radius;
            triggers[t].state = m.triggers[t].state;
            triggers[t].stopParameter = m.triggers[t].stopParameter;
            triggers[t].soundCount = static_cast<uint16_t>(m.triggers[t].sounds.size());
        }
        const uint32_t triggersAt = layout.AddArray(triggers, 4);
        layout.Ref(at + offsetof(LevelSoundMarker, triggers), triggersAt);
        // The sounds of a trigger are appended after the whole trigger array, so the array stays
        // contiguous and trigger t can be reached by its index.
        for (size_t t = 0; t < triggers.size(); ++t) {
            if (m.triggers[t].sounds.empty()) continue;
            layout.Ref(triggersAt + static_cast<uint32_t>(t * sizeof(LevelSoundTrigger)) +
                           offsetof(LevelSoundTrigger, sounds),
                       layout.AddArray(m.triggers[t].sounds, 4));
        }
    }
    // Sound propagation regions and their portals.
    if (!spec.soundRegions.empty()) {
        std::vector<LevelSoundRegion> regions;
        std::vector<LevelSoundPortal> portals;
        for (const LevelSpec::SoundRegionSpec& r : spec.soundRegions) {
            LevelSoundRegion region = r.region;
            // The portals of all regions share one table, and a region knows its share by first
            // index and count. Regions with 2 and 3 portals get the first indices 0 and 2. The
            // index has to be taken before the region's own portals are added.
            region.firstPortal = static_cast<uint32_t>(portals.size());
            region.portalCount = static_cast<uint32_t>(r.portals.size());
            region.planeCount = static_cast<uint32_t>(r.planes.size());
            regions.push_back(region);
            for (size_t p = 0; p < r.portals.size(); ++p) {
                LevelSoundPortal portal = r.portals[p];
                // The distance rows and polygons are matched to the portals by index and may be
                // shorter lists. A portal with no row or polygon of its own gets a count of 0.
                portal.distanceCount = p < r.rows.size() ? static_cast<uint32_t>(r.rows[p].size()) : 0;
                portal.polygonCount = p < r.polygons.size() ? static_cast<uint32_t>(r.polygons[p].size()) : 0;
                portals.push_back(portal);
            }
        }
        const uint32_t regionsAt = layout.AddArray(regions, 4);
        const uint32_t portalsAt = layout.AddArray(portals, 4);
        // Two lists lie next to each other from here: the count and reference of the regions at 0
        // and 4, those of the portals at 8 and 12. These fixed steps hold only while the record
        // keeps the two lists adjacent, with 4-byte counts and references.
        const uint32_t lists = base + offsetof(LevelRecord, soundItems);
        layout.Put(lists, static_cast<uint32_t>(regions.size()));
        layout.Ref(lists + 4, regionsAt);
        layout.Put(lists + 8, static_cast<uint32_t>(portals.size()));
        layout.Ref(lists + 12, portalsAt);
        // This index runs on across the regions instead of restarting, to match the shared portal
        // table. The loops below must visit regions and portals in the same order as the ones that
        // filled it.
        size_t portal = 0;
        for (size_t i = 0; i < spec.soundRegions.size(); ++i) {
            const LevelSpec::SoundRegionSpec& r = spec.soundRegions[i];
            if (!r.planes.empty())
                layout.Ref(regionsAt + static_cast<uint32_t>(i * sizeof(LevelSoundRegion)) +
                               offsetof(LevelSoundRegion, planes),
                           layout.AddArray(r.planes, 4));
            for (size_t p = 0; p < r.portals.size(); ++p, ++portal) {
                const uint32_t at = portalsAt + static_cast<uint32_t>(portal * sizeof(LevelSoundPortal));
                if (p < r.rows.size() && !r.rows[p].empty())
                    layout.Ref(at + offsetof(LevelSoundPortal, distances), layout.AddArray(r.rows[p], 4));
                if (p < r.polygons.size() && !r.polygons[p].empty())
                    layout.Ref(at + offsetof(LevelSoundPortal, polygon), layout.AddArray(r.polygons[p], 4));
            }
        }
    }
    PutMarkup(layout, base, spec);
    PutCameraLists(layout, base, spec);
    if (spec.defaultSurface)
        layout.Ref(base + offsetof(LevelRecord, defaultSurface), layout.AddRecord(*spec.defaultSurface));
    if (spec.levelObject)
        layout.Ref(base + offsetof(LevelRecord, levelObject), layout.AddRecord(*spec.levelObject));
    if (spec.sceneBlock) {
        // The cell records and the scene cells describe the same regions index by index, so their
        // numbers must match. Too few scene cells already fail at the checked lookup above; this
        // test catches a block with too many and stops the program.
        if (spec.sceneBlock->cells.size() != spec.cells.size()) {
            std::fprintf(stderr, "vemra-datagen: unit %d: scene cells and cell records differ in count\n", spec.unitId);
            std::abort();
        }
        layout.Ref(base + offsetof(LevelRecord, sceneBlock), WriteSceneBlock(layout, *spec.sceneBlock, base));
    } else {
        // Every unit takes part in the scene: without a block of its own, its
        // cell records' boxes make one.
        layout.Ref(base + offsetof(LevelRecord, sceneBlock), WriteSceneBlock(layout, BoxSceneBlock(spec)));
    }
    if (!spec.terrainGroups.empty()) {
        const uint32_t groups = layout.Reserve(sizeof(LevelTerrainGroup) * spec.terrainGroups.size());
        layout.Ref(base + offsetof(LevelRecord, terrainGroups) + offsetof(LevelList<LevelTerrainGroup>, first), groups);
        // The record is read back from the layout rather than taken from the local `level`, which
        // lacks the counts written since. Changing one field of the current record keeps those.
        LevelRecord withGroups = layout.Get<LevelRecord>(base);
        withGroups.terrainGroups.count = static_cast<uint32_t>(spec.terrainGroups.size());
        layout.Put(base, withGroups);
        for (size_t i = 0; i < spec.terrainGroups.size(); ++i) {
            const LevelTerrainGroupSpec& s = spec.terrainGroups[i];
            const uint32_t at = groups + static_cast<uint32_t>(i * sizeof(LevelTerrainGroup));
            LevelTerrainGroup group{};
            for (int k = 0; k < 3; ++k) {
                group.boundMin[k] = s.boundMin[k];
                group.boundMax[k] = s.boundMax[k];
            }
            group.linkIndex = s.linkIndex;
            group.introUniqueId = s.introUniqueId;
            layout.Put(at, group);
            // The spec only says whether there is a collision record; the record itself is written
            // with its initial values.
            if (s.collision) {
                const LevelTerrainCollision collision{};
                layout.Ref(at + offsetof(LevelTerrainGroup, collision), layout.AddRecord(collision));
            }
            if (s.surface) layout.Ref(at + offsetof(LevelTerrainGroup, surface), layout.AddRecord(*s.surface));
        }
    }
    if (!spec.collisionMeshes.empty()) PutCollisionMeshes(layout, base, spec.collisionMeshes);
    // The cinematic names, after everything else: a table of references, each
    // to its NUL-terminated name.
    const std::vector<uint32_t> nameRefs(spec.cinematicNames.size(), 0);
    // The table is laid out as zero words first, one for each name, so that the names can follow
    // it and be patched in at 4 * i.
    const uint32_t namesAt = PutList(layout, base, offsetof(LevelRecord, cinematicNames), nameRefs);
    for (size_t i = 0; i < spec.cinematicNames.size(); ++i) {
        const std::string& name = spec.cinematicNames[i];
        layout.Ref(namesAt + static_cast<uint32_t>(4 * i), layout.Add(name.c_str(), name.size() + 1, 1));
    }
    return layout.Section(0, static_cast<uint32_t>(spec.unitId));
}

// The file holds the level section and nothing else.
Bytes BuildLevelResFile(const LevelSpec& spec) {
    ResFileSpec file;
    file.sections = {BuildLevelSection(spec)};
    return BuildResFile(file);
}

// Makes a stand-alone file for a stream group: a single section with the given id, whose 64 bytes
// of data are all zero and hold no references.
Bytes BuildStreamGroupFile(uint32_t id) {
    ResFileSpec file;
    ResSectionSpec section;
    section.type = 0;
    section.id = id;
    section.data.assign(64, 0);
    file.sections.push_back(section);
    return BuildResFile(file);
}

}  // namespace datagen
