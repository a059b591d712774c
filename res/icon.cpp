/*
 * Matches the id against the one icon and returns fixed Qt resource paths, so no file is opened
 * here.
 */
#include "res/icon.h"

#include "res/resource.h"

namespace res {

std::vector<std::string> IconImagePaths(int id) {
    if (id != IDR_MAINFRAME) return {};
    return {":/caddis/icon/caddis-48.png", ":/caddis/icon/caddis-32.png",
            ":/caddis/icon/caddis-16.png"};
}

std::string IconFilePath(int id) { return id == IDR_MAINFRAME ? ":/caddis/icon/caddis.ico" : ""; }

}  // namespace res
