// The UI's list of named script objects (the popup screens): each entry keeps
// its name, its creation time, a value and a rooted script object. One list,
// made on first use. Main thread only.
#pragma once
#include <cstdint>
#include <list>
#include <string>

#include "script/gc_handle.h"

namespace qel {
class ScriptObject;
}

class NamedObjectList {
public:
    struct Entry {
        std::string name;
        uint64_t createdMs = 0;
        float value = 0.0f;
        qel::GCRoot object;
    };

    // Appends an entry that holds the object as a root.
    void Add(const char* name, qel::ScriptObject* object, uint64_t createdMs, float value);
    // The object of the first entry of that name (names compare as text);
    // null when none has it.
    qel::ScriptObject* Find(const char* name) const;
    // The first entry of that name, or whose object has that id (its address
    // in the script arena): its object is stopped and released (a full
    // collection is asked for), the entry goes. False when none matched.
    bool RemoveFirst(const char* name);
    bool RemoveFirstWithId(int32_t id);
    size_t Count() const { return m_entries.size(); }
    const std::list<Entry>& Entries() const { return m_entries; }
    // Releases every entry's object, frees the entries and asks for a full
    // script collection.
    void Clear();
    // Stops every entry's object (kept alive by a root of its own while it
    // stops, and shaded first while the collector marks), then drops them all.
    void StopAll();
    // The timed screen events: every entry with a delay (value, seconds; -1
    // none) that has passed since its creation has its screen event called,
    // its object held by a root meanwhile. Entries are not re-armed here:
    // their handlers remove or re-arm them. The walk stops when the list
    // becomes empty or a handler took out the entry it would go on to.
    void RunTimedEvents(uint64_t nowMs);

    // The popup screen class (a script type id; 0: none).
    int32_t popupTypeId = 0;

private:
    void Remove(std::list<Entry>::iterator it);
    std::list<Entry> m_entries;
};

// The list, made on first use.
NamedObjectList& GetNamedObjectList();
// The list when it exists; null before its first use and after its release.
NamedObjectList* FindNamedObjectList();
// Stops every object of the list and deletes the list. Safe to call again.
void DestroyNamedObjectList();

// Makes a popup of the list's class: a rooted, started object in a new entry,
// its setup function called with the text and its open event raised. False
// (nothing made) without the class.
bool UI_AddPopup(const char* name, const char* text, float value);
