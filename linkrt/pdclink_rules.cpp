// The rules of pdclink.h that ask nothing of a device, for a program that checks what it was
// given before it opens a link: the same rules the library and the device apply.
#include "link_rt/pdclink.h"
#include "protocol/messages.h"

extern "C" {

int pdclink_valid_time(const pdclink_time* t) {
    return t && proto::IsValidDateTime(t->year, t->month, t->day, t->hour, t->minute, t->second);
}

}  // extern "C"
