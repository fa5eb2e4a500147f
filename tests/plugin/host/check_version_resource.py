#!/usr/bin/python3
# SPDX-License-Identifier: BSD-2-Clause
"""The plug-in DLL as users get it: it imports KERNEL32.dll and msvcrt.dll
and nothing else, and its version resource (what Windows shows under
Properties -> Details) names the product, describes it, carries the
copyright and states the release, in the string table and in the fixed
file-version numbers alike.

    check_version_resource.py PLUGIN.dll VERSION
"""
import sys

import pefile


def main():
    dll, version = sys.argv[1], sys.argv[2]
    pe = pefile.PE(dll)
    failures = []

    imports = sorted(entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    if imports != ["KERNEL32.dll", "msvcrt.dll"]:
        failures.append(f"imports {imports}, expected KERNEL32.dll and msvcrt.dll only")

    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    expected = {"ProductName": "Zidizaz", "FileVersion": version, "ProductVersion": version,
                "OriginalFilename": "zidizaz.dll"}
    for key, value in expected.items():
        if strings.get(key) != value:
            failures.append(f"{key} is {strings.get(key)!r}, expected {value!r}")
    if not strings.get("FileDescription"):
        failures.append("no FileDescription")
    if "Copyright" not in strings.get("LegalCopyright", ""):
        failures.append(f"LegalCopyright is {strings.get('LegalCopyright')!r}, with no copyright line")

    numbers = [int(part) for part in version.split(".")] + [0]
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    if fixed is None:
        failures.append("no fixed file information")
    else:
        for name, high, low in (("FILEVERSION", fixed.FileVersionMS, fixed.FileVersionLS),
                                ("PRODUCTVERSION", fixed.ProductVersionMS, fixed.ProductVersionLS)):
            got = [high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF]
            if got != numbers[:4]:
                failures.append(f"{name} is {'.'.join(map(str, got))}, expected {'.'.join(map(str, numbers[:4]))}")

    for failure in failures:
        print(f"FAILED: {dll}: {failure}")
    if failures:
        return 1
    print(f"{dll}: imports {', '.join(imports)}; version resource {version}: "
          f"{strings['ProductName']}, \"{strings['FileDescription']}\", {strings['LegalCopyright']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
