#include "render/layer/particle_system.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>

#include "core/jobs/job_chain.h"
#include "core/memory/prefetch.h"
#include "instance/instance.h"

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
    for (int32_t i = 0; i < kParticleCount; ++i) {
        particles[i] = Particle{};
        particles[i].reference = i;
        particles[i].home = this;
        live[i] = 0;
    }
    auto chainUp = [this](FxNode* nodes, int32_t count, uint8_t pool) {
        for (int32_t i = 0; i < count; ++i) {
            nodes[i] = FxNode{};
            nodes[i].pool = pool;
            nodes[i].home = this;
            nodes[i].next = i + 1 < count ? &nodes[i + 1] : nullptr;
        }
        return count > 0 ? &nodes[0] : nullptr;
    };
    freeEmitters = chainUp(emitterNodes, kEmitterNodeCount, 0);
    freeChainNodes = chainUp(chainNodes, kChainNodeCount, 1);
    attachedEmitters = nullptr;
    chainHead[0] = chainHead[1] = chainHead[2] = -1;
    frameEmitterCount = 0;
    std::memset(activeMask, 0, sizeof(activeMask));
    std::memset(postMask, 0, sizeof(postMask));
    WaitForDrawSort();
    writer->Clear();
}

Particle* ParticleSystem::NewParticle() {
    for (int32_t i = 0; i < kParticleCount; ++i) {
        if (live[i]) continue;
        particles[i] = Particle{};
        particles[i].reference = i;
        particles[i].home = this;
        live[i] = 1;
        return &particles[i];
    }
    return nullptr;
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

int32_t ParticleSystem::LiveCount() const {
    int32_t n = 0;
    for (uint8_t b : live) n += b ? 1 : 0;
    return n;
}

void FX_ReleaseInstance(Particle* particle, ParticleSystem& system) {
    if (!particle) return;
    const int32_t index = static_cast<int32_t>(particle - system.particles);
    if (index < 0 || index >= kParticleCount || !system.live[index]) return;
    system.live[index] = 0;
    particle->flags = 0;
    particle->carried = nullptr;
    particle->emitter = nullptr;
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

void JobHarness_fxParticleUpdate::Entry(JobRecord* record) { qel::JobHarnessEntry<JobHarness_fxParticleUpdate>(record); }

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
    record.SetFunction(JobFunction(&JobHarness_fxParticleUpdate::Entry, 0));
    record.SetFlag0();
}

namespace {
constexpr int32_t kMaxJobRange = 1040;   // a batch spans at most 1,026 indices

// x, y and z all +0 or -0 (a NaN is not zero), from the bits: one test instead
// of three floating-point compares.
bool IsZeroVelocity(const qel::Vector3& v) {
    uint32_t x, y, z;
    std::memcpy(&x, &v.x, sizeof(x));
    std::memcpy(&y, &v.y, sizeof(y));
    std::memcpy(&z, &v.z, sizeof(z));
    return ((x | y | z) << 1) == 0;
}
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
            if (!IsZeroVelocity(p.velocity)) {
                p.position.x += p.velocity.x * params.frameTime2;
                p.position.y += p.velocity.y * params.frameTime2;
                p.position.z += p.velocity.z * params.frameTime2;
                p.flags |= kParticleMoved;
            }
            if (p.life > 0) p.life = std::max(0, p.life - params.wholeSteps);
            const int32_t list = p.life == 0 ? 3 : (p.kind == kParticleKindDecal ? 1 : 0);
            if (p.flags & kParticlePostUpdateFlags) {
                file(list, i);   // drawn and linked by the frame after the post-update
                continue;
            }
            finished |= 1u << bit;
            if (list == 3) {
                file(3, i);
                continue;
            }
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

void JobHarness_fxParticleDraw::Entry(JobRecord* record) { qel::JobHarnessEntry<JobHarness_fxParticleDraw>(record); }

void JobHarness_fxParticleDraw::Execute() {
    if (m_record.m_bufferCount < 1 || m_record.m_intCount < 1) return;
    auto* entries = static_cast<ParticleDrawEntry*>(m_record.m_buffers[0].m_pointer);
    const int64_t count = m_record.m_ints[0];
    if (count <= 0 || static_cast<uint64_t>(count) * sizeof(ParticleDrawEntry) > m_record.m_buffers[0].m_size) return;
    std::stable_sort(entries, entries + count,
                     [](const ParticleDrawEntry& a, const ParticleDrawEntry& b) { return a.key < b.key; });
}
