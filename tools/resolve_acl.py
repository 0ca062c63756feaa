#!/usr/bin/env python3
"""Resolves the access-control source into the C++ table compiled into the program.

    tools/resolve_acl.py <acl-dir> <output.cpp>

<acl-dir> holds permission manifests (core/*.json, plugins/*.json) and
capabilities (capabilities/*.json).

A manifest names its owner ("core:window" for a core facility, "dialog" for a
plugin; the plugin name of its commands is the owner without "core:"), lists
the owner's commands, and may declare permissions and permission sets. Every
command gets two generated permissions, allow-<command> and deny-<command>,
with underscores turned into hyphens. A permission or set is referred to as
"<owner>:<identifier>" from anywhere, or by its bare identifier inside its own
manifest.

A capability grants permissions to an execution context (local pages and/or
remote URL patterns) in windows and web views named by glob patterns. Each
granted permission adds one grant record per context to every command it
allows (allowed table) or denies (denied table). A permission with a scope
and commands gives those records a command scope; one with a scope and no
commands adds its entries to its plugin's global scope.

Any unknown reference, cycle or malformed entry stops the build.
"""

import glob
import json
import os
import sys


class AclError(Exception):
    pass


def cpp_string(text):
    out = '"'
    for ch in text:
        if ch in '"\\':
            out += "\\" + ch
        elif 0x20 <= ord(ch) < 0x7F:
            out += ch
        else:
            out += "".join(f"\\x{b:02x}\" \"" for b in ch.encode("utf-8"))
    return out + '"'


def expect(cond, message):
    if not cond:
        raise AclError(message)


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, json.JSONDecodeError) as e:
        raise AclError(f"{path}: {e}") from e


class Manifests:
    def __init__(self):
        self.permissions = {}  # full id -> (plugin, allow cmds, deny cmds, scope or None)
        self.sets = {}  # full id -> [full member ids]

    def add(self, path):
        m = load(path)
        owner = m.get("name")
        expect(isinstance(owner, str) and owner, f"{path}: missing \"name\"")
        plugin = owner[len("core:") :] if owner.startswith("core:") else owner

        def full(ident):
            return ident if ":" in ident else f"{owner}:{ident}"

        def put(table, ident, value):
            key = full(ident)
            expect(key not in self.permissions and key not in self.sets, f"{path}: {key} is declared twice")
            table[key] = value

        commands = m.get("commands", [])
        expect(len(set(commands)) == len(commands), f"{path}: a command is listed twice")
        for cmd in commands:
            expect(isinstance(cmd, str) and cmd, f"{path}: bad command name {cmd!r}")
            slug = cmd.replace("_", "-")
            put(self.permissions, f"allow-{slug}", (plugin, [cmd], [], None))
            put(self.permissions, f"deny-{slug}", (plugin, [], [cmd], None))
        for p in m.get("permissions", []):
            ident = p.get("identifier")
            expect(isinstance(ident, str) and ":" not in ident, f"{path}: bad permission identifier {ident!r}")
            cmds = p.get("commands", {})
            allow, deny = cmds.get("allow", []), cmds.get("deny", [])
            for cmd in allow + deny:
                expect(cmd in commands, f"{path}: permission {ident} names unknown command {cmd}")
            scope = p.get("scope")
            if scope is not None:
                expect(
                    isinstance(scope.get("allow", []), list) and isinstance(scope.get("deny", []), list),
                    f"{path}: permission {ident} has a malformed scope",
                )
                scope = (scope.get("allow", []), scope.get("deny", []))
            put(self.permissions, ident, (plugin, allow, deny, scope))
        for s in m.get("sets", []):
            ident = s.get("identifier")
            expect(isinstance(ident, str) and ":" not in ident, f"{path}: bad set identifier {ident!r}")
            put(self.sets, ident, [full(member) for member in s.get("permissions", [])])

    def expand(self, ident, trail=()):
        """The permissions a permission or set stands for, in order, repeats kept."""
        expect(ident not in trail, f"permission set cycle: {' -> '.join(trail + (ident,))}")
        if ident in self.permissions:
            return [ident]
        expect(ident in self.sets, f"unknown permission or set {ident}")
        out = []
        for member in self.sets[ident]:
            out += self.expand(member, trail + (ident,))
        return out


def resolve(acl_dir):
    manifests = Manifests()
    for path in sorted(glob.glob(os.path.join(acl_dir, "core", "*.json"))) + sorted(
        glob.glob(os.path.join(acl_dir, "plugins", "*.json"))
    ):
        manifests.add(path)

    allowed, denied = {}, {}  # command -> [record]
    scopes = []  # (id, allow, deny)
    scope_ids = {}  # permission id -> scope id
    global_scopes = {}  # plugin -> (allow, deny, [permission ids])
    for path in sorted(glob.glob(os.path.join(acl_dir, "capabilities", "*.json"))):
        cap = load(path)
        local = cap.get("local", True)
        urls = cap.get("remote", {}).get("urls", [])
        windows, webviews = cap.get("windows", []), cap.get("webviews", [])
        expect(windows or webviews, f"{path}: the capability names no window or web view")
        contexts = ([(True, "")] if local else []) + [(False, u) for u in urls]
        for granted in cap.get("permissions", []):
            expect(isinstance(granted, str) and ":" in granted, f"{path}: bad permission reference {granted!r}")
            for perm in manifests.expand(granted):
                plugin, allow, deny, scope = manifests.permissions[perm]
                scope_id = None
                if scope is not None and (allow or deny):
                    if perm not in scope_ids:
                        scope_ids[perm] = len(scopes) + 1
                        scopes.append((scope_ids[perm], scope[0], scope[1]))
                    scope_id = scope_ids[perm]
                elif scope is not None:
                    entry = global_scopes.setdefault(plugin, ([], [], []))
                    if perm not in entry[2]:
                        entry[0].extend(scope[0])
                        entry[1].extend(scope[1])
                        entry[2].append(perm)
                for table, cmds in ((allowed, allow), (denied, deny)):
                    for cmd in cmds:
                        name = f"plugin:{plugin}|{cmd}"
                        for is_local, url in contexts:
                            table.setdefault(name, []).append((is_local, url, windows, webviews, scope_id))
    return allowed, denied, scopes, global_scopes


def emit(allowed, denied, scopes, global_scopes):
    lines = [
        "// Generated by tools/resolve_acl.py from src/settings/acl; do not edit.",
        '#include "settings/acl_data.hpp"',
        "",
        "namespace velquora::settings::detail {",
        "namespace {",
        "",
    ]
    pattern_lists = {}

    def patterns(items):
        key = tuple(items)
        if not key:
            return "{}"
        if key not in pattern_lists:
            name = f"patterns{len(pattern_lists)}"
            pattern_lists[key] = name
            lines.append(f"constexpr std::string_view {name}[] = {{{', '.join(cpp_string(p) for p in key)}}};")
        return pattern_lists[key]

    json_lists = {}

    def json_texts(items):
        if not items:
            return "{}"
        name = f"entries{len(json_lists)}"
        json_lists[name] = True
        texts = ", ".join(cpp_string(json.dumps(e, separators=(",", ":"), ensure_ascii=False)) for e in items)
        lines.append(f"constexpr std::string_view {name}[] = {{{texts}}};")
        return name

    def grants(table, var):
        rows = []
        for cmd in sorted(table):
            for is_local, url, windows, webviews, scope_id in table[cmd]:
                w, v = patterns(windows), patterns(webviews)
                rows.append(
                    f"    {{{cpp_string(cmd)}, {'true' if is_local else 'false'}, {cpp_string(url)}, {w}, {v}, "
                    f"{scope_id or 0}}},"
                )
        if rows:
            lines.append(f"constexpr GeneratedGrant {var}[] = {{")
            lines.extend(rows)
            lines.append("};")
            return var
        return None

    a = grants(allowed, "allowed")
    d = grants(denied, "denied")
    scope_rows = [f"    {{{sid}, {json_texts(al)}, {json_texts(de)}}}," for sid, al, de in scopes]
    global_rows = [
        f"    {{{cpp_string(plugin)}, {json_texts(al)}, {json_texts(de)}}},"
        for plugin, (al, de, _) in sorted(global_scopes.items())
    ]
    if scope_rows:
        lines += ["constexpr GeneratedScope scopes[] = {"] + scope_rows + ["};"]
    if global_rows:
        lines += ["constexpr GeneratedGlobalScope global_scopes[] = {"] + global_rows + ["};"]
    lines += [
        "",
        "}  // namespace",
        "",
        "const GeneratedAcl& generated_acl()",
        "{",
        "    static constexpr GeneratedAcl acl{",
        f"        {a or '{}'},",
        f"        {d or '{}'},",
        f"        {'scopes' if scope_rows else '{}'},",
        f"        {'global_scopes' if global_rows else '{}'},",
        "        false,",
        "    };",
        "    return acl;",
        "}",
        "",
        "}  // namespace velquora::settings::detail",
        "",
    ]
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        print(f"usage: {sys.argv[0]} <acl-dir> <output.cpp>", file=sys.stderr)
        return 2
    try:
        text = emit(*resolve(sys.argv[1]))
    except AclError as e:
        print(f"resolve_acl: {e}", file=sys.stderr)
        return 1
    # Rewrite only on change so that an unrelated manifest edit recompiles nothing.
    out = sys.argv[2]
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
