// Builds animation graphs from arbitrary data items: the bytes (with the
// fixups the input names) are checked as a graph item; one that passes is
// built, activated, stepped, sent messages and evaluated into a pose. A graph
// that cannot be right must be refused by the check, and a built one must run
// without reading or writing outside its item.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "anim/anim_graph_data.h"
#include "anim/anim_graph_player.h"
#include "anim/anim_node_factory.h"
#include "anim/anim_pose.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "../objectdef/objectdef_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    objectdef_fuzz::Input input;
    if (!objectdef_fuzz::Split(data, size, input) || input.sectionSize == 0) return 0;
    // The item lives in engine memory, as loaded resources do, 16-aligned.
    qel::Allocator* heap = qel::GetDefaultAllocator();
    auto* bytes = static_cast<uint8_t*>(heap->Alloc(input.sectionSize, qel::kMemTagMisc));
    std::memcpy(bytes, input.section, input.sectionSize);
    objectdef_fuzz::ApplyFixups(input, bytes);
    std::string why;
    if (ObjectDefinition_CheckAnimGraph(bytes, input.sectionSize, &why)) {
        AnimGraphPlayer player;
        qel::IAnimGraphNode* root = BuildAnimStateGraph(&player, reinterpret_cast<const AnimStateData*>(bytes));
        if (root != nullptr) {
            qel::AnimPoseNode* capture = CreateAnimPoseNode(&player, true);
            capture->GetInputSocket(0)->Connect(root->GetOutput());
            root->Activate(nullptr, 0.0f, 0);
            for (int32_t step = 0; step < 8; ++step) {
                AnimUpdateContext context;
                context.timeStep = 100.0f * static_cast<float>(step);
                root->GetRemainingTime({&player, 0});
                root->Update(context);
                root->HandleMessage(nullptr, step, 0, nullptr);
            }
            // As the player evaluates: the capturing node's pose gets bones
            // for the evaluation only.
            capture->pose.AllocateBones();
            capture->pose.Reset(1.0f);
            AnimPose pose;
            pose.AllocateBones();
            pose.Reset(1.0f);
            AnimEvalContext eval;
            eval.pose = &pose;
            capture->Evaluate(eval);
            pose.FreeBones();
            capture->pose.FreeBones();
            delete capture;
            delete root;
        }
    } else if (why.empty()) {
        __builtin_trap();   // a refusal always says why
    }
    heap->Free(bytes);
    return 0;
}
