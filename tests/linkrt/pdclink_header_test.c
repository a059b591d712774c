/* pdclink.h is plain C, and every function it declares is exported by liblink_rt.so: this
 * program takes each one's address and links against the shared library alone. */
#include "link_rt/pdclink.h"

#include <stdio.h>
#include <string.h>

/* One pointer type lets functions of different signatures share an array; the pointers are only
   compared with null, since calling through a mismatched type is undefined. */
typedef void (*any_function)(void);

/* Each check returns its own code, 1 to 9, so the exit status tells which step failed. */
int main(void) {
    const any_function functions[] = {
        (any_function)pdclink_version,    (any_function)pdclink_open,
        (any_function)pdclink_close,      (any_function)pdclink_default,
        (any_function)pdclink_cancel,     (any_function)pdclink_set_progress,
        (any_function)pdclink_error,      (any_function)pdclink_handshake,
        (any_function)pdclink_list,       (any_function)pdclink_free_list,
        (any_function)pdclink_get,        (any_function)pdclink_put,
        (any_function)pdclink_get_files,  (any_function)pdclink_put_files,
        (any_function)pdclink_delete,     (any_function)pdclink_file_exists,
        (any_function)pdclink_dir_exists, (any_function)pdclink_format,
        (any_function)pdclink_defrag,     (any_function)pdclink_firmware,
        (any_function)pdclink_set_clock,  (any_function)pdclink_serial_number,
        (any_function)pdclink_info,       (any_function)pdclink_valid_name,
        (any_function)pdclink_valid_time, (any_function)pdclink_create,
        (any_function)pdclink_connect};
    for (size_t i = 0; i < sizeof functions / sizeof functions[0]; ++i)
        if (!functions[i]) return 1;
    /* 15 is the length of the prefix with its trailing space, so any text may follow it. */
    if (strncmp(pdclink_version(), "Caddis link_rt ", 15) != 0) return 2;
    pdclink* link = 0;
    /* Even a refused open must hand back a link, which carries the error text and still has to be
       closed. */
    if (pdclink_open(0, 0, &link) != PDCLINK_BAD_ARGUMENT || !link) return 3;
    if (pdclink_file_exists(link, "C:\\X") != PDCLINK_NOT_OPEN) return 4;
    /* Reads the text left by the NOT_OPEN failure just above, before another call can replace it. */
    if (strlen(pdclink_error(link)) == 0) return 5;
    if (pdclink_close(link) != PDCLINK_OK) return 6;
    /* Without this reset, the old pointer would satisfy the non-null check even if create stored
       nothing. */
    link = 0;
    if (pdclink_create(&link) != PDCLINK_OK || !link) return 7;
    if (pdclink_connect(link, 0, 0) != PDCLINK_BAD_ARGUMENT) return 8;
    if (pdclink_close(link) != PDCLINK_OK) return 9;
    puts("ok");
    return 0;
}
