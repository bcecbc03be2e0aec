/*
 * Fits polynomials that turn features of a pose back into the two blend parameters that produced
 * it. PoseModels::Create runs PoseModel::Fit for the object's descriptors while the instance sits
 * at the origin, then stores the table on the object, so a later instance of that object returns
 * early. Fit either takes given coefficients or drives animation processor 0 over a grid of
 * parameter pairs, evaluates the pose for each and collects feature rows. Solve expands those rows
 * through DesignRow, which fixes the order of the coefficients, and solves for both parameters at
 * once. The animation state changed by sampling is saved first and put back on success and on
 * failure.
 */
#include "instance/model/pose_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "anim/anim_component.h"
#include "instance/model/instance_pose.h"
#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/res/section_span.h"
#include "instance/record/instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = 1.57079632679490f;
constexpr float kSampledBlendRate = 100.0f;

// A parameter sample i of `count` over the range; a single sample sits in the
// middle of the range (the spacing would divide by count - 1 = 0).
float ParameterSample(int32_t i, int32_t count, int32_t range) {
    if (count <= 1) return range == 1 ? 0.5f : 0.0f;
    // Sample 1 of 5 gives t = 0.25, which is returned as 0.25 for range 1 and as -0.5 for other
    // ranges, so the ends are 0 and 1 or -1 and 1.
    const float t = static_cast<float>(i) / static_cast<float>(count - 1);
    return range == 1 ? t : 2.0f * t - 1.0f;
}

// The instance's bone and marker matrices for its current pose: the animation
// rebuild, or the rigid pose at its own frame when nothing animates the bones.
void EvaluatePose(Instance* instance) {
    // The element before bone 0 holds the instance's own frame, so the array needs a valid slot in
    // front of its first bone. It is refreshed from position and rotation before either way of
    // posing runs.
    if (instance->boneMatrices != nullptr) {
        qel::Matrix4 frame;
        qel::Matrix4BuildRotationZYX(frame, instance->rotation);
        qel::Matrix4SetTranslation(frame, instance->position);
        instance->boneMatrices[-1] = frame;
    }
    AnimProcessor* processor = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    if (processor != nullptr && processor->model != nullptr)
        INSTANCE_RebuildTransforms(instance);
    else
        INSTANCE_SetPoseBoneMatrices(instance, instance->model);
}

bool BoneMatrix(const Instance* instance, int32_t bone, qel::Matrix4& out) {
    // Descriptor ids reach this unchecked, so the range test here keeps a bad one from reading
    // outside the matrices.
    if (instance->boneMatrices == nullptr || bone < 0 || bone >= INSTANCE_GetBoneCount(instance)) return false;
    out = instance->boneMatrices[bone];
    return true;
}

qel::Vector3 Row(const qel::Matrix4& m, int r) { return qel::Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }

// The point and pointing direction the descriptor samples; false when its
// bones are not the instance's.
bool SamplePoint(Instance* instance, const AnimProcessor& processor, const PoseSampleDescriptor& d,
                 qel::Vector3& point, qel::Vector3& direction) {
    qel::Matrix4 a, b;
    switch (d.pointSource) {
    case 1:
        INSTANCE_GetMarkerMatrixByFirstId(instance, d.idA, a, false);
        INSTANCE_GetMarkerMatrixByFirstId(instance, d.idB, b, false);
        point = (Row(a, 3) + Row(b, 3)) * 0.5f;
        // The factor -0.5 averages the two markers' second axes and reverses the result in one
        // step.
        direction = (Row(a, 1) + Row(b, 1)) * -0.5f;
        break;
    case 2:
        INSTANCE_GetMarkerMatrixByFirstId(instance, (processor.flags & kAnimProcessorUseMarkerB) ? d.idB : d.idA, a,
                                          false);
        point = Row(a, 3);
        direction = Row(a, 1) * -1.0f;
        break;
    case 3:
        if (!BoneMatrix(instance, d.idA, a)) return false;
        point = Row(a, 3);
        direction = Row(a, 1);
        break;
    case 4:
        if (!BoneMatrix(instance, d.idA, a) || !BoneMatrix(instance, d.idB, b)) return false;
        point = Row(b, 3);
        // The direction runs from bone A to bone B while the point starts at B, so steps along it
        // go on beyond B. With A at (0,0,0) and B at (0,2,0), the first point is (0,2,0) and the
        // direction normalises to (0,1,0).
        direction = Row(b, 3) - Row(a, 3);
        break;
    default:
        INSTANCE_GetMarkerMatrixByFirstId(instance, d.idA, a, false);
        point = Row(a, 3);
        direction = Row(a, 1) * -1.0f;
        break;
    }
    point.w = direction.w = 0.0f;
    // A zero direction, such as two bones at one place, has no length to divide by and stays zero;
    // steps along it then do not move the point.
    if (!qel::Vector3IsZero(direction)) qel::Vector3Normalize(direction);
    return true;
}

// Kinds 0 to 2 and 6 read the point itself, so they carry distance; kinds 3 to 5 read v, the
// normalised point, and give angles in radians. Kind 4 also needs the first blend parameter, which
// is one of the two values being fitted. An unknown kind adds a column of zeros.
float FeatureValue(uint8_t kind, const qel::Vector3& point, const qel::Vector3& v, float firstParameter) {
    switch (kind) {
    case 0: return point.x;
    case 1: return point.y;
    case 2: return point.z;
    case 3: return PoseModel_Heading(v.x, v.y);
    case 4: return PoseModel_SignedHeading(PoseModel_Heading(v.x, v.y), firstParameter);
    case 5: return std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y));
    case 6: return qel::Vector3Length(point);
    default: return 0.0f;
    }
}

}  // namespace

float PoseModel_Heading(float x, float y) {
    // Heading 0 points along -y: (0,-1) gives pi/2 - pi/2 = 0. For (1,0) the arc tangent is -pi,
    // so h is -3pi/2 and the wrap below makes it pi/2.
    float h = std::atan2(-y, -x) - kHalfPi;
    // The test includes -pi itself so that straight back, (0,1), comes out as +pi and not as
    // either of two values.
    if (h <= -kPi) h += 2.0f * kPi;
    if (h > kPi) h -= 2.0f * kPi;
    return h;
}

float PoseModel_SignedHeading(float h, float p1) {
    // A heading with the same sign as p1 snaps to the nearer end of the opposite half turn, and
    // one with the opposite sign passes through. With p1 = 0.5, a heading of 0.3 becomes 0, 2.0
    // becomes -pi and -0.3 stays -0.3.
    if (p1 < 0.0f && h < 0.0f) return h > -kHalfPi ? 0.0f : kPi;
    if (p1 > 0.0f && h > 0.0f) return h < kHalfPi ? 0.0f : -kPi;
    if (p1 == 0.0f) return 0.0f;
    return h;
}

// Columns run constant, linear, squares and pairs with i <= j, then triples with i <= j <= k. For
// two inputs and a cubic model that is 1, x0, x1, x0x0, x0x1, x1x1, x0x0x0, x0x0x1, x0x1x1,
// x1x1x1. Stored coefficients follow this order, so changing it invalidates given ones.
void PoseModel::DesignRow(const PoseModel& model, const float* x, float* row) {
    const int32_t n = model.inputs;
    const bool cubic = model.descriptor != nullptr && model.descriptor->degreeKind == 2;
    for (int32_t t = 0; t < model.terms; ++t) row[t] = 0.0f;
    row[0] = 1.0f;
    int32_t q = 1 + n;
    int32_t c = 1 + n + model.quadraticTerms;
    for (int32_t i = 0; i < n; ++i) {
        row[1 + i] = x[i];
        for (int32_t j = i; j < n && model.quadraticTerms > 0; ++j) {
            row[q++] = x[i] * x[j];
            // Only the write depends on the degree, while c advances regardless. A row has just
            // model.terms slots, so a model without cubic terms must not be written here.
            for (int32_t k = j; k < n; ++k, ++c)
                if (cubic) row[c] = x[i] * x[j] * x[k];
        }
    }
}

void PoseModel::Solve(PoseModel& model, int32_t count, const float* inputs, const float* outputs) {
    Matrix design;
    Matrix targets;
    // If either matrix cannot be sized, the model keeps the coefficients it had, which for a new
    // model means none.
    if (!design.Resize(static_cast<uint32_t>(count), static_cast<uint32_t>(model.terms)) ||
        !targets.Resize(static_cast<uint32_t>(count), 2))
        return;
    std::vector<float> row(static_cast<size_t>(model.terms));
    for (int32_t s = 0; s < count; ++s) {
        DesignRow(model, inputs + static_cast<size_t>(s) * model.inputs, row.data());
        for (int32_t t = 0; t < model.terms; ++t) design.At(s, t) = row[t];
        targets.At(s, 0) = outputs[2 * s];
        targets.At(s, 1) = outputs[2 * s + 1];
    }
    // The design matrix is replaced by its pseudo-inverse, terms x count, so multiplying by the
    // count x 2 targets gives one terms x 2 result with a column per blend parameter.
    design.DampedPseudoInverse(0.0f);
    model.coefficients = MatrixMultiply(design, targets);
    model.coefficients.Print();
    // The constant is cleared after the solve and only in column 0: all-zero inputs then give
    // exactly 0 for the first parameter, while the second keeps its fitted constant.
    if (model.descriptor != nullptr && model.descriptor->zeroConstant && model.coefficients.Rows() > 0)
        model.coefficients.At(0, 0) = 0.0f;
}

std::unique_ptr<PoseModel> PoseModel::FromCoefficients(const PoseSampleDescriptor& d, const ObjectDefinition& def,
                                                       uint32_t dataSize) {
    const int32_t n = d.featureCount;
    // Zero inputs are accepted here, unlike in Fit, because given coefficients need no features to
    // sample.
    if (n < 0 || n > kPoseSampleMaxFeatures) {
        QEL_DPRINTF(g_dcInstance, "Pose model: %d inputs is not a model\n", n);
        return nullptr;
    }
    auto model = std::make_unique<PoseModel>();
    model->inputs = n;
    model->quadraticTerms = PoseModel_QuadraticTerms(n, d.degreeKind);
    model->cubicTerms = PoseModel_CubicTerms(n, d.degreeKind);
    model->terms = PoseModel_TermCount(n, d.degreeKind);
    // The model points into the object's definition data and does not copy the descriptor, so that
    // data must outlive the model.
    model->descriptor = &d;
    const SectionSpan span(&def, dataSize);
    // The loop below reads two floats per term straight from the object's data, so the whole range
    // is checked before the pointer is followed.
    if (!span.Holds(d.coefficients.Offset(), static_cast<uint64_t>(model->terms) * 2, 4, 4)) {
        QEL_DPRINTF(g_dcInstance, "Pose model: the given coefficients lie outside the object\n");
        return nullptr;
    }
    model->coefficients.Resize(static_cast<uint32_t>(model->terms), 2);
    const float* given = d.coefficients.Get();
    for (int32_t t = 0; t < model->terms; ++t) {
        model->coefficients.At(t, 0) = given[2 * t];
        model->coefficients.At(t, 1) = given[2 * t + 1];
    }
    if (d.zeroConstant) model->coefficients.At(0, 0) = 0.0f;
    return model;
}

std::unique_ptr<PoseModel> PoseModel::Fit(Instance* instance, const ObjectDefinition& def, uint32_t dataSize,
                                          uint32_t index) {
    const ObjectDefinitionBlock* block = def.block.Get();
    if (block == nullptr || index >= block->poseSampleCount || block->poseSamples.IsNull()) return nullptr;
    const PoseSampleDescriptor& d = block->poseSamples.Get()[index];
    // Given coefficients are tested before the source, so a descriptor with both still yields a
    // model and needs no animation.
    if (d.given) return FromCoefficients(d, def, dataSize);
    if (d.source == 1) return nullptr;
    AnimProcessor* processor = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    if (processor == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Pose model %u: the instance has no animation to sample\n", index);
        return nullptr;
    }
    const int32_t n = d.featureCount;
    const SectionSpan span(&def, dataSize);
    if (n <= 0 || n > kPoseSampleMaxFeatures ||
        !span.Holds(d.features.Offset(), static_cast<uint64_t>(n), sizeof(PoseSampleFeature), 4)) {
        QEL_DPRINTF(g_dcInstance, "Pose model %u: %d features do not fit the descriptor data\n", index, n);
        return nullptr;
    }
    const int32_t c1 = d.firstCount, c2 = d.secondCount, c3 = d.directionCount;
    // Every parameter pair contributes c3 points: counts of 3, 2 and 4 make 24 samples, with 24 x
    // n inputs and 48 outputs.
    const int32_t samples = c1 * c2 * c3;
    if (samples == 0) {
        QEL_DPRINTF(g_dcInstance, "Pose model %u: a sample count of 0 gives no samples\n", index);
        return nullptr;
    }
    if (d.animEntry < 0 || d.animEntry >= def.animCount) {
        QEL_DPRINTF(g_dcInstance, "Pose model %u: animation %d is not the object's\n", index, d.animEntry);
        return nullptr;
    }
    auto model = std::make_unique<PoseModel>();
    model->inputs = n;
    model->quadraticTerms = PoseModel_QuadraticTerms(n, d.degreeKind);
    model->cubicTerms = PoseModel_CubicTerms(n, d.degreeKind);
    model->terms = PoseModel_TermCount(n, d.degreeKind);
    model->descriptor = &d;
    std::vector<float> inputs(static_cast<size_t>(samples) * n);
    std::vector<float> outputs(static_cast<size_t>(samples) * 2);
    const PoseSampleFeature* features = d.features.Get();

    // The sampling plays on processor 0; what it played before comes back after.
    // (The sampling changes section 0, the blend parameters and the tracks'
    // blend rates; a processor owns its tracks, so those are what is kept.)
    const AnimSection savedSection = *processor->GetSection(0);
    float savedParams[3];
    std::copy(processor->blendParams, processor->blendParams + 3, savedParams);
    std::vector<float> savedRates;
    for (int32_t t = 0; t < processor->TrackCount(); ++t) savedRates.push_back(processor->GetTrack(t)->blendRate);
    processor->StartAnimRequest(0, d.animEntry, 0, 0);
    // Runs after the start request, so whatever rate that leaves on a track is overwritten for the
    // sampling.
    for (int32_t t = 0; t < processor->TrackCount(); ++t) processor->GetTrack(t)->blendRate = kSampledBlendRate;
    EvaluatePose(instance);
    int32_t s = 0;
    bool usable = true;
    for (int32_t i = 0; i < c1 && usable; ++i) {
        const float p1 = ParameterSample(i, c1, d.firstRange);
        for (int32_t j = 0; j < c2 && usable; ++j) {
            const float p2 = ParameterSample(j, c2, d.secondRange);
            processor->blendParams[0] = p1;
            processor->blendParams[1] = p2;
            // SamplePoint reads the matrices, so the pose has to be rebuilt after the parameters
            // change and before sampling.
            EvaluatePose(instance);
            qel::Vector3 point, direction;
            if (!SamplePoint(instance, *processor, d, point, direction)) {
                // Ends both loops without returning, because the processor state below still has
                // to be restored.
                usable = false;
                break;
            }
            // Declared outside the step loop: a point too close to the origin to normalise, or not
            // finite, keeps the direction of the step before it.
            qel::Vector3 v;
            for (int32_t k = 0; k < c3; ++k, ++s) {
                // The first sample is the source point and later ones accumulate: with a unit
                // direction and a step of 10, the points lie 0, 10, 20 and so on along it.
                if (k > 0) point = point + direction * d.directionStep;
                const float lengthSquared = qel::Vector3LengthSquared(point);
                if (std::isfinite(lengthSquared) && lengthSquared > FLT_MIN) qel::Vector3GetNormalized(point, v);
                float* row = inputs.data() + static_cast<size_t>(s) * n;
                // The weights are part of what the coefficients are fitted to, so features given
                // to the finished model must be scaled the same way.
                for (int32_t f = 0; f < n; ++f) row[f] = features[f].weight * FeatureValue(features[f].kind, point, v, p1);
                // All points along one direction share a parameter pair, which teaches the fit
                // that distance along the aim does not change the answer.
                outputs[2 * s] = p1;
                outputs[2 * s + 1] = p2;
            }
        }
    }
    *processor->GetSection(0) = savedSection;
    std::copy(savedParams, savedParams + 3, processor->blendParams);
    // Bounded by both counts, since the number of tracks may differ from when the rates were
    // saved.
    for (int32_t t = 0; t < processor->TrackCount() && t < static_cast<int32_t>(savedRates.size()); ++t)
        processor->GetTrack(t)->blendRate = savedRates[static_cast<size_t>(t)];
    // Without this the bone matrices would still show the last sampled pose.
    EvaluatePose(instance);
    if (!usable) {
        QEL_DPRINTF(g_dcInstance, "Pose model %u: bone %u or %u is not the instance's\n", index, d.idA, d.idB);
        return nullptr;
    }
    Solve(*model, samples, inputs.data(), outputs.data());
    return model;
}

void PoseModels::Create(Instance* instance) {
    if (instance == nullptr || instance->object == nullptr || instance->object->poseModels != nullptr) return;
    const auto* definition = static_cast<const ObjectDefinition*>(instance->object->objectData);
    const ObjectDefinitionBlock* block = definition != nullptr ? definition->block.Get() : nullptr;
    if (block == nullptr || block->poseSampleCount == 0) return;
    const ObjectDefinition& def = *definition;
    auto table = std::make_shared<PoseModelTable>();
    // The count is stored in 16 bits, so it is capped at 65535 instead of wrapping.
    table->count = static_cast<uint16_t>(block->poseSampleCount > 0xFFFF ? 0xFFFF : block->poseSampleCount);
    const qel::Vector3 position = instance->position;
    const qel::Vector3 rotation = instance->rotation;
    // Features read matrix positions directly. An instance standing at x = 100 would otherwise add
    // 100 to every x feature and tie the shared fit to that place.
    instance->position = qel::Vector3();
    instance->rotation = qel::Vector3();
    // A failed fit is pushed as null, which keeps each model at the index of its descriptor.
    for (uint32_t i = 0; i < table->count; ++i)
        table->models.push_back(PoseModel::Fit(instance, def, instance->object->dataSize, i));
    instance->position = position;
    instance->rotation = rotation;
    // Fit left the matrices posed at the origin, so they are rebuilt at the restored place.
    EvaluatePose(instance);
    instance->object->poseModels = table;
}

const PoseModelTable* PoseModels::Get(const Instance* instance) {
    if (instance == nullptr || instance->object == nullptr) return nullptr;
    // The cast must name the same type that Create stores in poseModels.
    return static_cast<const PoseModelTable*>(instance->object->poseModels.get());
}
