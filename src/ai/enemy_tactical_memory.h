// What an enemy remembers of the tactical points it used: the point it is
// going to or holds now, the last one it reached (with a ring of the last
// eight positions), the points that failed it, its cover record and cover
// hold time, its flank side choice, whether it stands at cover, and the
// positions its tactics have used. Kept in the enemy's combat record; the
// operations that need the enemy live with the tactical point code
// (ai/behavior/enemy_tactical_points.h). Main thread only; no allocation.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "core/math/vector.h"

struct Instance;
struct EnemyFlankParams;

// Kinds of the previous tactical point.
inline constexpr int32_t kTacticalPointFlank = 1;
inline constexpr int32_t kTacticalPointCover = 3;

struct EnemyTacticalMemory {
    static constexpr int32_t kRecent = 8;
    static constexpr int32_t kBadPoints = 16;

    struct Current {
        qel::Vector3 point;
        int32_t layer = 0;
        int32_t area = -1;
        int32_t pointId = -1;
        Instance* object = nullptr;
        uint32_t objectSerial = 0;
    };
    struct Previous {
        qel::Vector3 point;
        int32_t area = -1;
        int32_t pointId = -1;
        Instance* object = nullptr;
        uint32_t objectSerial = 0;
        int32_t kind = 0;   // kTacticalPoint...
    };
    // A point (its id) or an object that failed the enemy, with its area.
    struct BadPoint {
        int32_t pointId = -1;
        const Instance* object = nullptr;
        int32_t area = -1;
        uint8_t isObject = 0;
    };
    // The cover the enemy holds: the point, the direction it faces its
    // threat along, the lateral band it is sheltered in, and the point's id
    // and area. The band is a sector while lower < upper.
    struct CoverRecord {
        qel::Vector3 point;
        qel::Vector3 direction;
        float upper = 0.0f;
        float lower = 0.0f;
        int32_t pointId = -1;
        int32_t area = -1;
        bool HasSector() const { return lower < upper; }
    };
    // Whether the enemy stands at cover, holds a claim there and keeps its
    // cover through a flank, and the at-cover record whose flank parameters
    // its flanks then use.
    struct AtCoverState {
        uint8_t atCover = 0;
        uint8_t claimed = 0;
        uint8_t kept = 0;
        const EnemyFlankParams* record = nullptr;
        void Clear() { *this = AtCoverState{}; }
    };
    // The positions the enemy's tactics used: pairs {record, key} with one
    // bit each.
    struct UsedPositions {
        static constexpr int32_t kPairs = 16;
        int32_t count = 0;
        uint32_t bits = 0;
        int32_t records[kPairs] = {};
        int32_t keys[kPairs] = {};
        // A pair {record, key} is kept with its bit set / clear.
        bool HasWithBitSet(int32_t record, int32_t key) const { return Find(record, key, true); }
        bool HasWithBitClear(int32_t record, int32_t key) const { return Find(record, key, false); }

    private:
        bool Find(int32_t record, int32_t key, bool bitSet) const {
            for (int32_t i = 0; i < count && i < kPairs; ++i)
                if (records[i] == record && keys[i] == key && (((bits >> i) & 1u) != 0) == bitSet) return true;
            return false;
        }
    };

    Current current;
    Previous previous;
    qel::Vector3 recent[kRecent];
    int32_t recentNext = 0;
    int32_t recentCount = 0;     // entries written so far (at most kRecent)
    BadPoint bad[kBadPoints];
    int32_t badCount = 0;
    GameTime badChangeTime{};
    CoverRecord cover;
    GameTime coverHoldTime{};
    GameTime flankSideTime{};
    int32_t flankSide = 0;       // 0: not chosen yet
    // The combat phase a reached point restarts, and when it started.
    int32_t phase = 0;
    GameTime phaseStart{};
    AtCoverState atCover;
    UsedPositions used;
};
