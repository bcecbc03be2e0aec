/*
 * Pays periodic damage from a circular list of records. Each update walks the list once; a record
 * posts damage for the time since its last payment and answers whether it lives on, and the list
 * frees those that answer false.
 */
#include "frame/damage_over_time.h"

#include <new>

#include "core/memory/allocator.h"
#include "game/combat/damage.h"
#include "instance/messages/instance_message.h"

bool DamageOverTime::Update(const GameTime& now) {
    Instance* victim = target.Get();
    if (victim == nullptr) return false;
    if (mode == kDamageOverTimeWhileState &&
        !(INSTANCE_Query(victim, kDamageOverTimeStateQuery) & kDamageOverTimeStateBits))
        return false;
    // The end time is looked at only past this point, so a record outlives its end until the next
    // tick falls due.
    if (!(now > nextTick)) return true;
    const bool expired = hasEnd && now > endTime;
    // The last payment stops at the end time: with a last tick of 40, an end of 50 and now at 65,
    // it covers 10 units.
    const float elapsed = (expired ? endTime : now).Subtract(lastTick);
    lastTick = now;
    Instance* from = source.Get();
    DamageMessageData* data = DamageMessageData_Create(nullptr, nullptr, nullptr, from, from, damageType, nullptr,
                                                       nullptr, rate * elapsed, nullptr, nullptr);
    INSTANCE_PostMessage(victim, kInstanceMessageDamage, reinterpret_cast<uintptr_t>(data));
    // Steps from the old due time, not from now, so a late frame does not shift the schedule. With
    // a due time of 31 and now at 40 the next is 62, and the 9 late units are already in this
    // payment.
    nextTick.Add(kDamageOverTimeTick);
    return !expired;
}

DamageOverTimeList::~DamageOverTimeList() { Clear(); }

// Copies the record into a new tail node. The returned pointer is to that copy and dies with the
// node; it is null when the allocation fails.
DamageOverTime* DamageOverTimeList::Add(const DamageOverTime& record) {
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(Node), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    Node* node = ::new (block) Node{nullptr, nullptr, record};
    if (m_head == nullptr) {
        node->next = node->prev = node;
        m_head = node;
    } else {
        node->next = m_head;
        node->prev = m_head->prev;
        m_head->prev->next = node;
        m_head->prev = node;
    }
    ++m_count;
    return &node->record;
}

void DamageOverTimeList::Unlink(Node* node) {
    if (node->next == node) {
        m_head = nullptr;
    } else {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        if (m_head == node) m_head = node->next;
    }
    --m_count;
    node->~Node();
    qel::GetDefaultAllocator()->Free(node);
}

void DamageOverTimeList::Update() {
    const GameTime now = GetCurrentGameTime();
    // Visit each record present at the start once, in order, even as nodes go.
    int32_t remaining = m_count;
    Node* node = m_head;
    while (remaining-- > 0 && node != nullptr) {
        // The successor and the end test are read before the update, since Unlink may free this
        // node and move the head.
        Node* next = node->next;
        const bool last = next == m_head;
        if (!node->record.Update(now)) Unlink(node);
        if (last || m_head == nullptr) break;
        node = next;
    }
}

void DamageOverTimeList::Clear() {
    while (m_head != nullptr) Unlink(m_head);
}

DamageOverTimeList& GetDamageOverTimeList() {
    // Never deleted, so the list's destructor does not run at exit.
    static DamageOverTimeList* s_list = new DamageOverTimeList();
    return *s_list;
}
