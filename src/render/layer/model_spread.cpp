/*
 * Spreads a change across a model's surface, vertex by vertex, and throws off points along the
 * way. Each vertex has a state byte, a level in the low 7 bits and a pass mark in the top bit,
 * which the spread and its owner share through one pointer. FX_CreateModelSpread allocates the
 * bytes and marks the start; each FX_ModelSpreadUpdate then takes a slice of the triangles and
 * lowers the levels around vertices already reached. A full pass that changes nothing, with no
 * live points left, leads to EndSpread, and FX_FreeModelSpread detaches the owner and frees the
 * bytes.
 */
#include "render/layer/model_spread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <climits>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/random.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "render/layer/beam.h"
#include "render/layer/fx_definitions.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_textures.h"
#include "render/layer/particle_system.h"

namespace {

// Capacity of each of the two point buffers.
constexpr int32_t kSpreadPoints = 256;
// The highest level, with the pass mark clear.
constexpr uint8_t kUntouched = 127;
// A group value that picks a vertex at random; it is negative too, so it has to be tested before
// the marker groups.
constexpr int32_t kRandomVertex = -127;
constexpr uint32_t kFadedOut = kInstanceFlagHidden;

// While set, it replaces the look-up by the owner's model altogether.
SpreadMeshSource s_meshSource = nullptr;

// Drops the pass mark: byte 245 is level 117.
int32_t Level(uint8_t b) { return b & 0x7F; }

// Run lengths are packed as 5, 5 and 6 bits: 0x0C22 holds 2, 1 and 3 for corners 0, 1 and 2. A run
// counts the consecutive vertices, starting at the corner, that change together.
int32_t RunOf(uint16_t runs, int32_t corner) {
    switch (corner) {
    case 0: return runs & 0x1F;
    case 1: return (runs >> 5) & 0x1F;
    default: return (runs >> 10) & 0x3F;
    }
}

qel::Vector3 VertexPoint(const SpreadMesh& mesh, int32_t v) {
    const SpreadVertex& r = mesh.vertices[v];
    // Vertices are stored unscaled; the result is in model space, before any bone matrix.
    return qel::Vector3(r.x * mesh.scale[0], r.y * mesh.scale[1], r.z * mesh.scale[2]);
}

// Where a vertex stands in the world: placed by its segment's bone matrix,
// or at the owner's position while it has no matrix for that segment.
qel::Vector3 VertexWorldPoint(const Instance* owner, const SpreadMesh& mesh, int32_t v) {
    const qel::Vector3 local = VertexPoint(mesh, v);
    const int32_t segment = mesh.vertices[v].segment;
    if (owner->boneMatrices != nullptr && segment >= 0 && segment < INSTANCE_GetBoneCount(owner)) {
        qel::Vector3 out;
        qel::Matrix4TransformPoint(out, owner->boneMatrices[segment], local);
        return out;
    }
    return owner->position + local;
}

// Spread types whose front points sit high on the change.
bool HighFront(uint8_t type) {
    switch (type) {
    case 4: case 5: case 6: case 17: case 19: case 21: case 23: return true;
    default: return false;
    }
}

// Picks one of the two buffers at random and falls back to the other when that one is missing. At
// least one must exist, which the update checks before it makes points.
void AddPointTo(FXModelSpread& s, const qel::Vector3& p) {
    const bool a = (qel::Rand() & 1) == 0;
    FxPointBuffer* buffer = a ? s.pointsA : s.pointsB;
    if (buffer == nullptr) buffer = a ? s.pointsB : s.pointsA;
    FX_AddPoint(buffer, p, a ? s.sizeA : s.sizeB);
}

// Points where the triangle's levels cross the front level.
void FrontPoints(FXModelSpread& s, const SpreadMesh& mesh, const int32_t corner[3], const int32_t level[3],
                 int32_t count) {
    qel::Vector3 cut[3];
    int32_t cuts = 0;
    const float front = static_cast<float>(s.frontLevel);
    for (int32_t e = 0; e < 3; ++e) {
        const int32_t i = e, j = (e + 1) % 3;
        const float li = static_cast<float>(level[i]), lj = static_cast<float>(level[j]);
        // Skips an edge whose ends lie on the same side of the front, and one with equal levels,
        // which would divide by zero below.
        if (li == lj || (front - li) * (front - lj) > 0.0f) continue;
        // With levels 20, 30, 40 and front 24, the first edge is cut at t 0.4, the second not at
        // all and the third, from 40 to 20, at t 0.8.
        const float t = (front - li) / (lj - li);
        const qel::Vector3 pi = VertexPoint(mesh, corner[i]), pj = VertexPoint(mesh, corner[j]);
        cut[cuts++] = pi + (pj - pi) * t;
        if (cuts == 2) break;
    }
    if (cuts < 2) return;
    for (int32_t k = 0; k < count; ++k) {
        // Gives 0 up to just below 1, so the points lie along the line between the two cuts.
        const float t = static_cast<float>(qel::Rand() & 0xFFF) / 4096.0f;
        AddPointTo(s, cut[0] + (cut[1] - cut[0]) * t);
    }
}

// The spread's end: the owner takes the state of its type, or the end bits.
void EndSpread(FXModelSpread& s) {
    Instance* owner = s.owner;
    // The serial has to match too, so that a record now used for another instance is left alone.
    if (owner != nullptr && owner->serial == s.ownerSerial) {
        bool anyBit = false;
        for (uint8_t bit : s.endBits) {
            // 0 and 255 are empty entries; the others are a part number plus 1. Entry 34 is part
            // 33, bit 1 of partMasks[1].
            if (bit == 255 || bit == 0) continue;
            // One used entry is enough to leave out the state by type below.
            anyBit = true;
            const int32_t part = bit - 1;
            if (part < 128) owner->partMasks[part >> 5] |= 1u << (part & 31);
        }
        if (!anyBit) {
            int32_t state = -1;
            // Types 1, 3, 7 and 8 leave the owner gone. The types that choose a state leave it at
            // a steady fade of 0.5, and the rest keep the fade as it is.
            switch (s.type) {
            case 1: case 3: case 7: case 8:
                owner->fade = owner->fadeTarget = 1.0f;
                owner->fadeMode = 0;
                owner->flags &= ~kInstanceFlagFading;
                owner->flags |= kFadedOut;
                break;
            case 2: case 6:
                // Types 2 and 6 also drop the tint that was copied from the row at creation.
                std::memset(owner->tint, 0, sizeof owner->tint);
                state = 4;
                break;
            case 22: state = 4; break;
            case 16: state = 2; break;
            case 18: state = 6; break;
            case 20: state = 5; break;
            default: break;
            }
            if (state >= 0) {
                owner->fadeMode = static_cast<uint8_t>(state);
                owner->fade = owner->fadeTarget = 0.5f;
                owner->flags &= ~(kInstanceFlagFading | kFadedOut);
            }
        }
        // The state bytes stay attached to the owner until FX_FreeModelSpread.
        owner->spreadType = 0;
    }
    // Reached even when the owner is gone or replaced, so the effect itself still ends.
    s.Stop();
}

}  // namespace

const SpreadMesh* FX_MeshOfModel(const ObjectModelHeader* model) {
    const ObjectModelVertexData* data = ObjectModel_GetVertexData(model);
    // The views count in int32_t, so larger counts are refused before the casts.
    if (data == nullptr || data->vertexCount == 0 || data->vertices.IsNull() ||
        data->vertexCount > static_cast<uint32_t>(INT32_MAX) || data->triangleCount > static_cast<uint32_t>(INT32_MAX))
        return nullptr;
    // One view per model record, refreshed on every look-up: a record's
    // place can be taken by another object's once its own is unloaded, and
    // the views never move, so a running effect may keep its pointer.
    static std::unordered_map<const ObjectModelHeader*, SpreadMesh> s_views;
    SpreadMesh& mesh = s_views[model];
    mesh.vertexCount = static_cast<int32_t>(data->vertexCount);
    mesh.vertices = data->vertices.Get();
    // A model without triangles still yields a view, which is enough for setting vertex states;
    // FX_CreateModelSpread refuses it.
    mesh.triangleCount = data->triangles.IsNull() ? 0 : static_cast<int32_t>(data->triangleCount);
    mesh.triangles = data->triangles.Get();
    for (int32_t k = 0; k < 3; ++k) mesh.scale[k] = data->scale[k];
    mesh.trianglesPerFrame = data->trianglesPerFrame;
    return &mesh;
}

const SpreadMesh* FX_ModelMeshOf(const Instance* owner, int32_t modelIndex) {
    const ObjectDefinition* def = owner != nullptr ? INSTANCE_GetDefinition(owner) : nullptr;
    if (def == nullptr || def->models.IsNull() || modelIndex < 0 || modelIndex >= def->modelCount) return nullptr;
    return FX_MeshOfModel(def->models.Get()[modelIndex].Get());
}

void FX_SetSpreadMeshSource(SpreadMeshSource source) { s_meshSource = source; }
const SpreadMesh* FX_SpreadMeshOf(const Instance* owner) {
    if (s_meshSource != nullptr) return s_meshSource(owner);
    return owner != nullptr ? FX_ModelMeshOf(owner, owner->modelIndex) : nullptr;
}

// Changes the byte of a single vertex, chosen by group: at random, nearest to a marker for other
// negative groups, or the first vertex of a segment. With delta 0 the value is stored as it is,
// otherwise the level moves by delta, up for a marker and down for the rest.
void FX_MarkVertices(const Instance* owner, const SpreadMesh& mesh, uint8_t* states, int32_t group, int32_t value,
                     int32_t delta) {
    if (states == nullptr || mesh.vertexCount <= 0 || mesh.vertices == nullptr) return;
    int32_t v = -1;
    bool raise = false;
    if (group == kRandomVertex) {
        v = (qel::Rand() >> 3) % mesh.vertexCount;
    } else if (group < 0) {
        qel::Matrix4 marker;
        if (owner == nullptr || !FX_AnchorMatrix(owner, group, marker)) return;
        const qel::Vector3 at(marker.m[3][0], marker.m[3][1], marker.m[3][2]);
        float best = 0.0f;
        for (int32_t i = 0; i < mesh.vertexCount; ++i) {
            // Measured in world space, since the marker's matrix is, and in squared distance,
            // which is enough to find the nearest.
            const qel::Vector3 d = VertexWorldPoint(owner, mesh, i) - at;
            const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
            if (v < 0 || dd < best) {
                v = i;
                best = dd;
            }
        }
        raise = true;
    } else {
        for (int32_t i = 0; i < mesh.vertexCount && v < 0; ++i)
            if (mesh.vertices[i].segment == group) v = i;
    }
    // No vertex belongs to the segment.
    if (v < 0) return;
    if (delta == 0) {
        // Up to 255, so a value of 128 or more also sets the pass mark.
        states[v] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    } else {
        const int32_t level = Level(states[v]) + (raise ? delta : -delta);
        // Stays within 7 bits, which also clears the pass mark. Level 117 with delta 20 becomes 97
        // for a segment, or 137 cut to 127 for a marker.
        states[v] = static_cast<uint8_t>(std::clamp(level, 0, 127));
    }
}

void FX_SetSegmentVertexStates(Instance* owner, int32_t segment, int32_t value) {
    if (owner == nullptr || owner->vertexStates == nullptr) return;
    const SpreadMesh* mesh = FX_SpreadMeshOf(owner);
    if (mesh == nullptr) return;
    // The mesh and the state array may differ in length, so only indices valid in both are
    // touched.
    const int32_t n = std::min(mesh->vertexCount, owner->vertexStateCount);
    for (int32_t i = 0; i < n; ++i)
        if (mesh->vertices[i].segment == segment) owner->vertexStates[i] = static_cast<uint8_t>(value);
}

FXModelSpread* FX_CreateModelSpread(Instance* owner, const FxSpreadRow& row) {
    // State bytes already present mean a spread is attached; an instance carries one at a time.
    if (owner == nullptr || owner->vertexStates != nullptr) return nullptr;
    const SpreadMesh* mesh = FX_SpreadMeshOf(owner);
    if (mesh == nullptr || mesh->vertexCount <= 0 || mesh->vertices == nullptr || mesh->triangles == nullptr ||
        mesh->triangleCount <= 0)
        return nullptr;
    // The owner starts fully visible with no fade running; EndSpread sets the final look.
    owner->flags &= ~(kFadedOut | kInstanceFlagFading);
    owner->fade = 0.0f;
    owner->fadeTarget = 0.0f;
    owner->fadeMode = 0;
    auto* states = new (std::nothrow) uint8_t[static_cast<size_t>(mesh->vertexCount)];
    if (states == nullptr) return nullptr;
    std::memset(states, kUntouched, static_cast<size_t>(mesh->vertexCount));
    // The start vertex gets startValue, which is also the threshold, so the triangles around it
    // are the first to pass the update's threshold test.
    FX_MarkVertices(owner, *mesh, states, row.startVertex, row.startValue, 0);
    auto* s = new (std::nothrow) FXModelSpread;
    if (s == nullptr) {
        delete[] states;
        return nullptr;
    }
    // Owner and spread now hold the same array. The spread owns it, and the update stops once the
    // two pointers differ.
    owner->vertexStates = states;
    owner->vertexStateCount = mesh->vertexCount;
    owner->spreadType = row.spreadType;
    std::memcpy(owner->tint, row.tint, sizeof owner->tint);
    owner->markerBits |= kInstanceMarkerEffects;
    s->states = states;
    s->stateCount = mesh->vertexCount;
    s->owner = owner;
    // Lets the end and the free tell this owner from a later instance in the same record.
    s->ownerSerial = owner->serial;
    s->kind = FX_KIND_MODEL_SPREAD;
    s->endCountdown = -1;
    s->id = row.effectId;
    s->update = FX_ModelSpreadUpdate;
    s->active = 1;
    s->unitId = owner->streamUnitID;
    s->decrement = row.decrement;
    s->threshold = row.startValue;
    s->pointsPerPass = row.pointsPerPass;
    s->frontPoints = row.frontPoints & 1;
    s->sizeA = row.sizes[0];
    s->sizeB = row.sizes[1];
    s->trianglesPerFrame = row.trianglesPerFrame != 0 ? row.trianglesPerFrame : mesh->trianglesPerFrame;
    // At least one triangle per call, or the pass would make no headway and the spread would not
    // end.
    if (s->trianglesPerFrame <= 0) s->trianglesPerFrame = 1;
    s->type = row.spreadType;
    // Front points appear where levels cross this value: at 96 soon after a vertex starts to fall
    // from 127, at 24 near its end.
    s->frontLevel = HighFront(row.spreadType) ? 96 : 24;
    std::memcpy(s->endBits, row.endBits, sizeof s->endBits);
    // Has to come before the default frames are read below.
    FX_RefreshDefaultEffectTextures();
    // With 0 no buffers are made; the update and the draw both test for null ones.
    if (row.pointsPerPass != 0) {
        const uint32_t texA = row.textures[0] != 0 ? row.textures[0] : gFxDefaultTextures.frames[kFxDefaultGlowFrame];
        const uint32_t texB =
            row.textures[1] != 0 ? row.textures[1] : gFxDefaultTextures.frames[kFxDefaultSecondPointFrame];
        s->pointsA = FX_CreatePointBuffer(kSpreadPoints, row.fadeA, texA, row.drawWords[0], row.driftA, row.blendCodes[0]);
        s->pointsB = FX_CreatePointBuffer(kSpreadPoints, row.fadeB, texB, row.drawWords[1], row.driftB, row.blendCodes[1]);
    }
    FX_SetKindRenderer(FX_KIND_MODEL_SPREAD, FX_DrawModelSpread);
    // Linked last, when every field is filled in.
    FXInstance::LinkActive(s);
    return s;
}

FXModelSpread* FX_CreateModelSpreadFromRow(Instance* owner, const void* object, const void* table, int32_t row) {
    if (owner == nullptr || row < 0) return nullptr;
    // A given object takes precedence over the owner's own.
    const FxTableSource source = FX_ResolveTables(object != nullptr ? object : owner->object, table);
    const uint8_t* bytes = FX_TableRow(source, kFxRowSpread, static_cast<uint32_t>(row));
    if (bytes == nullptr) return nullptr;
    FxSpreadRow r;
    // Copied out, so the row's place in the table need not suit the struct's alignment.
    std::memcpy(&r, bytes, sizeof r);
    return FX_CreateModelSpread(owner, r);
}

void FX_ModelSpreadUpdate(FXInstance* effect, ParticleSystem* system, Instance*) {
    auto& s = *static_cast<FXModelSpread*>(effect);
    Instance* owner = s.owner;
    // 1. Without its state bytes the spread stops.
    if (owner == nullptr || owner->vertexStates == nullptr || owner->vertexStates != s.states) {
        s.Stop();
        return;
    }
    // Looked up on every call, because the owner's model can change; a different vertex count
    // would no longer fit the state array.
    const SpreadMesh* mesh = FX_SpreadMeshOf(owner);
    if (mesh == nullptr || mesh->vertexCount != s.stateCount) {
        s.Stop();
        return;
    }
    // 2. A snapshot, the frame's decrement and this frame's triangles.
    thread_local std::vector<uint8_t> snapshot;
    // The loop reads and writes this copy, so a later triangle already sees what an earlier one
    // changed.
    snapshot.assign(s.states, s.states + s.stateCount);
    // A decrement of 4 over 2 half steps lowers a level by 8; without a system nothing is lowered.
    const int32_t d = s.decrement * (system != nullptr ? system->halfSteps : 0);
    const int32_t first = s.progress;
    // 1000 triangles at 300 per call make a pass of four calls, the last one with 100.
    const int32_t last = std::min<int32_t>(first + s.trianglesPerFrame, mesh->triangleCount);
    s.progress = last;
    const bool wantPoints = s.pointsA != nullptr || s.pointsB != nullptr;
    for (int32_t t = first; t < last; ++t) {
        const SpreadTriangle& tri = mesh->triangles[t];
        const int32_t corner[3] = {tri.a, tri.b, tri.c};
        bool inside = true;
        // An index beyond the state array drops the whole triangle.
        for (int32_t c = 0; c < 3; ++c) inside = inside && corner[c] < s.stateCount;
        if (!inside) continue;
        int32_t level[3];
        for (int32_t c = 0; c < 3; ++c) level[c] = Level(snapshot[static_cast<size_t>(corner[c])]);
        if (level[0] == 0 && level[1] == 0 && level[2] == 0) continue;
        // The change has not arrived while all corners lie above the threshold. With threshold 100
        // and steps of 10, a vertex falls 127, 117, 107, 97 and only then draws in its other
        // triangles.
        if (level[0] > s.threshold && level[1] > s.threshold && level[2] > s.threshold) continue;
        // 3. Each corner another pass changed steps down by d, with its run.
        for (int32_t c = 0; c < 3; ++c) {
            const uint8_t b = snapshot[static_cast<size_t>(corner[c])];
            // A mark equal to the phase means the vertex was stepped in this pass or left alone in
            // the last one. This keeps a corner shared by several triangles from falling more than
            // once per pass.
            if ((b & 0x80) == s.phase || Level(b) == 0) continue;
            const int32_t next = std::max(Level(b) - d, 0);
            const int32_t run = std::max(RunOf(tri.runs, c), 1);
            // Every vertex of the run takes the corner's new byte: with phase 128, level 127 and d
            // 10 that is 128 | 117 = 245. The bound keeps a run at the end of the mesh inside the
            // array.
            for (int32_t k = 0; k < run && corner[c] + k < s.stateCount; ++k)
                snapshot[static_cast<size_t>(corner[c] + k)] = static_cast<uint8_t>(s.phase | next);
            // The point tests below work with the lowered level.
            level[c] = next;
            s.changed = 1;
        }
        if (!wantPoints || corner[1] + RunOf(tri.runs, 1) > s.stateCount) continue;
        // A triangle whose corners have all sunk to 16 or less gives no more points.
        if (level[0] <= 16 && level[1] <= 16 && level[2] <= 16) continue;
        int32_t count = s.pointsPerPass;
        // A negative count is a chance in 4096: -1023 gives one point in 1024 of 4096 cases, a
        // quarter of the time.
        if (count < 0) count = (qel::Rand() & 0xFFF) <= -count ? 1 : 0;
        if (count == 0) continue;
        if (s.frontPoints) {
            FrontPoints(s, *mesh, corner, level, count);
        } else {
            for (int32_t k = 0; k < count; ++k) {
                const qel::Vector3 jitter(static_cast<float>(qel::Rand() % 15 - 7), static_cast<float>(qel::Rand() % 15 - 7),
                                          static_cast<float>(qel::Rand() % 15 - 7));
                // Without front points they scatter around the triangle's second corner.
                AddPointTo(s, VertexPoint(*mesh, corner[1]) + jitter);
            }
        }
    }
    // 4. The points follow the owner.
    const qel::Vector4 origin(owner->position.x, owner->position.y, owner->position.z, 1.0f);
    // Points are added in model space, so the buffer's origin has to move along with the owner.
    if (s.pointsA != nullptr) s.pointsA->origin = origin;
    if (s.pointsB != nullptr) s.pointsB->origin = origin;
    // 6. The snapshot back (before a possible end, which keeps the bytes).
    std::memcpy(s.states, snapshot.data(), snapshot.size());
    // 5. The end of a pass.
    if (s.progress < mesh->triangleCount) return;
    // Live points keep the spread going, because freeing it frees their buffers too.
    const bool points = (s.pointsA != nullptr && s.pointsA->liveCount != 0) ||
                        (s.pointsB != nullptr && s.pointsB->liveCount != 0);
    if (s.changed != 0 || points) {
        s.progress = 0;
        s.changed = 0;
        // Flipping the phase makes the vertices stepped in this pass due again in the next.
        s.phase = s.phase == 128 ? 0 : 128;
        return;
    }
    EndSpread(s);
}

void FX_DrawModelSpread(FXInstance* effect, const qel::Matrix4&, const Instance* viewer) {
    // Spreads are allocated on their own, so a record from the pool is not an FXModelSpread and
    // must not be cast to one.
    if (effect == nullptr || GetEffectPool().Contains(effect)) return;
    auto* s = static_cast<FXModelSpread*>(effect);
    if (s->pointsA != nullptr) FX_DrawPointBuffer(s->pointsA, viewer);
    if (s->pointsB != nullptr) FX_DrawPointBuffer(s->pointsB, viewer);
}

void FX_FreeModelSpread(FXModelSpread* s) {
    if (s == nullptr) return;
    Instance* owner = s->owner;
    // Detaches the owner only if it is still the same instance holding this very array, and does
    // so before the delete, so that no pointer to freed bytes stays behind.
    if (owner != nullptr && owner->serial == s->ownerSerial && owner->vertexStates == s->states) {
        owner->vertexStates = nullptr;
        owner->vertexStateCount = 0;
        owner->spreadType = 0;
    }
    delete[] s->states;
    FX_FreePointBuffer(s->pointsA);
    FX_FreePointBuffer(s->pointsB);
    delete s;
}
