// The application icon IDR_MAINFRAME as the program carries it: a Qt resource holding the
// .ico (nine images: 48, 32 and 16 pixels at 4, 8 and 24 bits per pixel) and the same three
// sizes as true-colour PNG images.
#pragma once

#include <string>
#include <vector>

namespace res {

// Resource paths of the icon's images, largest first; empty for an id that names no icon.
std::vector<std::string> IconImagePaths(int id);
// Resource path of the icon's .ico file; empty for an id that names no icon.
std::string IconFilePath(int id);

}  // namespace res
