#pragma once
// Reads of the program's settings message (the settings file's, when the
// program made its settings object) for the store code.

#include <string>

#include "ground/Types.h"

class YMessage;

// The settings message, or null before the program made its settings.
const YMessage* StoreSettings();
std::string SettingString(const char* key, const char* fallback);
int32 SettingInt32(const char* key, int32 fallback);
int16 SettingInt16(const char* key, int16 fallback);
