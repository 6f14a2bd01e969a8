"""The HTTPS side shared by the test services: a threaded HTTP/1.1 server on
127.0.0.1 with a certificate given on the command line, a log of every
request as JSON lines, and scripted replies. It prints "port N" once it
listens and ends when its standard input closes, so it never outlives the
test that started it."""

import argparse
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Reply:
    """One answer: a status with a body and headers, after an optional delay,
    or no answer at all (the connection is closed)."""

    def __init__(self, status=200, body=b"", headers=None, delay=0.0, drop=False):
        self.status = status
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        self.headers = headers or {}
        self.delay = delay
        self.drop = drop

    @staticmethod
    def json(status, value):
        return Reply(status, json.dumps(value, separators=(",", ":")), {"Content-Type": "application/json"})

    @staticmethod
    def scripted(entry):
        """A reply written in a test's script."""
        return Reply(
            entry.get("status", 200),
            entry.get("body", ""),
            entry.get("headers"),
            entry.get("delay", 0.0),
            entry.get("drop", False),
        )


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        request = {
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
        }
        reply, state = self.server.service.answer(request)
        request.update(state)
        self.server.write_log(request)
        if reply.delay:
            time.sleep(reply.delay)
        if reply.drop:
            self.close_connection = True
            return
        self.send_response(reply.status)
        for name, value in reply.headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(reply.body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(reply.body)
        self.close_connection = True

    do_GET = do_POST
    do_PUT = do_POST

    def log_message(self, format, *args):
        pass


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, service, log_path, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.service = service
        self.log_path = log_path
        self.log_lock = threading.Lock()
        self.socket = context.wrap_socket(self.socket, server_side=True)

    def write_log(self, entry):
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")
            log.flush()
            os.fsync(log.fileno())

    def handle_error(self, request, client_address):
        # A client that refuses the certificate or goes away mid-request is
        # part of the tests; nothing to print.
        pass


def end_with_stdin():
    sys.stdin.read()
    os._exit(0)


def serve(make_service):
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    arguments = parser.parse_args()
    with open(arguments.script, encoding="utf-8") as script:
        service = make_service(json.load(script))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(arguments.cert, arguments.key)
    server = Server(service, arguments.log, context)
    threading.Thread(target=end_with_stdin, daemon=True).start()
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()
