// Seeds of the multiplexed stream target: the demo's streams, a looping one
// with a resume offset, and one of two channels.
#include "datagen/stream_file_writer.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(multiplexstream) {
    seeds.Input("demo-speech", datagen::BuildMultiplexStreamFile(datagen::DemoSpeechStream()));
    seeds.Input("demo-cine", datagen::BuildMultiplexStreamFile(datagen::DemoCinematicStream()));
    datagen::MultiplexStreamSpec loop = datagen::DemoSpeechStream();
    // Zero is a real loop position, the beginning; a stream without a loop holds 0xFFFFFFFF, the
    // no-loop word below.
    loop.header.loopStart = 0;
    loop.header.resumeOffset = 2048 + 48;
    seeds.Input("looping", datagen::BuildMultiplexStreamFile(loop));
    datagen::MultiplexStreamSpec two;
    two.header = datagen::StreamHeader(22050, 2, 640, 1.0f);
    two.header.eventData = 1;
    // One buffer for each of the header's two channels, equally long but filled with different
    // values, so the channels can be told apart.
    two.blocks.push_back(datagen::AudioBlock({datagen::Bytes(360, 1), datagen::Bytes(360, 2)}));
    two.blocks.push_back(datagen::StreamBlockSpec{kStreamBlockCinematic, datagen::Bytes(100, 3)});
    // Type 7 is neither of the block types given as words below, 0 and 1, and its payload is
    // empty, so the reader meets both cases in one block.
    two.blocks.push_back(datagen::StreamBlockSpec{7, {}});
    seeds.Input("two-channels", datagen::BuildMultiplexStreamFile(two));
    seeds.Word32("block-audio", 0);
    seeds.Word32("block-cinematic", 1);
    seeds.Word32("no-loop", 0xFFFFFFFFu);
}
