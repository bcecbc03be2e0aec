// What the subsystems may ask of the application shell, which sits above them:
// the waiting frame a level load runs while it waits, the file-system service
// step and the frame update. The shell installs its implementation at start-up;
// until then (and in tests that install none) every call does nothing and
// reports "nothing happened".
#pragma once
#include <cstdint>

class IShellServices {
public:
    virtual ~IShellServices() = default;
    // One waiting frame: the loading indicator, the systems that must keep
    // running, and a drawn frame. `full` also ticks the background systems.
    virtual void UpdateWhileWaiting(bool full) = 0;
    // Pumps the file system and the network once; true when the file system
    // reported status 1 before or after the pump.
    virtual bool ServiceFileSystem() = 0;
    // The frame update with the step in frames; false once the game should quit.
    virtual bool FrameUpdate(float step) = 0;
    // The reduced frame blocking loops (the movie player) run each pass: the
    // front end's systems, the scripts, a collection step and the message
    // pump; false once the game should quit.
    virtual bool TickBackgroundSystems(float) { return true; }
    // False once the message pump has seen the quit message or a quit was
    // requested (the window closed, the game told to end); a wait ends then.
    virtual bool IsRunning() { return true; }
    // Queues a movie for the start of the next main-loop pass (the shell's one
    // movie queue); a request replaces a pending one.
    virtual void RequestMovie(const char* /*name*/, int32_t /*flag*/) {}
    // A queued movie waits for its pass.
    virtual bool MoviePending() const { return false; }
};

// Installs the shell's services (null restores the do-nothing form). Main thread,
// at start-up.
void SetShellServices(IShellServices* services);
IShellServices& GetShellServices();

// The localised text of a text-table id, as the shell's table gives it: the
// UI's localised-text properties read their texts through this. Without an
// installed lookup (tests that install none) every id gives
// kShellTextOutOfRange, the table's own answer for an id it does not hold.
inline constexpr const char* kShellTextOutOfRange = "ERROR OUT OF TABLE RANGE";
using LocalTextLookup = const char* (*)(int id);
// Installs the lookup (null restores the fallback). Main thread, at start-up.
void SetLocalTextLookup(LocalTextLookup lookup);
// Never null.
const char* ShellLocalText(int id);
