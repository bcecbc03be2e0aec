// The row format of the island solver, shared by the solver and the row
// builders of joints and contacts: one Jacobian row per constraint on its two
// bodies, and the step values every builder is handed.
#pragma once
#include "core/math/vector.h"

// One row of the constraint Jacobian: the body-1 halves (zero when the row
// has no body 1) and the body-2 halves. w lanes never enter a dot product.
struct alignas(64) ConstraintRow {
    qel::Vector4 linear1, angular1, linear2, angular2;
};
static_assert(sizeof(ConstraintRow) == 64);

// Handed to every row builder, in this order.
struct SolverStepInfo {
    float dt = 0.0f;
    float slop = 0.0f;              // penetration a contact keeps before its error acts
    float bounceThreshold = 0.0f;   // approach speed above which contacts bounce
    float invErrorReduction = 0.0f; // 1 / the world's error reduction, or 0
};
static_assert(sizeof(SolverStepInfo) == 16);
