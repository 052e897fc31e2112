"""Benchmark: from the end of a customer's session (state 0) to the lock up in
the fresh desktop session, with the stand-in logind starting the next
session at once, for a home of 2,000 files; with the share spent killing the
customer's processes and restoring the home. The baselines, measured in the
same run: the guard's ordinary restart of a killed client (kill to the new
client's lock up), and `cp -a` of the same home. Prints median and p95, the
ratios, and the load average.

Run as root on a build with the tests:
  flock /tmp/ovguard-tests.lock python3 bench/fresh_session.py [build dir]
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build"))
for name, exe in (("OV_CLIENT", "ovclient"), ("OV_CAFE_SIM", "cafe-sim"), ("OV_OVREG", "ovreg"),
                  ("OV_GUARD", "ovguard"), ("OV_FAKE_LOGIND", "tests/posix/ov_fake_logind"),
                  ("OV_HEARTBEAT_CLIENT", "tests/guard/ov_heartbeat_client")):
    os.environ.setdefault(name, os.path.join(BUILD, exe))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "guard"))
from test_guard_service import SESSION, stop  # noqa: E402
import test_fresh_session  # noqa: E402  (the module, so that its tests are not run here)

ROUNDS = 8
FILES = 2000


def figures(values):
    values = sorted(values)
    return values[len(values) // 2], values[min(len(values) - 1, len(values) * 95 // 100)]


class FreshSessionBench(test_fresh_session.FreshSession):
    # Only the measurement, not the tests of the fixture it borrows.
    test_the_end_of_a_customer_session_leaves_nothing_for_the_next_one = None
    test_without_a_template_the_processes_end_and_the_home_is_kept = None
    test_a_customer_who_logs_out_during_a_session_leaves_nothing_running = None

    def _prepare_user(self):
        super()._prepare_user()
        home = self.user.pw_dir
        for i in range(FILES):
            folder = os.path.join(home, "data", "f%02d" % (i // 50))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "file%04d.txt" % i), "wb") as f:
                f.write(os.urandom(1024))
        subprocess.run(["chown", "-R", "%d:%d" % (self.user.pw_uid, self.user.pw_gid), home], check=True)

    def lock_ups(self, session):
        return self.guard_text().count("the lock is up in session %s" % session)

    def test_state_0_to_fresh_lock(self):
        self.save_template()
        copy = os.path.join(self.workdir, "copy")
        copies = []
        for _ in range(ROUNDS):
            start = time.monotonic()
            subprocess.run(["cp", "-a", self.user.pw_dir, copy], check=True)
            copies.append((time.monotonic() - start) * 1000)
            shutil.rmtree(copy)

        self.start_session()
        restarts = []
        for n in range(ROUNDS):
            pid = self.client_of(SESSION, n + 1)
            while self.lock_ups(SESSION) < n + 1:
                time.sleep(0.001)
            start = time.monotonic()
            os.kill(pid, signal.SIGKILL)
            while self.lock_ups(SESSION) < n + 2:
                time.sleep(0.001)
            restarts.append((time.monotonic() - start) * 1000)
            time.sleep(5.2)  # past the quick-end window: no restart pause

        totals, kills, homes = [], [], []
        session = SESSION
        leaders = []
        for n in range(ROUNDS):
            self.report(1, session=session)
            # What a customer leaves: 200 new files, 100 changed, programs running.
            self.as_customer("mkdir -p Downloads/more && for i in $(seq 200); do echo $i > Downloads/more/$i; done && "
                             "for f in data/f01/*.txt data/f02/*.txt; do echo x >> $f; done")
            self.as_customer("setsid sh -c 'while :; do sleep 0.1; done' >/dev/null 2>&1 </dev/null &")
            self.as_customer("while :; do sleep 1000 & sleep 0.01; done", wait=False)
            leader = subprocess.Popen(["sleep", "infinity"], env={"XAUTHORITY": self.xauthority})
            leaders.append(leader)
            self.addCleanup(stop, leader)
            following = "n%d" % n
            self.announce_session(verb="successor", session=following, leader=leader)
            resets = self.guard_text().count("reset in")
            start = time.monotonic()
            self.write_state(0)
            while self.lock_ups(following) < 1:
                time.sleep(0.001)
            totals.append((time.monotonic() - start) * 1000)
            lines = re.findall(r"reset in (\d+) ms \(killing (\d+) ms, home (\d+) ms\)", self.guard_text())
            self.assertEqual(len(lines), resets + 1)
            kills.append(int(lines[-1][1]))
            homes.append(int(lines[-1][2]))
            session = following

        load = os.getloadavg()
        total = figures(totals)
        restart = figures(restarts)
        cp = figures(copies)
        print("\nstate 0 -> fresh session's lock up, home of %d files, %d rounds" % (FILES, ROUNDS))
        print("  total        median %7.1f ms  p95 %7.1f ms" % total)
        print("  killing      median %7.1f ms  p95 %7.1f ms  (%.0f%% of the total's median)" %
              (figures(kills) + (100.0 * figures(kills)[0] / total[0],)))
        print("  home restore median %7.1f ms  p95 %7.1f ms  (%.0f%% of the total's median)" %
              (figures(homes) + (100.0 * figures(homes)[0] / total[0],)))
        print("baseline: killed client -> new lock up  median %7.1f ms  p95 %7.1f ms  ratio %.2f" %
              (restart + (total[0] / restart[0],)))
        print("baseline: cp -a of the home             median %7.1f ms  p95 %7.1f ms  restore/cp %.2f" %
              (cp + (figures(homes)[0] / cp[0],)))
        print("load average: %.2f %.2f %.2f" % load)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
