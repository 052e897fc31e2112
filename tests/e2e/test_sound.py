"""Command 34: the warning sound from the program folder, played through the
sound device. A private PulseAudio server with a null sink stands in for the
speakers; what reaches the sink is recorded from its monitor."""

import array
import os
import shutil
import subprocess

from harness import E2ETest, poll, stop

SINK = "speakers"
RATE = 22050


class PulseSink:
    """A PulseAudio server of the test's own, on a socket in `folder`."""

    def __init__(self, folder):
        os.makedirs(folder)
        self.server = "unix:" + os.path.join(folder, "native")
        env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder,
                   PULSE_RUNTIME_PATH=os.path.join(folder, "runtime"),
                   PULSE_STATE_PATH=os.path.join(folder, "state"))
        self.log = open(os.path.join(folder, "pulseaudio.log"), "w")
        self.daemon = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--use-pid-file=no", "-L", "module-null-sink sink_name=" + SINK,
             "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % self.server[5:]],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        poll(lambda: self.daemon.poll() is not None or subprocess.run(
            ["pactl", "-s", self.server, "info"], capture_output=True).returncode == 0,
            what="the PulseAudio server")
        if self.daemon.poll() is not None:
            raise AssertionError("pulseaudio did not start; see " + self.log.name)
        self.recording = os.path.join(folder, "monitor.raw")
        self.recorder = subprocess.Popen(
            ["parec", "-s", self.server, "-d", SINK + ".monitor", "--raw", "--format=s16le",
             "--channels=1", "--rate=%d" % RATE, "--latency-msec=20", "--file-format=raw"],
            stdout=open(self.recording, "wb"))

    def recorded(self):
        """Bytes recorded from the sink so far."""
        return os.path.getsize(self.recording)

    def loudest(self, start=0):
        """The loudest sample recorded from byte `start` on."""
        with open(self.recording, "rb") as f:
            f.seek(start - start % 2)
            samples = array.array("h", f.read())
        return max((abs(s) for s in samples), default=0)

    def close(self):
        stop(self.recorder)
        stop(self.daemon)
        self.log.close()


class Sound(E2ETest):

    def setUp(self):
        super().setUp()
        for tool in ("pulseaudio", "pactl", "parec"):
            if not shutil.which(tool):
                self.skipTest(tool + " is not installed (Debian packages pulseaudio, pulseaudio-utils)")
        self.sink = PulseSink(os.path.join(self.workdir, "pulse"))
        self.addCleanup(self.sink.close)
        self.display.env["PULSE_SERVER"] = self.sink.server
        self.start_client()

    def test_command_34_plays_the_warning_sound(self):
        self.wait_lock_screen()
        poll(lambda: self.sink.recorded() > RATE, what="a second recorded from the sink")
        self.assertLess(self.sink.loudest(), 100, "the sink is silent before the command")
        mark = self.sink.recorded()
        self.server.send("raw 34")
        poll(lambda: self.sink.loudest(mark) > 4000, what="the warning sound to reach the sound device")
        self.assert_client_running()
