// The frame's text: 200 blocks of 40 characters queued and drawn into one
// scene of the null graphics device per frame, against the baseline: a plain
// loop writing the same number of glyph quads (four 32-byte vertices each)
// from a precomputed table of glyph widths and texture coordinates. The
// summary prints the text path's throughput as a share of the loop's. Goal:
// at least 0.3.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "datagen/font_writer.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "support/bench_ratio.h"
#include "ui/text/text_renderer.h"
#include "ui/widgets/widget_tree.h"

namespace {

// Times the real text path and a bare vertex-writing loop over the same lines of text in the same
// rectangles. The text path needs a device on the null graphics system and a font record patched
// in arena memory, both set up before the text system starts; opening and closing the frame is
// kept out of the timing. A quad count guards against text being dropped, which would make the
// path look faster than it is. The main function turns the two times into one ratio.
constexpr int kBlocks = 200;
constexpr int kCharacters = 40;
const char kLine[] = "The quick brown fox jumps over 123 dogs!";
// The array's size includes the terminating zero, hence the extra one. Both benchmarks count 40
// quads a line, so a changed text must keep this length.
static_assert(sizeof kLine == kCharacters + 1);

// The demo font record, as the loader leaves it in the arena.
struct FontItem {
    FontItem() {
        const datagen::ResSectionSpec section = datagen::BuildFontSection(1, datagen::DemoFontSpec(0));
        size = static_cast<uint32_t>(section.data.size());
        data = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
        std::memcpy(data, section.data.data(), size);
        // Places in the record that refer to other parts of it hold arena offsets, which are known
        // only once the memory is allocated. memcpy writes each word without needing patchOffset
        // to be aligned.
        for (const auto& f : section.table0) {
            const uint32_t word = qel::ArenaOffsetOf(data + f.targetOffset);
            std::memcpy(data + f.patchOffset, &word, 4);
        }
    }
    ~FontItem() { qel::GetDefaultAllocator()->Free(data); }
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

struct Device {
    Device() {
        // The factory must be in place before the device manager is acquired. It captures this, so
        // the Device must not move while the factory is set, and the destructor clears it.
        qel::SetGfxSystemFactory([this] {
            auto system = std::make_unique<qel::gfx::NullGfxSystem>(
                std::vector<qel::gfx::NullAdapter>{qel::gfx::DefaultNullAdapter()});
            log = system->SharedLog();
            // Recording is turned off so that logging the graphics calls does not weigh on the
            // measured time.
            log->SetRecording(false);
            return system;
        });
        manager = qel::AcquireDeviceManager();
        qel::PCDeviceManager::Settings settings;
        settings.fullscreenModeId = manager->Adapters()[0].resolutions[0].modes[0].modeId;
        manager->Init(nullptr, settings);
        device = qel::CreateRenderDevice(nullptr, 64, 64, false);
    }
    ~Device() {
        // Teardown runs from the inside out: pending frames, the device, then the manager until no
        // reference is left, and last the factory that points back to this object.
        device->FlushFrames();
        device->Release();
        while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
        qel::SetGfxSystemFactory(nullptr);
    }
    void Open() {
        device->BeginFrame(0.0f);
        UI_SetScreenAspect(false);
        device->BeginScene(GetWidgetTree().views[1], nullptr, nullptr, nullptr);
    }
    void Close() {
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
        if (log) log->Clear();
    }
    qel::PCDeviceManager* manager = nullptr;
    qel::PCRenderDevice* device = nullptr;
    std::shared_ptr<qel::gfx::GfxCallLog> log;
};

qel::UIRect Line(int i) {
    qel::UIRect r;
    r.min = qel::Vector4(-13.0f, 9.0f - 0.09f * static_cast<float>(i + 1), 20.0f, 0.0f);
    r.max = qel::Vector4(13.0f, 9.0f - 0.09f * static_cast<float>(i), 20.0f, 0.0f);
    return r;
}

void BM_TextQueueAndDraw(benchmark::State& state) {
    // Locals are destroyed in reverse order, so the font goes before the device. The text system
    // uses the font's memory and is released by hand at the end, ahead of both.
    Device d;
    FontItem font;
    InitTextSystem(FONT_CheckRecord(font.data, font.size), nullptr);
    // The counter is read as a difference because it may already hold quads from earlier runs of
    // this function.
    const uint64_t before = Text_QuadsDrawn();
    for (auto _ : state) {
        state.PauseTiming();
        d.Open();
        state.ResumeTiming();
        for (int i = 0; i < kBlocks; ++i) {
            TextRenderer::Main()->AddText(kLine, Line(i), 8, false);
            TextRenderer::SetAlignment(kTextAlignCentreX);
        }
        DrawTextBlocks();
        state.PauseTiming();
        d.Close();
        state.ResumeTiming();
    }
    // One quad is expected for each character, spaces included: 200 * 40 = 8000 per iteration.
    if (Text_QuadsDrawn() - before != uint64_t{kBlocks} * kCharacters * state.iterations())
        state.SkipWithError(("quads went missing: " + std::to_string(Text_QuadsDrawn() - before)).c_str());
    ReleaseTextSystem();
}

// The same quads written by a loop that knows every glyph's width and
// texture coordinates in advance.
void BM_PlainQuadLoop(benchmark::State& state) {
    struct Glyph {
        float width, u0, u1, v0, v1;
    };
    // The table acts as a 16 by 8 grid of cells. 'A' is 65, so column 1 and row 4: u runs from
    // 0.0625 to 0.10625 and v from 0.5 to 0.625.
    std::vector<Glyph> table(128);
    for (int c = 0; c < 128; ++c)
        table[c] = Glyph{0.5f, (c % 16) / 16.0f, (c % 16 + 0.7f) / 16.0f, (c / 16) / 8.0f, (c / 16 + 1) / 8.0f};
    std::vector<qel::PrimitiveVertex> quads(size_t{kBlocks} * kCharacters * 4);
    for (auto _ : state) {
        qel::PrimitiveVertex* v = quads.data();
        for (int i = 0; i < kBlocks; ++i) {
            const qel::UIRect r = Line(i);
            float pen = r.min.x;
            for (int k = 0; k < kCharacters; ++k, v += 4) {
                // The cast keeps the index from going negative where char is signed; the text is
                // plain ASCII, so it stays below 128.
                const Glyph& g = table[static_cast<unsigned char>(kLine[k])];
                v[0] = {pen, r.max.y, 20.0f, 0xFFFFFFFFu, g.u0, g.v0, 0.0f, 0.0f};
                v[1] = {pen + g.width, r.max.y, 20.0f, 0xFFFFFFFFu, g.u1, g.v0, 0.0f, 0.0f};
                v[2] = {pen + g.width, r.min.y, 20.0f, 0xFFFFFFFFu, g.u1, g.v1, 0.0f, 0.0f};
                v[3] = {pen, r.min.y, 20.0f, 0xFFFFFFFFu, g.u0, g.v1, 0.0f, 0.0f};
                pen += g.width;
            }
        }
        // Together these two calls make the compiler treat the buffer as read, so the vertex
        // writes cannot be dropped.
        benchmark::DoNotOptimize(quads.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_TextQueueAndDraw);
BENCHMARK(BM_PlainQuadLoop);

}  // namespace

int main(int argc, char** argv) {
    // The names must match the registered ones exactly, or the ratio line is left out. The
    // baseline's time is divided by the text path's: 60 us over 150 us prints 0.40.
    return bench_support::RunWithRatios(argc, argv,
                                        {{"BM_TextQueueAndDraw", "BM_PlainQuadLoop",
                                          "text queue and draw throughput / plain quad loop", "at least 0.3"}});
}
