"""Benchmark: after a SIGKILL of the client, how long the display is open
(the desktop shows, or another program could take the keyboard or the
pointer) until the guard service's cover is up and grabbed, how long until
then, and until the new client's lock holds, over 20 kills; from a SIGSTOP
of the client to the display covered, and covered and grabbed, over 10
stops. The baseline, measured in the same run on the same
display, is how long the X server itself takes to take a killed client's
full-screen window off the screen. Prints median and p95 of each, the ratios
and the load average before and after.

Run as root on a build with the tests: python3 bench/guard_cover.py [build dir]
"""

import os
import signal
import subprocess
import sys
import time
import unittest

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build"))
for name, exe in (("OV_CLIENT", "ovclient"), ("OV_CAFE_SIM", "cafe-sim"), ("OV_OVREG", "ovreg"),
                  ("OV_GUARD", "ovguard"), ("OV_FAKE_LOGIND", "tests/posix/ov_fake_logind")):
    os.environ.setdefault(name, os.path.join(BUILD, exe))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "guard"))
from test_guard_service import SESSION, GuardTest  # noqa: E402
from x_probe import DESKTOP  # noqa: E402

KILLS = int(os.environ.get("KILLS", 20))
STOPS = int(os.environ.get("STOPS", 10))

# A bare X client: one full-screen white override-redirect window.
BARE_WINDOW = r"""
import ctypes, ctypes.util, sys, time
x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
class Attributes(ctypes.Structure):
    _fields_ = [("pad", ctypes.c_long * 9), ("override_redirect", ctypes.c_int), ("rest", ctypes.c_long * 4)]
x.XChangeWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.POINTER(Attributes)]
x.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(sys.argv[1].encode())
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1280, 800, 0, 0, 0xFFFFFF)
a = Attributes(); a.override_redirect = 1
x.XChangeWindowAttributes(d, w, 1 << 9, ctypes.byref(a))
x.XMapRaised(d, w); x.XSync(d, 0)
print("up", flush=True)
time.sleep(3600)
"""


def cpu_and_wait(pid):
    """Milliseconds a process's main thread has run and waited for the CPU
    (the first two fields of /proc/<pid>/schedstat)."""
    try:
        return [int(v) / 1e6 for v in open("/proc/%d/schedstat" % pid).read().split()[:2]]
    except OSError:
        return [0.0, 0.0]


def figures(values):
    values = sorted(values)
    return values[len(values) // 2], values[min(len(values) - 1, len(values) * 95 // 100)]


def no_verdict(load_before):
    """Why the figures carry no verdict: the one-minute load average, before or
    after, was above the number of cores; None when they may."""
    load = max(float(load_before.split()[0]), float(open("/proc/loadavg").read().split()[0]))
    cores = os.cpu_count() or 1
    return "no verdict: load %.2f > %d cores" % (load, cores) if load > cores else None


class CoverBench(GuardTest):
    def _stop_client(self):
        pass

    def test_cover_after_kill_and_stop(self):
        load_before = " ".join(open("/proc/loadavg").read().split()[:3])
        w, h = self.display.width, self.display.height
        points = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1), (w // 2, h // 2)]
        black = lambda: all(self.probe.pixel(x, y) == 0 for x, y in points)

        baseline = []
        for _ in range(KILLS):
            bare = subprocess.Popen([sys.executable, "-c", BARE_WINDOW, self.display.name], stdout=subprocess.PIPE,
                                    text=True)
            bare.stdout.readline()
            start = time.monotonic()
            bare.kill()
            while not self.probe.desktop_shows(points[-1:]):
                pass
            baseline.append((time.monotonic() - start) * 1000)
            bare.wait()

        # Each client runs past the service's "ends soon after its start"
        # window before it is killed, so no restart pause is measured.
        self.configure(ClientRestartLimit=1000)
        self.announce_session()
        pid = self.wait_client(1)
        started = time.monotonic()
        cover, lock, stop_cover, stop_grab, gone, gaps, slow = [], [], [], [], [], [], []
        # From a stop to the display covered: the service's CPU time and the
        # X server's time waiting for the CPU. A service that keeps the CPU
        # (it runs at real-time priority) keeps the X server from showing its cover.
        stop_guard_cpu, stop_x_wait = [], []
        n = 1
        for how in [signal.SIGKILL] * KILLS + [signal.SIGSTOP] * STOPS:
            n += 1
            time.sleep(max(0.0, started + 5.5 - time.monotonic()))
            lock_ups = self.count(r"the lock is up in session %s" % SESSION)
            ends = self.count(r"ended with signal 9")
            guard_before, x_before = cpu_and_wait(self.guard.pid), cpu_and_wait(self.display.xvfb.pid)
            start = time.monotonic()
            os.kill(pid, how)
            if how == signal.SIGSTOP:
                while not black():
                    pass
                stop_cover.append((time.monotonic() - start) * 1000)
                stop_guard_cpu.append(cpu_and_wait(self.guard.pid)[0] - guard_before[0])
                stop_x_wait.append(cpu_and_wait(self.display.xvfb.pid)[1] - x_before[1])
            told = None  # the guard covers when it hears of the end, and logs it right after
            open_ms, shown_ms, free_ms, first_open, last = 0.0, 0.0, 0.0, None, start
            while True:
                colours = [self.probe.pixel(x, y) for x, y in points]
                free = self.probe.input_free()
                now = time.monotonic()
                # Open: the desktop shows or another program could take the
                # keyboard or the pointer. The time since the last sample
                # counts as open when this one is.
                shown = DESKTOP in colours
                if shown or free:
                    open_ms += (now - last) * 1000
                    shown_ms += (now - last) * 1000 if shown else 0
                    free_ms += (now - last) * 1000 if free else 0
                    first_open = first_open if first_open is not None else (last - start) * 1000
                last = now
                if told is None and self.count(r"ended with signal 9") > ends:
                    told = (now - start) * 1000
                if all(c == 0 for c in colours) and not free:
                    break
            (cover if how == signal.SIGKILL else stop_grab).append((time.monotonic() - start) * 1000)
            if how == signal.SIGKILL:
                gaps.append(open_ms)
                if open_ms > 20:
                    slow.append("%.0f ms open from %.0f ms (desktop %.0f, input free %.0f)" %
                                (open_ms, first_open, shown_ms, free_ms))
                while told is None and self.count(r"ended with signal 9") <= ends:
                    time.sleep(0.001)
                gone.append(told if told is not None else (time.monotonic() - start) * 1000)
            while self.count(r"the lock is up in session %s" % SESSION) <= lock_ups:
                time.sleep(0.005)
            if how == signal.SIGKILL:
                lock.append((time.monotonic() - start) * 1000)
            pid = self.wait_client(n)
            started = time.monotonic()

        b_med, b_p95 = figures(baseline)
        c_med, c_p95 = figures(cover)
        l_med, l_p95 = figures(lock)
        s_med, s_p95 = figures(stop_cover)
        g_med, g_p95 = figures(stop_grab)
        print("\nguard cover over %d kills and %d stops (ms); load average %s before, %s after" %
              (KILLS, STOPS, load_before, " ".join(open("/proc/loadavg").read().split()[:3])))
        print("  baseline: killed X client's window gone   median %7.1f  p95 %7.1f" % (b_med, b_p95))
        d_med, d_p95 = figures(gone)
        o_med, o_p95 = figures(gaps)
        print("  kill: display open (desktop or input free) median %7.1f  p95 %7.1f  max %7.1f  (summed over"
              " the samples until the guard's cover is up and grabbed)" % (o_med, o_p95, max(gaps)))
        for line in slow:
            print("    a kill with the display open: " + line)
        print("  kill -> the guard's cover up and grabbed  median %7.1f  p95 %7.1f  ratio %5.1f / %5.1f" %
              (c_med, c_p95, c_med / b_med, c_p95 / b_p95))
        print("  kill -> the guard told of the end (log)   median %7.1f  p95 %7.1f  (the killed client's"
              " lock window and grabs stay until about then)" % (d_med, d_p95))
        print("  kill -> new client's lock holding          median %7.1f  p95 %7.1f  ratio %5.1f / %5.1f" %
              (l_med, l_p95, l_med / b_med, l_p95 / b_p95))
        print("  stop -> display covered                   median %7.1f  p95 %7.1f  ratio %5.1f / %5.1f" %
              (s_med, s_p95, s_med / b_med, s_p95 / b_p95))
        print("  stop -> display covered and grabbed       median %7.1f  p95 %7.1f  ratio %5.1f / %5.1f" %
              (g_med, g_p95, g_med / b_med, g_p95 / b_p95))
        print("  stop -> covered: the service's CPU time   median %7.1f  p95 %7.1f  (the X server's wait for the"
              " CPU meanwhile: median %.1f, p95 %.1f)" % (figures(stop_guard_cpu) + figures(stop_x_wait)))
        refusal = no_verdict(load_before)
        print("  goal: after a kill the display open for at most 100 ms (p95): %s" %
              (refusal or ("met" if o_p95 <= 100 else "NOT met")))
        print("  goal: stop cover p95 <= 1000 ms: %s" % (refusal or ("met" if s_p95 <= 1000 else "NOT met")))


if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(CoverBench)
    sys.exit(0 if unittest.TextTestRunner(verbosity=1).run(suite).wasSuccessful() else 1)
