// The leaderboards: 60 boards (score and time, single player and co-op, a
// board per level and a cumulative one of each), reached through queued jobs.
// A job is submitted to the manager, started and polled by the manager's
// frame pass while it waits for the online service's call results, then its
// completion callback runs and the job is released. One job runs at a time.
// Main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/util/callback.h"
#include "platform/online/online_binders.h"

// The board table: slots 0-2 empty; 3-17 single-player score (levels 0-13,
// then cumulative), 18-32 co-op score, 33-47 single-player time, 48-62 co-op
// time.
constexpr int32_t kLeaderboardSlots = 63;
constexpr int32_t kLeaderboardLevels = 15;       // 14 levels and the cumulative board
constexpr int32_t kLeaderboardCumulative = 14;
// Null for an empty slot or one outside the table.
const char* Leaderboards_BoardName(int32_t slot);
// The slot of board type 1-4 (score single, score co-op, time single, time
// co-op) and level index 0-14; -1 outside them.
int32_t Leaderboards_BoardSlot(int32_t type, int32_t level);

class Leaderboards_Job;
using Leaderboards_Callback = qel::CallbackBase1P<bool, Leaderboards_Job*>;

class Leaderboards_Job {
public:
    enum State : int32_t { kNew = 0, kQueued = 1, kStarting = 2, kWaiting = 3, kDone = 4 };
    virtual ~Leaderboards_Job() = default;
    virtual void Update() = 0;
    virtual void Start() = 0;
    virtual void Poll() = 0;

    int32_t state = kNew;
    int32_t jobId = -1;
    int32_t type = 0;
    int32_t level = 0;
    int32_t readMode = 0;
    bool failed = false;
    uint8_t player = 0;
    // Runs when the job is complete; true (or no callback) lets the manager
    // delete the job. Not owned.
    Leaderboards_Callback* callback = nullptr;
    // The caller's data (the menu state that asked).
    void* data = nullptr;

protected:
    void Finish(bool failedNow) {
        if (failedNow) failed = true;
        state = kDone;
    }
};

class Leaderboards_JobPC : public Leaderboards_Job {
public:
    // 1 -> 2 and Start; 2 Start; 3 Poll; 4 nothing.
    void Update() override;
    // While waiting, the service's callbacks run.
    void Poll() override;
};

// Read modes.
constexpr int32_t kLeaderboardFriends = 0;
constexpr int32_t kLeaderboardAroundUser = 1;
constexpr int32_t kLeaderboardGlobal = 2;

class Leaderboards_JobPCRead final : public Leaderboards_JobPC {
public:
    struct Entry {
        uint64_t steamId = 0;
        int32_t rank = 0;
        int32_t score = 0;
    };
    Leaderboards_JobPCRead(int32_t boardType, int32_t levelIndex, int32_t mode, int32_t firstRank);
    void Start() override { HandleStart(); }
    void HandleStart();

    std::string boardName;
    int32_t pageSize = 10;
    int32_t firstRank = 1;
    std::vector<Entry> entries;
    int32_t totalEntries = 0;
    bool foundSelf = false;

    // The page that starts with the user of rank `rank`: ranks 21-30 for 23,
    // 11-20 for 20; at least 1.
    static int32_t PageStartFor(int32_t rank);

private:
    void OnFound(stm::LeaderboardFindResult_t* result, bool ioFailure);
    void OnDownloaded(stm::LeaderboardScoresDownloaded_t* result, bool ioFailure);
    void DownloadRange(stm::LeaderboardHandle board);
    stm::CCallResult<Leaderboards_JobPCRead, stm::LeaderboardFindResult_t> m_find;
    stm::CCallResult<Leaderboards_JobPCRead, stm::LeaderboardScoresDownloaded_t> m_download;
    bool m_firstPass = true;
};

// Types 5 (single player) and 6 (co-op).
class Leaderboards_JobPCWrite final : public Leaderboards_JobPC {
public:
    struct LeaderBoardContext {
        stm::CCallResult<Leaderboards_JobPCWrite, stm::LeaderboardFindResult_t> find;
        stm::CCallResult<Leaderboards_JobPCWrite, stm::LeaderboardScoreUploaded_t> upload;
        uint8_t failed = 0;
        uint8_t done = 0;
        std::string boardName;
        int32_t value = 0;
    };
    static constexpr int32_t kMaxContexts = 8;

    void Start() override { HandleStart(); }
    void HandleStart();
    void Poll() override;

    int32_t levelScore = 0;
    int32_t cumulativeScore = 0;
    int32_t levelTime = 0;
    int32_t cumulativeTime = 0;
    LeaderBoardContext contexts[kMaxContexts];
    int32_t contextCount = 0;

private:
    void AddContext(int32_t slot, int32_t value, bool timeBoard);
    void OnFound(stm::LeaderboardFindResult_t* result, bool ioFailure);
    void OnUploaded(stm::LeaderboardScoreUploaded_t* result, bool ioFailure);
};

// Types 7-12: finish at once (failed when the user is not logged on).
class Leaderboards_JobPCSession final : public Leaderboards_JobPC {
public:
    void Start() override;
};

class Leaderboards_Interface {
public:
    virtual ~Leaderboards_Interface() = default;
    // Gives the job the next id when it has none, queues it; the job's id.
    int32_t SubmitJob(Leaderboards_Job* job);

protected:
    int32_t m_nextJobId = 0;
    std::deque<Leaderboards_Job*> m_queue;
    std::vector<Leaderboards_Job*> m_finished;
};

class Leaderboards_Manager : public Leaderboards_Interface {
public:
    ~Leaderboards_Manager() override;
    virtual void Poll() {}
    // Updates the queue's head until one is not done; done heads move to the
    // finished list.
    virtual void ProcessQueue();
    // Runs each finished job's callback; a job whose callback answers true,
    // or that has none, is deleted; it leaves the list either way.
    virtual void CompleteJobs();
    // Drops every job of the caller's data of these types, queued or
    // finished, without calling back.
    void CancelJobs(int32_t type, const void* data);
    // Every job of the caller's data, whatever its type.
    void CancelAllJobs(const void* data);
    size_t QueuedCount() const { return m_queue.size(); }
};

class Leaderboards_ManagerPC final : public Leaderboards_Manager {};

Leaderboards_ManagerPC* GetLeaderboardsManager();
Leaderboards_Interface* GetLeaderboardsInterface();
// The manager when one exists (never makes one).
Leaderboards_ManagerPC* LEADERBOARDS_FindManager();
// Shutdown: the manager and every job it holds go.
void LEADERBOARDS_ReleaseManager();

// The frame's pass: the manager's Poll, ProcessQueue and CompleteJobs.
void LEADERBOARDS_Update();
// Builds a read job (page size 10, 100 in mode 0) and submits it; its id.
int32_t LEADERBOARDS_RequestRead(int32_t type, int32_t level, int32_t mode, int32_t firstRank,
                                 Leaderboards_Callback* callback, void* data = nullptr);
// Builds a session job (types 7-12) and submits it; its id (-1 for another type).
int32_t LEADERBOARDS_SubmitSession(int32_t type, int32_t player, Leaderboards_Callback* callback,
                                   void* data = nullptr);
// A write job for board type 5 or 6 and a level's position 0-13.
int32_t LEADERBOARDS_SubmitWrite(int32_t type, int32_t player, int32_t level, int32_t levelScore, int32_t levelTime,
                                 int32_t cumulativeScore, int32_t cumulativeTime);
