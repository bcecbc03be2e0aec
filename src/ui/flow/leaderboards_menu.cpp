/*
 * Turns the menu's selectors into leaderboard read jobs and the finished jobs into rows on the
 * screen. Entering submits session job 7, its completion submits job 11, and the success of that
 * starts a short timer after which Update asks for the first page. A finished read goes through
 * HandleJob, HandleRows and SetRows to Show, which hands the installed view a header and then the
 * rows. Scripts steer the same object through the natives at the end, and pendingJob ties the two
 * sides together: it names the read whose rows are wanted and holds back paging until that read is
 * done.
 */
#include "ui/flow/leaderboards_menu.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "core/tracker/game_tracker.h"
#include "data/objects/level_info_bank.h"
#include "game/player/player_list.h"
#include "game/player/player_progress.h"
#include "game/progress/leaderboard_results.h"
#include "net/network_manager.h"
#include "platform/online/online_hub.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/word_value_type.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/std_screens.h"

namespace {

// One view serves the whole program. Both pointers start null, so every call through it tests the
// pointer first.
UiLeaderboardView s_view;
constexpr int32_t kPage = 10;
// frameTime counts thirtieths of a second: at frameTime 1 the half-second timer runs for about 15
// updates.
constexpr float kFrameSeconds = 1.0f / 30.0f;

// 0 stands for no signed-in user, and Show never marks a row for it.
uint64_t LocalUser() {
    const stm::ISteamUser* user = stm::SteamUser();
    return user != nullptr ? user->GetSteamID() : 0;
}

// The size includes the terminator, so 64 keeps at most 63 bytes. It must be at least 1, because
// size - 1 is unsigned and would wrap at 0.
std::string Cut(const char* text, size_t size) {
    std::string s = text != nullptr ? text : "";
    if (s.size() >= size) s.resize(size - 1);
    return s;
}

// Null without a manager, and also when another class of state sits at this id, since the cast is
// checked. Callers treat both as nothing to do.
UiMenuStateLeaderboards* Menu() {
    UiMenuStateManager* manager = GetUiMenuStateManager();
    return manager != nullptr ? dynamic_cast<UiMenuStateLeaderboards*>(manager->GetState(kUiMenuLeaderboards)) : nullptr;
}

}  // namespace

void UI_SetLeaderboardView(const UiLeaderboardView& view) { s_view = view; }

namespace {

qel::NsUIScreen* MenuScreen() {
    return dynamic_cast<qel::NsUIScreen*>(MenuScreenTable::GetScreenObject(kUiMenuLeaderboards));
}

void ScriptHeader(int32_t mode, int32_t time, int32_t coop, int32_t levelSet, int32_t rows, int32_t flag) {
    qel::NsUIScreen* screen = MenuScreen();
    if (screen == nullptr) return;
    // The casts keep the bits, so a row count of -1 reaches the script as the same 32-bit word and
    // not as 0.
    const uint32_t args[6] = {static_cast<uint32_t>(mode),     static_cast<uint32_t>(time),
                              static_cast<uint32_t>(coop),     static_cast<uint32_t>(levelSet),
                              static_cast<uint32_t>(rows),     static_cast<uint32_t>(flag)};
    qel::GCRoot hold(screen);
    screen->RaiseEvent(qel::kScreenEventLeaderboardHeader, 6, args);
}

void ScriptRow(int32_t number, const char* rank, const char* name, const char* score, bool marked) {
    qel::NsUIScreen* screen = MenuScreen();
    if (screen == nullptr) return;
    // The arguments carry only the words of these texts. As named locals the texts live until the
    // function returns, which is after the event has run.
    const qel::EventText rankText(rank), nameText(name), scoreText(score);
    const uint32_t args[6] = {static_cast<uint32_t>(number), qel::ArenaOffsetOf(screen), rankText.Word(),
                              nameText.Word(),               scoreText.Word(),          marked ? 1u : 0u};
    // The screen may be let go by its own event.
    qel::GCRoot hold(screen);
    screen->RaiseEvent(qel::kScreenEventLeaderboardRow, 6, args);
}

}  // namespace

UiLeaderboardView UI_ScriptLeaderboardView() { return UiLeaderboardView{ScriptHeader, ScriptRow}; }

// For board 3 or 4 a score of 3725042 gives 01:02:05.042. The longest time an int32_t can hold,
// 596:31:23.647, still fits the buffer.
std::string UiMenuStateLeaderboards::ScoreText(int32_t board, int32_t score) {
    char text[kScoreTextSize];
    if (board == 3 || board == 4) {
        const int64_t ms = score < 0 ? 0 : score;
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                      static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    } else {
        std::snprintf(text, sizeof text, "%d", score);
    }
    return text;
}

UiMenuStateLeaderboards::~UiMenuStateLeaderboards() {
    if (Leaderboards_ManagerPC* manager = LEADERBOARDS_FindManager()) manager->CancelAllJobs(this);
}

// Clears the page but keeps the selectors, the mark mode and the last entry count, so callers may
// set a selector before or after it. Callers that want new rows must ask for them afterwards.
void UiMenuStateLeaderboards::Reset() {
    firstRow = 1;
    rows.clear();
    shown.clear();
    markedRow = -1;
}

bool UiMenuStateLeaderboards::OnEnter(int32_t oldId, int32_t newId) {
    if (!IsUiMenuId(newId)) return false;
    GenericEnter(oldId, newId);
    Reset();
    rangeMode = timeBoard = coop = levelSet = busy = 0;
    pendingJob = -1;
    totalEntries = 0;
    int32_t level = -1;
    const int32_t pack = ContentPack_GetCurrent();
    // With a current level and no content pack from 1 to 3, the menu opens on that level's board.
    // Otherwise the selectors stay at the zeros set above. A player count other than 1 chooses
    // co-op, and a level that is not in the set list falls back to 0.
    if (LevelInfo_GetCurrentLevelIndex(&level, false) && !(pack >= 1 && pack <= 3)) {
        coop = PlayerManager::GetPlayerCount() != 1 ? 1 : 0;
        const int32_t position = LevelInfo_FindInLevelSetList(level);
        levelSet = static_cast<uint8_t>(position < 0 ? 0 : position);
    }
    LEADERBOARDS_SubmitSession(7, 0, &m_handler, this);
    // Until the user pages, no row is marked merely for its place on the page.
    markMode = 0;
    return true;
}

void UiMenuStateLeaderboards::Update() {
    if (busy || retryTimer <= 0.0f) return;
    retryTimer -= gGT.frameTime * kFrameSeconds;
    if (retryTimer > 0.0f) return;
    retryTimer = 0.0f;
    RequestPage();
}

bool UiMenuStateLeaderboards::OnLeave(int32_t oldId, int32_t newId) {
    if (Leaderboards_ManagerPC* manager = GetLeaderboardsManager()) {
        manager->CancelJobs(12, this);
        manager->CancelJobs(8, this);
    }
    return GenericLeave(oldId, newId);
}

// Storing the new job id makes an earlier read stale: when that one completes, HandleJob no longer
// finds its id pending and passes over its rows.
void UiMenuStateLeaderboards::RequestPage() {
    // Friends pages are cut out of rows already held, so a fresh read in that mode has to begin at
    // 1 again.
    if (rangeMode == kLeaderboardFriends) firstRow = 1;
    pendingJob = LEADERBOARDS_RequestRead(BoardNumber(), levelSet, rangeMode, firstRow, &m_handler, this);
}

bool UiMenuStateLeaderboards::HandleJob(Leaderboards_Job* job) {
    if (job == nullptr) return true;
    const bool pending = job->jobId == pendingJob;
    // Types 1 to 4 are the board numbers themselves, which is why the type both proves the cast to
    // a read job and can be compared with BoardNumber later.
    if (job->type >= 1 && job->type <= 4) {
        if (pending) HandleRows(static_cast<const Leaderboards_JobPCRead&>(*job));
    } else if (job->type == 7) {
        // Job 7 leads to job 11 whether or not it failed. Job 11 has to succeed, or the timer is
        // not started and no first page is asked for.
        LEADERBOARDS_SubmitSession(11, 0, &m_handler, this);
    } else if (job->type == 11 && !job->failed) {
        retryTimer = 0.5f;
        ShowHeaderOnly(1);
    }
    if (pending) pendingJob = -1;
    return true;
}

void UiMenuStateLeaderboards::HandleRows(const Leaderboards_JobPCRead& job) {
    totalEntries = job.totalEntries;
    // The result must belong to the selectors as they are now, not as they were when it was asked
    // for. Otherwise rows of one board could appear under the header of another.
    if (job.failed || job.readMode != rangeMode || job.type != BoardNumber() || job.level != levelSet) {
        ShowHeaderOnly(1);
        return;
    }
    // A read around the user picks its own place, so paging has to continue from there: with a
    // first rank of 41, the next page starts at 51.
    if (job.readMode == kLeaderboardAroundUser && job.foundSelf) firstRow = job.firstRank;
    SetRows(job.entries);
}

void UiMenuStateLeaderboards::SetRows(const std::vector<Leaderboards_JobPCRead::Entry>& entries) {
    rows.clear();
    stm::ISteamFriends* friends = stm::SteamFriends();
    char rank[kRankTextSize];
    for (const Leaderboards_JobPCRead::Entry& e : entries) {
        Row row;
        row.steamId = e.steamId;
        // The longest int32_t with its brackets takes 13 characters, so the text fits.
        std::snprintf(rank, sizeof rank, "(%d)", e.rank);
        row.rank = rank;
        const std::string name = friends != nullptr ? friends->GetFriendPersonaName(e.steamId) : std::string();
        row.name = Cut(name.c_str(), kNameTextSize);
        row.score = ScoreText(BoardNumber(), e.score);
        // Going through uint32_t puts a negative rank after all the others instead of before them.
        row.key = static_cast<uint64_t>(static_cast<uint32_t>(e.rank));
        rows.push_back(std::move(row));
    }
    // The sort is stable, so entries with equal ranks keep the order in which they arrived.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    Show();
}

void UiMenuStateLeaderboards::Show() {
    shown.clear();
    markedRow = -1;
    size_t first = 0;
    size_t count = rows.size();
    if (rangeMode == kLeaderboardFriends) {
        // Friends mode holds more than a page in `rows` and shows a slice. With 23 rows and
        // firstRow 21, first is 20 and count is 3. A start past the end gives an empty page, and
        // one below 1 counts as 1.
        first = std::min(rows.size(), static_cast<size_t>(std::max(firstRow, 1) - 1));
        count = std::min<size_t>(kPage, rows.size() - first);
    }
    for (size_t i = 0; i < count; ++i) shown.push_back(first + i);
    const uint64_t self = LocalUser();
    // The user's own row is looked for in these two modes only, and it wins over the mark by
    // position below.
    if (rangeMode == kLeaderboardFriends || rangeMode == kLeaderboardAroundUser)
        for (size_t i = 0; i < shown.size(); ++i)
            if (self != 0 && rows[shown[i]].steamId == self) markedRow = static_cast<int32_t>(i);
    // After a step forward the first row is marked, after a step back the last one, so the mark
    // continues in the direction of travel.
    if (markedRow < 0 && !shown.empty()) {
        if (markMode == 1) markedRow = 0;
        if (markMode == 2) markedRow = static_cast<int32_t>(shown.size()) - 1;
    }
    // The screen's script may act on the menu from these events (a new page,
    // another board): what it is shown is this page's copy.
    std::vector<Row> page;
    for (size_t index : shown) page.push_back(rows[index]);
    const UiLeaderboardView view = s_view;
    const int32_t marked = markedRow;
    // The header goes first because it announces how many rows follow. Rows are numbered from 0 on
    // the page, the same numbers ShowProfile takes.
    if (view.header != nullptr) view.header(rangeMode, timeBoard, coop, levelSet, static_cast<int32_t>(page.size()), 1);
    if (view.row != nullptr)
        for (size_t i = 0; i < page.size(); ++i)
            view.row(static_cast<int32_t>(i), page[i].rank.c_str(), page[i].name.c_str(), page[i].score.c_str(),
                     static_cast<int32_t>(i) == marked);
}

// Emptying `shown` also leaves ShowProfile without a user to open. The count of -1 tells the
// screen that there is no page, as opposed to a page with 0 rows.
void UiMenuStateLeaderboards::ShowHeaderOnly(int32_t flag) {
    shown.clear();
    markedRow = -1;
    if (s_view.header != nullptr) s_view.header(rangeMode, timeBoard, coop, levelSet, -1, flag);
}

// The result says whether a read was asked for, not whether the page changed: friends mode shows
// its next slice and still returns false.
bool UiMenuStateLeaderboards::NextPage() {
    if (totalEntries <= kPage || pendingJob != -1) return false;
    // Pages around the user have no fixed start, so stepping from one continues by rank in the
    // global mode.
    if (rangeMode == kLeaderboardAroundUser) rangeMode = kLeaderboardGlobal;
    // With 23 entries the starts run 1, 11, 21 and then back to 1, since 31 is past the total.
    firstRow = firstRow + kPage > totalEntries ? 1 : firstRow + kPage;
    markMode = 1;
    if (rangeMode == kLeaderboardFriends) {
        Show();
        return false;
    }
    RequestPage();
    return true;
}

bool UiMenuStateLeaderboards::PreviousPage() {
    if (totalEntries <= kPage || pendingJob != -1) return false;
    if (rangeMode == kLeaderboardAroundUser) rangeMode = kLeaderboardGlobal;
    // A start from 2 to 10 goes to 1 and not below it. From 1 it wraps to the last page: 23
    // entries give 21. With 20 entries the sum is also 21, which is past the total, so the check
    // below takes it back to 11.
    if (firstRow == 0 || (firstRow >= 2 && firstRow <= kPage)) firstRow = 1;
    else if (firstRow == 1) firstRow = totalEntries - totalEntries % kPage + 1;
    else firstRow -= kPage;
    // The last page's start is the last rank's page; never past the total.
    if (firstRow > totalEntries) firstRow = std::max(1, firstRow - kPage);
    markMode = 2;
    if (rangeMode == kLeaderboardFriends) {
        Show();
        return false;
    }
    RequestPage();
    return true;
}

void UiMenuStateLeaderboards::SetMode(int32_t mode) {
    // Scripts give the mode: only the three range modes are modes.
    if (mode < kLeaderboardFriends || mode > kLeaderboardGlobal) return;
    // The mode has to be stored before RequestPage, which builds the read from it.
    rangeMode = static_cast<uint8_t>(mode);
    Reset();
    RequestPage();
}

void UiMenuStateLeaderboards::NextMode() { SetMode((rangeMode + 1) % 3); }

void UiMenuStateLeaderboards::ToggleTime() {
    timeBoard = timeBoard ? 0 : 1;
    Reset();
    RequestPage();
}

void UiMenuStateLeaderboards::ToggleCoop() {
    coop = coop ? 0 : 1;
    Reset();
    RequestPage();
}

// Only the sign of the step counts, and 0 moves forward. Adding the level count before the
// remainder keeps it from going negative, so a step back from 0 lands on the last level.
void UiMenuStateLeaderboards::StepLevel(int32_t step) {
    const int32_t by = step < 0 ? -1 : 1;
    levelSet = static_cast<uint8_t>((levelSet + by + kLeaderboardLevels) % kLeaderboardLevels);
    Reset();
    RequestPage();
}

void UiMenuStateLeaderboards::ShowProfile(int32_t entry) {
    // The entry comes from the script: only a row on the screen has a user.
    if (entry < 0 || entry >= kPage || static_cast<size_t>(entry) >= shown.size()) return;
    if (pendingJob != -1 || retryTimer > 0.0f) return;
    const NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr && network->OverlayActive()) return;
    if (stm::ISteamFriends* friends = stm::SteamFriends())
        friends->ActivateGameOverlayToUser("steamid", rows[shown[static_cast<size_t>(entry)]].steamId);
}

// ---- NtLeaderboards ----

namespace {

using qel::ArgI;
using qel::Ref32;
using qel::ResultB;
using qel::ScriptObject;

void PostLevelResults(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) { LEADERBOARDS_PostLevelResults(); }
// The operation is a template argument, so each one becomes a plain function that fits the native
// table. Without a menu the script gets false.
template <bool (UiMenuStateLeaderboards::*Page)()>
void PageNative(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    UiMenuStateLeaderboards* menu = Menu();
    ResultB(result, menu != nullptr && (menu->*Page)());
}
template <void (UiMenuStateLeaderboards::*Op)()>
void MenuNative(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    if (UiMenuStateLeaderboards* menu = Menu()) (menu->*Op)();
}
// A call without an argument does nothing, so no default value can reach the menu.
template <void (UiMenuStateLeaderboards::*Op)(int32_t)>
void MenuIntNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (UiMenuStateLeaderboards* menu = Menu(); menu != nullptr && argc > 0) (menu->*Op)(ArgI(argc, args, 0));
}

const qel::NativeRowList& LeaderboardsNatives() {
    // A native's number is its place in this array, so entries must not be reordered or removed.
    static const qel::ImmediateNative natives[] = {
        PostLevelResults,
        PageNative<&UiMenuStateLeaderboards::NextPage>,
        PageNative<&UiMenuStateLeaderboards::PreviousPage>,
        MenuNative<&UiMenuStateLeaderboards::NextMode>,
        MenuNative<&UiMenuStateLeaderboards::ToggleTime>,
        MenuNative<&UiMenuStateLeaderboards::ToggleCoop>,
        MenuIntNative<&UiMenuStateLeaderboards::StepLevel>,
        MenuIntNative<&UiMenuStateLeaderboards::ShowProfile>,
        MenuIntNative<&UiMenuStateLeaderboards::SetMode>,
    };
    static const qel::NativeRowList rows = qel::NativeRowsOf(natives);
    return rows;
}

}  // namespace

void UI_RegisterLeaderboardsClass() {
    qel::RegisterWordValueClass("NtLeaderboards", &LeaderboardsNatives);
    UI_SetLeaderboardView(UI_ScriptLeaderboardView());
}

// Calls the state directly, past the manager, so the manager's current id does not change. It acts
// even when menu 12 is not the current one.
void LeaveLeaderboardsMenuState() {
    if (UiMenuStateLeaderboards* menu = Menu()) menu->OnLeave(kUiMenuLeaderboards, -1);
}
