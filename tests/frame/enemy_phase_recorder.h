// The enemy phases a frame runs, in order, seen through the process lists: one
// process in a list of each phase notes its phase when its list runs it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "ai/enemy_process.h"

class EnemyPhaseRecorder {
public:
    explicit EnemyPhaseRecorder(Instance* owner) {
        const char* lists[kEnemyProcessPhases] = {"FirstThings", "OnScreen", "ProxyAdjust", "Turn"};
        for (int32_t phase = 0; phase < kEnemyProcessPhases; ++phase) {
            m_processes.push_back(std::make_unique<Noter>(owner, phase, &phases));
            RegisterEnemyProcess(owner, m_processes.back().get(), lists[phase], phase);
        }
    }
    std::vector<int32_t> phases;

private:
    struct Noter : EnemyProcess {
        Noter(Instance* owner, int32_t p, std::vector<int32_t>* out) : EnemyProcess(owner), phase(p), log(out) {}
        void Update() override { log->push_back(phase); }
        int32_t phase;
        std::vector<int32_t>* log;
    };
    std::vector<std::unique_ptr<Noter>> m_processes;
};
