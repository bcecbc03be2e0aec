// The leaderboards menu (menu 12) over the leaderboard jobs: it chooses a
// board (score or time, one player or co-op, a level of the set or the
// cumulative board) and a range mode (0 friends, 1 around the user, 2 from a
// rank), asks for pages of it and shows their rows on its screen; and the
// leaderboards' script natives (NtLeaderboards), which act on it. Main
// thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/util/callback.h"
#include "net/leaderboards.h"
#include "ui/flow/menu_states.h"

inline constexpr int32_t kUiMenuLeaderboards = 12;

// How the menu's rows reach its screen: the board header (range mode, time
// board, co-op, level set, row count or -1 for none, flag) and one call per
// shown row (row number, rank, name and score texts, marked). Start-up
// installs the script form; none: nothing is shown.
struct UiLeaderboardView {
    void (*header)(int32_t mode, int32_t time, int32_t coop, int32_t levelSet, int32_t rows, int32_t flag) = nullptr;
    void (*row)(int32_t number, const char* rank, const char* name, const char* score, bool marked) = nullptr;
};
void UI_SetLeaderboardView(const UiLeaderboardView& view);
// The script form: screen events 134 (the header) and 127 (a row, with the
// screen and the three texts as script strings) on menu 12's screen object;
// nothing while it has none.
UiLeaderboardView UI_ScriptLeaderboardView();

class UiMenuStateLeaderboards : public UiMenuStateGeneric {
public:
    // Texts are cut to these sizes (terminator included).
    static constexpr size_t kRankTextSize = 16;
    static constexpr size_t kNameTextSize = 64;
    static constexpr size_t kScoreTextSize = 24;
    struct Row {
        uint64_t steamId = 0;
        std::string rank;
        std::string name;
        std::string score;
        uint64_t key = 0;
    };

    explicit UiMenuStateLeaderboards(int32_t menuId) : UiMenuStateGeneric(menuId) { rows.reserve(100); }
    // Its jobs call back into it: they go with it.
    ~UiMenuStateLeaderboards() override;
    bool OnEnter(int32_t oldId, int32_t newId) override;
    // Counts the retry timer down while no page is asked for; at 0 asks for
    // the page of the current board.
    void Update() override;
    bool OnLeave(int32_t oldId, int32_t newId) override;
    // The jobs' completion: a page of rows, the lookup (7, then 11) and the
    // session job 11 that starts the first download.
    bool HandleJob(Leaderboards_Job* job);

    // 1 score alone, 2 score co-op, 3 time alone, 4 time co-op.
    int32_t BoardNumber() const { return timeBoard * 2 + coop + 1; }
    // The score text of a board: hours, minutes, seconds and milliseconds
    // for the time boards (a negative time reads as 0), else the number.
    static std::string ScoreText(int32_t board, int32_t score);
    // Rebuilds the rows from a page (sorted by rank) and shows them.
    void SetRows(const std::vector<Leaderboards_JobPCRead::Entry>& entries);
    // The natives' operations. A change of selector or mode starts from rank
    // 1 with no rows and asks for a page at once.
    bool NextPage();
    bool PreviousPage();
    void NextMode();
    void ToggleTime();
    void ToggleCoop();
    void StepLevel(int32_t step);
    void SetMode(int32_t mode);
    // Opens the overlay on the user of shown entry 0-9; nothing for another
    // entry, while a page is asked for, while the timer runs or while the
    // overlay is open.
    void ShowProfile(int32_t entry);
    // Asks for the page of the current board from the first-row number.
    void RequestPage();

    int32_t firstRow = 1;
    int32_t markMode = 0;
    std::vector<Row> rows;
    uint8_t rangeMode = 0;
    uint8_t timeBoard = 0;
    uint8_t coop = 0;
    uint8_t levelSet = 0;
    float retryTimer = 0.0f;
    int32_t pendingJob = -1;
    uint8_t busy = 0;
    // The board's entry count of the last page.
    int32_t totalEntries = 0;
    // The rows shown by the last Show (their index in `rows`).
    std::vector<size_t> shown;
    int32_t markedRow = -1;

private:
    void Show();
    void ShowHeaderOnly(int32_t flag);
    void HandleRows(const Leaderboards_JobPCRead& job);
    void Reset();
    qel::Callback1P<UiMenuStateLeaderboards, bool, Leaderboards_Job*> m_handler{this,
                                                                               &UiMenuStateLeaderboards::HandleJob};
};

// NtLeaderboards: native 0 posts the level's results, 1-8 act on the menu.
// Installs the script form of the view.
void UI_RegisterLeaderboardsClass();

// The shutdown's leave of menu 12: its jobs are cancelled and its screen goes
// (nothing without a menu-state manager).
void LeaveLeaderboardsMenuState();
