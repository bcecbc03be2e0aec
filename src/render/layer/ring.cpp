/*
 * Builds, steps and draws two kinds of timed effect that belong to an instance: ring bands around
 * a point of it, and pulses that tint or overlay the screen or weight a light set. Creation copies
 * a table row into a new effect and links it into the active list; the update functions then move
 * its radius, colour or clock, and the draw functions turn that state into screen quads. Drawing a
 * ring swaps the shared effect view matrix and puts it back. Drawing a pulse can also change the
 * pulse, since its cover is remembered between draws.
 */
#include "render/layer/ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/math/sine_table.h"
#include "data/objects/object_definition.h"
#include "data/res/dtp_data_section.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_events.h"
#include "physics/multibody_system.h"
#include "render/backend/formats/environment_format.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/render_device.h"
#include "render/layer/beam.h"
#include "render/layer/fx_definitions.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/particle_system.h"
#include "render/layer/unit_environment.h"
#include "render/layer/view_queries.h"

namespace {

constexpr uint32_t kRingOwnerNoFade = 0x80000;   // first flag word
constexpr uint32_t kPulseOverlayState = 0x10010040;
constexpr uint32_t kPulseOverlayBlend = 0x40000;
constexpr uint32_t kPulseRayMask = 0x10003;
// Tied to the angle step of 128 in FX_BuildRingGeometry (32 * 128 = 4096, a full turn) and to the
// division of the texture repeat by 32 there; all three have to change together.
constexpr int32_t kRingSegments = 32;

// Returns null instead of throwing when memory runs out, so callers test the result. The block
// comes from the aligned operator new and must go back through DeleteEffect, which passes the same
// alignment.
template <class T>
T* NewEffect() {
    void* block = ::operator new(sizeof(T), std::align_val_t{alignof(T)}, std::nothrow);
    return block != nullptr ? new (block) T : nullptr;
}
template <class T>
void DeleteEffect(T* e) {
    if (e == nullptr) return;
    e->~T();
    ::operator delete(static_cast<void*>(e), std::align_val_t{alignof(T)});
}

// Null for a missing viewer and for one that is not a player, so callers need no test of their
// own.
const Player* ViewerPlayer(const Instance* viewer) {
    return viewer != nullptr && (viewer->flags & kInstanceFlagPlayer) ? INSTANCE_GetPlayer(viewer) : nullptr;
}

// Inverts the view matrix and reads the translation row. The rigid inverse holds only while the
// view has rotation and translation and no scale.
qel::Vector3 CameraPosition(const qel::Matrix4& view) {
    qel::Matrix4 camera;
    qel::Matrix4InvertRigid(camera, view);
    return qel::Vector3(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
}

// f of a blend from S to F at R (0..4096), in whole units.
int32_t BlendFactor(int32_t r, int32_t s, int32_t f) {
    // Both ends are cut to whole units before the subtraction, so ends less than a unit apart can
    // give a span of 0, which counts as fully blended. From 10 to 20 units, a radius of 15 gives 5
    // * 4096 / 10 = 2048.
    const int64_t span = static_cast<int64_t>(f / 4096) - s / 4096;
    if (span == 0) return 4096;
    const int64_t v = (static_cast<int64_t>(r / 4096) - s / 4096) * 4096 / span;
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 4096));
}

// Turns the row's draw code into the mode FX_SubmitScreenQuads takes; codes without a case share
// mode 1.
int32_t RingDrawMode(uint8_t code) {
    switch (code) {
    case 1: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 1;
    }
}

}  // namespace

FXRing* FX_CreateRing(Instance* owner, const qel::Vector3& centre, int32_t segment, const qel::Matrix4& baseMatrix,
                      int32_t orientSegment, const FxRingShape& s) {
    if (owner == nullptr) return nullptr;
    FXRing* r = NewEffect<FXRing>();
    if (r == nullptr) return nullptr;
    r->kind = FX_KIND_RING;
    // Distortion wins over a texture: a shape with both becomes variant 1 and its own texture is
    // not used. Variant 0 is the plain coloured band.
    r->variant = s.distortion != 0 ? 1 : (s.texture != 0 ? 2 : 0);
    r->endCountdown = s.life;
    r->update = FX_RingUpdate;
    r->owner = owner;
    r->ownerSerial = owner->serial;
    r->active = 1;
    owner->markerBits |= kInstanceMarkerEffects;
    r->centre = centre;
    r->segment = static_cast<int16_t>(segment);
    r->orientSegment = static_cast<int16_t>(orientSegment);
    r->baseMatrix = baseMatrix;
    // Radii, keys and speed go to 20.12 here, while the offsets and heights stay in whole units.
    // FX_DrawRing divides the radius by 4096 before it adds the offsets.
    r->radius = r->startRadius = s.startRadius * 4096;
    r->endRadius = s.endRadius * 4096;
    r->firstKey = s.firstKey * 4096;
    r->secondKey = s.secondKey * 4096;
    r->middleOffset = s.middleOffset;
    r->outerOffset = s.outerOffset;
    r->radiusSpeed = s.speed * 4096;
    // An acceleration of 1.0 becomes 256, so each whole step adds a sixteenth of a unit per tick
    // to the 20.12 speed.
    r->radiusAccel = static_cast<int32_t>(s.accel * 256.0f);
    r->innerHeight = s.heights[0];
    r->middleHeight = s.heights[1];
    r->outerHeight = s.heights[2];
    r->baseColour = r->colour = s.colours[0];
    r->secondColour = s.colours[1];
    r->thirdColour = s.colours[2];
    r->distortion = s.distortion;
    r->ringFlags = s.depth ? RING_DEPTH : 0;
    // The sign of the distortion picks between two neighbouring screen texture ids; its size is
    // used later as the texture shift.
    r->textureId = s.distortion != 0 ? (s.distortion < 0 ? kFxScreenTexture + 1 : kFxScreenTexture) : s.texture;
    FXInstance::LinkActive(r);
    return r;
}

FXRing* FX_CreateRingFromRow(Instance* owner, const void* object, const void* table, int32_t row, int32_t segment,
                             int32_t orientSegment, int32_t enabledOnly) {
    if (owner == nullptr || row < 0) return nullptr;
    const FxTableSource source = FX_ResolveTables(object != nullptr ? object : owner->object, table);
    const uint8_t* bytes = FX_TableRow(source, kFxRowRing, static_cast<uint32_t>(row));
    if (bytes == nullptr) return nullptr;
    FxRingRow w;
    // Copied out rather than read through a cast pointer, so the row's bytes need no particular
    // alignment.
    std::memcpy(&w, bytes, sizeof w);
    if (enabledOnly != 0 && !(w.flags & kFxRowEnabled)) return nullptr;
    // The row may name another instance as target. From here on that instance owns the ring, while
    // the tables were still resolved from the original owner.
    Instance* on = FX_RedirectTarget(owner, static_cast<uint8_t>(w.target), false);
    if (on == nullptr) return nullptr;
    const int32_t seg = segment != 0 ? segment : w.segment;
    int32_t orient = orientSegment != 0 ? orientSegment : w.orientSegment;
    // The event point supplies a position only, so it cannot orient a ring; segment 0 is used
    // instead.
    if (orient == kBeamAnchorEventPoint) orient = 0;
    // The instance's own position stands unless it has bone matrices and either the event point is
    // asked for or the anchor segment resolves.
    qel::Vector3 centre = on->position;
    if (on->boneMatrices != nullptr) {
        qel::Matrix4 m;
        if (seg == kBeamAnchorEventPoint) {
            centre = INSTANCE_GetEventPosition();
        } else if (FX_AnchorMatrix(on, seg, m)) {
            centre = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
        }
    }
    FxRingShape s;
    s.startRadius = w.startRadius;
    s.middleOffset = w.middleOffset;
    s.outerOffset = w.outerOffset;
    s.endRadius = w.endRadius;
    s.firstKey = w.firstKey;
    s.secondKey = w.secondKey;
    s.speed = w.radiusSpeed;
    s.accel = w.radiusAccel;
    for (int32_t i = 0; i < 3; ++i) {
        s.heights[i] = w.heights[i];
        s.colours[i] = w.colours[i];
    }
    s.distortion = w.distortion;
    s.life = w.life;
    s.depth = (w.depth & 1) != 0;
    s.texture = w.texture;
    FXRing* r = FX_CreateRing(on, centre, seg, qel::Matrix4{}, orient, s);
    if (r == nullptr) return nullptr;
    // FX_CreateRing has already linked the ring, so the fields below are filled while it is in the
    // active list. That relies on updates and draws running on this same thread. The inner cast
    // keeps the id within 0 to 255: -1 becomes 255.
    r->id = static_cast<uint16_t>(static_cast<uint8_t>(w.effectId));
    if (w.fixed & 1) r->ringFlags |= RING_FIXED;
    r->offset = qel::Vector3(w.offset[0], w.offset[1], w.offset[2]);
    if (w.flags & kFxRingFacing) r->ringFlags |= RING_FACING;
    r->distortionAxes = w.distortionAxes;
    r->textureRepeat = w.textureRepeat;
    r->scaleX = w.scaleX;
    r->scaleY = w.scaleY;
    r->drawMode = w.drawMode;
    r->middleRate = w.middleRate;
    r->outerRate = w.outerRate;
    r->offsetVelocity = qel::Vector3(w.offsetVelocity[0], w.offsetVelocity[1], w.offsetVelocity[2]);
    // A row value of 90 becomes 0.25 per tick.
    r->rotationSpeed = qel::Vector3(w.rotationSpeed[0] / 360.0f, w.rotationSpeed[1] / 360.0f,
                                    w.rotationSpeed[2] / 360.0f);
    // Kept squared so that drawing can compare without a square root: 3000 is stored as 9000000. A
    // distance of 0 turns the test off.
    r->maxDistanceSq = static_cast<uint32_t>(w.drawDistance) * w.drawDistance;
    r->viewCondition = w.viewCondition & 0xF;
    return r;
}

// Advances by fractional time T, except for the acceleration, which follows the n whole steps, and
// the life, which drops by one per call. The radius moves with the old speed before the speed
// changes.
void FX_RingStep(FXRing* r, float T, int32_t n) {
    // 1, 2.
    r->radius += static_cast<int32_t>(static_cast<int64_t>(r->radiusSpeed) * static_cast<int32_t>(T * 256.0f) / 256);
    r->radiusSpeed += r->radiusAccel * n;
    const auto t12 = static_cast<int32_t>(T * 4096.0f);
    // The offsets are whole units and the fraction is dropped at each step: a rate of 3 over half
    // a tick adds 1.
    r->middleOffset += r->middleRate * t12 / 4096;
    r->outerOffset += r->outerRate * t12 / 4096;
    // 3.
    r->offset = qel::Vector3(r->offset.x + r->offsetVelocity.x * T, r->offset.y + r->offsetVelocity.y * T,
                             r->offset.z + r->offsetVelocity.z * T);
    r->rotation = qel::Vector3(r->rotation.x + r->rotationSpeed.x * T, r->rotation.y + r->rotationSpeed.y * T,
                               r->rotation.z + r->rotationSpeed.z * T);
    // 4. Colour by radius (keys mirrored about the start for a shrinking ring).
    int32_t R = r->radius, K1 = r->firstKey, K2 = r->secondKey, E = r->endRadius;
    // Measuring from the start radius makes the values grow for a shrinking ring too, so the
    // comparisons below serve both directions. With start 100, first key 80, end 20 and radius 60,
    // they become R 40, K1 20 and E 80.
    if (r->radiusSpeed < 0) {
        R = r->startRadius - R;
        K1 = r->startRadius - K1;
        K2 = r->startRadius - K2;
        E = r->startRadius - E;
    }
    // The first key is the later one: past it the colour runs to the third, and between the second
    // key and the first it runs from base to second. A second colour of 0 means there is none, so
    // the base colour holds up to the first key and blends straight into the third.
    if (R > K1) {
        const uint32_t from = r->secondColour != 0 ? r->secondColour : r->baseColour;
        r->colour = COLOUR_Lerp(BlendFactor(R, K1, E), from, r->thirdColour);
    } else if (r->secondColour != 0 && R > K2) {
        r->colour = COLOUR_Lerp(BlendFactor(R, K2, K1), r->baseColour, r->secondColour);
    } else {
        r->colour = r->baseColour;
    }
    // 5. The owner's fade.
    if (r->owner != nullptr && !(r->owner->flags & kRingOwnerNoFade)) {
        const float f = r->owner->fade * 4096.0f;
        // The range test comes before the cast because converting a float that does not fit an int
        // is undefined; a value outside it, or NaN, counts as no fade. A fade of 0.25 gives 1024
        // and scales alpha by 3072 / 4096. The colour was set afresh above, so the scaling does
        // not build up from step to step.
        const int32_t k = f >= -4096.0f && f <= 4096.0f ? static_cast<int32_t>(f) : 0;
        if (k != 0) r->colour = COLOUR_ScaleAlpha(4096 - k, r->colour);
    }
    // 6. The end.
    if (r->endCountdown != kRingEndless) {
        // A ring with speed 0 passes neither test and can end here only by its life. The direction
        // comes from the current speed, so acceleration that reverses the ring also reverses the
        // test.
        if ((r->radiusSpeed > 0 && r->radius > r->endRadius) || (r->radiusSpeed < 0 && r->radius < r->endRadius)) {
            r->Stop();
            return;
        }
        // A negative life other than kRingEndless leaves only the radius test. A life of 0 or 1
        // stops the ring on its first step.
        if (r->endCountdown >= 0) {
            --r->endCountdown;
            if (r->endCountdown <= 0) r->Stop();
        }
    }
}

void FX_RingUpdate(FXInstance* effect, ParticleSystem* system, Instance*) {
    if (effect == nullptr || effect->kind != FX_KIND_RING) return;
    // Without a particle system the time is 0, so the ring keeps its size, but its colour is still
    // refreshed and its life still counts down.
    FX_RingStep(static_cast<FXRing*>(effect), system != nullptr ? system->params.frameTime : 0.0f,
                system != nullptr ? system->wholeSteps : 0);
}

void FX_DrawRing(FXInstance* effect, const qel::Matrix4& V, const Instance* viewer) {
    if (effect == nullptr || effect->kind != FX_KIND_RING || effect->owner == nullptr) return;
    auto* r = static_cast<FXRing*>(effect);
    const Instance* owner = r->owner;
    // 1.
    if (r->viewCondition == 1 || r->viewCondition == 2) {
        // Condition 1 draws only in views under water and condition 2 only in views above it;
        // other values draw in both.
        if (IsPlayerViewUnderWater(ViewerPlayer(viewer)) != (r->viewCondition == 1)) return;
    }
    // 2.
    if (r->maxDistanceSq != 0) {
        const qel::Vector3 c = CameraPosition(V);
        const float dx = owner->position.x - c.x, dy = owner->position.y - c.y, dz = owner->position.z - c.z;
        // Measured from the camera to the owner's position, not to the ring's centre.
        if (static_cast<float>(r->maxDistanceSq) < dx * dx + dy * dy + dz * dz) return;
    }
    // 3.
    qel::Vector3 centre = r->centre;
    // A fixed ring stays at the centre found at creation and ignores its offset. Other rings
    // follow the anchor at each draw, with the offset in the anchor's space, and are skipped when
    // the anchor cannot be found.
    if (!(r->ringFlags & RING_FIXED)) {
        qel::Matrix4 m;
        if (owner->boneMatrices == nullptr || !FX_AnchorMatrix(owner, r->segment, m)) return;
        qel::Matrix4TransformPoint(centre, m, r->offset);
    }
    // 4.
    qel::Matrix4 rotation, O;
    qel::Matrix4BuildRotationZYX(rotation, r->rotation);
    if (r->orientSegment == kRingOwnRotation) {
        // A facing ring leaves the view matrix out, so its plane keeps its angle to the screen
        // however the camera turns. Only the x and y columns are scaled, to correct the picture's
        // proportions.
        if (r->ringFlags & RING_FACING) {
            O = rotation;
            const float aspect = GetAspectCorrection();
            for (int32_t i = 0; i < 3; ++i) {
                O.m[i][0] *= aspect;
                O.m[i][1] *= 448.0f / 384.0f;
            }
        } else {
            qel::Matrix4 t;
            qel::Matrix4Multiply(t, r->baseMatrix, rotation);
            qel::Matrix4Multiply(O, V, t);
        }
    } else {
        qel::Matrix4 m, t;
        if (owner->boneMatrices == nullptr || !FX_AnchorMatrix(owner, r->orientSegment, m)) return;
        // The ring's own spin is applied inside the segment's frame, and the view comes last.
        qel::Matrix4Multiply(t, m, rotation);
        qel::Matrix4Multiply(O, V, t);
    }
    // 5.
    const int32_t radius = r->radius / 4096;
    const bool depth = (r->ringFlags & RING_DEPTH) != 0;
    if (r->variant == 0) {
        const int32_t heights[3] = {r->innerHeight, r->middleHeight, r->outerHeight};
        // The plain band has three edges, with both offsets counted from the current radius rather
        // than from each other.
        FX_BuildRingGeometry(V, centre, O, radius, radius + r->middleOffset, radius + r->outerOffset, heights, 0, 0,
                             depth, r->colour, 0, *r);
    } else if (r->variant == 1 || r->variant == 2) {
        // These variants have one band, from the radius to the radius plus the outer offset; the
        // middle offset and outer height play no part. Variant 2 has distortion 0, so both shifts
        // are 0 and it gets repeating texture coordinates.
        const int32_t heights[3] = {r->innerHeight, r->middleHeight, 0};
        const int32_t d = r->distortion;
        // Axes value 1 keeps the u shift only, 2 the v shift only, and others keep both.
        const int32_t u = r->distortionAxes == 2 ? 0 : d;
        const int32_t v = r->distortionAxes == 1 ? 0 : d;
        FX_BuildRingGeometry(V, centre, O, radius, radius + r->outerOffset, 0, heights, u, v, depth, r->colour,
                             r->textureId, *r);
    }
}

int32_t FX_BuildRingGeometry(const qel::Matrix4& V, const qel::Vector3& centre, const qel::Matrix4& orientation,
                             int32_t inner, int32_t middle, int32_t outer, const int32_t heights[3], int32_t uShift,
                             int32_t vShift, bool depth, uint32_t colour, uint32_t texture, const FXRing& ring) {
    // 1.
    uint32_t mode = static_cast<uint32_t>(RingDrawMode(ring.drawMode));
    const bool shifted = uShift != 0 || vShift != 0;
    if (shifted) mode |= 0x80;
    const bool plain = ring.variant == 0;
    const int32_t bands = plain ? 2 : 1;
    // 2. Room for 33 segments' quads.
    FxScreenVertex vertices[(kRingSegments + 1) * 2 * 4];
    // 3.
    qel::Matrix4 view = orientation;
    qel::Vector3 c;
    qel::Matrix4TransformPoint(c, V, centre);
    view.m[3][0] = c.x;
    view.m[3][1] = c.y;
    view.m[3][2] = c.z;
    FX_SetViewMatrix(view);
    const int32_t radii[3] = {inner, middle, outer};
    const uint32_t clear = colour & 0x00FFFFFFu;
    // A plain band is clear at its inner and outer edges and has full colour at the middle one,
    // which softens both sides. The other variants use the full colour on both edges.
    const uint32_t edgeColour[3] = {clear, plain ? colour : colour, plain ? clear : colour};
    const int32_t edges = plain ? 3 : 2;
    // 4. One edge point.
    auto edge = [&](int32_t a, int32_t e, FxScreenVertex& out) {
        const int64_t q = radii[e];
        // The table values are scaled by 4096, which the shift by 12 removes: radius 100 with a
        // cosine of 2896 gives 289600 >> 12 = 70. The scales stretch the circle into an ellipse.
        const auto cx = static_cast<int64_t>(static_cast<float>(qel::CosTable(a)) * ring.scaleX);
        const auto sy = static_cast<int64_t>(static_cast<float>(qel::SinTable(a)) * ring.scaleY);
        const qel::Vector3 p(static_cast<float>(q * cx >> 12), static_cast<float>(q * sy >> 12),
                             static_cast<float>(heights[e]));
        out = FxScreenVertex{};
        FX_ProjectVertex(out, p);
        out.colour = edgeColour[e];
    };
    // 5 to 8.
    FxScreenVertex start[3], end[3];
    bool haveStart = false;
    int32_t drawn = 0;
    float t = 0.0f;
    for (int32_t k = 0; k < kRingSegments; ++k) {
        const int32_t a0 = k * 128, a1 = a0 + 128;
        // Edge points are computed for the start only until a segment has been drawn; afterwards
        // the previous end is carried over, so neighbouring quads share exact vertices.
        if (!haveStart)
            for (int32_t e = 0; e < edges; ++e) edge(a0, e, start[e]);
        for (int32_t e = 0; e < edges; ++e) edge(a1, e, end[e]);
        if (depth) {
            bool near = false;
            for (int32_t e = 0; e < edges; ++e) near = near || start[e].z < kRingNearDepth || end[e].z < kRingNearDepth;
            if (near) {
                // The next drawn segment starts from the last drawn edge.
                continue;
            }
        } else {
            // Without the depth option the whole ring is put at one constant depth, and no segment
            // is dropped for being near.
            for (int32_t e = 0; e < edges; ++e) start[e].z = end[e].z = kRingNearDepth;
        }
        for (int32_t b = 0; b < bands; ++b) {
            // Indexed by segments drawn, not by k, so skipped segments leave no gap in the array
            // passed to the submit call.
            FxScreenVertex* v = &vertices[(drawn * bands + b) * 4];
            const int32_t first = plain ? b : 0, second = plain ? b + 1 : 1;
            // Zigzag order: the inner pair from start to end, then the outer pair. The texture
            // coordinates below depend on it.
            v[0] = start[first];
            v[1] = end[first];
            v[2] = start[second];
            v[3] = end[second];
            if (shifted) {
                for (int32_t i = 0; i < 4; ++i) {
                    // Maps the screen range -1..1 to 0..1 so that each vertex samples what lies
                    // behind it, moved by the shift. At x = 0 a shift of 32 gives 0.5 + 0.125 =
                    // 0.625.
                    v[i].u = std::min(0.5f + 0.5f * v[i].x + static_cast<float>(uShift) / 256.0f, 1.0f);
                    v[i].v = std::min(0.5f + 0.5f * v[i].y + static_cast<float>(vShift) / 256.0f, 1.0f);
                }
            } else if (!plain) {
                const float step = ring.textureRepeat / 32.0f;
                v[0].u = v[2].u = t;
                v[1].u = v[3].u = t + step;
                v[0].v = v[1].v = 1.0f;
                v[2].v = v[3].v = 0.0f;
            }
        }
        if (!plain && !shifted) {
            t += ring.textureRepeat / 32.0f;
            // Only the running start wraps, after the quad has used t + step, so a quad can end at
            // 1 instead of jumping back to 0. A repeat of 4 steps by 0.125 and wraps every eight
            // drawn segments.
            t -= std::floor(t);
        }
        ++drawn;
        for (int32_t e = 0; e < edges; ++e) start[e] = end[e];
        haveStart = true;
    }
    // 9.
    if (drawn > 0) FX_SubmitScreenQuads(mode, texture, vertices, drawn * bands);
    // The effect view matrix is shared state; left as it was, later effects would be projected in
    // this ring's plane.
    FX_SetViewMatrix(V);
    return drawn;
}

void FX_FreeRing(FXRing* r) { DeleteEffect(r); }

FXPulse* FX_CreatePulseFromRow(Instance* owner, const void* object, const void* table, int32_t row,
                               int32_t enabledOnly) {
    if (owner == nullptr || row < 0) return nullptr;
    const FxTableSource source = FX_ResolveTables(object != nullptr ? object : owner->object, table);
    const uint8_t* bytes = FX_TableRow(source, kFxRowPulse, static_cast<uint32_t>(row));
    if (bytes == nullptr) return nullptr;
    FxPulseRow w;
    std::memcpy(&w, bytes, sizeof w);
    if (enabledOnly != 0 && !(w.flags & kFxRowEnabled)) return nullptr;
    FXPulse* p = NewEffect<FXPulse>();
    if (p == nullptr) return nullptr;
    p->kind = FX_KIND_PULSE;
    p->variant = 0;
    p->endCountdown = -1;
    p->id = static_cast<uint16_t>(static_cast<uint8_t>(w.effectId));
    p->update = FX_PulseUpdate;
    p->owner = owner;
    p->ownerSerial = owner->serial;
    p->active = 1;
    owner->markerBits |= kInstanceMarkerEffects;
    p->fadeInEnd() = w.fadeIn * 256;
    // The limits are running totals in 1/256 tick. Fade-in 10, hold 20 and fade-out 10 give 2560,
    // 7680 and 10240. With an endless hold the fade-out length is counted from the end of the
    // fade-in.
    p->holdEnd() = w.hold == -1 ? -1 : p->fadeInEnd() + w.hold * 256;
    p->fadeOutEnd = (w.hold == -1 ? p->fadeInEnd() : p->holdEnd()) + w.fadeOut * 256;
    p->clock() = 0;
    p->colour = w.colour;
    p->lightSetId = w.lightSetId;
    p->lightWeight = static_cast<float>(w.lightWeight) / 128.0f;
    p->fadeRadius = w.fadeRadius;
    p->cameraFraction = static_cast<float>(w.cameraFraction) / 4096.0f;
    p->screenRadius = w.screenRadius;
    p->occlusion = 0.0f;
    p->overlayTexture = w.overlayTexture;
    p->overlayBlend = w.overlayBlend & 1;
    FXInstance::LinkActive(p);
    return p;
}

void FX_PulseStep(FXPulse* p, float T) {
    p->clock() += static_cast<int32_t>(T * 4096.0f);
    // Halving keeps the clock of an endless pulse from overflowing.
    if (p->clock() > (1 << 30)) p->clock() /= 2;
    // The clock counts 4096 per tick and the limits 256, hence the 16. While the hold is endless
    // the pulse does not stop here, however far the clock has run.
    if (p->holdEnd() != -1 && p->clock() / 16 >= p->fadeOutEnd) p->Stop();
}

void FX_PulseUpdate(FXInstance* effect, ParticleSystem* system, Instance*) {
    if (effect == nullptr || effect->kind != FX_KIND_PULSE) return;
    FX_PulseStep(static_cast<FXPulse*>(effect), system != nullptr ? system->params.frameTime : 0.0f);
}

int32_t FX_PulseFade(const FXPulse& pulse) {
    // The accessors return plain references and so need a non-const pulse; nothing is written
    // through them here.
    auto& p = const_cast<FXPulse&>(pulse);
    const int64_t t = p.clock() / 16;
    const int64_t in = p.fadeInEnd(), hold = p.holdEnd(), out = p.fadeOutEnd;
    // A fade-in of 0 fails this test because the clock is not negative, so there is no division by
    // 0. With a fade-in of 2560, a time of 1280 gives 2048.
    if (t < in) return static_cast<int32_t>(std::min<int64_t>(t * 4096 / in, 4096));
    if (hold != -1 && t > hold) {
        // A fade-out of no length counts as finished, which also avoids dividing by 0.
        const int64_t g = out == hold ? 4096 : std::min<int64_t>((t - hold) * 4096 / (out - hold), 4096);
        return static_cast<int32_t>(4096 - g);
    }
    return 4096;
}

void FX_DrawScreenTint(uint32_t drawMode, uint32_t colour) {
    FxScreenVertex v[4];
    // Corners in the zigzag order the ring quads use, covering -1..1 on both axes.
    const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
    for (int32_t i = 0; i < 4; ++i) {
        v[i].x = corners[i][0];
        v[i].y = corners[i][1];
        v[i].z = 16.0f;
        v[i].colour = colour;
    }
    FX_SubmitScreenQuads(drawMode, 0, v, 1);
}

void FX_DrawScreenOverlay(const FXPulse& pulse, float strength) {
    // The strength scales the colour's own alpha, capped to fit one byte: alpha 128 at strength
    // 0.5 gives 64.
    const auto alpha = static_cast<uint32_t>(std::min(255.0f, static_cast<float>(pulse.colour >> 24) * strength));
    const uint32_t colour = COLOUR_ToDevice((pulse.colour & 0x00FFFFFFu) | (alpha << 24));
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (device == nullptr) return;
    qel::QuadVertex* q = device->QuadVertices();
    // These corners run round the edge of a 0..1 square, unlike the zigzag order of
    // FX_DrawScreenTint.
    q[0] = {0.0f, 0.0f, 0.0f, colour, 0.0f, 0.0f, 0.0f, 0.0f};
    q[1] = {1.0f, 0.0f, 0.0f, colour, 1.0f, 0.0f, 0.0f, 0.0f};
    q[2] = {1.0f, 1.0f, 0.0f, colour, 1.0f, 1.0f, 0.0f, 0.0f};
    q[3] = {0.0f, 1.0f, 0.0f, colour, 0.0f, 1.0f, 0.0f, 0.0f};
    const uint32_t flags = kPulseOverlayState | (pulse.overlayBlend ? kPulseOverlayBlend : 0u);
    device->DrawPrimitive(qel::Matrix4{}, FX_TextureById(pulse.overlayTexture), q, 1, flags, 0.0f);
}

float FX_PulseStrength(FXPulse& pulse, const qel::Matrix4& viewMatrix, float T) {
    // 3.
    float p = static_cast<float>(FX_PulseFade(pulse)) / 4096.0f;
    // The viewer's camera is the one the view is drawn from.
    const qel::Vector3 C = CameraPosition(viewMatrix);
    const qel::Vector3 P = pulse.owner->position;
    // 4. Distance.
    if (pulse.fadeRadius != 0.0f) {
        // Q lies on the line from camera to owner, at the camera for fraction 0 and at the owner
        // for 1. With fraction 0.25 and an owner 400 away, the distance used is 300; a fade radius
        // of 600 then leaves 1 - 0.25 = 0.75.
        const qel::Vector3 Q(C.x + (P.x - C.x) * pulse.cameraFraction, C.y + (P.y - C.y) * pulse.cameraFraction,
                             C.z + (P.z - C.z) * pulse.cameraFraction);
        const float dx = Q.x - P.x, dy = Q.y - P.y, dz = Q.z - P.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float r2 = pulse.fadeRadius * pulse.fadeRadius;
        p = d2 < r2 ? p * (1.0f - d2 / r2) : 0.0f;
    }
    // 5. Centre and cover.
    if (pulse.screenRadius != 0.0f) {
        qel::Vector3 v;
        qel::Matrix4TransformPoint(v, viewMatrix, P);
        // Returned before the divisions by depth below, and before the remembered cover is
        // touched.
        if (!(v.z > qel::GetCurrentViewNearPlane())) return -1.0f;
        const float sx = v.x * gFxScreenScale / 512.0f / v.z;
        const float sy = v.y * gFxScreenScale / 448.0f / v.z;
        const float s = std::sqrt(sx * sx + sy * sy) / 0.65f;
        // The strength falls in a straight line from the screen centre and reaches 0 where s
        // equals the screen radius: s 0.6 with radius 1.2 halves it.
        p *= std::max(0.0f, 1.0f - s / pulse.screenRadius);
        bool blocked = false;
        // The ray is cast only when its answer can matter. A pulse already at 0 counts as not
        // blocked, so its cover eases off meanwhile.
        if (v.z > 16.0f && p != 0.0f) {
            CollisionRayRecord ray;
            ray.start = P;
            ray.end = C;
            blocked = CollisionRayQuery(kPulseRayMask, ray, pulse.owner);
        }
        if (v.z <= 16.0f) {
            p = 0.0f;
        } else if (blocked) {
            // Cover builds up and clears by 0.25 per tick, so a blocked pulse takes four ticks to
            // vanish instead of blinking out. The value lives in the pulse, so each call moves it
            // on.
            pulse.occlusion = std::min(1.0f, pulse.occlusion + 0.25f * T);
            p *= 1.0f - pulse.occlusion;
        } else if (pulse.occlusion != 0.0f) {
            pulse.occlusion = std::max(0.0f, pulse.occlusion - 0.25f * T);
            p *= 1.0f - pulse.occlusion;
        }
    }
    return p;
}

void FX_DrawPulse(FXInstance* effect, const qel::Matrix4& viewMatrix, const Instance*) {
    if (effect == nullptr || effect->kind != FX_KIND_PULSE || effect->owner == nullptr) return;
    auto* pulse = static_cast<FXPulse*>(effect);
    const ParticleSystem* system = PeekParticleSystem();
    // 1.
    const int32_t f = FX_PulseFade(*pulse);
    // 2. A plain tint.
    if (pulse->lightSetId == 0 && pulse->overlayTexture == 0) {
        const uint32_t mode = (pulse->colour >> 24) == 0x80 ? 1u : 2u;
        FX_DrawScreenTint(mode, COLOUR_ScaleAlpha(f, pulse->colour));
        return;
    }
    const float p = FX_PulseStrength(*pulse, viewMatrix, system != nullptr ? system->params.frameTime : 0.0f);
    // 6.
    if (!(p > 0.0f)) return;
    if (pulse->overlayTexture != 0) FX_DrawScreenOverlay(*pulse, p);
    if (pulse->lightSetId != 0 && pulse->lightSetId <= 0x7FFF) {
        const void* data = DTP_GetLoadedData(pulse->lightSetId);
        // The size is checked first so that a short or different block is not read as a full
        // environment record.
        if (data != nullptr && DTP_GetLoadedDataSize(pulse->lightSetId) >= sizeof(qel::EnvironmentRecord))
            AddWeightedRenderRequest(static_cast<const qel::EnvironmentRecord*>(data), pulse->lightWeight * p);
    }
}

void FX_FreePulse(FXPulse* p) { DeleteEffect(p); }

int32_t FX_CountLiveRingsAndPulses() {
    int32_t n = 0;
    for (const FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        if (e->kind == FX_KIND_RING || e->kind == FX_KIND_PULSE) ++n;
    return n;
}
