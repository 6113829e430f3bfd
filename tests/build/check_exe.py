#!/usr/bin/env python3
"""Checks a built Windows program: it imports only DLLs that every Windows
has (so the single file runs from any folder) and embeds the application
manifest that selects common controls version 6.

usage: check_exe.py PROGRAM.exe
"""
import struct
import sys

# DLLs of Windows itself. Anything else (libstdc++-6, libgcc_s, libwinpthread,
# zlib1, ...) would have to be shipped beside the exe.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll",
    "dbgeng.dll", "gdi32.dll", "gdiplus.dll", "kernel32.dll", "msimg32.dll",
    "msvcrt.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "version.dll",
    "winhttp.dll", "winspool.drv", "wintrust.dll", "ws2_32.dll", "uxtheme.dll",
}

RT_MANIFEST = 24


class PE:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        opt_size = struct.unpack_from("<H", data, pe + 20)[0]
        opt = pe + 24
        if struct.unpack_from("<H", data, opt)[0] != 0x20B:
            raise ValueError("not a 64-bit program")
        self.dirs = opt + 112
        self.sections = []
        for i in range(sections):
            s = opt + opt_size + 40 * i
            vsize, va, rsize, rptr = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((va, max(vsize, rsize), rptr))

    def directory(self, index):
        return struct.unpack_from("<II", self.data, self.dirs + 8 * index)

    def offset(self, rva):
        for va, size, ptr in self.sections:
            if va <= rva < va + size:
                return rva - va + ptr
        raise ValueError(f"rva {rva:#x} outside every section")

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        rva, size = self.directory(1)
        names = []
        pos = self.offset(rva)
        while True:
            entry = struct.unpack_from("<IIIII", self.data, pos)
            if entry == (0, 0, 0, 0, 0):
                return names
            names.append(self.cstring(entry[3]))
            pos += 20

    def resources(self, type_id):
        base_rva, _ = self.directory(2)
        if base_rva == 0:
            return []
        base = self.offset(base_rva)

        def entries(dir_offset):
            named, ids = struct.unpack_from("<HH", self.data, dir_offset + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, dir_offset + 16 + 8 * i)
                yield name, target

        found = []
        for name, target in entries(base):
            if name != type_id or not target & 0x80000000:
                continue
            for res_id, lang_dir in entries(base + (target & 0x7FFFFFFF)):
                for _, leaf in entries(base + (lang_dir & 0x7FFFFFFF)):
                    data_rva, data_size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(data_rva)
                    found.append((res_id, self.data[start:start + data_size]))
        return found


def main(path):
    pe = PE(open(path, "rb").read())
    problems = []
    for dll in pe.imports():
        lower = dll.lower()
        if lower not in SYSTEM_DLLS and not lower.startswith("api-ms-win-"):
            problems.append(f"imports {dll}, which is not part of Windows")
    manifests = pe.resources(RT_MANIFEST)
    if not any(res_id == 1 for res_id, _ in manifests):
        problems.append("no application manifest (RT_MANIFEST 1)")
    for res_id, text in manifests:
        if b"Microsoft.Windows.Common-Controls" not in text or b'version="6.0.0.0"' not in text:
            problems.append(f"manifest {res_id} does not select common controls version 6")
    for p in problems:
        print(f"{path}: {p}")
    print(f"{path}: imports {', '.join(pe.imports())}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
