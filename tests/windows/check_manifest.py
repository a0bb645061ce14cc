#!/usr/bin/python3
"""Reads the manifest out of a built .exe's resources (RT_MANIFEST, id 1)
and checks what it declares: asInvoker, per-monitor DPI awareness (V2,
with true/pm for older systems), the common controls of version 6, and
Windows 10 and 11 among the supported systems; no active code page. Its
version resource names the application by its title, which is what
Windows shows for it (Task Manager, the taskbar's group and jump list).

Usage: check_manifest.py PROGRAM.exe"""

import struct
import sys
import xml.etree.ElementTree as ET

RT_MANIFEST = 24
RT_VERSION = 16
WIN10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
TITLE = "Zhasník systému"


def section_names(data):
    """The names of a PE file's sections, long ones ("/4") looked up in the
    COFF string table after the symbols."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, symbols_at, symbols, optional_size = struct.unpack_from("<2xH4xIIH", data, pe + 4)
    strings = symbols_at + 18 * symbols
    table = pe + 24 + optional_size
    names = []
    for i in range(sections):
        name = data[table + i * 40:table + i * 40 + 8].rstrip(b"\0").decode("ascii", "replace")
        if name.startswith("/") and symbols_at:
            at = strings + int(name[1:])
            name = data[at:data.index(b"\0", at)].decode("ascii", "replace")
        names.append(name)
    return names


def resource(data, kind, ident):
    """The bytes of resource `kind`/`ident` (its first language), or None."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rsrc_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    spans = []
    for i in range(sections):
        size, rva, _, raw = struct.unpack_from("<IIII", data, table + i * 40 + 8)
        spans.append((rva, size, raw))

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + max(size, 1):
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} in no section")
    base = offset(rsrc_rva)

    def entries(at):
        named, ids = struct.unpack_from("<12xHH", data, base + at)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + i * 8)
            yield name, target

    def find(at, wanted):
        for name, target in entries(at):
            if wanted is None or name == wanted:
                return target
        return None
    level = find(0, kind)
    if level is None or not level & 0x80000000:
        return None
    level = find(level & 0x7FFFFFFF, ident)
    if level is None or not level & 0x80000000:
        return None
    leaf = find(level & 0x7FFFFFFF, None)
    if leaf is None or leaf & 0x80000000:
        return None
    rva, size = struct.unpack_from("<II", data, base + leaf)
    at = offset(rva)
    return data[at:at + size]


def version_value(data, key):
    """The string `key` (ProductVersion, FileDescription...) in a PE file's
    version resource, or None."""
    info = resource(data, RT_VERSION, 1)
    if info is None:
        return None
    name = key.encode("utf-16-le") + b"\0\0"
    at = info.find(name)
    if at < 0:
        return None
    at += len(name)
    at += (4 - at % 4) % 4  # the value starts on a 32-bit boundary
    end = info.find(b"\0\0", at)
    while end >= 0 and (end - at) % 2:
        end = info.find(b"\0\0", end + 1)
    return info[at:end].decode("utf-16-le")


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    manifest = resource(data, RT_MANIFEST, 1)
    if manifest is None:
        print("no manifest in", sys.argv[1])
        return 1
    root = ET.fromstring(manifest)
    texts = {el.tag.rpartition("}")[2]: (el.text or "").strip() for el in root.iter()}
    attrs = [(el.tag.rpartition("}")[2], el.attrib) for el in root.iter()]
    problems = []
    if ("requestedExecutionLevel", {"level": "asInvoker", "uiAccess": "false"}) not in attrs:
        problems.append("no asInvoker execution level")
    if texts.get("dpiAwareness") != "PerMonitorV2" or texts.get("dpiAware") != "true/pm":
        problems.append(f"DPI awareness {texts.get('dpiAwareness')!r}, {texts.get('dpiAware')!r}")
    if not any(tag == "assemblyIdentity" and a.get("name") == "Microsoft.Windows.Common-Controls"
               and a.get("version") == "6.0.0.0" for tag, a in attrs):
        problems.append("no Common Controls 6")
    if not any(tag == "supportedOS" and a.get("Id") == WIN10 for tag, a in attrs):
        problems.append("Windows 10 and 11 not among the supported systems")
    if "activeCodePage" in texts:
        problems.append("an active code page is set")
    for key in ("FileDescription", "ProductName"):
        if version_value(data, key) != TITLE:
            problems.append(f"version resource: {key} is {version_value(data, key)!r}")
    # A copyright notice, not the licence's name.
    notice = version_value(data, "LegalCopyright") or ""
    if not notice.startswith("Copyright © "):
        problems.append(f"version resource: LegalCopyright is {notice!r}")
    for p in problems:
        print("manifest:", p)
    if not problems:
        print("the manifest declares asInvoker, PerMonitorV2, Common Controls 6, Windows 10/11;"
              " the version resource names", TITLE)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
