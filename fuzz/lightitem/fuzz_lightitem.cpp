// Light items from arbitrary bytes, streamed in random chunks into the data
// table as a file's item of the light sub-type, which builds a light resource
// when the item has loaded. Whatever the item says, a short item or one of an
// unknown kind builds nothing, and what is built stays inside its tables: the
// falloff texels are bytes of the texture's red channel, the flicker index
// lies on the 256-entry curve, and a spot light's cone scale is finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/res/dtp_data_section.h"
#include "data/res/resolve_section.h"
#include "render/backend/formats/light_format.h"
#include "render/backend/pc_light.h"

namespace {
constexpr uint32_t kItem = 0x0701;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static LightResourceType* handler = [] {
        InitResolveSections("");
        auto* h = new LightResourceType();
        RegisterResourceTypeHandler(qel::kLightItemSubType, h);
        return h;
    }();
    auto* table = dynamic_cast<DTPDataSection*>(GetSectionHandler(7));
    if (!table) __builtin_trap();

    uint32_t seed = raw[0] | 1;
    const std::vector<uint8_t> bytes(raw + 1, raw + size);
    const uint32_t total = static_cast<uint32_t>(bytes.size());
    bool skip = false;
    const int32_t h = table->StartTypedResource(kItem, qel::kLightItemSubType, 0, total, &skip);
    if (h < 0) __builtin_trap();
    uint32_t at = 0;
    while (at < total) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = std::min<uint32_t>(total - at, 1 + (seed >> 16) % 509);
        table->HandleResourceData(h, bytes.data() + at, n, at);
        at += n;
    }
    ResSectionRecord record{};
    record.dataSize = total;
    record.type = 7;
    record.id = kItem;
    table->HandleResourceLoaded(h, record);

    qel::PCLightResource* built = handler->Built(static_cast<int32_t>(kItem));
    if (built) {
        if (total < sizeof(qel::LightDataRecord) || built->Record().kind > qel::kLightDirectional) __builtin_trap();
        for (uint32_t i = 0; i < qel::LightDataRecord::kFalloffTexels; ++i)
            if (built->FalloffTexels()[i] & ~(0xFFu << 16)) __builtin_trap();
        if (built->Record().kind == qel::kLightOmni && built->Record().castsShadows) __builtin_trap();
        {
            qel::PCRenderLight light(nullptr, built);
            for (uint32_t time : {0u, 1u, 999u, 123456789u, 0xFFFFFFFFu}) {
                int32_t index = -1;
                float fraction = -1.0f;
                light.FlickerPhase(time, index, fraction);
                if (index < 0 || index > 255 || !(fraction >= 0.0f && fraction <= 1.0f)) __builtin_trap();
                volatile float sink = light.AnimatedIntensity(time);
                (void)sink;
            }
            if (built->Record().kind == qel::kLightSpot && !std::isfinite(light.SpotTerms()[0])) __builtin_trap();
        }
        // Bytes past the record are refused and mark the resource bad.
        const uint8_t extra[8] = {};
        built->ReceiveData(extra, sizeof extra, sizeof(qel::LightDataRecord) - 4);
        if (!built->Bad()) __builtin_trap();
    }
    table->ReleaseResource(h);
    if (handler->Built(static_cast<int32_t>(kItem))) __builtin_trap();
    return 0;
}
