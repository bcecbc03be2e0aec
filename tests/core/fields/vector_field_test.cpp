/*
 * Checks how a vector field set chains and claims element slots, how it adds, animates and removes
 * regions, and which vector it gives at a point. The tests expect exact slot numbers, which works
 * because each starts from a cleared set. DefFixture supplies a definition whose elements also
 * hold running state such as the countdown, so an update writes into the fixture and the tests
 * read the result there. A region keeps a pointer to its definition, so the fixture has to outlive
 * the updates of that region.
 */
#include "core/fields/vector_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/memory/allocator.h"

using namespace qel;

namespace {

// A definition whose element table lives in the engine arena, as level data does.
struct DefFixture {
    VectorFieldDef def{};
    VectorFieldElementParams* params = nullptr;

    explicit DefFixture(int32_t count) {
        // A count of 0 still allocates one element, while elementCount stays 0 and the definition
        // counts as empty.
        const size_t bytes = sizeof(VectorFieldElementParams) * static_cast<size_t>(count > 0 ? count : 1);
        params = static_cast<VectorFieldElementParams*>(GetDefaultAllocator()->Alloc(bytes, kMemTagMisc));
        // Zeroed running words matter: with countdown 0, the first step of a tick or more draws
        // new targets.
        std::memset(params, 0, bytes);
        def.strength = 1.0f;
        def.elementCount = count;
        def.elements = params;
        for (int32_t k = 0; k < count; ++k) {
            VectorFieldElementParams& p = params[k];
            p.enabled = 1;
            p.intervalLow = p.intervalHigh = 1.0f;
            p.outerRadius = 10.0f;
            p.innerRadius = 2.0f;
        }
    }
    ~DefFixture() { GetDefaultAllocator()->Free(params); }
    // A steady element: strength s along heading h (radians), no pulse, no drift.
    void Steady(int32_t k, float s, float h) {
        VectorFieldElementParams& p = params[k];
        p.strength = p.strengthTarget = s;
        p.heading = p.headingTarget = h;
        // The ranges are in level data units, so dividing by the scales makes a new draw give s
        // and h again.
        p.strengthLow = p.strengthHigh = s / kVectorFieldStrengthScale;
        p.headingLow = p.headingHigh = h / kVectorFieldDegreesToRadians;
        p.countdown = 1000000;
    }
};

struct VectorFieldTest : ::testing::Test {
    VectorFieldSet set;
    void SetUp() override { set.Clear(); }
};

}  // namespace

// A chain holds at most 19 elements, so 20 is refused even when the set is free. With 0 to 29
// taken only slot 30 is left: two elements are refused, one returns 30.
TEST_F(VectorFieldTest, AllocElementsRefusesLongChainsAndShortSupply) {
    EXPECT_EQ(set.AllocElements(20), -1);
    EXPECT_EQ(set.AllocElements(19), 0);
    for (int32_t i = 0; i < 30; ++i) set.elements[i].inUse = 1;
    VectorFieldSet before = set;
    EXPECT_EQ(set.AllocElements(2), -1);
    EXPECT_EQ(std::memcmp(&before, &set, sizeof(set)), 0) << "a refused request changes nothing";
    EXPECT_EQ(set.AllocElements(1), 30);
    EXPECT_EQ(set.elements[30].next, -1);
}

// With 1 and 3 taken, the chain runs 0, 2, 4 and ends with -1; the return value is its head.
TEST_F(VectorFieldTest, AllocElementsLinksFreeElementsInIndexOrder) {
    set.elements[1].inUse = 1;
    set.elements[3].inUse = 1;
    ASSERT_EQ(set.AllocElements(3), 0);
    EXPECT_EQ(set.elements[0].next, 2);
    EXPECT_EQ(set.elements[2].next, 4);
    EXPECT_EQ(set.elements[4].next, -1);
    EXPECT_EQ(set.elements[0].inUse, 0) << "claiming is AddRegion's business";
}

TEST_F(VectorFieldTest, AddRegionClaimsSlotsAndRemoveRegionsFreesThem) {
    DefFixture a(2), b(1);
    const Vector3 at(1, 2, 3);
    EXPECT_EQ(set.AddRegion(7, kVectorFieldUnit, &a.def, &at, nullptr, nullptr), 0);
    EXPECT_EQ(set.AddRegion(8, kVectorFieldRadial, &b.def, &at, nullptr, nullptr), 1);
    EXPECT_EQ(set.regionCount, 2);
    EXPECT_EQ(set.elementCount, 3);
    EXPECT_EQ(set.kindCount[kVectorFieldUnit], 1);
    EXPECT_EQ(set.regions[0].lastUpdate, 0) << "updated once at the current clock";
    EXPECT_EQ(set.regions[0].ElementCount(), 2);
    EXPECT_EQ(set.kindMask[kVectorFieldUnit], 1u);
    EXPECT_EQ(set.activeMask, 3u);
    EXPECT_TRUE(Vector3Equal(set.elements[1].position, at));

    // A null definition matches whatever the owner has. Region 0 and its two elements are freed,
    // while region 1 keeps its slot and element 2: nothing moves down, so indices stay valid.
    set.RemoveRegions(7, nullptr);
    EXPECT_EQ(set.regionCount, 1);
    EXPECT_EQ(set.elementCount, 1);
    EXPECT_EQ(set.regions[0].def, nullptr);
    EXPECT_EQ(set.elements[0].inUse, 0);
    EXPECT_EQ(set.elements[1].inUse, 0);
    EXPECT_EQ(set.elements[2].inUse, 1);
    set.RemoveRegions(8, &a.def);
    EXPECT_EQ(set.regionCount, 1) << "another definition of the owner stays";
}

TEST_F(VectorFieldTest, AddRegionRefusesA32ndRegionAndEmptyDefinitions) {
    DefFixture one(1), none(0);
    EXPECT_EQ(set.AddRegion(1, kVectorFieldUnit, &none.def, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(set.regionCount, 0);
    EXPECT_EQ(set.elements[0].inUse, 0);
    // 31 regions need 31 elements: the set is full after them.
    for (int32_t i = 0; i < kVectorFieldMaxRegions; ++i)
        ASSERT_EQ(set.AddRegion(1, kVectorFieldUnit, &one.def, nullptr, nullptr, nullptr), i);
    // This separates the two limits; otherwise the call could fail for want of an element and the
    // region limit would go untested.
    set.elements[30].inUse = 0;  // an element is free, but no region slot is
    VectorFieldSet before = set;
    EXPECT_EQ(set.AddRegion(1, kVectorFieldUnit, &one.def, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(std::memcmp(&before, &set, sizeof(set)), 0);
}

// The steps of 1, 49 and 927 ticks stay far below the countdown of 1000000, so no new targets are
// drawn. The uniform vector does not depend on the point.
TEST_F(VectorFieldTest, SteadyElementGivesItsFullStrengthAlongItsHeading) {
    DefFixture d(1);
    d.Steady(0, 3.0f, 0.5f);
    ASSERT_EQ(set.AddRegion(1, kVectorFieldUnit, &d.def, nullptr, nullptr, nullptr), 0);
    for (int32_t clock : {1, 50, 977}) {
        set.clock = clock;
        set.UpdateAll(clock);
        Vector3 v;
        VectorFieldUniformVector(v, set, 0, Vector3(123.0f, -45.0f, 6.0f));
        EXPECT_NEAR(v.x, 3.0f * std::cos(0.5f), 1e-5f);
        EXPECT_NEAR(v.y, 3.0f * std::sin(0.5f), 1e-5f);
        EXPECT_EQ(v.z, 0.0f);
    }
}

// No region is needed: the element is passed in and the set supplies the clock. The phase is 2 *
// 0.25 + (1 + 1) / 4 = 1, so strength 2 is scaled by sin(1).
TEST_F(VectorFieldTest, PhaseAndDivisorPulseBetweenZeroAndFullStrength) {
    VectorFieldElement e{};
    e.enabled = 1;
    e.strength = 2.0f;
    e.cosHeading = 1.0f;
    e.phaseSpeed = 0.25f;
    e.divisor = 4.0f;
    set.clock = 2;  // phase 0.5 from the clock
    Vector3 v;
    VectorFieldElement::GetVector(v, set, e, Vector3(1.0f, 1.0f, 0.0f));  // + 2/4
    EXPECT_NEAR(v.x, 2.0f * std::sin(1.0f), 1e-5f);
    e.enabled = 0;
    VectorFieldElement::GetVector(v, set, e, Vector3());
    EXPECT_EQ(v.x, 0.0f);
}

// Strength falls linearly from full at inner radius 2 to zero at outer radius 10. Six units from
// the centre that is (10 - 6) / (10 - 2) = 0.5.
TEST_F(VectorFieldTest, RadialAndVortexFallOffBetweenTheRadii) {
    DefFixture d(1);
    d.Steady(0, 1.0f, 0.0f);
    const Vector3 centre(10.0f, 0.0f, 0.0f);
    ASSERT_EQ(set.AddRegion(-1, kVectorFieldRadial, &d.def, &centre, nullptr, nullptr), 0);
    struct Case { Vector3 point; float x; float y; } cases[] = {
        {Vector3(20.0f, 0.0f, 0.0f), 0.0f, 0.0f},    // at the outer radius
        {Vector3(12.0f, 0.0f, 0.0f), 1.0f, 0.0f},    // at the inner radius
        {Vector3(10.0f, -6.0f, 0.0f), 0.0f, -0.5f},  // half way, pointing outward
    };
    for (const Case& c : cases) {
        Vector3 v;
        VectorFieldRadialVector(v, set, 0, c.point);
        EXPECT_NEAR(v.x, c.x, 1e-5f);
        EXPECT_NEAR(v.y, c.y, 1e-5f);
    }
    Vector3 v;
    // The region was added as radial: the function called, not the stored kind, decides the shape
    // here. Outward +x turned by a quarter gives +y.
    VectorFieldVortexVector(v, set, 0, Vector3(12.0f, 0.0f, 0.0f));
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v.y, 1.0f, 1e-5f) << "counter-clockwise about the element";
}

// Halfway along the link both ends weigh the same, (2 + 4) / 2 = 3. At distance 6 the falloff (10
// - 6) / (10 - 2) halves that to 1.5.
TEST_F(VectorFieldTest, TubeBlendsTheEndElementsEquallyBesideTheMiddle) {
    DefFixture d(2);
    d.Steady(0, 2.0f, 0.0f);
    d.Steady(1, 4.0f, 0.0f);
    ASSERT_EQ(set.AddRegion(-1, kVectorFieldUnit, &d.def, nullptr, nullptr, nullptr), 0);
    // Lay the chain out by hand as a markup polyline would: (0,0) to (10,0).
    VectorFieldElement& a = set.elements[0];
    VectorFieldElement& b = set.elements[1];
    a.position = Vector3(0, 0, 0);
    b.position = Vector3(10, 0, 0);
    a.direction = Vector3(1, 0, 0);
    a.midpoint = Vector3(5, 0, 0);
    a.length = 10.0f;
    // Half the length plus the outer radius, measured from the midpoint. A point 30 away lies
    // beyond 15 and gives exactly zero.
    a.bounding = 5.0f + 10.0f;
    Vector3 v;
    VectorFieldTubeVector(v, set, 0, Vector3(5.0f, 1.0f, 0.0f));
    EXPECT_NEAR(v.x, 3.0f, 1e-5f);
    VectorFieldTubeVector(v, set, 0, Vector3(5.0f, 6.0f, 0.0f));   // radius 6 of 2..10
    EXPECT_NEAR(v.x, 3.0f * 0.5f, 1e-5f);
    VectorFieldTubeVector(v, set, 0, Vector3(5.0f, 30.0f, 0.0f));  // outside the bound
    EXPECT_EQ(v.x, 0.0f);
}

// An interval of 1 is 60 ticks. The zero countdown runs out on the first tick, so draws fall on
// clocks 1, 61, 121 and 181.
TEST_F(VectorFieldTest, IntervalOfOneRetargetsEvery60Ticks) {
    DefFixture d(1);
    d.params[0].strengthLow = 0.0f;
    d.params[0].strengthHigh = 1.0f;
    ASSERT_EQ(set.AddRegion(1, kVectorFieldUnit, &d.def, nullptr, nullptr, nullptr), 0);
    std::vector<int32_t> draws;
    for (int32_t clock = 1; clock <= 200; ++clock) {
        const int32_t before = d.params[0].countdown;
        set.clock = clock;
        set.UpdateAll(clock);
        // Between draws the countdown only falls, so a rise marks a draw.
        if (d.params[0].countdown > before) draws.push_back(clock);
    }
    ASSERT_EQ(draws.size(), 4u);
    for (size_t k = 1; k < draws.size(); ++k) EXPECT_EQ(draws[k] - draws[k - 1], 60);
    EXPECT_EQ(d.params[0].accumulatedTicks, 200);
    // The strength reaches its target exactly when the next one is drawn.
    EXPECT_GE(d.params[0].strength, 0.0f);
    EXPECT_LE(d.params[0].strength, kVectorFieldStrengthScale);
}

// A region with nothing enabled still gets its slot, but its mask bits stay clear. Updates refresh
// the masks, so enabling the element in the definition takes effect with the next UpdateAll.
TEST_F(VectorFieldTest, DisabledElementsLeaveTheRegionInactive) {
    DefFixture d(1);
    d.params[0].enabled = 0;
    d.params[0].strength = 5.0f;
    ASSERT_EQ(set.AddRegion(kVectorFieldOwnerEffect, kVectorFieldUnit, &d.def, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(set.activeMask, 0u);
    EXPECT_EQ(set.effectMask, 0u);
    EXPECT_EQ(d.params[0].strength, 0.0f);
    d.params[0].enabled = 1;
    set.UpdateAll(1);
    EXPECT_EQ(set.activeMask, 1u);
    EXPECT_EQ(set.effectMask, 1u);
}

// Mask 3 picks regions 0 and 1. The second call gives 2 and not 5, so the output is overwritten
// rather than added to.
TEST_F(VectorFieldTest, SumRegionsAddsTheRegionsOfTheMask) {
    DefFixture a(1), b(1);
    a.Steady(0, 1.0f, 0.0f);
    b.Steady(0, 2.0f, 0.0f);
    set.AddRegion(1, kVectorFieldUnit, &a.def, nullptr, nullptr, nullptr);
    set.AddRegion(1, kVectorFieldCell, &b.def, nullptr, nullptr, nullptr);
    Vector3 v;
    set.SumRegions(v, 3u, Vector3());
    EXPECT_NEAR(v.x, 3.0f, 1e-5f);
    set.SumRegions(v, 0x80000002u, Vector3());
    EXPECT_NEAR(v.x, 2.0f, 1e-5f) << "bit 31 is ignored";
}

// Past an end only that end's element counts: (0, 11) is 1 beyond b, within its inner radius 2,
// and gives b's full 4.
TEST_F(VectorFieldTest, TubeEndsUseTheirOwnElementAndChainsCanSteerTheHeading) {
    DefFixture d(2);
    d.Steady(0, 2.0f, 0.0f);
    d.Steady(1, 4.0f, 0.0f);
    d.params[0].aimAlongChain = 1;
    d.params[0].countdown = 0;            // new targets on the next tick
    // With a drawn heading of 0, the target of pi/2 can only come from the chain's direction.
    // Adding at clock 0 makes no step, so the draw happens after the chain is laid out.
    d.params[0].headingLow = d.params[0].headingHigh = 0.0f;
    ASSERT_EQ(set.AddRegion(-1, kVectorFieldTube, &d.def, nullptr, nullptr, nullptr), 0);
    VectorFieldElement& a = set.elements[0];
    VectorFieldElement& b = set.elements[1];
    a.position = Vector3(0, 0, 0);
    b.position = Vector3(0, 10, 0);
    a.direction = Vector3(0, 1, 0);
    a.midpoint = Vector3(0, 5, 0);
    a.length = 10.0f;
    a.bounding = 15.0f;
    Vector3 v;
    VectorFieldTubeVector(v, set, 0, Vector3(0, 11, 0));  // past the far end, inside b's radius
    EXPECT_NEAR(v.x, 4.0f, 1e-5f);
    VectorFieldTubeVector(v, set, 0, Vector3(0, -1, 0));  // before the near end
    EXPECT_NEAR(v.x, 2.0f, 1e-5f);

    set.clock = 1;
    set.UpdateAll(1);
    EXPECT_NEAR(d.params[0].headingTarget, 1.5707964f, 1e-5f) << "aimed along the chain (+y)";
}

// The masks hold one bit per region, 0 to 4 in the order added. ShapesContaining leaves out
// regions 0 and 3, which belong to units, and follows the tube along its links. SpheresContaining
// reports those two as well but misses a point between two tube elements.
TEST_F(VectorFieldTest, ParticleQueriesFindTheShapesSpheresAndUnitRegionsHoldingAPoint) {
    DefFixture unit(1), radial(1), tube(3), owned(1), vortex(1);
    for (DefFixture* d : {&unit, &radial, &owned, &vortex}) d->Steady(0, 1.0f, 0.0f);
    // The radius is interpolated along a link: (4 + 8) / 2 = 6 in the middle of the first, (8 + 2)
    // / 2 = 5 in the second.
    const float radii[3] = {4.0f, 8.0f, 2.0f};   // a tapered tube
    for (int32_t k = 0; k < 3; ++k) {
        tube.Steady(k, 1.0f, 0.0f);
        tube.params[k].innerRadius = 0.0f;
        tube.params[k].outerRadius = radii[k];
    }
    const Vector3 right(100.0f, 0.0f, 0.0f), far(200.0f, 0.0f, 0.0f);
    ASSERT_EQ(set.AddRegion(7, kVectorFieldUnit, &unit.def, nullptr, nullptr, nullptr), 0);        // at the origin
    ASSERT_EQ(set.AddRegion(-1, kVectorFieldRadial, &radial.def, &right, nullptr, nullptr), 1);
    ASSERT_EQ(set.AddRegion(-1, kVectorFieldTube, &tube.def, nullptr, nullptr, nullptr), 2);
    ASSERT_EQ(set.AddRegion(5, kVectorFieldRadial, &owned.def, &right, nullptr, nullptr), 3);      // a unit's
    ASSERT_EQ(set.AddRegion(-2, kVectorFieldVortex, &vortex.def, &far, nullptr, nullptr), 4);
    // The tube's links run (0,100) - (20,100) - (40,100).
    for (int32_t k = 0; k < 3; ++k) set.elements[2 + k].position = Vector3(20.0f * k, 100.0f, 0.0f);

    struct Case {
        Vector3 point;
        uint32_t shapes;
        uint32_t spheres;
    };
    const Case cases[] = {
        {Vector3(105.0f, 0.0f, 0.0f), 0x2, 0xA},   // the unit's radial region is no shape of no unit
        {Vector3(110.0f, 0.0f, 0.0f), 0x0, 0x0},   // at the radius is outside
        {Vector3(10.0f, 105.0f, 0.0f), 0x4, 0x0},  // mid first link: radius 6
        {Vector3(10.0f, 107.0f, 0.0f), 0x0, 0x0},
        {Vector3(30.0f, 104.0f, 0.0f), 0x4, 0x0},  // mid second link: radius 5
        {Vector3(-3.0f, 100.0f, 0.0f), 0x4, 0x4},  // before the start: the start's 4
        {Vector3(43.0f, 100.0f, 0.0f), 0x0, 0x0},  // past the end: the end's 2
        {Vector3(200.0f, 5.0f, 0.0f), 0x10, 0x10},
        {Vector3(0.0f, 0.0f, 5.0f), 0x0, 0x1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set.ShapesContaining(c.point), c.shapes) << c.point.x << " " << c.point.y;
        EXPECT_EQ(set.SpheresContaining(c.point), c.spheres) << c.point.x << " " << c.point.y;
    }
    EXPECT_EQ(set.UnitRegionBit(7), 0x1u);
    EXPECT_EQ(set.UnitRegionBit(5), 0x0u) << "its region is radial, not unit-wide";
    EXPECT_EQ(set.UnitRegionBit(8), 0x0u);

    // Groups: reaching group 0 shuts exclusion 0 out; bits the set has not
    // active never pass.
    set.groupMask[0] = 0x2;
    set.exclusionMask[0] = 0x8;
    // 0xA reaches group 0 through bit 1, so bit 3 is dropped and 0x2 is left. 0x8 alone reaches no
    // group and passes.
    EXPECT_EQ(set.FilterMask(0xA), 0x2u);
    EXPECT_EQ(set.FilterMask(0x8), 0x8u);
    EXPECT_EQ(set.FilterMask(0x80000000u | (1u << 20) | 0x1), 0x1u);

    // The particles' sum is SumRegions' without turning the radial element.
    const Vector3 at(103.0f, 4.0f, 0.0f);
    // The point is (3, 4) from the radial centre, so the outward cosine is 3 / 5 = 0.6.
    // SumRegionsAt has to run first, because SumRegions stores that heading in the element.
    const float cosBefore = set.elements[1].cosHeading, sinBefore = set.elements[1].sinHeading;
    Vector3 quiet, turning;
    set.SumRegionsAt(quiet, 0x13, at);
    EXPECT_EQ(set.elements[1].cosHeading, cosBefore);
    EXPECT_EQ(set.elements[1].sinHeading, sinBefore);
    set.SumRegions(turning, 0x13, at);
    EXPECT_GT(Vector3LengthSquared(quiet), 0.0f);
    EXPECT_FLOAT_EQ(quiet.x, turning.x);
    EXPECT_FLOAT_EQ(quiet.y, turning.y);
    EXPECT_NEAR(set.elements[1].cosHeading, 0.6f, 1e-5f);
}

// Strength becomes a byte with the fraction cut off: 0.5 * 255 = 127.5 gives 127. Countdowns are
// capped at 1 << 30, and negative numbers and NaN end up as 0.
TEST_F(VectorFieldTest, NumbersOutOfRangeInLevelDataAreClamped) {
    struct Case { float strength; float interval; uint8_t byte; int32_t countdown; } cases[] = {
        {0.5f, 1.0f, 127, 60},
        {2.0f, 1e20f, 255, 1 << 30},
        {-1.0f, -3.0f, 0, 0},
        {std::nanf(""), std::nanf(""), 0, 0},
    };
    for (const Case& c : cases) {
        // The previous fixture is already destroyed, so its region must be dropped before the set
        // is updated again.
        set.Clear();
        DefFixture d(1);
        d.def.strength = c.strength;
        d.params[0].intervalLow = d.params[0].intervalHigh = c.interval;
        ASSERT_EQ(set.AddRegion(1, kVectorFieldUnit, &d.def, nullptr, nullptr, nullptr), 0);
        set.UpdateAll(1);
        EXPECT_EQ(set.regions[0].strengthByte, c.byte) << c.strength;
        EXPECT_EQ(d.params[0].countdown, c.countdown) << c.interval;
    }
}

TEST_F(VectorFieldTest, RunningWordsFromLevelDataStepAcrossTheClockWrapWithoutOverflow) {
    // Elapsed ticks are clock minus lastStep: 46 + 50 = 96. In the third row the difference is
    // negative and counts as 0. The second row puts countdown and total near the ends of the
    // range, where plain int32_t arithmetic would overflow.
    struct Case { int32_t lastStep; int32_t clock; int32_t countdown; int32_t accumulated; int32_t ticks; } cases[] = {
        {-50, 46, 10, 0, 96},                                   // the step stamp lies before the clock's wrap
        {-2084501497, 1000, std::numeric_limits<int32_t>::min() + 5, 2147483647, 2084502497},
        {2147483600, 100, 10, 5, 0},                            // a stamp "ahead" of the clock: no step
    };
    for (const Case& c : cases) {
        set.Clear();
        DefFixture d(1);
        d.params[0].lastStep = c.lastStep;
        d.params[0].countdown = c.countdown;
        d.params[0].accumulatedTicks = c.accumulated;
        set.clock = c.clock;   // adding a region animates it at the set's clock
        ASSERT_EQ(set.AddRegion(1, kVectorFieldUnit, &d.def, nullptr, nullptr, nullptr), 0);
        // The expected sum is formed in uint32_t, where wrapping is defined; adding the ticks to
        // 2147483647 as signed numbers would be undefined.
        EXPECT_EQ(d.params[0].accumulatedTicks,
                  static_cast<int32_t>(static_cast<uint32_t>(c.accumulated) + static_cast<uint32_t>(c.ticks)))
            << c.lastStep;
        // Whatever the stored countdown, a step that runs it out draws a new one in range.
        if (c.ticks > 0) {
            EXPECT_GE(d.params[0].countdown, 0) << c.lastStep;
        }
    }
}
