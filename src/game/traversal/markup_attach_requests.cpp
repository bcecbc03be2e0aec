// What an attach target plays: the state's own animation request as the
// target's first candidate list, over the player object's animation table,
// and the blend flags the air attach reads while it runs.
#include <algorithm>
#include <vector>

#include "anim/anim_request.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_loaded.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"

namespace {

// One table per object the players are made from; a few players share
// them, so a handful of slots serve (the least used one is taken over).
struct TableSlot {
    const ObjectDefinition* object = nullptr;
    std::vector<AnimTableEntry> entries;
    AnimTable table;
    uint32_t used = 0;
};
constexpr int32_t kTableSlots = 4;
TableSlot s_tables[kTableSlots];
uint32_t s_tableUses = 0;

TableSlot& SlotFor(const ObjectDefinition* object) {
    TableSlot* pick = &s_tables[0];
    for (TableSlot& s : s_tables) {
        if (s.object == object) return s;
        if (s.used < pick->used) pick = &s;
    }
    return *pick;
}

const AnimTable* InstanceTable(const Instance* instance) {
    const ObjectDefinition* object = instance != nullptr ? INSTANCE_GetDefinition(instance) : nullptr;
    if (object == nullptr) return nullptr;
    TableSlot& slot = SlotFor(object);
    slot.object = object;
    slot.used = ++s_tableUses;
    // Animations load and unload with the object: read them afresh. The
    // table record stays where it is, so requests made earlier still find it.
    const int32_t count = object->animCount > 0 && !object->anims.IsNull() ? object->animCount : 0;
    slot.entries.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        AnimTableEntry& e = slot.entries[static_cast<size_t>(i)];
        e = AnimTableEntry{};
        e.animation = OBJECT_GetAnim(object, i);
    }
    slot.table.entries = slot.entries.empty() ? nullptr : slot.entries.data();
    slot.table.count = count;
    return &slot.table;
}

}  // namespace

const AnimTable* PLAYER_GetAnimTable(const Player* player) {
    return InstanceTable(player != nullptr ? player->m_instance : nullptr);
}

bool MarkUpAttach_StateRequests(const Agent* agent, AnimRequestList& out) {
    AnimRequestSet_Init(out);
    if (agent == nullptr || agent->current == nullptr || agent->player == nullptr) return false;
    const AnimRequestRecord& record = agent->current->animation;
    if (record.id == kSCStateNoAnimation) return false;
    const Instance* instance = agent->player->m_instance;
    const AnimTable* table = PLAYER_GetAnimTable(agent->player);
    if (table == nullptr) return false;
    AnimTrackRequest r;
    r.table = table;
    if (record.type == kAnimPlayEntry) {
        r.animation = static_cast<int16_t>(std::min<int32_t>(record.id, 0x7FFF));
        return AnimRequestList_Add(out, r);
    }
    if (record.type != kAnimPlayRequest) return false;   // a program chooses its own tracks
    const AnimRequest* request = OBJECT_GetAnimRequest(instance, nullptr,
                                                       record.id);
    if (request == nullptr) return false;
    r.speed = static_cast<float>(request->rate) / static_cast<float>(kAnimRequestRateOne);
    if ((request->flags & kAnimRequestMirror) != 0) r.flags = kTrackRequestMirror;
    const uint32_t n = std::min<uint32_t>(request->ListCount(), kAnimRequestSetTracks);
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t entry = 0;
        uint8_t events = 0;
        if (!request->ListEntry(i, entry, events)) break;
        r.animation = static_cast<int16_t>(std::min<int32_t>(entry, 0x7FFF));
        AnimRequestList_Add(out, r);
    }
    return out.count > 0;
}

void MarkUpAttach_InstallTarget(Agent* agent, std::unique_ptr<qel::AnimTarget> target) {
    if (agent == nullptr || agent->player == nullptr) return;
    Player* p = agent->player;
    PlayerAttachState& state = p->attachState;
    state.blendActive[0] = state.blendActive[1] = 0;
    if (target != nullptr) {
        AnimRequestList list;
        if (MarkUpAttach_StateRequests(agent, list)) {
            // Without room for the list the target still aligns; it plays
            // what the state started.
            if (AnimRequestSet* set = AnimRequestSet_Create(target.get())) *set = list;
        }
        if (dynamic_cast<const PrimAirAttachAnimTarget*>(target.get()) != nullptr) {
            state.blendActive[0] = 1;
            state.blendActive[1] = p->m_support != nullptr ? 1 : 0;
        }
    }
    PLAYER_SetAnimTarget(p, std::move(target));
}
