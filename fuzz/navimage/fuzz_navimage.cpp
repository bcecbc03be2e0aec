// Feeds arbitrary bytes to the path-finding kit as a navigation image, as the
// adapter hands a unit's image over: refused with a warning or taken, then
// asked what the game asks (closest areas and points, a path, reachable
// areas, a link, an obstacle over it), moved and taken back. A damaged image
// must never be read outside its bytes, and nothing may stay held after it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/nav/nav_format.h"
#include "platform/nav/nav_kit.h"

namespace {

class Quiet final : public PathLogDevice {
public:
    void Write(const char*) override {}
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "navimage: %s\n", what);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static Quiet quiet;
    static std::unique_ptr<uint64_t[]> arena(new uint64_t[(2u << 20) / 8]);
    NAVKIT_SetLogDevice(&quiet);
    if (!NAVKIT_Create(arena.get(), 2u << 20)) Fail("the kit could not be made");
    NAVKIT_RegisterStandardComponents();
    NAVKIT_RegisterComponent(kNavComponentVolume);
    NAVKIT_RegisterResourceType(kNavTypeVolumeGraph);
    NAVKIT_Start();

    // The image exactly as long as the input, so a read past it is reported.
    std::unique_ptr<uint32_t[]> image(new uint32_t[size / 4 + 1]);
    std::memcpy(image.get(), data, size);
    // Every other input gets a matching checksum, so that mutations reach the
    // payloads instead of stopping at the sum.
    auto* header = reinterpret_cast<NavResourceHeader*>(image.get());
    if (size >= sizeof(NavResourceHeader) && (data[size - 1] & 1) != 0 && header->byteOrder == 0 &&
        header->bodySize <= size - sizeof(NavResourceHeader))
        header->checksum = NavChecksum(reinterpret_cast<const uint8_t*>(image.get()) + sizeof(NavResourceHeader), header->bodySize);
    const float at[3] = {10.0f, -20.0f, 5.0f};
    const NavResourceHandle resource =
        NAVKIT_AddResource(image.get(), static_cast<uint32_t>(size), at, size % 2 ? 0.5f : 0.0f, static_cast<int32_t>(size % 3));
    if (resource >= 0) {
        const NavSearchParams params;
        const float a[3] = {50.0f, 50.0f, 0.0f}, b[3] = {950.0f, 850.0f, 100.0f};
        for (int32_t layer = 0; layer < 3; ++layer) {
            NavAreaRef from, to;
            float p[3], q[3];
            if (!NAVKIT_ClosestArea(layer, a, params, from, p) || !NAVKIT_ClosestArea(layer, b, params, to, q)) continue;
            NavPathNode nodes[32];
            NAVKIT_FindPath(from, p, to, q, params, nodes, 32);
            NavAreaRef near[8];
            NAVKIT_ReachableAreas(from, q, 500.0f, params, near, 8);
            NavLinkDesc link;
            std::memcpy(link.start[0], p, sizeof p);
            std::memcpy(link.end[0], q, sizeof q);
            link.layer = layer;
            NAVKIT_CreateLink(link);
            const float half[3] = {40.0f, 40.0f, 40.0f}, turn[4] = {0.0f, 0.0f, 0.38f, 0.92f};
            NAVKIT_CreateBoxObstacle(p, half, turn);
            NAVKIT_Update(1.0f / 30.0f);
            NAVKIT_FindPath(from, p, to, q, params, nodes, 32);
            const NavAreaId id = NAVKIT_AcquireArea(from);
            NAVKIT_ReleaseArea(id);
        }
        const float by[3] = {1.0f, 2.0f, 3.0f};
        NAVKIT_MoveResource(resource, by);
        NAVKIT_SetVolumeEnabled(resource, 0, false);
        if (!NAVKIT_RemoveResource(resource)) Fail("the resource could not be removed");
    }
    if (NAVKIT_GraphCount() != 0 || NAVKIT_AreaCount() != 0 || NAVKIT_VolumeGraphCount() != 0 || NAVKIT_LinkCount() != 0)
        Fail("something of the image stayed held");
    NAVKIT_Destroy();
    NAVKIT_SetLogDevice(nullptr);
    return 0;
}
