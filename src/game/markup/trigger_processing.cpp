#include "game/markup/trigger_processing.h"

#include <cmath>
#include <map>
#include <type_traits>
#include <tuple>
#include <vector>

#include "core/math/matrix.h"
#include "game/player/player_manager.h"
#include "instance/values/instance_natives.h"
#include "game/markup/placed_scripts.h"
#include "script/core_base.h"
#include "script/gc_handle.h"
#include "script/script_object.h"

namespace {

// What a trigger last saw of an instance: a plane the side (-1, 1), a volume
// inside (1) or outside (0). Keyed by trigger object and instance (with its
// serial, so a recycled record is a new instance).
using Key = std::tuple<const void*, const Instance*, uint32_t>;
std::map<Key, int8_t> s_seen;

// The instances a trigger looks at: its watched ones, then the players'
// characters while its players bit is set. Each once.
std::vector<Instance*> Movers(InstanceWatcherNode* watched, uint32_t flags, const Instance* self) {
    std::vector<Instance*> movers;
    auto add = [&](Instance* i) {
        if (i == nullptr || i == self || i->serial == 0) return;
        for (Instance* m : movers)
            if (m == i) return;
        movers.push_back(i);
    };
    for (InstanceWatcherNode* n = watched; n != nullptr; n = n->nextInTrigger)
        add(INSTANCE_OfScriptObject(n->root.Get<qel::ScriptObject>()));
    if ((flags & qel::kTriggerPlayers) != 0)
        for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p)
            if (const Player* player = PlayerManager::GetPlayer(p)) add(player->m_instance);
    return movers;
}

// The mover's position in the trigger instance's own frame.
qel::Vector3 Local(const Instance* trigger, const Instance* mover) {
    qel::Matrix4 frame;
    qel::Matrix4BuildRotationZYX(frame, trigger->rotation);
    const qel::Vector3 d(mover->position.x - trigger->position.x, mover->position.y - trigger->position.y,
                         mover->position.z - trigger->position.z, 0.0f);
    // Rows are the local axes in the world: project onto each.
    return qel::Vector3(d.x * frame.m[0][0] + d.y * frame.m[0][1] + d.z * frame.m[0][2],
                        d.x * frame.m[1][0] + d.y * frame.m[1][1] + d.z * frame.m[1][2],
                        d.x * frame.m[2][0] + d.y * frame.m[2][1] + d.z * frame.m[2][2], 0.0f);
}

struct Pending {
    qel::GCRoot trigger;
    const qel::ScriptEventCache* cache;
    uint32_t event;
    qel::GCRoot mover;
};

template <class Trigger, class Judge>
void Look(Trigger* trigger, const qel::ScriptEventCache& cache, std::map<Key, int8_t>& seen, std::vector<Pending>& out,
          Judge judge) {
    Instance* self = trigger != nullptr ? trigger->m_instance : nullptr;
    if (self == nullptr || (trigger->m_flags & qel::kTriggerEnabled) == 0) return;
    for (Instance* mover : Movers(trigger->m_watched, trigger->m_flags, self)) {
        const Key key{trigger, mover, mover->serial};
        const int8_t now = judge(self, mover);
        seen[key] = now;
        const auto before = s_seen.find(key);
        if (before == s_seen.end() || before->second == now) continue;
        auto* object = static_cast<qel::ScriptObject*>(mover->scriptObject);
        if (object == nullptr) continue;
        uint32_t event;
        if constexpr (std::is_same_v<Trigger, qel::NsTriggerPlaneBase>)
            event = now > 0 ? kTriggerPlaneCrossedForward : kTriggerPlaneCrossedBack;
        else
            event = now != 0 ? kTriggerVolumeEntered : kTriggerVolumeLeft;
        out.push_back(Pending{qel::GCRoot(trigger), &cache, event, qel::GCRoot(object)});
    }
}

}  // namespace

void TRIGGER_ProcessAll() {
    std::map<Key, int8_t> seen;
    std::vector<Pending> events;
    for (int32_t i = 0; i < qel::TRIGGER_PlaneCount(); ++i)
        Look(qel::TRIGGER_PlaneAt(i), qel::NsTriggerPlaneBase_Events(), seen, events,
             [](const Instance* self, const Instance* mover) -> int8_t { return Local(self, mover).x >= 0.0f ? 1 : -1; });
    for (int32_t i = 0; i < qel::TRIGGER_VolumeCount(); ++i)
        Look(qel::TRIGGER_VolumeAt(i), qel::NsTriggerVolumeBase_Events(), seen, events,
             [](const Instance* self, const Instance* mover) -> int8_t {
                 const qel::Vector3 l = Local(self, mover);
                 return std::fabs(l.x) <= std::fabs(self->scale.x) && std::fabs(l.y) <= std::fabs(self->scale.y) &&
                        std::fabs(l.z) <= std::fabs(self->scale.z);
             });
    s_seen = std::move(seen);
    // Raised after the walk: a handler may stop triggers or untrack instances,
    // which changes the registries and lists walked above.
    for (Pending& p : events) {
        const uint32_t args[1] = {qel::Ref32<qel::GCObject>(static_cast<qel::GCObject*>(p.mover.Get())).Offset()};
        qel::RaiseScriptEvent(p.trigger.Get<qel::ScriptObject>(), *p.cache, p.event, 1, args);
    }
}

void TRIGGER_ResetProcessing() { s_seen.clear(); }
