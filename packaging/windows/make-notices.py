#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""THIRD-PARTY-NOTICES.txt of the Windows edition.

The static programs carry Qt and, inside Qt, the third-party code that the configure flags leave
in, plus the runtime parts of MinGW-w64 and GCC. This script writes the notices from the sources
themselves: Qt's qt_attribution.json files (in Debian's qt6-base source package of the version the
static Qt was built from), the features that static Qt was configured with (its *-config*.h
headers), and Debian's copyright files of the cross toolchain.

  make-notices.py --qt-source DIR --qt-prefix DIR [--out FILE]
      writes the notices (packaging/windows/THIRD-PARTY-NOTICES.txt by default)
  make-notices.py --qt-prefix DIR --check FILE [--binaries EXE...]
      fails when FILE does not list exactly the components this static Qt's features pull in, or
      when an unstripped program lacks the code of a listed library or holds one that is missing

The notices are committed rather than made by every build: the build then needs neither network
nor Qt's source (a cached static Qt may come without it), and a change of the text shows in review.
build.sh runs the check, so a change of the configure flags cannot leave them stale.
"""

import argparse
import glob
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# Every qt_attribution.json entry of qtbase, and when it is compiled into our programs. A condition
# is a function of the static Qt's features (name -> bool); None means never, with the reason. An
# entry missing here fails the run, so a new Qt version makes somebody decide.
ALWAYS = lambda f: True  # noqa: E731


def bundled(lib, feature=None):
    feature = feature or lib
    return lambda f: f(feature) and not f("system_" + lib)


COMPONENTS = {
    # Qt Core
    "doubleconversion": bundled("doubleconversion"),
    "easing": ALWAYS,
    "blake2": ALWAYS,
    "md4": ALWAYS,
    "md5": ALWAYS,
    "sha1": ALWAYS,
    "sha3_endian": ALWAYS,
    "sha3_keccak": ALWAYS,
    "rfc6234": ALWAYS,
    "siphash": ALWAYS,
    "unicode-character-database": ALWAYS,
    "unicode-cldr": ALWAYS,
    "zlib": lambda f: not f("system_zlib"),
    "pcre2": bundled("pcre2", "regularexpression"),
    "pcre2-sljit": bundled("pcre2", "regularexpression"),
    "tinycbor": lambda f: f("cborstreamreader") or f("cborstreamwriter"),
    # Qt GUI
    "freetype": bundled("freetype"),
    "freetype-zlib": bundled("freetype"),
    "freetype-bdf": bundled("freetype"),
    "freetype-pcf": bundled("freetype"),
    "harfbuzz-ng": bundled("harfbuzz"),
    "libpng": bundled("png"),
    "libjpeg": bundled("jpeg"),
    "grayraster": ALWAYS,
    "smooth-scaling-algorithm": ALWAYS,
    "xserverhelper": ALWAYS,
    "webgradients": ALWAYS,
    "opengl-headers": lambda f: f("opengl"),
    "opengl-es2-headers": lambda f: f("opengles2"),
    "icc-sRGB-color-profile": lambda f: f("pdf"),
    "aglfn": lambda f: f("pdf"),
    "md4c": lambda f: f("textmarkdownreader") and not f("system_textmarkdownreader"),
    "vulkan-xml-spec": lambda f: f("vulkan"),
    "VulkanMemoryAllocator": lambda f: f("vulkan"),
    # Not in a Windows program of Core, Gui and Widgets
    "pixman": None,  # ARM NEON only
    "forkfd": None,  # Unix only
    "qeventdispatcher_cf": None,  # macOS
    "cocoa-platform-plugin": None,  # macOS
    "android-native-style": None,
    "android-gradle-wrapper": None,
    "vera_font": None,  # WebAssembly
    "dejayvu": None,  # WebAssembly
    "xcb-xinput": None,  # X11
    "libdbus-1-headers": None,  # Qt D-Bus, not built
    "psl": None,  # Qt Network, not built
    "libpsl": None,
    "valgrind": None,  # Qt Test: linked into the tests only, which are not shipped
    "cycle": None,
    "linuxperf": None,
    "catch2": None,  # Qt's own tests
    "extra-cmake-modules": None,  # build system
    "kwin": None,  # build system
}

# Code of a library that shows in an unstripped program when the library is linked in.
MARKERS = {
    "zlib": r"\bz_inflate\b",
    "libpng": r"\bpng_create_read_struct\b",
    "libjpeg": r"\bjpeg_CreateDecompress\b",
    "freetype": r"\bFT_Init_FreeType\b",
    "pcre2": r"\bpcre2_compile_16\b",
    "harfbuzz-ng": r"\bhb_buffer_create\b",
    "doubleconversion": r"double_conversion",
    "md4c": r"\bmd_parse\b",
}

# Qt's own code in the programs: its copyright lines are gathered from these folders.
QT_FOLDERS = [
    "src/corelib", "src/gui", "src/widgets", "src/entrypoint",
    "src/plugins/platforms/windows", "src/plugins/styles/windowsvista",
    "src/plugins/imageformats/gif", "src/plugins/imageformats/ico", "src/plugins/imageformats/jpeg",
]


def read_features(prefix):
    features = {}
    for path in glob.glob(os.path.join(prefix, "include", "**", "*config*.h"), recursive=True):
        if "bootstrapped" in path:  # the features of Qt's build tools, not of the libraries
            continue
        with open(path, encoding="utf-8", errors="replace") as fh:
            for m in re.finditer(r"#define QT_FEATURE_(\w+) (-?1)", fh.read()):
                features[m.group(1)] = m.group(2) == "1"
    if not features:
        sys.exit(f"make-notices.py: no feature headers under {prefix}/include")
    return lambda name: features.get(name, False)


def selected_ids(feature):
    return sorted(i for i, cond in COMPONENTS.items() if cond and cond(feature))


def attributions(source):
    entries = []
    for path in sorted(glob.glob(os.path.join(source, "**", "qt_attribution.json"), recursive=True)):
        with open(path, encoding="utf-8") as fh:
            data = json.loads(fh.read(), strict=False)
        for e in data if isinstance(data, list) else [data]:
            e["_dir"] = os.path.dirname(path)
            entries.append(e)
    unknown = sorted(e["Id"] for e in entries if e["Id"] not in COMPONENTS)
    if unknown:
        sys.exit("make-notices.py: decide whether these are compiled in: " + ", ".join(unknown))
    return {e["Id"]: e for e in entries}


def text_of(path):
    with open(path, encoding="utf-8", errors="replace") as fh:
        return fh.read().replace("\r\n", "\n").strip("\n")


def qt_copyrights(source):
    lines = set()
    pattern = re.compile(r"Copyright \(C\) (\d{4}.*?)\s*(?:\*/)?$")
    for folder in QT_FOLDERS:
        for path in glob.glob(os.path.join(source, folder, "**", "*"), recursive=True):
            if "3rdparty" in path or not path.endswith((".cpp", ".h", ".c", ".mm")):
                continue
            with open(path, encoding="utf-8", errors="replace") as fh:
                for line in fh:
                    m = pattern.search(line)
                    if m:
                        lines.add("Copyright (C) " + m.group(1).rstrip(". "))
    # One line per holder, with the earliest and latest year seen.
    holders = {}
    for line in lines:
        m = re.match(r"Copyright \(C\) ((?:\d{4}[-, ]*)+)(.*)", line)
        years = [int(y) for y in re.findall(r"\d{4}", m.group(1))]
        holder = m.group(2).strip()
        lo, hi = holders.get(holder, (min(years), max(years)))
        holders[holder] = (min(lo, *years), max(hi, *years))
    out = []
    for holder, (lo, hi) in sorted(holders.items(), key=lambda kv: (kv[0] != "The Qt Company Ltd", kv[0].lower())):
        span = str(lo) if lo == hi else f"{lo}-{hi}"
        out.append(f"Copyright (C) {span} {holder}")
    return out


def dpkg_version(package):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                              capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "?"


def copyright_file(package):
    path = f"/usr/share/doc/{package}/copyright"
    if not os.path.exists(path):
        sys.exit(f"make-notices.py: {path} is missing (install {package})")
    return text_of(path)


def configure_flags():
    with open(os.path.join(HERE, "build-qt.sh"), encoding="utf-8") as fh:
        body = re.search(r"CONFIGURE_FLAGS=\(\n(.*?)\n\)", fh.read(), re.S).group(1)
    flags = []
    for line in body.splitlines():
        line = line.split("#", 1)[0].strip()
        flags.extend(line.split())
    # Where build-qt.sh puts its own folder and the copy of wintab/ it compiles Qt with.
    return [f.replace("@HERE@", "packaging/windows").replace("@WINTAB@", "<a copy of packaging/windows/wintab>")
            for f in flags]


def rule(title, char="="):
    return f"{char * 78}\n{title}\n{char * 78}\n"


def write_notices(args):
    feature = read_features(args.qt_prefix)
    entries = attributions(args.qt_source)
    ids = selected_ids(feature)
    missing = [i for i in ids if i not in entries]
    if missing:
        sys.exit("make-notices.py: no attribution in the Qt source for " + ", ".join(missing))
    debian_version = re.search(r"\((.*?)\)", text_of(os.path.join(args.qt_source, "debian/changelog"))).group(1)
    qt_version = debian_version.split("+")[0]
    mingw_version = dpkg_version("mingw-w64-common")
    gcc_version = dpkg_version("gcc-mingw-w64-base")

    out = []
    out.append(rule("TQM5150 업그레이드 for Windows: third-party notices"))
    out.append(f"""
tqm5150-upgrade.exe and the other programs of this edition are free software under the GNU General
Public License, version 3 or later (LICENSE.txt beside this file). Each program is one file: Qt
{qt_version} and the runtime of the MinGW-w64 cross compiler are linked into it. This file names
every part of other authors compiled into the programs, with its copyright lines and licence.

Components: qtbase {" ".join(ids)} mingw-w64-runtime winpthreads libgcc libstdc++

{rule("Where the source is", "-")}
1. These programs: tqm5150-upgrade-@VERSION@-source.tar.gz, published beside the installer
   (tqm5150-upgrade-@VERSION@-setup.exe). It holds everything needed to build this edition
   again: packaging/windows/build.sh builds it on Debian 12.

2. Qt {qt_version} (qtbase): Debian's source package qt6-base {debian_version}
   (apt-get source qt6-base={debian_version}; every version stays on snapshot.debian.org),
   with the patches in packaging/windows/qt-patches/ of the tarball above, configured by
   packaging/windows/build-qt.sh of that tarball for x86_64-w64-mingw32 with:
""")
    flags = configure_flags()
    line = "     "
    for flag in flags:
        if len(line) + len(flag) + 1 > 98:
            out.append(line.rstrip() + "\n")
            line = "     "
        line += flag + " "
    out.append(line.rstrip() + "\n")
    out.append(f"""
   Qt is used under the GNU Lesser General Public License, version 3. To run the programs with a
   changed Qt, change that source, build it with build-qt.sh and link the programs again with
   build.sh (the programs' own source is in the tarball of 1.).

3. The MinGW-w64 runtime (the C runtime start-up code and import libraries, winpthreads) and
   GCC's runtime (libgcc, libstdc++): Debian 12's source packages mingw-w64 {mingw_version} and
   gcc-mingw-w64 {gcc_version} (apt-get source mingw-w64={mingw_version} gcc-mingw-w64={gcc_version}).

""")

    out.append(rule("Qt " + qt_version + " (qtbase: Qt Core, Qt GUI, Qt Widgets, the Windows platform plugin)"))
    out.append("\nLicence: LGPL-3.0-only (below; it refers to the GNU GPL version 3, in LICENSE.txt)\n\n")
    out.append("\n".join(qt_copyrights(args.qt_source)) + "\n\n")
    out.append(text_of(os.path.join(args.qt_source, "LICENSES/LGPL-3.0-only.txt")) + "\n\n")

    for i in ids:
        e = entries[i]
        out.append(rule(f"{e['Name']}{(' ' + e['Version']) if e.get('Version') else ''}  [{i}]"))
        out.append("\n")
        out.append(f"In Qt: {' '.join(e.get('QtUsage', '').split())}\n")
        if e.get("Homepage"):
            out.append(f"Home: {e['Homepage']}\n")
        out.append(f"Licence: {e.get('LicenseId') or e.get('License', '')}\n\n")
        if e.get("Copyright"):
            out.append(e["Copyright"].strip() + "\n\n")
        if e.get("CopyrightFile"):
            out.append(text_of(os.path.join(e["_dir"], e["CopyrightFile"])) + "\n\n")
        files = e.get("LicenseFiles") or ([e["LicenseFile"]] if e.get("LicenseFile") else [])
        for f in files:
            out.append(text_of(os.path.normpath(os.path.join(e["_dir"], f))) + "\n\n")

    # Wine's Wintab declarations stand in for the headers Debian's source leaves out.
    out.append(rule("Wintab declarations of Wine (the Windows platform plugin's tablet support)"))
    out.append("""
Debian's Qt source leaves out its copy of the Wintab headers; the Windows platform plugin is
compiled with Wine's declarations of the same interface instead (Debian package libwine-dev,
include/wine/windows/wintab.h and pktdef.h). They contribute constants and type declarations.
Licence: LGPL-2.1-or-later.

""")
    out.append("\n".join(wine_copyrights()) + "\n\n")

    out.append(rule(f"MinGW-w64 runtime, winpthreads (Debian package mingw-w64 {mingw_version})"))
    out.append("\nFrom the copyright file of Debian's mingw-w64 packages: the parts of the C runtime (start-up\n"
               "code, import libraries, mingw-w64-crt) and of winpthreads linked into every program.\n\n")
    out.append(mingw_runtime_parts(copyright_file("mingw-w64-common")) + "\n\n")
    out.append(rule(f"GCC runtime: libgcc, libstdc++ (Debian package gcc-mingw-w64 {gcc_version})"))
    out.append("""
libgcc and libstdc++ are under the GNU General Public License, version 3, with the GCC Runtime
Library Exception, version 3.1, which lets programs compiled with GCC carry them under any
licence. From the copyright file of Debian's gcc-mingw-w64 packages:

""")
    out.append(gcc_runtime_parts(copyright_file("gcc-mingw-w64-base")) + "\n")

    text = "".join(out)
    text = "\n".join(l.rstrip() for l in text.split("\n"))
    with open(args.out, "w", encoding="utf-8", newline="\n") as fh:
        fh.write(text.rstrip("\n") + "\n")
    print(f"{args.out}: {len(ids)} components of Qt's third-party code, {len(text)} characters")


def mingw_runtime_parts(dep5):
    """The paragraphs of a DEP-5 copyright file for the runtime, and the licences they name."""
    paragraphs = [p.strip("\n") for p in re.split(r"\n\s*\n", dep5)]
    keep, licences = [], set()
    for p in paragraphs:
        m = re.match(r"Files:\s*(.*?)\n(?=\S+:)", p, re.S)
        if not m:
            continue
        files = m.group(1).split()
        if any(f == "*" or f.startswith(("mingw-w64-crt/", "mingw-w64-libraries/winpthreads/"))
               for f in files) and not any("tests" in f for f in files):
            keep.append(p)
            lic = re.search(r"^License:\s*(.+)$", p, re.M)
            if lic:
                licences.update(re.split(r"\s+(?:and|or|AND|OR)\s+", lic.group(1).strip()))
    for p in paragraphs:
        m = re.match(r"License:\s*(\S+)\s*$", p.split("\n", 1)[0])
        if m and not p.startswith("Files:") and m.group(1) in licences:
            keep.append(p)
    return "\n\n".join(keep)


def gcc_runtime_parts(text):
    """GCC's copyright statement and the runtime library exception, from Debian's copyright file."""
    statement = re.search(r"COPYRIGHT STATEMENTS AND LICENSING TERMS.*?(?=\nThe libbacktrace library)", text, re.S)
    exception = re.search(r"GCC RUNTIME LIBRARY EXCEPTION.*?copyleft\s+requirements of the license of GCC\.", text, re.S)
    if not statement or not exception:
        sys.exit("make-notices.py: GCC's copyright file has changed its form; look at it again")
    return statement.group(0).strip() + "\n\n" + exception.group(0).strip()


def wine_copyrights():
    lines = []
    for name in ("wintab.h", "pktdef.h"):
        path = f"/usr/include/wine/wine/windows/{name}"
        if not os.path.exists(path):
            sys.exit(f"make-notices.py: {path} is missing (install libwine-dev)")
        for line in open(path, encoding="utf-8", errors="replace"):
            m = re.search(r"Copyright\s+(?:\(C\)\s*)?(\d{4}.*)", line)
            if m:
                lines.append(f"Copyright (C) {m.group(1).strip()} ({name})")
    return lines or ["(no copyright line in Wine's headers)"]


def check(args):
    feature = read_features(args.qt_prefix)
    want = selected_ids(feature)
    with open(args.check, encoding="utf-8") as fh:
        m = re.search(r"^Components: qtbase (.*?) mingw-w64-runtime", fh.read(), re.M)
    if not m:
        sys.exit(f"make-notices.py: {args.check} has no Components line")
    have = sorted(m.group(1).split())
    problems = []
    if have != want:
        problems.append(f"the static Qt pulls in {', '.join(want)}; {args.check} names {', '.join(have)}")
    for exe in args.binaries or []:
        symbols = subprocess.run(["x86_64-w64-mingw32-nm", exe], check=True, capture_output=True,
                                 text=True).stdout
        for i, pattern in MARKERS.items():
            linked = re.search(pattern, symbols) is not None
            if linked and i not in want:
                problems.append(f"{os.path.basename(exe)} holds {i}, which the notices do not name")
            if not linked and i in want and os.path.basename(exe).startswith("tqm5150-upgrade"):
                problems.append(f"{os.path.basename(exe)} lacks {i}, which the notices name")
    if problems:
        print("make-notices.py: THIRD-PARTY-NOTICES.txt is out of date:", file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        print("  run packaging/windows/make-notices.py --qt-source <qt6-base source> --qt-prefix <static Qt>",
              file=sys.stderr)
        sys.exit(1)
    print(f"Notices: {len(want)} components of Qt's third-party code, as configured"
          + (f"; checked against {len(args.binaries)} programs" if args.binaries else ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--qt-source")
    parser.add_argument("--qt-prefix", required=True)
    parser.add_argument("--out", default=os.path.join(HERE, "THIRD-PARTY-NOTICES.txt"))
    parser.add_argument("--check")
    parser.add_argument("--binaries", nargs="*")
    args = parser.parse_args()
    if args.check:
        check(args)
    elif args.qt_source:
        write_notices(args)
    else:
        parser.error("--qt-source or --check is needed")


if __name__ == "__main__":
    main()
