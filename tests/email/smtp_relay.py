#!/usr/bin/python3
"""A loopback SMTP relay for the e-mail tests, on aiosmtpd.

Listens on 127.0.0.1 on a free port and prints "PORT <n>" once it accepts connections. Each message it
receives is written as JSON to the output folder: envelope, data, whether the session was encrypted, and
the AUTH exchange (mechanism, login, password, whether it ran encrypted), and the subject as Python's
e-mail parser decodes it; the file "connections" counts the
connections it accepted."""

import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--implicit", action="store_true", help="TLS from the first byte")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--auth-plain-ok", action="store_true", help="offer AUTH without TLS")
    parser.add_argument("--no-login", action="store_true", help="offer AUTH PLAIN only")
    parser.add_argument("--refuse-rcpt", default="", help="recipient refused with 550")
    parser.add_argument("--silent", action="store_true", help="accept connections and never answer")
    parser.add_argument("--smtputf8", action="store_true", help="offer SMTPUTF8")
    args = parser.parse_args()

    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    counter = {"n": 0}
    auth_records = {}

    def encrypted(server, session):
        return session.ssl is not None or (
            server.transport is not None and server.transport.get_extra_info("ssl_object") is not None)

    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode() if auth_data.login else ""
        password = auth_data.password.decode() if auth_data.password else ""
        auth_records[id(session)] = {"mechanism": mechanism, "login": login, "password": password,
                                     "encrypted": encrypted(server, session)}
        ok = login == args.user and password == args.password
        return AuthResult(success=ok, handled=False)

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if args.refuse_rcpt and address.lower() == args.refuse_rcpt.lower():
                return "550 5.1.1 Mailbox unavailable"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            counter["n"] += 1
            record = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "data": envelope.content.decode("utf-8", "replace"),
                "subject": str(email.message_from_bytes(envelope.content, policy=email.policy.default)["subject"]),
                "encrypted": encrypted(server, session),
                "auth": auth_records.get(id(session)),
            }
            path = os.path.join(args.out, "message-%d.json" % counter["n"])
            with open(path + ".tmp", "w") as f:
                json.dump(record, f)
            os.rename(path + ".tmp", path)
            return "250 Message accepted for delivery"

    def count_connection():
        counter["connections"] = counter.get("connections", 0) + 1
        path = os.path.join(args.out, "connections")
        with open(path + ".tmp", "w") as f:
            f.write(str(counter["connections"]))
        os.rename(path + ".tmp", path)

    def factory():
        count_connection()
        kwargs = dict(hostname="relay.test", authenticator=authenticator, enable_SMTPUTF8=args.smtputf8,
                      auth_require_tls=not (args.auth_plain_ok or args.implicit), auth_exclude_mechanism=["LOGIN"] if args.no_login else [])
        if context is not None and not args.implicit:
            kwargs["tls_context"] = context
        return SMTP(Handler(), **kwargs)

    async def silent(reader, writer):
        await asyncio.sleep(3600)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    if args.silent:
        server = loop.run_until_complete(asyncio.start_server(silent, "127.0.0.1", 0))
    else:
        server = loop.run_until_complete(
            loop.create_server(factory, "127.0.0.1", 0, ssl=context if args.implicit else None))
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
