/*
 * The eighteen functions of link_rt.h by name, in its order: the one list from which the
 * shared library's export list, the fake library's table and the export test are made.
 * LINK_RT_FUNCTIONS(X) expands X(name) once for each.
 */
#ifndef LINK_RT_FUNCTIONS_H
#define LINK_RT_FUNCTIONS_H

#define LINK_RT_FUNCTIONS(X) \
  X(TX_OpenPort)             \
  X(TX_ClosePort)            \
  X(USB_GetDeviceName)       \
  X(USB_GetDeviceVer)        \
  X(Req_DirDataLen)          \
  X(Req_Dir)                 \
  X(Req_UploadFile)          \
  X(Req_DownloadFile)        \
  X(Req_DeleteFile)          \
  X(Req_FormatDisk)          \
  X(Req_DefragDisk)          \
  X(Req_FirmWare)            \
  X(Req_SetDate)             \
  X(Req_SerialNumber)        \
  X(TX_GetDllVersion)        \
  X(Req_FileExist)           \
  X(Req_DirectoryExist)      \
  X(Req_PDC_Info)

#endif
