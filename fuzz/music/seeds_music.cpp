// Seeds of the music target: the demo's sequence file and one whose track
// runs the loop, register and jump commands.
#include "datagen/music_writer.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(music) {
    seeds.Input("demo", datagen::BuildMusicFile(datagen::DemoMusic()));
    datagen::MusicSpec m = datagen::DemoMusic();
    datagen::Bytes t = {0x00, 0xFF, '.', 1, 0, 0x10, 0xFF, '5', 2, 1, 0, 0x00, 0xFF, '9', 3, 0, 3, 1,
                        0x00, 0xFF, '/', 0, 0x00, 0x90, 60, 100, 0x00, 60, 0, 0x00, 0xFF, 'D', 0};
    m.sequences[0].tracks = {t};
    m.labels = {0, static_cast<uint32_t>(t.size() - 4)};
    seeds.Input("commands", datagen::BuildMusicFile(m));
    seeds.Word32("version", 276);
}
