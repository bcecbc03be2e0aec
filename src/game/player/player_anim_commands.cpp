/*
 * Carries out the numbered commands that an animation sends to a player. PLAYER_AnimCommand finds
 * the player through the processor's instance, looks up the objects linked to it, and switches on
 * the opcode. A command changes player fields, posts a message to the player or a linked object,
 * or calls the targeting, the inventory or the limb code. Opcodes the switch does not name go to
 * the generic instance handler. Some commands leave values for later ones, so their order in the
 * animation matters, and the context comes back unchanged on every path.
 */
#include "game/player/player_anim_commands.h"

#include "anim/anim_component.h"
#include "camera/camera_shakes.h"
#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "game/player/inventory.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "instance/model/animated_model.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"

namespace {

// Messages the commands post.
constexpr int32_t kMessage173 = 173, kMessage174 = 174, kMessage269 = 269, kMessage260 = 260, kMessage388 = 388;
constexpr int32_t kMessage356 = 356, kMessage358 = 358, kMessage393 = 393, kMessage380 = 380, kMessage343 = 343;
constexpr int32_t kMessage391 = 391, kMessage426 = 426, kMessage432 = 432, kMessage1 = 1, kMessage143 = 143;
// The inventory list HandOver searches and removes from when the object sits with the engagement
// helper.
constexpr int32_t kHeldObjectList = 15;
constexpr int32_t kFlightMode = 8;
constexpr float kFlightDuration = 30.0f;
// Animation time runs at 100 units a frame: an alignment argument is frames.
constexpr float kAlignmentTimeFactor = 100.0f;
constexpr float kCommandFloatFactor = 0.01f;

Instance* Live(const qel::InstanceHandle& h) { return h.Get(); }

// The record of the player's current model, or null.
AnimatedModel* CurrentModel(Instance* instance) {
    // These tests make sure that record 0 exists, which the next line falls back to when the model
    // index is past the count.
    if (instance == nullptr || instance->animatedModels == nullptr || instance->animatedModelCount <= 0) return nullptr;
    const int32_t i = instance->modelIndex < instance->animatedModelCount ? instance->modelIndex : 0;
    return &instance->animatedModels[i];
}

// Sets the fade of the current model (its default when `value` is null) and
// returns what it became; 1 without a model record.
float SetFade(Instance* instance, const float* value) {
    AnimatedModel* model = CurrentModel(instance);
    // A given value is returned even without a model to store it in; the 1 applies only when the
    // default is asked for and there is no model.
    const float fade = value != nullptr ? *value : (model != nullptr ? model->defaultFade : 1.0f);
    if (model != nullptr) model->fade = fade;
    return fade;
}

// A null receiver is skipped, so commands can name a held, engaged or vehicle object that is not
// there. The data word holds either a number or an instance pointer, depending on the message.
void Post(Instance* to, int32_t message, uintptr_t data = 0) {
    if (to != nullptr) INSTANCE_PostMessage(to, message, data);
}

// 89 and 104: one bit, or every bit from 32 on; a negative argument names no
// bit (a shift by a negative count would be undefined).
void ChangeFeature(uint32_t& word, int32_t bit, bool set) {
    if (bit < 0) return;
    // Bit 3 gives the mask 8. From 32 on the shift would be undefined too, so 32 or 40 sets or
    // clears the whole word.
    const uint32_t mask = bit >= 32 ? 0xFFFFFFFFu : (1u << bit);
    word = set ? (word | mask) : (word & ~mask);
}

void Align(Player* player, AnimProcessor* processor, int32_t opcode, int32_t argument) {
    // While the lock is set, alignment commands leave the processor's targets as they are.
    if (player->alignmentLock != 0) return;
    const bool atOnce = argument < 1;
    // The time is absolute within the animation: 12 frames from a current time of 300 give 300 +
    // 1200 = 1500. An argument below 1 gives time 0.
    const float time = atOnce ? 0.0f : processor->GetCurrentAnimTime() + static_cast<float>(argument) * kAlignmentTimeFactor;
    const qel::Vector3& at = player->animTargetPosition;
    const qel::Quat& turn = player->animTargetRotation;
    switch (opcode) {
        case 92: processor->SetTranslationRotationTarget(turn, at, time); break;
        case 93:
            // Rotation alone passes no time, so the stored target time has to be cleared before
            // the call when the turn is to happen at once. For 93 an argument of 1 or more has no
            // further effect.
            if (atOnce) processor->alignmentTargetTime = 0.0f;
            processor->SetRotationTargetOverAnim(turn);
            break;
        default: processor->SetTranslationTarget(at, time); break;
    }
}

void Flight(Player* player, int32_t argument) {
    Player::Flight& f = player->flight;
    // Ending the flight resets the scale and mode but keeps the duration and velocity.
    if (argument == 0) {
        f.active = 0;
        f.scale = 1.0f;
        f.mode = 1;
        return;
    }
    if (argument != 1 && argument != 2) return;
    f.active = 1;
    f.mode = kFlightMode;
    f.duration = kFlightDuration;
    // Argument 1 keeps the velocity already in the flight record; 2 replaces it with the stored
    // one.
    if (argument == 2) f.velocity = player->storedVelocity;
}

// 77: the engaged object is handed what the player holds, or what the
// engagement helper holds once it leaves the held list.
void HandOver(Player* player, Instance* engaged) {
    if (engaged == nullptr) return;
    Instance* held = Live(player->held);
    // An object in the player's own hold comes first and is told directly; the helper's object and
    // the held list are then left alone.
    if (held != nullptr) {
        Post(held, kMessage358, reinterpret_cast<uintptr_t>(engaged));
        return;
    }
    Instance* helperHeld = player->m_engagement != nullptr ? Live(player->m_engagement->heldObject) : nullptr;
    Inventory* inventory = player->m_inventory;
    // Without a helper object the id is 0, and the list lookup below decides whether anything more
    // happens.
    const int32_t id = helperHeld != nullptr && helperHeld->object != nullptr ? helperHeld->object->objectId : 0;
    if (inventory == nullptr || !inventory->HasItemWithObjectId(kHeldObjectList, id)) return;
    // The object leaves the list before it is told, first with 393 and then with 358, which
    // carries the engaged instance as its new partner in the exchange.
    inventory->RemoveItemByObjectId(kHeldObjectList, id);
    Post(helperHeld, kMessage393);
    Post(helperHeld, kMessage358, reinterpret_cast<uintptr_t>(engaged));
}

void TraceCommand(const Player* player, int32_t opcode, int32_t argument, float fade) {
    // Tested first so that the player index and the formatting cost nothing while the trace is
    // off.
    if (!qel::TraceEnabled("player-anim")) return;
    qel::TracePrint("player-anim", "pass %u player %d command %d %d fade %.6g", gMainLoopPass,
                    PlayerManager::IndexOf(player), opcode, argument, static_cast<double>(fade));
}

// The generic instance handler for what the player does not handle.
void ToInstance(Instance* instance, AnimProcessor* processor, const PlayerAnimInstruction* instruction) {
    // The record lives on this stack frame and classData points at the caller's instruction
    // instead of a copy, so both are good only for the length of the call.
    InstanceAnimCallbackRecord record;
    record.kind = kAnimCallbackSectionEvent;
    record.instance = instance;
    record.processor = processor;
    record.event.eventClass = 2;
    record.classData = reinterpret_cast<const uint8_t*>(instruction);
    record.classDataSize = sizeof(PlayerAnimInstruction);
    INSTANCE_AnimCallback(&record);
}

}  // namespace

uintptr_t PLAYER_AnimCommand(AnimProcessor* processor, const PlayerAnimInstruction* instruction, uintptr_t context) {
    Instance* instance = processor != nullptr ? processor->instance : nullptr;
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    // Also taken when the instance is no player: such a command is dropped and not passed to the
    // generic handler.
    if (player == nullptr || instruction == nullptr) return context;
    const int32_t op = instruction->opcode;
    const int32_t arg = instruction->argument;
    // Read once for all commands that name a side; on a mirrored animation left and right trade
    // places.
    const bool mirrored = Processor_IsMirrored(processor);
    float fade = -1.0f;   // traced only when a command sets it
    Instance* engaged = player->engagedObject;
    // Links are resolved once, before the switch, so a command works on the objects as they were
    // when it began.
    Instance* held = Live(player->held);
    Instance* vehicle = Live(player->vehicle);
    Inventory* inventory = player->m_inventory;
    switch (op) {
        case 1: {
            // A pointer to zero asks for a fade of 0; a null pointer would ask for the model's
            // default.
            const float zero = 0.0f;
            fade = SetFade(instance, &zero);
            break;
        }
        case 2: {
            const float value = static_cast<float>(arg) * kAnimCommandFadeScale;
            // An argument of 0 or less restores the default fade, the same as command 3.
            fade = SetFade(instance, arg > 0 ? &value : nullptr);
            break;
        }
        case 3: fade = SetFade(instance, nullptr); break;
        case 6: Post(instance, kMessage174); break;
        case 7: Post(instance, kMessage173); break;
        case 9: player->effectRecord.modes[0] = player->effectRecord.modes[1] = 0; break;
        case 10: player->effectRecord.started = 1; break;
        case 4:
            if (player->m_targeting != nullptr) player->m_targeting->EndSecondaryLink();
            break;
        case 5:
            if (player->m_targeting != nullptr) player->m_targeting->StartSecondaryLink();
            break;
        case 11: CAMERA_StartPlayerShake(player, arg); break;
        // Accepted without effect. Naming them here keeps them away from the generic handler, and
        // they are still traced.
        case 12: case 21: case 101: case 106: break;
        // The routines these run belong to the player's accessors, the enemy
        // side, the state control and the targeting, which do not give them
        // yet: nothing happens until they do (they are not the generic
        // handler's to run).
        case 13: case 14: case 19: case 20: case 39: case 40: case 41: case 121: case 124: case 125: case 130:
        case 131: case 139:
            break;
        case 75:
            if (player->m_targeting != nullptr) player->m_targeting->ApplyAttackRadialDamage();
            break;
        case 109:
            if (player->m_targeting != nullptr) player->m_targeting->DamageHeldObject();
            break;
        case 48: case 49: case 50: case 51: case 55: case 56: case 64: case 65: case 66: case 67: case 68: case 69:
        case 70: case 71: case 110: case 111: case 112: case 113:
            player->HandleLimbCommand(processor, op, arg);
            break;
        case 52: case 54: {
            // Unmirrored, 54 gives 2 and 52 gives 1; mirrored, they swap.
            const uint8_t mode = ((!mirrored && op == 54) || (mirrored && op == 52)) ? 2 : 1;
            // The side byte and the first effect mode are set together here and cleared together
            // by 53. Command 9 clears the effect modes alone and leaves the side byte standing.
            player->sideByte = mode;
            player->effectRecord.modes[0] = mode;
            break;
        }
        case 53:
            player->sideByte = 0;
            player->effectRecord.modes[0] = 0;
            break;
        case 57: Post(instance, kMessage269, 13); break;
        case 58: Post(vehicle, kMessage260); break;
        case 59: case 60: case 61: case 62: {
            // 59 and 61 name the left hand, 60 and 62 the right; mirrored the other.
            const bool right = (op == 60 || op == 62) != mirrored;
            // Slot 0 is the left hand and slot 1 the right; 59 and 60 set it, 61 and 62 clear it.
            // Mirrored, 60 therefore sets slot 0.
            player->vehicleHands[right ? 1 : 0] = (op == 59 || op == 60) ? 1 : 0;
            break;
        }
        case 63:
            if (vehicle != nullptr) Post(vehicle, kMessage388, reinterpret_cast<uintptr_t>(instance));
            break;
        case 72: case 73:
            // The argument is the index into the two state words, so anything else is ignored.
            // Only bit 0 changes; the other bits are kept.
            if (arg == 0 || arg == 1) {
                uint32_t& word = player->commandStateWords[arg];
                word = op == 72 ? (word | 1u) : (word & ~1u);
            }
            break;
        case 76: Post(instance, kMessage356); break;
        case 77: HandOver(player, engaged); break;
        case 78: Post(engaged, kMessage380); break;
        case 79: Post(held, kMessage343, 1); break;
        case 80: Post(engaged, kMessage391); break;
        case 81: {
            // The portable record that lets the helper's object leave the
            // held list is the item code's: without it the object stays on
            // the list and is only told.
            Instance* helperHeld = player->m_engagement != nullptr ? Live(player->m_engagement->heldObject) : nullptr;
            // The engaged object is just the condition here; the message goes to the helper's
            // object.
            if (engaged != nullptr) Post(helperHeld, kMessage393);
            break;
        }
        case 82: {
            Instance* item = held;
            // The helper's object is used only when the player holds nothing itself. Message 426
            // is posted even without an inventory to give the item to.
            if (item == nullptr && player->m_engagement != nullptr) item = Live(player->m_engagement->heldObject);
            if (item == nullptr) break;
            if (inventory != nullptr) inventory->GiveItem(item);
            Post(item, kMessage426);
            break;
        }
        case 83: Post(held, kMessage432); break;
        case 84: player->commandModeWord = 1; break;
        case 85: player->commandModeWord = 4; break;
        case 86: player->commandModeWord = 3; break;
        // Widened with its sign, so an argument of -1 is still -1 when the receiver casts the data
        // back to a signed integer. Command 114 does the same.
        case 87: Post(instance, kMessage1, static_cast<uintptr_t>(static_cast<intptr_t>(arg))); break;
        case 89: ChangeFeature(player->featureWord, arg, false); break;
        case 104: ChangeFeature(player->featureWord, arg, true); break;
        case 90: player->animFlagByte = 1; break;
        case 91: player->animFlagByte = 0; break;
        case 92: case 93: case 94: Align(player, processor, op, arg); break;
        case 97:
            // Slot 0 takes the float that command 100 left, so 100 has to come earlier in the
            // animation than 97. Slot 1, set by 98, starts from 0.
            player->timedValues[0] = {player->commandFloat, static_cast<float>(arg), 1};
            break;
        case 98: player->timedValues[1] = {0.0f, static_cast<float>(arg), 1}; break;
        case 99: Flight(player, arg); break;
        // The argument is in hundredths: 250 stores 2.5.
        case 100: player->commandFloat = static_cast<float>(arg) * kCommandFloatFactor; break;
        case 114: Post(instance, kMessage143, static_cast<uintptr_t>(static_cast<intptr_t>(arg))); break;
        case 116:
            // A negative list means none is in use; command 117 then does nothing.
            if (inventory != nullptr) inventory->inUseList = -1;
            break;
        case 117:
            if (inventory != nullptr && inventory->inUseList >= 0) {
                // Mirroring turns side 0 into 1 and 1 into 0 through 1 - arg. The aim hold time
                // restarts from zero with the event.
                player->m_messageEvents.Push(kAnimCommandEventUse, mirrored ? 1 - arg : arg);
                player->aimHoldTime = 0.0f;
            }
            break;
        case 118:
            if (inventory != nullptr) inventory->DrawItem(inventory->inUseList, 0);
            break;
        case 119: case 120:
            // The opcode itself is the second argument, where 118 passes 0. Mirrored, 119 is sent
            // as 120 and 120 as 119.
            if (inventory != nullptr) inventory->DrawItem(inventory->inUseList, mirrored ? (op == 119 ? 120 : 119) : op);
            break;
        case 128:
            // The held object's own durations are read by the slow-motion
            // code; without it the component keeps none.
            if (held == nullptr) break;
            player->slowMotionDurations[0] = player->slowMotionDurations[1] = -1.0f;
            break;
        case 129: player->slowMotionDurations[0] = player->slowMotionDurations[1] = -1.0f; break;
        // Returns before the trace below, so that trace shows only opcodes the switch names.
        default: ToInstance(instance, processor, instruction); return context;
    }
    TraceCommand(player, op, arg, fade);
    return context;
}
