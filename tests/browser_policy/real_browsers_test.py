#!/usr/bin/env python3
"""Real Chromium and Firefox ESR read the policy files the guard service writes.

Usage: real_browsers_test.py <write_browser_policy>

The files are written into a temporary root; each browser runs in a private
mount namespace where that root's folder is mounted over the browser's
folder in /etc, so the machine's /etc is never changed. Pages come from a
server on 127.0.0.1 that records every request. Needs root (mount
namespaces); exits 77 (skipped) without it or without both browsers.
"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

SKIP = 77
BROWSER_TIMEOUT = 120  # only against a hang; a slow machine is fine

PAGES = {
    "/ok.html": "<html><body>ALLOWED-MARK</body></html>",
    "/bad.html": "<html><body>BLOCKED-MARK</body></html>",
    # Firefox: a page that loads and frames a disallowed one.
    "/frame.html": '<html><body>FRAME-MARK<iframe src="/bad.html"></iframe></body></html>',
}


class Server(http.server.ThreadingHTTPServer):
    def __init__(self):
        self.requests = []
        super().__init__(("127.0.0.1", 0), Handler)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.server.requests.append(self.path)
        body = PAGES.get(self.path)
        self.send_response(200 if body else 404)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        if body:
            self.wfile.write(body.encode())

    def log_message(self, *args):
        pass


def tree(root):
    """Every folder and file below root, with the files' contents."""
    out = {}
    for folder, dirs, files in os.walk(root):
        for d in dirs:
            out[os.path.relpath(os.path.join(folder, d), root)] = "<folder>"
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as fh:
                out[os.path.relpath(path, root)] = fh.read()
    return out


def in_namespace(script, timeout=BROWSER_TIMEOUT):
    """Runs a shell script in a private mount namespace; (exit code, stdout, stderr)."""
    try:
        p = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-ec", script],
                           capture_output=True, text=True, timeout=timeout)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        return None, e.stdout or "", e.stderr or ""


class Failures:
    def __init__(self):
        self.count = 0

    def check(self, ok, what, detail=""):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.count += 1
            if detail:
                print(detail[-3000:])


def chromium(work, root, url):
    profile = tempfile.mkdtemp(dir=work)
    return in_namespace(
        f"mount --bind {root}/etc/chromium /etc/chromium\n"
        f"exec chromium --headless --no-sandbox --disable-gpu --disable-background-networking "
        f"--disable-component-update --no-first-run --user-data-dir={profile} --dump-dom {url}")


def firefox(work, root, url, with_policy):
    profile = tempfile.mkdtemp(dir=work)
    overlay = tempfile.mkdtemp(dir=work)
    # /etc/firefox may not exist: a writable layer over /etc (in memory,
    # this namespace only) gets the folder to mount the policy on.
    mount_policy = (f"mkdir -p /etc/firefox\nmount --bind {root}/etc/firefox /etc/firefox\n"
                    if with_policy else "rm -rf /etc/firefox\n")
    return in_namespace(
        f"mount -t tmpfs none {overlay}\nmkdir {overlay}/u {overlay}/w\n"
        f"mount -t overlay overlay -o lowerdir=/etc,upperdir={overlay}/u,workdir={overlay}/w /etc\n"
        + mount_policy +
        f"export HOME={profile}\n"
        f"exec firefox-esr --headless --no-remote --profile {profile} --screenshot {profile}/shot.png {url}")


def overlay_works(work):
    """Whether a writable layer over /etc can be mounted here (not in every container)."""
    overlay = tempfile.mkdtemp(dir=work)
    rc, _, _ = in_namespace(
        f"mount -t tmpfs none {overlay}\nmkdir {overlay}/u {overlay}/w\n"
        f"mount -t overlay overlay -o lowerdir=/etc,upperdir={overlay}/u,workdir={overlay}/w /etc", timeout=30)
    return rc == 0


def main():
    writer = sys.argv[1]
    if os.geteuid() != 0:
        print("skipped: mount namespaces need root")
        return SKIP
    have_chromium = shutil.which("chromium") is not None
    have_firefox = shutil.which("firefox-esr") is not None
    if not (have_chromium or have_firefox):
        print("skipped: neither chromium nor firefox-esr is installed")
        return SKIP
    if subprocess.run(["unshare", "--mount", "true"]).returncode != 0:
        print("skipped: no mount namespaces here")
        return SKIP

    failures = Failures()
    server = Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    work = tempfile.mkdtemp(prefix="ov-real-browsers-")
    try:
        root = os.path.join(work, "root")
        os.makedirs(os.path.join(root, "etc/chromium"))
        os.makedirs(os.path.join(root, "etc/firefox-esr"))
        state = os.path.join(work, "state.json")
        before = tree(root)

        # The list as it comes from the server: a hostile entry among the good ones.
        fragments = [f"127.0.0.1:{server.server_address[1]}/bad", 'x"], "URLAllowlist": ["*', "casino.example"]
        w = subprocess.run([writer, root, state] + fragments, capture_output=True, text=True)
        failures.check(w.returncode == 0, "the policy files are written", w.stderr)
        failures.check("x\"]" not in w.stderr, "the skipped entry is logged by position, not its text", w.stderr)

        if have_chromium:
            with open(os.path.join(root, "etc/chromium/policies/managed/orvane-disallowed-urls.json")) as f:
                failures.check(list(json.load(f)) == ["URLBlocklist"], "Chromium's file holds only URLBlocklist")
            server.requests.clear()
            rc, out, err = chromium(work, root, base + "/bad.html")
            failures.check("BLOCKED-MARK" not in out and "/bad.html" not in server.requests,
                           "Chromium refuses the disallowed page", out + err)
            failures.check("ERR_BLOCKED_BY_ADMINISTRATOR" in err, "Chromium says the administrator blocked it", err)
            rc, out, err = chromium(work, root, base + "/ok.html")
            failures.check("ALLOWED-MARK" in out, "Chromium loads an allowed page", out + err)
        else:
            print("skipped: chromium is not installed")

        if have_firefox and not overlay_works(work):
            print("skipped: Firefox (no overlay mount over /etc here)")
        elif have_firefox:
            with open(os.path.join(root, "etc/firefox/policies/policies.json")) as f:
                block = json.load(f)["policies"]["WebsiteFilter"]["Block"]
            failures.check(block == ["*://127.0.0.1/bad*", "*://*.casino.example/*"],
                           "Firefox's WebsiteFilter holds the patterns", str(block))
            # Without the policy the frame is fetched: the check below means something.
            server.requests.clear()
            rc, out, err = firefox(work, root, base + "/frame.html", with_policy=False)
            failures.check("/bad.html" in server.requests, "without the policy Firefox fetches the framed page",
                           str(server.requests) + out + err)
            server.requests.clear()
            rc, out, err = firefox(work, root, base + "/frame.html", with_policy=True)
            failures.check("/frame.html" in server.requests and "/bad.html" not in server.requests,
                           "with the policy Firefox loads the page but not the disallowed frame",
                           str(server.requests) + out + err)
        else:
            print("skipped: firefox-esr is not installed")

        w = subprocess.run([writer, root, state], capture_output=True, text=True)
        failures.check(w.returncode == 0 and tree(root) == before,
                       "the empty list leaves the folders as they were", w.stderr)
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures.count else 0


if __name__ == "__main__":
    sys.exit(main())
