#!/usr/bin/env python3
"""Checks docs/guide.md against fresh renders.

    check_guide.py pictures GUIDE_PICTURES REPO   the committed pictures are
        exactly what `guide-pictures docs/guide` writes, and the guide shows
        each of them
    check_guide.py figures GUIDE_PICTURES REPO    every measured figure the
        guide quotes, written NUMBER<!--NAME-->, is what the renders give,
        rounded to the decimals written
"""
import os
import re
import subprocess
import sys
import tempfile

# A minus may be the typographic one.
FIGURE = re.compile(r"([-\u2212]?\d+(?:\.\d+)?)<!--\s*(\S+?)\s*-->")
PICTURE = re.compile(r"\]\((guide/[^)\s]+\.png)\)")


def guide_text(repo):
    with open(os.path.join(repo, "docs", "guide.md"), encoding="utf-8") as f:
        return f.read()


def check_pictures(tool, repo):
    committed_dir = os.path.join(repo, "docs", "guide")
    committed = sorted(f for f in os.listdir(committed_dir) if f.endswith(".png"))
    problems = []
    with tempfile.TemporaryDirectory() as fresh_dir:
        subprocess.run([tool, fresh_dir], check=True)
        fresh = sorted(os.listdir(fresh_dir))
        for name in sorted(set(fresh) | set(committed)):
            if name not in committed:
                problems.append("%s is drawn but not committed in docs/guide" % name)
            elif name not in fresh:
                problems.append("docs/guide/%s is no longer drawn" % name)
            else:
                with open(os.path.join(fresh_dir, name), "rb") as a, open(os.path.join(committed_dir, name), "rb") as b:
                    if a.read() != b.read():
                        problems.append("docs/guide/%s differs from a fresh drawing" % name)
    shown = set(os.path.basename(p) for p in PICTURE.findall(guide_text(repo)))
    problems += ["the guide does not show docs/guide/%s" % n for n in committed if n not in shown]
    problems += ["the guide shows %s, which is not drawn" % n for n in sorted(shown - set(committed))]
    return problems


def rounded(value, decimals):
    text = "%.*f" % (decimals, value)
    return text[1:] if re.fullmatch(r"-0(\.0*)?", text) else text


def check_figures(tool, repo):
    out = subprocess.run([tool, "--figures"], check=True, capture_output=True, text=True).stdout
    measured = dict((name, float(value)) for name, value in (line.split() for line in out.splitlines()))
    quoted = FIGURE.findall(guide_text(repo))
    if not quoted:
        return ["the guide quotes no figure in the form NUMBER<!--NAME-->"]
    problems = []
    for stated, name in quoted:
        stated = stated.replace("\u2212", "-")
        if name not in measured:
            problems.append("the guide quotes %s for %s, which is not measured" % (stated, name))
            continue
        decimals = len(stated.partition(".")[2])
        got = rounded(measured[name], decimals)
        if got != rounded(float(stated), decimals):
            problems.append("the guide says %s for %s; renders give %s (%.4f)" % (stated, name, got, measured[name]))
    return problems


def main(argv):
    what, tool, repo = argv
    problems = {"pictures": check_pictures, "figures": check_figures}[what](tool, repo)
    for p in problems:
        print(p)
    if problems and what == "pictures":
        print("regenerate them with: %s %s" % (tool, os.path.join(repo, "docs", "guide")))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
