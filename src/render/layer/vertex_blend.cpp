/*
 * Keeps one vertex blend for the whole game: a byte for each vertex of one model of a target
 * instance, lowered as the target is marked. Starting allocates the bytes and ties the blend to
 * its target, marking lowers them or starts a blend when none runs, and restarting resets a mode 1
 * blend or replaces whatever else is there with one. All of it shares a single state record, whose
 * buffers are owned here while the target and mesh are only borrowed.
 */
#include "render/layer/vertex_blend.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/math/random.h"
#include "instance/record/instance.h"

namespace {

// The top of the range the marks are clamped to, so a fresh vertex can only stay or go down under
// a positive delta.
constexpr uint8_t kBlendUntouched = 127;
constexpr int32_t kBlendRandomVertex = -127;
constexpr int32_t kBlendWorkPerSegment = 64;
constexpr int32_t kBlendRestartSegment = 5;
constexpr uint8_t kBlendRestartValue = 64;

BlendModelSource s_blendSource = nullptr;
GlobalVertexBlend s_blend;

// The pointer alone does not prove the target is the same instance, so its serial must still match
// the one stored at the start.
Instance* LiveTarget() {
    Instance* t = s_blend.target;
    return t != nullptr && t->serial == s_blend.targetSerial ? t : nullptr;
}

// The blend's vertex data while its target lives: the vertices belong to
// the target's object, which may be unloaded once the target is gone.
const SpreadMesh* LiveMesh() { return LiveTarget() != nullptr ? s_blend.mesh : nullptr; }

void SetFirstOfSegment(int32_t segment, uint8_t value) {
    const SpreadMesh* mesh = LiveMesh();
    if (mesh == nullptr || s_blend.states == nullptr) return;
    const int32_t n = std::min(mesh->vertexCount, s_blend.stateCount);
    for (int32_t i = 0; i < n; ++i)
        if (mesh->vertices[i].segment == segment) {
            s_blend.states[i] = value;
            return;
        }
}

void SetRandomVertex(uint8_t value) {
    if (s_blend.states == nullptr || s_blend.stateCount <= 0) return;
    s_blend.states[(qel::Rand() >> 3) % s_blend.stateCount] = value;
}

}  // namespace

void FX_SetBlendModelSource(BlendModelSource source) { s_blendSource = source; }
const GlobalVertexBlend& FX_GlobalVertexBlend() { return s_blend; }

void FX_ClearGlobalVertexBlend() {
    // Must come before the record is reset, which forgets the target. A target that is gone is not
    // written to.
    if (Instance* t = LiveTarget()) t->spreadType = 0;
    delete[] s_blend.states;
    delete[] s_blend.work;
    s_blend = GlobalVertexBlend{};
}

int32_t FX_StartGlobalVertexBlend(Instance* owner, int32_t group, int32_t value, int32_t count, int32_t limit,
                                  int32_t mode) {
    // A running blend is never replaced from here; a caller that wants that clears it first, as
    // the restart does.
    if (s_blend.busy) return 0;
    const int32_t modelIndex = mode == 1 ? 3 : mode == 2 ? 4 : -1;
    const SpreadMesh* mesh =
        owner == nullptr || modelIndex < 0 ? nullptr
        : s_blendSource != nullptr         ? s_blendSource(owner, modelIndex)
                                           : FX_ModelMeshOf(owner, modelIndex);
    // The byte buffer is sized by the model's vertices, so a model without
    // vertex data cannot carry a blend in either mode.
    if (mesh == nullptr || mesh->vertexCount <= 0 || mesh->vertices == nullptr) {
        FX_ClearGlobalVertexBlend();
        return 0;
    }
    int32_t segments = 0;
    // Segments count from 0, so the highest one plus 1 is the number needed: a highest segment of
    // 5 gives 6 segments and 6 * 64 = 384 work bytes. The size never falls below one segment's 64.
    for (int32_t i = 0; i < mesh->vertexCount; ++i) segments = std::max(segments, mesh->vertices[i].segment + 1);
    auto* states = new (std::nothrow) uint8_t[static_cast<size_t>(mesh->vertexCount)];
    const int32_t workSize = std::max(segments, 1) * kBlendWorkPerSegment;
    auto* work = new (std::nothrow) uint8_t[static_cast<size_t>(workSize)];
    if (states == nullptr || work == nullptr) {
        delete[] states;
        delete[] work;
        FX_ClearGlobalVertexBlend();
        return 0;
    }
    // Clears before the owner's spread type is set: if the owner is also the old target, clearing
    // afterwards would put its type back to 0.
    FX_ClearGlobalVertexBlend();
    std::memset(states, kBlendUntouched, static_cast<size_t>(mesh->vertexCount));
    std::memset(work, 0, static_cast<size_t>(workSize));
    owner->spreadType = static_cast<uint8_t>(mode == 1 ? 3 : 4);
    s_blend.mode = mode;
    s_blend.busy = true;
    s_blend.target = owner;
    s_blend.targetSerial = owner->serial;
    s_blend.mesh = mesh;
    s_blend.states = states;
    s_blend.stateCount = mesh->vertexCount;
    s_blend.work = work;
    s_blend.workSize = workSize;
    FX_MarkVertices(owner, *mesh, states, group, value, 0);
    s_blend.remaining = 128;
    s_blend.limit = limit;
    s_blend.count = count;
    return 1;
}

// Lowers one random vertex, not the whole range. Only the first unbroken run of the segment is
// considered, so vertices of the same segment further on are never picked.
void FX_MarkVertexRange(const SpreadMesh& mesh, uint8_t* states, int32_t stateCount, int32_t key, int32_t delta) {
    if (states == nullptr || mesh.vertices == nullptr) return;
    const int32_t n = std::min(mesh.vertexCount, stateCount);
    int32_t first = 0;
    while (first < n && mesh.vertices[first].segment != key) ++first;
    if (first >= n) return;
    int32_t end = first;
    while (end < n && mesh.vertices[end].segment == key) ++end;
    // The run has at least one vertex, so the divisor is never 0. A run at 10 to 13 has end 14,
    // and the pick is 10 plus 0 to 3.
    const int32_t v = first + static_cast<int32_t>((qel::Rand() >> 3) % (end - first));
    // The top bit is dropped before the subtraction. With a delta of 40, 127 becomes 87 and 20
    // stops at 0.
    states[v] = static_cast<uint8_t>(std::clamp((states[v] & 0x7F) - delta, 0, 127));
}

void FX_MarkGlobalVertexBlend(Instance* owner, int32_t group, int32_t delta, int32_t limit) {
    const SpreadMesh* mesh = LiveMesh();
    // Mode 1 takes marks even when locked. The owner passed in matters only when no blend runs and
    // one is started; otherwise the marks go to the blend's own target.
    if (s_blend.mode == 1) {
        if (mesh != nullptr) FX_MarkVertices(LiveTarget(), *mesh, s_blend.states, group, 0, delta);
    } else if (!s_blend.locked) {
        if (s_blend.mode == 0) {
            FX_StartGlobalVertexBlend(owner, group, 64, 1, 400, 2);
        } else if (mesh != nullptr) {
            if (group < 0)
                FX_MarkVertices(LiveTarget(), *mesh, s_blend.states, group, 0, delta);
            else
                FX_MarkVertexRange(*mesh, s_blend.states, s_blend.stateCount, group, delta);
        }
    }
    // The limit is only ever raised here: 400 stays 400 for a mark of 300 and becomes 600 for one
    // of 600.
    if (s_blend.busy) s_blend.limit = std::max(s_blend.limit, limit);
}

void FX_RestartGlobalVertexBlend(Instance* owner, bool keep) {
    if (s_blend.mode == 1) {
        // The lock makes the reset happen once: a further restart leaves the bytes as they are and
        // only sets the limit and timer below.
        if (!s_blend.locked && s_blend.states != nullptr) {
            std::memset(s_blend.states, kBlendUntouched, static_cast<size_t>(s_blend.stateCount));
            s_blend.locked = true;
            SetFirstOfSegment(kBlendRestartSegment, kBlendRestartValue);
            SetRandomVertex(kBlendRestartValue);
        }
    } else {
        // Also drops the busy flag of a mode 2 blend, without which the start below would refuse.
        FX_ClearGlobalVertexBlend();
        if (FX_StartGlobalVertexBlend(owner, kBlendRandomVertex, kBlendRestartValue, 1, 610, 1) != 0)
            SetFirstOfSegment(kBlendRestartSegment, kBlendRestartValue);
    }
    // A start that failed leaves no blend, so there is no limit or timer to set.
    if (!s_blend.busy) return;
    s_blend.limit = -1;
    s_blend.restartTimer = keep ? 0 : 1800;
}
