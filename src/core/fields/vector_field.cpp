/*
 * Keeps a fixed pool of field regions, each a chain of elements linked by index, and works out the
 * vector they add up to at a point. AddRegion takes a free region slot and a chain of free
 * elements, fills them from a definition and places them; UpdateRegion then steps the animated
 * parameters, which live in the definition's own element table, and copies them into the elements.
 * Mask functions choose regions by owner, position or exclusion, with one bit per slot, and
 * SumRegions or SumRegionsAt add the chosen regions up, each by the rule of its kind. The pulsing
 * of the vectors reads the set's clock, while the animation runs on the time passed to the update.
 */
#include "core/fields/vector_field.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <cstring>

#include "core/math/random.h"
#include "core/math/scalar.h"

namespace qel {

VectorFieldSet gVectorFieldSet;
int32_t gVectorFieldSetEnable = 1;

namespace {

// Both stay null until the setters install them; AddRegion then leaves elements placed by markup
// or object at the zero position.
struct Hooks {
    VectorFieldMarkupPointFn markupPolylinePoint = nullptr;
    VectorFieldObjectPositionFn objectPosition = nullptr;
} s_hooks;

constexpr float kPiF = 3.1415927f;

// Moves current toward target by step without passing it.
void Approach(float& current, float target, float step) {
    if (current < target) {
        current += step;
        if (current > target) current = target;
    } else if (current > target) {
        current -= step;
        if (current < target) current = target;
    }
}

// A chain walk never takes more steps than there are elements, whatever the
// links say.
template <class Fn>
void ForChain(const VectorFieldSet& set, int32_t first, Fn&& fn) {
    int32_t index = first;
    for (int32_t steps = 0; steps < kVectorFieldMaxElements && index >= 0 && index < kVectorFieldMaxElements;
         ++steps) {
        fn(index);
        // The link is read after fn ran, so fn must leave it intact. Clearing inUse, as
        // RemoveRegion does, is fine.
        index = set.elements[index].next;
    }
}

bool ValidElement(int32_t index) { return index >= 0 && index < kVectorFieldMaxElements; }

// Level data can hold any number: values outside [lo, hi] (and NaN, as lo) are
// clamped before the conversion to an integer, which would otherwise be undefined.
constexpr int32_t kMaxCountdown = 1 << 30;
// Ticks from `since` to `now` on a clock that wraps at 2^32.
int32_t ClockTicksSince(int32_t now, int32_t since) {
    // Subtracting as unsigned keeps the wrap defined: from 2147483647 to -2147483648 is 1 tick. A
    // time before `since` comes out negative.
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(since));
}
int32_t TruncClamped(float value, int32_t lo, int32_t hi) {
    if (!(value > static_cast<float>(lo))) return lo;
    if (!(value < static_cast<float>(hi))) return hi;
    return static_cast<int32_t>(value);
}

}  // namespace

void SetVectorFieldMarkupHook(VectorFieldMarkupPointFn hook) { s_hooks.markupPolylinePoint = hook; }

void SetVectorFieldObjectHook(VectorFieldObjectPositionFn hook) { s_hooks.objectPosition = hook; }

void VectorFieldSet::Clear() {
    // A region is free when its def is null and an element when inUse is 0, so zeroed memory is an
    // empty set. The clock and the group and exclusion masks go back to 0 with it.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// Links `count` free elements into a chain and returns its first index, or -1. The elements are
// not marked as used here: AddRegion sets inUse while filling them, and until then another call
// could hand out the same ones.
int32_t VectorFieldSet::AllocElements(int32_t count) {
    // The upper bound also keeps `found` from overflowing.
    if (count > kVectorFieldMaxChain || count <= 0) return -1;
    int32_t found[kVectorFieldMaxChain];
    int32_t n = 0;
    for (int32_t i = 0; i < kVectorFieldMaxElements && n < count; ++i)
        if (elements[i].inUse == 0) found[n++] = i;
    // No link has been written yet, so a failed request leaves the pool as it was.
    if (n < count) return -1;
    // The free elements need not be neighbours: with 2, 5 and 6 free and a count of 3, the chain
    // is 2, 5, 6 and then -1.
    for (int32_t k = 0; k < count; ++k)
        elements[found[k]].next = static_cast<int16_t>(k + 1 < count ? found[k + 1] : -1);
    return found[0];
}

// Returns the region's slot, or -1 when the definition or kind is unusable or the pool is full.
// The slot is looked for before elements are allocated, and nothing in the set changes until both
// have been found. The definition is kept by pointer and its element table is written during
// updates, so it must stay valid while the region exists.
int32_t VectorFieldSet::AddRegion(int32_t owner, int32_t kind, const VectorFieldDef* def, const Vector3* position,
                                  const void* object, const MarkupItem* markup) {
    // A definition without elements (or without its element table) would make a
    // region that can never contribute; it is not added.
    if (!def || def->elementCount <= 0 || def->elements.IsNull()) return -1;
    if (kind < kVectorFieldUnit || kind > kVectorFieldVortex) return -1;
    int32_t slot = -1;
    if (regionCount < kVectorFieldMaxRegions) {
        for (int32_t i = 0; i < kVectorFieldMaxRegions; ++i) {
            if (regions[i].def == nullptr) {
                slot = i;
                break;
            }
        }
    }
    if (slot < 0) return -1;
    const int32_t first = AllocElements(def->elementCount);
    if (first < 0) return -1;

    VectorFieldRegion& region = regions[slot];
    // Lower than any clock from 0 up, so the UpdateRegion call at the end is not turned away as
    // already done.
    region.lastUpdate = -1;
    region.def = def;
    region.firstElement = static_cast<int8_t>(first);
    region.owner = owner;
    // The kind takes the low four bits; UpdateRegion adds the other fields above them and keeps
    // these.
    region.flags = static_cast<uint16_t>(kind & 0xF);
    region.object = object;

    const VectorFieldElementParams* params = def->elements.Get();
    int32_t k = 0;
    VectorFieldElement* previous = nullptr;
    ForChain(*this, first, [&](int32_t index) {
        if (k >= def->elementCount) return;
        VectorFieldElement& e = elements[index];
        const VectorFieldElementParams& p = params[k];
        e.strength = p.strength;
        e.cosHeading = std::cos(p.heading);
        e.sinHeading = std::sin(p.heading);
        e.divisor = p.divisor;
        e.phaseSpeed = p.phaseSpeed;
        e.innerRadius = p.innerRadius;
        e.outerRadius = p.outerRadius;
        e.inUse = 1;
        e.direction = Vector3();
        e.midpoint = Vector3();
        e.bounding = 0.0f;
        e.length = 0.0f;
        // Markup wins over object, and object over position. With markup each element asks for its
        // own point, k being its place in the chain; in the other two cases the elements share one
        // position.
        if (markup) {
            e.position = Vector3();
            if (s_hooks.markupPolylinePoint) s_hooks.markupPolylinePoint(markup, e.position, k);
        } else if (object) {
            e.position = Vector3();
            if (s_hooks.objectPosition) s_hooks.objectPosition(object, e.position);
        } else {
            e.position = position ? *position : Vector3();
        }
        // A link is stored in the element it starts from, so it can be filled only once the next
        // element has its position; the last element keeps zeros. The bounding radius reaches from
        // the midpoint past both ends: for points 10 apart with outer radii 3 and 4 it is 5 + 4 =
        // 9.
        if (markup && previous) {
            previous->midpoint = (previous->position + e.position) * 0.5f;
            Vector3 d = e.position - previous->position;
            const float length = Vector3Length(d);
            // Two equal points give a link of length 0, which is not normalized here and is passed
            // over by the tube query.
            if (length > 0.0f) Vector3Normalize(d);
            previous->direction = d;
            previous->length = length;
            previous->bounding = length * 0.5f + FloatMax(previous->outerRadius, e.outerRadius);
        }
        previous = &e;
        ++k;
    });

    ++regionCount;
    elementCount += def->elementCount;
    ++kindCount[kind];
    // Fills the masks and the animated values now, so the region can be queried before the next
    // UpdateAll.
    UpdateRegion(slot, clock);
    return slot;
}

// A null def removes every region of the owner; otherwise owner and definition must both match.
void VectorFieldSet::RemoveRegions(int32_t owner, const VectorFieldDef* def) {
    for (int32_t i = 0; i < kVectorFieldMaxRegions; ++i) {
        const VectorFieldRegion& region = regions[i];
        if (region.def == nullptr || region.owner != owner) continue;
        if (def && region.def != def) continue;
        RemoveRegion(i);
    }
}

// Does nothing for an index out of range or a slot that is already free.
void VectorFieldSet::RemoveRegion(int32_t i) {
    if (i < 0 || i >= kVectorFieldMaxRegions || regions[i].def == nullptr) return;
    VectorFieldRegion& region = regions[i];
    // The definition is read once more here, so it must not be destroyed before its regions are
    // removed.
    const int32_t count = region.def->elementCount;
    int32_t released = 0;
    ForChain(*this, region.firstElement, [&](int32_t index) {
        if (released < count) {
            elements[index].inUse = 0;
            ++released;
        }
    });
    // Must be read before the region is reset below, because the kind is held in its flags.
    const int32_t kind = region.Kind();
    --regionCount;
    // Counts what the chain really held, so the total stays right even if
    // the definition's count no longer matches what was linked.
    elementCount -= released;
    if (kind > 0 && kind < kVectorFieldKindCount) --kindCount[kind];
    // Dropping the bit from the masks at once keeps a later region in the same slot from
    // inheriting this one's state.
    const uint32_t keep = ~(1u << i);
    activeMask &= keep;
    effectMask &= keep;
    flagAMask &= keep;
    flagBMask &= keep;
    for (uint32_t& m : kindMask) m &= keep;
    // The reset also makes def null, which is what marks the slot as free.
    region = VectorFieldRegion{};
    region.firstElement = -1;
}

int32_t VectorField_AddRegion(const VectorFieldDef* def, const Vector3& position) {
    return gVectorFieldSet.AddRegion(kVectorFieldOwnerEffect, kVectorFieldRadial, def, &position, nullptr, nullptr);
}

void VectorField_RemoveRegion(int32_t region, const VectorFieldDef* def) {
    if (region < 0 || region >= kVectorFieldMaxRegions) return;
    const VectorFieldRegion& r = gVectorFieldSet.regions[region];
    // The slot may have been freed and taken by another region since the caller got its number, so
    // it is removed only while definition and owner still match.
    if (r.def != def || r.owner != kVectorFieldOwnerEffect) return;
    gVectorFieldSet.RemoveRegion(region);
}

// Brings one region to time `now`: packs its flags, sets its mask bits and animates its chain.
// Calls for an empty slot, or for a time not later than the last update, change nothing.
void VectorFieldSet::UpdateRegion(int32_t index, int32_t now) {
    if (index < 0 || index >= kVectorFieldMaxRegions) return;
    VectorFieldRegion& region = regions[index];
    const VectorFieldDef* def = region.def;
    if (!def || now <= region.lastUpdate) return;
    const int32_t count = def->elementCount;
    const int32_t kind = region.Kind();
    // Bits 0 to 3 keep the kind, bits 4 to 8 take the element count and bit 9 takes flagC. Kind 4
    // with 2 elements and flagC set gives 4 + 32 + 512 = 548.
    region.flags = static_cast<uint16_t>((region.flags & 0xF) | ((count & 0x1F) << 4) | ((def->flagC & 1) << 9));
    // The fraction is cut off, so a strength of 0.5 is stored as 127; anything above 1 is stored
    // as 255.
    region.strengthByte = static_cast<uint8_t>(TruncClamped(def->strength * 255.0f, 0, 255));
    const uint32_t bit = 1u << index;
    // Set whether or not an element is enabled, unlike the activity masks further down.
    if (kind > 0 && kind < kVectorFieldKindCount) kindMask[kind] |= bit;

    VectorFieldElementParams* params = def->elements.Get();
    bool anyEnabled = false;
    int32_t k = 0;
    const VectorFieldElement* previous = nullptr;
    // The first element has no predecessor and is given itself. ForChain makes its first call
    // under the same index check, so the pointer is not null when it is used.
    if (ValidElement(region.firstElement)) previous = &elements[region.firstElement];
    ForChain(*this, region.firstElement, [&](int32_t e) {
        if (k >= count) return;
        VectorFieldElement::Animate(*this, elements[e], *previous, now, params[k], kind);
        if (elements[e].enabled) anyEnabled = true;
        previous = &elements[e];
        ++k;
    });
    // One enabled element is enough to make the region active. Bits are only set here; clearing
    // them is left to UpdateAll and RemoveRegion.
    if (anyEnabled) {
        activeMask |= bit;
        if (region.owner == kVectorFieldOwnerEffect) effectMask |= bit;
        if (def->flagA) flagAMask |= bit;
        if (def->flagB) flagBMask |= bit;
    }
    region.lastUpdate = now;
}

void VectorFieldSet::UpdateAll(int32_t now) {
    activeMask = 0;
    effectMask = 0;
    flagAMask = 0;
    flagBMask = 0;
    for (uint32_t& m : kindMask) m = 0;
    for (int32_t i = 0; i < kVectorFieldMaxRegions; ++i)
        if (regions[i].def) UpdateRegion(i, now);
}

// Steps one element's parameters to `clock` and copies the result into the element. The elapsed
// time is kept in the parameters, not in the region: when two regions use one definition, the
// second update at the same clock finds 0 ticks elapsed and just copies, so the animation does not
// run twice as fast.
void VectorFieldElement::Animate(VectorFieldSet& set, VectorFieldElement& element, const VectorFieldElement& previous,
                                 int32_t clock, VectorFieldElementParams& params, int32_t kind) {
    // With the countdown at 0, new targets are drawn on the first step after enabling, and the
    // strength rises from 0 instead of jumping to its old value.
    if (!params.enabled) {
        params.countdown = 0;
        params.strength = 0.0f;
        params.strengthTarget = 0.0f;
    } else if (const int32_t dt = ClockTicksSince(clock, params.lastStep); dt > 0) {
        // The running words come from level data as stored: added modulo 2^32,
        // and a countdown cannot pass below the smallest integer.
        params.accumulatedTicks =
            static_cast<int32_t>(static_cast<uint32_t>(params.accumulatedTicks) + static_cast<uint32_t>(dt));
        params.countdown =
            static_cast<int32_t>(std::max<int64_t>(int64_t{params.countdown} - dt, std::numeric_limits<int32_t>::min()));
        // The countdown counts the ticks until the targets are reached: when it
        // runs out, the next targets are due (every 60 ticks for an interval of 1).
        const bool due = params.countdown <= 0;
        if (due) {
            params.countdown = TruncClamped(RandomSine(params.intervalLow, params.intervalHigh) *
                                                kVectorFieldIntervalScale,
                                            0, kMaxCountdown);
        }
        // A countdown of 0 reaches the targets at once rather than dividing by 0.
        const float ticks = static_cast<float>(params.countdown > 0 ? params.countdown : 1);
        // Each rate is the distance to the new target spread over the countdown. Going from
        // strength 10 to 40 in 60 ticks gives 0.5 per tick, so an update 2 ticks later moves it by
        // 1.
        if (due) {
            params.strengthTarget = RandomSine(params.strengthLow, params.strengthHigh) * kVectorFieldStrengthScale;
            params.strengthRate = std::fabs(params.strengthTarget - params.strength) / ticks;
            // Radial and vortex queries take their heading from the direction to the point, so no
            // heading is drawn for them.
            if (kind != kVectorFieldRadial && kind != kVectorFieldVortex) {
                float offset = 0.0f;
                // With aimAlongChain the heading range is relative to the link: towards the next
                // element, or for the last element away from the previous one. A link along +y
                // gives an offset of a quarter turn, so a drawn heading of 0 points along +y.
                if (kind == kVectorFieldTube && params.aimAlongChain) {
                    Vector3 d;
                    if (element.next >= 0 && element.next < kVectorFieldMaxElements)
                        d = set.elements[element.next].position - element.position;
                    else
                        d = element.position - previous.position;
                    // Elements at one place have no direction; the offset then stays 0.
                    if (Vector3CanNormalize(d)) offset = std::atan2(d.y, d.x);
                }
                params.headingTarget =
                    RandomSine(params.headingLow, params.headingHigh) * kVectorFieldDegreesToRadians + offset;
                params.headingRate = std::fabs(params.headingTarget - params.heading) / ticks;
            }
            params.divisorTarget = RandomSine(params.divisorLow, params.divisorHigh) * kVectorFieldDivisorScale;
            params.divisorRate = std::fabs(params.divisorTarget - params.divisor) / ticks;
            // Taken over in one go when new targets are due, not eased like the values below.
            params.phaseSpeed = params.phaseSpeedRpm * kVectorFieldRpmToRadiansPerTick;
        }
        const float fdt = static_cast<float>(dt);
        // Approach stops at the target, so a long gap between updates cannot overshoot it.
        Approach(params.strength, params.strengthTarget, fdt * params.strengthRate);
        Approach(params.heading, params.headingTarget, fdt * params.headingRate);
        Approach(params.divisor, params.divisorTarget, fdt * params.divisorRate);
    }
    // Moved on even while disabled, so the time spent disabled does not arrive as one large step
    // on enabling.
    params.lastStep = clock;
    element.strength = params.strength;
    element.cosHeading = std::cos(params.heading);
    element.sinHeading = std::sin(params.heading);
    element.divisor = params.divisor;
    element.phaseSpeed = params.phaseSpeed;
    element.innerRadius = params.innerRadius;
    element.outerRadius = params.outerRadius;
    element.enabled = params.enabled;
}

// The element's vector at a point before any falloff: its heading in x and y, scaled by a strength
// that pulses with time and place. A disabled element gives zero.
void VectorFieldElement::GetVector(Vector3& out, const VectorFieldSet& set, const VectorFieldElement& element,
                                   const Vector3& point) {
    if (!element.enabled) {
        out = Vector3();
        return;
    }
    float phase = static_cast<float>(set.clock) * element.phaseSpeed;
    // Shifts the pulse by x + y, so it travels across the field; a divisor of 0 or less makes it
    // the same everywhere.
    if (element.divisor > 0.0f) phase += std::fabs(point.x + point.y) / element.divisor;
    float s = element.strength;
    // The phase is folded into one half wave, so the sine does not turn negative and the vector
    // pulses without reversing. A phase of 4.0 folds to about 0.858 and gives about 0.757 of the
    // strength. A phase of 0 or less leaves the full strength.
    if (phase > 0.0f) s = s * std::sin(phase - kPiF * std::trunc(phase / kPiF));
    out = Vector3(element.cosHeading * s, element.sinHeading * s, 0.0f, 0.0f);
}

// Full weight up to the inner radius, then a straight fall to 0 at the outer one: with radii 2 and
// 6, a distance of 5 gives 1 - 3/4 = 0.25.
float VectorFieldFalloff(float d, const VectorFieldElement& element) {
    // The negated test also gives 0 for a NaN distance. Past it d is below the outer radius, so
    // the division is reached only when outer is greater than inner.
    if (!(d < element.outerRadius)) return 0.0f;
    if (d > element.innerRadius)
        return 1.0f - (d - element.innerRadius) / (element.outerRadius - element.innerRadius);
    return 1.0f;
}

// The radii are blended first and the falloff is taken from the result. Outer radii 4 and 8 at t =
// 0.25 give 5; with both inner radii 2, a distance of 3.5 gives 1 - 1.5/3 = 0.5.
float VectorFieldFalloffLerp(float d, float t, const VectorFieldElement& a, const VectorFieldElement& b) {
    const float outer = a.outerRadius + t * (b.outerRadius - a.outerRadius);
    const float inner = a.innerRadius + t * (b.innerRadius - a.innerRadius);
    if (!(d < outer)) return 0.0f;
    if (d > inner) return 1.0f - (d - inner) / (outer - inner);
    return 1.0f;
}

namespace {

void UniformVectorOf(Vector3& out, const VectorFieldSet& set, int32_t first, const Vector3& point) {
    out = Vector3();
    // No falloff applies: the point matters only for the phase, and the whole chain adds up.
    ForChain(set, first, [&](int32_t index) {
        Vector3 v;
        VectorFieldElement::GetVector(v, set, set.elements[index], point);
        out = out + v;
    });
}

// Radial and vortex queries: the first element's falloff at the point, with the
// heading turned to the direction from the element (or across it). True when
// the point is in reach; the turned heading (cos, sin) is then in `heading`.
// The element's own heading is neither read nor written here.
bool AroundVectorOf(Vector3& out, const VectorFieldSet& set, int32_t first, const Vector3& point, bool vortex,
                    float heading[2]) {
    out = Vector3();
    if (!ValidElement(first)) return false;
    const VectorFieldElement& e = set.elements[first];
    Vector3 d = point - e.position;
    d.w = 0.0f;
    const float f = VectorFieldFalloff(Vector3Length(d), e);
    // Out of reach: `heading` has not been written, so callers may read it only after a true
    // result.
    if (f <= 0.0f) return false;
    Vector3Normalize(d);
    // The vortex heading is the outward direction turned by a quarter: a point on the +x side gets
    // (0, 1) instead of (1, 0).
    heading[0] = vortex ? -d.y : d.x;
    heading[1] = vortex ? d.x : d.y;
    // A disabled element still reports the turned heading, with a zero vector.
    if (!e.enabled) return true;
    // The same pulse as in GetVector, repeated here because the turned heading replaces the
    // element's own.
    float phase = static_cast<float>(set.clock) * e.phaseSpeed;
    if (e.divisor > 0.0f) phase += std::fabs(point.x + point.y) / e.divisor;
    float s = e.strength;
    if (phase > 0.0f) s = s * std::sin(phase - kPiF * std::trunc(phase / kPiF));
    out = Vector3(heading[0] * s, heading[1] * s, 0.0f, 0.0f) * f;
    return true;
}

// The same, leaving the turned heading in the element as the other consumers expect.
void AroundVector(Vector3& out, VectorFieldSet& set, int32_t first, const Vector3& point, bool vortex) {
    float heading[2];
    if (!AroundVectorOf(out, set, first, point, vortex, heading)) return;
    // Holds until Animate next writes the heading from the parameters. For a point out of reach
    // the earlier heading stays.
    set.elements[first].cosHeading = heading[0];
    set.elements[first].sinHeading = heading[1];
}

}  // namespace

void VectorFieldUniformVector(Vector3& out, VectorFieldSet& set, int32_t first, const Vector3& point) {
    UniformVectorOf(out, set, first, point);
}

void VectorFieldRadialVector(Vector3& out, VectorFieldSet& set, int32_t first, const Vector3& point) {
    AroundVector(out, set, first, point, false);
}

void VectorFieldVortexVector(Vector3& out, VectorFieldSet& set, int32_t first, const Vector3& point) {
    AroundVector(out, set, first, point, true);
}

namespace {

// Walks the chain link by link and adds up the links that reach the point, each weighted by its
// falloff. It stops after two contributions, so where more links overlap, the ones earlier in the
// chain count.
void TubeVectorOf(Vector3& out, const VectorFieldSet& set, int32_t first, const Vector3& point) {
    out = Vector3();
    int32_t contributions = 0;
    int32_t index = first;
    for (int32_t steps = 0; steps < kVectorFieldMaxElements && ValidElement(index) && contributions < 2; ++steps) {
        const VectorFieldElement& e = set.elements[index];
        const int32_t nextIndex = e.next;
        // A link needs both ends, so the last element starts none and a chain of one adds nothing.
        if (!ValidElement(nextIndex)) break;
        const VectorFieldElement& n = set.elements[nextIndex];
        // Moved on before the tests below, since each `continue` would otherwise stay on the same
        // link.
        index = nextIndex;
        // A cheap rejection by the link's bounding sphere. AddRegion fills midpoint and bounding
        // from markup points; where bounding is still 0 the test fails and the link is skipped.
        if (!(Vector3Distance(point, e.midpoint) < e.bounding)) continue;
        const float length = e.length;
        if (!(length > 0.0f)) continue;
        const Vector3 rel = point - e.position;
        // The stored direction has unit length, so h is the distance along the link from its
        // start, negative before it.
        const float h = Vector3Dot(rel, e.direction);
        if (h < -e.innerRadius || h > length + e.outerRadius) continue;
        const float u = h / length;
        float f;
        Vector3 v;
        // Before the start or past the end, that end element alone decides, with the distance
        // measured to its position. In between, both ends are blended: at 4 along a link of 10, u
        // is 0.4 and the vector is 0.6 of the first plus 0.4 of the second.
        if (u <= 0.0f) {
            f = VectorFieldFalloff(Vector3Distance(point, e.position), e);
            VectorFieldElement::GetVector(v, set, e, point);
        } else if (u >= 1.0f) {
            f = VectorFieldFalloff(Vector3Distance(point, n.position), n);
            VectorFieldElement::GetVector(v, set, n, point);
        } else {
            const Vector3 foot = e.position + e.direction * h;
            Vector3 across = point - foot;
            across.w = 0.0f;
            f = VectorFieldFalloffLerp(Vector3Length(across), u, e, n);
            Vector3 ve, vn;
            VectorFieldElement::GetVector(ve, set, e, point);
            VectorFieldElement::GetVector(vn, set, n, point);
            v = ve * (1.0f - u) + vn * u;
        }
        if (f <= 0.0f) continue;
        out = out + v * f;
        ++contributions;
    }
}

}  // namespace

void VectorFieldTubeVector(Vector3& out, VectorFieldSet& set, int32_t first, const Vector3& point) {
    TubeVectorOf(out, set, first, point);
}

// Chooses by owner alone: the unit's own regions plus those owned by markup or effects. The point
// has no influence, and regions that are not active are included too.
uint32_t VectorFieldSet::GetMask(int32_t unitId, const Vector3&) const {
    // The marker is set even when no region matches, so an empty result can be told from a mask of
    // 0.
    uint32_t mask = kVectorFieldMaskComputed;
    for (int32_t i = 0; i < kVectorFieldMaxRegions; ++i) {
        const VectorFieldRegion& region = regions[i];
        if (region.def == nullptr) continue;
        if (region.owner == unitId || region.owner == kVectorFieldOwnerMarkup || region.owner == kVectorFieldOwnerEffect)
            mask |= 1u << i;
    }
    return mask;
}

// Radial and vortex regions leave their turned heading in their first element, so this query
// changes the set. SumRegionsAt is the form for a const set.
void VectorFieldSet::SumRegions(Vector3& out, uint32_t mask, const Vector3& point) {
    out = Vector3();
    // The top bit does not stand for a region.
    mask &= 0x7FFFFFFFu;
    for (int32_t i = 0; i < kVectorFieldMaxRegions; ++i) {
        if (!(mask & (1u << i)) || regions[i].def == nullptr) continue;
        Vector3 v;
        const int32_t first = regions[i].firstElement;
        switch (regions[i].Kind()) {
            case kVectorFieldUnit:
            case kVectorFieldCell: VectorFieldUniformVector(v, *this, first, point); break;
            case kVectorFieldRadial: VectorFieldRadialVector(v, *this, first, point); break;
            case kVectorFieldTube: VectorFieldTubeVector(v, *this, first, point); break;
            case kVectorFieldVortex: VectorFieldVortexVector(v, *this, first, point); break;
            default: continue;
        }
        out = out + v;
    }
}

namespace {

// The distance of a point from the segment a..b against the outer radius taken
// along it (before a: a's, past b: b's).
bool InTaperedLink(const Vector3& point, const VectorFieldElement& a, const VectorFieldElement& b) {
    Vector3 axis = b.position - a.position;
    axis.w = 0.0f;
    Vector3 rel = point - a.position;
    rel.w = 0.0f;
    // Working with squared length avoids a square root. For a link of 10 and a point 4 along it, h
    // is 40 and length2 is 100, so u is 0.4; outer radii 2 and 7 then allow a distance below 4. A
    // link of length 0 gives h = 0 and becomes the sphere of a.
    const float length2 = Vector3LengthSquared(axis);
    const float h = length2 > 0.0f ? Vector3Dot(rel, axis) : 0.0f;
    if (h <= 0.0f) return Vector3Length(rel) < a.outerRadius;
    if (h >= length2) return Vector3Distance(point, b.position) < b.outerRadius;
    const float u = h / length2;
    Vector3 across = rel - axis * u;
    across.w = 0.0f;
    return Vector3Length(across) < a.outerRadius + u * (b.outerRadius - a.outerRadius);
}

bool InFirstSphere(const VectorFieldSet& set, int32_t first, const Vector3& point) {
    if (!ValidElement(first)) return false;
    const VectorFieldElement& e = set.elements[first];
    return Vector3Distance(point, e.position) < e.outerRadius;
}

}  // namespace

// Goes by position and outer radius only; enabled and the activity masks are not read, so a
// disabled region can be reported. Regions with an owner of 0 or more are left out, and kinds
// other than radial, vortex and tube have no shape here.
uint32_t VectorFieldSet::ShapesContaining(const Vector3& point) const {
    uint32_t mask = 0;
    for (int32_t i = 0; i < kVectorFieldMaxRegions; ++i) {
        const VectorFieldRegion& region = regions[i];
        if (region.def == nullptr || region.owner >= 0 || !ValidElement(region.firstElement)) continue;
        const int32_t kind = region.Kind();
        bool inside = false;
        if (kind == kVectorFieldRadial || kind == kVectorFieldVortex) {
            inside = InFirstSphere(*this, region.firstElement, point);
        } else if (kind == kVectorFieldTube) {
            // A chain of one element is its sphere; a longer one is inside when
            // any link holds the point.
            const VectorFieldElement& head = elements[region.firstElement];
            if (!ValidElement(head.next)) inside = InFirstSphere(*this, region.firstElement, point);
            int32_t index = region.firstElement;
            // The first link that holds the point ends the walk. For a single element the sphere
            // test above has already decided, and the loop adds nothing.
            for (int32_t steps = 0; !inside && steps < kVectorFieldMaxElements && ValidElement(index); ++steps) {
                const int32_t next = elements[index].next;
                if (!ValidElement(next)) break;
                inside = InTaperedLink(point, elements[index], elements[next]);
                index = next;
            }
        }
        if (inside) mask |= 1u << i;
    }
    return mask;
}

// Returns the bit of the lowest matching slot, or 0 when the unit has no region of that kind.
uint32_t VectorFieldSet::UnitRegionBit(int32_t unitId) const {
    for (int32_t i = 0; i < kVectorFieldMaxRegions; ++i)
        if (regions[i].def != nullptr && regions[i].owner == unitId && regions[i].Kind() == kVectorFieldUnit)
            return 1u << i;
    return 0;
}

// Tests just the first element's sphere, whatever the kind or owner, and only for regions that are
// in activeMask.
uint32_t VectorFieldSet::SpheresContaining(const Vector3& point) const {
    uint32_t mask = 0;
    // bits & (bits - 1) drops the lowest set bit, so the loop runs once per region: 10100 in
    // binary visits slot 2, then slot 4.
    for (uint32_t bits = activeMask & ~kVectorFieldMaskComputed; bits != 0; bits &= bits - 1) {
        const int32_t i = std::countr_zero(bits);
        const VectorFieldRegion& region = regions[i];
        if (region.def == nullptr || region.ElementCount() == 0) continue;
        if (InFirstSphere(*this, region.firstElement, point)) mask |= 1u << i;
    }
    return mask;
}

// Keeps the active regions among `bits` and lets each of two groups shut out others. With group
// 001 and exclusion 110, the bits 011 become 001. The second round sees what the first one left,
// so a group removed there no longer excludes anything.
uint32_t VectorFieldSet::FilterMask(uint32_t bits) const {
    bits &= activeMask & ~kVectorFieldMaskComputed;
    for (int32_t k = 0; k < 2; ++k)
        if (bits & groupMask[k]) bits &= ~exclusionMask[k];
    return bits;
}

// Adds up by kind as SumRegions does, but the turned headings go into a local array and are
// dropped, so the set stays unchanged.
void VectorFieldSet::SumRegionsAt(Vector3& out, uint32_t mask, const Vector3& point) const {
    out = Vector3();
    // The marker from GetMask has to go first, or the loop would take it for a slot number.
    mask &= ~kVectorFieldMaskComputed;
    for (; mask != 0; mask &= mask - 1) {
        const int32_t i = std::countr_zero(mask);
        if (regions[i].def == nullptr) continue;
        Vector3 v;
        float heading[2];
        const int32_t first = regions[i].firstElement;
        switch (regions[i].Kind()) {
            case kVectorFieldUnit:
            case kVectorFieldCell: UniformVectorOf(v, *this, first, point); break;
            case kVectorFieldRadial: AroundVectorOf(v, *this, first, point, false, heading); break;
            case kVectorFieldTube: TubeVectorOf(v, *this, first, point); break;
            case kVectorFieldVortex: AroundVectorOf(v, *this, first, point, true, heading); break;
            default: continue;
        }
        out = out + v;
    }
}

}  // namespace qel
