/*
 * Lays the unlockables table out as one block addressed by offsets from its start. The header is
 * reserved first, then each list gets its array and a count and pointer pair in the header, with
 * nested reward lists and texts placed behind the arrays that point at them. Pointers go through
 * Ref and plain values through Put, so the resulting layout carries both bytes and fixups into the
 * section.
 */
#include "datagen/unlockables_writer.h"

#include <cstring>

namespace datagen {

namespace {

// A pair is the count followed four bytes later by the array pointer. An empty list gets no
// reference, so callers may pass whatever offset an empty array produced.
void PairAt(SectionLayout& layout, UnlockablesPair pair, uint32_t count, uint32_t array) {
    const uint32_t slot = static_cast<uint32_t>(pair * sizeof(UnlockablesPairRecord));
    layout.Put(slot, count);
    if (count) layout.Ref(slot + 4, array);
}

// The added length includes the terminating NUL. The slot must already be reserved, since only its
// offset is known here.
void Text(SectionLayout& layout, uint32_t slot, const std::string& text) {
    if (text.empty()) return;
    layout.Ref(slot, layout.Add(text.c_str(), text.size() + 1, 1));
}

}  // namespace

UnlockEntryRecord EmptyUnlockEntry() {
    UnlockEntryRecord e;
    // Clears padding along with the fields, so the record's bytes are the same each time. The two
    // group fields then need -1, as zero does not mean none for them.
    std::memset(&e, 0, sizeof e);
    e.group = -1;
    e.groupReward = -1;
    return e;
}

SectionLayout LayOutUnlockables(const UnlockablesSpec& spec) {
    SectionLayout layout;
    // Must come first: PairAt computes its slots as offsets from 0, which is where the header has
    // to lie.
    layout.Reserve(sizeof(UnlockablesHeader));

    std::vector<RewardRecord> rewards;
    for (uint16_t category : spec.rewardCategories) rewards.push_back(RewardRecord{category, 0, 0});
    PairAt(layout, kUnlockRewards, static_cast<uint32_t>(rewards.size()), layout.AddArray(rewards));
    PairAt(layout, kUnlockEntries, static_cast<uint32_t>(spec.entries.size()), layout.AddArray(spec.entries));

    // The whole record array is reserved before any group's rewards are added, which keeps the
    // records contiguous. Positions are kept as offsets, so they stay valid while the layout
    // grows.
    const uint32_t groups = layout.Reserve(spec.groups.size() * sizeof(RewardGroupRecord));
    PairAt(layout, kUnlockRewardGroups, static_cast<uint32_t>(spec.groups.size()), groups);
    for (size_t g = 0; g < spec.groups.size(); ++g) {
        const uint32_t at = groups + static_cast<uint32_t>(g * sizeof(RewardGroupRecord));
        const UnlockablesSpec::Group& group = spec.groups[g];
        layout.Put(at + offsetof(RewardGroupRecord, kind), group.kind);
        layout.Put(at + offsetof(RewardGroupRecord, collectedCount), group.collectedCount);
        layout.Put(at + offsetof(RewardGroupRecord, rewardCount), static_cast<uint32_t>(group.rewards.size()));
        if (!group.rewards.empty()) layout.Ref(at + offsetof(RewardGroupRecord, rewards), layout.AddArray(group.rewards));
    }

    // Same order as spec.extras, whose index k picks the pair.
    static constexpr UnlockablesPair kExtraPairs[5] = {kUnlockCinematics, kUnlockConceptImages,
                                                       kUnlockCharacterImages, kUnlockEnvironmentImages,
                                                       kUnlockGearImages};
    for (int k = 0; k < 5; ++k) {
        const std::vector<UnlockablesSpec::Extra>& list = spec.extras[k];
        const uint32_t array = layout.Reserve(list.size() * 28);
        PairAt(layout, kExtraPairs[k], static_cast<uint32_t>(list.size()), array);
        // Cinematic records keep their texts at a different offset from the image records and get
        // no value, hence the special case for k == 0. Both kinds are written with a stride of 28
        // bytes.
        const uint32_t textBase = k == 0 ? offsetof(UnlockCinematicRecord, texts) : offsetof(UnlockExtraRecord, texts);
        for (size_t i = 0; i < list.size(); ++i) {
            const uint32_t at = array + static_cast<uint32_t>(i * 28);
            layout.Put(at, list[i].id);
            layout.Put(at + 4, list[i].unlockEntry);
            if (k != 0) layout.Put(at + offsetof(UnlockExtraRecord, value), list[i].value);
            for (uint32_t t = 0; t < 3; ++t) Text(layout, at + textBase + 4 * t, list[i].texts[t]);
        }
    }
    const uint32_t costumes = layout.Reserve(spec.costumes.size() * sizeof(UnlockCostumeRecord));
    PairAt(layout, kUnlockCostumes, static_cast<uint32_t>(spec.costumes.size()), costumes);
    for (size_t i = 0; i < spec.costumes.size(); ++i) {
        // The stride is the literal 12 while the reservation uses the record's size, so the two
        // must agree. Costume 2 starts 24 bytes into the array and its unlock entry is at 28.
        layout.Put(costumes + static_cast<uint32_t>(i * 12), spec.costumes[i].id);
        layout.Put(costumes + static_cast<uint32_t>(i * 12) + 4, spec.costumes[i].unlockEntry);
    }
    const uint32_t movies = layout.Reserve(spec.movies.size() * sizeof(UnlockMovieRecord));
    PairAt(layout, kUnlockMovies, static_cast<uint32_t>(spec.movies.size()), movies);
    for (size_t i = 0; i < spec.movies.size(); ++i) {
        const uint32_t at = movies + static_cast<uint32_t>(i * sizeof(UnlockMovieRecord));
        const UnlockablesSpec::Movie& movie = spec.movies[i];
        layout.Put(at + offsetof(UnlockMovieRecord, id), movie.id);
        layout.Put(at + offsetof(UnlockMovieRecord, rewardIndex), movie.rewardIndex);
        Text(layout, at + offsetof(UnlockMovieRecord, path), movie.path);
        for (uint32_t t = 0; t < 3; ++t) Text(layout, at + offsetof(UnlockMovieRecord, texts) + 4 * t, movie.texts[t]);
    }
    const uint32_t music = layout.Reserve(spec.music.size() * sizeof(UnlockMusicRecord));
    PairAt(layout, kUnlockMusic, static_cast<uint32_t>(spec.music.size()), music);
    for (size_t i = 0; i < spec.music.size(); ++i) {
        // Only the first two fields are filled in each 20-byte row; the rest stays as reserved.
        layout.Put(music + static_cast<uint32_t>(i * 20), spec.music[i].id);
        layout.Put(music + static_cast<uint32_t>(i * 20) + 4, spec.music[i].unlockEntry);
    }
    return layout;
}

ResSectionSpec BuildUnlockablesSection(uint32_t id, const UnlockablesSpec& spec) {
    ResSectionSpec section = LayOutUnlockables(spec).Section(7, id);
    // Section is given the type and id only, so the sub-type that marks the item as this table is
    // set afterwards.
    section.subType = kUnlockablesItemSubType;
    return section;
}

}  // namespace datagen
