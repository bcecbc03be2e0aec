/*
 * Answers script calls about a level from two sources: the level table and the players' saved
 * progress. The value a script passes in begins with the level number; a native turns that into a
 * table record or a progress entry number, then writes its answer to the script result or raises a
 * HUD event. The text and count lookups check their indexes first and fall back to an empty text
 * or 0. The message natives share one flag, so a message must be shown before an update or a hide
 * has any effect. LevelInfoNativeRows registers the functions and pairs them with their row
 * numbers.
 */
#include "game/progress/level_natives.h"

#include <cstring>

#include "core/memory/arena.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/object_list.h"
#include "data/save/save_buffer.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "net/network_manager.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/native_script_type.h"
#include "script/script_data.h"
#include "script/script_manager.h"
#include "script/ui_screen.h"
#include "script/script_object.h"
#include "script/script_text.h"
#include "script/script_type.h"

namespace qel {

namespace lp = level_progress;

namespace {

// One flag for the whole HUD, not one per level: a message shown through one level's value can be
// updated or hidden through another's.
bool s_messageShown = false;

// Event arguments are unsigned words, so a negative number travels as its bit pattern: -1 becomes
// 0xFFFFFFFF.
uint32_t Word(int32_t v) { return static_cast<uint32_t>(v); }

// The pointer leads to the script value's own bytes, and the level is the first four of them;
// memcpy reads them without treating them as a ScriptObject. A null value gives -1, which EntryOf
// turns away.
int32_t LevelOf(const ScriptObject* self) {
    int32_t level = -1;
    if (self) std::memcpy(&level, static_cast<const void*>(self), 4);
    return level;
}

// The level's progress entry number; -1 when it is 40 or more (nothing to
// read or write).
int32_t EntryOf(int32_t level) {
    if (level < 0) return -1;
    // The entry number depends on the content pack selected at the time of the call, so work it
    // out afresh and do not keep it across a change of pack.
    const int32_t n = ContentPack_OffsetIndex(level, ContentPack_GetCurrent());
    return n < lp::kEntries ? n : -1;
}

template <class T>
const T* At(qel::Ref32<T> entries, uint32_t count, int32_t index) {
    // The unsigned cast makes one comparison cover both ends: index -1 becomes 4294967295 and
    // fails against every count, just as an index equal to the count does.
    return static_cast<uint32_t>(index) < count ? &entries.Get()[index] : nullptr;
}

const LevelPartEntry* PartOf(const LevelInfoRecord* r, int32_t i) { return r ? At(r->parts, r->partCount, i) : nullptr; }
const LevelItemEntry* ItemOf(const LevelInfoRecord* r, int32_t i) { return r ? At(r->items, r->itemCount, i) : nullptr; }

int32_t Session() { return PlayerManager::GetSessionPlayerCount(); }

uint32_t LoadWord(const uint8_t* entry, uint32_t at) { return entry ? SaveLoadU32(entry + at) : 0; }
// A time is 64 bits stored as two words, low word first. A low word of 5 and a high word of 1 give
// 4294967301. A missing entry reads as 0, which ChooseTime takes to mean no time.
uint64_t LoadTime(const uint8_t* entry, uint32_t at) {
    return entry ? LoadWord(entry, at) | static_cast<uint64_t>(LoadWord(entry, at + 4)) << 32 : 0;
}

// Each local player's entry n.
template <class F>
void ForLocalEntries(int32_t n, F&& f) {
    // Goes over both player slots and picks by local ownership, not by the session's player count.
    // Resets and flag changes therefore leave a player who is not local untouched, while
    // MarkCompleted writes to every session player.
    for (int32_t p = 0; p < 2; ++p)
        if (PLAYER_IsLocalForProgress(p))
            if (uint8_t* e = PlayerProgressData::GetLevelEntry(p, n)) f(e);
}

// --- texts and counts of the record ---
#define RECORD(self) LevelInfo_GetRecord(LevelOf(self))

void GetPartName(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const LevelPartEntry* p = PartOf(RECORD(self), ArgI(argc, args, 0));
    // The result is written in either case, so a part past the count gives the script an empty
    // text and not whatever the result held before.
    ResultStr(result, p ? ScriptText(p->nameTextId) : "");
}
void GetPartDescription(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const LevelPartEntry* p = PartOf(RECORD(self), ArgI(argc, args, 0));
    ResultStr(result, p ? ScriptText(p->descriptionTextId) : "");
}
void GetItemName(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const LevelItemEntry* i = ItemOf(RECORD(self), ArgI(argc, args, 0));
    ResultStr(result, i ? ScriptText(i->nameTextId) : "");
}
void GetItemDescription(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const LevelItemEntry* i = ItemOf(RECORD(self), ArgI(argc, args, 0));
    ResultStr(result, i ? ScriptText(i->descriptionTextId) : "");
}
void GetName(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelInfoRecord* r = RECORD(self);
    ResultStr(result, r ? ScriptText(r->nameTextId) : "");
}
void GetNumber(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelInfoRecord* r = RECORD(self);
    ResultI(result, r ? r->number : 0);
}
void GetTitle(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelInfoRecord* r = RECORD(self);
    ResultStr(result, r ? ScriptText(r->titleTextId) : "");
}
// A hint past the level's hints has no text (not the text of id 0).
const char* HintText(int32_t level, int32_t hint) {
    const LevelInfoRecord* r = LevelInfo_GetRecord(level);
    if (!r || static_cast<uint32_t>(hint) >= r->hintCount) return "";
    return ScriptText(ContentPack_GetRowHintTextId(level, hint));
}
void GetHintText(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultStr(result, HintText(LevelOf(self), ArgI(argc, args, 0)));
}
// A hint past the level's hints still raises the event, with an empty text and the value 0, so the
// HUD is told of the request either way.
void ShowHint(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const int32_t hint = ArgI(argc, args, 0);
    const LevelInfoRecord* r = RECORD(self);
    const LevelHintEntry* h = r ? At(r->hints, r->hintCount, hint) : nullptr;
    // The title and the text are named locals so that they outlive the raise; the words array
    // holds only words taken from them.
    EventText title(r ? ScriptText(r->titleTextId) : "");
    EventText text(HintText(LevelOf(self), hint));
    const uint32_t words[4] = {Word(hint), title.Word(), text.Word(), Word(h ? h->value : 0)};
    RaiseHudEvent(114, 4, words);
}
const char* MessageText(const LevelInfoRecord* r, int32_t message) {
    const LevelMessageEntry* m = r ? At(r->messages, r->messageCount, message) : nullptr;
    return m ? ScriptText(m->textId) : "";
}
void ShowMessage(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ScriptManager* m = GetScriptManager();
    // Leaves before the flag is set, so a message that had no HUD screen to appear on is not
    // recorded as shown.
    if (!m || !m->GetHudScreenObject()) return;
    const int32_t message = ArgI(argc, args, 0);
    EventText text(MessageText(RECORD(self), message));
    // The second word is 1 for messages 4, 5 and 10 and 0 for the rest. UpdateMessage does not
    // send it, so an update cannot change it.
    const uint32_t words[2] = {text.Word(), message == 4 || message == 5 || message == 10 ? 1u : 0u};
    // Set before the raise, so code run by the event already finds the message marked as shown.
    s_messageShown = true;
    RaiseHudEvent(115, 2, words);
}
void UpdateMessage(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // An update needs a shown message; otherwise it is dropped, not kept for the next ShowMessage.
    if (!s_messageShown) return;
    EventText text(MessageText(RECORD(self), ArgI(argc, args, 0)));
    const uint32_t words[1] = {text.Word()};
    RaiseHudEvent(116, 1, words);
}
void HideMessage(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    if (!s_messageShown) return;
    // Cleared before the raise, so a second hide, even one made while the event is handled, raises
    // nothing.
    s_messageShown = false;
    RaiseHudEvent(117, 0, nullptr);
}
void GetPartCount(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, LevelInfo_GetSubEntryCount(LevelOf(self)));
}
void GetItemCount(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelInfoRecord* r = RECORD(self);
    ResultI(result, r ? r->itemCount : 0);
}
void GetFlagObjectiveCount(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelInfoRecord* r = RECORD(self);
    ResultI(result, r ? r->flagCount : 0);
}
// Packs the level, kind and index into a 16-byte value without checking any of them; a bad index
// is turned away later, when the objective is tested. Item 2 of level 3 becomes {3, 0, 2, 1}.
void MakeObjective(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result, int32_t kind) {
    const NtObjective o{LevelOf(self), kind, ArgI(argc, args, 0), 1};
    ResultWords(result, &o, sizeof o);
}
void MakeItemObjective(ScriptObject* s, int32_t c, const uint32_t* a, Ref32<void> r) { MakeObjective(s, c, a, r, 0); }
void MakePartObjective(ScriptObject* s, int32_t c, const uint32_t* a, Ref32<void> r) { MakeObjective(s, c, a, r, 1); }
void MakeFlagObjective(ScriptObject* s, int32_t c, const uint32_t* a, Ref32<void> r) { MakeObjective(s, c, a, r, 2); }

const char* ObjectName(int32_t id) {
    // Ids of 0 and below mean no object and are not looked up. A missing name becomes an empty
    // text, so callers can pass the result straight on.
    const char* name = id > 0 ? OBJLIST_GetObjectName(id) : nullptr;
    return name ? name : "";
}
void GetObjectName(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelInfoRecord* r = RECORD(self);
    ResultStr(result, r ? ObjectName(r->objectId) : "");
}
void GetLinkedObjectName(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelInfoRecord* r = RECORD(self);
    // Goes one step through the table: the name comes from the object of the linked level's
    // record. A link that finds no record gives an empty text.
    const LevelInfoRecord* linked = r ? LevelInfo_GetRecord(r->linkedLevel) : nullptr;
    ResultStr(result, linked ? ObjectName(linked->objectId) : "");
}
void GetCurrentUnitName(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultStr(result, ObjectName(gGT.currentUnitId));
}
void GetNextLevel(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const int32_t level = LevelOf(self);
    int32_t next = -1;
    const LevelSetRecord* set = LevelSet_Get(ContentPack_GetCurrent());
    // Searches the play order of the current set, not the level numbers. With an order of 4, 7, 9,
    // level 7 gives 9. The bound i + 1 keeps the entry after the match inside the order, so level
    // 9, the last one, gives -1.
    for (int32_t i = 0; level >= 0 && set && i + 1 < set->orderCount; ++i)
        if (LevelInfo_GetOrderEntry(i) == level) {
            next = LevelInfo_GetOrderEntry(i + 1);
            break;
        }
    ResultI(result, next);
}
// The level at the last order position whose progress entry has flag bit 0
// set for either player; -1 when none has.
void GetLastReachedLevel(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    const int32_t found = PlayerProgressData::FindLastLevelWithFlag(-1, 0);
    // The search returns a position in the order, not a level, so it has to be translated before
    // the script gets it.
    ResultI(result, found >= 0 ? LevelInfo_GetOrderEntry(found) : -1);
}

// --- completion ---
void MarkCompleted(ScriptObject* self, int32_t difficulty) {
    const int32_t n = EntryOf(LevelOf(self));
    if (n < 0) return;
    // Completing a difficulty also marks the easier ones: difficulty 0 gives mask 1, difficulty 1
    // gives 3 and difficulty 2 gives 7.
    const uint8_t bits = static_cast<uint8_t>((1u << (difficulty + 1)) - 1);
    // The mask is OR-ed in, so completing a level again on an easier difficulty never removes a
    // harder mark. A player without an entry is skipped.
    for (int32_t p = 0; p < Session(); ++p)
        if (uint8_t* e = PlayerProgressData::GetLevelEntry(p, n)) e[lp::kCompletion] |= bits;
}
void MarkCompleted0(ScriptObject* s, int32_t, const uint32_t*, Ref32<void>) { MarkCompleted(s, 0); }
void MarkCompleted1(ScriptObject* s, int32_t, const uint32_t*, Ref32<void>) { MarkCompleted(s, 1); }
void MarkCompleted2(ScriptObject* s, int32_t, const uint32_t*, Ref32<void>) { MarkCompleted(s, 2); }

using MaskTest = bool (*)(uint8_t mask);
// Runs one test on both players' completion masks and joins the answers by the kind of session.
// The test must be a plain function or a lambda without captures, since MaskTest is a function
// pointer.
bool CompletionTest(const ScriptObject* self, MaskTest test) {
    const int32_t n = EntryOf(LevelOf(self));
    if (n < 0) return false;
    const uint8_t* e0 = PlayerProgressData::GetLevelEntry(0, n);
    const uint8_t* e1 = PlayerProgressData::GetLevelEntry(1, n);
    // A missing entry fails whatever the test is. IsNeverCompleted is therefore false, not true,
    // for a player without an entry.
    const bool pass0 = e0 && test(e0[lp::kCompletion]);
    const bool pass1 = e1 && test(e1[lp::kCompletion]);
    const NetworkManagerPC* net = GetNetworkManager();
    // Online, player 0 must pass, and player 1 as well when the session has two players. Offline,
    // either player passing is enough, whatever the session count.
    if (net && net->IsInOnlineSession()) return pass0 && (Session() != 2 || pass1);
    return pass0 || pass1;
}
void IsNeverCompleted(ScriptObject* s, int32_t, const uint32_t*, Ref32<void> r) {
    ResultB(r, CompletionTest(s, [](uint8_t m) { return m == 0; }));
}
// Completed at difficulty kBit.
template <int kBit>
void IsCompletedAt(ScriptObject* s, int32_t, const uint32_t*, Ref32<void> r) {
    ResultB(r, CompletionTest(s, [](uint8_t m) { return (m & (1u << kBit)) != 0; }));
}
void IsCompletedMediumOnly(ScriptObject* s, int32_t, const uint32_t*, Ref32<void> r) {
    // Bit 1 set and bit 2 clear: mask 3, as MarkCompleted1 leaves it on a fresh entry, passes,
    // while mask 7 from MarkCompleted2 does not.
    ResultB(r, CompletionTest(s, [](uint8_t m) { return (m & 2) != 0 && (m & 4) == 0; }));
}

// --- collected bits and flags ---
void ResetCollected(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    const int32_t n = EntryOf(LevelOf(self));
    if (n >= 0) ForLocalEntries(n, [](uint8_t* e) { std::memset(e + lp::kBitWords, 0, 4 * lp::kBitWordCount); });
}
// The flags fill one 32-bit word. A bit outside 0 to 31 reads as false and changes nothing.
bool FlagBit(int32_t bit) { return bit >= 0 && bit < 32; }
void IsFlagSet(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const int32_t n = EntryOf(LevelOf(self)), bit = ArgI(argc, args, 0);
    // Reads the same word that ChangeFlag writes and the flag objectives are tested in, so setting
    // bit 3 for a player also achieves that player's flag objective 3.
    ResultB(result, n >= 0 && FlagBit(bit) && PlayerProgressData::TestLevelFlag(-1, n, bit, lp::kBitWordCount));
}
void ChangeFlag(ScriptObject* self, int32_t bit, bool on) {
    const int32_t n = EntryOf(LevelOf(self));
    if (n < 0 || !FlagBit(bit)) return;
    ForLocalEntries(n, [&](uint8_t* e) { SaveGameLevelInfoData_SetWordBit(e, bit, lp::kBitWordCount, on); });
}
void ClearFlag(ScriptObject* s, int32_t c, const uint32_t* a, Ref32<void>) { ChangeFlag(s, ArgI(c, a, 0), false); }
void SetFlag(ScriptObject* s, int32_t c, const uint32_t* a, Ref32<void>) { ChangeFlag(s, ArgI(c, a, 0), true); }
void ClearAllFlags(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    const int32_t n = EntryOf(LevelOf(self));
    // Clears all 32 bits at once, which also undoes the flag objectives held in bits 0 to 14.
    if (n >= 0) ForLocalEntries(n, [](uint8_t* e) { SaveStoreU32(e + lp::kFlags, 0); });
}
// Gives row 39 a function to call; it leaves the result as it was.
void NoOperation(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

// --- values and times ---
void GetLevelValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const int32_t n = EntryOf(LevelOf(self)), player = ArgI(argc, args, 0);
    int32_t value = 0;
    if (n >= 0) {
        const bool alone = Session() == 1;
        if (player >= 0) {
            value = static_cast<int32_t>(
                LoadWord(PlayerProgressData::GetLevelEntry(player, n), alone ? lp::kSoloValue : lp::kCoopValue));
        } else if (alone) {
            value = static_cast<int32_t>(LoadWord(PlayerProgressData::GetLevelEntry(0, n), lp::kSoloValue));
        } else if (Session() == 2) {
            // The pair's values are added, so 1200 and 800 give 2000. Times are treated
            // differently: ChooseTime takes the better of the two.
            value = static_cast<int32_t>(LoadWord(PlayerProgressData::GetLevelEntry(0, n), lp::kCoopValue) +
                                         LoadWord(PlayerProgressData::GetLevelEntry(1, n), lp::kCoopValue));
        }
    }
    ResultI(result, value);
}
// Sum over progress entries 0-14 of a player's solo or co-op values.
uint32_t TotalValue(int32_t player) {
    // A session count of 0 also reads the solo values here, whereas GetLevelValue takes the solo
    // value only when the count is exactly 1.
    const uint32_t at = Session() <= 1 ? lp::kSoloValue : lp::kCoopValue;
    uint32_t sum = 0;
    for (int32_t n = 0; n < 15; ++n) sum += LoadWord(PlayerProgressData::GetLevelEntry(player, n), at);
    return sum;
}
void GetTotalValue(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const int32_t player = ArgI(argc, args, 0);
    uint32_t value;
    if (player == 0 || player == 1) {
        value = TotalValue(player);
    } else {
        // Any player number other than 0 or 1 asks for the better total, not the sum: 5000 and
        // 7200 give 7200.
        const uint32_t a = TotalValue(0), b = TotalValue(1);
        value = a > b ? a : b;
    }
    ResultI(result, static_cast<int32_t>(value));
}
void SumItemValues(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // The item number counts from 1, so 2 reads items[1] of each level. A number below 1 ends the
    // loop at once and gives 0.
    const int32_t n = ArgI(argc, args, 0);
    int32_t sum = 0;
    for (int32_t level = 0; n >= 1 && level < 15; ++level) {
        const LevelInfoRecord* r = LevelInfo_GetRecord(level);
        // Levels with fewer than n items are passed over; this check is also what keeps the index
        // n - 1 inside the item list.
        if (r && r->itemCount >= n) sum += r->items.Get()[n - 1].value;
    }
    ResultI(result, sum);
}
// A time of a player's entries: `entries` from `first` (one entry, or the
// first fifteen summed).
uint64_t PlayerTime(int32_t player, int32_t first, int32_t entries, uint32_t at) {
    uint64_t sum = 0;
    // Adds milliseconds over a run of entries: first 6 with one entry reads entry 6 alone, first 0
    // with fifteen reads 0 to 14. A negative first reads nothing and gives 0.
    for (int32_t n = first; n >= 0 && n < first + entries; ++n) sum += LoadTime(PlayerProgressData::GetLevelEntry(player, n), at);
    return sum;
}
// Serves both the single level and the total. For a total in a session of two, each player's
// entries are summed first and the smaller sum is taken; the best times of each level are not
// mixed between players.
int32_t ChooseTime(int32_t player, int32_t first, int32_t entries) {
    uint64_t ms = 0;
    const bool alone = Session() == 1;
    if (player >= 0) {
        ms = PlayerTime(player, first, entries, alone ? lp::kSoloTime : lp::kCoopTime);
    } else if (alone) {
        ms = PlayerTime(0, first, entries, lp::kSoloTime);
    } else if (Session() == 2) {
        const uint64_t a = PlayerTime(0, first, entries, lp::kCoopTime);
        const uint64_t b = PlayerTime(1, first, entries, lp::kCoopTime);
        // A time of 0 means none was recorded, so it must not win the comparison: 0 and 95000 give
        // 95000, while 90000 and 95000 give 90000.
        ms = a == 0 ? b : b == 0 ? a : (a < b ? a : b);
    }
    // Scripts get whole seconds, rounded down: 95999 ms becomes 95.
    return static_cast<int32_t>(ms / 1000);
}
void GetBestTime(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const int32_t n = EntryOf(LevelOf(self));
    ResultI(result, n >= 0 ? ChooseTime(ArgI(argc, args, 0), n, 1) : 0);
}
void GetTotalTime(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, ChooseTime(ArgI(argc, args, 0), 0, 15));
}

int32_t CountList(const LevelObjectList& list, int32_t object) {
    int32_t count = 0;
    // Repeats count, so an object listed twice in one list gives 2.
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.entries.Get()[i].object == object) ++count;
    return count;
}
void CountObjectivesForObject(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* value = ArgRef<int32_t>(argc, args, 0);
    // Without the object reference the result is left unwritten; a level without a record, by
    // contrast, writes 0.
    if (!value) return;
    const int32_t player = ArgI(argc, args, 1);
    const bool onlyAchieved = ArgB(argc, args, 2);
    const int32_t level = LevelOf(self);
    const LevelInfoRecord* r = LevelInfo_GetRecord(level);
    int32_t count = 0;
    auto add = [&](const LevelObjectList& list, int32_t kind, int32_t index) {
        const int32_t matches = CountList(list, *value);
        // The list is searched first, so the achievement test runs only for objectives that hold
        // the object. If the object is twice in item 0 and once in part 3 and only item 0 is
        // achieved, the count is 3, or 2 with onlyAchieved.
        if (matches && (!onlyAchieved || IsObjectiveAchieved(level, kind, index, player))) count += matches;
    };
    for (int32_t i = 0; r && i < r->itemCount; ++i) add(r->items.Get()[i].objects, kObjectiveItem, i);
    for (int32_t i = 0; r && i < r->partCount; ++i) add(r->parts.Get()[i].objects, kObjectivePart, i);
    for (int32_t i = 0; r && i < r->flagCount; ++i) add(r->flags.Get()[i].objects, kObjectiveFlag, i);
    ResultI(result, count);
}
void RefreshHUD(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) { RaiseHudEvent(138, 0, nullptr); }
void GetBaseName(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // Always reads set 0, whichever content pack is selected, and uses the level number directly
    // as the index into it.
    const LevelSetRecord* base = LevelSet_Get(0);
    const int32_t level = LevelOf(self);
    // The cast also rejects the level -1 of a null value.
    const bool inside = base && static_cast<uint32_t>(level) < base->count;
    ResultStr(result, inside ? ScriptText(base->levels.Get()[level].nameTextId) : "");
}
#undef RECORD

// Achieved for one player (0-2).
bool AchievedFor(int32_t level, int32_t kind, int32_t index, int32_t player) {
    const int32_t n = EntryOf(level);
    if (n < 0) return false;
    switch (kind) {
        case kObjectiveItem:
            // Item objectives are bits 0 to 2 of word 0, so a level's items from index 3 on never
            // count as achieved.
            return static_cast<uint32_t>(index) <= 2 && PlayerProgressData::TestLevelFlag(player, n, index, 0);
        case kObjectivePart: {
            // Both checks come before the player's progression is used, so CountParts and the
            // required value are asked for only with an index below 40 that fits the level.
            if (static_cast<uint32_t>(index) >= 40 || !PlayerProgression::PartObjectiveFits(level, index)) return false;
            const PlayerProgression* progression = PlayerProgression::Get(player);
            return progression &&
                   progression->CountParts(level, index) >= ContentPack_GetRowItemValue(level, index);
        }
        case kObjectiveFlag:
            // Flag bits 15 to 31 can be set by scripts but never count as objectives.
            return static_cast<uint32_t>(index) < kMaxFlagObjectives &&
                   PlayerProgressData::TestLevelFlag(player, n, index, lp::kBitWordCount);
        default: return false;
    }
}

}  // namespace

bool IsObjectiveAchieved(int32_t level, int32_t kind, int32_t index, int32_t player) {
    // The cast turns a negative level into a huge number, so this one test rejects both ends.
    if (static_cast<uint32_t>(level) >= ContentPack_GetEntryCount()) return false;
    if (player >= 0) return AchievedFor(level, kind, index, player);
    // Each player is tested on their own and both must pass: if player 0 holds the item and player
    // 1 does not, the session has not achieved it.
    if (Session() == 2) return AchievedFor(level, kind, index, 0) && AchievedFor(level, kind, index, 1);
    return AchievedFor(level, kind, index, 0);
}

void RaiseHudEvent(uint32_t event, int32_t argc, const uint32_t* args) { UISCREEN_RaiseHudEvent(event, argc, args); }

bool HudMessageShown() { return s_messageShown; }
// Forgets the message without raising the hide event; a later HideMessage then does nothing.
void ResetHudMessage() { s_messageShown = false; }

const std::vector<std::pair<uint32_t, uint32_t>>& LevelInfoNativeRows() {
    // Built on the first call and kept, so each function is registered once however often the rows
    // are asked for.
    static const std::vector<std::pair<uint32_t, uint32_t>> rows = [] {
        std::vector<std::pair<uint32_t, uint32_t>> r;
        // Each pair is the row number and the number that registration returned. The row number
        // decides which script native runs the function, so it must not shift when a line is added
        // or moved.
        auto add = [&](uint32_t row, ImmediateNative f) { r.emplace_back(row, RegisterNativeFunction(f)); };
        add(4, GetPartName);
        add(5, GetPartDescription);
        add(6, GetItemName);
        add(7, GetItemDescription);
        add(8, GetName);
        add(9, GetNumber);
        add(10, ShowHint);
        add(11, GetTitle);
        add(12, GetHintText);
        add(13, ShowMessage);
        add(14, UpdateMessage);
        add(15, HideMessage);
        add(16, GetPartCount);
        add(17, GetItemCount);
        add(18, GetFlagObjectiveCount);
        add(19, MakeItemObjective);
        add(20, MakePartObjective);
        add(21, MakeFlagObjective);
        add(22, GetObjectName);
        add(23, GetLinkedObjectName);
        add(24, GetCurrentUnitName);
        add(25, GetNextLevel);
        add(26, GetLastReachedLevel);
        add(27, MarkCompleted0);
        add(28, MarkCompleted1);
        add(29, MarkCompleted2);
        add(30, IsNeverCompleted);
        add(31, IsCompletedAt<0>);
        // Not the same test as its neighbours: a mask of 7 answers true in rows 31 and 33 but
        // false here.
        add(32, IsCompletedMediumOnly);
        add(33, IsCompletedAt<2>);
        add(34, ResetCollected);
        add(35, IsFlagSet);
        add(36, ClearFlag);
        add(37, SetFlag);
        add(38, ClearAllFlags);
        add(39, NoOperation);
        add(40, GetLevelValue);
        add(41, GetTotalValue);
        add(42, SumItemValues);
        add(43, GetBestTime);
        add(44, GetTotalTime);
        add(45, CountObjectivesForObject);
        add(46, RefreshHUD);
        add(47, GetBaseName);
        return r;
    }();
    return rows;
}

}  // namespace qel
