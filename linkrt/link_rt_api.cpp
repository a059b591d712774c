// The exported C functions: each converts its arguments, calls the session and returns its
// code. Nothing is thrown across this boundary.
#include "link_rt.h"

#include "session.h"
#include "settings.h"
#include "trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

using linkrt::TheSession;

std::string Text(const char* s) {
    if (!s) return "null";
    std::string quoted(1, '"');
    return quoted.append(s).append(1, '"');
}

// Runs call, traces it as name(args) = code, and turns an escaped exception into a code.
template <class Call>
int Traced(const char* name, const std::string& args, Call&& call) {
    int code;
    try {
        code = call();
    } catch (const std::bad_alloc&) {
        code = LINK_RT_PC_IO_FAIL;
    } catch (const std::exception& e) {
        linkrt::Trace(std::string(name) + ": " + e.what());
        code = LINK_RT_PROTOCOL_FAIL;
    }
    if (linkrt::TraceEnabled())
        linkrt::Trace(std::string(name) + "(" + args + ") = " + std::to_string(code));
    return code;
}

}  // namespace

extern "C" {

int TX_OpenPort(int port_type, int port, int baud_code, int data_bits, int parity, int stop_bits) {
    char args[96];
    std::snprintf(args, sizeof args, "%d, %d, %d, %d, %d, %d", port_type, port, baud_code,
                  data_bits, parity, stop_bits);
    linkrt::LoadSettings();
    return Traced(__func__, args, [&] {
        return TheSession().Open(port_type, port, baud_code, data_bits, parity, stop_bits);
    });
}

int TX_ClosePort(void) {
    return Traced(__func__, "", [] { return TheSession().Close(); });
}

const char* USB_GetDeviceName(void) { return TheSession().DeviceName(); }

int USB_GetDeviceVer(void) { return TheSession().DeviceVersion(); }

int Req_DirDataLen(const char* path, int* length) {
    return Traced(__func__, Text(path), [&] { return TheSession().DirDataLen(path, length); });
}

int Req_Dir(char* buffer, int* count) {
    return Traced(__func__, "", [&] { return TheSession().Dir(buffer, count); });
}

int Req_UploadFile(const char* pdc_path, const char* pc_path, int count, int index) {
    return Traced(__func__,
                  Text(pdc_path) + ", " + Text(pc_path) + ", " + std::to_string(count) + ", " +
                      std::to_string(index),
                  [&] { return TheSession().Upload(pdc_path, pc_path, count, index); });
}

int Req_DownloadFile(const char* pc_path, const char* pdc_dir, int count, int index) {
    return Traced(__func__,
                  Text(pc_path) + ", " + Text(pdc_dir) + ", " + std::to_string(count) + ", " +
                      std::to_string(index),
                  [&] { return TheSession().Download(pc_path, pdc_dir, count, index); });
}

int Req_DeleteFile(const char* pdc_path) {
    return Traced(__func__, Text(pdc_path), [&] { return TheSession().Delete(pdc_path); });
}

int Req_FormatDisk(const char* drive) {
    return Traced(__func__, Text(drive), [&] { return TheSession().Format(drive); });
}

int Req_DefragDisk(const char* drive) {
    return Traced(__func__, Text(drive), [&] { return TheSession().Defrag(drive); });
}

int Req_FirmWare(int reserved1, int reserved2) {
    return Traced(__func__, std::to_string(reserved1) + ", " + std::to_string(reserved2),
                  [&] { return TheSession().Firmware(reserved1, reserved2); });
}

int Req_SetDate(int time) {
    return Traced(__func__, std::to_string(time), [&] { return TheSession().SetDate(time); });
}

int Req_SerialNumber(char* buffer) {
    return Traced(__func__, "", [&] { return TheSession().SerialNumber(buffer); });
}

int TX_GetDllVersion(char* buffer) {
    if (buffer) {
        static const std::string version = "Caddis link_rt " CADDIS_VERSION " (wire protocol " +
                                           std::to_string(proto::kProtocolVersion) + ")";
        const std::size_t length = std::min<std::size_t>(version.size(), 99);  // of 100 bytes
        std::memcpy(buffer, version.data(), length);
        buffer[length] = '\0';
    }
    return LINK_RT_OK;
}

int Req_FileExist(const char* pdc_path) {
    return Traced(__func__, Text(pdc_path), [&] { return TheSession().FileExists(pdc_path); });
}

int Req_DirectoryExist(const char* pdc_path) {
    return Traced(__func__, Text(pdc_path), [&] { return TheSession().DirectoryExists(pdc_path); });
}

int Req_PDC_Info(int reserved1, int reserved2, int reserved3, int reserved4, int reserved5) {
    return Traced(__func__, "", [&] {
        return TheSession().Info(reserved1, reserved2, reserved3, reserved4, reserved5);
    });
}

}  // extern "C"
