/*
 * Gives small enemy work items their turns under a per-frame budget. The static lists link
 * themselves into one chain per phase as they are constructed; RegisterEnemyProcess finds a list
 * by name and adds a process, and RunProcessPhase walks the chain, each list resuming at its own
 * cursor. A process and its list refer to each other through the slot and listPosition, so a
 * removal takes effect at once but leaves a hole, which the list's next Run closes before it
 * visits anything. The chain heads are shared state, so a list must exist before a process can
 * register with it by name.
 */
#include "ai/enemy_process.h"

#include <cstring>
#include <limits>

#include "camera/camera_view.h"
#include "core/math/matrix.h"
#include "instance/record/instance.h"

namespace {

// One head per phase; zero before the first list joins (constant-initialised,
// so lists built in any order before main find it ready).
EnemyProcessList* s_chains[kEnemyProcessPhases] = {};

bool ValidPhase(int32_t phase) { return phase >= 0 && phase < kEnemyProcessPhases; }

constexpr float kDefaultBands[3] = {39955040.0f, 249719008.0f, 998876032.0f};   // 6321, 15802.5, 31605 squared

}  // namespace

// ---- the fifteen lists ----
// Built in this order: a phase runs its lists in the reverse order, so phase 1
// runs "Combat" first and "OnScreen" last.
EnemyProcessList g_enemyListFirstThings("FirstThings", 0, kEnemyProcessUnlimitedBudget);
EnemyProcessList g_enemyListOnScreen("OnScreen", 1, 5.0f);
EnemyProcessList g_enemyListAddSenses("AddSenses", 1, 1.0f);
EnemyProcessList g_enemyListTargeting("Targeting", 1, 1.0f);
EnemyProcessList g_enemyListSense("Sense", 1, 6.0f);
EnemyProcessList g_enemyListTacticTracker("TacticTracker", 1, 6.0f);
EnemyProcessList g_enemyListBehavior("Behavior", 1, 6.0f);
EnemyProcessList g_enemyListInit("Init", 1, 1.0f);
EnemyProcessList g_enemyListCombat("Combat", 1, kEnemyProcessUnlimitedBudget);
EnemyProcessList g_enemyListProxyAdjust("ProxyAdjust", 2, kEnemyProcessUnlimitedBudget);
EnemyProcessList g_enemyListGround("Ground", 3, 5.0f);
EnemyProcessList g_enemyListRoute("Route", 3, 1.0f);
EnemyProcessList g_enemyListPositionTracker("PositionTracker", 3, kEnemyProcessUnlimitedBudget);
EnemyProcessList g_enemyListPatrolPath("PatrolPath", 3, kEnemyProcessUnlimitedBudget);
EnemyProcessList g_enemyListTurn("Turn", 3, kEnemyProcessUnlimitedBudget);

// ---- EnemyProcess ----

EnemyProcess::EnemyProcess(Instance* ownerInstance) { owner.Set(ownerInstance); }

EnemyProcess::~EnemyProcess() {
    if (list != nullptr) list->Remove(this);
}

// Adding 0.99 before the cut to an integer rounds the turn count up. With 31 processes of cost 1
// and a budget of 6, 5.17 + 0.99 gives 6 turns; an owner interval of 2 then makes the run interval
// 12 frames. An unlimited budget gives 0 turns, which the last clamp raises to 1.
void EnemyProcess::UpdateRunInterval() {
    float scale = ENEMY_GetLastUpdateInterval(owner.Get());
    // Written as a negated test so that a NaN also becomes 1.
    if (!(scale >= 1.0f)) scale = 1.0f;
    float turns = 0.0f;
    if (list != nullptr && list->budget != 0.0f)
        turns = static_cast<float>(static_cast<int32_t>(static_cast<float>(list->count) * cost / list->budget + 0.99f));
    runInterval = turns * scale;
    if (!(runInterval >= 1.0f)) runInterval = 1.0f;
    nextRun = g_enemyTime;
    nextRun.Add(runInterval);
}

// ---- EnemyCameraDistPrioritizedProcess ----

EnemyCameraDistPrioritizedProcess::EnemyCameraDistPrioritizedProcess(Instance* ownerInstance)
    : EnemyProcess(ownerInstance), skipFrames{0, 1, 2}, bandLimits{kDefaultBands[0], kDefaultBands[1], kDefaultBands[2]} {}

// The distances are squared because GetDistanceBand compares squared lengths. The largest float as
// last limit keeps far enemies in band 2 instead of letting them fall through to band 0.
EnemyCameraDistPrioritizedProcess::EnemyCameraDistPrioritizedProcess(Instance* ownerInstance, float nearDistance,
                                                                     float farDistance, uint32_t middleSkip,
                                                                     uint32_t farSkip)
    : EnemyProcess(ownerInstance),
      skipFrames{0, middleSkip, farSkip},
      bandLimits{nearDistance * nearDistance, farDistance * farDistance, std::numeric_limits<float>::max()} {}

int32_t EnemyCameraDistPrioritizedProcess::GetDistanceBand(const Instance* instance) const {
    if (instance == nullptr) return 0;
    const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(nullptr);
    const float dx = instance->position.x - camera.m[3][0];
    const float dy = instance->position.y - camera.m[3][1];
    const float dz = instance->position.z - camera.m[3][2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    // The first limit that exceeds the distance wins, so the limits must ascend. At 10000 units
    // the square is 100000000, past the first default limit but inside the second, which gives
    // band 1.
    for (int32_t band = 0; band < 3; ++band)
        if (d2 < bandLimits[band]) return band;
    return 0;
}

bool EnemyCameraDistPrioritizedProcess::ShouldRun() {
    const Instance* instance = owner.Get();
    if (instance == nullptr) return true;
    // Skipped raises the counter and AfterUpdate clears it, so a band that skips 2 turns runs on
    // every third one. The band is worked out anew each time, so an enemy that comes near can run
    // at once.
    return skipCounter >= skipFrames[GetDistanceBand(instance)];
}

// ---- EnemyProcessList ----

EnemyProcessList::EnemyProcessList(const char* listName, int32_t listPhase, float listBudget)
    : name(listName), budget(listBudget), phase(listPhase) {
    if (!ValidPhase(phase)) return;
    next = s_chains[phase];
    s_chains[phase] = this;
}

EnemyProcessList::~EnemyProcessList() {
    // Its processes are not touched: at exit they may be gone already.
    if (!ValidPhase(phase)) return;
    // Walking the links rather than the lists lets the head and an inner list be unhooked in the
    // same way.
    for (EnemyProcessList** link = &s_chains[phase]; *link != nullptr; link = &(*link)->next) {
        if (*link != this) continue;
        *link = next;
        break;
    }
}

bool EnemyProcessList::Add(EnemyProcess* process) {
    if (process == nullptr || end >= kSlots) return false;
    if (process->list == this) return true;
    // Done only after the capacity test, so a failed add leaves the process in its old list.
    if (process->list != nullptr) process->list->Remove(process);
    slots[end] = process;
    process->list = this;
    process->listPosition = end;
    ++end;
    ++count;
    return true;
}

void EnemyProcessList::Remove(EnemyProcess* process) {
    if (process == nullptr || process->list != this) return;
    const int32_t at = process->listPosition;
    // The slot is emptied and nothing shifts, so a removal made during an update leaves Run's
    // cursor and the other processes' positions valid.
    if (at >= 0 && at < end && slots[at] == process) slots[at] = nullptr;
    process->list = nullptr;
    flags |= kFlagHoles;
    --count;
}

void EnemyProcessList::Compact() {
    // The process the next run would reach first, found before the slots move.
    EnemyProcess* resume = nullptr;
    if (end > 0) {
        int32_t at = cursor >= 0 && cursor < end ? cursor : 0;
        // The count limits the search to one round. With slots A, hole, C, D and the cursor on 1,
        // C is found, and the cursor is again 1 once C has moved there.
        for (int32_t k = 0; k < end && resume == nullptr; ++k) {
            resume = slots[at];
            at = at + 1 >= end ? 0 : at + 1;
        }
    }
    int32_t w = 0;
    for (int32_t r = 0; r < end; ++r) {
        EnemyProcess* p = slots[r];
        if (p == nullptr) continue;
        // Cleared before the write, since both indices name the same slot until the first hole is
        // passed.
        slots[r] = nullptr;
        slots[w] = p;
        p->listPosition = w;
        ++w;
    }
    end = w;
    cursor = resume != nullptr ? resume->listPosition : 0;
}

void EnemyProcessList::Run() {
    if (flags & kFlagHoles) {
        Compact();
        flags &= ~kFlagHoles;
    }
    // The budget is checked before each visit: a process that costs more than
    // is left still runs, and the overdraft is not carried to the next frame.
    double remaining = budget;
    const int32_t start = cursor;
    do {
        // A continue here still evaluates the loop condition, so an empty list, or a round that
        // began at slot 0, ends right after the wrap.
        if (cursor >= end) {
            cursor = 0;
            continue;
        }
        EnemyProcess* p = slots[cursor];
        if (p == nullptr || p->owner.Get() == nullptr) {
            ++cursor;
            continue;
        }
        if (!p->ShouldRun()) {
            p->Skipped();
            ++cursor;
            continue;
        }
        const int32_t at = cursor;
        p->UpdateRunInterval();
        p->Update();
        remaining -= p->cost;
        // An update may take its process out of the list (the one-shot
        // processes do) or end its enemy: only a process still in its slot
        // is touched again.
        if (slots[at] != p) {
            // The slot no longer holds the process, so the cursor steps past it unless the update
            // has already moved it.
            if (cursor == at) ++cursor;
            continue;
        }
        // Read before AfterUpdate, so that call cannot change the decision. With 0 the cursor
        // stays put, and the loop condition decides whether the process gets another turn in this
        // frame.
        const bool advance = p->advance != 0;
        p->AfterUpdate();
        if (advance) ++cursor;
    } while (remaining > 0.0 && cursor != start);
}

// ---- registration and the phases ----

EnemyProcessList* FindEnemyProcessList(const char* name, int32_t phase) {
    if (name == nullptr || !ValidPhase(phase)) return nullptr;
    for (EnemyProcessList* list = s_chains[phase]; list != nullptr; list = list->next)
        if (std::strcmp(list->name, name) == 0) return list;
    return nullptr;
}

bool RegisterEnemyProcess(Instance*, EnemyProcess* process, const char* name, int32_t phase) {
    EnemyProcessList* list = FindEnemyProcessList(name, phase);
    return list != nullptr && list->Add(process);
}

void RunProcessPhase(int32_t phase) {
    if (!ValidPhase(phase)) return;
    for (EnemyProcessList* list = s_chains[phase]; list != nullptr; list = list->next) list->Run();
}

EnemyProcessList* EnemyProcessPhaseHead(int32_t phase) { return ValidPhase(phase) ? s_chains[phase] : nullptr; }
