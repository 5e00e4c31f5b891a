"""SMTP server for the client's mail tests, on a free loopback port.

Prints "PORT <n>" once it listens, then one JSON line per received message (or AUTH attempt).
--auth USER:PASS   require authentication (PLAIN or LOGIN) on the plain connection
--refuse           refuse every recipient with 554
--silent           accept connections but never greet
--slow S           answer the message data only after S seconds

Subject and body are reported as Python's email parser decodes them (encoded words, charset,
transfer encoding); "ascii" tells whether the message as received was 7-bit clean.
"""
import argparse
import asyncio
import json
import socket
import sys
import time
from email import message_from_bytes, policy


def frei():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def melden(**kw):
    print(json.dumps(kw), flush=True)


class Handler:
    def __init__(self, refuse, slow=0.0):
        self.refuse = refuse
        self.slow = slow

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse:
            return "554 5.7.1 refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        daten = envelope.original_content or envelope.content
        m = message_from_bytes(daten, policy=policy.default)
        try:
            body = m.get_content()
        except (LookupError, UnicodeError, KeyError) as e:
            body = "<nicht lesbar: %s>" % e
        melden(art="mail", mailfrom=envelope.mail_from, rcpttos=envelope.rcpt_tos,
               subject=str(m.get("Subject", "")), to=str(m.get("To", "")), cc=str(m.get("Cc", "")),
               body=body, charset=m.get_content_charset() or "",
               ascii=all(b < 128 for b in daten))
        if self.slow:
            await asyncio.sleep(self.slow)
        return "250 Message accepted"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--auth")
    ap.add_argument("--refuse", action="store_true")
    ap.add_argument("--silent", action="store_true")
    ap.add_argument("--slow", type=float, default=0.0)
    a = ap.parse_args()
    port = frei()
    if a.silent:
        srv = socket.socket()
        srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        srv.bind(("127.0.0.1", port))
        srv.listen(5)
        print("PORT %d" % port, flush=True)
        offen = []
        while True:
            c, _ = srv.accept()
            offen.append(c)  # held open, never answered
            melden(art="verbindung")

    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult, LoginPassword

    kw = {}
    if a.auth:
        user, pw = a.auth.split(":", 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = (isinstance(auth_data, LoginPassword)
                  and auth_data.login.decode() == user and auth_data.password.decode() == pw)
            melden(art="auth", mechanism=mechanism, ok=ok,
                   login=auth_data.login.decode() if isinstance(auth_data, LoginPassword) else "")
            if ok:
                return AuthResult(success=True)
            return AuthResult(success=False, handled=False)

        kw = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    c = Controller(Handler(a.refuse, a.slow), hostname="127.0.0.1", port=port, **kw)
    c.start()
    print("PORT %d" % port, flush=True)
    try:
        while True:
            time.sleep(3600)
    finally:
        c.stop()


if __name__ == "__main__":
    main()
