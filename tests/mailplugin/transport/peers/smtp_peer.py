"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the SMTP client's tests. It prints its port,
serves one connection and ends when that connection is gone. Its settings are a JSON object (the
first argument); what it saw goes, one event a line, to the log file (the second argument):
  mode            "plain", "starttls" (STARTTLS offered) or "tls" (TLS from the first byte)
  certificate     PEM certificate and key files for the two TLS modes
  key
  user, password  the account PLAIN and LOGIN accept
  cram_password   the secret CRAM-MD5 checks against (default: password)
  mechanisms      the AUTH mechanisms offered (default: CRAM-MD5, LOGIN, PLAIN)
  close_after_refusal  drop the connection after refusing an authentication"""

import asyncio
import warnings
import base64
import hashlib
import hmac
import json
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult

# aiosmtpd warns about its own deprecated session field on every login.
warnings.simplefilter("ignore", DeprecationWarning)
settings = json.loads(sys.argv[1])
log_path = sys.argv[2]
CRAM_CHALLENGE = "<1896.697170952@postoffice.reston.mci.net>"


def note(text):
    with open(log_path, "a") as log:
        log.write(text + "\n")


def tls_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(settings["certificate"], settings["key"])
    return context


def is_tls(server):
    return server.transport.get_extra_info("ssl_object") is not None


class Handler:
    async def judge(self, server, mechanism, login, password, secret):
        accepted = login == settings.get("user") and password == secret
        note(f"AUTH {mechanism} {'accepted' if accepted else 'refused'} tls={is_tls(server)}")
        if accepted:
            return AuthResult(success=True, auth_data=login)
        if settings.get("close_after_refusal"):
            await server.push("535 5.7.8 Authentication credentials invalid")
            server.transport.close()
            return AuthResult(success=False, handled=True)
        return AuthResult(success=False, handled=False)

    async def auth_PLAIN(self, server, args):
        if len(args) != 2:
            note("AUTH PLAIN without initial response")
            return AuthResult(success=False, handled=False)
        authorization, login, password = base64.b64decode(args[1]).decode().split("\0")
        note(f"AUTH PLAIN identity {authorization}")
        return await self.judge(server, "PLAIN", login, password, settings.get("password"))

    async def auth_LOGIN(self, server, args):
        login = await server.challenge_auth("Username:")
        password = await server.challenge_auth("Password:")
        if not isinstance(login, bytes) or not isinstance(password, bytes):
            return AuthResult(success=False, handled=True)
        return await self.judge(server, "LOGIN", login.decode(), password.decode(),
                                settings.get("password"))

    async def auth_CRAM__MD5(self, server, args):
        response = await server.challenge_auth(CRAM_CHALLENGE)
        if not isinstance(response, bytes):
            return AuthResult(success=False, handled=True)
        login, _, digest = response.decode().rpartition(" ")
        secret = settings.get("cram_password", settings.get("password"))
        expected = hmac.new(secret.encode(), CRAM_CHALLENGE.encode(), hashlib.md5).hexdigest()
        note(f"AUTH CRAM-MD5 digest {'matches' if digest == expected else 'differs'}")
        return await self.judge(server, "CRAM-MD5", login, secret if digest == expected else None,
                                secret)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        note(f"EHLO {hostname} tls={is_tls(server)}")
        session.host_name = hostname
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        note(f"HELO {hostname}")
        session.host_name = hostname
        return "250 peer.test"

    async def handle_QUIT(self, server, session, envelope):
        note("QUIT")
        return "221 Bye"


class OneSession(SMTP):
    finished = None

    def connection_lost(self, error):
        super().connection_lost(error)
        OneSession.finished.set()


async def main():
    OneSession.finished = asyncio.Event()
    mode = settings.get("mode", "plain")
    offered = settings.get("mechanisms", ["CRAM-MD5", "LOGIN", "PLAIN"])
    excluded = [name for name in ("CRAM-MD5", "LOGIN", "PLAIN") if name not in offered]
    loop = asyncio.get_running_loop()

    def factory():
        return OneSession(Handler(), hostname="peer.test", auth_require_tls=False,
                          auth_exclude_mechanism=excluded,
                          tls_context=tls_context() if mode == "starttls" else None, loop=loop)

    server = await loop.create_server(factory, "127.0.0.1", 0,
                                      ssl=tls_context() if mode == "tls" else None)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await OneSession.finished.wait()
        await asyncio.sleep(0.2)


asyncio.run(main())
