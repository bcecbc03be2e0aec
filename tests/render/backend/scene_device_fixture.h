// A started render device on the null graphics backend, frames with one
// scene, and what that scene's lists hold: for tests that look at what game
// code hands the device.
#pragma once
#include <set>
#include <vector>

#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_render_device.h"
#include "render/scene/pc_scene.h"
#include "render/scene/render_view_desc.h"

namespace testing_gfx {

class SceneDeviceTest : public NullSystemTest {
protected:
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, ValidSettings(*manager)));
        device = qel::CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (device) {
            device->FlushFrames();
            device->Release();
        }
        NullSystemTest::TearDown();
    }
    // A frame with one scene.
    void BeginView() {
        ASSERT_TRUE(device->BeginFrame(0.0f));
        qel::RenderViewDesc view;
        device->BeginScene(view, nullptr, nullptr, nullptr);
    }
    // Ends the scene and the frame and waits until the job has drawn it.
    void EndView() {
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
    }
    // The drawables of one kind in the current scene's lists, each once.
    template <class Kind>
    std::vector<const Kind*> Drawn() const {
        std::vector<const Kind*> out;
        std::set<const qel::RenderDrawable*> seen;
        qel::PCScene* scene = device->CurrentScene();
        if (!scene) return out;
        for (int i = 0; i < qel::PCScene::kListCount; ++i)
            for (qel::DrawListNode* n = scene->m_lists[i].First(); n; n = n->next)
                if (seen.insert(n->drawable).second)
                    if (auto* p = dynamic_cast<const Kind*>(n->drawable)) out.push_back(p);
        return out;
    }

    qel::PCRenderDevice* device = nullptr;
};

}  // namespace testing_gfx
