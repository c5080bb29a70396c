/*
 * Reads the settings message held by the installer's global settings object, and hands back the
 * caller's fallback when that object is absent or the key cannot be found as the type asked for.
 */
#include "manager/StoreSettings.h"

#include "YMessage.h"
#include "installer/Settings.h"

const YMessage* StoreSettings()
{
    return installer::gSettings ? &installer::gSettings->settings : nullptr;
}

std::string SettingString(const char* key, const char* fallback)
{
    const YMessage* settings = StoreSettings();
    const char* value = nullptr;
    if (settings && settings->FindString(key, &value) == Y_OK && value)
        return value;
    // fallback must not be null, because a std::string is built from it.
    return fallback;
}

int32 SettingInt32(const char* key, int32 fallback)
{
    const YMessage* settings = StoreSettings();
    int32 value;
    if (settings && settings->FindInt32(key, &value) == Y_OK)
        return value;
    return fallback;
}

int16 SettingInt16(const char* key, int16 fallback)
{
    const YMessage* settings = StoreSettings();
    int16 value;
    if (settings && settings->FindInt16(key, &value) == Y_OK)
        return value;
    return fallback;
}
