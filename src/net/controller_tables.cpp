// The network ids and the two controller tables: the host's counter and a
// joining machine's blocks, the local table and the remote table (network
// objects) of 500 buckets by id modulo 500, the pending list of controllers
// waiting for ids, and the creation, lookup and removal of controllers.
// Main thread only.
#include <new>

#include "core/debug/debug_channels.h"
#include "instance/record/instance.h"
#include "net/controller_announce_packets.h"
#include "net/instance_control_packets.h"
#include "net/network_id_packets.h"
#include "net/network_manager.h"
#include "net/packet_catalogue.h"
#include "net/packet_kinds.h"

// Gives instances their network controllers and keeps them reachable by id until they are freed.
// On the usual local path a Create method builds the controller in a pool, MakeLocal takes an id
// for it, and FinalizeLocalControllerCreation links it into its bucket and announces it. If a
// joining machine's block is spent, the controller waits on the pending list until
// ReceiveNetworkIDAllocation brings new ids. Remote controllers come with their id and go straight
// into their table. Bucket chains and the pending list share the one next link, so a controller
// can be in only one of them at a time. Unlink also frees, so instance slots must be cleared
// before it.
NetworkManager::ControllerAssignedHandler NetworkManager::s_controllerAssigned = nullptr;
// A hook may be null and is tested before each call here. Without it the code falls back: sections
// are not found, a removal is not broadcast, and TakeOver judges an enemy by the controller's
// kind.
NetworkManager::ControllerTableHooks NetworkManager::s_tableHooks;

namespace {

// Ids 7, 507 and 1007 all fall into bucket 7, so a lookup must still compare the full id along the
// chain.
size_t Bucket(uint16_t id) { return id % NetworkManager::kControllerBuckets; }

// A chain of a table goes on only through entries carrying its flag.
InstanceNetworkController* Walk(InstanceNetworkController* const* table, uint32_t flag, uint16_t id, InstanceNetworkController** previous) {
    // Trails one entry behind the walk. A null in previous means either that the match is the head
    // or that nothing matched; only the return value tells the two apart.
    InstanceNetworkController* before = nullptr;
    for (InstanceNetworkController* c = table[Bucket(id)]; c != nullptr && (c->flags & flag) != 0; c = c->next) {
        if (c->networkId == id) {
            if (previous != nullptr) *previous = before;
            return c;
        }
        before = c;
    }
    if (previous != nullptr) *previous = nullptr;
    return nullptr;
}

// Duplicates a packet through its wire form, since only the base type is known here. The result
// does not depend on the source packet's lifetime.
std::unique_ptr<Packet> Copy(const Packet& packet) {
    uint8_t bytes[kPacketBlockSize];
    const int32_t size = packet.GetSize();
    // A size of zero or less, or one larger than the stack buffer, gives null before Serialize can
    // write past the buffer.
    if (size <= 0 || static_cast<size_t>(size) > sizeof bytes) return nullptr;
    packet.Serialize(bytes);
    return PACKET_FromWire(bytes, static_cast<size_t>(size));
}

}  // namespace

// ---- ids -----------------------------------------------------------------------

uint16_t NetworkManager::TakeNetworkID() {
    // Only a joining machine is held to a block; the host, or a machine outside a session, counts
    // on through the whole range.
    const bool joining = IsInOnlineSession() && !IsHost();
    // The next identifier after the last one given that nothing holds (0 is
    // never an identifier, so a wrapped counter skips it); a joining machine
    // stays inside its block.
    for (uint32_t tries = 0; tries < 0xFFFFu; ++tries) {
        // Tested before the step, so the block's last id is still given. With block 100 to 131 the
        // counter starts at 99, the last success leaves it at 131, and the next call returns 0.
        if (joining && m_lastNetworkId >= m_blockLastId) return 0;
        m_lastNetworkId = static_cast<uint16_t>(m_lastNetworkId == 0xFFFFu ? 1 : m_lastNetworkId + 1);
        // An id still held in either table is passed over for good, so a block can yield fewer
        // controllers than it has ids.
        if (FindController(m_lastNetworkId) == nullptr) return m_lastNetworkId;
    }
    return 0;
}

void NetworkManager::RequestNetworkIDs() {
    // One request at a time: further controllers that run out of ids join the pending list without
    // asking again, until an allocation clears the flag.
    if (m_idRequestOutstanding) return;
    m_idRequestOutstanding = true;
    SendToHost(NetworkIDRequestPacket(kNetworkIDBlockRequest));
}

void NetworkManager::ReceiveNetworkIDRequest(uint16_t count) {
    // A count of 0 must stop here, because the end computed below would fall before the first id.
    if (!IsInOnlineSession() || !IsHost() || count == 0) return;
    const uint16_t first = NextNetworkID() == 0 ? 1 : NextNetworkID();
    // A block that would run past the last id is cut there rather than wrap
    // into ids already given.
    const uint32_t end = static_cast<uint32_t>(first) + count - 1;
    // From first 100 and count 32 the block is 100 to 131. From first 65530 and count 10 the end
    // would be 65539, so it is cut to 65535 and the block holds six ids.
    const auto last = static_cast<uint16_t>(end > 0xFFFFu ? 0xFFFFu : end);
    // Moving the host's own counter to the block's end keeps its next ids, and the next block,
    // behind the ones just handed out.
    m_lastNetworkId = last;
    BroadcastPacket(NetworkIDAllocationPacket(first, last));
}

void NetworkManager::ReceiveNetworkIDAllocation(uint16_t first, uint16_t last) {
    // A block holding id 0 (or running backwards) would give a controller
    // the "no id yet" value as its id: refused, the request stays open.
    if (IsHost() || first == 0 || last < first) return;
    // TakeNetworkID steps before it gives, so the counter starts one below the block: for 100 to
    // 131 it becomes 99 and the first id given is 100.
    m_lastNetworkId = static_cast<uint16_t>(first - 1);
    m_blockLastId = last;
    // Must be cleared before the assignment below. If this block is also too small, that call asks
    // for another, and a flag still set would swallow the request.
    m_idRequestOutstanding = false;
    AssignNetworkIDsToPendingControllers();
}

int32_t NetworkManager::PendingControllerCount() const {
    int32_t n = 0;
    for (const InstanceNetworkController* c = m_pendingHead; c != nullptr; c = c->next) ++n;
    return n;
}

bool InstanceNetworkController::HasSection(uint8_t section) const {
    // Section 0xFF stands for the whole instance, so it needs no hook. Other values are indices
    // below the hook's count: with three sections, 0 to 2 pass.
    if (section == 0xFF) return instance != nullptr;
    const auto count = NetworkManager::s_tableHooks.sectionCount;
    return instance != nullptr && count != nullptr && section < count(instance);
}

// MakeLocal returns null for a waiting controller, so the instance's localController slot does not
// show it yet. The creation packets' receivers ask here so they don't take such an instance for
// the partner's copy.
bool NetworkManager::HasPendingController(const Instance* instance) const {
    for (const InstanceNetworkController* c = m_pendingHead; c != nullptr; c = c->next)
        if (c->instance == instance) return true;
    return false;
}

void NetworkManager::AssignNetworkIDsToPendingControllers() {
    // Newest first: the head of the list.
    while (m_pendingHead != nullptr) {
        // The id is taken before the controller leaves the list, so when the block runs dry the
        // controller simply stays at the head and waits.
        const uint16_t id = TakeNetworkID();
        if (id == 0) break;
        // The downcast holds because MakeLocal, which fills this list, accepts only local
        // controllers.
        auto* controller = static_cast<InstanceLocalController*>(m_pendingHead);
        m_pendingHead = controller->next;
        // The link is about to be reused for the bucket chain, so the pending head has to move on
        // first.
        controller->next = nullptr;
        // Must precede the finalising call, which picks the bucket from the id.
        controller->SetNetworkId(id);
        FinalizeLocalControllerCreation(controller, true);
        // The local controller replaces whatever followed the host's copy.
        Instance* instance = controller->instance;
        if (instance->netController != nullptr && instance->netController != instance->localController) {
            // The slot is emptied before Unlink frees the controller, so the instance never points
            // at a released block.
            InstanceNetworkController* old = instance->netController;
            instance->netController = nullptr;
            Unlink(old);
        }
        // The slot is filled here because the original Create call returned null and its caller
        // had no controller to store.
        instance->localController = controller;
        if (s_controllerAssigned != nullptr) s_controllerAssigned(instance);
    }
    // Controllers are left only when the ids ran out, so another block is asked for and the next
    // allocation resumes the loop.
    if (m_pendingHead != nullptr) RequestNetworkIDs();
}

// ---- creation ------------------------------------------------------------------------

template <class Controller>
Controller* NetworkManager::NewLocal(Instance* instance) {
    // The object lives in pool memory through placement new, so it must be released with Destroy
    // and never with delete. An exhausted pool gives null.
    void* block = m_localPool.Alloc(sizeof(Controller), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    auto* controller = ::new (block) Controller();
    controller->instance = instance;
    controller->owner = GetLocalPlayer(0);
    return controller;
}

template <class Controller>
Controller* NetworkManager::NewRemote(Instance* instance) {
    // Taken from the remote pool; Destroy picks the pool by IsLocal, so the controller's class and
    // its pool must agree.
    void* block = m_remotePool.Alloc(sizeof(Controller), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    auto* controller = ::new (block) Controller(instance);
    controller->instance = instance;
    controller->owner = GetRemotePlayer(0);
    return controller;
}

InstanceNetworkController* NetworkManager::MakeLocal(InstanceLocalController* controller, std::unique_ptr<Packet> creation,
                                             bool broadcast) {
    // Null is accepted so that a caller can pass the result of NewLocal straight in.
    if (controller == nullptr) return nullptr;
    controller->creationPacket = std::move(creation);
    // Checked ahead of TakeNetworkID so that a spent block leads to waiting. The 0 that
    // TakeNetworkID would return leads to destruction below.
    if (IsInOnlineSession() && !IsHost() && m_lastNetworkId >= m_blockLastId) {
        // A joining machine out of ids: the controller waits for the host's block.
        controller->next = m_pendingHead;
        m_pendingHead = controller;
        RequestNetworkIDs();
        // Null here does not mean that nothing was made: the controller lives on in the pending
        // list, and AssignNetworkIDsToPendingControllers later stores it in the instance and calls
        // the handler.
        return nullptr;
    }
    const uint16_t id = TakeNetworkID();
    if (id == 0) {
        // The controller is in no list yet, so it goes straight back to its pool without Unlink.
        Destroy(controller);
        return nullptr;
    }
    controller->SetNetworkId(id);
    FinalizeLocalControllerCreation(controller, broadcast);
    return controller;
}

void NetworkManager::FinalizeLocalControllerCreation(InstanceLocalController* controller, bool broadcast) {
    if (controller == nullptr) return;
    // A reference to the bucket's head, so the assignment below changes the table itself. The
    // newest controller comes first in its chain.
    InstanceNetworkController*& head = m_localTable[Bucket(controller->networkId)];
    controller->next = head;
    head = controller;
    // While creation sends are allowed, the controller's own packet goes out whatever the
    // broadcast argument says, and a controller without a packet is not announced at all.
    if (CreationSendsAllowed()) {
        if (controller->creationPacket != nullptr) BroadcastPacket(*controller->creationPacket);
        return;
    }
    // The lighter announcement carries only the id and the intro id. Its receiver looks for an
    // active instance with that intro and makes none, so the copy must already exist there.
    if (broadcast && controller->instance != nullptr)
        BroadcastPacket(CreateRemoteControllerPacket(controller->networkId, controller->instance->introUniqueID));
}

namespace {

// The creation data's prepared packet, else the kind's own built from it.
template <class Built>
std::unique_ptr<Packet> CreationOf(const ControllerCreationData& data) {
    // A prepared packet wins. If it cannot be copied the result is null, with no fallback to the
    // built one, and the controller then has no creation packet.
    if (data.packet != nullptr) return Copy(*data.packet);
    // The network id is passed as 0 because MakeLocal takes the real one only after this packet is
    // built.
    if constexpr (std::is_same_v<Built, CreationPacket>)
        return std::make_unique<CreationPacket>(0, data.objectId);
    else
        return std::make_unique<InstanceCreationPacket>(0, data.objectId, data.introUniqueId);
}

// Describes a spawned instance by its spawner, entry and position instead of only by an intro.
std::unique_ptr<Packet> SpawnCreationOf(const SpawnControllerCreationData& data) {
    auto packet = std::make_unique<InstanceSpawnPacket>();
    InstanceSpawnData& r = packet->Record();
    r.base.base.objectId.Set(0);
    r.base.introUniqueId.Set(data.uniqueId);
    for (int k = 0; k < 3; ++k) r.position.v[k].Set(data.position[k]);
    // The receiver looks this id up among its network objects and drops the packet if no instance
    // stands under it, so the spawner must be known to the partner first.
    r.spawnerId.Set(data.generatorControllerId);
    r.entry = data.entryIndex;
    r.parameter.Set(0);
    return packet;
}

}  // namespace

// Returns the controller without filling the instance's localController slot. That is left to the
// caller, as TakeOver does, or to the assignment of pending controllers.
InstanceNetworkController* NetworkManager::CreateLocalController(Instance* instance, const ControllerCreationData& data) {
    if (!CanCreateLocal(instance)) return nullptr;
    InstanceLocalController* c = NewLocal<InstanceLocalController>(instance);
    if (c == nullptr) return nullptr;
    c->creation = data;
    return MakeLocal(c, CreationOf<InstanceCreationPacket>(data), true);
}

InstanceNetworkController* NetworkManager::CreateLocalController(Instance* instance, const SpawnControllerCreationData& data) {
    if (!CanCreateLocal(instance)) return nullptr;
    InstanceLocalController* c = NewLocal<InstanceLocalController>(instance);
    if (c == nullptr) return nullptr;
    c->spawn = data;
    return MakeLocal(c, SpawnCreationOf(data), true);
}

InstanceNetworkController* NetworkManager::CreatePlayerLocalController(Instance* instance, const ControllerCreationData& data) {
    if (!CanCreateLocal(instance)) return nullptr;
    PlayerLocalController* c = NewLocal<PlayerLocalController>(instance);
    if (c == nullptr) return nullptr;
    c->creation = data;
    c->kind = NetworkControllerKind::kPlayer;
    c->ResetSend();
    // A player is announced by object id without an intro id. The receiver attaches to active
    // instances of that object which it does not drive itself.
    return MakeLocal(c, CreationOf<CreationPacket>(data), true);
}

InstanceNetworkController* NetworkManager::CreateAILocalController(Instance* instance, const ControllerCreationData& data) {
    if (!CanCreateLocal(instance)) return nullptr;
    AILocalController* c = NewLocal<AILocalController>(instance);
    if (c == nullptr) return nullptr;
    c->creation = data;
    // Set before MakeLocal, which may publish the controller in the table and send its packet at
    // once.
    c->kind = NetworkControllerKind::kAI;
    return MakeLocal(c, CreationOf<InstanceCreationPacket>(data), true);
}

InstanceNetworkController* NetworkManager::CreateSpawnLocalController(Instance* instance,
                                                                const SpawnControllerCreationData& data) {
    if (!CanCreateLocal(instance)) return nullptr;
    SpawnLocalController* c = NewLocal<SpawnLocalController>(instance);
    if (c == nullptr) return nullptr;
    // Spawn data goes into its own field and creation stays as constructed, unlike in the player
    // and AI variants.
    c->spawn = data;
    c->kind = NetworkControllerKind::kSpawn;
    return MakeLocal(c, SpawnCreationOf(data), true);
}

InstanceNetworkController* NetworkManager::CreateLocalControllerForInstance(Instance* instance, bool broadcast) {
    if (!CanCreateLocal(instance)) return nullptr;
    // With no creation packet, the partner hears of this controller only through the broadcast
    // flag, and only while creation sends are not allowed.
    return MakeLocal(NewLocal<InstanceLocalController>(instance), nullptr, broadcast);
}

InstanceNetworkController* NetworkManager::CreateAILocalControllerForInstance(Instance* instance, bool broadcast) {
    if (!CanCreateLocal(instance)) return nullptr;
    AILocalController* c = NewLocal<AILocalController>(instance);
    // The null test is needed here, since the kind is written before MakeLocal can make its own
    // check.
    if (c == nullptr) return nullptr;
    c->kind = NetworkControllerKind::kAI;
    return MakeLocal(c, nullptr, broadcast);
}

// Uses an id that is already settled instead of drawing from the counter, so it neither waits on
// the pending list nor uses up the block. TakeNetworkID skips the id for as long as the controller
// holds it.
InstanceNetworkController* NetworkManager::CreateLocalControllerWithId(Instance* instance, uint16_t networkId,
                                                                       uint16_t secondId) {
    if (!CanCreateLocal(instance) || networkId == 0) return nullptr;
    // An id another instance holds here would give two instances one name.
    if (Instance* holder = GetInstanceByNetworkId(networkId, 255); holder != nullptr && holder != instance) return nullptr;
    // The check above lets the same instance through, so that its remote controller may hold the
    // id during a hand-over. A second local controller under one id is still refused.
    if (FindLocalController(networkId) != nullptr) return nullptr;
    InstanceLocalController* controller = NewLocal<InstanceLocalController>(instance);
    if (controller == nullptr) return nullptr;
    controller->creationPacket = std::make_unique<InstanceSwitchPacket>(networkId, secondId);
    controller->SetNetworkId(networkId);
    FinalizeLocalControllerCreation(controller, true);
    return controller;
}

InstanceNetworkController* NetworkManager::CreateRemoteController(Instance* instance, uint16_t networkId,
                                                            NetworkControllerKind kind) {
    // A remote controller may share its id with the local one of the same
    // instance it is about to replace (a hand-over), never with another
    // instance's controller.
    if (instance == nullptr || networkId == 0 || FindNetworkObject(networkId) != nullptr) return nullptr;
    if (const InstanceNetworkController* local = FindLocalController(networkId); local != nullptr && local->instance != instance)
        return nullptr;
    // Stays null if the kind matches no case or the pool is exhausted, and both end in the same
    // null return below.
    InstanceRemoteController* controller = nullptr;
    switch (kind) {
        case NetworkControllerKind::kAI:
        case NetworkControllerKind::kSpawn: controller = NewRemote<AIRemoteController>(instance); break;
        case NetworkControllerKind::kPlayer: controller = NewRemote<PlayerRemoteController>(instance); break;
        case NetworkControllerKind::kPlain: controller = NewRemote<InstanceRemoteController>(instance); break;
    }
    if (controller == nullptr) return nullptr;
    // The AI and spawn kinds share one class, so the kind passed in is recorded to keep them
    // apart.
    controller->kind = kind;
    controller->networkId = networkId;
    InstanceNetworkController*& head = m_remoteTable[Bucket(networkId)];
    controller->next = head;
    head = controller;
    instance->netController = controller;
    // Runs last, so the hook already finds the controller in the table and in the instance's slot.
    if ((controller->flags & InstanceNetworkController::kFlagEnemyRemote) != 0 &&
        s_tableHooks.enemyRemoteMade != nullptr)
        s_tableHooks.enemyRemoteMade(instance);
    return controller;
}

// ---- lookups -------------------------------------------------------------------------

InstanceNetworkController* NetworkManager::FindLocalController(uint16_t networkId, InstanceNetworkController** previous) const {
    // Id 0 means "no id yet". It would map to bucket 0, which also serves 500 and 1000, so it is
    // answered before any walk.
    if (networkId == 0) {
        if (previous != nullptr) *previous = nullptr;
        return nullptr;
    }
    return Walk(m_localTable, InstanceNetworkController::kFlagLocal, networkId, previous);
}

InstanceNetworkController* NetworkManager::FindNetworkObject(uint16_t networkId, InstanceNetworkController** previous) const {
    if (networkId == 0) {
        if (previous != nullptr) *previous = nullptr;
        return nullptr;
    }
    return Walk(m_remoteTable, InstanceNetworkController::kFlagRemote, networkId, previous);
}

InstanceNetworkController* NetworkManager::FindController(uint16_t networkId) const {
    // The local table wins. This matters during a hand-over, when both tables may hold the same id
    // for one instance.
    if (InstanceNetworkController* local = FindLocalController(networkId)) return local;
    return FindNetworkObject(networkId);
}

Instance* NetworkManager::GetInstanceByNetworkId(uint16_t networkId, uint8_t section) const {
    const InstanceNetworkController* found = FindController(networkId);
    Instance* instance = found != nullptr ? found->instance : nullptr;
    // Section 255 asks for the instance itself and needs no hooks.
    if (instance == nullptr || section == 255) return instance;
    const ControllerTableHooks& hooks = s_tableHooks;
    if (hooks.sectionCount == nullptr || hooks.sectionInstance == nullptr) return nullptr;
    // An index at or past the count gives null rather than the whole instance: with three
    // sections, section 3 finds nothing.
    if (section >= hooks.sectionCount(instance)) return nullptr;
    return hooks.sectionInstance(instance, section);
}

std::vector<InstanceNetworkController*> NetworkManager::TableEntries(InstanceNetworkController* const* table,
                                                                     uint32_t flag) const {
    // A snapshot in bucket order, newest first within a bucket: ids 1, 501 and 2, added in that
    // order, come out as 501, 1, 2. The pointers are not owned and go stale once their controller
    // is unlinked.
    std::vector<InstanceNetworkController*> entries;
    for (int32_t b = 0; b < kControllerBuckets; ++b)
        for (InstanceNetworkController* c = table[b]; c != nullptr && (c->flags & flag) != 0; c = c->next)
            entries.push_back(c);
    return entries;
}

std::vector<InstanceNetworkController*> NetworkManager::LocalControllers() const {
    return TableEntries(m_localTable, InstanceNetworkController::kFlagLocal);
}

// ---- removal -------------------------------------------------------------------------

void NetworkManager::Destroy(InstanceNetworkController* controller) {
    // Read before the destructor runs, because the object can no longer be asked afterwards. The
    // controller must already be out of every list.
    const bool local = controller->IsLocal();
    controller->~InstanceNetworkController();
    (local ? m_localPool : m_remotePool).Free(controller);
}

// Finds the controller by pointer, not by id, since both tables may hold the same id. It frees
// what it finds, does nothing if the controller is in no list, and leaves the instance's slots to
// the caller.
void NetworkManager::Unlink(InstanceNetworkController* controller) {
    if (controller == nullptr) return;
    InstanceNetworkController** tables[2] = {m_localTable, m_remoteTable};
    const uint32_t flags[2] = {InstanceNetworkController::kFlagLocal, InstanceNetworkController::kFlagRemote};
    for (int t = 0; t < 2; ++t) {
        InstanceNetworkController* before = nullptr;
        InstanceNetworkController* found = nullptr;
        InstanceNetworkController*& head = tables[t][Bucket(controller->networkId)];
        for (InstanceNetworkController* c = head; c != nullptr && (c->flags & flags[t]) != 0; c = c->next) {
            if (c == controller) {
                found = c;
                break;
            }
            before = c;
        }
        // Not in this table: the other one is tried, then the pending list.
        if (found == nullptr) continue;
        // A next entry without the table's flag ends the chain: the head is
        // left empty rather than pointing at it.
        InstanceNetworkController* after = found->next != nullptr && (found->next->flags & flags[t]) != 0 ? found->next : nullptr;
        if (before != nullptr)
            before->next = after;
        else
            head = after;
        found->next = nullptr;
        Destroy(controller);
        return;
    }
    // One still waiting for its id.
    for (InstanceNetworkController** link = &m_pendingHead; *link != nullptr; link = &(*link)->next) {
        if (*link != controller) continue;
        *link = controller->next;
        controller->next = nullptr;
        Destroy(controller);
        return;
    }
}

namespace {

// An instance slot holding a controller about to go is cleared, so nothing
// reaches the freed block through it.
void ClearSlots(InstanceNetworkController* controller) {
    // Only a slot that points at this very controller is cleared; the other side of a hand-over
    // keeps its own.
    Instance* instance = controller->instance;
    if (instance == nullptr) return;
    if (instance->localController == controller) instance->localController = nullptr;
    if (instance->netController == controller) instance->netController = nullptr;
}

}  // namespace

void NetworkManager::RemoveLocalController(uint16_t networkId) {
    if (InstanceNetworkController* c = FindLocalController(networkId)) {
        // Has to come before Unlink, which frees the controller that the slots are compared with.
        // No removal packet is sent on this path.
        ClearSlots(c);
        Unlink(c);
    }
}

void NetworkManager::RemoveNetworkObject(uint16_t networkId) {
    if (InstanceNetworkController* c = FindNetworkObject(networkId)) {
        ClearSlots(c);
        Unlink(c);
    }
}

// Frees the controllers of an instance, its waiting ones and those of its sections, but not the
// instance itself. The receiver of a removal packet passes broadcast as false, so the removal is
// not echoed back.
void NetworkManager::RemoveInstance(Instance* instance, bool broadcast) {
    if (instance == nullptr) return;
    // Controllers still waiting for their ids go with their instance (or its parent).
    InstanceNetworkController** link = &m_pendingHead;
    // The link stays where it is after a removal, so the entry that moved up is examined next and
    // neighbouring matches are all caught.
    while (*link != nullptr) {
        InstanceNetworkController* c = *link;
        if (c->instance == instance || (c->instance != nullptr && c->instance->attachment.parentInstance == instance)) {
            *link = c->next;
            c->next = nullptr;
            Destroy(c);
        } else {
            link = &c->next;
        }
    }
    // A composite's sections go with it.
    const ControllerTableHooks& hooks = s_tableHooks;
    if (hooks.sectionCount != nullptr && hooks.sectionInstance != nullptr) {
        const int32_t sections = hooks.sectionCount(instance);
        for (int32_t i = 0; i < sections; ++i) {
            Instance* section = hooks.sectionInstance(instance, i);
            // The comparison with the instance itself keeps a hook that returns the whole as one
            // of its sections from causing endless recursion.
            if (section != nullptr && section != instance) RemoveInstance(section, broadcast);
        }
    }
    if (InstanceNetworkController* local = instance->localController) {
        // Only the side holding a local controller announces the removal. The packet is built
        // before Unlink, while the id can still be read.
        if (broadcast && hooks.removalShared != nullptr && hooks.removalShared(instance) && local->networkId != 0) {
            InstanceRemovePacket removal;
            removal.Record().networkId.Set(local->networkId);
            BroadcastPacket(removal);
        }
        // If both slots hold the same controller, this keeps the remote branch below from
        // unlinking an already freed block.
        if (instance->netController == local) instance->netController = nullptr;
        instance->localController = nullptr;
        Unlink(local);
    }
    if (InstanceNetworkController* remote = instance->netController) {
        instance->netController = nullptr;
        Unlink(remote);
    }
}

int32_t NetworkManager::LocalControllerCount() const {
    // Controllers still waiting for an id count too, although LocalControllers does not list them.
    return static_cast<int32_t>(LocalControllers().size()) + PendingControllerCount();
}

int32_t NetworkManager::RemoteControllerCount() const {
    return static_cast<int32_t>(TableEntries(m_remoteTable, InstanceNetworkController::kFlagRemote).size());
}

// ---- the departed partner and the new host -------------------------------------------

void NetworkManager::TakeOver(InstanceNetworkController* remote) {
    Instance* instance = remote->instance;
    const ControllerTableHooks& hooks = s_tableHooks;
    // An instance that keeps its owner, or a controller without an instance, loses the remote
    // controller and gets no local one.
    if (instance == nullptr || (hooks.keepsOwner != nullptr && hooks.keepsOwner(instance))) {
        if (instance != nullptr && instance->netController == remote) instance->netController = nullptr;
        Unlink(remote);
        return;
    }
    // Without the hook only the AI kind counts as an enemy, so a spawn kind gets a plain local
    // controller.
    const bool enemy = hooks.isEnemy != nullptr ? hooks.isEnemy(instance) : remote->kind == NetworkControllerKind::kAI;
    // Copied out because Unlink destroys the remote controller before the new one is made.
    const ControllerCreationData creation = remote->creation;
    if (instance->netController == remote) instance->netController = nullptr;
    Unlink(remote);
    InstanceNetworkController* local =
        enemy ? CreateAILocalController(instance, creation) : CreateLocalController(instance, creation);
    // Null leaves the slot alone. If the controller is merely waiting for an id, the slot is
    // filled when its id arrives.
    if (local != nullptr) instance->localController = local;
}

// Reaches only controllers in the local table, so waiting ones are not updated. The next link is
// read after Update returns, so Update must not remove its own controller.
void NetworkManager::UpdateLocalControllers(uint32_t elapsedMs) {
    for (InstanceNetworkController* head : m_localTable) {
        for (InstanceNetworkController* c = head; c != nullptr && c->IsLocal(); c = c->next)
            static_cast<InstanceLocalController*>(c)->Update(elapsedMs);
    }
}
