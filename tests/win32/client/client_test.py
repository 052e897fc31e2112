#!/usr/bin/env python3
"""ovclient.exe under Wine against cafe-sim on the Linux side.

client_test.py <cafe-sim> <wine> <build folder of ovclient.exe> <ov_client_probe.exe> [<ovguard.exe> <ovcover.exe>]

The client starts locked: its covers and its lock window span the whole
desktop, top-most, with the native stand-in (Wine has no web view runtime);
the escape keys do not get past its keyboard hook; the server's state
message unlocks it. With the guard service's programs, the service (in its
development mode) starts the client, hears its heartbeat, takes its cover
away once the lock holds and leaves the client running. Exits 77 (skipped)
without a cafe-sim build.
"""
import shutil
import os
import socket
import subprocess
import sys
import tempfile
import time

NETCONFIG = r"HKLM\SOFTWARE\OrvaneSoft\Orvane\2003\NetConfig"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for(what, check, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError("timed out waiting for " + what)


class Probe:
    def __init__(self, wine, exe):
        self.wine, self.exe = wine, exe

    def windows(self):
        out = subprocess.run([self.wine, self.exe, "windows"], capture_output=True, text=True, timeout=60).stdout
        state = {"covers": [], "forms": [], "buttons": []}
        for line in out.splitlines():
            f = line.split()
            if not f:
                continue
            if f[0] == "desktop":
                state["desktop"] = tuple(map(int, f[1:5]))
            elif f[0] == "monitors":
                state["monitors"] = int(f[1])
            elif f[0] in ("OvLockCover", "OvForm"):
                w = {"rect": tuple(map(int, f[1:5])), "visible": f[5] == "1", "topmost": f[6] == "1"}
                state["covers" if f[0] == "OvLockCover" else "forms"].append(w)
            elif f[0] == "button":
                state["buttons"].append((" ".join(f[1:-1]), f[-1] == "1"))
        return state


def locked_screen(state):
    """The lock as the guard service wants it: every monitor covered, top-most."""
    covers = [c for c in state["covers"] if c["visible"] and c["topmost"]]
    spanning = [f for f in state["forms"] if f["visible"] and f["topmost"] and f["rect"] == state.get("desktop")]
    return len(covers) == state.get("monitors", -1) and spanning and ("Log on", True) in state["buttons"]


def unlocked_screen(state):
    return (state["covers"] and not any(c["visible"] for c in state["covers"])
            and not any(f["topmost"] for f in state["forms"]))


def under_guard(wine, build, guard, probe):
    """The service starts the client from a program folder of its own."""
    folder = tempfile.mkdtemp(prefix="ov-program-")
    for f in os.listdir(build):
        if f.endswith((".htm", ".dll")) or f == "ovclient.exe":
            shutil.copy(os.path.join(build, f), folder)
    for f in guard:
        shutil.copy(f, folder)
    out = tempfile.NamedTemporaryFile(prefix="ovguard-", suffix=".log", delete=False)
    service = subprocess.Popen([wine, os.path.join(folder, "ovguard.exe"), "--console"], cwd=folder,
                               stdout=out, stderr=subprocess.STDOUT)
    try:
        said = lambda: open(out.name).read()
        try:
            wait_for("the service to hear that the lock holds", lambda: "uncovered" in said(), 60)
        except AssertionError:
            print("the service said:\n" + said())
            raise
        wait_for("the lock under the service", lambda: locked_screen(probe.windows()), 30)
        assert "ending the client" not in said(), said()
        print("under the guard service:\n" + said())
    finally:
        subprocess.run([wine, "taskkill", "/f", "/im", "ovguard.exe"], capture_output=True, timeout=60)
        for name in ("ovclient.exe", "ovcover.exe"):
            subprocess.run([wine, "taskkill", "/f", "/im", name], capture_output=True, timeout=60)
        if service.poll() is None:
            service.kill()
            service.wait()
        os.unlink(out.name)
        shutil.rmtree(folder, ignore_errors=True)


def main():
    cafe_sim, wine, build, probe_exe = sys.argv[1:5]
    guard = sys.argv[5:7]
    build = os.path.abspath(build)
    if not os.access(cafe_sim, os.X_OK):
        print("cafe-sim was not built (the Linux build's cafe-sim is passed in OV_CAFE_SIM): skipped")
        return 77
    print("Under Wine: no WebView2 runtime, so the web view itself does not run here; "
          "the lock shows its native stand-in. The pages in the web view need a real Windows 10/11.")
    port, http_port = free_port(), free_port()
    log = tempfile.NamedTemporaryFile(prefix="cafe-sim-", suffix=".log", delete=False)
    sim = subprocess.Popen([cafe_sim, "--port", str(port), "--http-port", str(http_port)],
                           stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT, text=True)
    client = listener = None
    probe = Probe(wine, probe_exe)
    try:
        wait_for("cafe-sim", lambda: "listening" in open(log.name).read(), 20)
        for name, value in (("Server", "127.0.0.1"), ("Port", str(port)), ("HttpPort", str(http_port)),
                            ("WorkstationName", "PC-WIN")):
            subprocess.run([wine, "reg", "add", NETCONFIG, "/v", name, "/d", value, "/f"],
                           check=True, capture_output=True, timeout=60)
        # A keyboard hook made before the client's hears only what the client's lets through.
        listener = subprocess.Popen([wine, probe_exe, "listen"], stdout=subprocess.PIPE, text=True)
        assert listener.stdout.readline().strip() == "ready", "the probe's keyboard hook"

        client = subprocess.Popen([wine, os.path.join(build, "ovclient.exe")], cwd=build)
        wait_for("the client's greeting",
                 lambda: "<- PC-WIN: 36|" in open(log.name).read() or client.poll() is not None)
        assert client.poll() is None, "the client ended with %s" % client.returncode
        state = wait_for("the lock over the whole desktop", lambda: locked_screen(s := probe.windows()) and s)
        print("locked:", state)
        sim_log = open(log.name).read()
        assert sim_log.count("5|PC-WIN|") == 1 and sim_log.count("workstation connected") == 1, \
            "one connection and one greeting: the lock's own window activations must not reconnect"

        subprocess.run([wine, probe_exe, "send"], check=True, timeout=60)
        keys = []
        for line in listener.stdout:
            keys.append(int(line.split()[1]))
            if keys[-1] == ord("B"):
                break
        print("keys past the client's hook:", keys)
        for vk, name in ((0x5B, "Windows key"), (0x09, "Alt+Tab"), (0x1B, "Ctrl+Esc"), (0x73, "Alt+F4")):
            assert vk not in keys, name + " got past the lock"

        sim.stdin.write("state 1\n")
        sim.stdin.flush()
        state = wait_for("the unlock", lambda: unlocked_screen(s := probe.windows()) and s, 30)
        print("unlocked:", state)
        sim.stdin.write("state 0\n")
        sim.stdin.flush()
        wait_for("the lock again", lambda: locked_screen(probe.windows()), 30)
        print("locked again")
        subprocess.run([wine, "taskkill", "/f", "/im", "ovclient.exe"], capture_output=True, timeout=60)
        client.wait()
        if guard:
            under_guard(wine, build, guard, probe)
        return 0
    finally:
        subprocess.run([wine, "taskkill", "/f", "/im", "ovclient.exe"], capture_output=True, timeout=60)
        for p in (client, listener, sim):
            if p and p.poll() is None:
                p.kill()
                p.wait()
        print("--- cafe-sim:")
        print(open(log.name).read()[-3000:])
        os.unlink(log.name)


if __name__ == "__main__":
    sys.exit(main())
