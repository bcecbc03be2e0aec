// The demo "shaderlib" bank through the resource loader: its libraries and
// material arrive in their sections, and the material's library slots are
// fixed up to the library objects.
#include <gtest/gtest.h>

#include "data/res/resolve_object.h"
#include "datagen/material_writer.h"
#include "render/backend/hash64.h"
#include "render/backend/material_section.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/shader_lib_section.h"
#include "res_test_support.h"

namespace {

TEST(ShaderMaterialSections, TheDemoBankLoadsItsLibrariesAndMaterial) {
    restest::FsStack stack;
    InitResolveSections("");
    ShaderLibSection libraries;
    MaterialSection materials;
    // Both handlers must be in place before the load starts, because the bank's resources are
    // delivered through types 9 and 10.
    RegisterSectionHandler(9, &libraries);
    RegisterSectionHandler(10, &materials);
    stack.Write("shaderlib.res", datagen::BuildDemoShaderLibResFile());
    ResolveObject* bank = ResolveObject::Load("shaderlib.res", nullptr, nullptr, nullptr, nullptr, 2);
    ASSERT_NE(bank, nullptr);
    // The wait also ends if the object is gone, so a load that fails stops the pump instead of
    // running it to its limit.
    EXPECT_TRUE(fstest::PumpUntil(stack.Fs(), [] {
        ResolveObject* f = FindResolveObject("shaderlib.res");
        return !f || !f->IsLoading();
    }));
    stack.Drain();

    const int32_t vh = libraries.FindResource(datagen::kDemoVertexLibraryId);
    const int32_t ph = libraries.FindResource(datagen::kDemoPixelLibraryId);
    const int32_t lh = libraries.FindResource(datagen::kDemoLitPixelLibraryId);
    const int32_t mh = materials.FindResource(datagen::kDemoMaterialId);
    // A handle of -1 means the id was not found. These checks stop the test before such a handle
    // is turned into a pointer.
    ASSERT_NE(vh, -1);
    ASSERT_NE(ph, -1);
    ASSERT_NE(lh, -1);
    ASSERT_NE(mh, -1);
    auto* vertex = static_cast<qel::PCShaderLib*>(libraries.GetBaseResourcePointer(vh));
    auto* pixel = static_cast<qel::PCShaderLib*>(libraries.GetBaseResourcePointer(ph));
    ASSERT_NE(vertex->Table(), nullptr);
    // 0x22 variants means indices 0 to 0x21, so 0x21 below is the last one.
    EXPECT_EQ(vertex->Table()->VariantCount(), 0x22u);
    EXPECT_NE(vertex->Table()->GetShaderVariant(0x20), nullptr);
    // Index 2 is inside the count but has no shader. Callers must expect null for a gap in the
    // table as well.
    EXPECT_EQ(vertex->Table()->GetShaderVariant(2), nullptr);
    // Skinned meshes (kind 1) have their colour-pass shader too.
    EXPECT_NE(vertex->Table()->GetShaderVariant(1), nullptr);
    EXPECT_NE(vertex->Table()->GetShaderVariant(0x21), nullptr);
    ASSERT_NE(pixel->Table(), nullptr);
    EXPECT_TRUE(pixel->Table()->IsPixel());
    EXPECT_EQ(pixel->Table()->VariantCount(), 8u);
    auto* lit = static_cast<qel::PCShaderLib*>(libraries.GetBaseResourcePointer(lh));
    ASSERT_NE(lit->Table(), nullptr);
    EXPECT_TRUE(lit->Table()->IsPixel());
    EXPECT_EQ(lit->Table()->VariantCount(), 8u);

    auto* material = static_cast<qel::PCMaterial*>(materials.GetBaseResourcePointer(mh));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetId(), datagen::kDemoMaterialId);
    // Comparing addresses shows that the slot holds the very object owned by the library section,
    // not a copy or an id.
    EXPECT_EQ(material->VertexLibrary(), vertex);
    // The demo material is lit; the unlit library is the demo terrain's.
    EXPECT_EQ(material->ColorPixelLibrary(), lit);
    // This material has no depth pixel library, and its slot reads as null after the fix-up.
    EXPECT_EQ(material->DepthPixelLibrary(), nullptr);
    const qel::MaterialSlotBlock* block = material->SlotBlock(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->count, 3u);
    // The hash runs from the count field over HashedSize() bytes, and bit 0 is cleared before the
    // comparison. A hash ending in 7 is therefore stored ending in 6.
    EXPECT_EQ(uint64_t{block->hash}, qel::Hash64(&block->count, block->HashedSize()) & ~uint64_t{1});

    // Release is repeated until it reports no references left, so the test need not know how many
    // the load took.
    while (bank->Release() > 0) {
    }
    stack.Drain();
    // Once the bank is gone, neither section may still find what it brought in.
    EXPECT_EQ(libraries.FindResource(datagen::kDemoVertexLibraryId), -1);
    EXPECT_EQ(materials.FindResource(datagen::kDemoMaterialId), -1);
    // The handlers are locals of this test, so the table must drop its pointers to them before
    // they go out of scope.
    RegisterSectionHandler(9, nullptr);
    RegisterSectionHandler(10, nullptr);
    ShutdownResolveSections();
}

}  // namespace
