"""A fresh desktop session for every customer: the real ovguard, a customer
account of the tests' own, the stand-in logind and a stand-in client that
sends the heartbeat with the state the test writes. At the end of a
customer's session nothing the customer started or left in the home reaches
the next session, and nothing of anyone else is touched. Runs as root."""

import os
import re
import signal
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from test_guard_service import SESSION, GuardTest, ovreg, poll, stop, test_user  # noqa: E402
from harness import NETCONFIG, OVREG, TIMEOUT  # noqa: E402

HEARTBEAT_CLIENT = os.environ.get("OV_HEARTBEAT_CLIENT", "")
CUSTOMER = "ovguard-customer"
OTHER = "ovguard-other"
NEXT = "c8"


def describe(root):
    """Every entry below root (root itself as "."): type and mode, owner,
    and the bytes of a file or the target of a link."""
    out = {}

    def one(path, key):
        st = os.lstat(path)
        d = (st.st_mode, st.st_uid, st.st_gid)
        if stat.S_ISREG(st.st_mode):
            with open(path, "rb") as f:
                d += (f.read(),)
        elif stat.S_ISLNK(st.st_mode):
            d += (os.readlink(path),)
        out[key] = d

    one(root, ".")
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            one(path, os.path.relpath(path, root))
    return out


def processes_of_user(uid):
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/status" % entry) as f:
                status = f.read()
            if re.search(r"^State:\s+Z", status, re.M):
                continue
            if int(re.search(r"^Uid:\s+(\d+)", status, re.M).group(1)) == uid:
                found[int(entry)] = os.readlink("/proc/%s/exe" % entry)
        except (OSError, AttributeError):
            pass
    return found


class FreshSession(GuardTest):
    user_name = CUSTOMER
    client_program = HEARTBEAT_CLIENT or "/nonexistent"

    def setUp(self):
        if not HEARTBEAT_CLIENT:
            self.skipTest("the stand-in client is not built")
        super().setUp()
        self.configure(CustomerAccount=CUSTOMER)
        self.record = lambda: open(self.logind_record).read() if os.path.exists(self.logind_record) else ""
        self.write_state(-1)
        self.lock_up(True)

    # The customer's home as staff prepared it; the test user's X cookie
    # (written by the fixture) is part of it.
    def _prepare_user(self):
        home = self.user.pw_dir
        subprocess.run(["find", home, "-mindepth", "1", "-delete"], check=True)
        for path, text in ((".config/autostart/panel.desktop", "[Desktop Entry]\nExec=panel\n"),
                           ("Documents/welcome.txt", "Welcome\n"), (".bashrc", "PS1='$ '\n")):
            full = os.path.join(home, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        os.makedirs(os.path.join(home, "Downloads"))
        subprocess.run(["chown", "-R", "%d:%d" % (self.user.pw_uid, self.user.pw_gid), home], check=True)
        os.chmod(home, 0o750)
        super()._prepare_user()

    def more_guard_options(self):
        self.template = os.path.join(self.workdir, "home-template")
        self.linger = os.path.join(self.workdir, "linger")
        os.makedirs(self.linger)
        open(os.path.join(self.linger, CUSTOMER), "w").close()
        return ["--home-template", self.template, "--linger-dir", self.linger, "--next-session-wait", "1500"]

    def more_client_env(self):
        self.beat_dir = os.path.join(self.workdir, "heartbeat")
        os.makedirs(self.beat_dir, mode=0o755)
        return ["OV_HEARTBEAT_DIR=" + self.beat_dir]

    def _stop_client(self):
        pass  # the service's clients are ended with the service

    def write_state(self, state):
        with open(os.path.join(self.beat_dir, "state.new"), "w") as f:
            f.write("%d\n" % state)
        os.chmod(os.path.join(self.beat_dir, "state.new"), 0o644)
        os.rename(os.path.join(self.beat_dir, "state.new"), os.path.join(self.beat_dir, "state"))

    def report(self, state, session=SESSION, times=1):
        """Has the session's client report the state, and waits until the service heard it."""
        line = "the client of session %s reports state %d" % (session, state)
        self.write_state(state)
        poll(lambda: self.guard_text().count(line) >= times, what="state %d heard" % state)

    def lock_up(self, up):
        path = os.path.join(self.beat_dir, "lock-up")
        if up:
            open(path, "w").close()
        elif os.path.exists(path):
            os.remove(path)

    def save_template(self):
        env = dict(os.environ, OV_REGISTRY_DIR=self.registry, OV_HOME_TEMPLATE=self.template)
        r = subprocess.run([OVREG, "home", "save"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(self.template).st_mode), 0o700)
        self.assertEqual(os.stat(self.template).st_uid, 0)

    def as_customer(self, script, wait=True):
        u = self.user
        env = {"HOME": u.pw_dir, "DISPLAY": self.display.name, "XAUTHORITY": self.xauthority,
               "PATH": "/usr/bin:/bin"}
        p = subprocess.Popen(["sh", "-c", script], user=u.pw_uid, group=u.pw_gid, env=env, cwd=u.pw_dir,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, p)
        if wait:
            self.assertEqual(p.wait(TIMEOUT), 0, script)
        return p

    def client_of(self, session, number=1):
        pattern = r"started the client in session %s as \S+, process (\d+)" % session
        return poll(lambda: len(re.findall(pattern, self.guard_text())) >= number and
                    int(re.findall(pattern, self.guard_text())[number - 1]), what="client %d of %s" % (number, session))

    @staticmethod
    def command_of(pid):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            return None
        name = os.path.basename(words[0].decode())
        return "sleep 1000" if name == "sleep" and words[1:2] == [b"1000"] else name

    def start_session(self):
        self.announce_session()
        self.client_of(SESSION)
        poll(lambda: "the lock is up in session %s" % SESSION in self.guard_text(), what="the first lock up")

    def test_the_end_of_a_customer_session_leaves_nothing_for_the_next_one(self):
        self.save_template()
        template = describe(os.path.join(self.template, "home"))
        other = test_user(OTHER)
        other_file = os.path.join(other.pw_dir, "keep.txt")
        with open(other_file, "w") as f:
            f.write("another user's file\n")
        os.chown(other_file, other.pw_uid, other.pw_gid)
        other_before = describe(other.pw_dir)
        others_process = subprocess.Popen(["sleep", "1000"], user=other.pw_uid, group=other.pw_gid)
        self.addCleanup(stop, others_process)
        decoy = os.path.join(self.workdir, "decoy")
        os.makedirs(decoy)
        with open(os.path.join(decoy, "system.conf"), "w") as f:
            f.write("a file outside the home\n")
        decoy_before = describe(decoy)
        etc_before = set(os.listdir("/etc"))

        self.start_session()
        self.report(1)
        home = self.user.pw_dir
        # What a customer leaves running: a loop in a session of its own, a
        # double-forked process, a process that forks every 10 ms, and a
        # raw-key listener on the display.
        self.as_customer("setsid sh -c 'while :; do sleep 0.1; done' >/dev/null 2>&1 < /dev/null &")
        self.as_customer("(sh -c 'trap \"\" TERM HUP; exec sleep 1000' &) &")
        self.as_customer("while :; do sleep 1000 & sleep 0.01; done", wait=False)
        listener = self.as_customer("exec xinput test-xi2 --root", wait=False)
        # ...and in the home: an autostart entry, a download, a browser
        # profile, a folder swapped for a link outside and a link to /etc.
        self.as_customer("mkdir -p .config/autostart Downloads .mozilla/firefox/abcd.default-esr && "
                         "printf '[Desktop Entry]\\nExec=sh -c keylogger\\n' > .config/autostart/evil.desktop && "
                         "echo statement > Downloads/bank.pdf && "
                         "echo 'sid=42' > .mozilla/firefox/abcd.default-esr/cookies.sqlite && "
                         "echo changed > .bashrc && rm -r Documents && ln -s %s Documents && "
                         "ln -s /etc etc-link" % decoy)
        poll(lambda: len(processes_of_user(self.user.pw_uid)) >= 8, what="the customer's processes")
        left_behind = {pid for pid, exe in processes_of_user(self.user.pw_uid).items() if exe != self.exe}
        self.assertIn(listener.pid, left_behind)
        long_lived = {pid for pid in left_behind if self.command_of(pid) in ("sh", "sleep 1000", "xinput")}

        # A dropped link and the locked state 2 during the session end nothing.
        self.report(-1, times=2)  # the client's first report was -1 too
        self.report(1, times=2)
        self.report(2)
        self.report(1, times=3)
        # A client started again during the session does not forget it.
        os.kill(self.client_of(SESSION), signal.SIGKILL)
        self.client_of(SESSION, 2)
        self.assertNotIn("TerminateSession", self.record())
        self.assertIsNone(listener.poll(), "the raw-key listener ended before the session did")
        self.assertTrue(all(os.path.exists("/proc/%d" % pid) for pid in left_behind if pid in long_lived))

        # The session's end; the display manager logs the account in again at once.
        new_leader = subprocess.Popen(["sleep", "infinity"], env={"XAUTHORITY": self.xauthority})
        self.addCleanup(stop, new_leader)
        self.announce_session(verb="successor", session=NEXT, leader=new_leader)
        self.lock_up(False)
        self.write_state(0)
        poll(lambda: "reset in" in self.guard_text(), what="the desktop session reset")
        self.assertIn("TerminateSession %s" % SESSION, self.record())
        self.assertIn("SetUserLinger %d 0" % self.user.pw_uid, self.record())
        self.assertFalse(os.path.exists(os.path.join(self.linger, CUSTOMER)), "lingering still on")
        new_client = self.client_of(NEXT)
        survivors = {pid: exe for pid, exe in processes_of_user(self.user.pw_uid).items() if pid != new_client}
        self.assertEqual(survivors, {}, "processes of the customer outlived the session")
        self.assertFalse(os.path.exists("/proc/%d" % listener.pid) and listener.poll() is None)
        self.assertEqual(describe(home), template, "the home differs from the template")
        self.assertEqual(describe(decoy), decoy_before)
        self.assertTrue(etc_before <= set(os.listdir("/etc")), "files went from /etc")

        # The next session's client runs under the cover until its lock is up
        # (the cover lets the keyboard and the pointer go for the new lock to
        # take them once that client reports).
        w, h = self.display.width, self.display.height
        points = [(0, 0), (w - 1, h - 1), (w // 2, h // 2)]
        self.assertFalse(self.probe.desktop_shows(points), "the desktop shows before the new lock")
        self.assertNotIn("the lock is up in session %s" % NEXT, self.guard_text())
        self.lock_up(True)
        poll(lambda: "the lock is up in session %s" % NEXT in self.guard_text(), what="the new lock up")

        # Nobody else's processes or files were touched.
        self.assertIsNone(others_process.poll(), "another user's process was ended")
        self.assertEqual(describe(other.pw_dir), other_before)
        # The next session's customer state 0 without a customer ends nothing.
        self.report(0, session=NEXT)
        self.assertEqual(self.record().count("TerminateSession"), 1)

    def test_without_a_template_the_processes_end_and_the_home_is_kept(self):
        self.start_session()
        self.report(1)
        self.as_customer("setsid sh -c 'while :; do sleep 0.1; done' & echo kept > Downloads/file")
        poll(lambda: len(processes_of_user(self.user.pw_uid)) >= 3, what="the customer's loop")
        self.report(0)
        poll(lambda: "reset in" in self.guard_text(), what="the desktop session reset")
        self.assertIn("the home of %s is kept" % CUSTOMER, self.guard_text())
        self.assertEqual(processes_of_user(self.user.pw_uid), {})
        with open(os.path.join(self.user.pw_dir, "Downloads", "file")) as f:
            self.assertEqual(f.read(), "kept\n")
        # No new session came: that is said loudly, the display stays covered
        # and the client is not started again.
        poll(lambda: "NO NEW SESSION of %s" % CUSTOMER in self.guard_text(), what="the missing session logged")
        self.assertEqual(len(re.findall(r"started the client in session %s" % SESSION, self.guard_text())), 1)
        w, h = self.display.width, self.display.height
        self.assertFalse(self.probe.desktop_shows([(0, 0), (w - 1, h - 1), (w // 2, h // 2)]))
        self.assertFalse(self.probe.input_free())

    def test_a_customer_who_logs_out_during_a_session_leaves_nothing_running(self):
        self.save_template()
        self.start_session()
        self.report(1)
        self.as_customer("setsid sh -c 'while :; do sleep 0.1; done' >/dev/null 2>&1 </dev/null & "
                         "echo mine > Downloads/left.txt")
        # The customer logs out from the desktop: logind reports the session gone.
        self.logind.stdin.write("remove %s\n" % SESSION)
        self.logind.stdin.flush()
        self.assertEqual(self.logind.stdout.readline().strip(), "ok")
        poll(lambda: "reset in" in self.guard_text(), what="the desktop session reset")
        self.assertEqual(processes_of_user(self.user.pw_uid), {})
        self.assertFalse(os.path.exists(os.path.join(self.user.pw_dir, "Downloads", "left.txt")))
        # The display stays covered until the next session's lock.
        self.assertFalse(self.probe.input_free())
