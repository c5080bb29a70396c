#pragma once
// The browser settings file, <user settings>/Lumbra/settings: home page,
// proxies, the two font sets and the frame of new windows, as text lines.

#include <string>

// The settings file's host path (its folder is made when missing).
std::string SettingsPath();
// Reads the file into the process's settings; the defaults when it cannot
// be opened. A field that cannot be read leaves what was read so far.
void ReadSettings(const std::string& path);
// Writes the process's settings; nothing when the file cannot be made.
void WriteSettings(const std::string& path);
