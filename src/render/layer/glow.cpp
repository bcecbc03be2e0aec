/*
 * Builds glows, ages them and turns each one into screen sprites. The creators put a new record at
 * the head of gActiveEffects; GLOW_CreateFromRow picks one by the row's mode and then fills in
 * textures, growth, spin, fades and placement. GLOW_Update moves age, spin and countdown on by the
 * particle system's step, and GLOW_Draw reads that state to work out colour, fade, facing and size
 * for one view. Anchors are looked up afresh at each draw, so a glow follows its owner's pose
 * unless it is fixed. One sprite is drawn for mode 1, while higher modes branch off to stretched
 * streaks.
 */
#include "render/layer/glow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/math/random.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_events.h"
#include "render/layer/fx_definitions.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/fx_textures.h"
#include "render/layer/particle_system.h"
#include "render/layer/view_queries.h"

namespace {

constexpr float kGlowTwoPi = 6.2831853071795864f;
constexpr float kGlowDegrees = 3.14159265358979f / 180.0f;
constexpr uint32_t kGlowOwnerNoRowFade = 0x80000;   // first flag word: fades by age only
constexpr uint32_t kGlowOwnerQueued = 0x100;        // second flag word: its glows wait for the overlay pass
// GLOW_Create allocates with this alignment and GLOW_Free must hand back the same one, since
// aligned new and delete have to match.
constexpr std::align_val_t kGlowAlign{alignof(FXGlow)};

// The world matrix of an anchor: bone n, or the marker with first id -n.
bool GlowAnchorMatrix(const Instance* owner, int32_t anchor, qel::Matrix4& out) {
    // Zero counts as a bone, so only marker ids from 1 up can be named: anchor 3 is bone 3, anchor
    // -3 the marker with first id 3. The bone index is checked against the current model's count
    // because a model change can leave an anchor past the end.
    if (anchor >= 0) {
        if (owner->boneMatrices == nullptr || anchor >= INSTANCE_GetBoneCount(owner)) return false;
        out = owner->boneMatrices[anchor];
        return true;
    }
    return INSTANCE_GetMarkerMatrixByFirstId(owner, -anchor, out, false);
}

// The anchor's world point, through the offset when one is given.
bool GlowAnchorPoint(const Instance* owner, int32_t anchor, const qel::Vector3* offset, qel::Vector3& out) {
    qel::Matrix4 m;
    if (!GlowAnchorMatrix(owner, anchor, m)) return false;
    if (offset != nullptr) {
        // The offset lies in the anchor's own space, so it turns with the bone; without one the
        // translation row alone is the point.
        qel::Matrix4TransformPoint(out, m, *offset);
    } else {
        out = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    return true;
}

// A list {int32 count, count x uint32} at `ref` inside the tables' data, or
// null (count 0) when it is missing, empty or would run past the data.
const uint32_t* GlowList(const FxTableSource& source, qel::Ref32<uint8_t> ref, int32_t& count) {
    count = 0;
    if (ref.IsNull()) return nullptr;
    const uint8_t* p = ref.Get();
    // The count word must lie inside the data before it is read, and the entries are checked
    // afterwards in 64 bits. A count of 0x40000000 asks for 4294967296 bytes, which a 32-bit
    // product would wrap to 0 and let through.
    if (!source.Holds(p, 4)) return nullptr;
    int32_t n = 0;
    std::memcpy(&n, p, 4);
    if (n <= 0 || !source.Holds(p + 4, static_cast<uint64_t>(n) * 4u)) return nullptr;
    count = n;
    // Points into the tables' data and copies nothing, so whoever keeps the pointer depends on the
    // tables staying loaded.
    return reinterpret_cast<const uint32_t*>(p + 4);
}

int32_t GlowDrawMode(const FXGlow& g) { return 1 + ((g.flags & GLOW_BLEND_BITS) >> 3); }

// A fade factor (0..4096) applied as the draw mode takes it: mode 1 dims
// red, green and blue, the others alpha.
uint32_t GlowApplyFade(uint32_t colour, int32_t factor, int32_t mode) {
    return mode == 1 ? COLOUR_Scale(factor, colour) : COLOUR_ScaleAlpha(factor, colour);
}

// The facing test of the low nibble as a signed value (-8..7).
int32_t GlowFacingTest(const FXGlow& g) {
    // The nibble is sign-extended by hand: 0xF gives 15 - 16 = -1, 0x8 gives -8, and 4 stays 4.
    const int32_t n = g.facingAndView & 0xF;
    return n >= 8 ? n - 16 : n;
}

qel::Vector3 GlowUnit(const qel::Vector3& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated test so that a NaN length is caught along with zero, instead of being
    // divided by.
    if (!(len > 0.0f)) return qel::Vector3();
    return qel::Vector3(v.x / len, v.y / len, v.z / len);
}

float GlowDot(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The facing factor: the cosine between the camera's view direction and the
// direction to the point (test 4), else between the anchor's axis (or the
// direction from facingFrom to facingTo when they differ) and the direction
// to the camera.
float GlowFacingFactor(const FXGlow& g, const Instance* owner, const qel::Matrix4& viewMatrix,
                       const qel::Vector3& point) {
    qel::Matrix4 camera;
    // The inverse of the view matrix is the camera's place in the world: row 3 is the eye and row
    // 2 the direction used for test 4.
    qel::Matrix4InvertRigid(camera, viewMatrix);
    const qel::Vector3 eye(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
    const int32_t test = GlowFacingTest(g);
    if (test == 4) {
        const qel::Vector3 forward = GlowUnit(qel::Vector3(camera.m[2][0], camera.m[2][1], camera.m[2][2]));
        return GlowDot(forward, GlowUnit(qel::Vector3(point.x - eye.x, point.y - eye.y, point.z - eye.z)));
    }
    qel::Vector3 axis;
    qel::Vector3 from, to;
    // Both ends must resolve for the direction between them to count; if either is missing the
    // anchor's own axis is used instead.
    if (g.facingFrom != g.facingTo && GlowAnchorPoint(owner, g.facingFrom, nullptr, from) &&
        GlowAnchorPoint(owner, g.facingTo, nullptr, to)) {
        axis = qel::Vector3(to.x - from.x, to.y - from.y, to.z - from.z);
    } else {
        qel::Matrix4 m;
        if (!GlowAnchorMatrix(owner, g.anchor, m)) m = qel::Matrix4{};
        // The size of the test picks the matrix row and its sign the direction: test -2 gives row
        // 1 negated. Values beyond 3 are clamped to the last row, which keeps the index inside the
        // rotation part.
        const int32_t row = std::clamp(std::abs(test), 1, 3) - 1;
        const float sign = test < 0 ? -1.0f : 1.0f;
        axis = qel::Vector3(m.m[row][0] * sign, m.m[row][1] * sign, m.m[row][2] * sign);
    }
    return GlowDot(GlowUnit(axis), GlowUnit(qel::Vector3(eye.x - point.x, eye.y - point.y, eye.z - point.z)));
}

// Depth with the bias added, never nearer than the glow's near depth.
float GlowBiasedDepth(const FXGlow& g, float depth) {
    return std::max(depth + static_cast<float>(g.depthBias), kGlowNearDepth);
}

// Draws mode - 1 sprites, each stretched between an anchor and the one `span` further on. With
// anchor 5, mode 4 and span 1 the pairs are 5-6, 6-7 and 7-8. Marker anchors are negative, so they
// step downwards to reach higher ids: -3 pairs with -4. The glow's height and spin play no part
// here.
void GlowDrawStreaks(Instance* owner, FXGlow* g, uint32_t colour, uint32_t mode) {
    const int32_t step = g->anchor < 0 ? -1 : 1;
    for (int32_t k = 0; k + 1 < g->mode; ++k) {
        const int32_t first = g->anchor + k * step;
        const int32_t second = first + static_cast<int32_t>(g->span) * step;
        qel::Vector3 a, b;
        // A missing first anchor ends the chain, while a missing second one skips just this piece,
        // as the following pieces may still have both ends.
        if (!GlowAnchorPoint(owner, first, nullptr, a)) break;
        if (!GlowAnchorPoint(owner, second, nullptr, b)) continue;
        qel::Vector3 s1, s2;
        FX_ProjectToScreen(s1, a);
        FX_ProjectToScreen(s2, b);
        // Each end must be at the near depth or beyond before the division by depth below; the
        // negated form also drops NaN depths.
        if (!(s1.z >= kGlowNearDepth) || !(s2.z >= kGlowNearDepth)) continue;
        const float depth = GlowBiasedDepth(*g, s2.z);
        const qel::Vector3 centre((s1.x + s2.x) * 0.5f, (s1.y + s2.y) * 0.5f, depth);
        const float dx = s1.x - s2.x, dy = s1.y - s2.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        const float angle = std::atan2(dx, dy);
        // The width is divided by the biased depth here, unlike the single sprite in GLOW_Draw,
        // which is sized by its true depth.
        const float halfWidth = static_cast<float>(g->width) * g->widthScale * 2.0f / depth;
        FX_SubmitSprite(centre, depth, halfWidth, -length, -angle, colour, g->texture, false, mode,
                        (g->flags & GLOW_QUEUED) != 0);
    }
}

}  // namespace

FXGlow* GLOW_Create(Instance* owner, int32_t anchor, const uint32_t* colours, int32_t count, int32_t period,
                    int32_t width, int32_t height) {
    FX_RefreshDefaultEffectTextures();
    if (owner == nullptr || !gFxDefaultTextures.loaded) return nullptr;
    if (colours == nullptr || count < 0) count = 0;
    // colourCount is 16 bits wide and signed, so longer lists are cut to 32767 entries.
    count = std::min<int32_t>(count, 0x7FFF);
    // Only lists of two or more colours need room behind the record; a single colour goes straight
    // into the record's own field and leaves `colours` null.
    const size_t listBytes = count > 1 ? static_cast<size_t>(count) * sizeof(uint32_t) : 0;
    void* block = ::operator new(sizeof(FXGlow) + listBytes, kGlowAlign, std::nothrow);
    if (block == nullptr) return nullptr;
    auto* g = new (block) FXGlow;
    g->kind = FX_KIND_GLOW;
    g->variant = 0;
    g->endCountdown = -1;
    g->owner = owner;
    // The serial is stored along with the pointer, so the two must change together whenever a glow
    // is moved to another owner, as GLOW_CreateFromRow does.
    g->ownerSerial = owner->serial;
    g->update = GLOW_Update;
    g->active = 1;
    owner->markerBits |= kInstanceMarkerEffects;
    // A period of at least 1 is kept because it divides the age when the colour is chosen.
    g->colourPeriod = static_cast<int16_t>(std::clamp(period, 1, 0x7FFF));
    g->width = static_cast<uint16_t>(std::clamp(width, 0, 0xFFFF));
    g->height = static_cast<uint16_t>(std::clamp(height, 0, 0xFFFF));
    g->anchor = static_cast<int16_t>(anchor);
    g->texture = gFxDefaultTextures.frames[0];
    if (count > 1) {
        auto* list = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(block) + sizeof(FXGlow));
        std::memcpy(list, colours, listBytes);
        g->colours = list;
        g->colourCount = static_cast<int16_t>(count);
        g->colour = list[0];
    } else if (count == 1) {
        g->colour = colours[0];
    }
    g->next = gActiveEffects;
    gActiveEffects = g;
    return g;
}

FXGlow* GLOW_CreateStreak(Instance* owner, int32_t a, int32_t b, const uint32_t* colours, int32_t count,
                          int32_t period, int32_t width, int32_t height) {
    FXGlow* g = GLOW_Create(owner, a, colours, count, period, width, height);
    if (g == nullptr) return nullptr;
    // GLOW_Create has already linked the glow with `a` as its anchor; the final anchor and span
    // replace that here.
    g->mode = 2;
    int32_t anchor = a, span = 0;
    if (a >= 0 && b >= 0) {
        // Two bones are put in rising order, since the streak walks upwards from its anchor: a = 7
        // and b = 4 become anchor 4 with span 3.
        anchor = std::min(a, b);
        span = std::abs(b - a);
    } else if (b < 0) {
        // Two markers are measured downwards from a: a = -3 and b = -5 give span 2, and the draw
        // then reaches -3 - 2 = -5.
        span = a >= 0 ? -b - a : a - b;
    } else {
        span = a + b;
    }
    g->anchor = static_cast<int16_t>(anchor);
    g->span = static_cast<uint8_t>(span);
    return g;
}

FXGlow* GLOW_CreateChain(Instance* owner, int32_t anchor, int32_t mode, const uint32_t* colours, int32_t count,
                         int32_t period, int32_t width, int32_t height) {
    FXGlow* g = GLOW_Create(owner, anchor, colours, count, period, width, height);
    if (g != nullptr) g->mode = static_cast<uint8_t>(mode);
    return g;
}

FXGlow* GLOW_CreateFromRow(Instance* owner, const void* object, const void* table, int32_t row, int32_t anchor,
                           int32_t secondAnchor, Instance* target, int32_t requireFlag) {
    if (owner == nullptr || row < 0) return nullptr;
    const FxTableSource source = FX_ResolveTables(object != nullptr ? object : owner->object, table);
    const uint8_t* bytes = FX_TableRow(source, kFxRowGlow, static_cast<uint32_t>(row));
    if (bytes == nullptr) return nullptr;
    FxGlowRow r;
    std::memcpy(&r, bytes, sizeof r);
    if (requireFlag != 0 && !(r.flags & kFxRowEnabled)) return nullptr;
    // 2. The instance it glows on.
    Instance* on = target != nullptr ? target : FX_RedirectTarget(owner, static_cast<uint8_t>(r.target), false);
    // Checked before anything is made, so a missing target leaves no glow behind in the active
    // list.
    if (on == nullptr) return nullptr;

    // 3. Made by the creator of its mode.
    int32_t count = 0;
    const uint32_t* colours = GlowList(source, r.colours, count);
    // The event point is not a real anchor: passed on as it is, -126 would be looked up as a
    // marker with first id 126. Anchor 0 stands in until the fixed position is set further down.
    const int32_t rowAnchor = r.anchor == kGlowAnchorEventPoint ? 0 : r.anchor;
    // A single non-zero caller anchor makes both caller values count for streaks and chains, so a
    // 0 beside it means bone 0 and not the row's value. For chains the second value is the glow
    // mode.
    const bool callerAnchors = anchor != 0 || secondAnchor != 0;
    FXGlow* g = nullptr;
    if (r.creationMode <= 1) {
        g = GLOW_Create(owner, anchor != 0 ? anchor : rowAnchor, colours, count, r.colourPeriod, r.width, r.height);
    } else if (r.creationMode == 2) {
        g = callerAnchors ? GLOW_CreateStreak(owner, anchor, secondAnchor, colours, count, r.colourPeriod, r.width,
                                              r.height)
                          : GLOW_CreateStreak(owner, rowAnchor, r.secondAnchor, colours, count, r.colourPeriod,
                                              r.width, r.height);
    } else {
        g = callerAnchors ? GLOW_CreateChain(owner, anchor, secondAnchor, colours, count, r.colourPeriod, r.width,
                                             r.height)
                          : GLOW_CreateChain(owner, rowAnchor, r.creationMode, colours, count, r.colourPeriod,
                                             r.width, r.height);
    }
    if (g == nullptr) return nullptr;

    // 4. What the row gives.
    g->id = static_cast<uint16_t>(static_cast<uint8_t>(r.effectId));
    int32_t textureCount = 0;
    const uint32_t* textures = GlowList(source, r.textures, textureCount);
    // With no frame time the list is a set to choose from, and one texture is drawn for the glow's
    // whole life. Otherwise it is an animation, and `frames` keeps pointing into the table data.
    if (textures != nullptr && r.frameTicks == 0) {
        g->texture = textures[qel::Rand() % textureCount];
    } else if (textures != nullptr) {
        g->frames = textures;
        g->frameCount = static_cast<int8_t>(std::min(textureCount, 127));
        const int32_t start = r.startFrameRange > 0 ? qel::Rand() % r.startFrameRange : 0;
        // The count was cut to 127 to fit its signed byte, so a start at or past it falls back to
        // frame 0.
        g->frame = static_cast<int8_t>(start < g->frameCount ? start : 0);
        g->frameTimer = g->frameTicks = static_cast<int8_t>(std::min<int32_t>(r.frameTicks, 127));
        g->texture = g->frames[g->frame];
    } else if (r.texture != 0) {
        g->texture = r.texture;
    }
    g->depthBias = r.depthBias;
    g->fadeFar = r.fadeFar;
    g->fadeNear = r.fadeNear;
    // Packs both tests into a byte, the view condition on top: condition 2 with facing test -1
    // gives 0x2F.
    g->facingAndView = static_cast<uint8_t>(((r.viewCondition & 0xF) << 4) | (r.facingTest & 0xF));
    uint8_t flags = 0;
    if (r.flags & kFxGlowAgeFade) flags |= GLOW_AGE_FADE;
    if (r.flags & kFxGlowNoDepth) flags |= GLOW_NOZ;
    if (r.flags & kFxGlowScreenTilt) flags |= GLOW_SCREEN_TILT;
    if (r.flags & kFxGlowFixed) flags |= GLOW_FIXED;
    if ((r.flags >> 6) == 1) flags |= 0x08;
    // Overwrites the whole flag byte, so the offset, fixed and queued bits have to be added after
    // this point.
    g->flags = flags;
    if (r.flags & kFxGlowRandomPhase) g->colourPhase = static_cast<uint16_t>(qel::Rand() & 0xFFF);
    if (r.periodJitter > 0) {
        const int32_t j = r.periodJitter;
        // The modulus covers 2j + 1 values centred on zero: for a jitter of 3, draws of 0 to 6
        // less 3 change the period by -3 to 3. The result is then held at 1 or more.
        const int32_t period = g->colourPeriod + qel::Rand() % (2 * j + 1) - j;
        g->colourPeriod = static_cast<int16_t>(std::max(period, 1));
    }
    g->facingRange = static_cast<float>(r.facingRange) / 180.0f;
    g->facingFrom = r.facingFrom;
    g->facingTo = r.facingTo;

    // 5. Growth to the target size at the end of the life (a base size of 0
    // cannot grow by a factor).
    if (r.life > 0) {
        // Growth is the change of the scale factor per tick. From width 100 to 300 over 50 ticks
        // it is (3 - 1) / 50 = 0.04, so after 25 ticks the scale is 2 and the width 200. A
        // negative target leaves the size alone.
        if (r.targetWidth >= 0 && r.width != 0)
            g->widthGrowth = (static_cast<float>(r.targetWidth) / r.width - 1.0f) / static_cast<float>(r.life);
        if (r.targetHeight >= 0 && r.height != 0)
            g->heightGrowth = (static_cast<float>(r.targetHeight) / r.height - 1.0f) / static_cast<float>(r.life);
    }
    // 6. Spin.
    g->spin = (r.spinStart + FX_RandomRange(0.0f, r.spinStartRange) - 0.5f * r.spinStartRange) * kGlowDegrees;
    // Half the range is taken off so that the spread is centred: speed 10 with range 4 gives 8 to
    // 12 degrees a tick, stored in radians.
    g->spinSpeed = (r.spinSpeed + FX_RandomRange(0.0f, r.spinSpeedRange) - 0.5f * r.spinSpeedRange) * kGlowDegrees;
    // 7. Life and fades.
    if (r.life > 0) g->endCountdown = static_cast<int16_t>(std::min(r.life, 0x7FFF));
    g->fadeIn = r.fadeIn;
    // A negative fade-out becomes 0 here; stored unsigned as it stands it would turn into a very
    // long fade.
    g->fadeOutA = static_cast<uint16_t>(std::max<int16_t>(r.fadeOut, 0));
    // 8. On the target.
    if (on != owner) {
        // The creator tied the glow to the calling owner. Owner and serial move together, and this
        // has to come before the fixed position and the queued flag, which both read g->owner.
        g->owner = on;
        g->ownerSerial = on->serial;
        on->markerBits |= kInstanceMarkerEffects;
    }
    // 9. Offset.
    if (r.offset[0] != 0 || r.offset[1] != 0 || r.offset[2] != 0) {
        g->flags |= GLOW_OFFSET;
        g->offset = qel::Vector3(r.offset[0], r.offset[1], r.offset[2]);
    }
    // 10. A fixed glow stays where its anchor is now.
    if (r.anchor == kGlowAnchorEventPoint) {
        g->fixedPos = INSTANCE_GetEventPosition();
        g->flags |= GLOW_FIXED;
    } else if (g->flags & GLOW_FIXED) {
        // Runs after the target and the offset are settled, because the point is taken once and
        // not followed later. When the anchor cannot be found the owner's position takes its
        // place.
        if (!GlowAnchorPoint(g->owner, g->anchor, (g->flags & GLOW_OFFSET) ? &g->offset : nullptr, g->fixedPos))
            g->fixedPos = g->owner->position;
    }
    // 11. Owners that draw over everything.
    if (g->owner->flags2 & kGlowOwnerQueued) g->flags |= GLOW_QUEUED;
    return g;
}

void GLOW_Step(FXGlow* g, int32_t ticks, float tickTime) {
    // Whole ticks drive the age and countdown, while spin and growth use the fractional tick time
    // and so move smoothly between ticks.
    g->age += ticks;
    if (g->spinSpeed != 0.0f) {
        g->spin += g->spinSpeed * tickTime;
        if (g->spin > kGlowTwoPi) g->spin -= kGlowTwoPi;
    }
    // A countdown of -1 marks an endless glow and skips this block, which also means it never
    // grows. The step that reaches 0 stops the glow without growing it further.
    if (g->endCountdown > 0) {
        g->endCountdown = static_cast<int16_t>(std::max(g->endCountdown - ticks, 0));
        if (g->endCountdown > 0) {
            g->widthScale += g->widthGrowth * tickTime;
            g->heightScale += g->heightGrowth * tickTime;
        } else {
            g->Stop();
        }
    }
}

void GLOW_Update(FXInstance* effect, ParticleSystem* system, Instance*) {
    // The ending bit is masked off, so a glow that is already ending still passes and keeps
    // ageing.
    if (effect == nullptr || (effect->kind & ~FX_KIND_ENDING) != FX_KIND_GLOW) return;
    const int32_t ticks = system != nullptr ? system->wholeSteps : 0;
    const float tickTime = system != nullptr ? system->params.frameTime : 0.0f;
    GLOW_Step(static_cast<FXGlow*>(effect), ticks, tickTime);
}

uint32_t GLOW_CurrentColour(const FXGlow& g) {
    if (g.colours == nullptr || g.colourCount <= 1) return g.colour;
    const int64_t period = std::max<int64_t>(g.colourPeriod, 1);
    const int64_t count = g.colourCount;
    // Adding one period makes a new glow start on its first colour. With 3 colours, period 10 and
    // no phase, age 0 gives t = 10, k = 1 and weight 0 from colour 0; age 5 is halfway to colour
    // 1; age 25 wraps to t = 5 and is halfway from colour 2 back to colour 0.
    const int64_t t = (static_cast<int64_t>(g.age) + g.colourPhase + period) % (count * period);
    const int64_t k = (t / period) % count;
    const int64_t previous = k == 0 ? count - 1 : k - 1;
    const int64_t f = std::min<int64_t>((t % period) * 4096 / period, 4096);
    return COLOUR_Lerp(static_cast<int32_t>(f), g.colours[previous], g.colours[k]);
}

void GLOW_Draw(Instance* owner, const qel::Matrix4& viewMatrix, FXGlow* g, const Instance* viewer) {
    if (owner == nullptr || g == nullptr) return;
    // 1. Animated texture, by the frame's half-ticks.
    if (g->frames != nullptr && g->frameCount > 0) {
        const ParticleSystem* system = PeekParticleSystem();
        // This runs ahead of the visibility tests, so a glow hidden in this view still animates.
        // At most one frame passes per call: timer 1 less 3 half-steps is -2, and a frame length
        // of 4 restarts it at 2 on the next frame.
        int32_t timer = g->frameTimer - (system != nullptr ? system->halfSteps : 0);
        if (timer <= 0) {
            timer += g->frameTicks;
            g->frame = static_cast<int8_t>(g->frame + 1 >= g->frameCount ? 0 : g->frame + 1);
            g->texture = g->frames[g->frame];
        }
        g->frameTimer = static_cast<int8_t>(std::clamp(timer, -128, 127));
    }
    // 2. View condition.
    const int32_t condition = g->facingAndView >> 4;
    // Condition 1 shows the glow only to a viewer under water, condition 2 only to one who is not.
    // Having no viewer counts as above water, and other values make no test.
    if (condition == 1 || condition == 2) {
        const bool under = viewer != nullptr && IsViewUnderWater(viewer);
        if (under != (condition == 1)) return;
    }
    // 3, 4. A posed owner in view (fixed glows stay where they were put).
    if (owner->boneMatrices == nullptr || owner->prevBoneMatrices == nullptr) return;
    const Player* player = viewer != nullptr && (viewer->flags & kInstanceFlagPlayer) ? INSTANCE_GetPlayer(viewer)
                                                                                        : nullptr;
    if (!(g->flags & GLOW_FIXED) && !FX_IsSphereInPlayerView(owner->position, owner->modelRadius, player, &viewMatrix))
        return;
    // 5. Draw mode.
    const int32_t blend = GlowDrawMode(*g);
    // `mode` goes to the sprite with its extra bit, while `blend` stays the bare draw mode. The
    // fades compare against 1, so they must be given `blend`: 0x4001 would fade alpha instead of
    // colour.
    uint32_t mode = static_cast<uint32_t>(blend);
    if (g->flags & GLOW_NOZ) mode |= 0x4000;
    // 6. Colour.
    uint32_t colour = GLOW_CurrentColour(*g);
    // 7. Fade by age, or by the owner's fade.
    int32_t d = 4096;
    // A partly faded owner replaces the age fade altogether, unless the owner or the glow asks for
    // age only.
    if ((owner->flags & kGlowOwnerNoRowFade) || owner->fade == 0.0f || (g->flags & GLOW_AGE_FADE)) {
        // Zero fade lengths fail these comparisons, so neither division sees a zero. With fadeIn
        // 8, age 2 gives 1024, a quarter; with a fade-out of 16, a countdown of 4 gives the same.
        // Fade-in wins while both apply.
        if (g->age < g->fadeIn) {
            d = static_cast<int32_t>(static_cast<int64_t>(g->age) * 4096 / g->fadeIn);
        } else if (g->endCountdown >= 0 && g->endCountdown < g->fadeOutA) {
            d = g->endCountdown * 4096 / g->fadeOutA;
        }
    } else {
        // A fade that is not a number shows nothing.
        const float k = 4096.0f - 4096.0f * owner->fade;
        d = k > 4096.0f ? 4096 : (k >= 0.0f ? static_cast<int32_t>(k) : 0);
    }
    if (d < 4) return;
    colour = GlowApplyFade(colour, d, blend);
    // 10 (the point first: the facing test looks at it).
    qel::Vector3 point;
    if (g->mode <= 1) {
        if (g->flags & GLOW_FIXED) {
            point = g->fixedPos;
        } else if (!GlowAnchorPoint(owner, g->anchor, (g->flags & GLOW_OFFSET) ? &g->offset : nullptr, point)) {
            return;
        }
    } else if (!GlowAnchorPoint(owner, g->anchor, nullptr, point)) {
        // Streaks look up their own anchors later, so this point matters just to the facing test
        // and the owner's position will do.
        point = owner->position;
    }
    // 8. Facing.
    if (GlowFacingTest(*g) != 0) {
        const float f = GlowFacingFactor(*g, owner, viewMatrix, point);
        // The range is a share of the cosine below 1. A row value of 90 is stored as 0.5, so the
        // glow shows above a cosine of 0.5 and is full at 1; at 0.75, v is 0.25 and the factor
        // 2048, half strength.
        const float v = f - 1.0f + g->facingRange;
        if (!(v > 0.0f)) return;
        const int32_t factor = g->facingRange > 0.0f ? static_cast<int32_t>(std::min(v * 4096.0f / g->facingRange, 4096.0f))
                                                     : 4096;
        colour = GlowApplyFade(colour, factor, blend);
    }
    // 9. Nothing to see.
    if ((colour >> 24) == 0) return;
    // Draw mode 1 is dimmed through red, green and blue, so black shows nothing there whatever its
    // alpha.
    if (blend == 1 && (colour & 0x00FFFFFFu) == 0) return;
    if (g->mode > 1) {
        // Streaks leave here, before the distance fade, the height and the screen tilt, which
        // belong to the single sprite.
        GlowDrawStreaks(owner, g, colour, mode);
        return;
    }
    // 10. One sprite.
    qel::Vector3 s;
    FX_ProjectToScreen(s, point);
    if (!(s.z >= kGlowNearDepth)) return;
    float depth = s.z;
    const float w = static_cast<float>(g->width) * g->widthScale;
    const float h = static_cast<float>(g->height) * g->heightScale;
    if (depth < g->fadeFar && g->fadeFar != g->fadeNear) {
        // If fadeNear is above fadeFar, every depth that gets here returns, so the divisor below
        // is always positive. With far 500 and near 100, depth 200 gives 0.25 and alpha 128
        // becomes 32.
        if (depth <= g->fadeNear) return;
        const float k = (depth - g->fadeNear) / static_cast<float>(g->fadeFar - g->fadeNear);
        const auto alpha = static_cast<uint32_t>(static_cast<float>(colour >> 24) * k);
        colour = (colour & 0x00FFFFFFu) | (std::min<uint32_t>(alpha, 255) << 24);
    }
    // Sizes come from the true depth and the bias is added afterwards, so a bias changes the
    // sorting depth but not how big the glow looks.
    const float halfWidth = w * 2.0f / depth;
    const float halfHeight = h * 2.0f / depth;
    depth = GlowBiasedDepth(*g, depth);
    float angle = g->spin;
    if (g->flags & GLOW_SCREEN_TILT) {
        // Tilts the sprite by its place across the screen: s.x = 0.5 at depth 640 gives -80 and
        // 80, an angle of -45 degrees before spin. In the middle of the screen the tilt is 0.
        const auto across = static_cast<int32_t>(-160.0f * s.x);
        const auto along = static_cast<int32_t>(0.125f * depth);
        angle = std::atan2(static_cast<float>(across), static_cast<float>(along)) + g->spin;
    }
    FX_SubmitSprite(qel::Vector3(s.x, s.y, depth), depth, halfWidth, halfHeight, angle, colour, g->texture, true, mode,
                    (g->flags & GLOW_QUEUED) != 0);
}

void GLOW_Free(FXGlow* g) {
    if (g == nullptr) return;
    // The colour list sits in the same block and goes with it. Nothing is unlinked here, so the
    // glow must already be out of the active list.
    g->~FXGlow();
    ::operator delete(static_cast<void*>(g), kGlowAlign);
}

// Compares the kind without masking the ending bit, unlike GLOW_Update, which is what leaves
// ending glows out.
int32_t GLOW_CountLive() {
    int32_t n = 0;
    for (const FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        if (e->kind == FX_KIND_GLOW) ++n;
    return n;
}
