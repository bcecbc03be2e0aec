// The nodes with lists of children: material lists, sequences and overlaps.
#include <algorithm>

#include "core/util/stubs.h"
#include "sound/sound_owner.h"
#include "sound/sound_plex_nodes.h"

namespace qel {

// ---- material lists ----

SoundPlex* SoundPlexMaterialList::Update(float dt) {
    // The entries lie directly behind the header in the same data block, so the first one is at d
    // + 1. A missing owner counts as material 0, which is also the key of the default entry.
    const auto* d = reinterpret_cast<const SoundMaterialListData*>(m_value.value->data.Get());
    const auto* entries = reinterpret_cast<const SoundMaterialEntry*>(d + 1);
    const int32_t material = m_owner != nullptr ? m_owner->material : 0;
    // m_material starts at -1, so the first real update normally counts as a change and starts the
    // first child. A dt of -1.0f is a refresh and never switches.
    if (!IsEnding() && dt != -1.0f && material != m_material) {
        // The newest sound ends, the older ones die; the new material's entry
        // (the default's when none matches) starts at the head.
        for (size_t i = 0; i < m_children.size(); ++i) m_children[i]->Command(i == 0 ? 4 : 6);
        // Stored before the lookup, so a material that yields no node is not looked up again until
        // the owner's material changes.
        m_material = material;
        const SoundMaterialEntry* chosen = nullptr;
        for (int32_t i = 0; i < d->count && chosen == nullptr; ++i)
            if (entries[i].material == material) chosen = &entries[i];
        for (int32_t i = 0; i < d->count && chosen == nullptr; ++i)
            if (entries[i].material == 0) chosen = &entries[i];
        SoundDefinition def;
        if (chosen != nullptr && SOUND_FindDefinition(chosen->definition, &def))
            if (SoundPlex* node = SoundPlex_Create(def.Root(), m_parent, m_block, m_owner, m_depth + 1))
                m_children.insert(m_children.begin(), node);
    }
    // The node just inserted is stepped in this same update. The list is tested for emptiness only
    // afterwards, once finished children have left it.
    StepAll(dt);
    if (m_children.empty()) return nullptr;
    // The head is the newest child still alive, so it speaks for the list while older ones fade
    // behind it.
    if (!IsEnding()) SetState(m_children.front()->State());
    SetBusy(m_children.front()->IsBusy());
    return this;
}

// ---- sequences ----

bool SoundPlexSequence::StartNext() {
    const SoundSequenceData* d = Data();
    if (IsEnding()) return false;
    const int32_t next = m_index + 1;
    // m_index runs on across passes: the quotient is the pass, the remainder the entry. With 3
    // values and 2 passes, next = 5 plays entry 2 of the second pass and next = 6 stops. A passes
    // value of 0 repeats without limit. Update calls this only while tried < count, so the divisor
    // is above zero.
    if (d->passes != 0 && next / d->count >= d->passes) return false;
    // Advanced even if the value then makes no node, so the next try moves on to the following
    // value.
    m_index = next;
    m_current = SoundPlex_Create(SoundValueRef{d->values.Get() + next % d->count, m_value.span}, m_parent, m_block,
                                 m_owner, m_depth + 1);
    return true;
}

SoundPlex* SoundPlexSequence::Update(float dt) {
    const SoundSequenceData* d = Data();
    StepAll(dt);   // the tails first
    Step(m_current, dt);
    if (m_current != nullptr && d->tailMode == 1 && m_current->IsEnding() && !IsEnding()) {
        // Its tail finishes beside the next one.
        m_children.push_back(m_current);
        // Ownership has passed to m_children. Left set, the pointer would be stepped twice and
        // deleted twice.
        m_current = nullptr;
    }
    // The next value starts in the same update, skipping values that make no
    // node, at most one pass of the list at a time.
    for (int32_t tried = 0; m_current == nullptr && dt != -1.0f && tried < d->count; ++tried)
        if (!StartNext()) break;
    if (m_current == nullptr) {
        // A refresh before its first child has started leaves it waiting.
        if (dt == -1.0f && m_index == -1 && !IsEnding()) return this;
        if (m_children.empty()) return nullptr;
        // Only tails remain. The ending state makes StartNext refuse further values while they
        // play out.
        SetState(kEnding);
        return this;
    }
    if (!IsEnding()) SetState(m_current->State());
    SetBusy(m_current->IsBusy());
    return this;
}

void SoundPlexSequence::RuntimeEdit(const void* list, const void* item) {
    const SoundSequenceData* d = Data();
    const SoundValue* values = d->values.Get();
    // An edited entry of its own list counts as released.
    if (list == values || (item >= values && item < values + d->count)) {
        Command(6);
        return;
    }
    SoundPlex::RuntimeEdit(list, item);
}

// ---- overlaps ----

SoundPlexOverlap::SoundPlexOverlap(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                                   SoundOwner* owner)
    : SoundPlexChildren(value, parent, block, owner) {
    const SoundOverlapData* d = Data();
    const SoundValue* values = d->values.Get();
    const float* delays = d->delaysPresent != 0 ? d->delays.Get() : nullptr;
    for (int32_t i = 0; i < d->count; ++i) {
        const SoundValueRef child{values + i, value.span};
        // Delays come in pairs of base and spread, so entry 3 reads floats 6 and 7. Only a
        // positive result wraps the child in a time-in node.
        const float delay = delays != nullptr ? AddRandomSpread(delays[2 * i], delays[2 * i + 1]) : 0.0f;
        SoundPlex* node = delay > 0.0f ? SoundPlex_CreateTimeIn(delay, child, parent, block, owner, m_depth + 1)
                                       : SoundPlex_Create(child, parent, block, owner, m_depth + 1);
        if (node != nullptr) m_children.push_back(node);
    }
    m_duration = d->duration;
    SetState(m_children.empty() ? kDead : kStarting);
}

SoundPlex* SoundPlexOverlap::Update(float dt) {
    StepAll(dt);
    if (m_children.empty()) return nullptr;
    // One child past kStarting is enough to make the whole overlap count as playing.
    if (State() == kStarting)
        for (const SoundPlex* c : m_children)
            if (c->State() > kStarting) SetState(kPlaying);
    if (!IsEnding()) {
        // A duration of -1 ends the node once every child is ending, and -2 sets no end here.
        // Other values count down in real updates, so 0 ends it on the first one.
        if (m_duration == -1.0f) {
            bool allEnding = true;
            for (const SoundPlex* c : m_children) allEnding = allEnding && c->IsEnding();
            if (allEnding) SetState(kEnding);
        } else if (m_duration != -2.0f && dt != -1.0f) {
            m_duration -= dt;
            if (m_duration <= 0.0f) Command(4);
        }
    }
    bool busy = false;
    for (const SoundPlex* c : m_children) busy = busy || c->IsBusy();
    SetBusy(busy);
    return this;
}

void SoundPlexOverlap::Command(int32_t command) {
    // An end command becomes the one the data names, whether it comes from a parent or from the
    // countdown in Update.
    SoundPlex::Command(command == 4 ? Data()->endCommand : command);
}

void SoundPlexOverlap::RuntimeEdit(const void* list, const void* item) {
    const SoundOverlapData* d = Data();
    if (list == d->values.Get()) {
        Command(6);
        return;
    }
    SoundPlex::RuntimeEdit(list, item);
}

}  // namespace qel
