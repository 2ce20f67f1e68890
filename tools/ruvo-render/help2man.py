#!/usr/bin/env python3
"""Writes docs/ruvo-render.1 from `ruvo-render --help`, or checks that it agrees.

    help2man.py PROGRAM MANPAGE           write MANPAGE
    help2man.py --check PROGRAM MANPAGE   exit 1 when MANPAGE differs

The help text's form: usage lines first, then paragraphs; a line ending in
':' at the margin starts a section; in a section, a line of two spaces and
'-' starts an option and deeper-indented lines continue it.
"""
import subprocess
import sys


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return ("\\&" + text) if text[:1] in (".", "'") else text


def convert(help_text, version):
    lines = help_text.rstrip("\n").split("\n")
    out = [
        '.TH RUVO\\-RENDER 1 "" "ruvo-render %s" "User Commands"' % version,
        ".SH NAME",
        "ruvo\\-render \\- shape the transients of audio files",
        ".SH SYNOPSIS",
        ".nf",
    ]
    i = 0
    while i < len(lines) and lines[i].strip():
        out.append(roff(lines[i].replace("Usage: ", "", 1).strip()))
        i += 1
    out += [".fi", ".SH DESCRIPTION"]
    paragraph_open = False
    for line in lines[i:]:
        if not line.strip():
            paragraph_open = False
        elif not line.startswith(" ") and line.endswith(":"):
            out.append(".SH " + roff(line[:-1].upper()))
            paragraph_open = True
        elif line.startswith("  -"):
            term, _, rest = line.strip().partition("  ")
            out += [".TP", ".B " + roff(term.strip())]
            if rest.strip():
                out.append(roff(rest.strip()))
        else:
            if not paragraph_open:
                out.append(".PP")
                paragraph_open = True
            out.append(roff(line.strip()))
    return "\n".join(out) + "\n"


def main(argv):
    check = argv[:1] == ["--check"]
    if check:
        argv = argv[1:]
    program, manpage = argv
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    version = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout.split()[1]
    page = convert(help_text, version)
    if not check:
        with open(manpage, "w") as f:
            f.write(page)
        return 0
    with open(manpage) as f:
        if f.read() == page:
            return 0
    print("%s does not match `%s --help`; regenerate it with tools/ruvo-render/help2man.py" % (manpage, program))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
