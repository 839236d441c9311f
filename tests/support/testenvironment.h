#pragma once

#include <QString>

// Points the settings store at a temporary folder kept for the life of the test process
// (XDG_CONFIG_HOME). Call once, before anything reads a setting, e.g. from initTestCase.
void UsePrivateSettingsFolder();
// Removes the settings file, so the next test function starts with an empty store.
void ClearSettings();
// Where the settings store keeps its values inside the private folder.
QString SettingsFilePath();
