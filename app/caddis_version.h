// The version text the tool shows: appended to the main window's title and in the About box.
#pragma once

inline constexpr char kCaddisVersion[] = "2.3";
