#!/usr/bin/env python3
"""velorin-check --watch end to end: files copied, written slowly, moved in, renamed from a
download's name and arriving in a directory, each checked once it is complete; the signals that
end the watch and its exit status.

Usage: watch_test.py VELORIN_CHECK [WatchTest.CASE...]"""

import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

CHECK = None
# Short enough for quick tests, long enough that a pause in a slow write below it is seen.
SETTLE_MS = 300
FRAME = bytes([0xFF, 0xFB, 0x90, 0x64]) + bytes(413)  # MPEG-1 Layer III, 128 kbit/s, 44.1 kHz


def intact(frames=40):
    return FRAME * frames


def damaged(frames=40):
    """The last frame cut short."""
    return FRAME * (frames - 1) + FRAME[:200]


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class Watcher:
    """velorin-check --watch running on a directory, its JSON lines read as they come."""

    def __init__(self, directory, *options):
        self.proc = subprocess.Popen(
            [CHECK, "--watch", "--settle", str(SETTLE_MS), "--json", "--findings", "-j", "2", *options, directory],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.stderr = queue.Queue()
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, self.stderr), daemon=True).start()

    @staticmethod
    def _read(stream, into):
        for line in stream:
            into.put((time.monotonic(), line))
        into.put(None)

    def wait_ready(self, timeout=20):
        """Until the watch says it is watching; what came before on standard error is returned."""
        before = []
        end = time.monotonic() + timeout
        while True:
            item = self.stderr.get(timeout=max(0.1, end - time.monotonic()))
            if item is None:
                raise AssertionError("velorin-check ended before watching: " + "".join(before))
            if "watching" in item[1]:
                return before
            before.append(item[1])

    def results(self, count, timeout=20):
        """The next count JSON objects, each with the time it came."""
        got = []
        end = time.monotonic() + timeout
        while len(got) < count:
            item = self.lines.get(timeout=max(0.1, end - time.monotonic()))
            if item is None:
                break
            got.append((item[0], json.loads(item[1])))
        return got

    def quiet_for(self, seconds):
        """Whether no result comes in the next seconds."""
        try:
            item = self.lines.get(timeout=seconds)
        except queue.Empty:
            return True
        raise AssertionError("unexpected output: %r" % (item,))

    def stop(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)
        return self.proc.wait(timeout=20)


class WatchTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="velorin-watch-")
        self.dir = os.path.join(self.tmp.name, "watched")
        self.outside = os.path.join(self.tmp.name, "outside")
        os.mkdir(self.dir)
        os.mkdir(self.outside)
        self.watchers = []

    def tearDown(self):
        for w in self.watchers:
            if w.proc.poll() is None:
                w.proc.kill()
                w.proc.wait()
            w.proc.stdout.close()
            w.proc.stderr.close()
        self.tmp.cleanup()

    def watch(self, *options):
        w = Watcher(self.dir, *options)
        self.watchers.append(w)
        return w

    def test_each_arrival_checked_once_after_it_is_complete(self):
        write(os.path.join(self.dir, "there.mp3"), intact())
        w = self.watch()
        first = w.results(1)
        self.assertEqual([r["path"] for _, r in first], [self.dir + "/there.mp3"])
        w.wait_ready()
        done = {}

        # A copy.
        write(os.path.join(self.outside, "source.mp3"), intact(60))
        shutil.copy(os.path.join(self.outside, "source.mp3"), os.path.join(self.dir, "copied.mp3"))
        done["copied.mp3"] = time.monotonic()
        # A slow writer that keeps the file open, and one that opens it again for each chunk, both
        # pausing for less than the settle time.
        data = intact(200)
        with open(os.path.join(self.dir, "slow.mp3"), "wb") as f:
            for i in range(0, len(data), len(data) // 5):
                f.write(data[i:i + len(data) // 5])
                f.flush()
                time.sleep(0.1)
        done["slow.mp3"] = time.monotonic()
        for i in range(0, len(data), len(data) // 5):
            with open(os.path.join(self.dir, "reopened.mp3"), "ab") as f:
                f.write(data[i:i + len(data) // 5])
            time.sleep(SETTLE_MS / 1000 / 3)
        done["reopened.mp3"] = time.monotonic()
        # Moved in from outside, and a download under its .part name, then renamed.
        write(os.path.join(self.outside, "moved.mp3"), intact())
        os.rename(os.path.join(self.outside, "moved.mp3"), os.path.join(self.dir, "moved.mp3"))
        done["moved.mp3"] = time.monotonic()
        with open(os.path.join(self.dir, "fetched.mp3.part"), "wb") as f:
            f.write(data[:1000])
            f.flush()
            time.sleep(SETTLE_MS * 1.5 / 1000)
            f.write(data[1000:])
        os.rename(os.path.join(self.dir, "fetched.mp3.part"), os.path.join(self.dir, "fetched.mp3"))
        done["fetched.mp3"] = time.monotonic()
        # A hidden temporary name, as copying tools write, renamed at the end.
        write(os.path.join(self.dir, ".synced.mp3.tmp"), intact())
        os.rename(os.path.join(self.dir, ".synced.mp3.tmp"), os.path.join(self.dir, "synced.mp3"))
        done["synced.mp3"] = time.monotonic()
        # A directory with a subdirectory moved in, and one made in place and filled.
        album = os.path.join(self.outside, "album")
        os.makedirs(os.path.join(album, "cd2"))
        write(os.path.join(album, "01.mp3"), intact())
        write(os.path.join(album, "cd2", "02.mp3"), damaged())
        os.rename(album, os.path.join(self.dir, "album"))
        done["album/01.mp3"] = done["album/cd2/02.mp3"] = time.monotonic()
        os.makedirs(os.path.join(self.dir, "made", "deeper"))
        write(os.path.join(self.dir, "made", "deeper", "03.mp3"), intact())
        done["made/deeper/03.mp3"] = time.monotonic()

        results = w.results(len(done))
        self.assertTrue(w.quiet_for(SETTLE_MS * 3 / 1000))
        paths = [r["path"] for _, r in results]
        self.assertCountEqual(paths, [self.dir + "/" + name for name in done])
        for came, r in results:
            name = os.path.relpath(r["path"], self.dir)
            self.assertGreater(came, done[name], name + " was checked before it was complete")
            self.assertEqual(r["real_size"], os.path.getsize(r["path"]), name)
            self.assertEqual(r["problem"], name == "album/cd2/02.mp3", name)
        # A damaged file was seen.
        self.assertEqual(w.stop(), 1)

    def test_signals_end_the_watch_with_its_status(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                write(os.path.join(self.dir, "intact.mp3"), intact())
                w = self.watch()
                w.wait_ready()
                self.assertEqual(w.stop(sig), 0)
                w = self.watch("--watch-new-only")
                w.wait_ready()
                write(os.path.join(self.dir, "new-damaged.mp3"), damaged())
                (_, r), = w.results(1)
                self.assertTrue(r["problem"])
                self.assertEqual(w.stop(sig), 1)
                os.remove(os.path.join(self.dir, "new-damaged.mp3"))

    def test_new_only_checks_changes_not_what_was_there(self):
        old = os.path.join(self.dir, "old.mp3")
        write(old, intact())
        os.mkdir(os.path.join(self.dir, "sub"))
        write(os.path.join(self.dir, "sub", "old2.mp3"), intact())
        w = self.watch("--watch-new-only")
        w.wait_ready()
        self.assertTrue(w.quiet_for(SETTLE_MS * 2 / 1000))
        # Re-written in place, it is checked; moved within the tree unchanged, it is not again.
        write(old, damaged(30))
        (_, r), = w.results(1)
        self.assertEqual((r["path"], r["problem"]), (old, True))
        os.rename(old, os.path.join(self.dir, "sub", "renamed.mp3"))
        os.rename(os.path.join(self.dir, "sub"), os.path.join(self.dir, "sub-renamed"))
        self.assertTrue(w.quiet_for(SETTLE_MS * 3 / 1000))
        # The renamed directory is still watched under its new name.
        write(os.path.join(self.dir, "sub-renamed", "new.mp3"), intact())
        (_, r), = w.results(1)
        self.assertEqual(r["path"], self.dir + "/sub-renamed/new.mp3")
        self.assertEqual(w.stop(), 1)

    def test_other_formats_and_names_wait(self):
        w = self.watch("--formats", "mp3")
        w.wait_ready()
        write(os.path.join(self.dir, "notes.txt"), b"not music at all")
        write(os.path.join(self.dir, "song.flac"), intact())
        write(os.path.join(self.dir, "song.mp3.crdownload"), intact())
        write(os.path.join(self.dir, "tiny.mp3"), b"ID3")
        self.assertTrue(w.quiet_for(SETTLE_MS * 3 / 1000))
        os.rename(os.path.join(self.dir, "song.mp3.crdownload"), os.path.join(self.dir, "song.mp3"))
        (_, r), = w.results(1)
        self.assertEqual(r["name"], "song.mp3")
        self.assertEqual(w.stop(), 0)

    def test_a_burst_past_the_event_queue_is_checked_whole(self):
        # More events than the kernel queues by default (16384) while the watch is held: the
        # events past that are lost, and the overflow is met by a rescan.
        count = 10000
        w = self.watch("--watch-new-only")
        w.wait_ready()
        data = intact(3)
        w.proc.send_signal(signal.SIGSTOP)
        try:
            for i in range(count):
                write(os.path.join(self.dir, "f%05d.mp3" % i), data)
        finally:
            w.proc.send_signal(signal.SIGCONT)
        results = w.results(count, timeout=60)
        self.assertEqual(len({r["path"] for _, r in results}), count)
        self.assertTrue(w.quiet_for(SETTLE_MS * 3 / 1000))
        self.assertEqual(w.stop(), 0)

    def test_arrivals_are_recorded_in_the_catalogue(self):
        catalogue = os.path.join(self.tmp.name, "catalogue.sqlite")
        w = self.watch("--watch-new-only", "--catalogue=" + catalogue)
        w.wait_ready()
        write(os.path.join(self.dir, "damaged.mp3"), damaged())
        write(os.path.join(self.dir, "intact.mp3"), intact())
        self.assertEqual(len(w.results(2)), 2)
        self.assertEqual(w.stop(), 1)
        # The catalogue's report lists the damaged one; a run with --changed reads neither again.
        report = subprocess.run([CHECK, "--catalogue=" + catalogue, "--catalogue-report", "--json"],
                                capture_output=True, text=True, timeout=20)
        self.assertEqual([json.loads(l)["path"] for l in report.stdout.splitlines()],
                         [os.path.realpath(os.path.join(self.dir, "damaged.mp3"))])
        w = self.watch("--catalogue=" + catalogue, "--changed")
        self.assertEqual(sorted((r["name"], r["problem"]) for _, r in w.results(2)),
                         [("damaged.mp3", True), ("intact.mp3", False)])
        w.wait_ready()
        self.assertEqual(w.stop(), 1)

    def test_what_cannot_be_watched_is_said(self):
        for args, text in (([os.path.join(self.tmp.name, "missing")], "No such file"),
                           ([os.path.join(self.outside, "file.mp3")], "not a directory")):
            write(os.path.join(self.outside, "file.mp3"), intact())
            proc = subprocess.run([CHECK, "--watch", *args], capture_output=True, text=True, timeout=20)
            self.assertEqual(proc.returncode, 2)
            self.assertIn(text, proc.stderr)


if __name__ == "__main__":
    CHECK = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
