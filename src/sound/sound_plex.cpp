/*
 * Turns checked sound values into runtime nodes and supplies the behaviour those nodes share.
 * Creation follows references and switches, draws from random choices, and hands the concrete
 * value to Build; a node that comes out dead is deleted before anyone sees it. After that a parent
 * drives its children through Step, while commands, data releases and list edits travel down
 * through ChildCount and Child. The build depth and the override table are static state shared by
 * these calls, so they belong on one thread. The group test at the end decides whether waves and
 * streams may sound.
 */
#include "sound/sound_plex.h"

#include <algorithm>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/math/random.h"
#include "sound/sound_groups.h"
#include "sound/sound_owner.h"
#include "sound/sound_plex_nodes.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"

namespace qel {

namespace {

// References and switches that resolve into each other are cut after this many.
constexpr int32_t kMaxResolutions = 16;
// A bag remembers its picks in the 32 bits of its state.
constexpr int32_t kBagLimit = 32;

// The depth of the node being built, for its constructor.
int32_t s_buildDepth = 0;

const SoundValueOverride* s_overrides = nullptr;
int32_t s_overrideCount = 0;

// NextRandom15 gives 0 to 32,767, so both 0 and 1 can come out; users of the sample have to cope
// with exactly 1.
float Sample() { return static_cast<float>(NextRandom15()) / 32767.0f; }

void Report(const SoundValueRef& v, const char* why) {
    QEL_DPRINTF(g_dcSound, "Sound value (type %d) not played: %s\n", v.value != nullptr ? v.value->type : -1, why);
}

// Nothing is checked here: the value must be non-null, have passed SOUND_CheckValue, and be of the
// type whose data T describes.
template <class T>
const T* DataOf(const SoundValueRef& v) {
    return reinterpret_cast<const T*>(v.value->data.Get());
}

// Expects a value that passed SOUND_CheckValue. References, switches and random choices are
// resolved by SoundPlex_Create beforehand, so here they fall to the default and give null. The
// constructors take their depth from s_buildDepth, which the caller sets first.
SoundPlex* Build(const SoundValueRef& v, const SoundValues* parent, const Sound3DBlock* block, SoundOwner* owner) {
    switch (v.value->type) {
        case kSoundNodeTimeIn:
            return new SoundPlexTimeIn(v, *DataOf<float>(v), SoundValueRef{}, parent, block, owner);
        case kSoundNodeWave: return new SoundPlexWave(v, parent, block, owner);
        case kSoundNodeStream: return new SoundPlexStream(v, parent, block, owner);
        case kSoundNodeAssignment: return new SoundPlexAssignment(v, parent, block, owner);
        case kSoundNodeEnvelope: return new SoundPlexEnvelope(v, parent, block, owner);
        case kSoundNodeMaterialList: return new SoundPlexMaterialList(v, parent, block, owner);
        case kSoundNodeReaction: return new SoundPlexReaction(v, parent, block, owner);
        case kSoundNodeSequence: {
            auto* s = new SoundPlexSequence(v, parent, block, owner);
            // An empty sequence has nothing to play; marking it dead makes Keep delete it, so the
            // creator gets null.
            if (DataOf<SoundSequenceData>(v)->count <= 0) s->SetState(SoundPlex::kDead);
            return s;
        }
        case kSoundNodeOverlap: return new SoundPlexOverlap(v, parent, block, owner);
        case kSoundNodeEffect: return new SoundPlexEffect(v, parent, block, owner);
        case kSoundNodeOscillator: return new SoundPlexOscillator(v, parent, block, owner);
        default: return nullptr;
    }
}

// A constructor cannot return null, so a node reports failure by leaving its state at kDead.
// Deleting it here runs its destructor, which gives back whatever the constructor had already
// taken.
SoundPlex* Keep(SoundPlex* node) {
    if (node != nullptr && node->State() == SoundPlex::kDead) {
        delete node;
        return nullptr;
    }
    return node;
}

}  // namespace

// ---- the base ----

SoundPlex::SoundPlex(const SoundValueRef& value, const SoundValues* parent, const Sound3DBlock* block,
                     SoundOwner* owner)
    : m_value(value), m_depth(s_buildDepth), m_parent(parent), m_block(block), m_owner(owner) {}

bool SoundPlex::ParentPaused() const { return m_parent != nullptr && (m_parent->flags & kSoundFlagPaused) != 0; }

void SoundPlex::CommandChildren(int32_t command) {
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (SoundPlex* c = Child(i)) c->Command(command);
}

void SoundPlex::Command(int32_t command) {
    switch (command) {
        case 0:
            // Command 0 cancels a node that has not begun to play. A waiting or playing node
            // ignores it, and its children are not told either.
            if (State() != kStarting) return;
            SetState(kEnding);
            CommandChildren(0);
            return;
        // This node keeps its own state; the children receive 0, so those still starting end and
        // those already playing carry on.
        case 2: CommandChildren(0); return;
        case 3: CommandChildren(3); return;
        case 1:
        case 4:
        case 5:
        case 6:
            // The state moves forward only: a node that is already dead is not set back to
            // kEnding, though the command still goes down to its children.
            if (State() < kEnding) SetState(kEnding);
            CommandChildren(command);
            return;
        default: return;
    }
}

bool SoundPlex::DataRelease(const SoundValueRef& released) {
    // A match here kills the whole subtree through command 6, so the children need not be asked
    // one by one.
    if (m_value.value != nullptr && SOUND_ValueNames(released, m_value.value->data.Offset())) {
        Command(6);
        return true;
    }
    bool any = false;
    // The call stands before "|| any" on purpose: the other way round, the first hit would
    // short-circuit the rest and leave later children running on released data.
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (SoundPlex* c = Child(i)) any = c->DataRelease(released) || any;
    return any;
}

void SoundPlex::RuntimeEdit(const void* list, const void* item) {
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (SoundPlex* c = Child(i)) c->RuntimeEdit(list, item);
}

// The old node is deleted only after its Update has returned, because it is still executing while
// it builds its replacement. The slot then holds the same node, the replacement, or null.
void SoundPlex::Step(SoundPlex*& child, float dt) {
    if (child == nullptr) return;
    SoundPlex* next = child->Update(dt);
    if (next != child) delete child;
    child = next;
}

SoundPlexChildren::~SoundPlexChildren() {
    for (SoundPlex* c : m_children) delete c;
}

// The loop takes slots by reference so that Step can write replacements into them. Finished slots
// are erased afterwards, which keeps the iteration valid and the survivors in order.
void SoundPlexChildren::StepAll(float dt) {
    for (SoundPlex*& c : m_children) Step(c, dt);
    m_children.erase(std::remove(m_children.begin(), m_children.end(), nullptr), m_children.end());
}

// ---- creation ----

bool SoundPlex_CanCreate() {
    const SoundVoiceManager& m = SOUND_GetVoiceManager();
    return m.channelFree && m.count < kSoundVoiceLimit;
}

SoundValueRef SOUND_ResolveReference(int32_t id) {
    // The first matching pair wins and is applied once: with pairs {5, 7} and {7, 9}, id 5
    // resolves to 7, not 9.
    for (int32_t i = 0; i < s_overrideCount; ++i)
        if (s_overrides[i].replaced == id) {
            id = s_overrides[i].replacement;
            break;
        }
    SoundDefinition d;
    return SOUND_FindDefinition(id, &d) ? d.Root() : SoundValueRef{};
}

// The owner's key is cut to its low seven bits, so 133 selects as 5. An exact match comes first,
// then an entry with key -1 as the fallback. The first entry is taken only without an owner; with
// an owner and no match the result is empty.
SoundValueRef SOUND_ResolveSwitch(const SoundValueRef& v, const SoundOwner* owner) {
    const auto* d = DataOf<SoundSwitchData>(v);
    // The entries lie directly behind the header in the same data.
    const auto* entries = reinterpret_cast<const SoundSwitchEntry*>(d + 1);
    const int32_t key = owner != nullptr ? owner->switchKey & 0x7F : -1;
    const SoundSwitchEntry* chosen = nullptr;
    for (int32_t i = 0; i < d->count && chosen == nullptr; ++i)
        if (entries[i].key == key) chosen = &entries[i];
    for (int32_t i = 0; i < d->count && chosen == nullptr; ++i)
        if (entries[i].key == -1) chosen = &entries[i];
    if (chosen == nullptr && key == -1 && d->count > 0) chosen = &entries[0];
    if (chosen == nullptr) return SoundValueRef{};
    SoundDefinition def;
    return SOUND_FindDefinition(chosen->definition, &def) ? def.Root() : SoundValueRef{};
}

namespace {

// Walks the running sum of the weights until it passes r. With weights 1 and 3 the sum is 4; a
// draw of 16,384 gives r = 2, which is not below 1 but is below 4, so entry 1 is picked. Negative
// weights count as 0, and a sum of 0 gives entry 0.
int32_t WeightedPick(const SoundRandomData& d) {
    if (d.weightCount == d.count && !d.weights.IsNull()) {
        const int32_t* w = d.weights.Get();
        int64_t sum = 0;
        for (int32_t i = 0; i < d.count; ++i) sum += std::max(0, w[i]);
        if (sum < 1) return 0;
        const int64_t r = (static_cast<int64_t>(NextRandom15()) * sum) >> 15;   // below the sum
        int64_t end = 0;
        for (int32_t i = 0; i < d.count; ++i) {
            end += std::max(0, w[i]);
            if (r < end) return i;
        }
        return d.count - 1;
    }
    // Without one weight per entry the sample is rounded to an index: for three entries, 0.6 gives
    // 1.7 and so entry 1, and a full 1.0 gives 2.5 and so entry 2, still in range.
    return static_cast<int32_t>(Sample() * static_cast<float>(d.count - 1) + 0.5f);
}

}  // namespace

// The state is written back into the definition's own data, so all sounds that play this value
// share one history of picks.
SoundValueRef SOUND_PickRandom(const SoundValueRef& v) {
    auto* d = reinterpret_cast<SoundRandomData*>(v.value->data.Get());
    if (d->count <= 0) return SoundValueRef{};
    const SoundValue* values = d->values.Get();
    if (d->count == 1) return SoundValueRef{values, v.span};
    // A bag longer than its state's bits can remember never repeats the last pick instead.
    if (d->mode == 2 && d->count > kBagLimit) d->mode = 1;
    int32_t pick = 0;
    switch (d->mode) {
        case 1:
            pick = WeightedPick(*d);
            // A repeat moves on to the next entry whatever its weight, wrapping at the end: of
            // three entries, 2 after 2 becomes 0.
            if (pick == d->state) pick = (pick + 1) % d->count;
            d->state = pick;
            break;
        case 2: {
            const uint32_t mask = static_cast<uint32_t>(d->state);
            std::vector<int32_t> free;
            for (int32_t i = 0; i < d->count; ++i)
                if ((mask & (1u << i)) == 0) free.push_back(i);
            if (free.empty())
                for (int32_t i = 0; i < d->count; ++i) free.push_back(i);
            pick = free[static_cast<size_t>(Rand() % static_cast<int32_t>(free.size()))];
            // Drawing the last free entry starts a new round that already counts this pick, so it
            // cannot come twice in a row. With three entries and mask 011, entry 2 is drawn and
            // the state becomes 100, leaving 0 and 1 for the next draw.
            d->state = static_cast<int32_t>(free.size() == 1 ? (1u << pick) : (mask | (1u << pick)));
            break;
        }
        case 3:
            // The state is the entry to play next.
            pick = d->state >= 0 && d->state < d->count ? d->state : 0;
            d->state = (pick + 1) % d->count;
            break;
        default: pick = WeightedPick(*d); break;
    }
    return SoundValueRef{values + pick, v.span};
}

SoundPlex* SoundPlex_Create(const SoundValueRef& start, const SoundValues* parent, const Sound3DBlock* block,
                            SoundOwner* owner, int32_t depth) {
    if (!SoundPlex_CanCreate()) return nullptr;
    if (depth > kMaxSoundTreeDepth) {
        Report(start, "its tree grows past its depth limit");
        return nullptr;
    }
    SoundValueRef v = start;
    // Each pass examines one value, so a chain of 15 references still reaches a concrete value on
    // the sixteenth. The check is repeated every pass because each resolution may lead into
    // another definition's data.
    for (int32_t step = 0; step < kMaxResolutions; ++step) {
        // A reference or switch that resolves to nothing ends here quietly, without a report.
        if (v.value == nullptr) return nullptr;
        const char* why = nullptr;
        if (!SOUND_CheckValue(v, &why)) {
            Report(v, why);
            return nullptr;
        }
        switch (v.value->type) {
            case kSoundNodeReference: v = SOUND_ResolveReference(*DataOf<int32_t>(v)); continue;
            case kSoundNodeSwitch: v = SOUND_ResolveSwitch(v, owner); continue;
            case kSoundNodeRandom: {
                const int32_t tries = DataOf<SoundRandomData>(v)->count;
                // An entry can fail to give a node, for example when its volume group is muted, so
                // as many draws are made as there are entries. Each draw advances the stored
                // state, and the same entry may come up again.
                for (int32_t t = 0; t < tries && SoundPlex_CanCreate(); ++t)
                    if (SoundPlex* node = SoundPlex_Create(SOUND_PickRandom(v), parent, block, owner, depth)) return node;
                return nullptr;
            }
            default: {
                // Inner nodes create their children inside their constructors, which sets
                // s_buildDepth again; saving and restoring it leaves the outer build's depth in
                // place.
                const int32_t outer = s_buildDepth;
                s_buildDepth = depth;
                SoundPlex* node = Keep(Build(v, parent, block, owner));
                s_buildDepth = outer;
                return node;
            }
        }
    }
    Report(start, "its references resolve into each other");
    return nullptr;
}

SoundPlex* SoundPlex_CreateTimeIn(float seconds, const SoundValueRef& carried, const SoundValues* parent,
                                  const Sound3DBlock* block, SoundOwner* owner, int32_t depth) {
    if (!SoundPlex_CanCreate() || depth > kMaxSoundTreeDepth) return nullptr;
    const int32_t outer = s_buildDepth;
    s_buildDepth = depth;
    // This wait has no value of its own, so m_value.value is null and must be tested before use,
    // as both DataRelease versions do.
    auto* node = new SoundPlexTimeIn(SoundValueRef{}, seconds, carried, parent, block, owner);
    s_buildDepth = outer;
    return node;
}

// ---- data release ----

namespace {
// Nodes are matched by the arena offset of their data, not by the address of the value. Every
// entry of a random choice or switch is searched, since the entry that was picked is not recorded
// in the node.
bool Names(const SoundValueRef& r, uint32_t data, int32_t depth) {
    if (r.value == nullptr || depth >= kMaxResolutions || !SOUND_CheckValue(r, nullptr)) return false;
    if (r.value->data.Offset() == data) return true;
    switch (r.value->type) {
        // This resolves through the overrides active now, not those in force when the node was
        // built.
        case kSoundNodeReference: return Names(SOUND_ResolveReference(*DataOf<int32_t>(r)), data, depth + 1);
        case kSoundNodeRandom: {
            const auto* d = DataOf<SoundRandomData>(r);
            for (int32_t i = 0; i < d->count; ++i)
                if (Names(SoundValueRef{d->values.Get() + i, r.span}, data, depth + 1)) return true;
            return false;
        }
        case kSoundNodeSwitch: {
            const auto* d = DataOf<SoundSwitchData>(r);
            const auto* entries = reinterpret_cast<const SoundSwitchEntry*>(d + 1);
            for (int32_t i = 0; i < d->count; ++i) {
                SoundDefinition def;
                if (SOUND_FindDefinition(entries[i].definition, &def) && Names(def.Root(), data, depth + 1)) return true;
            }
            return false;
        }
        default: return false;
    }
}
}  // namespace

bool SOUND_ValueNames(const SoundValueRef& released, uint32_t data) {
    return data != 0 && Names(released, data, 0);
}

void SOUND_SetValueOverrides(const SoundValueOverride* pairs, int32_t count) {
    s_overrides = count > 0 ? pairs : nullptr;
    // A null table forces the count to 0, so the lookup loop does not touch the pointer.
    s_overrideCount = count > 0 && pairs != nullptr ? count : 0;
}

float RandomPitch(float base, float spread) {
    // Without a spread no random number is drawn, so the generator's sequence is not advanced.
    if (spread == 0.0f) return std::clamp(base, -60.0f, 59.996f);
    return std::clamp(base - spread + Sample() * 2.0f * spread, -60.0f, 59.996f);
}

// ---- time-in ----

SoundPlexTimeIn::SoundPlexTimeIn(const SoundValueRef& value, float seconds, const SoundValueRef& carried,
                                 const SoundValues* parent, const Sound3DBlock* block, SoundOwner* owner)
    : SoundPlex(value, parent, block, owner), m_delay(seconds), m_carried(carried) {}

SoundPlex* SoundPlexTimeIn::Update(float dt) {
    // Ending the wait also cancels what it carries.
    if (IsEnding()) return nullptr;
    if (dt == -1.0f) return this;
    // With 0.05 s left, a step of 0.1 s ends the wait in this update; the extra 0.05 s is not
    // passed on to the replacement.
    m_delay -= dt;
    if (m_delay > 0.0f) return this;
    // Its wait is over: what it carries stands in its place.
    return m_carried.IsNull() ? nullptr : SoundPlex_Create(m_carried, m_parent, m_block, m_owner, m_depth);
}

// The carried value has no node yet that could be asked, so it is tested here; otherwise the wait
// could later build a node from released data.
bool SoundPlexTimeIn::DataRelease(const SoundValueRef& released) {
    const bool mine = (m_value.value != nullptr && SOUND_ValueNames(released, m_value.value->data.Offset())) ||
                      (m_carried.value != nullptr && SOUND_ValueNames(released, m_carried.value->data.Offset()));
    if (mine) Command(6);
    return mine;
}

// ---- the group test of waves and streams ----

VolumeGroup* SOUND_GroupOf(const Sound3DBlock* block) {
    const SoundInfo* info = SOUND_GetSoundInfo();
    if (info == nullptr) return nullptr;
    const int32_t index = block != nullptr ? block->group : -1;
    // Index 0 counts as unset, just like -1.
    if (index != 0 && index != -1)
        if (VolumeGroup* g = SOUND_GetGroup(index)) return g;
    // Unset, or a group the data names that does not exist: the default one.
    return SOUND_GetGroup(info->indices->defaultGroup);
}

// Muting wins over the exclusive flag. While the last refresh counted any exclusive node, only
// groups carrying that flag may sound. A null group is refused, so callers may use the group once
// this has returned true.
bool SOUND_GroupAllows(const VolumeGroup* group) {
    if (group == nullptr) return false;
    const uint32_t flags = group->NodeB()->combined.flags;
    if (flags & kSoundFlagMuteA) return false;
    return SOUND_GetParamsRegistry().exclusiveCount == 0 || (flags & kSoundFlagExclusive) != 0;
}

}  // namespace qel
