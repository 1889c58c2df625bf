#!/usr/bin/python3
"""Loopback HTTP server for the answers nginx cannot give on demand.

Usage: fault_server.py PORT NEVER_ACCEPT_PORT LOGFILE

PORT serves the paths below; NEVER_ACCEPT_PORT is a listening socket whose accept queue is kept
full, so further connection attempts are never answered (a host that never accepts).

  /redirect?n=N&to=URL   302 to /redirect?n=N-1..., and at n=0 a 302 to URL
  /loop                  302 to itself, for ever
  /nolength?size=N       N bytes without Content-Length (connection close ends the body),
                         sent in four parts with short pauses
  /stall?size=N&after=M  announces N bytes, sends M, then sends nothing (up to 300 s)
  /cut?size=N&after=M    announces N bytes, sends M, then closes the connection
  /status/CODE           that status with a short text body ("status CODE"); ?retry-after=TEXT
                         adds Retry-After: TEXT, ?retry-date=N a Retry-After date N s from now
  /headers               200, the request line and headers as the body
  /bytes?size=N          200 with N bytes of the pattern below and a length
  /cert-trickle?every=MS 200 without a length, one byte every MS ms (default 500; up to 300 s or
                         until the client goes): for a certificate's revocation list address
  /cert-endless          200 without a length, the pattern as fast as the client reads it (up to
                         300 s or until the client goes)
  /www/MODE/MATCH/PATH   the file PATH below nginx's document root; when its last path part
                         contains MATCH, answered with MODE instead: cut (closes after half the
                         body), stall (sends half, then nothing), trunc (a whole answer of half
                         the bytes), corrupt (bytes in the middle changed), s500, s503, loop
                         (302 to itself), up (302 to the parent folder's top index file,
                         index<channel>.dat two folders up), hold (sends half, then the rest
                         once the file PATH.release exists beside it; up to 300 s, or until the
                         client goes), drop (served whole, then the connection is closed without a
                         word, so a client that keeps it finds it gone), z404 (404 with the file's
                         own bytes as the body), ok (served as it is); and answers made up
                         whether or not PATH exists: endless (the pattern for ever, no length, the
                         connection's close would end it), chunked (the pattern for ever in
                         chunks), huge (announces 2^40 bytes, sends the pattern), gib (2^30 bytes of
                         the pattern, no length), zempty (a zlib header, then empty stored blocks
                         for ever, in chunks: unpacks to nothing), trickle (the file's bytes,
                         announced, at 2 bytes a second); and with an ETag (from the file's
                         time and size) and Last-Modified, for resumed transfers: rcutN (honours
                         Range with If-Range, and closes every connection after N body bytes),
                         rhalf (200 from the first byte whatever was asked, closed after half the
                         body), rnorange (200, the whole file, whatever was asked), rwrong (a
                         Range asked for gets 206 with the whole file as bytes 0-), rfile (the
                         one of these named in the file PATH.mode, so one address can change its
                         ways between runs); each logs the Range and If-Range it was sent

Bodies are the byte pattern i % 251 (i counting from 0), so tests can check any prefix.
"""
import email.utils
import os
import re
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, quote, urlsplit

STALL_LIMIT = 300
_PATTERN = bytes(i % 251 for i in range(251 * 256))
# 251 KiB of the pattern: repeated, it goes on as the pattern does.
_BLOCK = _PATTERN * 4
# An empty stored block that is not the last: 3 header bits, padding, LEN 0 and NLEN 0xffff.
_EMPTY_BLOCKS = b"\x00\x00\x00\xff\xff" * 8192
_MADE_UP = ("endless", "chunked", "huge", "gib", "zempty", "trickle")


def pattern(size, start=0):
    out = bytearray()
    pos = start
    while len(out) < size:
        off = pos % 251
        chunk = _PATTERN[off:off + min(size - len(out), len(_PATTERN) - off)]
        out += chunk
        pos += len(chunk)
    return bytes(out)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "qorfault/1"
    log_file = None
    www_dir = None

    def log_message(self, fmt, *args):
        if Handler.log_file:
            with open(Handler.log_file, "a") as f:
                f.write("%s %s\n" % (self.client_address[0], fmt % args))

    def _int(self, query, name, default):
        try:
            return int(query.get(name, [str(default)])[0])
        except ValueError:
            return default

    def _send(self, code, body, headers=(), length=True):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = urlsplit(self.path)
        query = parse_qs(parts.query)
        path = parts.path
        try:
            if path == "/redirect":
                n = self._int(query, "n", 1)
                to = query.get("to", ["/status/200"])[0]
                loc = to if n <= 0 else "/redirect?n=%d&to=%s" % (n - 1, quote(to, safe=""))
                self._send(302, b"moved", [("Location", loc)])
            elif path == "/loop":
                self._send(302, b"again", [("Location", "/loop")])
            elif path == "/nolength":
                size = self._int(query, "size", 4096)
                self.close_connection = True
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Connection", "close")
                self.end_headers()
                body = pattern(size)
                step = max(1, (size + 3) // 4)
                for i in range(0, size, step):
                    self.wfile.write(body[i:i + step])
                    self.wfile.flush()
                    time.sleep(0.15)
            elif path in ("/stall", "/cut"):
                size = self._int(query, "size", 1 << 20)
                after = self._int(query, "after", 1024)
                self.close_connection = True
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.send_header("Content-Type", "application/octet-stream")
                self.end_headers()
                self.wfile.write(pattern(after))
                self.wfile.flush()
                if path == "/stall":
                    self._hold()
            elif path.startswith("/status/"):
                code = int(path[len("/status/"):] or "200")
                headers = []
                if "retry-after" in query:
                    headers.append(("Retry-After", query["retry-after"][0]))
                if "retry-date" in query:
                    when = time.time() + self._int(query, "retry-date", 0)
                    headers.append(("Retry-After", self.date_time_string(when)))
                self._send(code, ("status %d" % code).encode(), headers)
            elif path == "/headers":
                text = self.requestline + "\r\n" + str(self.headers)
                self._send(200, text.encode("latin-1", "replace"))
            elif path == "/bytes":
                self._send(200, pattern(self._int(query, "size", 1024)))
            elif path in ("/cert-trickle", "/cert-endless"):
                self._unending(path == "/cert-trickle", self._int(query, "every", 500))
            elif path.startswith("/www/"):
                self._www(path)
            else:
                self._send(404, b"no such fault")
        except (BrokenPipeError, ConnectionResetError):
            pass


    def _unending(self, trickle, every_ms):
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        block = _PATTERN[:1] if trickle else _PATTERN
        end = time.monotonic() + STALL_LIMIT
        while time.monotonic() < end:
            self.wfile.write(block)
            self.wfile.flush()
            if trickle:
                time.sleep(every_ms / 1000.0)

    def _made_up(self, mode, local):
        # Sent as fast as the client takes it, until it goes (or, for gib, after 2^30 bytes).
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode == "huge":
            self.send_header("Content-Length", str(1 << 40))
        elif mode in ("chunked", "zempty"):
            self.send_header("Transfer-Encoding", "chunked")
        elif mode == "trickle":
            body = open(local, "rb").read() if os.path.isfile(local) else pattern(4096)
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode == "trickle":
            end = time.time() + STALL_LIMIT
            for i in range(0, len(body), 2):
                if time.time() > end:
                    break
                self.wfile.write(body[i:i + 2])
                self.wfile.flush()
                time.sleep(1.0)
            return
        if mode == "gib":
            left = 1 << 30
            while left > 0:
                n = min(left, len(_BLOCK))
                self.wfile.write(_BLOCK[:n])
                left -= n
            return
        chunked = mode in ("chunked", "zempty")
        first = b"\x78\x01" if mode == "zempty" else b""
        block = _EMPTY_BLOCKS if mode == "zempty" else _BLOCK
        while True:
            data = first + block
            first = b""
            if chunked:
                self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
            else:
                self.wfile.write(data)

    def _www(self, path):
        parts = path.split("/", 4)
        if len(parts) < 5 or not Handler.www_dir:
            self._send(404, b"no such file")
            return
        mode, match, rest = parts[2], parts[3], parts[4]
        if mode in _MADE_UP and match in rest.rsplit("/", 1)[-1]:
            self._made_up(mode, os.path.normpath(os.path.join(Handler.www_dir, rest)))
            return
        local = os.path.normpath(os.path.join(Handler.www_dir, rest))
        if not local.startswith(os.path.normpath(Handler.www_dir) + os.sep) or not os.path.isfile(local):
            self._send(404, b"no such file")
            return
        with open(local, "rb") as f:
            body = f.read()
        if match not in rest.rsplit("/", 1)[-1]:
            mode = "ok"
        if mode == "rfile" and os.path.isfile(local + ".mode"):
            mode = open(local + ".mode").read().strip()
        if re.match(r"r(cut\d+|half|norange|wrong)$", mode):
            self._ranged(mode, local, body, rest)
            return
        half = len(body) // 2
        if mode in ("cut", "stall", "hold"):
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            self.wfile.write(body[:half])
            self.wfile.flush()
            if mode == "stall":
                self._hold()
            elif mode == "hold":
                if self._hold(until=lambda: os.path.exists(local + ".release")):
                    self.log_message("hold released: %s", rest)
                    self.wfile.write(body[half:])
                    self.wfile.flush()
                else:
                    self.log_message("hold ended without release: %s", rest)
        elif mode == "trunc":
            self._send(200, body[:half])
        elif mode == "drop":
            self.close_connection = True
            self._send(200, body)
        elif mode == "z404":
            self._send(404, body)
        elif mode == "corrupt":
            mangled = bytearray(body)
            for i in range(half, min(len(body), half + 16)):
                mangled[i] ^= 0x5A
            self._send(200, bytes(mangled))
        elif mode in ("s500", "s503"):
            code = int(mode[1:])
            self._send(code, ("status %d" % code).encode())
        elif mode == "loop":
            self._send(302, b"again", [("Location", path)])
        elif mode == "up":
            # dravo/2011/addval/<channel>/<sub>/index.dat -> dravo/2011/addval/<channel>/index<channel>.dat
            folders = path.split("/")
            channel = folders[-3]
            self._send(302, b"up", [("Location", "/".join(folders[:-2]) + "/index%s.dat" % channel)])
        else:
            self._send(200, body)

    def _ranged(self, mode, local, body, rest):
        stat = os.stat(local)
        etag = '"%x-%x"' % (stat.st_mtime_ns, len(body))
        modified = email.utils.formatdate(stat.st_mtime, usegmt=True)
        asked = self.headers.get("Range", "")
        if_range = self.headers.get("If-Range")
        self.log_message("ranged %s range=%s if-range=%s %s", mode, asked or "-", if_range or "-", rest)
        start = 0
        if asked.startswith("bytes=") and asked.endswith("-") and mode.startswith("rcut"):
            if if_range in (None, etag, modified):
                start = int(asked[6:-1])
        headers = [("ETag", etag), ("Last-Modified", modified)]
        if mode == "rwrong" and asked:
            headers.append(("Content-Range", "bytes 0-%d/%d" % (len(body) - 1, len(body))))
            self._send(206, body, headers)
            return
        if mode.startswith("rcut") or mode == "rhalf":
            limit = int(mode[4:]) if mode.startswith("rcut") else len(body) // 2
            self.close_connection = True
            if start:
                if start >= len(body):
                    self._send(416, b"", [("Content-Range", "bytes */%d" % len(body))])
                    return
                self.send_response(206)
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))
            else:
                self.send_response(200)
            for k, v in headers:
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body) - start))
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            self.wfile.write(body[start:start + limit])
            self.wfile.flush()
            self.log_message("ranged sent %d from %d %s", min(limit, len(body) - start), start, rest)
            return
        self._send(200, body, headers)

    def _hold(self, until=None):
        # Hold the connection without sending until the client goes away, or until `until()` is
        # true; whether it came true.
        self.connection.settimeout(0.2 if until else 1.0)
        end = time.time() + STALL_LIMIT
        while time.time() < end:
            if until and until():
                self.connection.settimeout(None)
                return True
            try:
                if self.connection.recv(1) == b"":
                    break
            except socket.timeout:
                continue
            except OSError:
                break
        return False


def hold_never_accept(port, keep):
    # backlog 0: the accept queue holds one connection; fill it (plus one pending) and never accept.
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(0)
    keep.append(listener)
    for _ in range(2):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        keep.append(s)
        time.sleep(0.1)


def main():
    port, never_port, log_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    Handler.log_file = log_file
    Handler.www_dir = os.environ.get("QOR_WWW_DIR") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(log_file))), "www")
    keep = []
    hold_never_accept(never_port, keep)
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()
