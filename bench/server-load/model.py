#!/usr/bin/env python3
"""What the update server carries when many clients run qorupd.

Reads nginx access logs of real runs, one up-to-date run and one update run per client build (the
demo's format: '... "GET path HTTP/1.1" status body_bytes bytes_sent request_time request_length
c=connection ...'), and scales them to a number of clients. Every figure that is not read from the
logs is an assumption given on the command line. Prints Markdown tables, ready for
docs/server-load.md.

  model.py UPTODATE.log UPDATE.log [options]
  model.py --run LABEL UPTODATE.log UPDATE.log [--run LABEL ...] [options]
  options: [--clients N] [--checks-per-day K] [--peak-share S] [--release-hours H] [--tls-bytes T]
"""
import argparse
import collections
import re

LINE = re.compile(r'"(?P<method>\S+) (?P<path>\S+) [^"]*" (?P<status>\d{3}) (?P<body>\d+) (?P<sent>\d+)'
                  r'(?: \S+ (?P<received>\d+) c=(?P<conn>\d+))?')

Request = collections.namedtuple("Request", "path status body sent received conn")


def read(path):
    rows = []
    for line in open(path, encoding="utf-8", errors="replace"):
        m = LINE.search(line)
        if m:
            rows.append(Request(m["path"], int(m["status"]), int(m["body"]), int(m["sent"]),
                                int(m["received"] or 0), m["conn"]))
    return rows


def kind(path):
    name = path.split("?", 1)[0].rsplit("/", 1)[-1]
    if name.startswith("index") and name.endswith(".sig"):
        return "manifest"
    if name.startswith("index") and name.endswith(".dat"):
        return "index"
    return "file"


class Run:
    """The figures of one run of one client, from its access log."""

    def __init__(self, rows, tls_bytes):
        self.requests = len(rows)
        self.indexes = sum(1 for r in rows if kind(r.path) == "index")
        self.manifests = sum(1 for r in rows if kind(r.path) == "manifest")
        # A log without connection numbers counts every request as a connection of its own.
        self.connections = len({r.conn for r in rows}) if all(r.conn for r in rows) else len(rows)
        self.body = sum(r.body for r in rows)
        self.sent = sum(r.sent for r in rows)
        self.received = sum(r.received for r in rows)
        self.statuses = collections.Counter(r.status for r in rows)
        self.total = self.sent + self.connections * tls_bytes  # what the server sends, handshakes included

    def answers(self):
        return ", ".join("%d x%d" % (s, n) for s, n in sorted(self.statuses.items()))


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


def count(n):
    return format(int(round(n)), ",")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("logs", nargs="*", metavar="LOG", help="UPTODATE.log UPDATE.log of one client build")
    ap.add_argument("--run", nargs=3, action="append", default=[], metavar=("LABEL", "UPTODATE", "UPDATE"),
                    help="a client build's label and its two logs; repeat for before and after")
    ap.add_argument("--clients", type=int, default=1_000_000)
    ap.add_argument("--checks-per-day", type=float, default=1.0, help="upgrade runs per client and day")
    ap.add_argument("--peak-share", type=float, default=0.15, help="share of a day's runs in the busiest hour")
    ap.add_argument("--release-hours", type=float, default=24.0, help="hours in which every client fetches a release")
    ap.add_argument("--tls-bytes", type=int, default=0,
                    help="server bytes of one TLS handshake, counted per connection; 0 = plain HTTP")
    a = ap.parse_args()
    runs = list(a.run)
    if a.logs:
        if len(a.logs) != 2:
            ap.error("give UPTODATE.log UPDATE.log, or --run LABEL UPTODATE.log UPDATE.log")
        runs.insert(0, ["measured"] + a.logs)
    if not runs:
        ap.error("no logs given")

    measured = [(label, Run(read(up), a.tls_bytes), Run(read(upd), a.tls_bytes)) for label, up, upd in runs]
    tls = "" if not a.tls_bytes else " + %s a handshake" % format(a.tls_bytes, ",")

    print("Per client, measured (nginx's access log of one real run each):")
    print()
    print("| client | run | requests | indexes | manifests | answers | connections | body bytes "
          "| bytes sent (headers included) | with TLS%s | bytes received |" % tls)
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for label, up, upd in measured:
        for name, r in (("up-to-date", up), ("update", upd)):
            print("| %s | %s | %d | %d | %d | %s | %d | %s | %s | %s | %s |" % (
                label, name, r.requests, r.indexes, r.manifests, r.answers(), r.connections, count(r.body),
                count(r.sent), count(r.total), count(r.received)))

    n = a.clients
    runs_day = n * a.checks_per_day
    peak_runs_s = runs_day * a.peak_share / 3600.0
    release_s = a.release_hours * 3600.0
    print()
    print("For %s clients (assumed: %g upgrade run%s per client a day, %.0f%% of a day's runs in the busiest hour, "
          "a release fetched by every client within %g h%s):" % (
              count(n), a.checks_per_day, "" if a.checks_per_day == 1 else "s", a.peak_share * 100, a.release_hours,
              "; TLS handshake %s server bytes" % format(a.tls_bytes, ",") if a.tls_bytes else "; plain HTTP"))
    print()
    print("| client | situation | requests | connections | data | average | busiest hour |")
    print("|---|---|---|---|---|---|---|")
    for label, up, upd in measured:
        print("| %s | ordinary day, nothing new | %s a day | %s a day | %s a day | %.0f requests/s, %s "
              "| %.0f requests/s, %.0f new connections/s, %s |" % (
                  label, count(runs_day * up.requests), count(runs_day * up.connections), human(runs_day * up.total),
                  runs_day * up.requests / 86400.0, bits(runs_day * up.total / 86400.0),
                  peak_runs_s * up.requests, peak_runs_s * up.connections, bits(peak_runs_s * up.total)))
        # The release: every client fetches the update once within the window, its busiest hour
        # carrying the same share of it as of an ordinary day.
        peak_release = n * a.peak_share * 24.0 / a.release_hours / 3600.0
        print("| %s | release day (this update) | %s | %s | %s | %.0f requests/s, %s "
              "| %.0f requests/s, %.0f new connections/s, %s |" % (
                  label, count(n * upd.requests), count(n * upd.connections), human(n * upd.total),
                  n * upd.requests / release_s, bits(n * upd.total / release_s),
                  peak_release * upd.requests, peak_release * upd.connections, bits(peak_release * upd.total)))


if __name__ == "__main__":
    main()
