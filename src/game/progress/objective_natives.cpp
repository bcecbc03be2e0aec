/*
 * Answers script questions about an objective value (level, kind, index, extra) and carries out
 * its achievement. The natives copy the value out of the script object and find its bank entry
 * through ItemOf, PartOf or FlagOf; without an entry they give an empty text, 0 or false, or do
 * nothing. Progress changes go through SetObjectiveAchieved, which the script native calls
 * unforced and ReceiveObjectiveRequest calls forced, after checking the packet's values. On an
 * online host it broadcasts first, then changes progress, raises HUD events and unlocks
 * achievements. PLAYER_RegisterLevelNatives connects both the native rows and the packet handler.
 */
#include "game/progress/objective_natives.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "data/objects/level_info_bank.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "game/progress/level_natives.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/native_script_type.h"
#include "script/script_data.h"
#include "script/script_text.h"

namespace qel {

namespace lp = level_progress;

namespace {

// The achievement of a completed part objective, and the one of owning every
// artifact, relic and weapon of the banks.
constexpr int32_t kAchievementPartObjective = 8;
constexpr int32_t kAchievementCollection = 11;

int32_t Session() { return PlayerManager::GetSessionPlayerCount(); }

// Event words are unsigned, so a negative keeps its bit pattern: player -1 travels as 4294967295.
uint32_t Word(int32_t v) { return static_cast<uint32_t>(v); }

// Copies the value from the start of the script object's bytes. A null object gives level, kind
// and index -1, and index -1 fails the range test of each entry lookup below.
NtObjective ObjectiveOf(const ScriptObject* self) {
    NtObjective o{-1, -1, -1, 0};
    if (self) std::memcpy(&o, static_cast<const void*>(self), sizeof o);
    return o;
}

const LevelInfoRecord* RecordOf(const NtObjective& o) { return LevelInfo_GetRecord(o.level); }
// The kind is tested because the same index also counts into the part and flag tables. The
// unsigned cast covers both ends of the range in one comparison: with itemCount 3, indexes 0 to 2
// pass, while 3 and -1 (4294967295) give null. PartOf and FlagOf work the same way.
const LevelItemEntry* ItemOf(const NtObjective& o) {
    const LevelInfoRecord* r = RecordOf(o);
    return o.kind == kObjectiveItem && r && static_cast<uint32_t>(o.index) < r->itemCount ? &r->items.Get()[o.index]
                                                                                          : nullptr;
}
const LevelPartEntry* PartOf(const NtObjective& o) {
    const LevelInfoRecord* r = RecordOf(o);
    return o.kind == kObjectivePart && r && static_cast<uint32_t>(o.index) < r->partCount ? &r->parts.Get()[o.index]
                                                                                          : nullptr;
}
const LevelFlagEntry* FlagOf(const NtObjective& o) {
    const LevelInfoRecord* r = RecordOf(o);
    return o.kind == kObjectiveFlag && r && static_cast<uint32_t>(o.index) < r->flagCount ? &r->flags.Get()[o.index]
                                                                                          : nullptr;
}
// An empty list gives -1, and entry 0 is read only when the count is above zero.
int32_t FirstObject(const LevelObjectList& list) { return list.count > 0 ? list.entries.Get()[0].object : -1; }

// Tests the single part numbered by extra, not the whole objective. A negative player in a
// two-player session needs both players to hold that part; with any other session count player 0
// alone decides.
bool PartCollected(const NtObjective& o, int32_t player) {
    auto test = [&](int32_t p) {
        const PlayerProgression* progression = PlayerProgression::Get(p);
        return progression && progression->TestPart(o.level, o.index, o.extra);
    };
    if (player >= 0) return test(player);
    if (Session() == 2) return test(0) && test(1);
    return test(0);
}

// --- natives ---
void IsSameObjective(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<NtObjective>(argc, args, 0);
    if (!self || !other) {
        ResultB(result, false);
        return;
    }
    const NtObjective a = ObjectiveOf(self);
    ResultB(result, a.kind == other->kind && a.index == other->index && a.extra == other->extra);
}
void IsAchieved(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtObjective o = ObjectiveOf(self);
    ResultB(result, IsObjectiveAchieved(o.level, o.kind, o.index, ArgI(argc, args, 0)));
}
void IsPartCollected(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtObjective o = ObjectiveOf(self);
    const int32_t player = ArgI(argc, args, 0);
    // Other kinds have no single part to test, so the question becomes whether the whole objective
    // is achieved.
    if (o.kind != kObjectivePart) {
        ResultB(result, IsObjectiveAchieved(o.level, o.kind, o.index, player));
        return;
    }
    // The level is range-checked before any progression is asked; level -1 turns into a huge
    // unsigned number and answers false here.
    ResultB(result, static_cast<uint32_t>(o.level) < ContentPack_GetEntryCount() && PartCollected(o, player));
}
void ShowHint(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const NtObjective o = ObjectiveOf(self);
    const int32_t player = ArgI(argc, args, 0);
    const LevelPartEntry* p = PartOf(o);
    // Hints exist for part objectives only: an item or flag finds no part entry and raises no
    // event, and neither does an objective already achieved.
    if (!p || IsObjectiveAchieved(o.level, o.kind, o.index, player)) return;
    // The texts are named locals so that they live until RaiseHudEvent returns; the event array
    // holds only the 32-bit words taken from them.
    EventText name(ScriptText(p->nameTextId));
    EventText hint(ScriptText(p->hintTextId));
    const uint32_t words[4] = {Word(player), name.Word(), hint.Word(), Word(p->object)};
    RaiseHudEvent(121, 4, words);
}
void SetAchievedNative(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The null test matters on an online host: SetObjectiveAchieved broadcasts before it looks up
    // the entry, so an empty value would still be sent to the partner. Passing false marks this as
    // the machine's own trigger, which an online client ignores.
    if (self) SetObjectiveAchieved(ObjectiveOf(self), ArgI(argc, args, 0), false);
}
void GetName(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const NtObjective o = ObjectiveOf(self);
    if (const LevelItemEntry* i = ItemOf(o)) return ResultStr(result, ScriptText(i->nameTextId));
    if (const LevelPartEntry* p = PartOf(o)) return ResultStr(result, ScriptText(p->nameTextId));
    if (const LevelFlagEntry* f = FlagOf(o)) return ResultStr(result, ScriptText(f->nameTextId));
    ResultStr(result, "");
}
void GetDescription(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const NtObjective o = ObjectiveOf(self);
    if (const LevelItemEntry* i = ItemOf(o)) return ResultStr(result, ScriptText(i->descriptionTextId));
    if (const LevelPartEntry* p = PartOf(o)) return ResultStr(result, ScriptText(p->descriptionTextId));
    // A flag entry's second text serves as its description.
    if (const LevelFlagEntry* f = FlagOf(o)) return ResultStr(result, ScriptText(f->secondTextId));
    ResultStr(result, "");
}
void GetValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelItemEntry* i = ItemOf(ObjectiveOf(self));
    ResultI(result, i ? i->value : 0);
}
void GetObject(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const NtObjective o = ObjectiveOf(self);
    // An objective without a bank entry answers object 0, unlike FirstObject, whose empty answer
    // is -1.
    int32_t object = 0;
    if (const LevelItemEntry* i = ItemOf(o)) object = i->object;
    else if (const LevelPartEntry* p = PartOf(o)) object = p->object;
    else if (const LevelFlagEntry* f = FlagOf(o)) object = f->object;
    ResultI(result, object);
}
void HasSeveralParts(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelPartEntry* p = PartOf(ObjectiveOf(self));
    ResultB(result, p && p->target > 1);
}
// Whose progress "any player" shows: player 0, except on the machine of an
// online session that does not drive player 0's character (its local
// controller word is zero), where this machine's own player is player 1.
int32_t ProgressTextPlayer() {
    const NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr || !net->IsInOnlineSession()) return 0;
    const Player* first = PlayerManager::GetPlayer(0);
    // Player 0 being absent or having no instance also answers 0; only an existing instance with a
    // zero controller word selects player 1.
    return first != nullptr && first->m_instance != nullptr && first->m_instance->localController == nullptr ? 1 : 0;
}
void GetProgressText(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtObjective o = ObjectiveOf(self);
    int32_t player = ArgI(argc, args, 0);
    if (player < 0) player = ProgressTextPlayer();
    const PlayerProgression* progression = PlayerProgression::Get(player);
    // A missing progression counts as 0 collected, and an item or flag gives " (0/0)". With two of
    // five parts held the text is " (2/5)", leading space included. Two ten-digit numbers need 25
    // bytes with the terminator, so the buffer does not cut the text short.
    const uint32_t collected = progression && o.kind == kObjectivePart ? progression->CountParts(o.level, o.index) : 0;
    const uint32_t target = o.kind == kObjectivePart ? ContentPack_GetRowItemValue(o.level, o.index) : 0;
    char text[48];
    std::snprintf(text, sizeof text, " (%u/%u)", collected, target);
    ResultStr(result, text);
}

// Each player of the player manager, by index.
template <class F>
void ForEachPlayer(F&& f) {
    // Slots without a player are skipped, so a callback may rely on GetPlayer(i) being non-null.
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
        if (PlayerManager::GetPlayer(i)) f(i);
}

}  // namespace

// False comes only from the session checks at the top. An unknown entry or an objective already
// achieved still answers true, so the result does not tell whether progress changed.
bool SetObjectiveAchieved(const NtObjective& o, int32_t player, bool forced) {
    if (NetworkManagerPC* net = GetNetworkManager(); net && net->IsInOnlineSession()) {
        // An online client does not act on its own trigger; it waits for the host's request, which
        // arrives through ReceiveObjectiveRequest with forced set.
        if (!net->IsHost() && !forced) {
            QEL_DPRINTF(g_dcScriptCritical, "NtObjective::SetAchieved: triggered on client. Not acting on it.\n");
            return false;
        }
        // Forced calls skip the broadcast below, so acting on one here would change the host's
        // progress without telling the partner.
        if (net->IsHost() && forced) {
            QEL_DPRINTF(g_dcScriptCritical,
                        "NtObjective::SetAchieved: received forced set achieved on host. This should never happen. "
                        "Not acting on it.\n");
            return false;
        }
        if (forced) {
            QEL_DPRINTF(g_dcScriptCritical, "NtObjective::SetAchieved: received on client. Acting on it.\n");
        } else {
            // Sent before the entry lookup and the already-achieved test, so the partner decides
            // from its own records. The player goes out unresolved, -1 included.
            net->BroadcastPacket(ObjectiveRequestPacket(player, o.level, o.kind, o.index, o.extra));
        }
    }
    int32_t resultObject = -1;
    // Only the item branch uses the player argument to choose whose progress changes. Parts and
    // flags go to each player present, whatever was passed.
    if (o.kind == kObjectiveItem) {
        const LevelItemEntry* item = ItemOf(o);
        // Leaving here keeps an item from raising its HUD event twice; the collection check at the
        // end is skipped as well.
        if (!item || IsObjectiveAchieved(o.level, o.kind, o.index, player)) return true;
        resultObject = FirstObject(item->objects);
        // Any negative player is folded to -1 for this lookup, while the HUD event below carries
        // the number as passed.
        PlayerProgression* progression = PlayerProgression::Get(player < 0 ? -1 : player);
        if (progression) progression->MarkItemCollected(o.level, o.index);
        EventText name(ScriptText(item->nameTextId));
        EventText description(ScriptText(item->descriptionTextId));
        EventText third(ScriptText(item->thirdTextId));
        const uint32_t words[6] = {Word(player),      name.Word(),       description.Word(),
                                   third.Word(),      Word(item->object), Word(resultObject)};
        RaiseHudEvent(118, 6, words);
    } else if (o.kind == kObjectivePart) {
        const LevelPartEntry* part = PartOf(o);
        if (!part) return true;
        ForEachPlayer([&](int32_t i) {
            PlayerProgression* progression = PlayerProgression::Get(i);
            // A return inside the callback skips this player only; the others are still handled.
            if (!progression || IsObjectiveAchieved(o.level, o.kind, o.index, i)) return;
            const uint32_t target = ContentPack_GetRowItemValue(o.level, o.index);
            // Taken before AddPart so that completion is announced only by the part that reaches
            // the target. With target 3, a count going from 2 to 3 has before false and raises
            // event 119 with the achievement.
            const bool before = progression->CountParts(o.level, o.index) >= target;
            // When AddPart answers false, this player gets neither an event nor an achievement.
            if (!progression->AddPart(o.level, o.index, o.extra)) return;
            const uint32_t collected = progression->CountParts(o.level, o.index);
            if (collected >= target && !before) {
                EventText name(ScriptText(part->nameTextId));
                EventText description(ScriptText(part->descriptionTextId));
                EventText third(ScriptText(part->thirdTextId));
                const uint32_t words[5] = {Word(i), name.Word(), description.Word(), third.Word(),
                                           Word(part->object)};
                RaiseHudEvent(119, 5, words);
                PCAchievements::UnlockAchievement(kAchievementPartObjective);
            } else if (collected < target) {
                // Still short of the target: with one of three parts held the text is "1/3" and
                // event 120 is raised instead of 119.
                char count[32];
                std::snprintf(count, sizeof count, "%u/%u", collected, target);
                EventText progress(count);
                EventText name(ScriptText(part->progressNameTextId));
                // The part branch does not set resultObject, so the last word is -1, the same
                // value FirstObject gives for an empty list.
                const uint32_t words[5] = {Word(i), progress.Word(), name.Word(), Word(part->progressObject),
                                           Word(resultObject)};
                RaiseHudEvent(120, 5, words);
            }
        });
    } else if (o.kind == kObjectiveFlag) {
        const LevelFlagEntry* flag = FlagOf(o);
        if (!flag) return true;
        // Looked up once, since each player's event names the same first object.
        resultObject = FirstObject(flag->objects);
        ForEachPlayer([&](int32_t i) {
            PlayerProgression* progression = PlayerProgression::Get(i);
            if (!progression || IsObjectiveAchieved(o.level, o.kind, o.index, i)) return;
            // The event depends on the flag really being set for this player, so a refused change
            // stays silent.
            if (!progression->SetFlagObjective(o.level, o.index)) return;
            EventText name(ScriptText(flag->nameTextId));
            EventText second(ScriptText(flag->secondTextId));
            const uint32_t words[5] = {Word(i), name.Word(), second.Word(), Word(flag->object), Word(resultObject)};
            RaiseHudEvent(120, 5, words);
        });
    }
    // The collection achievement, for each player who now owns everything.
    ForEachPlayer([](int32_t i) {
        // Runs after any branch that did not return early, even if no player's progress changed,
        // and reads the ownership afresh.
        if (PlayerManager::GetPlayer(i)->m_inventory->OwnsWholeCollection())
            PCAchievements::UnlockAchievement(kAchievementCollection);
    });
    return true;
}

void ReceiveObjectiveRequest(const ObjectiveRequestPacket& packet) {
    const NtObjective o{packet.Level(), packet.Kind(), packet.Index(), packet.Extra()};
    const int32_t player = packet.Player();
    // The values come from the partner: anything outside this machine's level
    // set is dropped rather than acted on.
    const LevelInfoRecord* r = LevelInfo_GetRecord(o.level);
    bool valid = r && player >= -1 && player <= 2;
    // A null record has already made valid false, so the branches that read r are not entered and
    // the chain ends in the last else. An unknown kind ends there too.
    if (valid && o.kind == kObjectiveItem) valid = static_cast<uint32_t>(o.index) < r->itemCount;
    else if (valid && o.kind == kObjectivePart)
        valid = static_cast<uint32_t>(o.index) < r->partCount && o.extra >= 1 &&
                static_cast<uint32_t>(o.extra) <= ContentPack_GetRowItemValue(o.level, o.index);
    else if (valid && o.kind == kObjectiveFlag) valid = static_cast<uint32_t>(o.index) < r->flagCount;
    else valid = false;
    if (!valid) {
        QEL_DPRINTF(g_dcScriptCritical,
                    "ObjectiveRequestPacket: dropped (player %d, level %d, kind %d, index %d, part %d)\n", player,
                    o.level, o.kind, o.index, o.extra);
        return;
    }
    // Forced lets an online client act and also suppresses the broadcast, so a received request is
    // not echoed back.
    SetObjectiveAchieved(o, player, true);
}

const std::vector<std::pair<uint32_t, uint32_t>>& ObjectiveNativeRows() {
    // Built on the first call and kept, so each native is registered once and the returned
    // reference stays valid.
    static const std::vector<std::pair<uint32_t, uint32_t>> rows = [] {
        std::vector<std::pair<uint32_t, uint32_t>> r;
        // The row number ties a script-side native to its function, so a changed number would
        // redirect script calls.
        auto add = [&](uint32_t row, ImmediateNative f) { r.emplace_back(row, RegisterNativeFunction(f)); };
        add(0, IsSameObjective);
        add(1, IsAchieved);
        add(2, IsPartCollected);
        add(3, ShowHint);
        add(4, SetAchievedNative);
        add(5, GetName);
        add(6, GetDescription);
        add(7, GetValue);
        add(8, GetObject);
        add(9, HasSeveralParts);
        add(10, GetProgressText);
        return r;
    }();
    return rows;
}

}  // namespace qel

void PLAYER_RegisterLevelNatives() {
    qel::AddNativeRows("NtLevelInfo", &qel::LevelInfoNativeRows);
    qel::AddNativeRows("NtObjective", &qel::ObjectiveNativeRows);
    ObjectiveRequestPacket::s_receiveHandler = qel::ReceiveObjectiveRequest;
}
