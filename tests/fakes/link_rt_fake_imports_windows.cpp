// Why this file exists: on Windows the tool's code reaches each device-link function through
// the DLL's import slot (__imp_NAME), since link_rt.h declares them imported from LINK_RT.dll.
// A program that links the fake in place of the DLL finds those slots here, each holding the
// fake's function.
#include "link_rt/link_rt.h"
#include "link_rt/link_rt_functions.h"
#include "link_rt/pdclink.h"

#define CADDIS_IMPORT_SLOT(name) decltype(&name) __imp_##name = &name;

extern "C" {
LINK_RT_FUNCTIONS(CADDIS_IMPORT_SLOT)
CADDIS_IMPORT_SLOT(pdclink_default)
CADDIS_IMPORT_SLOT(pdclink_cancel)
CADDIS_IMPORT_SLOT(pdclink_set_progress)
}
