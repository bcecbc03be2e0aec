// Pose-parameter models: per object, polynomial fits from features of a
// marker's or bone's pose to the two blend parameters of an aiming blend,
// sampled from the object's own animation at its first instance's birth.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "instance/model/dense_matrix.h"

struct Instance;
struct ObjectDefinition;
struct PoseSampleDescriptor;

struct PoseModel {
    Matrix coefficients;                 // terms x 2
    int32_t inputs = 0;
    int32_t quadraticTerms = 0;
    int32_t cubicTerms = 0;
    int32_t terms = 0;
    const PoseSampleDescriptor* descriptor = nullptr;

    // A fitted model, or null (source 1, bad descriptor data, nothing to sample).
    static std::unique_ptr<PoseModel> Fit(Instance* instance, const ObjectDefinition& def, uint32_t dataSize,
                                          uint32_t index);
    // The descriptor's given coefficients; null when they do not lie in the
    // object's data.
    static std::unique_ptr<PoseModel> FromCoefficients(const PoseSampleDescriptor& descriptor,
                                                       const ObjectDefinition& def, uint32_t dataSize);
    // Least squares over `count` samples: `inputs` has count x model.inputs
    // values, `outputs` count pairs. Prints the coefficients.
    static void Solve(PoseModel& model, int32_t count, const float* inputs, const float* outputs);
    // One design row of the model's terms for one sample's inputs.
    static void DesignRow(const PoseModel& model, const float* x, float* row);
};

// The object's table: one model per descriptor, null where it gives none.
struct PoseModelTable {
    uint16_t count = 0;
    std::vector<std::unique_ptr<PoseModel>> models;
};

struct PoseModels {
    // Fits every descriptor of the instance's object once, in the instance's own
    // frame (position and rotation zeroed, then restored), and stores the table
    // with the object. Nothing when the object has one already or names none.
    static void Create(Instance* instance);
    // The object's table, or null before it was fitted.
    static const PoseModelTable* Get(const Instance* instance);
};

// Heading of a direction in the game's convention, wrapped into (-pi, pi].
float PoseModel_Heading(float x, float y);
// The heading kept on the side of the first blend parameter's sign.
float PoseModel_SignedHeading(float heading, float firstParameter);
