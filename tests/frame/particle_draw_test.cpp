#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/jobs/job_chain.h"
#include "render/layer/particle_draw.h"
#include "render/layer/particle_system.h"
#include "support/worker_scope.h"

using namespace qel;

namespace {

constexpr uint8_t kQuadKind = (1 << 5) | 1;
constexpr uint8_t kRingKind = (2 << 5) | 3;

// What the replay handed on, with a copy of each record's vertices.
struct Replayed {
    ParticleCommand command;
    std::vector<ParticlePlainVertex> plain;
    std::vector<ParticleLitVertex> lit;
};
std::vector<Replayed> s_replayed;
void Collect(const ParticleDrawContext&, const ParticleCommand& command, const void* vertices) {
    Replayed r{command, {}, {}};
    const int32_t n = command.quadCount * 4;
    if (command.type == kParticleCommandPlain) {
        r.plain.resize(n);
        std::memcpy(r.plain.data(), vertices, n * sizeof(ParticlePlainVertex));
    } else if (command.type == kParticleCommandLit) {
        r.lit.resize(n);
        std::memcpy(r.lit.data(), vertices, n * sizeof(ParticleLitVertex));
    }
    s_replayed.push_back(std::move(r));
}

struct ParticleDraw : ::testing::Test {
    std::unique_ptr<ParticleSystem> system = std::make_unique<ParticleSystem>();
    std::unique_ptr<uint8_t[]> memory;
    std::atomic<uint32_t> bytes{0};
    std::atomic<int32_t> drawn{0};
    ParticleDrawContext context;
    std::vector<ParticleDrawEntry> keys;

    void SetUp() override {
        s_replayed.clear();
        SetParticleReplayHook(&Collect);
        Frame(kParticleCommandBytes);
        context.particles = system->particles;
        context.viewProjectionScale = 512.0f;   // S = 1: a half width of size x 2 / depth
        context.horizontalScale = 1.0f;
        context.farPlane = 100000.0f;
        context.drawing = true;
    }
    void TearDown() override { SetParticleReplayHook(nullptr); }
    // Frame memory of exactly `capacity` bytes (none for 0), so that ASan sees any write past it.
    void Frame(uint32_t capacity) {
        memory.reset(capacity ? new uint8_t[capacity] : nullptr);
        context.commandStart = memory.get();
        context.commandCapacity = capacity;
        context.commandBytes = &bytes;
        context.drawn = &drawn;
        bytes = 0;
        drawn = 0;
    }
    // A camera-facing quad at view depth z, straight ahead.
    Particle& Quad(int32_t index, float z, uint16_t layer = 0) {
        Particle& p = system->particles[index];
        p = Particle{};
        p.kind = kQuadKind;
        p.position = Vector3(0.0f, 0.0f, z);
        p.size = 10.0f;
        p.ramp = 4096;
        p.colour = 0xFF808080u;
        p.frameId = 7;
        p.layer = layer;
        keys.push_back(ParticleDrawEntry{static_cast<uint32_t>(layer) << 16, index});
        return p;
    }
    int32_t Draw(int32_t workers = 0) {
        testsupport::WorkerScope scope(workers);
        JobChain chain;
        const int32_t jobs = ParticleDraw_RunJobs(chain, context, keys.data(), static_cast<int32_t>(keys.size()));
        context.drawing = false;
        ParticleDraw_Replay(context);
        context.drawing = true;
        return jobs;
    }
    int32_t Quads() const {
        int32_t n = 0;
        for (const Replayed& r : s_replayed) n += r.command.quadCount;
        return n;
    }
};

TEST(ParticleDrawMath, ScaleToScreenMapsTheVirtualScreenAndProjectDividesOnlyPastTheNearDistance) {
    Matrix4 screen;
    ParticleDraw_ScaleToScreen(Matrix4{}, screen, 1.0f);
    Vector3 out;
    ParticleDraw_Project(Vector3(256.0f * 32.0f, 224.0f * 32.0f, 32.0f), screen, out);
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 32.0f);
    ParticleDraw_Project(Vector3(256.0f, 224.0f, 8.0f), screen, out);
    EXPECT_FLOAT_EQ(out.x, 1.0f) << "closer than the near distance the point is left undivided";
    EXPECT_FLOAT_EQ(out.y, 1.0f);
}

TEST(ParticleDrawMath, BlendCodesOfBothLayers) {
    struct Case {
        uint32_t bits;
        uint32_t first, second;
    } cases[] = {
        {1, 4, 5}, {3, 0, 5}, {4, 6, 5}, {5, 7, 5}, {0, 5, 5}, {2, 5, 5}, {7, 5, 5},
        {1 << 3, 5, 4}, {(3 << 3) | 4, 6, 0}, {0x80 | 5, 0x40007, 0x40005},
    };
    for (const Case& c : cases) {
        Particle p;
        p.emitterFlags = c.bits;
        EXPECT_EQ(ParticleDraw_BlendCode(p, 0), c.first) << c.bits;
        EXPECT_EQ(ParticleDraw_BlendCode(p, 1), c.second) << c.bits;
    }
}

TEST_F(ParticleDraw, TextureCoordinatesPlainMirroredAndSheet) {
    struct Case {
        uint32_t flags, emitterFlags;
        uint8_t columns, rows;
        int8_t index;
        float u[4], v[4];
    } cases[] = {
        {0, 0, 0, 0, 0, {1, 0, 0, 1}, {0, 0, 1, 1}},
        {0x40, 0, 0, 0, 0, {0, 1, 1, 0}, {0, 0, 1, 1}},
        // Cell 5 of 4 x 2: column 1, row 1.
        {0, kEmitterSpriteSheet, 4, 2, 5, {0.5f, 0.25f, 0.25f, 0.5f}, {0.5f, 0.5f, 1.0f, 1.0f}},
        // A sheet of no columns or rows: step 1, offset 0.
        {0, kEmitterSpriteSheet, 0, 2, 5, {1, 0, 0, 1}, {0, 0, 1, 1}},
        {0, kEmitterSpriteSheet, 4, 0, 5, {1, 0, 0, 1}, {0, 0, 1, 1}},
    };
    int32_t index = 0;
    for (const Case& c : cases) {
        Particle& p = Quad(index, 100.0f, static_cast<uint16_t>(index));
        ++index;
        p.flags = c.flags;
        p.emitterFlags = c.emitterFlags;
        p.sheetColumns = c.columns;
        p.sheetRows = c.rows;
        p.frameIndex = c.index;
    }
    Draw();
    ASSERT_EQ(s_replayed.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        ASSERT_EQ(s_replayed[k].plain.size(), 4u);
        for (int32_t n = 0; n < 4; ++n) {
            EXPECT_FLOAT_EQ(s_replayed[k].plain[n].u, cases[k].u[n]) << k << " vertex " << n;
            EXPECT_FLOAT_EQ(s_replayed[k].plain[n].v, cases[k].v[n]) << k << " vertex " << n;
        }
    }
}

TEST_F(ParticleDraw, QuadsInsideDepthSixteenAndTheFarPlaneAreDrawnAndBatchedByLayer) {
    context.farPlane = 5000.0f;
    struct Case {
        float z;
        bool drawn;
    } cases[] = {{-100.0f, false}, {15.9f, false}, {16.0f, true}, {5000.0f, true}, {5001.0f, false}};
    int32_t index = 0;
    for (const Case& c : cases) Quad(index++, c.z, 1);
    Draw();
    int32_t expected = 0;
    for (const Case& c : cases) expected += c.drawn;
    EXPECT_EQ(drawn.load(), expected);
    ASSERT_EQ(s_replayed.size(), 1u) << "one texture, blend and layer make one record";
    EXPECT_EQ(s_replayed[0].command.quadCount, expected);
    EXPECT_EQ(s_replayed[0].command.blend, 5u + 0x10611040u);
    EXPECT_EQ(s_replayed[0].command.texture, 7u);
    // The axis-aligned corners, x + w, y - h first; w = 10 x 2 / 16 on the 2 / 512 x-scaled screen.
    const ParticlePlainVertex& v = s_replayed[0].plain[0];
    EXPECT_NEAR(v.x, 1.25f, 1e-5f);
    EXPECT_NEAR(v.y, -1.25f, 1e-5f);
    EXPECT_FLOAT_EQ(v.z, 16.0f);
    EXPECT_EQ(v.colour, 0xFF808080u);

    // A change of layer between equal quads starts a new record.
    keys.clear();
    s_replayed.clear();
    bytes = 0;
    Quad(0, 100.0f, 1);
    Quad(1, 100.0f, 2);
    Quad(2, 100.0f, 2);
    Draw();
    ASSERT_EQ(s_replayed.size(), 2u);
    EXPECT_EQ(s_replayed[0].command.quadCount, 1);
    EXPECT_EQ(s_replayed[1].command.quadCount, 2);
}

// Every byte a job reserved is covered by a record or a skip, so the replay
// walks the count exactly to its end: command blocks close with skips over their
// rest, vertex blocks start with one over themselves.
TEST_F(ParticleDraw, CommandBlocksAreClosedBySkipRecords) {
    for (int32_t i = 0; i < 200; ++i) Quad(i, 100.0f + i, static_cast<uint16_t>(i));   // one record each
    EXPECT_EQ(Draw(), 7) << "slices of 32 keys";
    EXPECT_EQ(Quads(), 200);
    EXPECT_EQ(drawn.load(), 200);
    const uint32_t end = bytes.load();
    uint32_t at = 0, records = 0, skips = 0;
    while (at < end) {
        ParticleCommand c;
        std::memcpy(&c, memory.get() + at, sizeof c);
        if (c.type == kParticleCommandSkip) {
            ASSERT_GE(c.length, 16);
            at += c.length;
            ++skips;
        } else {
            ASSERT_EQ(c.type, kParticleCommandPlain) << at;
            at += 32;
            ++records;
        }
    }
    EXPECT_EQ(at, end);
    EXPECT_EQ(records, 200u);
    EXPECT_GE(skips, 7u + 7u) << "each job's last command block and its vertex blocks";
    EXPECT_EQ(end % 2048, 0u);
}

TEST_F(ParticleDraw, ScreenSizeAndNearFades) {
    // w = 10 x 2 / z: 0.2 at z = 100.
    struct Case {
        uint8_t b1, b2;
        uint16_t word1, word2;   // far and near distance
        float z;
        int32_t alpha;   // -1: not drawn
    } cases[] = {
        {0, 0, 0, 0, 100.0f, 255},
        {0, 51, 0, 0, 100.0f, 127},            // hi 0.4: w 0.2 is halfway
        {0, 51, 0, 0, 200.0f, 191},            // w 0.1: a quarter of the way
        {0, 12, 0, 0, 100.0f, -1},             // w above hi
        {51, 25, 0, 0, 100.0f, 255},           // hi below lo: no fade
        {0, 0, 200, 100, 150.0f, 127},         // near 100, far 200: halfway
        {0, 0, 200, 100, 50.0f, -1},           // nearer than the near distance
        {0, 0, 200, 100, 300.0f, 255},
        {0, 0, 100, 200, 50.0f, 255},          // near not below far: no fade
    };
    int32_t index = 0;
    for (const Case& c : cases) {
        Particle& p = Quad(index, c.z, static_cast<uint16_t>(index));
        ++index;
        p.screenFade[0] = c.b1;
        p.screenFade[1] = c.b2;
        p.nearFade[0] = c.word1;
        p.nearFade[1] = c.word2;
    }
    Draw();
    size_t next = 0;
    for (size_t k = 0; k < std::size(cases); ++k) {
        if (cases[k].alpha < 0) continue;
        ASSERT_LT(next, s_replayed.size());
        EXPECT_NEAR(static_cast<int32_t>(s_replayed[next].plain[0].colour >> 24), cases[k].alpha, 1) << k;
        ++next;
    }
    EXPECT_EQ(next, s_replayed.size());
}

TEST_F(ParticleDraw, LitQuadsCarryTheirRigEntry) {
    static int material;
    struct Case {
        uint8_t rig;
        uint32_t extra;
    } cases[] = {{0, 3u}, {5, 13u}, {kParticleNoRig, 0u}, {200, 0u}};
    int32_t index = 0;
    for (const Case& c : cases) {
        Particle& p = Quad(index, 100.0f, static_cast<uint16_t>(index));
        ++index;
        p.material = &material;
        p.rigIndex = c.rig;
    }
    Draw();
    ASSERT_EQ(s_replayed.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(s_replayed[k].command.type, kParticleCommandLit);
        EXPECT_EQ(s_replayed[k].command.extra, cases[k].extra) << k;
        EXPECT_EQ(s_replayed[k].command.blend, 0x11040u);
        ASSERT_EQ(s_replayed[k].lit.size(), 4u);
        // Placed in the current view (the identity here): size x fade value about the centre.
        EXPECT_FLOAT_EQ(s_replayed[k].lit[0].position[0], 10.0f);
        EXPECT_FLOAT_EQ(s_replayed[k].lit[0].position[2], 100.0f);
        EXPECT_FLOAT_EQ(s_replayed[k].lit[0].u, 0.0f);
        EXPECT_FLOAT_EQ(s_replayed[k].lit[0].v, 1.0f);
    }
}

TEST_F(ParticleDraw, RingsGiveAQuadEachAndNoneBehindTheCamera) {
    // A ring of n segments: n flat quads between two circles in front of the view.
    constexpr int32_t n = 12;
    for (int32_t s = 0; s < n; ++s) {
        Particle& p = system->particles[s];
        p = Particle{};
        p.kind = kRingKind;
        const float a0 = s * 6.2831853f / n, a1 = (s + 1) * 6.2831853f / n;
        p.size = 40.0f * std::cos(a0);   // A
        p.fadeValue = 40.0f * std::sin(a0);
        p.depthBias = 100.0f;
        p.orientation = Vector3(40.0f * std::cos(a1), 40.0f * std::sin(a1), 100.0f);   // B
        p.localPosition = Vector3(20.0f * std::cos(a1), 20.0f * std::sin(a1), 100.0f);   // C
        p.spin[0] = 20.0f * std::cos(a0);   // D
        p.spin[1] = 20.0f * std::sin(a0);
        p.spin[2] = 100.0f;
        p.colour = 0x80FFFFFFu;
        p.frameId = 3;
        keys.push_back(ParticleDrawEntry{0, s});
    }
    // The same ring with a corner behind the camera is not drawn.
    Particle& behind = system->particles[n];
    behind = system->particles[0];
    behind.spin[2] = -5.0f;
    keys.push_back(ParticleDrawEntry{0, n});
    Draw();
    EXPECT_EQ(Quads(), n);
    ASSERT_FALSE(s_replayed.empty());
    const std::vector<ParticlePlainVertex>& v = s_replayed[0].plain;
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[1].u, 1.0f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f);
    EXPECT_EQ(s_replayed[0].command.texture, 3u);
    EXPECT_FLOAT_EQ(s_replayed[0].command.depth, 100.0f);
}

TEST_F(ParticleDraw, LitRingsAndLitQuadsAreBothPlacedInTheCurrentView) {
    // A current view that turns and moves the world: what a lit record
    // holds, taken back through its inverse (as the replay does), must be the
    // world for rings as for quads.
    static int material;
    Matrix4 view;
    view.m[0][0] = 0.0f, view.m[0][1] = 1.0f;
    view.m[1][0] = -1.0f, view.m[1][1] = 0.0f;
    view.m[3][0] = 5.0f, view.m[3][1] = -7.0f, view.m[3][2] = 30.0f;
    context.currentView = view;
    Matrix4 back;
    Matrix4Invert(back, view);
    const Vector3 corners[4] = {{40, 0, 100}, {0, 40, 100}, {-20, 0, 100}, {0, -20, 100}};
    Particle& ring = system->particles[0];
    ring = Particle{};
    ring.kind = kRingKind;
    ring.size = corners[0].x, ring.fadeValue = corners[0].y, ring.depthBias = corners[0].z;
    ring.orientation = corners[1];
    ring.localPosition = corners[2];
    ring.spin[0] = corners[3].x, ring.spin[1] = corners[3].y, ring.spin[2] = corners[3].z;
    ring.material = &material;
    keys.push_back(ParticleDrawEntry{0, 0});
    Particle& quad = Quad(1, 100.0f, 1);
    quad.material = &material;
    quad.position = Vector3(3.0f, 4.0f, 100.0f);
    Draw();
    ASSERT_EQ(s_replayed.size(), 2u);
    ASSERT_EQ(s_replayed[0].lit.size(), 4u);
    for (int32_t k = 0; k < 4; ++k) {
        const ParticleLitVertex& v = s_replayed[0].lit[k];
        Vector3 world, up;
        Matrix4TransformPoint(world, back, Vector3(v.position[0], v.position[1], v.position[2]));
        Matrix4TransformVector(up, back, Vector3(v.normal[0], v.normal[1], v.normal[2]));
        EXPECT_NEAR(world.x, corners[k].x, 1e-3f) << k;
        EXPECT_NEAR(world.y, corners[k].y, 1e-3f) << k;
        EXPECT_NEAR(world.z, corners[k].z, 1e-3f) << k;
        EXPECT_NEAR(up.z, 1.0f, 1e-5f) << "the ring's normal is the world's up";
    }
    // The quad's corners sit about its world position the same way.
    Vector3 centre;
    for (const ParticleLitVertex& v : s_replayed[1].lit) {
        Vector3 world;
        Matrix4TransformPoint(world, back, Vector3(v.position[0], v.position[1], v.position[2]));
        centre = Vector3(centre.x + world.x * 0.25f, centre.y + world.y * 0.25f, centre.z + world.z * 0.25f);
    }
    EXPECT_NEAR(centre.x, 3.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 4.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 100.0f, 1e-3f);
}

TEST_F(ParticleDraw, AModelRecordKeepsItsPlaceBetweenQuadsAndCarriesItsMatrix) {
    // Two quads of one batch with a model between them: three records in order.
    Particle a = Quad(0, 100.0f), b = Quad(1, 120.0f);
    Matrix4 screen;
    ParticleDraw_ScaleToScreen(context.instanceView, screen, context.viewProjectionScale);
    ParticleDrawState state;
    state.context = &context;
    Matrix4 placed;
    placed.m[3][0] = 12.0f, placed.m[3][1] = -3.0f, placed.m[3][2] = 400.0f;
    ParticleDraw_BuildQuad(context, screen, state, a);
    ParticleDraw_EmitModel(state, 0x1234u, placed);
    ParticleDraw_BuildQuad(context, screen, state, b);
    ParticleDraw_CloseBlock(state);
    context.drawing = false;
    ParticleDraw_EmitModel(state, 0x99u, placed);   // outside the pass: nothing
    EXPECT_EQ(ParticleDraw_Replay(context), 3);
    ASSERT_EQ(s_replayed.size(), 3u);
    EXPECT_EQ(s_replayed[0].command.type, kParticleCommandPlain);
    EXPECT_EQ(s_replayed[0].command.quadCount, 1);
    EXPECT_EQ(s_replayed[1].command.type, kParticleCommandModel);
    EXPECT_EQ(s_replayed[1].command.texture, 0x1234u);
    EXPECT_EQ(s_replayed[2].command.type, kParticleCommandPlain);
    EXPECT_EQ(s_replayed[2].command.quadCount, 1) << "the quad after the model starts a record of its own";
    Matrix4 carried;
    std::memcpy(carried.m, memory.get() + s_replayed[1].command.vertices, sizeof carried.m);
    EXPECT_EQ(carried.m[3][0], 12.0f);
    EXPECT_EQ(carried.m[3][2], 400.0f);
    EXPECT_EQ(carried.m[0][0], 1.0f);
    EXPECT_EQ(state.drawn, 2) << "models are not counted as drawn quads";
}

TEST_F(ParticleDraw, FrameCrossFadeAndSecondLayerEmitEveryQuadTwice) {
    Particle& p = Quad(0, 100.0f);
    p.flags = kParticleBlendFrames;
    p.frameCountdown = 3;
    p.ticksPerFrame = 4;   // c = 96: three quarters on the current frame
    p.nextFrameId = 8;
    Particle& q = Quad(1, 100.0f, 1);
    q.emitterFlags = 0x40 | (1 << 3);   // second layer of blend code 4
    q.lifeFraction = 2048;
    Draw();
    ASSERT_EQ(s_replayed.size(), 4u);
    EXPECT_EQ(s_replayed[0].command.texture, 7u);
    EXPECT_EQ(s_replayed[0].plain[0].colour >> 24, 191u);
    EXPECT_EQ(s_replayed[1].command.texture, 8u);
    EXPECT_EQ(s_replayed[1].plain[0].colour >> 24, 63u);
    EXPECT_EQ(s_replayed[2].command.blend, 5u + 0x10611040u);
    EXPECT_EQ(s_replayed[2].plain[0].colour >> 24, 191u);
    EXPECT_EQ(s_replayed[3].command.blend, 4u + 0x10611040u);
    EXPECT_EQ(s_replayed[3].plain[0].colour >> 24, 63u);
}

TEST_F(ParticleDraw, TrailCopiesStepBackAlongTheVelocityAndFade) {
    struct Case {
        uint8_t counter, limit;
        std::vector<int32_t> alphas;
        std::vector<float> depths;
    } cases[] = {
        {3, 5, {255, 170, 85}, {100.0f, 110.0f, 120.0f}},
        {6, 2, {255, 127}, {100.0f, 110.0f}},
        {0, 4, {}, {}},   // no copies, nothing drawn
    };
    for (const Case& c : cases) {
        keys.clear();
        s_replayed.clear();
        bytes = 0;
        Particle& p = Quad(0, 100.0f);
        p.flags = kParticleCounts;
        p.counter = c.counter;
        p.counterLimit = c.limit;
        p.velocity = Vector3(0.0f, 0.0f, -10.0f);
        Draw();
        std::vector<int32_t> alphas;
        std::vector<float> depths;
        for (const Replayed& r : s_replayed)
            for (size_t v = 0; v < r.plain.size(); v += 4) {
                alphas.push_back(static_cast<int32_t>(r.plain[v].colour >> 24));
                depths.push_back(r.plain[v].z);
            }
        EXPECT_EQ(alphas, c.alphas) << int(c.counter);
        EXPECT_EQ(depths, c.depths) << int(c.counter);
    }
}

// Frame memory that runs out: a job that cannot take a block stops; the replay
// reads only whole reserved blocks and nothing is written past the memory.
TEST_F(ParticleDraw, RunningOutOfFrameMemoryStopsTheJobsCleanly) {
    struct Case {
        uint32_t capacity;
        int32_t quads;
    } cases[] = {
        {0, 0},                 // no frame memory at all
        {4096, 0},              // a vertex block, no room for a record
        {4096 + 2048, 31},      // one of each: a vertex block holds 31 quads
        // The first job's 32nd quad takes the second vertex block; the next job finds none.
        {2 * 4096 + 2048, 32},
    };
    for (int32_t i = 0; i < 100; ++i) Quad(i, 100.0f);
    for (const Case& c : cases) {
        Frame(c.capacity);
        s_replayed.clear();
        if (c.capacity) std::memset(memory.get(), 0xCD, c.capacity);
        Draw();
        EXPECT_EQ(Quads(), c.quads) << c.capacity;
        EXPECT_EQ(drawn.load(), c.quads) << c.capacity;
        EXPECT_LE(bytes.load(), c.capacity);
    }
    // A stream whose count runs past a broken skip stops there.
    Frame(4096);
    ParticleCommand bad;
    bad.type = kParticleCommandSkip;
    bad.length = 0;
    std::memcpy(memory.get(), &bad, sizeof bad);
    bytes = 4096;
    EXPECT_EQ(ParticleDraw_Replay(context), 0);
}

TEST_F(ParticleDraw, NothingIsEmittedWhileTheDrawingFlagIsClearOrForBadKeys) {
    Quad(0, 100.0f).flags = kParticleHidden;
    Quad(1, 100.0f).emitterFlags = 1;   // only under water
    keys.push_back(ParticleDrawEntry{0, -1});
    keys.push_back(ParticleDrawEntry{0, kParticleCount});
    Draw();
    EXPECT_EQ(Quads(), 0);
    context.underWater = true;
    Draw();
    EXPECT_EQ(Quads(), 1);

    s_replayed.clear();
    Frame(kParticleCommandBytes);
    context.drawing = false;
    testsupport::WorkerScope scope(0);
    JobChain chain;
    ParticleDraw_RunJobs(chain, context, keys.data(), static_cast<int32_t>(keys.size()));
    EXPECT_EQ(drawn.load(), 0);
}

// The stream as the replay walks it: records and skips up to the count.
struct StreamWalk {
    uint32_t end = 0, records = 0, skips = 0;
};
StreamWalk WalkStream(const uint8_t* memory, uint32_t bytes) {
    StreamWalk walk;
    while (walk.end < bytes) {
        ParticleCommand c;
        std::memcpy(&c, memory + walk.end, sizeof c);
        if (c.type != kParticleCommandSkip) {
            walk.end += 32;
            ++walk.records;
        } else if (c.length >= 16) {
            walk.end += c.length;
            ++walk.skips;
        } else {
            break;
        }
    }
    return walk;
}

// Each slice's usual bytes are reserved before the jobs start, in key order:
// the stream comes out the same, byte for byte, whichever thread ran which
// slice, the replay meets the slices in key order, and a slice of 50 keys
// takes two vertex blocks and a command block and nothing else.
TEST_F(ParticleDraw, SlicesFillBytesReservedInKeyOrderWhicheverThreadsRunThem) {
    for (int32_t i = 0; i < 1000; ++i) Quad(i, 100.0f + static_cast<float>(i), static_cast<uint16_t>(i / 100));
    EXPECT_EQ(ParticleDraw_SliceBytesAhead(50), 2u * 4096 + 2048);
    std::vector<uint8_t> streams[2];
    for (int32_t workers : {0, 4}) {
        Frame(kParticleCommandBytes);
        std::memset(memory.get(), 0, kParticleCommandBytes);
        s_replayed.clear();
        EXPECT_EQ(Draw(workers), 20) << workers;
        ASSERT_EQ(bytes.load(), 20u * ParticleDraw_SliceBytesAhead(50)) << workers;
        EXPECT_EQ(Quads(), 1000) << workers;
        float depth = 0.0f;
        for (const Replayed& r : s_replayed) {
            EXPECT_GT(r.command.depth, depth) << workers;
            depth = r.command.depth;
        }
        streams[workers ? 1 : 0].assign(memory.get(), memory.get() + bytes.load());
    }
    EXPECT_TRUE(streams[0] == streams[1]);
}

// Slices that draw less than one quad a key leave reserved bytes the jobs
// cover with skips; slices that draw more take further blocks from the shared
// count. Either way the replay walks the count exactly to its end.
TEST_F(ParticleDraw, ReservedBytesASliceLeavesAreSkippedAndMoreAreTakenWhenNeeded) {
    struct Case {
        const char* name;
        uint32_t flags, emitterFlags;
        int32_t quadsPerKey;
        bool beyondReserved;
    } cases[] = {
        {"one quad a key", 0, 0, 1, false},
        {"hidden", kParticleHidden, 0, 0, false},
        {"second layer", 0, 0x40 | (1 << 3), 2, true},   // two records a key
    };
    for (const Case& c : cases) {
        keys.clear();
        for (int32_t i = 0; i < 600; ++i) {
            Particle& p = Quad(i, 100.0f + static_cast<float>(i % 50));
            p.flags = c.flags;
            p.emitterFlags = c.emitterFlags;
        }
        Frame(kParticleCommandBytes);
        std::memset(memory.get(), 0xCD, kParticleCommandBytes);
        s_replayed.clear();
        EXPECT_EQ(Draw(4), 19) << c.name << ": slices of 32 keys";
        const uint32_t reserved = 18 * ParticleDraw_SliceBytesAhead(32) + ParticleDraw_SliceBytesAhead(24);
        if (c.beyondReserved) {
            EXPECT_GT(bytes.load(), reserved) << c.name;
        } else {
            EXPECT_EQ(bytes.load(), reserved) << c.name;
        }
        const StreamWalk walk = WalkStream(memory.get(), bytes.load());
        EXPECT_EQ(walk.end, bytes.load()) << c.name;
        EXPECT_EQ(Quads(), 600 * c.quadsPerKey) << c.name;
        EXPECT_EQ(drawn.load(), 600 * c.quadsPerKey) << c.name;
        EXPECT_EQ(static_cast<uint32_t>(ParticleDraw_Replay(context)), walk.records) << c.name;
    }
    // Nothing is reserved while the drawing flag is clear.
    Frame(kParticleCommandBytes);
    context.drawing = false;
    Draw(4);
    EXPECT_EQ(bytes.load(), 0u);
}

TEST_F(ParticleDraw, EveryQuadIsDrawnOnceOverManyWorkers) {
    for (int32_t i = 0; i < kParticleCount; ++i) {
        Particle& p = Quad(i, 100.0f + static_cast<float>(i % 500), static_cast<uint16_t>(i / 1000));
        p.position.x = static_cast<float>(i % 64) - 32.0f;
    }
    EXPECT_EQ(Draw(4), 21) << "slices of 4096 / 20 = 204 keys";
    EXPECT_EQ(drawn.load(), kParticleCount);
    EXPECT_EQ(Quads(), kParticleCount);
}

}  // namespace

namespace {

TEST(ParticleRigLights, RowsOfTheThreeLightKinds) {
    ParticleRigLightDescriptor lights[3] = {};
    lights[0] = ParticleRigLightDescriptor{255, 0, 0, 255, 0.0f, 90.0f, 0.0f, 2.0f, 1, {}};     // world +x
    lights[1] = ParticleRigLightDescriptor{0, 0, 0, 0, 45.0f, 0.0f, 0.0f, 3.0f, 1, {}};         // off
    lights[2] = ParticleRigLightDescriptor{0, 255, 0, 255, 90.0f, 0.0f, 50.0f, 0.5f, 2, {}};    // 50 above the rig
    ParticleLightRig rig;
    rig.lights = lights;
    rig.current.m[3][0] = 10.0f;
    ParticleRigLightEntry entry;
    ParticleDraw_FillRigEntry(rig, Matrix4{}, entry);
    EXPECT_NEAR(entry.rows[0].direction[0], 1.0f, 1e-5f);
    EXPECT_NEAR(entry.rows[0].direction[1], 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(entry.rows[0].intensity, 2.0f);
    EXPECT_FLOAT_EQ(entry.rows[0].colour[0], 1.0f);
    EXPECT_FLOAT_EQ(entry.rows[1].intensity, 1.0f) << "a light that is off";
    EXPECT_FLOAT_EQ(entry.rows[1].colour[3], 0.0f);
    EXPECT_NEAR(entry.rows[2].direction[0], 10.0f, 1e-4f);
    EXPECT_NEAR(entry.rows[2].direction[2], 50.0f, 1e-4f);
    EXPECT_FLOAT_EQ(entry.rows[2].colour[1], 1.0f);
}

TEST(ParticleRigLights, TheViewsDrawReturnsRigsNoParticleNames) {
    auto system = std::make_unique<ParticleSystem>();
    system->Reset();
    ParticleRigLightDescriptor lights[3] = {};
    FxNode* kept = system->NewNode(1);
    FxNode* unused = system->NewNode(1);
    ASSERT_TRUE(kept && unused);
    kept->definition = lights;
    kept->useCount = 2;
    unused->definition = lights;
    unused->useCount = 0;
    system->DrawParticles(nullptr);
    EXPECT_EQ(kept->definition, lights);
    EXPECT_EQ(unused->definition, nullptr);
    EXPECT_EQ(system->freeChainNodes, unused);
    EXPECT_EQ(system->particlesDrawn, 0) << "no keys, nothing drawn";
    system->ReleaseChains();
}

}  // namespace
