#include "datagen/level_writer.h"
#include "datagen/yard_render.h"
#include "datagen/yard_traversal.h"
#include "datagen/sound_definition_writer.h"

#include "datagen/camera_level_writer.h"
#include "datagen/demo_scripts.h"
#include "datagen/demo_view.h"
#include "datagen/environment_writer.h"
#include "datagen/light_writer.h"
#include "datagen/object_list_writer.h"
#include "datagen/mesh_writer.h"
#include "datagen/nav_image_writer.h"
#include "datagen/terrain_writer.h"
#include "datagen/point_crate.h"
#include "datagen/demo_enemy.h"
#include "datagen/weapon_objects.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/math/matrix.h"
#include "render/layer/demo_render_items.h"

namespace datagen {

namespace {

template <class T>
constexpr uint32_t ListFirst(size_t listOffset) {
    return static_cast<uint32_t>(listOffset + offsetof(LevelList<T>, first));
}

// Appends records and points the list at `listOffset` of the record at `base` at them.
template <class T>
uint32_t PutList(SectionLayout& layout, uint32_t base, size_t listOffset, const std::vector<T>& records) {
    LevelList<T> list{};
    list.count = static_cast<uint32_t>(records.size());
    std::memcpy(layout.Data().data() + base + listOffset, &list.count, 4);
    if (records.empty()) return 0;
    const uint32_t at = layout.AddArray(records, 4);
    layout.Ref(base + ListFirst<T>(listOffset), at);
    return at;
}

// The navigation block: each image laid out in the level and named by its
// entry (not held by the kit: handle -1), the link groups and the vector.
void PutNavigation(SectionLayout& layout, uint32_t base, const LevelSpec& spec) {
    std::vector<LevelNavImage> entries(spec.navImages.size(), LevelNavImage{{}, 0, -1, 0});
    const uint32_t entriesAt = PutList(layout, base, offsetof(LevelRecord, navImages), entries);
    for (size_t i = 0; i < spec.navImages.size(); ++i) {
        const Bytes& image = spec.navImages[i];
        const uint32_t entry = entriesAt + static_cast<uint32_t>(i * sizeof(LevelNavImage));
        layout.Put(entry + offsetof(LevelNavImage, size), static_cast<uint32_t>(image.size()));
        if (!image.empty()) layout.Ref(entry + offsetof(LevelNavImage, image), layout.AddArray(image, 16));
    }
    PutList(layout, base, offsetof(LevelRecord, navLinkGroups), spec.navLinkGroups);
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

std::vector<float> Flatten4(const std::vector<std::vector<float>>& points) {
    std::vector<float> flat;
    for (const auto& p : points) flat.insert(flat.end(), {p[0], p[1], p[2], 0.0f});
    return flat;
}

void PutMarkup(SectionLayout& layout, uint32_t base, const LevelSpec& spec) {
    std::vector<MarkupRecord> records;
    for (const MarkupRecordSpec& r : spec.markup) records.push_back(r.record);
    const uint32_t recordsAt = PutList(layout, base, offsetof(LevelRecord, markupBoxes), records);
    for (size_t i = 0; i < spec.markup.size(); ++i) {
        const auto& points = spec.markup[i].points;
        if (points.empty()) continue;
        MarkupPolyline header{};
        header.count = static_cast<int32_t>(points.size());
        const uint32_t at = layout.Add(&header, sizeof header, 16);
        const std::vector<float> flat = Flatten4(points);
        layout.Add(flat.data(), flat.size() * sizeof(float), 4);
        layout.Ref(recordsAt + static_cast<uint32_t>(i * sizeof(MarkupRecord)) + offsetof(MarkupRecord, polyline), at);
    }

    std::vector<MarkupSource> sources;
    for (const MarkupSourceSpec& s : spec.markupSources) {
        sources.push_back(s.source);
        sources.back().pointCount = static_cast<int32_t>(s.points.size());
    }
    const uint32_t sourcesAt = PutList(layout, base, offsetof(LevelRecord, markupPolylines), sources);
    for (size_t i = 0; i < spec.markupSources.size(); ++i) {
        const MarkupSourceSpec& s = spec.markupSources[i];
        const uint32_t at = sourcesAt + static_cast<uint32_t>(i * sizeof(MarkupSource));
        std::vector<MarkupSourcePoint> points(s.points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            std::memset(&points[k], 0, sizeof points[k]);
            for (int c = 0; c < 3; ++c) points[k].position[c] = s.points[k][c];
        }
        if (!points.empty()) layout.Ref(at + offsetof(MarkupSource, points), layout.AddArray(points));
        if (s.source.kind != 1) continue;
        MarkupChain chain{};
        chain.type = s.chainType;
        const uint32_t chainAt = layout.AddRecord(chain);
        layout.Ref(at + offsetof(MarkupSource, chain), chainAt);
        uint8_t block[kMarkupChainBlockSize] = {};
        std::memcpy(block + 8, &s.chainWord8, 4);
        layout.Ref(chainAt + offsetof(MarkupChain, chainBlock), layout.Add(block, sizeof block, 4));
        std::vector<uint8_t> links(s.linkRadii.size() * kMarkupChainLinkSize, 0);
        for (size_t k = 0; k < s.linkRadii.size(); ++k)
            std::memcpy(links.data() + k * kMarkupChainLinkSize + kMarkupChainLinkRadius, &s.linkRadii[k], 4);
        if (!links.empty()) layout.Ref(chainAt + offsetof(MarkupChain, links), layout.AddArray(links));
    }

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
        for (LevelUnderWaterRay& ray : rays) ray.grid = nullptr;
        const uint32_t raysAt = layout.AddArray(rays);
        layout.Ref(blockAt + offsetof(LevelMarkerBlock, underWaterRays), raysAt);
        for (size_t i = 0; i < rays.size(); ++i) {
            const auto& ray = spec.underWaterRays[i];
            if (ray.gridSize <= 0) continue;
            std::vector<uint8_t> grid(static_cast<size_t>(RayGridBytes(ray.gridSize)), 0);
            std::memcpy(grid.data(), &ray.gridSize, sizeof ray.gridSize);
            for (size_t c = 0; c < ray.solid.size() && c * kRayGridEntrySize + kRayGridEntries < grid.size(); ++c)
                grid[kRayGridEntries + c * kRayGridEntrySize] = ray.solid[c];
            layout.Ref(raysAt + static_cast<uint32_t>(i * sizeof(LevelUnderWaterRay)) +
                           offsetof(LevelUnderWaterRay, grid),
                       layout.Add(grid.data(), grid.size(), 4));
        }
    }
    if (spec.occupancyGroups.empty()) return;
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
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto& specPoints = spec.occupancyGroups[g].points;
        if (specPoints.empty()) continue;
        std::vector<LevelOccupancyPoint> points(specPoints.size());
        for (size_t i = 0; i < points.size(); ++i) {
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
        const std::vector<uint32_t> refs(specs[i].nodes.size(), 0);
        layout.Ref(at + offsetof(LevelPath, nodeRefs), layout.AddArray(refs));
    }
}

// The intro's spline data: an identity matrix and a translation set whose
// key k sits at frame k.
void WriteIntroSpline(SectionLayout& layout, uint32_t introAt, const LevelIntroSpec& s) {
    if (s.splineTranslation.empty()) return;
    LevelSplineData data{};
    for (int k = 0; k < 4; ++k) data.matrix[k * 5] = 1.0f;
    const uint32_t dataAt = layout.AddRecord(data);
    LevelSplineCurve curve{};
    curve.keyCount = static_cast<uint16_t>(s.splineTranslation.size());
    curve.mode = s.splineCurveMode;
    const bool timed = s.splineKeyTimes.size() == s.splineTranslation.size();
    const auto timeOf = [&](size_t k) { return timed ? s.splineKeyTimes[k] : static_cast<float>(k); };
    if (timed) curve.length = s.splineKeyTimes.back();
    std::vector<uint8_t> bytes(sizeof curve + s.splineTranslation.size() * sizeof(LevelSplineKey));
    std::memcpy(bytes.data(), &curve, sizeof curve);
    for (size_t k = 0; k < s.splineTranslation.size(); ++k) {
        LevelSplineKey key{};
        for (int c = 0; c < 3; ++c) key.value[c] = s.splineTranslation[k][c];
        key.time = timeOf(k);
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
    struct Block {
        int32_t kind;
        SpawnerSettings settings;
    } block{};
    static_assert(sizeof(Block) == 4 + sizeof(SpawnerSettings));
    block.settings.maxAlive = g.maxAlive;
    block.settings.totalLimit = g.totalLimit;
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
        for (size_t p = 0; p < positions.size(); ++p) list[p] = SpawnerPosition{positions[p].weight, {}};
        const uint32_t listAt = layout.AddArray(list);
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
    block.shape.zero44 = 0;
    static_assert(offsetof(Block, shape) == 4);
    layout.Ref(introAt + offsetof(LevelIntro, overrides), layout.AddRecord(block));
}

// A water volume's overrides block: kind 11 and its record.
void WriteIntroWater(SectionLayout& layout, uint32_t introAt, const LevelIntroSpec& s) {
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
    LevelPatrolPath path{};
    for (int k = 0; k < 4; ++k) path.matrix[k * 5] = 1.0f;
    path.pointCount = static_cast<uint32_t>(p.points.size());
    path.startIndex = p.startIndex;
    const uint32_t pathAt = layout.AddRecord(path);
    std::vector<float> points;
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
    const uint32_t blockAt = layout.Reserve(4 + payloadBytes, 4);
    layout.Put(blockAt, kIntroOverridePatrolPath);
    layout.Ref(introAt + offsetof(LevelIntro, overrides), blockAt);
    const uint32_t payloadAt = blockAt + static_cast<uint32_t>(offsetof(IntroOverrides, payload));
    layout.Ref(payloadAt + kPatrolPayloadDefaultPath, WritePatrolPathRecord(layout, p));
    if (p.alternatives.empty()) return;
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
    const uint32_t blockAt = layout.Reserve(
        offsetof(LevelCollisionMeshBlock, meshes) + meshes.size() * sizeof(LevelCollisionMesh), 4);
    layout.Ref(base + offsetof(LevelRecord, collisionMeshes), blockAt);
    layout.Put(blockAt, static_cast<uint32_t>(meshes.size()));
    for (size_t i = 0; i < meshes.size(); ++i) {
        const LevelCollisionMeshSpec& m = meshes[i];
        const uint32_t at = blockAt + static_cast<uint32_t>(offsetof(LevelCollisionMeshBlock, meshes) +
                                                            i * sizeof(LevelCollisionMesh));
        LevelCollisionMesh entry{};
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
        layout.Ref(meshAt + offsetof(CollisionMesh, owner), at + offsetof(LevelCollisionMesh, owner));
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

SceneBlockSpec BoxSceneBlock(const LevelSpec& spec) {
    SceneBlockSpec block;
    block.sceneName = "unit" + std::to_string(spec.unitId);
    std::vector<std::array<float, 6>> boxes;
    for (const LevelCellSpec& c : spec.cells) {
        SceneCellSpec cell;
        cell.name = c.name;
        for (int k = 0; k < 3; ++k) {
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

ResSectionSpec BuildLevelSection(const LevelSpec& spec) {
    SectionLayout layout;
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
    layout.Put(base, level);
    PutList(layout, base, offsetof(LevelRecord, unitObjects), spec.unitObjects);
    PutList(layout, base, offsetof(LevelRecord, waterSurfaces), spec.waterSurfaces);
    PutNavigation(layout, base, spec);
    if (spec.weather) {
        LevelWeather weather = *spec.weather;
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
    if (!spec.unitLights.empty()) {
        LevelList<LevelUnitLight> list{};
        list.count = static_cast<uint32_t>(spec.unitLights.size());
        const uint32_t listAt = layout.AddRecord(list);
        layout.Ref(listAt + offsetof(LevelList<LevelUnitLight>, first), layout.AddArray(spec.unitLights));
        layout.Ref(base + offsetof(LevelRecord, unitLights), listAt);
    }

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
            layout.Put(at + offsetof(LevelIntro, cueCount), static_cast<uint32_t>(spec.intros[i].cues.size()));
            layout.Ref(at + offsetof(LevelIntro, cues), layout.AddArray(spec.intros[i].cues));
        }
        WriteIntroSpline(layout, at, spec.intros[i]);
        WriteIntroSpawner(layout, at, spec.intros[i]);
        WriteIntroModelOverrides(layout, at, spec.intros[i]);
        WriteIntroWater(layout, at, spec.intros[i]);
        WriteIntroTriggerShape(layout, at, spec.intros[i]);
        WriteIntroPatrolPath(layout, at, spec.intros[i]);
        const std::string& name = spec.intros[i].name;
        if (name.empty()) continue;
        layout.Ref(at + offsetof(LevelIntro, name), layout.Add(name.c_str(), name.size() + 1, 1));
    }

    PutList(layout, base, offsetof(LevelRecord, signals), spec.signals);

    std::vector<LevelPortal> portals(spec.portals.size());
    for (size_t i = 0; i < portals.size(); ++i) {
        LevelPortal& p = portals[i];
        std::memset(&p, 0, sizeof p);
        const LevelPortalSpec& s = spec.portals[i];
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
        layout.Ref(base + offsetof(LevelRecord, settings) + offsetof(LevelSettings, environment), defAt);
    }

    if (!spec.signalFaces.empty()) {
        const uint32_t at = layout.AddRecord(LevelCollisionRecord{});
        PutList(layout, at, offsetof(LevelCollisionRecord, signalFaceCount), spec.signalFaces);
        layout.Ref(base + offsetof(LevelRecord, collision), at);
    }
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
            std::vector<LevelSoundHandleSlot> slots(m.soundIds.size(), LevelSoundHandleSlot{0, 0});
            layout.Ref(at + offsetof(LevelSoundMarker, handles), layout.AddArray(slots, 4));
        }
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
            region.firstPortal = static_cast<uint32_t>(portals.size());
            region.portalCount = static_cast<uint32_t>(r.portals.size());
            region.planeCount = static_cast<uint32_t>(r.planes.size());
            regions.push_back(region);
            for (size_t p = 0; p < r.portals.size(); ++p) {
                LevelSoundPortal portal = r.portals[p];
                portal.distanceCount = p < r.rows.size() ? static_cast<uint32_t>(r.rows[p].size()) : 0;
                portal.polygonCount = p < r.polygons.size() ? static_cast<uint32_t>(r.polygons[p].size()) : 0;
                portals.push_back(portal);
            }
        }
        const uint32_t regionsAt = layout.AddArray(regions, 4);
        const uint32_t portalsAt = layout.AddArray(portals, 4);
        const uint32_t lists = base + offsetof(LevelRecord, soundItems);
        layout.Put(lists, static_cast<uint32_t>(regions.size()));
        layout.Ref(lists + 4, regionsAt);
        layout.Put(lists + 8, static_cast<uint32_t>(portals.size()));
        layout.Ref(lists + 12, portalsAt);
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
    const uint32_t namesAt = PutList(layout, base, offsetof(LevelRecord, cinematicNames), nameRefs);
    for (size_t i = 0; i < spec.cinematicNames.size(); ++i) {
        const std::string& name = spec.cinematicNames[i];
        layout.Ref(namesAt + static_cast<uint32_t>(4 * i), layout.Add(name.c_str(), name.size() + 1, 1));
    }
    return layout.Section(0, static_cast<uint32_t>(spec.unitId));
}

Bytes BuildLevelResFile(const LevelSpec& spec) {
    ResFileSpec file;
    file.sections = {BuildLevelSection(spec)};
    return BuildResFile(file);
}

Bytes BuildStreamGroupFile(uint32_t id) {
    ResFileSpec file;
    ResSectionSpec section;
    section.type = 0;
    section.id = id;
    section.data.assign(64, 0);
    file.sections.push_back(section);
    return BuildResFile(file);
}

// The two demo units' cells, laid out in the demo view's axes where they
// face the view (datagen/demo_view.h: the portal, "side", the corridor and
// the partition) and in the world's where they hold the yard ("main"'s box,
// grid, sub-cell and occluder). The start unit's "main" holds the demo
// view's eye, the player start, the placements and the stream portal. At
// depth kDemoPortalZ along the view a by-name portal opens
// into the corridor unit. The corridor is moved by (0, 500, 0) when it loads,
// so its cell, written 500 lower, holds the demo square (depth 50) behind the
// portal, and its portal back to "main" meets the start unit's portal
// polygon. Beyond the portal plane the group partition gives "side" its box
// to the left of the square (joined to nothing), leaves the corridor's place
// to the corridor unit and gives the rest to "main", where the drop box and
// the markers stand. "main" has a 2 x 2 grid that its partition names, a
// sub-cell far from the player start and a cube occluder. The portal, the
// corridor and the square stand kDemoPortalX right of the view's axis, so
// the hero in the middle of the view is seen beside the square.
namespace {
constexpr float kDemoPortalZ = 40.0f;
constexpr float kDemoPortalHalf = 20.0f;
constexpr float kDemoPortalX = demo_render::kSquareAcross;
constexpr float kDemoCorridorShift = 500.0f;


// `side` is the direction the portal leads in along z; its plane faces the
// other way, into the cell that owns it, so that an eye in that cell is in
// front of it, and its vertices run clockwise as seen from there.
ScenePortalSpec DemoPortal(float y, float side, const char* target) {
    ScenePortalSpec portal;
    const float h = kDemoPortalHalf, z = kDemoPortalZ, x = kDemoPortalX;
    portal.plane = {0.0f, 0.0f, -side, -side * z};
    portal.vertices = {{x - h, y + h, z}, {x + h, y + h, z}, {x + h, y - h, z}, {x - h, y - h, z}};
    // Clockwise as seen from the owning cell: the far side runs the other way.
    if (side < 0.0f) std::reverse(portal.vertices.begin(), portal.vertices.end());
    portal.targetName = target;
    return portal;
}
}  // namespace

namespace {

// The demo view's pieces of a unit's block written in the world (less the
// offset the unit is moved by when it loads): its cells' portals and boxes
// and its top-level partition. `cells` names the cells whose own boxes are
// the view's (the others keep theirs, as the start unit's "main" does: it
// holds the yard).
SceneBlockSpec BlockInDemoView(SceneBlockSpec block, const std::vector<size_t>& cells,
                               const std::array<float, 3>& unitOffset) {
    for (SceneCellSpec& cell : block.cells)
        for (ScenePortalSpec& portal : cell.portals) portal = DemoViewPortal(portal, unitOffset);
    for (size_t i : cells) DemoViewBox(block.cells[i].centre, block.cells[i].halfExtents, unitOffset);
    block.bsp = DemoViewBsp(block.bsp, unitOffset);
    return block;
}

// A block laid out `shift` away from the view's axes (the corridor's, written
// where its unit's offset takes it from) moved back onto them.
SceneBlockSpec Shifted(SceneBlockSpec block, const std::array<float, 3>& shift) {
    auto plane = [&](std::array<float, 4>& p) { p[3] += p[0] * shift[0] + p[1] * shift[1] + p[2] * shift[2]; };
    for (SceneCellSpec& cell : block.cells) {
        for (int k = 0; k < 3; ++k) cell.centre[static_cast<size_t>(k)] += shift[static_cast<size_t>(k)];
        for (ScenePortalSpec& portal : cell.portals) {
            plane(portal.plane);
            for (std::array<float, 3>& v : portal.vertices)
                for (int k = 0; k < 3; ++k) v[static_cast<size_t>(k)] += shift[static_cast<size_t>(k)];
        }
    }
    for (SceneBspNodeSpec& node : block.bsp) plane(node.plane);
    return block;
}

}  // namespace

SceneBlockSpec DemoStartSceneBlock() {
    SceneBlockSpec block;
    block.sceneName = "obn_1_aa_beginning";
    SceneCellSpec main;
    main.name = "main";
    main.centre = {0.0f, 0.0f, 0.0f, 0.0f};
    main.halfExtents = {kDemoMainHalfSize, kDemoMainHalfSize, 1000.0f, 0.0f};
    main.grid = {1, 1, 0, 2};
    main.portals = {DemoPortal(0.0f, 1.0f, "obn_1_aa_corridor:xcorridor")};
    main.occluders = {0};
    main.firstSubCell = 2;
    main.subCellCount = 1;
    // The demo terrain (its resources travel in the shader library).
    main.terrain = {SceneTerrainSpec{kDemoTerrainId, 0, 0}};
    // The water terrain beside it registers the reflection plane of "main".
    SceneTerrainSpec water{kDemoWaterTerrainId, 0, 0};
    water.described = true;
    water.material = DemoWaterTerrainMaterial();
    main.terrain.push_back(water);
    // x > kDemoAlcoveSplit, beyond the yard's wall: the alcove; elsewhere
    // "main" itself, its grid box by the signs of x and y.
    SceneBspNodeSpec alcoveSplit;
    alcoveSplit.plane = {1.0f, 0.0f, 0.0f, kDemoAlcoveSplit};
    alcoveSplit.frontLeaf = 0;
    alcoveSplit.back = 1;
    SceneBspNodeSpec xSplit;
    xSplit.plane = {1.0f, 0.0f, 0.0f, 0.0f};
    xSplit.back = 2;
    xSplit.front = 3;
    auto ySplit = [](uint32_t below, uint32_t above) {
        SceneBspNodeSpec node;
        node.plane = {0.0f, 1.0f, 0.0f, 0.0f};
        node.backLeaf = static_cast<int32_t>(qel::kBspLeafGridBox | below);
        node.frontLeaf = static_cast<int32_t>(qel::kBspLeafGridBox | above);
        return node;
    };
    main.bsp = {alcoveSplit, xSplit, ySplit(0, 2), ySplit(1, 3)};
    SceneCellSpec side;
    side.name = "side";
    side.centre = {-115.0f, 0.0f, 120.0f, 0.0f};
    side.halfExtents = {85.0f, 100.0f, 80.0f, 0.0f};
    SceneCellSpec alcove;
    alcove.name = "alcove";
    alcove.centre = {kDemoAlcoveCentre[0], kDemoAlcoveCentre[1], kDemoAlcoveCentre[2], 0.0f};
    alcove.halfExtents = {100.0f, 100.0f, 100.0f, 0.0f};
    block.cells = {main, side, alcove};
    block.topLevelCount = 2;
    const float inf = std::numeric_limits<float>::infinity(), h = kDemoPortalHalf, x = kDemoPortalX;
    block.bsp = BoxBsp({{-inf, -inf, -inf, inf, inf, kDemoPortalZ},
                        {-200.0f, -100.0f, kDemoPortalZ, -30.0f, 100.0f, 200.0f},
                        {x - h, -h, kDemoPortalZ, x + h, h, kDemoPortalZ + 160.0f},
                        {-inf, -inf, -inf, inf, inf, inf}},
                       {0, 1, qel::kBspLeafEmpty, 0});
    block.occluders = {{{300.0f, -300.0f, -100.0f}, 20.0f}};
    return block;
}

LevelLight DemoBeginningLight() {
    LevelLight light{};
    for (int i = 0; i < 4; ++i) light.matrix[i][i] = 1.0f;
    light.matrix[3][0] = kDemoLightPosition[0];
    light.matrix[3][1] = kDemoLightPosition[1];
    light.matrix[3][2] = kDemoLightPosition[2];
    light.lightItem = kDemoLightItemId;
    // It lights what asks for any of the lit-entity bits (the first block
    // of flags); it throws no shadow (the second block stays clear).
    for (int i = 0; i < 16; ++i) light.castFlags[i] = 1;
    return light;
}

LevelLight DemoDirectionalLight() {
    LevelLight light{};
    // Its z axis (the light's direction) points down.
    for (int i = 0; i < 4; ++i) light.matrix[i][i] = 1.0f;
    light.matrix[2][2] = -1.0f;
    return light;
}

LevelUnitLight DemoDirectionalUnitLight(int32_t lightIndex) {
    LevelUnitLight record{};
    record.lightIndex = lightIndex;
    record.kind = kUnitLightDirectional;
    record.enabledNormal = 1;
    record.enabledAlternate = 1;
    return record;
}

LevelLight DemoSpotLight() {
    LevelLight light{};
    const qel::Vector3 position{0.0f, demo_render::kSquareHeight, 0.0f, 0.0f};
    const qel::Vector3 target{demo_render::kSquareAcross, 0.0f, demo_render::kSquareDepth, 0.0f};
    qel::Vector3 forward = target - position;
    qel::Vector3Normalize(forward);
    // The view's right, square to the forward axis.
    qel::Vector3 right{1.0f - forward.x * forward.x, -forward.x * forward.y, -forward.x * forward.z, 0.0f};
    qel::Vector3Normalize(right);
    qel::Vector3 up;
    qel::Vector3Cross(up, forward, right);
    qel::Matrix4 place;
    qel::Matrix4FromAxesAndPosition(place, right, up, forward, position);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) light.matrix[r][c] = place.m[r][c];
    light.lightItem = kDemoSpotLightItemId;
    for (uint8_t& flag : light.castFlags) flag = 1;
    return light;
}

LevelUnitLight DemoSpotUnitLight(int32_t lightIndex) {
    LevelUnitLight record{};
    record.lightIndex = lightIndex;
    record.kind = kUnitLightSpot;
    record.enabledNormal = 1;
    record.enabledAlternate = 1;
    record.distanceFade = 1;
    record.range = 1000.0f;
    record.fadeWidth = 200.0f;
    return record;
}

SceneBlockSpec DemoCorridorSceneBlock() {
    SceneBlockSpec block;
    block.sceneName = "obn_1_aa_corridor";
    SceneCellSpec corridor;
    corridor.name = "corridor";
    corridor.centre = {kDemoPortalX, -kDemoCorridorShift, kDemoPortalZ + 80.0f, 0.0f};
    corridor.halfExtents = {kDemoPortalHalf, kDemoPortalHalf, 80.0f, 0.0f};
    corridor.portals = {DemoPortal(-kDemoCorridorShift, -1.0f, "obn_1_aa_beginning:xmain")};
    block.cells = {corridor};
    block.topLevelCount = 1;
    const float h = kDemoPortalHalf, x = kDemoPortalX, y = -kDemoCorridorShift;
    block.bsp = BoxBsp({{x - h, y - h, kDemoPortalZ, x + h, y + h, kDemoPortalZ + 160.0f}});
    return block;
}

namespace {

CollisionFace DemoFace(int32_t a, int32_t b, int32_t c) {
    CollisionFace f{};
    f.vertex[0] = a;
    f.vertex[1] = b;
    f.vertex[2] = c;
    f.categoryMask = 0x0F;
    return f;
}

CollisionMeshNode DemoLeaf(int32_t firstFace, uint8_t count) {
    CollisionMeshNode n{};
    n.link = firstFace;
    n.faceCount = count;
    return n;
}

// The start unit's floor: two upward triangles at z = 0 over +-2000, float vertices.
LevelCollisionMeshSpec DemoFloorMesh() {
    LevelCollisionMeshSpec m;
    m.vertices = {{-2000, -2000, 0}, {2000, -2000, 0}, {2000, 2000, 0}, {-2000, 2000, 0}};
    m.faces = {DemoFace(0, 1, 2), DemoFace(0, 2, 3)};
    m.nodes = {DemoLeaf(0, 2)};
    return m;
}

// A small ramp at (600, 600, 0) rising along x, int16 vertices: two quads
// side by side along y, split by the root of a three-node tree.
LevelCollisionMeshSpec DemoRampMesh() {
    LevelCollisionMeshSpec m;
    m.origin[0] = m.origin[1] = 600.0f;
    m.floatVertices = false;
    m.vertices = {{0, 0, 0}, {200, 0, 100}, {200, 100, 100}, {0, 100, 0}, {200, 200, 100}, {0, 200, 0}};
    m.faces = {DemoFace(0, 1, 2), DemoFace(0, 2, 3), DemoFace(3, 2, 4), DemoFace(3, 4, 5)};
    CollisionMeshNode root{};
    root.axis = 1;
    root.leftMax = 100.0f;
    root.rightMin = 100.0f;
    root.link = 2;
    m.nodes = {root, DemoLeaf(0, 2), DemoLeaf(2, 2)};
    return m;
}

// A wall 300 high and 400 wide across the player start's view, its face 60 in
// front of the start (at y = -260) and facing it (+y).
LevelCollisionMeshSpec DemoWallMesh() {
    LevelCollisionMeshSpec m;
    m.vertices = {{-200, -260, 0}, {200, -260, 0}, {200, -260, 300}, {-200, -260, 300}};
    m.faces = {DemoFace(0, 2, 1), DemoFace(0, 3, 2)};
    m.nodes = {DemoLeaf(0, 2)};
    return m;
}

}  // namespace

std::vector<LevelCollisionMeshSpec> DemoProbeMeshes() {
    // The block the corner ledge and its joined ledge run round.
    LevelCollisionMeshSpec probeBlock;
    YardBlock(probeBlock, kDemoProbeBlock[0], kDemoProbeBlock[1], kDemoProbeBlock[2], kDemoProbeBlock[3],
              kDemoProbeBlockHeight);
    return {DemoRampMesh(), DemoWallMesh(), YardLeaf(probeBlock)};
}

// ---- the yard: the hero's level ----
// A quad of `mesh` whose faces point along `normal` (each triangle turned
// round when its winding says otherwise).
void YardQuad(LevelCollisionMeshSpec& mesh, const std::vector<std::vector<float>>& corners, const float normal[3]) {
    const auto base = static_cast<int32_t>(mesh.vertices.size());
    for (const auto& c : corners) mesh.vertices.push_back(c);
    auto add = [&](int32_t a, int32_t b, int32_t c) {
        const auto& p = mesh.vertices;
        const float u[3] = {p[b][0] - p[a][0], p[b][1] - p[a][1], p[b][2] - p[a][2]};
        const float v[3] = {p[c][0] - p[a][0], p[c][1] - p[a][1], p[c][2] - p[a][2]};
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] < 0.0f) std::swap(b, c);
        mesh.faces.push_back(DemoFace(a, b, c));
    };
    add(base, base + 1, base + 2);
    add(base, base + 2, base + 3);
}

// A box standing on the floor from (x0, y0) to (x1, y1), `height` high: its
// top and four sides, facing out.
void YardBlock(LevelCollisionMeshSpec& mesh, float x0, float y0, float x1, float y1, float height) {
    const float up[3] = {0, 0, 1}, south[3] = {0, -1, 0}, north[3] = {0, 1, 0}, west[3] = {-1, 0, 0},
                east[3] = {1, 0, 0};
    YardQuad(mesh, {{x0, y0, height}, {x1, y0, height}, {x1, y1, height}, {x0, y1, height}}, up);
    YardQuad(mesh, {{x0, y0, 0}, {x1, y0, 0}, {x1, y0, height}, {x0, y0, height}}, south);
    YardQuad(mesh, {{x0, y1, 0}, {x1, y1, 0}, {x1, y1, height}, {x0, y1, height}}, north);
    YardQuad(mesh, {{x0, y0, 0}, {x0, y1, 0}, {x0, y1, height}, {x0, y0, height}}, west);
    YardQuad(mesh, {{x1, y0, 0}, {x1, y1, 0}, {x1, y1, height}, {x1, y0, height}}, east);
}

// One leaf over all of the mesh's faces.
LevelCollisionMeshSpec YardLeaf(LevelCollisionMeshSpec mesh) {
    mesh.nodes = {DemoLeaf(0, static_cast<uint8_t>(mesh.faces.size()))};
    return mesh;
}

std::vector<LevelCollisionMeshSpec> DemoYardMeshes() {
    std::vector<LevelCollisionMeshSpec> meshes;
    // The enclosing wall: four faces on the floor's edges, looking in.
    LevelCollisionMeshSpec wall;
    const float h = kYardWallHeight, e = kYardHalfSize;
    const float in[4][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    YardQuad(wall, {{-e, -e, 0}, {e, -e, 0}, {e, -e, h}, {-e, -e, h}}, in[0]);
    YardQuad(wall, {{-e, e, 0}, {e, e, 0}, {e, e, h}, {-e, e, h}}, in[1]);
    YardQuad(wall, {{-e, -e, 0}, {-e, e, 0}, {-e, e, h}, {-e, -e, h}}, in[2]);
    YardQuad(wall, {{e, -e, 0}, {e, e, 0}, {e, e, h}, {e, -e, h}}, in[3]);
    meshes.push_back(YardLeaf(wall));
    // The raised platform, the step and a ramp up to the step's height.
    LevelCollisionMeshSpec platform;
    YardBlock(platform, kYardPlatform[0], kYardPlatform[1], kYardPlatform[2], kYardPlatform[3], kYardPlatformHeight);
    meshes.push_back(YardLeaf(platform));
    LevelCollisionMeshSpec step;
    YardBlock(step, kYardStep[0], kYardStep[1], kYardStep[2], kYardStep[3], kYardStepHeight);
    meshes.push_back(YardLeaf(step));
    LevelCollisionMeshSpec ramp;
    const float up[3] = {-0.5f, 0, 1};
    YardQuad(ramp,
             {{kYardRamp[0], kYardRamp[1], 0}, {kYardRamp[2], kYardRamp[1], kYardStepHeight},
              {kYardRamp[2], kYardRamp[3], kYardStepHeight}, {kYardRamp[0], kYardRamp[3], 0}},
             up);
    meshes.push_back(YardLeaf(ramp));
    return meshes;
}
// ---- end of the yard ----

LevelUnitEnvironment DemoUnitEnvironment() {
    LevelUnitEnvironment e{};
    const uint8_t fog[3] = {63, 127, 191};
    for (int k = 0; k < 3; ++k) {
        e.fogColour[k] = fog[k];
        e.underWaterFogColour[k] = fog[k];
        e.ambientColour[k] = 64;
    }
    e.fogStart = e.underWaterFogStart = 100.0f;
    e.fogEnd = e.underWaterFogEnd = 2000.0f;
    e.farClip = e.underWaterFarClip = 12000.0f;
    // The demo camera stands close to what it looks at.
    e.nearClip = e.underWaterNearClip = 1.0f;
    e.ambientScalar = 1.0f;
    e.ambientIntensity = 0.5f;
    e.colourWord = 0xFFFFFFFFu;
    e.colourValue = 1.0f;
    return e;
}

// The demo units' sound propagation graph: two regions joined by one portal
// (the near half of the unit and the far one, split at y = 250).
std::vector<LevelSpec::SoundRegionSpec> DemoSoundRegions() {
    LevelSpec::SoundRegionSpec near, far;
    near.region.centre[1] = -250.0f;
    near.region.radius = 1500.0f;
    near.planes = {{0.0f, 1.0f, 0.0f, -250.0f}};   // y <= 250
    far.region.centre[1] = 750.0f;
    far.region.radius = 1500.0f;
    far.planes = {{0.0f, -1.0f, 0.0f, 250.0f}};    // y >= 250
    LevelSoundPortal across{};
    across.plane[1] = 1.0f;
    across.plane[3] = -250.0f;
    across.point[1] = 250.0f;
    across.targetRegion = 1;
    across.portalId = 1;
    LevelSoundPortal back = across;
    back.plane[1] = -1.0f;
    back.plane[3] = 250.0f;
    back.targetRegion = 0;
    near.portals = {across};
    near.rows = {{0.0f}};
    // The opening between the halves: 2,000 wide and 1,000 high around the point.
    const std::vector<std::array<float, 3>> opening = {
        {{-1000.0f, 250.0f, -500.0f}}, {{1000.0f, 250.0f, -500.0f}}, {{1000.0f, 250.0f, 500.0f}}, {{-1000.0f, 250.0f, 500.0f}}};
    near.polygons = {opening};
    far.portals = {back};
    far.rows = {{0.0f}};
    far.polygons = {opening};
    return {near, far};
}

void AddDemoNavigation(LevelSpec& spec, const std::vector<std::array<float, 4>>& raised,
                       void (*raise)(NavGraphSpec&, const std::array<float, 4>&)) {
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    float floor = INFINITY;
    for (const LevelCollisionMeshSpec& mesh : spec.collisionMeshes) {
        for (const CollisionFace& face : mesh.faces) {
            float p[3][3];
            for (int v = 0; v < 3; ++v)
                for (int k = 0; k < 3; ++k) p[v][k] = mesh.vertices[face.vertex[v]][k] + mesh.origin[k];
            const float ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], vx = p[2][0] - p[0][0], vy = p[2][1] - p[0][1];
            if (ux * vy - uy * vx <= 0.0f) continue;   // not facing up
            for (const auto& q : p) {
                lo[0] = std::min(lo[0], q[0]), lo[1] = std::min(lo[1], q[1]);
                hi[0] = std::max(hi[0], q[0]), hi[1] = std::max(hi[1], q[1]);
                floor = std::min(floor, q[2]);
            }
        }
    }
    if (!std::isfinite(floor)) {
        for (const LevelCellSpec& cell : spec.cells) {
            lo[0] = std::min(lo[0], cell.boxMin[0]), lo[1] = std::min(lo[1], cell.boxMin[1]);
            hi[0] = std::max(hi[0], cell.boxMax[0]), hi[1] = std::max(hi[1], cell.boxMax[1]);
        }
        floor = 0.0f;
    }
    if (!std::isfinite(lo[0])) return;
    // Enemies patrol on the navigation mesh: it reaches 300 beyond every
    // patrol point, also outside the floor.
    for (const LevelIntroSpec& intro : spec.intros) {
        if (!intro.patrolPath) continue;
        for (const auto& q : intro.patrolPath->points) {
            lo[0] = std::min(lo[0], q[0] - 300.0f), lo[1] = std::min(lo[1], q[1] - 300.0f);
            hi[0] = std::max(hi[0], q[0] + 300.0f), hi[1] = std::max(hi[1], q[1] + 300.0f);
        }
    }
    NavImageSpec image;
    image.graphs = {DemoFloorNavGraph(lo, hi, floor)};
    for (const auto& box : raised)
        if (raise != nullptr) raise(image.graphs[0], box);
    spec.navImages = {BuildNavImage(image)};
}

namespace {

// An intro at `at` of the demo view's axes, turned to face along the view
// (its model's depth along the view's), less the unit's offset.
void PlaceInDemoView(LevelIntroSpec& intro, const std::array<float, 3>& at,
                     const std::array<float, 3>& unitOffset = {0.0f, 0.0f, 0.0f}) {
    const std::array<float, 3> p = DemoViewPoint(at, unitOffset);
    const std::array<float, 3> r = DemoViewRotation();
    for (int k = 0; k < 3; ++k) {
        intro.position[k] = p[static_cast<size_t>(k)];
        intro.rotation[k] = r[static_cast<size_t>(k)];
    }
}

}  // namespace

namespace {

// A stream portal's quad is the scene block's portal into the same unit, as
// the block writes it: the neighbour's portal cell is found around its middle.
void PortalCornersFromBlock(LevelPortalSpec& portal, const SceneBlockSpec& block) {
    for (const SceneCellSpec& cell : block.cells)
        for (const ScenePortalSpec& p : cell.portals) {
            if (p.vertices.size() != 4 || p.targetName.rfind(portal.unitName + ":", 0) != 0) continue;
            for (size_t c = 0; c < 4; ++c)
                for (size_t k = 0; k < 3; ++k) portal.corners[c][k] = p.vertices[c][k];
            return;
        }
}

}  // namespace

namespace {

// A unit signal that only sets a reverb preset, at full strength.
LevelUnitSignal DemoReverbSignal(uint16_t id, int32_t preset) {
    LevelUnitSignal signal{};
    signal.signalId = id;
    signal.unitLink = -1;
    signal.reverbPreset = preset;
    signal.reverbValue = 1.0f;
    return signal;
}

}  // namespace

LevelSpec DemoStartLevel() {
    LevelSpec spec;
    spec.unitId = 1;
    // Cinematic 0: the demo cinematic, which the demo globals script plays.
    spec.cinematicNames = {"demo_cine"};
    spec.soundRegions = DemoSoundRegions();
    spec.environmentRecord = DemoUnitEnvironment();
    // The unit's own area blend: the demo light set, at full weight from the load on.
    spec.environmentKey = static_cast<int32_t>(kDemoEnvironmentItemId);
    spec.signals = {SignalOf(1, kSignalFlagLoadWithUnit)};
    // The unit's water: a head coming up through its surface takes the
    // second reverb preset, at full strength.
    spec.unitSignals = {DemoReverbSignal(kDemoSurfaceSignalId, 2)};
    spec.surfaceSignal = 1;
    // The yard's objective is the first of the level set's objective table.
    spec.objectiveIndex = 0;
    spec.portals = {{"obn_1_aa_corridor", 2, 2, 1, {0.0f, 500.0f, 0.0f}}};
    LevelCellSpec cell;
    cell.streamGroup = 0;
    cell.name = "main";
    LevelCellSpec side;
    side.name = "side";
    LevelCellSpec alcove;
    alcove.name = "alcove";
    spec.cells = {cell, side, alcove};
    // Its portal into the corridor, "side" and the partition stand in front
    // of the demo view; "main" keeps the yard.
    spec.sceneBlock = BlockInDemoView(DemoStartSceneBlock(), {1}, {0.0f, 0.0f, 0.0f});
    PortalCornersFromBlock(spec.portals[0], *spec.sceneBlock);
    spec.streamGroups = {"obn_1_aa_beginning_main"};
    // The omni light and the spot stand in front of the demo view; the
    // directional light keeps pointing down.
    LevelLight omni = DemoBeginningLight(), spot = DemoSpotLight();
    DemoViewLight(omni);
    DemoViewLight(spot);
    spec.lights = {omni, DemoDirectionalLight(), spot};
    spec.unitLights = {DemoDirectionalUnitLight(1), DemoSpotUnitLight(2)};
    // One unit object of the demo model, far below the start view and drawn
    // in every view.
    LevelUnitObject model{};
    for (int k = 0; k < 4; ++k) model.matrix[k * 5] = 1.0f;
    model.matrix[14] = -50000.0f;
    model.renderModelId = kDemoUnitObjectModelId;
    model.viewMask = 1;
    // The yard's own model, where its collision meshes stand.
    spec.unitObjects = {model, YardUnitObject()};
    // One under-water ray with its own mesh from a 4 x 4 grid (a ring of
    // solid cells), far below the start view with the unit object.
    LevelSpec::UnderWaterRay ray;
    for (int k = 0; k < 4; ++k) ray.record.transform[k * 5] = 1.0f;
    ray.record.transform[14] = -60000.0f;
    for (float& h : ray.record.halfSize) h = 100.0f;
    ray.record.heightFactor = 0.5f;
    ray.record.rayLength = 400.0f;
    ray.record.gridKey = 7;
    ray.gridSize = 4;
    ray.solid = {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1};
    spec.underWaterRays = {ray};
    // One water surface seen from above, far below the start view with the
    // unit object: it joins the water list but no view is in its box.
    LevelWaterSurface surface{};
    surface.nearFade = 500.0f;
    surface.farFade = 2000.0f;
    surface.colour = 0x80204060u;
    surface.position[2] = -50000.0f;
    for (int k = 0; k < 3; ++k) {
        surface.boxMin[k] = -200.0f;
        surface.boxMax[k] = 200.0f;
    }
    surface.bottom = -50400.0f;
    surface.top = -50000.0f;
    surface.meshSize[0] = surface.meshSize[1] = 400.0f;
    surface.meshCells[0] = surface.meshCells[1] = 4;
    surface.values[3] = 1.0f;
    spec.waterSurfaces = {surface};
    // Two spinning crates; the second waits until the first is in. A third
    // placement repeats the first one's unique id (it must not be born twice),
    // and a fourth crate has no script of its own (it gets the default class).
    LevelIntroSpec first;
    first.objectId = kDemoCrateObjectId;
    first.uniqueId = 101;
    first.name = "crate_a";
    first.position[0] = 10.0f;
    first.scriptId = kDemoSpinnerScriptId;
    LevelIntroSpec second = first;
    second.uniqueId = 102;
    second.name = "crate_b";
    second.position[0] = 20.0f;
    second.dependencies = {101};
    // The event, spline and generator demo intros (unique ids 12 to 14).
    LevelIntroSpec eventProbe;
    eventProbe.objectId = kDemoEventProbeObjectId;
    eventProbe.uniqueId = 12;
    eventProbe.name = "eventprobe";
    eventProbe.position[0] = -10.0f;
    LevelIntroSpec spline;
    spline.objectId = kDemoSplineObjectId;
    spline.uniqueId = 13;
    spline.name = "splinebox";
    spline.splineTranslation = {{10.0f, 20.0f, 30.0f}, {10.0f, 20.0f, 60.0f}};
    spline.splineMode = 3;   // no play style: it stays on frame 0
    spline.scriptId = kDemoSplineBoxScriptId;
    // Three spawns, one alive at a time, each destroying itself when its
    // script starts; then, its quota used and nothing alive, the generator
    // kills itself.
    LevelIntroSpec generator;
    generator.objectId = kDemoGeneratorObjectId;
    generator.uniqueId = 14;
    generator.name = "generator";
    generator.position[1] = 100.0f;
    generator.scriptId = kDemoGeneratorScriptId;
    SpawnerSettingsSpec settings;
    settings.maxAlive = 1;
    settings.totalLimit = 3;
    SpawnerEntrySpec entry;
    entry.objectId = kDemoSpawnedObjectId;
    entry.scriptId = kDemoSpawnedScriptId;
    settings.entries = {entry};
    generator.spawner = settings;
    // Intro 2, a plain crate the game-globals script waits for and binds, and
    // intro 10, whose "demoprobe" script reads two markers.
    LevelIntroSpec target = first;
    target.uniqueId = 2;
    target.name = "crate_two";
    target.position[0] = 30.0f;
    target.scriptId = 0;   // the default class
    LevelIntroSpec probe = first;
    probe.uniqueId = 10;
    probe.name = "probe";
    probe.position[0] = 40.0f;
    probe.scriptId = kDemoProbeScriptId;
        LevelIntroSpec repeat = first;
    repeat.name = "crate_a_again";
    repeat.position[0] = 50.0f;
    LevelIntroSpec plain = first;
    plain.uniqueId = 103;
    plain.name = "crate_c";
    plain.position[0] = 60.0f;
    plain.scriptId = 0;
    // crate_c's placement sets its two values and hides parts 0 and 31.
    IntroModelOverridesSpec plainOverrides;
    plainOverrides.value1 = 4.5f;
    plainOverrides.value2 = -2.0f;
    plainOverrides.partMask = 0xFFFFFFFCu;
    plain.modelOverrides = plainOverrides;
    // Intro 60, a trigger volume whose "demotrigger" script watches crate_a.
    LevelIntroSpec trigger = first;
    trigger.uniqueId = 60;
    trigger.name = "trigger";
    trigger.position[0] = 70.0f;
    trigger.scriptId = kDemoTriggerScriptId;
    spec.intros = {first, second, target, probe, eventProbe, spline, generator, repeat, plain, trigger};
    // The player start: the first player's character comes in here.
    LevelIntroSpec playerStart;
    playerStart.objectId = kDemoPlayerObjectId;
    playerStart.uniqueId = 9060;
    playerStart.name = "player_start";
    playerStart.position[1] = -200.0f;
    playerStart.position[2] = 200.0f;   // falls onto the floor with its proxy
    spec.intros.push_back(playerStart);
    // Intro 9550: a sphere trigger volume of radius 300 around the player
    // start, on the floor, whose script says when a player comes in.
    LevelIntroSpec playerTrigger;
    playerTrigger.objectId = kDemoTriggerVolumeObjectId;
    playerTrigger.uniqueId = 9550;
    playerTrigger.name = "player_trigger";
    playerTrigger.position[1] = playerStart.position[1];
    playerTrigger.scriptId = kDemoPlayerTriggerScriptId;
    IntroTriggerShape sphere{};
    sphere.kind = 2;
    sphere.radius = 300.0f;
    playerTrigger.triggerShape = sphere;
    spec.intros.push_back(playerTrigger);
    // The enemies (datagen/demo_enemy.h), placed around the player start.
    AddDemoEnemies(spec, playerStart.position);
    spec.plannerObstacles = {DemoPlannerObstacle(playerStart.position)};
    // A checkpoint where the player comes in: taken, and the game saved, as
    // soon as both stand.
    LevelIntroSpec checkpoint;
    checkpoint.objectId = kDemoCheckpointObjectId;
    checkpoint.uniqueId = 9100;
    checkpoint.name = "checkpoint";
    checkpoint.position[1] = -200.0f;
    spec.intros.push_back(checkpoint);
    // Intro 705: the swing, whose chain, spring and cloth strand move every
    // frame. It stands on a spline that holds it where it is: an instance on
    // a spline has its bone matrices rebuilt every frame, which the cloth's
    // velocities need.
    LevelIntroSpec swing;
    swing.objectId = kDemoSwingObjectId;
    swing.uniqueId = 705;
    swing.name = "swing";
    swing.position[0] = -40.0f;
    swing.splineTranslation = {{-40.0f, 0.0f, 0.0f}, {-40.0f, 0.0f, 0.0f}};
    swing.splineMode = 3;   // no play style: it stays on frame 0
    spec.intros.push_back(swing);
    // Intro 707: a box with a rigid body, 600 units up, that falls under
    // gravity from the first frame.
    LevelIntroSpec dropbox;
    dropbox.objectId = kDemoDropBoxObjectId;
    dropbox.uniqueId = 707;
    dropbox.name = "dropbox";
    dropbox.position[1] = 150.0f;
    dropbox.position[2] = 600.0f;
    spec.intros.push_back(dropbox);
    // Intro 753: the ledge crate, 300 up beside the player start, whose ledge
    // moves with it while it falls and rests.
    LevelIntroSpec ledgeCrate;
    ledgeCrate.objectId = kDemoLedgeCrateObjectId;
    ledgeCrate.uniqueId = 753;
    ledgeCrate.name = "ledgecrate";
    ledgeCrate.position[0] = -140.0f;
    ledgeCrate.position[1] = -150.0f;
    ledgeCrate.position[2] = 300.0f;
    spec.intros.push_back(ledgeCrate);
    // Intro 751: the carryable torch, free on the ground beside the drop box.
    LevelIntroSpec torch;
    torch.objectId = kDemoTorchObjectId;
    torch.uniqueId = 751;
    torch.name = "torch";
    torch.position[0] = 120.0f;
    torch.position[1] = 150.0f;
    torch.position[2] = 30.0f;
    spec.intros.push_back(torch);
    // Intro 3501: the gear item, loose on the ground beside the torch.
    LevelIntroSpec gear;
    gear.objectId = kDemoGearObjectId;
    gear.uniqueId = 3501;
    gear.name = "gear";
    gear.position[0] = 160.0f;
    gear.position[1] = 150.0f;
    gear.position[2] = 10.0f;
    spec.intros.push_back(gear);
    // Intros 9201 and 9202: a loose spear on the floor in front of the player
    // start (between it and the wall 60 ahead), and a rigid-body weapon
    // beside it.
    LevelIntroSpec looseSpear;
    looseSpear.objectId = kDemoSpearObjectId;
    looseSpear.uniqueId = 9201;
    looseSpear.name = "loose_spear";
    looseSpear.position[1] = -240.0f;
    spec.intros.push_back(looseSpear);
    LevelIntroSpec looseRbWeapon;
    looseRbWeapon.objectId = kDemoRbWeaponObjectId;
    looseRbWeapon.uniqueId = 9202;
    looseRbWeapon.name = "loose_rbweapon";
    looseRbWeapon.position[0] = 40.0f;
    looseRbWeapon.position[1] = -240.0f;
    spec.intros.push_back(looseRbWeapon);
    // Intro 754: a water volume 400 x 400 x 300 on the floor, filled 200 up,
    // still and without waves; intro 755, a second drop box, falls into it
    // from above and floats.
    LevelIntroSpec water;
    water.objectId = kDemoWaterObjectId;
    water.uniqueId = 754;
    water.name = "water";
    water.position[0] = 600.0f;
    water.position[1] = 600.0f;
    IntroWaterRecord waterRecord{};
    waterRecord.level = 200.0f;
    water.water = waterRecord;
    spec.intros.push_back(water);
    // Intro 4949: a second, shallow water volume of priority 1 on the hero's
    // route where it ends, past the platform and clear of the other objects,
    // filled 20 up: the hero wades through it.
    LevelIntroSpec shallow;
    shallow.objectId = kDemoWaterObjectId;
    shallow.uniqueId = 4949;
    shallow.name = "shallowwater";
    shallow.nameNumber = 1;
    shallow.position[0] = 1480.0f;
    shallow.position[1] = -1040.0f;
    shallow.position[2] = -3.0f;
    IntroWaterRecord shallowRecord{};
    shallowRecord.level = 20.0f;
    shallowRecord.priority = 1;
    shallow.water = shallowRecord;
    spec.intros.push_back(shallow);
    LevelIntroSpec floatBox;
    floatBox.objectId = kDemoDropBoxObjectId;
    floatBox.uniqueId = 755;
    floatBox.name = "floatbox";
    floatBox.nameNumber = 1;   // its body is "demo_dropbox01"
    floatBox.position[0] = 600.0f;
    floatBox.position[1] = 600.0f;
    floatBox.position[2] = 500.0f;
    spec.intros.push_back(floatBox);
    // An intro of `object` at (x, y) on the ground.
    auto place = [&spec](uint16_t object, int32_t uniqueId, const char* name, float x, float y) -> LevelIntroSpec& {
        LevelIntroSpec intro;
        intro.objectId = object;
        intro.uniqueId = uniqueId;
        intro.name = name;
        intro.position[0] = x;
        intro.position[1] = y;
        spec.intros.push_back(intro);
        return spec.intros.back();
    };
    // Intro 726: the demo square of "side", left of the view's axis at depth
    // 120 (its model stands 50 before its origin), which no portal of
    // "main" shows.
    LevelIntroSpec sideSquare;
    sideSquare.objectId = kDemoSquareObjectId;
    sideSquare.uniqueId = 726;
    sideSquare.name = "sidesquare";
    PlaceInDemoView(sideSquare, {-80.0f, 0.0f, 70.0f});
    spec.intros.push_back(sideSquare);
    // Intros 709 and 711: an inert and a state-only physical object.
    place(kDemoInertObjectId, 709, "inert", 60.0f, -120.0f);
    place(kDemoStateOnlyObjectId, 711, "stateonly", -60.0f, -120.0f);
    // Intro 713: the turntable, turned a little, whose animation turns its
    // second bone every frame.
    place(kDemoTurntableObjectId, 713, "turntable", -80.0f, 40.0f).rotation[2] = 0.5f;
    // Intro 717: the lever, which burns from birth and whose reaction state
    // changes after 30 frame ticks; it stands 55 beside the hero's route,
    // where the walkthrough stops, so the hero stands in its engagement
    // cylinder.
    place(kDemoLeverObjectId, 717, "lever", 725.0f, -145.0f);
    // Intro 741: the shaker, whose animation shakes player 0's camera once,
    // about three seconds in.
    place(kDemoShakerObjectId, 741, "shaker", -120.0f, -80.0f);
    // Intro 2929: the bike, parked on the ground, that settles on its wheels.
    place(kDemoBikeObjectId, 2929, "bike", 200.0f, -120.0f);
    // Intros 721 and 723: a breakable wall that stays intact and a door whose
    // motor turns it on its hinge up to its 80-degree limit.
    place(kDemoWallObjectId, 721, "wall", 200.0f, 300.0f);
    place(kDemoDoorObjectId, 723, "door", -260.0f, 300.0f);
    // Intro 3441: the lift, whose path joint rides its two keys 200 units
    // apart vertically (frames 0 and 60, clamped) up and down.
    {
        LevelIntroSpec& lift = place(kDemoLiftObjectId, 3441, "lift", -420.0f, 300.0f);
        lift.splineTranslation = {{{-420.0f, 300.0f, 0.0f}}, {{-420.0f, 300.0f, 200.0f}}};
        lift.splineKeyTimes = {0.0f, 60.0f};
        lift.splineCurveMode = kSplineModeOnce;
    }
    // Intro 719: the graph prop, whose graph loops, blends into a faster
    // play-once state after 45 frames and comes back at its end.
    place(kDemoGraphPropObjectId, 719, "graphprop", -120.0f, 40.0f);
    // Intro 725: the arm, in "main" beside the graph prop.
    place(kDemoArmObjectId, 725, "arm", -160.0f, 40.0f);
    // Intro 729: the uber object, bound to "demouber" (an "uberobjectbase"),
    // whose binding births its two sections.
    place(kDemoUberObjectId, 729, "uber", 120.0f, -120.0f).scriptId = kDemoUberScriptId;
    // Intros 5902, 3702 and 1502: a fade object that is gone 2.0 s after its
    // birth, a prop that runs its animation and a holder that rests active.
    place(kDemoFadeObjectId, 5902, "fade", 300.0f, -120.0f);
    place(kDemoPropObjectId, 3702, "prop", 300.0f, 40.0f);
    place(kDemoHolderObjectId, 1502, "holder", 300.0f, 200.0f);
    // Intro 7002: the bolt, 60 beside the player start, which idles for its
    // lifetime and fades.
    place(kDemoBoltObjectId, 7002, "bolt", -60.0f, -200.0f);
    // Intros 3611-3613: the crates with a target point, the first 300 in
    // front of the player start (which faces -y).
    place(kDemoPointCrateObjectId, kDemoPointCrateIntros[0], "pointcrate_a", 0.0f, -500.0f);
    place(kDemoPointCrateObjectId, kDemoPointCrateIntros[1], "pointcrate_b", -500.0f, -100.0f);
    place(kDemoPointCrateObjectId, kDemoPointCrateIntros[2], "pointcrate_c", 500.0f, -400.0f);
    // One sound marker: a trigger that sets sound variable 7 to 3 when the unit
    // loads, and one whose action code (7) names no action.
    LevelSoundMarkerSpec marker;
    marker.position[0] = 100.0f;
    marker.position[1] = 200.0f;
    marker.position[2] = 300.0f;
    LevelSoundTriggerSpec setVariable;
    setVariable.flags = 2u << kTriggerActionShift;
    setVariable.stopParameter = 7 | 3 << 8;
    LevelSoundTriggerSpec unknown;
    unknown.flags = 7u << kTriggerActionShift;
    marker.triggers = {setVariable, unknown};
    // A second marker at the player start: played once when the unit loads,
    // the demo tone and, by a second trigger, the streamed demo speech.
    LevelSoundMarkerSpec start;
    start.position[1] = -200.0f;
    start.position[2] = 200.0f;
    start.soundIds = {static_cast<int32_t>(kDemoToneSoundId), static_cast<int32_t>(kDemoSpeechSoundId)};
    LevelSoundTriggerSpec playTone;
    playTone.flags = 0u << kTriggerActionShift;
    playTone.sounds = {0};
    LevelSoundTriggerSpec playSpeech = playTone;
    playSpeech.sounds = {1};
    start.triggers = {playTone, playSpeech};
    spec.soundMarkers = {marker, start};
    // A level-wide wind, the "rainfx" ambience and its weather.
    spec.environmentElements = 1;
    spec.ambienceObjectId = 4;
    spec.weather = LevelWeather{0, 90, 300, 8.0f, 6000, 9000, {}, 0, {}};
    // Its drops take the particle object's first frame; its streaks the
    // trail frame, thin and pale, fading out toward 6000 deep.
    spec.weatherFlakeFrames = {kDemoEffectFrameTextureIds[0]};
    LevelWeatherStreaks streaks{};
    streaks.textures[0] = streaks.textures[1] = kDemoEffectFrameTextureIds[4];
    const float bands[4] = {0.0f, 2.0f, 4.0f, 8.0f};
    std::memcpy(streaks.bands, bands, sizeof bands);
    streaks.widthFactor = 1.0f;
    streaks.minHalfWidth = 0.001f;
    streaks.lengthFactor = 1.0f;
    streaks.nearLimit = 16.0f;
    streaks.fadeDistance = 6000.0f;
    streaks.colour = 0x60D0D0D0u;
    streaks.channelScales[0] = streaks.channelScales[1] = 0xFFFFFFFFu;
    spec.weatherStreaks = streaks;
    // The player's carried spot lights may be placed in this level.
    spec.settingBytes[kLevelSettingsSpotLights] = 1;
    AddDemoMarkup(spec);
    AddDemoGuardZoneMarker(spec, playerStart.position);
    // A platform that follows crate_a; it carries what stands on it when the crate moves.
    LevelTerrainGroupSpec platform;
    platform.boundMin[0] = platform.boundMin[1] = -200.0f;
    platform.boundMax[0] = platform.boundMax[1] = 200.0f;
    platform.boundMax[2] = 20.0f;
    platform.linkIndex = 0;
    platform.introUniqueId = 101;
    spec.terrainGroups.push_back(platform);
    spec.collisionMeshes = {DemoFloorMesh()};
    for (LevelCollisionMeshSpec& mesh : DemoProbeMeshes()) spec.collisionMeshes.push_back(mesh);
    // The yard around the probes: its wall, platform, step and ramp.
    for (LevelCollisionMeshSpec& mesh : DemoYardMeshes()) spec.collisionMeshes.push_back(mesh);
    // On the hero's route past the platform: the ledge wall with its
    // walkway, the beam, the ladder, the push block and the pool.
    AddYardTraversal(spec);
    // Every surface of the start unit sounds when a thrown or fired body
    // strikes it.
    for (LevelCollisionMeshSpec& mesh : spec.collisionMeshes) {
        mesh.hitSound = kDemoYardHitSound;
        mesh.hitMaterial = kDemoYardHitMaterial;
    }
    // The platform names no surface: it gets the level's plain (not water)
    // default when the unit loads. One path of three nodes runs along the crates.
    spec.defaultSurface = LevelSurfaceDescriptor{0, {0.0f, 0.0f, 0.0f}};
    LevelPathSpec route;
    route.nodes = {{10.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f}, {60.0f, 0.0f, 0.0f}};
    spec.paths = {route};
    AddDemoCameraLists(spec);
    // The enemy behind the player jumps onto a block on its patrol and down again.
    const std::array<float, 4> jumpBlock = AddDemoEnemyJumpBlock(spec, playerStart.position);
    AddDemoNavigation(spec, {jumpBlock}, &DemoJumpBlockNavigation);
    return spec;
}

void AddDemoMarkup(LevelSpec& spec) {
    auto record = [](int8_t type, int16_t id, const std::vector<std::vector<float>>& points) {
        MarkupRecordSpec r;
        r.record.type = type;
        r.record.markupId = id;
        r.points = points;
        return r;
    };
    // A ledge of three points (two segments, counted as one), a record of an
    // unknown type, an oriented box and a two-point pole; the ledge and the
    // pole lie on the face of the probes' wall (y = -260), as markup must lie
    // on its unit's collision meshes.
    MarkupRecordSpec box = record(10, 7, {});
    const float centre[3] = {0.0f, 100.0f, 50.0f};
    for (int k = 0; k < 3; ++k) {
        box.record.centre[k] = centre[k];
        box.record.minOffset[k] = -10.0f;
        box.record.maxOffset[k] = 10.0f;
    }
    spec.markup = {record(4, 1, {{-150, -260, 100}, {-100, -260, 100}, {-50, -260, 100}}), record(25, 25, {}), box,
                   record(9, 3, {{150, -260, 0}, {150, -260, 200}})};
    // A ledge the player gathers (kind 0x10000) along the wall's face, 150 up.
    MarkupRecordSpec wallLedge = record(1, 12, {{-200, -260, 150}, {0, -260, 150}, {200, -260, 150}});
    wallLedge.record.flags = kDemoLedgeFlags;
    spec.markup.push_back(wallLedge);
    // Off the hero's route, out of the player's reach from the start: a ledge
    // of three segments round the top of the probe block's south-east corner
    // (it turns a right angle at its third point), whose far end joins the
    // start of a second, straight ledge on the block's east edge.
    const float bx = kDemoProbeBlock[2], by = kDemoProbeBlock[1], bh = kDemoProbeBlockHeight;
    MarkupRecordSpec cornerLedge = record(
        1, kDemoCornerLedgeMarkupId, {{bx - 400, by, bh}, {bx - 200, by, bh}, {bx, by, bh}, {bx, by + 200, bh}});
    cornerLedge.record.flags = kDemoLedgeFlags;
    cornerLedge.record.connection.ends = kMarkupConnectForward;
    cornerLedge.record.connection.markupId = kDemoJoinedLedgeMarkupId;
    cornerLedge.record.connection.position = 0.0f;
    spec.markup.push_back(cornerLedge);
    MarkupRecordSpec joinedLedge = record(1, kDemoJoinedLedgeMarkupId, {{bx, by + 220, bh}, {bx, by + 420, bh}});
    joinedLedge.record.flags = kDemoLedgeFlags;
    spec.markup.push_back(joinedLedge);
    // A mirrored ledge source (its x axis turned round).
    MarkupSourceSpec source;
    const float matrix[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 300, 0, 1};
    std::memcpy(source.source.matrix, matrix, sizeof matrix);
    source.source.markupId = 11;
    source.source.kind = 0;
    source.source.type = 1;
    source.points = {{0, 0, 50}, {40, 0, 50}, {80, 0, 50}};
    spec.markupSources = {source};
    LevelMarker five{};
    five.id = 5;
    five.number = 5;
    five.position[0] = 100.0f;
    five.position[1] = 200.0f;
    five.position[2] = 300.0f;
    five.position[3] = 1.0f;
    LevelMarker six{};
    six.id = 6;
    six.number = 6;
    spec.markers = {five, six};
    // One occupancy group of two points; the enemy code keeps |a| capped at 85.
    LevelSpec::OccupancyGroup group;
    group.position[0] = 50.0f;
    LevelSpec::OccupancyPoint first, second;
    first.values[0] = -100.0f;
    first.values[1] = -3.0f;
    second.position[1] = 40.0f;
    second.values[0] = -100.0f;
    second.values[1] = -3.0f;
    group.points = {first, second};
    spec.occupancyGroups = {group};
}

LevelSpec DemoCorridorLevel() {
    LevelSpec spec;
    spec.unitId = 2;
    spec.soundRegions = DemoSoundRegions();
    spec.environmentRecord = DemoUnitEnvironment();
    spec.signals = {SignalOf(2, kSignalFlagLoadWithUnit)};
    // Its switch record: a player walking in from the yard takes the first
    // reverb preset, at full strength.
    spec.unitSignals = {DemoReverbSignal(kDemoSwitchSignalId, 1)};
    spec.switchSignal = 1;
    spec.portals = {{"obn_1_aa_beginning", 1, 1, 2, {0.0f, 0.0f, 0.0f}}};
    LevelCellSpec cell;
    cell.name = "corridor";
    spec.cells = {cell};
    // Written where the unit's offset takes it from in front of the demo view.
    const std::array<float, 3> offset = {0.0f, kDemoCorridorShift, 0.0f};
    spec.sceneBlock = BlockInDemoView(Shifted(DemoCorridorSceneBlock(), offset), {0}, offset);
    PortalCornersFromBlock(spec.portals[0], *spec.sceneBlock);
    // The demo square behind the portal: at the view's eye moved right by
    // the portal's offset once the unit is moved into place, its model at
    // depth 50 right of the hero in the middle of the view.
    LevelIntroSpec square;
    square.objectId = kDemoSquareObjectId;
    square.uniqueId = 727;
    square.name = "square";
    PlaceInDemoView(square, {kDemoPortalX, 0.0f, 0.0f}, offset);
    spec.intros = {square};
    AddDemoNavigation(spec);
    return spec;
}

}  // namespace datagen
