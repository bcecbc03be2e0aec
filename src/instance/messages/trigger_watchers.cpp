/*
 * Hands out watcher nodes from one fixed array and threads them through lists that trigger objects
 * and instances own. A node leaves the free chain in WATCHERS_Track, joins the trigger's list and,
 * if its object has an instance, that instance's list too. It can come back from either side, and
 * the release functions take it out of the other list before it is freed. The free chain stays
 * empty until WATCHERS_CreatePool has run, so tracking a new object fails before that.
 */
#include "instance/messages/trigger_watchers.h"

#include <new>

#include "core/memory/allocator.h"
#include "instance/values/instance_script.h"
#include "script/script_object.h"

namespace {

InstanceWatcherNode* s_nodes = nullptr;   // kWatcherNodeCount nodes, made once
InstanceWatcherNode* s_free = nullptr;    // free chain through nextInTrigger
int32_t s_freeCount = 0;

InstanceWatcherList* WatcherList(Instance* instance) {
    return static_cast<InstanceWatcherList*>(INSTANCE_GetComponentFromMap(instance, kComponentWatchers));
}

// Takes the node out of its instance's list (when it is in one).
void UnlinkFromInstance(InstanceWatcherNode* node) {
    // The instance is found through the node's root, so this has to run before Free releases the
    // root.
    Instance* instance = INSTANCE_GetScriptInstance(node->root.Get<qel::ScriptObject>());
    InstanceWatcherList* list = instance != nullptr ? WatcherList(instance) : nullptr;
    if (list == nullptr) return;
    // A node tracked without an instance has no predecessor and is not first. Without this test,
    // taking it out would set the list's first node to null and lose the others.
    bool linked = list->first == node || node->prevInInstance != nullptr;
    if (!linked) return;
    if (node->prevInInstance != nullptr)
        node->prevInInstance->next = node->next;
    else
        list->first = node->next;
    if (node->next != nullptr) node->next->prevInInstance = node->prevInInstance;
}

void UnlinkFromTrigger(InstanceWatcherNode* node) {
    if (node->owner == nullptr) return;
    // Walks the addresses of the links rather than the nodes, so removing the head and removing a
    // middle node are the same write.
    for (InstanceWatcherNode** at = node->owner; *at != nullptr; at = &(*at)->nextInTrigger) {
        if (*at != node) continue;
        *at = node->nextInTrigger;
        break;
    }
}

// Back to the free chain; the root's release may let the collector run again.
void Free(InstanceWatcherNode* node) {
    // Both unlinks must be done by now: nextInTrigger is reused for the free chain below, and a
    // node still in a trigger's list would join the two chains.
    node->root.Release();
    node->next = nullptr;
    node->prevInInstance = nullptr;
    node->owner = nullptr;
    node->state = 0;
    node->inside = 0;
    node->nextInTrigger = s_free;
    s_free = node;
    ++s_freeCount;
}

}  // namespace

bool WATCHERS_CreatePool() {
    if (s_nodes != nullptr) return false;
    void* memory = qel::GetDefaultAllocator()->Alloc(sizeof(InstanceWatcherNode) * kWatcherNodeCount,
                                                     qel::kMemTagMisc);
    if (memory == nullptr) return false;
    s_nodes = static_cast<InstanceWatcherNode*>(memory);
    s_free = nullptr;
    s_freeCount = 0;
    // Runs from the last node down so that the chain starts at s_nodes[0] and hands nodes out in
    // array order.
    for (int32_t i = kWatcherNodeCount - 1; i >= 0; --i) {
        InstanceWatcherNode* node = new (&s_nodes[i]) InstanceWatcherNode;
        node->nextInTrigger = s_free;
        s_free = node;
        ++s_freeCount;
    }
    return true;
}

bool WATCHERS_PoolExists() { return s_nodes != nullptr; }
int32_t WATCHERS_FreeCount() { return s_freeCount; }

int32_t WATCHERS_CountList(InstanceWatcherNode* const* head) {
    int32_t n = 0;
    for (const InstanceWatcherNode* node = head != nullptr ? *head : nullptr; node != nullptr;
         node = node->nextInTrigger)
        ++n;
    return n;
}

InstanceWatcherList* WATCHERS_EnsureList(Instance* instance) {
    if (instance == nullptr) return nullptr;
    if (InstanceWatcherList* list = WatcherList(instance)) return list;
    void* memory = qel::GetDefaultAllocator()->Alloc(sizeof(InstanceWatcherList), qel::kMemTagMisc);
    if (memory == nullptr) return nullptr;
    auto* list = new (memory) InstanceWatcherList;
    list->instance = instance;
    // Marks the list as allocated here; WATCHERS_ReleaseInstance destroys and frees only lists
    // with this mark.
    list->pooled = true;
    INSTANCE_StoreComponentInMap(instance, kComponentWatchers, list);
    return list;
}

bool WATCHERS_Track(InstanceWatcherNode** head, qel::ScriptObject* object) {
    if (head == nullptr || object == nullptr) return false;
    Instance* instance = INSTANCE_GetScriptInstance(object);
    for (InstanceWatcherNode* node = *head; node != nullptr; node = node->nextInTrigger) {
        qel::ScriptObject* watched = node->root.Get<qel::ScriptObject>();
        // Two script objects of one instance count as the same watch, so a trigger gets one node
        // for them and the call still succeeds.
        if (watched == object || (instance != nullptr && INSTANCE_GetScriptInstance(watched) == instance))
            return true;
    }
    if (s_free == nullptr) return false;
    // The failing cases come before a node is taken, so a false return leaves the free chain and
    // the trigger's list as they were.
    if (instance != nullptr && WATCHERS_EnsureList(instance) == nullptr) return false;
    InstanceWatcherNode* node = s_free;
    s_free = node->nextInTrigger;
    --s_freeCount;
    node->root.Assign(object);
    node->state = instance != nullptr ? 2 : 0;
    node->inside = 0;
    node->prevInInstance = nullptr;
    node->next = nullptr;
    if (instance != nullptr) {
        InstanceWatcherList* list = WatcherList(instance);
        node->next = list->first;
        if (list->first != nullptr) list->first->prevInInstance = node;
        list->first = node;
    }
    // Holds the address of the trigger's head pointer, which must therefore stay in place while
    // nodes are in the list.
    node->owner = head;
    node->nextInTrigger = *head;
    *head = node;
    return true;
}

void WATCHERS_Untrack(InstanceWatcherNode** head, qel::ScriptObject* object) {
    if (head == nullptr || object == nullptr) return;
    for (InstanceWatcherNode* node = *head; node != nullptr; node = node->nextInTrigger) {
        if (node->root.Get<qel::ScriptObject>() != object) continue;
        UnlinkFromTrigger(node);
        UnlinkFromInstance(node);
        Free(node);
        // The walk has to end here, since Free has pointed nextInTrigger into the free chain.
        return;
    }
}

void WATCHERS_ReleaseAll(InstanceWatcherNode** head) {
    if (head == nullptr) return;
    // The head moves on before Free overwrites nextInTrigger; the loop ends when the trigger's
    // list is empty.
    while (InstanceWatcherNode* node = *head) {
        *head = node->nextInTrigger;
        node->owner = nullptr;
        UnlinkFromInstance(node);
        Free(node);
    }
}

void WATCHERS_ReleaseInstance(Instance* instance) {
    // With the list already out of the map, its nodes only need to leave their triggers' lists;
    // this loop walks the instance's chain itself.
    auto* list = static_cast<InstanceWatcherList*>(INSTANCE_RemoveComponentFromMap(instance, kComponentWatchers));
    if (list == nullptr) return;
    // Only pool nodes are ours to return; anything else stays with its owner.
    const bool pooled = s_nodes != nullptr;
    for (InstanceWatcherNode* node = list->first; node != nullptr;) {
        // Read first, because Free clears the link.
        InstanceWatcherNode* next = node->next;
        if (pooled && node >= s_nodes && node < s_nodes + kWatcherNodeCount && node->owner != nullptr) {
            UnlinkFromTrigger(node);
            Free(node);
        }
        node = next;
    }
    list->first = nullptr;
    if (list->pooled) {
        list->~InstanceWatcherList();
        qel::GetDefaultAllocator()->Free(list);
    }
}
