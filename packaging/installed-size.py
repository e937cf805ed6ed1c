#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Sets a .deb's Installed-Size by dpkg-gencontrol's rule, in place.

  packaging/installed-size.py PACKAGE.deb

CPack adds up the sizes of the folders as well as the files, as the file system reports them
(4096 bytes a folder on ext4, other figures on tmpfs or btrfs), so the same tree packaged in
another folder could say another Installed-Size. dpkg-gencontrol's rule (deb-substvars(5)) depends
on the package alone: each regular file and symlink by its size in KiB rounded up, hard links once,
1 KiB for any other object. Everything else in the package stays as it was, byte for byte: the
control archive is written again with the same members, modes, owners and times, and the ar member
keeps its header but for the size. Prints the value.
"""
import gzip
import io
import re
import sys
import tarfile

AR_MAGIC = b"!<arch>\n"


def ar_members(blob):
    """[(header, data)] of an ar archive, headers as they are (60 bytes each)."""
    if not blob.startswith(AR_MAGIC):
        raise ValueError("not an ar archive")
    members, at = [], len(AR_MAGIC)
    while at < len(blob):
        header = blob[at:at + 60]
        size = int(header[48:58].decode().strip())
        members.append((header, blob[at + 60:at + 60 + size]))
        at += 60 + size + (size & 1)
    return members


def ar_archive(members):
    out = bytearray(AR_MAGIC)
    for header, data in members:
        out += header[:48] + str(len(data)).ljust(10).encode() + header[58:60] + data
        if len(data) & 1:
            out += b"\n"
    return bytes(out)


def member_name(header):
    return header[:16].decode().strip().rstrip("/")


def installed_kib(data_member, name):
    if name.endswith(".gz"):
        mode = "r:gz"
    elif name.endswith(".xz"):
        mode = "r:xz"
    elif name.endswith(".zst"):
        raise ValueError("zstd data archives are not handled")
    else:
        mode = "r:"
    total = 0
    with tarfile.open(fileobj=io.BytesIO(data_member), mode=mode) as tar:
        for m in tar:
            if m.isreg():
                total += (m.size + 1023) // 1024
            elif m.issym():
                total += (len(m.linkname.encode()) + 1023) // 1024
            elif not m.islnk():
                total += 1
    return total


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    path = sys.argv[1]
    with open(path, "rb") as f:
        members = ar_members(f.read())
    names = [member_name(h) for h, _ in members]
    control_at = next(i for i, n in enumerate(names) if n.startswith("control.tar"))
    data_at = next(i for i, n in enumerate(names) if n.startswith("data.tar"))
    if names[control_at] != "control.tar.gz":
        raise SystemExit(f"installed-size.py: {names[control_at]} is not handled, only control.tar.gz")
    size = installed_kib(members[data_at][1], names[data_at])

    old = members[control_at][1]
    with gzip.GzipFile(fileobj=io.BytesIO(old)) as z:
        raw = z.read()
        stored_mtime = z.mtime
    entries = []
    with tarfile.open(fileobj=io.BytesIO(raw), mode="r:") as tar:
        fmt = tar.format
        for m in tar:
            content = tar.extractfile(m).read() if m.isreg() else None
            if m.isreg() and m.name.lstrip("./") == "control":
                text = content.decode()
                text, count = re.subn(r"(?m)^Installed-Size: .*$", f"Installed-Size: {size}", text)
                if count == 0:
                    text = text.rstrip("\n") + f"\nInstalled-Size: {size}\n"
                content = text.encode()
                m.size = len(content)
            entries.append((m, content))
    rebuilt = io.BytesIO()
    with tarfile.open(fileobj=rebuilt, mode="w:", format=fmt) as tar:
        for m, content in entries:
            tar.addfile(m, io.BytesIO(content) if content is not None else None)
    packed = io.BytesIO()
    with gzip.GzipFile(fileobj=packed, mode="wb", compresslevel=9, mtime=stored_mtime or 0) as z:
        z.write(rebuilt.getvalue())
    members[control_at] = (members[control_at][0], packed.getvalue())
    with open(path, "wb") as f:
        f.write(ar_archive(members))
    print(size)
    return 0


if __name__ == "__main__":
    sys.exit(main())
