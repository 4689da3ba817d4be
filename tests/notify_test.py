#!/usr/bin/env python3
"""velorin-check --notify against a stand-in notification service on a private session bus: the
notification names the damaged file and its problem, escaped for a service that reads markup and
as it is for one that does not; with no service, or no bus at all, the check is as without it.

Usage: notify_test.py VELORIN_CHECK FAKE_NOTIFIER
Exits with 77 (skipped) without dbus-daemon (the Debian package dbus-daemon)."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

CHECK = None
NOTIFIER = None
FRAME = bytes([0xFF, 0xFB, 0x90, 0x64]) + bytes(413)


class NotifyTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="velorin-notify-")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                     "--address=unix:path=" + os.path.join(self.tmp.name, "bus")],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus.stdout.readline().strip()
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.damaged = os.path.join(self.tmp.name, "Tom & Jerry <live>.mp3")
        with open(self.damaged, "wb") as f:
            f.write(FRAME * 9 + FRAME[:100])
        self.intact = os.path.join(self.tmp.name, "intact.mp3")
        with open(self.intact, "wb") as f:
            f.write(FRAME * 10)

    def tearDown(self):
        self.bus.terminate()
        self.bus.wait()
        self.bus.stdout.close()
        self.tmp.cleanup()

    def check(self, env, *paths):
        return subprocess.run([CHECK, "--notify", "--problems", *paths], env=env, capture_output=True, text=True,
                              timeout=30)

    def test_the_service_is_told_of_the_damaged_file(self):
        for capabilities, body_name in ((["body", "body-markup"], "Tom &amp; Jerry &lt;live&gt;.mp3"),
                                        (["body"], "Tom & Jerry <live>.mp3")):
            with self.subTest(capabilities=capabilities):
                notifier = subprocess.Popen([NOTIFIER, *capabilities], env=self.env, stdout=subprocess.PIPE, text=True)
                self.assertEqual(notifier.stdout.readline(), "ready\n")
                result = self.check(self.env, self.intact, self.damaged)
                self.assertEqual((result.returncode, result.stderr), (1, ""))
                app, summary, body = notifier.stdout.readline().rstrip("\n").split("\t")
                notifier.stdout.close()
                self.assertEqual(notifier.wait(timeout=30), 0)
                self.assertEqual(app, "velorin-check")
                self.assertEqual(summary, "Problem found in Tom & Jerry <live>.mp3")
                self.assertEqual(body, os.path.join(self.tmp.name, body_name) +
                                 ": error: Last frame at 000EA9 cut: 100 of its 417 bytes are there (end-cut)")

    def test_without_a_service_or_a_bus_nothing_changes(self):
        no_bus = dict(self.env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.tmp.name, "none"))
        for env in (self.env, no_bus):
            start = time.monotonic()
            result = self.check(env, self.damaged)
            self.assertEqual((result.returncode, result.stderr), (1, ""))
            self.assertIn("(end-cut)", result.stdout)
            self.assertLess(time.monotonic() - start, 5)
            self.assertEqual(self.check(env, self.intact).returncode, 0)


if __name__ == "__main__":
    if not shutil.which("dbus-daemon"):
        print("SKIP: needs dbus-daemon: install the Debian package dbus-daemon (./test.sh does)")
        sys.exit(77)
    CHECK, NOTIFIER = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
