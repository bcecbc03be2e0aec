/*
 * Answers script calls about a table of movies and holds one file name between a request to play
 * it and the moment it plays. Each native that takes a value turns its `self` into a table index
 * and then an entry, while playing by name goes straight to the queue. MOVIE_QueueByName fills the
 * shared buffer and steers the game towards the front end; MOVIE_PlayQueued later plays the name
 * and frees the buffer. Until the buffer is emptied, further requests are refused.
 */
#include "frame/unlockable_movies.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/tracker/game_flow_state.h"
#include "data/save/reward_system.h"
#include "data/save/unlockable_values.h"
#include "frame/game_flow.h"
#include "script/native_args.h"
#include "script/native_script_type.h"
#include "sound/sound_system.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/front_end_screens.h"
#include "ui/screens/std_screens.h"

namespace {

using qel::Ref32;
using qel::ScriptObject;

constexpr int32_t kMainMenuState = 2;
constexpr int32_t kPlayMovieRequest = 5;

// A zero first character is the only mark that nothing waits.
char s_queued[kMovieQueueCapacity] = {};

// The value's first four bytes are the index itself. A null value gives -1.
int32_t IndexOf(ScriptObject* self) {
    int32_t index = -1;
    if (self != nullptr) std::memcpy(&index, static_cast<const void*>(self), 4);
    return index;
}

const UnlockMovieRecord* EntryOf(ScriptObject* self) { return UnlockableMovies_GetEntry(IndexOf(self)); }

// The file name after the path's last backslash.
const char* FileName(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash != nullptr ? slash + 1 : path;
}

void IsUnlocked(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const UnlockMovieRecord* e = EntryOf(self);
    // A reward index of -1 means the movie needs no reward, so it counts as unlocked.
    qel::ResultB(result, e != nullptr && (e->rewardIndex == -1 || RewardSystem_IsRewardUnlocked(e->rewardIndex)));
}

// Slots 1 and 4-6 are given valid indices by the scripts; any other reads as
// 0 and "" rather than outside the table.
void GetId(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const UnlockMovieRecord* e = EntryOf(self);
    qel::ResultI(result, e != nullptr ? e->id : 0);
}

// A path that is missing or lies outside the table reads as "": nothing to play.
void Play(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const UnlockMovieRecord* e = EntryOf(self);
    if (e == nullptr || !UnlockableMovies_IsValidIndex(IndexOf(self))) return qel::ResultB(result, false);
    const char* name = FileName(RewardSystem_Text(e->path));
    // The empty name is caught here because the queue marks itself free by an empty string:
    // queued, it would move the game flow with nothing to play.
    qel::ResultB(result, name[0] != '\0' && MOVIE_QueueByName(name));
}

void PlayByName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    qel::ResultB(result, MOVIE_QueueByName(qel::ArgStr(argc, args, 0)));
}

template <int Text>
void GetText(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const UnlockMovieRecord* e = EntryOf(self);
    qel::ResultStr(result, e != nullptr ? RewardSystem_Text(e->texts[Text]) : "");
}

}  // namespace

bool MOVIE_QueueByName(const char* name) {
    if (name == nullptr || s_queued[0] != '\0') return false;
    // strnlen stops at the capacity, so a long name is never read further. 127 characters fit with
    // their terminator, 128 are refused.
    const size_t length = strnlen(name, kMovieQueueCapacity);
    if (length >= kMovieQueueCapacity) return false;
    std::memcpy(s_queued, name, length + 1);
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus != nullptr && menus->CurrentState() == kMainMenuState) {
        MOVIE_RequestStop();
        UI_CloseAllScreens(MenuScreenTable::Get());
        GAMEFLOW_SetRequest(kPlayMovieRequest);
    } else {
        GAMEFLOW_LeaveGameplay();
    }
    return true;
}

const char* MOVIE_QueuedName() { return s_queued; }
void MOVIE_ClearQueue() { s_queued[0] = '\0'; }

void MOVIE_PlayQueued() {
    if (s_queued[0] == '\0') return;
    // The player gets the queue's own buffer, so the clearing has to come after this call.
    MOVIE_Play(s_queued, 0);
    MOVIE_ClearQueue();
}

void FRAME_RegisterUnlockableMovieNatives() {
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    // The position in this array is the row number: GetText<0> is row 4. Reordering it changes
    // which native a row reaches.
    const qel::ImmediateNative natives[] = {IsUnlocked, GetId, Play, PlayByName, GetText<0>, GetText<1>, GetText<2>};
    uint32_t row = 0;
    for (qel::ImmediateNative f : natives) rows.emplace_back(row++, qel::RegisterNativeFunction(f));
    qel::UnlockValue_SetMovieNatives(std::move(rows));
}
