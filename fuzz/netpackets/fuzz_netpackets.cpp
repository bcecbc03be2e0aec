// Packets a partner sends and data-table items a file brings, from arbitrary
// bytes; the first byte chooses what the rest is:
//   0 a grapple target packet, 1 a grapple release, 2 a mid-jump velocity,
//   3 a flight (each as received: FromBytes, then Receive);
//   4 an environment item, 5 a camera-shake item (streamed into the data
//   table in chunks the second byte chooses, then read as the game reads it);
//   6 a sound bank's music sequence data, loaded into a player slot (the
//   sound items of this build carry no reader of their own yet).
// A packet of its exact size is always rebuilt, one of another size never;
// a received packet is refused unless it names what this machine knows (the
// grapple handlers find no player here, so they refuse every one) and its
// values are finite. An environment record accumulated into the post
// effects leaves every value finite and at most its limit, and a sequence
// that loads has a cursor for its first track.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/camera_settings.h"
#include "camera/camera_shakes.h"
#include "data/res/dtp_data_section.h"
#include "data/res/resolve_section.h"
#include "game/gear/grapple_gear.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/grapple_packets.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/formats/environment_format.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/post_effect_set.h"
#include "render/backend/post_effects.h"
#include "sound/sequence_bank.h"

namespace {

// Instance 40 is the partner's (a remote controller), 41 this machine's.
struct World {
    Instance partners, own;
    InstanceNetworkController* partnersController = nullptr;
    qel::PCRenderDevice* device = nullptr;
    World() {
        NetworkManagerPC* net = CreateNetworkManager();
        net->SetSession(true, true, 1);
        partnersController = net->CreateRemoteController(&partners, 40, NetworkControllerKind::kPlain);
        INSTANCE_SetLocalController(&own, net->CreateLocalController(&own, ControllerCreationData{}));
        GrappleGear::InstallPacketHandlers();
        JumpPacketMid::s_receiveHandler = [](Instance* instance, const qel::Vector3& v) {
            if (instance == nullptr || !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) __builtin_trap();
        };
        InitResolveSections("");
        qel::SetGfxSystemFactory([] { return std::unique_ptr<qel::gfx::IGfxSystem>(new qel::gfx::NullGfxSystem()); });
        if (qel::PCDeviceManager* dm = qel::AcquireDeviceManager()) {
            qel::PCDeviceManager::Settings s;
            s.fullscreenModeId = dm->Adapters()[0].resolutions[0].modes[0].modeId;
            s.enableFullscreenEffects = 1;
            s.enableDepthOfField = 1;
            if (dm->Init(nullptr, s)) device = qel::CreateRenderDevice(nullptr, 64, 64, true);
        }
        // Released at exit before the statics it releases into (the shader
        // manager) go, as the game's shutdown releases it.
        if (device != nullptr) std::atexit([] {
            if (qel::PCRenderDevice* d = qel::GetPCRenderDevice()) d->Release();
        });
    }
};

template <class P>
std::unique_ptr<P> Rebuilt(const std::vector<uint8_t>& bytes) {
    auto packet = P::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (packet != nullptr && bytes.size() != static_cast<size_t>(P::kSize)) __builtin_trap();
    return packet;
}

// A blended value is finite and at most its limit (the blend limits only
// from above; the rotations also from below).
void Within(float v, float high, float low = -3.4028235e38f) {
    if (!std::isfinite(v) || v > high || v < low) __builtin_trap();
}

void Environment(World& world, uint32_t item) {
    const qel::EnvironmentRecord* record = qel::EnvironmentItemRecord(item);
    if (record == nullptr || world.device == nullptr || world.device->PostEffects() == nullptr) return;
    qel::PostEffectSet& set = *world.device->PostEffects();
    set.ResetAccumulators();
    for (float w : {0.25f, 0.5f, 1.0f}) set.Accumulate(*record, w, true);
    for (const qel::PCColorDOFEffect* e : {set.EffectA(), set.EffectB()}) {
        if (e == nullptr) continue;
        Within(e->blurRadius, 4.0f);
        Within(e->opacity, 1.0f);
        Within(e->nearFocus, 524288.0f);
        Within(e->farFocus, 524288.0f);
    }
    if (const qel::PCFeedbackEffect* f = set.Feedback()) {
        Within(f->alpha, 1.0f);
        Within(f->amount, 1.0f);
        Within(f->blurRadius, 4.0f);
        Within(f->zoomX, 4.0f);
        Within(f->zoomY, 4.0f);
        Within(f->uRotation, 1.0f, -1.0f);
        Within(f->vRotation, 1.0f, -1.0f);
    }
    if (const qel::PCFinishEffect* f = set.Finish()) {
        Within(f->blurRadius, 4.0f);
        Within(f->intensity, 2.0f);
    }
    if (const qel::PCNoiseEffect* n = set.Noise()) {
        if (n->alpha > 255 || n->second > 255 || n->tileSize > 16384) __builtin_trap();
    }
    set.ResetAccumulators();
}

// Streams `bytes` into the data table as item `id` of `subType` in chunks
// chosen by `seed`; true when the item loaded.
bool StreamItem(uint32_t id, uint8_t subType, const std::vector<uint8_t>& bytes, uint32_t seed) {
    auto* table = dynamic_cast<DTPDataSection*>(GetSectionHandler(7));
    if (table == nullptr) __builtin_trap();
    const auto total = static_cast<uint32_t>(bytes.size());
    bool skip = false;
    const int32_t h = table->StartTypedResource(id, subType, 0, total, &skip);
    if (h < 0) return false;
    for (uint32_t at = 0; at < total;) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = std::min<uint32_t>(total - at, 1 + (seed >> 16) % 4093);
        table->HandleResourceData(h, bytes.data() + at, n, at);
        at += n;
    }
    ResSectionRecord record{};
    record.dataSize = total;
    record.type = 7;
    record.id = id;
    table->HandleResourceLoaded(h, record);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    static World world;
    // Exactly the packet's or item's bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 7) {
        case 0:
            if (auto p = Rebuilt<GrappleTargetPacket>(bytes)) {
                const int32_t before = GrappleTargetPacket::s_ignored;
                p->Receive(nullptr);
                if (GrappleTargetPacket::s_ignored != before + 1) __builtin_trap();   // no player here
            }
            break;
        case 1:
            if (auto p = Rebuilt<GrappleReleasePacket>(bytes)) {
                const int32_t before = GrappleReleasePacket::s_ignored;
                p->Receive(nullptr);
                if (GrappleReleasePacket::s_ignored != before + 1) __builtin_trap();
            }
            break;
        case 2:
            if (bytes.size() == static_cast<size_t>(JumpPacketMid::kSize) && bytes[0] == JumpPacketMid::kWireId &&
                Rebuilt<JumpPacketMid>(bytes) == nullptr)
                __builtin_trap();
            if (auto p = Rebuilt<JumpPacketMid>(bytes)) p->Receive(nullptr);
            break;
        case 3:
            if (bytes.size() == static_cast<size_t>(JumpPacketFlight::kSize) && bytes[0] == JumpPacketFlight::kWireId &&
                Rebuilt<JumpPacketFlight>(bytes) == nullptr)
                __builtin_trap();
            if (auto p = Rebuilt<JumpPacketFlight>(bytes)) {
                InstanceNetworkController* c = p->AcceptedController();
                if (c != nullptr && (c != world.partnersController || !std::isfinite(p->Time()))) __builtin_trap();
                p->Receive(nullptr);
            }
            break;
        case 4: {
            const std::vector<uint8_t> item(bytes.begin() + 1, bytes.end());
            constexpr uint32_t kItem = 0x0703;
            if (StreamItem(kItem, qel::kEnvironmentItemSubType, item, bytes[0] | 1u)) Environment(world, kItem);
            break;
        }
        case 5: {
            const std::vector<uint8_t> item(bytes.begin() + 1, bytes.end());
            constexpr uint32_t kShake = 0x0705;
            if (!StreamItem(kShake, 50, item, bytes[0] | 1u)) break;
            // The shake as a view block's slot plays it: never a pose that is not a number.
            const CameraShakeDefinition* shake = CAMERA_GetShakeDefinition(static_cast<int32_t>(kShake));
            if (shake == nullptr) break;
            CameraEffectSlot slots[kCameraEffectSlots];
            slots[0].Start(shake, shake->duration);
            for (int32_t frame = 0; frame < 4; ++frame) {
                CAMERA_AdvanceShakes(slots, 0.25f);
                if (!std::isfinite(slots[0].translationOffset.x + slots[0].rotationOffset.z + slots[0].fieldOfViewOffset))
                    __builtin_trap();
            }
            break;
        }
        default: {
            // The second byte places sequence 2 in the bank's data.
            qel::SequenceBank bank(std::vector<uint8_t>(bytes.begin() + 1, bytes.end()),
                                   {{1, 0}, {2, static_cast<uint32_t>(bytes[0]) * 4}});
            std::lock_guard<std::mutex> lock(bank.Lock());
            for (uint32_t id : {1u, 2u}) {
                qel::SequencePlayerState* state = bank.Load(id, static_cast<int32_t>(id) - 1);
                if (state == nullptr) continue;
                if (state->TrackCount() > 0 && state->cursors[0] == nullptr) __builtin_trap();
                qel::SequencePlayer_Reset(state);
            }
            break;
        }
    }
    return 0;
}
