#!/usr/bin/env python3
"""The Windows folder a user copies and runs: build/win32/dist.

  win32-dist.py deploy --dist DIR --sdk PREFIX --qml-source DIR
      copies in what the program needs and nothing else: the Qt plugins below, the QML modules
      the interface imports (the host's qmlimportscanner), every DLL those and the program's own
      files import (objdump -p, followed recursively) and Qt's own translations.
  win32-dist.py check --dist DIR [--qml-source DIR --sdk PREFIX]
      fails when a file in the folder imports a DLL that is neither there nor part of Windows,
      when a DLL ships that nothing loads, or when a QML module the interface imports is missing.
"""
import argparse
import json
import os
import re
import struct
import zlib
import shutil
import subprocess
import sys

OBJDUMP = "x86_64-w64-mingw32-objdump"
STRIP = "x86_64-w64-mingw32-strip"
QMLIMPORTSCANNER = "/usr/lib/qt6/libexec/qmlimportscanner"
# The DLLs of Windows itself that the folder's files import, each in System32 of every
# Windows 10 and 11 (Wine's system folder is no guide: it holds redistributables such as the
# Visual C++ runtime and DirectX extras too). A file that needs another DLL ships it, or the
# DLL is added here once it is known to come with Windows. The Media Foundation DLLs (mf,
# mfplat, mfreadwrite, evr) are missing from the N editions until their Media Feature Pack
# is installed.
SYSTEM_DLLS = frozenset("""
    advapi32.dll authz.dll bcrypt.dll comdlg32.dll crypt32.dll d3d11.dll d3d9.dll
    dnsapi.dll dwmapi.dll dwrite.dll dxgi.dll dxva2.dll evr.dll gdi32.dll imm32.dll
    iphlpapi.dll kernel32.dll mf.dll mfplat.dll mfreadwrite.dll mpr.dll msvcrt.dll
    netapi32.dll ole32.dll oleaut32.dll propsys.dll secur32.dll shcore.dll shell32.dll
    shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winhttp.dll winmm.dll ws2_32.dll
    wtsapi32.dll
""".split())
MINGW_RUNTIME = ["/usr/lib/gcc/x86_64-w64-mingw32/12-posix", "/usr/x86_64-w64-mingw32/lib"]
# Qt loads these by name at run time: the window system, TLS for the backend's HTTPS, the
# audio capture of Windows' media framework, and the image formats the document preview shows
# beyond the few Qt reads itself (BMP, PNG, the netpbm and X formats).
PLUGINS = ["platforms/qwindows.dll", "tls/qschannelbackend.dll", "multimedia/windowsmediaplugin.dll",
           "imageformats/qjpeg.dll", "imageformats/qgif.dll", "imageformats/qsvg.dll", "imageformats/qico.dll"]
# The program's own modules, loaded by name when first used (platform/modules.cpp).
OWN_MODULES = ["tovimbra_audio.dll", "tovimbra_player.dll"]
# Imported by the interface but not available for Windows; the program does without them.
NOT_ON_WINDOWS = {"QtQuick.Pdf", "QtWebEngine", "QtWebEngine.ControlsDelegates"}
# Qt's texts in the interface languages that Qt translates (Thai and English have none).
TRANSLATIONS = re.compile(r"^(qt|qtbase|qtdeclarative|qtmultimedia)_(de|ja|zh_CN)\.qm$")


def imports(path):
    out = subprocess.run([OBJDUMP, "-p", path], check=True, capture_output=True, text=True).stdout
    return re.findall(r"^\s*DLL Name: (\S+)", out, re.M)


def is_pe(path):
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def is_system(name):
    """A DLL Windows itself provides: one of its own, or an API set name (api-ms-win-*,
    ext-ms-*), which Windows maps onto its own DLLs and which never exist as files."""
    name = name.lower()
    return name in SYSTEM_DLLS or name.startswith(("api-ms-win-", "ext-ms-"))


def pe_files(dist):
    for top, _, files in os.walk(dist):
        for name in files:
            path = os.path.join(top, name)
            if (name.lower().endswith((".dll", ".exe", ".so"))) and is_pe(path):
                yield path


def qml_modules(qml_source, sdk):
    out = subprocess.run([QMLIMPORTSCANNER, "-rootPath", qml_source, "-importPath", os.path.join(sdk, "qml")],
                         check=True, capture_output=True, text=True).stdout
    return [m for m in json.loads(out) if m.get("type") == "module" and m.get("name") != "Tovimbra"]


def direct_imports(qml_source):
    """The modules the interface's own files import (the scanner adds Qt's optional imports,
    such as the Controls styles this SDK leaves out)."""
    names = set()
    for top, _, files in os.walk(qml_source):
        for name in files:
            if name.endswith(".qml"):
                with open(os.path.join(top, name), encoding="utf-8") as f:
                    names.update(re.findall(r"^import\s+([\w.]+)", f.read(), re.M))
    return names


def table_checksum(body):
    padded = body + b"\0" * (-len(body) % 4)
    return sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF


def smooth_unhinted(tables):
    """The web fonts carry no hinting instructions but keep a 'gasp' table that asks for
    grid-fitting without grey smoothing from 9 to 16 pixels: Windows' rasteriser then draws the
    text of every screen in black and white from unhinted outlines, and stems drop out ("arc"
    for "and"). For a font without instructions every size asks for smoothing."""
    if b"fpgm" in tables or b"prep" in tables or b"gasp" not in tables:
        return
    gasp = bytearray(tables[b"gasp"])
    version, ranges = struct.unpack(">HH", gasp[:4])
    for i in range(ranges):
        struct.pack_into(">H", gasp, 6 + 4 * i, 0x000F if version >= 1 else 0x0003)
    tables[b"gasp"] = bytes(gasp)


def font_faults(name, data):
    """What would keep Windows from drawing a font file of the folder well."""
    if data[:4] not in (b"\0\1\0\0", b"OTTO", b"true"):
        return [f"{name} is not a TrueType or OpenType file"]
    num = struct.unpack(">H", data[4:6])[0]
    tables = {}
    faults = []
    for i in range(num):
        tag, checksum, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        body = data[off:off + length]
        tables[tag] = body
        if tag != b"head" and table_checksum(body) != checksum:
            faults.append(f"{name}: the checksum of its {tag.decode()} table is wrong")
    if table_checksum(data) != 0xB1B0AFBA:
        faults.append(f"{name}: its whole-file checksum is wrong")
    gasp = tables.get(b"gasp")
    if gasp and b"fpgm" not in tables and b"prep" not in tables:
        ranges = struct.unpack(">H", gasp[2:4])[0]
        if any(not struct.unpack(">H", gasp[6 + 4 * i:8 + 4 * i])[0] & 0x0002 for i in range(ranges)):
            faults.append(f"{name} has no hinting but asks for text without smoothing at some sizes")
    return faults


def woff_to_sfnt(data):
    """The TrueType/OpenType file inside a WOFF (1.0) file: Windows' font loader reads no WOFF,
    and Qt hands it the file as it is."""
    sig, flavor, _length, num, _res, _total = struct.unpack(">4sIIHHI", data[:20])
    if sig != b"wOFF":
        raise ValueError("not a WOFF file")
    tables = {}
    for i in range(num):
        tag, off, comp, orig, _checksum = struct.unpack(">4sIIII", data[44 + 20 * i:64 + 20 * i])
        body = data[off:off + comp]
        if comp < orig:
            body = zlib.decompress(body)
        if len(body) != orig:
            raise ValueError("table %r has %d bytes, not %d" % (tag, len(body), orig))
        tables[tag] = body
    smooth_unhinted(tables)
    if b"head" in tables:  # its whole-file checksum is set once the file is assembled
        head = bytearray(tables[b"head"])
        head[8:12] = b"\0\0\0\0"
        tables[b"head"] = bytes(head)
    power = 1
    while power * 2 <= num:
        power *= 2
    out = bytearray(struct.pack(">IHHHH", flavor, num, power * 16, power.bit_length() - 1, num * 16 - power * 16))
    offset = 12 + 16 * num
    blobs = []
    head_at = None
    for tag in sorted(tables):
        body = tables[tag]
        if tag == b"head":
            head_at = offset
        out += struct.pack(">4sIII", tag, table_checksum(body), offset, len(body))
        padded = body + b"\0" * (-len(body) % 4)
        blobs.append(padded)
        offset += len(padded)
    sfnt = bytearray(out + b"".join(blobs))
    if head_at is not None:
        struct.pack_into(">I", sfnt, head_at + 8, (0xB1B0AFBA - table_checksum(bytes(sfnt))) & 0xFFFFFFFF)
    return bytes(sfnt)


def convert_fonts(folder):
    """Every WOFF font under `folder` becomes the TrueType/OpenType file it holds."""
    for top, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".woff"):
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    sfnt = woff_to_sfnt(f.read())
                with open(path[:-5] + ".ttf", "wb") as f:
                    f.write(sfnt)
                os.remove(path)


def deploy(args):
    dist, sdk = args.dist, args.sdk
    copied = []

    def put(src, dst):
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copy2(src, dst)
        copied.append(dst)

    convert_fonts(os.path.join(dist, "data", "ui_assets", "fonts"))

    # Paths relative to the program's folder, whatever the folder the user copies it to.
    with open(os.path.join(dist, "qt.conf"), "w") as f:
        f.write("[Paths]\nPrefix=.\nPlugins=plugins\nQmlImports=qml\nTranslations=translations\n")
    for sub in ("plugins", "qml", "translations"):
        shutil.rmtree(os.path.join(dist, sub), ignore_errors=True)
    for name in os.listdir(dist):
        if name.lower().endswith(".dll") and name not in OWN_MODULES and not name.startswith(("tovimbra", "libtovimbra")):
            os.remove(os.path.join(dist, name))

    for plugin in PLUGINS:
        put(os.path.join(sdk, "plugins", plugin), os.path.join(dist, "plugins", plugin))

    missing = []
    wanted = direct_imports(args.qml_source) - NOT_ON_WINDOWS
    for module in qml_modules(args.qml_source, sdk):
        path = module.get("path")
        if not path:
            if module["name"] in wanted:
                missing.append(module["name"])
            continue
        rel = os.path.relpath(path, os.path.join(sdk, "qml"))
        for name in os.listdir(path):  # a module's own files; its sub-folders are modules of their own
            if os.path.isfile(os.path.join(path, name)) and not name.endswith(".qmltypes"):
                put(os.path.join(path, name), os.path.join(dist, "qml", rel, name))
    if missing:
        sys.exit("win32-dist: QML modules not in the SDK: " + ", ".join(missing))

    for name in os.listdir(os.path.join(sdk, "translations")):
        if TRANSLATIONS.match(name):
            put(os.path.join(sdk, "translations", name), os.path.join(dist, "translations", name))

    search = [os.path.join(sdk, "bin")] + MINGW_RUNTIME
    present = {n.lower() for n in os.listdir(dist)} | {"app.so"}
    queue = list(pe_files(dist))
    while queue:
        pe = queue.pop()
        for dll in imports(pe):
            if dll.lower() in present or is_system(dll):
                continue
            found = next((os.path.join(d, f) for d in search if os.path.isdir(d)
                          for f in os.listdir(d) if f.lower() == dll.lower()), None)
            if not found:
                sys.exit(f"win32-dist: {os.path.relpath(pe, dist)} needs {dll}, which is neither in the SDK nor one "
                         "of Windows' own DLLs (SYSTEM_DLLS)")
            put(found, os.path.join(dist, os.path.basename(found)))
            present.add(dll.lower())
            queue.append(os.path.join(dist, os.path.basename(found)))
    for path in copied:
        if path.lower().endswith(".dll"):
            subprocess.run([STRIP, "--strip-unneeded", path], check=True)
    size = sum(os.path.getsize(os.path.join(t, f)) for t, _, fs in os.walk(dist) for f in fs)
    print(f"win32-dist: {dist}: {len(copied)} files copied in, {size / 1e6:.0f} MB in all")


def check(args):
    dist = args.dist
    faults = []
    files = {os.path.relpath(p, dist).replace(os.sep, "/"): p for p in pe_files(dist)}
    by_name = {}
    for rel in files:
        by_name.setdefault(os.path.basename(rel).lower(), rel)

    # What is loaded by name rather than imported: the program, its application library and
    # modules, Qt's plugins and the QML modules' plugins their qmldir files name.
    roots = [r for r in files if r.endswith(".exe")] + ["data/app.so"] + OWN_MODULES + \
        ["plugins/" + p for p in PLUGINS]
    for top, _, names in os.walk(os.path.join(dist, "qml")):
        if "qmldir" in names:
            with open(os.path.join(top, "qmldir")) as f:
                for line in f:
                    m = re.match(r"\s*(?:optional\s+)?plugin\s+(\S+)", line)
                    if m:
                        roots.append(os.path.relpath(os.path.join(top, m.group(1) + ".dll"), dist).replace(os.sep, "/"))
    for root in roots:
        if root not in files:
            faults.append(f"{root} is missing")
    loaded = set()
    queue = [r for r in roots if r in files]
    while queue:
        rel = queue.pop()
        if rel in loaded:
            continue
        loaded.add(rel)
        for dll in imports(files[rel]):
            if dll.lower() in by_name:
                queue.append(by_name[dll.lower()])
            elif not is_system(dll):
                faults.append(f"{rel} needs {dll}, which is neither in the folder nor one of Windows' own DLLs")
    for rel in sorted(set(files) - loaded):
        if rel.lower().endswith(".dll"):
            faults.append(f"{rel} ships but nothing loads it")
    for top, _, names in os.walk(os.path.join(dist, "data", "ui_assets", "fonts")):
        for name in names:
            rel = os.path.relpath(os.path.join(top, name), dist).replace(os.sep, "/")
            if name.endswith((".woff", ".woff2")):
                faults.append(f"{rel}: Windows' font loader reads no WOFF")
            elif name.endswith((".ttf", ".otf")):
                with open(os.path.join(top, name), "rb") as f:
                    faults += font_faults(rel, f.read())
    if args.qml_source:
        wanted = direct_imports(args.qml_source) - NOT_ON_WINDOWS
        for module in qml_modules(args.qml_source, args.sdk):
            if module["name"] not in wanted and not module.get("path"):
                continue
            qmldir = os.path.join(dist, "qml", *module["name"].split("."), "qmldir")
            if not os.path.isfile(qmldir):
                faults.append(f"QML module {module['name']} is missing")
    for fault in faults:
        print("win32-dist:", fault)
    if faults:
        sys.exit(1)
    print(f"win32-dist: {len(loaded)} program files, every import there or part of Windows, nothing unneeded")


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    d = sub.add_parser("deploy")
    d.add_argument("--dist", required=True)
    d.add_argument("--sdk", required=True)
    d.add_argument("--qml-source", required=True)
    c = sub.add_parser("check")
    c.add_argument("--dist", required=True)
    c.add_argument("--sdk")
    c.add_argument("--qml-source")
    args = parser.parse_args()
    {"deploy": deploy, "check": check}[args.command](args)


if __name__ == "__main__":
    main()
