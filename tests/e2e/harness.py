"""Runs the real programs together for the end-to-end tests.

Each test gets its own virtual display (Xvfb with openbox), its own café
server (cafe-sim, driven through its console on stdin and watched through
its log on stdout), its own registry folder and its own client. Everything
is stopped again when the test ends, whether it passed or not.

Waiting is always for an event (a log line, a window, a caption, a process
ending), polled with a generous deadline; a fixed pause is never what a test
asserts on.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
from urllib.parse import quote

NETCONFIG = r"HKLM\SOFTWARE\OrvaneSoft\Orvane\2003\NetConfig"
LANGUAGE = r"HKCU\Software\VB and VBA Program Settings\Orvane Workstation\Language"
WORKSTATION = "PC-01"

# Deadlines are generous: the machines that run these tests are shared, and
# the browser engine starts slowly on two cores.
TIMEOUT = float(os.environ.get("OV_E2E_TIMEOUT", "60"))


def program(variable, name):
    path = os.environ.get(variable)
    if not path:
        build = os.environ.get("OV_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
        path = os.path.join(build, name)
    return os.path.abspath(path)


CLIENT = program("OV_CLIENT", "ovclient")
CAFE_SIM = program("OV_CAFE_SIM", "cafe-sim")
OVREG = program("OV_OVREG", "ovreg")


def missing_tools():
    """What this machine lacks to run the tests, as a text, or None."""
    for tool in ("Xvfb", "openbox", "xdotool"):
        if not shutil.which(tool):
            return tool + " is not installed"
    for path in (CLIENT, CAFE_SIM, OVREG):
        if not os.access(path, os.X_OK):
            return path + " is not built"
    return None


def poll(condition, timeout=TIMEOUT, interval=0.1, what="condition"):
    """Calls condition() until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(process, grace=10):
    """Ends a process we started: SIGTERM, then SIGKILL after `grace` s."""
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Display:
    """A private X display with a window manager."""

    def __init__(self, width=1280, height=800):
        self.width, self.height = width, height
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)
        self.wm = None

        def window_manager_up():
            # On a loaded machine the window manager may give up while the new
            # server is still settling: start it again until it holds.
            if self.wm is None or self.wm.poll() is not None:
                self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).find("window id") >= 0

        poll(window_manager_up, what="the window manager")

    def run(self, *args, check=True):
        r = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=30)
        if check and r.returncode != 0:
            raise AssertionError("%s failed: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *[str(a) for a in args], check=check).strip()

    def windows(self, pid=None, name=None, visible=True):
        """Windows of a process and/or with a name (a regular expression)."""
        args = ["search", "--all"]
        if visible:
            args.append("--onlyvisible")
        if pid is not None:
            args += ["--pid", pid]
        if name is not None:
            args += ["--name", name]
        out = self.xdotool(*args, check=False)
        return [int(w) for w in out.split()] if out else []

    def geometry(self, window):
        """(x, y, width, height) of a window, or None once it is gone."""
        out = self.xdotool("getwindowgeometry", "--shell", window, check=False)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        try:
            return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        except KeyError:
            return None

    def window_name(self, window):
        return self.xdotool("getwindowname", window, check=False)

    def wait_window(self, name, timeout=TIMEOUT):
        """The visible window whose name matches `name` (a regular expression)."""
        found = poll(lambda: self.windows(name=name), timeout, what="a window named %r" % name)
        return found[0]

    def wait_no_window(self, name, timeout=TIMEOUT):
        poll(lambda: not self.windows(name=name), timeout, what="no window named %r" % name)

    def click(self, window, x, y):
        """Clicks at (x, y) inside a window."""
        self.xdotool("mousemove", "--window", window, x, y, "click", 1)

    def keys(self, *keys, window=None):
        args = ["key", "--delay", "60"]
        if window is not None:
            args += ["--window", window]
        self.xdotool(*args, *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "60", text)

    def focus(self, window):
        """Gives a page the keyboard: a click on its top left corner, where
        the pages have no control. The next Tab goes to its first control."""
        poll(lambda: self.geometry(window), what="the window to show")
        has_focus = lambda: self.xdotool("getwindowfocus", check=False) == str(window)
        for _ in range(5):
            self.click(window, 3, 3)
            try:
                return poll(has_focus, timeout=3)
            except AssertionError:
                pass  # the window was still being placed; click again
        raise AssertionError("window %s does not take the keyboard focus" % window)

    def colours(self, x, y, w, h):
        """How many colours the screen shows in a rectangle: 1 for a blank
        area, many where text is drawn."""
        out = self.run("import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-format", "%k", "info:")
        return int(out.strip() or 0)

    def pixel(self, x, y):
        """The colour of one pixel of the screen, as "#RRGGBB"."""
        out = self.run("import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8",
                       "-format", "%[hex:p{0,0}]", "info:")
        return "#" + out.strip()[:6].upper()

    def screenshot(self, path):
        self.run("import", "-window", "root", path)

    def close(self):
        stop(self.wm, 5)
        stop(self.xvfb, 5)


class CafeSim:
    """The café server, with its console on a pipe and its log in memory."""

    def __init__(self, workdir, speed=1):
        self.lines = []
        self._changed = threading.Condition()
        self.log_path = os.path.join(workdir, "cafe-sim.log")
        # A free port can be taken by another program between the look and
        # cafe-sim's own bind (other tests run alongside): then again on others.
        for _ in range(5):
            self.port = free_port()
            self.http_port = free_port()
            if self.http_port == self.port:
                continue
            mark = self.mark()
            self._start(["--speed", str(speed)])
            if self._listening(mark):
                return
            stop(self.process)
            self._reader.join(5)
        raise AssertionError("cafe-sim found no free ports:\n" + "\n".join(self.lines[-10:]))

    def _start(self, extra=()):
        self.process = subprocess.Popen(
            [CAFE_SIM, "--port", str(self.port), "--http-port", str(self.http_port), *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            text=True, encoding="latin-1", bufsize=1)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _listening(self, mark):
        """True once both servers listen; False when one could not."""
        try:
            self.wait_for(r"^link: (listening|cannot listen)", mark)
            self.wait_for(r"^http: (serving|cannot listen)", mark)
        except AssertionError:
            if self.process.poll() is None:
                raise
            return False  # it ended instead
        return not self.matching(r"cannot listen", mark)

    def _read(self):
        with open(self.log_path, "a", encoding="latin-1") as log:
            for line in self.process.stdout:
                line = line.rstrip("\n")
                log.write(line + "\n")
                log.flush()
                with self._changed:
                    self.lines.append(line)
                    self._changed.notify_all()

    def send(self, command):
        """Types one console command."""
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def mark(self):
        """A position in the log; wait_for(after=mark) looks only past it."""
        with self._changed:
            return len(self.lines)

    def wait_for(self, pattern, after=0, timeout=TIMEOUT):
        """The first log line past `after` that matches `pattern`."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            index = after
            while True:
                while index < len(self.lines):
                    m = regex.search(self.lines[index])
                    if m:
                        return m
                    index += 1
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None and index >= len(self.lines):
                    raise AssertionError("no cafe-sim line matching %r within %.0f s; last lines:\n%s" %
                                         (pattern, timeout, "\n".join(self.lines[-25:])))
                self._changed.wait(min(left, 0.5))

    def matching(self, pattern, after=0):
        regex = re.compile(pattern)
        with self._changed:
            return [line for line in self.lines[after:] if regex.search(line)]

    def restart(self):
        """Stops the server and starts it again on the same ports; returns a
        mark where the new server's log begins."""
        stop(self.process)
        self._reader.join(5)
        mark = self.mark()
        self._start()
        self.wait_for(r"^link: listening", mark)
        return mark

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("quit")
                self.process.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                pass
        stop(self.process)
        self._reader.join(5)
        for pipe in (self.process.stdin, self.process.stdout):
            try:
                pipe.close()
            except OSError:
                pass


def ovreg(registry_dir, *args, check=True):
    env = dict(os.environ, OV_REGISTRY_DIR=registry_dir)
    r = subprocess.run([OVREG, *args], env=env, capture_output=True, text=True, encoding="latin-1", timeout=30)
    if check and r.returncode != 0:
        raise AssertionError("ovreg %s failed: %s%s" % (" ".join(args), r.stdout, r.stderr))
    return r.stdout


class E2ETest(unittest.TestCase):
    """Base of the end-to-end tests: a display, a café server, a registry
    pointing at it, and helpers to start and drive the client."""

    speed = 1  # café seconds per real second

    def setUp(self):
        why = missing_tools()
        if why:
            self.skipTest(why)
        self.workdir = tempfile.mkdtemp(prefix="ov-e2e-")
        self.addCleanup(self._cleanup_workdir)
        self.registry = os.path.join(self.workdir, "registry")
        self.log_file = os.path.join(self.workdir, "ovclient.log")
        self.display = Display()
        self.addCleanup(self.display.close)
        self.server = CafeSim(self.workdir, self.speed)
        self.addCleanup(self.server.close)
        self.configure(Server="127.0.0.1", Port=self.server.port, HttpPort=self.server.http_port,
                       WorkstationName=WORKSTATION)
        self.client = None
        self.addCleanup(self._stop_client)

    def configure(self, **values):
        for name, value in values.items():
            ovreg(self.registry, "add", NETCONFIG, "/v", name, "/d", str(value), "/f")

    def start_client(self, wait_greeting=True):
        env = dict(self.display.env, OV_REGISTRY_DIR=self.registry, OV_LOG_FILE=self.log_file,
                   HOME=self.workdir, XDG_RUNTIME_DIR=self.workdir,
                   QTWEBENGINE_CHROMIUM_FLAGS=os.environ.get("QTWEBENGINE_CHROMIUM_FLAGS",
                                                             "--no-sandbox --disable-gpu"))
        self.client_output = open(os.path.join(self.workdir, "ovclient.out"), "w")
        self.client = subprocess.Popen([CLIENT], env=env, stdout=self.client_output, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        if wait_greeting:
            self.server.wait_for(r"^<- \S+: 5\|%s\|" % WORKSTATION)
            self.main_window()

    def main_window(self):
        """The client's largest visible window, once it shows."""
        def largest():
            windows = [(self.display.geometry(w), w) for w in self.display.windows(pid=self.client.pid)]
            windows = [(g[2] * g[3], w) for g, w in windows if g]
            return max(windows)[1] if windows else None
        return poll(largest, what="the client's window")

    def wait_lock_screen(self):
        """The main window once the lock's cover covers the screen."""
        def covered():
            covers = self.display.xdotool("search", "--onlyvisible", "--class", "^OvLockCover$", check=False).split()
            full = any((lambda g: g and g[2] >= self.display.width and g[3] >= self.display.height)(
                self.display.geometry(int(c))) for c in covers)
            return full and self.main_window()
        return poll(covered, what="the lock's cover over the screen")

    def client_windows(self):
        """{window: (x, y, w, h)} of the client's visible windows."""
        out = {}
        for w in self.display.windows(pid=self.client.pid):
            g = self.display.geometry(w)
            if g:
                out[w] = g
        return out

    def wait_client_exit(self, timeout=TIMEOUT):
        try:
            return self.client.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the client did not end within %.0f s" % timeout)

    def assert_client_running(self):
        self.assertIsNone(self.client.poll(), "the client ended (exit status %s)" % self.client.returncode)

    def wait_state_answered(self, after):
        """The server's state message and the client's " 25|" answer past `after`."""
        return self.server.wait_for(r"^<- \S+:  25\|", after)

    def log_text(self):
        try:
            with open(self.log_file, encoding="latin-1") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    # Driving the pages.

    def wait_page(self, title, after=0):
        """Waits until a page of the café with this title has its controls
        (the demo café's pages ask for a small image at their end)."""
        return self.server.wait_for(r"^http: GET /ws/ready\.gif\?page=%s$" % re.escape(quote(title, safe="")), after)

    def log_on(self, customer="1001", password="demo"):
        """Logs on through the lock screen and the log-on dialog."""
        self.wait_page("Orvane Café")
        main = self.wait_lock_screen()
        mark = self.server.mark()
        self.press_first_button(main)
        dialog = self.display.wait_window("^Logon User$")
        self.wait_page("Log on", mark)
        self.fill_and_submit(dialog, [("txtCustomerID", customer), ("txtPassword", password)])
        self.server.wait_for(r"^<- \S+: +1\|%s\|%s\|" % (re.escape(customer), re.escape(password)), mark)
        self.server.wait_for(r"^-> %s: 0\|%s\|" % (WORKSTATION, re.escape(customer)), mark)
        self.wait_page("Session", mark)
        self.wait_session_bar()

    def wait_session_bar(self):
        """The main window once it is the session bar at the bottom right."""
        def bar():
            main = self.main_window()
            g = self.display.geometry(main)
            return g and g[0] + g[2] >= self.display.width - 20 and g[1] + g[3] >= self.display.height - 20 \
                and g[3] < self.display.height / 2 and main
        return poll(bar, what="the session bar at the bottom right")

    def tab_to(self, window, control, presses=12):
        """Moves the keyboard focus to a control of a page with Tab. The demo
        café's pages report every focus change; the first Tab after the click
        may only bring the keyboard into the page."""
        self.display.focus(window)
        seen = []
        for _ in range(presses):
            mark = self.server.mark()
            self.display.keys("Tab")
            try:
                m = self.server.wait_for(r"^http: GET /ws/focus\.gif\?id=(\w+)&", mark, timeout=3)
            except AssertionError:
                seen.append("-")
                continue  # the Tab went to the window, not to the page
            seen.append(m.group(1))
            if m.group(1) == control:
                return
        raise AssertionError("could not move the focus to %s; Tab went to %s" % (control, " ".join(seen)))

    def activate(self, window):
        """Gives a window the keyboard through the window manager."""
        def focused():
            if self.display.xdotool("getwindowfocus", check=False) == str(window):
                return True
            self.display.xdotool("windowactivate", window, check=False)
            return False
        poll(focused, what="the focus on window %s" % window)

    def dismiss(self, box):
        """Closes a message box with Return; a key that came before the box
        took the keyboard is pressed again."""
        def gone():
            if not self.display.windows(name="^Orvane Workstation$"):
                return True
            self.activate(box)
            self.display.keys("Return")
            return False
        poll(gone, interval=1, what="the message box closed")

    def press(self, window, control):
        """Presses a button of a page with the keyboard."""
        self.tab_to(window, control)
        self.display.keys("space")

    def press_first_button(self, window, control="cmdLogon"):
        self.press(window, control)

    def fill_and_submit(self, window, fields, button="cmdOK"):
        """Types each value into its field, then presses the button.
        `fields` is a list of (field id, value)."""
        for field, value in fields:
            self.tab_to(window, field)
            self.display.xdotool("key", "ctrl+a")
            self.display.type(value)
        self.press(window, button)

    def _stop_client(self):
        if self.client is not None:
            stop(self.client)
            # The browser engine's helpers share the client's process group.
            try:
                os.killpg(self.client.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            self.client_output.close()

    def _cleanup_workdir(self):
        if os.environ.get("OV_E2E_KEEP"):
            print("kept", self.workdir)
            return
        result = getattr(getattr(self, "_outcome", None), "result", None)
        failed = result is not None and any(test is self or getattr(test, "test_case", None) is self
                                             for test, _ in result.failures + result.errors)
        if failed:
            for name in ("cafe-sim.log", "ovclient.out", "ovclient.log"):
                path = os.path.join(self.workdir, name)
                if os.path.exists(path):
                    with open(path, encoding="latin-1") as f:
                        print("==== %s (last lines)\n%s" % (name, "".join(f.readlines()[-40:])))
        shutil.rmtree(self.workdir, ignore_errors=True)
