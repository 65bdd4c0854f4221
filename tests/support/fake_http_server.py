#!/usr/bin/env python3
"""Scripted HTTP(S) server for the client tests, on 127.0.0.1 and a free port.

Usage: fake_http_server.py SCRIPT LOG [CERT KEY]

Prints "PORT <n>" once it listens. For every request it appends one JSON line to LOG
(method, raw target, headers in arrival order, base64 body, client port) before it answers,
then answers from SCRIPT, which it re-reads on every request:

{"routes": [{"id": 1, "method": "PUT" | "", "path": "/a", "prefix": false,
             "answers": [ANSWER, ...]}],          # the n-th hit takes answers[n], the last repeats
 "default": ANSWER,                               # when no route matches (else 404)
 "handshake_delay_ms": 0}                         # TLS only: wait before the handshake

ANSWER = {"status": 200, "reason": "", "headers": [[name, value], ...], "body_b64": "",
          "encoding": "" | "gzip" | "deflate" | "deflate-raw", "stall_ms": 0, "trickle_ms": 0,
          "close": false, "no_length": false}
"""
import base64
import gzip
import json
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler

SCRIPT, LOG = sys.argv[1], sys.argv[2]
TLS = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH) if len(sys.argv) > 4 else None
if TLS:
    TLS.load_cert_chain(sys.argv[3], sys.argv[4])

lock = threading.Lock()
hits = {}


def load_script():
    try:
        with open(SCRIPT, "r", encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {"routes": []}


def pick_answer(method, target):
    script = load_script()
    path = target.split("?", 1)[0]
    for exact in (True, False):
        for route in script.get("routes", []):
            if route.get("method") and route["method"] != method:
                continue
            rp = route.get("path", "")
            if exact:
                ok = rp == target or rp == path
            else:
                ok = route.get("prefix", False) and path.startswith(rp)
            if not ok:
                continue
            answers = route.get("answers") or [{"status": 200}]
            with lock:
                n = hits.get(route.get("id"), 0)
                hits[route.get("id")] = n + 1
            return answers[min(n, len(answers) - 1)]
    return script.get("default") or {"status": 404, "headers": [["Content-Type", "text/plain"]],
                                     "body_b64": base64.b64encode(b"not found").decode()}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        if TLS:
            # A slow handshake makes the client's connection set-up slow (time-out tests).
            time.sleep(load_script().get("handshake_delay_ms", 0) / 1000.0)
            self.request = TLS.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, *args):
        pass

    def handle_one_request(self):
        try:
            self.raw_requestline = self.rfile.readline(65537)
            if not self.raw_requestline:
                self.close_connection = True
                return
            if not self.parse_request():
                return
            self.handle_any()
            self.wfile.flush()
        except (OSError, ValueError):
            self.close_connection = True

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            out = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return out
                out += self.rfile.read(size)
                self.rfile.readline()
        n = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(n) if n > 0 else b""

    def handle_any(self):
        body = self.read_body()
        entry = {"method": self.command, "target": self.path,
                 "headers": [[k, v] for k, v in self.headers.items()],
                 "body_b64": base64.b64encode(body).decode(),
                 "client_port": self.client_address[1], "tls": bool(TLS)}
        with lock:
            with open(LOG, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
                f.flush()
        a = pick_answer(self.command, self.path)
        time.sleep(a.get("stall_ms", 0) / 1000.0)
        payload = base64.b64decode(a.get("body_b64", ""))
        enc = a.get("encoding", "")
        headers = [(k, v) for k, v in a.get("headers", [])]
        if enc == "gzip":
            payload = gzip.compress(payload)
            headers.append(("Content-Encoding", "gzip"))
        elif enc == "deflate":
            payload = zlib.compress(payload)
            headers.append(("Content-Encoding", "deflate"))
        elif enc == "deflate-raw":
            c = zlib.compressobj(wbits=-15)
            payload = c.compress(payload) + c.flush()
            headers.append(("Content-Encoding", "deflate"))
        status = int(a.get("status", 200))
        close = a.get("close", False) or a.get("no_length", False)
        lines = ["HTTP/1.1 %d %s" % (status, a.get("reason") or self.responses.get(status, ("X",))[0])]
        for k, v in headers:
            lines.append("%s: %s" % (k, v))
        if not a.get("no_length", False) and status not in (204, 304) and status >= 200:
            lines.append("Content-Length: %d" % len(payload))
        if close:
            lines.append("Connection: close")
        head = ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8")
        send_body = self.command != "HEAD" and status not in (204, 304)
        trickle = a.get("trickle_ms", 0)
        if trickle and send_body:
            self.wfile.write(head)
            self.wfile.flush()
            for i in range(len(payload)):
                time.sleep(trickle / 1000.0)
                self.wfile.write(payload[i:i + 1])
                self.wfile.flush()
        else:
            self.wfile.write(head + (payload if send_body else b""))
        self.wfile.flush()
        if close:
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped clients are expected in the tests


def exit_with_parent():
    # The test holds our stdin open; EOF means it ended (or crashed) without stopping us.
    sys.stdin.buffer.read()
    os._exit(0)


threading.Thread(target=exit_with_parent, daemon=True).start()
srv = Server(("127.0.0.1", 0), Handler)
print("PORT %d" % srv.server_address[1], flush=True)
srv.serve_forever(poll_interval=0.1)
