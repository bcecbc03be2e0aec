// The world's wind and current regions. A region is a chain of elements; each
// element carries a strength, a heading, a spatial wave divisor and a phase speed
// that drift toward randomly drawn targets, so the field gusts and turns. Queries
// add up the horizontal vectors (z = 0) of the regions a caller selects by mask.
//
// Units load their fields from level data (kinds 1 and 2), markup shapes give
// radial, tube and vortex fields (kinds 3 to 5) and effects add fields of their
// own. Everything here runs on the game thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ref32.h"

struct MarkupItem;  // the instance model's markup shape

namespace qel {

// Level data: the parameters of one element, with a running part the animation
// writes back at run time. Angles are stored in degrees, rates in "per minute";
// the animation converts them with the factors below.
struct VectorFieldElementParams {
    uint8_t enabled;
    uint8_t aimAlongChain;       // kind 4: the heading offset follows the chain
    uint8_t pad[2];
    float intervalLow;           // retarget interval, in units of 60 clock ticks
    float intervalHigh;
    float strengthLow;           // x kVectorFieldStrengthScale
    float strengthHigh;
    float headingLow;            // degrees
    float headingHigh;
    float divisorLow;            // x kVectorFieldDivisorScale
    float divisorHigh;
    float phaseSpeedRpm;         // revolutions per minute
    float innerRadius;           // full effect inside
    float outerRadius;           // no effect beyond
    // Running part.
    int32_t accumulatedTicks;
    int32_t lastStep;            // clock of the last animation step
    int32_t countdown;           // ticks left until new targets are drawn
    float strength;
    float strengthTarget;
    float strengthRate;
    float heading;
    float headingTarget;
    float headingRate;
    float divisor;
    float divisorTarget;
    float divisorRate;
    float phaseSpeed;            // radians per tick
};
static_assert(sizeof(VectorFieldElementParams) == 100);
static_assert(offsetof(VectorFieldElementParams, intervalLow) == 4);
static_assert(offsetof(VectorFieldElementParams, phaseSpeedRpm) == 36);
static_assert(offsetof(VectorFieldElementParams, accumulatedTicks) == 48);
static_assert(offsetof(VectorFieldElementParams, strength) == 60);
static_assert(offsetof(VectorFieldElementParams, heading) == 72);
static_assert(offsetof(VectorFieldElementParams, divisor) == 84);
static_assert(offsetof(VectorFieldElementParams, phaseSpeed) == 96);

// Level data: one field definition (read only at run time).
struct VectorFieldDef {
    uint8_t flagA;
    uint8_t flagB;
    uint8_t flagC;               // bit 0 used
    uint8_t pad;
    float strength;              // 0 to 1
    int32_t elementCount;
    Ref32<VectorFieldElementParams> elements;   // [elementCount]
};
static_assert(sizeof(VectorFieldDef) == 16);
static_assert(offsetof(VectorFieldDef, strength) == 4);
static_assert(offsetof(VectorFieldDef, elementCount) == 8);
static_assert(offsetof(VectorFieldDef, elements) == 12);

inline constexpr float kVectorFieldIntervalScale = 60.0f;
inline constexpr float kVectorFieldStrengthScale = 8.0f;
inline constexpr float kVectorFieldDegreesToRadians = 0.017453292f;
inline constexpr float kVectorFieldDivisorScale = 100.60183f;
inline constexpr float kVectorFieldRpmToRadiansPerTick = 0.10471976f;

// Region kinds.
inline constexpr int32_t kVectorFieldUnit = 1;      // the level settings' environment block
inline constexpr int32_t kVectorFieldCell = 2;      // a cell's environment block, at the cell
inline constexpr int32_t kVectorFieldRadial = 3;    // outward from each element
inline constexpr int32_t kVectorFieldTube = 4;      // along a markup polyline
inline constexpr int32_t kVectorFieldVortex = 5;    // counter-clockwise about each element
inline constexpr int32_t kVectorFieldKindCount = 6;

// Owner tags of regions that belong to no unit.
inline constexpr int32_t kVectorFieldOwnerMarkup = -1;
inline constexpr int32_t kVectorFieldOwnerEffect = -2;

inline constexpr int32_t kVectorFieldMaxRegions = 31;
inline constexpr int32_t kVectorFieldMaxElements = 31;
inline constexpr int32_t kVectorFieldMaxChain = 19;
// Bit 31 of a region mask: the mask has been computed (GetMask).
inline constexpr uint32_t kVectorFieldMaskComputed = 0x80000000u;

struct VectorFieldSet;

struct VectorFieldElement {
    float strength;
    float divisor;               // 0 or less: no spatial term
    float phaseSpeed;            // radians per tick
    float cosHeading;            // radial and vortex queries overwrite the heading
    float sinHeading;
    Vector3 direction;           // unit direction of the segment to the next element
    Vector3 midpoint;            // of that segment
    float bounding;              // half the segment length plus the larger outer radius
    float length;                // of the segment
    float innerRadius;
    float outerRadius;
    Vector3 position;
    uint8_t inUse;
    uint8_t enabled;
    int16_t next;                // -1 at the end of a chain

    // Moves the element's channels toward their targets, drawing new targets when
    // the countdown runs out, and copies the running values into `element`.
    static void Animate(VectorFieldSet& set, VectorFieldElement& element, const VectorFieldElement& previous,
                        int32_t clock, VectorFieldElementParams& params, int32_t kind);
    // The element's vector at a point: its strength along its heading, pulsed by
    // the phase; zero when disabled.
    static void GetVector(Vector3& out, const VectorFieldSet& set, const VectorFieldElement& element,
                          const Vector3& point);
};

struct VectorFieldRegion {
    int32_t lastUpdate;          // clock of the last update, -1 after creation
    int32_t owner;               // unit id, kVectorFieldOwnerMarkup or kVectorFieldOwnerEffect
    const VectorFieldDef* def;   // null: the slot is free
    const void* object;          // source object (the cell, for kind 2) or null
    int8_t firstElement;         // -1 none
    uint8_t strengthByte;        // trunc(definition strength x 255)
    uint16_t flags;              // bits 0-3 kind, 4-8 element count, 9 definition flag C bit 0

    int32_t Kind() const { return flags & 0xF; }
    int32_t ElementCount() const { return (flags >> 4) & 0x1F; }
};

// Positions the set asks of other subsystems: a markup item's polyline point
// (world space) and the position a source object (a cell) reports. Installed by
// their owners at start; while a hook is missing the point is the origin.
using VectorFieldMarkupPointFn = void (*)(const MarkupItem* item, Vector3& out, int32_t index);
using VectorFieldObjectPositionFn = void (*)(const void* object, Vector3& out);
void SetVectorFieldMarkupHook(VectorFieldMarkupPointFn hook);
void SetVectorFieldObjectHook(VectorFieldObjectPositionFn hook);

struct VectorFieldSet {
    int32_t clock;
    int32_t kindCount[kVectorFieldKindCount];
    uint32_t activeMask;
    uint32_t effectMask;         // owner tag kVectorFieldOwnerEffect
    uint32_t flagAMask;
    uint32_t flagBMask;
    uint32_t kindMask[kVectorFieldKindCount];   // indexed by kind (1 to 5)
    // Two region groups, each with the regions it shuts out: a particle's wind
    // that reaches a region of group k does not feel exclusion mask k (see
    // FilterMask). Nothing loads groups yet, so all four stay 0.
    uint32_t groupMask[2];
    uint32_t exclusionMask[2];
    int32_t regionCount;
    int32_t elementCount;
    VectorFieldRegion regions[kVectorFieldMaxRegions];
    VectorFieldElement elements[kVectorFieldMaxElements];

    // Zero state: no region, no element, clock 0.
    void Clear();

    // A new region over `def`'s elements. With a markup item the elements sit on
    // its polyline points; else with a source object at the object's position;
    // else at `position` (origin when null). Returns the region index, or -1 when
    // no slot or too few elements are free, or the definition has no element (the
    // set is then unchanged).
    int32_t AddRegion(int32_t owner, int32_t kind, const VectorFieldDef* def, const Vector3* position,
                      const void* object, const MarkupItem* markup);
    // Frees every region of the owner (and of that definition, when one is given)
    // with its elements.
    void RemoveRegions(int32_t owner, const VectorFieldDef* def);
    // Frees that one region with its elements; nothing for a free slot.
    void RemoveRegion(int32_t region);
    // First index of a chain of `count` free elements linked in index order, or -1
    // (nothing changes) when count is above 19 or fewer are free. The elements
    // are not marked in use here.
    int32_t AllocElements(int32_t count);
    // Animates the region's elements and sets its mask bits, once per clock value.
    void UpdateRegion(int32_t region, int32_t clock);
    // Clears the per-frame masks and updates every region in use.
    void UpdateAll(int32_t clock);

    // The regions that can reach a point of a unit: those of the unit and those
    // of no unit (markup shapes, effects), with bit 31 set to mark the mask as
    // computed. Each region's own query gives nothing beyond its reach.
    uint32_t GetMask(int32_t unitId, const Vector3& point) const;

    // Sum over the regions of a 31-bit mask (bit 31 ignored) of each region's
    // query by kind, at a point; z = 0.
    void SumRegions(Vector3& out, uint32_t mask, const Vector3& point);

    // What a particle's wind asks of the set. All of it only reads the set, so
    // update jobs on several threads may ask at once while the set holds still.
    // Regions of no unit (markup and effect regions) of the radial, tube and
    // vortex kinds whose shape holds the point: nearer to the first element
    // than its outer radius (radial, vortex), or, for a tube, nearer to one link
    // of its element chain than the outer radius taken along that link (before
    // the link's start the start's, past its end the end's).
    uint32_t ShapesContaining(const Vector3& point) const;
    // The bit of the first unit-wide region (kind 1) of unit `unitId`, or 0.
    uint32_t UnitRegionBit(int32_t unitId) const;
    // Active regions that have elements and whose first element's outer radius
    // exceeds the point's distance from that element.
    uint32_t SpheresContaining(const Vector3& point) const;
    // The bits limited to the active mask, then less exclusion mask 0 when
    // they meet group mask 0, then less exclusion mask 1 when they meet group
    // mask 1.
    uint32_t FilterMask(uint32_t bits) const;
    // The sum SumRegions gives, without writing the radial and vortex
    // elements' headings.
    void SumRegionsAt(Vector3& out, uint32_t mask, const Vector3& point) const;
};

// The one set of the game.
extern VectorFieldSet gVectorFieldSet;

// A timed region of an effect: a radial region of the definition's elements
// at the position, owned by no unit. The region index, or -1 when the set
// has no room.
int32_t VectorField_AddRegion(const VectorFieldDef* def, const Vector3& position);
// Frees the region an effect added, while it still holds that definition.
void VectorField_RemoveRegion(int32_t region, const VectorFieldDef* def);
// The set's enable word: while 0 the frame does not advance the regions.
// Starts at 1.
extern int32_t gVectorFieldSetEnable;

// 0 at or beyond the outer radius, 1 within the inner radius, linear between.
float VectorFieldFalloff(float distance, const VectorFieldElement& element);
// The same with radii interpolated from a to b by t.
float VectorFieldFalloffLerp(float distance, float t, const VectorFieldElement& a, const VectorFieldElement& b);

// Point queries; each adds up its chain's vectors into `out` (overwritten).
void VectorFieldUniformVector(Vector3& out, VectorFieldSet& set, int32_t first, const Vector3& point);
void VectorFieldRadialVector(Vector3& out, VectorFieldSet& set, int32_t first, const Vector3& point);
void VectorFieldTubeVector(Vector3& out, VectorFieldSet& set, int32_t first, const Vector3& point);
void VectorFieldVortexVector(Vector3& out, VectorFieldSet& set, int32_t first, const Vector3& point);

}  // namespace qel
