// The names our programs give files while they are written: ".NAME.<tag>-<pid>-<random>".
// The leading point hides them from listings, the tag says which program wrote them, the pid
// tells a live writer from one that was killed, and the random part makes the name
// impossible to plant in advance.
#pragma once

#include <string>
#include <string_view>

#include "directory.h"

namespace hostfs {

// A fresh temporary name for a file that will be called final_name.
std::string TemporaryName(std::string_view final_name, std::string_view tag);

// The process id a temporary name of ours with this tag carries, or 0 when name is not one.
long TemporaryOwner(std::string_view name, std::string_view tag);

// Removes from dir the temporaries of ours with this tag whose writer has ended: only names
// of our form, only the entries themselves (a link goes, never what it points to), and
// never a directory. Returns how many went.
int RemoveLeftTemporaries(const Directory& dir, std::string_view tag);

}  // namespace hostfs
