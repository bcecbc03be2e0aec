// Start and stop of the job worker threads. The workers take job and signal
// entries from one global ring; chains (job_chain.h) feed it.
#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace qel {

constexpr int32_t kJobWorkerCountAutomatic = -1;
// Size of the worker handle table; the worker count is clamped to it.
constexpr int32_t kMaxJobWorkers = 32;
constexpr size_t kMinJobWorkerStackSize = 256 * 1024;
constexpr size_t kDefaultJobWorkerStackSize = 512 * 1024;

// The worker count setting read by InitJobSystem: kJobWorkerCountAutomatic (the
// default) takes one fewer than the logical processors; 0 or more is used as
// given. Tests set it so that both chain kinds run on any machine.
void SetJobWorkerCountSetting(int32_t count);
int32_t GetJobWorkerCountSetting();

// Stack size of workers started from now on; never below kMinJobWorkerStackSize.
void SetJobWorkerStackSize(size_t bytes);
size_t GetJobWorkerStackSize();

// Called once by start-up after the device settings are chosen: counts the
// logical processors and starts the workers. With no worker every chain created
// afterwards runs its jobs on the calling thread. Always true.
bool InitJobSystem();
// Starts `count` workers (clamped to kMaxJobWorkers). Workers whose thread cannot
// be created are left out; when none starts, chains stay unthreaded. Always true.
bool StartJobWorkers(int32_t count);
// Tests: decides for each worker index whether its thread may be created, as if
// the others failed to start (null, the default: every one may).
void SetJobWorkerStartFilter(bool (*mayStart)(int32_t index));
// Called once by shutdown after every chain has been waited for. Entries still
// in the ring are dropped, not run. Does nothing when no worker runs. A threaded
// chain used afterwards runs a job on the caller when it holds nothing back;
// otherwise (and when waited for with jobs unfinished) it ends the process.
void StopJobWorkers();

// Whether workers run; chains created while this holds are threaded.
bool JobWorkersExist();
// Workers actually running.
int32_t GetJobWorkerCount();
// True on a worker thread.
bool IsJobWorkerThread();

// The worker count InitJobSystem derives from a setting and a processor count.
int32_t JobWorkerCountFor(int32_t setting, int32_t logicalProcessors);

// Logical processors, counted by pinning the calling thread to each processor of
// the system in turn. 1 when the process's affinity differs from the system's,
// so that a process confined to some processors starts no worker.
int32_t CountLogicalProcessors();

using CpuMask = std::bitset<1024>;
// The count above from given masks; `pin` tries to pin the calling thread to one
// processor and reports success.
int32_t CountProcessorsFromMasks(const CpuMask& process, const CpuMask& system,
                                 const std::function<bool(int32_t cpu)>& pin);

}  // namespace qel
