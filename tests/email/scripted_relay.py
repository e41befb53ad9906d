#!/usr/bin/python3
"""A scripted SMTP relay on 127.0.0.1 for the e-mail tests that need what aiosmtpd does not do: announce
chosen EHLO capabilities, fall silent after the data (or answer it late), and take a large message without
holding it.

Prints "PORT <n>" once it accepts connections. Writes the verb of every command it receives to
<out>/commands and the byte count of each message's data to <out>/data-sizes, one a line."""

import argparse
import os
import socket
import sys
import time


def record(out, name, text):
    with open(os.path.join(out, name), "a") as f:
        f.write(text + "\n")


def read_data(stream):
    """Counts the data up to the terminating dot line; None when the client goes away first."""
    tail = b"\r\n"  # the DATA command's line end comes before the data
    size = 0
    while True:
        chunk = stream.read1(1 << 20)
        if not chunk:
            return None
        window = tail + chunk
        end = window.find(b"\r\n.\r\n")
        if end >= 0:
            return size + end + 2 - len(tail)
        size += len(chunk)
        tail = window[-4:]


def session(conn, args):
    stream = conn.makefile("rb")

    def reply(text):
        conn.sendall(text.encode() + b"\r\n")

    reply("220 relay.test ESMTP")
    while True:
        line = stream.readline()
        if not line:
            return
        verb = line.split(b" ", 1)[0].split(b":", 1)[0].strip().upper().decode("ascii", "replace")
        record(args.out, "commands", verb)
        if verb == "EHLO":
            capabilities = ["relay.test"]
            if args.size:
                capabilities.append("SIZE %d" % args.size)
            if args.smtputf8:
                capabilities.append("SMTPUTF8")
            for capability in capabilities[:-1]:
                reply("250-" + capability)
            reply("250 " + capabilities[-1])
        elif verb in ("MAIL", "RCPT", "RSET", "NOOP"):
            reply("250 OK")
        elif verb == "DATA":
            reply("354 End data with <CR><LF>.<CR><LF>")
            size = read_data(stream)
            if size is None:
                return
            record(args.out, "data-sizes", str(size))
            if args.stall_after_data:
                # Neither answers nor closes: QUIT and whatever follows go unanswered until the client
                # gives up and closes.
                while stream.read1(4096):
                    pass
                return
            time.sleep(args.answer_delay)
            reply("250 OK queued")
        elif verb == "QUIT":
            reply("221 Bye")
            return
        else:
            reply("502 Command not implemented")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--size", type=int, default=0, help="the SIZE to announce; 0 announces none")
    parser.add_argument("--smtputf8", action="store_true")
    parser.add_argument("--stall-after-data", action="store_true",
                        help="never answer the data, nor QUIT, and keep the connection open")
    parser.add_argument("--answer-delay", type=float, default=0, help="seconds before the data is answered")
    args = parser.parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    print("PORT %d" % server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        try:
            session(conn, args)
        except OSError:
            pass
        finally:
            conn.close()


if __name__ == "__main__":
    sys.exit(main())
