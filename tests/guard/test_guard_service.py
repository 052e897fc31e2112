"""The guard service with the real programs: a stand-in logind on a private
bus announces a graphical session of a test user on a private display;
ovguard starts the client there as that user, covers the display when the
client is killed, keeps the security password, and ends clients it did not
start. Runs as root (it starts programs as another user)."""

import json
import os
import pwd
import re
import secrets
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from harness import CLIENT, E2ETest, NETCONFIG, TIMEOUT, ovreg, poll, stop  # noqa: E402
from x_probe import Probe  # noqa: E402

GUARD = os.environ.get("OV_GUARD", os.path.join(os.path.dirname(CLIENT), "ovguard"))
FAKE_LOGIND = os.environ.get("OV_FAKE_LOGIND", "")
PROBE_CLIENT = os.environ.get("OV_PROBE_CLIENT", "")
USER = "ovguard-test"
SESSION = "c7"
EVIL = "/tmp/ov-guard-evil"
CLIENT_GRACE_SECONDS = 1.5  # how long the guard's cover stays below a lock that does not hold yet


def test_user(name=USER):
    """A test user, made once: its own home, no login shell."""
    try:
        return pwd.getpwnam(name)
    except KeyError:
        home = os.path.join("/var/tmp", name)
        subprocess.run(["useradd", "--create-home", "--home-dir", home, "--shell", "/usr/sbin/nologin", name],
                       check=False, capture_output=True)
        return pwd.getpwnam(name)


def processes_of(exe):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) == exe:
                found.append(int(entry))
        except OSError:
            pass
    return found


def environment_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        return dict(e.decode("latin-1").split("=", 1) for e in f.read().split(b"\0") if b"=" in e)


def stat_of(pid, task=None):
    """The fields of /proc/<pid>/stat after the command's name (field 3 on)."""
    path = "/proc/%d/task/%s/stat" % (pid, task) if task else "/proc/%d/stat" % pid
    with open(path) as f:
        return f.read().rsplit(")", 1)[1].split()


def owner_of(pid):
    return os.stat("/proc/%d" % pid).st_uid


class GuardTest(E2ETest):
    client_program = None  # the client the service starts; ovclient when None
    user_name = USER

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root: the service starts the client as another user")
        for path in (GUARD, FAKE_LOGIND, "/usr/bin/dbus-daemon", "/usr/sbin/useradd"):
            if not path or not os.access(path, os.X_OK):
                self.skipTest("%s is missing" % (path or "the stand-in logind"))
        super().setUp()
        os.chmod(self.workdir, 0o755)  # the client, as the test user, reads the settings below it
        self.user = test_user(self.user_name)
        self.exe = os.path.realpath(self.client_program or CLIENT)
        self.probe = Probe(self.display.name)
        self.addCleanup(self.probe.close)
        self.probe.paint_desktop()
        self._prepare_user()
        self._start_bus_and_logind()
        self._start_guard()

    def _prepare_user(self):
        u = self.user
        runtime = "/run/user/%d" % u.pw_uid
        os.makedirs(runtime, exist_ok=True)
        os.chown(runtime, u.pw_uid, u.pw_gid)
        os.chmod(runtime, 0o700)
        # What a customer could put in their own files: none of it may reach the client.
        for path, text in ((".config/environment.d/ov.conf", "OV_REGISTRY_DIR=%s\n" % EVIL),
                           (".xsessionrc", "export OV_REGISTRY_DIR=%s\nexport LD_PRELOAD=%s/x.so\n" % (EVIL, EVIL))):
            full = os.path.join(u.pw_dir, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
            os.chown(full, u.pw_uid, u.pw_gid)
        # The session's X authorisation, as a display manager would write it.
        self.xauthority = os.path.join(u.pw_dir, ".Xauthority-test")
        number = self.display.name.lstrip(":").encode()
        field = lambda b: struct.pack(">H", len(b)) + b
        with open(self.xauthority, "wb") as f:
            f.write(struct.pack(">H", 256) + field(socket.gethostname().encode()) + field(number) +
                    field(b"MIT-MAGIC-COOKIE-1") + field(secrets.token_bytes(16)))
        os.chown(self.xauthority, u.pw_uid, u.pw_gid)
        self.client_log = os.path.join(self.workdir, "ovclient.log")
        open(self.client_log, "a").close()
        os.chown(self.client_log, u.pw_uid, u.pw_gid)
        # The session's leader, started with the session's environment (and
        # the customer's own variables, which must not matter).
        self.leader = subprocess.Popen(["sleep", "infinity"], user=u.pw_uid, group=u.pw_gid,
                                       env={"XAUTHORITY": self.xauthority, "OV_REGISTRY_DIR": EVIL,
                                            "LD_PRELOAD": EVIL + "/x.so"})
        self.addCleanup(stop, self.leader)

    def _start_bus_and_logind(self):
        self.bus = subprocess.Popen(["/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop, self.bus)
        self.bus_address = self.bus.stdout.readline().strip()
        self.assertTrue(self.bus_address, "the private bus did not start")
        self.logind_record = os.path.join(self.workdir, "logind.txt")
        self.logind = subprocess.Popen([FAKE_LOGIND, self.bus_address, self.logind_record],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.addCleanup(stop, self.logind)
        self.assertEqual(self.logind.stdout.readline().strip(), "ready")

    def _start_guard(self):
        self.password_file = os.path.join(self.workdir, "guard", "security-password")
        self.guard_log = os.path.join(self.workdir, "ovguard.log")
        flags = os.environ.get("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu")
        self.policy_root = os.path.join(self.workdir, "root")
        args = [GUARD, "--bus", self.bus_address,
                "--password-file", self.password_file, "--registry", self.registry, "--client", self.exe,
                "--policy-root", self.policy_root] + self.more_guard_options()
        for e in ["OV_REGISTRY_DIR=" + self.registry, "OV_LOG_FILE=" + self.client_log,
                  "QTWEBENGINE_CHROMIUM_FLAGS=" + flags] + self.more_client_env():
            args += ["--client-env", e]
        self.guard_out = open(self.guard_log, "w")
        self.guard = subprocess.Popen(args, stdout=self.guard_out, stderr=subprocess.STDOUT)
        self.addCleanup(self._stop_guard)
        poll(lambda: "ovguard: running" in self.guard_text(), what="ovguard running")

    def more_guard_options(self):
        return []

    def more_client_env(self):
        return []

    def _stop_guard(self):
        stop(self.guard)
        for pid in processes_of(self.exe):
            if owner_of(pid) == self.user.pw_uid:
                for kill in (lambda: os.killpg(pid, signal.SIGKILL), lambda: os.kill(pid, signal.SIGKILL)):
                    try:
                        kill()
                    except OSError:
                        pass
        self.guard_out.close()

    def guard_text(self):
        with open(self.guard_log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def count(self, pattern):
        return len(re.findall(pattern, self.guard_text()))

    def announce_session(self, verb="session", session=SESSION, leader=None):
        u = self.user
        self.logind.stdin.write("%s %s %d %s %s %d\n" % (verb, session, u.pw_uid, u.pw_name, self.display.name,
                                                        (leader or self.leader).pid))
        self.logind.stdin.flush()
        self.assertEqual(self.logind.stdout.readline().strip(), "ok")

    def started_clients(self):
        return [int(p) for p in re.findall(r"started the client in session %s as \S+, process (\d+)" % SESSION,
                                           self.guard_text())]

    def wait_client(self, number):
        """The pid of the number-th client the service started, once its full-screen lock is up."""
        pid = poll(lambda: len(self.started_clients()) >= number and self.started_clients()[number - 1],
                   what="client number %d" % number)
        self.client = FakePopen(pid)
        poll(lambda: self.count(r"the lock is up in session %s" % SESSION) >= number,
             what="client %d's lock up and the cover gone" % number)
        self.wait_lock_screen()
        return pid

    def client_text(self):
        with open(self.client_log, encoding="latin-1") as f:
            return f.read()

    def wait_lock_screen(self):
        """The main window once the lock's cover covers the screen. A lock that
        moved into the Composite overlay window is not found by a search from
        the root: for it, the screen black at its corners and centre and the
        input held do; it has no main window to return."""
        w, h = self.display.width, self.display.height
        points = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1), (w // 2, h // 2)]

        def covered():
            covers = self.display.xdotool("search", "--onlyvisible", "--class", "^OvLockCover$", check=False).split()
            if any((lambda g: g and g[2] >= w and g[3] >= h)(self.display.geometry(int(c))) for c in covers):
                return "root"
            if "the lock moves into the overlay window" in self.client_text() and \
                    not self.probe.desktop_shows(points) and not self.probe.input_free():
                return "overlay"
            return None
        return self.main_window() if poll(covered, what="the lock's cover over the screen") == "root" else None


class FakePopen:
    """Enough of a Popen for the harness's helpers, for a process the service started."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        return None if os.path.exists("/proc/%d" % self.pid) else 0

    def wait(self, timeout=None):
        poll(lambda: not os.path.exists("/proc/%d" % self.pid), timeout=timeout or TIMEOUT, interval=0.05,
             what="process %d to end" % self.pid)
        return 0


class GuardService(GuardTest):
    def _stop_client(self):
        pass  # the service's clients are ended with the service

    def test_the_client_runs_as_the_user_with_the_services_environment_and_alone(self):
        self.announce_session()
        pid = self.wait_client(1)
        self.assertEqual(owner_of(pid), self.user.pw_uid)
        env = environment_of(pid)
        self.assertEqual(env["DISPLAY"], self.display.name)
        self.assertEqual(env["XAUTHORITY"], self.xauthority)
        self.assertEqual(env["PATH"], "/usr/local/bin:/usr/bin:/bin")
        self.assertEqual(env["HOME"], self.user.pw_dir)
        self.assertEqual(env["OV_REGISTRY_DIR"], self.registry)
        self.assertNotIn("LD_PRELOAD", env)
        self.assertFalse([v for v in env.values() if EVIL in v], env)
        # The service runs ahead of the customer's programs; its client gets
        # none of that: no thread of it has a real-time policy (1, 2) or a
        # negative nice value, and its main thread the ordinary ones.
        policy_and_nice = lambda stat: (int(stat[41 - 3]), int(stat[19 - 3]))  # fields 41 and 19
        guard_policy, guard_nice = policy_and_nice(stat_of(self.guard.pid))
        self.assertTrue(guard_policy == 1 or guard_nice < 0, (guard_policy, guard_nice))
        self.assertEqual(policy_and_nice(stat_of(pid)), (0, 0))
        for task in os.listdir("/proc/%d/task" % pid):
            policy, nice = policy_and_nice(stat_of(pid, task))
            self.assertTrue(policy not in (1, 2) and nice >= 0, "thread %s of the client: policy %d, nice %d" %
                            (task, policy, nice))
        # It answers the café named in the machine settings, not the customer's.
        self.server.wait_for(r"^<- \S+: 5\|PC-01\|")

        # A second client started by hand, with its own lock file, is ended.
        other_runtime = tempfile.mkdtemp(prefix="ov-guard-runtime-")
        self.addCleanup(shutil.rmtree, other_runtime, True)
        os.chown(other_runtime, self.user.pw_uid, self.user.pw_gid)
        by_hand = subprocess.Popen([self.exe], user=self.user.pw_uid, group=self.user.pw_gid,
                                   env={"DISPLAY": self.display.name, "XDG_RUNTIME_DIR": other_runtime,
                                        "HOME": self.user.pw_dir, "OV_REGISTRY_DIR": EVIL},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, by_hand)
        self.assertEqual(by_hand.wait(TIMEOUT), -signal.SIGKILL)
        self.assertIn("ended a client this service did not start: process %d" % by_hand.pid, self.guard_text())
        self.assertTrue(os.path.exists("/proc/%d" % pid), "the service's own client was ended too")

    def test_a_killed_client_leaves_no_open_desktop_until_the_new_lock_is_up(self):
        self.announce_session()
        first = self.wait_client(1)
        w, h = self.display.width, self.display.height
        points = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1), (w // 2, h // 2)]
        # The lock window itself is hidden for a moment whenever it is placed
        # again; it is not the service's to cover then.
        poll(lambda: not self.probe.desktop_shows(points), what="the lock covering the desktop")

        lock_ups = self.count(r"the lock is up in session %s" % SESSION)
        os.kill(first, signal.SIGKILL)
        ended = r"ended with signal 9 \(Killed\)"
        samples, faults = 0, []
        deadline = time.monotonic() + 3 * TIMEOUT
        while time.monotonic() < deadline:
            covered_before = self.count(ended) >= 1  # the service covers before it logs the end
            # The cover hands the keyboard and the pointer straight to the new
            # lock: they are never free in between.
            shows, free = self.probe.desktop_shows(points), self.probe.input_free()
            removed_after = self.count(r"the lock is up in session %s" % SESSION) > lock_ups
            if covered_before and not removed_after:
                samples += 1
                if shows or free:
                    faults.append("desktop shows" if shows else "keyboard or pointer free")
            if removed_after:
                break
        self.assertTrue(removed_after, "the new client's lock never came up")
        self.assertFalse(faults, "%d of %d samples between the kill and the new lock: %s" %
                         (len(faults), samples, faults[:5]))
        self.assertGreater(samples, 3)
        second = self.wait_client(2)
        self.assertNotEqual(second, first)
        poll(lambda: not self.probe.desktop_shows(points), what="the new lock covering the desktop")

    def test_a_killed_clients_lock_covers_until_the_service_has_taken_its_place(self):
        self.announce_session()
        first = self.wait_client(1)
        w, h = self.display.width, self.display.height
        points = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1), (w // 2, h // 2)]
        poll(lambda: not self.probe.desktop_shows(points), what="the lock covering the desktop")
        covers = lambda: set(self.display.xdotool("search", "--class", "^OvLockCover$", check=False).split())
        old = covers()
        self.assertTrue(old, "no lock cover found")
        page = self.main_window()
        # The service is held back, as on a loaded machine: between the
        # client's death and the service's cover, only the dead client's
        # lock window covers the display.
        os.kill(self.guard.pid, signal.SIGSTOP)
        try:
            os.kill(first, signal.SIGKILL)
            poll(lambda: open("/proc/%d/stat" % first).read().rsplit(")", 1)[1].split()[0] == "Z",
                 what="the killed client gone")
            poll(lambda: page not in self.display.windows(pid=first, visible=False),
                 what="the X server dropping the dead client's page")
            for _ in range(10):
                self.assertFalse(self.probe.desktop_shows(points), "the desktop showed after the client died")
        finally:
            os.kill(self.guard.pid, signal.SIGCONT)
        # The service covers, takes the keyboard and the pointer, and then
        # frees what the dead client left.
        poll(lambda: not (old & covers()), what="the dead client's lock window freed")
        self.wait_client(2)
        poll(lambda: not self.probe.desktop_shows(points), what="the new lock covering the desktop")

    def test_the_security_password_holds_after_a_restart_and_wrong_ones_get_slower(self):
        self.announce_session()
        self.wait_client(1)
        self.wait_page("Orvane Café")
        self.server.send("secure 1 s3cret 0")
        poll(lambda: re.search(r"left\s+REG_SZ\s+1\s*$", ovreg(self.registry, "query", NETCONFIG), re.M),
             what="the security flag in the machine settings")
        self.assertNotRegex(ovreg(self.registry, "query", NETCONFIG), r"(?i)window")
        poll(lambda: os.path.exists(self.password_file), what="the password's hash")
        st = os.stat(self.password_file)
        self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)), (0, 0o600))
        with open(self.password_file) as f:
            self.assertNotIn("s3cret", f.read())

        os.kill(self.client.pid, signal.SIGKILL)
        self.wait_client(2)
        self.wait_page("Orvane Café")
        main = self.main_window()

        def attempt(password):
            """Opens the password page from the lock screen, types the password
            and presses cmdSecureClose; the seconds until the "Wrong password"
            box shows, or None when the client ended instead. Keys that came
            before the page took them (it tells nobody when it is ready) are
            typed again: they reached no check."""
            for _ in range(5):
                if not self.display.windows(name="^DA Duvuradaduv$"):
                    self.press(main, "cmdCloseWorkstation")
                dialog = self.display.wait_window("^DA Duvuradaduv$")
                self.activate(dialog)
                self.display.click(dialog, 3, 3)
                self.display.keys("Tab")  # the page's first control: the password
                self.display.keys("ctrl+a")
                self.display.type(password)
                self.display.keys("Tab")  # cmdSecureClose
                checks = self.count("a wrong security password")
                start = time.monotonic()
                self.display.keys("space")
                try:
                    box = poll(lambda: self.display.windows(name="^Orvane Workstation$") or
                               self.client.poll() is not None, timeout=15, interval=0.02, what="an answer")
                except AssertionError:
                    if self.count("a wrong security password") == checks:
                        continue
                    raise
                took = time.monotonic() - start
                if box is True:
                    return None
                self.dismiss(box[0])
                return took
            self.fail("the password page never took the keys")

        delays = [attempt("wrong%d" % i) for i in range(3)]
        self.assertNotIn(None, delays)
        # Checking a password takes its own time on a loaded machine; the
        # third wrong one waits 4 s against 1 s and 2 s before it.
        self.assertLess(delays[0], delays[2], delays)
        self.assertLess(delays[1], delays[2], delays)
        self.assertIsNone(attempt("s3cret"), "the right password did not close the client")
        poll(lambda: "closed as the café asked" in self.guard_text(), what="the clean close in the service's log")
        self.assertEqual(len(self.started_clients()), 2, "a client closed by the password was started again")


class FailingClient(GuardTest):
    """A client that cannot be kept running: its session is locked, then ended."""

    client_program = "/bin/false"

    def _stop_client(self):
        pass

    def test_a_session_whose_client_keeps_failing_is_locked_then_ended_and_stays_covered(self):
        self.configure(ClientRestartLimit=4)
        self.announce_session()
        record = lambda: open(self.logind_record).read() if os.path.exists(self.logind_record) else ""
        poll(lambda: "TerminateSession %s" % SESSION in record(), what="the session ended through logind")
        self.assertEqual(record().splitlines()[0], "LockSession %s" % SESSION)
        self.assertEqual(self.count(r"started the client in session %s" % SESSION), 4)
        w, h = self.display.width, self.display.height
        self.assertFalse(self.probe.desktop_shows([(0, 0), (w - 1, h - 1), (w // 2, h // 2)]),
                         "the desktop shows while no client runs")
        self.assertFalse(self.probe.input_free(), "the keyboard and pointer are free while no client runs")


class SessionRules(GuardTest):
    """The café's rules that need root reach the system through the service."""

    def _stop_client(self):
        pass  # the service's clients are ended with the service

    def test_a_sessions_urls_and_shutdown_block_reach_the_browsers_and_logind_until_the_default_policy(self):
        self.announce_session()
        self.wait_client(1)
        os.makedirs(os.path.join(self.policy_root, "etc/chromium"))  # Chromium is installed
        chromium = os.path.join(self.policy_root, "etc/chromium/policies/managed/orvane-disallowed-urls.json")
        record = lambda: open(self.logind_record).read() if os.path.exists(self.logind_record) else ""
        self.server.send("secure 0 x 1")  # the default policy when the client closes
        self.log_on("1002", "secret")
        # The session's profile bars "casino" and blocks shutdown from the desktop.
        poll(lambda: os.path.exists(chromium), what="the browsers' policy written")
        with open(chromium) as f:
            self.assertTrue(any("casino" in p for p in json.load(f)["URLBlocklist"]))
        poll(lambda: "Inhibit shutdown block" in record(), what="the shutdown inhibitor taken")
        self.server.send("close")
        poll(lambda: "closed as the café asked" in self.guard_text(), what="the café's close taken as final")
        self.assertIn("the café's close command reached the client of session %s" % SESSION, self.guard_text())
        poll(lambda: not os.path.exists(chromium), what="the browsers' policy taken away")
        poll(lambda: "Released shutdown" in record(), what="the shutdown inhibitor released")
        self.assertEqual(os.listdir(os.path.join(self.policy_root, "etc/chromium")), [],
                         "folders the service made are left behind")
        self.assertEqual(len(self.started_clients()), 1, "a client the café closed was started again")


class StaffPassword(GuardTest):
    """The service's own word on staff actions, tried by a program that
    speaks the client's channel directly: an end is final only after the
    service checked the password for it or heard the café's close command,
    and the network settings are written only after their password."""

    client_program = PROBE_CLIENT or "/nonexistent"
    points = None

    def setUp(self):
        if not PROBE_CLIENT:
            self.skipTest("the probe client is missing")
        super().setUp()
        w, h = self.display.width, self.display.height
        self.points = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1), (w // 2, h // 2)]

    def _stop_client(self):
        pass

    def more_client_env(self):
        return ["OV_PROBE_SCRIPT=" + os.path.join(self.workdir, "probe-script"),
                "OV_PROBE_OUT=" + os.path.join(self.workdir, "probe-out")]

    def run_probe(self, *starts):
        """One line of steps for each start of the client; the last serves the later ones."""
        with open(os.path.join(self.workdir, "probe-script"), "w") as f:
            f.write("\n".join(starts) + "\n")
        out = os.path.join(self.workdir, "probe-out")
        open(out, "w").close()
        os.chown(out, self.user.pw_uid, self.user.pw_gid)
        self.announce_session()

    def probe_said(self):
        with open(os.path.join(self.workdir, "probe-out")) as f:
            return f.read().split("\n")[:-1]

    def assert_final_close(self, starts):
        poll(lambda: "closed as the café asked" in self.guard_text(), what="the end taken as final")
        time.sleep(1)  # a restart would come at once
        self.assertEqual(len(self.started_clients()), starts, self.guard_text())

    def test_an_exit_with_code_0_nobody_asked_for_is_covered_and_started_again(self):
        self.run_probe("exit 0", "wait")
        poll(lambda: "start 2" in self.probe_said(), what="the client started again")
        self.assertIn("ended with exit code 0: ended unasked (no close was asked for)", self.guard_text())
        self.assertNotIn("closed as the café asked", self.guard_text())
        # The new client reports a lock that is not up: through its grace and
        # after it, the cover keeps the keyboard and the mouse.
        deadline = time.monotonic() + CLIENT_GRACE_SECONDS + 0.5
        while time.monotonic() < deadline:
            self.assertFalse(self.probe.desktop_shows(self.points), "the desktop shows after an unasked exit")
            self.assertFalse(self.probe.input_free(), "the keyboard or the mouse is free under a lock that is not up")
        poll(lambda: self.count(r"the cover of session %s is covering and grabbing" % SESSION) >= 3,
             what="the cover covering after the grace")

    def test_a_close_is_final_only_after_the_password_for_it(self):
        self.run_probe("hold; setpw s3cret; check close wrong; check settings s3cret; exit 0",
                       "hold; check close s3cret; exit 0")
        poll(lambda: "start 2" in self.probe_said(), what="the client started again after a wrong password")
        self.assertIn("ended unasked (no close was asked for)", self.guard_text())
        self.assert_final_close(2)
        self.assertEqual(self.probe_said(), ["start 1", "setpw 1", "check close 0", "check settings 1",
                                             "start 2", "check close 1"])
        self.assertIn("the security password was given to close the client of session %s" % SESSION,
                      self.guard_text())

    def test_the_cafes_close_command_makes_the_end_final(self):
        self.run_probe("hold; closeasked; exit 0")
        self.assert_final_close(1)
        self.assertEqual(self.probe_said(), ["start 1", "closeasked"])

    def test_network_settings_are_written_only_after_the_password_for_them(self):
        self.run_probe("hold; setpw s3cret; save Server 10.9.9.9; save left 0; check settings wrong; "
                       "save Server 10.9.9.9; check close s3cret; save Port 7777; check settings s3cret; "
                       "save Server 10.9.9.9; save Port 7777; save WorkstationName PC-09; wait")
        poll(lambda: "save WorkstationName 1" in self.probe_said(), timeout=3 * TIMEOUT, what="the probe's steps")
        self.assertEqual(self.probe_said(), [
            "start 1", "setpw 1",
            "save Server 0", "save left 1",  # the café's security flag needs no password
            "check settings 0", "save Server 0",
            "check close 1", "save Port 0",  # the password for a close opens no settings
            "check settings 1", "save Server 1", "save Port 1", "save WorkstationName 1"])
        self.assertIn("refused to write NetConfig\\Server in session %s" % SESSION, self.guard_text())
        values = ovreg(self.registry, "query", NETCONFIG)
        self.assertRegex(values, r"Server\s+REG_SZ\s+10\.9\.9\.9")
        self.assertRegex(values, r"Port\s+REG_SZ\s+7777")
        self.assertRegex(values, r"left\s+REG_SZ\s+0")


class SettingsFolder(E2ETest):
    """Without the service: a machine settings folder others may write is refused."""

    def test_a_settings_folder_others_may_write_is_refused_and_logged(self):
        os.chmod(self.registry, 0o777)
        self.start_client(wait_greeting=False)
        poll(lambda: "the machine settings are not used" in self.log_text(), what="the refusal in the log")
        self.assertIn("writable by other users", self.log_text())
        self.main_window()  # the lock is up, not connected: the server's address was not read
        self.assertFalse(self.server.matching(r"^<- \S+: 5\|"), "the client used the refused settings")
