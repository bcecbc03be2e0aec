// The dense-matrix library and the pose models fitted at an object's first
// birth: term layout, least squares that survive rank-deficient designs, the
// sampling over the object's animation, and descriptor data that cannot be used.
#include "instance/model/pose_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/model/dense_matrix.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"

using qel::Vector3;

namespace {

// Filled by Capture and kept between births, so a test that births twice clears it in between to
// see what the later birth printed.
std::vector<std::string> g_lines;
// Debug sink for the fixture below. Text from channels other than "Instance" is dropped, so a test
// can demand an exact number of lines from one birth, or none.
void Capture(const qel::DebugChannel* channel, const char* text) {
    if (std::string(channel->m_name) == "Instance") g_lines.push_back(text);
}

constexpr float kPi = 3.14159265f;

}  // namespace

TEST(DenseMatrix, IdentityInverseAndProductsAgree) {
    Matrix a = Matrix::Identity(3, 3);
    // The determinant is 4 * (15 - 2) - 3 * 30 = -38, so an inverse exists. The values are not
    // symmetric, which lets a mix-up of rows and columns show in the product.
    const float values[3][3] = {{4, 3, 0}, {6, 3, 1}, {0, 2, 5}};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c) a.At(r, c) = values[r][c];
    // Invert overwrites the matrix it is called on, so a copy is inverted and a stays whole for
    // the product and the sum.
    Matrix inverse = a;
    ASSERT_TRUE(inverse.Invert());
    const Matrix product = MatrixMultiply(a, inverse);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(product.At(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
    const Matrix sum = MatrixAdd(MatrixScale(a, 2.0f), a);
    EXPECT_FLOAT_EQ(sum.At(1, 0), 18.0f);
    Matrix t = Matrix::Identity(2, 3);
    t.At(0, 2) = 5.0f;
    t.Transpose();
    EXPECT_EQ(t.Rows(), 3u);
    EXPECT_FLOAT_EQ(t.At(2, 0), 5.0f);
    // After Transpose t is 3 by 2, so t times t would have to pair 2 columns with 3 rows.
    EXPECT_EQ(MatrixMultiply(t, t).Rows(), 0u) << "sizes that do not fit give an empty matrix";
}

TEST(DenseMatrix, SingularMatrixGivesZeroForTheUnknownsOfZeroPivots) {
    Matrix a = Matrix::Identity(3, 3);
    a.At(2, 2) = 0.0f;   // the third unknown is not determined
    // With this entry the matrix is {1, 2, 0}, {0, 1, 0}, {0, 0, 0}. Its upper 2 by 2 block has
    // the inverse {1, -2}, {0, 1}, which is where the -2 below comes from. Invert still reports
    // success: the unknown without a pivot gets 0 and no infinity or NaN spreads to the others.
    a.At(0, 1) = 2.0f;
    ASSERT_TRUE(a.Invert());
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(a.At(r, c)));
    EXPECT_EQ(a.At(2, 2), 0.0f);
    EXPECT_FLOAT_EQ(a.At(0, 1), -2.0f);
}

TEST(DenseMatrix, SizesPastTheElementLimitAreRefused) {
    Matrix m;
    // 2^16 * 2^15 is 2^31 elements, which still fits uint32_t but is one past the largest int32_t.
    // A refused Resize leaves the matrix with no rows.
    EXPECT_FALSE(m.Resize(1u << 16, 1u << 15));
    EXPECT_EQ(m.Rows(), 0u);
    EXPECT_TRUE(m.Resize(3, 2));
    EXPECT_FALSE(m.Invert()) << "not square";
}

TEST(PoseModelTerms, CountsFollowTheDegreeKind) {
    // A full cubic in n inputs has (n + 1)(n + 2)(n + 3) / 6 terms: 4, 10 and 20 for n of 1, 2 and
    // 3. Kind 1 reserves as many as kind 2. Kind 0 has the constant and the n linear terms, and
    // the unknown kind 7 counts like kind 0.
    struct Case {
        int32_t n, kind, terms;
    } cases[] = {{2, 2, 10}, {2, 1, 10}, {2, 0, 3}, {2, 7, 3}, {1, 2, 4}, {3, 2, 20}};
    for (const Case& c : cases) EXPECT_EQ(PoseModel_TermCount(c.n, c.kind), c.terms) << c.n << " " << c.kind;
}

TEST(PoseModelTerms, DesignRowOrdersLinearQuadraticThenCubicAndKindOneLeavesCubicZero) {
    // The model is put together by hand: 1 constant + 2 linear + 3 quadratic + 4 cubic = 10 terms.
    // It holds the descriptor by pointer, so the later change of degreeKind reaches DesignRow
    // without touching the model.
    PoseSampleDescriptor d{};
    d.degreeKind = 2;
    PoseModel model;
    model.inputs = 2;
    model.quadraticTerms = 3;
    model.cubicTerms = 4;
    model.terms = 10;
    model.descriptor = &d;
    const float x[2] = {2.0f, 3.0f};
    float row[10];
    PoseModel::DesignRow(model, x, row);
    // For x = (2, 3): 1; then 2, 3; then 4, 2 * 3, 9; then 8, 4 * 3, 2 * 9, 27. Coefficient rows
    // use the same order, so a change here changes what stored coefficients mean.
    const float expected[10] = {1, 2, 3, 4, 6, 9, 8, 12, 18, 27};
    for (int t = 0; t < 10; ++t) EXPECT_FLOAT_EQ(row[t], expected[t]) << t;
    d.degreeKind = 1;
    // The row still holds 8, 12, 18, 27 from the first call, so the zeros checked next must have
    // been written by DesignRow and not just left alone.
    PoseModel::DesignRow(model, x, row);
    for (int t = 6; t < 10; ++t) EXPECT_EQ(row[t], 0.0f) << t;
}

TEST(PoseModelSolve, FullRankFitRecoversKnownCoefficientsAndIdenticalRowsStayFinite) {
    PoseSampleDescriptor d{};
    d.degreeKind = 2;
    PoseModel model;
    model.inputs = 2;
    model.quadraticTerms = 3;
    model.cubicTerms = 4;
    model.terms = 10;
    model.descriptor = &d;
    // One row per term in DesignRow's order, one column per output.
    const float truth[10][2] = {{0.1f, -0.2f}, {0.5f, 0.0f}, {0.0f, 0.7f}, {0.05f, 0.0f}, {0.0f, -0.1f},
                                {0.02f, 0.03f}, {0.01f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.02f}, {-0.01f, 0.0f}};
    std::vector<float> inputs, outputs;
    // A 5 by 5 grid over -1 to 1 in steps of 0.5. Five different values per input are enough to
    // tell a cubic apart, and 25 samples for 10 terms leave the fit fully determined. The outputs
    // carry no noise, so the known coefficients must come back.
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const float x[2] = {-1.0f + 0.5f * i, -1.0f + 0.5f * j};
            float row[10];
            PoseModel::DesignRow(model, x, row);
            float y[2] = {0.0f, 0.0f};
            for (int t = 0; t < 10; ++t) {
                y[0] += row[t] * truth[t][0];
                y[1] += row[t] * truth[t][1];
            }
            inputs.insert(inputs.end(), x, x + 2);
            outputs.insert(outputs.end(), y, y + 2);
        }
    }
    PoseModel::Solve(model, 25, inputs.data(), outputs.data());
    ASSERT_EQ(model.coefficients.Rows(), 10u);
    for (uint32_t t = 0; t < 10; ++t) {
        EXPECT_NEAR(model.coefficients.At(t, 0), truth[t][0], 1e-4f) << t;
        EXPECT_NEAR(model.coefficients.At(t, 1), truth[t][1], 1e-4f) << t;
    }

    // Nine identical samples (a pose that does not move) for ten terms.
    std::vector<float> same(18, 0.0f), grid;
    // The inputs repeat while the outputs run over a 3 by 3 grid, so the design has rank 1 and no
    // exact fit exists. s / 3 is an integer division: s = 5 gives outputs (0, 1). Only finite
    // coefficients are asked for, not particular ones.
    for (int s = 0; s < 9; ++s) {
        same[2 * s] = 0.3f;
        same[2 * s + 1] = -1.2f;
        grid.push_back(-1.0f + (s / 3));
        grid.push_back(-1.0f + (s % 3));
    }
    PoseModel::Solve(model, 9, same.data(), grid.data());
    for (uint32_t t = 0; t < 10; ++t)
        for (uint32_t c = 0; c < 2; ++c) EXPECT_TRUE(std::isfinite(model.coefficients.At(t, c))) << t;
}

TEST(PoseModelHeading, QuarterTurnsAndTheSignedTable) {
    // The four expected values agree with atan2(first, -second): (0, -1) is heading 0 and the sign
    // follows the first argument.
    EXPECT_NEAR(PoseModel_Heading(0.0f, -1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(PoseModel_Heading(-1.0f, 0.0f), -kPi / 2, 1e-6f);
    EXPECT_NEAR(PoseModel_Heading(1.0f, 0.0f), kPi / 2, 1e-6f);
    EXPECT_NEAR(PoseModel_Heading(0.0f, 1.0f), kPi, 1e-6f) << "wrapped into (-pi, pi]";
    // With a negative p1 a positive heading passes unchanged, and a negative one snaps to 0 or to
    // pi, whichever is nearer: -0.5 gives 0, -2 gives pi. A positive p1 mirrors that with 0 and
    // -pi. Exactly a quarter turn goes to the pi end. A p1 of 0 takes the positive side, so
    // heading 1 gives 0.
    struct Case {
        float h, p1, out;
    } cases[] = {
        {-0.5f, -1.0f, 0.0f},  {-2.0f, -1.0f, kPi}, {-kPi / 2, -1.0f, kPi}, {0.5f, 1.0f, 0.0f},
        {2.0f, 1.0f, -kPi},   {kPi / 2, 1.0f, -kPi}, {1.0f, 0.0f, 0.0f},     {1.0f, -1.0f, 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(PoseModel_SignedHeading(c.h, c.p1), c.out) << c.h << " " << c.p1;
}

namespace {

// An object from the writers, loaded into the arena, and births from it.
class PoseModelBirth : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        g_lines.clear();
        // Sink and threshold are shared by the whole process, so the old values are kept and
        // TearDown puts them back for later tests.
        m_oldSink = qel::SetDebugSink(&Capture);
        m_oldThreshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(3);
    }
    void TearDown() override {
        qel::SetDebugSink(m_oldSink);
        qel::SetDebugLogThreshold(m_oldThreshold);
        INSTANCE_InitPool();
    }
    // Fills the tracker entry by hand as an already loaded object. The entry points into the
    // section's data, so both must outlive the instance. The position and rotation given here are
    // what the restore checks look for after sampling.
    Instance* Birth(LoadedSection& section, ObjectTrackerEntry& entry) {
        entry.objectData = section.As<ObjectDefinition>();
        entry.dataSize = section.Size();
        entry.state = kObjectStateLoaded;
        return INSTANCE_BirthObject(1, Vector3(500.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), nullptr, &entry, 0,
                                    false, 0, 0);
    }
    // Counts captured lines without the text "Pose model", so unrelated output on the channel
    // would raise the number too.
    int32_t CoefficientLines() const {
        int32_t n = 0;
        for (const std::string& l : g_lines) n += l.find("Pose model") == std::string::npos ? 1 : 0;
        return n;
    }
    qel::DebugSink m_oldSink = nullptr;
    int32_t m_oldThreshold = 0;
};

}  // namespace

TEST_F(PoseModelBirth, FirstBirthFitsEveryDescriptorOnceAndRestoresThePose) {
    LoadedSection section(datagen::BuildObjectSection(30, datagen::DemoCrateDefinition()));
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(section.As<ObjectDefinition>(), section.Size(), &why)) << why;
    ObjectTrackerEntry entry;
    Instance* first = Birth(section, entry);
    ASSERT_NE(first, nullptr);
    const PoseModelTable* table = PoseModels::Get(first);
    ASSERT_NE(table, nullptr);
    // The demo object has two descriptors: the first is sampled over the animation, the second
    // brings its own coefficients.
    ASSERT_EQ(table->count, 2);
    ASSERT_NE(table->models[0], nullptr);
    EXPECT_EQ(table->models[0]->terms, 10);
    for (uint32_t t = 0; t < 10; ++t)
        for (uint32_t c = 0; c < 2; ++c) EXPECT_TRUE(std::isfinite(table->models[0]->coefficients.At(t, c)));
    EXPECT_EQ(CoefficientLines(), 10) << "only the sampled model prints";
    ASSERT_NE(table->models[1], nullptr);
    EXPECT_EQ(table->models[1]->terms, 3);
    // Row 1 is the first input and row 2 the second, so these ones pass each input through to the
    // output of the same index.
    EXPECT_EQ(table->models[1]->coefficients.At(1, 0), 1.0f);
    EXPECT_EQ(table->models[1]->coefficients.At(2, 1), 1.0f);
    EXPECT_FLOAT_EQ(first->position.x, 500.0f);
    EXPECT_FLOAT_EQ(first->rotation.z, 1.0f);
    EXPECT_FLOAT_EQ(first->boneMatrices[0].m[3][0], 500.0f) << "bones are back at the instance";
    EXPECT_EQ(first->anim->processors[0].GetSection(0)->animIndex, 0) << "what played before plays again";

    g_lines.clear();
    // Same entry, same object data: the table must be found again by address, and with no line
    // printed no second fit has run.
    Instance* second = Birth(section, entry);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PoseModels::Get(second), table) << "fitted once per object";
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(PoseModelBirth, GivenCoefficientsNeverTouchTheAnimation) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoCrateDefinition();
    // Leaves only the descriptor with given coefficients, so no sampling has a reason to run. The
    // constant is set to 9 so that the 0 expected at the end cannot come from the data.
    spec.poseSamples.erase(spec.poseSamples.begin());
    spec.poseSamples[0].descriptor.zeroConstant = 1;
    spec.poseSamples[0].coefficients[0] = 9.0f;
    LoadedSection section(datagen::BuildObjectSection(30, spec));
    ObjectTrackerEntry entry;
    AnimComponent* before = nullptr;
    Instance* i = Birth(section, entry);
    ASSERT_NE(i, nullptr);
    before = i->anim;
    const AnimSection* s = before->processors[0].GetSection(0);
    EXPECT_EQ(s->animIndex, 0);
    EXPECT_EQ(before->processors[0].GetTrack(0)->blendRate, 0.0f) << "no sampling set the blend rates";
    const PoseModelTable* table = PoseModels::Get(i);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->models[0]->coefficients.At(0, 0), 0.0f) << "byte 56 forces the constant to 0";
}

TEST_F(PoseModelBirth, DescriptorsThatCannotBeSampledGiveNoModelWithALine) {
    struct Case {
        const char* label;
        void (*change)(datagen::PoseSampleSpec&);
        const char* line;
    } cases[] = {
        {"no first-parameter samples", [](datagen::PoseSampleSpec& p) { p.descriptor.firstCount = 0; }, "sample count of 0"},
        {"features past the descriptor data",
         [](datagen::PoseSampleSpec& p) { p.features.clear(); }, "features do not fit"},
        {"an animation the object lacks", [](datagen::PoseSampleSpec& p) { p.descriptor.animEntry = 5; },
         "is not the object's"},
        {"bone source past the bones",
         [](datagen::PoseSampleSpec& p) {
             p.descriptor.pointSource = 3;
             p.descriptor.idA = 40;
         },
         "is not the instance's"},
    };
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoCrateDefinition();
        // Keeps the sampled descriptor alone, so model 0 is the spoiled one and exactly one line
        // is due.
        spec.poseSamples.resize(1);
        c.change(spec.poseSamples[0]);
        LoadedSection section(datagen::BuildObjectSection(30, spec));
        if (spec.poseSamples[0].features.empty()) {
            // A count that names features the data does not hold.
            section.As<ObjectDefinition>()->block->poseSamples.Get()[0].featureCount = 2;
        }
        ObjectTrackerEntry entry;
        g_lines.clear();
        Instance* i = Birth(section, entry);
        ASSERT_NE(i, nullptr) << c.label;
        const PoseModelTable* table = PoseModels::Get(i);
        ASSERT_NE(table, nullptr) << c.label;
        // A descriptor that fails costs its own model, not the birth: the table exists with a null
        // slot, which users of the table must check for.
        EXPECT_EQ(table->models[0], nullptr) << c.label;
        ASSERT_EQ(g_lines.size(), 1u) << c.label;
        EXPECT_NE(g_lines[0].find(c.line), std::string::npos) << c.label << ": " << g_lines[0];
        // Section and entry end with this pass of the loop, so the pool is reset before the
        // instance is left pointing at them.
        INSTANCE_InitPool();
    }
}

TEST_F(PoseModelBirth, ASingleSampleSitsInTheMiddleOfItsRange) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoCrateDefinition();
    spec.poseSamples.resize(1);
    PoseSampleDescriptor& d = spec.poseSamples[0].descriptor;
    d.degreeKind = 0;
    d.firstCount = 1;
    d.secondCount = 1;
    d.secondRange = 1;
    spec.poseSamples[0].features = {PoseSampleFeature{6, {}, 0.0f}};   // one input, always 0
    LoadedSection section(datagen::BuildObjectSection(30, spec));
    ObjectTrackerEntry entry;
    Instance* i = Birth(section, entry);
    ASSERT_NE(i, nullptr);
    const PoseModelTable* table = PoseModels::Get(i);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->models[0], nullptr);
    // The fit at input 0 is its constant: the one sample's parameters.
    EXPECT_NEAR(table->models[0]->coefficients.At(0, 0), 0.0f, 1e-6f);
    // With the input at 0 the linear column is all zero and cannot affect the fit, which leaves
    // the constant row equal to the sample: 0 for the first parameter and 0.5 for the second.
    EXPECT_NEAR(table->models[0]->coefficients.At(0, 1), 0.5f, 1e-6f);
}
