"""The server's commands as the customer sees them: messages, the time-out
warning, advertisements, language data, security options and closing."""

import os
import re
import unittest

from harness import E2ETest, LANGUAGE, NETCONFIG, ovreg, poll
from x11_grab import CONTROL, MOD1, key_grabbed_elsewhere

MESSAGE_WINDOW = "^DA Duvuradaduv$"
POLICIES_EXPLORER = r"HKCU\Software\Microsoft\windows\currentVersion\Policies\Explorer"


class Commands(E2ETest):

    def setUp(self):
        super().setUp()
        self.start_client()

    def test_messages_15_16_and_27_open_the_message_page(self):
        self.wait_page("Orvane Café")
        self.wait_lock_screen()
        cases = [("message 1017 Hello there", r"msgID=1017&Message=Hello(%20| )there&msgParametar=$"),
                 ("raw 16|1018|Second text|", r"msgID=1018&Message=Second(%20| )text&msgParametar=$"),
                 ("msg Plain words", r"msgID=&Message=Plain(%20| )words&msgParametar=$")]
        for command, query in cases:
            with self.subTest(command=command):
                mark = self.server.mark()
                self.server.send(command)
                self.server.wait_for(r"^http: GET /ws/wsMessage\.asp\?" + query, mark)
                self.display.wait_window(MESSAGE_WINDOW)
                self.wait_page("Message", mark)
                self.press(self.display.wait_window(MESSAGE_WINDOW), "cmdOK")
                self.display.wait_no_window(MESSAGE_WINDOW)

    def test_timeout_warning_rises_at_the_bottom_right_and_goes_away(self):
        self.log_on("1002", "secret")
        main = self.main_window()
        mark = self.server.mark()
        self.server.send("timeout")
        self.server.wait_for(r"^http: GET /ws/wsTimeoutMessage\.asp\?msgID=502$", mark)
        screen_w, screen_h = self.display.width, self.display.height

        def warning():
            for w, g in self.client_windows().items():
                if w != main and g[0] + g[2] >= screen_w - 20 and g[1] < screen_h:
                    return w, g
            return None
        window, first = poll(warning, what="the time-out window")
        main_width = self.display.geometry(main)[2]
        # Fully up: its lower edge at the bottom of the screen.
        _, up = poll(lambda: (lambda r: r and r[1][1] + r[1][3] >= screen_h - 15 and r)(warning()),
                     what="the time-out window to be fully up")
        self.assertAlmostEqual(up[2], main_width, delta=12, msg="as wide as the session bar")
        self.assertLess(up[3], screen_h / 4)
        # After its nine seconds it slides down and hides.
        poll(lambda: window not in self.client_windows(), timeout=40, what="the time-out window to go away")
        self.assert_client_running()

    def test_advertisements_rotate_and_a_key_closes_them(self):
        main = self.wait_lock_screen()
        base = "http://127.0.0.1:%d/ads/" % self.server.http_port
        mark = self.server.mark()
        self.server.send("ads 2 %s1.html 2 %s2.html 2" % (base, base))

        def advert():
            for w, g in self.client_windows().items():
                if w != main and g[2] >= self.display.width and g[3] >= self.display.height:
                    return w
            return None
        window = poll(advert, what="the full-screen advertisement window")
        first = self.server.wait_for(r"^http: GET /ads/1\.html$", mark)
        self.server.wait_for(r"^http: GET /ads/2\.html$", mark)
        again = self.server.mark()
        self.server.wait_for(r"^http: GET /ads/1\.html$", again)  # round again
        self.assertTrue(first)
        self.display.focus(window)
        self.display.keys("a")
        poll(lambda: window not in self.client_windows(), what="the advertisement window to close")
        self.assert_client_running()

    def test_language_data_is_stored_for_the_user(self):
        self.server.send("lang 7 3 1000 Close 1001 Open")
        self.server.send("charset 238")

        def stored():
            out = ovreg(self.registry, "query", LANGUAGE, check=False)
            return all(re.search(r"%s\s+REG_SZ\s+%s\s*$" % (name, value), out, re.M)
                       for name, value in (("LangID", "7"), ("LangVer", "3"), ("LangFCharset", "238"))) and out
        poll(stored, what="the language values in " + LANGUAGE)
        words = ovreg(self.registry, "query", LANGUAGE.replace("Language", "Translation"))
        self.assertRegex(words, r" 1000\s+REG_SZ\s+Close")
        self.assertRegex(words, r" 1001\s+REG_SZ\s+Open")

    def test_secured_workstation_closes_with_the_security_password(self):
        main = self.wait_lock_screen()
        self.wait_page("Orvane Café")
        self.server.send("secure 1 s3cret 0")
        stored = poll(lambda: (lambda out: re.search(r"left\s+REG_SZ\s+1\s*$", out, re.M) and out)(
            ovreg(self.registry, "query", NETCONFIG)), what="the security options stored")
        # The password is not in the settings at all: only its hash is kept,
        # here (a development build without the guard service) next to them.
        self.assertNotRegex(stored, r"(?i)window")
        hash_file = os.path.join(self.registry, "security-password")
        poll(lambda: os.path.exists(hash_file), what="the password's hash")
        with open(hash_file) as f:
            self.assertNotIn("s3cret", f.read(), "the security password is stored in the clear")
        self.press(main, "cmdCloseWorkstation")
        dialog = self.display.wait_window(MESSAGE_WINDOW)
        self.type_security_password(dialog, "s3cret", lambda: self.client.poll() is not None)
        self.assertEqual(self.client.returncode, 0)

    def test_the_network_settings_open_after_the_security_password(self):
        main = self.wait_lock_screen()
        self.wait_page("Orvane Café")
        self.server.send("secure 1 s3cret 0")
        poll(lambda: os.path.exists(os.path.join(self.registry, "security-password")), what="the password's hash")
        self.press(main, "cmdNetConfig")
        dialog = self.display.wait_window(MESSAGE_WINDOW)

        def settings_window():
            """The settings window, once the password page made way for it
            (a "Wrong password" box leaves the page up)."""
            shown = self.display.windows(pid=self.client.pid)
            others = [w for w in shown if w not in (main, dialog)]
            return others[0] if len(others) == 1 and dialog not in shown else None
        window = self.type_security_password(dialog, "s3cret", settings_window)
        saved = lambda: re.search(r"Server\s+REG_SZ\s+10\.7\.7\.7", ovreg(self.registry, "query", NETCONFIG))
        # Keys that came before the window had the keyboard are typed again.
        for attempt in range(4):
            if not self.display.windows(pid=self.client.pid) or window not in self.display.windows(pid=self.client.pid):
                break  # OK was pressed: the window is hidden
            self.activate(window)
            self.display.keys("ctrl+a")
            self.display.type("10.7.7.7")
            self.display.keys("Tab", "Tab", "Tab", "Tab", "space")  # the other three boxes, then OK
            try:
                poll(saved, timeout=10, what="the server's address saved")
                break
            except AssertionError:
                pass
        poll(saved, what="the server's address saved")
        self.assertRegex(ovreg(self.registry, "query", NETCONFIG), r"Port\s+REG_SZ\s+%d" % self.server.port)
        self.assert_client_running()

    def type_security_password(self, dialog, password, outcome):
        """Types the password into the local password page and presses its
        button until `outcome()` holds; returns what it returned."""
        # The local password page puts the keyboard into its field itself once
        # it has loaded; it tells nobody when that is, so a try that came too
        # early (nothing typed, or a "Wrong password" box) is made again.
        # While the waiting text still shows, the keys do nothing, and the
        # page, once loaded, puts the keyboard into its field again.
        poll(lambda: self.display.xdotool("getwindowfocus", check=False) == str(dialog), what="the focus")
        clicked = False
        for attempt in range(4):
            if clicked:
                self.display.keys("shift+Tab")  # back from the button to the field
            self.display.keys("ctrl+a")
            self.display.type(password)
            self.display.keys("Tab", "space")  # cmdSecureClose
            try:
                # Checking the password takes its time on a loaded machine.
                return poll(outcome, timeout=20, what="the password taken")
            except AssertionError:
                clicked = False
                for box in self.display.windows(name="^Orvane Workstation$"):
                    clicked = True
                    self.dismiss(box)
                    self.activate(dialog)
        self.fail("the security password was not taken")

    def test_close_command_restores_the_desktop(self):
        main = self.wait_lock_screen()
        grabbed = lambda: key_grabbed_elsewhere(self.display.name, "F5", CONTROL | MOD1)
        poll(grabbed, what="Ctrl+Alt+F5 held while locked")
        self.server.send("secure 0 x 1")  # restore the default policy on exit
        self.log_on("1002", "secret")
        poll(lambda: not grabbed(), what="the keys released during a session")
        # The session's logon profile wrote desktop policies for the user.
        poll(lambda: re.search(r"NoRun", ovreg(self.registry, "query", POLICIES_EXPLORER, check=False)),
             what="the session's policies")
        self.server.send("close")
        self.assertEqual(self.wait_client_exit(), 0)
        self.assertFalse(grabbed(), "a key stays grabbed after the client ended")
        out = ovreg(self.registry, "query", POLICIES_EXPLORER, check=False)
        self.assertNotRegex(out, r"NoRun", "the default policy was not restored")
        self.assertIsNotNone(main)


if __name__ == "__main__":
    unittest.main()
