// A script system for tests: collector, manager (with the registered native
// types) and the script section, and a loader stand-in that feeds sections
// built by datagen through the section handler the way the resource loader
// does: start every section, copy the bytes, apply the fix-ups, end each, then
// the loaded call.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/memory/arena.h"
#include "data/res/container_format.h"
#include "datagen/script_writer.h"
#include "script/garbage_collector.h"
#include "script/script_manager.h"
#include "script/script_section.h"
#include "script/script_type.h"

namespace scripttest {

using datagen::ResSectionSpec;

struct LoadedFile {
    std::vector<int32_t> handles;
    bool released = false;
};

inline std::vector<std::string>& CapturedLog() {
    static std::vector<std::string> lines;
    return lines;
}

inline void CaptureSink(const qel::DebugChannel* channel, const char* text) {
    CapturedLog().push_back(std::string(channel ? channel->m_name : "") + ": " + text);
}

inline std::vector<std::string>& Failures() {
    static std::vector<std::string> reasons;
    return reasons;
}
inline void RecordFailure(uint32_t id, const char* reason) {
    Failures().push_back(std::to_string(id) + ": " + reason);
}

class ScriptWorld : public ::testing::Test {
protected:
    void SetUp() override {
        CreateScriptManager();
        InitScriptSection();
        CapturedLog().clear();
        Failures().clear();
        m_oldSink = qel::SetDebugSink(&CaptureSink);
        m_oldThreshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(2);
    }
    void TearDown() override {
        qel::SetDebugSink(m_oldSink);
        qel::SetDebugLogThreshold(m_oldThreshold);
        SetScriptImageFailureHandler(nullptr);
        if (qel::ScriptManager* m = GetScriptManager()) {
            m->ReleaseGameGlobalsObject();
            m->ReleaseUiScreenObject();
        }
        for (LoadedFile* f : m_files) Release(*f);
        qel::GetGarbageCollector()->CollectUntilStable();
        DeleteScriptManager();
        qel::ReleaseGarbageCollector();
        ShutdownScriptSection();
        EXPECT_EQ(qel::GetGarbageCollector(), nullptr) << "script objects outlived the test";
    }

    // Loads one "file" of sections; the file is released at the end of the test
    // unless the test releases it.
    LoadedFile& Load(const std::vector<ResSectionSpec>& sections) {
        auto* file = new LoadedFile;
        m_owned.emplace_back(file);
        m_files.push_back(file);
        ScriptSection* s = GetScriptSection();
        std::vector<bool> skip;
        for (const ResSectionSpec& sec : sections) {
            bool doNotLoad = false;
            file->handles.push_back(
                s->StartResource(sec.id, 0, static_cast<uint32_t>(sec.data.size()), &doNotLoad));
            skip.push_back(doNotLoad);
        }
        for (size_t i = 0; i < sections.size(); ++i) {
            if (skip[i]) continue;
            const ResSectionSpec& sec = sections[i];
            const int32_t h = file->handles[i];
            if (!sec.data.empty()) s->HandleResourceData(h, sec.data.data(), static_cast<uint32_t>(sec.data.size()), 0);
            auto* image = static_cast<uint8_t*>(s->GetResourceDataPointer(h));
            if (image) {
                for (const auto& f : sec.table0)
                    if (f.patchOffset + 4 <= sec.data.size())
                        qel::StoreLE32(image + f.patchOffset, qel::ArenaOffsetOf(image + f.targetOffset));
                // Table 1: into another section of the same file (its index in
                // the list given here).
                for (const auto& f : sec.table1) {
                    if (f.patchWord * 4 + 4 > sec.data.size() || f.section >= file->handles.size()) continue;
                    auto* target = static_cast<uint8_t*>(s->GetResourceDataPointer(file->handles[f.section]));
                    if (target) qel::StoreLE32(image + f.patchWord * 4, qel::ArenaOffsetOf(target + f.targetOffset));
                }
                for (const auto& f : sec.table4) {
                    if (f.patchWord * 4 + 4 > sec.data.size()) continue;
                    uint8_t* word = image + f.patchWord * 4;
                    const int32_t target = s->FindResource(qel::LoadLE32(word));
                    qel::StoreLE32(word, target == -1 ? 0 : qel::ArenaOffsetOf(s->GetBaseResourcePointer(target)));
                }
            }
            s->HandleResourceEnd(h, ResSectionRecord{});
        }
        for (int32_t h : file->handles) s->HandleResourceLoaded(h, ResSectionRecord{});
        return *file;
    }
    void Release(LoadedFile& file) {
        if (file.released) return;
        file.released = true;
        for (int32_t h : file.handles) GetScriptSection()->ReleaseResource(h);
    }

    static ResSectionSpec Build(const datagen::ScriptTypeBuilder& b) {
        std::string why;
        ResSectionSpec s = b.Build(&why);
        EXPECT_EQ(why, "");
        return s;
    }
    static qel::ScriptType* Type(uint32_t id) { return ScriptSection::FindScriptType(id); }
    static bool Logged(const std::string& text) {
        for (const std::string& l : CapturedLog())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

private:
    std::vector<LoadedFile*> m_files;
    std::vector<std::unique_ptr<LoadedFile>> m_owned;
    qel::DebugSink m_oldSink = nullptr;
    int32_t m_oldThreshold = 0;
};

// A native function row with parameters of the given kinds (frame words from
// 4 on) and a result kind.
inline datagen::ScriptFunctionSpec NativeRow(std::vector<uint32_t> params, uint32_t result = 0) {
    datagen::ScriptFunctionSpec f;
    f.native = true;
    uint16_t offset = 4;
    for (uint32_t kind : params) {
        f.params.push_back(datagen::ScriptMember{datagen::ScriptSpec::Kind(kind), offset, {}});
        offset += 4;
    }
    f.frameSize = offset;
    f.returnType = datagen::ScriptSpec::Kind(result);
    return f;
}

// A plain object type in a test package.
inline datagen::ScriptTypeBuilder PlainType(uint32_t id, uint16_t scriptId, uint16_t package = 7) {
    datagen::ScriptTypeBuilder b(id, package, scriptId);
    b.Name("t" + std::to_string(id)).PackagePath("test/script/test/test").States({0, 1}).DataSize(16);
    return b;
}

}  // namespace scripttest
