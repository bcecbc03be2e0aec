/*
 * Decodes effect instructions and turns each into a new effect or a change of state: weather,
 * rumble, fades, model parts, vertex states or the global blend. FX_RunObjectInstruction logs the
 * call, lets Run switch on the op and then tags the effect that comes back. Timelines close the
 * circle: FXInstance::CreateFromDtp links a record, FX_UpdateTimeline plays a window of its event
 * list on each update, and events reach FX_RunObjectInstruction through HookInstruction, which has
 * to be installed first by FX_InstallInstructionHooks. The timeline's tables reach that hook
 * through FX_ScopedTimelineTables, so they must be in scope while the window runs.
 */
#include "render/layer/fx_instructions.h"

#include <algorithm>
#include <cstring>

#include "anim/event_list_format.h"
#include "core/util/global_byte_vars.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/res/dtp_data_section.h"
#include "input/padshock.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "render/layer/beam.h"
#include "render/layer/fx_definitions.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/fx_instance.h"
#include "render/layer/glow.h"
#include "render/layer/padshock_play.h"
#include "render/layer/particle_system.h"
#include "render/layer/ring.h"
#include "render/layer/segment_trail.h"
#include "render/layer/point_trail.h"
#include "instance/values/effect_value_types.h"
#include "render/layer/model_spread.h"
#include "render/layer/vertex_blend.h"
#include "render/layer/instance_fade.h"

FxWeatherLevels gFxWeather;
// Fills the player array and returns how many entries are valid. While it is null there are no
// players, so the rumble ops do nothing.
int32_t (*gFxActivePlayers)(FxRumblePlayer out[kFxRumblePlayers]) = nullptr;

namespace {

// Null until FX_SetChildObjectHook is called; op 35 does nothing without it.
FxChildObjectHook s_childObjectHook = nullptr;

// Doubles as a marker, so segment 255 itself can't be asked for as an override.
constexpr int32_t kNoSegmentOverride = 255;
constexpr uint32_t kTimelineMarked = 0x4;          // the owner's third flag word
constexpr int32_t kQueryTarget = 97;
constexpr int32_t kWeatherBEvent = 46;
// The colours ops 1 and 2 choose from (1 to 5; entry 0 is never chosen).
constexpr uint32_t kGlowInstructionColours[6] = {0x801010c8u, 0x8010c810u, 0x80c81010u,
                                                 0x801800a0u, 0x800093e4u, 0x80a01010u};

// Copies the bytes because a field may lie off its natural alignment: op 50 reads a 32-bit id at
// offset 2.
uint16_t U16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
float F32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The instance ops 21 to 27 name by their a2: 1 link slot 2, 2 query 97, 3
// link slot 3 of link slot 2, else the instance itself.
Instance* StopTarget(Instance* instance, uint16_t which) {
    switch (which) {
    // The links array counts from 0 while the slots are named from 1, so link slot 2 is links[1].
    case 1: return instance->links[1];
    case 2: return reinterpret_cast<Instance*>(INSTANCE_Query(instance, kQueryTarget));
    // Can give null, as can the two cases above, and the callers differ: ops 21 and 26 then do
    // nothing, while ops 24 and 27 pass the null on, which means every owner.
    case 3: return instance->links[1] != nullptr ? instance->links[1]->links[2] : nullptr;
    default: return instance;
    }
}

// Percent to a scale where 100 is 1024, cut towards zero: 50 gives 512, 33 gives 337. Only 0
// percent gives level 0, which is what the setters test for; values above 100 aren't capped.
int32_t WeatherLevel(uint16_t percent) { return static_cast<int32_t>(percent) * 1024 / 100; }

void SetWeatherA(uint16_t percent) {
    gFxWeather.levelA = WeatherLevel(percent);
    // The drops' own level, which the weather update spawns them by.
    if (GLOBALEFFECT_GetAmbienceHooks().setModeA != nullptr) GLOBALEFFECT_GetAmbienceHooks().setModeA(percent);
    // Weather A at level 0 leaves weather B as it is; only a nonzero A switches B off, since the
    // two don't run together.
    if (gFxWeather.levelA == 0) return;
    if (GetGlobalByteVar(kFxWeatherBVariable) != 0) SetGlobalByteVar(kFxWeatherBVariable, 0);
    gFxWeather.levelB = 0;
    gFxWeather.companionB = 0;
}

void SetWeatherB(Instance* instance, uint16_t percent) {
    const int32_t level = WeatherLevel(percent);
    if (level == 0) {
        SetGlobalByteVar(kFxWeatherBVariable, 0);
        gFxWeather.levelB = 0;
        gFxWeather.companionB = 0;
        return;
    }
    // Has to be read before levelB is overwritten below, as it tells a switch-on from a mere
    // change of level.
    const bool switchedOn = gFxWeather.levelB == 0;
    gFxWeather.levelB = level;
    gFxWeather.levelA = 0;
    gFxWeather.companionA = 0;
    // A new level while B already runs leaves the origin and the variable alone and sends no
    // event.
    if (!switchedOn) return;
    // The instance's place stands for the camera viewing it.
    gFxWeather.origin = instance->position;
    SetGlobalByteVar(kFxWeatherBVariable, 1);
    // Walks the pool until it hands out no more records, skipping those with serial 0. levelB is
    // already stored, so an event instruction that sets a nonzero B level again returns early
    // above instead of starting this walk anew.
    for (int32_t slot = 0;; ++slot) {
        Instance* other = INSTANCE_GetPoolRecord(slot);
        if (other == nullptr) break;
        if (other->serial != 0) INSTANCE_RunEventInstructions(other, other->object, kWeatherBEvent, 0, nullptr, nullptr);
    }
}

// Bit `bit` of the instance's model-part mask set or cleared (bits past the
// mask's 128 change nothing). Instances have no model set whose parts would
// take it too.
void SetModelPartBit(Instance* instance, int32_t bit, bool set) {
    if (bit < 0 || bit >= 128) return;
    // The mask is held in 32-bit words: bit 37 is bit 5 of word 1.
    const uint32_t mask = 1u << (bit & 31);
    if (set) {
        instance->partMasks[bit >> 5] |= mask;
    } else {
        instance->partMasks[bit >> 5] &= ~mask;
    }
}

// Op 52: the target is a float at offset 4 and the tick count a word at offset 8. From value 1 to
// target 0 in 20 steps the rate is -0.05 a tick, which FX_StepEffectBlend applies. With 0 steps
// the value jumps and the rate is cleared, so an earlier blend stops too.
FXInstance* SetBlend(const uint8_t* in) {
    const float target = F32(in + 4);
    const auto steps = static_cast<int32_t>(U32(in + 8));
    gFxEffectBlend.target = target;
    if (steps == 0) {
        gFxEffectBlend.value = target;
        gFxEffectBlend.rate = 0.0f;
    } else {
        gFxEffectBlend.rate = (target - gFxEffectBlend.value) / static_cast<float>(steps);
    }
    return nullptr;
}

// Op 47: the instruction map's entry for the key.
FXInstance* RunMapped(Instance* instance, const void* object, const void* table, uint16_t key, int32_t segment,
                      Instance* attach, int32_t enabledOnly, int32_t remap, const Instance* other) {
    const FxTableSource source = FX_ResolveTables(object, table);
    if (source.table == nullptr || source.table->map.IsNull()) return nullptr;
    const FxInstructionMapEntry* map = source.table->map.Get();
    const uint32_t count = source.table->mapCount;
    // The map must lie wholly inside the table data before an entry is read. The product is taken
    // in 64 bits so that a huge count can't wrap round to a small size.
    if (!source.Holds(map, uint64_t{count} * sizeof(FxInstructionMapEntry))) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        // Only the low byte of the key counts, so 0x105 finds entry 5. The first match decides: a
        // later entry with the same key is never reached, even when the matched row creates
        // nothing.
        if (map[i].key != static_cast<uint8_t>(key)) continue;
        // Every kind of row has its creator; other kinds create nothing.
        if (map[i].kind == kFxRowLight)
            return FXInstance::CreateLightFromRow(instance, object, table, map[i].row, segment, enabledOnly);
        if (map[i].kind == kFxRowGlow)
            return GLOW_CreateFromRow(instance, object, table, map[i].row, segment, 0, attach, enabledOnly);
        if (map[i].kind == kFxRowBeam)
            return BEAM_CreateFromRow(instance, object, table, map[i].row, segment, 0, 0, enabledOnly);
        if (map[i].kind == kFxRowRing)
            return FX_CreateRingFromRow(instance, object, table, map[i].row, segment, 0, enabledOnly);
        if (map[i].kind == kFxRowPulse)
            return FX_CreatePulseFromRow(instance, object, table, map[i].row, enabledOnly);
        if (map[i].kind == kFxRowTrail)
            return TRAIL_CreateFromRow(instance, object, table, map[i].row, segment, 0, 0, 0, enabledOnly);
        if (map[i].kind == kFxRowFade) {
            // As op 34 on the instance itself: a fade row creates no effect.
            if (!(instance->flags & kInstanceFlagIgnoreFade))
                FX_SetInstanceFadeFromRow(instance, object, table, map[i].row, false);
            return nullptr;
        }
        if (map[i].kind == kFxRowSpread) return FX_CreateModelSpreadFromRow(instance, object, table, map[i].row);
        if (map[i].kind != kFxRowEmitter) return nullptr;
        return FXInstance::CreateEmitterFromRow(instance, object, table, map[i].row, segment, 0, 0, attach, remap,
                                                enabledOnly, other);
    }
    return nullptr;
}


// ---- Rumble (ops 13 to 16) ----

struct RumbleTargets {
    // Only the first `count` entries are filled in.
    FxRumblePlayer players[kFxRumblePlayers];
    int32_t count = 0;
    int32_t target = -1;         // the live target player's index, -1 none
    bool ownInactive = false;    // the instance is a player that is not active
};

RumbleTargets Players(Instance* instance) {
    RumbleTargets r;
    // The count is clamped because the array holds kFxRumblePlayers entries and the loops over it
    // trust the count.
    if (gFxActivePlayers != nullptr) r.count = std::clamp(gFxActivePlayers(r.players), 0, kFxRumblePlayers);
    // A player without a pad (negative index) counts as not found, so it can become neither the
    // target nor an active player.
    auto find = [&](const Instance* who) {
        for (int32_t i = 0; i < r.count; ++i)
            if (who != nullptr && r.players[i].instance == who && r.players[i].pad >= 0) return i;
        return -1;
    };
    const bool isPlayer = INSTANCE_GetPlayer(instance) != nullptr;
    // A player instance targets itself; any other instance targets whatever its link slot 1 holds,
    // which may be null or no player and then gives -1.
    r.target = find(isPlayer ? instance : instance->links[0]);
    r.ownInactive = isPlayer && find(instance) < 0;
    return r;
}

// clamp(1 - d^2 / range, 0, 1) for the player's distance to the instance.
float FallOff(const Instance* player, const Instance* instance) {
    // Works on the squared distance, so no root is needed: at half the range the square is a
    // quarter of the limit and the result is 0.75, at the full range and beyond it is 0.
    const qel::Vector3 d = player->position - instance->position;
    const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
    return std::clamp(1.0f - sq / kFxRumbleRangeSq, 0.0f, 1.0f);
}

// The limit itself is out of range, which agrees with FallOff giving 0 there.
bool InRange(const Instance* player, const Instance* instance) {
    const qel::Vector3 d = player->position - instance->position;
    return d.x * d.x + d.y * d.y + d.z * d.z < kFxRumbleRangeSq;
}

// The NUL-ended name op 13 names by the Ref32 at offset 4, inside the
// object's data; null outside it.
const char* RumbleName(const void* object, const uint8_t* in) {
    const auto* e = static_cast<const ObjectTrackerEntry*>(object);
    const uint32_t at = U32(in + 4);
    if (e == nullptr || e->objectData == nullptr || at == 0) return nullptr;
    const auto* name = static_cast<const char*>(qel::ArenaPointer(at));
    const auto* base = static_cast<const char*>(e->objectData);
    // The reference comes from instruction data, so it is checked against the object's bytes
    // before anything is read through it.
    if (name < base || name >= base + e->dataSize) return nullptr;
    const size_t left = e->dataSize - static_cast<size_t>(name - base);
    // The search for the end stays within the bytes left, so a name that runs off the end of the
    // data is refused rather than read on.
    return std::memchr(name, 0, left) != nullptr ? name : nullptr;
}

void PlayRumble(int32_t pad, const char* name, float rate, float strength) {
    const uint32_t handle = PadshockPlay(pad, name, nullptr);
    // The rate and strength are set on the slot after the start; a handle without a slot leaves
    // nothing to adjust.
    if (PadshockSlot* slot = PadshockFindSlot(handle)) {
        slot->rate = rate;
        slot->scale = strength;
    }
}

void RunRumble(Instance* instance, const void* object, const uint8_t* in, uint16_t op) {
    // Each op reads these words its own way. For op 13 the words at 4 and 6 are the two halves of
    // the name reference, so only a1 has a meaning of its own there.
    const uint16_t a1 = U16(in + 2);
    const uint16_t a2 = U16(in + 4);
    const uint16_t a3 = U16(in + 6);
    const RumbleTargets r = Players(instance);
    switch (op) {
    case 13: {
        if (r.ownInactive) return;
        const char* name = RumbleName(object, in);
        if (name == nullptr) return;
        const float rate = F32(in + 8);
        const float strength = F32(in + 12);
        // With a1 set only the target feels it, at full strength whatever the distance. Without a
        // live target it falls through to all players, weakened by distance.
        if (a1 != 0 && r.target >= 0) {
            PlayRumble(r.players[r.target].pad, name, rate, strength);
            return;
        }
        for (int32_t i = 0; i < r.count; ++i)
            PlayRumble(r.players[i].pad, name, rate, strength * FallOff(r.players[i].instance, instance));
        return;
    }
    case 14:
        // This shock takes only on or off, so distance can't weaken it; for the broadcast below,
        // range just decides who gets it.
        if (a3 != 0 && r.target >= 0) {
            PadshockStartShock0(r.players[r.target].pad, a1 != 0, a2);
            return;
        }
        for (int32_t i = 0; i < r.count; ++i)
            if (InRange(r.players[i].instance, instance)) PadshockStartShock0(r.players[i].pad, a1 != 0, a2);
        return;
    // Ops 15 and 16 differ only for a single target: 15 gives full strength, 16 applies the
    // fall-off. The broadcast applies it for both.
    default: {
        auto shock = [&](const FxRumblePlayer& p, bool fallOff) {
            const float k = fallOff ? FallOff(p.instance, instance) : 1.0f;
            // An a1 of 200 at half the range gives 150. A result cut to 0 starts nothing.
            const auto strength = static_cast<int32_t>(static_cast<float>(a1) * k);
            if (strength > 0) PadshockStartShock1(p.pad, strength, a2);
        };
        if (a3 != 0 && r.target >= 0) {
            shock(r.players[r.target], op == 16);
            return;
        }
        for (int32_t i = 0; i < r.count; ++i) shock(r.players[i], true);
        return;
    }
    }
}

FXInstance* Run(Instance* instance, const void* object, const void* table, const uint8_t* in, Instance* attach,
                int32_t enabledOnly, int32_t segmentOverride, int32_t remap, const Instance* other) {
    // The op is followed by up to three 16-bit words whose meaning depends on the op; some ops
    // read the same bytes as a float or a 32-bit word instead.
    const uint16_t op = U16(in);
    const uint16_t a1 = U16(in + 2);
    const uint16_t a2 = U16(in + 4);
    const uint16_t a3 = U16(in + 6);
    const bool overridden = segmentOverride != kNoSegmentOverride;
    // The word is signed, so 0xFFFF is segment -1. Ops whose segment isn't in a2 pick the override
    // up themselves or ignore it.
    const int32_t seg2 = overridden ? segmentOverride : static_cast<int16_t>(a2);
    switch (op) {
    case 3:
        // The 0 between the segments is the countdown, which leaves the emitter the life its row
        // gives.
        return FXInstance::CreateEmitterFromRow(instance, object, table, a1, seg2, 0, static_cast<int16_t>(a3), attach,
                                                remap, enabledOnly, other);
    case 4: {
        // The top bit makes the first segment negative as a signed word, and the op then creates
        // nothing.
        if (a2 & 0x8000) return nullptr;
        // Segments past the instance's bones count as absent.
        const int32_t bones = INSTANCE_GetBoneCount(instance);
        // a3 is the end, not a count, and is itself left out; 0 stands for all bones. With 10
        // bones, a2 = 2 and a3 = 0 make emitters for segments 2 to 9, each paired with the next
        // number up.
        const int32_t pairs = std::min<int32_t>(a3 == 0 ? bones : a3, bones);
        // Kept apart from `pairs` because a shape-7 row shortens the loop once its first emitter
        // shows the shape: with 10 bones the last pair is then 8 and 9.
        int32_t end = pairs;
        FXInstance* last = nullptr;
        for (int32_t s = a2; s < end; ++s) {
            FXInstance* e = FXInstance::CreateEmitterFromRow(instance, object, table, a1, s, 0, s + 1, attach, remap,
                                                             enabledOnly, other);
            if (e == nullptr) continue;
            last = e;
            // Pairs of a shape-7 row join a segment to the next: one fewer.
            if (static_cast<FXEmitter*>(e)->shape == 7) end = pairs - 1;
        }
        // Only the last emitter is returned, so that is the one FX_RunObjectInstruction tags.
        return last;
    }
    case 29:
        // Here a2 is the countdown, not a segment, so without an override segment 0 leaves the
        // choice to the row.
        return FXInstance::CreateEmitterFromRow(instance, object, table, a1, overridden ? segmentOverride : 0,
                                                static_cast<int16_t>(a2), 0, attach, remap, enabledOnly, other);
    case 32: {
        FXInstance* e = FXInstance::CreateEmitterFromRow(instance, object, table, a1, 0, 0, 0, attach, remap,
                                                         enabledOnly, other);
        // The cast relies on CreateEmitterFromRow handing back emitter records, which are
        // FXEmitter objects.
        if (e != nullptr) static_cast<FXEmitter*>(e)->modelBone = static_cast<uint8_t>(a2);
        return e;
    }
    case 23:
        // a1 counts parts from 1, with 0 for none, and a2 is inverted: 0 sets the bit, anything
        // else clears it. An a1 of 1 to 128 reaches bits 0 to 127.
        if (a1 != 0) SetModelPartBit(instance, a1 - 1, a2 == 0);
        return nullptr;
    case 30:
        // The next weather-B event fires at once.
        if (enabledOnly == 0 && GLOBALEFFECT_GetAmbienceHooks().restartFlash != nullptr)
            GLOBALEFFECT_GetAmbienceHooks().restartFlash();
        return nullptr;
    case 1:
    case 2: {
        // One colour of the instruction colour table (an index outside it:
        // none, the glow's grey).
        const uint16_t index = op == 1 ? a2 : a3;
        // A null colour goes with a colour count of 0 in the calls below; the two must agree.
        const uint32_t* colour = index >= 1 && index <= 5 ? &kGlowInstructionColours[index] : nullptr;
        const int32_t anchor = overridden ? segmentOverride : a1;
        if (op == 1) return GLOW_Create(instance, anchor, colour, colour != nullptr ? 1 : 0, 1024, 50, 100);
        // The chain length sits in a2, which is why this op takes its colour from a3. A length of
        // 0 counts as 1.
        return GLOW_CreateChain(instance, anchor, a2 == 0 ? 1 : a2, colour, colour != nullptr ? 1 : 0, 1024, 65, 65);
    }
    case 6: return GLOW_CreateFromRow(instance, object, table, a1, seg2, static_cast<int16_t>(a3), attach, enabledOnly);
    case 9:
        return BEAM_CreateFromRow(instance, object, table, a1, seg2, static_cast<int16_t>(a3), 0, enabledOnly);
    case 25: return BEAM_CreateFromRow(instance, object, table, a1, 0, 0, static_cast<int16_t>(a2), enabledOnly);
    case 10:
    case 12:
        return FX_CreateRingFromRow(instance, object, table, a1, seg2, static_cast<int16_t>(a3), enabledOnly);
    case 11: return FX_CreatePulseFromRow(instance, object, table, a1, enabledOnly);
    case 7: SetWeatherA(a1); return nullptr;
    case 8: SetWeatherB(instance, a1); return nullptr;
    case 21:
    case 26:
        // An empty target must be skipped here, because FX_StopInstanceEffects takes null as any
        // owner and would fade out the effects of every instance.
        if (Instance* target = StopTarget(instance, a2)) FX_StopInstanceEffects(target, a1);
        return nullptr;
    case 24:
    case 27: {
        // A missing link leaves the target empty: every instance's effects.
        Instance* target = StopTarget(instance, a2);
        FX_KillInstanceEffects(target, a1);
        // Particles are keyed by the low byte of the id alone, while the effects above are matched
        // on the whole word.
        FX_ReleaseParticlesByKey(static_cast<uint8_t>(a1), target);
        return nullptr;
    }
    case 13:
    case 14:
    case 15:
    case 16: RunRumble(instance, object, in, op); return nullptr;
    case 43: FX_ReleaseOwnedModelParticles(instance); return nullptr;
    case 44: FX_ReleaseParticlesByKey(static_cast<uint8_t>(a1), nullptr); return nullptr;
    case 47:
        // Without an override 0 is passed on, so the mapped row uses its own segment.
        return RunMapped(instance, object, table, a1, overridden ? segmentOverride : 0, attach, enabledOnly, remap,
                         other);
    case 5:
        return TRAIL_CreateFromRow(instance, object, table, a1, seg2, static_cast<int16_t>(a3), 0, 0, enabledOnly);
    case 22:
        return TRAIL_CreateFromRow(instance, object, table, a1, 0, 0, static_cast<int16_t>(a2),
                                   static_cast<int16_t>(a3), enabledOnly);
    case 17: return FXInstance::CreateLightFromRow(instance, object, table, a1, seg2, enabledOnly);
    case 38: return FXInstance::CreateFieldFromRow(instance, object, table, a1);
    // The id is 32 bits wide and starts right after the op, spanning a1 and a2. The filters and
    // loops keep their defaults, so the timeline plays once.
    case 50: return FXInstance::CreateFromDtp(instance, object, table, U32(in + 2));
    case 52: return SetBlend(in);
    case 39: return FX_RecordPointTrail(instance, static_cast<int16_t>(a1), a2);
    case 37: return FX_CreateModelSpreadFromRow(instance, object, table, a1);
    case 33:
        // An instance with this flag is left untouched by ops 33, 34 and 35 and by mapped fade
        // rows. a1 is a fraction of 255: 51 gives 0.2, 255 gives 1.
        if (!(instance->flags & kInstanceFlagIgnoreFade))
            FX_SetInstanceFade(instance, 0, static_cast<float>(a1) / 255.0f, a2, a3 != 0);
        return nullptr;
    case 34:
        if (!(instance->flags & kInstanceFlagIgnoreFade))
            FX_SetInstanceFadeFromRow(instance, object, table, a1, a2 != 0);
        return nullptr;
    case 40:
        // The states go with the mesh vertex by vertex, so an array made for another vertex count
        // is not touched.
        if (const SpreadMesh* mesh = FX_SpreadMeshOf(instance))
            if (instance->vertexStates != nullptr && instance->vertexStateCount == mesh->vertexCount)
                FX_MarkVertices(instance, *mesh, instance->vertexStates, static_cast<int16_t>(a1), a2, 0);
        return nullptr;
    case 41: FX_SetSegmentVertexStates(instance, static_cast<int16_t>(a1), a2); return nullptr;
    case 45:
        FX_MarkGlobalVertexBlend(instance, static_cast<int16_t>(a1), static_cast<int16_t>(a2), static_cast<int16_t>(a3));
        return nullptr;
    case 46: FX_RestartGlobalVertexBlend(instance, a1 != 0); return nullptr;
    case 35:
        if (!(instance->flags & kInstanceFlagIgnoreFade) && s_childObjectHook != nullptr)
            s_childObjectHook(instance, a1, a2);
        return nullptr;
    default: return nullptr;   // no operations
    }
}

// The event walk of a timeline's list, bounded by its bytes.
template <class Fn>
void WalkEvents(const uint8_t* p, uint32_t left, Fn&& fn) {
    // Stops at the end marker, at fewer than two bytes left (no room for a header) or at an entry
    // longer than what is left, so a list without a marker can't lead the walk past its bytes.
    while (p != nullptr && left >= 2) {
        const uint16_t header = U16(p);
        if (header == kEventListEnd) return;
        const uint32_t n = EventEntrySize(header, kObjectEventHeaderSize);
        if (n > left) return;
        fn(p, n, header);
        p += n;
        left -= n;
    }
}

// The effect definition of a timeline and the bytes it may be read over.
struct LoadedDefinition {
    const FxEffectDefinition* def = nullptr;
    FxTableSource bytes;
};
LoadedDefinition Definition(uint32_t id) {
    LoadedDefinition out;
    // Ids outside 1 to 0x7FFF are refused before the loaded-data lookup.
    if (id == 0 || id > 0x7FFF) return out;
    const void* data = DTP_GetLoadedData(id);
    const uint32_t size = DTP_GetLoadedDataSize(id);
    // Data too short for the fixed part counts as not loaded, so a non-null def can be read in
    // full. What it points to still needs checking against `bytes`.
    if (data == nullptr || size < sizeof(FxEffectDefinition)) return out;
    out.def = static_cast<const FxEffectDefinition*>(data);
    out.bytes.base = static_cast<const uint8_t*>(data);
    out.bytes.size = size;
    return out;
}

// The definition's own tables when they lie inside it.
const FxEffectTableBlock* OwnTables(const LoadedDefinition& d) {
    const FxEffectTableBlock* t = d.def->table.Get();
    return t != nullptr && d.bytes.Holds(t, sizeof(FxEffectTableBlock)) ? t : nullptr;
}

void HookInstruction(Instance* instance, const void* object, const uint8_t* instruction, uint32_t size, int32_t,
                     bool mirrored) {
    // Short instructions read zeros past their bytes.
    uint8_t padded[sizeof(FxEffectInstruction)] = {};
    if (instruction != nullptr) std::memcpy(padded, instruction, std::min<uint32_t>(size, sizeof padded));
    // The table is the one FX_UpdateTimeline put in scope, which lets an event name rows of the
    // effect definition and not just of the object. The effect it creates is untagged.
    FX_RunObjectInstruction(instance, object, FX_ScopedTimelineTables::Current().table, padded, nullptr, 0,
                            kNoSegmentOverride, 0, 0, mirrored ? 1 : 0, nullptr);
}

}  // namespace

FXInstance* FX_RunObjectInstruction(Instance* instance, const void* object, const void* table,
                                    const void* instruction, Instance* attach, int32_t enabledOnly, int32_t segment,
                                    int32_t tagged, uint32_t tag, int32_t remap, const Instance* other) {
    // Logged before the null checks, so refused calls are counted as well.
    FxCallLog& log = GetFxCallLog();
    ++log.runObjectInstruction;
    log.lastInstance = instance;
    log.lastInstructions = instruction;
    log.lastSegment = segment;
    log.lastMirrored = tagged;
    log.lastSerial = tag;
    if (instance == nullptr || instruction == nullptr) return nullptr;
    FXInstance* e = Run(instance, object, table, static_cast<const uint8_t*>(instruction), attach, enabledOnly,
                        segment, remap, other);
    if (e != nullptr) {
        e->tagged = static_cast<uint8_t>(tagged != 0);
        // The tag is written only when it is valid; readers must look at `tagged` first.
        if (tagged != 0) e->tag = static_cast<int32_t>(tag);
    }
    return e;
}

FXInstance* FXInstance::CreateFromDtp(Instance* owner, const void* object, const void* table, uint32_t dtpId,
                                      int32_t filterB, int32_t filterA, int32_t loops, uint8_t killOwner,
                                      uint8_t markOwner) {
    FxCallLog& log = GetFxCallLog();
    ++log.createFromDtp;
    log.lastEffectId = dtpId;
    log.lastArg = filterB;
    log.lastLast = killOwner;
    log.lastExtra = loops;
    if (owner == nullptr) return nullptr;
    const LoadedDefinition d = Definition(dtpId);
    if (d.def == nullptr) return nullptr;
    // The definition's own tables come first; the caller's or the object's serve only when it has
    // none.
    const void* tables = OwnTables(d);
    if (tables == nullptr) tables = FX_ResolveTables(object, table).table;
    if (tables == nullptr) return nullptr;
    // Taken only after every other check has passed, so no early return has a record to give back.
    FXInstance* e = GetEffectPool().Alloc();
    if (e == nullptr) return nullptr;
    owner->markerBits |= kInstanceMarkerEffects;
    e->owner = owner;
    // The serial is remembered so that the effect counts as orphaned once the owner's record is
    // used again under another serial.
    e->ownerSerial = owner->serial;
    e->update = FX_UpdateTimeline;
    e->kind = FX_KIND_TIMELINE;
    e->variant = 0;
    e->endCountdown = -1;
    e->id = 0;
    e->active = 1;
    e->spawning = 1;
    e->definitionId = dtpId;
    // Both at 0 make the first window start at tick 0, so events at time 0 are played.
    e->now = e->previous = 0;
    e->objectData = object;
    e->table = tables;
    e->filterB = filterB;
    e->filterA = filterA;
    e->loops = static_cast<int16_t>(loops);
    e->killOwnerAtEnd = killOwner;
    if (markOwner != 0) owner->flags3 |= kTimelineMarked;
    FXInstance::LinkActive(e);
    return e;
}

// Plays the events with from <= time < to and returns true once the list is finished: nothing ran
// and nothing lies at or after `to`. For one event at 10, window 0 to 10 is not done (it is still
// ahead), 10 to 12 runs it and is not done either, and 12 to 14 returns true.
bool FX_RunEventWindow(Instance* owner, const void* object, const void* events, uint32_t size, int32_t filterA,
                       int32_t filterB, const qel::Vector3* position, int32_t from, int32_t to) {
    if (events == nullptr) return true;
    bool ran = false;
    bool later = false;
    WalkEvents(static_cast<const uint8_t*>(events), size, [&](const uint8_t* entry, uint32_t n, uint16_t header) {
        const int32_t time = static_cast<int16_t>(U16(entry + 2));
        // Noted before the tests below, so even a disabled or filtered entry keeps the timeline
        // going until its time has passed.
        if (time >= to) later = true;
        if (header & kEventDisabled) return;
        const uint32_t filter = EventFilter(header);
        // An entry with filter 0 runs for every filterA; any other runs only on an exact match.
        if (filter != 0 && static_cast<int32_t>(filter) != filterA) return;
        // The other way round from filterA: here it is the caller's 0 that lets everything pass.
        if (filterB != 0 && entry[4] != static_cast<uint8_t>(filterB)) return;
        if (time < from || time >= to) return;
        ran = true;
        INSTANCE_RunEventInstruction(entry, n, filterA, header & kEventClassMask, owner, object, position);
    });
    return !ran && !later;
}

void FX_UpdateTimeline(FXInstance* effect, ParticleSystem* system, Instance*) {
    if (effect == nullptr || (effect->kind & FX_KIND_ENDING)) return;
    // Looked up by id on each update rather than kept as a pointer, since the definition may be
    // unloaded between updates.
    const LoadedDefinition d = Definition(effect->definitionId);
    if (d.def == nullptr) {
        // Its definition went away: nothing is left to play.
        effect->Stop();
        return;
    }
    FxTableSource tables = FX_ResolveTables(effect->objectData, effect->table);
    // Tables that lie inside the definition itself are bounded by the definition's bytes when the
    // object gives no source for them.
    if (tables.table == nullptr && d.bytes.Holds(effect->table, sizeof(FxEffectTableBlock))) {
        tables = d.bytes;
        tables.table = static_cast<const FxEffectTableBlock*>(effect->table);
    }
    const uint16_t* events = d.def->events.Get();
    // From the list to the end of the definition: 400 bytes with the list at 120 leave 280. A list
    // outside the definition gets 0 and is passed as null, which counts as finished.
    const uint32_t size =
        events != nullptr && d.bytes.Holds(events, 0)
            ? d.bytes.size - static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(events) - d.bytes.base)
            : 0;
    // A missing system or a negative step count moves the time by nothing, so it never runs
    // backwards.
    effect->now += system != nullptr ? std::max(system->wholeSteps, 0) : 0;
    bool done;
    {
        const FX_ScopedTimelineTables scope(tables);
        done = FX_RunEventWindow(effect->owner, effect->objectData, size != 0 ? events : nullptr, size,
                                 effect->filterA, effect->filterB, nullptr, effect->previous, effect->now);
    }
    // The next window starts exactly where this one stopped, so no event is played twice or left
    // out.
    effect->previous = effect->now;
    // An event just played may have ended this very effect, for example through a kill op on its
    // owner; it must then neither loop nor kill the owner.
    if (!done || (effect->kind & FX_KIND_ENDING)) return;
    if (effect->loops != 0) {
        // Another pass: endless when negative, else one fewer to play.
        effect->now = effect->previous = 0;
        // The count is of passes after the current one: 2 plays three in all. A negative count
        // isn't lowered and so never runs out.
        if (effect->loops > 0) --effect->loops;
        return;
    }
    if (effect->killOwnerAtEnd != 0) {
        // The owner is killed on the second finished update, not the first, so the timeline
        // lingers for one more update.
        if (++effect->endPasses < 2) return;
        if (effect->owner != nullptr) effect->owner->flags |= kInstanceFlagKilled;
    }
    effect->Stop();
}

void FX_StepEffectBlend(int32_t ticks) {
    FxEffectBlend& b = gFxEffectBlend;
    // A rate of 0 means no blend is running.
    if (b.rate == 0.0f || ticks <= 0) return;
    b.value += b.rate * static_cast<float>(ticks);
    // The sign of the rate tells on which side the target is passed. From 0.1 at -0.05 a tick, 3
    // ticks overshoot a target of 0; the value is then set to exactly 0 and the blend ends.
    if ((b.rate > 0.0f && b.value >= b.target) || (b.rate < 0.0f && b.value <= b.target)) {
        b.value = b.target;
        b.rate = 0.0f;
    }
}

int32_t FX_CountLiveEffects() {
    int32_t n = 0;
    // Ending effects stay linked until the effect pass frees them, so they are walked over but not
    // counted.
    for (const FXInstance* e = gActiveEffects; e != nullptr; e = e->next) n += (e->kind & FX_KIND_ENDING) ? 0 : 1;
    return n;
}

void FX_SetChildObjectHook(FxChildObjectHook hook) { s_childObjectHook = hook; }

void FX_InstallInstructionHooks() {
    // Changes one member of a copy and stores the whole set back, so hooks installed by others are
    // kept.
    InstanceEventHooks hooks = INSTANCE_GetEventHooks();
    hooks.runEffectInstruction = &HookInstruction;
    INSTANCE_SetEventHooks(hooks);
}
