"""What check-package.py and check-install.py share: each check prints "ok" or
"FAIL" and counts, and a run ends with the number that failed.

Standard library only.
"""
import shlex
import subprocess

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)
    return ok


def run(cmd, **kw):
    print("$ " + " ".join(shlex.quote(str(c)) for c in cmd), flush=True)
    return subprocess.run(cmd, check=True, text=True, capture_output=True, **kw)


def finish(action):
    """Runs action(); a command that fails counts as a failed check. Returns the exit status."""
    try:
        action()
    except subprocess.CalledProcessError as e:
        failures.append(f"{e.cmd[0]} failed")
        print(f"FAIL  {' '.join(map(str, e.cmd))} exited {e.returncode}\n{e.stdout}{e.stderr}")
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0
