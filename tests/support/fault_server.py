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
  /status/CODE           that status with a short text body ("status CODE")
  /headers               200, the request line and headers as the body
  /bytes?size=N          200 with N bytes of the pattern below and a length

Bodies are the byte pattern i % 251 (i counting from 0), so tests can check any prefix.
"""
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, quote, urlsplit

STALL_LIMIT = 300
_PATTERN = bytes(i % 251 for i in range(251 * 256))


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
                    # Hold the connection without sending until the client goes away.
                    self.connection.settimeout(1.0)
                    end = time.time() + STALL_LIMIT
                    while time.time() < end:
                        try:
                            if self.connection.recv(1) == b"":
                                break
                        except socket.timeout:
                            continue
                        except OSError:
                            break
            elif path.startswith("/status/"):
                code = int(path[len("/status/"):] or "200")
                self._send(code, ("status %d" % code).encode())
            elif path == "/headers":
                text = self.requestline + "\r\n" + str(self.headers)
                self._send(200, text.encode("latin-1", "replace"))
            elif path == "/bytes":
                self._send(200, pattern(self._int(query, "size", 1024)))
            else:
                self._send(404, b"no such fault")
        except (BrokenPipeError, ConnectionResetError):
            pass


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
    keep = []
    hold_never_accept(never_port, keep)
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()
