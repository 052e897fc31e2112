"""The guard service against the customer's own programs: a stopped or traced
client is covered and replaced, the guard's cover comes back whatever is done
to it (unmapped, moved into a hidden window, destroyed, its connection
killed), follows the screen's size, and the guard stays idle meanwhile. The
client talks to the guard only through the descriptor it was handed.
Runs as root, like test_guard_service."""

import grp
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from harness import TIMEOUT, poll, stop  # noqa: E402
from test_guard_service import SESSION, GuardTest  # noqa: E402
from x_probe import Probe  # noqa: E402

COVER_NAME = "^ovguard cover$"
# Holds a process traced (PTRACE_SEIZE: it keeps running) until killed.
TRACER = textwrap.dedent(r"""
    import ctypes, sys, time
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    if libc.ptrace(0x4206, int(sys.argv[1]), None, None) != 0:
        print("failed", ctypes.get_errno(), flush=True)
        sys.exit(1)
    print("attached", flush=True)
    time.sleep(3600)
""")


class frozen:
    """Stops every thread of a process with the cgroup freezer, which, unlike
    SIGSTOP, its parent is not told of: the process just stalls."""

    def __init__(self, pid):
        self.pid = pid
        # The first version's freezer hierarchy, or the unified one's cgroup.freeze.
        v1 = "/sys/fs/cgroup/freezer"
        self.root = v1 if os.path.isdir(v1) else "/sys/fs/cgroup"
        self.state = ("freezer.state", "FROZEN", "THAWED") if self.root == v1 else ("cgroup.freeze", "1", "0")
        self.group = os.path.join(self.root, "ov-test-%d" % os.getpid())

    def _write(self, name, text):
        with open(os.path.join(self.group, name), "w") as f:
            f.write(text)

    def __enter__(self):
        try:
            os.makedirs(self.group, exist_ok=True)
            self._write("cgroup.procs", str(self.pid))
            self._write(self.state[0], self.state[1])
        except OSError as e:
            raise unittest.SkipTest("no cgroup freezer here: %s" % e)
        return self

    def __exit__(self, *exc):
        self._write(self.state[0], self.state[2])

        # With whatever it starts meanwhile.
        def moved_out():
            with open(os.path.join(self.group, "cgroup.procs")) as f:
                pids = f.read().split()
            for pid in pids:
                with open(os.path.join(self.root, "cgroup.procs"), "w") as f:
                    f.write(pid)
            try:
                os.rmdir(self.group)
                return True
            except OSError:
                return False
        poll(moved_out, interval=0.01, what="the stalled client out of the freezer's group")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def ended_or_gone(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in "ZX"
    except OSError:
        return True


def socket_inode(path):
    target = os.readlink(path)
    m = re.match(r"socket:\[(\d+)\]$", target)
    return int(m.group(1)) if m else None


def listening_unix_inodes():
    inodes = set()
    with open("/proc/net/unix") as f:
        next(f)
        for line in f:
            parts = line.split()
            if int(parts[3], 16) & 0x10000:  # accepting connections
                inodes.add(int(parts[6]))
    return inodes


def socket_inodes_of(pid):
    inodes = set()
    folder = "/proc/%d/fd" % pid
    for fd in os.listdir(folder):
        try:
            inode = socket_inode(os.path.join(folder, fd))
        except OSError:
            continue
        if inode:
            inodes.add(inode)
    return inodes


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


class LiveClient(GuardTest):
    """The real client under the guard."""

    def _stop_client(self):
        pass  # the service's clients are ended with the service

    def points(self):
        w, h = self.display.width, self.display.height
        return [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1), (w // 2, h // 2)]

    def test_the_channel_is_the_clients_alone_and_nothing_listens(self):
        self.announce_session()
        pid = self.wait_client(1)
        self.assertFalse(socket_inodes_of(self.guard.pid) & listening_unix_inodes(),
                         "the guard listens on a socket")
        self.assertFalse([p for p in os.listdir(self.workdir) if stat.S_ISSOCK(os.stat(os.path.join(self.workdir, p)).st_mode)])
        # The client holds its end as descriptor 3; the programs it started
        # (the browser's processes) do not have it.
        channel = socket_inode("/proc/%d/fd/3" % pid)
        self.assertIsNotNone(channel)
        helpers = descendants(pid)
        self.assertTrue(helpers, "the client started no browser process")
        for child in helpers:
            try:
                self.assertNotIn(channel, socket_inodes_of(child), "process %d has the guard's channel" % child)
            except FileNotFoundError:
                pass

    def test_a_stopped_client_is_covered_and_replaced_whatever_happens_to_its_lock(self):
        self.announce_session()
        first = self.wait_client(1)
        poll(lambda: not self.probe.desktop_shows(self.points()), what="the lock covering the desktop")
        lock = self.main_window()

        os.kill(first, signal.SIGSTOP)
        # What a customer's program does next to the stopped client's lock.
        self.display.xdotool("windowunmap", lock, check=False)
        self.display.run("xkill", "-id", str(lock), check=False)
        ended = r"ending the client of session %s \(process %d\): it was stopped" % (SESSION, first)
        samples, faults = 0, []
        deadline = time.monotonic() + 3 * TIMEOUT
        while time.monotonic() < deadline:
            covered_before = self.count(ended) >= 1  # the guard covers before it logs the end
            shows = self.probe.desktop_shows(self.points())
            if covered_before:
                samples += 1
                if shows:
                    faults.append(samples)
            if len(self.started_clients()) >= 2 and samples > 20:
                break
        self.assertTrue(self.count(ended), "the stop was not noticed")
        self.assertFalse(faults, "the desktop showed in %d of %d samples after the stop" % (len(faults), samples))
        second = self.wait_client(2)
        self.assertNotEqual(second, first)
        self.assertTrue(ended_or_gone(first), "the stopped client still runs")
        poll(lambda: not self.probe.desktop_shows(self.points()), what="the new lock covering the desktop")

    def test_a_lock_kept_from_its_grab_is_covered_then_replaced(self):
        # Another program holds the keyboard before the session starts: the
        # client's lock cannot hold, and says so.
        other = Probe(self.display.name)
        self.addCleanup(other.close)
        self.assertTrue(other.hold_keyboard())
        self.announce_session()
        first = poll(lambda: self.started_clients() and self.started_clients()[0], what="the first client")
        ended = r"ending the client of session %s \(process %d\): its lock did not hold for too long" % (SESSION, first)
        samples, faults = 0, []
        deadline = time.monotonic() + 3 * TIMEOUT
        while time.monotonic() < deadline and not self.count(ended):
            samples += 1
            if self.probe.desktop_shows(self.points()):
                faults.append(samples)
        self.assertTrue(self.count(ended), "the client whose lock never held was not ended")
        # Its end counts as one soon after its start: the next ones wait longer.
        poll(lambda: re.search(r"the client of session %s ended with signal 9 \(Killed\): its lock never held" %
                               SESSION, self.guard_text()), what="the end of a lock that never held")
        self.assertFalse(faults, "the desktop showed in %d of %d samples" % (len(faults), samples))
        self.assertIn("the cover of session %s is covering and grabbing" % SESSION, self.guard_text())
        self.assertNotIn("the lock is up in session %s" % SESSION, self.guard_text())
        # Once the keyboard is free, a lock holds and the cover goes.
        other.release_keyboard()
        poll(lambda: self.count(r"the lock is up in session %s" % SESSION), what="a lock that holds")

    def test_a_traced_client_is_refused_and_replaced(self):
        self.announce_session()
        self.wait_client(1)
        # Attached the moment the next client starts, as a customer's program
        # would try before the client made itself safe.
        starts = len(self.started_clients())
        lock_ups = self.count(r"the lock is up in session %s" % SESSION)
        os.kill(self.client.pid, signal.SIGKILL)
        pid = poll(lambda: len(self.started_clients()) > starts and self.started_clients()[starts],
                   interval=0.002, what="the next client")
        tracer = subprocess.Popen([sys.executable, "-c", TRACER, str(pid)], stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop, tracer)
        self.assertEqual(tracer.stdout.readline().strip(), "attached")
        refused = r"refused the client of session %s \(process %d\): it is traced by process %d" % (
            SESSION, pid, tracer.pid)
        poll(lambda: re.search(refused, self.guard_text()), what="the traced client refused")
        # Its channel is closed at once: it is never answered again. The
        # tracer holds its end back, yet a new client starts.
        poll(lambda: len(self.started_clients()) > starts + 1, what="a client after the traced one")
        poll(lambda: self.count(r"the lock is up in session %s" % SESSION) > lock_ups,
             what="the lock of the client after the traced one")
        self.assertFalse(os.path.exists("/proc/%d" % pid) and not ended_or_gone(pid), "the traced client runs on")
        w, h = self.display.width, self.display.height
        poll(lambda: not self.probe.desktop_shows([(0, 0), (w - 1, h - 1)]), what="the new lock covering")


    def test_a_tracer_of_one_thread_of_a_running_client_is_refused_too(self):
        self.announce_session()
        pid = self.wait_client(1)
        threads = poll(lambda: [int(t) for t in os.listdir("/proc/%d/task" % pid) if int(t) != pid],
                       what="the client's threads")
        tracer = subprocess.Popen([sys.executable, "-c", TRACER, str(threads[-1])], stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop, tracer)
        self.assertEqual(tracer.stdout.readline().strip(), "attached")
        poll(lambda: re.search(r"refused the client of session %s \(process %d\): it is traced by process %d" %
                               (SESSION, pid, tracer.pid), self.guard_text()), what="the traced client refused")
        poll(lambda: len(self.started_clients()) >= 2, what="a client after the traced one")


# A stand-in client: it reports through the heartbeat stand-in that its lock
# holds while $OV_HEARTBEAT_DIR/lock-up exists; once grab-server appears it
# takes a server grab (as the lock does for a moment) and stops itself while
# holding it, which freezes every other program on the display.
SERVER_GRABBER = textwrap.dedent(r"""
    #!/usr/bin/python3
    import ctypes, ctypes.util, os, signal, subprocess, time
    beats = os.environ["OV_HEARTBEAT_DIR"]
    channel = int(os.environ["OV_GUARD_FD"])
    heart = subprocess.Popen([%r], pass_fds=(channel,))
    while not os.path.exists(os.path.join(beats, "grab-server")):
        time.sleep(0.05)
    for name in ("grab-server", "lock-up"):
        os.remove(os.path.join(beats, name))
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XGrabServer.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    d = x.XOpenDisplay(None)
    x.XGrabServer(d)
    x.XSync(d, 0)
    heart.kill()
    os.kill(os.getpid(), signal.SIGSTOP)
    time.sleep(3600)
""").lstrip()


class ServerGrab(GuardTest):
    """A client stopped while it holds a server grab freezes every other X
    client: the guard's loop must go on, end it, and cover."""

    def setUp(self):
        folder = tempfile.mkdtemp(prefix="ov-grabber-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        self.client_program = os.path.join(folder, "server-grabber")
        with open(self.client_program, "w") as f:
            f.write(SERVER_GRABBER % os.environ.get("OV_HEARTBEAT_CLIENT", ""))
        os.chmod(self.client_program, 0o755)
        super().setUp()

    def more_client_env(self):
        self.beat_dir = os.path.join(self.workdir, "heartbeat")
        os.makedirs(self.beat_dir)
        os.chmod(self.beat_dir, 0o777)  # the stand-in takes its files away itself
        open(os.path.join(self.beat_dir, "lock-up"), "w").close()
        return ["OV_HEARTBEAT_DIR=" + self.beat_dir]

    def _stop_client(self):
        pass

    def _stop_guard(self):
        super()._stop_guard()
        # The stand-ins run as python3, which the harness does not look for;
        # each leads a process group of its own.
        for pid in self.started_clients():
            try:
                os.killpg(pid, signal.SIGKILL)
            except OSError:
                pass

    def test_a_client_stopped_while_it_holds_a_server_grab_is_ended_and_covered(self):
        if not os.access(os.environ.get("OV_HEARTBEAT_CLIENT", ""), os.X_OK):
            self.skipTest("the heartbeat stand-in is missing")
        self.announce_session()
        first = poll(lambda: self.started_clients() and self.started_clients()[0], what="the first client")
        poll(lambda: self.count(r"the lock is up in session %s" % SESSION), what="the stand-in's lock reported")
        open(os.path.join(self.beat_dir, "grab-server"), "w").close()
        ended = r"ending the client of session %s \(process %d\): it was stopped" % (SESSION, first)
        poll(lambda: self.count(ended), what="the stopped client ended")
        poll(lambda: len(self.started_clients()) >= 2, what="a new client")
        w, h = self.display.width, self.display.height
        points = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1), (w // 2, h // 2)]
        poll(lambda: not self.probe.desktop_shows(points) and not self.probe.input_free(),
             what="the display covered and grabbed")
        self.assertTrue(ended_or_gone(first), "the stopped client still runs")


class SetGroupIdClient(GuardTest):
    """The client installed as the package installs it: set-group-id to a
    group of its own (so that the kernel makes it non-dumpable from exec)."""

    GROUP = "ovguard-test-client"

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root")
        subprocess.run(["groupadd", "--system", self.GROUP], capture_output=True)
        folder = tempfile.mkdtemp(prefix="ov-setgid-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        built = os.path.dirname(os.path.realpath(os.environ.get("OV_CLIENT", "")))
        for name in os.listdir(built):
            if name == "ovclient" or name.endswith((".htm", ".wav")) or name == "hook.so":
                shutil.copy(os.path.join(built, name), folder)
        self.client_program = os.path.join(folder, "ovclient")
        os.chown(self.client_program, 0, grp.getgrnam(self.GROUP).gr_gid)
        os.chmod(self.client_program, 0o2755)
        super().setUp()

    def _stop_client(self):
        pass

    def test_a_set_group_id_client_gives_its_group_up_and_locks(self):
        self.announce_session()
        pid = self.wait_client(1)
        with open("/proc/%d/status" % pid) as f:
            gids = re.search(r"^Gid:\s+(.*)$", f.read(), re.M).group(1).split()
        self.assertEqual(gids, [str(self.user.pw_gid)] * 4, "the client kept the program's group")
        w, h = self.display.width, self.display.height
        poll(lambda: not self.probe.desktop_shows([(0, 0), (w - 1, h - 1)]), what="the lock covering")


class SilentClient(GuardTest):
    """A client that never reports: the guard's cover stays up, covering."""

    def setUp(self):
        folder = tempfile.mkdtemp(prefix="ov-silent-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        self.client_program = os.path.join(folder, "silent-client")
        with open(self.client_program, "w") as f:
            f.write("#!/bin/sh\nexec sleep 3600\n")
        os.chmod(self.client_program, 0o755)
        super().setUp()

    def _stop_client(self):
        pass

    def cover(self, display=None):
        return poll(lambda: (display or self.display).windows(name=COVER_NAME), what="the guard's cover")[0]

    def assert_covered(self, probe, points, what):
        poll(lambda: not probe.desktop_shows(points) and not probe.input_free(), what=what)


class CoverHolds(SilentClient):
    def test_the_cover_comes_back_after_each_attack_and_the_guard_stays_idle(self):
        w, h = self.display.width, self.display.height
        points = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1), (w // 2, h // 2)]
        # Another program holds the keyboard when the session starts: the
        # guard asks again and again, without keeping itself busy.
        other = Probe(self.display.name)
        self.addCleanup(other.close)
        self.assertTrue(other.hold_keyboard())
        self.announce_session()
        self.cover()
        self.assertCpuStaysLow()
        other.release_keyboard()
        self.assert_covered(self.probe, points, "the cover up and grabbing once the keyboard is free")

        attacks = (
            ("unmapped", lambda cover: self.display.xdotool("windowunmap", cover, check=False)),
            ("moved into a hidden window", self.probe.hide_inside_unmapped),
            ("destroyed", self.probe.destroy),
            ("its connection killed", lambda cover: self.display.run("xkill", "-id", str(cover), check=False)),
        )
        for what, attack in attacks:
            attack(self.cover())
            # Seen gone, or already back: either way it must be back now.
            self.assert_covered(self.probe, points, "the cover back after it was " + what)
            self.assertEqual(len(self.display.windows(name=COVER_NAME)), 1, what)
        self.assertIn("lost its display connection", self.guard_text())
        # A closed connection does not stay in the guard's poll set.
        self.assertCpuStaysLow()

    def assertCpuStaysLow(self, seconds=3.0):
        before = cpu_seconds(self.guard.pid)
        time.sleep(seconds)
        used = cpu_seconds(self.guard.pid) - before
        # A busy loop would use about all of it.
        self.assertLess(used, seconds / 6, "the guard used %.2f s of CPU in %.0f s" % (used, seconds))


class OverlayPainted(GuardTest):
    """A client whose lock never holds (the heartbeat stand-in): after its
    grace the guard's cover covers, and a program painting the Composite
    overlay window must not show above it."""

    def setUp(self):
        self.client_program = os.environ.get("OV_HEARTBEAT_CLIENT", "")
        self.attacker = os.environ.get("OV_LOCK_ATTACKER", "")
        if not os.access(self.client_program, os.X_OK) or not os.access(self.attacker, os.X_OK):
            self.skipTest("the heartbeat stand-in or ov_lock_attacker is missing")
        super().setUp()

    def more_client_env(self):
        beats = os.path.join(self.workdir, "heartbeat")
        os.makedirs(beats, mode=0o755)
        return ["OV_HEARTBEAT_DIR=" + beats]

    def _stop_client(self):
        pass

    def covering_only(self, text):
        """True when the cover's last change in the log is from holding the
        grabs below a client's coming lock to covering (below that lock, the
        cover lets it above)."""
        events = re.findall(r"(is covering and grabbing|is holding the grabs|is a backdrop|ending the client|"
                            r"cover removed)", text)
        return events[-2:] == ["is holding the grabs", "is covering and grabbing"]

    def test_nothing_painted_on_the_overlay_window_shows_above_the_cover(self):
        w, h = self.display.width, self.display.height
        points = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1), (w // 2, h // 2)]
        self.announce_session()
        painter = subprocess.Popen([self.attacker, "paint-overlay"], env=self.display.env, stdout=subprocess.PIPE,
                                   text=True)
        self.addCleanup(stop, painter)
        self.assertEqual(painter.stdout.readline().strip(), "ready")
        # Counted only while the log shows the cover covering from before a
        # sample to after it (in between it is a backdrop under the lock).
        # The guard logs a change just before it makes it: a sample counts
        # when the log already showed it at the sample before.
        counted, faults, previous = 0, [], None
        deadline = time.monotonic() + 3 * TIMEOUT
        while counted < 50 and time.monotonic() < deadline:
            before = self.guard_text()
            colours = [self.probe.pixel(x, y) for x, y in points]
            steady = before == previous and self.guard_text() == before
            previous = before
            if steady and self.covering_only(before):
                counted += 1
                if colours != [0] * len(points):
                    faults.append(colours)
        self.assertEqual(counted, 50, "the cover was not seen covering")
        self.assertFalse(faults, "something other than the cover showed: %s" % faults[:3])
        self.assertIsNone(painter.poll(), "the painter gave up")


class ScreenGrows(SilentClient):
    """On a nested X server whose screen can change size (Xephyr)."""

    def setUp(self):
        if not shutil.which("Xephyr") or not shutil.which("xrandr"):
            self.skipTest("Xephyr or xrandr missing")
        super().setUp()
        read_end, write_end = os.pipe()
        self.nested = subprocess.Popen(
            ["Xephyr", "-displayfd", str(write_end), "-screen", "1024x768", "-resizeable", "-nolisten", "tcp"],
            pass_fds=(write_end,), env=dict(os.environ, DISPLAY=self.display.name),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.nested_name = ":" + f.readline().strip()
        self.addCleanup(stop, self.nested)
        self.nested_env = dict(os.environ, DISPLAY=self.nested_name)
        self.nested_probe = Probe(self.nested_name)
        self.addCleanup(self.nested_probe.close)
        self.nested_probe.paint_desktop()

    def xrandr(self, *args):
        subprocess.run(["xrandr"] + list(args), env=self.nested_env, capture_output=True, timeout=30)

    def nested_size(self):
        out = subprocess.run(["xdpyinfo"], env=self.nested_env, capture_output=True, text=True).stdout
        return tuple(int(v) for v in re.search(r"dimensions:\s+(\d+)x(\d+)", out).groups())

    def cover_geometry(self):
        out = subprocess.run(["xdotool", "search", "--name", COVER_NAME, "getwindowgeometry", "--shell"],
                             env=self.nested_env, capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return tuple(int(values[k]) for k in ("WIDTH", "HEIGHT")) if "WIDTH" in values else None

    def test_the_cover_follows_the_screen_when_it_grows(self):
        self.xrandr("-s", "800x600")
        poll(lambda: self.nested_size() == (800, 600), what="the nested screen at 800x600")
        u = self.user
        self.logind.stdin.write("session %s %d %s %s %d\n" % (SESSION, u.pw_uid, u.pw_name, self.nested_name,
                                                              self.leader.pid))
        self.logind.stdin.flush()
        self.assertEqual(self.logind.stdout.readline().strip(), "ok")
        self.assert_covered(self.nested_probe, [(0, 0), (799, 599)], "the cover up at 800x600")

        self.xrandr("--output", "default", "--mode", "1024x768", "--fb", "1024x768")
        self.assertEqual(self.nested_size(), (1024, 768))
        corners = [(0, 0), (1023, 0), (0, 767), (1023, 767), (900, 700)]
        poll(lambda: self.cover_geometry() == (1024, 768), what="the cover at the new size")
        self.assert_covered(self.nested_probe, corners, "the grown screen covered")
        for _ in range(20):
            self.assertFalse(self.nested_probe.desktop_shows(corners), "the desktop showed on the grown screen")

        # Shrinking and growing again and again, with no pause between the two.
        for cycle in range(10):
            self.xrandr("-s", "800x600")
            self.xrandr("--output", "default", "--mode", "1024x768", "--fb", "1024x768")
            self.assertEqual(self.nested_size(), (1024, 768))
            poll(lambda: self.cover_geometry() == (1024, 768), what="the cover at the new size, cycle %d" % cycle)
            self.assertFalse(self.nested_probe.desktop_shows(corners), "the desktop showed, cycle %d" % cycle)


class Handover(GuardTest):
    """The guard's cover hands the keyboard and the pointer over to the
    client's lock with no moment in which another program could take them,
    and the lock knows the cover by the windows the guard names, not by a
    name any program can give its own window."""

    def setUp(self):
        self.attacker = os.environ.get("OV_LOCK_ATTACKER", "")
        if not os.access(self.attacker, os.X_OK):
            self.skipTest("ov_lock_attacker is missing")
        super().setUp()

    def _stop_client(self):
        pass  # the service's clients are ended with the service

    def attack(self, *args):
        attacker = subprocess.Popen([self.attacker, *args], env=self.display.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop, attacker)
        self.assertEqual(attacker.stdout.readline().strip(), "ready")
        return attacker

    def test_a_program_racing_for_the_input_never_gets_it_while_the_cover_hands_it_to_the_lock(self):
        racer = self.attack("race-grabs")
        # From the moment a client's start is in the log (the cover holds the
        # grabs by then) to its lock up: a try of the racer that began in
        # between was answered after the cover held them.
        spans = []
        for number in (1, 2):
            if number == 1:
                self.announce_session()
            else:
                os.kill(self.started_clients()[0], signal.SIGKILL)
            poll(lambda: len(self.started_clients()) >= number, interval=0.002, what="client %d started" % number)
            start = time.monotonic()
            poll(lambda: self.count(r"the lock is up in session %s" % SESSION) >= number, interval=0.002,
                 what="client %d's lock up" % number)
            spans.append((start, time.monotonic()))
        time.sleep(0.05)
        racer.terminate()
        seen = [(state, float(t), int(tries)) for state, t, tries in
                (line.split() for line in racer.communicate(timeout=TIMEOUT)[0].splitlines())]
        self.assertTrue(seen, "the racer printed nothing")
        for number, (start, end) in enumerate(spans, 1):
            during = [s for s in seen if start < s[1] < end]
            self.assertTrue(during, "the racer did not run while client %d came up" % number)
            self.assertFalse([s for s in during if s[0] == "free"],
                             "the racer got the keyboard or the pointer while client %d came up (%.6f to %.6f): %s" %
                             (number, start, end, [s for s in seen if s[0] == "free"]))
        # Both handovers went from the cover straight to the lock.
        self.assertGreaterEqual(self.client_text().count("taken over from the guard service's cover"), 2)
        self.assertFalse(self.probe.input_free())

    def test_a_lock_whose_start_stalls_stays_out_of_the_overlay_the_cover_stands_in(self):
        # The client's heartbeat stalls after its first report, as under
        # load: the cover covers again, with a part inside the Composite
        # overlay window. That part is the service's: the lock stays on the
        # root, where it is found, and takes the input from the cover.
        self.announce_session()
        pid = poll(lambda: self.started_clients() and self.started_clients()[0], interval=0.002,
                   what="the client started")
        covering = r"the cover of session %s is covering and grabbing" % SESSION
        covered = self.count(covering)
        poll(lambda: self.count(r"the client of session %s reports state" % SESSION), interval=0.002,
             what="the client's first report")
        with frozen(pid):
            poll(lambda: self.count(covering) > covered, what="the cover covering while the client is stalled")
            time.sleep(0.3)
        self.wait_client(1)
        self.assertNotIn("the lock moves into the overlay window", self.client_text())
        self.assertIn("taken over from the guard service's cover", self.client_text())
        self.assertFalse(self.probe.input_free())

    def test_a_window_named_like_the_cover_is_no_shield_for_a_grab(self):
        holder = self.attack("hold-grab-named", "ovguard cover")
        self.announce_session()
        self.wait_client(1)
        self.assertIn("took the keyboard and pointer from another program", self.client_text())
        self.assertFalse(self.probe.input_free(), "the lock is up but does not hold the keyboard and the pointer")
        w, h = self.display.width, self.display.height
        self.assertFalse(self.probe.desktop_shows([(0, 0), (w - 1, h - 1), (w // 2, h // 2)]))
        self.assertIsNone(holder.poll(), "the program holding the grab ended")
