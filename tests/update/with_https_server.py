#!/usr/bin/env python3
"""Runs a command beside loopback HTTPS servers and stops them after it.

Used as the network tests' emulator (each test process gets its own servers)
and by the download benchmark. The servers answer on free localhost ports:

  CORVANTA_TEST_HTTPS_PORT            the main server (test CA certificate)
  CORVANTA_TEST_HTTPS_OTHER_PORT      a second one, for redirects to it
  CORVANTA_TEST_HTTPS_UNTRUSTED_PORT  one whose certificate no one trusts
  CORVANTA_TEST_CLOSED_PORT           a port nothing listens on
  CORVANTA_TEST_SILENT_PORT           a port that accepts and never says a
                                      word, not even the TLS handshake
  CORVANTA_TEST_CA_CERT               the test CA (DER), as Wine sees it
  CORVANTA_TEST_HTTPS_ROOT            files served under /files/<name>
  CORVANTA_TEST_HTTPS_LOG             one line per request:
                                      "<server> <path> <user agent>"

Paths:
  /files/<name>         a file of the root folder
  /<path>               any other path: that file under the root folder
  /bytes/<n>            n pattern bytes (byte i is i % 251)
  /bytes/<n>?nolength   the same without Content-Length, ended by closing
  /short/<n>/<m>        announces n bytes, sends m and closes
  /status/<code>        that status with a short body
  /redirect             302 to /bytes/10 on the second server
  /trickle-body         announces 1000 bytes, sends one every 0.5 s
  /trickle-header       sends its status line one byte a second
  /silent               reads the request and never answers

  with_https_server.py --certs DIR [--port PORT] [--root DIR] -- command...

With --port the main server listens on that port of 127.0.0.1 (443 needs
root), else on a free one.
"""
import argparse
import http.server
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

PATTERN_PERIOD = 251
CHUNK = 65536
TRICKLE_BODY_BYTES = 1000
TRICKLE_BODY_PAUSE = 0.5
TRICKLE_HEADER_PAUSE = 1.0
TRICKLE_LIMIT_SECONDS = 300
# How long a silent server holds a connection the client keeps open.
SILENT_LIMIT_SECONDS = 120
SILENT_POLL_SECONDS = 1.0
PORT_WAIT_SECONDS = 120


def pattern_block():
    block = bytes(i % PATTERN_PERIOD for i in range(PATTERN_PERIOD * 262))  # 65,762 bytes
    return block


BLOCK = pattern_block()


def pattern_bytes(start, count):
    offset = start % PATTERN_PERIOD
    out = bytearray()
    while count > 0:
        piece = BLOCK[offset:offset + min(count, CHUNK)]
        out += piece
        count -= len(piece)
        offset = 0
    return bytes(out)


def hold_silently(connection):
    """Keeps the connection open without a word until the client closes it."""
    deadline = time.monotonic() + SILENT_LIMIT_SECONDS
    connection.settimeout(SILENT_POLL_SECONDS)
    while time.monotonic() < deadline:
        try:
            if not connection.recv(1024):
                return
        except socket.timeout:
            continue
        except (OSError, ValueError):
            return


def serve_silently(listener):
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        def hold(connection=connection):
            with connection:
                hold_silently(connection)
        threading.Thread(target=hold, daemon=True).start()


def to_wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        self.connection.settimeout(TRICKLE_LIMIT_SECONDS)

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass
        # A clean TLS end, so that a body ended by closing reads as whole;
        # the client's own close_notify is not waited for.
        try:
            self.connection.settimeout(0)
            self.connection.unwrap()
        except (OSError, ValueError):
            pass

    def record(self):
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write("%s %s %s\n" % (self.server.name, self.path, self.headers.get("User-Agent", "")))

    def send_body(self, length, announce=True):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if announce:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        sent = 0
        while sent < length:
            piece = pattern_bytes(sent, min(CHUNK, length - sent))
            self.wfile.write(piece)
            sent += len(piece)

    def do_GET(self):
        self.record()
        path, _, query = self.path.partition("?")
        parts = path.strip("/").split("/")
        try:
            if parts[0] == "files" and len(parts) == 2:
                self.send_file(os.path.join(self.server.root, parts[1]))
            elif parts[0] == "bytes" and len(parts) == 2:
                self.send_body(int(parts[1]), announce=query != "nolength")
            elif parts[0] == "short" and len(parts) == 3:
                self.send_response(200)
                self.send_header("Content-Length", parts[1])
                self.end_headers()
                self.wfile.write(pattern_bytes(0, int(parts[2])))
            elif parts[0] == "status" and len(parts) == 2:
                body = b"status page\n"
                self.send_response(int(parts[1]))
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            elif parts[0] == "redirect":
                self.send_response(302)
                self.send_header("Location", "https://localhost:%d/bytes/10" % self.server.other_port)
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif parts[0] == "trickle-body":
                self.send_response(200)
                self.send_header("Content-Length", str(TRICKLE_BODY_BYTES))
                self.end_headers()
                self.wfile.flush()
                for _ in range(TRICKLE_BODY_BYTES):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(TRICKLE_BODY_PAUSE)
            elif parts[0] == "silent":
                hold_silently(self.connection)
            elif parts[0] == "trickle-header":
                head = b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"
                deadline = time.monotonic() + TRICKLE_LIMIT_SECONDS
                for i in range(len(head)):
                    if time.monotonic() > deadline:
                        break
                    self.wfile.write(head[i:i + 1])
                    self.wfile.flush()
                    time.sleep(TRICKLE_HEADER_PAUSE)
            else:
                if ".." in parts:
                    self.send_error(404)
                else:
                    self.send_file(os.path.join(self.server.root, *parts))
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, socket.timeout, OSError):
            pass

    def send_file(self, path):
        if not os.path.isfile(path):
            self.send_error(404)
            return
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(path, "rb") as source:
            shutil.copyfileobj(source, self.wfile, CHUNK)


class TlsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, name, port, cert, key, **shared):
        self.name = name
        for key_name, value in shared.items():
            setattr(self, key_name, value)
        super().__init__(("127.0.0.1", port), Handler)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)

    def get_request(self):
        sock, address = self.socket.accept()
        # The handshake happens in the request's own thread, so that a slow
        # client never holds up the others.
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass


def bind_main_server(port, cert, key, shared):
    # A fixed port may be held by another run for a while.
    deadline = time.monotonic() + PORT_WAIT_SECONDS
    while True:
        try:
            return TlsServer("main", port, cert, key, **shared)
        except OSError:
            if port == 0 or time.monotonic() > deadline:
                raise
            time.sleep(0.5)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--certs", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    scratch = tempfile.mkdtemp(prefix="corvanta-https.")
    try:
        root = args.root or os.path.join(scratch, "root")
        os.makedirs(root, exist_ok=True)
        log_path = os.path.join(scratch, "requests.log")
        open(log_path, "w").close()
        shared = dict(root=root, log_path=log_path, log_lock=threading.Lock(), other_port=0)
        cert, key = os.path.join(args.certs, "server.pem"), os.path.join(args.certs, "server.key")
        main_server = bind_main_server(args.port, cert, key, shared)
        other = TlsServer("other", 0, cert, key, **shared)
        untrusted = TlsServer("untrusted", 0, os.path.join(args.certs, "untrusted_server.pem"),
                              os.path.join(args.certs, "untrusted_server.key"), **shared)
        main_server.other_port = other.server_address[1]
        servers = [main_server, other, untrusted]
        for server in servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(16)
        threading.Thread(target=serve_silently, args=(silent,), daemon=True).start()

        env = dict(os.environ)
        env.update({
            "CORVANTA_TEST_HTTPS_PORT": str(main_server.server_address[1]),
            "CORVANTA_TEST_HTTPS_OTHER_PORT": str(other.server_address[1]),
            "CORVANTA_TEST_HTTPS_UNTRUSTED_PORT": str(untrusted.server_address[1]),
            "CORVANTA_TEST_CLOSED_PORT": str(free_port()),
            "CORVANTA_TEST_SILENT_PORT": str(silent.getsockname()[1]),
            "CORVANTA_TEST_CA_CERT": to_wine_path(os.path.join(args.certs, "ca.der")),
            "CORVANTA_TEST_HTTPS_ROOT": to_wine_path(root),
            "CORVANTA_TEST_HTTPS_LOG": to_wine_path(log_path),
            "CORVANTA_TEST_HTTPS_ROOT_UNIX": root,
            "CORVANTA_TEST_HTTPS_LOG_UNIX": log_path,
        })
        status = subprocess.call(command, env=env)
        for server in servers:
            server.shutdown()
            server.server_close()
        silent.close()
        return status
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
