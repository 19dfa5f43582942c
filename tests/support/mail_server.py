"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the tests that send mail: plain, STARTTLS or TLS
from the first byte, with AUTH PLAIN, LOGIN and CRAM-MD5, recipient and VRFY answers chosen by the
test, and a record of every command and message it received and of what happened in each session
(greetings, logins accepted or refused, with or without TLS).

Used as a module (`MailServer`, `make_certificates`) and, for the unit tests of other languages, as
a program: `mail_server.py OPTIONS_JSON CAPTURE` takes MailServer's options (and "sessions",
"record") as a JSON object, prints its port and serves until the given number of client sessions
have ended (default 1), writing after each one its records as JSON to CAPTURE, or with "record":
"events" its events, one a line."""

import base64
import hashlib
import hmac
import json
import os
import socket
import ssl
import sys
import threading
import warnings

# The tests' shared certificate maker, offered here too.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from certificates import make_certificates  # noqa: E402,F401

# aiosmtpd's own notice about an attribute it reads itself is not the tests' output.
warnings.filterwarnings("ignore", message="Session.login_data is deprecated")

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def write_mail_preferences(environment, text):
    """Writes the e-mail plug-in's preferences file (KEY=VALUE items separated by CR) under the
    XDG_CONFIG_HOME of a test's `environment`."""
    folder = os.path.join(environment["XDG_CONFIG_HOME"], "Preferences", "HLX", "Mailvane Plus",
                          "6.0")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Mailvane Plus Prefs"), "wb") as file:
        file.write(text.encode("utf-8"))


def _uses_tls(smtp):
    return smtp.transport.get_extra_info("ssl_object") is not None


def cram_md5_response(user, password, challenge):
    """The client's answer to a CRAM-MD5 challenge, base64-encoded."""
    digest = hmac.new(password.encode(), challenge, hashlib.md5).hexdigest()
    return base64.b64encode(f"{user} {digest}".encode()).decode()


class _Handler:
    """Delivers messages into the server's record, answers RCPT and VRFY as configured, checks
    logins and notes the events of each session."""

    def __init__(self, server):
        self.server = server

    async def handle_EHLO(self, smtp, session, envelope, hostname, responses):
        self.server.note(f"EHLO {hostname} tls={_uses_tls(smtp)}")
        session.host_name = hostname
        return responses

    async def handle_HELO(self, smtp, session, envelope, hostname):
        self.server.note(f"HELO {hostname}")
        session.host_name = hostname
        return f"250 {smtp.hostname}"

    async def handle_QUIT(self, smtp, session, envelope):
        self.server.note("QUIT")
        return "221 Bye"

    async def handle_RCPT(self, smtp, session, envelope, address, rcpt_options):
        reply = self.server.refused_recipients.get(address.lower())
        if reply:
            return reply
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_MAIL(self, smtp, session, envelope, address, mail_options):
        if self.server.mail_reply:
            return self.server.mail_reply
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RSET(self, smtp, session, envelope):
        return self.server.rset_reply or "250 OK"

    async def handle_VRFY(self, smtp, session, envelope, address):
        return self.server.vrfy_replies.get(address.lower(), "252 Cannot VRFY user")

    async def handle_DATA(self, smtp, session, envelope):
        with self.server.lock:
            self.server.messages.append({"mail_from": envelope.mail_from,
                                         "rcpt_tos": list(envelope.rcpt_tos),
                                         "content": envelope.original_content.decode("latin-1")})
            self.server.session_end.notify_all()
        return self.server.data_reply or "250 Message accepted for delivery"

    async def _judge(self, smtp, mechanism, user, accepted):
        """Notes the outcome of a login; a refusal ends the connection when the server says so."""
        self.server.note(f"AUTH {mechanism} {'accepted' if accepted else 'refused'} "
                         f"tls={_uses_tls(smtp)}")
        if accepted:
            return AuthResult(success=True, auth_data=LoginPassword(user.encode(), b""))
        if self.server.close_after_refusal:
            await smtp.push("535 5.7.8 Authentication credentials invalid")
            smtp.transport.close()
            return AuthResult(success=False, handled=True)
        return AuthResult(success=False, handled=False)

    def _password_matches(self, user, password):
        expected = self.server.users.get(user)
        return expected is not None and hmac.compare_digest(password.encode(), expected.encode())

    @staticmethod
    async def _first_answer(smtp, args, challenge):
        """The client's first answer: the initial response sent with AUTH, else its answer to
        `challenge`; None when there is none (the client has been told why)."""
        if len(args) == 1:
            answer = await smtp.challenge_auth(challenge)
            return answer if isinstance(answer, bytes) else None
        try:
            return base64.b64decode(args[1], validate=True)
        except ValueError:
            await smtp.push("501 5.5.2 Can't decode base64")
            return None

    async def auth_PLAIN(self, smtp, args):
        if len(args) == 1:
            self.server.note("AUTH PLAIN without initial response")
        answer = await self._first_answer(smtp, args, "")
        if answer is None:
            return AuthResult(success=False, handled=True)
        if answer.count(b"\0") != 2:
            await smtp.push("501 5.5.2 Can't split auth value")
            return AuthResult(success=False, handled=True)
        identity, user, password = answer.decode(errors="replace").split("\0")
        self.server.note(f"AUTH PLAIN identity {identity}")
        return await self._judge(smtp, "PLAIN", user, self._password_matches(user, password))

    async def auth_LOGIN(self, smtp, args):
        user = await self._first_answer(smtp, args, smtp.AuthLoginUsernameChallenge)
        if user is None:
            return AuthResult(success=False, handled=True)
        password = await smtp.challenge_auth(smtp.AuthLoginPasswordChallenge)
        if not isinstance(password, bytes):
            return AuthResult(success=False, handled=True)
        user = user.decode(errors="replace")
        return await self._judge(smtp, "LOGIN", user,
                                 self._password_matches(user, password.decode(errors="replace")))

    async def auth_CRAM__MD5(self, smtp, args):
        challenge = (self.server.cram_challenge
                     or f"<{os.getpid()}.{id(args)}@mail.test>").encode()
        answer = await smtp.challenge_auth(challenge)
        if not isinstance(answer, bytes):
            return AuthResult(success=False, handled=False)
        user, _, digest = answer.decode(errors="replace").rpartition(" ")
        secret = self.server.cram_users.get(user)
        expected = (hmac.new(secret.encode(), challenge, hashlib.md5).hexdigest()
                    if secret is not None else None)
        matches = expected is not None and hmac.compare_digest(digest.encode(), expected.encode())
        self.server.note(f"AUTH CRAM-MD5 digest {'matches' if matches else 'differs'}")
        return await self._judge(smtp, "CRAM-MD5", user, matches)


class _RecordingSMTP(SMTP):
    """Records every command with its argument, and the end of each client session."""

    def __init__(self, handler, server, **keywords):
        super().__init__(handler, **keywords)
        self._record = server
        with server.lock:
            server.connections.add(self)
        for verb, method in list(self._smtp_methods.items()):
            self._smtp_methods[verb] = self._recording(verb, method)

    def _recording(self, verb, method):
        async def recorded(argument):
            with self._record.lock:
                self._record.commands.append([verb, argument])
                self._record.active_sessions.add(id(self))
                self._record.session_end.notify_all()
            return await method(argument)
        return recorded

    def connection_lost(self, error):
        super().connection_lost(error)
        with self._record.lock:
            self._record.connections.discard(self)
        self._record.session_ended(id(self))


# How long a server may take to start listening and answer its controller's first connection:
# far more than it needs, so that it holds on a machine busy with parallel builds (aiosmtpd's own
# default, five seconds, does not).
READY_SECONDS = 120


class LoopbackController(Controller):
    """An aiosmtpd controller on 127.0.0.1 (or the loopback address given, such as "::1"). Unless
    a port is given, the kernel chooses it as the server binds, so that no other process can take
    it between choosing and binding; `port` holds it once the server has started."""

    def __init__(self, handler, port=0, host="127.0.0.1", **keywords):
        super().__init__(handler, hostname=host, port=port, ready_timeout=READY_SECONDS,
                         **keywords)

    def _trigger_server(self):
        # The server listens by now; the controller's first connection goes to the port it got.
        self.port = self.server.sockets[0].getsockname()[1]
        super()._trigger_server()


class _Controller(LoopbackController):
    def __init__(self, server, **keywords):
        super().__init__(_Handler(server), **keywords)
        self._server = server

    def factory(self):
        return _RecordingSMTP(self.handler, self._server, **self.SMTP_kwargs)


def _close_at_once(transport):
    """Closes a client connection so that the client sees the end at once: the transport itself
    reports the connection lost (which the tests wait for) before it closes its socket."""
    sock = transport.get_extra_info("socket")
    if sock is not None:
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
    transport.close()


AUTH_MECHANISMS = ("PLAIN", "LOGIN", "CRAM-MD5")


class MailServer:
    """An aiosmtpd server on a free loopback port; use it in a with-block.

    tls: None (plain), "starttls" or "implicit"; certificate: the stem of a certificate made by
    make_certificates in `certificates`; users: logins accepted (None: AUTH not offered);
    mechanisms: the AUTH mechanisms offered (default PLAIN, LOGIN and CRAM-MD5); cram_users: the
    secrets CRAM-MD5 checks, when they differ from `users`; cram_challenge: one challenge for every
    CRAM-MD5 login (default a new one each time); close_after_refusal: drop the connection after
    refusing a login;
    refused_recipients: address -> reply for RCPT; mail_reply, data_reply: replies that replace
    the usual 250; rset_reply: the reply to RSET; vrfy_replies: address -> reply for VRFY; port: the
    port to listen on (default one the kernel chooses), for a server that comes back where
    another stopped; host: the loopback address to listen on (default 127.0.0.1)."""

    def __init__(self, tls=None, certificates=None, certificate="good", users=None,
                 refused_recipients=None, mail_reply=None, data_reply=None, vrfy_replies=None,
                 rset_reply=None, port=None, mechanisms=None, cram_users=None,
                 cram_challenge=None, close_after_refusal=False, host="127.0.0.1"):
        self.tls = tls
        self.certificates = certificates
        self.certificate = certificate
        self.users = dict(users or {})
        self.offer_auth = users is not None
        self.mechanisms = list(mechanisms or AUTH_MECHANISMS)
        self.cram_users = dict(cram_users if cram_users is not None else self.users)
        self.cram_challenge = cram_challenge
        self.close_after_refusal = close_after_refusal
        self.refused_recipients = {key.lower(): value
                                   for key, value in (refused_recipients or {}).items()}
        self.mail_reply = mail_reply
        self.data_reply = data_reply
        self.rset_reply = rset_reply
        self.vrfy_replies = {key.lower(): value for key, value in (vrfy_replies or {}).items()}
        self.messages = []
        self.commands = []
        self.events = []
        self.active_sessions = set()
        self.connections = set()
        self.ended_sessions = 0
        self.lock = threading.Lock()
        self.session_end = threading.Condition(self.lock)
        self.port = port
        self.host = host
        self._controller = None

    def _server_context(self):
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        stem = os.path.join(self.certificates, self.certificate)
        context.load_cert_chain(stem + ".pem", stem + ".key")
        return context

    def note(self, event):
        with self.lock:
            self.events.append(event)
    def session_ended(self, session):
        with self.lock:
            if session in self.active_sessions:
                self.active_sessions.discard(session)
                self.ended_sessions += 1
                self.session_end.notify_all()

    def wait_for_sessions(self, count, timeout=60):
        """Waits until `count` client sessions that sent a command have ended."""
        with self.lock:
            return self.session_end.wait_for(lambda: self.ended_sessions >= count, timeout)

    def wait_for_commands(self, verb, count, timeout=60):
        """Waits until the server has received `count` commands `verb`."""
        with self.lock:
            return self.session_end.wait_for(
                lambda: sum(command[0] == verb for command in self.commands) >= count, timeout)

    def wait_for_messages(self, count, timeout=60):
        """Waits until the server has accepted `count` messages."""
        with self.lock:
            return self.session_end.wait_for(lambda: len(self.messages) >= count, timeout)

    def close_connections(self):
        """Closes every client connection from the server's side, as an idle time-out does."""
        with self.lock:
            connections = list(self.connections)
        for connection in connections:
            connection.loop.call_soon_threadsafe(_close_at_once, connection.transport)

    def records(self):
        with self.lock:
            return {"messages": list(self.messages), "commands": [list(c) for c in self.commands],
                    "events": list(self.events)}

    def start(self):
        keywords = {"port": self.port or 0, "host": self.host, "server_hostname": "mail.test"}
        if self.tls == "implicit":
            keywords["ssl_context"] = self._server_context()
        elif self.tls == "starttls":
            keywords["tls_context"] = self._server_context()
        if self.offer_auth:
            keywords["auth_require_tls"] = False
        offered = self.mechanisms if self.offer_auth else []
        keywords["auth_exclude_mechanism"] = [name for name in AUTH_MECHANISMS
                                              if name not in offered]
        self._controller = _Controller(self, **keywords)
        self._controller.start()
        self.port = self._controller.port
        return self

    def stop(self):
        if self._controller is not None:
            self._controller.stop()
            self._controller = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exception):
        self.stop()


def main(options_json, capture):
    # The server's own deprecation notices are not the test's output.
    warnings.simplefilter("ignore")
    options = json.loads(options_json)
    sessions = options.pop("sessions", 1)
    only_events = options.pop("record", "json") == "events"
    server = MailServer(**options).start()

    def write_records():
        with open(capture + ".part", "w", encoding="utf-8") as file:
            records = server.records()
            if only_events:
                file.writelines(event + "\n" for event in records["events"])
            else:
                json.dump(records, file)
        os.replace(capture + ".part", capture)

    # A client that never completes a session (a refused TLS handshake) still finds a record.
    write_records()
    print(server.port, flush=True)
    try:
        for count in range(1, sessions + 1):
            server.wait_for_sessions(count, timeout=300)
            write_records()
    finally:
        server.stop()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
