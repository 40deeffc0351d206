"""Writes the window's C++ header of the protocol from ipc.json.

    generate_ipc_header.py DESCRIPTION OUTPUT

Every name is derived from its key ("capture_started" -> kCaptureStarted in
namespace ipc::state), so renaming a key in the description renames the
constant and every user of the old name stops compiling."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import description as ipc  # noqa: E402


def constant(key: str) -> str:
    return "k" + "".join(part[:1].upper() + part[1:] for part in key.split("_"))


def literal(value) -> str:
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    return str(value)


def definition(key: str, value) -> str:
    if isinstance(value, list):
        kind = "const char*" if all(isinstance(v, str) for v in value) else "long long"
        items = ", ".join(literal(v) for v in value)
        return f"inline constexpr {kind} {constant(key)}[{len(value)}] = {{{items}}};"
    kind = "const char*" if isinstance(value, str) else "long long" if value >= 2**31 else "int"
    return f"inline constexpr {kind} {constant(key)} = {literal(value)};"


def block(namespace: str, entries: dict, note: str = "") -> list[str]:
    lines = [f"// {note}"] if note else []
    lines.append(f"namespace {namespace} {{")
    lines += [definition(k, v) for k, v in entries.items()]
    lines.append(f"}}  // namespace {namespace}")
    lines.append("")
    return lines


def described(name: str, description: dict) -> list[str]:
    """The constants of a section of the description, under its own name and note."""
    section = description[name]
    return block(name, ipc.members(section), section.get("about", ""))


def keys(names) -> dict:
    return {name: name for name in names}


def header(description: dict) -> str:
    commands = description["commands"]
    parameters = {}
    for fields in commands.values():
        parameters.update(keys(fields))
    lines = [
        "#pragma once",
        "// Generated from protocol/ipc.json by protocol/generate_ipc_header.py: edit",
        "// the description, not this file.",
        "",
        "namespace skyvane::ipc {",
        "",
    ]
    lines += described("files", description)
    lines += described("command_file", description)
    lines += block("action", keys(commands), "Command actions.")
    lines += block("param", parameters, "Command parameters.")
    lines += block("state", keys(description["state"]), "Members of the state document.")
    for name, fields in description["objects"].items():
        lines += block(name, keys(fields), f"Members of a {name.replace('_', ' ')} object.")
    lines += described("values", description)
    lines += described("spectrum_frame", description)
    lines.append("}  // namespace skyvane::ipc")
    return "\n".join(lines) + "\n"


def main(argv) -> int:
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    text = header(ipc.load(Path(argv[1])))
    output = Path(argv[2])
    if not output.exists() or output.read_text(encoding="utf-8") != text:
        output.parent.mkdir(parents=True, exist_ok=True)
        output.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
