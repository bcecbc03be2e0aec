// Seeds of the render-model stream: meshes the writer lays out (rigid,
// skinned, two levels, stored unusable), behind the target's leading
// chunk-seed byte.
#include "datagen/mesh_writer.h"
#include "seeds/seed_registry.h"

namespace {
// The target takes the first byte, with its lowest bit set, as the start of its chunk sizes and
// the rest as the model's data, so the blob begins at byte 1. Seeds 2 and 3 both become 3 and
// start the same sequence.
fuzzseeds::Bytes WithSeed(uint8_t seed, const datagen::MeshSpec& spec) {
    fuzzseeds::Bytes out{seed};
    const datagen::MeshBlob blob = datagen::BuildMeshBlob(spec);
    out.insert(out.end(), blob.data.begin(), blob.data.end());
    return out;
}
}  // namespace

VEMRA_FUZZ_SEEDS(mesh) {
    datagen::MeshSpec demo = datagen::DemoModelSpec(1, 2);
    seeds.Input("demo", WithSeed(1, demo));
    datagen::MeshSpec two = demo;
    datagen::MeshRowSpec far = two.rows[0];
    far.nearDistance = 500.0f;
    two.rows.push_back(far);
    two.groups.push_back(two.groups[0]);
    two.groups[1].material = 0;
    seeds.Input("two-levels", WithSeed(2, two));
    datagen::MeshSpec skinned = demo;
    // The target asks for bone ids only when this flag is set, so the bone list alone would not
    // reach that path.
    skinned.flags = qel::kMeshSkinned;
    skinned.bones = {5, 6};
    skinned.rows[0].palette = {1, 0};
    seeds.Input("skinned", WithSeed(3, skinned));
    datagen::MeshSpec unusable = demo;
    // As a 32-bit word -1 is 0xFFFFFFFF, the kind_unusable word below.
    unusable.kind = -1;
    seeds.Input("stored-unusable", WithSeed(4, unusable));
    seeds.Word32("magic", qel::kMeshMagic);
    seeds.Word32("no_texture", qel::kMeshNoTexture);
    seeds.Word32("kind_unusable", 0xFFFFFFFFu);
}
