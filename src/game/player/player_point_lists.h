// The player's target point lists: every target point of every targetable
// instance, sorted into fourteen category lists. Each list splits its points
// into ranked groups by its definition (the player's object data), keeps
// the points that pass no group (or are disabled) in its out group, and
// holds the point chosen as its target, with an optional lock. Targeting,
// the combat states, the gear and the reticle read the choices. Main thread
// only.
//
// One flag word per list, read by two sets of routines (the bit numbers are
// shared):
//   bit 0  the update: the choice is locked;      the re-pick: the choice is valid
//   bit 1  the update: chosen from outside;       the scan: a pick is in progress
//          (either way: the list chose since its last update)
//   bit 2  the update: the chosen point is seen;  the scan's choice: mode 2
//   bit 3  the update: the chosen point is in the out group; the scan's choice: mode 3
//   bit 31 the layout is locked (SetLayout)
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "game/player/point_list_data.h"
#include "instance/record/instance_handle.h"

class Player;

// The owner flag that lets a player character into the point lists.
inline constexpr uint32_t kPlayerOwnerAllowsPoints = 0x8;

// Instance flags the lists read and write (first flag word): a registering
// instance with bit 3 is taken whatever query 371 answers; bits 21 and 25
// make it untargetable; bit 26 marks it as some list's choice.
inline constexpr uint32_t kPointInstanceAlwaysListed = 1u << 3;
inline constexpr uint32_t kPointInstanceUntargetable = (1u << 21) | (1u << 25);
inline constexpr uint32_t kPointInstanceChosen = 1u << 26;
// The scan skips instances whose second flag word has any of these.
inline constexpr uint32_t kPointInstanceScanSkipped = 0x2200000u;
// Object class flags (first word of the object's definition): an instance
// without target points is still listed with value -1 when its object has
// bit 27; an object with 0x800 blocks the lists' sight rays.
inline constexpr uint32_t kPointObjectListedWithoutPoints = 1u << 27;
inline constexpr uint32_t kPointObjectBlocksSight = 0x800;
// The category bits of a target point's flags (ObjectTargetPoint::flags):
// 1 → lists 0 and 4-9, 4 → list 1, 8 → list 2, 0x40 → list 3.
inline constexpr uint32_t kPointCategoriesGeneral = 1009;
uint32_t PointCategoryBits(int16_t pointFlags);

// A target point as others hold it: the instance, its point value (-1 for an
// instance listed without points) and the node's flags (bit 0 enabled).
struct PointRecord {
    qel::InstanceHandle handle;
    int32_t value = -1;
    uint32_t flags = 0;
};

// What message 489 to the player carries when a list's choice becomes
// untargetable: the list and the point it lost.
inline constexpr int32_t kMessagePointChoiceLost = 489;
struct PointLostMessage {
    int32_t list;
    const PointRecord* point;
};

struct PointGroup;
struct PlayerPointNode {
    static constexpr uint32_t kEnabled = 0x1;
    PlayerPointNode* prev = nullptr;
    PlayerPointNode* next = nullptr;
    PointRecord point;
    uint32_t effect = 0;           // a sound or effect handle released with the node (none yet)
    PointGroup* group = nullptr;   // the group or out group holding it
};

class PlayerPointList;
// What the tests and comparators are handed: the eye instance of the sight
// tests, and the aim frame (origin and heading) the rules measure from,
// taken for the player at each update.
struct PointWork {
    Instance* eye = nullptr;
    qel::Vector3 origin;
    float heading = 0.0f;
};

// The better of two nodes for the player by the rule (a or b).
using PointComparator = const PlayerPointNode* (*)(const PlayerPointList& list, Player* player,
                                                    const PlayerPointNode* a, const PlayerPointNode* b,
                                                    const PointRule* rule);

// One ranked group: a doubly linked run of nodes, best first once sorted.
struct PointGroup {
    PlayerPointNode* first = nullptr;
    PlayerPointNode* last = nullptr;
    int32_t count = 0;
    const PointRule* ranking = nullptr;           // the comparator's parameter
    PointComparator comparator = nullptr;
    const PointWork* selection = nullptr;         // the list's selection parameters

    void Append(PlayerPointNode* node) { MoveBefore(node, nullptr); }
    // Links `node` (of this group or of none) in front of `before` (null: at
    // the end).
    void MoveBefore(PlayerPointNode* node, PlayerPointNode* before);
    void Unlink(PlayerPointNode* node);
    // Passes from the first node swap a node with a better successor until a
    // pass swaps nothing; fewer than two nodes, or no comparator, do nothing.
    void Sort(const PlayerPointList& list, Player* player);
};

class PlayerPointList {
public:
    static constexpr uint32_t kLocked = 0x1, kChosenValid = 0x1;
    static constexpr uint32_t kChosenFromOutside = 0x2, kPickInProgress = 0x2;
    static constexpr uint32_t kChosenVisible = 0x4, kChosenMode2 = 0x4;
    static constexpr uint32_t kChosenInOutGroup = 0x8, kChosenMode3 = 0x8;
    static constexpr uint32_t kLayoutLocked = 0x80000000u;
    // The list kind whose choice must differ from the targeting's current target.
    static constexpr int32_t kKindNotCurrent = 4;

    PlayerPointList() = default;
    PlayerPointList(const PlayerPointList&) = delete;
    PlayerPointList& operator=(const PlayerPointList&) = delete;
    ~PlayerPointList() { Release(); }

    // The list's number and default definition (null: never updated); the
    // definition becomes the current layout.
    void Init(int32_t listIndex, const PointListDefinition* defaultDef);
    // Frees every node and the group array.
    void Release();

    int32_t index = 0;             // also the list's kind word
    uint32_t categoryMask = 0;
    uint32_t flags = 0;
    int32_t nodeCount = 0;
    int32_t allocatedGroups = 0;
    const PointListDefinition* defaultDefinition = nullptr;
    const PointListDefinition* definition = nullptr;
    PointGroup* groups = nullptr;  // [allocatedGroups]
    PointGroup outGroup;
    PointWork work;
    PlayerPointNode* chosen = nullptr;
    float lockTime = 0.0f;         // counts down while above 0; -1: a lock without time-out
    // The chosen target as the targeting hands it out: the chosen node's
    // instance, set and cleared with the choice.
    qel::InstanceHandle chosenTarget;

    uint32_t GroupCount() const { return definition != nullptr ? definition->groupCount : 0; }

    // Null for no instance or bits that miss the category mask (nothing is
    // allocated then); else a new enabled node in the group its
    // classification gives (the out group without a definition).
    PlayerPointNode* AddNode(Player* player, Instance* instance, uint32_t categoryBits, int32_t value);
    // Removes the instance's nodes with the value (-1: any).
    void RemoveInstance(Player* player, const Instance* instance, int32_t value);
    // Unlinks and frees one node; a chosen node is dropped first.
    void RemoveNode(Player* player, PointGroup* group, PlayerPointNode* node);
    // Moves the instance's nodes with the value (< 0: any) between their group
    // (enabled) and the out group (disabled); disabling the chosen node drops
    // the choice. Whether any node changed.
    bool SetInstanceEnabled(Player* player, bool enable, const Instance* instance, int32_t value);
    void SetChosen(Player* player, PlayerPointNode* node);
    // Chooses the instance's node, locked without time-out; an instance no
    // node holds clears the choice.
    void ChooseInstance(Player* player, const Instance* instance);
    // The handle of the first enabled node of the instance, or of its parent
    // for a part that does not answer query 372; null when none.
    qel::InstanceHandle* FindInstanceNode(const Instance* instance, bool includeOutGroup);
    PlayerPointNode* FindNode(const Instance* instance, bool includeOutGroup);
    // The group index of a node (the group count: the out group).
    uint32_t Classify(Player* player, const PlayerPointNode* node, const PointListDefinition* def, PointWork& w,
                      bool isChosen) const;
    // Whether the chosen point stays in sight by the definition's bits; the
    // ray's end goes to `hit` when given.
    bool IsChosenVisible(Player* player, const PlayerPointNode* node, const PointListDefinition* def,
                         const PointWork& w, qel::Vector3* hit) const;
    // The per-frame update: lock time, reclassification, the first group's sort.
    void Update(Player* player, float dt);

    // Installs a group layout (null: the default definition); a locked layout
    // takes only its own definition again, to set or clear the lock.
    void SetLayout(const PointListDefinition* def, bool lock);
    // The first node of the groups that passes the selection test; null when
    // none does (the pick-in-progress bit stays set).
    PlayerPointNode* ScanCandidates(Player* player);
    // The first enabled, targetable, visible node of the groups in order.
    PlayerPointNode* ChooseBest(Player* player);
    // Drops the choice (and the primary charge's target for list 0).
    void ClearChosen(Player* player);
    // The chosen node kept or chosen afresh (at most once between two updates).
    PlayerPointNode* GetTarget(Player* player);

private:
    // The choice ends: marker target (list 0), the instance's chosen flag.
    void DropChosen(Player* player);
    void MoveToGroup(PlayerPointNode* node, PointGroup* to);
    PointGroup* GroupAt(uint32_t index);
    bool NodeTargetable(const PlayerPointNode* node) const;
    void TakeWork(Player* player);
};

class PlayerPointLists {
public:
    static constexpr int32_t kLists = kPlayerPointListCount;
    static constexpr uint32_t kLocked = PlayerPointList::kLocked;
    static constexpr uint32_t kChosenFromOutside = PlayerPointList::kChosenFromOutside;

    PlayerPointLists();
    PlayerPointLists(const PlayerPointLists&) = delete;
    PlayerPointLists& operator=(const PlayerPointLists&) = delete;

    // The owner and each list's default definition from its object data.
    void Init(Instance* ownerInstance);

    // Registers the instance's points in all fourteen lists: not the owner,
    // not an instance already registered, not one that answers query 371
    // without instance flag bit 3. Null does nothing.
    void AddInstance(Instance* instance);
    // AddInstance, except that a player character is added only when its
    // owner has flag 8.
    void AddInstanceChecked(Instance* instance);
    // Registers every live instance of the pool: those that are not player
    // characters, and the player characters whose objects carry class flag
    // 8 (kPlayerOwnerAllowsPoints).
    void AddLiveInstances();
    // Events 487 and 488: the instance is registered (AddInstance) and kept
    // on the extra list with the mode (0 or 1); one entry per instance, a
    // second add takes the new mode. Null does nothing; past
    // kExtraCapacity the instance is registered but not listed.
    static constexpr int32_t kExtraCapacity = 16;
    struct ExtraEntry {
        qel::InstanceHandle instance;
        int32_t mode = 0;
    };
    void AddExtraInstance(Instance* instance, int32_t mode);
    // The extra entry of a live instance, or null.
    const ExtraEntry* FindExtra(const Instance* instance) const;
    ExtraEntry extra[kExtraCapacity];
    // Removes its nodes from all fourteen lists (and its extra entry).
    void RemoveInstance(const Instance* instance);
    // Whether some list holds a node of the instance.
    bool Contains(const Instance* instance) const;
    // The player's own character.
    qel::InstanceHandle owner;

    PlayerPointList lists[kLists];

    // The chosen-target handle of list i; null outside 0-13.
    qel::InstanceHandle* ChosenTarget(int32_t list);
    // The target list i chooses for the owner's player (kept or re-picked),
    // null without one or outside 0-13.
    Instance* PickTarget(int32_t list = 0);
    const PointRecord* PickPoint(int32_t list);
    // Whether list i holds an enabled, targetable node of the instance
    // outside its out group that stays in sight.
    bool IsValidTarget(const Instance* instance, int32_t list);
    // Chooses the instance from outside, locked without time-out (an
    // instance the list does not hold clears the choice).
    void ChooseInstance(int32_t list, Instance* instance);
    void ClearChosen(int32_t list);
    // The lock value 0 and the lock bit cleared.
    void ClearLock(int32_t list);
    // The enable operation on every list in order; the last list's result.
    bool SetInstanceEnabled(bool enable, Instance* instance, int32_t value);
    // Re-picks list i unless it is valid or picking: the scan's node is
    // chosen, the list marked valid, the lock value -1.
    void RepickList(int32_t list);
    // Updates every list for the owner's player.
    void Update(float dt);

private:
    Player* OwnerPlayer() const;
    // The instances registered (with nodes or none), so none registers twice.
    qel::DynArray<qel::InstanceHandle> m_registered;
};

// Whether the target point is in sight from `start`: a filter-31 ray to its
// aim point that hits nothing, or an object that does not block sight, or
// (blocking object or world geometry) the target itself or its parent with a
// sphere, box or capsule. The hit point goes to `hit` when given.
bool PointLineOfSight(Player* player, Instance* eye, const qel::Vector3& start, const PlayerPointNode* node,
                      qel::Vector3* hit);
