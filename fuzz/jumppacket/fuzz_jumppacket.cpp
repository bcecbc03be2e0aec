// The attach packets a partner sends: a received form is refused or read,
// and the item it names is looked up without ever indexing past the owner's
// markup list; a resolved item is always one of that list's.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"

namespace {

// One owner (network id 40) with three markup items, and a section resolver
// that knows section 0 of it only.
struct World {
    Instance owner;
    Instance section;
    MarkupItem items[3];
    MarkupItem sectionItem;
    MarkupItem* list[3] = {&items[0], &items[1], &items[2]};
    MarkupItem* sectionList[1] = {&sectionItem};
    MarkupList markup{&owner, list, 3, 3};
    MarkupList sectionMarkup{&section, sectionList, 1, 1};
    World() {
        owner.markup = &markup;
        section.markup = &sectionMarkup;
        NetworkManagerPC* net = CreateNetworkManager();
        net->CreateRemoteController(&owner, 40, NetworkControllerKind::kPlain);
        JumpPacketA::s_sectionResolver = [](uint16_t id, uint8_t index) -> Instance* {
            return id == 40 && index == 0 ? &Get().section : nullptr;
        };
    }
    ~World() {
        owner.markup = nullptr;
        section.markup = nullptr;
    }
    static World& Get() {
        static World world;
        return world;
    }
    bool Knows(const MarkupItem* item) const {
        return item == &items[0] || item == &items[1] || item == &items[2] || item == &sectionItem;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = World::Get();
    // Exactly the input bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const int32_t n = static_cast<int32_t>(size);
    if (const auto a = JumpPacketA::FromBytes(bytes.data(), n)) {
        ReceivedAttach out;
        if (a->Resolve(out) && !world.Knows(out.item)) __builtin_trap();
        a->Receive(nullptr);
    } else if (size == JumpPacketA::kSize && bytes[0] == JumpPacketA::kWireId) {
        __builtin_trap();   // a packet of the right size and identifier is always read
    }
    if (const auto b = JumpPacketB::FromBytes(bytes.data(), n)) {
        ReceivedAttach out;
        if (b->Resolve(out)) __builtin_trap();   // no markup manager: every id is unknown
        b->Receive(nullptr);
    }
    return 0;
}
