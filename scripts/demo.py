"""A scripted demo of the client on a virtual display: the lock screen, the
log-on dialog, the session bar with running values, the time-out warning and
an advertisement, each saved as a screenshot.

Usage: python3 scripts/demo.py BUILD_DIR SCREENSHOT_DIR
"""

import os
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
SHOTS = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "screenshots"))
for variable, name in (("OV_CLIENT", "ovclient"), ("OV_CAFE_SIM", "cafe-sim"), ("OV_OVREG", "ovreg")):
    os.environ.setdefault(variable, os.path.join(BUILD, name))

import harness  # noqa: E402  (needs the paths above)
from harness import poll  # noqa: E402

SPEED = 20  # café seconds per real second: the 5 minutes of credit last 15 s


class Demo(harness.E2ETest):
    speed = SPEED

    def runTest(self):
        os.makedirs(SHOTS, exist_ok=True)
        for old in os.listdir(SHOTS):
            if old.endswith(".png"):
                os.remove(os.path.join(SHOTS, old))
        shot = lambda name: (self.display.screenshot(os.path.join(SHOTS, name)), print("  saved", name))

        print("Starting the café server and the client on display", self.display.name)
        self.start_client()
        self.wait_page("Orvane Café")
        main = self.wait_lock_screen()
        poll(lambda: self.display.colours(300, 250, 680, 300) > 10, what="the lock screen drawn")
        shot("1-lock-screen.png")

        mark = self.server.mark()
        self.press(main, "cmdLogon")
        dialog = self.display.wait_window("^Logon User$")
        self.wait_page("Log on", mark)
        self.tab_to(dialog, "txtCustomerID")
        self.display.type("1001")
        self.tab_to(dialog, "txtPassword")
        self.display.type("demo")
        shot("2-logon-dialog.png")
        self.press(dialog, "cmdOK")
        self.server.wait_for(r"^-> \S+: 0\|1001\|", mark)
        self.wait_page("Session", mark)
        main = self.wait_session_bar()
        poll(lambda: not self.display.window_name(main).endswith("<0:00:00>") and
             self.display.window_name(main).startswith("OV  <"), what="running values")
        shot("3-session-bar.png")

        # The server warns when a minute of credit is left.
        self.server.wait_for(r"time-out warning", mark)
        def warning_up():
            # Risen all the way: its lower edge at the bottom of the screen.
            for w, g in self.client_windows().items():
                if w != main and abs(g[1] + g[3] - self.display.height) <= 2:
                    return w
            return None
        poll(warning_up, what="the time-out warning")
        # Drawn: the warning page's red shows where the session bar was.
        poll(lambda: self.display.pixel(self.display.width - 20, self.display.height - 20) == "#C0392B",
             what="the time-out page drawn")
        shot("4-timeout-warning.png")

        # The credit ends; the workstation locks and plays advertisements.
        self.server.wait_for(r"^credit ended", mark)
        main = self.wait_lock_screen()
        mark = self.server.mark()
        base = "http://127.0.0.1:%d/ads/" % self.server.http_port
        self.server.send("ads 2 %s1.html 4 %s2.html 4 %s3.html 4" % (base, base, base))
        self.server.wait_for(r"^http: GET /ws/ready\.gif\?page=Advertisement$", mark)
        poll(lambda: any(w != main and g[2] >= self.display.width for w, g in self.client_windows().items()),
             what="the advertisement window")
        # Painted: the middle of the screen shows the advertisement's text.
        poll(lambda: self.display.colours(300, 250, 680, 300) > 10, what="the advertisement drawn")
        shot("5-advertisement.png")
        print("Demo done.")


if __name__ == "__main__":
    import unittest
    result = unittest.TextTestRunner(verbosity=0).run(Demo())
    if not result.wasSuccessful():
        sys.exit(1)
    print("Screenshots:", SHOTS)
