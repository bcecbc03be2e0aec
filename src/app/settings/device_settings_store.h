// The device settings record in the settings store, and the start-up choice
// of a record that fits the present adapters.
#pragma once
#include "platform/os/settings_store.h"
#include "render/backend/pc_device_manager.h"

void InitDeviceSettings(qel::PCDeviceManager::Settings& record);
// True when the subkey exists and records a confirmed dialog ("HadRunDialog"
// non-zero); the record keeps its defaults otherwise.
bool ReadDeviceSettings(const qel::SettingsStore& store, const char* subkey, qel::PCDeviceManager::Settings& record);
void WriteDeviceSettings(qel::SettingsStore& store, const char* subkey, const qel::PCDeviceManager::Settings& record);

// Settles the device record of the registry settings: an invalid record is
// replaced by the defaults and always goes through the dialog. True when a
// record is settled and saved, false when the user cancelled the dialog.
bool ChooseDeviceSettings(bool showDialog);
