// Start-up problems put into words instead of a crash or silent boxes.
//
// Contract:
// - HasDisplay(): whether Qt has somewhere to show the window: DISPLAY or WAYLAND_DISPLAY is set,
//   or QT_QPA_PLATFORM names a platform. Without one Qt would abort; the caller prints
//   kNoDisplayMessage and ends with exit code 1 instead.
// - WarnIfNoChineseFont(): once the Qt application exists, says once on stderr when no installed
//   font can show Chinese text (the captions would be boxes) and which package brings one. The
//   program goes on either way.
#pragma once

inline constexpr const char* kNoDisplayMessage =
    "trellan: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
    "start it from a desktop session, or use --help, --version or --ports\n";
inline constexpr const char* kNoChineseFontMessage =
    "trellan: no installed font can show Chinese text, so the captions will show as boxes; "
    "install the package fonts-wqy-microhei\n";

bool HasDisplay();
void WarnIfNoChineseFont();
