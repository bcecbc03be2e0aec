// An "instance" class whose event table reaches every instance event, and a
// script of it that counts chosen events, for tests that check which
// instance events the game raises.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../instance/script_class_support.h"
#include "datagen/script_writer.h"

namespace instance_test {

// Rows 0..76, each its own event slot (the instance events end at 76).
inline datagen::ScriptTypeBuilder InstanceEventClass(uint32_t id, uint16_t scriptId) {
    return NativeClassType(id, scriptId, "instance", 0, 77);
}

// Counts events[i] at data offset 4 + 4 i.
inline datagen::ScriptTypeBuilder EventCountingScript(uint32_t id, uint16_t scriptId, uint32_t base,
                                                      const std::vector<uint16_t>& events) {
    datagen::ScriptTypeBuilder b(id, 5, scriptId);
    b.Name("eventcounter").PackagePath("test/script/test/test").Base(base).Dependency(base).States({0});
    b.DataSize(static_cast<uint32_t>(4 + 4 * events.size()));
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string at = std::to_string(4 + 4 * i);
        b.Member(datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), static_cast<uint16_t>(4 + 4 * i), {}});
        datagen::ScriptFunctionSpec f;
        std::string error;
        EXPECT_TRUE(datagen::AssembleFunction("lda.s " + at + "\nlds.w " + at + "\npushi 1\nadd.i\nst.w\nret", &f.code,
                                              &error))
            << error;
        f.frameSize = 16;
        f.stackDepth = 4;
        f.slot = events[i];
        b.Slot(events[i], {static_cast<int32_t>(b.Function(f))});
    }
    return b;
}

}  // namespace instance_test
