/*
 * A clock in seconds drives two effects: fades that write a float through a pointer, and a mesh
 * twinkle that rewrites start and end times inside the vertices. Each update advances the clock
 * first, then runs the fades, then the twinkle, so both see the new time. The twinkle keeps one
 * cursor, one pause list and one random generator for whichever item is found first.
 */
#include "frame/effect_clock.h"

#include <cstddef>
#include <vector>

#include "core/math/random.h"
#include "instance/record/render_items.h"
#include "render/layer/basic_render_mesh.h"

namespace {

constexpr int32_t kTwinklePairsPerFrame = 100;
constexpr int32_t kStartTimeFloat = 8;
constexpr int32_t kEndTimeFloat = 9;

float s_clock = 0.0f;
TimedFade s_fades[kMaxTimedFades];
int32_t s_fadeCount = 0;

struct TwinklePair {
    bool paused = false;
    float pausedUntil = 0.0f;
};
struct Twinkle {
    int32_t cursor = 0;
    std::vector<TwinklePair> pairs;
    qel::RandomGenerator random;
};
Twinkle s_twinkle;

// Fills entries 1 to 55 and leaves entry 0 alone; the same seed repeats the same sequence.
void Seed(qel::RandomGenerator& g, uint32_t seed) {
    for (int32_t k = 1; k <= 55; ++k) {
        seed = seed * 1103515245u + 12345u;
        g.table[k] = seed;
    }
    g.i = 1;
    g.j = 32;
}

// Must stay below s_twinkle: objects in one source file are constructed in order of declaration,
// so the generator exists before it is seeded.
struct Seeded {
    Seeded() { Seed(s_twinkle.random, 0x1234567u); }
} s_seeded;

float Unit() { return static_cast<float>(s_twinkle.random.Next() & 0x7FFFFF) / 8388607.0f; }

void TwinkleMesh(const InstanceRenderItem& item) {
    if (item.mesh == nullptr) return;
    const int32_t n = item.mesh->GetVertexCount() / 2;
    float* vertices = item.mesh->GetVertices();
    // A mesh without a whole pair has nothing to twinkle; its cursor would
    // never come back below the pair count.
    if (n < 1 || vertices == nullptr) return;
    // Vertex i is paired with vertex i + n, and both receive the same times. A different pair
    // count drops all pauses.
    if (static_cast<int32_t>(s_twinkle.pairs.size()) != n) s_twinkle.pairs.assign(static_cast<size_t>(n), {});
    if (s_twinkle.cursor >= n) s_twinkle.cursor = 0;
    const InstanceRenderItemDef& def = *item.definition;
    // The work per frame is capped: 250 pairs take three frames to get round, while 40 pairs are
    // visited more than once in a frame.
    for (int32_t step = 0; step < kTwinklePairsPerFrame; ++step) {
        const int32_t i = s_twinkle.cursor;
        TwinklePair& pair = s_twinkle.pairs[static_cast<size_t>(i)];
        const float duration = Unit() * def.lifeRange;
        if (pair.pausedUntil < s_clock) pair.paused = false;
        float* a = vertices + static_cast<size_t>(i) * BasicRenderMesh::kFloatsPerVertex;
        float* b = vertices + static_cast<size_t>(i + n) * BasicRenderMesh::kFloatsPerVertex;
        if (a[kEndTimeFloat] < s_clock && !pair.paused) {
            const float pause = Unit() * def.pauseRange;
            // The pause does not delay this life, only the next one: at clock 10 with a pause of
            // 3, the pair restarts now and not again until the clock is past 13.
            if (pause > def.pauseThreshold) {
                pair.paused = true;
                pair.pausedUntil = s_clock + pause;
            }
            a[kStartTimeFloat] = s_clock;
            // Two draws are multiplied, which favours short lives: a lifeRange of 2 with draws of
            // 0.5 and 0.5 adds 0.5 seconds to minLife.
            a[kEndTimeFloat] = s_clock + def.minLife + Unit() * duration;
            b[kStartTimeFloat] = a[kStartTimeFloat];
            b[kEndTimeFloat] = a[kEndTimeFloat];
        }
        if (++s_twinkle.cursor >= n) s_twinkle.cursor = 0;
    }
}

}  // namespace

float FX_GetEffectClock() { return s_clock; }
void FX_ResetEffectClock(float seconds) { s_clock = seconds; }

// The pointer is written on each update until the fade ends, so the target must outlive it or the
// list must be cleared first. Two fades on one target both write, and the later entry wins.
bool FX_AddTimedFade(float* target, float start, float end, float direction) {
    if (target == nullptr || s_fadeCount == kMaxTimedFades) return false;
    s_fades[s_fadeCount++] = TimedFade{target, start, end, direction};
    return true;
}
int32_t FX_GetTimedFadeCount() { return s_fadeCount; }
void FX_ClearTimedFades() { s_fadeCount = 0; }

void FX_UpdateTimedFades() {
    for (int32_t k = 0; k < s_fadeCount;) {
        TimedFade& fade = s_fades[k];
        const float length = fade.end - fade.start;
        // An empty or reversed span has no middle: it ends at once rather than
        // dividing by zero or running backwards.
        const float f = length > 0.0f ? (s_clock - fade.start) / length : 2.0f;
        if (f > 1.0f) {
            *fade.target = fade.direction > 0.0f ? 1.0f : 0.0f;
            // The index stays put so that the entry moved into this place is handled in the same
            // pass.
            s_fades[k] = s_fades[--s_fadeCount];
            continue;
        }
        *fade.target = fade.direction > 0.0f ? f : 1.0f - f;
        ++k;
    }
}

void FX_UpdateEffectClock(float t) {
    s_clock += t;
    FX_UpdateTimedFades();
    const InstanceRenderItem* item = INSTANCE_FindRenderItem(kRenderItemTwinkle);
    if (item != nullptr) TwinkleMesh(*item);
}

int32_t FX_GetTwinkleCursor() { return s_twinkle.cursor; }
void FX_ResetTwinkle(uint32_t seed) {
    s_twinkle.cursor = 0;
    s_twinkle.pairs.clear();
    Seed(s_twinkle.random, seed);
}
