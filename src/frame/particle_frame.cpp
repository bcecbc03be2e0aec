#include "frame/particle_frame.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "camera/camera_view.h"
#include "core/fields/vector_field.h"
#include "core/jobs/job_chain.h"
#include "core/jobs/job_system.h"
#include "core/math/random.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "frame/weather.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "objects/family/object_class.h"
#include "objects/water/water_volume.h"
#include "physics/collision_mesh.h"
#include "physics/multibody_system.h"
#include "render/layer/fx_instructions.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_instance.h"
#include "render/layer/fx_textures.h"
#include "render/layer/particle_system.h"
#include "render/layer/view_queries.h"

int32_t gParticleWholeFrames = 0;
ParticleApproachValue gParticleApproach;

namespace {
// The particle system's reset frees the weather items with the frame's globals.
const bool s_frameResetHookSet = (SetParticleFrameResetHook(&WEATHER_FreeAll), true);
const bool s_actionHookSet = (SetParticleActionHook(&Particle::SpawnChild), true);
}  // namespace

namespace {


float WaterSurfaceAt(const void* water, const qel::Vector3& point) {
    auto* volume = static_cast<Instance*>(const_cast<void*>(water));
    return WATER_QuerySurfaceHeight(volume) + WaterVolumeGetWaveHeight(volume, point);
}

// Puts the chain starting at `tail` behind the chain at `head` (a walk bounded
// by the pool, so a damaged link cannot loop).
void AppendChain(int16_t* links, int16_t& head, int32_t tail) {
    if (tail < 0 || tail >= kParticleCount) return;
    if (head < 0 || head >= kParticleCount) {
        head = static_cast<int16_t>(tail);
        return;
    }
    int32_t last = head;
    for (int32_t steps = 0; steps < kParticleCount && links[last] >= 0 && links[last] < kParticleCount; ++steps)
        last = links[last];
    links[last] = static_cast<int16_t>(tail);
}

// Copies `bytes` from `from` to `to` (aligned to 64) a cache line at a time,
// leaving the lines that hold the same bytes alone.
void CopyChangedCacheLines(void* to, const void* from, size_t bytes) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    for (size_t offset = 0; offset < bytes; offset += 64) {
        const size_t length = bytes - offset < 64 ? bytes - offset : 64;
        if (std::memcmp(out + offset, in + offset, length) != 0) std::memcpy(out + offset, in + offset, length);
    }
}

// Set bits of a word, without the library call a build for any x86-64 makes of
// std::popcount.
int32_t CountBits(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int32_t>((v * 0x01010101u) >> 24);
}

// The active mask from the live bytes: one bit per particle, set where its byte
// is not 0, and the number of set bits of each mask word. Returns the total.
// A word is written only where it changes: the update jobs read the mask on
// other processors, and a line rewritten with the same bits still moves.
int32_t BuildActiveMask(const uint8_t* live, uint32_t* mask, uint8_t* wordCounts) {
    int32_t total = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    for (int32_t k = 0; k < kParticleMaskWords; ++k) {
        const uint8_t* bytes = live + k * 32;
        const __m128i freeLow = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), zero);
        const __m128i freeHigh = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16)), zero);
        const uint32_t bits = ~(static_cast<uint32_t>(_mm_movemask_epi8(freeLow)) |
                                (static_cast<uint32_t>(_mm_movemask_epi8(freeHigh)) << 16));
        if (mask[k] != bits) mask[k] = bits;
        // The bytes' 0-or-1 live flags summed across, without a bit count per word.
        const __m128i flags = _mm_add_epi8(_mm_andnot_si128(freeLow, one), _mm_andnot_si128(freeHigh, one));
        const __m128i sums = _mm_sad_epu8(flags, zero);
        const int32_t count = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        wordCounts[k] = static_cast<uint8_t>(count);
        total += count;
    }
#else
    // Eight bytes at a time (byte j of a load is byte j): the high bit of each
    // byte set when the byte is not 0, then the eight high bits gathered.
    static_assert(std::endian::native == std::endian::little);
    for (int32_t k = 0; k < kParticleMaskWords; ++k) {
        uint32_t bits = 0;
        for (int32_t part = 0; part < 4; ++part) {
            uint64_t word;
            std::memcpy(&word, live + k * 32 + part * 8, sizeof(word));
            constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
            const uint64_t nonZero = (((word & kLow7) + kLow7) | word) & ~kLow7;
            bits |= static_cast<uint32_t>((nonZero * 0x0002040810204081ull) >> 56) << (part * 8);
        }
        if (mask[k] != bits) mask[k] = bits;
        const int32_t count = CountBits(bits);
        wordCounts[k] = static_cast<uint8_t>(count);
        total += count;
    }
#endif
    return total;
}

// What the unit load resolves a missing height plane to (the level has none below).
constexpr float kNoHeightPlane = -16384000.0f;

// Child fields of the spawn-state word: state, mode and flag F of the first
// (bits 10-12, 13-14, 15) or second child (bits 4-6, 7-8, 9).
int32_t ChildState(uint32_t word, bool second) { return static_cast<int32_t>((word >> (second ? 4 : 10)) & 7); }
void SetChildState(uint32_t& word, bool second, uint32_t state) {
    const int32_t shift = second ? 4 : 10;
    word = (word & ~(7u << shift)) | ((state & 7u) << shift);
}
int32_t ChildMode(uint32_t word, bool second) { return static_cast<int32_t>((word >> (second ? 7 : 13)) & 3); }
bool ChildFlagF(uint32_t word, bool second) { return ((word >> (second ? 9 : 15)) & 1) != 0; }

}  // namespace

void ApproachValue_Step(ParticleApproachValue& value, float frameTime) {
    if (value.rate == 0.0f) return;
    const float step = value.rate * frameTime;
    if (std::fabs(step) >= std::fabs(value.target - value.current)) {
        value.current = value.target;
        value.rate = 0.0f;
    } else {
        value.current += step;
    }
}

void ParticleSystem::UpdateFrame(Instance* player) {
    // The default effect textures follow the default effect object once it is in.
    FX_RefreshDefaultEffectTextures();
    // 1. Steps. A frame time that is negative or not a number advances nothing.
    const float scaled = gGT.frameTime * 4096.0f;
    const int32_t a = (scaled > 0.0f && scaled < 1.0e9f) ? static_cast<int32_t>(scaled) : 0;
    accumulator[0] += a;
    wholeSteps = accumulator[0] / 4096;
    accumulator[0] -= wholeSteps * 4096;
    accumulator[1] += a;
    wholeSteps2 = accumulator[1] / 4096;
    accumulator[1] -= wholeSteps2 * 4096;
    accumulator[2] += a;
    halfSteps = accumulator[2] / 2048;
    accumulator[2] -= halfSteps * 2048;
    halfStepsF = static_cast<float>(halfSteps);
    gParticleWholeFrames = wholeSteps;
    if (debugCounter >= 0) debugCounter += halfSteps;
    const auto* level = static_cast<const LevelRecord*>(STREAM_GetLevelWithID(gGT.currentUnitId));

    // 1a. Wind and current regions.
    if (qel::gVectorFieldSetEnable != 0 && halfSteps > 0) {
        qel::gVectorFieldSet.clock += halfSteps;
        qel::gVectorFieldSet.UpdateAll(qel::gVectorFieldSet.clock);
    }

    // 2. Attached emitters follow their owners' bones or markers.
    FxNode* previousNode = nullptr;
    for (FxNode* node = attachedEmitters; node;) {
        FxNode* next = node->next;
        if (!(node->flags & kEmitterNodeAttached) || !node->owner) {
            node->owner = nullptr;
            node->source = kEmitterSourceNone;
            node->flags = 0;
            if (previousNode) {
                previousNode->next = next;
            } else {
                attachedEmitters = next;
            }
            node->next = freeEmitters;
            freeEmitters = node;
            node = next;
            continue;
        }
        Instance* owner = node->owner;
        if (owner->serial == node->ownerSerial) {
            if (node->source >= 0) {
                if (node->source < INSTANCE_GetBoneCount(owner) && owner->boneMatrices && owner->prevBoneMatrices) {
                    node->current = owner->boneMatrices[node->source];
                    node->previous = owner->prevBoneMatrices[node->source];
                }
            } else {
                INSTANCE_GetMarkerMatrixByFirstId(owner, -node->source, node->current, false);
                INSTANCE_GetMarkerMatrixByFirstId(owner, -node->source, node->previous, true);
            }
        } else {
            node->flags = kEmitterNodeOwnerLost;
        }
        previousNode = node;
        node = next;
    }

    // 3. Chains, made once workers may exist. The last frame's draw sort has
    // long finished; it is waited for before its list is refilled.
    if (!m_chains[0]) m_chains[0] = new qel::JobChain;
    if (!m_chains[1]) m_chains[1] = new qel::JobChain;
    WaitForDrawSort();

    // 4. The parameter block.
    // Built aside and copied a cache line at a time where it changed: the
    // update jobs on other processors keep the lines they read last frame
    // until something in them really changes.
    static_assert(std::is_trivially_copyable_v<ParticleParams>);
    alignas(64) ParticleParams next;
    std::memcpy(static_cast<void*>(&next), &params, sizeof(next));   // padding too, for the comparison
    next.frameTime = gGT.frameTime;
    next.frameTime2 = 2.0f * gGT.frameTime;
    next.wholeSteps = wholeSteps;
    next.wholeSteps2 = wholeSteps2;
    next.halfSteps = halfSteps;
    next.halfStepsF = halfStepsF;
    next.cameraTransform = CAMERA_GetInstanceCameraTransform(player);
    next.viewMatrix = CAMERA_GetInstanceCurrentViewMatrix(player);
    next.instanceViewMatrix = GetInstanceViewMatrix(player);
    const qel::Matrix4& camera = next.cameraTransform;
    next.cameraForward = qel::Vector3(camera.m[2][0], camera.m[2][1], camera.m[2][2], 0.0f);
    next.cameraHeight = camera.m[3][2];
    // The height plane as the unit load resolved it; without a level, none below.
    next.levelHeight = level ? level->heightPlane : kNoHeightPlane;
    next.wind = gWindEffect ? gWindEffect->strength * gWindEffect->factor : 0.0f;
    if (player) {
        next.playerPosition = player->position;
        next.playerVelocity = player->position - player->previousPosition;
    } else {
        next.playerPosition = qel::Vector3();
        next.playerVelocity = qel::Vector3();
    }
    next.viewDirection = next.cameraForward;
    next.viewOffset = -(camera.m[3][0] * camera.m[2][0] + camera.m[3][1] * camera.m[2][1] + camera.m[3][2] * camera.m[2][2]);
    next.fields = &qel::gVectorFieldSet;
    next.frameSerial = next.frameSerial + 1 == 0 ? 1 : next.frameSerial + 1;
    next.activeMask = activeMask;
    next.writer = writer;
    next.liveMask = postMask;
    next.attachments = emitterNodes;
    // No effect light is held yet: particles scaled by it go dark.
    next.lightScale = 0.0f;
    CopyChangedCacheLines(&params, &next, sizeof(ParticleParams));
    writer->Clear();
    chainHead[0] = chainHead[1] = chainHead[2] = -1;
    gDecalChain = -1;
    frameEmitters.clear();

    // 5. Active mask from the live bytes.
    uint8_t wordCounts[kParticleMaskWords];
    const int32_t m = BuildActiveMask(live, activeMask, wordCounts);
    // The jobs clear what they finish in the copy; the active mask keeps this
    // frame's live set (next frame's is mostly the same).
    if (m > 0) std::memcpy(postMask, activeMask, sizeof(postMask));
    particleUpdates += m;
    const int32_t w = m / 20 > 32 ? m / 20 : 32;

    // 6. Batches of w live particles spanning at most 1,025 indices each. Only
    // the live indices are visited: a batch still open 1,025 indices past its
    // start ends there, live or not, as an index-by-index walk would end it. The
    // rest of a mask word that cannot end the open batch is taken whole. The
    // workers' jobs are queued together, with one wake-up.
    jobsQueued = 0;
    // From here until the wait a release of a particle of the mask waits on
    // the pending chain (the effects below run while the jobs do).
    updateJobsRunning = m > 0;
    // About 20 batches a frame (never more than 26); a fuller array is handed
    // over, or run, as it fills.
    constexpr int32_t kRecords = ParticleSystem::kBatchRecords;
    JobRecord* records = m_batchRecords;
    int32_t pending = 0;
    int32_t lanes[kRecords];
    const int32_t threads = qel::GetJobWorkerCount() + 1;
    // Handing batches to the workers pays only for enough particles: each
    // worker that joins costs a few microseconds of hand-over (waking, its
    // first cache misses), about what a few hundred particles take. Below
    // that the batches' jobs all run here, each on its own copy of its record,
    // as an unthreaded chain runs them.
    const bool spread = threads > 1 && m >= kLiveParticlesWorthSpreading;
    // Every batch holds at most w live particles, so there are at least
    // ceil(m / w) of them (more only where a batch ends 1,025 indices after its
    // start). Spread, the workers get the first ones, each a run of neighbours,
    // handed over the moment the last of them is cut; this thread then cuts
    // the rest while they wake, and runs them itself (about one thread's
    // share, and any batches past that count).
    const int32_t leastBatches = (m + w - 1) / w;
    const int32_t workerBatches = spread ? leastBatches - (leastBatches + threads - 1) / threads : 0;
    bool handed = workerBatches <= 0;
    // The ring slots the workers' jobs will take, fetched while the batches are cut.
    if (!handed) m_chains[0]->PrepareToAdd(workerBatches);
    auto run = [&](int32_t count) {
        for (int32_t k = 0; k < count; ++k) records[k].m_function.m_function(&records[k]);
    };
    // Hands the pending records (all the workers') over: batch j goes to lane
    // 1 + j x workers / workerBatches, the same run of neighbours to the same
    // worker frame after frame while the live set holds still. Its particles
    // stay in that worker's cache, and neighbouring batches, which share the
    // cache lines of the mask and the links at their ends, mostly run on one
    // thread.
    auto handOver = [&]() {
        const int32_t first = jobsQueued - pending;
        for (int32_t k = 0; k < pending; ++k)
            lanes[k] = 1 + static_cast<int32_t>((int64_t{first + k} * (threads - 1)) / workerBatches);
        m_chains[0]->AddJobs(records, pending, lanes);
        pending = 0;
    };
    auto queue = [&](int32_t first, int32_t last) {
        // Never more jobs than result blocks (see kMaxJobs); one past them would
        // report nothing and leave its particles to the post-update.
        ParticleJobResult* result = jobsQueued < ParticleWriter::kMaxJobs ? &writer->jobResults[jobsQueued] : nullptr;
        JobRecord& record = records[pending++];
        record.ClearUsed();
        JobHarness_fxParticleUpdate::FillRecord(record, &params, particles, first, last, result);
        ++jobsQueued;
        if (!handed && jobsQueued == workerBatches) {
            handOver();
            handed = true;
        } else if (pending == kRecords) {
            // A full array: the workers' records so far, or this thread's to run now.
            if (!handed) {
                handOver();
            } else {
                run(pending);
                pending = 0;
            }
        }
    };
    constexpr int32_t kBatchSpan = 1025;
    int32_t start = -1;
    int32_t held = 0;
    int32_t lastLive = -1;
    for (int32_t k = 0; k < kParticleMaskWords; ++k) {
        if (start >= 0) {
            // Whole words join the open batch by their counts while they
            // neither fill it nor reach 1,025 indices past its start.
            int32_t joined = -1;
            while (k < kParticleMaskWords && held + wordCounts[k] < w && k * 32 + 31 - start < kBatchSpan) {
                held += wordCounts[k];
                if (wordCounts[k] != 0) joined = k;
                ++k;
            }
            if (joined >= 0) lastLive = joined * 32 + 31 - std::countl_zero(activeMask[joined]);
            if (k == kParticleMaskWords) break;
        }
        bool tryWhole = true;   // until a check fails, or again once a batch starts
        bool wholeWord = true;  // bits still holds the whole word
        for (uint32_t bits = activeMask[k]; bits != 0;) {
            if (start >= 0 && tryWhole) {
                // The rest of the word joins the open batch when it neither fills
                // it nor reaches 1,025 indices past its start.
                const int32_t top = k * 32 + 31 - std::countl_zero(bits);
                const int32_t count = wholeWord ? wordCounts[k] : CountBits(bits);
                if (held + count < w && top - start < kBatchSpan) {
                    held += count;
                    lastLive = top;
                    break;
                }
                // The batch fills inside this word: when its w-th live index lies
                // within 1,025 of its start it ends there, and the rest of the
                // word opens the next one.
                const int32_t need = w - held;
                if (count >= need) {
                    uint32_t rest = bits;
                    for (int32_t n = 1; n < need; ++n) rest &= rest - 1;
                    const int32_t bit = std::countr_zero(rest);
                    const int32_t i = k * 32 + bit;
                    if (i - start < kBatchSpan) {
                        queue(start, i);
                        start = -1;
                        lastLive = i;
                        bits = bit == 31 ? 0u : bits & (~0u << (bit + 1));
                        wholeWord = false;
                        continue;
                    }
                }
                tryWhole = false;
            }
            const int32_t i = k * 32 + std::countr_zero(bits);
            bits &= bits - 1;
            wholeWord = false;
            if (start >= 0 && i - start > kBatchSpan) {
                queue(start, start + kBatchSpan);
                start = -1;
            }
            if (start < 0) {
                start = i;
                held = 0;
                tryWhole = true;
            }
            ++held;
            lastLive = i;
            if (held >= w || i - start >= kBatchSpan) {
                queue(start, i);
                start = -1;
            }
        }
    }
    if (start >= 0) queue(start, start + kBatchSpan < kParticleCount ? start + kBatchSpan : lastLive);
    // This thread's batches, in order (all of them unless spread).
    if (!handed && pending > 0) handOver();
    if (pending > 0) run(pending);

    // 7. Effects, after the effect blend's step.
    FX_StepEffectBlend(wholeSteps);
    FXInstance* kept = nullptr;
    for (FXInstance* effect = gActiveEffects; effect;) {
        FXInstance* next = effect->next;
        if (effect->kind & kFxEnding) {
            FX_FreeInstance(effect, kept);
        } else if (!effect->owner || effect->owner->serial == effect->ownerSerial) {
            if (effect->owner) effect->owner->markerBits |= kInstanceMarkerEffects;
            if (effect->update) effect->update(effect, this, player);
            if (effect->kind & kFxEmitterKinds) frameEmitters.push_back(effect);
            kept = effect;
        } else {
            FX_FreeOrphanedEffect(effect, kept);
        }
        effect = next;
    }

    // 8. Ambience and weather.
    AMBIENCE_Update(this, player);
    WEATHER_UpdateSplashes(this, player);

    // 9. The jobs' results (this thread runs what the workers have not taken
    // yet), then the post-update on this thread. The sub-chains the jobs linked
    // go behind anything linked here meanwhile.
    int32_t jobHeads[2] = {-1, -1};
    if (m > 0) {
        m_chains[0]->WaitHelping();
        m_chains[0]->Reset();
        updateJobsRunning = false;
        jobHeads[0] = writer->jobChainHead[0].load(std::memory_order_relaxed);
        jobHeads[1] = writer->jobChainHead[1].load(std::memory_order_relaxed);
        // The blocks were written on other processors: ask for all of their
        // lines at once rather than one after another.
        for (int32_t j = 0; j < jobsQueued && j < ParticleWriter::kMaxJobs; ++j)
            __builtin_prefetch(&writer->jobResults[j]);
        // What the jobs finished needs no post-update (they cleared it in the
        // copy); the sub-chains they linked join the ones jobs without a
        // result block linked.
        const int32_t results = jobsQueued < ParticleWriter::kMaxJobs ? jobsQueued : ParticleWriter::kMaxJobs;
        for (int32_t j = 0; j < results; ++j)
            JobHarness_fxParticleUpdate::ApplyResult(writer->jobResults[j], postMask, params.frameSerial,
                                                     writer->chainNext, jobHeads);
    }
    AppendChain(writer->chainNext, chainHead[0], jobHeads[0]);
    AppendChain(writer->chainNext, gDecalChain, jobHeads[1]);
    if (m > 0) {
        // Every job has finished: the block is this thread's again.
        params.activeMask = postMask;
        PostUpdate(params, kParticleCount);
        params.activeMask = activeMask;
        ++postUpdates;
    }

    // 10. Hand-off lists, then this frame's new particles go live and the
    // releases that waited for the jobs are done.
    MergeHandOffLists();
    MoveNewChains();
    ReleasePending();

    // 11. Draw sort on the second chain; the render layer waits for it.
    const int32_t drawn = writer->drawCount.load(std::memory_order_relaxed);
    if (drawn > 0) {
        JobRecord record;
        record.Clear();
        record.AddBuffer(writer->draw, static_cast<uint32_t>((drawn * sizeof(ParticleDrawEntry) + 15) & ~size_t{15}));
        record.AddInt64(static_cast<int64_t>(drawn));
        record.SetFunction(JobFunction(&JobHarness_fxSortDrawKeys::Entry, 0));
        record.SetFlag0();
        // A short list sorts here in less time than waking a worker for it
        // takes; the wait for the sort then finds it done.
        if (drawn < kLiveParticlesWorthSpreading || qel::GetJobWorkerCount() == 0) {
            record.m_function.m_function(&record);
        } else {
            m_chains[1]->AddJob(record);
        }
    }

    // 12. Approach value.
    ApproachValue_Step(gParticleApproach, gGT.frameTime);
}

void ParticleSystem::AddDrawEntry(const Particle& p, const qel::Vector3& direction, float offset) {
    uint32_t key;
    if (!ParticleDrawKey(p, direction, offset, key)) return;
    const ParticleDrawEntry entry{key, p.reference};
    writer->PushDrawBlock(&entry, 1);
}

void ParticleSystem::MergeHandOffLists() {
    int16_t* links = writer->chainNext;
    for (int32_t list = 0; list < ParticleWriter::kLists; ++list) {
        int32_t count = writer->listCount[list].load(std::memory_order_relaxed);
        if (count > kParticleCount) count = kParticleCount;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t index = writer->lists[list][k];
            if (index < 0 || index >= kParticleCount || !live[index]) continue;
            Particle& p = particles[index];
            switch (list) {
            case 0:
                AddDrawEntry(p, params.viewDirection, params.viewOffset);
                links[index] = chainHead[0];
                chainHead[0] = static_cast<int16_t>(index);
                break;
            case 1:
                AddDrawEntry(p, params.viewDirection, params.viewOffset);
                links[index] = gDecalChain;
                gDecalChain = static_cast<int16_t>(index);
                break;
            case 2:
                links[index] = chainHead[2];
                chainHead[2] = static_cast<int16_t>(index);
                break;
            default:
                ParticleSystem::ReleaseParticle(&p, *this);
                break;
            }
        }
    }
}

void ParticleSystem::PostUpdate(ParticleParams& block, int32_t count) {
    if (count > kParticleCount) count = kParticleCount;
    // Only the set bits of the mask are visited, in index order.
    for (int32_t word = 0; word * 32 < count; ++word) {
        for (uint32_t bits = block.activeMask[word]; bits != 0; bits &= bits - 1) {
            const int32_t i = word * 32 + std::countr_zero(bits);
            if (i >= count) break;
            if (!live[i]) continue;
            Particle& p = particles[i];
            // 1. A carried instance rides along while it is the same instance.
            if (p.flags & kParticleCarries) {
                if (p.carried && p.carried->serial == p.carriedSerial) {
                    p.carried->previousPosition = p.carried->position;
                    p.carried->position = p.position;
                    INSTANCE_SetPoseBoneMatrices(p.carried, p.carried->model);
                } else {
                    p.flags &= ~kParticleCarries;
                    p.carried = nullptr;
                    p.flags |= kParticleDead;
                }
            }
            // 2. Dead: its forced children, then back to the pool.
            if (p.flags & kParticleDead) {
                if (p.flags & kParticleHasChildren) {
                    const qel::Vector3 at = p.position;
                    if (ChildState(p.spawnState, false) == 7) Particle::SpawnChild(&p, at, 0, true, false);
                    if (ChildState(p.spawnState, true) == 7) Particle::SpawnChild(&p, at, 0, true, true);
                }
                ParticleSystem::ReleaseParticle(&p, *this);
                continue;
            }
            // 3. Floating, pending spawns, collisions of the step's motion.
            if ((p.flags & kParticleFloats) && (p.emitterFlags & kEmitterFloatsOnWater) && p.water)
                p.position.z = WaterSurfaceAt(p.water, p.position) + p.surfaceOffset;
            if (p.flags & kParticleSpawnPending) {
                for (int32_t k = 0; k < 2; ++k) {
                    const bool second = k == 1;
                    const int32_t state = ChildState(p.spawnState, second);
                    if (state == 2 || state == 4) {
                        Particle::SpawnChild(&p, p.position, 0, false, second);
                        if (state == 2) SetChildState(p.spawnState, second, 0);
                    } else if (state == 3) {
                        SetChildState(p.spawnState, second, 2);
                    }
                }
                p.flags &= ~kParticleSpawnPending;
            }
            if (p.flags & kParticleMoved) {
                const qel::Vector3 from = p.position - p.velocity * (block.frameTime * 2.0f);
                p.flags &= ~kParticleMoved;
                Particle::Collide(&p, from);
            }
        }
    }
}

int32_t Particle::Collide(Particle* p, const qel::Vector3& from) {
    qel::Vector3 end = p->position;
    qel::Vector3 motion = end - from;
    motion.w = 0.0f;
    const bool bouncing = (p->flags & kParticleBouncing) != 0;
    const float radius = static_cast<float>(p->radius);
    if (bouncing && p->radius) {
        if (motion.x == 0.0f && motion.y == 0.0f && motion.z == 0.0f) return 1;
        const float length = qel::Vector3Length(motion);
        if (length > 0.0f) end = end + motion * (radius / length);
    }
    CollisionRayRecord ray;
    ray.start = from;
    ray.end = end;
    if (!CollisionRayQuery(kParticleCollisionClasses, ray, nullptr)) {
        if (bouncing && (p->flags & kParticleFloorStop) && p->floorHeight > radius + p->position.z)
            p->flags &= ~kParticleBouncing;
        return 1;
    }
    qel::Vector3 hit = ray.end;
    const int32_t hitClass = ray.geometry ? ray.geometry->collisionClass : 0;
    uint32_t faceFlags = ray.geometry ? ray.geometry->flags : 0;
    qel::Vector3 normal = ray.normal;
    // A collision mesh face gives its own normal and flags.
    const CollisionFace* face = ray.hitKind == CollisionRayRecord::kHitStaticFace && ray.mesh != nullptr
                                    ? ray.mesh->FaceAt(ray.face)
                                    : nullptr;
    if (face != nullptr) {
        qel::Vector3 corners[3];
        ray.mesh->GetFaceVertices(*face, corners);
        qel::TriangleNormal(corners, normal);
        faceFlags = face->faceFlags;
    }
    normal.w = 0.0f;

    // Children on impact, first then second.
    if (p->flags & kParticleHasChildren) {
        for (int32_t k = 0; k < 2; ++k) {
            const bool second = k == 1;
            const int32_t state = ChildState(p->spawnState, second);
            if (state == 5) {
                if (p->water) {
                    hit.z = WaterSurfaceAt(p->water, hit);
                    WaterDisturbanceList_Add(hit, p->rippleRadius);
                }
                SetChildState(p->spawnState, second, 0);
            }
            if (state == 5 || state == 6) Particle::SpawnChild(p, hit, hitClass, !bouncing, second);
        }
    }

    if (!bouncing) {
        if (!(faceFlags & kFaceNoDecal)) {
            float angle;
            if (p->flags & kParticleOrientFirst) {
                angle = -std::atan2(motion.x, motion.y);
            } else if (p->emitterFlags & kEmitterFixedDecalAngle) {
                angle = 0.0f;
            } else {
                angle = static_cast<float>((qel::NextRandomSineSeed() >> 16) & 0xFFF) * 0.000244140625f;
            }
            Particle::SpawnDecal(hit, normal, angle, p->decal, 2.0f * radius, p);
        }
        if (p->home) ParticleSystem::ReleaseParticle(p, *p->home);
        return 0;
    }

    const float speed = qel::Vector3Length(p->velocity) * p->restitution;
    if (speed > 5.0f) {
        qel::Vector3 v = p->velocity;
        v.w = 0.0f;
        qel::Vector3SafeNormalize(v);
        const float d = qel::Vector3Dot(v, normal);
        v = v - normal * (2.0f * d);
        p->velocity = v * speed;
        p->velocity.w = 0.0f;
        const uint32_t bounces = p->spawnState & 0xF;
        if (bounces > 1) {
            p->spawnState = (p->spawnState & ~0xFu) | (bounces - 1);
        } else {
            p->flags &= ~kParticleBouncing;
        }
    } else {
        p->flags &= ~(kParticleBouncing | kParticleRolling);
        p->flags |= kParticleResting;
        p->velocity = qel::Vector3();
    }
    p->position = hit + normal * radius;
    p->position.w = 0.0f;
    return 1;
}

void Particle::SpawnDecal(const qel::Vector3& position, const qel::Vector3& normal, float angle, uint16_t decal,
                          float size, const Particle* source) {
    ParticleSystem* system = source ? source->home : nullptr;
    if (!system) return;
    Particle* d = system->NewParticle();
    if (!d) return;
    // Two axes across the surface, turned by the angle about the normal.
    qel::Vector3 n = normal;
    n.w = 0.0f;
    if (!qel::Vector3CanNormalize(n)) n = qel::Vector3(0.0f, 0.0f, 1.0f);
    qel::Vector3SafeNormalize(n);
    const qel::Vector3 reference = std::fabs(n.z) < 0.9f ? qel::Vector3(0.0f, 0.0f, 1.0f) : qel::Vector3(1.0f, 0.0f, 0.0f);
    qel::Vector3 t1;
    qel::Vector3Cross(t1, reference, n);
    qel::Vector3SafeNormalize(t1);
    qel::Vector3 t2;
    qel::Vector3Cross(t2, n, t1);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const qel::Vector3 a = (t1 * c + t2 * s) * size;
    const qel::Vector3 b = (t2 * c - t1 * s) * size;
    d->corners[0] = position + a + b;
    d->corners[1] = position - a + b;
    d->corners[2] = position - a - b;
    d->corners[3] = position + a - b;
    d->position = position;
    d->flags = kParticleDecalFlags;
    d->layer = source->layer;
    d->decal = decal;
    const int32_t life = source->decalLife >= 1 ? source->decalLife : 1;
    d->fadeRate = 8192 / life;
    d->lifetime = 2 * life - 1;
    d->life = d->lifetime;
    d->kind = kParticleKindDecal;
    const int32_t index = static_cast<int32_t>(d - system->particles);
    system->writer->chainNext[index] = gDecalChain;
    gDecalChain = static_cast<int16_t>(index);
    system->LinkNew(d);
}

Instance* Particle::SpawnChild(Particle* p, const qel::Vector3& position, int32_t arg, bool forced, bool second) {
    const int32_t k = second ? 1 : 0;
    const int32_t givenMode = forced ? 0 : ChildMode(p->spawnState, second);
    int32_t mode = givenMode;
    const bool flagF = ChildFlagF(p->spawnState, second);
    const uint32_t orientFlag = second ? kEmitterAlignActionB : kEmitterAlignActionA;
    if ((p->flags & kParticleCarries) && p->carried) {
        if (mode == 2) return nullptr;
        if (mode == 3) {
            p->carried->flags |= kInstanceFlagKilled;
            p->flags &= ~kParticleCarries;
            p->carried = nullptr;
            mode = 2;
        }
    }
    if (mode == 3) mode = 2;   // nothing carried: carry the new one

    qel::Vector3 orientation;
    if ((p->flags & kParticleFollowsEmitter) && p->emitter) {
        const qel::Matrix4& m = p->emitter->current;
        orientation = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
    } else if ((p->emitterFlags & orientFlag) && !qel::Vector3IsZero(p->velocity)) {
        const qel::Vector3 v(p->velocity.x, p->velocity.z, p->velocity.y, 0.0f);
        orientation = qel::Vector3(qel::Vector3PitchAngle(v), 0.0f, qel::Vector3ToYaw(v), 0.0f);
    }
    Instance* child = ObjectClass_Create(-1, position, orientation, p->childObject[k]);
    if (!child) return nullptr;
    child->flags |= kInstanceFlagKeepDisplay;
    child->markerBits |= kInstanceMarkerEffects;
    child->spawnArg = static_cast<uint8_t>(arg);
    uint8_t animation = p->childAnimation[k];
    if (animation == 255) animation = 0;
    const bool carrying = givenMode == 2 || givenMode == 3;
    const uint16_t effect = p->childEffect[k];
    if (effect) {
        // The key filters the timeline's events; a carried child loops, any
        // other kills its instance when it ends.
        FXInstance::CreateFromDtp(child, child->object, nullptr, effect, arg, 0, (flagF && carrying) ? -1 : 0,
                                  mode != 2 ? 1 : 0);
    } else {
        INSTANCE_PlayAnimChildStart(child, animation, (flagF && carrying) ? 2 : 1);
    }
    if (mode == 2) {
        p->flags |= kParticleCarries;
        p->carried = child;
        p->carriedSerial = child->serial;
        return child;
    }
    if (!effect) child->flags |= kInstanceFlagNoAnimation;
    if (mode == 1) {
        if ((p->flags & kParticleChained) && p->home) {
            ParticleSystem& system = *p->home;
            int32_t next = p->next;
            p->next = -1;
            // A link outside the pool ends the walk.
            while (next >= 0 && next < kParticleCount && system.live[next] &&
                   (system.particles[next].flags & kParticleChained)) {
                Particle& q = system.particles[next];
                q.life = 0;
                next = q.next;
                q.next = -1;
            }
        }
        p->life = 0;
    }
    return child;
}
