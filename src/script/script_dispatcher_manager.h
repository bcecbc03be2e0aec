// The dispatcher manager: the one list of started dispatcher script objects,
// which code that observes a game-wide happening walks to tell each of them.
// This holds the registration and the instance-died broadcast that the damage
// and removal code raise; the dispatcher script class registers its objects
// while they are started. Main thread only.
#pragma once
#include "core/containers/linked_list.h"

namespace qel {

class ScriptObject;

class ScriptDispatcherManager {
public:
    virtual ~ScriptDispatcherManager();

    // Appended in the order of starting; an object started twice is listed twice.
    void Register(ScriptObject* dispatcher);
    // Removes the first entry of the object; logs when there is none.
    void Unregister(ScriptObject* dispatcher);
    bool IsRegistered(const ScriptObject* dispatcher) const;

    // Raises the instance-died event (the dispatcher death notification) on every
    // dispatcher, in list order, with the dying object. Dispatchers unregistered
    // by a handler during the walk are skipped; ones registered meanwhile wait
    // for the next broadcast.
    void BroadcastInstanceDied(ScriptObject* dying);
    // The dispatcher events raised the same way, each with the same arguments
    // for every dispatcher: 0 an animated value finished playing (its owner and
    // the animation value's address), 1 and 2 a character attached to or left a
    // markup item (0 and the markup value's address), 7 and 8 the two camera
    // notifications (the address of the camera's two-word record).
    void BroadcastAnimationFinished(ScriptObject* owner, uint32_t animationValue);
    void BroadcastMarkupAttach(uint32_t markupValue);
    void BroadcastMarkupDetach(uint32_t markupValue);
    void BroadcastCamera7(uint32_t record);
    void BroadcastCamera8(uint32_t record);

    LinkedList<ScriptObject*> m_dispatchers;

private:
    void Broadcast(uint32_t event, int32_t argc, const uint32_t* args);
};

class VQDispatcherManager : public ScriptDispatcherManager {};

// Creates the one manager (again only after DeleteDispatcherManager).
void CreateDispatcherManager();
// Deletes the manager; its list is cleared. Safe to call again.
void DeleteDispatcherManager();
// Empties the manager's list of registered dispatchers (no manager: nothing).
void DestroyDispatcherList();
ScriptDispatcherManager* GetDispatcherManager();

}  // namespace qel
