"""The client against a faulty server and a damaged registry."""

import os
import unittest

import re

from harness import E2ETest, LANGUAGE, WORKSTATION, ovreg, poll

GREETING = r"^<- \S+: 5\|%s\|" % WORKSTATION


class LinkFaults(E2ETest):

    def setUp(self):
        super().setUp()
        self.start_client()

    def answers_next_state(self):
        """The client still answers a state message with " 25|"."""
        mark = self.server.mark()
        self.server.send("state 0")
        self.wait_state_answered(mark)
        self.assert_client_running()

    def test_server_restart_is_followed_by_a_new_greeting(self):
        mark = self.server.restart()
        self.server.wait_for(GREETING, mark)
        self.server.wait_for(r"^<- \S+: 36\|", mark)
        self.answers_next_state()

    def test_two_messages_in_one_write_are_both_handled(self):
        mark = self.server.mark()
        self.server.send("double")
        # The first (the character set) is stored, the second shown.
        self.server.wait_for(r"^http: GET /ws/wsMessage\.asp\?msgID=1017&Message=Second(%20| )of(%20| )two", mark)
        poll(lambda: re.search(r"LangFCharset\s+REG_SZ\s+1250", ovreg(self.registry, "query", LANGUAGE, check=False)),
             what="the character set stored")
        self.answers_next_state()

    def test_a_message_split_across_writes_is_handled(self):
        mark = self.server.mark()
        self.server.send("split")
        self.server.wait_for(r"^http: GET /ws/wsMessage\.asp\?msgID=&Message=A(%20| )message(%20| )split", mark)
        self.answers_next_state()

    def test_garbage_and_a_huge_message_leave_the_client_answering(self):
        for fault in ("garbage", "big"):
            with self.subTest(fault=fault):
                self.server.send(fault)
                self.answers_next_state()


class SilentServer(E2ETest):
    """210 s of silence count as a lost link (a real-time test: label slow)."""

    def test_silence_makes_the_client_reconnect(self):
        self.start_client()
        mark = self.server.mark()
        self.server.send("silent on")
        self.server.wait_for(r"^link: workstation \S* ?disconnected", mark, timeout=260)
        self.server.send("silent off")
        self.server.wait_for(GREETING, mark, timeout=60)


class DamagedRegistry(E2ETest):

    def test_unreadable_settings_give_the_defaults_and_a_log_line(self):
        hklm = os.path.join(self.registry, "HKLM.db")
        with open(hklm, "r+b") as f:
            f.write(b"this is no registry file at all" * 8)
        self.start_client(wait_greeting=False)
        # The client runs with its defaults: no server, so it shows its own
        # not-connected page and never connects.
        self.main_window()
        poll(lambda: "HKLM.db" in self.log_text() and "registry" in self.log_text(),
             what="a log line about the registry file")
        self.assertIn("is not a readable registry", self.log_text())
        self.assert_client_running()
        self.assertEqual(self.server.matching(GREETING), [])


if __name__ == "__main__":
    unittest.main()
