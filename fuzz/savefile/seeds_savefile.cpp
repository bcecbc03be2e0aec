// Seeds of the save file reader: local saves with and without the rich
// header, with either, both or no save area, one stored as a blob, and the
// format's magic words.
#include "datagen/save_writer.h"
#include "net/userdata/user_data_blob.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(savefile) {
    datagen::LocalSaveSpec spec;
    spec.thumbnail = datagen::BuildLevelIconPng(3);
    seeds.Input("rich-area1", datagen::BuildLocalSaveFile(spec));
    spec.areas = 3;
    spec.richHeader = false;
    seeds.Input("plain-both-areas", datagen::BuildLocalSaveFile(spec));
    spec.areas = 0;
    seeds.Input("plain-profiles-only", datagen::BuildLocalSaveFile(spec));
    spec.areas = 2;
    spec.richHeader = true;
    spec.thumbnail.clear();
    seeds.Input("rich-area2-no-icon", datagen::BuildLocalSaveFile(spec));
    // The form the game stores: the container as a blob.
    const datagen::Bytes file = datagen::BuildLocalSaveFile(spec);
    datagen::Bytes blob;
    if (UserData_EncodeBlob(file.data(), file.size(), &blob)) seeds.Input("blob-rich-area2", blob);

    seeds.Word("rich", std::string_view("RGMH"));
    seeds.Word("container", std::string_view("PCUD"));
    seeds.Word("game", std::string_view("JOWK"));
    seeds.Word32("version", 256);
    seeds.Word32("rich-version", 1);
    seeds.Word32("rich-size", 8232);
    seeds.Word32("part-size", 0x180000);
    seeds.Word32("end-marker", 0xDEADBEEF);
    seeds.Word32("profile-header", (26064u / 4) << 8 | 6);
    seeds.Word32("progress-header", (848u / 4) << 8 | 6);
}
