#!/usr/bin/env python3
"""Differential test of the local-time commands against Python's datetime and
zoneinfo in several zones: clock format with the C89 codes, date_to_ctime
around each daylight change, and is_dst with -bias and -offset.
Usage: timezones_diff.py QUELT-RUN"""
import datetime
import os
import random
import subprocess
import sys
import tempfile
from zoneinfo import ZoneInfo

ZONES = ["UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Kolkata"]
# Every C89 code but the locale-bound %c, %x, %X and the zone name %Z.
FORMAT = "%a %A %b %B %d %H %I %j %m %M %p %S %U %w %W %y %Y %%"
UTC = datetime.timezone.utc


def run(quelt, zone, lines):
    with tempfile.NamedTemporaryFile("w", suffix=".qt", delete=False) as f:
        f.write("option autoexec off\n" + "\n".join(lines) + "\n")
        path = f.name
    try:
        env = dict(os.environ, TZ=zone)
        out = subprocess.run([quelt, path], env=env, capture_output=True, timeout=120).stdout
    finally:
        os.unlink(path)
    return out.decode("latin-1").replace("\r\n", "\n").split("\n")


def transitions(zone, first, last):
    """UTC instants (to the hour) at which the zone's offset changes."""
    found = []
    t = datetime.datetime(first, 1, 1, tzinfo=UTC)
    end = datetime.datetime(last, 12, 31, tzinfo=UTC)
    step = datetime.timedelta(days=1)
    while t < end:
        if t.astimezone(zone).utcoffset() != (t + step).astimezone(zone).utcoffset():
            h = t
            while h.astimezone(zone).utcoffset() == (h + datetime.timedelta(hours=1)).astimezone(zone).utcoffset():
                h += datetime.timedelta(hours=1)
            found.append(h + datetime.timedelta(hours=1))
        t += step
    return found


def unambiguous(naive, zone):
    """Neither in the gap nor in the overlap of a change."""
    a, b = naive.replace(tzinfo=zone, fold=0), naive.replace(tzinfo=zone, fold=1)
    if a.utcoffset() != b.utcoffset():
        return False
    back = a.astimezone(UTC).astimezone(zone).replace(tzinfo=None)
    return back == naive


def main():
    quelt = sys.argv[1]
    rng = random.Random(20231215)
    failures = 0
    checked = 0
    for name in ZONES:
        zone = ZoneInfo(name)
        # clock format of random time values.
        values = [rng.randrange(0, 2**31) for _ in range(400)] + [0, 2**31 - 1]
        lines = ['puts [clock format %d -format {%s}]' % (v, FORMAT) for v in values]
        got = run(quelt, name, lines)
        for v, g in zip(values, got):
            want = datetime.datetime.fromtimestamp(v, zone).strftime(FORMAT)
            checked += 1
            if g != want:
                failures += 1
                print("FAIL %s clock format %d: got %r, want %r" % (name, v, g, want))
        # date_to_ctime of local moments around every change from 1971 to 2037.
        moments = []
        for change in transitions(zone, 1971, 2037):
            for _ in range(3):
                local = (change + datetime.timedelta(minutes=rng.randrange(-36 * 60, 36 * 60))).astimezone(zone)
                naive = local.replace(tzinfo=None, second=rng.randrange(60))
                if unambiguous(naive, zone):
                    moments.append(naive)
        for _ in range(50):
            naive = datetime.datetime.fromtimestamp(rng.randrange(86400, 2**31 - 86400), zone).replace(tzinfo=None)
            if unambiguous(naive, zone):
                moments.append(naive)
        lines = ['puts [date_to_ctime %d %d %d %d %d %d]' % (m.year, m.month, m.day, m.hour, m.minute, m.second)
                 for m in moments]
        got = run(quelt, name, lines)
        for m, g in zip(moments, got):
            want = str(int(m.replace(tzinfo=zone).timestamp()))
            checked += 1
            if g != want:
                failures += 1
                print("FAIL %s date_to_ctime %s: got %r, want %r" % (name, m, g, want))
        # is_dst now, the standard offset and the daylight shift.
        now = datetime.datetime.now(zone)
        year = [datetime.datetime(now.year, month, 1, 12, tzinfo=zone) for month in range(1, 13)]
        shift = max(int(d.dst().total_seconds()) // 60 for d in year)
        standard = int((now.utcoffset() - now.dst()).total_seconds()) // 60
        want = ["1" if now.dst() else "0", str(standard), str(shift)]
        got = run(quelt, name, ["puts [is_dst]", "puts [is_dst -bias]", "puts [is_dst -offset]"])[:3]
        checked += 3
        if got != want:
            failures += 1
            print("FAIL %s is_dst, -bias, -offset: got %r, want %r" % (name, got, want))
    print("%d values checked, %d failures" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
