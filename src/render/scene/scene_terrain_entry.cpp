/*
 * Turns a terrain placement into a cell's TerrainEntry and keeps that entry's light marks.
 * AddTerrainEntry fills a new entry through InitTerrainEntry, which places the box and calls
 * BuildChunks to size the node masks and cut the hierarchy; only then can TestLight mark nodes,
 * because it gives up on empty masks. TestLight compares volumes in world space first, then moves
 * the light's volume into the terrain's frame and walks the nodes there. Nodes lie in depth-first
 * order, so a first child follows its parent and a sibling follows the whole subtree before it.
 */
#include "render/scene/scene_terrain_entry.h"

#include <algorithm>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "render/scene/cell_group_data.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_light.h"

namespace qel {

namespace {

// Null stands for both a missing terrain and one without nodes, so callers need one check before
// reading nodes[0].
const TerrainNode* Nodes(const TerrainEntry& entry) {
    return entry.terrain != nullptr && entry.terrain->GetNodeCount() != 0 ? entry.terrain->GetNodes() : nullptr;
}

// Marks the nodes of the subtree at `root` the volume reaches with bit `bit`;
// a node the volume holds whole marks its subtree without further tests.
// Iterative: a hierarchy may be as deep as it has nodes.
void MarkNodes(const TerrainNode* nodes, DynArray<uint64_t>& masks, const CullingVolume& volume, uint32_t root,
               uint32_t bit, bool test) {
    struct Pending {
        uint32_t index;
        bool test;
    };
    const uint32_t count = static_cast<uint32_t>(masks.Count());
    DynArray<Pending> stack;
    stack.Append(Pending{root, test});
    while (!stack.IsEmpty()) {
        Pending at = stack.Back();
        stack.Resize(stack.Count() - 1);
        const TerrainNode& node = nodes[at.index];
        if (at.test) {
            const int32_t side = ClassifyBoxAgainstVolume(volume, TerrainNodeBox(node));
            // Skipping the children here relies on a node's box enclosing the boxes below it.
            if (side == kBoxOutside) continue;
            if (side == kBoxInside) at.test = false;
        }
        // Bits are only ever set, so the caller must pass a bit that no earlier light has left in
        // the masks. The 64-bit one is needed for bits above 31.
        masks[static_cast<int32_t>(at.index)] |= uint64_t{1} << bit;
        // Children are found by stepping over subtrees: with the parent at 4 and a first child of
        // subtree size 3, the children start at 5 and 8. A size of 0 counts as 1 so that the step
        // moves on, and the bound on count keeps a bad childCount inside the masks.
        uint32_t child = at.index + 1;
        for (uint32_t c = 0; c < node.childCount && child < count; ++c) {
            stack.Append(Pending{child, at.test});
            child += nodes[child].subtreeSize != 0 ? nodes[child].subtreeSize : 1u;
        }
    }
}

}  // namespace

CullingBox TerrainNodeBox(const TerrainNode& node) {
    return {Vector3(node.centre[0], node.centre[1], node.centre[2]),
            Vector3(node.extents[0], node.extents[1], node.extents[2])};
}

Matrix4 TerrainLocalMatrix(const TerrainEntry& entry, const Vector3& position) {
    Matrix4 local;
    if (entry.hasMatrix) {
        local = entry.inverseMatrix;
        Vector3 shift;
        // A drawn point is M * p + position, so the way back is inverse * world minus the
        // inverse's rotation of position. The vector transform leaves the translation out, which
        // the copied matrix already holds.
        Matrix4TransformVector(shift, entry.inverseMatrix, position);
        local.m[3][0] -= shift.x;
        local.m[3][1] -= shift.y;
        local.m[3][2] -= shift.z;
    } else {
        // Only the translation is written; the rest must come out of Matrix4's constructor as
        // identity for this to be a pure shift.
        local.m[3][0] = -position.x;
        local.m[3][1] = -position.y;
        local.m[3][2] = -position.z;
    }
    return local;
}

CullingVolume TerrainEntryBox(const TerrainEntry& entry) {
    CullingVolume box;
    box.kind = kCullingVolumeOrientedBox;
    // The w components carry nothing for the volume and are dropped.
    for (int r = 0; r < 4; ++r) box.rows[r] = Vector3(entry.box[r].x, entry.box[r].y, entry.box[r].z, entry.box[r].w);
    return box;
}

void InitTerrainEntry(TerrainEntry& entry, const TerrainPlacement& placement, SceneCellGroup* owner,
                      const Matrix4* matrix) {
    entry.terrain = static_cast<IRenderTerrain*>(placement.terrain.Get());
    entry.flags = placement.flags;
    entry.word = placement.word;
    entry.descriptor = placement.descriptor.Get();
    entry.owner = owner;
    entry.hasMatrix = matrix != nullptr ? 1 : 0;
    // Without nodes the entry keeps the default box from its declaration, and the matrix and
    // offset below still apply to it.
    if (const TerrainNode* nodes = Nodes(entry)) {
        const TerrainNode& root = nodes[0];
        entry.box[0] = Vector4(root.extents[0], 0.0f, 0.0f, 0.0f);
        entry.box[1] = Vector4(0.0f, root.extents[1], 0.0f, 0.0f);
        entry.box[2] = Vector4(0.0f, 0.0f, root.extents[2], 0.0f);
        entry.box[3] = Vector4(root.centre[0], root.centre[1], root.centre[2], 0.0f);
    }
    if (matrix != nullptr) {
        entry.matrix = *matrix;
        // The inverse is taken as that of a rigid transform, so the matrix should hold rotation
        // and translation without scale.
        Matrix4InvertRigid(entry.inverseMatrix, *matrix);
        for (int r = 0; r < 3; ++r) {
            Vector3 axis;
            // Axes are directions and turn without translation; the centre below is a point and
            // takes the translation too.
            Matrix4TransformVector(axis, *matrix, Vector3(entry.box[r].x, entry.box[r].y, entry.box[r].z));
            entry.box[r] = Vector4(axis.x, axis.y, axis.z, 0.0f);
        }
        Vector3 centre;
        Matrix4TransformPoint(centre, *matrix, Vector3(entry.box[3].x, entry.box[3].y, entry.box[3].z));
        entry.box[3] = Vector4(centre.x, centre.y, centre.z, 0.0f);
    }
    // The offset goes into the box alone, never into the matrix. TestLight reads the owner's
    // current offset itself, so a moved group needs only its boxes shifted.
    if (owner != nullptr) {
        entry.box[3].x += owner->m_offset.x;
        entry.box[3].y += owner->m_offset.y;
        entry.box[3].z += owner->m_offset.z;
    }
    BuildChunks(entry);
}

void AddTerrainEntry(SceneCell* cell, const TerrainPlacement& placement, SceneCellGroup* owner,
                     const Matrix4* matrix) {
    if (placement.terrain.IsNull()) return;
    auto* entry = new TerrainEntry;
    InitTerrainEntry(*entry, placement, owner, matrix);
    // The cell's list now owns the entry; RemoveTerrainEntry deletes it.
    cell->m_terrainEntries.Append(entry);
    if (entry->flags & kTerrainNoLights) return;
    for (SceneLight* light : cell->m_lights)
        if (light != nullptr) TestLight(cell, light, *entry, false);
}

void RemoveTerrainEntry(SceneCell* cell, const IRenderTerrain* terrain) {
    DynArray<TerrainEntry*>& entries = cell->m_terrainEntries;
    for (int32_t i = 0; i < entries.Count(); ++i) {
        if (entries[i]->terrain != terrain) continue;
        delete entries[i];
        // The last entry fills the gap, so the order of entries is not kept and an index held from
        // before may name another entry.
        entries[i] = entries[entries.Count() - 1];
        entries.Resize(entries.Count() - 1);
        return;
    }
}

// Only the world-space centre moves; axes, matrices, linked lights and node masks stay as they
// are. The delta should equal the change in the group's offset, or the box and the offset
// TestLight uses drift apart.
void ShiftTerrainOfGroup(SceneCell* cell, const SceneCellGroup* group, const Vector4& delta) {
    for (TerrainEntry* entry : cell->m_terrainEntries) {
        if (entry->owner != group) continue;
        entry->box[3].x += delta.x;
        entry->box[3].y += delta.y;
        entry->box[3].z += delta.z;
    }
}

void BuildChunks(TerrainEntry& entry) {
    const TerrainNode* nodes = Nodes(entry);
    // The root's subtree is the terrain's node count; never past the array.
    const uint32_t count = nodes != nullptr ? std::min<uint32_t>(nodes[0].subtreeSize, entry.terrain->GetNodeCount()) : 0;
    // With a count of 0 this empties the masks, which makes TestLight refuse the entry.
    entry.nodeMasks.Resize(static_cast<int32_t>(count), 0);
    DynArray<TerrainChunk> chunks;
    if (count == 0) {
        entry.chunks = std::move(chunks);
        return;
    }
    // The path from the root: node index and children done at each level.
    struct Level {
        uint32_t index;
        uint32_t done;
    };
    // Ten ancestors plus the chunk's own root, which sits at path[depth].
    Level path[kTerrainChunkMaxAncestors + 1];
    uint32_t depth = 0;
    path[0] = {0, 0};
    bool fits = true;
    while (fits) {
        // Down to the first node of fewer than 2048 nodes.
        while (nodes[path[depth].index].subtreeSize >= kTerrainChunkMaxNodes) {
            // The first test guards the path array, the second the node array, since the first
            // child is read at index + 1.
            if (depth == kTerrainChunkMaxAncestors || path[depth].index + 1 >= count) {
                fits = false;
                break;
            }
            path[depth + 1] = {path[depth].index + 1, 0};
            ++depth;
        }
        if (!fits) break;
        // The check comes before the append, so exactly 64 chunks are still accepted and a 65th
        // fails the whole cut.
        if (static_cast<uint32_t>(chunks.Count()) == kTerrainMaxChunks) {
            fits = false;
            break;
        }
        TerrainChunk chunk;
        chunk.ancestorCount = static_cast<uint16_t>(depth);
        for (uint32_t a = 0; a < depth; ++a) {
            chunk.ancestorIndices[a] = path[a].index;
            chunk.ancestorNodes[a] = nodes[path[a].index];
            // A copy of the mask as it stands now; marks set later by MarkNodes go to nodeMasks
            // only.
            chunk.ancestorMasks[a] = entry.nodeMasks[static_cast<int32_t>(path[a].index)];
        }
        const uint32_t root = path[depth].index;
        chunk.rootIndex = root;
        chunk.rootNode = &nodes[root];
        chunk.oddIndex = static_cast<uint8_t>(root & 1u);
        // Points at the even-numbered mask at or just below the root: root 7 gives oddIndex 1 and
        // the mask of node 6. The pointer goes into nodeMasks' storage, so resizing that array
        // invalidates it until the chunks are built again. Likewise rootNode points into the
        // terrain's own node array.
        chunk.maskPair = &entry.nodeMasks[static_cast<int32_t>(root - chunk.oddIndex)];
        chunks.Append(chunk);
        // On to the next sibling, or up.
        bool next = false;
        while (depth > 0 && !next) {
            Level& parent = path[depth - 1];
            ++parent.done;
            if (parent.done < nodes[parent.index].childCount) {
                const uint32_t step = nodes[path[depth].index].subtreeSize;
                path[depth].index += step != 0 ? step : 1u;
                next = path[depth].index < count;
                if (!next) {
                    fits = false;
                    break;
                }
            } else {
                --depth;
            }
        }
        if (!next) break;
    }
    if (!fits) {
        QEL_DPRINTF(g_dcRender, "Terrain hierarchy past %u ancestor levels or %u chunks: no chunks (%p)\n",
                    kTerrainChunkMaxAncestors, kTerrainMaxChunks, static_cast<const void*>(entry.terrain));
        // All or nothing: a partial list is dropped, while the node masks keep their size, so
        // lights can still be marked.
        chunks.Clear();
    }
    entry.chunks = std::move(chunks);
}

// Without checkPresent the caller must know the light is not listed yet, or it would take a second
// bit.
void TestLight(SceneCell*, SceneLight* light, TerrainEntry& entry, bool checkPresent) {
    if (checkPresent) {
        for (SceneLight* l : entry.lights)
            if (l == light) return;
    }
    // A copy, because it is moved into the terrain's frame below while the light keeps its
    // world-space bounds.
    CullingVolume volume = light->m_lightBounds;
    if (!CullingVolumesOverlap(volume, TerrainEntryBox(entry))) return;
    // Bits of a 64-bit mask: a 65th light is not taken.
    if (entry.lights.Count() >= 64) {
        QEL_DPRINTF(g_dcRender, "Terrain entry %p holds 64 lights: light %p not linked to it\n",
                    static_cast<const void*>(entry.terrain), static_cast<const void*>(light));
        return;
    }
    const Vector4 offset = entry.owner != nullptr ? entry.owner->m_offset : Vector4();
    if (entry.hasMatrix)
        TransformCullingVolume(volume, TerrainLocalMatrix(entry, Vector3(offset.x, offset.y, offset.z)));
    else
        TranslateCullingVolume(volume, Vector3(-offset.x, -offset.y, -offset.z));
    const TerrainNode* nodes = Nodes(entry);
    if (nodes == nullptr || entry.nodeMasks.IsEmpty()) return;
    // The box overlap above is only a first filter; this test against the root node decides
    // whether the light is linked.
    const int32_t side = ClassifyBoxAgainstVolume(volume, TerrainNodeBox(nodes[0]));
    if (side == kBoxOutside) return;
    // The bit is the light's position in the list, so it is read before the append. With 3 lights
    // linked, the new one gets index 3 and mask value 8.
    const uint32_t bit = static_cast<uint32_t>(entry.lights.Count());
    entry.lights.Append(light);
    // When the volume holds the root box whole, every node reached is marked without a box test.
    MarkNodes(nodes, entry.nodeMasks, volume, 0, bit, side == kBoxPartlyInside);
}

}  // namespace qel
