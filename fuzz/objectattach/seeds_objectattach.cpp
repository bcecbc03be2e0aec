// Seeds of the object attach packet: a whole object, a composite's section,
// a section past the composite and an unknown player.
#include <cstdint>

#include "net/object_attach_packet.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(objectattach) {
    const auto bytesOf = [](const ObjectAttachPacket& p) {
        return fuzzseeds::Bytes(p.Bytes(), p.Bytes() + ObjectAttachPacket::kSize);
    };
    seeds.Input("whole-object", bytesOf(ObjectAttachPacket(7, 255, 40)));
    seeds.Input("section", bytesOf(ObjectAttachPacket(7, 0, 41)));
    seeds.Input("section-past", bytesOf(ObjectAttachPacket(7, 3, 41)));
    seeds.Input("unknown-player", bytesOf(ObjectAttachPacket(9, 255, 40)));
}
