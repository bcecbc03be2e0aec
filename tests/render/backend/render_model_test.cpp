// Render models from "Mesh" blobs and the render resource section that
// shares them: resolving rows, tables and buffers, the data that makes a mesh
// unusable or ends the run, and sharing by id between files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "datagen/mesh_writer.h"
#include "null_system_fixture.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model.h"
#include "render/backend/pc_texture.h"
#include "render/backend/render_resource_section.h"
#include "render/backend/vertex_layout.h"

namespace {

using datagen::MeshBlob;
using datagen::MeshGroupSpec;
using datagen::MeshRowSpec;
using datagen::MeshSpec;
using namespace qel;

// Stand-ins for loaded materials: only their addresses are stored.
struct FakeMaterials {
    // The blocks come from the default allocator because Stream stores their addresses as 32-bit
    // arena offsets, which a local variable could not provide.
    FakeMaterials() {
        for (void*& m : blocks) m = GetDefaultAllocator()->Alloc(64, kMemTagMisc);
    }
    ~FakeMaterials() {
        for (void* m : blocks) GetDefaultAllocator()->Free(m);
    }
    void* blocks[3];
};

// Two levels: the near one with two groups, the far one with one.
MeshSpec TwoLevelSpec() {
    // The rows take the groups in order: near owns groups 0 and 1, far owns group 2. Each group
    // draws one triangle, so their first indices are 0, 3 and 6 in a list of nine. Index values
    // count from the start of the row's own vertices, which is why the far row uses 0, 1, 2 again.
    // The levels meet at distance 100.
    MeshSpec spec;
    spec.kind = 2;
    spec.sphereCentre[0] = 1.0f;
    spec.sphereRadius = 5.0f;
    spec.boxMax[0] = 3.0f;
    spec.extraWord = 0xABCD;
    spec.textureIds = {11, 12};
    spec.materialIds = {21, 22};
    MeshGroupSpec a;
    a.triangleCount = 1;
    a.material = 0;
    a.textures[0] = 1;
    // Copied from the first group, so fields not set below keep its values. Material and texture
    // numbers are positions in the tables, not the ids stored there.
    MeshGroupSpec b = a;
    b.firstIndex = 3;
    b.material = 1;
    b.textures[0] = qel::kMeshNoTexture;
    b.textures[2] = 0;
    MeshGroupSpec c = a;
    c.firstIndex = 6;
    spec.groups = {a, b, c};
    MeshRowSpec near;
    near.farDistance = 100.0f;
    near.groupCount = 2;
    near.stride = 12;
    near.vertexCount = 4;
    MeshRowSpec far = near;
    far.nearDistance = 100.0f;
    far.farDistance = 1000.0f;
    far.groupCount = 1;
    far.vertexCount = 3;
    spec.rows = {near, far};
    spec.indices = {0, 1, 2, 1, 2, 3, 0, 1, 2};
    return spec;
}

// Streams the blob in two chunks and does what the loader's fixups do: the
// record slots point at their parts, the table entries at the resources.
void Stream(PCRenderModel* model, const MeshBlob& blob, const std::vector<void*>& textures,
            const std::vector<void*>& materials) {
    const auto size = static_cast<uint32_t>(blob.data.size());
    // With an odd size the extra byte goes into the second chunk.
    const uint32_t half = size / 2;
    model->ReceiveData(blob.data.data(), half, 0);
    model->ReceiveData(blob.data.data() + half, size - half, half);
    // The patches go into the model's copy, not the blob, and only after both chunks have arrived,
    // since a later chunk would overwrite them.
    uint8_t* data = model->GetData();
    // Copies the bytes instead of writing through a uint32_t pointer, so the position need not be
    // aligned.
    auto put = [&](uint32_t pos, uint32_t value) { std::memcpy(data + pos, &value, 4); };
    put(0, ArenaOffsetOf(data + blob.headerPos));
    put(4, ArenaOffsetOf(data + blob.textureTablePos));
    put(8, ArenaOffsetOf(data + blob.materialTablePos));
    // A table starts with its count, so entry i lies 4 + 4 * i bytes in. An empty vector leaves
    // the entries as the blob has them.
    for (size_t i = 0; i < textures.size(); ++i)
        put(blob.textureTablePos + 4 + static_cast<uint32_t>(i) * 4, ArenaOffsetOf(textures[i]));
    for (size_t i = 0; i < materials.size(); ++i)
        put(blob.materialTablePos + 4 + static_cast<uint32_t>(i) * 4, ArenaOffsetOf(materials[i]));
}

// Builds, streams and resolves in the order the section uses. The caller receives the model's
// first reference and has to release it. Resolve may leave the model unusable, so callers check
// IsUsable before they rely on its contents.
PCRenderModel* Load(const MeshSpec& spec, const std::vector<void*>& textures, const std::vector<void*>& materials,
                    PCRenderDevice* device = nullptr) {
    const MeshBlob blob = datagen::BuildMeshBlob(spec);
    auto* model = new PCRenderModel(device, static_cast<uint32_t>(blob.data.size()));
    Stream(model, blob, textures, materials);
    model->Resolve();
    return model;
}

TEST(RenderModel, ResolveTurnsReferencesIntoResourcesAndFillsTheGroupDefaults) {
    FakeMaterials materials;
    std::unique_ptr<PCTexture> textures[2] = {std::make_unique<PCTexture>(), std::make_unique<PCTexture>()};
    PCTexture& t0 = *textures[0];
    PCTexture& t1 = *textures[1];
    PCRenderModel* model = Load(TwoLevelSpec(), {&t0, &t1}, {materials.blocks[0], materials.blocks[1]});
    ASSERT_TRUE(model->IsUsable());
    ASSERT_EQ(model->GroupCount(), 3);
    ASSERT_EQ(model->VertexRowCount(), 2);
    const PrimGroupState* d = model->GetPrimGroupDefaults();
    EXPECT_EQ(static_cast<void*>(d[0].material), materials.blocks[0]);
    EXPECT_EQ(static_cast<void*>(d[1].material), materials.blocks[1]);
    // Group 0 names texture 1, so it gets the second table entry; the two textures are distinct
    // objects to show a mix-up.
    EXPECT_EQ(d[0].textures[0], &t1);
    EXPECT_EQ(d[1].textures[0], nullptr) << "texture reference -1";
    EXPECT_EQ(d[1].textures[2], &t0);
    EXPECT_EQ(d[1].textures[1], nullptr);
    // These three are not in the mesh spec: they are the starting values Resolve gives to a group.
    EXPECT_EQ(d[2].fade, 1.0f);
    EXPECT_EQ(d[2].renderFlags, 0u);
    EXPECT_EQ(d[2].stencil, nullptr);
    // Offsets became arena offsets in place: the header reaches its rows.
    MeshHeader* mesh = model->GetMesh();
    EXPECT_EQ(ArenaPointer(mesh->groupRows), model->GroupRows());
    EXPECT_EQ(ArenaPointer(mesh->vertexRows), model->VertexRows());
    // The row's material was the table position 1. Resolve overwrites it with the offset of the
    // material itself.
    EXPECT_EQ(model->GroupRows()[1].material, ArenaOffsetOf(materials.blocks[1]));
    EXPECT_EQ(model->VertexRows()[1].farDistance, 1000.0f);
    // A mesh without skinning still counts one matrix, and its bone 0 answers with id 0.
    EXPECT_EQ(model->GetMatrixCount(), 1u);
    EXPECT_EQ(model->GetBoneId(0), 0u);
    EXPECT_EQ(model->GetResourceWord(), 0xABCDu);
    float centre[4], radius = 0.0f, lo[4], hi[4];
    EXPECT_TRUE(model->GetBoundingSphere(centre, &radius));
    EXPECT_EQ(centre[0], 1.0f);
    EXPECT_EQ(radius, 5.0f);
    EXPECT_TRUE(model->GetBoundingBox(lo, hi));
    EXPECT_EQ(hi[0], 3.0f);
    model->Release();
}

TEST(RenderModel, QueriesBeforeResolveAnswerZeroAndASecondResolveChangesNothing) {
    FakeMaterials materials;
    const MeshBlob blob = datagen::BuildMeshBlob(TwoLevelSpec());
    auto* model = new PCRenderModel(nullptr, static_cast<uint32_t>(blob.data.size()));
    // Filled with 9 so that the zeros seen afterwards must have been written by the queries. They
    // return false and still clear their outputs, so a caller that ignores the result reads no
    // leftovers.
    float centre[4] = {9, 9, 9, 9}, radius = 9.0f, lo[4] = {9}, hi[4] = {9};
    EXPECT_FALSE(model->GetBoundingSphere(centre, &radius));
    EXPECT_EQ(centre[0], 0.0f);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_FALSE(model->GetBoundingBox(lo, hi));
    EXPECT_EQ(lo[0], 0.0f);
    EXPECT_EQ(model->GetBoneCount(), 0u);
    Stream(model, blob, {}, {materials.blocks[0], materials.blocks[1]});
    model->Resolve();
    // Resolve turns offsets into arena offsets in place, so converting them twice would corrupt
    // them. The copy proves that the second call leaves each byte alone.
    const std::vector<uint8_t> after(model->GetData(), model->GetData() + model->DataSize());
    model->Resolve();
    EXPECT_TRUE(std::equal(after.begin(), after.end(), model->GetData()));
    EXPECT_TRUE(model->IsUsable());
    model->Release();
}

// A chunk is refused as a whole when it does not fit. The first would end at 12 in a model of 8
// bytes, and none of it may be stored. For the second, 0xFFFFFFFE + 4 wraps to 2 in 32 bits, so a
// plain comparison of the end with the size would let it through.
TEST(RenderModel, BytesPastTheDataSizeAreRefused) {
    auto* model = new PCRenderModel(nullptr, 8);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    model->ReceiveData(bytes, 8, 4);  // would end at 12
    model->ReceiveData(bytes, 4, 0xFFFFFFFEu);  // would wrap
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(model->GetData()[i], 0) << i;
    // Ends exactly at the data size, the last position that is still accepted. Byte 7 then holds
    // the chunk's fourth value, 4.
    model->ReceiveData(bytes, 4, 4);
    EXPECT_EQ(model->GetData()[7], 4);
    model->Release();
}

TEST(RenderModel, AMeshStoredUnusableResolvesWithoutTouchingItsData) {
    MeshSpec spec = TwoLevelSpec();
    spec.kind = -1;
    const MeshBlob blob = datagen::BuildMeshBlob(spec);
    auto* model = new PCRenderModel(nullptr, static_cast<uint32_t>(blob.data.size()));
    Stream(model, blob, {}, {});
    // Copied after Stream, so the patched slots are part of what Resolve has to leave alone.
    const std::vector<uint8_t> before(model->GetData(), model->GetData() + model->DataSize());
    model->Resolve();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), model->GetData()));
    EXPECT_FALSE(model->IsUsable());
    // The accessors give null for such a mesh, so callers need to check before they index rows or
    // groups.
    EXPECT_EQ(model->GroupRows(), nullptr);
    EXPECT_EQ(model->GetPrimGroupDefaults(), nullptr);
    model->Release();
}

TEST(RenderModel, SkinnedMeshesHandOutBonesAndPalettes) {
    FakeMaterials materials;
    MeshSpec spec = TwoLevelSpec();
    spec.flags = kMeshSkinned;
    spec.bones = {70, 71, 72};
    // Palette values are kept as stored: the entry reads back as 2, not as 72, the id of that
    // bone. Only the near row has a palette.
    spec.rows[0].palette = {2, 0};
    PCRenderModel* model = Load(spec, {}, {materials.blocks[0], materials.blocks[1]});
    ASSERT_TRUE(model->IsUsable());
    EXPECT_EQ(model->GetBoneCount(), 3u);
    // For a skinned mesh the matrix count follows the bone count instead of staying at 1.
    EXPECT_EQ(model->GetMatrixCount(), 3u);
    EXPECT_EQ(model->GetBoneId(2), 72u);
    // Resolve has turned the row's palette offset into an arena offset, so it has to pass through
    // ArenaPointer. The 0 of a row without a palette is left at 0, which keeps it recognisable.
    const auto* palette = static_cast<const uint32_t*>(ArenaPointer(model->VertexRows()[0].palette));
    EXPECT_EQ(palette[0], 2u);
    EXPECT_EQ(model->VertexRows()[1].palette, 0u) << "a row without a palette";
    model->Release();
}

// Data that fits its resource but cannot be drawn safely: kind -1, no buffers.
TEST(RenderModel, DataThatCannotBeDrawnMakesTheMeshUnusable) {
    FakeMaterials materials;
    // Each change breaks one rule of an otherwise good spec. The two materials have positions 0
    // and 1, so 2 is outside. A group starting at 7 needs indices 7 to 9, but the last is 8. The
    // far row has vertices 0 to 2, so an index of 3 is refused although the near row has such a
    // vertex.
    struct Case {
        const char* name;
        std::function<void(MeshSpec&)> damage;
    } cases[] = {
        {"material reference outside the table", [](MeshSpec& s) { s.groups[1].material = 2; }},
        {"vertex stride of 0", [](MeshSpec& s) { s.rows[1].stride = 0; }},
        {"mesh kind 8", [](MeshSpec& s) { s.kind = 8; }},
        {"mesh kind -2", [](MeshSpec& s) { s.kind = -2; }},
        {"indices past the index count", [](MeshSpec& s) { s.groups[2].firstIndex = 7; }},
        {"an index past its row's vertices", [](MeshSpec& s) { s.indices[8] = 3; }},  // far row has 3
    };
    for (const Case& c : cases) {
        // Built anew for each case, so the damage of one does not reach the next.
        MeshSpec spec = TwoLevelSpec();
        c.damage(spec);
        PCRenderModel* model = Load(spec, {}, {materials.blocks[0], materials.blocks[1]});
        EXPECT_FALSE(model->IsUsable()) << c.name;
        // The kind is overwritten with -1 whatever was stored, so 8 and -2 end up marked the same
        // way.
        EXPECT_EQ(model->GetMesh()->kind, -1) << c.name;
        // The reason is kept as text, so a mesh that does not appear can be explained.
        EXPECT_FALSE(model->UnusableReason().empty()) << c.name;
        model->Release();
    }
}

TEST(RenderModel, ATextureReferenceOutsideItsTableIsNull) {
    FakeMaterials materials;
    auto texture = std::make_unique<PCTexture>();  // in the arena, as loaded textures are
    PCTexture& t0 = *texture;
    MeshSpec spec = TwoLevelSpec();
    // The table has two entries, so 5 is outside. Unlike a bad material reference, this costs only
    // the one texture: the slot becomes null and the mesh stays usable.
    spec.groups[0].textures[3] = 5;
    PCRenderModel* model = Load(spec, {&t0, &t0}, {materials.blocks[0], materials.blocks[1]});
    EXPECT_TRUE(model->IsUsable());
    EXPECT_EQ(model->GetPrimGroupDefaults()[0].textures[3], nullptr);
    model->Release();
}

using RenderModelDeathTest = ::testing::Test;

// Rows, tables or data that do not fit the resource end the run with the
// model's message and the file's name.
TEST(RenderModelDeathTest, DataOutsideTheResourceIsFatal) {
    // In this style the child process runs the test program afresh instead of continuing from a
    // fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The damage is done to the finished blob, since the spec cannot express it. Some values are
    // simply too large, others test the arithmetic: vertex rows at 0xFFFFFFF0 plus two rows of 52
    // bytes wrap to 0x58 in 32 bits, which would seem to lie inside the data.
    struct Case {
        const char* name;
        std::function<void(MeshBlob&)> damage;
    } cases[] = {
        {"magic", [](MeshBlob& b) { b.data[b.headerPos] = 'X'; }},
        {"header slot past the data", [](MeshBlob& b) { datagen::PutWord(b.data, 0, 0); }},
        {"group rows", [](MeshBlob& b) { datagen::PutWord(b.data, b.headerPos + 0x6C, 0x100000); }},
        {"vertex rows", [](MeshBlob& b) { datagen::PutWord(b.data, b.headerPos + 0x70, 0xFFFFFFF0u); }},
        {"index count", [](MeshBlob& b) { datagen::PutWord(b.data, b.headerPos + 0x0C, 0x10000); }},
        {"row group counts above the group count",
         [](MeshBlob& b) {
             // Before Resolve the header stores the position of the vertex rows relative to the
             // header, so headerPos is added to reach them.
             uint32_t rows;
             std::memcpy(&rows, b.data.data() + b.headerPos + 0x70, 4);
             // A row is 52 bytes, so this is the group count of the far row. With 2 here the rows
             // claim 2 + 2 = 4 groups while the mesh has 3.
             datagen::PutWord(b.data, b.headerPos + rows + 52 + 0x08, 2);
         }},
        {"vertex count x stride",
         [](MeshBlob& b) {
             uint32_t rows;
             std::memcpy(&rows, b.data.data() + b.headerPos + 0x70, 4);
             // Chosen to wrap: multiplied by the row's stride of 12 or its vertex count of 4, the
             // product is a multiple of 2^32. In 32 bits it would be 0, and an empty range fits
             // anywhere.
             datagen::PutWord(b.data, b.headerPos + rows + 0x28, 0x40000000);
         }},
        {"layout record",
         [](MeshBlob& b) {
             uint32_t rows;
             std::memcpy(&rows, b.data.data() + b.headerPos + 0x70, 4);
             // An offset as large as the whole data leaves no room for a record, wherever it is
             // counted from.
             datagen::PutWord(b.data, b.headerPos + rows + 0x24, static_cast<uint32_t>(b.data.size()));
         }},
        {"material table count", [](MeshBlob& b) { datagen::PutWord(b.data, b.materialTablePos, 0x01000000); }},
    };
    for (const Case& c : cases) {
        MeshBlob blob = datagen::BuildMeshBlob(TwoLevelSpec());
        c.damage(blob);
        // Stream rewrites the three slots at the front, which would undo the damage to the first
        // one. The child therefore looks at the slot in the damaged blob and sets it to 0 again
        // before Resolve. The pattern requires the message first and the source name on a
        // following line.
        EXPECT_EXIT(
            {
                auto* model = new PCRenderModel(nullptr, static_cast<uint32_t>(blob.data.size()));
                model->SetSourceName("props\\box.res");
                const uint32_t slot0 = qel::LoadLE32(blob.data.data());
                Stream(model, blob, {}, {});
                if (slot0 == 0) std::memset(model->GetData(), 0, 4);
                // The material table count is read after the slots are patched.
                if (std::string(c.name) == "material table count")
                    std::memcpy(model->GetData() + blob.materialTablePos, blob.data.data() + blob.materialTablePos, 4);
                model->Resolve();
            },
            ::testing::ExitedWithCode(kFatalExitCodeMainThread),
            "Corrupt mesh data passed into PCRenderMesh constructor!\n.*box.res")
            << c.name;
    }
}

TEST(RenderModelDeathTest, SkinnedTablesOutsideTheResourceAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both tables must be present, because an absent one is valid and would not be range checked.
    // The first round moves the bone table outside the data, the second the near row's palette.
    MeshSpec spec = TwoLevelSpec();
    spec.flags = kMeshSkinned;
    spec.bones = {1};
    spec.rows[0].palette = {0};
    for (int which = 0; which < 2; ++which) {
        MeshBlob blob = datagen::BuildMeshBlob(spec);
        if (which == 0) {
            datagen::PutWord(blob.data, blob.headerPos + 0x74, 0x7FFFFFF0);
        } else {
            uint32_t rows;
            std::memcpy(&rows, blob.data.data() + blob.headerPos + 0x70, 4);
            datagen::PutWord(blob.data, blob.headerPos + rows + 0x10, 0x7FFFFFF0);
        }
        EXPECT_EXIT(
            {
                auto* model = new PCRenderModel(nullptr, static_cast<uint32_t>(blob.data.size()));
                Stream(model, blob, {}, {});
                model->Resolve();
            },
            ::testing::ExitedWithCode(kFatalExitCodeMainThread), "Corrupt mesh data passed into PCRenderMesh")
            << which;
    }
}

// For tests that need real buffer objects, which a model without a device cannot create. SetUp
// keeps the order adapter, manager, settings, device, because each step uses the one before.
class RenderModelOnDevice : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        device = qel::CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        // Null when SetUp stopped early, as TearDown runs in that case too.
        if (device) device->Release();
        NullSystemTest::TearDown();
    }
    PCRenderDevice* device = nullptr;
};

TEST_F(RenderModelOnDevice, EachLevelGetsAStaticVertexBufferAndIndicesOneIndexBuffer) {
    FakeMaterials materials;
    PCRenderModel* model = Load(TwoLevelSpec(), {}, {materials.blocks[0], materials.blocks[1]}, device);
    ASSERT_TRUE(model->IsUsable());
    // Buffers are looked up by row: the near one has 4 vertices, the far one its own buffer with
    // the same stride. The nine indices of both levels share a single index buffer.
    PCStaticVertexBuffer* nearBuffer = model->RowVertexBuffer(model->VertexRows()[0]);
    PCStaticVertexBuffer* farBuffer = model->RowVertexBuffer(model->VertexRows()[1]);
    ASSERT_NE(nearBuffer, nullptr);
    ASSERT_NE(farBuffer, nullptr);
    EXPECT_EQ(nearBuffer->GetVertexCount(), 4u);
    EXPECT_EQ(farBuffer->GetStride(), 12u);
    ASSERT_NE(model->IndexBuffer(), nullptr);
    EXPECT_EQ(model->IndexBuffer()->GetIndexCount(), 9u);
    model->Release();

    // The groups stay but must claim no triangles. Otherwise they would reach past the now empty
    // index list and make the mesh unusable. With nothing to put in them, no index buffer and no
    // rows exist, and the mesh still counts as usable.
    MeshSpec noIndices = TwoLevelSpec();
    noIndices.indices.clear();
    for (MeshGroupSpec& g : noIndices.groups) g.triangleCount = 0;
    noIndices.rows.clear();
    PCRenderModel* bare = Load(noIndices, {}, {materials.blocks[0], materials.blocks[1]}, device);
    EXPECT_TRUE(bare->IsUsable());
    EXPECT_EQ(bare->IndexBuffer(), nullptr);
    EXPECT_EQ(bare->VertexRows(), nullptr);
    bare->Release();
    // Releasing a model on a device is deferred. The flush destroys both models while the device
    // still exists.
    device->FlushFrames();
}

TEST_F(RenderModelOnDevice, EachLevelHasAFinalisedLayoutAndAnUnknownStreamMakesTheMeshUnusable) {
    FakeMaterials materials;
    MeshSpec spec = TwoLevelSpec();
    const VertexLayoutElement position = {VertexAttributeKey(kAttrPosition), 0, 2, 0};
    // The spec stores vertex elements as raw bytes, so the element is copied in by size. Both rows
    // get the same layout here.
    for (MeshRowSpec& row : spec.rows) {
        row.elements.resize(sizeof position);
        std::memcpy(row.elements.data(), &position, sizeof position);
    }
    PCRenderModel* model = Load(spec, {}, {materials.blocks[0], materials.blocks[1]}, device);
    ASSERT_TRUE(model->IsUsable());
    const VertexLayout* layout = model->RowLayout(model->VertexRows()[0]);
    ASSERT_NE(layout, nullptr);
    // A hash other than 0 marks the layout as finalised. Its stride of 12 comes from the row.
    EXPECT_NE(layout->hash, 0u);
    EXPECT_EQ(layout->count, 1u);
    EXPECT_EQ(layout->stride0, 12u);
    model->Release();

    VertexLayoutElement elsewhere = position;
    elsewhere.stream = 2;
    // Only the far row is changed, so one bad level is enough to make the whole mesh unusable.
    std::memcpy(spec.rows[1].elements.data(), &elsewhere, sizeof elsewhere);
    PCRenderModel* bad = Load(spec, {}, {materials.blocks[0], materials.blocks[1]}, device);
    EXPECT_FALSE(bad->IsUsable());
    bad->Release();
    device->FlushFrames();
}

TEST_F(RenderModelOnDevice, AReleasedModelLivesUntilTheFrameAfterNext) {
    FakeMaterials materials;
    PCRenderModel* model = Load(TwoLevelSpec(), {}, {materials.blocks[0], materials.blocks[1]}, device);
    PCExternalResource* self = model;
    model->Release();
    // Walks the device's list and compares addresses only. The model may already be destroyed, so
    // neither it nor the saved pointer may be dereferenced to find out.
    auto listed = [&] {
        for (PCExternalResource* r = *device->ExternalResourceList(); r; r = r->Next())
            if (r == self) return true;
        return false;
    };
    device->BeginFrame(0.0f);
    device->EndFrame();
    // One finished frame after the release is too early: the model must still be in the list.
    EXPECT_TRUE(listed());
    device->BeginFrame(0.0f);
    device->EndFrame();
    device->BeginFrame(0.0f);
    device->EndFrame();
    device->FlushFrames();
    EXPECT_FALSE(listed());
}

// Fields other than type and id stay zero.
ResSectionRecord Record(uint32_t id) {
    ResSectionRecord r{};
    r.type = 12;
    r.id = id;
    return r;
}

TEST(RenderResourceSectionTest, OneIdFromTwoFilesIsOneResourceCountedTwice) {
    RenderResourceSection section;
    // Starts as true, so the check below proves that the section wrote it. False tells the loader
    // to deliver the data; true, on the second start, tells it that the resource is already there.
    bool skip = true;
    const int32_t h = section.StartTypedResource(7, kRenderResourceTexture, 0, 64, &skip);
    EXPECT_FALSE(skip);
    EXPECT_TRUE(section.FindEntry(7)->loading);
    void* texture = section.GetBaseResourcePointer(h);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(ArenaContains(texture)) << "other resources refer to it by Ref32";
    section.HandleResourceEnd(h, Record(7));
    EXPECT_FALSE(section.FindEntry(7)->loading);
    // The second start returns the same handle and adds a reference, so each file that starts the
    // id owes one release.
    EXPECT_EQ(section.StartTypedResource(7, kRenderResourceTexture, 0, 64, &skip), h);
    EXPECT_TRUE(skip);
    EXPECT_EQ(section.GetBaseResourcePointer(h), texture);
    EXPECT_EQ(section.GetRefCount(h), 2);
    EXPECT_EQ(section.GetResourceSize(h), 64u);
    section.ReleaseResource(h);
    EXPECT_EQ(section.FindResource(7), h);
    section.ReleaseResource(h);
    EXPECT_EQ(section.FindResource(7), -1);
    // The handle is stale after the last release. Asking with it is allowed and gives null.
    EXPECT_EQ(section.GetBaseResourcePointer(h), nullptr);
}

TEST(RenderResourceSectionTest, FindTextureAnswersOnlyResolvedTextures) {
    RenderResourceSection section;
    bool skip = false;
    const int32_t texture = section.StartTypedResource(7, kRenderResourceTexture, 0, 64, &skip);
    const int32_t terrain = section.StartTypedResource(8, kRenderResourceTerrain, 0, 16, &skip);
    EXPECT_EQ(section.FindTexture(7), nullptr) << "still loading";
    section.HandleResourceEnd(texture, Record(7));
    section.HandleResourceEnd(terrain, Record(8));
    // The void pointer refers to the RenderResource part, so it is cast back to exactly that type
    // before the comparison.
    EXPECT_EQ(section.FindTexture(7), static_cast<RenderResource*>(section.GetBaseResourcePointer(texture)));
    EXPECT_EQ(section.FindTexture(8), nullptr) << "not a texture";
    EXPECT_EQ(section.FindTexture(9), nullptr) << "unknown";
    // Id 0 finds nothing; callers may pass it without a check of their own.
    EXPECT_EQ(section.FindTexture(0), nullptr);
    section.ReleaseResource(texture);
    section.ReleaseResource(terrain);
    EXPECT_EQ(section.FindTexture(7), nullptr) << "released";
}

TEST(RenderResourceSectionTest, ACancelOfAnEntryOthersHoldOnlyDropsOneReference) {
    RenderResourceSection section;
    bool skip = false;
    const int32_t h = section.StartTypedResource(3, kRenderResourceTerrain, 0, 16, &skip);
    // Stands for a second file that shares the entry. When the first file's load is cancelled, the
    // resource must survive for this one.
    section.StartTypedResource(3, kRenderResourceTerrain, 0, 16, &skip);
    section.HandleResourceCancel(h);
    EXPECT_EQ(section.GetRefCount(h), 1);
    EXPECT_NE(section.GetBaseResourcePointer(h), nullptr);
    // Nobody else holds the entry now, so this cancel removes it.
    section.HandleResourceCancel(h);
    EXPECT_EQ(section.FindResource(3), -1);
}

TEST(RenderResourceSectionTest, MissingEntriesAndEntriesWithoutAResourceChangeNothing) {
    RenderResourceSection section;
    const uint8_t bytes[4] = {};
    // Nothing was started under 9.
    EXPECT_EQ(section.HandleResourceData(9, bytes, 4, 0), 4u);
    section.HandleResourceEnd(9, Record(9));
    section.ReleaseResource(9);
    section.HandleResourceCancel(9);
    section.RestartResource(9);
    EXPECT_EQ(section.GetResourceDataPointer(9), nullptr);
    EXPECT_EQ(section.GetRefCount(9), 0);
    // A type this handler does not make keeps an entry without a resource.
    bool skip = true;
    // The entry is counted and its data accepted like that of a known type, so skip is false, but
    // there is no object behind the handle. It needs its release like the others, or it would stay
    // in the table.
    const int32_t h = section.StartTypedResource(4, 6, 0, 4, &skip);
    EXPECT_FALSE(skip);
    EXPECT_EQ(section.GetBaseResourcePointer(h), nullptr);
    EXPECT_EQ(section.HandleResourceData(h, bytes, 4, 0), 4u);
    section.HandleResourceEnd(h, Record(4));
    section.ReleaseResource(h);
    EXPECT_EQ(section.Count(), 0);
}

TEST(RenderResourceSectionTest, LoaderQueriesAnswerForTypeBytesTenAndEleven) {
    RenderResourceSection section;
    // The types just below and just above the range, 9 and 12, fix both of its ends.
    for (uint8_t type : {9, 10, 11, 12}) {
        ResSectionRecord r = Record(1);
        r.type = type;
        const bool expected = type == 10 || type == 11;
        EXPECT_EQ(section.CanReplaceResource(r), expected) << int{type};
        EXPECT_EQ(section.SecondResourceQuery(r), expected) << int{type};
    }
}

TEST(RenderResourceSectionTest, ModelsStreamAndResolveThroughTheSection) {
    FakeMaterials materials;
    RenderResourceSection section;
    const MeshBlob blob = datagen::BuildMeshBlob(TwoLevelSpec());
    bool skip = false;
    // Set only around the start of the resource and cleared right after, so that later resources
    // are not given this name.
    section.SetLoadingFileName("props\\crate.res");
    const int32_t h = section.StartTypedResource(30, kRenderResourceModel, 0, static_cast<uint32_t>(blob.data.size()), &skip);
    section.SetLoadingFileName(nullptr);
    // The cast goes through RenderResource because that is what the void pointer refers to. A
    // model has more than one base class, so a direct cast to PCRenderModel could yield a wrong
    // address.
    auto* model = static_cast<PCRenderModel*>(static_cast<RenderResource*>(section.GetBaseResourcePointer(h)));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(section.GetResourceDataPointer(h), model->GetData());
    // Writes straight into the model, which works because the section hands out that same data
    // pointer. The end call below then resolves the model, so the fixups have to be in place
    // before it.
    Stream(model, blob, {}, {materials.blocks[0], materials.blocks[1]});
    section.HandleResourceEnd(h, Record(30));
    EXPECT_TRUE(model->IsResolved());
    EXPECT_TRUE(model->IsUsable());
    section.ReleaseResource(h);
}

TEST(RenderResourceSectionTest, GrowingTheTableKeepsEveryEntry) {
    RenderResourceSection section;
    bool skip = false;
    // Handles are given out from 1 upwards, so in a new section they equal these ids, and the
    // lookup can be checked against the id itself. The unknown type 77 keeps the entries free of
    // resources, so only the table is under test.
    for (uint32_t id = 1; id <= 40; ++id) section.StartTypedResource(id, 77, 0, 4, &skip);
    for (uint32_t id = 1; id <= 40; ++id) EXPECT_EQ(section.FindResource(id), static_cast<int32_t>(id));
    for (uint32_t id = 1; id <= 40; ++id) section.ReleaseResource(static_cast<int32_t>(id));
    // Each entry had one reference, so a single release apiece empties the table.
    EXPECT_EQ(section.Count(), 0);
}

}  // namespace
