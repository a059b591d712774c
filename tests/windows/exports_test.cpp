// What LINK_RT.dll shows a Windows program: exactly the functions of link_rt.h and pdclink.h,
// by their undecorated names, and a version resource that says the library's version.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dll_names.h"

namespace {

// The names in the export directory of a loaded module.
std::vector<std::string> ExportedNames(HMODULE module) {
    // For a module loaded to run, the handle is the address its image is mapped at, so the headers
    // are read straight from memory and the offsets in them are added to base.
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY where =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A size of zero means the module exports nothing, and the address beside it must not be
    // followed.
    if (where.Size == 0) return {};
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + where.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::vector<std::string> found;
    // This table holds named exports; a function exported by ordinal alone would not appear in the
    // result.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        found.emplace_back(reinterpret_cast<const char*>(base + names[i]));
    return found;
}

TEST(LinkRtDllExports, AreExactlyTheFunctionsOfBothHeaders) {
    const HMODULE dll = ::LoadLibraryW(L"LINK_RT.dll");
    ASSERT_NE(dll, nullptr);
    std::vector<std::string> expected(std::begin(kDllFunctionNames), std::end(kDllFunctionNames));
    // Guards the list itself: a name added or dropped there without its count fails here, even
    // when the DLL agrees with the list.
    EXPECT_EQ(expected.size(), 18u + kPdclinkFunctionCount);
    auto exported = ExportedNames(dll);
    // Sorting both sides leaves the names alone to decide, so an extra, a missing or a decorated
    // name makes the lists differ.
    std::sort(expected.begin(), expected.end());
    std::sort(exported.begin(), exported.end());
    EXPECT_EQ(exported, expected);
    for (const char* name : kDllFunctionNames)
        EXPECT_NE(::GetProcAddress(dll, name), nullptr) << name;
    ::FreeLibrary(dll);
}

TEST(LinkRtDllExports, CarryAVersionResource) {
    wchar_t path[MAX_PATH];
    const HMODULE dll = ::LoadLibraryW(L"LINK_RT.dll");
    ASSERT_NE(dll, nullptr);
    // The path comes from the loaded module, so the resource is read from the very file the loader
    // picked.
    ASSERT_GT(::GetModuleFileNameW(dll, path, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path, 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointer handed back points into info, which must outlive it.
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The version is packed as 16-bit words: 1.2.3 would be 0x00010002 in the upper half and 3 in
    // the high word of the lower.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), kVersionMajor);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), kVersionMinor);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), kVersionPatch);
    wchar_t* text = nullptr;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\OriginalFilename",
                                 reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::wstring(text), L"LINK_RT.dll");
    ::FreeLibrary(dll);
}

}  // namespace
