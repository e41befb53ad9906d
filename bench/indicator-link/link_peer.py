#!/usr/bin/env python3
"""The other ends of the indicator-link benchmark, each a bare socket with nothing of the scale module.

  link_peer.py count HOST PORT SECONDS   baseline: read the stream, split it at the end string and count
                                         packets for SECONDS from the first byte; print the result as JSON
  link_peer.py relay HOST PORT           latency floor: print "weight<TAB><digits><TAB>0x00" per packet,
                                         flushed, until the sender closes
  link_peer.py blast SECONDS             saturating sender: print "listening 127.0.0.1:<port>", take one
                                         client and write packets to it as fast as the socket takes them;
                                         every 0.25 s print "sent <bytes> <monotonic seconds>"
"""
import json
import socket
import sys
import time

END = b"\n"
CHUNK = 1 << 16
# The same packets as the simulator's flood: STX, "+", the weight in 8 characters, " kg", CR LF.
BLAST_PACKETS = [b"\x02+%8s kg\r\n" % w for w in (b"12500", b"12520", b"12540", b"12560")]


def connect(host, port):
    deadline = time.monotonic() + 10
    while True:
        try:
            return socket.create_connection((host, port), timeout=10)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def count(host, port, seconds):
    sock = connect(host, port)
    sock.settimeout(1.0)
    rest = sock.recv(CHUNK)
    start = last = time.perf_counter()
    deadline = start + seconds
    received = len(rest)
    packets = 0
    while time.perf_counter() < deadline:
        try:
            data = sock.recv(CHUNK)
        except socket.timeout:
            continue
        if not data:
            break
        last = time.perf_counter()
        received += len(data)
        parts = (rest + data).split(END)
        rest = parts.pop()
        packets += len(parts)
    sock.close()
    print(json.dumps({"packets": packets, "seconds": last - start, "bytes": received}))


def relay(host, port):
    sock = connect(host, port)
    sock.settimeout(None)
    out = sys.stdout.buffer
    rest = b""
    while True:
        data = sock.recv(CHUNK)
        if not data:
            break
        parts = (rest + data).split(END)
        rest = parts.pop()
        for packet in parts:
            digits = bytes(c for c in packet if 0x30 <= c <= 0x39)
            out.write(b"weight\t" + digits + b"\t0x00\n")
            out.flush()
    out.write(b"disconnected\n")
    out.flush()


def blast(seconds):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print(f"listening 127.0.0.1:{server.getsockname()[1]}", flush=True)
    client, _ = server.accept()
    server.close()
    block = b"".join(BLAST_PACKETS) * (CHUNK // sum(map(len, BLAST_PACKETS)))
    start = time.monotonic()
    deadline = start + seconds
    sent = 0
    next_report = start
    try:
        while True:
            now = time.monotonic()
            if now >= next_report:
                print(f"sent {sent} {now:.6f}", flush=True)
                next_report = now + 0.25
            if now >= deadline:
                break
            client.sendall(block)
            sent += len(block)
    except OSError:
        pass  # the reader left
    client.close()


def main(argv):
    if len(argv) == 5 and argv[1] == "count":
        count(argv[2], int(argv[3]), float(argv[4]))
    elif len(argv) == 4 and argv[1] == "relay":
        relay(argv[2], int(argv[3]))
    elif len(argv) == 3 and argv[1] == "blast":
        blast(float(argv[2]))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
