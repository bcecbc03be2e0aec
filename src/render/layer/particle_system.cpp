#include "render/layer/particle_system.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>

#include "core/jobs/job_chain.h"
#include "core/memory/prefetch.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "render/layer/fx_instance.h"
#include "render/layer/model_particles.h"

int16_t gDecalChain = -1;

void ParticleWriter::Clear() {
    for (auto& count : listCount) count.store(0, std::memory_order_relaxed);
    drawCount.store(0, std::memory_order_relaxed);
    for (auto& head : jobChainHead) head.store(-1, std::memory_order_relaxed);
}

bool ParticleWriter::Push(int32_t list, int32_t particle) {
    if (list < 0 || list >= kLists) return false;
    const int32_t slot = listCount[list].fetch_add(1, std::memory_order_relaxed);
    if (slot >= kParticleCount) {
        listCount[list].fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    lists[list][slot] = static_cast<int16_t>(particle);
    return true;
}

int32_t ParticleWriter::PushBlock(int32_t list, const int16_t* indices, int32_t count) {
    if (list < 0 || list >= kLists || count <= 0) return 0;
    const int32_t first = listCount[list].fetch_add(count, std::memory_order_relaxed);
    int32_t taken = count;
    if (first + count > kParticleCount) {
        taken = first < kParticleCount ? kParticleCount - first : 0;
        listCount[list].fetch_sub(count - taken, std::memory_order_relaxed);
    }
    if (taken > 0) std::memcpy(&lists[list][first], indices, sizeof(int16_t) * static_cast<size_t>(taken));
    return taken;
}

int32_t ParticleWriter::PushDrawBlock(const ParticleDrawEntry* entries, int32_t count) {
    if (count <= 0) return 0;
    const int32_t first = drawCount.fetch_add(count, std::memory_order_relaxed);
    int32_t taken = count;
    if (first + count > kParticleCount) {
        taken = first < kParticleCount ? kParticleCount - first : 0;
        drawCount.fetch_sub(count - taken, std::memory_order_relaxed);
    }
    if (taken > 0) std::memcpy(&draw[first], entries, sizeof(ParticleDrawEntry) * static_cast<size_t>(taken));
    return taken;
}

void ParticleWriter::LinkJobChain(int32_t chain, int32_t first, int32_t last) {
    if (chain < 0 || chain >= 2 || first < 0 || first >= kParticleCount || last < 0 || last >= kParticleCount) return;
    // The links of first..last are this caller's own; only the tail's link to
    // what was in front before is written after the swap.
    const int32_t previous = jobChainHead[chain].exchange(first, std::memory_order_relaxed);
    chainNext[last] = static_cast<int16_t>(previous);
}

ParticleSystem::ParticleSystem() : writer(new ParticleWriter) {
    writer->Clear();
    for (int16_t& link : writer->chainNext) link = -1;
    Reset();
}

ParticleSystem::~ParticleSystem() {
    ReleaseChains();
    delete writer;
}

void ParticleSystem::ReleaseChains() {
    for (qel::JobChain*& chain : m_chains) {
        delete chain;   // waits for what it still runs
        chain = nullptr;
    }
}

void ParticleSystem::WaitForDrawSort() {
    if (m_chains[1]) {
        m_chains[1]->Wait();
        m_chains[1]->Reset();
    }
}

void ParticleSystem::Reset() {
    // Model particles' entities go first: nothing else lets go of them.
    for (Particle& p : particles)
        if (p.sceneEntity != nullptr) FX_ReleaseModelParticleEntity(p);
    // Every particle free, pushed in index order so that the last one is on top.
    for (int32_t i = 0; i < kParticleCount; ++i) {
        particles[i] = Particle{};
        particles[i].reference = i;
        particles[i].home = this;
        particles[i].pooled = true;
        particles[i].link.node.next = particles[i].link.node.prev = nullptr;
        particles[i].link.index = static_cast<int16_t>(i);
        live[i] = 0;
        freeParticles[i] = static_cast<int16_t>(i);
    }
    freeCount = kParticleCount;
    for (int32_t k = 0; k < 3; ++k) {
        qel::NodeChain::InitHead(&liveChains[k]);
        qel::NodeChain::InitHead(&newChains[k]);
    }
    qel::NodeChain::InitHead(&pendingRelease);
    updateJobsRunning = false;
    auto chainUp = [this](FxNode* nodes, int32_t count, uint8_t pool) {
        for (int32_t i = 0; i < count; ++i) {
            nodes[i] = FxNode{};
            nodes[i].pool = pool;
            nodes[i].home = this;
            nodes[i].index = static_cast<uint8_t>(i);
            nodes[i].next = i + 1 < count ? &nodes[i + 1] : nullptr;
        }
        return count > 0 ? &nodes[0] : nullptr;
    };
    freeEmitters = chainUp(emitterNodes, kEmitterNodeCount, 0);
    freeChainNodes = chainUp(chainNodes, kChainNodeCount, 1);
    attachedEmitters = nullptr;
    chainHead[0] = chainHead[1] = chainHead[2] = -1;
    frameEmitters.clear();
    std::memset(activeMask, 0, sizeof(activeMask));
    std::memset(postMask, 0, sizeof(postMask));
    WaitForDrawSort();
    writer->Clear();
    // The step accumulators as a first frame finds them: one whole frame and one
    // tick yielded, the second frame count half a frame behind.
    accumulator[0] = 0;
    accumulator[1] = 2048;
    accumulator[2] = 0;
    wholeSteps = 1;
    wholeSteps2 = 0;
    halfSteps = 1;
    halfStepsF = 1.0f;
    ResetFrameGlobals();
}

namespace {
void (*s_frameResetHook)() = nullptr;
}

void SetParticleFrameResetHook(void (*hook)()) { s_frameResetHook = hook; }

namespace {
ParticleActionHook s_actionHook = nullptr;
}

void SetParticleActionHook(ParticleActionHook hook) { s_actionHook = hook; }
ParticleActionHook GetParticleActionHook() { return s_actionHook; }

void FX_ClearWorkTables() {
    if (s_frameResetHook) s_frameResetHook();
}

void ParticleSystem::ResetFrameGlobals() { FX_ClearWorkTables(); }

namespace {
// A particle the free chain may hand out: on it and not made live behind its
// back (a live byte written directly takes the particle out of the pool).
bool IsFree(const ParticleSystem& system, int32_t i) { return system.particles[i].pooled && system.live[i] == 0; }
}  // namespace

Particle* ParticleSystem::NewParticle() {
    // Entries of particles taken outside the chain are passed over.
    int32_t i = -1;
    while (freeCount > 0 && i < 0) {
        const int32_t top = freeParticles[--freeCount];
        if (top >= 0 && top < kParticleCount && IsFree(*this, top)) i = top;
    }
    if (i < 0) return nullptr;
    const uint8_t drawClass = particles[i].kind & ~kParticleKindMask;
    particles[i] = Particle{};
    particles[i].reference = i;
    particles[i].home = this;
    particles[i].kind = static_cast<uint8_t>(drawClass | 1);
    live[i] = 1;
    return &particles[i];
}

void ParticleSystem::ReleaseParticle(Particle* particle, ParticleSystem& system) {
    if (!particle) return;
    const int32_t index = static_cast<int32_t>(particle - system.particles);
    if (index < 0 || index >= kParticleCount || IsFree(system, index)) return;
    // An update job may be writing the record: it goes when the jobs are done.
    if (system.updateJobsRunning && ((system.activeMask[index >> 5] >> (index & 31)) & 1u)) {
        system.QueueRelease(particle);
        return;
    }
    qel::NodeChain::Unlink(&particle->link.node);
    FX_ReleaseModelParticleEntity(*particle);
    // The draw class stays for the next taker (NewParticle keeps it).
    particle->kind &= static_cast<uint8_t>(~kParticleKindMask);
    // A rig index outside the pool names no rig.
    if (particle->rigIndex != kParticleNoRig && particle->rigIndex < kChainNodeCount)
        --system.chainNodes[particle->rigIndex].useCount;
    system.live[index] = 0;
    if ((particle->flags & kParticleCarries) && particle->ownerFlags) *particle->ownerFlags |= 0x4u;
    particle->flags = 0;
    particle->carried = nullptr;
    particle->emitter = nullptr;
    particle->pooled = true;
    if (system.freeCount >= kParticleCount) {
        // Full of entries passed over: the chain is rebuilt from the free
        // particles, this one on top.
        system.freeCount = 0;
        for (int32_t i = 0; i < kParticleCount; ++i)
            if (i != index && IsFree(system, i)) system.freeParticles[system.freeCount++] = static_cast<int16_t>(i);
    }
    system.freeParticles[system.freeCount++] = static_cast<int16_t>(index);
}

Particle* ParticleSystem::ChainParticle(qel::NodeChainLink* node) {
    if (node == nullptr) return nullptr;
    for (const qel::NodeChainLink& head : liveChains)
        if (node == &head) return nullptr;
    for (const qel::NodeChainLink& head : newChains)
        if (node == &head) return nullptr;
    if (node == &pendingRelease) return nullptr;
    const int32_t index = reinterpret_cast<ParticleChainLink*>(node)->index;
    if (index < 0 || index >= kParticleCount || &particles[index].link.node != node) return nullptr;
    return &particles[index];
}

namespace {
// A particle of the pool that is taken (not free).
bool Taken(const ParticleSystem& system, const Particle* p) {
    const int32_t index = static_cast<int32_t>(p - system.particles);
    return p != nullptr && index >= 0 && index < kParticleCount && !IsFree(system, index);
}
}  // namespace

void ParticleSystem::LinkNew(Particle* particle) {
    if (!Taken(*this, particle)) return;
    qel::NodeChain::InsertBefore(&particle->link.node, &newChains[ParticleChainOfClass(ParticleDrawClass(particle->kind))]);
}

void ParticleSystem::LinkLive(Particle* particle) {
    if (!Taken(*this, particle)) return;
    qel::NodeChain::InsertBefore(&particle->link.node, &liveChains[ParticleChainOfClass(ParticleDrawClass(particle->kind))]);
}

void ParticleSystem::QueueRelease(Particle* particle) {
    if (!Taken(*this, particle)) return;
    qel::NodeChain::InsertBefore(&particle->link.node, &pendingRelease);
}

int32_t ParticleSystem::MoveNewChains() {
    int32_t moved = 0;
    for (int32_t k = 0; k < 3; ++k) {
        // Oldest first, so that the live chain keeps the order of birth.
        while (!qel::NodeChain::IsEmpty(&newChains[k])) {
            qel::NodeChainLink* node = newChains[k].next;
            Particle* p = ChainParticle(node);
            if (p == nullptr) {
                qel::NodeChain::InitHead(&newChains[k]);   // a broken chain is dropped, not walked
                break;
            }
            // Quads and ribbons born this frame are drawn from this frame on.
            uint32_t key;
            if (k < 2 && ParticleDrawKey(*p, params.viewDirection, params.viewOffset, key)) {
                const ParticleDrawEntry entry{key, p->reference};
                writer->PushDrawBlock(&entry, 1);
            }
            qel::NodeChain::InsertBefore(node, &liveChains[k]);
            ++moved;
        }
    }
    return moved;
}

int32_t ParticleSystem::ReleasePending() {
    if (updateJobsRunning) return 0;   // they would only wait again
    int32_t released = 0;
    for (qel::NodeChainLink* node; (node = qel::NodeChain::PopFront(&pendingRelease)) != nullptr;) {
        Particle* p = ChainParticle(node);
        if (p == nullptr) break;
        ReleaseParticle(p, *this);
        ++released;
    }
    if (released == 0) return 0;
    // The jobs filed these particles for drawing before they went: the draw
    // list and the render chains keep only the live ones.
    int32_t count = writer->drawCount.load(std::memory_order_relaxed);
    if (count > kParticleCount) count = kParticleCount;
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = writer->draw[k].particle;
        if (i >= 0 && i < kParticleCount && live[i]) writer->draw[kept++] = writer->draw[k];
    }
    writer->drawCount.store(kept, std::memory_order_relaxed);
    int16_t* heads[4] = {&chainHead[0], &chainHead[1], &chainHead[2], &gDecalChain};
    for (int16_t* head : heads) {
        int16_t* at = head;
        for (int32_t steps = 0; *at >= 0 && *at < kParticleCount && steps < kParticleCount; ++steps) {
            if (live[*at]) {
                at = &writer->chainNext[*at];
            } else {
                *at = writer->chainNext[*at];
            }
        }
    }
    return released;
}

namespace {
// Releases the particles of a chain the test picks, newest first; the next
// node is read before a particle goes.
template <typename Pick>
void ReleaseOnChain(ParticleSystem& system, qel::NodeChainLink& head, Pick pick) {
    qel::NodeChainLink* node = head.prev;
    for (int32_t steps = 0; node != nullptr && node != &head && steps < kParticleCount; ++steps) {
        qel::NodeChainLink* next = node->prev;
        Particle* p = system.ChainParticle(node);
        if (p == nullptr) break;
        if (pick(*p)) ParticleSystem::ReleaseParticle(p, system);
        node = next;
    }
}

// Releases the live particles the test picks, in index order.
template <typename Pick>
void ReleaseWhere(Pick pick) {
    ParticleSystem* system = PeekParticleSystem();
    if (!system) return;
    for (int32_t i = 0; i < kParticleCount; ++i) {
        Particle& p = system->particles[i];
        if (!system->live[i] || !pick(p)) continue;
        ParticleSystem::ReleaseParticle(&p, *system);
    }
}
}  // namespace

void FX_ReleaseParticlesByKey(uint8_t key, Instance* instance) {
    ParticleSystem* system = PeekParticleSystem();
    if (!system) return;
    ReleaseOnChain(*system, system->liveChains[1], [&](const Particle& p) {
        return p.effectKey == key && (!instance || p.ownerInstance == instance);
    });
}

void FX_ReleaseObjectParticles() {
    ReleaseWhere([](const Particle& p) { return p.objectIndex != 0 && ObjectTracker_FindInUse(p.objectIndex) < 0; });
}

void FX_ReleaseOwnedModelParticles(Instance* instance) {
    ParticleSystem* system = PeekParticleSystem();
    if (!system) return;
    ReleaseOnChain(*system, system->liveChains[2], [&](const Particle& p) {
        return (p.flags & kParticleOwned) && p.ownerInstance == instance;
    });
}

void FX_ReleaseListedParticles() {
    ParticleSystem* system = PeekParticleSystem();
    if (!system) return;
    for (int32_t k = 0; k < 2; ++k) ReleaseOnChain(*system, system->liveChains[k], [](const Particle&) { return true; });
}

void FX_ReleaseFlaggedEffects(uint32_t flag) {
    ParticleSystem* system = PeekParticleSystem();
    if (!system) return;
    ReleaseOnChain(*system, system->liveChains[0], [&](const Particle& p) {
        return (p.emitterFlags & flag) != 0 && (p.emitterFlags & kEmitterKeptByGroupRelease) == 0;
    });
    ReleaseOnChain(*system, system->liveChains[1], [&](const Particle& p) { return (p.emitterFlags & flag) != 0; });
}

void FX_ReleaseChainParticles(FXInstance* effect, ParticleSystem& system) {
    if (!effect) return;
    Particle* p = effect->particleList;
    effect->particleList = nullptr;
    // A link outside the pool, or a walk longer than the pool, ends it.
    for (int32_t steps = 0; p && steps < kParticleCount; ++steps) {
        const int32_t index = static_cast<int32_t>(p - system.particles);
        if (index < 0 || index >= kParticleCount) break;
        Particle* next = p->nextInEffect;
        p->nextInEffect = nullptr;
        ParticleSystem::ReleaseParticle(p, system);
        p = next;
    }
}

FxNode* ParticleSystem::NewNode(uint8_t pool) {
    FxNode*& head = pool == 0 ? freeEmitters : freeChainNodes;
    FxNode* node = head;
    if (!node) return nullptr;
    head = node->next;
    *node = FxNode{};
    node->pool = pool;
    node->home = this;
    if (pool == 0) node->flags = kEmitterNodeAttached;
    return node;
}

uint8_t ParticleSystem::FindOrCreateLightRig(Instance* owner, int32_t key) {
    if (owner == nullptr || key == 0) return kParticleNoRig;
    for (FxNode& rig : chainNodes) {
        if (rig.owner != owner || rig.key != key) continue;
        ++rig.useCount;
        return rig.index;
    }
    FxNode* rig = NewNode(1);
    if (rig == nullptr) return kParticleNoRig;
    rig->index = static_cast<uint8_t>(rig - chainNodes);
    rig->owner = owner;
    rig->key = key;
    rig->useCount = 1;
    return rig->index;
}

int16_t ParticleSystem::AttachmentFor(Instance* instance, int16_t segment) {
    if (instance == nullptr || instance->boneMatrices == nullptr || instance->prevBoneMatrices == nullptr)
        return kParticleNoAttachment;
    if (segment >= 0 && segment >= INSTANCE_GetBoneCount(instance)) return kParticleNoAttachment;
    for (FxNode* node = attachedEmitters; node != nullptr; node = node->next)
        if (node->owner == instance && node->ownerSerial == instance->serial && node->source == segment &&
            !(ParticleNodeFlags(*node) & kEmitterNodeOwnerLost))
            return static_cast<int16_t>(node - emitterNodes);
    FxNode* node = NewNode(0);
    if (node == nullptr) return kParticleNoAttachment;
    node->owner = instance;
    node->ownerSerial = instance->serial;
    node->source = segment;
    if (segment >= 0) {
        node->current = instance->boneMatrices[segment];
        node->previous = instance->prevBoneMatrices[segment];
    } else {
        INSTANCE_GetMarkerMatrixByFirstId(instance, -segment, node->current, false);
        INSTANCE_GetMarkerMatrixByFirstId(instance, -segment, node->previous, true);
    }
    node->next = attachedEmitters;
    attachedEmitters = node;
    return static_cast<int16_t>(node - emitterNodes);
}

int32_t ParticleSystem::LiveCount() const {
    int32_t n = 0;
    for (uint8_t b : live) n += b ? 1 : 0;
    return n;
}

void ReleaseNodeChain(FxNode*& head) {
    FxNode* node = head;
    head = nullptr;
    while (node) {
        FxNode* next = node->next;
        ParticleSystem* system = node->home;
        if (system) {
            FxNode*& freeHead = node->pool == 0 ? system->freeEmitters : system->freeChainNodes;
            node->owner = nullptr;
            node->flags = 0;
            node->source = kEmitterSourceNone;
            node->next = freeHead;
            freeHead = node;
        }
        node = next;
    }
}

namespace {
std::unique_ptr<ParticleSystem> s_system;
}

ParticleSystem& GetParticleSystem() {
    if (!s_system) s_system = std::make_unique<ParticleSystem>();
    return *s_system;
}

ParticleSystem* PeekParticleSystem() { return s_system.get(); }

// --- jobs -------------------------------------------------------------------

void JobHarness_fxParticleUpdate::Invoke(JobRecord* record) { qel::JobHarnessEntry<JobHarness_fxParticleUpdate>(record); }

JobRecord* ParticleUpdateJob::Init(JobRecord* record, ParticleParams* context, Particle* particles, int32_t first,
                                   int32_t last) {
    JobHarness_fxParticleUpdate::BuildRecord(*record, context, particles, first, last, nullptr);
    return record;
}

void JobHarness_fxParticleUpdate::BuildRecord(JobRecord& record, ParticleParams* params, Particle* particles,
                                              int32_t first, int32_t last, ParticleJobResult* result) {
    record.Clear();
    FillRecord(record, params, particles, first, last, result);
}

void JobHarness_fxParticleUpdate::FillRecord(JobRecord& record, ParticleParams* params, Particle* particles,
                                             int32_t first, int32_t last, ParticleJobResult* result) {
    record.AddInt64(static_cast<int64_t>(first));
    record.AddInt64(static_cast<int64_t>(last));
    record.AddBuffer(params, sizeof(ParticleParams));
    record.AddBuffer(particles + first, static_cast<uint32_t>(sizeof(Particle) * (last - first + 1)));
    if (result) {
        record.AddBuffer(result, sizeof(ParticleJobResult));
    }
    record.SetFunction(JobFunction(&JobHarness_fxParticleUpdate::Invoke, 0));
    record.SetFlag0();
}

namespace {
constexpr int32_t kMaxJobRange = 1040;   // a batch spans at most 1,026 indices
}  // namespace

void JobHarness_fxParticleUpdate::Execute() {
    const int32_t first = static_cast<int32_t>(m_record.m_ints[0]);
    const int32_t last = static_cast<int32_t>(m_record.m_ints[1]);
    const ParticleParams& params = *static_cast<const ParticleParams*>(m_record.m_buffers[0].m_pointer);
    Particle* range = static_cast<Particle*>(m_record.m_buffers[1].m_pointer);
    const uint32_t maxCount = m_record.m_buffers[1].m_size / sizeof(Particle);
    if (first < 0 || last >= kParticleCount || last < first || static_cast<uint32_t>(last - first + 1) > maxCount)
        return;
    // Without a result block the post-update visits every particle of the range
    // (it finds nothing to do for the finished ones).
    ParticleJobResult* result = m_record.m_bufferCount >= 3 && m_record.m_buffers[2].m_size >= sizeof(ParticleJobResult)
                                    ? static_cast<ParticleJobResult*>(m_record.m_buffers[2].m_pointer)
                                    : nullptr;
    ParticleWriter& writer = *params.writer;
    ParticleStep step;
    step.context = &params;
    step.ticks = params.halfSteps;
    step.frameTime = params.frameTime;
    step.tickTime = params.frameTime2;
    // The frame wrote the mask, the links and the result block on its own
    // processor since this job's range last ran here: ask for all of their
    // cache lines at once, before the walk waits for each in turn.
    for (int32_t word = first >> 5; word <= (last >> 5); word += 16) __builtin_prefetch(&params.activeMask[word]);
    __builtin_prefetch(&params.activeMask[last >> 5]);
    for (int32_t i = first; i <= last; i += 32) qel::PrefetchForWrite(&writer.chainNext[i]);
    qel::PrefetchForWrite(&writer.chainNext[last]);
    if (result) qel::PrefetchForWrite(result);
    // What the job files is gathered here and claimed a block at a time, so the
    // jobs do not fight over the shared counters particle by particle.
    int16_t filed[ParticleWriter::kLists][kMaxJobRange];
    int32_t filedCount[ParticleWriter::kLists] = {};
    auto file = [&](int32_t list, int32_t index) {
        filed[list][filedCount[list]++] = static_cast<int16_t>(index);
        if (filedCount[list] == kMaxJobRange) {
            writer.PushBlock(list, filed[list], filedCount[list]);
            filedCount[list] = 0;
        }
    };
    ParticleDrawEntry drawn[kMaxJobRange];
    int32_t drawnCount = 0;
    // The job's own sub-chains, head and tail: the first chain and the decal chain.
    int32_t firstHead = -1, firstTail = -1;
    int32_t decalHead = -1, decalTail = -1;

    int32_t words = 0;
    for (int32_t word = first >> 5; word <= last >> 5; ++word) {
        uint32_t bits = params.activeMask[word];
        if (word == first >> 5) bits &= ~0u << (first & 31);
        if (word == last >> 5 && (last & 31) != 31) bits &= (1u << ((last & 31) + 1)) - 1u;
        uint32_t finished = 0;   // bits of particles the post-update has nothing to do for
        for (; bits != 0; bits &= bits - 1) {
            const int32_t bit = std::countr_zero(bits);
            const int32_t i = word * 32 + bit;
            Particle& p = range[i - first];
            if (p.flags & kParticleDead) continue;
            ParticleUpdateKind(p, step);
            if (ParticleDrawClass(p.kind) == 3) {
                file(2, i);   // model particles: the frame links their own chain
                continue;
            }
            const int32_t list = p.kind == kParticleKindDecal ? 1 : 0;
            if (ParticleNeedsPostUpdate(p)) {
                file(list, i);   // drawn and linked by the frame after the post-update
                continue;
            }
            finished |= 1u << bit;
            // Nothing changes the particle before the frame's hand-off: draw and
            // link it here, as the hand-off would.
            uint32_t key;
            if (ParticleDrawKey(p, params.viewDirection, params.viewOffset, key)) {
                drawn[drawnCount++] = ParticleDrawEntry{key, p.reference};
                if (drawnCount == kMaxJobRange) {
                    writer.PushDrawBlock(drawn, drawnCount);
                    drawnCount = 0;
                }
            }
            if (list == 0) {
                writer.chainNext[i] = static_cast<int16_t>(firstHead);
                if (firstHead < 0) firstTail = i;
                firstHead = i;
            } else {
                writer.chainNext[i] = static_cast<int16_t>(decalHead);
                if (decalHead < 0) decalTail = i;
                decalHead = i;
            }
        }
        if (result) result->finished[words++] = finished;
        // A neighbouring job may share the word: only this job's bits go.
        if (finished != 0 && params.liveMask)
            std::atomic_ref<uint32_t>(params.liveMask[word]).fetch_and(~finished, std::memory_order_relaxed);
    }
    if (result) {
        result->firstWord = first >> 5;
        result->wordCount = words;
        result->frame = params.frameSerial;
    }
    for (int32_t list = 0; list < ParticleWriter::kLists; ++list) writer.PushBlock(list, filed[list], filedCount[list]);
    writer.PushDrawBlock(drawn, drawnCount);
    if (result) {
        result->chainFirst[0] = static_cast<int16_t>(firstHead);
        result->chainLast[0] = static_cast<int16_t>(firstTail);
        result->chainFirst[1] = static_cast<int16_t>(decalHead);
        result->chainLast[1] = static_cast<int16_t>(decalTail);
    } else {
        if (firstHead >= 0) writer.LinkJobChain(0, firstHead, firstTail);
        if (decalHead >= 0) writer.LinkJobChain(1, decalHead, decalTail);
    }
}

void JobHarness_fxParticleUpdate::ApplyResult(const ParticleJobResult& result, uint32_t* mask, uint32_t frame,
                                              int16_t* links, int32_t heads[2]) {
    if (result.frame != frame || result.firstWord < 0 || result.wordCount < 0 ||
        result.wordCount > kParticleMaskWords - result.firstWord)
        return;
    for (int32_t k = 0; k < result.wordCount; ++k) mask[result.firstWord + k] &= ~result.finished[k];
    for (int32_t c = 0; c < 2; ++c) {
        const int32_t first = result.chainFirst[c], last = result.chainLast[c];
        if (first < 0 || first >= kParticleCount || last < 0 || last >= kParticleCount) continue;
        links[last] = static_cast<int16_t>(heads[c]);
        heads[c] = first;
    }
}

void JobHarness_fxSortDrawKeys::Entry(JobRecord* record) { qel::JobHarnessEntry<JobHarness_fxSortDrawKeys>(record); }

void JobHarness_fxSortDrawKeys::Execute() {
    if (m_record.m_bufferCount < 1 || m_record.m_intCount < 1) return;
    auto* entries = static_cast<ParticleDrawEntry*>(m_record.m_buffers[0].m_pointer);
    const int64_t count = m_record.m_ints[0];
    if (count <= 0 || static_cast<uint64_t>(count) * sizeof(ParticleDrawEntry) > m_record.m_buffers[0].m_size) return;
    if (count > kParticleCount) {
        std::stable_sort(entries, entries + count,
                         [](const ParticleDrawEntry& a, const ParticleDrawEntry& b) { return a.key < b.key; });
        return;
    }
    // Byte-wise radix passes, lowest byte first: each keeps equal keys in their
    // filing order, so the whole sort is stable, without the buffer a library
    // stable sort allocates. A pass over a byte every key shares is skipped
    // (the layer bytes mostly are).
    const int32_t n = static_cast<int32_t>(count);
    // A list filed in key order already (one effect at one depth, say) needs
    // no pass: one look over the keys, which stops at the first out of order.
    int32_t ordered = 1;
    while (ordered < n && entries[ordered - 1].key <= entries[ordered].key) ++ordered;
    if (ordered == n) return;
    uint32_t counts[4][256] = {};
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t key = entries[i].key;
        for (int32_t b = 0; b < 4; ++b) ++counts[b][(key >> (8 * b)) & 0xFFu];
    }
    ParticleDrawEntry scratch[kParticleCount];
    ParticleDrawEntry* from = entries;
    ParticleDrawEntry* to = scratch;
    for (int32_t b = 0; b < 4; ++b) {
        const int32_t shift = 8 * b;
        if (counts[b][(entries[0].key >> shift) & 0xFFu] == static_cast<uint32_t>(n)) continue;
        uint32_t start = 0;
        for (uint32_t& c : counts[b]) {
            const uint32_t here = c;
            c = start;
            start += here;
        }
        for (int32_t i = 0; i < n; ++i) to[counts[b][(from[i].key >> shift) & 0xFFu]++] = from[i];
        std::swap(from, to);
    }
    if (from != entries) std::memcpy(entries, from, sizeof(ParticleDrawEntry) * static_cast<size_t>(n));
}
