"""A customer session through the real pages: log on, the session bar,
password change, a service order, log off."""

import re
import unittest

from harness import E2ETest, WORKSTATION


class Session(E2ETest):

    def setUp(self):
        super().setUp()
        self.start_client()

    def test_logon_shows_the_session_bar_with_the_servers_values(self):
        self.log_on()
        # The window becomes the session bar at the bottom right of the screen.
        main = self.wait_session_bar()
        # The caption carries the amount and elapsed time of the latest state
        # message; the server sends one every second during a session.
        mark = self.server.mark()
        sent = self.server.wait_for(r"^-> %s: 0\|1001\|(?:[^|]*\|){4}([^|]*)\|[^|]*\|([^|]*)\|" % WORKSTATION,
                                    mark)
        elapsed, amount = sent.group(1), sent.group(2)
        self.assertNotEqual(elapsed, "0:00:00")
        caption_pattern = re.compile(r"^OV  <(\d+\.\d\d)> <(\d+:\d\d:\d\d)>$")
        def caption_follows():
            m = caption_pattern.match(self.display.window_name(main))
            return m and m.group(2) >= elapsed and m
        m = self.wait(caption_follows, "the caption to follow the state messages")
        self.assertEqual(self.server.matching(r"^-> %s: 0\|1001\|(?:[^|]*\|){4}%s\|[^|]*\|%s\|" %
                                              (WORKSTATION, re.escape(m.group(2)), re.escape(m.group(1)))) != [],
                         True, "the caption %r is no state the server sent" % m.group(0))

    def test_log_off_sends_the_request_and_locks_again(self):
        self.log_on()
        mark = self.server.mark()
        self.press_bar_button("cmdLogoff")
        self.server.wait_for(r"^<- \S+:  2$|^<- \S+:  2\|", mark)
        # The server ends the session; the lock screen comes back.
        self.server.wait_for(r"^-> %s: 0\|\|" % WORKSTATION, mark)
        self.server.wait_for(r"^http: GET /ws/wsMain\.asp", mark)
        main = self.main_window()
        self.wait(lambda: self.display.geometry(main)[3] >= self.display.height - 50, "the full-screen lock screen")

    def test_change_password_sends_it_only_when_both_match(self):
        self.log_on()
        # Mismatch: message 1006 and nothing sent.
        mark = self.server.mark()
        self.press_bar_button("cmdChangePassword")
        dialog = self.display.wait_window("^Change Password$")
        self.wait_page("Change password", mark)
        self.fill_and_submit(dialog, [("txtNewPassword", "newpass"), ("txtVerifyPassword", "newPass")])
        self.server.wait_for(r"^http: GET /ws/wsMessage\.asp\?msgID=1006&", mark)
        self.assertEqual(self.server.matching(r"^<- \S+: 14\|", mark), [])
        # Match: "14|new|" goes out and the dialog hides.
        message = self.display.wait_window("^DA Duvuradaduv$")
        self.wait_page("Message", mark)
        self.press(message, "cmdOK")
        self.display.wait_no_window("^DA Duvuradaduv$")
        mark = self.server.mark()
        self.press_bar_button("cmdChangePassword")
        dialog = self.display.wait_window("^Change Password$")
        self.wait_page("Change password", mark)
        self.fill_and_submit(dialog, [("txtNewPassword", "newpass"), ("txtVerifyPassword", "newpass")])
        self.server.wait_for(r"^<- \S+: 14\|newpass\|", mark)
        self.display.wait_no_window("^Change Password$")

    def test_service_order_is_sent_and_acknowledged(self):
        self.log_on()
        mark = self.server.mark()
        self.press_bar_button("cmdMakeOrder")
        dialog = self.display.wait_window("^Service Order$")
        self.wait_page("Services", mark)
        # Quantity 2 of the first service (Coffee), then Order.
        self.fill_and_submit(dialog, [("txtQuantity", "2")], "cmdServiceOrder")
        order = self.server.wait_for(r"^<- \S+: 30\|(.*)$", mark)
        self.assertIn("Coffee", order.group(1))
        self.assertIn("|2|", "|" + order.group(1))
        self.server.wait_for(r"^http: GET /ws/wsMessage\.asp\?msgID=501&", mark)
        self.display.wait_window("^DA Duvuradaduv$")

    def press_bar_button(self, command):
        self.press(self.main_window(), command)

    def wait(self, condition, what):
        from harness import poll
        return poll(condition, what=what)


if __name__ == "__main__":
    unittest.main()
