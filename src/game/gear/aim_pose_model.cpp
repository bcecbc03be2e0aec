/*
 * Sums polynomial terms of a direction's features, weighting each term by one row of a two-column
 * coefficient matrix. Evaluate checks the model, computes the scaled features, then walks the
 * terms in the matrix's row order. The finders pick a model by key, and their null result can go
 * straight into Evaluate, which then returns false with zero outputs.
 */
#include "game/gear/aim_pose_model.h"

#include <cmath>

#include "core/math/scalar.h"
#include "data/objects/gear_object_data.h"

namespace {

// Features hold at most this many values: the longest row a model may ask.
constexpr int32_t kMaxFeatures = kGearAimPoseMaxFeatures;

float FeatureValue(const AimPoseFeature& f, const qel::Vector3& x, float lengthCap) {
    float v = 0.0f;
    switch (f.kind) {
        case 0: v = x.x; break;
        case 1: v = x.y; break;
        case 2: v = x.z; break;
        case 3:
        // Zero points along negative y. For (1, 0, 0) atan2 gives -pi, less pi/2 is -3pi/2, which
        // wraps to pi/2.
        case 4: v = qel::AngleWrapPi(std::atan2(-x.y, -x.x) - static_cast<float>(qel::kPi) * 0.5f); break;
        case 5: v = std::atan2(x.z, std::sqrt(x.x * x.x + x.y * x.y)); break;
        case 6:
            v = qel::Vector3Length(x);
            if (lengthCap > 0.0f && v > lengthCap) v = lengthCap;
            break;
        default: v = 0.0f; break;
    }
    return v * f.scale;
}

}  // namespace

int32_t AimPoseModel::RowsNeeded() const {
    return static_cast<int32_t>(GearAimPoseRowsNeeded(featureCount, list.termMode));
}

bool AimPoseModel::Evaluate(const AimPoseModel* model, const qel::Vector3& in, float out[2]) {
    out[0] = out[1] = 0.0f;
    // The count bound protects the stack array f and comes before RowsNeeded uses the count. Zero
    // features need no list: the constant row alone then counts.
    if (model == nullptr || model->coefficients == nullptr || model->featureCount < 0 ||
        model->featureCount > kMaxFeatures || (model->featureCount > 0 && model->list.features == nullptr) ||
        model->rows < model->RowsNeeded())
        return false;
    qel::Vector3 x = in;
    x.w = 0.0f;
    if (qel::Vector3CanNormalize(x)) qel::Vector3Normalize(x);
    const int32_t n = model->featureCount;
    float f[kMaxFeatures];
    for (int32_t i = 0; i < n; ++i) f[i] = FeatureValue(model->list.features[i], x, model->list.lengthCap);
    int32_t row = 0;
    auto add = [&](float term) {
        out[0] += term * model->coefficients[row * 2];
        out[1] += term * model->coefficients[row * 2 + 1];
        ++row;
    };
    add(1.0f);
    for (int32_t i = 0; i < n; ++i) add(f[i]);
    // Term order must match the matrix. With two features the rows are 1, f0, f1, f0f0, f0f1,
    // f1f1, so f0f1 is row 4 and reads coefficients 8 and 9.
    if (model->list.termMode == 1 || model->list.termMode == 2)
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i; j < n; ++j) add(f[i] * f[j]);
    if (model->list.termMode == 2)
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i; j < n; ++j)
                for (int32_t k = j; k < n; ++k) add(f[i] * f[j] * f[k]);
    return true;
}

const AimPoseModel* AimPoseModelSet::FindByAnim(const AimPoseModelSet* set, int32_t animation) {
    if (set == nullptr || set->count <= 0 || set->models == nullptr) return nullptr;
    // The result points into the set's own array, so it lives no longer than that array.
    for (int16_t i = 0; i < set->count; ++i)
        if (set->models[i].list.animationKey == animation) return &set->models[i];
    return nullptr;
}

const AimPoseModel* AimPoseModelSet::FindByKey(const AimPoseModelSet* set, int32_t key) {
    if (set == nullptr || set->count <= 0 || set->models == nullptr) return nullptr;
    for (int16_t i = 0; i < set->count; ++i)
        if (set->models[i].list.defaultKey == key) return &set->models[i];
    return nullptr;
}
