#!/usr/bin/env python3
"""Checks the package as `make package` builds it, and the manual page.

  check-package.py build --source DIR --out DIR
      make package into DIR (a Release tree of its own); incremental when DIR exists
  check-package.py lintian --out DIR
      lintian --pedantic on its .deb: any E:, W: or I: line fails (an I: tag
      is mended, or overridden with a reason)
  check-package.py hardening --out DIR
      the packaged binaries (the program and the window's program it starts):
      PIE, full RELRO with BIND_NOW, stack protector, fortified calls
  check-package.py reproducible --out DIR --out DIR
      two builds in trees at different places give the same bytes
  check-package.py manpage --exe PROGRAM --page FILE
      `man -l` renders the page without a warning, and it names every option
      `PROGRAM --help-all` lists and the version `PROGRAM --version` prints

Standard library only; the tools it runs come with make, dpkg, binutils,
lintian and man-db.
"""
import argparse
import filecmp
import os
import re
import subprocess
import sys
import tempfile

# Run from the source tree: leave no __pycache__ beside the scripts.
sys.dont_write_bytecode = True
from checklib import check, finish, run  # noqa: E402


def the_deb(out):
    debs = [f for f in os.listdir(out) if f.endswith(".deb")] if os.path.isdir(out) else []
    if not check(len(debs) == 1, f"one .deb in {out}"):
        return None
    return os.path.join(out, debs[0])


def build(args):
    # The Makefile's own command, as a user runs it; its log goes beside the tree.
    os.makedirs(os.path.dirname(os.path.abspath(args.out[0])), exist_ok=True)
    result = subprocess.run(["make", "-C", args.source, "package", f"DEB_BUILD={args.out[0]}"],
                            text=True, capture_output=True)
    print(result.stdout[-3000:] + result.stderr[-3000:])
    if check(result.returncode == 0, "make package succeeds"):
        the_deb(args.out[0])


def lintian(args):
    deb = the_deb(args.out[0])
    if not deb:
        return
    result = subprocess.run(["lintian", "--pedantic", "--info", "--fail-on", "none", deb],
                            text=True, capture_output=True)
    print(result.stdout + result.stderr)
    check(result.returncode == 0, "lintian runs")
    tags = [line for line in result.stdout.splitlines() if re.match(r"[EWI]: ", line)]
    check(not tags, "lintian --pedantic: no error, warning or unexplained information"
          + ("" if not tags else ":\n      " + "\n      ".join(tags)))


def hardening(args):
    deb = the_deb(args.out[0])
    if not deb:
        return
    with tempfile.TemporaryDirectory() as tmp:
        run(["dpkg-deb", "-x", deb, tmp])
        # The program users run and the window's program it starts.
        for path in ("usr/bin/sapienta", "usr/libexec/sapienta/sapienta"):
            check_hardened(os.path.join(tmp, path), path)


def check_hardened(binary, name):
    if not check(os.path.isfile(binary), f"{name} is in the package"):
        return
    header = run(["readelf", "-hW", binary]).stdout
    dynamic = run(["readelf", "-dW", binary]).stdout
    segments = run(["readelf", "-lW", binary]).stdout
    symbols = run(["readelf", "--dyn-syms", "-W", binary]).stdout
    check(re.search(r"Type:\s+DYN", header) is not None and re.search(r"FLAGS_1.*\bPIE\b", dynamic) is not None,
          f"{name}: position-independent executable (PIE)")
    check("GNU_RELRO" in segments, f"{name}: read-only relocations (RELRO)")
    check(re.search(r"\(FLAGS\).*\bBIND_NOW\b", dynamic) is not None
          or re.search(r"FLAGS_1.*\bNOW\b", dynamic) is not None, f"{name}: immediate binding (BIND_NOW): full RELRO")
    check(re.search(r"\b__stack_chk_fail\b", symbols) is not None, f"{name}: stack protector (__stack_chk_fail)")
    fortified = sorted(set(re.findall(r"\b(__\w+_chk)@", symbols)) - {"__stack_chk_fail"})
    check(bool(fortified), f"{name}: _FORTIFY_SOURCE: fortified calls (" + ", ".join(fortified) + ")")


def reproducible(args):
    first, second = (the_deb(out) for out in args.out)
    if not first or not second:
        return
    if check(filecmp.cmp(first, second, shallow=False),
             f"{os.path.basename(first)}: the same bytes from {args.out[0]} and {args.out[1]}"):
        return
    # Say what differs.
    with tempfile.TemporaryDirectory() as tmp:
        a, b = os.path.join(tmp, "a"), os.path.join(tmp, "b")
        run(["dpkg-deb", "-R", first, a])
        run(["dpkg-deb", "-R", second, b])
        result = subprocess.run(["diff", "-rq", a, b], text=True, capture_output=True)
        print(result.stdout or "the files are the same: the archives differ (order, times, owners)")


def manpage(args):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    env.pop("MAN_KEEP_FORMATTING", None)
    result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", args.page],
                            text=True, capture_output=True, env=env)
    page = result.stdout
    check(result.returncode == 0 and page.strip() != "", "man -l renders the page")
    check(result.stderr.strip() == "", "groff has no warning" + ("" if not result.stderr else ":\n" + result.stderr))
    # man turns an unescaped "-" into a hyphen, which a reader cannot type:
    # options must come out as plain ASCII to be found.
    help_all = run([args.exe, "--help-all"]).stdout
    options = []
    for line in help_all.splitlines():
        m = re.match(r"\s+(-\S.*?)(\s{2,}|$)", line)
        if m:
            for name in m.group(1).split(", "):
                options.append(name.split(" <")[0])
    check(len(options) >= 5, f"--help-all lists options ({len(options)})")
    for option in options:
        check(re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", page) is not None,
              f"the page names {option}")
    version = run([args.exe, "--version"]).stdout.strip()  # "sapienta 1.0.0"
    check(version in page, f"the page gives the version as --version prints it: {version}")
    check(re.search(r"^Sapienta " + re.escape(version.split()[-1]) + r"\b", page, re.M) is not None,
          "the page's footer names the same version")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["build", "lintian", "hardening", "reproducible", "manpage"])
    parser.add_argument("--source")
    parser.add_argument("--out", action="append")
    parser.add_argument("--exe")
    parser.add_argument("--page")
    args = parser.parse_args()
    return finish(lambda: globals()[args.mode](args))


if __name__ == "__main__":
    sys.exit(main())
