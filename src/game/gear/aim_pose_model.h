// The small polynomial model the grapple item supplies to turn a local aim
// direction into the upper body's two aim blend values: features of the
// direction (components, elevation, length, heading), each scaled, expanded
// to a row [1, f.., pair products.., triple products..] and multiplied by a
// coefficient matrix of two columns.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct AimPoseFeature {
    uint8_t kind = 0;    // 0 x, 1 y, 2 z, 3/4 heading, 5 elevation, 6 length; above 6: 0
    float scale = 1.0f;
};

struct AimPoseFeatureList {
    int16_t defaultKey = 0;
    int16_t animationKey = 0;
    uint8_t termMode = 0;   // 0 linear, 1 adds the pair products i <= j, 2 also the triples i <= j <= k
    const AimPoseFeature* features = nullptr;
    float lengthCap = 0.0f;
};

struct AimPoseModel {
    const float* coefficients = nullptr;   // rows x 2
    int32_t rows = 0;
    int32_t featureCount = 0;
    int32_t quadraticCount = 0;
    AimPoseFeatureList list;

    // The number of rows the model's features and term mode need.
    int32_t RowsNeeded() const;
    // The two outputs for direction x (normalised when not zero). A model
    // whose coefficient matrix is shorter than its row, or without features
    // or coefficients, gives zero: it is data and may be wrong.
    static bool Evaluate(const AimPoseModel* model, const qel::Vector3& x, float out[2]);
};

struct AimPoseModelSet {
    int16_t count = 0;
    const AimPoseModel* models = nullptr;

    // The first model whose animation key (FindByAnim) or default key
    // (FindByKey) equals the argument; null when none or the count is not
    // above 0.
    static const AimPoseModel* FindByAnim(const AimPoseModelSet* set, int32_t animation);
    static const AimPoseModel* FindByKey(const AimPoseModelSet* set, int32_t key);
};
