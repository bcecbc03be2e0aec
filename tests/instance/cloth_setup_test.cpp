// Cloth built from an object: strands from the model, the configuration
// switch, colliders from the groups' collision sets, and set-up data whose
// indices do not name what they should.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/model/cloth.h"
#include "instance/model/cloth_setup.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/cloth_job.h"

using qel::Vector3;

namespace {

// A global because the debug sink is a plain function and has no fixture to write to. It outlives
// each test, so SetUp empties it, and a test that builds several cloths empties it again before
// each one.
std::vector<std::string> g_lines;
// Keeps lines of the "Instance" channel only, so output from other channels can't satisfy Logged
// or upset a check that nothing was reported.
void Capture(const qel::DebugChannel* channel, const char* text) {
    if (std::string(channel->m_name) == "Instance") g_lines.push_back(text);
}

// The demo cloth object, changed as a case needs, loaded and given to an
// instance at (10, 20, 30).
class ClothSetup : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        // The sink and the threshold belong to the whole process. The old values are kept here so
        // that TearDown can give them back to whichever test runs next.
        m_oldSink = qel::SetDebugSink(&Capture);
        m_oldThreshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(3);
    }
    void TearDown() override {
        qel::SetDebugSink(m_oldSink);
        qel::SetDebugLogThreshold(m_oldThreshold);
    }
    // The cloth is reached through a chain of pointers: instance to tracker entry to the
    // definition inside the loaded section. All of it, position included, must be set before the
    // Cloth is constructed, because the constructor already moves the strands to the instance. The
    // returned pointer belongs to the fixture and lasts until the next Build.
    Cloth* Build(const datagen::ObjectDefinitionSpec& spec) {
        m_section = std::make_unique<LoadedSection>(datagen::BuildObjectSection(31, spec));
        std::string why;
        EXPECT_TRUE(ObjectDefinition_Check(m_section->As<ObjectDefinition>(), m_section->Size(), &why)) << why;
        m_entry.objectData = m_section->As<ObjectDefinition>();
        m_entry.dataSize = m_section->Size();
        m_instance.object = &m_entry;
        m_instance.position = Vector3(10.0f, 20.0f, 30.0f);
        m_cloth = std::make_unique<Cloth>(&m_instance);
        return m_cloth.get();
    }
    // Matches any part of a captured line, so a test names just the words and the index it cares
    // about.
    bool Logged(const char* text) const {
        for (const std::string& l : g_lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Members are destroyed in reverse order, so the cloth goes first, then the instance, the
    // entry and last the section whose bytes they point into. Keep this order.
    std::unique_ptr<LoadedSection> m_section;
    ObjectTrackerEntry m_entry;
    Instance m_instance;
    std::unique_ptr<Cloth> m_cloth;
    qel::DebugSink m_oldSink = nullptr;
    int32_t m_oldThreshold = 0;
};

}  // namespace

TEST_F(ClothSetup, DemoStrandIsBuiltFromTheModelInItsDefaultConfiguration) {
    Cloth* cloth = Build(datagen::DemoClothDefinition());
    ASSERT_EQ(cloth->strandCount, 1);
    EXPECT_EQ(cloth->configuration, 0);
    EXPECT_EQ(cloth->iterations, 6);
    const ClothStrand& s = *cloth->strands[0];
    EXPECT_TRUE(s.flags & ClothStrand::kFlagActive);
    EXPECT_EQ(s.inactive, 0);
    // The weight is 0 while a strand is active; deactivating it sets the weight to 1, as the
    // configuration test shows.
    EXPECT_EQ(s.weight, 0.0f);
    EXPECT_EQ(s.resets, 1);
    EXPECT_FLOAT_EQ(s.gravity, -(1.0f * 100.0f * 3.1605f) / 30.0f / 30.0f);
    EXPECT_FLOAT_EQ(s.limits[1], 2000.0f);
    // The flagged particle is pinned; each other one hangs on the one above.
    EXPECT_EQ(s.particles[0].inverseMass, 0.0f);
    EXPECT_EQ(s.particles[3].inverseMass, 1.0f);
    EXPECT_EQ(s.partners, (std::vector<int16_t>{-1, 0, 1, 2}));
    EXPECT_EQ(s.particleMap, (std::vector<int16_t>{0, 1, 2, 3}));
    ASSERT_EQ(s.constraintCount, 3);
    // The factors fit 1 / (sum of both inverse masses): the first constraint joins the pinned
    // particle to a free one, 1 / (0 + 1) = 1, and the next joins two free ones, 1 / (1 + 1) =
    // 0.5.
    EXPECT_EQ(s.constraints[0].inverseMassFactor, 1.0f);
    EXPECT_EQ(s.constraints[1].inverseMassFactor, 0.5f);
    ASSERT_EQ(s.colliders.size(), 1u);
    EXPECT_EQ(s.colliders[0].bone, 0);
    EXPECT_FLOAT_EQ(s.particles[2].offset.z, 30.0f) << "moved to the instance";
    // Buffer: aligned for 4-wide reads, rest rows transposed, stiffer further down.
    ClothParticleBuffer* buffer = cloth->particleBuffers[0];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
    EXPECT_EQ(buffer->count, 4);
    // In a block the first index is the axis and the second the particle, so [2][3] is the z of
    // particle 3.
    EXPECT_FLOAT_EQ(buffer->Records()[0].block[2][3], -30.0f);
    // For particle 2 this is 1 / (1 - 0.25), about 1.333. The divisor reaches zero at level 8,
    // which is why set-up has to turn that level down.
    EXPECT_FLOAT_EQ(buffer->Records()[2].stiffness, 1.0f / (1.0f - 2.0f / 8.0f));
    // The unchanged demo data reports nothing, so a line seen in the tests with spoiled data comes
    // from what they changed.
    EXPECT_TRUE(g_lines.empty());
}

// Here -1 selects no configuration and -2 the default one.
TEST_F(ClothSetup, ConfigurationSwitchDeactivatesEveryStrandFirst) {
    Cloth* cloth = Build(datagen::DemoClothDefinition());
    cloth->SelectConfiguration(-1);
    EXPECT_EQ(cloth->configuration, -1);
    EXPECT_FALSE(cloth->strands[0]->flags & ClothStrand::kFlagActive);
    EXPECT_EQ(cloth->strands[0]->weight, 1.0f);
    cloth->SelectConfiguration(-2);
    EXPECT_TRUE(cloth->strands[0]->flags & ClothStrand::kFlagActive);
    // The strand is active again at this point, so finding it inactive afterwards proves that the
    // old configuration is switched off even when the requested one can't be applied.
    cloth->SelectConfiguration(3);
    EXPECT_EQ(cloth->configuration, -1) << "a configuration the data lacks selects none";
    EXPECT_FALSE(cloth->strands[0]->flags & ClothStrand::kFlagActive);
    EXPECT_TRUE(Logged("configuration 3"));
}

// Both changes would make a plain formula divide by zero: two pinned ends have inverse masses that
// sum to 0, and a level count of 0 leaves nothing to scale the stiffness by. Each result falls
// back to 1.
TEST_F(ClothSetup, PinnedPairsAndStrandsWithoutLevelsStayFinite) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoClothDefinition();
    datagen::ClothStrandSpec& strand = spec.modelRecords[0].strands[0];
    strand.particles[1].flags = 2;   // any non-zero flag pins
    strand.levelCount = 0;
    Cloth* cloth = Build(spec);
    const ClothStrand& s = *cloth->strands[0];
    EXPECT_EQ(s.particles[1].inverseMass, 0.0f);
    EXPECT_EQ(s.constraints[0].inverseMassFactor, 1.0f) << "two pinned particles";
    EXPECT_EQ(s.partners[1], 0) << "only flag word 1 has no partner";
    for (int j = 0; j < 4; ++j) EXPECT_EQ(cloth->particleBuffers[0]->Records()[j].stiffness, 1.0f);
    // With no levels, no particle gets a place in the map and each slot holds -1.
    EXPECT_EQ(s.particleMap, (std::vector<int16_t>{-1, -1, -1, -1}));
}

// Each change still passes ObjectDefinition_Check inside Build, so these indices are caught when
// the cloth is set up and not when the object is checked. Constraints are a flat list of index
// pairs: pushing 2 and 9 adds constraint 3, which names particle 9 of 4. Collision sets are chosen
// by bit, so 0x4 asks for set 2.
TEST_F(ClothSetup, IndicesOutsideTheDataAreSkippedWithALine) {
    struct Case {
        const char* label;
        void (*change)(datagen::ObjectDefinitionSpec&);
        const char* line;
    } cases[] = {
        {"constraint past the particles",
         [](datagen::ObjectDefinitionSpec& s) { s.modelRecords[0].strands[0].constraints.push_back(2), s.modelRecords[0].strands[0].constraints.push_back(9); },
         "constraint 3"},
        {"group past the groups", [](datagen::ObjectDefinitionSpec& s) { s.cloth->configurations[0].push_back(4); },
         "group 4"},
        {"strand past the model's", [](datagen::ObjectDefinitionSpec& s) { s.cloth->groups[0].strands.push_back(7); },
         "strand 7"},
        {"collision set past the sets", [](datagen::ObjectDefinitionSpec& s) { s.cloth->groups[0].group.collision |= 0x4; },
         "collision set 2"},
        {"level past twice the levels",
         [](datagen::ObjectDefinitionSpec& s) { s.modelRecords[0].strands[0].particles[3].level = 8; }, "level 8"},
    };
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoClothDefinition();
        c.change(spec);
        // Emptied before Build, since the lines are written while the cloth is constructed;
        // otherwise a line from an earlier case could satisfy this one.
        g_lines.clear();
        Cloth* cloth = Build(spec);
        EXPECT_TRUE(Logged(c.line)) << c.label;
        ASSERT_EQ(cloth->strandCount, 1) << c.label;
        EXPECT_TRUE(cloth->strands[0]->flags & ClothStrand::kFlagActive) << c.label << ": the good parts still apply";
        // The demo has three constraints, so the added fourth one is dropped and the rest are
        // kept.
        EXPECT_EQ(cloth->strands[0]->constraintCount, 3) << c.label;
    }
}

TEST_F(ClothSetup, CollidersNamingMarkersAreStoredComplemented) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoClothDefinition();
    ClothColliderDescriptor& d = spec.cloth->collisionSets[0][0];
    d.firstMode = 2;
    d.firstIndex = 12;
    d.secondIndex = 3;
    d.word = 0x1FE;
    d.kind = 3;
    Cloth* cloth = Build(spec);
    const ClothStrandCollider& c = cloth->strands[0]->colliders[0];
    // ~12 is -13. The complement is negative even for index 0 (~0 is -1), so the sign alone tells
    // a marker from a bone, and a second complement gives the index back.
    EXPECT_EQ(c.bone, ~12);
    EXPECT_EQ(c.second, 3);
    EXPECT_EQ(c.word, 0x1FEu);
    // The low byte of word: 0x1FE & 0xFF is 0xFE.
    EXPECT_EQ(c.wordByte, 0xFE);
    EXPECT_EQ(c.kind, 3);
}

// The plain object has a model but neither strands nor cloth data, so creation must return null
// and the component map must give null as well.
TEST(ClothComponent, OnlyObjectsWithClothAndStrandsGetComponentFourteen) {
    datagen::ObjectDefinitionSpec plain;
    plain.modelRecords = {datagen::ObjectModelSpec{}};
    plain.modelSlots = {0};
    for (const datagen::ObjectDefinitionSpec& spec : {datagen::DemoClothDefinition(), plain}) {
        LoadedSection section(datagen::BuildObjectSection(31, spec));
        ObjectTrackerEntry entry;
        entry.objectData = section.As<ObjectDefinition>();
        entry.dataSize = section.Size();
        Instance instance;
        instance.object = &entry;
        Cloth* cloth = CLOTH_CreateForInstance(&instance);
        EXPECT_EQ(cloth != nullptr, spec.cloth.has_value());
        EXPECT_EQ(INSTANCE_GetComponentFromMap(&instance, kComponentCloth), cloth);
        // The component is taken out of the map as it is destroyed, so the map keeps no pointer to
        // a freed cloth when the instance's auxiliary data is released.
        CLOTH_Destroy(static_cast<Cloth*>(INSTANCE_RemoveComponentFromMap(&instance, kComponentCloth)));
        INSTANCE_FreeAuxData(&instance);
    }
}

// The strands a configuration activates reach the simulation job every
// simulated frame with their particles, constraints, colliders and index lists.
TEST_F(ClothSetup, ActiveStrandsAreQueuedToTheSimulationJobEachSimulatedFrame) {
    Cloth* cloth = Build(datagen::DemoClothDefinition());
    m_instance.matrixFlags = kMatrixFlagDoubleBuffered | kMatrixFlagFlippedWhileDoubleBuffered;
    gGT.frameTime = 1.0f;
    const ClothPieceHeader& h = cloth->strands[0]->piece.header;
    // An assert, because the checks below index particles up to 3.
    ASSERT_EQ(h.particleCount, 4);
    EXPECT_EQ(h.edgeCount, 3);
    EXPECT_EQ(h.colliderCount, 1);
    EXPECT_EQ(h.particles[0].inverseMass, 0.0f) << "the pinned particle keeps inverse mass 0";
    EXPECT_EQ(h.particles[3].inverseMass, 1.0f);
    EXPECT_EQ(h.partners[0], -1) << "the pinned particle has no partner";
    EXPECT_EQ(h.partners[3], 2);
    EXPECT_EQ(h.edges[1].a, cloth->strands[0]->constraints[1].a);
    const float restZ = cloth->strands[0]->particles[2].rest.z;
    EXPECT_FLOAT_EQ(h.particles[2].position.z, restZ + 30.0f) << "built at the instance";

    // The frames share one cloth and depend on their order: only the first update runs the extra
    // settling job, and selecting the configuration again for the second frame doesn't bring it
    // back.
    struct Frame {
        const char* label;
        int32_t configuration;
        uint8_t scheduled;
        int32_t runs;
    } frames[] = {
        // The first update settles the cloth with a job of its own first.
        {"scheduled, default configuration, settled first", -2, 1, 2},
        {"scheduled, default configuration", -2, 1, 1},
        {"not scheduled", -2, 0, 0},
        {"no configuration", -1, 1, 0},
    };
    for (const Frame& f : frames) {
        cloth->SelectConfiguration(f.configuration);
        // Cleared after the configuration is selected and just before the update, so runs counts
        // this frame's jobs alone.
        ClearClothJobLog();
        cloth->scheduled = f.scheduled;
        Cloth::Update(cloth, 5.0f);
        // The log and the particles are written by the jobs, so they may be read only once the
        // jobs have finished.
        ClothRegistry::WaitForJobs();
        const ClothJobLog log = GetClothJobLog();
        EXPECT_EQ(log.runs, f.runs) << f.label;
        // Without a run there are no buffer sizes to compare, and the piece's header would still
        // show the previous frame's results.
        if (f.runs == 0) continue;
        EXPECT_EQ(log.bufferSizes[1], 4u * sizeof(ClothParticle)) << f.label;
        EXPECT_EQ(log.bufferSizes[2], 3u * sizeof(ClothEdgeState)) << f.label;
        EXPECT_EQ(log.bufferSizes[3], 1u * sizeof(ClothCollider)) << f.label;
        EXPECT_EQ(log.constBufferSizes[2], 3u * sizeof(ClothEdge)) << f.label;
        EXPECT_EQ(cloth->strands[0]->piece.header.cleared[1], 1) << f.label << ": the job ran on the strand";
        // Update was given a step of 5, but the job receives 2.
        EXPECT_FLOAT_EQ(cloth->strands[0]->piece.header.time, 2.0f) << f.label << ": the step is clamped";
    }
    // The first update did not move the strands to the instance a second time,
    // and switching the configuration again left them there.
    EXPECT_FLOAT_EQ(cloth->strands[0]->particles[2].offset.z, 30.0f);
    EXPECT_FLOAT_EQ(cloth->strands[0]->piece.header.particles[2].position.z, restZ + 30.0f);

    const float before = cloth->strands[0]->piece.header.particles[2].position.z;
    // The last frame selected no configuration, so the strand is inactive here and must still move
    // with its instance.
    Cloth::Translate(cloth, Vector3(0.0f, 0.0f, 5.0f));
    EXPECT_FLOAT_EQ(cloth->strands[0]->piece.header.particles[2].position.z, before + 5.0f)
        << "moves of the instance carry the strand's piece";
}

// The simulation job moves an active strand: laid out sideways from its
// pinned particle, it falls under its group's gravity and hangs below the pin.
TEST_F(ClothSetup, SimulatedStrandFallsAndHangsBelowItsPinnedParticle) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoClothDefinition();
    for (size_t i = 0; i < spec.modelRecords[0].strands[0].particles.size(); ++i) {
        ClothModelParticle& p = spec.modelRecords[0].strands[0].particles[i];
        // Particles lie 10 apart along x at the height of the pin. At the instance, particle 3
        // starts at x 40, z 30 and should end at x 10, z 0, which is 30 - 10 * 3.
        p.rest[0] = 10.0f * static_cast<float>(i);
        p.rest[2] = 0.0f;
    }
    Cloth* cloth = Build(spec);
    m_instance.matrixFlags = kMatrixFlagDoubleBuffered | kMatrixFlagFlippedWhileDoubleBuffered;
    // The many steps give the strand time to fall, swing and come to rest before its position is
    // compared.
    for (int32_t frame = 0; frame < 600; ++frame) {
        // Set before each update, since an update that is not scheduled queues no job.
        cloth->scheduled = 1;
        Cloth::Update(cloth, 1.0f);
        ClothRegistry::WaitForJobs();
    }
    const ClothParticle* p = cloth->strands[0]->piece.header.particles;
    EXPECT_FLOAT_EQ(p[0].position.x, 10.0f) << "the pinned particle stays at the instance";
    EXPECT_FLOAT_EQ(p[0].position.z, 30.0f);
    for (int32_t i = 1; i < 4; ++i) {
        EXPECT_NEAR(p[i].position.x, 10.0f, 0.5f) << i;
        EXPECT_NEAR(p[i].position.z, 30.0f - 10.0f * i, 0.5f) << i;
    }
}
