#!/usr/bin/env python3
"""scripts/win32-dist.py check on small folders of real Windows files (built here with
mingw-w64): a DLL that Windows does not bring and that the folder does not ship fails it,
wherever in the chain of imports it is needed."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "win32-dist.py")
CC = "x86_64-w64-mingw32-gcc"
DLLTOOL = "x86_64-w64-mingw32-dlltool"
# Every file the check expects in the folder, whatever it holds.
ROOTS = ["data/app.so", "tovimbra_audio.dll", "tovimbra_player.dll", "plugins/platforms/qwindows.dll",
         "plugins/tls/qschannelbackend.dll", "plugins/multimedia/windowsmediaplugin.dll",
         "plugins/imageformats/qjpeg.dll", "plugins/imageformats/qgif.dll", "plugins/imageformats/qsvg.dll",
         "plugins/imageformats/qico.dll"]


class Builder:
    """Windows programs and libraries that import the DLLs they are told (one function of each)."""

    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def build(self, out, imports, dll=False):
        self.count += 1
        work = os.path.join(self.folder, "b%d" % self.count)
        os.makedirs(work)
        libs, calls = [], []
        for i, name in enumerate(imports):
            with open(os.path.join(work, "i%d.def" % i), "w") as f:
                f.write("LIBRARY %s\nEXPORTS\nentry%d\n" % (name, i))
            lib = os.path.join(work, "libi%d.a" % i)
            subprocess.run([DLLTOOL, "-d", os.path.join(work, "i%d.def" % i), "-l", lib], check=True)
            libs.append(lib)
            calls.append("entry%d" % i)
        source = os.path.join(work, "m.c")
        with open(source, "w") as f:
            f.write("".join("void %s(void);\n" % c for c in calls))
            f.write("int run(void) { %s return 0; }\n" % "".join("%s();" % c for c in calls))
            if not dll:
                f.write("int main(void) { return run(); }\n")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run([CC, "-O0", "-o", out, source] + (["-shared"] if dll else []) + libs, check=True)


def check(dist):
    done = subprocess.run([sys.executable, SCRIPT, "check", "--dist", dist], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


class CheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.builder = Builder(cls.tmp.name)
        # One library that needs nothing beyond Windows' kernel and C runtime, in every place
        # the check expects a file.
        cls.plain = os.path.join(cls.tmp.name, "plain.dll")
        cls.builder.build(cls.plain, [], dll=True)

    def folder(self, program_imports, shipped=(), leave_out=()):
        dist = tempfile.mkdtemp(dir=self.tmp.name)
        for rel in ROOTS:
            if rel not in leave_out:
                os.makedirs(os.path.dirname(os.path.join(dist, rel)), exist_ok=True)
                shutil.copy(self.plain, os.path.join(dist, rel))
        for name, imports in shipped:
            self.builder.build(os.path.join(dist, name), imports, dll=True)
        self.builder.build(os.path.join(dist, "ostrelin.exe"), program_imports)
        return dist

    def test_imports(self):
        cases = [
            # (what, the program imports, DLLs the folder ships with their imports, passes, named)
            ("Windows' own DLLs", ["USER32.dll", "dwmapi.dll", "d3d11.dll", "mfplat.dll"], [], True, None),
            ("an API set", ["api-ms-win-core-synch-l1-2-0.dll"], [], True, None),
            ("an extension API set", ["ext-ms-win-ntuser-window-l1-1-0.dll"], [], True, None),
            ("a DLL the folder ships", ["libextra.dll"], [("libextra.dll", ["KERNEL32.dll"])], True, None),
            ("Visual C++'s C++ library", ["msvcp140.dll"], [], False, "msvcp140.dll"),
            ("Visual C++'s runtime", ["VCRUNTIME140.dll"], [], False, "VCRUNTIME140.dll"),
            ("a DirectX extra", ["d3dx9_43.dll"], [], False, "d3dx9_43.dll"),
            ("the game controller DLL of the DirectX runtime", ["xinput1_3.dll"], [], False, "xinput1_3.dll"),
            ("a graphics driver's loader", ["vulkan-1.dll"], [], False, "vulkan-1.dll"),
            ("OpenCL", ["OpenCL.dll"], [], False, "OpenCL.dll"),
            ("a redistributable behind a shipped DLL", ["libextra.dll"], [("libextra.dll", ["msvcp140.dll"])],
             False, "libextra.dll needs msvcp140.dll"),
        ]
        for what, imports, shipped, passes, named in cases:
            with self.subTest(what):
                code, out = check(self.folder(imports, shipped))
                self.assertEqual(code == 0, passes, out)
                if named:
                    self.assertIn(named, out)

    def test_image_readers_are_required(self):
        for plugin in ("qjpeg", "qgif", "qsvg", "qico"):
            with self.subTest(plugin):
                rel = "plugins/imageformats/%s.dll" % plugin
                code, out = check(self.folder([], leave_out=[rel]))
                self.assertNotEqual(code, 0, out)
                self.assertIn(rel + " is missing", out)


if __name__ == "__main__":
    if not shutil.which(CC) or not shutil.which(DLLTOOL):
        print("needs mingw-w64 (scripts/setup.sh installs it)")
        sys.exit(77)
    unittest.main()
