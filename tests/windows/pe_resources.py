#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# pe_resources.py -- what Explorer reads from an .exe: its icon, version information and manifest, taken from the PE resource table.
#
# Usage: python3 pe_resources.py EXE OUTDIR
# Writes into OUTDIR:
#   details.txt   the version information as Explorer's Details tab shows it,
#                 one "Field: value" a line
#   icon.ico      the first icon group rebuilt as an ICO file (what Explorer shows)
#   manifest.xml  the manifest Windows reads at start (resource 24, 1)
#   manifest.txt  what it asks for, one "setting: value" a line (its XML
#                 must parse: Windows refuses to start a program whose does not)
# and prints the icon sizes.  Exit status 1, with the reason, when a part is missing.
import os
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def fail(message):
    print("pe_resources: " + message, file=sys.stderr)
    sys.exit(1)


def sections_and_resources(data):
    """The section table and the resource directory's address, from the PE headers."""
    if data[:2] != b"MZ":
        fail("not a Windows program (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail("no PE header")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, directories + 2 * 8)
    sections = []
    table = optional + optional_size
    for k in range(count):
        name, vsize, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * k)
        sections.append((rva, max(vsize, raw_size), raw))
    if rsrc_size == 0:
        fail("no resource section: no icon, version information or manifest")
    return sections, rsrc_rva


def file_offset(sections, rva):
    """Where address rva lies in the file."""
    for start, size, raw in sections:
        if start <= rva < start + size:
            return raw + rva - start
    fail("address %#x lies in no section" % rva)


def resources(data):
    """Every leaf of the resource tree: {(type, name, language): bytes}; names only by number."""
    sections, root_rva = sections_and_resources(data)
    root = file_offset(sections, root_rva)
    leaves = {}

    def walk(table, path):
        named, numbered = struct.unpack_from("<12xHH", data, table)
        for k in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, table + 16 + 8 * k)
            key = path + (ident if ident < 0x80000000 else "name",)
            if target & 0x80000000:
                walk(root + (target & 0x7FFFFFFF), key)
            else:
                rva, size = struct.unpack_from("<II", data, root + target)
                at = file_offset(sections, rva)
                leaves[key] = data[at:at + size]

    walk(root, ())
    return leaves


def first_of(leaves, kind):
    """The bytes of the resource of this type with the lowest name, any language."""
    keys = sorted(k for k in leaves if k[0] == kind and isinstance(k[1], int))
    return (keys[0][1], leaves[keys[0]]) if keys else (None, None)


def icon_file(leaves):
    """The first icon group and its images as the bytes of an ICO file, and its sizes."""
    name, group = first_of(leaves, RT_GROUP_ICON)
    if group is None:
        fail("no icon group (RT_GROUP_ICON): Explorer would show the generic icon")
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    entries, images = [], []
    for k in range(count):
        w, h, colours, _, planes, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * k)
        image = next((v for key, v in leaves.items() if key[0] == RT_ICON and key[1] == ident), None)
        if image is None:
            fail("icon group %s names icon %d, which is not there" % (name, ident))
        entries.append((w, h, colours, planes, bits, image))
    out = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * count
    for w, h, colours, planes, bits, image in entries:
        out += struct.pack("<BBBBHHII", w, h, colours, 0, planes, bits, len(image), offset)
        offset += len(image)
    out += b"".join(e[5] for e in entries)
    return out, [e[0] or 256 for e in entries]


def version_strings(block):
    """VS_VERSIONINFO: the fixed file version and the first string table, as {key: value}."""
    def node(at):
        length, value_length, is_text = struct.unpack_from("<HHH", block, at)
        end_key = at + 6
        while block[end_key:end_key + 2] != b"\0\0":
            end_key += 2
        key = block[at + 6:end_key].decode("utf-16-le")
        value_at = (end_key + 2 + 3) & ~3
        return length, value_length, is_text, key, value_at

    length, value_length, _, key, value_at = node(0)
    if key != "VS_VERSION_INFO":
        fail("the version resource does not start with VS_VERSION_INFO")
    signature, _, ms, ls = struct.unpack_from("<IIII", block, value_at)
    if signature != 0xFEEF04BD:
        fail("the version resource has no fixed file information")
    found = {"FixedFileVersion": "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)}

    def children(start, end):
        at = (start + 3) & ~3
        while at < end:
            length = struct.unpack_from("<H", block, at)[0]
            if length == 0:
                break
            yield at, length
            at = (at + length + 3) & ~3

    for child, child_length in children(value_at + value_length, length):
        _, _, _, child_key, child_value = node(child)
        if child_key == "StringFileInfo":
            for table, table_length in children(child_value, child + child_length):
                _, _, _, language, table_value = node(table)
                found["StringTable"] = language
                for entry, entry_length in children(table_value, table + table_length):
                    _, chars, _, name, text_at = node(entry)
                    found[name] = block[text_at:text_at + 2 * chars].decode("utf-16-le").rstrip("\0")
                break
        elif child_key == "VarFileInfo":
            for var, _ in children(child_value, child + child_length):
                _, _, _, _, var_value = node(var)
                language, codepage = struct.unpack_from("<HH", block, var_value)
                found["Translation"] = "%04x %d" % (language, codepage)
    return found


def manifest_settings(xml):
    """The manifest's identity, execution level, supported systems and DPI settings, as (setting, value) pairs."""
    try:
        root = ElementTree.fromstring(xml)
    except ElementTree.ParseError as e:
        fail("the manifest is not well-formed XML: %s" % e)
    out = []
    for element in root.iter():
        tag = element.tag.split("}")[-1]
        if tag == "assemblyIdentity":
            out += [("version", element.get("version")), ("processorArchitecture", element.get("processorArchitecture"))]
        elif tag == "requestedExecutionLevel":
            out.append(("requestedExecutionLevel", element.get("level")))
        elif tag == "supportedOS":
            out.append(("supportedOS", element.get("Id")))
        elif tag in ("dpiAware", "dpiAwareness"):
            out.append((tag, (element.text or "").strip()))
    return out


def main():
    if len(sys.argv) != 3:
        print("usage: python3 pe_resources.py EXE OUTDIR", file=sys.stderr)
        sys.exit(2)
    with open(sys.argv[1], "rb") as f:
        leaves = resources(f.read())
    os.makedirs(sys.argv[2], exist_ok=True)

    ico, sizes = icon_file(leaves)
    with open(os.path.join(sys.argv[2], "icon.ico"), "wb") as f:
        f.write(ico)

    _, block = first_of(leaves, RT_VERSION)
    if block is None:
        fail("no version information (RT_VERSION): the Details tab would be empty")
    details = version_strings(block)
    with open(os.path.join(sys.argv[2], "details.txt"), "w") as f:
        for key, value in details.items():
            f.write("%s: %s\n" % (key, value))

    name, manifest = first_of(leaves, RT_MANIFEST)
    if manifest is None or name != 1:
        fail("no manifest (RT_MANIFEST 1) for Windows to read at start")
    with open(os.path.join(sys.argv[2], "manifest.xml"), "wb") as f:
        f.write(manifest)
    with open(os.path.join(sys.argv[2], "manifest.txt"), "w") as f:
        for setting, value in manifest_settings(manifest):
            f.write("%s: %s\n" % (setting, value))
    print("icon sizes: " + " ".join(str(s) for s in sizes))


main()
