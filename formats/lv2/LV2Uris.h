#pragma once
// The names the module is known by in LV2 hosts and saved sessions. They are
// part of every saved session and preset: never change them.

inline constexpr const char* kLV2PluginUri = "https://harlwick.example/plugins/RuvoTransientShaper";
inline constexpr const char* kLV2UiUri = "https://harlwick.example/plugins/RuvoTransientShaper#ui";
// The state property: the parameter state and the bypass word.
inline constexpr const char* kLV2StateUri = "https://harlwick.example/plugins/RuvoTransientShaper#state";
inline constexpr const char* kLV2PresetUriPrefix = "https://harlwick.example/plugins/RuvoTransientShaper/presets#";

inline constexpr const char* kLV2BundleName = "RuvoTransientShaper.lv2";
inline constexpr const char* kLV2Binary = "RuvoTransientShaper.so";
inline constexpr const char* kLV2UiBinary = "RuvoTransientShaperUI.so";
