#include "physics/sweep_and_prune.h"
#include "physics/physics_warning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using qel::Vector3;

namespace {

bool Lists(const SweepAndPruneBox* box, const SweepAndPruneBox* other) {
    for (const SweepAndPrunePairNode* n = box->pairs; n; n = n->next)
        if (n->box == other) return true;
    return false;
}

struct Destroy {
    void operator()(SweepAndPrune* s) const { SweepAndPrune::Destroy(s); }
};
using Structure = std::unique_ptr<SweepAndPrune, Destroy>;

}  // namespace

TEST(SweepAndPrune, TouchingBoxesPairAndPassiveBoxesKeepNoList) {
    Structure sap(SweepAndPrune::Create(8, 8));
    SweepAndPruneBox* a = sap->AddBox({0, 0, 0}, {1, 1, 1}, false);
    SweepAndPruneBox* b = sap->AddBox({1, 0, 0}, {2, 1, 1}, false);   // touches a
    SweepAndPruneBox* p = sap->AddBox({0, 0, 0}, {2, 1, 1}, true);
    SweepAndPruneBox* q = sap->AddBox({0, 0, 0}, {2, 1, 1}, true);
    EXPECT_TRUE(Lists(a, b) && Lists(b, a));
    EXPECT_TRUE(Lists(a, p) && Lists(b, p));
    EXPECT_EQ(p->pairs, nullptr);
    EXPECT_FALSE(Lists(p, q) || Lists(q, p));
    sap->RemoveBox(b);
    EXPECT_FALSE(Lists(a, b));
    EXPECT_EQ(sap->BoxCount(), 3);
}

TEST(SweepAndPrune, UpdateKeepsTheThresholdAndRefusesBadBoxes) {
    Structure sap(SweepAndPrune::Create(4, 4));
    SweepAndPruneBox* a = sap->AddBox({0, 0, 0}, {1, 1, 1}, false);
    SweepAndPruneBox* far = sap->AddBox({5, 5, 5}, {6, 6, 6}, true);
    sap->UpdateBox(a, {0.09f, 0, 0}, {1.09f, 1, 1});
    EXPECT_EQ(a->min.x, 0.0f) << "under 0.1 units: no move";
    sap->UpdateBox(a, {4.5f, 4.5f, 4.5f}, {5.5f, 5.5f, 5.5f});   // jumps past its old extent
    EXPECT_TRUE(Lists(a, far));
    sap->UpdateBox(a, {0, 0, NAN}, {1, 1, 1});
    EXPECT_EQ(a->min.x, 4.5f);
    SweepAndPruneBox* inverted = sap->AddBox({1, 1, 1}, {0, 0, 0}, true);
    EXPECT_EQ(inverted->min.x, -1.0f);
    EXPECT_EQ(inverted->max.z, 1.0f);
    sap->AddBox({0, 0, 0}, {1, 1, 1}, true);
    ClearPhysicsWarning();
    EXPECT_EQ(sap->AddBox({0, 0, 0}, {1, 1, 1}, true), nullptr) << "out of boxes";
    EXPECT_STREQ(GetLastPhysicsWarning(), "WARNING: [SweepAndPrune] Out of space for boxes!\n");
    EXPECT_EQ(GetPhysicsWarningCountdown(), 1);
    ClearPhysicsWarning();
}

TEST(SweepAndPrune, QueryCapacityAndShiftedOrigin) {
    Structure sap(SweepAndPrune::Create(8, 0));
    for (int i = 0; i < 5; ++i) sap->AddBox({0, 0, 0}, {1, 1, 1}, false)->userValue = static_cast<uintptr_t>(i + 1);
    uintptr_t out[8] = {};
    EXPECT_EQ(sap->QueryBox({0, 0, 0}, {1, 1, 1}, out, 2), 2);
    sap->ShiftOrigin({100, 0, 0});
    EXPECT_EQ(sap->QueryBox({0, 0, 0}, {1, 1, 1}, out, 8), 0);
    EXPECT_EQ(sap->QueryBox({100, 0, 0}, {101, 1, 1}, out, 8), 5);
    EXPECT_EQ(sap->PairNodesInUse(), 0) << "no pair capacity: no pairs";
}
