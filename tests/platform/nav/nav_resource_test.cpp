// Navigation images going into the kit: the header, checksum and chunk walk,
// the graph payload's records and layers, and every refusal leaving the kit
// as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "datagen/nav_image_writer.h"
#include "platform/nav/nav_format.h"
#include "platform/nav/nav_kit.h"
#include "support/nav_kit_fixture.h"

namespace {

using datagen::Bytes;

// Goes through memcpy, so `at` need not be aligned. Nothing checks the range: at + 4 must lie
// within b.
void PutWordAt(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
uint32_t WordAt(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Gives a grid of 2 by 2 cells, so every graph made here brings 4 areas, the number the
// broken-record test multiplies by. The layer has to be set before the record is built, since the
// builder returns plain bytes.
Bytes OneGraph(int32_t layer = 0) {
    datagen::NavGraphSpec g = datagen::NavGridGraph(0, 0, 2, 2, 100);
    g.layer = layer;
    return datagen::BuildNavGraphRecord(g);
}
// Puts all records into the payload of a single chunk, so one kit.Add walks them in the order
// given.
Bytes ImageOf(const std::vector<Bytes>& records) {
    return datagen::BuildNavImage({{kNavTypeNavGraph, datagen::BuildNavGraphPayload(records)}});
}
// A body of raw bytes after a header whose checksum is `checksum`.
Bytes RawImage(const Bytes& body, uint32_t checksum) {
    // The tests below patch this header by byte offset: version at 4, body size at 8, checksum at
    // 12, the kit's own marks at 16. The body starts at 24.
    NavResourceHeader h{0, kNavResourceVersion, static_cast<uint32_t>(body.size()), checksum, 0, 0};
    Bytes out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(NavResource, ABodyIsSummedOverItsWholeWordsOnly) {
    navtest::Kit kit;
    // As little-endian words the body reads 1 and 2, which sum to 3. It is also shorter than a
    // 12-byte chunk header, and the image is still taken.
    const Bytes body = {1, 0, 0, 0, 2, 0, 0, 0, 0xEE, 0xFF};   // 10 bytes: the last two are no word
    EXPECT_GE(kit.Add(RawImage(body, 3)), 0) << "summed over its first 8 bytes";
    // 0xFFEE is what the last two bytes would add if they were padded to a word. That sum must be
    // refused, which shows the tail is left out.
    EXPECT_LT(kit.Add(RawImage(body, 3 + 0xFFEE)), 0);
    EXPECT_TRUE(kit.log.Has("Checksum error. AddResource aborted.\n"));
    EXPECT_EQ(NavChecksum(body.data(), 0), 0u);
}

TEST(NavResource, AnImageIsTakenOnceAndItsHeaderIsChecked) {
    navtest::Kit kit;
    const Bytes image = ImageOf({OneGraph()});
    // The calls below all pass this same buffer, because the kit records its use of an image
    // inside the image's own header.
    uint8_t* kept = kit.Keep(image);
    const auto size = static_cast<uint32_t>(image.size());
    const NavResourceHandle first = NAVKIT_AddResource(kept, size, nullptr, 0.0f, 0);
    ASSERT_GE(first, 0);
    // Reads the word at offset 16 back from the caller's memory: adding has set a bit there.
    EXPECT_EQ(WordAt(Bytes(kept, kept + 24), 16) & kNavResourceAdded, kNavResourceAdded);
    EXPECT_LT(NAVKIT_AddResource(kept, size, nullptr, 0.0f, 0), 0);
    EXPECT_TRUE(kit.log.Has("AddResource() was called on a resource which was already in use. AddResource aborted.\n"));
    ASSERT_TRUE(NAVKIT_RemoveResource(first));
    EXPECT_EQ(NAVKIT_GraphCount(), 0);
    // Removal doesn't make the image fresh again. It is refused as before, but with a different
    // message from the one for an image still in use.
    EXPECT_LT(NAVKIT_AddResource(kept, size, nullptr, 0.0f, 0), 0);
    EXPECT_TRUE(kit.log.Has("This resource has been used previously and cannot be added again. AddResource aborted.\n"));
    EXPECT_FALSE(NAVKIT_HoldsResource(first)) << "a removed resource's handle names nothing";

    Bytes old = image;
    // Offset 4 holds the version. The body is untouched, so its checksum still matches and only
    // the version can be the cause.
    PutWordAt(old, 4, 1);
    EXPECT_LT(kit.Add(old), 0);
    EXPECT_TRUE(kit.log.Has("ResourceHeader version is out of date. AddResource aborted.\n"));
}

// Outside data that cannot be walked: refused whole, the kit as it was.
TEST(NavResource, SizesPastTheirBoundsAreRefusedWhole) {
    navtest::Kit kit;
    const Bytes good = ImageOf({OneGraph()});
    struct Case {
        const char* name;
        // Offsets count from the start of the image: 8 is the header's body size, and 24 + 4 is
        // the size word of the first chunk. A size of 6 fits in the body but is no multiple of 4,
        // and is refused with the same message as one that is too large.
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"body past the image", 8, 1u << 20, "runs past its"},
        {"payload past the body", 24 + 4, 1u << 20, "runs past the resource body"},
        {"payload of no whole words", 24 + 4, 6, "runs past the resource body"},
    };
    for (const Case& c : cases) {
        Bytes image = good;
        PutWordAt(image, c.at, c.value);
        // The sum is redone after the patch, so that a checksum error can't stand in for the size
        // check under test. When the patched body size exceeds what the image holds, as 1 << 20
        // does, it is taken over 0 bytes, which keeps the test itself from reading past the
        // vector.
        PutWordAt(image, 12, NavChecksum(image.data() + 24, WordAt(image, 8) <= image.size() - 24 ? WordAt(image, 8) : 0));
        // Two cases expect the same message, so a line left from the case before would let the
        // next one pass wrongly.
        kit.log.lines.clear();
        EXPECT_LT(kit.Add(image), 0) << c.name;
        EXPECT_TRUE(kit.log.Has(c.message)) << c.name;
        EXPECT_EQ(NAVKIT_GraphCount(), 0) << c.name;
    }
    // The buffer holds the whole image, but the size passed is 20, less than the 24 bytes of the
    // header.
    EXPECT_LT(NAVKIT_AddResource(kit.Keep(good), 20, nullptr, 0.0f, 0), 0) << "shorter than a header";
}

TEST(NavResource, ChunksGoToTheirComponentsOrAreSkippedWithTheirNotice) {
    navtest::Kit kit;
    Bytes payload = datagen::BuildNavGraphPayload(std::vector<Bytes>{OneGraph()});
    // The upper 16 bits of a chunk type choose the component and the lower 16 the resource type
    // within it: 0x30000 finds no component, while 0x10005 finds NavGraph but no type 5.
    Bytes image = datagen::BuildNavImage({{kNavTypeNavGraph, payload}, {0x30000, payload}, {0x10005, payload},
                                          {kNavTypeNavGraph, payload}});
    // The last chunk says it was built for 64-bit pointers.
    const size_t last = 24 + 3 * (12 + payload.size());
    // Word 8 of a chunk header, after type and size, tells the pointer size. Three chunks of 12 +
    // payload bytes come before this one.
    PutWordAt(image, last + 8, 1);
    PutWordAt(image, 12, NavChecksum(image.data() + 24, WordAt(image, 8)));
    // A chunk that is passed over doesn't fail the image, even where its message says aborted: the
    // handle is valid and the first chunk's graph is in.
    ASSERT_GE(kit.Add(image), 0);
    EXPECT_EQ(NAVKIT_GraphCount(), 1);
    EXPECT_TRUE(kit.log.Has("AddResource(): component \"unknown\" has not been registered!\n"));
    EXPECT_TRUE(kit.log.Has("AddResource(): component \"NavGraph\" has no resource type 0x0005 registered!\n"));
    EXPECT_TRUE(kit.log.Has("Resource created using 64 bit pointers is being loaded on a 32 bit pointer machine. "
                            "AddResource aborted.\n"));

    Bytes old = payload;
    // Patched before the image is built, so the writer sums the changed bytes and no checksum has
    // to be redone.
    PutWordAt(old, 4, 19);
    EXPECT_GE(kit.Add(datagen::BuildNavImage({{kNavTypeNavGraph, old}})), 0);
    EXPECT_TRUE(kit.log.Has("NavGraph version is out of date. AddResource aborted.\n"));
    EXPECT_EQ(NAVKIT_GraphCount(), 1);
}

TEST(NavResource, AnImageWrittenInTheOtherByteOrderReadsTheSame) {
    navtest::Kit kit;
    datagen::NavImageSpec spec;
    spec.graphs = {datagen::NavGridGraph(0, 0, 3, 1, 100)};
    spec.swapped = true;
    ASSERT_GE(kit.Add(datagen::BuildNavImage(spec)), 0);
    EXPECT_EQ(NAVKIT_AreaCount(), 3);
    // The third cell spans 200 to 300 along x, so this point is found only if the coordinates were
    // swapped correctly too, not just the counts.
    EXPECT_TRUE(navtest::AreaAt(250, 50).IsSet());
}

TEST(NavResource, LayersRunFrom0To31AndHoldAtMost256Graphs) {
    navtest::Kit kit;
    const float none[3] = {0, 0, 0};
    // The last argument is added to each record's own layer: 1 + 30 = 31 is the highest allowed, 2
    // + 30 = 32 is refused. The refused graph doesn't take the other one or the resource with it.
    EXPECT_GE(kit.Add(ImageOf({OneGraph(1), OneGraph(2)}), none, 0.0f, 30), 0);
    EXPECT_EQ(NAVKIT_LayerGraphCount(31), 1);
    EXPECT_TRUE(NAVKIT_LayerLoaded(31));
    EXPECT_EQ(NAVKIT_GraphCount(), 1);
    EXPECT_TRUE(kit.log.Has("attempt to add layer with layerIndex=32, which is outside the allowed 0-31 range\n"));
    // Its areas carry the layer, offset and all, and the graph's slot in it.
    const float p[3] = {50, 50, 0};
    NavAreaRef area;
    float q[3];
    ASSERT_TRUE(NAVKIT_ClosestArea(31, p, NavSearchParams{}, area, q));
    EXPECT_EQ(NAVKIT_AreaLayer(area), 31);

    // One graph more than a layer holds. All lie on the same spot, which is no reason for refusal;
    // only the 257th is turned away.
    std::vector<Bytes> many(257, OneGraph(5));
    kit.Add(ImageOf(many));
    EXPECT_EQ(NAVKIT_LayerGraphCount(5), 256);
    EXPECT_TRUE(kit.log.Has("Layer 5 is full (max 256 graphs per layer). AddNavGraph aborted.\n"));
}

TEST(NavResource, TheFirstGraphOfALayerSetsItsAgentAndOthersAreNoticed) {
    navtest::Kit kit;
    datagen::NavGraphSpec a = datagen::NavGridGraph(0, 0, 1, 1, 100);
    datagen::NavGraphSpec b = a;
    b.agentRadius = 45.0f;
    b.agentHeight = 200.0f;
    kit.Add(ImageOf({datagen::BuildNavGraphRecord(a), datagen::BuildNavGraphRecord(b)}));
    float agent[3];
    ASSERT_TRUE(NAVKIT_LayerAgent(0, agent));
    // The layer keeps the first graph's radius of 30 and height of 180. The second graph's 45 and
    // 200 are only logged.
    EXPECT_EQ(agent[0], 30.0f);
    EXPECT_EQ(agent[2], 180.0f);
    EXPECT_EQ(NAVKIT_LayerGraphCount(0), 2) << "the graph is still added";
    EXPECT_TRUE(kit.log.Has("Radius of 45.0 for new NavGraph differs from previous value of 30.0.  Ignoring.\n"));
    EXPECT_TRUE(kit.log.Has("Height of 200.0 for new NavGraph differs from previous value of 180.0.  Ignoring.\n"));
    // b is a copy of a apart from radius and height, and a value that agrees is not mentioned.
    EXPECT_FALSE(kit.log.Has("Step height"));
}

// A graph record that cannot be right is dropped with the kit's message;
// the graphs around it stay unless the walk cannot go on past it.
TEST(NavResource, ABrokenGraphRecordIsDroppedAndTheKitKeepsItsState) {
    const size_t area = kNavAreaBlockOffset;
    // The first edge directly follows the first area's record, so offset 12 in it is the area that
    // edge leads to. Naming area 9 is wrong in a graph of 4.
    const size_t edge0 = area + sizeof(NavAreaRecord);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        // The broken record is the middle one. If its size is unusable, the walk can't find the
        // third record and only 1 graph stays; with any other fault the third is still reached and
        // 2 stay.
        int32_t graphsLeft;   // of the three records
        const char* message;
    } cases[] = {
        {"record size 0", 12, 0, 1, "Failed to create NavGraph. AddNavGraph aborted.\n"},
        {"record size past the payload", 12, 1u << 20, 1, "Failed to create NavGraph. AddNavGraph aborted.\n"},
        {"area block past the record", 8, 1u << 20, 2, "Failed to create NavGraph. AddNavGraph aborted.\n"},
        {"edge count past the area block", area + 40, 127, 2, "Failed to create NavGraph. AddNavGraph aborted.\n"},
        {"edge count below 3", area + 40, 2, 2, "Failed to create NavGraph. AddNavGraph aborted.\n"},
        {"edge naming an area outside the graph", edge0 + 12, 9, 2, "Failed to create NavGraph. AddNavGraph aborted.\n"},
        {"no islands", 64, 0, 2, "Failed to create NavGraph on layer 0 due to insufficient islands.\n"},
        {"a tree child before its parent", 0, 0, 2, "Failed to create NavGraph. AddNavGraph aborted.\n"},
    };
    for (const Case& c : cases) {
        // A new kit for each case, so that the counts start at 0 and no earlier message is in the
        // log.
        navtest::Kit kit;
        Bytes broken = OneGraph();
        // This case can't use a fixed offset, because the tree's place depends on sizes stored in
        // the record. Its `at` and `value` are not used.
        if (std::string(c.name) == "a tree child before its parent") {
            NavGraphRecord rec;
            std::memcpy(&rec, broken.data(), sizeof rec);
            // The tree nodes come after the area block and a table of 4 bytes for each area.
            const size_t nodes = kNavAreaBlockOffset + rec.areaBlockSize + 4 * rec.areaCount;
            NavTreeNode root;
            std::memcpy(&root, broken.data() + nodes, sizeof root);
            // Node 0 is the root, so a link of 0 leads to no node that comes after it.
            root.link = 0;
            root.span = 0;
            std::memcpy(broken.data() + nodes, &root, sizeof root);
        } else {
            PutWordAt(broken, c.at, c.value);
        }
        const NavResourceHandle r = kit.Add(ImageOf({OneGraph(), broken, OneGraph()}));
        EXPECT_GE(r, 0) << c.name;
        EXPECT_EQ(NAVKIT_GraphCount(), c.graphsLeft) << c.name;
        EXPECT_EQ(NAVKIT_AreaCount(), 4 * c.graphsLeft) << c.name;
        EXPECT_TRUE(kit.log.Has(c.message)) << c.name;
        // Removing the resource must take the surviving graphs along, leaving no areas behind from
        // a partly loaded image.
        NAVKIT_RemoveResource(r);
        EXPECT_EQ(NAVKIT_AreaCount(), 0) << c.name;
    }
}

TEST(NavResource, GraphsAreMovedAndTurnedOnAddingAndMoveWithTheirResource) {
    navtest::Kit kit;
    const float at[3] = {1000, 0, 50};
    datagen::NavImageSpec spec;
    spec.graphs = {datagen::NavGridGraph(0, 0, 2, 1, 100)};   // 0..200 along x
    const NavResourceHandle r = kit.Add(datagen::BuildNavImage(spec), at, 1.5707964f, 0);
    // Turned a quarter about z, then moved: x becomes y.
    const NavAreaRef far = navtest::AreaAt(950, 150, 50);
    ASSERT_TRUE(far.IsSet());
    float centre[3];
    NAVKIT_AreaCentre(far, centre);
    EXPECT_NEAR(centre[0], 950.0f, 1e-3f);
    EXPECT_NEAR(centre[1], 150.0f, 1e-3f);
    EXPECT_NEAR(centre[2], 50.0f, 1e-3f);
    const float by[3] = {0, 0, -50};
    // The vector is a shift from the present place, not a new position: 50 - 50 = 0. The area
    // reference taken before the move still names the same area.
    NAVKIT_MoveResource(r, by);
    NAVKIT_AreaCentre(far, centre);
    EXPECT_NEAR(centre[2], 0.0f, 1e-3f);
    EXPECT_EQ(NAVKIT_AreaLayer(far), 0);
}

// Handles carry a generation that grows with every record the kit takes:
// a resource's handle stays a non-negative number however far it has grown.
TEST(NavResource, AResourceHandleIsNeverNegativeHoweverManyGenerationsWentBy) {
    navtest::Kit kit;
    kit.Add(datagen::NavGridGraph(0, 0, 1, 1, 100));
    const NavAreaRef area = navtest::AreaAt(50, 50);
    // Each round takes a record and gives it back, 262154 times in all, which drives the
    // generation past 1 << 18 before any of the handles below is made.
    for (int32_t i = 0; i < (1 << 18) + 10; ++i) NAVKIT_ReleaseArea(NAVKIT_AcquireArea(area));
    for (int32_t i = 0; i < 4; ++i) {
        // An image without graphs is still a resource with a handle of its own.
        const NavResourceHandle r = kit.Add(datagen::BuildNavImage(datagen::NavImageSpec{}));
        EXPECT_GE(r, 0);
        EXPECT_TRUE(NAVKIT_RemoveResource(r));
    }
}

TEST(NavResource, VolumeGraphsAreSwitchedByTheirVolumeNumber) {
    navtest::Kit kit;
    datagen::NavImageSpec spec;
    datagen::NavVolumeGraphSpec volumes;
    // Volume 7 starts enabled and volume 8 starts without flags. The connection below names them
    // by their places in this list, 0 and 1, while the kit's calls use the numbers 7 and 8.
    volumes.volumes = {NavVolumeRecord{{0, 0, 0}, {100, 100, 100}, 7, kNavVolumeEnabled},
                       NavVolumeRecord{{100, 0, 0}, {200, 100, 100}, 8, 0}};
    volumes.connections = {datagen::NavConnectionSpec{0, 1, {NavConnectionEntry{{100, 50, 50}, 20}}}};
    spec.volumeGraphs = {volumes};
    const NavResourceHandle r = kit.Add(datagen::BuildNavImage(spec));
    ASSERT_EQ(NAVKIT_VolumeGraphCount(), 1);
    // Starts as false, so the true expected below can only come from the call.
    bool on = false;
    ASSERT_TRUE(NAVKIT_VolumeEnabled(r, 7, on));
    EXPECT_TRUE(on);
    EXPECT_TRUE(NAVKIT_SetVolumeEnabled(r, 7, false));
    NAVKIT_VolumeEnabled(r, 7, on);
    EXPECT_FALSE(on);
    EXPECT_FALSE(NAVKIT_SetVolumeEnabled(r, 9, true)) << "no volume 9";
    NAVKIT_RemoveResource(r);
    EXPECT_EQ(NAVKIT_VolumeGraphCount(), 0);

    // Another version: the payload is not taken, without a word.
    Bytes payload(8, 0);
    // Here the version is the payload's first word, unlike the NavGraph payload above, which has
    // it at offset 4.
    PutWordAt(payload, 0, 3);
    kit.log.lines.clear();
    kit.Add(datagen::BuildNavImage({{kNavTypeVolumeGraph, payload}}));
    EXPECT_EQ(NAVKIT_VolumeGraphCount(), 0);
    EXPECT_TRUE(kit.log.lines.empty());
}

}  // namespace
