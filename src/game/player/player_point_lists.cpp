/*
 * Sorts the targetable points of game instances into per-player lists and picks one target from
 * each on request. PlayerPointLists registers an instance and offers its model points to the
 * lists, each of which keeps those matching its category bit as nodes. A list holds its nodes in
 * ranked groups given by its current definition, plus an out group for nodes that pass no group
 * test. Update must run regularly: it refreshes the shared work record, frees nodes of dead
 * instances, regroups the rest and sorts the first filled group. The pick functions then read the
 * groups in order, and SetChosen stores the result, moving the primary marker too for list 0.
 */
#include "game/player/player_point_lists.h"

#include <cstdio>
#include <new>

#include "camera/camera_view.h"
#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "core/memory/arena.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_targeting.h"
#include "game/player/target_rules.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "physics/multibody_system.h"
#include "ui/hud_flags.h"

namespace {

constexpr int32_t kQueryHealth = 30;
constexpr int32_t kQueryComposite = 371;      // answers for its own points: not listed
constexpr int32_t kQueryCurrentModelOnly = 372;
constexpr uint32_t kSightRayFilter = 31;
constexpr uint32_t kHeldRepresents = 0x80000;   // a held stand-in: its owner is the instance held

bool Dead(const Instance* instance) { return instance == nullptr || (instance->flags & kInstanceFlagKilled) != 0; }

// An instance the lists may not target: dead, flagged, or without health.
bool Untargetable(Instance* instance) {
    // Dead comes first because it also covers null, so neither the flag read nor the health query
    // sees a null instance.
    return Dead(instance) || (instance->flags & kPointInstanceUntargetable) != 0 ||
           INSTANCE_Query(instance, kQueryHealth) == 0;
}

// Null means there is no test for group k, which ScanCandidates takes as a pass.
const PointGroupTest* GroupTest(const PointListDefinition* def, uint32_t k) {
    return def != nullptr && k < def->groupCount ? &def->groups.Get()[k] : nullptr;
}

bool PassesTest(const PlayerPointList& list, Player* player, const PlayerPointNode* node, const PointGroupTest& test) {
    return TARGET_PassesRules(list, test.rules.Get(), test.ruleCount, player, node, 0);
}

// The instance the scan skips: the one the player holds, or what a held
// stand-in represents.
Instance* ExcludedInstance(const Player* player, const PointListDefinition* def) {
    if (player == nullptr || def == nullptr || (def->flags & kPointDefSkipHeld) == 0) return nullptr;
    Instance* held = player->held.Get();
    if (held != nullptr && (held->flags & kHeldRepresents) != 0) return held->owner;
    return held;
}

// The target points of one model: the count the table names, cut to the
// records that lie inside the object's section.
void ModelPoints(const Instance* instance, const ObjectModelHeader* model, const ObjectTargetPoint** points,
                 uint32_t* count) {
    *points = nullptr;
    *count = 0;
    const ObjectModelTargetPoints* table = ObjectModel_GetTargetPoints(model);
    if (table == nullptr || table->count == 0 || table->points.IsNull()) return;
    const ObjectTrackerEntry* object = instance->object;
    // The object's section runs from begin to end as arena offsets, so it can be compared with the
    // table's own offset. The caller must have checked object and objectData, as AddInstance does
    // through PointObjectDefinition.
    const uint64_t begin = qel::ArenaOffsetOf(object->objectData);
    const uint64_t end = begin + object->dataSize;
    const uint64_t at = table->points.Offset();
    // A table starting outside the section yields no points. The at >= end half also keeps the
    // unsigned end - at below from wrapping round to a huge count.
    if (at < begin || at >= end) return;
    // Whole records only: if 100 bytes were left and a record took 16, fits would be 6, and a
    // table claiming 10 points would be cut to 6.
    const uint64_t fits = (end - at) / sizeof(ObjectTargetPoint);
    *points = table->points.Get();
    *count = static_cast<uint32_t>(table->count < fits ? table->count : fits);
}

const ObjectDefinition* PointObjectDefinition(const Instance* instance) {
    if (instance == nullptr || instance->object == nullptr || instance->object->objectData == nullptr) return nullptr;
    return static_cast<const ObjectDefinition*>(instance->object->objectData);
}

// Model slot m of the definition (null: none or an empty slot).
const ObjectModelHeader* ModelAt(const ObjectDefinition* def, int32_t m) {
    if (m < 0 || m >= def->modelCount || def->models.IsNull()) return nullptr;
    return def->models.Get()[m].Get();
}

void TracePointLists(const Player* player, const PlayerPointLists& lists) {
    if (!qel::TraceEnabled("pointlist")) return;
    for (const PlayerPointList& list : lists.lists) {
        if (list.nodeCount == 0) continue;
        char chosen[24] = "-";
        if (const Instance* instance = list.chosen != nullptr ? list.chosen->point.handle.Get() : nullptr)
            std::snprintf(chosen, sizeof chosen, "%u", instance->introUniqueID);
        qel::TracePrint("pointlist", "pass %u player %d list %d nodes %d chosen %s", gMainLoopPass,
                        PlayerManager::IndexOf(player), list.index, list.nodeCount, chosen);
    }
}

}  // namespace

// Turns the flags of a model point into list bits, where bit n admits the point to list n. A point
// flagged for lists 1 and 3 gives 2 | 8 = 10, which matches the categoryMask of those two lists.
// No known flag gives 0, and then no list takes the point.
uint32_t PointCategoryBits(int16_t pointFlags) {
    uint32_t bits = 0;
    if (pointFlags & kTargetPointGeneral) bits |= kPointCategoriesGeneral;
    if (pointFlags & kTargetPointList1) bits |= 1u << 1;
    if (pointFlags & kTargetPointList2) bits |= 1u << 2;
    if (pointFlags & kTargetPointList3) bits |= 1u << 3;
    return bits;
}

// ---- Groups ----

void PointGroup::Unlink(PlayerPointNode* node) {
    // A node that belongs to another group is left alone, so the links and count of this group
    // can't be damaged by a wrong call. A neighbour that is missing means the node was at an end,
    // and then first or last is rewritten instead.
    if (node == nullptr || node->group != this) return;
    (node->prev != nullptr ? node->prev->next : first) = node->next;
    (node->next != nullptr ? node->next->prev : last) = node->prev;
    node->prev = node->next = nullptr;
    node->group = nullptr;
    --count;
}

// Moves a node in front of another one, or to the end when before is null. It works across groups
// as well as within one, and the node ends up owned by this group.
void PointGroup::MoveBefore(PlayerPointNode* node, PlayerPointNode* before) {
    if (node == nullptr || node == before) return;
    // Unlinking has to come before the new links are read. If node already stood directly in front
    // of before, before->prev would still be node, and it would be linked to itself. It also takes
    // the node off the old count, so a move within one group leaves count unchanged.
    if (node->group != nullptr) node->group->Unlink(node);
    // A position in some other group means nothing here, so the node goes to the end of this one.
    if (before != nullptr && before->group != this) before = nullptr;
    node->next = before;
    node->prev = before != nullptr ? before->prev : last;
    (node->prev != nullptr ? node->prev->next : first) = node;
    (before != nullptr ? before->prev : last) = node;
    node->group = this;
    ++count;
}

// Bubble sort on the linked nodes, repeated until a pass moves nothing. The comparator returns the
// preferred of two nodes. It must return the first on a tie and be consistent, or equal nodes
// would change places forever.
void PointGroup::Sort(const PlayerPointList& list, Player* player) {
    if (count < 2 || comparator == nullptr) return;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (PlayerPointNode* node = first; node != nullptr && node->next != nullptr;) {
            PlayerPointNode* next = node->next;
            if (comparator(list, player, node, next, ranking) == next) {
                // node stays put while better nodes are pulled in front of it, so it is compared
                // with its new neighbour next. With ranks 3, 1, 2 the first pass gives 1, 3, 2 and
                // then 1, 2, 3, and the second pass finds nothing to move.
                MoveBefore(next, node);
                swapped = true;
            } else {
                node = next;
            }
        }
    }
}

// ---- One list ----

void PlayerPointList::Init(int32_t listIndex, const PointListDefinition* defaultDef) {
    // Releasing first lets Init run again on a list in use, as happens when PlayerPointLists::Init
    // follows the constructor.
    Release();
    index = listIndex;
    categoryMask = 1u << listIndex;
    // Clearing the flags and setting the default definition must precede SetLayout: a leftover
    // layout lock would make it refuse the change, and a null argument makes it fall back on the
    // default.
    flags = 0;
    lockTime = 0.0f;
    defaultDefinition = defaultDef;
    SetLayout(nullptr, false);
}

void PlayerPointList::Release() {
    PointGroup* all[2] = {nullptr, &outGroup};
    // The extra pass at k == allocatedGroups handles the out group, so its nodes are freed even
    // when no group array exists. The nodes must go before the array, since each one points back
    // to its group.
    for (uint32_t k = 0; k <= static_cast<uint32_t>(allocatedGroups); ++k) {
        PointGroup* group = k < static_cast<uint32_t>(allocatedGroups) ? &groups[k] : all[1];
        while (PlayerPointNode* node = group->first) {
            group->Unlink(node);
            delete node;
        }
    }
    delete[] groups;
    groups = nullptr;
    allocatedGroups = 0;
    definition = nullptr;
    nodeCount = 0;
    chosen = nullptr;
    chosenTarget = qel::InstanceHandle{};
}

// Any index past the current groups gives the out group. Classify relies on this: it reports "no
// group" as groupCount, which needs no special case in its callers.
PointGroup* PlayerPointList::GroupAt(uint32_t k) {
    return k < GroupCount() && k < static_cast<uint32_t>(allocatedGroups) ? &groups[k] : &outGroup;
}

void PlayerPointList::MoveToGroup(PlayerPointNode* node, PointGroup* to) {
    if (node->group != to) to->Append(node);
}

// Refreshes the viewpoint that the rules and the sort read through work, so it has to run before
// nodes are classified or sorted. Without a player instance only eye is reset, and origin and
// heading keep their former values.
void PlayerPointList::TakeWork(Player* player) {
    Instance* self = player != nullptr ? player->m_instance : nullptr;
    work.eye = self;
    if (self == nullptr) return;
    const PlayerObjectData* data = PLAYER_GetObjectData(self);
    work.origin = self->position;
    work.origin.z += data != nullptr ? data->pointEyeHeight : 0.0f;
    work.heading = self->rotation.z;
}

bool PlayerPointList::NodeTargetable(const PlayerPointNode* node) const {
    Instance* instance = node->point.handle.Get();
    return (node->point.flags & PlayerPointNode::kEnabled) != 0 && !Untargetable(instance);
}

// Returns the index of the first group whose test the node passes, so earlier groups win when
// several would accept it. Disabled or untargetable nodes get the out index whatever the tests
// say.
uint32_t PlayerPointList::Classify(Player* player, const PlayerPointNode* node, const PointListDefinition* def,
                                   PointWork&, bool isChosen) const {
    const uint32_t out = def != nullptr ? def->groupCount : 0;
    if (node == nullptr || !NodeTargetable(node) || def == nullptr) return out;
    // The chosen node is judged by the keep tests instead of the group tests, so a definition can
    // hold on to a target under other rules than it is picked by. If it fails them all the group
    // tests are not tried: with 2 keep tests and 2 groups it gets index 2, the out group.
    if (isChosen && def->keepCount > 0) {
        for (uint32_t k = 0; k < def->keepCount; ++k)
            if (PassesTest(*this, player, node, def->keeps.Get()[k])) return k;
        return def->keepCount;
    }
    for (uint32_t k = 0; k < def->groupCount; ++k)
        if (PassesTest(*this, player, node, def->groups.Get()[k])) return k;
    return out;
}

// Casts a ray from start to the aim point of the node and tells whether the target counts as seen.
// hit is written only when the ray struck something, so a caller must not read it after a clear
// ray or a failed aim point.
bool PointLineOfSight(Player* player, Instance* eye, const qel::Vector3& start, const PlayerPointNode* node,
                      qel::Vector3* hit) {
    Instance* target = node != nullptr ? node->point.handle.Get() : nullptr;
    if (target == nullptr) return false;
    CollisionRayRecord ray;
    ray.start = start;
    if (!GetTargetAimPoint(player, ray.end, target, node->point.value)) return false;
    if (!CollisionRayQuery(kSightRayFilter, ray, eye)) return true;
    if (hit != nullptr) *hit = ray.end;
    Instance* struck = ray.owner;
    // An instance whose class doesn't block sight is looked through. A hit without an owning
    // instance doesn't return here and ends up as blocked below.
    if (struck != nullptr && (INSTANCE_GetObjectClassFlags(struck) & kPointObjectBlocksSight) == 0) return true;
    // A blocking instance still counts as seen when it is the target itself or the parent the
    // target is attached to, provided the ray met one of the sphere, box or capsule shapes.
    const bool onTarget = struck != nullptr && (struck == target || struck == target->attachment.parentInstance);
    return onTarget && (ray.hitKind == CollisionRayRecord::kHitSphere || ray.hitKind == CollisionRayRecord::kHitBox ||
                        ray.hitKind == CollisionRayRecord::kHitCapsule);
}

// Sight matters only to definitions with kPointDefKeepVisible; for others the answer is true
// without a ray being cast. The camera is tried before the eye and either one is enough, but a
// definition that asks for sight and enables neither never sees anything.
bool PlayerPointList::IsChosenVisible(Player* player, const PlayerPointNode* node, const PointListDefinition* def,
                                      const PointWork& w, qel::Vector3* hit) const {
    if (def == nullptr || (def->flags & kPointDefKeepVisible) == 0) return true;
    Instance* eye = (def->flags & kPointDefEyeIsPlayer) != 0 && player != nullptr ? player->m_instance : w.eye;
    if ((def->flags & kPointDefCameraSight) != 0 && player != nullptr) {
        const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
        const qel::Vector3 from(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
        if (PointLineOfSight(player, eye, from, node, hit)) return true;
    }
    if ((def->flags & kPointDefEyeSight) != 0 && eye != nullptr) {
        const PlayerObjectData* data = player != nullptr ? PLAYER_GetObjectData(player->m_instance) : nullptr;
        qel::Vector3 from = eye->position;
        // The height comes from the player's data even when eye is some other instance, and is 0
        // when there is no data.
        from.z += data != nullptr ? data->pointEyeHeight : 0.0f;
        return PointLineOfSight(player, eye, from, node, hit);
    }
    return false;
}

// Creates a node for one point if its bits match this list, and files it at once so that it can be
// picked before the next Update. Null means the point isn't for this list or memory ran out; the
// list is unchanged in both cases.
PlayerPointNode* PlayerPointList::AddNode(Player* player, Instance* instance, uint32_t categoryBits, int32_t value) {
    if (instance == nullptr || (categoryBits & categoryMask) == 0) return nullptr;
    auto* node = new (std::nothrow) PlayerPointNode;
    if (node == nullptr) return nullptr;
    node->point.handle.Set(instance);
    node->point.value = value;
    node->point.flags = PlayerPointNode::kEnabled;
    TakeWork(player);
    GroupAt(Classify(player, node, definition, work, false))->Append(node);
    ++nodeCount;
    return node;
}

void PlayerPointList::DropChosen(Player* player) {
    // The handle gives null once the instance is gone, so the chosen bit is cleared only on an
    // instance that still exists.
    Instance* instance = chosen != nullptr ? chosen->point.handle.Get() : nullptr;
    if (index == 0 && player != nullptr && player->m_targeting != nullptr)
        player->m_targeting->primaryMarker.SetTarget(nullptr);
    if (instance != nullptr) instance->flags &= ~kPointInstanceChosen;
    chosen = nullptr;
    chosenTarget = qel::InstanceHandle{};
}

// Frees the node, so a caller walking a group must read node->next beforehand. A null group means
// the one the node is in.
void PlayerPointList::RemoveNode(Player* player, PointGroup* group, PlayerPointNode* node) {
    if (node == nullptr) return;
    if (group == nullptr) group = node->group;
    // The choice must be dropped while the node still exists: DropChosen reads its handle, and
    // chosen would otherwise point to freed memory.
    if (node == chosen) DropChosen(player);
    if (group != nullptr) group->Unlink(node);
    node->effect = 0;
    delete node;
    --nodeCount;
}

// Removes the nodes of an instance with the given point value, or all of them when value is -1.
// The whole allocated array is searched, along with the out group.
void PlayerPointList::RemoveInstance(Player* player, const Instance* instance, int32_t value) {
    if (instance == nullptr) return;
    for (uint32_t k = 0; k <= static_cast<uint32_t>(allocatedGroups); ++k) {
        PointGroup* group = k < static_cast<uint32_t>(allocatedGroups) ? &groups[k] : &outGroup;
        for (PlayerPointNode* node = group->first; node != nullptr;) {
            PlayerPointNode* next = node->next;
            // The raw pointer: a dying instance's handle no longer resolves.
            if (node->point.handle.instance == instance && (value == -1 || node->point.value == value))
                RemoveNode(player, group, node);
            node = next;
        }
    }
}

bool PlayerPointList::SetInstanceEnabled(Player* player, bool enable, const Instance* instance, int32_t value) {
    if (instance == nullptr) return false;
    TakeWork(player);
    bool changed = false;
    // The out group is walked last. Nodes enabled from it go to groups already passed, and nodes
    // just disabled are met again there but left alone by the group checks below.
    for (uint32_t k = 0; k <= static_cast<uint32_t>(allocatedGroups); ++k) {
        PointGroup* group = k < static_cast<uint32_t>(allocatedGroups) ? &groups[k] : &outGroup;
        for (PlayerPointNode* node = group->first; node != nullptr;) {
            PlayerPointNode* next = node->next;
            if (node->point.handle.instance == instance && (value < 0 || node->point.value == value)) {
                if (enable && node->group == &outGroup) {
                    // The bit must be set before Classify, which sends any node without it to the
                    // out group.
                    node->point.flags |= PlayerPointNode::kEnabled;
                    PointGroup* to = GroupAt(Classify(player, node, definition, work, node == chosen));
                    if (to != &outGroup) to->Append(node);
                    changed = true;
                } else if (!enable && node->group != &outGroup) {
                    outGroup.Append(node);
                    node->point.flags &= ~PlayerPointNode::kEnabled;
                    if (node == chosen) DropChosen(player);
                    changed = true;
                }
            }
            node = next;
        }
    }
    return changed;
}

void PlayerPointList::SetChosen(Player* player, PlayerPointNode* node) {
    // Only list 0 drives the primary marker; for other lists marker is null and just the stored
    // choice changes.
    TargetMarker* marker = index == 0 && player != nullptr && player->m_targeting != nullptr
                               ? &player->m_targeting->primaryMarker
                               : nullptr;
    if (marker != nullptr && marker->active != 0 && node != chosen) {
        marker->SetTarget(node != nullptr ? node->point.handle.Get() : nullptr);
        // The old instance's bit is cleared before the new one's is set. When both nodes are
        // points of the same instance, the reverse order would leave it unmarked.
        if (Instance* old = chosen != nullptr ? chosen->point.handle.Get() : nullptr) old->flags &= ~kPointInstanceChosen;
        if (Instance* now = node != nullptr ? node->point.handle.Get() : nullptr) now->flags |= kPointInstanceChosen;
    }
    chosen = node;
    chosenTarget = node != nullptr ? node->point.handle : qel::InstanceHandle{};
    if (node != nullptr && definition != nullptr && (definition->flags & kPointDefKeepVisible) != 0) {
        flags |= kChosenVisible;
        flags &= ~kChosenInOutGroup;
    } else {
        flags &= ~(kChosenVisible | kChosenInOutGroup);
    }
}

// Finds an enabled node of the instance, searching the groups in rank order. Callers that want
// only nodes passing a group or keep test leave the out group out.
PlayerPointNode* PlayerPointList::FindNode(const Instance* instance, bool includeOutGroup) {
    if (instance == nullptr) return nullptr;
    // A part stands for its parent unless it answers for its own points.
    if ((instance->flags & kInstanceFlagAttachedPart) != 0 &&
        INSTANCE_Query(const_cast<Instance*>(instance), kQueryCurrentModelOnly) == 0 &&
        instance->attachment.parentInstance != nullptr)
        instance = instance->attachment.parentInstance;
    // The array may be larger than the current layout needs, because SetLayout keeps it when the
    // group count shrinks. Only the groups in use are searched.
    const uint32_t groupsToSearch = GroupCount() < static_cast<uint32_t>(allocatedGroups)
                                        ? GroupCount()
                                        : static_cast<uint32_t>(allocatedGroups);
    for (uint32_t k = 0; k <= groupsToSearch; ++k) {
        if (k == groupsToSearch && !includeOutGroup) break;
        const PointGroup* group = k < groupsToSearch ? &groups[k] : &outGroup;
        for (PlayerPointNode* node = group->first; node != nullptr; node = node->next)
            if ((node->point.flags & PlayerPointNode::kEnabled) != 0 && node->point.handle.Get() == instance)
                return node;
    }
    return nullptr;
}

qel::InstanceHandle* PlayerPointList::FindInstanceNode(const Instance* instance, bool includeOutGroup) {
    PlayerPointNode* node = FindNode(instance, includeOutGroup);
    return node != nullptr ? &node->point.handle : nullptr;
}

// Forces the choice to a given instance and locks it. Unlike FindNode, it accepts disabled nodes
// and always looks in the out group. An instance without a node here clears the choice instead.
void PlayerPointList::ChooseInstance(Player* player, const Instance* instance) {
    PlayerPointNode* found = nullptr;
    for (uint32_t k = 0; instance != nullptr && found == nullptr && k <= static_cast<uint32_t>(allocatedGroups); ++k) {
        PointGroup* group = k < static_cast<uint32_t>(allocatedGroups) ? &groups[k] : &outGroup;
        for (PlayerPointNode* node = group->first; node != nullptr && found == nullptr; node = node->next)
            if (node->point.handle.Get() == instance) found = node;
    }
    if (found == nullptr) {
        DropChosen(player);
        flags &= ~(kChosenVisible | kChosenInOutGroup);
        return;
    }
    SetChosen(player, found);
    flags |= kLocked | kChosenFromOutside;
    // Update counts down only a positive lockTime, so -1 makes a lock without a time limit, which
    // lasts until something such as ClearLock removes it.
    lockTime = -1.0f;
}

void PlayerPointList::Update(Player* player, float dt) {
    if (definition == nullptr) return;
    TakeWork(player);
    // A timed lock ends in the update that brings it to 0 or below. From 0.5 with dt 0.2 it goes
    // to 0.3, then 0.1, then below 0, so the third update unlocks and resets it to 0.
    if (lockTime > 0.0f) {
        lockTime -= dt;
        if (lockTime <= 0.0f) {
            flags &= ~kLocked;
            lockTime = 0.0f;
        }
    }
    flags &= ~(kChosenFromOutside | kChosenVisible);
    // Only a locked choice is checked for sight here. Being hidden costs it the lock's target only
    // if the definition sets kPointDefDropHidden, and IsChosenVisible can report it hidden only
    // with kPointDefKeepVisible.
    if (chosen != nullptr && (flags & kLocked) != 0) {
        Instance* instance = chosen->point.handle.Get();
        const bool hidden = (definition->flags & kPointDefDropHidden) != 0 &&
                            !IsChosenVisible(player, chosen, definition, work, nullptr);
        if (Dead(instance) || hidden)
            DropChosen(player);
        else
            flags |= kChosenVisible;
    }
    // Every node once, the out group last; a node moved to a later group is
    // not classified again in the same update.
    const uint32_t count = GroupCount() < static_cast<uint32_t>(allocatedGroups) ? GroupCount()
                                                                               : static_cast<uint32_t>(allocatedGroups);
    for (uint32_t k = 0; k <= count; ++k) {
        PointGroup* group = k < count ? &groups[k] : &outGroup;
        int32_t left = group->count;
        for (PlayerPointNode* node = group->first; node != nullptr && left > 0; --left) {
            // Read now, since the node may be freed or linked into another group before the step
            // to the next one.
            PlayerPointNode* next = node->next;
            Instance* instance = node->point.handle.Get();
            // Nodes of dead or vanished instances are freed, while those merely untargetable stay
            // in the out group and can return once their instance is targetable again.
            if (Dead(instance)) {
                RemoveNode(player, group, node);
                node = next;
                continue;
            }
            const bool isChosen = node == chosen;
            PointGroup* to = GroupAt(Classify(player, node, definition, work, isChosen));
            // Tells the player's instance that the choice was lost, before DropChosen forgets it.
            // After the drop node no longer equals chosen, so the out group handling below doesn't
            // apply to it.
            if (isChosen && (node->point.flags & PlayerPointNode::kEnabled) != 0 && Untargetable(instance)) {
                PointLostMessage lost{index, &node->point};
                if (player != nullptr) INSTANCE_PostMessage(player->m_instance, kMessagePointChoiceLost,
                                                            reinterpret_cast<uintptr_t>(&lost));
                DropChosen(player);
            }
            MoveToGroup(node, to);
            if (node == chosen) {
                if (to == &outGroup) {
                    flags |= kChosenInOutGroup;
                    // A locked choice that fell into the out group is normally kept and just
                    // marked by kChosenInOutGroup; this definition flag makes it go at once.
                    if ((definition->flags & kPointDefDropLockedOut) != 0 && (flags & kLocked) != 0) DropChosen(player);
                } else {
                    flags &= ~kChosenInOutGroup;
                }
            }
            node = next;
        }
    }
    // Only the first group with nodes is sorted, as that is where a pick looks first.
    // ScanCandidates sorts a later group when it gets that far.
    for (uint32_t k = 0; k < count; ++k) {
        if (groups[k].count == 0) continue;
        groups[k].Sort(*this, player);
        break;
    }
}

// Switches the list to another definition, or to its default when def is null. While the layout is
// locked, a request for a different definition is ignored, and only a request for the current one
// can release the lock.
void PlayerPointList::SetLayout(const PointListDefinition* def, bool lock) {
    if (def == nullptr) def = defaultDefinition;
    if ((flags & kLayoutLocked) != 0) {
        if (def != definition) return;
        if (lock)
            flags |= kLayoutLocked;
        else
            flags &= ~kLayoutLocked;
    } else if (lock) {
        flags |= kLayoutLocked;
    }
    if (def == definition && groups != nullptr) return;
    if (def == definition && def == nullptr) return;
    const uint32_t n = def != nullptr ? def->groupCount : 0;
    // Counted under the old definition, which is why definition is replaced only after the nodes
    // have been moved.
    const uint32_t current = GroupCount() < static_cast<uint32_t>(allocatedGroups)
                                 ? GroupCount()
                                 : static_cast<uint32_t>(allocatedGroups);
    // The array only grows. Going from 4 groups to 2 empties groups 2 and 3 into the out group and
    // keeps the array, so a return to 4 needs no allocation; going to 6 empties all 4 and
    // allocates anew. Nodes must leave before delete[], as they link back to their group. Those
    // left in a surviving group are judged by the new tests at the next Update.
    if (n > static_cast<uint32_t>(allocatedGroups)) {
        for (uint32_t k = 0; k < current; ++k)
            while (PlayerPointNode* node = groups[k].first) outGroup.Append(node);
        delete[] groups;
        groups = new (std::nothrow) PointGroup[n];
        allocatedGroups = groups != nullptr ? static_cast<int32_t>(n) : 0;
        if (groups == nullptr) def = nullptr;   // no room: every node stays in the out group
    } else {
        for (uint32_t k = n; k < current; ++k)
            while (PlayerPointNode* node = groups[k].first) outGroup.Append(node);
    }
    definition = def;
    for (uint32_t k = 0; def != nullptr && k < n; ++k) {
        groups[k].ranking = def->groups.Get()[k].ranking.Get();
        // The groups share this list's work by address, so the list must not be moved while they
        // are in use.
        groups[k].selection = &work;
        groups[k].comparator = &TARGET_PreferredOf;
    }
    flags &= ~kPickInProgress;
}

// Finds the first node that passes its group's test at this moment, going through the groups in
// rank order. It leaves chosen alone; RepickList passes the result to SetChosen.
PlayerPointNode* PlayerPointList::ScanCandidates(Player* player) {
    flags |= kPickInProgress;
    if (definition == nullptr) return nullptr;
    TakeWork(player);
    Instance* excluded = ExcludedInstance(player, definition);
    Instance* current = nullptr;
    // This one list leaves out the current target, so that its answer is a different instance.
    if (index == kKindNotCurrent && player != nullptr && player->m_targeting != nullptr)
        current = player->m_targeting->GetCurrentTarget(index);
    bool first = true;
    for (uint32_t k = 0; k < GroupCount() && k < static_cast<uint32_t>(allocatedGroups); ++k) {
        PointGroup& group = groups[k];
        if (group.count == 0) continue;
        // The first filled group is skipped because Update has sorted it already.
        if (!first) group.Sort(*this, player);
        first = false;
        const PointGroupTest* test = GroupTest(definition, k);
        for (PlayerPointNode* node = group.first; node != nullptr; node = node->next) {
            Instance* instance = node->point.handle.Get();
            if ((node->point.flags & PlayerPointNode::kEnabled) == 0 || Dead(instance)) continue;
            if ((instance->flags2 & kPointInstanceScanSkipped) != 0) continue;
            if (INSTANCE_Query(instance, kQueryHealth) == 0) continue;
            if (instance == excluded || (current != nullptr && instance == current)) continue;
            // The test is repeated because being in the group doesn't prove it: a chosen node may
            // have been placed there by a keep test.
            if (test == nullptr || PassesTest(*this, player, node, *test)) return node;
        }
    }
    return nullptr;
}

// Takes the first node in group order that is targetable, not excluded and in sight. Unlike
// ScanCandidates it neither sorts nor repeats the group tests, so it relies on what the last
// Update left.
PlayerPointNode* PlayerPointList::ChooseBest(Player* player) {
    flags |= kPickInProgress;
    TakeWork(player);
    Instance* excluded = ExcludedInstance(player, definition);
    for (uint32_t k = 0; k < GroupCount() && k < static_cast<uint32_t>(allocatedGroups); ++k)
        for (PlayerPointNode* node = groups[k].first; node != nullptr; node = node->next) {
            if (!NodeTargetable(node)) continue;
            // NodeTargetable has ruled out null handles, so a null excluded matches no node.
            if (node->point.handle.Get() == excluded) continue;
            if (IsChosenVisible(player, node, definition, work, nullptr)) return node;
        }
    return nullptr;
}

// Forgets the choice and its mode bits. Unlike DropChosen it doesn't touch the primary marker.
void PlayerPointList::ClearChosen(Player* player) {
    PlayerTargeting* targeting = player != nullptr ? player->m_targeting : nullptr;
    if (targeting != nullptr && (targeting->primaryCharge.flags & PlayerChargeAction::kCharging) != 0 && index == 0 &&
        chosen != nullptr) {
        // A charge in progress holds its own target and bone, which have to be reset along with
        // the choice of list 0.
        targeting->primaryCharge.target = qel::InstanceHandle{};
        targeting->primaryCharge.targetBone = -1;
        if (Instance* instance = chosen->point.handle.Get()) instance->flags &= ~kPointInstanceChosen;
    }
    flags &= ~(kChosenMode2 | kChosenMode3);
    chosen = nullptr;
    chosenTarget = qel::InstanceHandle{};
}

// Returns the current choice, picking a new one if allowed. A choice whose instance is disabled or
// untargetable is let go first, so even a locked list can then pick a replacement.
PlayerPointNode* PlayerPointList::GetTarget(Player* player) {
    if (chosen != nullptr) {
        Instance* instance = chosen->point.handle.Get();
        if (instance == nullptr) return nullptr;   // the update lets it go
        if ((chosen->point.flags & PlayerPointNode::kEnabled) == 0 ||
            (instance->flags & kPointInstanceUntargetable) != 0 || INSTANCE_Query(instance, kQueryHealth) == 0) {
            instance->flags &= ~kPointInstanceChosen;
            flags &= ~(kChosenFromOutside | kChosenInOutGroup);
            chosen = nullptr;
            chosenTarget = qel::InstanceHandle{};
        }
    }
    // ChooseBest sets kPickInProgress, so further calls return the stored choice without searching
    // until the flag is cleared, for example by a change of layout. Without that flag, an unlocked
    // list picks again even if it has a choice.
    if ((flags & kPickInProgress) == 0 && ((flags & kLocked) == 0 || chosen == nullptr))
        SetChosen(player, ChooseBest(player));
    return chosen;
}

// ---- The fourteen lists ----

PlayerPointLists::PlayerPointLists() {
    for (int32_t i = 0; i < kLists; ++i) lists[i].Init(i, nullptr);
}

void PlayerPointLists::Init(Instance* ownerInstance) {
    owner.Set(ownerInstance);
    const PlayerObjectData* data = PLAYER_GetObjectData(ownerInstance);
    for (int32_t i = 0; i < kLists; ++i) lists[i].Init(i, data != nullptr ? data->pointLists[i].Get() : nullptr);
}

Player* PlayerPointLists::OwnerPlayer() const { return INSTANCE_GetPlayer(owner.Get()); }

// Registers an instance once and adds a node for each of its points to the lists that want it. The
// owner, instances already registered and, unless always listed, those answering the composite
// query are turned away.
void PlayerPointLists::AddInstance(Instance* instance) {
    if (instance == nullptr || instance == owner.Get() || Contains(instance)) return;
    const bool alwaysListed = (instance->flags & kPointInstanceAlwaysListed) != 0;
    if (!alwaysListed && INSTANCE_Query(instance, kQueryComposite) != 0) return;
    qel::InstanceHandle handle;
    if (handle.Set(instance) == nullptr || handle.Get() == nullptr) return;
    m_registered.Append(handle);
    Player* player = OwnerPlayer();
    bool anyPoint = false;
    auto addModel = [&](const ObjectModelHeader* model) {
        const ObjectTargetPoint* points = nullptr;
        uint32_t count = 0;
        ModelPoints(instance, model, &points, &count);
        for (uint32_t p = 0; p < count; ++p) {
            // Set even if the point has no category bits, so an instance with such points doesn't
            // get the fallback node below.
            anyPoint = true;
            const uint32_t bits = PointCategoryBits(points[p].flags);
            for (PlayerPointList& list : lists) list.AddNode(player, instance, bits, points[p].value);
        }
    };
    if (const ObjectDefinition* def = PointObjectDefinition(instance)) {
        // An instance that answers this query offers just the points of its current model; others
        // offer those of every model slot.
        if (!alwaysListed && INSTANCE_Query(instance, kQueryCurrentModelOnly) != 0) {
            addModel(ModelAt(def, instance->modelIndex));
        } else {
            for (int32_t m = 0; m < def->modelCount; ++m) addModel(ModelAt(def, m));
        }
    }
    if (anyPoint) return;
    const bool listed = (INSTANCE_GetObjectClassFlags(instance) & kPointObjectListedWithoutPoints) != 0;
    // An instance without points gets a single node with value -1 if its class allows that.
    // Otherwise the bits are 0 and AddNode declines in every list.
    for (PlayerPointList& list : lists) list.AddNode(player, instance, listed ? kPointCategoriesGeneral : 0, -1);
}

// Offers the active instances to the lists. It can be run again, since AddInstance skips those
// already registered.
void PlayerPointLists::AddLiveInstances() {
    for (Instance* other = INSTANCE_FirstActive(); other != nullptr; other = INSTANCE_NextActive(other)) {
        if (INSTANCE_GetSlot(other) < 0 || other->serial == 0 || Dead(other)) continue;
        const bool isPlayer = INSTANCE_GetPlayer(other) != nullptr || (other->flags & kInstanceFlagPlayer) != 0;
        if (!isPlayer || (INSTANCE_GetObjectClassFlags(other) & kPlayerOwnerAllowsPoints) != 0) AddInstance(other);
    }
}

void PlayerPointLists::AddInstanceChecked(Instance* instance) {
    if (instance == nullptr) return;
    const bool player = INSTANCE_GetPlayer(instance) != nullptr || (instance->flags & kInstanceFlagPlayer);
    if (player && (instance->owner == nullptr || !(instance->owner->flags & kPlayerOwnerAllowsPoints))) return;
    AddInstance(instance);
}

// Lists the instance and records a mode for it. The mode of an existing entry is replaced; when
// there is no free entry the instance stays listed but has no mode.
void PlayerPointLists::AddExtraInstance(Instance* instance, int32_t mode) {
    if (instance == nullptr) return;
    AddInstance(instance);
    ExtraEntry* slot = nullptr;
    for (ExtraEntry& e : extra) {
        if (e.instance.Get() == instance) {
            e.mode = mode;
            return;
        }
        // Only remembered here, because a later entry may already belong to the instance. An entry
        // whose instance has gone counts as free.
        if (slot == nullptr && e.instance.Get() == nullptr) slot = &e;
    }
    if (slot == nullptr) return;
    slot->instance.Set(instance);
    slot->mode = mode;
}

const PlayerPointLists::ExtraEntry* PlayerPointLists::FindExtra(const Instance* instance) const {
    if (instance == nullptr) return nullptr;
    for (const ExtraEntry& e : extra)
        if (e.instance.Get() == instance) return &e;
    return nullptr;
}

void PlayerPointLists::RemoveInstance(const Instance* instance) {
    if (instance == nullptr) return;
    for (ExtraEntry& e : extra)
        if (e.instance.Get() == instance) e = ExtraEntry{};
    Player* player = OwnerPlayer();
    for (PlayerPointList& list : lists) list.RemoveInstance(player, instance, -1);
    for (qel::InstanceHandle* h = m_registered.begin(); h != m_registered.end();) {
        // Entries of instances that died since are dropped on the way.
        if (h->Get() == nullptr || h->instance == instance)
            h = m_registered.Erase(h);
        else
            ++h;
    }
}

bool PlayerPointLists::Contains(const Instance* instance) const {
    if (instance == nullptr) return false;
    for (const qel::InstanceHandle* h = m_registered.begin(); h != m_registered.end(); ++h)
        if (h->Get() == instance) return true;
    return false;
}

qel::InstanceHandle* PlayerPointLists::ChosenTarget(int32_t list) {
    return list >= 0 && list < kLists ? &lists[list].chosenTarget : nullptr;
}

// The returned record is part of the node and is freed with it, so it must not be kept across
// calls that can remove nodes.
const PointRecord* PlayerPointLists::PickPoint(int32_t list) {
    if (list < 0 || list >= kLists) return nullptr;
    const PlayerPointNode* node = lists[list].GetTarget(OwnerPlayer());
    return node != nullptr ? &node->point : nullptr;
}

Instance* PlayerPointLists::PickTarget(int32_t list) {
    const PointRecord* point = PickPoint(list);
    return point != nullptr ? point->handle.Get() : nullptr;
}

bool PlayerPointLists::IsValidTarget(const Instance* instance, int32_t index) {
    if (index < 0 || index >= kLists) return false;
    PlayerPointList& list = lists[index];
    // Leaving out the out group means that an instance failing the list's tests is not a valid
    // target, even though it is listed.
    const PlayerPointNode* node = list.FindNode(instance, false);
    if (node == nullptr || (node->point.flags & PlayerPointNode::kEnabled) == 0) return false;
    Instance* target = node->point.handle.Get();
    if (Dead(target) || (target->flags & kPointInstanceUntargetable) != 0 || INSTANCE_Query(target, kQueryHealth) == 0)
        return false;
    return list.IsChosenVisible(OwnerPlayer(), node, list.definition, list.work, nullptr);
}

void PlayerPointLists::ChooseInstance(int32_t list, Instance* instance) {
    if (list >= 0 && list < kLists) lists[list].ChooseInstance(OwnerPlayer(), instance);
}

void PlayerPointLists::ClearChosen(int32_t list) {
    if (list >= 0 && list < kLists) lists[list].ClearChosen(OwnerPlayer());
}

// Ends the lock but keeps the choice; the next GetTarget is then free to replace it.
void PlayerPointLists::ClearLock(int32_t list) {
    if (list < 0 || list >= kLists) return;
    lists[list].lockTime = 0.0f;
    lists[list].flags &= ~PlayerPointList::kLocked;
}

bool PlayerPointLists::SetInstanceEnabled(bool enable, Instance* instance, int32_t value) {
    Player* player = OwnerPlayer();
    bool result = false;
    for (PlayerPointList& list : lists) result = list.SetInstanceEnabled(player, enable, instance, value);
    return result;
}

void PlayerPointLists::RepickList(int32_t index) {
    if (index < 0 || index >= kLists) return;
    PlayerPointList& list = lists[index];
    Player* player = OwnerPlayer();
    // Scans only if the choice isn't marked valid and no pick has been made. The valid bit is set
    // even when nothing was found, so repeated calls don't scan again.
    if ((list.flags & (PlayerPointList::kChosenValid | PlayerPointList::kPickInProgress)) == 0)
        list.SetChosen(player, list.ScanCandidates(player));
    list.flags |= PlayerPointList::kChosenValid;
    list.lockTime = -1.0f;
}

void PlayerPointLists::Update(float dt) {
    Player* player = OwnerPlayer();
    for (PlayerPointList& list : lists) list.Update(player, dt);
    TracePointLists(player, *this);
}

// ---- The primary marker's target ----

void TargetMarker::SetTarget(Instance* instance) {
    if (active == 0) return;
    const Player* player = INSTANCE_GetPlayer(owner);
    const PlayerTargeting* targeting = player != nullptr ? player->m_targeting : nullptr;
    // The forced target is exempt from the marker's own display: gaining it starts no fade, and
    // losing it ends no HUD display.
    const auto forced = [&](const Instance* i) {
        return i != nullptr && targeting != nullptr && targeting->TestFlag(targeting_flag::kForcedTarget) &&
               targeting->forcedTarget.Get() == i;
    };
    Instance* old = target.Get();
    // Setting the same target again must not restart the fade timer.
    if (old == instance) return;
    const bool lockOn = targeting != nullptr && targeting->TestFlag(targeting_flag::kLockOnList0);
    // Runs while target still names the old instance, and is skipped if that instance no longer
    // exists.
    if (old != nullptr && !forced(old)) HUD_EndTargetMarkerDisplay(old, GetDisplayValue(lockOn));
    if (instance == nullptr || Dead(instance)) {
        target = qel::InstanceHandle{};
        return;
    }
    if (!forced(instance)) {
        timer = fadeInTime;
        if (lockOn) StartFadeIn();
    }
    target.Set(instance);
}
