#!/usr/bin/env python3
"""velorin-check as beets' badfiles checker, configured as docs/beets.md says: an import with
check_on_import warns about the damaged files alone, with velorin-check's problem lines, and
`beet bad` lists exactly the damaged files of the library.

Usage: beets_test.py VELORIN_CHECK DOCS_BEETS_MD
Exits with 77 (skipped) when beet is missing: the Debian package beets brings it."""

import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

CHECK = None
DOC = None
FRAME = bytes([0xFF, 0xFB, 0x90, 0x64]) + bytes(413)  # MPEG-1 Layer III, 128 kbit/s, 44.1 kHz


def documented_config():
    """The configuration block of the documentation, with the built velorin-check."""
    with open(DOC, encoding="utf-8") as f:
        block = re.search(r"```yaml\n(.*?)```", f.read(), re.S).group(1)
    return block.replace("velorin-check ", CHECK + " ")


def flac_bytes(directory):
    """A second of a tone encoded with flac."""
    wav = os.path.join(directory, "tone.wav")
    with wave.open(wav, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 20))) for i in range(44100)))
    subprocess.run(["flac", "-s", "-f", "-o", wav[:-4] + ".flac", wav], check=True)
    with open(wav[:-4] + ".flac", "rb") as f:
        return f.read()


class BeetsTest(unittest.TestCase):
    def test_import_and_bad_name_the_damaged_files_alone(self):
        with tempfile.TemporaryDirectory(prefix="velorin-beets-") as tmp:
            album = os.path.join(tmp, "incoming", "Album")
            os.makedirs(album)
            files = {"01 intact.mp3": FRAME * 40,
                     "02 cut.mp3": FRAME * 39 + FRAME[:200],
                     "03 broken.mp3": FRAME * 20 + bytes(range(256)) + FRAME * 20}
            damaged = {"02 cut.mp3": ["error: Last frame at 003F87 cut: 200 of its 417 bytes are there (end-cut)"],
                       "03 broken.mp3": ["error: Synchronization errors: 1, the largest gap 256 bytes "
                                         "(at 002094 (0:00.521)) (sync)"]}
            if shutil.which("flac"):
                flac = flac_bytes(tmp)
                files["04 intact.flac"] = flac
                # A flipped byte in the middle of the audio: a frame's CRC-16 fails.
                files["05 flipped.flac"] = flac[:len(flac) // 2] + bytes([flac[len(flac) // 2] ^ 0x10]) + \
                    flac[len(flac) // 2 + 1:]
                damaged["05 flipped.flac"] = None
            for name, data in files.items():
                with open(os.path.join(album, name), "wb") as f:
                    f.write(data)
            config = os.path.join(tmp, "config")
            os.mkdir(config)
            with open(os.path.join(config, "config.yaml"), "w", encoding="utf-8") as f:
                f.write(documented_config())
                # A library of its own, imported as it is: no tags written, no tag source asked
                # (the address refuses at once), no colours.
                f.write("directory: %s\nlibrary: %s\n" % (os.path.join(tmp, "library"), os.path.join(tmp, "lib.db")))
                f.write("import:\n  copy: yes\n  write: no\n  quiet: yes\n  quiet_fallback: asis\n"
                        "musicbrainz:\n  host: 127.0.0.1:9\nui:\n  color: no\n")
            env = dict(os.environ, BEETSDIR=config, HOME=tmp, LC_ALL="C.UTF-8")

            # The import asks what to do once, for the album: continue.
            imported = subprocess.run(["beet", "import", os.path.join(tmp, "incoming")], input="c\n", env=env,
                                      capture_output=True, text=True, timeout=120)
            self.assertEqual(imported.returncode, 0, imported.stderr)
            self.assertIn("one or more files failed checks", imported.stdout)
            self.check_listing(imported.stdout, {os.path.join(album, n): l for n, l in damaged.items()},
                               [os.path.join(album, n) for n in files])

            bad = subprocess.run(["beet", "bad"], env=env, capture_output=True, text=True, timeout=120)
            self.assertEqual(bad.returncode, 0, bad.stderr)
            listed = re.findall(r"^(\S.*): checker exited with status 1$", bad.stdout, re.M)
            self.assertEqual(len(listed), len(damaged), bad.stdout)
            # The library's copies are renamed by beets; each one listed is one of the damaged
            # files by its content.
            contents = {files[n]: n for n in damaged}
            for path in listed:
                with open(path, "rb") as f:
                    self.assertIn(f.read(), contents, path)
            self.assertNotIn("ok", bad.stdout)

    def check_listing(self, output, damaged, all_paths):
        """Each damaged file is announced with velorin-check's lines under it; no other file is."""
        lines = output.splitlines()
        announced = [l for l in lines if "checker" in l]
        self.assertEqual(sorted(announced), sorted(p + ": checker exited with status 1" for p in damaged), output)
        for path, expected in damaged.items():
            at = lines.index(path + ": checker exited with status 1")
            problems = []
            for line in lines[at + 1:]:
                if not line.startswith("  "):
                    break
                problems.append(line[2:])
            if expected is None:
                # Whatever the FLAC walk and libFLAC say, each line is one problem of its own.
                self.assertTrue(problems, path)
                for line in problems:
                    self.assertRegex(line, r"^(error|warning): .+ \([a-z0-9-]+\)$")
            else:
                self.assertEqual(problems, expected, path)
        for path in all_paths:
            if path not in damaged:
                self.assertNotIn(path, output)


if __name__ == "__main__":
    if not shutil.which("beet"):
        print("SKIP: needs beet: install the Debian package beets (./test.sh does)")
        sys.exit(77)
    CHECK, DOC = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
