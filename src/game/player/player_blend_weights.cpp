#include "game/player/player_blend_weights.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/weapon_aim_controller.h"
#include "instance/record/instance.h"

namespace {

constexpr float kSumFloor = 0.00001f;

// The processor's weights as one grid: writes outside the track count are
// dropped by SetWeight, so a request with fewer tracks than the grid keeps
// only the slots it has.
struct Weights {
    AnimProcessor* p;
    void Set(int32_t slot, float v) const { p->SetWeight(slot, v); }
    void Add(int32_t slot, float v) const {
        if (slot >= 0 && slot < p->TrackCount() && p->weights != nullptr) p->weights[slot] += v;
    }
};

// The cell of x along a grid of `cells` cells of unit width starting at 0:
// the cell holding x, the nearest one for x outside the grid, and the
// fraction of x inside it (outside [0, 1] when x lies outside the grid).
int32_t Cell(float x, int32_t cells, float& f) {
    const int32_t c = std::clamp(static_cast<int32_t>(std::floor(std::clamp(x, -1.0e6f, 1.0e6f))), 0, cells - 1);
    f = x - static_cast<float>(c);
    return c;
}

// Corners of a bilinear cell: first, first + 1, first + row, first + row + 1.
void Bilinear(const Weights& w, int32_t first, int32_t row, float u, float v) {
    w.Set(first, (1.0f - u) * (1.0f - v));
    w.Set(first + 1, u * (1.0f - v));
    w.Set(first + row, (1.0f - u) * v);
    w.Set(first + row + 1, u * v);
}

// 23: 3 x 3 slots, each axis split at 0.
void Blend23(const Weights& w, float p0, float p1) {
    float u, v;
    const int32_t c = Cell(p0 + 1.0f, 2, u);
    const int32_t r = Cell(p1 + 1.0f, 2, v);
    Bilinear(w, r * 3 + c, 3, u, v);
}

// 24: 5 slots along p0 at steps of 0.5.
void Blend24(const Weights& w, float p0) {
    float f;
    const int32_t k = Cell((p0 + 1.0f) * 2.0f, 4, f);
    w.Set(k, 1.0f - f);
    w.Set(k + 1, f);
}

// 25: 5 x 3 slots: columns at steps of 0.5, rows at -1, 0, 1.
void Blend25(const Weights& w, float p0, float p1) {
    float u, v;
    const int32_t c = Cell((p0 + 1.0f) * 2.0f, 4, u);
    const int32_t r = Cell(p1 + 1.0f, 2, v);
    Bilinear(w, r * 5 + c, 5, u, v);
}

// 26: 5 x 3 slots: columns by |p0| at steps of 0.25, rows blended by p1.
void Blend26(const Weights& w, float p0, float p1) {
    float u;
    const int32_t c = Cell(4.0f * std::fabs(p0), 4, u);
    auto row = [&](int32_t r, float weight) {
        w.Add(r * 5 + c, weight * (1.0f - u));
        w.Add(r * 5 + c + 1, weight * u);
    };
    if (p1 <= 0.0f) {
        row(0, -p1);
        row(1, 1.0f + p1);
    } else {
        row(1, 1.0f - p1);
        row(2, p1);
    }
}

// 27: four direction slots: 0 back, 1 left, 2 right, 3 forward.
void Blend27(const Weights& w, float p0, float p1) {
    const float s = std::fabs(p0) + std::fabs(p1);
    const int32_t along = p1 >= 0.0f ? 3 : 0;
    if (!(s > kSumFloor)) {
        w.Set(along, 1.0f);
        return;
    }
    w.Set(along, std::fabs(p1) / s);
    w.Set(p0 >= 0.0f ? 2 : 1, std::fabs(p0) / s);
}

// 30 and 35: columns by p0 (1 at slot 0, 0 at slot 1, -1 at slot 2), rows by
// p1 (offset 3), layers by p2 (offset 6); 35 also takes p1 in [-1, 0), where
// the back rows (slots 12-14, 15-17) blend with the middle row.
void BlendLayered(const Weights& w, float p0, float p1, float p2, bool back) {
    float u;
    const int32_t c = Cell(1.0f - p0, 2, u);
    const float t = std::clamp(p2, 0.0f, 1.0f);
    const float layerWeight[2] = {1.0f - t, t};
    const float v = std::clamp(p1, back ? -1.0f : 0.0f, 1.0f);
    for (int32_t layer = 0; layer < 2; ++layer) {
        int32_t rows[2];
        float rowWeight[2];
        if (v < 0.0f) {
            rows[0] = 12 + 3 * layer;   // the back row of this layer
            rowWeight[0] = 1.0f - (v + 1.0f);
            rows[1] = 6 * layer;
            rowWeight[1] = v + 1.0f;
        } else {
            rows[0] = 6 * layer;
            rowWeight[0] = 1.0f - v;
            rows[1] = 6 * layer + 3;
            rowWeight[1] = v;
        }
        for (int32_t k = 0; k < 2; ++k) {
            const float rw = rowWeight[k] * layerWeight[layer];
            w.Add(rows[k] + c, rw * (1.0f - u));
            w.Add(rows[k] + c + 1, rw * u);
        }
    }
}

// 32: six slots: two side pairs, a still slot (1) and a lift slot (5).
void Blend32(const Weights& w, float p0, float p1, float p2) {
    p2 = std::clamp(p2, 0.0f, 1.0f);
    float s = std::fabs(p0) + std::fabs(p1) + p2;
    if (s > 1.0f) {
        p0 /= s;
        p1 /= s;
        p2 /= s;
        s = 1.0f;
    }
    w.Set(1, 1.0f - s);
    w.Set(5, p2);
    if (p1 >= 0.0f) {
        w.Set(3, p1);
        if (p0 >= 0.0f) w.Set(0, p0);
        else w.Set(2, -p0);
    } else {
        w.Set(0, std::fabs(p0));
        w.Set(4, -p1);
    }
}

// 34: a middle row of 5 slots (9-13) at steps of 0.5 and two outer rows of 9
// (0-8 for p1 <= 0, 14-22 above) at steps of 0.25.
void Blend34(const Weights& w, float p0, float p1) {
    const float outer = std::fabs(p1);
    float fm, fo;
    const int32_t cm = Cell((p0 + 1.0f) * 2.0f, 4, fm);
    const int32_t co = Cell((p0 + 1.0f) * 4.0f, 8, fo);
    w.Add(9 + cm, (1.0f - outer) * (1.0f - fm));
    w.Add(9 + cm + 1, (1.0f - outer) * fm);
    const int32_t base = p1 <= 0.0f ? 0 : 14;
    w.Add(base + co, outer * (1.0f - fo));
    w.Add(base + co + 1, outer * fo);
}

// 36: 7 x 3 slots: columns at -1.5 to 1.5 in steps of 0.5, rows at -1, 0, 1.
void Blend36(const Weights& w, float p0, float p1) {
    float u, v;
    const int32_t c = Cell((p0 + 1.5f) * 2.0f, 6, u);
    const int32_t r = Cell(p1 + 1.0f, 2, v);
    Bilinear(w, r * 7 + c, 7, u, v);
}

float ParameterOrZero(float x) { return std::isnan(x) ? 0.0f : x; }

void TraceWeights(const AnimProcessor* processor, const Instance* instance, int32_t type) {
    if (!qel::TraceEnabled("player-blend")) return;
    const Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    std::string line;
    char buffer[64];
    for (int32_t i = 0; i < processor->TrackCount(); ++i) {
        std::snprintf(buffer, sizeof buffer, " %.6f", processor->weights != nullptr ? processor->weights[i] : 0.0);
        line += buffer;
    }
    qel::TracePrint("player-blend", "pass %u player %d type %d p %.6f %.6f %.6f w%s", gMainLoopPass,
                    player != nullptr ? PlayerManager::IndexOf(player) : -1, type,
                    static_cast<double>(processor->blendParams[0]), static_cast<double>(processor->blendParams[1]),
                    static_cast<double>(processor->blendParams[2]), line.c_str());
}

}  // namespace

void PlayerBlend_Diamond(AnimProcessor* processor, float a, float b) {
    const Weights w{processor};
    processor->ClearWeights();
    float s = std::fabs(a) + std::fabs(b);
    if (s > 1.0f) {
        a /= s;
        b /= s;
        s = 1.0f;
    }
    w.Set(0, std::max(0.0f, -b));
    w.Set(1, std::max(0.0f, -a));
    w.Set(2, 1.0f - s);
    w.Set(3, std::max(0.0f, a));
    w.Set(4, std::max(0.0f, b));
}

void PlayerBlend_LinearSynced(AnimProcessor* processor, float p0) {
    const Weights w{processor};
    processor->ClearWeights();
    const int32_t n = processor->TrackCount();
    if (n <= 0) return;
    // Truncation toward zero picks the pair; a p0 past the tracks keeps the
    // last pair (or the only track) and extrapolates inside it.
    const float x = std::clamp(p0, -1.0e6f, 1.0e6f);
    const int32_t i = std::clamp(static_cast<int32_t>(x), 0, std::max(n - 2, 0));
    const float f = x - static_cast<float>(i);
    w.Set(i, 1.0f - f);
    w.Set(i + 1, f);
    // Each input plays at its frame count over the weighted sum of them; a
    // sum that is not positive leaves the scales as they are.
    processor->SyncTrackRates(n);
}

void PlayerBlend_ThreeAxis(AnimProcessor* processor, float x, float p1, float p2) {
    const Weights w{processor};
    processor->ClearWeights();
    float y = std::clamp(p1, 0.0f, 1.0f);
    float z = std::clamp(p2, 0.0f, 1.0f);
    float s = std::fabs(x) + std::fabs(y) + std::fabs(z);
    if (s > 1.0f) {
        x /= s;
        y /= s;
        z /= s;
        s = 1.0f;
    }
    if (x >= 0.0f) {
        w.Set(0, x);
        w.Set(1, 1.0f - s);
    } else {
        w.Set(1, 1.0f - s);
        w.Set(2, -x);
    }
    w.Set(3, y);
    w.Set(4, z);
}

void PlayerBlend_TwoRowGrid(AnimProcessor* processor, float p0, float p1) {
    const Weights w{processor};
    processor->ClearWeights();
    const float c = std::clamp(p0 + 1.0f, -1.0e6f, 1.0e6f);
    const float d = 2.0f * c;
    // The middle row is slots 5-7, the outer rows 0-4 and 8-12: the indices
    // stay on their rows whatever p0 is.
    int32_t e = std::clamp(static_cast<int32_t>(d), 0, 3);
    const int32_t f = std::clamp(static_cast<int32_t>(c), 0, 2) + 5;
    const float g = std::fmod(c, 1.0f);
    const float h = std::fmod(d, 1.0f);
    const float l = std::fabs(p1);
    w.Set(f, (1.0f - l) * (1.0f - g));
    w.Set(f + 1, g * (1.0f - l));
    if (p1 > 0.0f) e += 8;
    w.Set(e, l * (1.0f - h));
    w.Set(e + 1, l * h);
}

bool PLAYER_ComputeBlendWeights(AnimProcessor* processor, int32_t type) {
    if (processor == nullptr || type < kPlayerBlendFirst || type > kPlayerBlendLast) return false;
    const float p0 = ParameterOrZero(processor->blendParams[0]);
    const float p1 = ParameterOrZero(processor->blendParams[1]);
    const float p2 = ParameterOrZero(processor->blendParams[2]);
    const Weights w{processor};
    switch (type) {
        case 21: return processor->ComputeBlendWeights(6);
        case 22: return processor->ComputeBlendWeights(5);
        case 28: PlayerBlend_Diamond(processor, p0, p1); return true;
        case 29: PlayerBlend_LinearSynced(processor, p0); return true;
        case 31: PlayerBlend_ThreeAxis(processor, p0, p1, p2); return true;
        case 33: PlayerBlend_TwoRowGrid(processor, p0, p1); return true;
        default: break;
    }
    processor->ClearWeights();
    switch (type) {
        case 23: Blend23(w, p0, p1); break;
        case 24: Blend24(w, p0); break;
        case 25: Blend25(w, p0, p1); break;
        case 26: Blend26(w, p0, p1); break;
        case 27: Blend27(w, p0, p1); break;
        case 30: BlendLayered(w, p0, p1, p2, false); break;
        case 32: Blend32(w, p0, p1, p2); break;
        case 34: Blend34(w, p0, p1); break;
        case 35: BlendLayered(w, p0, p1, p2, true); break;
        default: Blend36(w, p0, p1); break;
    }
    return true;
}

namespace {
// The processor's place in the instance's animation component; -1 when it
// is not one of them.
int32_t ProcessorIndex(const Instance* instance, const AnimProcessor* processor) {
    AnimComponent* anim = instance != nullptr ? instance->anim : nullptr;
    for (int32_t i = 0; anim != nullptr && i < anim->processorCount; ++i)
        if (anim->GetProcessor(i) == processor) return i;
    return -1;
}
}  // namespace

bool PLAYER_BlendCallback(const AnimBlendCallbackRecord& record, uintptr_t data) {
    AnimProcessor* processor = record.processor;
    auto* instance = reinterpret_cast<Instance*>(data);
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    if (player != nullptr && player->m_partRanges != nullptr) player->m_partRanges->SetProcessor(processor);
    // The upper body's weapon aim sets the aim blend before its weights.
    if (player != nullptr && processor != nullptr)
        player->weaponAim.Update(processor, ProcessorIndex(instance, processor), record.blendType, processor->aimEnabled != 0);
    if (!PLAYER_ComputeBlendWeights(processor, record.blendType)) return false;
    TraceWeights(processor, instance, record.blendType);
    return true;
}
