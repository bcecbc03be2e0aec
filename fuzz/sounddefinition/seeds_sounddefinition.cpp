// Seeds of the sound-definition target: the demo's definitions and one of
// each node type from the demo builder.
#include <vector>

#include "datagen/sound_definition_writer.h"
#include "seeds/seed_registry.h"
#include "sounddefinition/sound_definition_input.h"

// Each block builds one definition with a fresh builder, so no nodes carry over between seeds.
// Encode then flattens it into a fix-up count, the offset pairs and the item bytes, and the target
// applies those pairs again after loading. The item's last eight bytes also steer the target's
// frames, so its content decides how the sound is played.
VEMRA_FUZZ_SEEDS(sounddefinition) {
    using datagen::SoundDefinitionBuilder;
    for (const datagen::ResSectionSpec& s : datagen::DemoSoundDefinitions()) seeds.Input("demo", fuzzsound::Encode(s));
    {
        SoundDefinitionBuilder b;
        seeds.Input("envelope", fuzzsound::Encode(b.Build(1, b.EnvelopeOf(b.Wave(1), {{0, 0, {{0, 1, 1}, {0.5f, 0.2f, 2}, {1, 0, 0}}}}))));
    }
    {
        SoundDefinitionBuilder b;
        seeds.Input("random", fuzzsound::Encode(b.Build(1, b.Random({b.Wave(1), b.Wave(2), b.TimeIn(0.1f)}, 2, 0, {1, 2, 3}))));
    }
    {
        SoundDefinitionBuilder b;
        SoundDefinitionBuilder::Rule rule;
        rule.word = 0x0120;
        rule.points = {0, 0, 0.5f, 1, 1, 0.5f};
        seeds.Input("reaction", fuzzsound::Encode(b.Build(1, b.Reaction(b.Wave(2), 1, {rule}))));
    }
    {
        SoundDefinitionBuilder b;
        seeds.Input("overlap", fuzzsound::Encode(b.Build(1, b.Overlap({b.Wave(1), b.Oscillator(300, 0.2f, 1)}, 0.3f, 4, {0.1f, 0.05f, 0, 0}))));
    }
    {
        SoundDefinitionBuilder b;
        seeds.Input("effect", fuzzsound::Encode(b.Build(1, b.Effect(b.Sequence({b.Wave(1)}, 2, 1), 8, std::vector<uint8_t>(8, 0)))));
    }
    {
        SoundDefinitionBuilder b;
        // 0x0C01 is the id under which the target loads the item, so these nodes refer back to the
        // very definition being played.
        seeds.Input("lists", fuzzsound::Encode(b.Build(1, b.Assignment(b.Sequence({b.MaterialList({{0x0C01, 0}}), b.Switch({{0x0C01, -1}}), b.Reference(0x0C01), b.Stream("demo")}, 1), datagen::NeutralAssignment()))));
    }
    // Stored as four bytes, 0A 00 00 00, so the mutator can place the whole word at once.
    seeds.Word32("type-sequence", 10);
    seeds.Word32("type-reaction", 9);
}
