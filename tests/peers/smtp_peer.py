#!/usr/bin/python3
"""A mail server for the tests, on 127.0.0.1 and a free port, built on aiosmtpd.

It prints the port it listens on as its first line of output, then serves until it is
terminated. Every command it receives goes into the log file as one JSON object per line:
{"session": n, "tls": bool, "command": "EHLO", "arg": "..."}; a sign-in adds
{"session": n, "auth": mechanism, "user": ..., "password": ...}; a message adds
{"session": n, "mail_from": ..., "rcpt_tos": [...], "data_b64": ...} with the bytes as received
(dot-stuffing undone).

Options: --cert/--key (STARTTLS offered with these; without them no STARTTLS), --auth
(mechanisms offered after STARTTLS, comma separated, or "none"), --user/--password (the account
accepted; any other sign-in is refused with 535), --close-in-data (the connection is closed after
the first line of message data), --auth-required (MAIL before a sign-in is refused with 530),
--eml-dir (each message is also written there as a file "<date>-<time>-<n>.eml" holding the
bytes as received), --silent-after-data N (no answer to the final "." for N seconds;
{"session": n, "event": ...} then says whether the client left meanwhile or the answer went out).
"""

import argparse
import asyncio
import base64
import datetime
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

ALL_MECHANISMS = {"LOGIN", "PLAIN"}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--log", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--auth", default="LOGIN,PLAIN")
    p.add_argument("--user", default="")
    p.add_argument("--password", default="")
    p.add_argument("--close-in-data", action="store_true")
    p.add_argument("--auth-required", action="store_true")
    p.add_argument("--eml-dir")
    p.add_argument("--silent-after-data", type=float, default=0)
    args = p.parse_args()

    log = open(args.log, "a", encoding="utf-8")
    sessions = [0]

    def write(entry):
        log.write(json.dumps(entry) + "\n")
        log.flush()

    kept = [0]

    def keep(data):
        stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
        while True:  # an earlier run may have kept one in the same second
            kept[0] += 1
            path = os.path.join(args.eml_dir, "%s-%d.eml" % (stamp, kept[0]))
            if not os.path.exists(path):
                break
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)

    offered = {m.strip().upper() for m in args.auth.split(",") if m.strip()}
    offered.discard("NONE")
    excluded = list(ALL_MECHANISMS - offered)

    def authenticator(server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword):
            user = auth_data.login.decode("utf-8", "replace")
            password = auth_data.password.decode("utf-8", "replace")
        else:
            user, password = "", ""
        write({"session": session.number, "auth": mechanism, "user": user,
               "password": password})
        ok = user == args.user and password == args.password
        return AuthResult(success=ok, handled=False)

    class Handler:
        async def handle_EHLO(self, server, session, envelope, hostname, responses):
            session.host_name = hostname
            # No mechanism left: no AUTH line at all, as a server without sign-in answers.
            return [r for r in responses if r.strip() != "250-AUTH"]

        async def handle_DATA(self, server, session, envelope):
            write({"session": session.number, "mail_from": envelope.mail_from,
                   "rcpt_tos": envelope.rcpt_tos,
                   "data_b64": base64.b64encode(envelope.original_content or b"").decode()})
            if args.eml_dir:
                keep(envelope.original_content or b"")
            if args.silent_after_data:
                try:
                    await asyncio.wait_for(server.gone.wait(), args.silent_after_data)
                    write({"session": session.number, "event": "client left during the silence"})
                except asyncio.TimeoutError:
                    write({"session": session.number, "event": "answered after the silence"})
                except asyncio.CancelledError:
                    # aiosmtpd stops the handler when the connection goes.
                    write({"session": session.number, "event": "client left during the silence"})
                    raise
            return "250 Message accepted"

    tls = None
    if args.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)

    class RecordingSMTP(SMTP):
        def __init__(self, *a, **kw):
            super().__init__(*a, **kw)
            sessions[0] += 1
            self.number = sessions[0]
            self.gone = asyncio.Event()
            for name, method in list(self._smtp_methods.items()):
                self._smtp_methods[name] = self._recorded(name, method)

        def connection_lost(self, exc):
            self.gone.set()
            return super().connection_lost(exc)

        def _create_session(self):
            s = super()._create_session()
            s.number = self.number
            return s

        def _recorded(self, name, method):
            async def run(arg):
                write({"session": self.number, "tls": self._tls_protocol is not None,
                       "command": name, "arg": arg})
                if name == "DATA" and args.close_in_data and self.envelope.rcpt_tos:
                    await self.push("354 End data with <CR><LF>.<CR><LF>")
                    await self._reader.readline()
                    self.transport.close()
                    return
                return await method(arg)
            return run

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        return RecordingSMTP(Handler(), hostname="peer.test", tls_context=tls,
                             authenticator=authenticator, auth_require_tls=tls is not None,
                             auth_required=args.auth_required,
                             auth_exclude_mechanism=excluded, loop=loop)

    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print(server.sockets[0].getsockname()[1], flush=True)

    # The test program holds our standard input open; when it ends, even by a crash, the
    # input closes and the server stops with it instead of living on.
    def input_readable():
        if not os.read(sys.stdin.fileno(), 4096):
            loop.stop()

    loop.add_reader(sys.stdin.fileno(), input_readable)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
