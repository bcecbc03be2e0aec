// The particle pass of a view: draw jobs turn the sorted draw keys into
// screen-space quads written to a command stream in frame memory, which the
// game thread replays to the device once every job is done.
//
// Screen space here is the virtual screen after the perspective divide: x and
// y run -1 to 1 over the view, the depth is the view-space distance.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/jobs/job_harness.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/layer/particle_system.h"

struct Instance;
struct LevelLight;
struct StreamUnit;
namespace qel {
class ILightResource;
class PCRenderLight;
class RenderDevice;
struct VertexLayout;
}

// Command record types.
constexpr uint8_t kParticleCommandPlain = 1;   // plain quads, ParticlePlainVertex
constexpr uint8_t kParticleCommandLit = 2;     // lit quads, ParticleLitVertex
constexpr uint8_t kParticleCommandSkip = 3;    // `length` bytes the replay passes over
// Any other type draws a model: `texture` is its render resource id and
// `vertices` the stream offset of its world matrix (16 floats, rows).
constexpr uint8_t kParticleCommandModel = 4;
constexpr int32_t kParticleCommandBlock = 2048;
constexpr int32_t kParticleVertexBlock = 4096;
constexpr uint16_t kParticleNoBatch = 0xFFFF;
// The most frame memory one view's stream fills: every particle as a quad,
// twice over.
constexpr size_t kParticleCommandBytes = 1024 * 1024;
constexpr int32_t kParticleMaxLights = 7;

// 32 bytes, the type byte first. The vertices and the rig are named by where
// they are in the stream and the rig-light table, not by address, so that the
// record keeps its 32-bit words.
struct ParticleCommand {
    uint8_t type = 0;
    uint8_t quadCount = 0;
    uint16_t length = 0;         // skip records: the bytes to pass over
    uint32_t texture = 0;        // lit quads: the material word
    uint32_t blend = 0;
    float depth = 0.0f;
    uint32_t vertices = 0;       // byte offset of the first vertex in the stream
    // Lit quads: ((rig index + 1) << 1) | 1, or 0 without a rig.
    uint32_t extra = 0;
    // Lit quads: the material itself (`texture` holds only its low word).
    uint64_t material = 0;
};
static_assert(sizeof(ParticleCommand) == 32);

struct ParticlePlainVertex {
    float x, y, z;
    uint32_t colour;             // B, G, R, A from the low byte
    float u, v;
    float unused[2];
};
static_assert(sizeof(ParticlePlainVertex) == 32);

struct ParticleLitVertex {
    float position[3];
    uint32_t colour;
    float u, v;
    float normal[3];
    float tangent[3];
};
static_assert(sizeof(ParticleLitVertex) == 48);

// One row a light of a rig's table entry.
struct ParticleRigLightRow {
    float direction[3];          // or the position of a point light
    float intensity;
    float colour[4];
};
struct ParticleRigLightEntry {
    ParticleRigLightRow rows[3];
    float spare[16];
};
static_assert(sizeof(ParticleRigLightEntry) == 40 * sizeof(float));

// A rig's light as its light set describes it.
struct ParticleRigLightDescriptor {
    uint8_t r, g, b, a;          // all zero: off
    float elevation;             // degrees
    float azimuth;               // degrees
    float distance;
    float intensity;
    uint8_t mode;                // 0 camera-relative, 1 world direction, else a point light
    uint8_t pad[3];
};
static_assert(sizeof(ParticleRigLightDescriptor) == 24);

// Filled before the draw jobs; they only read it, except the shared counts.
struct ParticleDrawContext {
    const Particle* particles = nullptr;
    const ParticleRigLightEntry* rigLights = nullptr;
    qel::Matrix4 currentView;          // view space of lit quads
    qel::Matrix4 instanceView;         // what the screen-scaled view is made from
    qel::Vector3 cameraPosition;
    float viewProjectionScale = 0.0f;
    float horizontalScale = 1.0f;      // screen x offsets are multiplied by it
    float farPlane = 0.0f;
    bool underWater = false;
    bool drawing = false;              // builders emit nothing while it is clear
    uint8_t* commandStart = nullptr;   // null: no frame memory
    uint32_t commandCapacity = 0;
    std::atomic<uint32_t>* commandBytes = nullptr;   // the next free byte
    std::atomic<int32_t>* drawn = nullptr;
};

// One draw job's state while it builds.
struct ParticleDrawState {
    const ParticleDrawContext* context = nullptr;
    int32_t texture = 0;
    int32_t blend = 0;
    int32_t extra = 0;
    const void* material = nullptr;
    uint16_t recordType = kParticleNoBatch;
    uint16_t vertexCount = 0;
    ParticleCommand* open = nullptr;
    int32_t drawn = 0;
    int32_t vertexFree = 0;
    int32_t vertexAt = 0;
    int32_t commandFree = 0;
    int32_t commandAt = 0;
    bool full = false;                 // frame memory ran out: nothing more is emitted
    // Stream bytes reserved for this job before it started: its blocks come
    // from here, in order, before any is taken from the shared count.
    uint32_t aheadAt = 0;
    uint32_t aheadEnd = 0;
};

// The instance view scaled to the 512 x 448 virtual screen.
void ParticleDraw_ScaleToScreen(const qel::Matrix4& view, qel::Matrix4& out, float scale);
// out = matrix applied to the point, x and y divided by z when z is at least
// the near distance (gParticleNearDistance).
void ParticleDraw_Project(const qel::Vector3& point, const qel::Matrix4& matrix, qel::Vector3& out);
extern float gParticleNearDistance;

// Room for a record in the job's command block (a new block when it is full),
// or null when the frame memory ran out.
ParticleCommand* ParticleDraw_AllocCommand(int32_t size, ParticleDrawState& state);
// Room for `size` bytes of vertices, or null when the frame memory ran out.
void* ParticleDraw_AllocVertices(ParticleDrawState& state, int32_t size);
void ParticleDraw_EmitPlainQuad(ParticleDrawState& state, uint32_t blend, uint32_t texture,
                                const ParticlePlainVertex vertices[4], float depth);
// A lit record names its material by its address, which a 32-bit word
// cannot hold here: it joins the open record only under the same material.
void ParticleDraw_EmitLitQuad(ParticleDrawState& state, uint32_t blend, const void* material,
                              const ParticleLitVertex vertices[4], uint32_t extra, float depth);
// A model record: the render model `resourceId` drawn with the world matrix.
// The open quad record ends with it, so the replay keeps the order.
void ParticleDraw_EmitModel(ParticleDrawState& state, uint32_t resourceId, const qel::Matrix4& world);
// Closes the open command block with a skip record over what is left of it.
void ParticleDraw_CloseBlock(ParticleDrawState& state);
// Draw class 1: camera-facing, rotating, ground-flat and velocity-aligned quads.
void ParticleDraw_BuildQuad(const ParticleDrawContext& context, const qel::Matrix4& screenView,
                            ParticleDrawState& state, const Particle& particle);
// Draw class 2: a flat ring from its four stored corners.
void ParticleDraw_BuildRing(const ParticleDrawContext& context, const Particle& particle, ParticleDrawState& state,
                            const qel::Matrix4& screenView);
// The blend code of layer 0 or 1 of a particle.
uint32_t ParticleDraw_BlendCode(const Particle& particle, int32_t layer);

// One slice of the sorted keys. Constant buffer 0 the context, 1 the keys;
// integers 0 and 1 the first and last key of the slice; integers 2 and 3, when
// given, the stream offset and length of bytes reserved for the slice ahead
// (ParticleDraw_RunJobs). The job covers what it leaves of them with skips.
class JobHarness_fxParticleDraw final : public qel::JobHarness {
public:
    static void Invoke(JobRecord* record);
    void Execute() override;
};

// Steps 5-6 of the pass over a filled context: slices of max(32, C / 20) keys,
// one draw job each on `chain`, waited for. Returns the jobs queued.
// While drawing, the bytes a slice takes when each key gives one plain quad
// (ParticleDraw_SliceBytesAhead) are reserved for all slices at once, in key
// order, before the jobs start; a job that needs more takes blocks from the
// shared count. When they do not fit, every block comes from the shared count.
int32_t ParticleDraw_RunJobs(qel::JobChain& chain, const ParticleDrawContext& context,
                             const ParticleDrawEntry* keys, int32_t count);

// The stream bytes reserved ahead for a slice of `keys` keys: a command
// block and the vertex blocks of one plain quad a key.
uint32_t ParticleDraw_SliceBytesAhead(int32_t keys);

// What the replay hands the device for each drawn record (vertices inside the stream).
using ParticleReplayHook = void (*)(const ParticleDrawContext& context, const ParticleCommand& command,
                                    const void* vertices);
void SetParticleReplayHook(ParticleReplayHook hook);
// The matrix that takes a plain vertex, its x and y multiplied by its depth,
// back to the world point it was projected from: the inverse of the
// context's screen-scaled instance view. False when there is none (no view
// projection scale).
bool ParticleDraw_LiftToWorld(const ParticleDrawContext& context, qel::Matrix4& lift);
// The particle vertex format (Position, Color1, Texcoord1, Normal, Tangent,
// 48 bytes), made on first use and kept for the run; null when out of memory.
const qel::VertexLayout* ParticleDraw_VertexFormat();
// The game's replay hook, drawing into the global device's current scene.
// A plain-quad record becomes one primitive, its vertices lifted to the world
// (see ParticleDraw_LiftToWorld), textured by the render resource its frame
// id names (vertex colour alone when none is loaded), the record's blend word
// as its flags and its depth as the sort depth. A lit record becomes one
// primitive of the particle vertex format drawn through its material, its
// view-space vertices taken back to the world by the inverse of the current
// view, with its rig's three lights (direction or position and intensity,
// then colour, a row each) as the first six material parameters. A model
// record draws its render model (when loaded) with its matrix, through a
// model instance made for the draw and released after it.
void ParticleDraw_DrawOnDevice(const ParticleDrawContext& context, const ParticleCommand& command,
                               const void* vertices);
// Replays the stream from its start over the reserved bytes (never past the
// frame memory): returns the records replayed (quads and models).
int32_t ParticleDraw_Replay(const ParticleDrawContext& context);

// Whether a sphere (world centre, radius) reaches into the view the context
// describes: in front of the near distance, short of the far plane and
// inside the sides of the 512 x 448 virtual screen.
bool ParticleDraw_SphereInView(const ParticleDrawContext& context, const qel::Vector3& centre, float radius);
// The lights of the particle pass, at most kParticleMaxLights, in order: the
// enabled lights of the unit that have a light resource (those that are not
// directional only when their reach is in view), then the lights of the
// occupied dynamic-light slots. The unit's lights are render lights the pass
// makes from each light's resource and releases at its end (`made` of them,
// first in the list); the dynamic slots' lights are the slots' own.
struct ParticlePassLights {
    qel::PCRenderLight* lights[kParticleMaxLights] = {};
    int32_t count = 0;
    int32_t made = 0;
};
void ParticleDraw_ChooseLights(const ParticleDrawContext& context, qel::RenderDevice* device, const StreamUnit* unit,
                               ParticlePassLights& out);
// Releases the render lights the pass made; the list is empty after.
void ParticleDraw_ReleaseLights(ParticlePassLights& lights);
// One render light of the pass: made by the device from the resource, its
// resource's intensity, colour, range and cone taken (mask 15), then the
// record's colour (bytes / 255, alpha 1) and intensity where the record
// gives them, the radius and the matrix. Null when the device makes none.
qel::PCRenderLight* ParticleDraw_MakeLight(qel::RenderDevice& device, qel::ILightResource* resource,
                                           const LevelLight* record, float radius, const qel::Matrix4& matrix);

// The rig-light table entry of a rig (lights off where its set has none).
void ParticleDraw_FillRigEntry(const ParticleLightRig& rig, const qel::Matrix4& cameraTransform,
                               ParticleRigLightEntry& entry);
extern ParticleRigLightEntry gParticleRigLights[kChainNodeCount];

// The per-view effect draw: the particles, the effect kinds, the weather.
void FX_DrawView(ParticleSystem* system, const qel::Matrix4& viewMatrix, const Instance* viewInstance);
