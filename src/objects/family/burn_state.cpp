/*
 * Moves a burnable object through its fire states and keeps flames, navigation obstacle and
 * reaction events in step with them. Everything works on the BurnRecord hanging from the instance,
 * and an instance without one is ignored. Messages come in through BURN_HandleMessage, which turns
 * fire and heat into BURN_FireMessage calls; that function moves the state itself or hands a code
 * to the table in BURN_Input. BURN_Ignite and Extinguish carry out the visible side of a change
 * but leave the state to their callers. The predicates, BURN_Query and the save type only read the
 * state.
 */
#include "objects/family/burn_state.h"

#include <algorithm>
#include <cstring>

#include "core/containers/scratch.h"
#include "core/math/quat.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "objects/family/nav_obstacle.h"
#include "objects/family/object_family.h"
#include "objects/family/timed_area_effect.h"
#include "render/backend/model.h"
#include "render/layer/fx_instance.h"

namespace {

BurnRecord* RecordOf(const Instance* instance) { return instance != nullptr ? instance->burnRecord : nullptr; }

void Post(Instance* instance, uint32_t event) {
    // Only the event bit differs between posts; the two middle words are 0 and the value is -1 for
    // each of them.
    BurnReactionMessage message{static_cast<int32_t>(event), 0, 0, -1};
    INSTANCE_PostMessage(instance, kBurnMessageReaction, reinterpret_cast<uintptr_t>(&message));
}

// A change that ends the fire: the obstacle and the flames go.
void Extinguish(Instance* instance, BurnRecord* burn, uint32_t event) {
    // The state is not touched here. Callers set it after this returns, so the same steps serve
    // moves to burning down, doused, out and spent.
    PHYSOBJ_DestroyBurnObstacle(burn);
    BURN_PutOutEffects(instance);
    Post(instance, event);
}

// Posts the event only; whether the state becomes flaring is up to the caller, and burning down
// stays as it is.
void Flare(Instance* instance) { Post(instance, kBurnEventFlare); }

// The rows states 1 to 3 share: 5 burns down (4), 7 douses (7), 9 puts out
// (0). False for any other code.
bool BurningRow(Instance* instance, BurnRecord* burn, int32_t code) {
    // The result tells the catching state that a row was taken, since it has one more step to do
    // for code 5.
    switch (code) {
    case 5: Extinguish(instance, burn, kBurnEventBurnDown); burn->state = kBurnBurningDown; return true;
    case 7: Extinguish(instance, burn, kBurnEventDouse); burn->state = kBurnDoused; return true;
    case 9: Extinguish(instance, burn, kBurnEventPutOut); burn->state = kBurnNotBurning; return true;
    default: return false;
    }
}

// Tags the flames at creation so that BURN_PutOutEffects can end them by group; both sides must
// use the same number.
constexpr int32_t kFlameGroup = 1024;
// The answer to query 333 while the record has no position of its own.
constexpr float kDefaultPosition[4] = {1264.2f, 158.025f, 800.0f, 632.1f};

// The flames: two effects over every segment of the current model.
void StartFlames(Instance* instance) {
    // The effects take a first and last segment index: 5 segments give 0 to 4. No model counts as
    // one segment, and the clamp below keeps a model with 0 segments at 0 instead of -1.
    const int32_t segments = instance->model != nullptr ? instance->model->segmentCount : 1;
    const int32_t last = std::max(segments - 1, 0);
    FX_CreateInstanceEffect(instance, 0, last, 0, 0x80002080u, 110, kFlameGroup);
    FX_CreateInstanceEffect(instance, 0, last, 5, 0x80004972u, 88, kFlameGroup);
}

// One axis-aligned box around every box primitive (kind 5) of the current
// model's records, each box's eight corners (half sizes = stored edges / 2)
// turned by its orientation; false without one.
bool BoxPrimitiveBounds(Instance* instance, qel::Vector3& lo, qel::Vector3& hi) {
    const InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    bool any = false;
    for (int32_t i = 0; record != nullptr && i < record->primitiveCount; ++i) {
        const InstancePrimitive& primitive = record->primitives[i];
        if (primitive.type != kPrimitiveBox || primitive.data == nullptr) continue;
        ObjectBoxRecord box;
        // Copied into a local instead of read through a cast pointer, so the stored bytes need no
        // particular alignment.
        std::memcpy(&box, primitive.data, sizeof box);
        const qel::Quat q(box.orientation[0], box.orientation[1], box.orientation[2], box.orientation[3]);
        const qel::Vector3 centre(box.position[0], box.position[1], box.position[2]);
        for (int32_t c = 0; c < 8; ++c) {
            // Bits 0, 1 and 2 of c choose the side on x, y and z: c = 5 is +x, -y, +z. The
            // orientation is applied afterwards, about the box's own centre.
            const qel::Vector3 corner((c & 1 ? 0.5f : -0.5f) * box.edges[0], (c & 2 ? 0.5f : -0.5f) * box.edges[1],
                                      (c & 4 ? 0.5f : -0.5f) * box.edges[2]);
            const qel::Vector3 p = centre + qel::QuatRotated(q, corner);
            // The first corner seeds both bounds. Without any box lo and hi are never written, so
            // a caller must not read them after false.
            if (!any) {
                lo = hi = p;
                any = true;
            }
            lo = qel::Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = qel::Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    }
    return any;
}

// The navigation box obstacle of a burning object (none without a box).
void BuildObstacle(Instance* instance, BurnRecord* burn) {
    qel::Vector3 lo, hi;
    // An obstacle already held is kept, so igniting again does not create a second one. The bounds
    // test comes last because it walks all the primitives.
    if (burn->obstacle != nullptr || !BoxPrimitiveBounds(instance, lo, hi)) return;
    NavObstacleBox box;
    // The bounds give only the size: x from -20 to 60 makes a half extent of 40. Place and turn
    // come from the instance.
    box.centre = instance->position;
    box.halfExtents = (hi - lo) * 0.5f;
    qel::QuatFromEuler(box.orientation, instance->rotation);
    NavObstacleParams params;
    params.id = static_cast<int32_t>(kBurnObstacleLayers);
    burn->obstacle = NAVOBSTACLE_CreateBox(box, params);
}

}  // namespace

void BURN_Configure(Instance* instance, const BurnSettings* settings) {
    BurnRecord* burn = RecordOf(instance);
    if (burn == nullptr || settings == nullptr) return;
    burn->state = kBurnNotBurning;
    // Stored signed in the settings and unsigned in the record, so bit 15 reads as 0x8000 for the
    // flag test below.
    burn->flags = static_cast<uint16_t>(settings->flags);
    burn->start = settings->fuel;
    burn->burnSettings[0] = settings->burn[0];
    burn->burnSettings[1] = settings->burn[1];
    burn->flareCeiling = settings->flareCeiling;
    burn->heat = settings->heat;
    burn->radius = settings->radius;
    burn->words[0] = burn->words[1] = 0;
    // Must follow the assignment of start, or the burn value would begin from the previous
    // configuration's fuel.
    burn->current = burn->start;
    // The area effect burns the same fuel at the same rates and reach.
    if (TimedAreaEffect* effect = instance->timedAreaEffect) {
        *effect = TimedAreaEffect{};
        // The effect was just replaced by a default one, so fields not set here lose their earlier
        // values.
        effect->fuel = settings->fuel;
        effect->rate = settings->burn[0];
        effect->noticeInterval = settings->burn[1];
        effect->lowThreshold = settings->flareCeiling;
        effect->damagePerSecond = settings->heat;
        effect->radius = settings->radius;
    }
    // BuildObstacle does nothing while the record holds an obstacle, so one left over here would
    // keep its old box at the next ignition.
    PHYSOBJ_DestroyBurnObstacle(burn);
    // With the flag set the object leaves here as catching, still without flames or obstacle;
    // those come with a later BURN_Ignite.
    if (!(burn->flags & kBurnIgniteAtBirth)) return;
    if (burn->state == kBurnNotBurning || burn->state == kBurnOut || burn->state == kBurnOutAgain)
        burn->state = kBurnCatching;
    else if (burn->state == kBurnBurningDown) {
        BURN_Ignite(instance);
        burn->state = kBurnBurning;
    }
}

// Does not change the state. Callers set it themselves, which lets code 1 in state 0 show fire
// without the object counting as burning.
void BURN_Ignite(Instance* instance) {
    BurnRecord* burn = RecordOf(instance);
    if (burn == nullptr) return;
    // An object with reaction states shows its fire through them.
    if (instance->reaction == nullptr) StartFlames(instance);
    Post(instance, kBurnEventIgnite);
    BuildObstacle(instance, burn);
}

void BURN_Input(Instance* instance, int32_t code) {
    BurnRecord* burn = RecordOf(instance);
    if (burn == nullptr) return;
    // A reference into the record, so each assignment to s is stored at once. Side effects run
    // before the state moves: a handler reached during a post still finds the old state.
    int32_t& s = burn->state;
    switch (s) {
    case kBurnNotBurning:
        if (code == 0) s = kBurnCatching;
        else if (code == 1) BURN_Ignite(instance);   // flames, but the state stays
        else if (code == 7) Post(instance, kBurnEventDouse);
        return;
    case kBurnCatching:
        if (code == 1 || code == 2) {
            BURN_Ignite(instance);
            s = kBurnBurning;
        } else if (code == 3) {
            BURN_Ignite(instance);
            Flare(instance);
            // Caps the fuel without ever raising it: with a ceiling of 5, 8 becomes 5 and 3 stays
            // 3. This applies only to a flare straight from catching; one from burning leaves the
            // value alone.
            burn->current = std::min(burn->current, burn->flareCeiling);
            s = kBurnFlaring;
        } else if (BurningRow(instance, burn, code) && code == 5) {
            // The call in the condition has already moved the state to burning down. An object
            // that skips burning keeps no fuel: 3 becomes 0, while a negative value stays.
            burn->current = std::min(burn->current, 0.0f);
        }
        return;
    case kBurnBurning:
    case kBurnFlaring:
        // A further 3 while flaring posts the flare event again and leaves the state as it is.
        if (code == 3) {
            Flare(instance);
            s = kBurnFlaring;
        } else {
            BurningRow(instance, burn, code);
        }
        return;
    case kBurnBurningDown:
        switch (code) {
        case 0:
        // Relights at once, without passing through catching as the later out states do.
        case 1: BURN_Ignite(instance); s = kBurnBurning; break;
        case 3: Flare(instance); break;
        case 5: Extinguish(instance, burn, kBurnEventBurnDown); s = kBurnOut; break;
        case 6: Extinguish(instance, burn, kBurnEventPutOut); s = kBurnOutAgain; break;
        case 7: Extinguish(instance, burn, kBurnEventDouse); s = kBurnOut; break;
        // Moves on without any event; code 5 already ended the flames and the obstacle on the way
        // into this state.
        case 8: s = kBurnOutAgain; break;
        case 9: Extinguish(instance, burn, kBurnEventPutOut); s = kBurnOut; break;
        default: break;
        }
        return;
    case kBurnOut:
        switch (code) {
        case 0: s = kBurnCatching; break;
        case 5: Extinguish(instance, burn, kBurnEventBurnDown); s = kBurnOutAgain; break;
        case 6:
        case 9: Extinguish(instance, burn, kBurnEventPutOut); s = kBurnOutAgain; break;
        case 7:
        case 8: Extinguish(instance, burn, kBurnEventDouse); s = kBurnSpent; break;
        default: break;
        }
        return;
    case kBurnOutAgain:
        if (code == 0) s = kBurnCatching;
        else if (code == 7 || code == 8) {
            Extinguish(instance, burn, kBurnEventDouse);
            s = kBurnSpent;
        }
        return;
    case kBurnDoused:
        // A doused object has no row for code 0, so unlike the two out states it cannot catch fire
        // again through this table.
        if (code == 8) s = kBurnSpent;
        else if (code == 9) {
            Extinguish(instance, burn, kBurnEventPutOut);
            s = kBurnSpent;
        }
        return;
    // Spent has no row, so no input code leaves it; in this code only BURN_Configure and Restore
    // set another state.
    default: return;
    }
}

void BURN_FireMessage(Instance* instance, int32_t value) {
    BurnRecord* burn = RecordOf(instance);
    if (burn == nullptr) return;
    int32_t& s = burn->state;
    if (value > 0) {
        if (s == kBurnNotBurning || s == kBurnOut || s == kBurnOutAgain) {
            s = kBurnCatching;
        } else if (s == kBurnBurningDown) {
            BURN_Ignite(instance);
            s = kBurnBurning;
        }
        // Runs on the state just set above. A value of 2 on an unlit object first makes it
        // catching, then code 2 ignites it, so one message ends in burning; a value of 1 stops at
        // catching.
        if (value > 1) BURN_Input(instance, value);
    } else if (value < 0) {
        // These branches give the same result as code 7 of BURN_Input in every state, so a change
        // to one should be made in the other.
        if (s == kBurnNotBurning) {
            Post(instance, kBurnEventDouse);
        } else if (s >= kBurnCatching && s <= kBurnFlaring) {
            Extinguish(instance, burn, kBurnEventDouse);
            s = kBurnDoused;
        } else if (s == kBurnBurningDown) {
            Extinguish(instance, burn, kBurnEventDouse);
            s = kBurnOut;
        } else if (s == kBurnOut || s == kBurnOutAgain) {
            Extinguish(instance, burn, kBurnEventDouse);
            s = kBurnSpent;
        }
    } else {
        // The same holds here for code 9. States not listed, such as not burning, out again and
        // spent, stay silent.
        if (s >= kBurnCatching && s <= kBurnFlaring) {
            Extinguish(instance, burn, kBurnEventPutOut);
            s = kBurnNotBurning;
        } else if (s == kBurnBurningDown) {
            Extinguish(instance, burn, kBurnEventPutOut);
            s = kBurnOut;
        } else if (s == kBurnOut) {
            Extinguish(instance, burn, kBurnEventPutOut);
            s = kBurnOutAgain;
        } else if (s == kBurnDoused) {
            Extinguish(instance, burn, kBurnEventPutOut);
            s = kBurnSpent;
        }
    }
}

// Catching still counts as not burning. With a record exactly one of these four tests holds for
// states 0 to 8: 0 to 1, 2 to 4, 5 to 6, 7 to 8. Without a record all four are false, so one being
// false does not prove another.
bool BURN_IsNotBurning(const Instance* instance) {
    const BurnRecord* b = RecordOf(instance);
    return b != nullptr && b->state <= kBurnCatching;
}
// Burning down is included, although Extinguish has already run on the way into it.
bool BURN_IsBurning(const Instance* instance) {
    const BurnRecord* b = RecordOf(instance);
    return b != nullptr && b->state >= kBurnBurning && b->state <= kBurnBurningDown;
}
bool BURN_IsOut(const Instance* instance) {
    const BurnRecord* b = RecordOf(instance);
    return b != nullptr && (b->state == kBurnOut || b->state == kBurnOutAgain);
}
bool BURN_IsSpent(const Instance* instance) {
    const BurnRecord* b = RecordOf(instance);
    return b != nullptr && b->state >= kBurnDoused;
}

void BURN_PutOutEffects(Instance* instance) { FX_KillInstanceEffects(instance, kFlameGroup); }

namespace {

// An owner with neither flag never catches from a neighbour. One with only kBurnCatchHot needs a
// sender that has a catch flag itself: owner 0x2000 with sender 0 fails, with sender 0x4000
// succeeds.
bool CatchesFrom(const BurnRecord& owner, const BurnRecord& sender) {
    if (owner.flags & kBurnCatchAny) return true;
    return (owner.flags & kBurnCatchHot) && (sender.flags & (kBurnCatchHot | kBurnCatchAny));
}

// The saved type is coarser than the state, so a round trip can change it: burning down (4) is
// saved as 2 and returns as out again (6), and doused (7) is saved as 3 and returns as spent (8).
void Restore(Instance* instance, BurnRecord* burn, const BurnSaveRecord& saved) {
    int32_t& s = burn->state;
    switch (saved.type) {
    case 1:
        if (s == kBurnNotBurning) {
            // As with code 1 in the table, the fire shows but the state stays 0.
            BURN_Ignite(instance);
        } else if (s == kBurnCatching || s == kBurnBurningDown) {
            BURN_Ignite(instance);
            s = kBurnBurning;
        }
        break;
    case 2: s = kBurnOutAgain; break;
    case 3: s = kBurnSpent; break;
    default: s = kBurnNotBurning; break;
    }
    burn->current = saved.remaining;
}

// Catching falls through to 0, so a restore brings it back as not burning.
uint32_t SaveType(int32_t state) {
    if (state == kBurnBurning || state == kBurnFlaring) return 1;
    if (state >= kBurnBurningDown && state <= kBurnOutAgain) return 2;
    if (state >= kBurnDoused) return 3;
    return 0;
}

}  // namespace

ObjStateMessage* BURN_HandleMessage(Instance* instance, ObjStateMessage* message) {
    BurnRecord* burn = RecordOf(instance);
    if (burn == nullptr || message == nullptr) return message;
    switch (message->id) {
    case kBurnMessageFire:
        // The payload word is the value itself, not a pointer. The signed casts keep a negative
        // value negative, which is what makes it douse.
        BURN_FireMessage(instance, static_cast<int32_t>(static_cast<intptr_t>(message->data)));
        return nullptr;
    case kBurnMessageHeat: {
        const auto* heat = reinterpret_cast<const BurnHeatMessage*>(message->data);
        // Heat is consumed even when it has no effect, so the null return does not mean that the
        // object caught fire.
        if (heat == nullptr || (burn->state != kBurnNotBurning && burn->state != kBurnCatching)) return nullptr;
        const BurnRecord* other = heat->sender != nullptr ? heat->sender->burnRecord : nullptr;
        if (other == nullptr || !CatchesFrom(*burn, *other)) return nullptr;
        const qel::Vector3 d = instance->position - heat->position;
        // Both radii add up, and the squares are compared to spare a square root: radii 3 and 4
        // reach 7, and a squared distance of exactly 49 still catches.
        const float reach = burn->radius + heat->radius;
        if (d.x * d.x + d.y * d.y + d.z * d.z <= reach * reach) BURN_FireMessage(instance, 1);
        return nullptr;
    }
    case kBurnMessageRestore: {
        // Payload word 1 points at the burn part of the saved record.
        const auto* words = reinterpret_cast<const uintptr_t*>(message->data);
        const auto* saved = words != nullptr ? reinterpret_cast<const BurnSaveRecord*>(words[1]) : nullptr;
        if (saved != nullptr) Restore(instance, burn, *saved);
        return message;
    }
    default: return message;
    }
}

uintptr_t BURN_Query(Instance* instance, int32_t query) {
    const BurnRecord* burn = RecordOf(instance);
    // Even query 164, which is 1 for an object that is not burning, answers 0 here.
    if (burn == nullptr) return 0;
    const int32_t s = burn->state;
    const bool burning = s >= kBurnBurning && s <= kBurnBurningDown;
    switch (query) {
    case 1: return 0x40;
    case 23: {
        auto* record = static_cast<BurnSaveRecord*>(qel::ScratchRing_Alloc(sizeof(BurnSaveRecord)));
        // The answer is a pointer to a record in the form Restore reads, not a number.
        record->type = SaveType(s);
        record->remaining = burn->current;
        return reinterpret_cast<uintptr_t>(record);
    }
    case 45: return s == kBurnCatching || s == kBurnDoused ? 1 : 0;
    case 95: return 1;
    case 164: return burning ? 0 : 1;
    case 175: {
        const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
        return block != nullptr && (block->flags & 0x80) ? 1 : 0;
    }
    case 176: return burning ? 1 : 0;
    case 332: return burning ? 2 : 0;
    case 333: {
        auto* out = reinterpret_cast<float*>(INSTANCE_GetQueryData());
        if (out == nullptr) return 0;
        // The caller's query data must have room for four floats; a result of 1 says they were
        // written.
        std::memcpy(out, burn->position != nullptr ? burn->position : kDefaultPosition, 4 * sizeof(float));
        return 1;
    }
    default: return 0;
    }
}
