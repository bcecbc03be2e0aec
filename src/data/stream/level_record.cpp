/*
 * Checks a loaded level record before the arrays it names are followed, and reads the fields that
 * a shorter record may not reach. LevelRecord_Check goes through the record list by list: an array
 * is tested against the section before its elements are read to find the arrays they name in turn.
 * Ranges that pass are gathered in one SectionRecords, whose Disjoint test at the end refuses
 * records that share bytes. The accessors take the record's byte size and give an empty list,
 * null, zero or a default state when a field lies past it. The check calls several of them itself,
 * so both agree on what a short record holds.
 */
#include "data/stream/level_record.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "data/res/section_span.h"
#include "data/stream/level_scene_block.h"

namespace {

// Kinds of the records a level names, for SectionRecords.
enum RecordKind : uint32_t {
    // The kind travels with each range into SectionRecords. Data that several owners may name goes
    // under one kind: position paths and look paths both note their keys as kCameraSplineKeys, and
    // the default surface and the terrain groups' surfaces are both kSurfaces. A new sort of
    // record needs a kind of its own here.
    kHeader, kIntros, kIntroDependencies, kIntroCues, kIntroName, kSignals, kPortals, kField, kFieldElements, kStreamGroups,
    kCells, kCellItems, kCellCrossRefs, kPointGroups, kPoints, kBoxes, kCollisionList, kCollisionEntries,
    kPlacements, kPaths, kPathNodes, kLights, kCollisionRecord, kSignalFaces, kAreaBlend, kEnvironmentBlock,
    kSoundMarkers, kSoundHandles, kSoundIds, kSoundTriggers, kSoundTriggerIndices, kSoundItems48, kSoundItems64,
    kWeather, kMarkupRecords, kMarkupPolyline, kMarkupSources, kMarkupPoints, kMarkupChain, kMarkupChainBlock,
    kMarkupChainLinks, kMarkerBlock, kMarkers, kCameraViews, kUnderWaterRays, kTerrainGroups, kTerrainCollision,
    kKeyedObjects, kPathNodeRefs, kSurfaces, kPlannerObstacles, kLevelObject, kMeshBlock, kMeshVertices, kMeshFaces,
    kMeshNodes, kUnitEnvironment, kUnitLightList, kUnitLights, kScreenOverlays, kUnitObjects, kRayGrids,
    kWaterSurfaces, kWeatherStreaks, kWeatherFlakeFrames,
    kCameraPositionPaths, kCameraLookPaths, kCameraSplineKeys, kCameraPathForces, kCameraPathMarkupList,
    kCameraPathMarkupEntries, kCameraFocusPoints, kCameraAnchors, kCameraSplines, kCameraFollowPaths, kCameraFollowPoints,
    kCameraSplinePositionKeys, kCameraSplineLookAts, kCameraSplineEvents, kCameraSplineTransform, kCameraSplineName,
    kNavImages, kNavImage, kNavLinkGroups, kPlannerVolumes, kWaypointSets, kCinematicNameList, kCinematicName,
    kUnitSignals, kJumpHelpers,
};

// `count` records of `stride` bytes inside the section, noted as one record of `kind`.
bool Take(const SectionSpan& span, SectionRecords& records, uint32_t offset, uint64_t count, uint64_t stride,
          uint32_t align, RecordKind kind) {
    // The bounds test comes before the product is formed for the note, and a refused range is not
    // noted at all, so it plays no part in the overlap test. A range that passes becomes one
    // block: 3 records of 16 bytes at offset 256 are noted as the 48 bytes from 256 to 303.
    if (!span.Holds(offset, count, stride, align)) return false;
    records.Add(offset, count * stride, kind);
    return true;
}

// The streak setting and the flake frame set of weather settings known to
// lie inside: inside too, and a setting whose numbers a draw can use.
const char* WeatherLookBad(const SectionSpan& span, SectionRecords& records, qel::Ref32<LevelWeather> ref) {
    // A null return means nothing is wrong, which includes a level without weather. The settings
    // are read right away, so the caller must have tested their range beforehand.
    if (ref.IsNull()) return nullptr;
    const LevelWeather& weather = *ref.Get();
    // The frames are tested ahead of the streak setting because a null streak reference ends the
    // function early, and the frames must be covered in that case too.
    if (!Take(span, records, weather.flakeFrames.Offset(), weather.flakeFrameCount, 4, 4, kWeatherFlakeFrames))
        return "weather flake frames outside the level";
    if (weather.streaks.IsNull()) return nullptr;
    if (!Take(span, records, weather.streaks.Offset(), 1, sizeof(LevelWeatherStreaks), 4, kWeatherStreaks))
        return "weather streak setting outside the level";
    const LevelWeatherStreaks& s = *weather.streaks.Get();
    const float values[] = {s.bands[0],      s.bands[1],       s.bands[2],    s.bands[3],   s.widthFactor,
                            s.minHalfWidth, s.lengthFactor, s.nearLimit, s.fadeDistance};
    // This has to run before the band order is compared. A comparison with NaN is false, so a NaN
    // band would slip through the rising test below.
    for (float v : values)
        if (!std::isfinite(v)) return "weather streak setting with a number that is not finite";
    // Four bands make three neighbouring pairs, and equal neighbours are accepted. Bands 0, 10,
    // 10, 40 pass; 0, 10, 5, 40 fail at b = 1, where 5 < 10.
    for (int32_t b = 0; b < 3; ++b)
        if (s.bands[b + 1] < s.bands[b]) return "weather streak bands that do not rise";
    return nullptr;
}

// Tests a field in two steps, the definition and then its elements, because the element count can
// be read only once the definition is known to lie inside. A null reference passes: the level
// settings and the cells may go without a field.
bool FieldOk(const SectionSpan& span, SectionRecords& records, qel::Ref32<qel::VectorFieldDef> def) {
    if (def.IsNull()) return true;
    if (!Take(span, records, def.Offset(), 1, sizeof(qel::VectorFieldDef), 4, kField)) return false;
    // The sign is tested before the cast. A count of -1 would otherwise turn into 4294967295
    // elements.
    const int32_t count = def->elementCount;
    return count >= 0 && Take(span, records, def->elements.Offset(), static_cast<uint32_t>(count),
                              sizeof(qel::VectorFieldElementParams), 4, kFieldElements);
}

// Works like FieldOk for the collision lists of boxes and placements: null passes, the list header
// is tested before its count is read, and a negative count is refused before it is cast.
bool CollisionOk(const SectionSpan& span, SectionRecords& records, qel::Ref32<LevelCollisionList> list) {
    if (list.IsNull()) return true;
    if (!Take(span, records, list.Offset(), 1, sizeof(LevelCollisionList), 4, kCollisionList)) return false;
    return list->count >= 0 && Take(span, records, list->entries.Offset(), static_cast<uint32_t>(list->count),
                                    sizeof(LevelCollisionPrimitive), 4, kCollisionEntries);
}

// A markup record's polyline (its header and points), when it lies inside; one
// outside is skipped by the markup code and owns nothing.
void NoteMarkupRecord(const SectionSpan& span, SectionRecords& records, const MarkupRecord& record) {
    // The header is tested with Holds and not with Take, because the call at the end notes header
    // and points as one range. Taking the header here as well would note its bytes twice.
    if (record.polyline.IsNull() || !span.Holds(record.polyline.Offset(), 1, sizeof(MarkupPolyline), 4)) return;
    const int32_t count = record.polyline->count;
    if (count < 0) return;
    // A point is as large as the header, 16 bytes, so 1 + count strides cover both: 3 points make
    // 4 x 16 = 64 bytes. The count is widened first so that adding 1 cannot overflow. The result
    // is dropped on purpose, since a polyline outside the level does not make the level fail.
    Take(span, records, record.polyline.Offset(), 1 + static_cast<uint64_t>(count), kMarkupPolylinePointSize, 4,
         kMarkupPolyline);
}

// A markup source's points and, for a chain rider, its chain, chain block and
// links: each noted when it lies inside, as the markup code accepts them.
void NoteMarkupSource(const SectionSpan& span, SectionRecords& records, const MarkupSource& source) {
    // Without points there is nothing to note, the chain included: its link array is sized by the
    // same point count.
    if (source.pointCount < 1) return;
    const auto points = static_cast<uint32_t>(source.pointCount);
    Take(span, records, source.points.Offset(), points, sizeof(MarkupSourcePoint), 4, kMarkupPoints);
    // The order of the tests matters. The chain reference is looked at for kind 1 alone, and the
    // chain has to be inside the section before the lines below read its two references.
    if (source.kind != 1 || source.chain.IsNull() ||
        !Take(span, records, source.chain.Offset(), 1, sizeof(MarkupChain), 4, kMarkupChain))
        return;
    const MarkupChain& chain = *source.chain;
    // There is one link per source point, so 5 points ask for 5 x 100 = 500 bytes. Links and chain
    // block are noted independently; if one lies outside, the other still joins the records.
    Take(span, records, chain.links.Offset(), points, kMarkupChainLinkSize, 4, kMarkupChainLinks);
    Take(span, records, chain.chainBlock.Offset(), 1, kMarkupChainBlockSize, 4, kMarkupChainBlock);
}

// A unit's collision meshes: every array inside the level at its count, every
// face's vertex indices below the vertex count, every leaf's face range inside
// the faces, every inner node's children inside the nodes, the owner
// reference null or this entry's owner and its flag bytes inside the level.
// The mesh record holds no counts: only here can the walks be bounded.
const char* CollisionMeshesWhy(const SectionSpan& span, SectionRecords& records,
                               qel::Ref32<LevelCollisionMeshBlock> block) {
    if (block.IsNull()) return nullptr;
    // The size of the block depends on the count at its start, so that one word is tested alone
    // before it is read. The Take below then covers the whole block.
    if (!span.Holds(block.Offset(), 1, sizeof(uint32_t), 4)) return "collision meshes outside the level";
    const uint32_t count = block->count;
    // Header and entries are noted as a single range. The count comes from the data, so it is
    // widened to 64 bits before the multiplication; in 32 bits a huge count could wrap to a small
    // size and pass.
    if (!Take(span, records, block.Offset(), 1, offsetof(LevelCollisionMeshBlock, meshes) +
                                                    static_cast<uint64_t>(count) * sizeof(LevelCollisionMesh),
              4, kMeshBlock))
        return "collision meshes outside the level";
    for (uint32_t i = 0; i < count; ++i) {
        const LevelCollisionMesh& entry = block->meshes[i];
        const CollisionMesh& mesh = entry.mesh;
        // The stride and the alignment both follow the vertex format: 16 bytes aligned to 4 for
        // float vertices, 6 bytes aligned to 2 for the others. Ten vertices are 160 or 60 bytes.
        const uint32_t vertexSize = mesh.floatVertices != 0 ? 16 : 6;
        if (!Take(span, records, mesh.vertices.Offset(), entry.vertexCount, vertexSize, mesh.floatVertices ? 4 : 2,
                  kMeshVertices))
            return "collision mesh vertices outside the level";
        if (!Take(span, records, mesh.faces.Offset(), entry.faceCount, sizeof(CollisionFace), 4, kMeshFaces))
            return "collision mesh faces outside the level";
        if (!Take(span, records, mesh.tree.Offset(), entry.nodeCount, sizeof(CollisionMeshNode), 4, kMeshNodes))
            return "collision mesh tree outside the level";
        // A tree is walked from its root: one without nodes would read past them.
        if (!mesh.tree.IsNull() && entry.nodeCount == 0) return "collision mesh tree without nodes";
        // Taken only after the face array has passed at its full count, so the loop can index it
        // freely. The same order holds for the nodes below.
        const CollisionFace* faces = mesh.faces.Get();
        for (uint32_t f = 0; f < entry.faceCount; ++f) {
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t v = faces[f].vertex[k];
                // With 8 vertices the indices 0 to 7 pass. A mesh with faces but no vertices is
                // refused at its first face.
                if (v < 0 || static_cast<uint32_t>(v) >= entry.vertexCount)
                    return "collision mesh face vertex index out of range";
            }
        }
        const CollisionMeshNode* nodes = mesh.tree.Get();
        for (uint32_t n = 0; n < entry.nodeCount; ++n) {
            const CollisionMeshNode& node = nodes[n];
            // A non-zero face count marks a leaf, whose link is its first face. In an inner node
            // the link is instead the distance forward to one child, while the other child is the
            // next node. This is why the two kinds have different range tests.
            if (node.faceCount != 0) {
                // The sum is made in 64 bits so that it cannot wrap. With 10 faces, a leaf with
                // link 8 and 2 faces ends at 10 and passes; with 3 faces it ends at 11 and is
                // refused.
                if (node.link < 0 || static_cast<uint64_t>(node.link) + node.faceCount > entry.faceCount)
                    return "collision mesh leaf faces out of range";
            } else if (node.axis > 2 || node.link < 2 || n + 1 >= entry.nodeCount ||
                       static_cast<uint64_t>(n) + static_cast<uint32_t>(node.link) >= entry.nodeCount) {
                // Node 3 of 8 with link 4 has the children 4 and 7; link 5 would name node 8 and
                // is refused. A link of at least 2 keeps the second child apart from n + 1, and
                // since both children lie behind their parent, a walk down the tree moves to
                // higher indices and has to end.
                return "collision mesh tree link out of range";
            }
        }
        // Compared as offsets: the stored one is outside data, and a pointer
        // made from an offset beyond the arena would end the program.
        if (!mesh.owner.IsNull() && mesh.owner.Offset() != qel::ArenaOffsetOf(&entry.owner))
            return "collision mesh owner out of place";
        // The contacts take a face by the owner's count.
        if (entry.owner.faceCount > entry.faceCount) return "collision mesh owner face count past its faces";
        // The flag bytes are tested but not noted, so owners may name the same bytes without
        // failing the overlap test.
        const qel::Ref32<const uint8_t> flags = entry.owner.flagBytes;
        // The contact filters read the surface flag bytes 0 to 4.
        if (!flags.IsNull() && !span.Holds(flags.Offset(), 5, 1)) return "collision mesh owner flags outside the level";
    }
    return nullptr;
}

// An event list of a camera spline; a chain (kind 1) names a spline of the same unit.
const char* SplineEventsWhy(const SectionSpan& span, SectionRecords& records, qel::Ref32<const CameraSplineEvent> events,
                            uint32_t count, uint32_t splineCount, bool chains) {
    // The event array is tested for both callers; what its events hold is looked at only when
    // chains is set.
    if (!Take(span, records, events.Offset(), count, sizeof(CameraSplineEvent), 4, kCameraSplineEvents))
        return "camera spline events outside the level";
    // CameraSplineWhy passes true for the events of position keys and false for those of look-at
    // points, so a look-at event's value is not compared with the spline count.
    if (!chains) return nullptr;
    for (uint32_t e = 0; e < count; ++e) {
        const CameraSplineEvent& event = events.Get()[e];
        // The value of a chain event is an index into the unit's spline list: with 3 splines 0 to
        // 2 pass and 3 is refused. Events of other kinds keep their value untested, since it is
        // not taken as a spline index here.
        if (event.kind == 1 && event.value >= splineCount) return "camera spline event chains to a spline the unit lacks";
    }
    return nullptr;
}

// A camera spline's transform, name, keys, look-at points and their events.
const char* CameraSplineWhy(const SectionSpan& span, SectionRecords& records, const CameraSplineRecord& spline,
                            uint32_t splineCount) {
    // The transform is optional; when it is named it takes 16 floats, 64 bytes.
    if (!spline.transform.IsNull() && !Take(span, records, spline.transform.Offset(), 1, 16 * sizeof(float), 4, kCameraSplineTransform))
        return "camera spline transform outside the level";
    if (!spline.name.IsNull()) {
        // The name carries no length, so its end has to be found without reading past the section:
        // memchr searches at most the bytes that remain. A name that starts outside and one
        // without a terminator both leave end null and are refused alike.
        const uint32_t room = span.Remaining(spline.name.Offset());
        const void* end = room == 0 || !span.Holds(spline.name.Offset(), 1, 1)
                              ? nullptr
                              : std::memchr(spline.name.Get(), 0, room);
        if (end == nullptr) return "camera spline name outside the level";
        // The + 1 takes the terminator into the range, so a name of 3 characters notes 4 bytes.
        // Another record overlapping just the terminator would otherwise go unnoticed and could
        // run the name on.
        records.Add(spline.name.Offset(), static_cast<const char*>(end) - spline.name.Get() + 1, kCameraSplineName);
    }
    if (!Take(span, records, spline.keys.Offset(), spline.keyCount, sizeof(CameraSplinePositionKey), 4,
              kCameraSplinePositionKeys))
        return "camera spline keys outside the level";
    // Each key names its own event array, which can be reached only now that the keys are known to
    // lie inside. The text from SplineEventsWhy is handed on unchanged.
    for (uint32_t k = 0; k < spline.keyCount; ++k) {
        const CameraSplinePositionKey& key = spline.keys.Get()[k];
        if (const char* why = SplineEventsWhy(span, records, key.events, key.eventCount, splineCount, true)) return why;
    }
    if (!Take(span, records, spline.lookAt.Offset(), spline.lookAtCount, sizeof(CameraSplineLookAtPoint), 4,
              kCameraSplineLookAts))
        return "camera spline look-at points outside the level";
    for (uint32_t k = 0; k < spline.lookAtCount; ++k) {
        const CameraSplineLookAtPoint& point = spline.lookAt.Get()[k];
        if (const char* why = SplineEventsWhy(span, records, point.events, point.eventCount, splineCount, false))
            return why;
    }
    return nullptr;
}

// The cameras' lists: the position paths with their keys, forces and (kind 3)
// markup lists, the look paths with their keys and the placed focus points.
// Keys may be shared by paths (they are only read); the focus points are
// written (their command flag) and so own their bytes like every record.
const char* CameraListsWhy(const SectionSpan& span, SectionRecords& records, const LevelRecord* level, uint32_t size) {
    // The lists come from the accessors and not straight from the record, because a shorter record
    // may end before them. Such a list arrives with count 0 and its loop does nothing.
    const LevelList<CameraPositionPath> paths = LevelRecord_CameraPositionPaths(level, size);
    if (!Take(span, records, paths.first.Offset(), paths.count, sizeof(CameraPositionPath), 4, kCameraPositionPaths))
        return "camera position paths outside the level";
    for (uint32_t i = 0; i < paths.count; ++i) {
        const CameraPositionPath& path = paths.first.Get()[i];
        if (!Take(span, records, path.keys.Offset(), path.keyCount, sizeof(CameraSplineKey), 4, kCameraSplineKeys))
            return "camera position path keys outside the level";
        if (!Take(span, records, path.forces.Offset(), path.forceCount, kCameraPathForceSize, 4, kCameraPathForces))
            return "camera position path forces outside the level";
        // The word offsetOrList is followed as a reference for this kind alone. For other kinds it
        // is not tested, so code that reads it must look at the kind first.
        if (path.kind != kCameraPathMarkupListed) continue;
        const auto list = qel::Ref32<const CameraPathMarkupList>::FromOffset(path.offsetOrList);
        if (list.IsNull()) continue;
        // The list header has to pass before the second Take reads its entries reference and
        // count; the short-circuit of || ensures that order.
        if (!Take(span, records, list.Offset(), 1, sizeof(CameraPathMarkupList), 4, kCameraPathMarkupList) ||
            !Take(span, records, list->entries.Offset(), list->count, 4, 4, kCameraPathMarkupEntries))
            return "camera position path markup list outside the level";
    }
    const LevelList<CameraLookPathRecord> looks = LevelRecord_CameraLookPaths(level, size);
    if (!Take(span, records, looks.first.Offset(), looks.count, sizeof(CameraLookPathRecord), 4, kCameraLookPaths))
        return "camera look paths outside the level";
    for (uint32_t i = 0; i < looks.count; ++i) {
        const CameraLookPathRecord& look = looks.first.Get()[i];
        if (!Take(span, records, look.keys.Offset(), look.keyCount, sizeof(CameraSplineKey), 4, kCameraSplineKeys))
            return "camera look path keys outside the level";
    }
    const LevelList<CameraFocusPointRecord> focus = LevelRecord_CameraFocusPoints(level, size);
    if (!Take(span, records, focus.first.Offset(), focus.count, sizeof(CameraFocusPointRecord), 4, kCameraFocusPoints))
        return "camera focus points outside the level";
    const LevelList<CameraAnchorRecord> anchors = LevelRecord_CameraAnchors(level, size);
    if (!Take(span, records, anchors.first.Offset(), anchors.count, sizeof(CameraAnchorRecord), 4, kCameraAnchors))
        return "camera anchors outside the level";
    const LevelList<CameraSplineRecord> splines = LevelRecord_CameraSplines(level, size);
    if (!Take(span, records, splines.first.Offset(), splines.count, sizeof(CameraSplineRecord), 4, kCameraSplines))
        return "camera splines outside the level";
    // The spline count goes along so that chain events can be compared with the list they index.
    // The whole list was tested just above, so any spline index below the count names a record
    // inside the section.
    for (uint32_t i = 0; i < splines.count; ++i)
        if (const char* why = CameraSplineWhy(span, records, splines.first.Get()[i], splines.count)) return why;
    const LevelList<CameraFollowPathRecord> follow = LevelRecord_CameraFollowPaths(level, size);
    if (!Take(span, records, follow.first.Offset(), follow.count, sizeof(CameraFollowPathRecord), 4, kCameraFollowPaths))
        return "camera follow paths outside the level";
    for (uint32_t i = 0; i < follow.count; ++i) {
        const CameraFollowPathRecord& path = follow.first.Get()[i];
        // Follow points have the layout of spline keys but are noted under a kind of their own,
        // apart from the keys that position and look paths may share.
        if (!Take(span, records, path.points.Offset(), path.pointCount, sizeof(CameraSplineKey), 4, kCameraFollowPoints))
            return "camera follow path points outside the level";
    }
    // The unit's request is only read: its words may be shared with others'.
    if (const CameraRequest* request = LevelRecord_CameraRequest(level, size)) {
        // Holds is used here instead of Take: the range is tested but left out of the overlap
        // test, which is what lets these words be shared. The entries below are handled the same
        // way.
        if (!request->mode.IsNull() && !span.Holds(request->mode.Offset(), 1, sizeof(int32_t), 4))
            return "the unit's camera request mode outside the level";
        if (request->entryCount != 0 &&
            !span.Holds(request->entries.Offset(), request->entryCount, sizeof(CameraRequestEntry), 4))
            return "the unit's camera request entries outside the level";
    }
    return nullptr;
}

// Accepts -1 besides the real indices. With 4 groups -1 to 3 pass, while -2 and 4 are refused. The
// sign test stands before the cast, so a negative index is never compared as a huge unsigned one.
bool GroupIndexOk(int32_t index, uint32_t groupCount) {
    return index == -1 || (index >= 0 && static_cast<uint32_t>(index) < groupCount);
}

}  // namespace

// Returns true only when every step has passed. The first failure ends the check and puts its text
// in why, if the caller gave one; on success why is left as it was. Code that follows the record's
// references relies on this having succeeded, since the accessors below test sizes and indices but
// not where a reference leads.
bool LevelRecord_Check(const LevelRecord* level, uint32_t size, std::string* why) {
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    // The size comes first because even the version can be read only from a record that is long
    // enough. The fields read directly further down rest on this shortest size; fields that may
    // lie past it go through an accessor or a size test of their own.
    if (!level || size < kLevelRecordShortestSize) return fail("shorter than a level record");
    if (level->version != kLevelRecordVersion) return fail("wrong version");
    const SectionSpan span(level, size);
    SectionRecords records;
    // The record itself is noted too, so that no array can lie on top of its own counts and
    // references. A short record notes only the bytes it has; in a larger section the bytes after
    // sizeof(LevelRecord) stay free for the arrays.
    records.Add(span.begin, size < sizeof(LevelRecord) ? size : static_cast<uint32_t>(sizeof(LevelRecord)), kHeader);
    if (!Take(span, records, level->intros.first.Offset(), level->intros.count, sizeof(LevelIntro), 4, kIntros))
        return fail("intros outside the level");
    for (uint32_t i = 0; i < level->intros.count; ++i) {
        const LevelIntro& intro = level->intros.first.Get()[i];
        // A negative count is refused before the cast makes it unsigned. The same guard stands
        // before the other signed counts below.
        if (intro.dependencyCount < 0 ||
            !Take(span, records, intro.dependencies.Offset(), static_cast<uint32_t>(intro.dependencyCount),
                  sizeof(LevelIntroDependency), 4, kIntroDependencies))
            return fail("intro dependencies outside the level");
        if (!Take(span, records, intro.cues.Offset(), intro.cueCount, sizeof(LevelIntroCueEntry), 4, kIntroCues))
            return fail("intro cues outside the level");
        const qel::Ref32<char> name = intro.name;
        // An intro may have no name. As this skips the rest of the pass, a further test for intros
        // belongs above it, or it would not run for unnamed ones.
        if (name.IsNull()) continue;
        const uint32_t room = span.Remaining(name.Offset());
        const void* end = room == 0 || !span.Holds(name.Offset(), 1, 1) ? nullptr : std::memchr(name.Get(), 0, room);
        if (end == nullptr) return fail("intro name outside the level");
        records.Add(name.Offset(), static_cast<const char*>(end) - name.Get() + 1, kIntroName);
    }
    if (!Take(span, records, level->signals.first.Offset(), level->signals.count, sizeof(LevelSignal), 4, kSignals))
        return fail("signals outside the level");
    if (!Take(span, records, level->portals.first.Offset(), level->portals.count, sizeof(LevelPortal), 4, kPortals))
        return fail("portals outside the level");
    if (!FieldOk(span, records, level->settings.environment)) return fail("environment block outside the level");

    // Kept for the cells below: their own group index and that of each of their items are compared
    // with it.
    const uint32_t groupCount = level->streamGroups.count;
    if (!Take(span, records, level->streamGroups.first.Offset(), groupCount, sizeof(LevelStreamGroup), 4,
              kStreamGroups))
        return fail("stream groups outside the level");
    if (!Take(span, records, level->cells.first.Offset(), level->cells.count, sizeof(LevelCell), 4, kCells))
        return fail("cells outside the level");
    for (uint32_t i = 0; i < level->cells.count; ++i) {
        const LevelCell& cell = level->cells.first.Get()[i];
        // The index is tested even for a cell without items, since the cell carries a group of its
        // own beside those of its items.
        if (!GroupIndexOk(cell.streamGroup, groupCount)) return fail("cell stream group index out of range");
        if (!Take(span, records, cell.items.Offset(), cell.itemCount, sizeof(LevelCellItem), 4, kCellItems))
            return fail("cell items outside the level");
        if (!Take(span, records, cell.crossRefs.Offset(), cell.crossRefCount, sizeof(LevelCellCrossRef), 2,
                  kCellCrossRefs))
            return fail("cell references outside the level");
        // The items can be read here because their array has passed the Take above; this loop must
        // stay behind it.
        for (uint32_t k = 0; k < cell.itemCount; ++k) {
            if (!GroupIndexOk(cell.items.Get()[k].streamGroup, groupCount))
                return fail("cell item stream group index out of range");
        }
        if (!FieldOk(span, records, cell.environment)) return fail("cell environment block outside the level");
    }

    if (!Take(span, records, level->pointGroups.first.Offset(), level->pointGroups.count, sizeof(LevelPointGroup), 4,
              kPointGroups))
        return fail("point records outside the level");
    for (uint32_t i = 0; i < level->pointGroups.count; ++i) {
        const LevelPointGroup& g = level->pointGroups.first.Get()[i];
        if (g.pointCount < 0 ||
            !Take(span, records, g.points.Offset(), static_cast<uint32_t>(g.pointCount), 16, 4, kPoints))
            return fail("points outside the level");
    }
    if (!Take(span, records, level->boxes.first.Offset(), level->boxes.count, sizeof(LevelBox), 4, kBoxes))
        return fail("boxes outside the level");
    for (uint32_t i = 0; i < level->boxes.count; ++i) {
        if (!CollisionOk(span, records, level->boxes.first.Get()[i].collision)) return fail("box collision outside the level");
    }
    if (!Take(span, records, level->placements.first.Offset(), level->placements.count, sizeof(LevelPlacement), 4,
              kPlacements))
        return fail("placements outside the level");
    for (uint32_t i = 0; i < level->placements.count; ++i) {
        if (!CollisionOk(span, records, level->placements.first.Get()[i].collision))
            return fail("placement collision outside the level");
    }
    if (!Take(span, records, level->paths.first.Offset(), level->paths.count, sizeof(LevelPath), 4, kPaths))
        return fail("paths outside the level");
    for (uint32_t i = 0; i < level->paths.count; ++i) {
        const LevelPath& p = level->paths.first.Get()[i];
        if (p.nodeCount < 0 ||
            !Take(span, records, p.nodes.Offset(), static_cast<uint32_t>(p.nodeCount), 16, 4, kPathNodes))
            return fail("path nodes outside the level");
        // The load writes one reference per node into the table.
        if (p.nodeCount > 0 && (p.nodes.IsNull() || p.nodeRefs.IsNull()))
            return fail("path nodes without their node references");
        // The count is known not to be negative by now. 6 nodes take 96 bytes of nodes and 24
        // bytes of references; the table is noted as a record of its own because the load writes
        // into it.
        if (!Take(span, records, p.nodeRefs.Offset(), static_cast<uint32_t>(p.nodeCount), 4, 4, kPathNodeRefs))
            return fail("path node references outside the level");
    }
    if (!Take(span, records, level->lights.first.Offset(), level->lights.count, sizeof(LevelLight), 4, kLights))
        return fail("lights outside the level");
    if (!level->collision.IsNull()) {
        if (!Take(span, records, level->collision.Offset(), 1, sizeof(LevelCollisionRecord), 4, kCollisionRecord))
            return fail("collision record outside the level");
        const LevelCollisionRecord& c = *level->collision;
        if (!Take(span, records, c.signalFaces.Offset(), c.signalFaceCount, sizeof(LevelSignalFace), 4, kSignalFaces))
            return fail("signal faces outside the level");
        for (uint32_t i = 0; i < c.signalFaceCount; ++i) {
            const uint16_t index = c.signalFaces.Get()[i].signalIndex;
            // kNoSignal is accepted as it stands; any other index must be below the signal count,
            // so with 5 signals 0 to 4 pass.
            if (index != kNoSignal && index >= level->signals.count) return fail("signal face names no signal");
        }
    }
    if (!level->settings.areaBlend.IsNull()) {
        if (!Take(span, records, level->settings.areaBlend.Offset(), 1, sizeof(LevelAreaBlend), 4, kAreaBlend))
            return fail("area blend outside the level");
        // Followed only once it is known to lie inside.
        const LevelAreaBlend* blend = level->settings.areaBlend.Get();
        // The block is optional, and a null one is passed with count 0, so that no bytes are asked
        // for at its place.
        if (!Take(span, records, blend->block.Offset(), blend->block.IsNull() ? 0 : 1, sizeof(LevelEnvironmentBlock), 4,
                  kEnvironmentBlock))
            return fail("environment block outside the level");
    }
    if (!Take(span, records, level->soundMarkers.first.Offset(), level->soundMarkers.count, sizeof(LevelSoundMarker), 4,
              kSoundMarkers))
        return fail("sound markers outside the level");
    for (uint32_t i = 0; i < level->soundMarkers.count; ++i) {
        const LevelSoundMarker& m = level->soundMarkers.first.Get()[i];
        // Both counts are tested before either is used: one is cast to size two arrays, the other
        // is cast and also bounds the trigger loop.
        if (m.soundCount < 0 || m.triggerCount < 0) return fail("sound marker with a negative count");
        const uint32_t sounds = static_cast<uint32_t>(m.soundCount);
        // Handles and ids run in parallel, one of each per sound, so both are sized by the same
        // count. A marker with 3 sounds has 3 slots and 12 bytes of ids.
        if (!Take(span, records, m.handles.Offset(), sounds, sizeof(LevelSoundHandleSlot), 4, kSoundHandles) ||
            !Take(span, records, m.soundIds.Offset(), sounds, 4, 4, kSoundIds))
            return fail("sound marker sounds outside the level");
        if (!Take(span, records, m.triggers.Offset(), static_cast<uint32_t>(m.triggerCount), sizeof(LevelSoundTrigger), 4,
                  kSoundTriggers))
            return fail("sound triggers outside the level");
        for (int32_t t = 0; t < m.triggerCount; ++t) {
            const LevelSoundTrigger& trigger = m.triggers.Get()[t];
            if (!Take(span, records, trigger.sounds.Offset(), trigger.soundCount, 4, 4, kSoundTriggerIndices))
                return fail("sound trigger indices outside the level");
            for (uint32_t k = 0; k < trigger.soundCount; ++k) {
                // Negative means "none"; anything else indexes the marker's sounds.
                if (trigger.sounds.Get()[k] >= m.soundCount)
                    return fail("sound trigger names a sound its marker does not have");
            }
        }
    }
    if (!Take(span, records, level->soundItems[0].first.Offset(), level->soundItems[0].count, 48, 4, kSoundItems48) ||
        !Take(span, records, level->soundItems[1].first.Offset(), level->soundItems[1].count, 64, 4, kSoundItems64))
        return fail("sound geometry outside the level");
    if (!level->weather.IsNull() && !Take(span, records, level->weather.Offset(), 1, sizeof(LevelWeather), 4, kWeather))
        return fail("weather settings outside the level");
    // WeatherLookBad reads the settings at once, so it has to follow the range test above.
    if (const char* bad = WeatherLookBad(span, records, level->weather)) return fail(bad);
    // The markup lists themselves; each record's polyline, points and chain are
    // checked when the record is added, so one bad record is skipped alone. The
    // parts that will be accepted there still join the records below.
    if (!Take(span, records, level->markupBoxes.first.Offset(), level->markupBoxes.count, sizeof(MarkupRecord), 4,
              kMarkupRecords))
        return fail("markup records outside the level");
    // Nothing is returned here: a polyline that cannot be accepted is just left out of the records
    // and does not fail the level.
    for (uint32_t i = 0; i < level->markupBoxes.count; ++i)
        NoteMarkupRecord(span, records, level->markupBoxes.first.Get()[i]);
    if (!Take(span, records, level->markupPolylines.first.Offset(), level->markupPolylines.count, sizeof(MarkupSource),
              4, kMarkupSources))
        return fail("markup sources outside the level");
    for (uint32_t i = 0; i < level->markupPolylines.count; ++i)
        NoteMarkupSource(span, records, level->markupPolylines.first.Get()[i]);
    if (!level->markerBlock.IsNull()) {
        if (!Take(span, records, level->markerBlock.Offset(), 1, sizeof(LevelMarkerBlock), 4, kMarkerBlock))
            return fail("marker block outside the level");
        const LevelMarkerBlock& block = *level->markerBlock;
        if (!Take(span, records, block.markers.Offset(), block.markerCount, sizeof(LevelMarker), 4, kMarkers))
            return fail("markers outside the level");
        if (!Take(span, records, block.cameraViews.Offset(), block.cameraViewCount, kLevelCameraViewSize, 4,
                  kCameraViews))
            return fail("camera views outside the level");
        if (!Take(span, records, block.underWaterRays.Offset(), block.underWaterRayCount, kLevelUnderWaterRaySize, 4,
                  kUnderWaterRays))
            return fail("under-water rays outside the level");
        // A ray's mesh is built from its grid: every entry N names must lie
        // inside. Rays of one key may share a grid (one record).
        const auto* rays = reinterpret_cast<const LevelUnderWaterRay*>(block.underWaterRays.Get());
        // Rays may leave the grid out, in which case the pass is skipped. The null test on rays
        // keeps the loop from indexing an array that is not there.
        for (uint32_t i = 0; rays != nullptr && i < block.underWaterRayCount; ++i) {
            const qel::Ref32<uint8_t> grid = rays[i].grid;
            if (grid.IsNull()) continue;
            // The side N at the start decides how large the grid is, so its four bytes are tested
            // and read before the full size can be.
            if (!span.Holds(grid.Offset(), 1, sizeof(int32_t), 4)) return fail("under-water ray grid outside the level");
            int32_t n = 0;
            std::memcpy(&n, grid.Get(), sizeof n);
            if (n < 0) return fail("under-water ray grid size negative");
            // For N = 8 this asks for 18 + 4 x 64 = 274 bytes. A negative N has been refused
            // above, which RayGridBytes needs, and its 64-bit sum holds even the largest positive
            // int32 side.
            if (!Take(span, records, grid.Offset(), 1, RayGridBytes(n), 4, kRayGrids))
                return fail("under-water ray grid entries outside the level");
        }
    }
    if (!Take(span, records, level->keyedObjects.first.Offset(), level->keyedObjects.count, sizeof(LevelKeyedObject), 4,
              kKeyedObjects))
        return fail("keyed objects outside the level");
    if (!Take(span, records, level->plannerObstacles.first.Offset(), level->plannerObstacles.count,
              sizeof(LevelPlannerObstacle), 4, kPlannerObstacles))
        return fail("planner obstacles outside the level");
    if (!level->levelObject.IsNull() &&
        !Take(span, records, level->levelObject.Offset(), 1, sizeof(LevelObjectSettings), 4, kLevelObject))
        return fail("level object settings outside the level");
    // Terrain groups move each frame and mark their collision record.
    if (!Take(span, records, level->terrainGroups.first.Offset(), level->terrainGroups.count, sizeof(LevelTerrainGroup),
              4, kTerrainGroups))
        return fail("terrain groups outside the level");
    // Descriptors may be shared (the default one is, from the load on): one
    // named twice is still one record.
    const qel::Ref32<LevelSurfaceDescriptor> defaultSurface = level->defaultSurface;
    // This uses the same kind and size as the groups' surfaces below, so a group that names the
    // default surface repeats the same range.
    if (!defaultSurface.IsNull() &&
        !Take(span, records, defaultSurface.Offset(), 1, sizeof(LevelSurfaceDescriptor), 4, kSurfaces))
        return fail("default surface outside the level");
    for (uint32_t i = 0; i < level->terrainGroups.count; ++i) {
        const LevelTerrainGroup& group = level->terrainGroups.first.Get()[i];
        const qel::Ref32<LevelTerrainCollision> collision = group.collision;
        // The collision record is asked for with an alignment of 1 and may start at any byte,
        // unlike the surface below, which must lie on a multiple of 4.
        if (!collision.IsNull() &&
            !Take(span, records, collision.Offset(), 1, sizeof(LevelTerrainCollision), 1, kTerrainCollision))
            return fail("terrain group collision record outside the level");
        if (!group.surface.IsNull() &&
            !Take(span, records, group.surface.Offset(), 1, sizeof(LevelSurfaceDescriptor), 4, kSurfaces))
            return fail("terrain group surface outside the level");
    }
    if (const char* meshWhy = CollisionMeshesWhy(span, records, level->collisionMeshes)) return fail(meshWhy);
    if (!level->environmentRecord.IsNull() &&
        !Take(span, records, level->environmentRecord.Offset(), 1, sizeof(LevelUnitEnvironment), 4, kUnitEnvironment))
        return fail("environment record outside the level");
    // The record holds a reference to a list and not the list itself, so there are two steps: the
    // list's count and reference must lie inside before they can be read to test the lights.
    if (!level->unitLights.IsNull()) {
        if (!Take(span, records, level->unitLights.Offset(), 1, sizeof(LevelList<LevelUnitLight>), 4, kUnitLightList))
            return fail("unit light list outside the level");
        const LevelList<LevelUnitLight>& list = *level->unitLights.Get();
        if (!Take(span, records, list.first.Offset(), list.count, sizeof(LevelUnitLight), 4, kUnitLights))
            return fail("unit lights outside the level");
        for (uint32_t i = 0; i < list.count; ++i) {
            const int32_t index = list.first.Get()[i].lightIndex;
            // The index goes into the level's main light list, not into this one. With 4 lights 0
            // to 3 pass; no value stands for "none" here.
            if (index < 0 || static_cast<uint32_t>(index) >= level->lights.count)
                return fail("unit light names a light the level does not have");
        }
    }
    if (!level->screenOverlays.IsNull() &&
        !Take(span, records, level->screenOverlays.Offset(), 1, sizeof(LevelScreenOverlayBlock), 4, kScreenOverlays))
        return fail("screen-overlay block outside the level");
    // The stream-in writes each unit object's entity into its record.
    if (!Take(span, records, level->unitObjects.first.Offset(), level->unitObjects.count, sizeof(LevelUnitObject), 4,
              kUnitObjects))
        return fail("unit objects outside the level");
    const LevelList<LevelWaterSurface> water = LevelRecord_WaterSurfaces(level, size);
    if (!Take(span, records, water.first.Offset(), water.count, sizeof(LevelWaterSurface), 4, kWaterSurfaces))
        return fail("water surfaces outside the level");
    for (uint32_t i = 0; i < water.count; ++i) {
        const LevelWaterSurface& surface = water.first.Get()[i];
        // The two sides are tested one by one, and a side equal to the limit passes: 64 x 64 is
        // accepted and 65 x 1 is refused.
        if (surface.meshCells[0] > kWaterSurfaceMaxCells || surface.meshCells[1] > kWaterSurfaceMaxCells)
            return fail("water surface mesh finer than 64 x 64");
    }
    if (const char* cameraWhy = CameraListsWhy(span, records, level, size)) return fail(cameraWhy);
    // The kit reads and writes the images in place and the adapter writes
    // each group's link: none may share bytes with another record.
    const LevelList<LevelNavImage> images = LevelRecord_NavImages(level, size);
    if (!Take(span, records, images.first.Offset(), images.count, sizeof(LevelNavImage), 4, kNavImages))
        return fail("navigation images outside the level");
    for (uint32_t i = 0; i < images.count; ++i) {
        const LevelNavImage& image = images.first.Get()[i];
        // The image's size comes from its entry and is passed as the stride of a single record, so
        // the whole image is one range. An entry may have no image.
        if (!image.image.IsNull() && !Take(span, records, image.image.Offset(), 1, image.size, 4, kNavImage))
            return fail("navigation image outside the level");
    }
    // This list is used once more near the end, where its count limits the link groups that jump
    // helpers name.
    const LevelList<LevelNavLinkGroup> groups = LevelRecord_NavLinkGroups(level, size);
    if (!Take(span, records, groups.first.Offset(), groups.count, sizeof(LevelNavLinkGroup), 4, kNavLinkGroups))
        return fail("navigation link groups outside the level");
    const LevelList<LevelPlannerVolume> volumes = LevelRecord_PlannerVolumes(level, size);
    if (!Take(span, records, volumes.first.Offset(), volumes.count, sizeof(LevelPlannerVolume), 4, kPlannerVolumes))
        return fail("planner volumes outside the level");
    const LevelList<LevelWaypointSet> waypointSets = LevelRecord_WaypointSets(level, size);
    if (!Take(span, records, waypointSets.first.Offset(), waypointSets.count, sizeof(LevelWaypointSet), 4,
              kWaypointSets))
        return fail("waypoint sets outside the level");
    const LevelList<qel::Ref32<const char>> cinematics = LevelRecord_CinematicNames(level, size);
    if (!Take(span, records, cinematics.first.Offset(), cinematics.count, sizeof(qel::Ref32<const char>), 4,
              kCinematicNameList))
        return fail("cinematic names outside the level");
    for (uint32_t i = 0; i < cinematics.count; ++i) {
        const qel::Ref32<const char> name = cinematics.first.Get()[i];
        // A null entry gets no room and so fails as a missing name does. This differs from intros
        // and camera splines, whose names may be null: every entry of this list must be a
        // terminated string, which LevelRecord_CinematicName relies on.
        const uint32_t room = name.IsNull() ? 0 : span.Remaining(name.Offset());
        const void* end = room == 0 || !span.Holds(name.Offset(), 1, 1) ? nullptr : std::memchr(name.Get(), 0, room);
        if (end == nullptr) return fail("cinematic name outside the level");
        records.Add(name.Offset(), static_cast<const char*>(end) - name.Get() + 1, kCinematicName);
    }
    // The size is tested first because the signal list and the enter and surface numbers may lie
    // past the end of a shorter record.
    if (size >= kLevelRecordSignalsEnd) {
        if (!Take(span, records, level->unitSignals.first.Offset(), level->unitSignals.count, sizeof(LevelUnitSignal), 4,
                  kUnitSignals))
            return fail("unit signals outside the level");
        // These are numbers and not indices: 0 means no signal and n means index n - 1. A number
        // equal to the count is therefore valid: with 3 signals 0 to 3 pass and 4 is refused.
        for (const uint32_t number : {level->enterSignal, level->surfaceSignal})
            if (number > level->unitSignals.count) return fail("unit signal index out of range");
        // The switch signal has a size limit of its own, so a record can hold the two numbers
        // above and still end before this one.
        if (size >= kLevelRecordSwitchEnd && level->switchSignal > level->unitSignals.count)
            return fail("unit signal index out of range");
        for (uint32_t i = 0; i < level->unitSignals.count; ++i) {
            const qel::Ref32<const uint8_t> payload = level->unitSignals.first.Get()[i].payload;
            // Payloads are tested but not noted, so several signals may name the same bytes. Each
            // has the same fixed size.
            if (!payload.IsNull() && !span.Holds(payload.Offset(), 1, kUnitSignalPayloadSize, 4))
                return fail("unit signal payload outside the level");
        }
    }
    const LevelList<LevelJumpHelper> helpers = LevelRecord_JumpHelpers(level, size);
    if (!Take(span, records, helpers.first.Offset(), helpers.count, sizeof(LevelJumpHelper), 4, kJumpHelpers))
        return fail("jump helpers outside the level");
    for (uint32_t i = 0; i < helpers.count; ++i) {
        const int32_t group = helpers.first.Get()[i].linkGroup;
        // -1 is the one negative value allowed and names no group. With 2 link groups -1, 0 and 1
        // pass.
        if (group < -1 || (group >= 0 && static_cast<uint32_t>(group) >= groups.count))
            return fail("jump helper names a link group the level does not have");
    }
    const char* sceneWhy = nullptr;
    // The scene block is given the same records and the cell count, so it must run after the cells
    // are tested and before Disjoint. Any further range has to be noted above that call too, or
    // the overlap test would miss it.
    if (!LevelSceneBlock_Check(span, records, level->sceneBlock, level->cells.count, &sceneWhy)) return fail(sceneWhy);
    // Load steps and relocations write into these records (positions, links,
    // centres): one that shared bytes with another could rewrite a reference
    // or a count after it was checked here.
    if (!records.Disjoint()) return fail("records of the level share bytes");
    return true;
}

// Always writes both values of out, with 0 for whatever the record cannot supply. The values are
// judged one by one: a stored pair of NaN and 0.5 gives 0 and 0.5.
void LevelRecord_ViewBias(const LevelRecord* level, uint32_t size, float out[2]) {
    out[0] = out[1] = 0.0f;
    if (level == nullptr || size < offsetof(LevelRecord, viewBias) + sizeof(level->viewBias)) return;
    for (int32_t i = 0; i < 2; ++i)
        if (std::isfinite(level->viewBias[i])) out[i] = level->viewBias[i];
}

// A result of 0 can mean a null level, a record that ends before the field or a stored 0; a caller
// cannot tell these apart.
uint32_t LevelRecord_CinematicValue(const LevelRecord* level, uint32_t size) {
    if (level == nullptr || size < offsetof(LevelRecord, cinematicValue) + sizeof(level->cinematicValue)) return 0;
    return level->cinematicValue;
}

LevelList<LevelWaterSurface> LevelRecord_WaterSurfaces(const LevelRecord* level, uint32_t size) {
    if (level == nullptr || size < offsetof(LevelRecord, waterSurfaces) + sizeof(LevelList<LevelWaterSurface>))
        return LevelList<LevelWaterSurface>{0, nullptr};
    return level->waterSurfaces;
}

namespace {
// A list of the record at `offset`, when a record of `size` bytes reaches its end.
template <class T>
LevelList<T> ListIfPresent(const LevelRecord* level, uint32_t size, size_t offset) {
    // The whole list must fit, not just its start. If a list took 8 bytes at offset 400, a size of
    // 407 would give the empty list and 408 the stored one.
    if (level == nullptr || size < offset + sizeof(LevelList<T>)) return LevelList<T>{0, nullptr};
    LevelList<T> list;
    // The field is reached through a byte offset, so its bytes are copied into a typed list. Only
    // the count and the reference are copied; the elements stay in the level, and the list is of
    // use only as long as the level is held.
    std::memcpy(&list, reinterpret_cast<const uint8_t*>(level) + offset, sizeof(list));
    return list;
}
}  // namespace

// The element type and the field are given separately here and in the accessors like it. The
// compiler does not compare them, so the type must be changed together with the field's.
LevelList<CameraPositionPath> LevelRecord_CameraPositionPaths(const LevelRecord* level, uint32_t size) {
    return ListIfPresent<CameraPositionPath>(level, size, offsetof(LevelRecord, cameraPositionPaths));
}

LevelList<CameraLookPathRecord> LevelRecord_CameraLookPaths(const LevelRecord* level, uint32_t size) {
    return ListIfPresent<CameraLookPathRecord>(level, size, offsetof(LevelRecord, cameraLookPaths));
}

LevelList<CameraFocusPointRecord> LevelRecord_CameraFocusPoints(const LevelRecord* level, uint32_t size) {
    return ListIfPresent<CameraFocusPointRecord>(level, size, offsetof(LevelRecord, cameraFocusPoints));
}

LevelList<CameraFollowPathRecord> LevelRecord_CameraFollowPaths(const LevelRecord* level, uint32_t size) {
    return ListIfPresent<CameraFollowPathRecord>(level, size, offsetof(LevelRecord, cameraFollowPaths));
}

LevelList<CameraSplineRecord> LevelRecord_CameraSplines(const LevelRecord* level, uint32_t size) {
    return ListIfPresent<CameraSplineRecord>(level, size, offsetof(LevelRecord, cameraSplines));
}

LevelList<CameraAnchorRecord> LevelRecord_CameraAnchors(const LevelRecord* level, uint32_t size) {
    return ListIfPresent<CameraAnchorRecord>(level, size, offsetof(LevelRecord, cameraAnchors));
}

// Returns a pointer into the record, not a copy, so it must not outlive the level. Null tells that
// the record ends before the request, which LevelRecord_Check takes as nothing to test.
const CameraRequest* LevelRecord_CameraRequest(const LevelRecord* level, uint32_t size) {
    if (level == nullptr || size < offsetof(LevelRecord, cameraRequest) + sizeof(CameraRequest)) return nullptr;
    return &level->cameraRequest;
}

// One size limit stands for the navigation part as a whole: the images and the link groups are
// both gated by it, so a record gives both lists or neither.
bool LevelRecord_HasNavigation(const LevelRecord* level, uint32_t size) {
    return level != nullptr && size >= kLevelRecordNavigationEnd;
}

LevelList<LevelPlannerVolume> LevelRecord_PlannerVolumes(const LevelRecord* level, uint32_t size) {
    return ListIfPresent<LevelPlannerVolume>(level, size, offsetof(LevelRecord, plannerVolumes));
}

LevelList<LevelJumpHelper> LevelRecord_JumpHelpers(const LevelRecord* level, uint32_t size) {
    return ListIfPresent<LevelJumpHelper>(level, size, offsetof(LevelRecord, jumpHelpers));
}

LevelList<LevelWaypointSet> LevelRecord_WaypointSets(const LevelRecord* level, uint32_t size) {
    return ListIfPresent<LevelWaypointSet>(level, size, offsetof(LevelRecord, waypointSets));
}

// The index counts from 0. The size test has to precede the read of the count, which a shorter
// record does not hold. A negative index or one past the list gives null.
const LevelUnitSignal* LevelRecord_UnitSignal(const LevelRecord* level, uint32_t size, int32_t index) {
    if (level == nullptr || size < kLevelRecordSignalsEnd || index < 0 ||
        static_cast<uint32_t>(index) >= level->unitSignals.count)
        return nullptr;
    return &level->unitSignals.first.Get()[index];
}

// Turns the stored number into an index: 1 names the signal at index 0, 3 the one at index 2, and
// 0 gives null. Testing for 0 first keeps the subtraction from wrapping. A number past the list
// gives null through LevelRecord_UnitSignal.
const LevelUnitSignal* LevelRecord_EnterSignal(const LevelRecord* level, uint32_t size) {
    return level != nullptr && size >= kLevelRecordSignalsEnd && level->enterSignal != 0
               ? LevelRecord_UnitSignal(level, size, static_cast<int32_t>(level->enterSignal - 1))
               : nullptr;
}

// Follows the same numbering and the same size limit as the enter signal.
const LevelUnitSignal* LevelRecord_SurfaceSignal(const LevelRecord* level, uint32_t size) {
    return level != nullptr && size >= kLevelRecordSignalsEnd && level->surfaceSignal != 0
               ? LevelRecord_UnitSignal(level, size, static_cast<int32_t>(level->surfaceSignal - 1))
               : nullptr;
}

// Numbered like the two above but with its own size limit, so this can be null for a record whose
// enter and surface signals are still readable.
const LevelUnitSignal* LevelRecord_SwitchSignal(const LevelRecord* level, uint32_t size) {
    return level != nullptr && size >= kLevelRecordSwitchEnd && level->switchSignal != 0
               ? LevelRecord_UnitSignal(level, size, static_cast<int32_t>(level->switchSignal - 1))
               : nullptr;
}

// A record that ends too early gives the state as LevelObjectiveState constructs it, so that
// type's initial values are what callers see for "no objective stored".
LevelObjectiveState LevelRecord_Objective(const LevelRecord* level, uint32_t size) {
    LevelObjectiveState state;
    if (level == nullptr || size < kLevelRecordObjectiveEnd) return state;
    state.index = level->objectiveIndex;
    state.flag = level->objectiveFlag;
    return state;
}

// Searches from the front, and the first signal with the id wins when there are several. The id is
// cut to 16 bits for the comparison: 65541 finds signal 5, and -1 finds signal 65535.
const LevelUnitSignal* LevelRecord_FindUnitSignal(const LevelRecord* level, uint32_t size, int32_t id) {
    if (level == nullptr || size < kLevelRecordSignalsEnd) return nullptr;
    for (uint32_t i = 0; i < level->unitSignals.count; ++i)
        if (level->unitSignals.first.Get()[i].signalId == static_cast<uint16_t>(id)) return &level->unitSignals.first.Get()[i];
    return nullptr;
}

// Null means the record holds no map information. That is not the same as a map switched off,
// which is still returned, with its mapDisabled set.
const LevelMapInfo* LevelRecord_Map(const LevelRecord* level, uint32_t size) {
    if (level == nullptr || size < offsetof(LevelRecord, map) + sizeof(LevelMapInfo)) return nullptr;
    return &level->map;
}

LevelList<qel::Ref32<const char>> LevelRecord_CinematicNames(const LevelRecord* level, uint32_t size) {
    return ListIfPresent<qel::Ref32<const char>>(level, size, offsetof(LevelRecord, cinematicNames));
}

// An index out of range, a negative one and a record without the list all give null. The text lies
// in the level itself; that it is present and terminated rests on LevelRecord_Check having passed.
const char* LevelRecord_CinematicName(const LevelRecord* level, uint32_t size, int32_t index) {
    const LevelList<qel::Ref32<const char>> names = LevelRecord_CinematicNames(level, size);
    if (index < 0 || static_cast<uint32_t>(index) >= names.count || names.first.IsNull()) return nullptr;
    return names.first.Get()[index].Get();
}

// Gated by the navigation limit and not by the end of its own field, so that it always agrees with
// LevelRecord_HasNavigation. The link groups below do the same.
LevelList<LevelNavImage> LevelRecord_NavImages(const LevelRecord* level, uint32_t size) {
    if (!LevelRecord_HasNavigation(level, size)) return LevelList<LevelNavImage>{0, nullptr};
    return level->navImages;
}

LevelList<LevelNavLinkGroup> LevelRecord_NavLinkGroups(const LevelRecord* level, uint32_t size) {
    if (!LevelRecord_HasNavigation(level, size)) return LevelList<LevelNavLinkGroup>{0, nullptr};
    return level->navLinkGroups;
}
