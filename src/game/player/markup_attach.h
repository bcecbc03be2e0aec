// What a character attaching to or leaving a markup item tells the scripts.
// The listeners are the live markup values: every value that names the item
// hears of it through its owner's events (a unit's 4 and 6 on attach, 5 and
// 7 on detach; an instance's 38, 40, 42 and 39, 41, 43), and the
// dispatchers hear of it. The movement code that attaches characters calls
// these. Main thread only.
#pragma once
#include <cstdint>

struct Instance;
struct MarkupItem;
struct NtMarkup;

// An attach or detach: the item, the character (may be null: the events
// that carry the character's instance reference are then not raised) and
// the attach flag (0: detach).
struct MarkupScriptEvent {
    MarkupItem* item = nullptr;
    Instance* character = nullptr;
    int32_t attach = 0;
};

// One listening markup value and the script object that holds it.
class MarkupScriptListener {
public:
    explicit MarkupScriptListener(NtMarkup* value) : m_value(value) {}
    // The item the value names, and whether it is the event's: both exist
    // and the item is the one named, not only one of the same owner (two
    // items of one owner are told apart).
    MarkupItem* Target() const;
    bool Hears(const MarkupScriptEvent& event) const;
    // The attach events when the event's flag is set, else the detach events.
    void Dispatch(const MarkupScriptEvent& event) const;
    // The release (detach) of the event's item, by the owner's kind: an
    // instance's script hears 39 and 41, and 43 only when the item's owner
    // has the instance's intro id; a unit's hears 5 with the character and 7
    // with the item's owner (none for markup without owner). Then the
    // dispatchers. Nothing without an owning script object.
    void Release(const MarkupScriptEvent& event) const;

private:
    // The four event kinds: the instance's one-argument and two-argument
    // events, the unit's two-argument event and either one's three-argument
    // event (only with a character). `args` = {value, 0, character}.
    void Call1(bool attach, const uint32_t* args) const;
    void Call2A(bool attach, const uint32_t* args) const;
    void Call2B(bool attach, const uint32_t* args) const;
    void Call3(bool attach, const uint32_t* args) const;
    NtMarkup* m_value;
};

class MarkupScriptListeners {
public:
    static MarkupScriptListeners& Get();
    // Tells every listener that hears the event, in registration order;
    // handlers may make or drop values meanwhile (those gone are skipped).
    // Returns how many heard it.
    int32_t NotifyAttach(const MarkupScriptEvent& event);
};

// A watcher's release notification (the watcher's Release).
void MarkupWatcher_NotifyRelease(const MarkupScriptListener& watcher, const MarkupScriptEvent& event);

// The same through the global list. Return how many values named the item.
int32_t PLAYER_MarkupAttached(MarkupItem* item, Instance* character);
int32_t PLAYER_MarkupDetached(MarkupItem* item, Instance* character);
