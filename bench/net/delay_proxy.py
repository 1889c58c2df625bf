# A TCP proxy on 127.0.0.1 that stands in for a slow or broken line in front of a loopback server.
# Each chunk is held for the one-way delay in each direction, so a round trip costs 2 x delay; a
# new connection's first bytes also wait one round trip more, as a TCP handshake over the line
# would make them. With --cut-after, each connection is closed once that many bytes went to the
# client. Ends by itself after --time-limit seconds. One line per closed connection in --log.
#   delay_proxy.py --listen P --to Q [--delay-ms D] [--cut-after BYTES] [--time-limit S] [--log FILE]
import argparse
import asyncio
import collections
import socket
import sys
import time

CHUNK = 256 * 1024
# Bytes held in one direction before reading stops: memory stays bounded whatever the line's delay.
HELD_MAX = 16 * 1024 * 1024
# The server side's receive buffer on a line that cuts connections.
UPSTREAM_BUFFER = 64 * 1024


class Direction:
    """One direction of a connection: chunks read, held until their time, written in order."""

    def __init__(self, reader, writer, delay, not_before, limit=None):
        self.reader, self.writer = reader, writer
        self.delay, self.not_before, self.limit = delay, not_before, limit
        self.held = collections.deque()
        self.held_bytes = 0
        self.ready = asyncio.Event()
        self.room = asyncio.Event()
        self.room.set()
        self.sent = 0
        self.cut = False

    async def read(self):
        got = 0
        try:
            while self.limit is None or got < self.limit:
                await self.room.wait()
                want = CHUNK if self.limit is None else min(CHUNK, self.limit - got)
                data = await self.reader.read(want)
                if not data:
                    break
                got += len(data)
                self.hold(data)
        except (ConnectionError, OSError):
            pass
        self.hold(None)  # the end: a half close, or the cut

    def hold(self, data):
        due = max(time.monotonic(), self.not_before) + self.delay
        self.held.append((due, data))
        if data:
            self.held_bytes += len(data)
            if self.held_bytes >= HELD_MAX:
                self.room.clear()
        self.ready.set()

    async def write(self):
        try:
            while True:
                while not self.held:
                    self.ready.clear()
                    await self.ready.wait()
                due, data = self.held.popleft()
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                if data is None:
                    if self.limit is not None and self.sent >= self.limit:
                        self.cut = True
                        return
                    if self.writer.can_write_eof():
                        self.writer.write_eof()
                    return
                self.held_bytes -= len(data)
                if self.held_bytes < HELD_MAX:
                    self.room.set()
                self.writer.write(data)
                await self.writer.drain()
                self.sent += len(data)
        except (ConnectionError, OSError):
            pass


class Proxy:
    def __init__(self, args):
        self.args = args
        self.delay = args.delay_ms / 1000.0
        self.serial = 0
        self.log = open(args.log, "a", buffering=1) if args.log else None

    async def handle(self, client_reader, client_writer):
        self.serial += 1
        serial = self.serial
        accepted = time.monotonic()
        try:
            up = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            if self.args.cut_after is not None:
                # A loopback socket's buffers grow to megabytes, all of which the server counts as
                # sent when the cut comes; a line's are far smaller. Set before the connection, so
                # the window the server sees is small from the start.
                up.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, UPSTREAM_BUFFER)
            up.setblocking(False)
            await asyncio.get_running_loop().sock_connect(up, ("127.0.0.1", self.args.to))
            up_reader, up_writer = await asyncio.open_connection(sock=up)
        except OSError:
            up.close()
            client_writer.close()
            return
        for w in (client_writer, up_writer):
            sock = w.get_extra_info("socket")
            if sock is not None:
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # The request cannot leave before the handshake's round trip is over.
        to_server = Direction(client_reader, up_writer, self.delay, accepted + 2 * self.delay)
        to_client = Direction(up_reader, client_writer, self.delay, 0.0, self.args.cut_after)
        tasks = [asyncio.ensure_future(c) for c in
                 (to_server.read(), to_server.write(), to_client.read(), to_client.write())]
        # The connection ends when the server's side is written out (or cut); the client's requests
        # after that have nowhere to go.
        await tasks[3]
        for t in tasks:
            t.cancel()
        for w in (client_writer, up_writer):
            w.close()
        if self.log:
            self.log.write("connection %d to_server=%d to_client=%d cut=%d seconds=%.3f\n"
                           % (serial, to_server.sent, to_client.sent, 1 if to_client.cut else 0,
                              time.monotonic() - accepted))

    async def run(self):
        server = await asyncio.start_server(self.handle, "127.0.0.1", self.args.listen)
        try:
            await asyncio.wait_for(server.serve_forever(), self.args.time_limit)
        except asyncio.TimeoutError:
            print("delay_proxy: time limit reached", file=sys.stderr)
        # No waiting for open connections: their tasks are cancelled as the loop ends.
        server.close()


def main():
    p = argparse.ArgumentParser(description="a delaying, optionally cutting TCP proxy on 127.0.0.1")
    p.add_argument("--listen", type=int, required=True, help="port to listen on")
    p.add_argument("--to", type=int, required=True, help="port of the server on 127.0.0.1")
    p.add_argument("--delay-ms", type=float, default=0.0, help="one-way delay, each direction")
    p.add_argument("--cut-after", type=int, default=None, metavar="BYTES",
                   help="close each connection after this many bytes sent to the client")
    p.add_argument("--time-limit", type=float, default=1800.0, help="seconds before it ends by itself")
    p.add_argument("--log", help="file for one line per closed connection")
    args = p.parse_args()
    if args.cut_after is not None and args.cut_after <= 0:
        p.error("--cut-after must be positive")
    asyncio.run(Proxy(args).run())


if __name__ == "__main__":
    main()
