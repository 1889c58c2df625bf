#!/usr/bin/env python3
"""What the update server carries when many clients run qorupd.

Reads nginx access logs of one real up-to-date run and one real update run (the demo's format:
'... "GET path HTTP/1.1" status body_bytes bytes_sent request_time'), and scales them to a number
of clients. Every figure that is not read from the logs is an assumption given on the command line.

  model.py UPTODATE.log UPDATE.log [--clients N] [--checks-per-day K] [--peak-share S]
           [--release-hours H] [--tls-bytes T]
"""
import argparse
import re

LINE = re.compile(r'"(?P<method>\S+) (?P<path>\S+) [^"]*" (?P<status>\d{3}) (?P<body>\d+) (?P<sent>\d+)'
                  r'(?: \S+ (?P<received>\d+) c=(?P<conn>\d+))?')


def read(path):
    rows = []
    for line in open(path, encoding="utf-8", errors="replace"):
        m = LINE.search(line)
        if m:
            rows.append((m["path"], int(m["status"]), int(m["body"]), int(m["sent"]),
                         int(m["received"] or 0), m["conn"]))
    return rows


def kind(path):
    name = path.rsplit("/", 1)[-1]
    return "index" if name.endswith(".dat") and name.startswith("index") else "file"


def human(n):
    for unit in ("B", "KB", "MB", "GB", "TB", "PB"):
        if abs(n) < 1000 or unit == "PB":
            return "%.1f %s" % (n, unit) if unit != "B" else "%d B" % n
        n /= 1000.0


def bits(n_bytes_per_s):
    b = n_bytes_per_s * 8
    for unit in ("bit/s", "kbit/s", "Mbit/s", "Gbit/s", "Tbit/s"):
        if b < 1000 or unit == "Tbit/s":
            return "%.1f %s" % (b, unit)
        b /= 1000.0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("uptodate")
    ap.add_argument("update")
    ap.add_argument("--clients", type=int, default=1_000_000)
    ap.add_argument("--checks-per-day", type=float, default=1.0, help="upgrade runs per client and day")
    ap.add_argument("--peak-share", type=float, default=0.15, help="share of a day's runs in the busiest hour")
    ap.add_argument("--release-hours", type=float, default=24.0, help="hours in which every client fetches a release")
    ap.add_argument("--tls-bytes", type=int, default=0,
                    help="server bytes of one TLS handshake, counted per connection; 0 = plain HTTP")
    a = ap.parse_args()

    runs = {"up-to-date run": read(a.uptodate), "update run": read(a.update)}
    print("Per client, measured (nginx access log of one real run):")
    print("  %-15s %8s %8s %11s %12s %12s %12s %10s" % ("", "requests", "indexes", "connections", "body bytes",
                                                       "bytes sent", "+TLS", "received"))
    per = {}
    for name, rows in runs.items():
        n = len(rows)
        idx = sum(1 for r in rows if kind(r[0]) == "index")
        body = sum(r[2] for r in rows)
        sent = sum(r[3] for r in rows)
        bad = sum(1 for r in rows if r[1] != 200)
        conns = len({r[5] for r in rows}) if all(r[5] for r in rows) else n
        received = sum(r[4] for r in rows)
        total = sent + conns * a.tls_bytes
        per[name] = (n, total)
        print("  %-15s %8d %8d %11d %12d %12d %12d %10d%s" % (name, n, idx, conns, body, sent, total, received,
                                                          "" if not bad else "   (%d not 200)" % bad))

    n = a.clients
    print()
    print("For %d clients (assumed: %.1f runs per client and day, %.0f%% of a day's runs in the busiest hour):"
          % (n, a.checks_per_day, a.peak_share * 100))
    req0, bytes0 = per["up-to-date run"]
    runs_day = n * a.checks_per_day
    peak_runs_s = runs_day * a.peak_share / 3600.0
    print("  ordinary day, nothing new on the server:")
    print("    %s requests and %s a day; mean %.0f requests/s, %s" % (
        format(int(runs_day * req0), ","), human(runs_day * bytes0), runs_day * req0 / 86400.0,
        bits(runs_day * bytes0 / 86400.0)))
    print("    busiest hour: %.0f requests/s (%.0f new connections/s), %s" % (
        peak_runs_s * req0, peak_runs_s * req0, bits(peak_runs_s * bytes0)))
    req1, bytes1 = per["update run"]
    print("  release day, every client fetches the update once within %.0f h:" % a.release_hours)
    print("    %s requests and %s in all; %.0f requests/s, %s sustained" % (
        format(int(n * req1), ","), human(n * bytes1), n * req1 / (a.release_hours * 3600.0),
        bits(n * bytes1 / (a.release_hours * 3600.0))))
    print("    the same release fetched in the busiest hour of that window: %s" % bits(
        n * bytes1 * a.peak_share * 24.0 / a.release_hours / 3600.0))


if __name__ == "__main__":
    main()
