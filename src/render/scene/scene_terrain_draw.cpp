// Drawing a terrain entry: which of its nodes the view's occlusion trees see,
// which lie on the kept side of an active reflection plane, and for every
// light the draw takes, which nodes it lights and which it also shadows (two
// 128-bit masks per node). All scratch memory comes from the scene's frame
// heap and goes back to it before the draw returns.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "render/backend/pc_light.h"
#include "render/scene/convex_volume.h"
#include "render/scene/light_view_volume.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene.h"
#include "render/scene/scene_light.h"
#include "render/scene/scene_terrain_callback.h"
#include "render/scene/scene_terrain_entry.h"

namespace qel {

namespace {

// Flags of a TerrainDrawInfo.
constexpr uint8_t kDrawInfoLightOnlyPasses = 0x1;
constexpr uint8_t kDrawInfoReflectionTest = 0x2;
constexpr uint8_t kDrawInfoNoClipPlane = 0x4;

// p' = p M for a plane (n, w) with n.p = w: the plane of the moved points.
Vector3 MovePlane(const Vector3& plane, const Matrix4& m) {
    Vector3 n;
    Matrix4TransformVector(n, m, plane);
    const Vector3 t(m.m[3][0], m.m[3][1], m.m[3][2]);
    // A moved point is p' = pR + t, so its projection on the turned normal is the old one plus
    // n.t. The plane y = 2 moved by t = (0,3,0) becomes y = 5. This holds for turns and shifts,
    // not for a matrix that scales.
    return Vector3(n.x, n.y, n.z, plane.w + Vector3Dot(n, t));
}

// The three-valued answer of a tree for a box: its depth range and (unless
// skipped) its clip plane, then its partition.
int32_t ClassifyAgainstTree(const OcclusionTree& tree, const CullingBox& box, bool skipClipPlane) {
    // A tree without a root sees nothing, so no node becomes visible through it.
    if (tree.m_root == nullptr) return kBoxOutside;
    int32_t best = kBoxInside;
    if (tree.m_flags & kOcclusionTreeDepthRange) {
        const CullingInterval r = BoxInterval(box, tree.m_forward);
        // A box that only touches the near or far limit is already outside. With near 1 and far
        // 100, a box from 0.5 to 1 is outside and one from 0.5 to 3 is partly inside.
        if (tree.m_near >= r.maximum || tree.m_far <= r.minimum) return kBoxOutside;
        if (tree.m_near > r.minimum || tree.m_far < r.maximum) best = kBoxPartlyInside;
    }
    if (!skipClipPlane && (tree.m_flags & kOcclusionTreeClipPlane)) {
        const CullingInterval r = BoxInterval(box, tree.m_clipPlane);
        if (tree.m_clipPlane.w > r.maximum) return kBoxOutside;
        if (tree.m_clipPlane.w > r.minimum) best = kBoxPartlyInside;
    }
    // Taking the smaller answer relies on the codes rising from outside through partly to inside,
    // so the strictest of the tests decides.
    return std::min(best, OcclusionTree::ClassifyBox(tree.m_root, box).result);
}

// One pending subtree of a node walk: where it ends and the state its nodes
// are tested with.
struct WalkFrame {
    uint32_t end;
    uint32_t state;
};

struct Classified {
    int32_t side;
    uint32_t state;  // what the node's children are tested with
};

// Walks the pre-order hierarchy from the root. `classify(node, state)`
// answers for a node; `emit(index, state)` receives every listed node: for
// "partly" the node itself and then its children as they are tested, for
// "inside" its whole subtree without further tests. `stack` holds one frame
// per node.
template <class Classify, class Emit>
void WalkNodes(const TerrainNode* nodes, uint32_t count, WalkFrame* stack, uint32_t rootState, Classify classify,
               Emit emit) {
    int32_t depth = 0;
    // The bottom frame spans the whole array and is never popped, so there is a state to read even
    // after all subtrees have ended.
    stack[0] = {count, rootState};
    uint32_t i = 0;
    while (i < count) {
        while (depth > 0 && i >= stack[depth].end) --depth;
        const uint32_t state = stack[depth].state;
        // subtreeSize counts the node itself, and a size of 0 is taken as 1 so that the walk moves
        // on. Node 3 with size 4 ends at 7: outside jumps straight to 7, inside emits 3 to 6 and
        // then jumps. The clamp keeps a subtree from running past the array.
        const uint32_t end = std::min(count, i + std::max<uint32_t>(nodes[i].subtreeSize, 1u));
        const Classified c = classify(nodes[i], state);
        if (c.side == kBoxOutside) {
            i = end;
            continue;
        }
        if (c.side == kBoxInside) {
            for (uint32_t k = i; k < end; ++k) emit(k, c.state);
            i = end;
            continue;
        }
        emit(i, c.state);
        // A frame is pushed only for a node with children, so even a chain of count nested nodes
        // needs no more than count frames, the bottom one included. That is the size the caller
        // has to provide.
        if (end > i + 1 && depth + 1 < static_cast<int32_t>(count)) stack[++depth] = {end, c.state};
        ++i;
    }
}

// The four sun-shadow split rectangles moved into the entry's frame.
struct LocalSplits {
    Vector3 axes[2];
    Vector4 rects[4];  // {min a, max a, min b, max b}
};

// Combined sun test state: bit 0 the shadow volume decided inside, bits 1-4
// split undecided, bits 5-8 the code of the splits the node overlaps.
constexpr uint32_t kSunVolumeInside = 1u;
constexpr uint32_t kSunUndecidedShift = 1;
constexpr uint32_t kSunCodeShift = 5;
// This is 0x1E | 0x1E0 = 0x1FE: all four splits are undecided and provisionally in the code, and
// the shadow volume is not yet decided.
constexpr uint32_t kSunStart = (0xFu << kSunUndecidedShift) | (0xFu << kSunCodeShift);

Classified SunClassify(const TerrainNode& node, uint32_t state, const FlatConvexVolume* volume,
                       const LocalSplits& splits) {
    const CullingBox box = TerrainNodeBox(node);
    int32_t side = kBoxInside;
    // Children lie within their parent's box, so once a node is wholly inside the volume its
    // descendants skip this test. A null volume counts as holding everything.
    if (!(state & kSunVolumeInside)) {
        side = volume != nullptr ? ConvexVolume::ClassifyBox(*volume, box) : kBoxInside;
        if (side == kBoxOutside) return {kBoxOutside, state};
        if (side == kBoxInside) state |= kSunVolumeInside;
    }
    uint32_t undecided = (state >> kSunUndecidedShift) & 0xFu;
    uint32_t code = (state >> kSunCodeShift) & 0xFu;
    if (undecided != 0) {
        const CullingInterval a = BoxInterval(box, splits.axes[0]);
        const CullingInterval b = BoxInterval(box, splits.axes[1]);
        // Each undecided split ends in one of three ways. With a rectangle from 0 to 10 on both
        // axes and b from 3 to 5, a box with a from 11 to 12 loses its code bit; a from 2 to 4 is
        // contained, so the bit stays set and is settled; a from 8 to 12 stays undecided for the
        // children. A node outside all four is not dropped but goes on with code 0.
        for (uint32_t s = 0; s < 4; ++s) {
            if (!(undecided & (1u << s))) continue;
            const Vector4& r = splits.rects[s];
            const bool overlaps = a.maximum > r.x && a.minimum < r.y && b.maximum > r.z && b.minimum < r.w;
            if (!overlaps) {
                undecided &= ~(1u << s);
                code &= ~(1u << s);
            } else if (a.minimum >= r.x && a.maximum <= r.y && b.minimum >= r.z && b.maximum <= r.w) {
                undecided &= ~(1u << s);
            }
        }
    }
    state = (state & kSunVolumeInside) | (undecided << kSunUndecidedShift) | (code << kSunCodeShift);
    // The subtree can be taken whole only when nothing is left to learn, neither about the volume
    // nor about any split.
    const bool decided = (state & kSunVolumeInside) != 0 && undecided == 0;
    return {decided ? kBoxInside : kBoxPartlyInside, state};
}

// Two volumes at once: bit 0 / bit 1 of the state record that the first /
// second already holds the node whole.
template <class First, class Second>
Classified BothClassify(const TerrainNode& node, uint32_t state, First first, Second second) {
    const CullingBox box = TerrainNodeBox(node);
    // Being outside either volume drops the subtree at once. A bit set here travels down with the
    // state, so the children repeat only the test that is still open; state 3 means both volumes
    // hold the node whole.
    if (!(state & 1u)) {
        const int32_t side = first(box);
        if (side == kBoxOutside) return {kBoxOutside, state};
        if (side == kBoxInside) state |= 1u;
    }
    if (!(state & 2u)) {
        const int32_t side = second(box);
        if (side == kBoxOutside) return {kBoxOutside, state};
        if (side == kBoxInside) state |= 2u;
    }
    return {state == 3u ? kBoxInside : kBoxPartlyInside, state};
}

// The axis set of a light's shadow volume moved into the entry's frame: the
// axes turned by the local matrix, their extents moved by the translation's
// projection, and the world-aligned box around the moved box.
void MoveAxisSet(FlatConvexVolume& flat, const Matrix4& local) {
    const Vector3 t(local.m[3][0], local.m[3][1], local.m[3][2]);
    for (int32_t i = 0; i < flat.axisCount; ++i) {
        Vector3 a;
        Matrix4TransformVector(a, local, Vector3(flat.axes[i].x, flat.axes[i].y, flat.axes[i].z));
        flat.axes[i] = Vector4(a.x, a.y, a.z, 0.0f);
    }
    for (int32_t j = 0; j < flat.pairCount; ++j) {
        // The extents move by the translation's projection on the axes as already turned, so the
        // loop above has to run first. With t = (10,0,0) and an axis along x, an extent from 2 to
        // 5 becomes 12 to 15.
        const float da = Vector3Dot(Vector3(flat.axes[2 * j]), t);
        const float db = Vector3Dot(Vector3(flat.axes[2 * j + 1]), t);
        const Vector4& e = flat.pairs[j];
        flat.pairs[j] = Vector4(e.x + da, e.y + da, e.z + db, e.w + db);
    }
    Vector3 centre;
    Matrix4TransformPoint(centre, local, Vector3(flat.boxCentre.x, flat.boxCentre.y, flat.boxCentre.z));
    float half[3];
    // The absolute matrix entries give the smallest aligned box around the turned one. A quarter
    // turn about z takes half extents (4,1,1) to (1,4,1).
    for (int k = 0; k < 3; ++k)
        half[k] = std::fabs(local.m[0][k]) * flat.boxHalfExtents.x + std::fabs(local.m[1][k]) * flat.boxHalfExtents.y +
                  std::fabs(local.m[2][k]) * flat.boxHalfExtents.z;
    flat.boxCentre = Vector4(centre.x, centre.y, centre.z, 0.0f);
    flat.boxHalfExtents = Vector4(half[0], half[1], half[2], 0.0f);
}

// Bit k lies in word k / 64, so k = 70 sets bit 6 of the second word.
void SetBit(uint64_t mask[2], uint32_t k) { mask[k >> 6] |= uint64_t{1} << (k & 63u); }

}  // namespace

// Fills one record per node in stages, first visibility, then the reflection side, then light and
// shadow bits for each light taken, and hands them all to the terrain in one draw. Node boxes stay
// in the terrain's own frame; trees, planes and light volumes are moved to them instead, which
// costs one transform per volume rather than one per node.
void TerrainEntry::Draw(Scene& scene, SceneCell* cell, const ViewVolume* volume, OcclusionTree* const* trees,
                        int32_t treeCount, SceneLight* const* passLights, int32_t passLightCount, bool lightOnly) {
    (void)cell;
    (void)volume;
    if (terrain == nullptr || drawInfo == nullptr) return;
    const TerrainDrawInfo& info = *drawInfo;
    // A hidden entry can still be drawn for its shadows, if its flags allow such passes; otherwise
    // it ends here.
    if (!info.visible) lightOnly = true;
    if (lightOnly && !(info.flags & kDrawInfoLightOnlyPasses)) return;
    if ((info.viewMask & scene.m_entityViewMask) != scene.m_entityViewValue) return;
    const TerrainNode* nodes = terrain->GetNodes();
    const uint32_t count = nodes != nullptr ? terrain->GetNodeCount() : 0;
    if (count == 0) return;
    // The static lights' reach bits must cover every node the records do.
    if (static_cast<uint32_t>(nodeMasks.Count()) != count) {
        if (!nodeMaskMismatchLogged) {
            nodeMaskMismatchLogged = 1;
            QEL_DPRINTF(g_dcRender, "Terrain %p has %u nodes but masks for %d: not drawn\n",
                        static_cast<const void*>(terrain), count, nodeMasks.Count());
        }
        return;
    }

    SceneFrameHeap& heap = scene.m_frameHeap;
    const SceneFrameHeap::Mark mark = heap.GetMark();
    // The destructor gives back all scratch memory on every way out, including the return after a
    // failed allocation. The records and the light table are therefore valid only until this
    // method returns.
    struct Release {
        SceneFrameHeap& heap;
        SceneFrameHeap::Mark mark;
        ~Release() { heap.ReleaseToMark(mark); }
    } release{heap, mark};
    auto* records = static_cast<TerrainNodeLights*>(heap.Alloc(sizeof(TerrainNodeLights) * count));
    auto* stack = static_cast<WalkFrame*>(heap.Alloc(sizeof(WalkFrame) * count));
    auto* renderLights = static_cast<PCRenderLight**>(heap.Alloc(sizeof(PCRenderLight*) * kTerrainMaxDrawLights));
    if (records == nullptr || stack == nullptr || renderLights == nullptr) return;
    // The steps below only set bits and flags, so a node they never reach must start as unseen and
    // unlit.
    std::memset(records, 0, sizeof(TerrainNodeLights) * count);

    const uint32_t lightSel = scene.m_lightMask & info.word;
    const bool fullCoverage = (flags & kTerrainNoLights) != 0;
    const Vector3 position(info.position[0], info.position[1], info.position[2]);

    const Matrix4 local = TerrainLocalMatrix(*this, position);

    // Remembered now because lightOnly can still turn true below, when no tree sees a node.
    const bool seenTested = !lightOnly;
    if (!lightOnly) {
        bool anySeen = false;
        for (int32_t t = 0; t < treeCount; ++t) {
            OcclusionTree* tree = trees[t];
            if (tree == nullptr) continue;
            OcclusionTree* test = tree;
            if (hasMatrix) {
                // With a matrix the tree is transformed into the scene's first tree, used as
                // scratch and overwritten on each round, while the caller's tree stays as it was.
                test = &scene.m_occlusionTrees[0];
                test->TransformFrom(*tree, local);
            } else {
                // Without a matrix the tree itself is shifted, by the difference from the shift it
                // already has. For a position of x = 10 and a shift of -4 it moves by -6 to reach
                // -10. It is left there, and the next entry starts from that shift.
                tree->Shift(Vector3(-position.x - tree->m_shift.x, -position.y - tree->m_shift.y,
                                    -position.z - tree->m_shift.z));
            }
            const bool skipClip = (info.flags & kDrawInfoNoClipPlane) != 0;
            WalkNodes(
                nodes, count, stack, 0,
                [&](const TerrainNode& node, uint32_t) {
                    return Classified{ClassifyAgainstTree(*test, TerrainNodeBox(node), skipClip), 0};
                },
                [&](uint32_t k, uint32_t) {
                    records[k].visible = 1;
                    anySeen = true;
                });
        }
        if (!anySeen) lightOnly = true;
    }

    if (seenTested && (info.flags & kDrawInfoReflectionTest) && scene.m_reflectionPlaneActive) {
        const Vector4& p = scene.m_reflectionPlane;
        // The plane is negated as in Scene::SubmitEntities, so "outside" means a node lying wholly
        // on the side where n.p < w. The other nodes, including those that straddle the plane, get
        // the flag.
        const Vector3 plane = MovePlane(Vector3(-p.x, -p.y, -p.z, -p.w), local);
        WalkNodes(
            nodes, count, stack, 0,
            [&](const TerrainNode& node, uint32_t) {
                const CullingInterval r = BoxInterval(TerrainNodeBox(node), plane);
                const int32_t side = plane.w < r.minimum ? kBoxOutside
                                     : plane.w > r.maximum ? kBoxInside
                                                           : kBoxPartlyInside;
                return Classified{side, 0};
            },
            [&](uint32_t k, uint32_t) { records[k].subScene = 1; });
    }

    // The entry's box for the shadow-volume test (world space).
    Vector3 boxAxes[3];
    for (int r = 0; r < 3; ++r) boxAxes[r] = Vector3(box[r].x, box[r].y, box[r].z);
    const Vector3 boxCentre(box[3].x, box[3].y, box[3].z);

    uint32_t taken = 0;
    const int32_t staticCount = lights.Count();
    const int32_t total = std::max(passLightCount, 0) + staticCount;
    for (int32_t n = 0; n < total && taken < kTerrainMaxDrawLights; ++n) {
        const bool isStatic = n >= passLightCount;
        SceneLight* light = isStatic ? lights[n - passLightCount] : passLights[n];
        if (light == nullptr) continue;
        // A light that this pass has not touched still carries the state of an older one, so it is
        // reset before its active, visible and mask fields are read.
        if (light->m_lightPassStamp != scene.m_renderPass) light->ResetForPass(scene.m_renderPass);
        if (!light->m_active || !light->m_visible) continue;
        PCRenderLight* render = light->m_renderLight;
        if (render == nullptr || render->UsesShadowBoxes()) continue;
        if (((light->m_frameMaskA | light->m_frameMaskB) & lightSel) == 0) continue;
        const bool dynamic = light->m_lightingMode == kEntityDynamicLighting;
        // The pass list contributes its dynamic lights only. Other lights have to come from the
        // entry's own list, whose index is what ties a light to its stored reach bit.
        if (!isStatic && !dynamic) continue;
        if (lightOnly && !light->m_passCastsShadows) continue;

        // The mask bit is the light's slot in renderLights, not its place in either source list,
        // so lights skipped above use up no bits.
        const uint32_t k = taken++;
        renderLights[k] = render;
        // Mask A decides lighting and mask B shadowing, each on its own, so a light can take a
        // slot just to cast shadows.
        const bool lit = (light->m_frameMaskA & lightSel) != 0;
        bool shadows = light->m_passCastsShadows && (info.flags & kDrawInfoLightOnlyPasses) &&
                       (light->m_frameMaskB & lightSel) != 0;
        const bool coversAll = shadows && light->m_noShadowCulling;
        const bool directional = light->m_kind == kSceneLightDirectional;
        // These lights have their bounds tested against the nodes; the remaining static ones use
        // the reach bits stored in nodeMasks.
        const bool localLight = fullCoverage || dynamic;

        CullingVolume reach = light->m_lightBounds;
        if (localLight && !directional) {
            TransformCullingVolume(reach, local);
            ToBoxedForm(reach);
        }
        LocalSplits splits{};
        if (shadows && directional) {
            for (int a = 0; a < 2; ++a) {
                Vector3 axis;
                Matrix4TransformVector(axis, local, Vector3(scene.m_sunShadowData[a]));
                splits.axes[a] = axis;
            }
            const Vector3 t(local.m[3][0], local.m[3][1], local.m[3][2]);
            // Like the extents in MoveAxisSet, the rectangles follow the translation along the
            // turned axes: with da = -3, a split from 10 to 20 along a becomes 7 to 17.
            const float da = Vector3Dot(splits.axes[0], t), db = Vector3Dot(splits.axes[1], t);
            for (int s = 0; s < 4; ++s) {
                const Vector4& r = scene.m_sunShadowData[2 + s];
                splits.rects[s] = Vector4(r.x + da, r.y + da, r.z + db, r.w + db);
            }
        }

        bool allNodes = false;
        FlatConvexVolume* flat = nullptr;
        if (shadows && !coversAll) {
            // The whole entry is tested first to spare the node tests. Outside turns off the
            // shadows but not the lighting; inside, or a terrain of one node, settles all nodes
            // together; only a partial overlap needs the flattened volume.
            const int32_t side = BoxAgainstLightVolume(boxAxes, boxCentre, light->m_viewVolume);
            if (side == kBoxOutside) {
                shadows = false;
            } else if (side == kBoxInside || count == 1) {
                allNodes = true;
            } else {
                flat = static_cast<FlatConvexVolume*>(heap.Alloc(sizeof(FlatConvexVolume)));
                if (flat != nullptr) {
                    new (flat) FlatConvexVolume;
                    light->m_axisSet.Flatten(*flat);
                    MoveAxisSet(*flat, local);
                } else {
                    allNodes = true;  // without room for the node tests every node may be shadowed
                }
            }
        }

        uint64_t bit[2] = {0, 0};
        SetBit(bit, k);
        // A bit that does not apply is zeroed here, so markNode can OR without asking again
        // whether the light lights or shadows.
        const uint64_t litBit[2] = {lit ? bit[0] : 0, lit ? bit[1] : 0};
        const uint64_t shadowBit[2] = {shadows ? bit[0] : 0, shadows ? bit[1] : 0};
        auto markNode = [&](uint32_t i, bool withShadow) {
            records[i].lightMask[0] |= litBit[0];
            records[i].lightMask[1] |= litBit[1];
            if (withShadow) {
                records[i].shadowMask[0] |= shadowBit[0];
                records[i].shadowMask[1] |= shadowBit[1];
            }
        };
        auto inReach = [&](const CullingBox& b) { return ClassifyBoxAgainstVolume(reach, b); };
        auto inShadow = [&](const CullingBox& b) {
            return flat != nullptr ? ConvexVolume::ClassifyBox(*flat, b) : kBoxInside;
        };
        auto walkReach = [&](bool withShadow) {
            WalkNodes(
                nodes, count, stack, 0,
                [&](const TerrainNode& node, uint32_t) { return Classified{inReach(TerrainNodeBox(node)), 0}; },
                [&](uint32_t i, uint32_t) { markNode(i, withShadow); });
        };
        auto walkShadow = [&]() {
            WalkNodes(
                nodes, count, stack, 0,
                [&](const TerrainNode& node, uint32_t) { return Classified{inShadow(TerrainNodeBox(node)), 0}; },
                [&](uint32_t i, uint32_t) { markNode(i, true); });
        };
        auto byReachBit = [&](bool withShadow) {
            // The bit number is the light's index in the entry's own list. A word holds 64 of
            // them, which is why the branch that calls this takes only indices below 64.
            const uint64_t reachBit = uint64_t{1} << ((n - passLightCount) & 63);
            for (uint32_t i = 0; i < count; ++i)
                if (nodeMasks[static_cast<int32_t>(i)] & reachBit) markNode(i, withShadow);
        };

        if (directional) {
            if (!shadows) {
                // A directional light has no bounds to test, so without shadows it lights every
                // node.
                for (uint32_t i = 0; i < count; ++i) markNode(i, false);
            } else {
                if (allNodes)
                    for (uint32_t i = 0; i < count; ++i) markNode(i, true);
                // With allNodes the marks are already set and this walk serves only to find the
                // split code of each node. Starting with the volume decided means no node can come
                // out as outside, so each one gets its code.
                WalkNodes(
                    nodes, count, stack, allNodes ? (kSunStart | kSunVolumeInside) : kSunStart,
                    [&](const TerrainNode& node, uint32_t state) {
                        return SunClassify(node, state, allNodes ? nullptr : flat, splits);
                    },
                    [&](uint32_t i, uint32_t state) {
                        if (!allNodes) markNode(i, true);
                        records[i].shadowKeyMask = static_cast<uint8_t>((state >> kSunCodeShift) & 0xFu);
                    });
            }
        } else if (localLight) {
            // When the shadow volume has nothing more to exclude, reach alone decides and each
            // node in reach gets both bits. Otherwise a node must touch both volumes.
            if (!shadows)
                walkReach(false);
            else if (allNodes || coversAll)
                walkReach(true);
            else
                WalkNodes(
                    nodes, count, stack, 0,
                    [&](const TerrainNode& node, uint32_t state) {
                        return BothClassify(node, state, inReach, inShadow);
                    },
                    [&](uint32_t i, uint32_t) { markNode(i, true); });
        } else if (isStatic && n - passLightCount < 64) {
            if (!shadows)
                byReachBit(false);
            else if (allNodes || coversAll)
                byReachBit(true);
            else
                walkShadow();
        }
    }

    // An entry that is not seen and has no light to shadow for has nothing to draw, while a seen
    // one is drawn even without lights.
    if (lightOnly && taken == 0) return;
    Matrix4 world = hasMatrix ? matrix : Matrix4();
    // The position is added on top of the matrix's own translation, so the two together place the
    // terrain in the world.
    world.m[3][0] += position.x;
    world.m[3][1] += position.y;
    world.m[3][2] += position.z;
    terrain->Draw(renderLights, static_cast<int32_t>(taken), &world, records, lightOnly);
}

}  // namespace qel
