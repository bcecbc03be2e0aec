// The localised texts the PC option screens take from the general data bank
// (its option-text ids), shared by their natives. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/shell/shell_services.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"

// The loaded general bank; null before the global banks are loaded.
inline const GeneralDataBank* UI_OptionBank() {
    return static_cast<const GeneralDataBank*>(GetGlobalBanks().general.data);
}
// The localised text of one of the bank's text ids ("" without a bank).
inline const char* UI_OptionBankText(uint16_t GeneralDataBank::*field) {
    const GeneralDataBank* bank = UI_OptionBank();
    return bank != nullptr ? ShellLocalText(bank->*field) : "";
}
inline const char* UI_OptionBankText(uint16_t id) { return UI_OptionBank() != nullptr ? ShellLocalText(id) : ""; }

// `format` with its first "%d" (or "%i") replaced by n and "%%" by "%"; any
// other "%" stays as it is, so a text from data never reads arguments that
// are not there.
inline std::string UI_FormatNumberText(const char* format, int32_t n) {
    std::string out;
    bool used = false;
    for (const char* p = format != nullptr ? format : ""; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (!used && p[0] == '%' && (p[1] == 'd' || p[1] == 'i')) {
            out += std::to_string(n);
            used = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}
