// Agent 0's jump-target search activities: a state names, in properties 128
// (the first jump-target record) and 129 (the second), the moment a search
// runs (a code of value type 36); each slot searches for the records whose
// code it serves, and a find is shared with a paired partner.
#include <cstdint>

#include "game/traversal/jump_choice.h"
#include "game/traversal/jump_search.h"
#include "anim/anim_component.h"
#include "game/player/player_manager.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"

namespace {

constexpr int32_t kPropertyFirstRecord = 128;
constexpr int32_t kPropertySecondRecord = 129;
constexpr int32_t kPropertyRecordFallStart = 186;
constexpr int16_t kTypeCode = 36;
// The descriptor activity 60 searches with.
constexpr int32_t kProcessDescriptor = 62;

// The codes one slot answers to, with kNone filling unused places. The per-frame set shows the
// split between the arrays: code 67 searches on each call, while 68 searches just until the record
// has an item.
struct SlotCodes {
    int32_t always[4];
    int32_t untilTarget[2];   // only while the record has no target item
    bool fallStart;           // property 186 runs the fall-start bookkeeping first
};
constexpr int32_t kNone = -1;
constexpr SlotCodes kEntryCodes = {{60, 61, 62, 65}, {kNone, kNone}, true};
constexpr SlotCodes kStartCodes = {{63, 64, 66, kNone}, {kNone, kNone}, true};
constexpr SlotCodes kStartSharedCodes = {{70, 63, kNone, kNone}, {kNone, kNone}, true};
constexpr SlotCodes kExitCodes = {{62, 64, 69, kNone}, {kNone, kNone}, false};
constexpr SlotCodes kPerFrameCodes = {{67, 60, kNone, kNone}, {68, 61}, false};

bool Serves(const SlotCodes& codes, int32_t code, const MarkupAttachRecord& record) {
    for (int32_t c : codes.always)
        if (c != kNone && c == code) return true;
    for (int32_t c : codes.untilTarget)
        if (c != kNone && c == code) return record.item == nullptr;
    return false;
}

void SearchForSlot(Agent* agent, const SlotCodes& codes) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return;
    bool found = false;
    bool fallStart = false;
    // Read once for both records. The bookkeeping itself waits until a code is served, and then
    // runs ahead of the search.
    if (codes.fallStart) fallStart = SCPROPERTY_GetBool(agent->GetPropertyValue(kPropertyRecordFallStart));
    for (int32_t id : {kPropertyFirstRecord, kPropertySecondRecord}) {
        const SCProperty* value = agent->GetPropertyValue(id);
        // A value of another type is skipped, so a plain number that happens to equal a code
        // starts nothing.
        if (value == nullptr || value->type != kTypeCode) continue;
        const bool first = id == kPropertyFirstRecord;
        MarkupAttachRecord& record = first ? player->m_jumpTarget : player->m_jumpTarget2;
        if (!Serves(codes, static_cast<int32_t>(value->value), record)) continue;
        if (fallStart) PSCAF_RecordFallStart(agent);
        found = JUMP_SearchTargets(player, record, first ? player->m_jumpTargetId : player->m_jumpTarget2Id);
    }
    // Reached on each pass that has a player, with false when neither property held a served code.
    JUMP_ShareJumpTargets(found);
}

}  // namespace

void PSCAF_RecordFallStart(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr || player->m_instance == nullptr) return;
    // PSCAF_FallBlend measures its drop from this height, so recording it again also restarts that
    // blend. Without a support the offset becomes 0 instead of keeping an earlier attachment's
    // value.
    player->m_fallStartZ = player->m_instance->position.z;
    player->m_fallOffset = player->m_support != nullptr ? player->m_attachRecord.heightOffset : 0.0f;
}

void PSCAF_E_Markup_JumpTargetSearch(Agent* agent) { SearchForSlot(agent, kEntryCodes); }
void PSCAF_A_Markup_JumpTargetSearch(Agent* agent) { SearchForSlot(agent, kStartCodes); }
void PSCAF_B_Markup_JumpTargetSearch(Agent* agent) { SearchForSlot(agent, kStartSharedCodes); }
void PSCAF_X_Markup_JumpTargetSearch(Agent* agent) { SearchForSlot(agent, kExitCodes); }
void PSCAF_P_Markup_JumpTargetSearch(Agent* agent) { SearchForSlot(agent, kPerFrameCodes); }

// Searches for the first record on each call, whatever properties 128 and 129 hold. It uses its
// own descriptor instead of the player's and does not share the result.
void PSCAF_P_Markup_JumpSearch62(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player != nullptr) JUMP_SearchTargets(player, player->m_jumpTarget, kProcessDescriptor);
}

void PSCAF_A_Jump_Reset(Agent* agent) {
    if (agent == nullptr) return;
    // The counter belongs to the agent, so it is cleared even when there is no player whose launch
    // vector could be.
    agent->motion.animEventCounter = 0;
    if (agent->player != nullptr) agent->player->m_jumpTarget.launchVector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
}

void PSCAF_A_Jump_TargetBlend(Agent* agent) {
    const Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return;
    // The blend is 0 with a target item and 1 without, so this has to run after whatever settles
    // the record in the same step.
    if (AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0))
        processor->blendParams[0] = player->m_jumpTarget.item != nullptr ? 0.0f : 1.0f;
}

void PSCAF_E_Jump_TakeQueued(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return;
    // The record and its descriptor id are taken together, because the descriptor is looked up by
    // that id; copying one alone would pair a target with another jump's settings. The second
    // record is left as it was.
    player->m_jumpTarget = player->m_jumpTarget2;
    player->m_jumpTargetId = player->m_jumpTarget2Id;
}
