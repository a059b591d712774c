/*
 * link_rt.h - the device-link library: the one header a caller needs. docs/protocol.md, the
 * wire protocol it cites, is installed with it (/usr/share/doc/liblink-rt-dev/protocol.md).
 *
 * What the library owns: the link to one PDC, from TX_OpenPort to TX_ClosePort. No handle
 * crosses the interface; the library keeps the open port, the device's identity learnt in the
 * handshake, and the listing fetched by the last Req_DirDataLen. That link is the default link
 * of pdclink.h, the library's own interface (any number of links, listings as records, batches,
 * progress, cancel, a text for every failure), which a caller of these functions may use on it
 * as well: pdclink_set_progress(pdclink_default(), ...) reports the transfers below, and
 * pdclink_cancel(pdclink_default()) stops them with 2012.
 *
 * Threading: every call is synchronous and returns when the device has answered or the link
 * has given up (every wait has a deadline; a silent line ends a call within a few seconds).
 * The setting LINK_RT_TIMEOUT_MS (default 3000) is the longest silence a call waits through;
 * a call that needs the device returns 2001 at once when no link is open. The library reads
 * its settings (LINK_RT_TIMEOUT_MS, LINK_RT_DEBUG) once, at each TX_OpenPort.
 * One caller at a time: a call while the default link is in a call made through pdclink.h
 * returns 2013 at once.
 *
 * Status codes: every int result is one of the LINK_RT_* codes below. 1 is success; the codes
 * from 1100 to 2000 keep the meanings the callers tell apart; the others are ours. Each
 * function below names the codes of its own. Besides those, every call that talks to the PDC
 * (all but TX_ClosePort, USB_GetDeviceName, USB_GetDeviceVer, Req_Dir and TX_GetDllVersion)
 * can return 2001 when no link is open, 2000 when the line fails or falls silent, 2008 when
 * the PDC refuses or fails the request, 2009 when it answers what the protocol forbids, and
 * 1301 or 1302 when the drive the request names is not formatted.
 *
 * Texts are zero-terminated 8-bit strings. PDC paths name drive C or D ("C:\DATA\TEST.DAT",
 * either case) with 8.3 components. PC paths have the form "C:\FOLDER\FILE"; the PC's "C:\" is
 * the host folder named by the setting CADDIS_DRIVE_C (default: the user's home folder; on
 * Windows, C:\ itself).
 *
 * Debug trace: set LINK_RT_DEBUG=1 before TX_OpenPort to have the library describe each call
 * with its result, and each frame, on stderr.
 */
#ifndef CADDIS_DEVLINK_LINK_RT_H
#define CADDIS_DEVLINK_LINK_RT_H

#if defined(_WIN32)
#  if defined(LINK_RT_BUILDING)
#    define LINK_RT_API __declspec(dllexport)
#  else
#    define LINK_RT_API __declspec(dllimport)
#  endif
#else
#  define LINK_RT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
enum {
    LINK_RT_OK = 1,                    /* success */
    LINK_RT_INVALID_PATH = 1100,       /* a PDC or PC path that is not valid; nothing was sent */
    LINK_RT_DISK_C_UNFORMATTED = 1301, /* Req_DirDataLen: drive C is not formatted */
    LINK_RT_DISK_D_UNFORMATTED = 1302, /* Req_DirDataLen: drive D is not formatted */
    LINK_RT_DISK_UNFORMATTED = 1303,   /* Req_Dir: a disk is not formatted */
    LINK_RT_CONNECTION_FAIL = 2000,    /* the line went silent or broke during the call */

    /* Ours. */
    LINK_RT_NOT_OPEN = 2001,      /* no link is open; returned at once */
    LINK_RT_PORT_FAIL = 2002,     /* the port could not be opened or set up, or is in use */
    LINK_RT_NO_DEVICE = 2003,     /* the port opened but no PDC answered the handshake */
    LINK_RT_NOT_FOUND = 2004,     /* the PDC has no such file or directory */
    LINK_RT_BAD_ARGUMENT = 2005,  /* a null pointer, a value out of range or a bad setting */
    LINK_RT_NO_LISTING = 2006,    /* Req_Dir without a successful Req_DirDataLen before it */
    LINK_RT_PC_IO_FAIL = 2007,    /* a PC file could not be read or written */
    LINK_RT_DEVICE_FAIL = 2008,   /* the PDC refused or failed the request */
    LINK_RT_PROTOCOL_FAIL = 2009, /* the PDC answered with something the protocol forbids */
    LINK_RT_NO_FIRMWARE = 2010,   /* Req_FirmWare: no firmware image is staged on the PDC */
    LINK_RT_BAD_FIRMWARE = 2011,  /* Req_FirmWare: the staged image failed its check */
    LINK_RT_CANCELLED = 2012,     /* stopped through pdclink.h (pdclink_cancel on the default
                                     link, or its progress callback) */
    LINK_RT_BUSY = 2013,          /* the default link is in a call made through pdclink.h */
    LINK_RT_INTERNAL_FAIL = 2014  /* out of memory, or an error of the library's own (any
                                     function that returns a code) */
};

/* One DirEntry record written by Req_Dir: its size and where its fields lie. */
enum {
    LINK_RT_DIRENTRY_SIZE = 28,
    LINK_RT_DIRENTRY_NAME = 0,       /* 8 bytes, upper case, unused bytes zero */
    LINK_RT_DIRENTRY_EXTENSION = 8,  /* 3 bytes, unused bytes zero */
    LINK_RT_DIRENTRY_ATTRIBUTE = 11, /* 1 byte: LINK_RT_ATTRIBUTE_DIRECTORY or _FILE */
    LINK_RT_DIRENTRY_LENGTH = 12,  /* 8 bytes: the file's size, little-endian; 0 for a directory */
    LINK_RT_DIRENTRY_TIME = 20,    /* 7 bytes: modified, as docs/protocol.md's date-time */
    LINK_RT_DIRENTRY_RESERVED = 27 /* 1 byte, 0 */
};
enum { LINK_RT_ATTRIBUTE_DIRECTORY = 0x10, LINK_RT_ATTRIBUTE_FILE = 0x20 };

/*
 * Opens the link. port_type: 0 RS-232, 1 USB (the cradle). port: COM number 1..9 for RS-232,
 * 0 for USB. For RS-232 the four values are baud code, data bits (7 or 8), parity (0 none,
 * 1 odd, 2 even) and stop bits (1 or 2); baud code 13 is 115200 (docs/protocol.md has the
 * table). The protocol is binary, so 7 data bits get 2005. For USB they are all 0. COM n opens
 * the setting LINK_RT_COMn if set, else /dev/ttyS<n-1>; USB opens LINK_RT_USB if set, else the
 * first USB serial port found. An open link is closed first. The port is the library's alone
 * while the link is open: another program (or another link) that opens it meanwhile is turned
 * away, and child processes do not inherit it. 1 = open and the PDC answered the handshake;
 * 2002 the port could not be opened, or is in use by another program or link; 2003 nothing
 * answered; 2005 a value out of range; 2009 the device speaks another protocol version.
 */
LINK_RT_API int TX_OpenPort(int port_type, int port, int baud_code, int data_bits, int parity,
                            int stop_bits);

/* Closes the link, if one is open. Always 1. */
LINK_RT_API int TX_ClosePort(void);

/*
 * The cradle's name from the last USB open's handshake. The text is the library's, valid
 * until the next open or close; null when no cradle answered.
 */
LINK_RT_API const char* USB_GetDeviceName(void);

/* The cradle's firmware version in tenths (23 is 2.3); 0 when no cradle answered. */
LINK_RT_API int USB_GetDeviceVer(void);

/*
 * Asks the PDC for the listing of path (a drive root such as "C:\" or a directory such as
 * "C:\DATA") and keeps it for the Req_Dir that follows. *length receives its size in bytes,
 * a multiple of LINK_RT_DIRENTRY_SIZE. 1; 1100 invalid path; 1301 drive C unformatted; 1302
 * drive D unformatted; 2004 no such directory; 2005 length is null.
 */
LINK_RT_API int Req_DirDataLen(const char* path, int* length);

/*
 * Writes the listing kept by the last Req_DirDataLen into buffer, which the caller owns and
 * sizes with the length that call reported; exactly that many bytes are written. *count
 * receives the number of LINK_RT_DIRENTRY_SIZE-byte DirEntry records, laid out as the
 * LINK_RT_DIRENTRY_ offsets above say. Asks nothing of the PDC. 1; 1303 the last Req_DirDataLen
 * found a disk unformatted; 2001 no link is open; 2005 buffer or count is null; 2006 no listing
 * is kept (no Req_DirDataLen, or it failed otherwise).
 */
LINK_RT_API int Req_Dir(char* buffer, int* count);

/*
 * Copies a PDC file to the PC ("upload" is named from the device's side). pdc_path names the
 * PDC file, pc_path the PC file to write; the file arrives under a temporary name and replaces
 * pc_path only when complete and checked. count and index are the batch size and this file's
 * 0-based place in it (count at least 1, index from 0 to count - 1). 1; 1100 invalid path;
 * 2000 the line failed; 2004 no such PDC file; 2005 count or index out of range; 2007 the PC
 * file could not be written (its folder must exist; a folder there is never replaced). The PC
 * file's folder may be reached through the user's links as long as they stay inside the PC's
 * "C:\" (else 1100); a link at the file's own name is replaced, never written through. A
 * replaced file keeps its permissions.
 */
LINK_RT_API int Req_UploadFile(const char* pdc_path, const char* pc_path, int count, int index);

/*
 * Copies a PC file to the PDC. pc_path names the PC file; pdc_dir the PDC directory that
 * receives it under the same name, which must be an 8.3 name. count and index as for
 * Req_UploadFile. 1; 1100 invalid path; 2000 the line failed; 2004 no such PDC directory;
 * 2005 count or index out of range; 2007 the PC file could not be read.
 */
LINK_RT_API int Req_DownloadFile(const char* pc_path, const char* pdc_dir, int count, int index);

/* Deletes a PDC file. 1; 1100 invalid path (or a drive root); 2004 no such file. */
LINK_RT_API int Req_DeleteFile(const char* pdc_path);

/* Formats a PDC drive: "C:\" or "D:\" (either case). 1 = formatted; 1100 not a drive. */
LINK_RT_API int Req_FormatDisk(const char* drive);

/* Defragments a PDC drive: "D:\", or "C:\" as well (either case). 1 = done; 1100 not a
 * drive. */
LINK_RT_API int Req_DefragDisk(const char* drive);

/*
 * Starts the firmware upgrade. reserved1 and reserved2 must be 0: the PDC upgrades from the
 * image staged on its drive C (docs/protocol.md). 1 = upgraded; 2005 a reserved value not 0;
 * 2010 no image; 2011 bad image.
 */
LINK_RT_API int Req_FirmWare(int reserved1, int reserved2);

/*
 * Sets the PDC's clock, which keeps local time. time 0 means the PC's current local time; any
 * other value is seconds since 1970-01-01 00:00 UTC, sent as the PC's local time for that
 * moment (west of UTC the first hours are still in 1969, which the PDC takes as well). 1 = set;
 * 2005 a negative time.
 */
LINK_RT_API int Req_SetDate(int time);

/*
 * Writes the PDC's serial number into buffer, which the caller owns and which holds 20 bytes:
 * at most 19 characters and a zero byte. 1 = the text is valid; 2005 buffer is null.
 */
LINK_RT_API int Req_SerialNumber(char* buffer);

/*
 * Writes the library's version text into buffer, which the caller owns and which holds 100
 * bytes: at most 99 characters and a zero byte. Always 1.
 */
LINK_RT_API int TX_GetDllVersion(char* buffer);

/* 1 = the PDC file exists; 2004 it does not; 1100 the path is not valid. */
LINK_RT_API int Req_FileExist(const char* pdc_path);

/* 1 = the PDC directory exists; 2004 it does not; 1100 the path is not valid. */
LINK_RT_API int Req_DirectoryExist(const char* pdc_path);

/*
 * Fetches the PDC's information block (model, firmware version, serial number, clock, free
 * space of both drives). All five arguments must be 0; the block is shown in the trace.
 * 1 = fetched; 2005 a reserved value not 0.
 */
LINK_RT_API int Req_PDC_Info(int reserved1, int reserved2, int reserved3, int reserved4,
                             int reserved5);

#ifdef __cplusplus
}
#endif

#endif
