// The player's property functions that set one of its bytes, words or
// floats, its flag words, its facing mode or its processor's mirror, and the
// game-wide mask set.
#include "anim/anim_component.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/player/player_manager.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_properties.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"

namespace {

// Most of these functions check the agent, the item and the player, then write one player field
// straight from the item. What sets them apart is which items they accept: some need a boolean,
// some take any type, and some refuse only an explicit false. The mirror pair instead reads the
// player's foot support and passes the result to PlayerSC_SetProcessorMirror. PSCPF_GlobalMask
// writes state shared by all agents, and PSCPF_PillarDetach is the one that also stores its item
// on the agent.
constexpr uint32_t kPlayerFlagsMarkupHold = 0xA00;
constexpr uint32_t kFlagWord40 = 0x40;
constexpr int32_t kStateCodeKept = 19;
constexpr int32_t kPropertyHoldKind = 159;

bool IsBool(const SCProperty* item) { return item->type == 2; }
bool ByteOf(const SCProperty* item) { return (item->value & 0xFF) != 0; }
// Not the opposite of a true boolean: a non-boolean item with value 0 is no false boolean, so
// functions guarded by this test still act on it.
bool IsFalseBool(const SCProperty* item) { return IsBool(item) && !ByteOf(item); }

void MirrorFromSupport(Agent* agent, const SCProperty* item, bool inverse) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || IsFalseBool(item)) return;
    const int32_t support = agent->player->footSupport;
    // With any other support value there is no single foot to choose by, so the mirror stays as it
    // is.
    if (support != 1 && support != 2) return;
    Instance* owner = agent->owner;
    // Support 1 mirrors and support 2 does not; inverse swaps the two. For support 2 with inverse,
    // false != true gives true, so the processor is mirrored.
    if (owner != nullptr && owner->anim != nullptr)
        PlayerSC_SetProcessorMirror(owner->anim->GetProcessor(0), (support == 1) != inverse);
}

}  // namespace

GlobalMaskSet g_globalMaskSet;

void GlobalMaskSet::Add(int32_t value) { SetSelectionBits(words, value); }

void PSCPF_MirrorFromSupport(Agent* agent, const SCProperty* item) { MirrorFromSupport(agent, item, false); }
void PSCPF_MirrorFromSupportInverse(Agent* agent, const SCProperty* item) { MirrorFromSupport(agent, item, true); }

void PSCPF_SetPlayerFlagA(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    // A non-boolean item sets the flag whatever its value, even 0; only a boolean with a zero low
    // byte clears it.
    agent->player->flagByteA = IsBool(item) ? (ByteOf(item) ? 1 : 0) : 1;
}

void PSCPF_SetPlayerFlagB(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || !IsBool(item)) return;
    agent->player->flagByteB = ByteOf(item) ? 1 : 0;
}

void PSCPF_SetPlayerFlagBOn(Agent* agent, const SCProperty* item) {
    // This function can only raise flagByteB. A false item leaves it alone, and clearing goes
    // through PSCPF_SetPlayerFlagB.
    if (agent == nullptr || item == nullptr || agent->player == nullptr || IsFalseBool(item)) return;
    agent->player->flagByteB = 1;
}

void PSCPF_SetPlayerFloat(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || IsBool(item)) return;
    const float f = SCPROPERTY_GetFloat(item);
    // Negative values and NaN are dropped and the earlier float stays; 0 is a valid setting.
    if (f >= 0.0f) agent->player->stateFloat192 = f;
}

void PSCPF_SetPlayerByte(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    // Keeps the low byte only, so 0x1FF stores 255.
    agent->player->stateByte333 = static_cast<uint8_t>(item->value);
}

void PSCPF_PlayerByte15(Agent* agent, const SCProperty* item) {
    // The byte is copied without reducing it to 0 or 1: a boolean holding 2 stores 2, so test this
    // field against zero rather than against 1.
    if (agent != nullptr && item != nullptr && agent->player != nullptr && IsBool(item))
        agent->player->stateByte15 = static_cast<uint8_t>(item->value);
}

void PSCPF_PlayerByte54(Agent* agent, const SCProperty* item) {
    if (agent != nullptr && item != nullptr && agent->player != nullptr && IsBool(item))
        agent->player->stateByte54 = static_cast<uint8_t>(item->value);
}

void PSCPF_StateCode(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    const int32_t code = SCPROPERTY_GetInt(item);
    // Zero and negative codes mean no change, so an item cannot clear a state code through here.
    if (code <= 0) return;
    Player* player = agent->player;
    (item->id == 171 ? player->secondStateCode : player->stateCode) = code;
    // Code 19 is copied for either id. Later codes overwrite stateCode or secondStateCode but
    // leave this copy standing.
    if (code == kStateCodeKept) player->keptStateCode = code;
}

void PSCPF_FacingModeZero(Agent* agent, const SCProperty* item) {
    // A non-boolean item sets the mode too, even with value 0.
    if (agent != nullptr && item != nullptr && agent->player != nullptr && !IsFalseBool(item))
        agent->player->SetFacingMode(0);
}

void PSCPF_MarkupHold(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || !IsBool(item)) return;
    Player* player = agent->player;
    if (ByteOf(item)) {
        // The mask covers two bits, 0x800 and 0x200, which are raised and cleared together.
        player->m_flags |= kPlayerFlagsMarkupHold;
        player->edgeBytes[0] = player->edgeBytes[1] = player->edgeBytes[2] = 0;
        // Property 159 is sampled at this moment. A later change to it does not reach edgeBytes[3]
        // until this function runs again with a true item.
        player->edgeBytes[3] = SCPROPERTY_GetInt(agent->GetPropertyValue(kPropertyHoldKind)) == 1 ? 1 : 0;
    } else {
        // Releasing sets only edgeBytes[0]; the other three keep what the hold left in them.
        player->m_flags &= ~kPlayerFlagsMarkupHold;
        player->edgeBytes[0] = 1;
    }
}

void PSCPF_PlayerWord203(Agent* agent, const SCProperty* item) {
    // The low 16 bits are stored as a signed number, so 0xFFFF becomes -1.
    if (agent != nullptr && item != nullptr && agent->player != nullptr)
        agent->player->stateWord203 = static_cast<int16_t>(item->value & 0xFFFF);
}

void PSCPF_PlayerWord205(Agent* agent, const SCProperty* item) {
    // Needs a boolean type yet stores the whole value, not just the low byte that ByteOf tests.
    if (agent != nullptr && item != nullptr && agent->player != nullptr && IsBool(item))
        agent->player->stateWord205 = static_cast<int32_t>(item->value);
}

void PSCPF_ResetOrientation(Agent* agent, const SCProperty* item) {
    // Only a true item acts. rotation.z is left alone, so the owner keeps that part of its
    // orientation.
    if (agent == nullptr || item == nullptr || agent->owner == nullptr || !IsBool(item) || !ByteOf(item)) return;
    agent->owner->rotation.x = 0.0f;
    agent->owner->rotation.y = 0.0f;
}

void PSCPF_SignedPlayerFloat(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    Player* player = agent->player;
    const int32_t value = static_cast<int32_t>(item->value);
    // With a source of 2.5, value 190 gives -2.5, 191 gives 0 and anything else gives 2.5. The
    // source is read now, so a later change to it needs another call.
    player->signedFloat = value == 190 ? -player->signedFloatSource : value == 191 ? 0.0f : player->signedFloatSource;
}

void PSCPF_PlayerFlag40(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || !IsBool(item)) return;
    // Both boolean values act, setting or clearing the bit without touching the rest of the word;
    // other types change nothing.
    if (ByteOf(item))
        agent->player->stateFlagWord |= kFlagWord40;
    else
        agent->player->stateFlagWord &= ~kFlagWord40;
}

void PSCPF_PlayerWord306(Agent* agent, const SCProperty* item) {
    if (agent != nullptr && item != nullptr && agent->player != nullptr)
        agent->player->stateWord306 = static_cast<int32_t>(item->value);
}

void PSCPF_PlayerByte337(Agent* agent, const SCProperty* item) {
    if (agent != nullptr && item != nullptr && agent->player != nullptr)
        agent->player->stateByte337 = static_cast<uint8_t>(item->value);
}

void PSCPF_GlobalMask(Agent* agent, const SCProperty* item) {
    // The agent is tested for null but otherwise unused: the value goes into the one set whichever
    // agent applies it.
    if (agent != nullptr && item != nullptr) g_globalMaskSet.Add(static_cast<int32_t>(item->value));
}

void PSCPF_PillarDetach(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    // Only this step needs a player. The item is stored for agents without one as well, and for a
    // player the detach target is set before the store.
    if (agent->player != nullptr) MarkUpAttach_SetPillarDetachTarget(agent);
    agent->StorePropertyValue(item);
}
