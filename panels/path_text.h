// What may become part of a path handed to the device-link library. List items come from the
// device and from the PC's file system; an item holding characters no path can hold on either
// side is never joined into a path.
#pragma once

#include <string_view>

namespace panels {

// A PDC directory text such as "C:\DATA": no control characters, no "/" and none of <>"|?*
// (":" and "\" belong to the drive prefix).
bool IsPathText(std::string_view text);

// A file name joined onto a folder: one component that cannot leave the folder.
bool IsFileName(std::string_view name);

// A PC folder path "C:\FOLDER\" whose FOLDER is one component: it names that folder directly
// under the PC's "C:\" and nothing else.
bool IsPcFolderPath(std::string_view path);

}  // namespace panels
