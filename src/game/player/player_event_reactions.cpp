// The player's own reactions to the events of its frame: what the player
// does with an event the state control passed on, what every event does,
// the animation events, the ragdoll and the inventory's step back.
#include <memory>

#include "anim/anim_component.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/inventory_packets.h"
#include "game/player/player_anim_events.h"
#include "game/player/player_events.h"
#include "game/player/player_components.h"
#include "game/player/player_frame_steps.h"
#include "game/player/player_manager.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "data/objects/object_definition.h"
#include "game/player/player_melee.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/model/ragdoll_create.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/markup/markup_item.h"
#include "game/player/markup_attach.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/physics_proxy.h"

namespace {

constexpr int32_t kEventRagdoll = 1;
constexpr int32_t kEventBroadcastPresence = 4;
constexpr int32_t kEventHeal = 5;
constexpr int32_t kEventHealPercent = 6;
constexpr int32_t kEventHealFull = 78;
constexpr int32_t kEventContactsOff = 66;
constexpr int32_t kEventContactsOn = 67;
constexpr int32_t kEventAnim = 79;
constexpr int32_t kEventMovingSupportOn = 104;
constexpr int32_t kEventMovingSupportOff = 113;
constexpr int32_t kEventSaveTransform = 110;
constexpr int32_t kEventReadYaw = 114;
constexpr int32_t kEventRemoveContact = 209;
constexpr int32_t kEventAddContact = 234;
constexpr int32_t kEventHoldRelease = 284;
constexpr int32_t kEventHoldTake = 288;
constexpr int32_t kEventToCurrentItem = 313;
constexpr int32_t kEventMovementReset = 456;
constexpr int32_t kEventFallMode = 461;
constexpr int32_t kEventPointAdd = 486;
constexpr int32_t kEventPointExtra0 = 487;
constexpr int32_t kEventPointExtra1 = 488;
constexpr int32_t kEventPointRemove = 490;
constexpr int32_t kEventOverrideTarget = 516;
constexpr int32_t kEventForcedTarget = 517;
constexpr int32_t kEventReleaseMarkup = 169;
// Items 63 to 70 here carry the pressed bit 0x2000000 over an action number: 0x41 to 0x46 are
// actions 65 to 70.
constexpr int32_t kEventNextItem = 0x2000041;
constexpr int32_t kEventPreviousItem = 0x2000042;
// The slot ids must stay consecutive, because the handler gets the slot by subtracting this one:
// 0x2000045 gives slot 2.
constexpr int32_t kEventSlotFirst = 0x2000043;
constexpr int32_t kEventSlotLast = 0x2000046;
// The same scheme with the released bit 0x8000000: 0x47 to 0x4a are actions 71 to 74.
constexpr int32_t kEventReleaseList3 = 0x8000047;
constexpr int32_t kEventReleaseList5 = 0x8000048;
constexpr int32_t kEventReleaseWeapon = 0x8000049;
constexpr int32_t kEventReleaseList6 = 0x800004a;
constexpr int32_t kMessagePresence = 189;
constexpr uint32_t kPresenceMask = 512;
constexpr int32_t kMessageWeaponDeselected = 345;
constexpr int32_t kQueryIsWeapon = 55;
constexpr int32_t kWeaponList = 1;
constexpr int32_t kMoveModeFall = 8;
constexpr int32_t kMoveModeFixed = 1;
// Bits 31 and 21 of the instance's flag word; EndRagdoll clears both at once.
constexpr uint32_t kInstanceRagdollFlags = 0x80000000u | 0x200000u;
constexpr int32_t kEventMeterSpend = 510;
constexpr int32_t kEventProxyPreset = 470;
constexpr int32_t kEventAttackContact = 38;
constexpr int32_t kEventModelPartOn = 146;
constexpr int32_t kEventModelPartOff = 151;
constexpr int32_t kEventCharge = 216;
constexpr int32_t kEventReleaseVelocity = 458;
constexpr int32_t kEventLetGo = 459;
constexpr int32_t kQueryHeld = 382;
constexpr int32_t kQueryTakesReleaseVelocity = 386;

// The lists whose cycling the press events leave alone.
bool CyclingLocked(const Inventory& inventory) { return inventory.inUseList == 3 || inventory.inUseList == 7; }

// Data 0 becomes a null instance, and the point list and target events pass that null on to the
// component they call.
Instance* InstanceOf(intptr_t data) { return reinterpret_cast<Instance*>(data); }

// The current item of a list, when its index names an entry whose first
// instance lives.
Instance* ListItem(const Inventory* inventory, int32_t list) {
    // The null test sits here so that callers can pass the player's inventory on as it is.
    return inventory != nullptr ? inventory->GetItemInstance(list) : nullptr;
}

// With the weapon state 1 the current weapon hears that it is put away.
void DeselectCurrentWeapon(const Player* player) {
    // The inventory is read without a test, so callers must have made sure that the player has
    // one; the cycling and slot events do so first.
    if (player->m_inventory->weaponListMode != 1) return;
    if (Instance* weapon = player->GetCurrentWeaponInstance(false)) INSTANCE_PostMessage(weapon, kMessageWeaponDeselected, 0);
}

// Without an instance or its health component the heal is dropped silently.
void HealBy(const Player* player, int32_t amount) {
    if (player->m_instance != nullptr && player->m_instance->health != nullptr) player->m_instance->health->Heal(amount);
}

// The 0 given without health makes a percentage or full heal come out as an amount of 0.
int32_t HealthMaximum(const Player* player) {
    return player->m_instance != nullptr && player->m_instance->health != nullptr ? player->m_instance->health->m_maximum
                                                                                  : 0;
}

// The contact messages carry the attacker's entry (null: nothing).
const PlayerContactEntry* ContactOf(intptr_t data) { return reinterpret_cast<const PlayerContactEntry*>(data); }

}  // namespace

// Moves the list's index one entry back and wraps from the first to the last: with three entries,
// 2 goes to 1, 1 to 0 and 0 to 2. A list number out of range is ignored.
void Inventory::StepBack(int32_t list) {
    if (list < 0 || list >= kInventoryListCount) return;
    ItemList& l = lists[list];
    const int32_t count = l.entries.Count();
    if (count == 0) return;   // nothing to step to: the index stays
    l.current = l.current - 1 < 0 ? count - 1 : l.current - 1;
}

// Lets go of the current support unless the item is disabled or its type rules this out; in those
// cases the hold stays exactly as it was.
void Player::ReleaseMarkup() {
    MarkupItem* item = m_support;
    if (item == nullptr || !MarkupItem::IsEnabled(item)) return;
    const int32_t type = MarkupItem::GetMarkupType(item);
    // Items of type 2 and 24 are not let go through this call, whoever asks.
    if (type == 2 || type == 24) return;
    // Cleared before the detach call, so whatever that call does already finds the player without
    // a support. The local pointer keeps the item at hand for it.
    m_support = nullptr;   // supportPosition stays: the last place along it
    PLAYER_MarkupDetached(item, m_instance);
}

// Appends the record and calls the runner in the same call, so the event does not have to wait for
// a later step to start the run.
void Player::TriggerAnimEvent(int32_t event, int32_t a, int32_t b) {
    animEvents.Append(AnimEvent{event, a, b});
    PlayerAnimEvents_Run(this);
}

// Answers false for every reaction and leaves the normal as the caller passed it.
bool Player::ReactToProjectile(const ProjectileReaction& /*reaction*/, qel::Vector4& /*normal*/) { return false; }

// Can be called again while a ragdoll exists: that one is kept and no second is made.
void Player::StartRagdoll() {
    if (m_instance == nullptr) return;
    // The object allows a ragdoll when its definition carries a description:
    // the first one is made on the instance (its bones take the proxy's
    // place in the world).
    if (m_instance->ragdoll == nullptr) {
        // Both the count and the pointer are tested, since a definition may lack the block, have
        // no descriptions or carry none that can be followed.
        const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(m_instance);
        if (block != nullptr && block->ragdollCount > 0 && !block->ragdolls.IsNull())
            CreateRagdoll(m_instance, block->ragdolls.Get());
    }
    // Taken from what the instance now has, not from the attempt. When nothing could be made the
    // flag stays false, and a later start event tries again.
    ragdoll = m_instance->ragdoll != nullptr;
}

// Undoes the ragdoll state in steps that each test for their own component, so a player lacking
// one of them still gets the others reset. Any nonzero mode is handed on as true.
void Player::EndRagdoll(int32_t mode) {
    // Cleared ahead of the instance test, so the player's own flag goes down even when there is no
    // instance left to tidy.
    ragdoll = false;
    if (m_instance == nullptr) return;
    if (m_instance->ragdoll != nullptr) INSTANCE_DestroyRagdoll(m_instance, mode != 0);
    // The proxy is left switched off here, both in its configuration and in its geometry; this
    // method does not turn it on again.
    if (m_instance->physicsProxy != nullptr) {
        m_instance->physicsProxy->config.enabled = 0;
        m_instance->physicsProxy->DisableGeometry();
    }
    m_instance->flags &= ~kInstanceRagdollFlags;
    // The counterpart of the hold that the ragdoll event puts on all sections of processor 0 when
    // it starts.
    if (m_instance->anim != nullptr)
        if (AnimProcessor* p = m_instance->anim->GetProcessor(0)) p->ReleaseAllTracks();
}

// Null means the event was dealt with, the same pointer back means it was not known here. A known
// event counts as dealt with even when the component it needs is missing. What the data holds
// depends on the id: a number, a pointer or nothing.
const PlayerEvent* Player::HandleStateControlEvent(const PlayerEvent* event) {
    if (event == nullptr) return nullptr;
    const intptr_t d = event->data;
    Inventory* inventory = m_inventory;
    switch (event->id) {
    case kEventRagdoll:
        // Data 0 starts the ragdoll and any other value ends it. The player's flag guards both
        // ways, so a repeated end, or a start while one is running, does nothing.
        if (d == 0) {
            if (!ragdoll) {
                StartRagdoll();
                if (m_instance != nullptr && m_instance->anim != nullptr)
                    if (AnimProcessor* p = m_instance->anim->GetProcessor(0)) p->HoldAllSections();
            }
        } else if (ragdoll) {
            EndRagdoll(0);
        }
        return nullptr;
    case kEventBroadcastPresence:
        // The player's own instance pointer travels as the message's data.
        INSTANCE_BroadcastMessage(nullptr, kPresenceMask, kMessagePresence, reinterpret_cast<uintptr_t>(m_instance));
        return nullptr;
    case kEventHeal:
        HealBy(this, static_cast<int32_t>(d));
        return nullptr;
    case kEventAttackContact:
        // The data is the address of a contact record, so 0 has to be ruled out before it is
        // dereferenced.
        if (m_targeting != nullptr && d != 0) m_targeting->HandleAttackContact(*reinterpret_cast<const MeleeContact*>(d));
        return nullptr;
    case kEventModelPartOn:
    case kEventModelPartOff:
        // Only the low 16 bits name the part, so data 0x10005 addresses part 5. One call serves
        // both ids, with the id deciding between 1 and 0.
        if (m_targeting != nullptr)
            m_targeting->SetModelPartFlag(static_cast<int32_t>(d & 0xFFFF), event->id == kEventModelPartOn ? 1 : 0);
        return nullptr;
    case kEventCharge:
        // The data counts thousandths: 1500 adds 1.5.
        m_chargeCounter.Add(static_cast<float>(d) / 1000.0f);
        return nullptr;
    case kEventReleaseVelocity: {
        // The held object asks for it by answering query 386.
        auto* held = reinterpret_cast<Instance*>(m_instance != nullptr ? INSTANCE_Query(m_instance, kQueryHeld) : 0);
        // The answer to query 382 is used as an instance pointer, and a player without an instance
        // counts as holding nothing. An object that answers 0 to the second query leaves the
        // stored velocity untouched.
        if (held != nullptr && INSTANCE_Query(held, kQueryTakesReleaseVelocity) != 0) {
            // Copies the player's current velocity into the jump target, so later changes of the
            // instance's motion do not alter it.
            const float* v = &m_instance->motion[kInstanceMotionVelocity];
            m_jumpTarget.releaseVelocity = qel::Vector4(v[0], v[1], v[2], 0.0f);
        }
        return nullptr;
    }
    case kEventLetGo:
        // The release vector is zeroed even when there is no state control or agent. The agent's
        // pending link is then replaced by a code that depends on its old sign: -1 becomes -3,
        // while 4 becomes -5.
        releaseVector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        if (m_stateControl != nullptr)
            if (Agent* agent = m_stateControl->GetAgent(0)) agent->pendingLink = agent->pendingLink < 0 ? -3 : -5;
        return nullptr;
    case kEventHealPercent:
        // The product is formed in 64 bits so that a large maximum cannot overflow it. The
        // division drops the fraction: 33 percent of 250 is 8250 / 100, which heals 82.
        HealBy(this, static_cast<int32_t>(static_cast<int64_t>(HealthMaximum(this)) * static_cast<int32_t>(d) / 100));
        return nullptr;
    case kEventHealFull:
        // The amount is the whole maximum, however much health is missing.
        HealBy(this, HealthMaximum(this));
        return nullptr;
    case kEventContactsOff:
    case kEventContactsOn:
        contactEnable = event->id == kEventContactsOn ? 1 : 0;
        return nullptr;
    case kEventAnim:
        TriggerAnimEvent(static_cast<int32_t>(d), 255, 0);
        return nullptr;
    case kEventMovingSupportOn:
    case kEventMovingSupportOff:
        movingSupport = event->id == kEventMovingSupportOn ? 1 : 0;
        return nullptr;
    case kEventSaveTransform:
        // Without an instance the values saved earlier stay in place.
        if (m_instance != nullptr) {
            savedPosition = m_instance->position;
            savedYaw = m_instance->rotation.z;
        }
        return nullptr;
    case kEventReadYaw:
        // The yaw goes to the asker's record; without one nothing is written.
        if (d != 0 && m_instance != nullptr) *reinterpret_cast<float*>(d) = m_instance->rotation.z;
        return nullptr;
    case kEventRemoveContact:
        if (m_targeting != nullptr && d != 0) m_targeting->RemoveContact(*ContactOf(d));
        return nullptr;
    case kEventAddContact:
        if (m_targeting != nullptr && d != 0) m_targeting->AddContact(*ContactOf(d));
        return nullptr;
    case kEventHoldRelease:
        // Holds nest, and this takes one level off. Testing for above 0 first keeps a surplus
        // release from driving the counter negative. For take, take, release, release the counter
        // runs 1, 2, 1, 0, and the animation is chosen at the first and the last of them.
        if (holdCounter > 0 && --holdCounter == 0) ChooseVariantAnimation(deathEffect);
        return nullptr;
    case kEventHoldTake:
        // The old value is compared, so only the step from 0 to 1 chooses an animation. The
        // counter already stands at 1 when the choice is made, just as it already stands at 0 on
        // the last release.
        if (holdCounter++ == 0) ChooseVariantAnimation(deathEffect);
        return nullptr;
    case kEventToCurrentItem:
        // Passed on under the same id and data to the item of the list in use; with no living item
        // there it ends here.
        if (inventory != nullptr)
            if (Instance* item = ListItem(inventory, inventory->inUseList))
                INSTANCE_PostMessage(item, kEventToCurrentItem, static_cast<uintptr_t>(d));
        return nullptr;
    // These ids are taken without any effect, which keeps them from going back to the caller as
    // unknown.
    case 99: case 172: case 173: case 174: case 253: case 285: case 453: case 455: case 465: case 457:
        return nullptr;
    case kEventMovementReset:
        // In move mode 1 the motion records are kept.
        if (moveMode != kMoveModeFixed) ResetMotionRecords();
        return nullptr;
    case kEventFallMode: {
        // The mode changes even when the object data is missing; that data matters only for the
        // landing byte. The byte is cleared once the vertical velocity lies below the threshold:
        // with a threshold of -10, a velocity of -12 clears it and -8 does not.
        moveMode = kMoveModeFall;
        const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
        if (data != nullptr && m_instance != nullptr && landingByte != 0 &&
            static_cast<float>(data->answers.landingThreshold) > m_instance->motion[kInstanceMotionVelocity + 2])
            landingByte = 0;
        return nullptr;
    }
    case kEventProxyPreset: {
        // A preset goes on with the proxy's collision prim; none takes the
        // last one off and the prim with it.
        const auto* preset = reinterpret_cast<const PhysicsProxyPreset*>(d);
        PhysicsProxy* proxy = m_instance != nullptr ? m_instance->physicsProxy : nullptr;
        // A negative handle means that no collision prim was registered, so none is looked up.
        CollisionPrim* prim =
            proxy != nullptr && collisionPrimHandle >= 0 ? proxy->FindCollisionPrim(collisionPrimHandle) : nullptr;
        // The two branches run in opposite order: the preset goes on before the prim is enabled,
        // and the prim is disabled before the preset comes off. The prim is thus switched only
        // while the preset is in place.
        if (preset != nullptr) {
            ApplyPhysicsProxyPreset(preset, true);
            if (prim != nullptr) prim->Enable();
        } else {
            if (prim != nullptr) prim->Disable();
            ApplyPhysicsProxyPreset(nullptr, true);
        }
        return nullptr;
    }
    case kEventPointAdd:
        if (m_pointLists != nullptr) m_pointLists->AddInstanceChecked(InstanceOf(d));
        return nullptr;
    case kEventPointExtra0:
    case kEventPointExtra1:
        if (m_pointLists != nullptr) m_pointLists->AddExtraInstance(InstanceOf(d), event->id == kEventPointExtra1 ? 1 : 0);
        return nullptr;
    case kEventPointRemove:
        if (m_pointLists != nullptr) m_pointLists->RemoveInstance(InstanceOf(d));
        return nullptr;
    case kEventOverrideTarget:
        if (m_targeting != nullptr) m_targeting->overrideTarget.Set(InstanceOf(d));
        return nullptr;
    case kEventForcedTarget:
        if (m_targeting != nullptr) m_targeting->SetForcedTarget(InstanceOf(d));
        return nullptr;
    case kEventNextItem:
    case kEventPreviousItem: {
        // With list 3 or 7 in use the press is still consumed, but no index moves and no weapon
        // gets a message.
        if (inventory == nullptr || CyclingLocked(*inventory)) return nullptr;
        // Sent before the index changes, so the message goes to the weapon being left and not to
        // the one stepped to.
        DeselectCurrentWeapon(this);
        if (event->id == kEventPreviousItem) {
            inventory->StepBack(kWeaponList);
            return nullptr;
        }
        if (inventory->inUseList < 0 || inventory->inUseList >= kInventoryListCount) return nullptr;
        ItemList& list = inventory->lists[inventory->inUseList];
        const int32_t count = list.entries.Count();
        // The remainder wraps the last entry to the first: with three entries, 2 goes to 0. The
        // count test also keeps the division from having a zero divisor.
        if (count > 0) list.current = (list.current + 1) % count;   // an empty list keeps its index
        return nullptr;
    }
    case kEventSlotFirst: case kEventSlotFirst + 1: case kEventSlotFirst + 2: case kEventSlotLast: {
        if (inventory == nullptr || CyclingLocked(*inventory)) return nullptr;
        const int32_t slot = event->id - kEventSlotFirst;
        // A slot past the end, or one whose instance is gone, leaves the current choice alone:
        // nothing is deselected, selected or sent.
        if (slot >= inventory->lists[kWeaponList].entries.Count() || inventory->GetItemInstance(kWeaponList, slot) == nullptr)
            return nullptr;
        // Must come before the selection, for the same reason as in the cycling events.
        DeselectCurrentWeapon(this);
        inventory->SelectItem(kWeaponList, slot, true);
        uint16_t id = 0;
        // Only a player with a local network id announces the choice. The packet carries the press
        // id itself, which already tells the slot.
        if (PLAYER_GetLocalNetworkId(this, &id))
            if (NetworkManagerPC* net = GetNetworkManager()) net->BroadcastPacket(EventPacket(id, event->id));
        return nullptr;
    }
    case kEventReleaseList3:
    case kEventReleaseList5:
    case kEventReleaseList6: {
        const int32_t list = event->id == kEventReleaseList3 ? 3 : (event->id == kEventReleaseList5 ? 5 : 6);
        if (Instance* item = ListItem(inventory, list))
            INSTANCE_PostMessage(item, event->id, static_cast<uintptr_t>(d));
        return nullptr;
    }
    case kEventReleaseWeapon: {
        Instance* current = GetCurrentItemInstance(false);
        // A weapon in hand gets the release itself. With another item in hand, or none, the
        // release goes to the item of list 6 instead.
        if (current != nullptr && INSTANCE_Query(current, kQueryIsWeapon) != 0) {
            if (Instance* weapon = GetCurrentWeaponInstance(false))
                INSTANCE_PostMessage(weapon, event->id, static_cast<uintptr_t>(d));
        } else if (Instance* item = ListItem(inventory, 6)) {
            INSTANCE_PostMessage(item, event->id, static_cast<uintptr_t>(d));
        }
        return nullptr;
    }
    case kEventMeterSpend:
        // The amount is the event's integer; the bonus fill starts with it.
        if (d > 0 && m_effectChannels != nullptr) {
            m_effectChannels->Spend(static_cast<float>(d));
            m_effectChannels->StartBonusFill();
        }
        return nullptr;
    default:
        return event;
    }
}

// Returns nothing, so unlike the state control handler it cannot consume an event. The list 3 and
// list 6 releases are treated in both places: there they are forwarded to the item, here they only
// affect the release timer.
void Player::HandleEventAlways(const PlayerEvent* event) {
    if (event == nullptr) return;
    if (event->id == kEventReleaseMarkup) {
        // The same message is the post-physics notice of every frame (and the
        // tick of the push-pull follow); without data it only tells, and a
        // hang must outlast it. A release names the held item: a request for
        // some other item leaves the hold alone. Leaving a markup state lets
        // go on its own (the state's release activity).
        const auto* named = reinterpret_cast<const MarkupItem*>(event->data);
        // ReleaseMarkup can still refuse because of the item's state or type.
        if (named != nullptr && named == m_support) ReleaseMarkup();
        return;
    }
    if (event->id != kEventReleaseList3 && event->id != kEventReleaseList6) return;
    // The negated comparison also stops a timer that is already negative, so a second release
    // cannot flip it back, and one that is not a number.
    if (!(weaponReleaseTimer > 0.0f) || m_inventory == nullptr) return;
    Instance* current = ListItem(m_inventory, m_inventory->inUseList);
    // An early release: the timer turns negative so its end knows.
    if (current != nullptr && INSTANCE_Query(current, kQueryIsWeapon) == 0) weaponReleaseTimer = -weaponReleaseTimer - 1.0f;
}

const PlayerEvent* PLAYER_HandleStateControlEvent(Player* player, const PlayerEvent* event) {
    // Without a player the event comes back as not dealt with.
    return player != nullptr ? player->HandleStateControlEvent(event) : event;
}

void PLAYER_HandleEventAlways(Player* player, const PlayerEvent* event) {
    if (player != nullptr) player->HandleEventAlways(event);
}
