"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the tests that send mail: plain, STARTTLS or TLS
from the first byte, with AUTH PLAIN, LOGIN and CRAM-MD5, recipient and VRFY answers chosen by the
test, and a record of every command and message it received.

Used as a module (`MailServer`, `make_certificates`) and, for the unit tests of other languages, as
a program: `mail_server.py OPTIONS_JSON CAPTURE` prints its port, serves until the given number of
client sessions have ended (default 1), writing its records as JSON to CAPTURE after each one."""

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
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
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


def cram_md5_response(user, password, challenge):
    """The client's answer to a CRAM-MD5 challenge, base64-encoded."""
    digest = hmac.new(password.encode(), challenge, hashlib.md5).hexdigest()
    return base64.b64encode(f"{user} {digest}".encode()).decode()


class _Handler:
    """Delivers messages into the server's record and answers RCPT and VRFY as configured."""

    def __init__(self, server):
        self.server = server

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

    async def auth_CRAM__MD5(self, smtp, args):
        challenge = f"<{os.getpid()}.{id(args)}@mail.test>".encode()
        answer = await smtp.challenge_auth(challenge)
        if not isinstance(answer, bytes):
            return AuthResult(success=False, handled=False)
        user, _, digest = answer.decode(errors="replace").partition(" ")
        password = self.server.users.get(user)
        expected = (hmac.new(password.encode(), challenge, hashlib.md5).hexdigest()
                    if password is not None else None)
        if expected is not None and hmac.compare_digest(digest, expected):
            return AuthResult(success=True, auth_data=LoginPassword(user.encode(), b""))
        return AuthResult(success=False, handled=False)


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
    """An aiosmtpd controller on 127.0.0.1. Unless a port is given, the kernel chooses it as the
    server binds, so that no other process can take it between choosing and binding; `port` holds
    it once the server has started."""

    def __init__(self, handler, port=0, **keywords):
        super().__init__(handler, hostname="127.0.0.1", port=port, ready_timeout=READY_SECONDS,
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


class MailServer:
    """An aiosmtpd server on a free loopback port; use it in a with-block.

    tls: None (plain), "starttls" or "implicit"; certificate: the stem of a certificate made by
    make_certificates in `certificates`; users: logins accepted (None: AUTH not offered);
    refused_recipients: address -> reply for RCPT; mail_reply, data_reply: replies that replace
    the usual 250; rset_reply: the reply to RSET; vrfy_replies: address -> reply for VRFY; port: the
    port to listen on (default one the kernel chooses), for a server that comes back where
    another stopped."""

    def __init__(self, tls=None, certificates=None, certificate="good", users=None,
                 refused_recipients=None, mail_reply=None, data_reply=None, vrfy_replies=None,
                 rset_reply=None, port=None):
        self.tls = tls
        self.certificates = certificates
        self.certificate = certificate
        self.users = dict(users or {})
        self.offer_auth = users is not None
        self.refused_recipients = {key.lower(): value
                                   for key, value in (refused_recipients or {}).items()}
        self.mail_reply = mail_reply
        self.data_reply = data_reply
        self.rset_reply = rset_reply
        self.vrfy_replies = {key.lower(): value for key, value in (vrfy_replies or {}).items()}
        self.messages = []
        self.commands = []
        self.active_sessions = set()
        self.connections = set()
        self.ended_sessions = 0
        self.lock = threading.Lock()
        self.session_end = threading.Condition(self.lock)
        self.port = port
        self._controller = None

    def _server_context(self):
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        stem = os.path.join(self.certificates, self.certificate)
        context.load_cert_chain(stem + ".pem", stem + ".key")
        return context

    def _authenticate(self, smtp, session, envelope, mechanism, data):
        if not isinstance(data, LoginPassword):
            return AuthResult(success=False, handled=False)
        user = data.login.decode(errors="replace")
        ok = self.users.get(user) == data.password.decode(errors="replace")
        return AuthResult(success=ok, handled=False, auth_data=data)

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
            return {"messages": list(self.messages), "commands": [list(c) for c in self.commands]}

    def start(self):
        keywords = {"port": self.port or 0, "server_hostname": "mail.test"}
        if self.tls == "implicit":
            keywords["ssl_context"] = self._server_context()
        elif self.tls == "starttls":
            keywords["tls_context"] = self._server_context()
        if self.offer_auth:
            keywords.update(authenticator=self._authenticate, auth_require_tls=False)
        else:
            keywords["auth_exclude_mechanism"] = ["PLAIN", "LOGIN", "CRAM-MD5"]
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
    server = MailServer(**options).start()

    def write_records():
        with open(capture + ".part", "w", encoding="utf-8") as file:
            json.dump(server.records(), file)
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
