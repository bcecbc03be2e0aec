// A null device with one render model of one triangle 50 before the camera
// (box -1 .. 1), loaded through the render resource section as an object's
// file would: the drawables of the render layer draw it in their tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/arena.h"
#include "data/res/resolve_section.h"
#include "datagen/mesh_writer.h"
#include "render/backend/formats/material_format.h"
#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/render_resource_section.h"

namespace testing_layer {

// The same id loads the model, releases it in TearDown and is what an object model names as its
// render model.
inline constexpr uint32_t kModelId = 0x51;
inline constexpr uint32_t kPassOpaque = 1u | (1u << 30) | (1u << 31);

class ModelDeviceTest : public testing_gfx::NullSystemTest {
protected:
    // A derived fixture calls this first and then adds its own state. The model is loaded in the
    // order the section expects: start, data, references patched in, end.
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        device = qel::CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
        // The section is registered under type 12, the type the end record below carries. It is a
        // member of the fixture, so TearDown must unregister it before it is destroyed.
        RegisterSectionHandler(12, &section);
        auto* record = static_cast<qel::MaterialRecord*>(qel::AllocMaterialData(sizeof(qel::MaterialRecord)));
        *record = qel::MaterialRecord{};
        record->id = 1;
        record->passWord = kPassOpaque;
        material = new qel::PCMaterial();
        material->SetData(record, sizeof(qel::MaterialRecord));
        datagen::MeshSpec spec;
        spec.sphereCentre[2] = 50.0f;
        for (int k = 0; k < 3; ++k) {
            spec.boxMin[k] = -1.0f;
            spec.boxMax[k] = 1.0f;
        }
        // Matches the id given to the material record above.
        spec.materialIds = {1};
        datagen::MeshGroupSpec group;
        group.triangleCount = 1;
        spec.groups = {group};
        datagen::MeshRowSpec row;
        row.groupCount = 1;
        row.stride = 12;
        row.vertexCount = 3;
        spec.rows = {row};
        spec.indices = {0, 1, 2};
        // Lit, casting shadows, lit at its own point.
        spec.modelFlags[0] = 0xC0000001u;
        const datagen::MeshBlob blob = datagen::BuildMeshBlob(spec);
        bool skip = false;
        const auto size = static_cast<uint32_t>(blob.data.size());
        const int32_t h = section.StartTypedResource(kModelId, qel::kRenderResourceModel, 0, size, &skip);
        section.HandleResourceData(h, blob.data.data(), size, 0);
        auto* data = static_cast<uint8_t*>(section.GetResourceDataPointer(h));
        // Positions are byte offsets into the loaded copy. Copying with memcpy keeps the write
        // valid at any alignment.
        auto put = [&](uint32_t pos, uint32_t value) { std::memcpy(data + pos, &value, 4); };
        // These references depend on where the section placed the data, so they can be written
        // only after the copy and must be in place before HandleResourceEnd.
        put(0, qel::ArenaOffsetOf(data + blob.headerPos));
        put(4, qel::ArenaOffsetOf(data + blob.textureTablePos));
        put(8, qel::ArenaOffsetOf(data + blob.materialTablePos));
        // Converted to the interface first, because the offset must be that of the IMaterial part,
        // which need not share the address of the whole object.
        put(blob.materialTablePos + 4, qel::ArenaOffsetOf(static_cast<qel::IMaterial*>(material)));
        qel::ResSectionRecord end{};
        end.type = 12;
        end.id = kModelId;
        section.HandleResourceEnd(h, end);
    }
    // Drawables made on the device go first (ReleaseDrawables).
    void TearDown() override {
        // Users go before what they use: drawables, model, material, device. The null checks cover
        // a setup that stopped early.
        ReleaseDrawables();
        section.ReleaseResource(static_cast<int32_t>(kModelId));
        RegisterSectionHandler(12, nullptr);
        if (device) device->FlushFrames();
        if (material) material->Release();
        if (device) device->Release();
        NullSystemTest::TearDown();
    }
    // Called from TearDown and not from a destructor, so the override of the derived fixture still
    // runs.
    virtual void ReleaseDrawables() {}

    qel::PCRenderDevice* device = nullptr;
    qel::RenderResourceSection section;
    qel::PCMaterial* material = nullptr;
};

}  // namespace testing_layer
