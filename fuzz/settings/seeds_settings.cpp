// Seeds of the settings parser: files the store itself writes, with every value
// type, several keys and names that differ only in case.
#include <string>

#include "platform/os/settings_store.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(settings) {
    qel::SettingsStore store;
    store.WriteDword("SOFTWARE\\Vantorel\\Quarrystone\\Graphics", "HadRunDialog", 1);
    store.WriteDword("SOFTWARE\\Vantorel\\Quarrystone\\Graphics", "Width", 1920);
    store.WriteString("SOFTWARE\\Vantorel\\Quarrystone\\Input", "Gamepad", "Some pad");
    store.WriteBinary("SOFTWARE\\Vantorel\\Quarrystone\\Online", "GUID", {0x00, 0x11, 0x22, 0x33, 0xFF});
    store.WriteString("software\\vantorel\\quarrystone\\input", "gamepad", "");
    store.CreateKey("Empty");
    seeds.Input("store", store.Serialize());

    qel::SettingsStore one;
    one.WriteDword("K", "V", 0xFFFFFFFFu);
    seeds.Input("one-value", one.Serialize());

    for (const char* word : {"[", "]", " = ", "dword:", "sz:", "binary:", "\n", "\r\n", "0x", "4294967295",
                             "4294967296", "SOFTWARE\\"})
        seeds.Word(std::string("w") + std::to_string(seeds.words.size()), std::string(word));
}
