// What the emulated PDC answers to a request, before the protocol server turns it into a
// status on the wire.
#pragma once

namespace pdc {

enum class Status {
    Ok,
    InvalidPath,  // not a drive C or D path of 8.3 names
    Unformatted,  // the drive is not formatted
    NotFound,     // no such file or directory
    WrongKind,    // a file where a directory is needed, or the other way round
    IoFailure,    // the host refused a read or write
    DiskFull,     // no room for the file
    NoFirmware,   // no firmware image is staged
    BadFirmware,  // the staged image failed its check
    Changed,      // a part to continue is not what the request says it is
};

}  // namespace pdc
