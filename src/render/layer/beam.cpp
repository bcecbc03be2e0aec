/*
 * Builds beam effects from table rows, ages them, and draws each one as an inner and an outer
 * ribbon of screen-space quads. BEAM_CreateFromRow copies a row into an FXBeam, links it among the
 * active effects and installs BEAM_Update, which hands the system's time to BEAM_Step. BEAM_Draw
 * finds the two end points and an optional orientation frame, then BEAM_DrawRibbon works out
 * strength, projects points along the beam and submits quads. While it draws, BEAM_DrawRibbon
 * changes the shared view matrix, screen scale and, for a seeded beam, the random generator, and
 * puts them right before it ends.
 */
#include "render/layer/beam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/math/random.h"
#include "core/math/sine_table.h"
#include "core/util/stubs.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/fx_definitions.h"
#include "render/layer/fx_global_fade.h"
#include "render/layer/fx_textures.h"
#include "render/layer/particle_system.h"
#include "render/layer/view_queries.h"

namespace {

constexpr uint32_t kBeamOwnerNoFade = 0x80000;       // first flag word: the owner's fade is not applied
constexpr uint32_t kBeamOwnerFullScreen = 0x10000;   // second flag word: projected at screen scale 512
constexpr uint32_t kBeamCompositeState = 0x10010040;
// BEAM_CreateFromRow and BEAM_Free must both pass this alignment, because memory from an aligned
// new has to go back through the matching aligned delete.
constexpr std::align_val_t kBeamAlign{alignof(FXBeam)};

qel::Vector3 Sub(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
float Length(const qel::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The point of an anchor: through the offset when it is used, else the
// anchor's translation.
bool AnchorPoint(const Instance* owner, int32_t anchor, const qel::Vector3& offset, bool useOffset,
                 qel::Vector3& out) {
    qel::Matrix4 m;
    if (!FX_AnchorMatrix(owner, anchor, m)) return false;
    if (useOffset) {
        qel::Matrix4TransformPoint(out, m, offset);
    } else {
        // Row 3 of a matrix holds its translation; the rest of this code reads positions the same
        // way.
        out = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    return true;
}

// A random direction of at least unit length times r.
qel::Vector3 RandomOffset(float r) {
    qel::Vector3 d(qel::AddRandomSpread(4096.0f, 4096.0f) - 4096.0f, qel::AddRandomSpread(4096.0f, 4096.0f) - 4096.0f,
                   static_cast<float>((qel::Rand() & 0x1FFF) - 4096));
    // Dividing by the length leaves an offset r long. The floor of 1 keeps a zero vector from
    // dividing by zero; it simply gives no offset.
    const float len = std::max(Length(d), 1.0f);
    return qel::Vector3(d.x / len * r, d.y / len * r, d.z / len * r);
}

// Stays null until BEAM_SetTrackedObjectLookup is called, and is asked only after the search of
// the active instances has found nothing.
FxTrackedObjectLookup s_trackedLookup = nullptr;

Instance* FindByObjectId(int32_t id) {
    // A linear walk over the active instances; if several share the id, the first one met wins.
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i))
        if (i->object != nullptr && i->object->objectId == id) return i;
    return nullptr;
}

// The frame of two anchors: z runs from the first to the second.
bool PairFrame(const Instance* owner, int32_t a, int32_t b, qel::Matrix4& out) {
    qel::Matrix4 ma, mb;
    if (!FX_AnchorMatrix(owner, a, ma) || !FX_AnchorMatrix(owner, b, mb)) return false;
    const qel::Vector3 p(ma.m[3][0], ma.m[3][1], ma.m[3][2]);
    qel::Vector3 z = Sub(qel::Vector3(mb.m[3][0], mb.m[3][1], mb.m[3][2]), p);
    float len = Length(z);
    // Written as a negated comparison so that NaN is refused along with coincident anchors, before
    // the division below.
    if (!(len > 0.0f)) return false;
    z = qel::Vector3(z.x / len, z.y / len, z.z / len);
    // The helper axis must not be near parallel to z, or the cross product shrinks towards zero
    // and x cannot be normalised. For z = (0, 0, 1) the x axis is taken, giving x = (0, -1, 0) and
    // y = (1, 0, 0).
    qel::Vector3 up = std::fabs(z.z) < 0.9f ? qel::Vector3(0.0f, 0.0f, 1.0f) : qel::Vector3(1.0f, 0.0f, 0.0f);
    qel::Vector3 x(up.y * z.z - up.z * z.y, up.z * z.x - up.x * z.z, up.x * z.y - up.y * z.x);
    len = Length(x);
    x = qel::Vector3(x.x / len, x.y / len, x.z / len);
    const qel::Vector3 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
    qel::Matrix4FromAxesAndPosition(out, x, y, z, p);
    return true;
}

uint32_t ScaleAlphaF(uint32_t colour, float k) {
    // The product is truncated: alpha 128 with k = 0.5 becomes 64. Only the top is clamped, so k
    // must not be negative; the distance fade passes values from 0 to below 1.
    const auto a = static_cast<uint32_t>(static_cast<float>(colour >> 24) * k);
    return (colour & 0x00FFFFFFu) | (std::min<uint32_t>(a, 255) << 24);
}

}  // namespace

bool FX_AnchorMatrix(const Instance* owner, int32_t anchor, qel::Matrix4& out) {
    if (owner == nullptr) return false;
    // An anchor of 0 or more is a bone index, checked against the bone count. A negative one names
    // a marker by its negated id, so -5 looks up marker 5. On the bone path a failure leaves `out`
    // unwritten.
    if (anchor >= 0) {
        if (owner->boneMatrices == nullptr || anchor >= INSTANCE_GetBoneCount(owner)) return false;
        out = owner->boneMatrices[anchor];
        return true;
    }
    return INSTANCE_GetMarkerMatrixByFirstId(owner, -anchor, out, false);
}

FxTextureList FX_TableList(const FxTableSource& source, const void* list) {
    FxTextureList out;
    const auto* p = static_cast<const uint8_t*>(list);
    // A list is a 32-bit count followed by that many 32-bit ids. The count has to be proved
    // readable before it is read, and the ids can be checked only once the count is known; a
    // failure of either gives an empty list.
    if (p == nullptr || !source.Holds(p, 4)) return out;
    int32_t n = 0;
    std::memcpy(&n, p, 4);
    // The size is worked out in 64 bits because a count of 0x40000000 times 4 would wrap to 0 in
    // 32 bits and pass the check.
    if (n <= 0 || !source.Holds(p + 4, static_cast<uint64_t>(n) * 4u)) return out;
    // The ids are not copied. The beam keeps pointing into the table and reads it at each draw, so
    // the table must stay in memory as long as the beam does.
    out.ids = reinterpret_cast<const uint32_t*>(p + 4);
    out.count = n;
    return out;
}

FXBeam* BEAM_CreateFromRow(Instance* owner, const void* object, const void* table, int32_t row,
                           int32_t startAnchor, int32_t endAnchor, int32_t life, int32_t requireFlag) {
    if (owner == nullptr || row < 0) return nullptr;
    const FxTableSource source = FX_ResolveTables(object != nullptr ? object : owner->object, table);
    const uint8_t* bytes = FX_TableRow(source, kFxRowBeam, static_cast<uint32_t>(row));
    if (bytes == nullptr) return nullptr;
    FxBeamRow r;
    std::memcpy(&r, bytes, sizeof r);
    // A row with life 0 makes no beam, even when the caller passes a life of its own.
    if (r.life == 0) return nullptr;
    if (requireFlag != 0 && !(r.flags & kFxRowEnabled)) return nullptr;
    // The row may redirect the beam to another instance. From here on that instance is the owner,
    // and its serial and marker bits are the ones used.
    Instance* on = FX_RedirectTarget(owner, static_cast<uint8_t>(r.target), true);
    if (on == nullptr) return nullptr;

    void* block = ::operator new(sizeof(FXBeam), kBeamAlign, std::nothrow);
    if (block == nullptr) return nullptr;
    auto* b = new (block) FXBeam;
    b->update = BEAM_Update;
    b->id = static_cast<uint16_t>(static_cast<uint8_t>(r.effectId));
    b->owner = on;
    b->ownerSerial = on->serial;
    on->markerBits |= kInstanceMarkerEffects;
    b->kind = FX_KIND_BEAM;
    b->variant = 0;
    b->active = 1;
    // A nonzero `life` overrides the row's. A negative value gives a beam without a time limit,
    // since BEAM_Step counts down only from 0 upwards.
    b->endCountdown = static_cast<int16_t>(life != 0 ? life : r.life);
    // Lists: inner first, last, middle composite; outer the same; then the
    // plain ones in that order.
    for (int32_t ribbon = 0; ribbon < 2; ++ribbon) {
        // The row orders its lists first, last, middle, while the beam's slots run first, middle,
        // last, hence the crossed indices 0, 2, 1. The outer ribbon's last plain list, for
        // instance, is row list 6 + 3 + 1 = 10 and goes to plainLists[1][2].
        const int32_t base = ribbon * 3;
        b->compositeLists[ribbon][0] = FX_TableList(source, r.lists[base].Get());
        b->compositeLists[ribbon][2] = FX_TableList(source, r.lists[base + 1].Get());
        b->compositeLists[ribbon][1] = FX_TableList(source, r.lists[base + 2].Get());
        b->plainLists[ribbon][0] = FX_TableList(source, r.lists[6 + base].Get());
        b->plainLists[ribbon][2] = FX_TableList(source, r.lists[6 + base + 1].Get());
        b->plainLists[ribbon][1] = FX_TableList(source, r.lists[6 + base + 2].Get());
    }
    b->composite[0] = r.innerComposite;
    b->composite[1] = r.outerComposite;
    Instance* end = r.endObjectId != 0 ? FindByObjectId(r.endObjectId) : nullptr;
    if (end == nullptr && r.endObjectId != 0 && s_trackedLookup != nullptr) end = s_trackedLookup(r.endObjectId);
    // An end object that cannot be found falls back to the owner, so endInstance is set in every
    // case. The serial kept beside it lets BEAM_Draw notice later that the instance is no longer
    // the same one.
    b->endInstance = end != nullptr ? end : on;
    b->endSerial = b->endInstance->serial;
    // Angles are kept at 4096 to a turn: 90 degrees becomes 1024, and -90 becomes 3072 through the
    // mask. The value -1 is reserved for a random phase.
    b->phase = static_cast<uint16_t>(r.phase == -1 ? qel::Rand() % 4096 : (4096 * r.phase / 360) & 0xFFF);
    // Clamped before the cast because converting a float outside the int16 range is undefined.
    b->phaseSpeed = static_cast<int16_t>(std::clamp(4096.0f * r.phaseSpeed / 360.0f, -32768.0f, 32767.0f));
    b->outerWidthStart = r.outerStartWidth;
    b->innerWidthStart = r.innerStartWidth;
    b->outerWidthEnd = r.outerEndWidth;
    b->innerWidthEnd = r.innerEndWidth;
    b->waveAmplitude = r.waveAmplitude;
    b->jitterAmplitude = r.jitterAmplitude;
    b->innerColourStart = r.colours[0];
    b->innerColourEnd = r.colours[1];
    b->outerColourStart = r.colours[2];
    b->outerColourEnd = r.colours[3];
    // Mode 0 uses the start colours and widths throughout, 1 blends the colours along the beam,
    // and 2 blends the widths as well. Row values other than 2 and 3 give 0.
    b->colourMode = static_cast<int8_t>(r.colourMode == 2 ? 1 : (r.colourMode == 3 ? 2 : 0));
    b->segments = std::max<int16_t>(r.segments, 1);   // no segments would divide by zero
    b->pieces = r.pieces;
    if (r.travelStart != 0 || r.travelLength != 0) {
        b->flags |= BEAM_MOVING;
        b->travelStart = static_cast<int16_t>(r.travelStart);
        b->travelLength = r.travelLength;
        // A negative position means the beam has not been stepped yet; the first BEAM_Step sets it
        // to 0 instead of adding the frame time.
        b->travelPos = -1.0f;
    }
    if (r.flags & kFxBeamFreeze) b->flags |= BEAM_FREEZE;
    if (r.flags & kFxBeamAngleFade) b->flags |= BEAM_ANGLE_FADE;
    if (r.flags & kFxBeamAlways) b->flags |= BEAM_ALWAYS;
    if (r.flags & kFxBeamOuterFollows) b->flags |= BEAM_OUTER_FOLLOWS_INNER;
    // The bits from 6 upwards are compared as a number, not tested as a flag: 0x40 selects this
    // blend, 0xC0 does not.
    if ((r.flags >> 6) == 1) b->flags |= BEAM_BLEND2;
    if (r.globalFade & 1) b->flags |= BEAM_GLOBAL_FADE;
    if (r.blend & 0x10) b->flags |= BEAM_NOZ;
    b->angleLimit = 4096.0f * r.angleLimit / 360.0f;
    // An anchor argument of 0 means "use the row's", so a caller can reach bone 0 only through a
    // row that names it.
    b->startAnchor = static_cast<int16_t>(startAnchor != 0 ? startAnchor : r.startAnchor);
    b->endAnchor = static_cast<int16_t>(endAnchor != 0 ? endAnchor : r.endAnchor);
    b->orientAnchor = r.orientAnchor;
    b->orientAnchor2 = r.orientAnchor2;
    if (static_cast<int16_t>(r.orientAnchor) != kBeamAnchorNone)
        b->flags |= static_cast<int16_t>(r.orientAnchor2) == kBeamAnchorNone ? BEAM_ORIENT_ANCHOR : BEAM_ORIENT_PAIR;
    b->startPoint = qel::Vector3(r.startOffset[0], r.startOffset[1], r.startOffset[2]);
    b->endPoint = qel::Vector3(r.endOffset[0], r.endOffset[1], r.endOffset[2]);
    if (r.startRadius != 0) {
        const qel::Vector3 d = RandomOffset(r.startRadius);
        b->startPoint = qel::Vector3(b->startPoint.x + d.x, b->startPoint.y + d.y, b->startPoint.z + d.z);
    }
    if (r.endRadius != 0) {
        const qel::Vector3 d = RandomOffset(r.endRadius);
        b->endPoint = qel::Vector3(b->endPoint.x + d.x, b->endPoint.y + d.y, b->endPoint.z + d.z);
    }
    // Slides the start's x and y towards the end's. With a z distance of 30, a pull of 10 gives 10
    // / 40, a quarter of the way; a pull of -10 gives -10 / 30 and moves it away. A negative pull
    // with no z distance would divide by zero and is skipped.
    if (r.endPull != 0.0f) {
        const float dz = std::fabs(b->endPoint.z - b->startPoint.z);
        const float denominator = r.endPull > 0.0f ? dz + r.endPull : dz;
        if (denominator != 0.0f) {
            const float f = r.endPull / denominator;
            b->startPoint.x += (b->endPoint.x - b->startPoint.x) * f;
            b->startPoint.y += (b->endPoint.y - b->startPoint.y) * f;
        }
    }
    // Decided only after the random radius and the pull, as either can turn a zero offset into a
    // used one or the reverse.
    b->startOffsetUsed = b->startPoint.x != 0.0f || b->startPoint.y != 0.0f || b->startPoint.z != 0.0f;
    b->endOffsetUsed = b->endPoint.x != 0.0f || b->endPoint.y != 0.0f || b->endPoint.z != 0.0f;
    b->fadeIn = r.fadeIn;
    b->fadeOutB = r.fadeOut;
    b->distortion = r.distortion;
    b->edgeFlags = r.edgeFlags;
    b->blendNibble = r.blend & 0xF;
    b->spare = r.spare94;
    // 0 marks an unseeded beam, so a random draw of 0 is raised to 1.
    b->jitterSeed = (r.flags & kFxBeamRandomSeed) ? static_cast<int16_t>(std::max(qel::Rand(), 1)) : 0;
    if (r.distortion != 0) {
        b->innerTexture = b->outerTexture = kFxScreenTexture;
    } else {
        // The defaults must be refreshed before frames[4] is read as the fallback for a row
        // without a texture.
        FX_RefreshDefaultEffectTextures();
        b->innerTexture = r.innerTexture != 0 ? r.innerTexture : gFxDefaultTextures.frames[4];
        b->outerTexture = r.outerTexture != 0 ? r.outerTexture : gFxDefaultTextures.frames[4];
    }
    for (int32_t ribbon = 0; ribbon < 2; ++ribbon) {
        // A scroll of 1.0 is stored as 127 and 0.5 as 63; larger values saturate to the int8
        // range.
        b->uSpeed[ribbon] = static_cast<int8_t>(std::clamp(r.scroll[ribbon * 2] * 127.0f, -128.0f, 127.0f));
        b->vSpeed[ribbon] = static_cast<int8_t>(std::clamp(r.scroll[ribbon * 2 + 1] * 127.0f, -128.0f, 127.0f));
    }
    // Moves the whole beam to the event position. The end has to be shifted first, while
    // startPoint still holds the old start, so that the vector between them survives. Variant 2
    // then makes BEAM_Draw take both points as they stand instead of asking the anchors.
    if (b->startAnchor == kBeamAnchorEventPoint) {
        const qel::Vector3& p = INSTANCE_GetEventPosition();
        b->flags |= BEAM_FREEZE;
        b->variant = 2;
        b->endPoint = qel::Vector3(b->endPoint.x + p.x - b->startPoint.x, b->endPoint.y + p.y - b->startPoint.y,
                                   b->endPoint.z + p.z - b->startPoint.z);
        b->startPoint = p;
    }
    // Linked last, so the active list gets the beam only when its fields are filled in; each null
    // return above leaves nothing linked.
    FXInstance::LinkActive(b);
    return b;
}

void BEAM_Step(FXBeam* b, int32_t ticks, float dt) {
    if (b->endCountdown >= 0) {
        // The floor of -1 keeps a large tick count within int16. A countdown of 3 with 5 ticks
        // becomes -1, and anything below 1 stops the beam in this same call. That includes a 0 set
        // by BEAM_DrawRibbon, even when no tick has passed.
        b->endCountdown = static_cast<int16_t>(std::max(b->endCountdown - ticks, -1));
        if (b->endCountdown < 1) {
            b->Stop();
            return;
        }
    }
    if (b->flags & BEAM_MOVING) b->travelPos = b->travelPos < 0.0f ? 0.0f : b->travelPos + dt;
    for (int32_t r = 0; r < 2; ++r) {
        // The step is truncated to a whole number, and the 16-bit counter wraps round.
        // BEAM_DrawRibbon maps its full range to 100 texture repeats, so the wrap jumps by a whole
        // number of repeats.
        b->uCounter[r] = static_cast<uint16_t>(b->uCounter[r] + static_cast<int32_t>(b->uSpeed[r] * dt));
        b->vCounter[r] = static_cast<uint16_t>(b->vCounter[r] + static_cast<int32_t>(b->vSpeed[r] * dt));
    }
    // The phase moves once per call, whatever the ticks or frame time. Its wrap at 65536 is a
    // multiple of 4096, so the angle stays continuous.
    b->phase = static_cast<uint16_t>(b->phase + b->phaseSpeed);
    b->age += ticks;
}

void BEAM_Update(FXInstance* effect, ParticleSystem* system, Instance*) {
    // The kind has to be checked before the downcast to FXBeam. Without a system the beam gets no
    // ticks and no frame time, so only its phase moves.
    if (effect == nullptr || effect->kind != FX_KIND_BEAM) return;
    BEAM_Step(static_cast<FXBeam*>(effect), system != nullptr ? system->wholeSteps : 0,
              system != nullptr ? system->params.frameTime : 0.0f);
}

float BEAM_FacingCosine(const qel::Vector3& start, const qel::Vector3& end, const qel::Vector3& eye) {
    const qel::Vector3 d = Sub(end, start), e = Sub(eye, start);
    const float ld = Length(d), le = Length(e);
    // A beam without length, or an eye exactly at its start, counts as seen from the side: cosine
    // 0, which the angle fade leaves at full strength.
    if (!(ld > 0.0f) || !(le > 0.0f)) return 0.0f;
    return (d.x * e.x + d.y * e.y + d.z * e.z) / (ld * le);
}

void BEAM_Draw(FXInstance* effect, const qel::Matrix4& viewMatrix, const Instance* viewer) {
    if (effect == nullptr || effect->kind != FX_KIND_BEAM || effect->owner == nullptr) return;
    auto* b = static_cast<FXBeam*>(effect);
    const Instance* owner = b->owner;
    // 1.
    if (viewer != nullptr && IsViewUnderWater(viewer)) return;
    const Player* player = viewer != nullptr && (viewer->flags & kInstanceFlagPlayer) ? INSTANCE_GetPlayer(viewer)
                                                                                        : nullptr;
    const bool oriented = (b->flags & (BEAM_ORIENT_ANCHOR | BEAM_ORIENT_PAIR)) != 0;
    // A changed serial means the pointer now leads to a different instance, so the end is treated
    // as gone. Only beams that take their end from an instance then fail to draw.
    const Instance* end = b->endInstance != nullptr && b->endInstance->serial == b->endSerial ? b->endInstance
                                                                                               : nullptr;
    // 2. The start.
    qel::Vector3 start, finish;
    if (b->variant == 2 || oriented) {
        // For an oriented beam this point is in the anchor frame's own space; BEAM_DrawRibbon
        // brings it to the world by way of the view matrix.
        start = b->startPoint;
    } else {
        // The beam is culled only when the spheres of both the owner and the end instance are out
        // of view, since it may cross the screen with just one of them visible.
        if (!(b->flags & BEAM_ALWAYS) &&
            !FX_IsSphereInPlayerView(owner->position, owner->modelRadius, player, &viewMatrix)) {
            if (b->variant == 1 || end == nullptr) return;
            if (!FX_IsSphereInPlayerView(end->position, end->modelRadius, player, &viewMatrix)) return;
        }
        if (owner->boneMatrices != nullptr) {
            if (!AnchorPoint(owner, b->startAnchor, b->startPoint, b->startOffsetUsed != 0, start)) return;
        } else {
            // Without bone matrices the instance's position stands in for the anchor, and the
            // offset is not applied. The end below works the same way.
            start = owner->position;
        }
    }
    // 3. The end.
    if (b->variant == 1 || b->variant == 2 || oriented) {
        finish = b->endPoint;
    } else {
        if (end == nullptr) return;
        if (end->boneMatrices != nullptr) {
            if (!AnchorPoint(end, b->endAnchor, b->endPoint, b->endOffsetUsed != 0, finish)) return;
        } else {
            finish = end->position;
        }
    }
    // 4. Frozen beams keep their first points.
    if (b->flags & BEAM_FREEZE) {
        // The points are taken at the first draw that gets this far, not at creation, so a beam
        // culled until then freezes where its anchors are when it first passes the view test.
        if (!(b->flags & BEAM_FROZEN)) {
            b->frozenStart = start;
            b->frozenEnd = finish;
            b->flags |= BEAM_FROZEN;
        }
        start = b->frozenStart;
        finish = b->frozenEnd;
    }
    // 5. The orientation frame.
    qel::Matrix4 frame;
    const qel::Matrix4* orientation = nullptr;
    if (b->flags & BEAM_ORIENT_ANCHOR) {
        if (!FX_AnchorMatrix(owner, static_cast<int16_t>(b->orientAnchor), frame)) return;
        orientation = &frame;
    } else if (b->flags & BEAM_ORIENT_PAIR) {
        if (!PairFrame(owner, static_cast<int16_t>(b->orientAnchor), static_cast<int16_t>(b->orientAnchor2), frame))
            return;
        orientation = &frame;
    }
    BEAM_DrawRibbon(b, viewMatrix, orientation, start, finish, viewer);
}

namespace {

// One ribbon's running texture state.
struct Ribbon {
    float u0 = 0.0f;
    // The v coordinates of the current segment's two edges. After each point the far value becomes
    // the near one.
    float vNear = 0.0f, vFar = 0.0f;
    // The far corners of the last segment, reused as the next one's near corners so that
    // neighbouring quads share an edge without gaps. They are valid only while haveNear is set.
    FxScreenVertex nearA, nearB;
    bool haveNear = false;
};

// The texture of a segment of ribbon r (piece 0 first, 1 middle, 2 last).
void PickTexture(const FXBeam& b, int32_t r, int32_t piece, uint32_t& composite, uint32_t& plain) {
    composite = b.composite[r];
    plain = r == 0 ? b.innerTexture : b.outerTexture;
    const FxTextureList& c = b.compositeLists[r][piece];
    const FxTextureList& p = b.plainLists[r][piece];
    // A composite list wins over a plain one. FX_TableList sets ids only together with a count
    // above 0, so the modulo cannot divide by zero. Each pick uses up a random number, which makes
    // it part of a seeded beam's repeated sequence.
    if (c.ids != nullptr) {
        composite = c.ids[(qel::Rand() >> 5) % c.count];
    } else if (p.ids != nullptr) {
        plain = p.ids[(qel::Rand() >> 5) % p.count];
    }
}

bool HasList(const FXBeam& b, int32_t r, int32_t piece) {
    return b.compositeLists[r][piece].ids != nullptr || b.plainLists[r][piece].ids != nullptr;
}

}  // namespace

// The end points are in the orientation's space when one is given, else in world space. The beam
// must have an owner, which BEAM_Draw checks beforehand.
void BEAM_DrawRibbon(FXBeam* b, const qel::Matrix4& viewMatrix, const qel::Matrix4* orientation,
                     const qel::Vector3& startIn, const qel::Vector3& endIn, const Instance* viewer) {
    (void)viewer;
    const Instance* owner = b->owner;
    // 1. Age and countdown.
    int64_t h = 4096;
    // Strength runs from 0 to 4096: age 5 of a fade-in of 20 gives 1024. Fade-in has precedence
    // over fade-out, and the second test lets only a fadeOutB above 0 reach the division.
    if (b->age < b->fadeIn) {
        h = static_cast<int64_t>(b->age) * 4096 / b->fadeIn;
    } else if (b->endCountdown >= 0 && b->endCountdown < b->fadeOutB) {
        h = static_cast<int64_t>(b->endCountdown) * 4096 / b->fadeOutB;
    }
    // 2. Facing.
    if (b->flags & BEAM_ANGLE_FADE) {
        qel::Matrix4 camera;
        qel::Matrix4InvertRigid(camera, viewMatrix);
        const qel::Vector3 eye(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
        qel::Vector3 s = startIn, e = endIn;
        // The eye is a world position, so oriented end points must be taken to the world before
        // the two are compared.
        if (orientation != nullptr) {
            qel::Matrix4TransformPoint(s, *orientation, startIn);
            qel::Matrix4TransformPoint(e, *orientation, endIn);
        }
        const float c = BEAM_FacingCosine(s, e, eye);
        // Dims a beam seen along its length. With a limit of 1024 and a cosine of 0.9, 2 * (4096 -
        // 3686.4) = 819.2, so k = 0.8; at a cosine of 1 or -1 it is 0, and side on it is 1.
        const float k = b->angleLimit > 0.0f
                            ? std::min(2.0f * (4096.0f - std::fabs(c * 4096.0f)), b->angleLimit) / b->angleLimit
                            : 1.0f;
        h = static_cast<int64_t>(static_cast<float>(h) * k);
    }
    // 3. The owner's fade; a beam on the global fade takes its strength
    // from it instead (nothing without a source).
    if (!(owner->flags & kBeamOwnerNoFade)) {
        const float k = 1.0f - owner->fade;
        // A fade from 0 to 1 scales the strength; a negative fade leaves it as it is, and a fade
        // above 1 or NaN hides the beam.
        h = k >= 0.0f && k <= 1.0f ? static_cast<int64_t>(k * static_cast<float>(h)) : (k > 1.0f ? h : 0);
    }
    if (b->flags & BEAM_GLOBAL_FADE) {
        int32_t strength = 0;
        if (!FX_GlobalFadeStrength(strength)) return;
        h = strength;
    }
    // 4.
    if (h < 33) return;
    const auto hf = static_cast<int32_t>(h);
    const uint32_t innerStart = COLOUR_ScaleAlpha(hf, b->innerColourStart);
    const uint32_t innerEnd = COLOUR_ScaleAlpha(hf, b->innerColourEnd);
    const uint32_t outerStart = COLOUR_ScaleAlpha(hf, b->outerColourStart);
    const uint32_t outerEnd = COLOUR_ScaleAlpha(hf, b->outerColourEnd);
    // 5.
    const float widthScale = 0.5f * GetInstanceViewProjectionScale(owner);
    // 6. A travelling beam shows a piece of itself.
    qel::Vector3 start = startIn, end = endIn;
    if (b->flags & BEAM_MOVING) {
        const qel::Vector3 d = Sub(endIn, startIn);
        const float length = Length(d);
        // Distance covered by the trailing end. With length 100, travelPos 9.5 and travelLength
        // 10, t is 95, so a visible piece of 20 is cut to the remaining 5 and the beam seems to
        // sink into its end.
        const float t = b->travelPos * static_cast<float>(b->travelLength);
        if (length <= t) {
            // The beam has run its full length; a countdown of 0 makes the next BEAM_Step stop it.
            b->endCountdown = 0;
            return;
        }
        const float visible = std::min(static_cast<float>(b->travelStart), length - t);
        const qel::Vector3 u(d.x / length, d.y / length, d.z / length);
        start = qel::Vector3(startIn.x + u.x * t, startIn.y + u.y * t, startIn.z + u.z * t);
        end = qel::Vector3(start.x + u.x * visible, start.y + u.y * visible, start.z + u.z * visible);
    }
    // 7. Texture coordinates.
    Ribbon ribbons[2];
    for (int32_t r = 0; r < 2; ++r) {
        ribbons[r].u0 = b->uSpeed[r] != 0 ? b->uCounter[r] * (100.0f / 65535.0f) : 0.0f;
        ribbons[r].vNear = ribbons[r].vFar = b->vSpeed[r] != 0 ? b->vCounter[r] * (100.0f / 65535.0f) : 0.0f;
    }
    const int32_t e = (b->plainLists[0][0].ids != nullptr ? 1 : 0) + (b->plainLists[0][2].ids != nullptr ? 1 : 0);
    // The v advance per segment, shared by both ribbons. A positive `pieces` is repeats per
    // segment, less one for each inner end list: 4 with both lists gives 2. A negative one spreads
    // a repeat over segments: -4 without lists gives 0.25.
    const float q = b->pieces >= 0 ? static_cast<float>(std::max(b->pieces - e, 1))
                                   : 1.0f / static_cast<float>(std::max(-(b->pieces + e), 1));
    // 8. A seeded beam jitters the same way every frame.
    uint32_t fresh = 0;
    if (b->jitterSeed != 0) {
        // Drawn before seeding and used as the new seed at the end, so that later random numbers
        // do not all follow from this beam's fixed seed.
        fresh = static_cast<uint32_t>(qel::Rand());
        qel::SeedRand(static_cast<uint32_t>(static_cast<uint16_t>(b->jitterSeed)));
    }
    // The frame, then the view.
    const qel::Matrix4 savedView = FX_GetViewMatrix();
    if (orientation != nullptr) {
        qel::Matrix4 combined;
        qel::Matrix4Multiply(combined, viewMatrix, *orientation);
        FX_SetViewMatrix(combined);
    } else {
        FX_SetViewMatrix(viewMatrix);
    }
    const float savedScale = gFxScreenScale;
    const bool fullScreen = (owner->flags2 & kBeamOwnerFullScreen) != 0;
    if (fullScreen) gFxScreenScale = 512.0f;
    uint32_t mode = (b->flags & BEAM_BLEND2) ? 2u : 1u;
    if (b->flags & BEAM_NOZ) mode |= 0x4000u;

    const int32_t n = b->segments;
    const int32_t amplitude = b->waveAmplitude;
    const int32_t jitter = b->jitterAmplitude;
    qel::Vector3 previous;
    float previousDepth = 0.0f;
    float previousWidth[2] = {0.0f, 0.0f};
    uint32_t previousColour[2] = {0, 0};
    for (int32_t k = 0; k <= n; ++k) {
        // 9.
        const int32_t t = k * 4096 / n;
        qel::Vector3 p(start.x + (end.x - start.x) * static_cast<float>(t) / 4096.0f,
                       start.y + (end.y - start.y) * static_cast<float>(t) / 4096.0f,
                       start.z + (end.z - start.z) * static_cast<float>(t) / 4096.0f);
        // Half a turn over the beam: 0 at both ends and largest in the middle, which pins the wave
        // where the beam is attached.
        const int32_t g = qel::SinTable(t / 2);
        uint32_t colour[2] = {innerStart, outerStart};
        float width[2] = {static_cast<float>(b->innerWidthStart), static_cast<float>(b->outerWidthStart)};
        if (b->colourMode >= 1) {
            colour[0] = COLOUR_Lerp(t, innerStart, innerEnd);
            colour[1] = COLOUR_Lerp(t, outerStart, outerEnd);
        }
        if (b->colourMode == 2) {
            // The product is taken in 64 bits to avoid overflow. From 16 to 32 at t = 1024 it
            // gives 16 + 4 = 20.
            width[0] = static_cast<float>(b->innerWidthStart +
                                          (static_cast<int64_t>(b->innerWidthEnd - b->innerWidthStart) * t >> 12));
            width[1] = static_cast<float>(b->outerWidthStart +
                                          (static_cast<int64_t>(b->outerWidthEnd - b->outerWidthStart) * t >> 12));
        }
        // Clears the alpha of the first or last point only, so the beam fades out across that one
        // segment.
        if ((k == 0 && (b->edgeFlags & 1)) || (k == n && (b->edgeFlags & 2))) {
            colour[0] &= 0x00FFFFFFu;
            colour[1] &= 0x00FFFFFFu;
        }
        // 10. Displacement.
        if (orientation != nullptr) {
            // In a frame the beam runs along z: x and y are replaced, not added to, by a spiral
            // turning an eighth of a turn per segment. The random draws are separate statements
            // because their order must stay fixed for a seeded beam to repeat.
            const int32_t w = ((n - k) * 512 + b->phase) & 0xFFF;
            const int32_t nx = qel::Rand() & 7;
            p.x = static_cast<float>(g * (qel::CosTable(w) * amplitude / 4096 + nx) / 4096);
            const int32_t ny = qel::Rand() & 7;
            p.y = static_cast<float>(g * (qel::SinTable(w) * amplitude / 4096 + ny) / 4096);
            p.z += static_cast<float>(qel::Rand() & 7);
        } else if (jitter != 0 && k < n) {
            const int32_t f = qel::SinTable(4 * t);
            p.x += static_cast<float>((qel::Rand() % jitter - jitter / 2) * f / 4096);
            p.y += static_cast<float>((qel::Rand() % jitter - jitter / 2) * f / 4096);
            p.z += static_cast<float>(qel::Rand() % jitter +
                                      (qel::SinTable(b->phase + t) * amplitude / 4096) * g / 4096 - jitter / 2);
        }
        // 11. Projection and distance fade.
        qel::Vector3 s;
        FX_ProjectToScreen(s, p);
        const float d = s.z;
        const float depthFade = 16.0f * d;
        // Fades the beam close to the camera: depth 384 or less is invisible, 896 or more
        // untouched, and 640 gives (10240 - 6144) / 8192 = 0.5.
        if (depthFade < 14336.0f) {
            const float k2 = depthFade <= 6144.0f ? 0.0f : (depthFade - 6144.0f) / 8192.0f;
            colour[0] = ScaleAlphaF(colour[0], k2);
            colour[1] = ScaleAlphaF(colour[1], k2);
        }
        // 12. The quads of the segment.
        bool drewComposite[2] = {false, false};
        if (k > 0 && previousDepth > kBeamNearDepth && d > kBeamNearDepth) {
            const float dx = s.x - previous.x, dy = s.y - previous.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // With a single segment k is both 1 and n, and the first piece wins.
            const int32_t piece = k == 1 ? 0 : (k == n ? 2 : 1);
            uint32_t innerPlain = b->innerTexture;
            float innerV[2] = {0.0f, 0.0f};
            bool innerDrawn = false;
            // The 512 scale is meant for projecting the points only; the quads are submitted under
            // the saved scale, and 512 is set again afterwards for the next point.
            if (fullScreen) gFxScreenScale = savedScale;
            for (int32_t r = 0; r < 2; ++r) {
                Ribbon& rb = ribbons[r];
                const float wNear = previousWidth[r] * widthScale, wFar = width[r] * widthScale;
                // Dividing by the screen length makes (dy, -dx) a unit normal, and dividing by
                // depth narrows the ribbon with distance. The floor of 1 covers two points that
                // project to the same place, where the quad just collapses.
                const float nearDiv = std::max(length * 320.0f * previousDepth, 1.0f);
                const float farDiv = std::max(length * 320.0f * d, 1.0f);
                FxScreenVertex v[4];
                if (rb.haveNear) {
                    v[0] = rb.nearA;
                    v[1] = rb.nearB;
                } else {
                    v[0].x = previous.x + wNear * dy / nearDiv;
                    v[0].y = previous.y - wNear * dx / nearDiv;
                    v[1].x = previous.x - wNear * dy / nearDiv;
                    v[1].y = previous.y + wNear * dx / nearDiv;
                    v[0].z = v[1].z = previousDepth;
                    v[0].colour = v[1].colour = previousColour[r];
                }
                v[2].x = s.x + wFar * dy / farDiv;
                v[2].y = s.y - wFar * dx / farDiv;
                v[3].x = s.x - wFar * dy / farDiv;
                v[3].y = s.y + wFar * dx / farDiv;
                v[2].z = v[3].z = d;
                v[2].colour = v[3].colour = colour[r];
                // Stored before the skip below, so a segment that is not drawn still hands its
                // edge to the next one.
                rb.nearA = v[2];
                rb.nearB = v[3];
                rb.haveNear = true;
                const bool follows = r == 1 && (b->flags & BEAM_OUTER_FOLLOWS_INNER);
                // A following outer ribbon borrows the inner one's plain texture and v range, so
                // it has nothing to use when the inner quad of this segment was skipped.
                if ((follows && !innerDrawn) || wFar == 0.0f) continue;
                uint32_t composite = 0, plain = 0;
                float vn = rb.vNear, vf = rb.vFar;
                if (follows) {
                    plain = innerPlain;
                    vn = innerV[0];
                    vf = innerV[1];
                } else {
                    PickTexture(*b, r, piece, composite, plain);
                    // A first piece with its own list ends at v = 1 and stores that, so the next
                    // segment carries on from there. The last piece below runs from 1 to 0 in
                    // locals only, as nothing follows it.
                    if (piece == 0 && HasList(*b, r, 0)) vf = rb.vFar = 1.0f;
                    if (piece == 2 && HasList(*b, r, 2)) {
                        vn = 1.0f;
                        vf = 0.0f;
                    }
                }
                v[0].u = v[2].u = rb.u0;
                v[1].u = v[3].u = rb.u0 + 1.0f;
                v[0].v = v[1].v = vn;
                v[2].v = v[3].v = vf;
                if (b->distortion != 0) {
                    // Texture coordinates come from the screen position instead: -1..1 becomes
                    // 0..1, shifted by distortion / 512 and capped at 1. A distortion of 32 at x =
                    // 0 gives 0.5625.
                    const float shift = static_cast<float>(b->distortion) * 0.001953125f;
                    for (FxScreenVertex& c : v) {
                        c.u = std::min(0.5f + 0.5f * c.x + shift, 1.0f);
                        c.v = std::min(0.5f + 0.5f * c.y + shift, 1.0f);
                    }
                }
                if (composite != 0) {
                    BEAM_SubmitCompositeQuad(v, mode, composite, 1);
                    drewComposite[r] = true;
                } else {
                    FX_SubmitScreenQuads(mode, plain, v, 1);
                }
                if (r == 0) {
                    innerDrawn = true;
                    innerPlain = plain;
                    innerV[0] = vn;
                    innerV[1] = vf;
                }
            }
            if (fullScreen) gFxScreenScale = 512.0f;
        } else {
            // A point not in front breaks the ribbon; the next quad starts anew.
            ribbons[0].haveNear = ribbons[1].haveNear = false;
        }
        // The far corners become the near ones; their v moves on by q.
        for (int32_t r = 0; r < 2; ++r) {
            ribbons[r].vNear = ribbons[r].vFar;
            // After a composite quad the far v stays put, so the next segment starts with equal
            // near and far values; BEAM_CompositeCorners opens equal values to a whole repeat. At
            // k = 0 this step gives the first segment its height.
            if (!drewComposite[r]) ribbons[r].vFar += q;
            previousWidth[r] = width[r];
            previousColour[r] = colour[r];
        }
        previous = s;
        previousDepth = d;
    }
    gFxScreenScale = savedScale;
    FX_SetViewMatrix(savedView);
    if (b->jitterSeed != 0) qel::SeedRand(fresh);
}

void BEAM_SubmitCompositeQuad(const FxScreenVertex* q, uint32_t drawMode, uint32_t texture, int32_t order) {
    if (q == nullptr) return;
    FxScreenVertex corners[4];
    BEAM_CompositeCorners(q, order, corners);
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (device == nullptr) return;
    qel::QuadVertex* quad = device->QuadVertices();
    // The copy below needs both types to have the same layout, but this checks only their size.
    // Reordering the fields of one means reordering the other.
    static_assert(sizeof(FxScreenVertex) == sizeof(qel::QuadVertex));
    std::memcpy(static_cast<void*>(quad), corners, sizeof corners);
    device->DrawPrimitive(qel::Matrix4{}, FX_TextureById(texture), quad, 1, drawMode | kBeamCompositeState,
                          corners[0].z);
}

void BEAM_CompositeCorners(const FxScreenVertex* q, int32_t order, FxScreenVertex* c) {
    // Each row says which output corner receives input corner i. An order of 0 picks the first row
    // and any other value the second, which sends inputs 2 and 3 to corners 3 and 2.
    static constexpr int32_t kCorners[2][4] = {{3, 0, 2, 1}, {0, 1, 3, 2}};
    const int32_t* to = kCorners[order == 0 ? 0 : 1];
    for (int32_t i = 0; i < 4; ++i) {
        FxScreenVertex v = q[i];
        v.x = (q[i].x + 1.0f) * 0.5f;
        v.y = (q[i].y + 1.0f) * 0.5f;
        v.colour = COLOUR_ToDevice(q[i].colour);
        // Keeps only the fraction, sign included, so long scrolling does not build up large
        // coordinates. It also makes the two edges of a whole repeat equal, which the steps below
        // undo.
        v.u = q[i].u - std::trunc(q[i].u);
        v.v = q[i].v - std::trunc(q[i].v);
        c[to[i]] = v;
    }
    constexpr float kE = 0.0001f;
    // Raises one side of each pair by a repeat where the fractions are equal or in the wrong
    // order. Edges at u = 0.25 and 1.25 both become 0.25 above, and the second goes back to 1.25.
    // The small margin catches values that differ only by rounding.
    if (c[3].u >= c[2].u - kE) c[2].u += 1.0f;
    if (c[1].u - kE <= c[0].u) c[1].u += 1.0f;
    if (c[0].v - kE <= c[3].v) c[0].v += 1.0f;
    if (c[2].v >= c[1].v - kE) c[1].v += 1.0f;
}

void BEAM_Free(FXBeam* b) {
    if (b == nullptr) return;
    // The block came from placement new, so the destructor is run by hand before the memory is
    // released. Only beams allocated by BEAM_CreateFromRow may be passed.
    b->~FXBeam();
    ::operator delete(static_cast<void*>(b), kBeamAlign);
}

int32_t BEAM_CountLive() {
    int32_t n = 0;
    for (const FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        if (e->kind == FX_KIND_BEAM) ++n;
    return n;
}

void FX_ProjectVertex(FxScreenVertex& out, const qel::Vector3& point) {
    qel::Vector3 s;
    FX_ProjectToScreen(s, point);
    // Only the position is written; colour and texture coordinates keep what the caller had in
    // them.
    out.x = s.x;
    out.y = s.y;
    out.z = s.z;
}

// Affects only beams created afterwards, as the end object is resolved once at creation. Passing
// null turns the second search off.
void BEAM_SetTrackedObjectLookup(FxTrackedObjectLookup lookup) { s_trackedLookup = lookup; }
