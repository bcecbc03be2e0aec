// An object definition's model records and the tables their flags name.
#include "datagen/object_writer_internal.h"

#include <cstddef>
#include <cstring>

namespace datagen {

namespace {

// A strand's cloth bones and each entry's arrays, referenced from `patch`.
void LayoutStrandBones(SectionLayout& layout, uint32_t patch, const ClothStrandBonesSpec& spec) {
    // The given record is a template: its entryCount, and below each entry's tripleCount and
    // pairCount, are overwritten with the sizes of the lists, so a stale count in the spec has no
    // effect. The counts are 16 bits wide, so a list may hold at most 65535 elements.
    ClothStrandBones bones = spec.record;
    bones.entryCount = static_cast<uint16_t>(spec.entries.size());
    const uint32_t at = layout.AddRecord(bones);
    layout.Ref(patch, at);
    std::vector<ClothBoneEntryRecord> entries;
    for (const ClothBoneEntrySpec& e : spec.entries) {
        ClothBoneEntryRecord record = e.record;
        record.tripleCount = static_cast<uint16_t>(e.triples.size());
        record.pairCount = static_cast<uint16_t>(e.pairs.size());
        entries.push_back(record);
    }
    // With no entries the bones record is still written and referenced, with entryCount 0, but its
    // entries field gets no reference.
    if (entries.empty()) return;
    const uint32_t first = layout.AddArray(entries);
    layout.Ref(at + offsetof(ClothStrandBones, entries), first);
    // The entry records go in as one block first and their lists after it, so entry i is found by
    // plain stride from `first`. Every list is then tied to its entry by the offset of the field
    // that refers to it.
    for (size_t i = 0; i < spec.entries.size(); ++i) {
        const uint32_t e = first + static_cast<uint32_t>(i * sizeof(ClothBoneEntryRecord));
        RefArray(layout, e + offsetof(ClothBoneEntryRecord, triples), spec.entries[i].triples);
        RefArray(layout, e + offsetof(ClothBoneEntryRecord, pairs), spec.entries[i].pairs, 2);
        RefArray(layout, e + offsetof(ClothBoneEntryRecord, fit), spec.entries[i].fit);
    }
}

// A shape-node tree (children as node indexes plus one) and the reference at
// `patch` to its root.
void LayoutShapeTree(SectionLayout& layout, uint32_t patch, const std::vector<ShapeNodeRecord>& given) {
    std::vector<ShapeNodeRecord> nodes = given;
    // The incoming child fields hold numbers, not positions in the section, so they are cleared in
    // the copy before it is written. The loop below reads them from `given`, which still has them;
    // reading them from `nodes` would find no children at all.
    for (ShapeNodeRecord& n : nodes) n.left = n.right = nullptr;
    const uint32_t tree = layout.AddArray(nodes);
    layout.Ref(patch, tree);
    for (size_t k = 0; k < nodes.size(); ++k) {
        const uint32_t node = tree + static_cast<uint32_t>(k * sizeof(ShapeNodeRecord));
        // Zero means no child, which is why the indexes are shifted by one. With left = 3 the
        // reference goes to tree + 2 * sizeof(ShapeNodeRecord), the third node. The index is not
        // compared with the node count, so the spec must name a node of the same tree.
        if (const uint32_t l = given[k].left.Offset())
            layout.Ref(node + offsetof(ShapeNodeRecord, left), tree + (l - 1) * sizeof(ShapeNodeRecord));
        if (const uint32_t r = given[k].right.Offset())
            layout.Ref(node + offsetof(ShapeNodeRecord, right), tree + (r - 1) * sizeof(ShapeNodeRecord));
    }
}

}  // namespace

// The model record: its header, then the bone, strand and markup tables its
// flags name, one after the other.
uint32_t LayoutModel(SectionLayout& layout, const ObjectModelSpec& m) {
    // The spec's own flags are a starting point: a list with content switches its table on, and
    // nothing here switches one off. A flag set by the caller for an empty list therefore still
    // gets its table, with a count of zero, or for the bones a single bone with empty lists.
    uint32_t flags = m.flags;
    if (!m.markers.empty() || !m.spheres.empty() || !m.boxes.empty() || !m.capsules.empty() || !m.meshes.empty())
        flags |= kObjectModelFlagBones;
    if (!m.strands.empty()) flags |= kObjectModelFlagClothStrands;
    if (!m.markup.empty()) flags |= kObjectModelFlagMarkup;
    if (!m.segments.empty()) flags |= kObjectModelFlagSegments;
    if (!m.primitives.empty()) flags |= kObjectModelFlagPrimitives;
    if (!m.jointMarkers.empty()) flags |= kObjectModelFlagJointMarkers;
    if (!m.blendMatrices.empty()) flags |= kObjectModelFlagBlendMatrices;
    // The render table is wanted by either a model id or render bones, so a model with an id and
    // no bones gets a table with boneCount 0.
    if (m.renderModelId != 0 || !m.renderBones.empty()) flags |= kObjectModelFlagRender;
    if (!m.textureFrames.empty()) flags |= kObjectModelFlagTextureFrames;
    if (!m.targetPoints.empty()) flags |= kObjectModelFlagTargetPoints;
    // The vertices alone decide about this table. Triangles, scale and trianglesPerFrame are
    // written with it, so a spec with triangles but no vertices has to set the flag itself to get
    // them out.
    if (!m.vertices.empty()) flags |= kObjectModelFlagVertexData;
    if (!m.springEntries.empty()) flags |= kObjectModelFlagSpringEntries;
    const ObjectModelHeader header{m.version, flags, m.segmentCount, m.animCount};
    // The header and all tables switched on are added up and reserved in one piece. The arrays the
    // tables refer to are appended later, behind this piece, so they cannot land between two
    // tables.
    size_t size = sizeof(ObjectModelHeader);
    if (flags & kObjectModelFlagBones) size += sizeof(ObjectModelBoneTable);
    if (flags & kObjectModelFlagClothStrands) size += sizeof(ObjectModelStrandTable);
    if (flags & kObjectModelFlagMarkup) size += sizeof(ObjectModelMarkupTable);
    if (flags & kObjectModelFlagSegments) size += sizeof(ObjectModelSegmentTable);
    if (flags & kObjectModelFlagPrimitives) size += sizeof(ObjectModelPrimitiveList);
    if (flags & kObjectModelFlagJointMarkers) size += sizeof(ObjectModelJointMarkerTable);
    if (flags & kObjectModelFlagBlendMatrices) size += sizeof(ObjectModelBlendTable);
    if (flags & kObjectModelFlagRender) size += sizeof(ObjectModelRenderTable);
    if (flags & kObjectModelFlagTextureFrames) size += sizeof(ObjectModelTextureFrames);
    if (flags & kObjectModelFlagTargetPoints) size += sizeof(ObjectModelTargetPoints);
    if (flags & kObjectModelFlagVertexData) size += sizeof(ObjectModelVertexData);
    if (flags & kObjectModelFlagSpringEntries) size += sizeof(ObjectModelSpringEntries);
    const uint32_t at = layout.Reserve(size);
    layout.Put(at, header);
    // `next` walks through the reserved piece, and each block below moves it on by the size of the
    // table it filled. The tables have no reference of their own, so the flags and this fixed
    // order are what locate them. A new table needs its flag, its share of the size sum and its
    // block, and each block's step must equal the size added for it above.
    uint32_t next = at + sizeof(ObjectModelHeader);
    if (flags & kObjectModelFlagBones) {
        // All markers, spheres, boxes, capsules and meshes of the spec hang on one bone, hence the
        // fixed count of 1. The five counts are bytes, so each list may hold at most 255 elements.
        layout.Put(next, uint32_t{1});
        ObjectModelBone bone{};
        bone.markerCount = static_cast<uint8_t>(m.markers.size());
        bone.sphereCount = static_cast<uint8_t>(m.spheres.size());
        bone.boxCount = static_cast<uint8_t>(m.boxes.size());
        bone.capsuleCount = static_cast<uint8_t>(m.capsules.size());
        bone.meshCount = static_cast<uint8_t>(m.meshes.size());
        const uint32_t boneAt = layout.AddRecord(bone);
        layout.Ref(next + offsetof(ObjectModelBoneTable, bones), boneAt);
        RefArray(layout, boneAt + offsetof(ObjectModelBone, markers), m.markers);
        RefArray(layout, boneAt + offsetof(ObjectModelBone, boxes), m.boxes);
        RefArray(layout, boneAt + offsetof(ObjectModelBone, capsules), m.capsules);
        if (!m.meshes.empty()) {
            const uint32_t meshesAt = layout.AddArray(m.meshes);
            layout.Ref(boneAt + offsetof(ObjectModelBone, meshes), meshesAt);
            // The shapes pair up with the meshes by index and may be fewer or partly empty; a mesh
            // without a tree gets no root reference here. With three meshes and shapes for the
            // first and third, just those two root fields are set.
            for (size_t i = 0; i < m.meshShapes.size() && i < m.meshes.size(); ++i)
                if (!m.meshShapes[i].empty())
                    LayoutShapeTree(layout, meshesAt + static_cast<uint32_t>(i * sizeof(ObjectBoneMeshRecord)) +
                                                offsetof(ObjectBoneMeshRecord, root),
                                    m.meshShapes[i]);
        }
        if (!m.spheres.empty()) {
            std::vector<uint8_t> spheres;
            // Each sphere is copied so that it can be brought to exactly kObjectSphereSize bytes,
            // short ones filled with zeros and long ones cut. The spheres are then joined end to
            // end, and without the equal size sphere i would not start at i * kObjectSphereSize.
            for (std::vector<uint8_t> sphere : m.spheres) {
                sphere.resize(kObjectSphereSize);
                spheres.insert(spheres.end(), sphere.begin(), sphere.end());
            }
            layout.Ref(boneAt + offsetof(ObjectModelBone, spheres), layout.AddArray(spheres));
        }
        next += sizeof(ObjectModelBoneTable);
    }
    if (flags & kObjectModelFlagClothStrands) {
        layout.Put(next, static_cast<uint32_t>(m.strands.size()));
        std::vector<ClothStrandDescriptor> strands(m.strands.size());
        for (size_t i = 0; i < strands.size(); ++i) {
            strands[i].particleCount = static_cast<uint16_t>(m.strands[i].particles.size());
            // The constraints are a flat list with two values for each constraint, so six values
            // give a constraintCount of 3. An odd value at the end would be written but not
            // counted.
            strands[i].constraintCount = static_cast<uint16_t>(m.strands[i].constraints.size() / 2);
            strands[i].levelCount = m.strands[i].levelCount;
        }
        const uint32_t first = layout.AddArray(strands);
        layout.Ref(next + offsetof(ObjectModelStrandTable, strands), first);
        for (size_t i = 0; i < strands.size(); ++i) {
            const uint32_t d = first + static_cast<uint32_t>(i * sizeof(ClothStrandDescriptor));
            RefArray(layout, d + offsetof(ClothStrandDescriptor, particles), m.strands[i].particles);
            RefArray(layout, d + offsetof(ClothStrandDescriptor, constraints), m.strands[i].constraints, 2);
            if (m.strands[i].bones) LayoutStrandBones(layout, d + offsetof(ClothStrandDescriptor, bones), *m.strands[i].bones);
        }
        next += sizeof(ObjectModelStrandTable);
    }
    if (flags & kObjectModelFlagMarkup) {
        layout.Put(next, static_cast<uint32_t>(m.markup.size()));
        std::vector<MarkupRecord> records;
        for (const ObjectModelSpec::Markup& mk : m.markup) {
            records.push_back(mk.record);
            // The record's own polyline value means nothing in the section, so it is cleared. It
            // is set again below just for markup that has points.
            records.back().polyline = nullptr;
        }
        const uint32_t first = layout.AddArray(records);
        layout.Ref(next + offsetof(ObjectModelMarkupTable, records), first);
        for (size_t i = 0; i < m.markup.size(); ++i) {
            const std::vector<qel::Vector3>& points = m.markup[i].points;
            if (points.empty()) continue;
            // The polyline is four header words followed by four words a point, all the rest zero.
            // Two points take 12 words, the second one's x, y and z at words 8, 9 and 10, and word
            // 11 stays 0.
            std::vector<float> words(4 + 4 * points.size(), 0.0f);
            const auto count = static_cast<int32_t>(points.size());
            // The count is copied bit by bit into the first word. Assigning it to the float would
            // store the number's floating-point form, which reads back as a different integer.
            std::memcpy(words.data(), &count, sizeof count);
            for (size_t k = 0; k < points.size(); ++k) {
                words[4 + 4 * k] = points[k].x;
                words[5 + 4 * k] = points[k].y;
                words[6 + 4 * k] = points[k].z;
            }
            layout.Ref(first + static_cast<uint32_t>(i * sizeof(MarkupRecord) + offsetof(MarkupRecord, polyline)),
                       layout.AddArray(words));
        }
        next += sizeof(ObjectModelMarkupTable);
    }
    if (flags & kObjectModelFlagSegments) {
        layout.Put(next, static_cast<uint32_t>(m.segments.size()));
        RefArray(layout, next + offsetof(ObjectModelSegmentTable, segments), m.segments);
        next += sizeof(ObjectModelSegmentTable);
    }
    if (flags & kObjectModelFlagPrimitives) {
        layout.Put(next + offsetof(ObjectModelPrimitiveList, count), static_cast<int32_t>(m.primitives.size()));
        std::vector<ObjectPrimitiveEntry> entries(m.primitives.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].kind = m.primitives[i].kind;
            entries[i].segment = m.primitives[i].segment;
            entries[i].reserved = m.primitives[i].flags;
        }
        const uint32_t first = layout.AddArray(entries);
        layout.Ref(next + offsetof(ObjectModelPrimitiveList, entries), first);
        for (size_t i = 0; i < entries.size(); ++i) {
            const ObjectModelSpec::Primitive& p = m.primitives[i];
            // An entry without record bytes keeps its kind and segment but refers to nothing, and
            // its nodes are skipped with it, since the tree's reference lives inside the record. A
            // record that comes with nodes must be long enough to contain the shape field of
            // ObjectShapePrimitive.
            if (p.record.empty()) continue;
            const uint32_t record = layout.AddArray(p.record);
            layout.Ref(first + static_cast<uint32_t>(i * sizeof(ObjectPrimitiveEntry) + offsetof(ObjectPrimitiveEntry, record)),
                       record);
            if (p.nodes.empty()) continue;
            LayoutShapeTree(layout, record + offsetof(ObjectShapePrimitive, shape), p.nodes);
        }
        next += sizeof(ObjectModelPrimitiveList);
    }
    if (flags & kObjectModelFlagJointMarkers) {
        layout.Put(next, static_cast<uint32_t>(m.jointMarkers.size()));
        RefArray(layout, next + offsetof(ObjectModelJointMarkerTable, markers), m.jointMarkers);
        next += sizeof(ObjectModelJointMarkerTable);
    }
    if (flags & kObjectModelFlagBlendMatrices) {
        layout.Put(next, static_cast<uint32_t>(m.blendMatrices.size()));
        RefArray(layout, next + offsetof(ObjectModelBlendTable, entries), m.blendMatrices);
        next += sizeof(ObjectModelBlendTable);
    }
    if (flags & kObjectModelFlagRender) {
        ObjectModelRenderTable table{};
        table.renderModelId = m.renderModelId;
        table.boundingRadius = m.boundingRadius;
        table.boneCount = static_cast<uint32_t>(m.renderBones.size());
        layout.Put(next, table);
        std::vector<ObjectRenderBone> bones;
        for (const ObjectModelSpec::RenderBone& b : m.renderBones) bones.push_back(b.record);
        if (!bones.empty()) {
            const uint32_t bonesAt = layout.AddArray(bones, 4);
            layout.Ref(next + offsetof(ObjectModelRenderTable, bones), bonesAt);
            for (size_t i = 0; i < m.renderBones.size(); ++i) {
                const uint32_t* c = m.renderBones[i].geometryCounts;
                // The OR is zero exactly when all five counts are zero, and such a bone gets no
                // geometry record.
                if ((c[0] | c[1] | c[2] | c[3] | c[4]) == 0) continue;
                ObjectBoneGeometry geometry{};
                // The counts go into every second word and the words between them stay zero.
                // Counts of 3, 0, 0, 0, 1 put 3 in words[0] and 1 in words[8].
                for (int k = 0; k < 5; ++k) geometry.words[2 * k] = c[k];
                const uint32_t geometryAt = layout.AddRecord(geometry);
                layout.Ref(bonesAt + static_cast<uint32_t>(i * sizeof(ObjectRenderBone)) +
                               offsetof(ObjectRenderBone, geometry),
                           geometryAt);
            }
        }
        next += sizeof(ObjectModelRenderTable);
    }
    if (flags & kObjectModelFlagTextureFrames) {
        layout.Put(next, static_cast<uint32_t>(m.textureFrames.size()));
        RefArray(layout, next + offsetof(ObjectModelTextureFrames, ids), m.textureFrames);
        next += sizeof(ObjectModelTextureFrames);
    }
    if (flags & kObjectModelFlagTargetPoints) {
        layout.Put(next, static_cast<uint32_t>(m.targetPoints.size()));
        RefArray(layout, next + offsetof(ObjectModelTargetPoints, points), m.targetPoints);
        next += sizeof(ObjectModelTargetPoints);
    }
    if (flags & kObjectModelFlagVertexData) {
        ObjectModelVertexData data{};
        data.vertexCount = static_cast<uint32_t>(m.vertices.size());
        data.triangleCount = static_cast<uint32_t>(m.triangles.size());
        for (int k = 0; k < 3; ++k) data.scale[k] = m.vertexScale[k];
        data.trianglesPerFrame = m.trianglesPerFrame;
        layout.Put(next, data);
        RefArray(layout, next + offsetof(ObjectModelVertexData, vertices), m.vertices, 2);
        RefArray(layout, next + offsetof(ObjectModelVertexData, triangles), m.triangles, 2);
        next += sizeof(ObjectModelVertexData);
    }
    if (flags & kObjectModelFlagSpringEntries) {
        layout.Put(next, static_cast<uint32_t>(m.springEntries.size()));
        RefArray(layout, next + offsetof(ObjectModelSpringEntries, entries), m.springEntries);
        next += sizeof(ObjectModelSpringEntries);
    }
    // The caller gets the position of the header, not of the last table, and can refer to it from
    // as many places as it likes.
    return at;
}

}  // namespace datagen
