"""A TLS peer on 127.0.0.1 for the transport tests. It prints its port, takes one connection and
plays a mode (first argument) with a certificate and key (second and third), appending what it
learns to a log file (fourth):
  immediate   TLS from the first byte; greets "220 hello", echoes lines, notes close_notify
  tls12       the same, limited to TLS 1.2 so that the greeting follows the server's Finished
  starttls    greets "220 plain", answers STARTTLS with "220 go ahead", then as immediate
  trickle     as immediate behind a relay that forwards the server's bytes one at a time
  silent      reads the client's hello and never answers
  close       reads the client's hello and closes the connection"""

import socket
import ssl
import sys
import threading
import time

mode, certificate, key, log_path = sys.argv[1:5]


def note(text):
    with open(log_path, "a") as log:
        log.write(text + "\n")


def server_context(maximum=None):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    if maximum:
        context.maximum_version = maximum
    return context


def read_line(stream):
    data = b""
    while not data.endswith(b"\r\n"):
        chunk = stream.recv(1)
        if not chunk:
            return None
        data += chunk
    return data[:-2].decode("latin-1")


def talk(tls):
    tls.sendall(b"220 hello\r\n")
    while True:
        try:
            line = read_line(tls)
        except ssl.SSLEOFError:
            note("eof without close_notify")
            return
        if line is None:
            note("close_notify")
            return
        note("line " + line)
        tls.sendall(("echo: " + line + "\r\n").encode("latin-1"))


def serve(connection):
    if mode in ("silent", "close"):
        connection.recv(4096)
        note("hello received")
        if mode == "silent":
            time.sleep(3600)
        connection.close()
        return
    if mode == "starttls":
        connection.sendall(b"220 plain\r\n")
        note("line " + read_line(connection))
        connection.sendall(b"220 go ahead\r\n")
    maximum = ssl.TLSVersion.TLSv1_2 if mode == "tls12" else None
    tls = server_context(maximum).wrap_socket(connection, server_side=True,
                                              suppress_ragged_eofs=False)
    talk(tls)


def relay(client, upstream_port):
    upstream = socket.create_connection(("127.0.0.1", upstream_port))

    def forward_client():
        while data := client.recv(65536):
            upstream.sendall(data)
        upstream.shutdown(socket.SHUT_WR)

    threading.Thread(target=forward_client, daemon=True).start()
    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    while data := upstream.recv(65536):
        for byte in data:
            client.sendall(bytes([byte]))
            time.sleep(0.001)
    client.close()


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    if mode == "trickle":
        inner = socket.socket()
        inner.bind(("127.0.0.1", 0))
        inner.listen(1)
        threading.Thread(target=lambda: serve(inner.accept()[0]), daemon=True).start()
        print(listener.getsockname()[1], flush=True)
        relay(listener.accept()[0], inner.getsockname()[1])
        time.sleep(0.5)
        return
    print(listener.getsockname()[1], flush=True)
    try:
        serve(listener.accept()[0])
    except (ssl.SSLError, OSError) as error:
        note("error " + str(error))


main()
