/*
 * Checks how material records and shader libraries are loaded from resource sections, how a bad
 * record falls back, and how loaded objects are shared and freed. The helpers play the loader:
 * bytes built by the datagen writers go through StartResource and HandleResourceData, the pointer
 * words are then patched, and HandleResourceEnd hands the block to the PCMaterial. Libraries must
 * be loaded before the materials that name them, because the patch step looks each one up by id.
 * MessageCapture swaps the debug sink, which lets a test check that a refusal was reported.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "datagen/material_writer.h"
#include "datagen/shader_lib_writer.h"
#include "null_system_fixture.h"
#include "render/backend/hash64.h"
#include "render/backend/material_section.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/shader_lib_section.h"

namespace qel {
namespace {

std::vector<std::string>* g_messages = nullptr;
void Collect(const DebugChannel*, const char* text) {
    if (g_messages) g_messages->push_back(text);
}
// Holds the debug sink for one scope. There is a single g_messages and the destructor sets it to
// null, so captures must follow one another and not nest: once an inner one ended, an outer one
// would collect nothing more.
struct MessageCapture {
    std::vector<std::string> lines;
    DebugSink previous;
    int32_t threshold = GetDebugLogThreshold();
    MessageCapture() : previous(SetDebugSink(Collect)) {
        g_messages = &lines;
        SetDebugLogThreshold(100);
    }
    ~MessageCapture() {
        SetDebugLogThreshold(threshold);
        SetDebugSink(previous);
        g_messages = nullptr;
    }
    bool Contains(const std::string& part) const {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// Each variant maps to entry 0, so Library(true, 3) holds one shader and three variants. With no
// variants there is no entry either, which gives the empty library some tests need.
datagen::Bytes Library(bool pixel, uint32_t variants, uint32_t family = 0x300) {
    std::vector<int> v(variants, 0);
    std::vector<datagen::ShaderEntrySpec> entries;
    if (variants) entries.push_back({family, 0, datagen::MinimalShaderTokens(pixel)});
    return datagen::BuildShaderLibrary(pixel ? 1 : 0, datagen::BuildShaderTable(entries, v));
}

// Streams a library through the section in two chunks.
PCShaderLib* LoadLibrary(ShaderLibSection& section, uint32_t id, const datagen::Bytes& blob) {
    bool skip = true;
    const int32_t h = section.StartResource(id, 0, static_cast<uint32_t>(blob.size()), &skip);
    if (!skip) {
        const uint32_t half = static_cast<uint32_t>(blob.size() / 2);
        section.HandleResourceData(h, blob.data(), half, 0);
        section.HandleResourceData(h, blob.data() + half, static_cast<uint32_t>(blob.size()) - half, half);
    }
    return static_cast<PCShaderLib*>(section.GetBaseResourcePointer(h));
}

// Streams a material section and applies its fix-ups as the loader does:
// table 0 into the record, table 4 through the shader-library section.
PCMaterial* LoadMaterial(MaterialSection& section, ShaderLibSection& libs, const datagen::ResSectionSpec& spec) {
    bool skip = true;
    const int32_t h = section.StartResource(spec.id, 7, static_cast<uint32_t>(spec.data.size()), &skip);
    section.HandleResourceData(h, spec.data.data(), static_cast<uint32_t>(spec.data.size()), 0);
    // The block can be patched only between the data call and HandleResourceEnd, because after the
    // latter the section no longer gives out its address.
    auto* data = static_cast<uint8_t*>(section.GetResourceDataPointer(h));
    for (const auto& f : spec.table0) {
        const uint32_t offset = ArenaOffsetOf(data + f.targetOffset);
        std::memcpy(data + f.patchOffset, &offset, 4);
    }
    // patchWord counts words, hence the factor 4. The word holds a library id before this step and
    // the library's arena offset after it.
    for (const auto& f : spec.table4) {
        uint32_t id;
        std::memcpy(&id, data + 4 * f.patchWord, 4);
        const int32_t lh = libs.FindResource(id);
        // An id that is not loaded turns into offset 0; left in place, the id itself would be read
        // as an offset.
        const uint32_t offset = lh == -1 ? 0 : ArenaOffsetOf(libs.GetBaseResourcePointer(lh));
        std::memcpy(data + 4 * f.patchWord, &offset, 4);
    }
    section.HandleResourceEnd(h, ResSectionRecord{});
    return static_cast<PCMaterial*>(section.GetBaseResourcePointer(h));
}

// The good record that tests then vary. One pixel library fills the colour, depth and shadow
// slots, so libraries 100 and 101 are all it needs, and both must be loaded before its fix-ups are
// applied.
datagen::MaterialSpec OpaqueMaterial(uint32_t id) {
    datagen::MaterialSpec m;
    m.id = id;
    m.vertexLib = 100;
    m.colorLib = 101;
    m.depthLib = 101;
    m.shadowLib = 101;
    m.slots[0] = datagen::MaterialSlotSpec{0, {datagen::SlotEntry(kAttrPosition, 1),
                                               datagen::SlotEntry(kAttrTexcoord1, 9),
                                               datagen::SlotEntry(kAttrColor1, 7, {1, 1, 1, 1})}};
    m.groupBindings = 1;
    m.bindings = {MaterialTextureBinding{{1, 2, 3, 4}}};
    m.pixelConstants = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    return m;
}

// Loads a vertex library (100), a pixel library (101) and an empty vertex library (102) before
// each test. A test that calls LoadMaterial directly must add the id to ids itself, or the
// material is not released at the end.
class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadLibrary(libs, 100, Library(false, 2));
        LoadLibrary(libs, 101, Library(true, 2));
        LoadLibrary(libs, 102, Library(false, 0));
    }
    void TearDown() override {
        // One release per listed id: a test that takes a second reference has to give it back
        // itself. Materials go before the libraries they point to.
        for (uint32_t id : ids) materials.ReleaseResource(static_cast<int32_t>(id));
        for (uint32_t id : {100u, 101u, 102u})
            while (libs.GetRefCount(static_cast<int32_t>(id)) > 0) libs.ReleaseResource(static_cast<int32_t>(id));
    }
    PCMaterial* Load(const datagen::MaterialSpec& spec) {
        ids.push_back(spec.id);
        return LoadMaterial(materials, libs, datagen::BuildMaterialSection(spec));
    }
    ShaderLibSection libs;
    MaterialSection materials;
    std::vector<uint32_t> ids;
};

TEST_F(MaterialTest, ARecordIsFixedUpPreparedAndOwnedByItsMaterial) {
    PCMaterial* m = Load(OpaqueMaterial(500));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetId(), 500u);
    EXPECT_EQ(materials.GetResourceDataPointer(500), nullptr);  // the material owns the block now
    EXPECT_EQ(materials.GetResourceArg(500), 7u);
    EXPECT_EQ(m->VertexLibrary(), libs.GetBaseResourcePointer(100));
    EXPECT_EQ(m->ColorPixelLibrary(), libs.GetBaseResourcePointer(101));
    const MaterialSlotBlock* block = m->SlotBlock(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->count, 3u);
    EXPECT_EQ(block->Entries()[2].defaults[0], 1.0f);
    // The hash covers the block from its count word on: 8 header bytes plus three entries of 28,
    // 92 bytes in all. The stored value has its lowest bit cleared, so the expected one is masked
    // too.
    EXPECT_EQ(uint64_t{block->hash}, Hash64(&block->count, 8 + 3 * 28) & ~uint64_t{1});
    EXPECT_EQ(m->SlotBlock(1), nullptr);
    EXPECT_EQ(m->Record()->pixelConstants.Get()[5], 6.0f);
    // A second request shares the material.
    bool skip = false;
    EXPECT_EQ(materials.StartResource(500, 0, 0, &skip), 500);
    EXPECT_TRUE(skip);
    EXPECT_EQ(materials.GetRefCount(500), 2);
    materials.ReleaseResource(500);
    EXPECT_EQ(materials.FindResource(500), 500);
}

TEST_F(MaterialTest, AnEmptyLibraryDropsAllFourLibraries) {
    for (int which = 0; which < 2; ++which) {
        datagen::MaterialSpec spec = OpaqueMaterial(510 + which);
        if (which == 0) spec.vertexLib = 102;  // the vertex library is empty
        else spec.shadowLib = 102;             // a pixel slot names the empty (vertex) library
        PCMaterial* m = Load(spec);
        ASSERT_NE(m->Record(), nullptr);
        EXPECT_EQ(m->VertexLibrary(), nullptr) << which;
        EXPECT_EQ(m->DepthPixelLibrary(), nullptr) << which;
        EXPECT_EQ(m->ShadowPixelLibrary(), nullptr) << which;
        EXPECT_EQ(m->ColorPixelLibrary(), nullptr) << which;
        EXPECT_NE(m->SlotBlock(0), nullptr) << which;  // the rest stays
    }
}

TEST_F(MaterialTest, AnEmptySlotBlockHashesItsEightHeaderBytes) {
    datagen::MaterialSpec spec = OpaqueMaterial(520);
    spec.slots[3] = datagen::MaterialSlotSpec{0x1234, {}};
    PCMaterial* m = Load(spec);
    const MaterialSlotBlock* block = m->SlotBlock(3);
    ASSERT_NE(block, nullptr);
    // A count of zero, then the word 0x1234 in little-endian order. These bytes alone are hashed,
    // so an empty block still gets a hash of its own.
    const uint8_t header[8] = {0, 0, 0, 0, 0x34, 0x12, 0, 0};
    EXPECT_EQ(uint64_t{block->hash}, Hash64(header, 8) & ~uint64_t{1});
}

// SetData takes ownership of the block it is given: the second call frees the first block and
// Release frees the second, so the test frees nothing itself.
TEST(Material, SetDataTwiceFreesTheFirstRecord) {
    datagen::MaterialSpec bare;
    bare.id = 9;
    const datagen::ResSectionSpec spec = datagen::BuildMaterialSection(bare);
    // Large enough for the heap proper, which answers for freed blocks.
    constexpr uint32_t kSize = 64 * 1024;
    void* first = AllocMaterialData(kSize);
    void* second = AllocMaterialData(kSize);
    std::memcpy(first, spec.data.data(), spec.data.size());
    std::memcpy(second, spec.data.data(), spec.data.size());
    PCMaterial* m = new PCMaterial();
    m->SetData(first, kSize);
    EXPECT_TRUE(GetDefaultAllocator()->IsAllocatedBlock(first));
    m->SetData(second, kSize);
    EXPECT_FALSE(GetDefaultAllocator()->IsAllocatedBlock(first));
    EXPECT_EQ(m->GetId(), 9u);
    m->Release();
    EXPECT_FALSE(GetDefaultAllocator()->IsAllocatedBlock(second));
}

// Each case breaks one thing in a good record. The material still loads and keeps its record, but
// its library pointers become null and its binding and constant counts zero, whichever part was
// damaged.
TEST_F(MaterialTest, RecordsThatReachOutsideThemselvesAreDrawnWithTheFallback) {
    struct Case {
        const char* name;
        void (*damage)(datagen::ResSectionSpec&);
    } cases[] = {
        {"pixel constant count past the data", [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, 0x58, 1000); }},
        {"vertex constants without room", [](datagen::ResSectionSpec& s) { datagen::PutWord(s.data, 0x68, 3); }},
        {"binding counts past the data", [](datagen::ResSectionSpec& s) { s.data[0x52] = 200; }},
        {"slot block count past the data", [](datagen::ResSectionSpec& s) {
             // Relies on slot 0's fix-up being the first in the table. The count sits 8 bytes into
             // the block, after the hash. 0x10000000 entries of 28 bytes come to more than 32 bits
             // can hold, so this also covers a size that would wrap in 32-bit arithmetic.
             datagen::PutWord(s.data, s.table0[0].targetOffset + 8, 0x10000000);
         }},
        {"a pointer word that no fix-up made", [](datagen::ResSectionSpec& s) {
             // Relies on the builder writing this fix-up last. With it gone, the word at 0x5C
             // reaches the section as set below instead of being patched.
             s.table0.pop_back();  // the pixel constants
             datagen::PutWord(s.data, 0x5C, 0x7FFFFFF0);
         }},
        {"a library slot that names no library", [](datagen::ResSectionSpec& s) {
             s.table4.clear();
             datagen::PutWord(s.data, 0x34, 16);
         }},
    };
    uint32_t id = 600;
    for (const Case& c : cases) {
        datagen::ResSectionSpec spec = datagen::BuildMaterialSection(OpaqueMaterial(id));
        c.damage(spec);
        MessageCapture messages;
        ids.push_back(id);
        PCMaterial* m = LoadMaterial(materials, libs, spec);
        ++id;
        ASSERT_NE(m->Record(), nullptr) << c.name;
        EXPECT_TRUE(messages.Contains("drawn with the fallback")) << c.name;
        EXPECT_EQ(m->VertexLibrary(), nullptr) << c.name;
        EXPECT_EQ(m->ColorPixelLibrary(), nullptr) << c.name;
        EXPECT_EQ(m->Record()->BindingCount(), 0u) << c.name;
        EXPECT_TRUE(m->Record()->bindings.IsNull()) << c.name;
        EXPECT_EQ(m->Record()->pixelConstantCount, 0u) << c.name;
        EXPECT_EQ(m->Record()->vertexConstantCount, 0u) << c.name;
    }
    // Shorter than the record: nothing is read but the id.
    datagen::ResSectionSpec shortSpec = datagen::BuildMaterialSection(OpaqueMaterial(id));
    // Cuts the data to 64 bytes. The fix-up tables must be emptied too, because LoadMaterial would
    // otherwise patch words past the end of the shortened block.
    shortSpec.data.resize(0x40);
    shortSpec.table0.clear();
    shortSpec.table4.clear();
    MessageCapture messages;
    ids.push_back(id);
    PCMaterial* m = LoadMaterial(materials, libs, shortSpec);
    EXPECT_TRUE(messages.Contains("shorter than"));
    EXPECT_EQ(m->Record(), nullptr);
    EXPECT_EQ(m->VertexLibrary(), nullptr);
    EXPECT_EQ(m->GetId(), id);
}

// Slot hashes are written into the record, so a slot block may share no byte
// with the header's pointer words, another block, the bindings or the
// constants; one block named by two mesh kinds is still one block.
TEST_F(MaterialTest, SlotBlocksThatShareBytesAreRefusedButOneBlockMayServeTwoKinds) {
    // Finds the fix-up for a mesh kind, or adds one with target 0. The reference points into
    // table0, so it is good only until the next push_back.
    auto slotFixup = [](datagen::ResSectionSpec& s, uint32_t kind) -> datagen::ResSectionSpec::Local& {
        for (auto& f : s.table0)
            if (f.patchOffset == kMaterialSlotOffset + 4 * kind) return f;
        s.table0.push_back({kMaterialSlotOffset + 4 * kind, 0});
        return s.table0.back();
    };
    struct Case {
        const char* name;
        void (*craft)(datagen::ResSectionSpec&, uint32_t block0);
    } cases[] = {
        // Its count word is the binding counts (1), so it fits the record.
        {"a block inside the header", [](datagen::ResSectionSpec& s, uint32_t) {
             // The count is then the word at 0x48 + 8 = 0x50. Read as 1 entry, the block spans 16
             // + 28 = 44 bytes, 0x48 to 0x74, which takes in the pointer word at 0x5C.
             for (auto& f : s.table0)
                 if (f.patchOffset == kMaterialSlotOffset) f.targetOffset = 0x48;
         }},
        {"a block starting inside another", [](datagen::ResSectionSpec& s, uint32_t block0) {
             // Kind 1 gets a block that begins 4 bytes into kind 0's, inside its hash, so writing
             // one hash would alter the other block.
             s.table0.push_back({kMaterialSlotOffset + 4, block0 + 4});
         }},
    };
    uint32_t id = 650;
    for (const Case& c : cases) {
        datagen::ResSectionSpec spec = datagen::BuildMaterialSection(OpaqueMaterial(id));
        const uint32_t block0 = slotFixup(spec, 0).targetOffset;
        c.craft(spec, block0);
        MessageCapture messages;
        ids.push_back(id);
        PCMaterial* m = LoadMaterial(materials, libs, spec);
        ++id;
        ASSERT_NE(m->Record(), nullptr) << c.name;
        EXPECT_TRUE(messages.Contains("share bytes")) << c.name;
        for (uint32_t kind = 0; kind < MaterialRecord::kSlotCount; ++kind)
            EXPECT_EQ(m->SlotBlock(kind), nullptr) << c.name << " kind " << kind;
        EXPECT_EQ(m->VertexLibrary(), nullptr) << c.name;
        EXPECT_EQ(m->Record()->BindingCount(), 0u) << c.name;
        // The header kept its words: nothing was hashed into it.
        EXPECT_EQ(m->Record()->alphaRef, 0u) << c.name;
        EXPECT_EQ(m->Record()->extraBlendMode, 0u) << c.name;
    }

    datagen::ResSectionSpec shared = datagen::BuildMaterialSection(OpaqueMaterial(id));
    // The braces copy the target into a temporary before push_back can move the table, so the
    // reference from slotFixup is not used afterwards. Kind 5's word lies 20 bytes after kind 0's.
    shared.table0.push_back({kMaterialSlotOffset + 4 * 5, slotFixup(shared, 0).targetOffset});
    ids.push_back(id);
    PCMaterial* m = LoadMaterial(materials, libs, shared);
    ASSERT_NE(m->SlotBlock(0), nullptr);
    EXPECT_EQ(m->SlotBlock(5), m->SlotBlock(0));
    EXPECT_EQ(uint64_t{m->SlotBlock(5)->hash}, Hash64(&m->SlotBlock(5)->count, 8 + 3 * 28) & ~uint64_t{1});
    EXPECT_EQ(m->VertexLibrary(), libs.GetBaseResourcePointer(100));
}

TEST_F(MaterialTest, BytesPastTheDataSizeAreRefused) {
    bool skip = true;
    const int32_t h = materials.StartResource(700, 0, 0xA0, &skip);
    ids.push_back(700);
    MessageCapture messages;
    uint8_t bytes[32] = {};
    // 144 + 32 = 176 runs past the 160 bytes announced. The return value is still the full 32, the
    // same as for an accepted write, so the refusal shows only in the message; 144 + 16 = 160
    // below fits exactly.
    EXPECT_EQ(materials.HandleResourceData(h, bytes, 32, 0xA0 - 16), 32u);
    EXPECT_TRUE(messages.Contains("refused"));
    EXPECT_EQ(materials.HandleResourceData(h, bytes, 16, 0xA0 - 16), 16u);
}

// The elements go in with zero offsets and FinaliseVertexLayout fills them in: the second one
// lands at 12, behind the position, and its 4 bytes make the stride 16. The hash must then equal
// that of the built-in layout.
TEST(VertexLayoutRecord, AWrittenLayoutFinalisesLikeTheBuiltInOne) {
    const VertexLayoutElement elements[] = {{VertexAttributeKey(kAttrPosition), 0, 2, 0},
                                            {VertexAttributeKey(kAttrColor1), 0, 4, 0}};
    const datagen::Bytes bytes = datagen::BuildVertexLayoutRecord({elements[0], elements[1]});
    ASSERT_EQ(bytes.size(), 16u + 2 * 8);
    alignas(8) uint8_t memory[32];
    std::memcpy(memory, bytes.data(), bytes.size());
    auto* layout = reinterpret_cast<VertexLayout*>(memory);
    ASSERT_TRUE(FinaliseVertexLayout(layout));
    VertexLayout* builtIn = BuildBuiltinVertexLayout(kLayoutB);
    EXPECT_EQ(layout->stride0, 16);
    EXPECT_EQ(layout->Elements()[1].offset, 12);
    EXPECT_EQ(layout->hash, builtIn->hash);
    FreeVertexLayout(builtIn);
}

TEST(ShaderLibSection, LibrariesAreSharedByIdAndReleasedWithTheirLastReference) {
    ShaderLibSection section;
    EXPECT_EQ(ShaderLibSection::Table().BucketCount(), 769u);
    const datagen::Bytes blob = Library(true, 3);
    PCShaderLib* lib = LoadLibrary(section, 40, blob);
    ASSERT_NE(lib, nullptr);
    ASSERT_NE(lib->Table(), nullptr);
    EXPECT_EQ(lib->Table()->VariantCount(), 3u);
    EXPECT_EQ(section.GetResourceSize(40), blob.size());
    EXPECT_EQ(LoadLibrary(section, 40, blob), lib);
    EXPECT_EQ(section.GetRefCount(40), 2);
    EXPECT_EQ(section.GetResourceDataPointer(40), nullptr);  // nothing in a library is patched
    EXPECT_TRUE(ShaderLibSection::IsLoadedLibrary(lib));
    section.ReleaseResource(40);
    EXPECT_EQ(section.FindResource(40), 40);
    section.ReleaseResource(40);
    EXPECT_EQ(section.FindResource(40), -1);
    // The last reference is gone, so lib serves only as an address here and must not be read
    // through.
    EXPECT_FALSE(ShaderLibSection::IsLoadedLibrary(lib));
    // Ids the loader reserves cannot be handles.
    bool skip = false;
    EXPECT_EQ(section.StartResource(0, 0, 16, &skip), kResHandleNew);
    EXPECT_TRUE(skip);
    EXPECT_EQ(section.FindResource(0), -1);
}

TEST(ShaderLibSection, ALibrarysShadersNameTheFileItCameFromAndTheFirstFileKeepsASharedOne) {
    ShaderLibSection section;
    section.SetLoadingFileName("PCENGLISH\\shaderlib.res");
    const datagen::Bytes blob = datagen::BuildShaderLibrary(0, datagen::BuildShaderTable({{9, 0x5151, datagen::MinimalShaderTokens(false)}}, {0}));
    PCShaderLib* first = LoadLibrary(section, 43, blob);
    section.SetLoadingFileName("PCENGLISH\\other.res");
    PCShaderLib* second = LoadLibrary(section, 44, blob);
    section.SetLoadingFileName(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const PCShaderBase* shared = first->Table()->GetShaderVariant(0);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(second->Table()->GetShaderVariant(0), shared);
    EXPECT_EQ(shared->Source(), "PCENGLISH\\shaderlib.res");
    section.ReleaseResource(43);
    section.ReleaseResource(44);
}

TEST(ShaderLibSection, AReplacedLibraryKeepsItsHandle) {
    ShaderLibSection section;
    LoadLibrary(section, 41, Library(true, 1));
    ResSectionRecord record{};
    record.dataSize = static_cast<uint32_t>(Library(true, 4).size());
    // Replacing sets the new size at once and drops the table; until the new data has arrived
    // Table() is null, so users must check it.
    section.ReplaceResource(41, record);
    EXPECT_EQ(section.GetResourceSize(41), record.dataSize);
    EXPECT_EQ(static_cast<PCShaderLib*>(section.GetBaseResourcePointer(41))->Table(), nullptr);
    const datagen::Bytes blob = Library(true, 4);
    section.HandleResourceData(41, blob.data(), static_cast<uint32_t>(blob.size()), 0);
    auto* lib = static_cast<PCShaderLib*>(section.GetBaseResourcePointer(41));
    ASSERT_NE(lib->Table(), nullptr);
    EXPECT_EQ(lib->Table()->VariantCount(), 4u);
    section.ReleaseResource(41);
}

TEST(ShaderLibSection, GrowthPastItsBucketsIsReported) {
    ShaderLibSection section;
    MessageCapture messages;
    // 770 ids are one more than the 769 buckets. Each library announces 4 bytes that are never
    // sent, which is enough to enter it in the table; the skip argument may be null.
    for (uint32_t id = 1000; id < 1000 + 770; ++id) section.StartResource(id, 0, 4, nullptr);
    EXPECT_GT(ShaderLibSection::Table().BucketCount(), 769u);
    EXPECT_TRUE(messages.Contains("s_ShaderLibDB grew to bucket count " +
                                  std::to_string(ShaderLibSection::Table().BucketCount())));
    // The table is static and not part of the section object, so each id is released here.
    for (uint32_t id = 1000; id < 1000 + 770; ++id) section.ReleaseResource(static_cast<int32_t>(id));
    EXPECT_EQ(ShaderLibSection::Table().Count(), 0);
}

}  // namespace
}  // namespace qel
