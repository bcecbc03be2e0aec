// The bones that stand for a cloth: the demo swing's strand (four particles
// down from a pin, bones 5-8) with its particles and bones set by hand, each
// mode against frames worked out on paper, the blend with the animation, the
// pass stopping at a disabled piece, the reverse placement of the particles,
// and cloth-bone data that does not fit its model or strand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/model/cloth.h"
#include "support/bone_fixture.h"

using qel::Matrix4;
using qel::Vector3;

namespace {

std::vector<std::string> g_lines;
void Capture(const qel::DebugChannel* channel, const char* text) {
    if (std::string(channel->m_name) == "Instance") g_lines.push_back(text);
}

constexpr int32_t kFirst = datagen::kDemoSwingClothBone;

class ClothBones : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        m_oldSink = qel::SetDebugSink(&Capture);
        m_oldThreshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(3);
        gGT.frameTime = 1.0f;
    }
    void TearDown() override {
        qel::SetDebugSink(m_oldSink);
        qel::SetDebugLogThreshold(m_oldThreshold);
    }
    // The swing's cloth on a nine-bone fixture at the origin, every bone at
    // its rest place (unrotated).
    Cloth* Build(const datagen::ObjectDefinitionSpec& spec) {
        m_section = std::make_unique<LoadedSection>(datagen::BuildObjectSection(704, spec));
        std::string why;
        EXPECT_TRUE(ObjectDefinition_Check(m_section->As<ObjectDefinition>(), m_section->Size(), &why)) << why;
        m_entry.objectData = m_section->As<ObjectDefinition>();
        m_entry.dataSize = m_section->Size();
        m_bones.instance.object = &m_entry;
        const Vector3 rest[9] = {{0, 0, 0},  {5, 0, 0},   {15, 0, 0},  {25, 0, 0},  {0, 0, 15},
                                 {0, 0, 0},  {0, 0, -10}, {0, 0, -20}, {0, 0, -30}};
        const int32_t parents[9] = {-1, 0, 1, 2, 0, 0, 5, 6, 7};
        for (int32_t b = 0; b < 9; ++b) {
            m_bones.SetBone(b, rest[b]);
            m_bones.segments[b].parent = parents[b];
            const Vector3 above = parents[b] >= 0 ? rest[parents[b]] : Vector3();
            m_bones.segments[b].localTranslation = rest[b] - above;
        }
        m_cloth = std::make_unique<Cloth>(&m_bones.instance);
        return m_cloth.get();
    }
    ClothStrand& Strand(int32_t s = 0) { return *m_cloth->strands[s]; }
    void SetParticles(const std::vector<Vector3>& at, int32_t s = 0) {
        for (size_t p = 0; p < at.size(); ++p) {
            Strand(s).pieceParticles[p].position = at[p];
            Strand(s).pieceParticles[p].velocity = Vector3(1, 1, 1);
        }
    }
    const Matrix4& Bone(int32_t b) { return m_bones.instance.boneMatrices[b]; }
    bool Logged(const char* text) const {
        for (const std::string& l : g_lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    testsupport::BoneFixture m_bones{9};
    std::unique_ptr<LoadedSection> m_section;
    ObjectTrackerEntry m_entry;
    std::unique_ptr<Cloth> m_cloth;
    qel::DebugSink m_oldSink = nullptr;
    int32_t m_oldThreshold = 0;
};

void ExpectRows(const Matrix4& m, const std::vector<Vector3>& rows, const char* what) {
    for (size_t r = 0; r < rows.size(); ++r) {
        const float expected[3] = {rows[r].x, rows[r].y, rows[r].z};
        for (int32_t c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], expected[c], 1e-4f) << what << " row " << r << " " << c;
    }
}

// The strand swung out straight along +x from its pin at the origin.
const std::vector<Vector3> kAlongX = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};

}  // namespace

// Mode 0: each bone turns its rest link (down -z) onto its particle's links,
// read in the root bone's frame. With bone 0 turned a quarter about z the
// shortest arc is taken about x in that frame; an owner whose matrices were
// never built reads them in the world, where the arc is about y.
TEST_F(ClothBones, AveragedEdgeRotationsTurnEachBoneOntoItsLinksInTheRootFrame) {
    struct Case {
        const char* name;
        bool built;
        Vector3 xRow;
    };
    const Case cases[] = {{"root turned", true, {0, 1, 0}}, {"never built", false, {0, 0, 1}}};
    for (const Case& c : cases) {
        Build(datagen::DemoSwingDefinition());
        Matrix4 root;
        qel::Matrix4FromAxisAngle(root, Vector3(0, 0, 1), static_cast<float>(M_PI / 2));
        m_bones.current[1] = root;
        m_bones.instance.matrixFlags = c.built ? kMatrixFlagDoubleBuffered : 0;
        SetParticles(kAlongX);
        Cloth::ApplyToBones(m_cloth.get());
        for (int32_t p = 0; p < 4; ++p) {
            const Matrix4& bone = Bone(kFirst + p);
            EXPECT_NEAR(bone.m[3][0], kAlongX[p].x, 1e-5f) << c.name << " bone at its particle";
            EXPECT_NEAR(bone.m[3][2], 0.0f, 1e-5f) << c.name;
            Vector3 down;
            qel::Matrix4TransformVector(down, bone, Vector3(0, 0, -1));
            EXPECT_NEAR(down.x, 1.0f, 1e-5f) << c.name << " the rest link now points along the strand";
            ExpectRows(bone, {c.xRow}, c.name);
        }
    }
}

// With the blend flag the curve's weight at the piece's timer mixes the
// animation and the particles: 0 keeps the animated bone, 1 follows the
// particle exactly, a half lands halfway.
TEST_F(ClothBones, TheBlendCurveMixesTheAnimationAndTheParticles) {
    struct Case {
        std::vector<float> curve;
        float timer;
        float expectedX;   // of bone 8, animated at x 0, its particle at 30
    };
    const Case cases[] = {{{0.0f}, 1.0f, 0.0f}, {{1.0f}, 1.0f, 30.0f}, {{}, 0.5f, 15.0f}, {{0.0f, 1.0f, 1.0f}, 0.25f, 15.0f}};
    for (const Case& c : cases) {
        Build(datagen::DemoSwingDefinition());
        Strand().piece.boneBlend = 1;
        Strand().piece.blendOutTimer = c.timer;
        m_cloth->blendCurve = c.curve;
        SetParticles(kAlongX);
        const Matrix4 animated = Bone(kFirst + 3);
        Cloth::ApplyToBones(m_cloth.get());
        const Matrix4& bone = Bone(kFirst + 3);
        EXPECT_NEAR(bone.m[3][0], c.expectedX, 1e-4f) << "timer " << c.timer;
        if (c.expectedX == 0.0f)
            for (int32_t r = 0; r < 4; ++r)
                for (int32_t k = 0; k < 4; ++k) EXPECT_NEAR(bone.m[r][k], animated.m[r][k], 1e-5f);
        if (c.expectedX == 30.0f) ExpectRows(bone, {{0, 0, 1}}, "follows the particles");
    }
}

// Mode 1: the bone's frame is fitted to the links to its neighbours and
// their ring normals by W0 and W1. With W0 picking (link 2, normal 1, link 1)
// the bent rest shape gives the identity; turning the particles a quarter
// about z turns the bone the same.
TEST_F(ClothBones, FittedFramesFollowTheNeighbourLinks) {
    Build(datagen::DemoSwingDefinition());
    ClothStrand& strand = Strand();
    strand.piece.boneMode = kClothBoneModeFitted;
    ClothBoneEntry& entry = strand.bones.entries[1];
    entry.neighbours = {0, 2};
    for (float(&row)[4] : entry.fit[0].m)
        for (float& v : row) v = 0.0f;
    entry.fit[0].m[0][1] = entry.fit[0].m[1][2] = entry.fit[0].m[2][0] = entry.fit[0].m[3][3] = 1.0f;
    for (float(&row)[4] : entry.fit[1].m)
        for (float& v : row) v = 0.0f;
    struct Case {
        const char* name;
        std::vector<Vector3> particles;
        std::vector<Vector3> rows;
    };
    const Case cases[] = {
        {"bent at rest", {{0, 0, 0}, {0, 0, -10}, {10, 0, -10}, {20, 0, -10}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"turned about z", {{0, 0, 0}, {0, 0, -10}, {0, 10, -10}, {0, 20, -10}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SetParticles(c.particles);
        Cloth::ApplyToBones(m_cloth.get());
        ExpectRows(Bone(kFirst + 1), c.rows, c.name);
        EXPECT_NEAR(Bone(kFirst + 1).m[3][2], -10.0f, 1e-5f) << c.name;
    }
}

// Mode 2: the pin's entry follows bone 0 (one triple), then each bone is
// turned in the world from its rest link onto the particle below it and the
// last bone copies the one above at its own particle. Swung out along +x,
// every cloth bone turns a quarter about -y and sits at its particle.
TEST_F(ClothBones, ChainsTurnEachBoneOntoTheParticleBelow) {
    Build(datagen::DemoSwingDefinition());
    ClothStrand& strand = Strand();
    strand.piece.boneMode = kClothBoneModeChain;
    strand.bones.entries[0].fixed = 1;
    strand.bones.entries[0].triples = {ClothBoneTriple{Vector3(), 1.0f, 0}};
    SetParticles(kAlongX);
    Cloth::ApplyToBones(m_cloth.get());
    for (int32_t p = 0; p < 4; ++p) {
        ExpectRows(Bone(kFirst + p), {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, "quarter about -y");
        EXPECT_NEAR(Bone(kFirst + p).m[3][0], kAlongX[p].x, 1e-5f) << "bone " << kFirst + p;
    }
}

// A disabled piece ends the pass: the second strand (driving bones 1-4) is
// not applied while the first is disabled. A piece blending out runs its
// timer down by the frame time / 30 and disables itself at 0.
TEST_F(ClothBones, ADisabledPieceEndsThePassAndBlendingOutDisablesIt) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoSwingDefinition();
    datagen::ClothStrandSpec second = spec.modelRecords[0].strands[0];
    for (uint16_t p = 0; p < 4; ++p) second.bones->entries[p].record.bone = static_cast<uint16_t>(1 + p);
    spec.modelRecords[0].strands.push_back(second);
    spec.cloth->groups[0].strands = {0, 1};
    Build(spec);
    ASSERT_EQ(m_cloth->strandCount, 2);
    SetParticles(kAlongX, 1);
    Strand(0).piece.blendingOut = 1;
    Strand(0).piece.blendOutTimer = 0.02f;
    Cloth::ApplyToBones(m_cloth.get());
    EXPECT_NEAR(Bone(4).m[3][0], 30.0f, 1e-5f) << "both applied while the first blends out";
    EXPECT_EQ(Strand(0).piece.blendingOut, 0);
    EXPECT_FALSE(Strand(0).piece.flags & ClothPiece::kFlagActive) << "its timer ran out";
    m_bones.SetBone(4, Vector3(0, 0, 15));
    Cloth::ApplyToBones(m_cloth.get());
    EXPECT_NEAR(Bone(4).m[3][0], 0.0f, 1e-5f) << "the second piece is not reached";
}

// The particles are placed where the bones put them and come to rest: an
// entry with triples at their weighted places, one without at its model
// bone's rest place carried by its parent; nothing while the owner's
// matrices have never been built.
TEST_F(ClothBones, ResetFromBonesPlacesTheParticlesWhereTheBonesAre) {
    Build(datagen::DemoSwingDefinition());
    Strand().bones.entries[0].triples = {ClothBoneTriple{Vector3(2, 0, 0), 0.5f, 0},
                                         ClothBoneTriple{Vector3(2, 0, 0), 0.5f, 4}};
    Matrix4 turned;   // bone 5 turned a quarter about y (z -> x) at (1, 2, 3)
    qel::Matrix4FromAxisAngle(turned, Vector3(0, 1, 0), static_cast<float>(M_PI / 2));
    qel::Matrix4SetTranslation(turned, Vector3(1, 2, 3));
    m_bones.current[kFirst + 1] = turned;
    SetParticles(kAlongX);
    m_bones.instance.matrixFlags = 0;
    Cloth::ResetFromBones(m_cloth.get());
    EXPECT_FLOAT_EQ(Strand().pieceParticles[1].position.x, 10.0f) << "never built: left alone";
    m_bones.instance.matrixFlags = kMatrixFlagDoubleBuffered;
    Cloth::ResetFromBones(m_cloth.get());
    const std::vector<Vector3> expected = {{2, 0, 7.5f}, {-9, 2, 3}, {0, 0, -20}, {0, 0, -30}};
    for (size_t p = 0; p < expected.size(); ++p) {
        const ClothParticle& at = Strand().pieceParticles[p];
        EXPECT_NEAR(at.position.x, expected[p].x, 1e-4f) << "particle " << p;
        EXPECT_NEAR(at.position.y, expected[p].y, 1e-4f) << "particle " << p;
        EXPECT_NEAR(at.position.z, expected[p].z, 1e-4f) << "particle " << p;
        EXPECT_EQ(qel::Vector3LengthSquared(at.velocity), 0.0f) << "particle " << p;
    }
}

// Cloth-bone data is checked against the model and the strand when the
// cloth is set up: a bad entry drives nothing (and is reported), the others
// keep their bones; entries outside the object fail its check.
TEST_F(ClothBones, EntriesThatDoNotFitTheModelOrStrandAreSkipped) {
    struct Case {
        const char* line;
        void (*spoil)(datagen::ClothBoneEntrySpec&);
    };
    const Case cases[] = {
        {"entry 1 drives bone 40 of 9", [](datagen::ClothBoneEntrySpec& e) { e.record.bone = 40; }},
        {"entry 1 weighs bone 9 of 9",
         [](datagen::ClothBoneEntrySpec& e) { e.triples = {ClothBoneTripleRecord{{}, 1.0f, 9, {}}}; }},
        {"entry 1 pairs particles 1 and 4 of 4", [](datagen::ClothBoneEntrySpec& e) { e.pairs = {1, 0, 1, 4}; }},
        {"entry 1 has 5 neighbour pairs",
         [](datagen::ClothBoneEntrySpec& e) { e.pairs = std::vector<uint16_t>(10, 0); }},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        datagen::ObjectDefinitionSpec spec = datagen::DemoSwingDefinition();
        c.spoil(spec.modelRecords[0].strands[0].bones->entries[1]);
        Build(spec);
        EXPECT_TRUE(Logged(c.line)) << c.line;
        EXPECT_EQ(Strand().bones.entries[1].bone, -1) << c.line;
        EXPECT_EQ(Strand().bones.entries[2].bone, kFirst + 2) << c.line;
        SetParticles(kAlongX);
        const Matrix4 before = Bone(kFirst + 1);
        Cloth::ApplyToBones(m_cloth.get());
        EXPECT_EQ(std::memcmp(&before, &Bone(kFirst + 1), sizeof before), 0) << c.line << ": drives nothing";
        EXPECT_NEAR(Bone(kFirst + 2).m[3][0], 20.0f, 1e-5f) << c.line;
    }

    LoadedSection section(datagen::BuildObjectSection(704, datagen::DemoSwingDefinition()));
    const ObjectDefinition* def = section.As<ObjectDefinition>();
    const ObjectModelStrandTable* table = ObjectModel_GetStrands(def->models.Get()[0].Get());
    ASSERT_NE(table, nullptr);
    auto* bones = const_cast<ClothStrandBones*>(table->strands.Get()[0].bones.Get());
    ASSERT_NE(bones, nullptr);
    bones->entryCount = 60000;
    std::string why;
    EXPECT_FALSE(ObjectDefinition_Check(def, section.Size(), &why));
    EXPECT_EQ(why, "model cloth strands outside the object");
}
