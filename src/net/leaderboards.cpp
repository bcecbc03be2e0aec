/*
 * Queued jobs are driven one at a time by LEADERBOARDS_Update: the head is started, polled while
 * service calls are out, then moved to the finished list for its callback. A read job chains a
 * find and a download; around-user reads go through that chain twice, first for the user's rank,
 * then for the page holding it. A write job runs a find and an upload per board side by side. The
 * single manager is made on first use and owns the jobs as raw pointers until a callback keeps
 * one.
 */
#include "net/leaderboards.h"

#include <algorithm>
#include <cstdio>

#include "core/debug/debug_channels.h"
#include "platform/online/online_hub.h"

namespace {

const char* const kGroups[4] = {"SCORE_SP", "SCORE_COOP", "TIME_SP", "TIME_COOP"};
// Indexed by board type 1-4, hence group + 1 in the table fill; entry 0 only pads for the absent
// type 0. The steps of 15 match kLeaderboardLevels and the order must follow kGroups: type 2,
// SCORE_COOP, begins at 18, so its level 5 sits in slot 23.
constexpr int32_t kGroupBase[5] = {0, 3, 18, 33, 48};

struct BoardTable {
    std::string names[kLeaderboardSlots];
    BoardTable() {
        char name[64];
        for (int32_t group = 0; group < 4; ++group)
            for (int32_t level = 0; level < kLeaderboardLevels; ++level) {
                if (level == kLeaderboardCumulative)
                    std::snprintf(name, sizeof name, "STATS_VIEW_LB_%s_CUMULATIVE", kGroups[group]);
                else
                    std::snprintf(name, sizeof name, "STATS_VIEW_LB_%s_L%02d", kGroups[group], level);
                names[kGroupBase[group + 1] + level] = name;
            }
    }
};

const BoardTable& Boards() {
    static const BoardTable table;
    return table;
}

bool LoggedOn() {
    const stm::ISteamUser* user = stm::SteamUser();
    return user != nullptr && user->BLoggedOn();
}

Leaderboards_ManagerPC* s_manager = nullptr;

}  // namespace

const char* Leaderboards_BoardName(int32_t slot) {
    // The -1 of a failed Leaderboards_BoardSlot also ends here, so callers can chain the two and
    // test only for null.
    if (slot < kGroupBase[1] || slot >= kLeaderboardSlots) return nullptr;
    return Boards().names[slot].c_str();
}

int32_t Leaderboards_BoardSlot(int32_t type, int32_t level) {
    if (type < 1 || type > 4 || level < 0 || level >= kLeaderboardLevels) return -1;
    return kGroupBase[type] + level;
}

// ---- jobs ----

void Leaderboards_JobPC::Update() {
    switch (state) {
        case kQueued:
            // Set before Start, because Start itself moves the state on to waiting or done and a
            // later assignment would undo that.
            state = kStarting;
            Start();
            break;
        case kStarting: Start(); break;
        case kWaiting: Poll(); break;
        default: break;
    }
}

void Leaderboards_JobPC::Poll() { stm::SteamAPI_RunCallbacks(); }

Leaderboards_JobPCRead::Leaderboards_JobPCRead(int32_t boardType, int32_t levelIndex, int32_t mode, int32_t first) {
    type = boardType;
    level = levelIndex;
    readMode = mode;
    pageSize = mode == kLeaderboardFriends ? 100 : 10;
    firstRank = first;
}

int32_t Leaderboards_JobPCRead::PageStartFor(int32_t rank) {
    // A rank divisible by ten closes its page, so it counts as tenth: 20 gives 20 + 1 - 10 = 11,
    // while 23 gives 23 + 1 - 3 = 21. Rank 0 would give -9 and is raised to 1.
    const int32_t into = rank % 10 == 0 ? 10 : rank % 10;
    return std::max(1, rank + 1 - into);
}

void Leaderboards_JobPCRead::HandleStart() {
    const char* name = Leaderboards_BoardName(Leaderboards_BoardSlot(type, level));
    stm::ISteamUserStats* stats = stm::SteamUserStats();
    const stm::CallHandle handle = name != nullptr && stats != nullptr ? stats->FindLeaderboard(name) : 0;
    if (name != nullptr) boardName = name;
    if (handle == stm::kInvalidCallHandle) {
        Finish(true);
        return;
    }
    // Without this the next Update would call Start again and issue a second find.
    state = kWaiting;
    m_find.Set(handle, this, &Leaderboards_JobPCRead::OnFound);
}

void Leaderboards_JobPCRead::OnFound(stm::LeaderboardFindResult_t* result, bool ioFailure) {
    stm::ISteamUserStats* stats = stm::SteamUserStats();
    if (ioFailure || result == nullptr || !result->found || stats == nullptr) {
        Finish(true);
        return;
    }
    // First trip of the around-user mode: the range 0, 0 asks for the user's own entry alone,
    // whose rank then decides the page. Other modes, and the second trip, go straight to
    // DownloadRange.
    if (readMode == kLeaderboardAroundUser && m_firstPass) {
        totalEntries = stats->GetLeaderboardEntryCount(result->board);
        const stm::CallHandle handle =
            stats->DownloadLeaderboardEntries(result->board, stm::LeaderboardRequest::kGlobalAroundUser, 0, 0);
        if (handle == stm::kInvalidCallHandle) {
            Finish(true);
            return;
        }
        m_download.Set(handle, this, &Leaderboards_JobPCRead::OnDownloaded);
        return;
    }
    DownloadRange(result->board);
}

void Leaderboards_JobPCRead::DownloadRange(stm::LeaderboardHandle board) {
    stm::ISteamUserStats* stats = stm::SteamUserStats();
    totalEntries = stats->GetLeaderboardEntryCount(board);
    stm::CallHandle handle;
    if (readMode == kLeaderboardFriends) {
        handle = stats->DownloadLeaderboardEntries(board, stm::LeaderboardRequest::kFriends, 0, 0);
    } else {
        // Both ends are inclusive: first rank 21 with page size 10 asks for 21-30, or 21-27 on a
        // board of 27 entries.
        const int32_t last = std::min(totalEntries, firstRank + pageSize - 1);
        handle = stats->DownloadLeaderboardEntries(board, stm::LeaderboardRequest::kGlobal, firstRank, last);
    }
    if (handle == stm::kInvalidCallHandle) {
        Finish(true);
        return;
    }
    m_download.Set(handle, this, &Leaderboards_JobPCRead::OnDownloaded);
}

void Leaderboards_JobPCRead::OnDownloaded(stm::LeaderboardScoresDownloaded_t* result, bool ioFailure) {
    stm::ISteamUserStats* stats = stm::SteamUserStats();
    if (ioFailure || result == nullptr || stats == nullptr) {
        Finish(true);
        return;
    }
    if (readMode == kLeaderboardAroundUser && m_firstPass) {
        // Cleared before the second find, so that OnFound and this handler take the page path next
        // time instead of looking for the user again.
        m_firstPass = false;
        const stm::ISteamUser* user = stm::SteamUser();
        const uint64_t self = user != nullptr ? user->GetSteamID() : 0;
        for (int32_t i = 0; i < result->count; ++i) {
            stm::LeaderboardEntry_t entry{};
            if (!stats->GetDownloadedLeaderboardEntry(result->entries, i, &entry, nullptr, 0)) continue;
            if (entry.user != self) continue;
            firstRank = PageStartFor(entry.globalRank);
            foundSelf = true;
            const stm::CallHandle handle = stats->FindLeaderboard(boardName.c_str());
            if (handle == stm::kInvalidCallHandle) {
                Finish(true);
                return;
            }
            m_find.Set(handle, this, &Leaderboards_JobPCRead::OnFound);
            return;
        }
        // No entry of the user's own could be read: the job fails with foundSelf still false.
        Finish(true);
        return;
    }
    // The service's count is outside data: never more than a page is kept
    // (in friends mode the page is the 100 the menu pages through).
    const int32_t count = std::min(std::max(result->count, 0), pageSize);
    entries.clear();
    for (int32_t i = 0; i < count; ++i) {
        stm::LeaderboardEntry_t entry{};
        if (!stats->GetDownloadedLeaderboardEntry(result->entries, i, &entry, nullptr, 0)) continue;
        entries.push_back(Entry{entry.user, entry.globalRank, entry.score});
    }
    Finish(false);
}

// Starts one board's find-then-upload chain. A call that could not be issued marks the context
// done as well as failed, since no handler will come to finish it and Poll waits for every
// context.
void Leaderboards_JobPCWrite::AddContext(int32_t slot, int32_t value, bool timeBoard) {
    stm::ISteamUserStats* stats = stm::SteamUserStats();
    const char* name = Leaderboards_BoardName(slot);
    if (contextCount >= kMaxContexts || name == nullptr) return;
    LeaderBoardContext& context = contexts[contextCount++];
    context.boardName = name;
    context.value = value;
    // The sort order decides what the later keep-best upload keeps: the lowest time on ascending
    // boards, the highest score on descending ones.
    const stm::CallHandle handle =
        stats == nullptr ? stm::kInvalidCallHandle
                         : stats->FindOrCreateLeaderboard(
                               name, timeBoard ? stm::LeaderboardSort::kAscending : stm::LeaderboardSort::kDescending,
                               timeBoard ? stm::LeaderboardDisplay::kMilliseconds : stm::LeaderboardDisplay::kNumeric);
    if (handle == stm::kInvalidCallHandle) {
        context.failed = 1;
        context.done = 1;
        failed = true;
        return;
    }
    context.find.Set(handle, this, &Leaderboards_JobPCWrite::OnFound);
}

void Leaderboards_JobPCWrite::HandleStart() {
    if (!LoggedOn()) {
        Finish(true);
        return;
    }
    // Type 6 at level 3 gives score type 2 and time type 4, thus slots 21 and 51, with the
    // cumulative boards at 32 and 62.
    const int32_t scoreType = type == 6 ? 2 : 1;
    const int32_t timeType = scoreType + 2;
    AddContext(Leaderboards_BoardSlot(scoreType, level), levelScore, false);
    AddContext(Leaderboards_BoardSlot(timeType, level), levelTime, true);
    if (cumulativeScore != 0) AddContext(Leaderboards_BoardSlot(scoreType, kLeaderboardCumulative), cumulativeScore, false);
    if (cumulativeTime != 0) AddContext(Leaderboards_BoardSlot(timeType, kLeaderboardCumulative), cumulativeTime, true);
    state = kWaiting;
}

void Leaderboards_JobPCWrite::OnFound(stm::LeaderboardFindResult_t* result, bool ioFailure) {
    stm::ISteamUserStats* stats = stm::SteamUserStats();
    // The context whose find this answers: the one no longer waiting for it.
    for (int32_t i = 0; i < contextCount; ++i) {
        LeaderBoardContext& context = contexts[i];
        // HandleStart issues all finds before callbacks run, so a context that is not done and has
        // no active call is the one just answered. This relies on a call result being inactive by
        // the time its handler runs.
        if (context.done || context.find.IsActive() || context.upload.IsActive()) continue;
        if (ioFailure || result == nullptr || !result->found || stats == nullptr) {
            context.failed = 1;
            context.done = 1;
            return;
        }
        const stm::CallHandle handle =
            stats->UploadLeaderboardScore(result->board, stm::LeaderboardUpload::kKeepBest, context.value, nullptr, 0);
        if (handle == stm::kInvalidCallHandle) {
            context.failed = 1;
            context.done = 1;
            return;
        }
        context.upload.Set(handle, this, &Leaderboards_JobPCWrite::OnUploaded);
        return;
    }
}

void Leaderboards_JobPCWrite::OnUploaded(stm::LeaderboardScoreUploaded_t* result, bool ioFailure) {
    for (int32_t i = 0; i < contextCount; ++i) {
        LeaderBoardContext& context = contexts[i];
        if (context.done || context.find.IsActive() || context.upload.IsActive()) continue;
        context.done = 1;
        if (ioFailure || result == nullptr || !result->success) context.failed = 1;
        return;
    }
}

// Callbacks run first, so results arriving now count in this pass. One failed context marks the
// whole job failed, but the others still run to their end.
void Leaderboards_JobPCWrite::Poll() {
    stm::SteamAPI_RunCallbacks();
    bool pending = false;
    for (int32_t i = 0; i < contextCount; ++i) {
        if (contexts[i].failed) failed = true;
        if (!contexts[i].done) pending = true;
    }
    if (!pending) state = kDone;
}

void Leaderboards_JobPCSession::Start() { Finish(!LoggedOn()); }

// ---- the manager ----

int32_t Leaderboards_Interface::SubmitJob(Leaderboards_Job* job) {
    if (job == nullptr) return -1;
    // A job submitted again keeps its id; new ids count up from 0.
    if (job->jobId == -1) job->jobId = m_nextJobId++;
    job->state = Leaderboards_Job::kQueued;
    m_queue.push_back(job);
    return job->jobId;
}

Leaderboards_Manager::~Leaderboards_Manager() {
    for (Leaderboards_Job* job : m_queue) delete job;
    for (Leaderboards_Job* job : m_finished) delete job;
}

void Leaderboards_Manager::ProcessQueue() {
    while (!m_queue.empty()) {
        Leaderboards_Job* head = m_queue.front();
        // Only the head advances, so jobs run in order of submission. A head that finishes at once
        // lets the next start in the same pass; one that waits holds back those behind it.
        head->Update();
        if (head->state != Leaderboards_Job::kDone) return;
        m_queue.pop_front();
        m_finished.push_back(head);
    }
}

void Leaderboards_Manager::CompleteJobs() {
    // A callback may submit new jobs; they wait for the next pass.
    std::vector<Leaderboards_Job*> finished;
    finished.swap(m_finished);
    for (Leaderboards_Job* job : finished) {
        // A false answer leaves the job alive outside both lists, and whoever kept it must delete
        // it or submit it again. A callback that resubmits its job must therefore answer false, or
        // the queue would hold a deleted job.
        const bool release = job->callback == nullptr || job->callback->Call(job);
        if (release) delete job;
    }
}

void Leaderboards_Manager::CancelJobs(int32_t type, const void* data) {
    auto cancel = [&](Leaderboards_Job* job) {
        // A negative type matches every type, but data must be equal in any case; null matches
        // jobs that were given none, such as those from LEADERBOARDS_SubmitWrite.
        if ((type >= 0 && job->type != type) || job->data != data) return false;
        delete job;
        return true;
    };
    std::erase_if(m_queue, cancel);
    std::erase_if(m_finished, cancel);
}

void Leaderboards_Manager::CancelAllJobs(const void* data) { CancelJobs(-1, data); }

Leaderboards_ManagerPC* LEADERBOARDS_FindManager() { return s_manager; }

Leaderboards_ManagerPC* GetLeaderboardsManager() {
    if (s_manager == nullptr) s_manager = new Leaderboards_ManagerPC;
    return s_manager;
}

Leaderboards_Interface* GetLeaderboardsInterface() { return GetLeaderboardsManager(); }

void LEADERBOARDS_ReleaseManager() {
    // The destructor deletes queued and finished jobs without calling back. A later
    // GetLeaderboardsManager makes a fresh manager whose ids start again at 0.
    delete s_manager;
    s_manager = nullptr;
}

void LEADERBOARDS_Update() {
    Leaderboards_ManagerPC* manager = GetLeaderboardsManager();
    manager->Poll();
    manager->ProcessQueue();
    manager->CompleteJobs();
}

int32_t LEADERBOARDS_RequestRead(int32_t type, int32_t level, int32_t mode, int32_t firstRank,
                                 Leaderboards_Callback* callback, void* data) {
    // Type and level are not checked here: a bad pair still gets an id, and the job fails once
    // started, which its callback can read from the failed flag.
    auto* job = new Leaderboards_JobPCRead(type, level, mode, firstRank);
    job->callback = callback;
    job->data = data;
    return GetLeaderboardsInterface()->SubmitJob(job);
}

int32_t LEADERBOARDS_SubmitSession(int32_t type, int32_t player, Leaderboards_Callback* callback, void* data) {
    if (type < 7 || type > 12) return -1;
    auto* job = new Leaderboards_JobPCSession;
    job->type = type;
    job->player = static_cast<uint8_t>(player);
    job->callback = callback;
    job->data = data;
    return GetLeaderboardsInterface()->SubmitJob(job);
}

int32_t LEADERBOARDS_SubmitWrite(int32_t type, int32_t player, int32_t level, int32_t levelScore, int32_t levelTime,
                                 int32_t cumulativeScore, int32_t cumulativeTime) {
    // Level 14 is refused because the cumulative boards are written through the two totals, each
    // skipped when it is 0.
    if ((type != 5 && type != 6) || level < 0 || level >= kLeaderboardCumulative) return -1;
    auto* job = new Leaderboards_JobPCWrite;
    job->type = type;
    job->player = static_cast<uint8_t>(player);
    job->level = level;
    job->levelScore = levelScore;
    job->levelTime = levelTime;
    job->cumulativeScore = cumulativeScore;
    job->cumulativeTime = cumulativeTime;
    return GetLeaderboardsInterface()->SubmitJob(job);
}
