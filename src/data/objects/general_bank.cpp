/*
 * Validates a loaded bank record in place, then answers two lookups on it: fonts by language and
 * script class by screen. The check works from the outside in: the size first, then each counted
 * array, and only then the references stored inside those arrays, so nothing is read before its
 * bytes are known to lie in the section. The two lookups do no range checks of their own and rely
 * on the check having passed. They do accept a null bank and answer with their "none" values.
 */
#include "data/objects/general_bank.h"

#include "data/res/section_span.h"

namespace {
// Returns false in every case so that a check can report and leave in one statement. `why` may be
// null, and a successful check leaves it untouched.
bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

bool TableInside(const SectionSpan& span, const BindingTableHeader& table) {
    return span.Holds(table.entries.Offset(), table.entryCount, kBindingEntrySize, 4) &&
           span.Holds(table.conditions.Offset(), table.conditionCount, kBindingConditionSize, 4);
}
}  // namespace

bool GeneralBank_Check(const GeneralBankRecord* bank, uint32_t size, std::string* why) {
    // The minimum is the whole record, so once this passes every fixed field read below lies
    // within `size`.
    if (!bank || size < kGeneralBankMinSize) return Fail(why, "too short for its binding table");
    const SectionSpan span(bank, size);
    if (!span.Holds(bank->fontIds.Offset(), bank->fontCount, 4, 4)) return Fail(why, "font list outside the bank");
    if (!span.Holds(bank->viewportLayout.Offset(), bank->viewportLayoutCount, 4, 4))
        return Fail(why, "viewport layout table outside the bank");
    if (!TableInside(span, bank->binding)) return Fail(why, "binding table outside the bank");
    // The count is a word of the bank itself, but the array it counts hangs off the embedded
    // object definition.
    const qel::Ref32<void> tables = bank->definition.ownTables;
    if (!span.Holds(tables.Offset(), bank->bindingTableCount, 4, 4))
        return Fail(why, "binding-table references outside the bank");
    const auto* refs = static_cast<const qel::Ref32<BindingTableHeader>*>(tables.Get());
    for (uint32_t i = 0; i < bank->bindingTableCount; ++i) {
        // The header must be inside the section before the next check dereferences it for its own
        // counts. A null reference fails too: with bindingTableCount 3, all three references must
        // name a table.
        if (!span.Holds(refs[i].Offset(), 1, sizeof(BindingTableHeader), 4) || refs[i].IsNull())
            return Fail(why, "binding table outside the bank");
        if (!TableInside(span, *refs[i])) return Fail(why, "binding table outside the bank");
    }
    if (!span.Holds(bank->modes.Offset(), bank->modeCount, sizeof(GeneralBankModeEntry), 4))
        return Fail(why, "mode list outside the bank");
    if (!span.Holds(bank->difficulty.Offset(), bank->difficultyCount, sizeof(GeneralBankDifficultyEntry), 4))
        return Fail(why, "difficulty table outside the bank");
    // The entries are readable only because the difficulty array itself was checked just above.
    for (uint32_t i = 0; i < bank->difficultyCount; ++i) {
        const GeneralBankDifficultyEntry& entry = bank->difficulty.Get()[i];
        if (!span.Holds(entry.variants.Offset(), entry.variantCount, sizeof(DifficultyVariant), 4))
            return Fail(why, "difficulty variants outside the bank");
        if (!span.Holds(entry.slotLimits.Offset(), entry.slotLimitCount, sizeof(GeneralBankSlotLimit), 4))
            return Fail(why, "difficulty slot limits outside the bank");
    }
    return true;
}

GeneralBankFonts GeneralBank_SelectFonts(const GeneralBankRecord* bank, int32_t language) {
    GeneralBankFonts fonts;
    if (!bank || bank->fontCount == 0 || bank->fontIds.IsNull()) return fonts;
    const uint32_t* ids = bank->fontIds.Get();
    // With two fonts, language 5 gets ids[1] as main and secondary stays -1; with three it also
    // gets ids[2]. With a single font it falls to the other branch and gets ids[0].
    if (language == 5 && bank->fontCount > 1) {
        fonts.main = ids[1];
        if (bank->fontCount > 2) fonts.secondary = ids[2];
    } else {
        fonts.main = ids[0];
    }
    return fonts;
}

int32_t GeneralBank_ScreenClassId(const GeneralBankRecord* bank, GeneralBankScreen screen) {
    if (bank == nullptr) return 0;
    switch (screen) {
        case GeneralBankScreen::kLoad: return bank->loadScreenClassId;
        case GeneralBankScreen::kPause: return bank->pauseScreenClassId;
        case GeneralBankScreen::kInfo: return bank->infoScreenClassId;
        case GeneralBankScreen::kObjectives: return bank->objectiveScreenClassId;
        case GeneralBankScreen::kEndLevel: return bank->endLevelScreenClassId;
        case GeneralBankScreen::kOptions: return bank->optionsScreenClassId;
        case GeneralBankScreen::kHudMenu: return bank->hudMenuScreenClassId;
        case GeneralBankScreen::kProfileMenu: return bank->profileMenuClassId;
        case GeneralBankScreen::kExperienceMenu: return bank->experienceMenuClassId;
        case GeneralBankScreen::kSaveMenu: return bank->saveMenuClassId;
        case GeneralBankScreen::kLoadMenu: return bank->loadMenuClassId;
        case GeneralBankScreen::kDialogConfirm: return bank->dialogConfirmClassId;
        case GeneralBankScreen::kDialogYesNo: return bank->dialogYesNoClassId;
    }
    // Reached by a value that matches no enumerator, for example one cast from an integer; it
    // reads as "no class".
    return 0;
}
