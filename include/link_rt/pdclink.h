/*
 * pdclink.h - the device-link library's own interface: links as handles, any number of them
 * at once, listings as records, batches of files in one call, progress, cancel, and a text
 * that says why a call failed. It lives in liblink_rt.so beside the eighteen functions of
 * link_rt.h, which are a layer over one default link of this interface (pdclink_default).
 * docs/protocol.md is installed with it (/usr/share/doc/liblink-rt-dev/protocol.md).
 *
 * Ownership. pdclink_open (or pdclink_create) gives the caller a link; pdclink_close closes it
 * and frees it. A listing from pdclink_list is the caller's, freed with pdclink_free_list. Texts
 * the library hands out belong to the link: pdclink_error's until the link's next call, the
 * device's identity (pdclink_handshake) and pdclink_info's texts until the link is closed or
 * reopened (the latter also until the next pdclink_info). Everything the caller passes stays
 * the caller's; the library keeps no pointer to it after the call returns.
 *
 * Threading. Links are independent: each may be used from its own thread at the same time as
 * the others. One call at a time per link: a call on a link that is in another call returns
 * PDCLINK_BUSY at once and changes nothing; so does pdclink_close, whether from another thread
 * or from the progress callback (cancel the call, and close the link once it has returned).
 * pdclink_cancel is the exception: any thread may call it at any time, and it is safe in a
 * signal handler. The progress callback runs on the thread of the call it reports, inside that
 * call; it may call pdclink_cancel, and anything else of the same link returns PDCLINK_BUSY.
 * Callbacks must not throw: they are C functions, called through C.
 *
 * Time. Every call is bounded: a silent line ends it within the link's silence (timeout_ms,
 * default the setting LINK_RT_TIMEOUT_MS, else 3000 ms) plus the line time of what it waits
 * behind. A cancelled call returns within 250 ms plus the line time of what the port still
 * holds.
 *
 * Results. Every int result is a status code: PDCLINK_OK (1) for success, else one of the codes
 * below, which have the values and meanings of link_rt.h's codes of the same names. Besides
 * the codes each function names, every function that talks to the device can return
 * PDCLINK_NOT_OPEN (a null link, or one whose device was never reached), PDCLINK_CONNECTION_FAIL
 * (the line failed or fell silent), PDCLINK_DEVICE_FAIL (the device refused or failed the
 * request), PDCLINK_PROTOCOL_FAIL (the device broke the protocol), PDCLINK_DISK_C_UNFORMATTED
 * or PDCLINK_DISK_D_UNFORMATTED (the drive the request names is not formatted),
 * PDCLINK_CANCELLED and PDCLINK_BUSY. Every function that returns a code can also return
 * PDCLINK_INTERNAL_FAIL (the library failed on this PC: pdclink_error says "out of memory", or
 * "internal error: " and what went wrong). After any result other than PDCLINK_OK,
 * pdclink_error says what failed and why.
 *
 * Paths. PDC paths name drive C or D ("C:\DATA\TEST.DAT", either case) with 8.3 components.
 * PC paths here are the host's own (absolute, or relative to the working directory), unlike
 * link_rt.h's "C:\..." texts. A file copied to the PC appears under its name only when it is
 * complete and checked: it is written to a hidden temporary beside it (created exclusively,
 * never through a link), flushed, and renamed over the name; on any failure or cancel the
 * temporary goes and an older file of that name stays as it was. The device does the same.
 */
#ifndef CADDIS_DEVLINK_PDCLINK_H
#define CADDIS_DEVLINK_PDCLINK_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(LINK_RT_BUILDING)
#    define PDCLINK_API __declspec(dllexport)
#  else
#    define PDCLINK_API __declspec(dllimport)
#  endif
#else
#  define PDCLINK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
enum {
    PDCLINK_OK = 1,
    PDCLINK_INVALID_PATH = 1100,       /* a PDC or PC path that is not valid; nothing was sent */
    PDCLINK_DISK_C_UNFORMATTED = 1301, /* drive C is not formatted */
    PDCLINK_DISK_D_UNFORMATTED = 1302, /* drive D is not formatted */
    PDCLINK_CONNECTION_FAIL = 2000,    /* the line went silent or broke during the call */
    PDCLINK_NOT_OPEN = 2001,           /* a null link, or the link is not open */
    PDCLINK_PORT_FAIL = 2002,          /* the port could not be opened or set up, or is in use */
    PDCLINK_NO_DEVICE = 2003,          /* the port opened but no PDC answered the handshake */
    PDCLINK_NOT_FOUND = 2004,          /* the PDC has no such file or directory */
    PDCLINK_BAD_ARGUMENT = 2005,       /* a null pointer or a value out of range */
    PDCLINK_PC_IO_FAIL = 2007,         /* a PC file could not be read or written */
    PDCLINK_DEVICE_FAIL = 2008,        /* the PDC refused or failed the request */
    PDCLINK_PROTOCOL_FAIL = 2009,      /* the PDC answered with something the protocol forbids */
    PDCLINK_NO_FIRMWARE = 2010,        /* no firmware image is staged on the PDC */
    PDCLINK_BAD_FIRMWARE = 2011,       /* the staged firmware image failed its check */
    PDCLINK_CANCELLED = 2012,    /* pdclink_cancel, or the progress callback, stopped the call */
    PDCLINK_BUSY = 2013,         /* the link is in another call */
    PDCLINK_INTERNAL_FAIL = 2014 /* out of memory, or an error of the library's own */
};

typedef struct pdclink pdclink;

/* How to open a link; a null pointer means all defaults. */
typedef struct pdclink_options {
    unsigned baud;  /* one of the rates of docs/protocol.md's table; 0 = 115200 */
    int parity;     /* 0 none, 1 odd, 2 even */
    int stop_bits;  /* 1 or 2; 0 = 1 */
    int timeout_ms; /* the longest silence a call waits through, 1..600000; 0 = the setting */
} pdclink_options;

/* A date and time as the PDC keeps it: local time, no zone. */
typedef struct pdclink_time {
    int year, month, day, hour, minute, second;
} pdclink_time;

/* Who answered the handshake. Texts are the link's (see Ownership). */
typedef struct pdclink_identity {
    const char* model;
    const char* serial_number;
    const char* firmware_version;
    int is_cradle;           /* the USB cradle answered for its PDC */
    const char* cradle_name; /* "" unless is_cradle */
    int cradle_version;      /* tenths: 23 is 2.3; 0 unless is_cradle */
} pdclink_identity;

/* The PDC's information block. Texts are the link's (see Ownership). */
typedef struct pdclink_device_info {
    const char* model;
    const char* firmware_version;
    const char* serial_number;
    pdclink_time clock;
    uint64_t free_c, total_c, free_d, total_d; /* bytes */
    int formatted_c, formatted_d;
} pdclink_device_info;

/* One entry of a listing. */
typedef struct pdclink_entry {
    char name[13]; /* "NAME.EXT" or "NAME", upper case, zero-terminated */
    int is_directory;
    uint64_t size; /* 0 for a directory */
    pdclink_time modified;
} pdclink_entry;

/* One file of a batch: for pdclink_get_files, from a PDC file to a PC file; for
 * pdclink_put_files, from a PC file into a PDC directory (where it keeps its name). */
typedef struct pdclink_transfer {
    const char* from;
    const char* to;
} pdclink_transfer;

/*
 * Where a call stands. Byte counts are of file data (a listing's records, for pdclink_list).
 * bytes_total counts the files whose size is known: every file of a put, and of a get each file
 * the device has announced so far. All counts only grow during a call, and a call that succeeds
 * reports bytes_done == bytes_total last.
 */
typedef struct pdclink_progress {
    uint64_t bytes_done, bytes_total;           /* of the whole call */
    uint64_t file_bytes_done, file_bytes_total; /* of the current file */
    size_t file_index;                          /* 0-based */
    size_t file_count;
    const char* file;        /* the current file's source path; valid during the callback */
    double bytes_per_second; /* over the last two seconds; 0 until measured */
} pdclink_progress;

/*
 * Called in every call that moves file data or a listing: when each file begins, at least
 * every 250 ms while it moves, and when it is complete. Return 0 to go on; anything else stops
 * the call as pdclink_cancel does (after a file's last report, what follows it: the file itself
 * is in place and counts as done).
 */
typedef int (*pdclink_progress_fn)(const pdclink_progress* progress, void* user);

/* The library's version text, such as "Caddis link_rt 1.4.0 (wire protocol 1)"; static. */
PDCLINK_API const char* pdclink_version(void);

/*
 * Opens a link. port is "COM1" to "COM9" (the setting LINK_RT_COMn if set, else
 * /dev/ttyS<n-1>), on Windows "COM1" to "COM255" or "\\.\COM1" to "\\.\COM255" (the setting
 * LINK_RT_COMn if set, else \\.\COMn), in any case; "USB" (the setting LINK_RT_USB if set, else
 * the first USB serial port found), or a device path such as "/dev/ttyUSB0". The port
 * is the link's alone until it is closed. *link receives the new link, open on success; on
 * failure it is not open and pdclink_error says why. Close it with pdclink_close either way.
 * PDCLINK_OK; PDCLINK_BAD_ARGUMENT (a null port or link, an option out of range; with a null
 * link nothing is made); PDCLINK_PORT_FAIL (no such port, it cannot be set up, or another
 * program or link holds it); PDCLINK_NO_DEVICE (nothing answered); PDCLINK_PROTOCOL_FAIL (the
 * device speaks another protocol version); PDCLINK_INTERNAL_FAIL (no memory for the link: *link
 * is then null).
 * The same as pdclink_create and then pdclink_connect, except that no other thread has the link
 * before it returns, so nothing can cancel its handshake: use those two where that matters.
 */
PDCLINK_API int pdclink_open(const char* port, const pdclink_options* options, pdclink** link);

/*
 * Makes a link that is not open, for pdclink_connect: a link that exists before its handshake
 * begins can be cancelled during it (pdclink_cancel from another thread or a signal handler, as
 * a Ctrl+C would). *link receives it; close it with pdclink_close. PDCLINK_OK;
 * PDCLINK_BAD_ARGUMENT (link is null); PDCLINK_INTERNAL_FAIL (no memory: *link is null).
 */
PDCLINK_API int pdclink_create(pdclink** link);

/*
 * Opens link on a port and does the handshake, as pdclink_open does (the same ports, options
 * and results); a link that is open is closed first. pdclink_cancel from another thread or a
 * signal handler ends it at once, at any point of the handshake, with PDCLINK_CANCELLED; the
 * link is then not open and may be connected again. A cancel that comes before the call
 * begins is forgotten, as for every call. Also PDCLINK_NOT_OPEN (a null link) and PDCLINK_BUSY.
 */
PDCLINK_API int pdclink_connect(pdclink* link, const char* port, const pdclink_options* options);

/*
 * Closes the link and frees it; null is allowed (PDCLINK_OK). PDCLINK_OK; PDCLINK_BUSY when the
 * link is in a call (from another thread, or this is its progress callback): nothing is closed
 * or freed, the call goes on, and the link is to be closed once the call has returned.
 */
PDCLINK_API int pdclink_close(pdclink* link);

/*
 * The link the eighteen functions of link_rt.h use: TX_OpenPort opens it, TX_ClosePort closes
 * it. It is never freed; pdclink_close on it only closes it. Use it to give the eighteen a
 * progress callback and to cancel them.
 */
PDCLINK_API pdclink* pdclink_default(void);

/*
 * Stops the link's call in progress: it ends with PDCLINK_CANCELLED, a stream is aborted on
 * both ends, nothing is left under a final name, and the link stays usable: the next call's
 * answer may come behind the last frames of the aborted stream, which that call waits out (on
 * a slow line, the time the device's port takes to empty) rather than failing. A request the
 * device has already taken (a format, say) may still be carried out. Without a call in
 * progress it does nothing. Any thread, any time, signal handlers too; null is allowed.
 */
PDCLINK_API void pdclink_cancel(pdclink* link);

/* Sets the progress callback for the link's calls from now on; null fn removes it. */
PDCLINK_API int pdclink_set_progress(pdclink* link, pdclink_progress_fn fn, void* user);

/* What the link's last call that failed says about why: which check, frame or file. "" after a
 * success. Never null. The text is the link's until its next call. */
PDCLINK_API const char* pdclink_error(const pdclink* link);

/* Who answered the handshake. PDCLINK_OK; PDCLINK_BAD_ARGUMENT (device is null). */
PDCLINK_API int pdclink_handshake(pdclink* link, pdclink_identity* device);

/*
 * Lists a PDC directory ("C:\", "D:\DATA"). On success *entries receives count records in the
 * device's order (free them with pdclink_free_list; null when count is 0). PDCLINK_OK;
 * PDCLINK_INVALID_PATH; PDCLINK_NOT_FOUND (no such directory); PDCLINK_BAD_ARGUMENT.
 */
PDCLINK_API int pdclink_list(pdclink* link, const char* pdc_dir, pdclink_entry** entries,
                             size_t* count);
PDCLINK_API void pdclink_free_list(pdclink_entry* entries);

/*
 * Copies a PDC file to a PC file (whose folder must exist). PDCLINK_OK; PDCLINK_INVALID_PATH;
 * PDCLINK_NOT_FOUND (no such PDC file); PDCLINK_PC_IO_FAIL (the PC file cannot be written; a
 * folder there is never replaced).
 */
PDCLINK_API int pdclink_get(pdclink* link, const char* pdc_file, const char* pc_file);

/*
 * Copies a PC file into a PDC directory, under the same name, which must be an 8.3 name.
 * PDCLINK_OK; PDCLINK_INVALID_PATH (also a name that is not 8.3); PDCLINK_NOT_FOUND (no such
 * PDC directory); PDCLINK_PC_IO_FAIL (the PC file cannot be read).
 */
PDCLINK_API int pdclink_put(pdclink* link, const char* pc_file, const char* pdc_dir);

/*
 * Batches: count files in one call, in order, the line kept busy between them. The batch stops
 * at the first file that fails, with that file's code (pdclink_error names the file). *done
 * (may be null) receives the number of files copied, never more than count: the first *done
 * files are whole under their names. Results as pdclink_get and pdclink_put, and
 * PDCLINK_BAD_ARGUMENT for a null files with count above 0; a device that sends other than the
 * files asked for (more, fewer, one cut short or out of its turn) ends a get with
 * PDCLINK_PROTOCOL_FAIL.
 */
PDCLINK_API int pdclink_get_files(pdclink* link, const pdclink_transfer* files, size_t count,
                                  size_t* done);
PDCLINK_API int pdclink_put_files(pdclink* link, const pdclink_transfer* files, size_t count,
                                  size_t* done);

/* 1 when name (such as "SCANS.DAT") is an 8.3 name a PDC stores: 1 to 8 characters, optionally
 * a "." and 1 to 3 more, of letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~; 0 otherwise (and
 * for null). Asks nothing of any device. */
PDCLINK_API int pdclink_valid_name(const char* name);

/* Deletes a PDC file. PDCLINK_OK; PDCLINK_INVALID_PATH (also a drive root); PDCLINK_NOT_FOUND. */
PDCLINK_API int pdclink_delete(pdclink* link, const char* pdc_file);

/* PDCLINK_OK when the PDC file exists (a directory is no file), or for pdclink_dir_exists the
 * directory (a drive root is one); PDCLINK_NOT_FOUND when it does not; PDCLINK_INVALID_PATH. */
PDCLINK_API int pdclink_file_exists(pdclink* link, const char* pdc_file);
PDCLINK_API int pdclink_dir_exists(pdclink* link, const char* pdc_dir);

/* Formats or defragments drive 'C' or 'D' (either case). PDCLINK_OK; PDCLINK_INVALID_PATH
 * (another drive). */
PDCLINK_API int pdclink_format(pdclink* link, char drive);
PDCLINK_API int pdclink_defrag(pdclink* link, char drive);

/* Upgrades the firmware from the image staged on the PDC's drive C. PDCLINK_OK;
 * PDCLINK_NO_FIRMWARE; PDCLINK_BAD_FIRMWARE. */
PDCLINK_API int pdclink_firmware(pdclink* link);

/* Sets the PDC's clock to a local date and time. PDCLINK_OK; PDCLINK_BAD_ARGUMENT (null, or
 * not a date and time pdclink_valid_time takes). */
PDCLINK_API int pdclink_set_clock(pdclink* link, const pdclink_time* local);

/* 1 when t is a date and time a PDC's clock holds: a calendar date (2026-02-31 is none; 29
 * February only in a leap year) in the years 1900 to 2099, hours 0 to 23, minutes and seconds
 * 0 to 59; 0 otherwise (and for null). The same rule as pdclink_set_clock's and the device's.
 * Asks nothing of any device. */
PDCLINK_API int pdclink_valid_time(const pdclink_time* t);

/* Writes the PDC's serial number, zero-terminated, into buffer of size bytes (cut to fit).
 * PDCLINK_OK; PDCLINK_BAD_ARGUMENT (null buffer or size 0). */
PDCLINK_API int pdclink_serial_number(pdclink* link, char* buffer, size_t size);

/* Fetches the PDC's information block. PDCLINK_OK; PDCLINK_BAD_ARGUMENT (info is null). */
PDCLINK_API int pdclink_info(pdclink* link, pdclink_device_info* info);

#ifdef __cplusplus
}
#endif

#endif
