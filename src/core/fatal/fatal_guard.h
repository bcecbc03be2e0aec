// Guarded calls for the fatal path: a hook that throws, faults, aborts or raises
// a further fatal error ends only its own call. Internal to core_fatal.
#pragma once

namespace fatal_detail {

// Runs fn(context); returns false when it did not come back normally. A fault is
// left by a jump out of the signal handler, so destructors of the hook's frames
// do not run: acceptable only because the process is about to end.
bool RunGuarded(void (*fn)(void* context), void* context);

// Leaves the calling thread's innermost guarded call as a failure; returns only
// when the thread is in none.
void LeaveActiveGuard();

// Writes the pieces to stderr with write(2): no stdio lock, no allocation.
void WriteStderr(const char* a, const char* b = nullptr, const char* c = nullptr);

}  // namespace fatal_detail
