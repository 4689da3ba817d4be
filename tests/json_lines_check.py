#!/usr/bin/env python3
"""Reads velorin-check --json output back and holds every object against the TAB report.

  json_lines_check.py JSON REPORT [--findings FINDINGS] [--root ROOT]

JSON is the output of --json (with --findings=all when FINDINGS is given), REPORT that of
--all-fields for the same paths, FINDINGS that of --findings=all; all were written under LC_ALL=C.
ROOT is the one directory the paths were given as, so that "path" is ROOT/directory/name. Every
line must be one JSON object (strict: no NaN, no duplicate keys) with exactly the documented
members, and each member must say what the report's field says. Prints each difference and exits
1 when there is any.
"""

import datetime
import json
import sys

ROW_KEYS = ["path", "directory", "name", "format", "problem", "calculated_size", "real_size", "id3v1", "last_frame",
            "sync_error_count", "largest_gap", "sync_errors", "date", "brava", "playing_time_ms"]
NAME_KEYS = ["path", "directory", "name"]
FINDING_KEYS = ["severity", "code", "values", "text"]
SYNC_KEYS = ["time_ms", "last", "expected", "found"]

problems = []


def problem(line, text):
    problems.append(f"line {line}: {text}")


def strict_object(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError(f"duplicate keys in {keys}")
    return dict(pairs)


def no_constant(name):
    raise ValueError(f"{name} is not JSON")


def unescape(text):
    """The bytes of a "_bytes" member: \\\\ is a backslash, \\xHH a byte, the rest ASCII."""
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] == "\\":
            if text[i + 1] == "\\":
                out.append(0x5C)
                i += 2
            elif text[i + 1] == "x":
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
            else:
                raise ValueError(f"bad escape in {text!r}")
        else:
            if not 0x20 <= ord(text[i]) < 0x7F:
                raise ValueError(f"not printable ASCII in {text!r}")
            out.append(ord(text[i]))
            i += 1
    return bytes(out)


def name_bytes(obj, key):
    """The exact bytes of a name member, from its "_bytes" twin where there is one."""
    if key + "_bytes" in obj:
        return unescape(obj[key + "_bytes"])
    return obj[key].encode("utf-8")


def printable(data):
    """As the report shows names: control bytes as "?"."""
    return bytes(0x3F if (1 <= b <= 0x1F or b == 0x7F) else b for b in data)


def clock(ms):
    """The C locale's time of day of a playing time, as the synchronisation error list holds it."""
    seconds = ms // 1000 % 86400
    return "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def report_date(iso):
    """The report's date of an ISO 8601 date: local time to even seconds, C locale."""
    if iso is None:
        return ""
    when = datetime.datetime.fromisoformat(iso)
    if when.utcoffset() is None:
        raise ValueError(f"date without offset: {iso}")
    when = when.replace(second=when.second - when.second % 2)
    text = when.strftime("%m/%d/%y")
    if (when.hour, when.minute, when.second) != (0, 0, 0):
        text += when.strftime(" %H:%M:%S")
    return text


def join(directory, name):
    if not directory:
        return name
    return directory + name if directory.endswith(b"/") else directory + b"/" + name


def lines_of(data, ending):
    if data and not data.endswith(ending):
        raise ValueError("text after the last line end")
    return data.split(ending)[:-1] if data else []


def main():
    args = sys.argv[1:]
    findings_file = None
    root = None
    while len(args) > 2:
        if args[-2] == "--findings":
            findings_file = args[-1]
        elif args[-2] == "--root":
            root = args[-1].encode("utf-8", "surrogateescape")
        else:
            break
        args = args[:-2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(args[0], "rb") as f:
        json_lines = lines_of(f.read(), b"\n")
    with open(args[1], "rb") as f:
        report = [line.split(b"\t") for line in lines_of(f.read(), b"\r\n")]
    expected_findings = None
    if findings_file:
        with open(findings_file, "rb") as f:
            expected_findings = lines_of(f.read(), b"\r\n")
    if len(json_lines) != len(report):
        problem(0, f"{len(json_lines)} JSON lines for {len(report)} report lines")
    found_findings = []
    for number, (raw, fields) in enumerate(zip(json_lines, report), 1):
        obj = json.loads(raw.decode("utf-8"), object_pairs_hook=strict_object, parse_constant=no_constant)
        if not isinstance(obj, dict):
            problem(number, "not an object")
            continue
        keys = [k for k in obj if not k.endswith("_bytes")]
        want = ROW_KEYS + (["findings"] if expected_findings is not None else [])
        if keys != want:
            problem(number, f"members {keys}, expected {want}")
            continue
        for key in obj:
            if key.endswith("_bytes") and key[:-6] not in NAME_KEYS:
                problem(number, f"unexpected member {key}")
        for key in NAME_KEYS:
            if key + "_bytes" in obj and name_bytes(obj, key).decode("utf-8", "replace") != obj[key]:
                problem(number, f"{key} is not its bytes with U+FFFD for each unreadable one")
        name, directory = name_bytes(obj, "name"), name_bytes(obj, "directory")
        if len(fields) != 11:
            problem(number, f"{len(fields)} report fields")
            continue
        count, gap = obj["sync_error_count"], obj["largest_gap"]
        sync_list = "#".join(
            f"{clock(e['time_ms'])}/{e['last']:06X}/{e['expected']:06X}/{e['found']:06X}" for e in obj["sync_errors"])
        for e in obj["sync_errors"]:
            if list(e) != SYNC_KEYS or not all(type(v) is int for v in e.values()):
                problem(number, f"synchronisation error {e}")
        for key in ["calculated_size", "real_size", "sync_error_count", "largest_gap", "playing_time_ms"]:
            if type(obj[key]) is not int:
                problem(number, f"{key} is not an integer")
        pairs = [
            ("name", printable(name), fields[0]),
            ("calculated_size", str(obj["calculated_size"]).encode(), fields[1]),
            ("real_size", str(obj["real_size"]).encode(), fields[2]),
            ("id3v1", obj["id3v1"].encode(), fields[3]),
            ("last_frame", obj["last_frame"].encode(), fields[4]),
            ("sync_error_count/largest_gap", (f"{count} / {gap}" if count else "").encode(), fields[5]),
            ("sync_errors", sync_list.encode(), fields[6]),
            ("directory", printable(directory), fields[7]),
            ("date", report_date(obj["date"]).encode(), fields[8]),
            ("brava", obj["brava"].encode(), fields[9]),
            ("playing_time_ms", str(obj["playing_time_ms"]).encode(), fields[10]),
        ]
        for key, mine, theirs in pairs:
            if mine != theirs:
                problem(number, f"{key}: JSON gives {mine!r}, the report {theirs!r}")
        path = join(root, directory) if root is not None else directory
        if name_bytes(obj, "path") != join(path, name):
            problem(number, f"path {name_bytes(obj, 'path')!r} is not {join(path, name)!r}")
        has_problem = bool(obj["last_frame"]) or count > 0
        if expected_findings is not None:
            for finding in obj["findings"]:
                if list(finding) != FINDING_KEYS or not isinstance(finding["values"], dict):
                    problem(number, f"finding {finding}")
                    continue
                has_problem = has_problem or finding["severity"] != "info"
                found_findings.append(b"\t".join([
                    printable(directory), printable(name), finding["severity"].encode(), finding["code"].encode(),
                    printable(finding["text"].encode())
                ]))
        if obj["problem"] is not has_problem:
            problem(number, f"problem is {obj['problem']}")
    if expected_findings is not None and found_findings != expected_findings:
        problem(0, "the findings differ from the findings lines:\n  " +
                "\n  ".join(repr(x) for x in found_findings) + "\nexpected\n  " +
                "\n  ".join(repr(x) for x in expected_findings))
    for text in problems:
        print(text)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
