#!/usr/bin/env python3
"""A test web API of the organisation, over HTTPS on 127.0.0.1.

Serves the token endpoint (password, refresh-token and client-credentials grants, with rotating
refresh tokens), the profile, permissions, server list, software version lists, Kiv texture list
and airport ATC positions, from a JSON fixture. A certificate signed by a test CA (made with
openssl at start, unless --certs already holds one) serves the main listener; a second listener
serves a certificate that no trusted CA signed.

Faults on demand: each line of standard input is one JSON command, answered by "ok" (or
"error ...") on standard output:
  {"fault": {"path": "/v2/users/me", "times": 1, "status": 500, "content_type": "text/plain",
             "body": "text", "json": {...}, "body_bytes": 10485760, "delay": 1.5, "drop": true,
             "trickle": true, "grant": "password"}}
    The next `times` requests (-1: all) to `path` (and, on the token endpoint, of `grant`) get the
    fault: a status, a Content-Type (null: none), a body (text, JSON or a valid JSON array of
    about `body_bytes` bytes), a delay before the answer, a dropped connection, or an answer that
    never ends (a byte now and then).
  {"clear": true}              forget every fault
  {"set": {"expires_in": 120}} change a value of the fixture
With --bad-certificates two more listeners serve certificates of the test CA that fail otherwise:
one expired, one for another host name; their ports follow on the "ready" line.
With --voice-server ADDRESS the server list offers that voice server (host[:port]) as its one
"U" element, in place of any the fixture has.
When standard input is a pipe (the server started by a test), the server exits once the pipe
closes, so it never outlives the program that started it; with no input (a background run) or a
terminal it serves until stopped.
Every request is written to --log as one JSON line (method, path, query, headers, form) with
passwords, secrets, tokens and the Authorization header masked. --events writes what the request
log cannot show, one JSON line each with its time: a connection accepted, its TLS handshake done or
failed, an answer's status sent, a connection closed; so a slow answer shows where the time went.

Usage: web_api.py --certs DIR [--port 0] [--untrusted-port 0] [--port-file F] [--fixture F] [--log F]
                  [--events F] [--voice-server ADDRESS] [--bad-certificates]
"""
import argparse
import json
import os
import secrets
import socket
import ssl
import stat
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
MASKED_FIELDS = {"password", "client_secret", "refresh_token", "access_token"}
TOKEN_PATH = "/v2/oauth/token"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    """The test CA, a server certificate it signs (127.0.0.1 and localhost), an untrusted one, and two
    more the CA signs: one expired, one for another host."""
    os.makedirs(folder, exist_ok=True)
    names = ("ca.pem", "server.pem", "untrusted.pem", "expired.pem", "wronghost.pem")
    if all(os.path.isfile(os.path.join(folder, n)) for n in names):
        return
    ext = os.path.join(folder, "san.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=Tarvelin Test CA",
            "-keyout", "ca.key", "-out", "ca.pem", cwd=folder)
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
            "-out", "server.csr", cwd=folder)
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "san.ext", "-out", "server.pem", cwd=folder)
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", "untrusted.key",
            "-out", "untrusted.pem", cwd=folder)
    # Valid from now until a day ago: expired whenever it is checked.
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "-1", "-extfile", "san.ext", "-out", "expired.pem", cwd=folder)
    with open(os.path.join(folder, "wronghost.ext"), "w") as f:
        f.write("subjectAltName=DNS:wrong-host.invalid\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
            "/CN=wrong-host.invalid", "-keyout", "wronghost.key", "-out", "wronghost.csr", cwd=folder)
    openssl("x509", "-req", "-in", "wronghost.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "wronghost.ext", "-out", "wronghost.pem", cwd=folder)


class State:
    """The fixture, the tokens handed out, the pending faults and the request log."""

    def __init__(self, fixture, log_path, events_path=None):
        self.lock = threading.Lock()
        self.fixture = fixture
        self.accounts = {a["vid"]: a for a in fixture["accounts"]}
        self.access_tokens = {}   # token -> vid, or None for the application token
        self.refresh_tokens = {}  # token -> vid
        self.faults = []
        self.log = open(log_path, "a", buffering=1) if log_path else None
        self.events = open(events_path, "a", buffering=1) if events_path else None
        self.events_lock = threading.Lock()  # events are written while self.lock is held

    def grant(self, vid, with_refresh):
        access = "at-" + secrets.token_hex(12)
        reply = {"token_type": "Bearer", "access_token": access, "expires_in": self.fixture.get("expires_in", 3600)}
        self.access_tokens[access] = vid
        if with_refresh:
            refresh = "rt-" + secrets.token_hex(12)
            self.refresh_tokens[refresh] = vid
            reply["refresh_token"] = refresh
            reply["scope"] = "profile"
        return reply

    def take_fault(self, path, grant):
        with self.lock:
            for fault in self.faults:
                if fault.get("path") != path:
                    continue
                if "grant" in fault and fault["grant"] != grant:
                    continue
                times = fault.get("times", 1)
                if times == 0:
                    continue
                if times > 0:
                    fault["times"] = times - 1
                return fault
        return None

    def record(self, entry):
        if self.log:
            with self.lock:
                self.log.write(json.dumps(entry) + "\n")

    def event(self, connection, what, **more):
        if self.events:
            entry = {"time": time.time(), "connection": connection, "event": what, **more}
            with self.events_lock:
                self.events.write(json.dumps(entry) + "\n")


def masked(form):
    return {k: ("***" if k in MASKED_FIELDS else v) for k, v in form.items()}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TestWebApi/1.0"
    # An answer's headers and body leave in two writes: with Nagle's algorithm the body waited for
    # the client's delayed acknowledgement of the headers, some 40 ms per answer.
    disable_nagle_algorithm = True

    def log_message(self, fmt, *args):
        pass

    # -- connection events -------------------------------------------------------------------
    def setup(self):
        super().setup()
        self.connection_name = "%s:%d" % (self.server.name, self.client_address[1])
        self.server.state.event(self.connection_name, "accepted")
        try:
            self.connection.do_handshake()
            self.server.state.event(self.connection_name, "handshake", version=self.connection.version())
        except (OSError, ValueError) as e:
            self.server.state.event(self.connection_name, "handshake failed", error=str(e))
            raise

    def finish(self):
        try:
            super().finish()
        finally:
            self.server.state.event(self.connection_name, "closed")

    def send_response(self, code, message=None):
        path = urllib.parse.urlsplit(getattr(self, "path", "")).path
        self.server.state.event(self.connection_name, "answer", status=code, path=path)
        super().send_response(code, message)

    # -- replies ---------------------------------------------------------------------------
    def send(self, status, payload, content_type="application/json; charset=utf-8"):
        body = payload if isinstance(payload, bytes) else json.dumps(payload).encode()
        self.send_response(status)
        if content_type is not None:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def apply_fault(self, fault):
        """Answers as the fault says; False when the normal answer should follow (a delay only)."""
        if fault.get("delay"):
            time.sleep(float(fault["delay"]))
        if fault.get("drop"):
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return True
        if fault.get("trickle"):
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.close_connection = True
            try:
                self.wfile.write(b"[")
                for _ in range(1200):  # at most a minute
                    time.sleep(0.05)
                    self.wfile.write(b" ")
                    self.wfile.flush()
            except OSError:
                pass
            return True
        keys = {"status", "content_type", "body", "json", "body_bytes"}
        if not keys & fault.keys():
            return False
        if "body_bytes" in fault:
            item = '"' + "x" * 1000 + '"'
            count = max(1, int(fault["body_bytes"]) // (len(item) + 1))
            body = ("[" + ",".join([item] * count) + "]").encode()
        elif "json" in fault:
            body = json.dumps(fault["json"]).encode()
        else:
            body = fault.get("body", "").encode()
        content_type = fault.get("content_type", "application/json")
        self.send(int(fault.get("status", 200)), body, content_type)
        return True

    def bearer_owner(self):
        """(known, vid): whether the bearer token is one handed out, and whose it is."""
        header = self.headers.get("Authorization", "")
        if not header.startswith("Bearer "):
            return False, None
        token = header[len("Bearer "):]
        with self.server.state.lock:
            if token in self.server.state.access_tokens:
                return True, self.server.state.access_tokens[token]
        return False, None

    def unauthorized(self):
        self.send(401, {"error": "unauthorized", "message": "Invalid or missing bearer token"})

    # -- requests --------------------------------------------------------------------------
    def do_GET(self):
        self.handle_request(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        self.handle_request(self.rfile.read(length) if length else b"")

    def handle_request(self, body):
        state = self.server.state
        url = urllib.parse.urlsplit(self.path)
        path, query = url.path, urllib.parse.parse_qs(url.query)
        form = {}
        if self.command == "POST":
            form = dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
        headers = {k: ("***" if k.lower() == "authorization" else v) for k, v in self.headers.items()}
        entry = {"time": time.time(), "listener": self.server.name, "method": self.command, "path": path,
                 "query": query, "headers": headers}
        if self.command == "POST":
            entry["form"] = masked(form)
            entry["form_names"] = [pair.split("=", 1)[0] for pair in body.decode("latin-1").split("&") if pair]
        state.record(entry)

        fault = state.take_fault(path, form.get("grant_type"))
        if fault and self.apply_fault(fault):
            return
        if path == TOKEN_PATH and self.command == "POST":
            return self.token(form)
        if self.command != "GET":
            return self.send(405, {"error": "method_not_allowed", "message": self.command})
        known, vid = self.bearer_owner()
        if not known:
            return self.unauthorized()
        fixture = state.fixture
        parts = path.strip("/").split("/")
        if path.startswith("/v2/softwares/tarvelin/") and len(parts) == 5 and parts[4] == "files":
            return self.send(200, fixture.get("softwares", {}).get(parts[3], []))
        # Everything else belongs to a pilot.
        if vid is None:
            return self.unauthorized()
        account = state.accounts[vid]
        if path == "/v2/users/me":
            return self.send(200, account.get("profile", {}))
        if path == "/v2/users/me/permissions/all":
            return self.send(200, account.get("permissions", {}))
        if path == "/v2/servers/all":
            if query.get("isActive") != ["true"] or query.get("type[]") != ["N", "U"]:
                return self.send(400, {"error": "bad_request", "message": "unexpected query %r" % (query,)})
            return self.send(200, fixture.get("servers", []))
        if path == "/v2/aircrafts/all/textures":
            return self.send(200, fixture.get("textures", []))
        if len(parts) == 4 and parts[:2] == ["v2", "airports"] and parts[3] == "ATCPositions":
            if query.get("position") != ["ATIS"]:
                return self.send(400, {"error": "bad_request", "message": "position must be ATIS"})
            return self.send(200, fixture.get("atis", {}).get(parts[2], []))
        self.send(404, {"error": "not_found", "message": path})

    def token(self, form):
        state = self.server.state
        fixture = state.fixture
        content_type = self.headers.get("Content-Type", "")
        if content_type != "application/x-www-form-urlencoded":
            return self.send(400, {"error": "invalid_request", "error_description": "Form body expected"})
        grant = form.get("grant_type")
        expected = {"password": ["grant_type", "username", "password", "client_id", "client_secret", "scope"],
                    "refresh_token": ["grant_type", "refresh_token", "client_id", "client_secret"],
                    "client_credentials": ["grant_type", "client_id", "client_secret"]}
        if grant not in expected:
            return self.send(400, {"error": "unsupported_grant_type", "error_description": "Unknown grant"})
        if sorted(form) != sorted(expected[grant]):
            return self.send(400, {"error": "invalid_request",
                                   "error_description": "Fields %s expected" % ",".join(expected[grant])})
        if form["client_id"] != fixture["client_id"] or form["client_secret"] != fixture["client_secret"]:
            return self.send(401, {"error": "invalid_client", "error_description": "Client authentication failed"})
        with state.lock:
            if grant == "client_credentials":
                return self.send(200, state.grant(None, False))
            if grant == "password":
                account = state.accounts.get(form["username"])
                if account is None or account["password"] != form["password"]:
                    return self.send(400, {"error": "invalid_grant",
                                           "error_description": "The user credentials were incorrect."})
                if account.get("suspended"):
                    return self.send(400, {"error": "account_suspended", "error_description": "User is suspended."})
                if form["scope"] != "profile":
                    return self.send(400, {"error": "invalid_scope", "error_description": "Unknown scope"})
                return self.send(200, state.grant(account["vid"], True))
            # Refresh tokens rotate: each serves once.
            vid = state.refresh_tokens.pop(form["refresh_token"], None)
            if vid is None:
                return self.send(400, {"error": "invalid_grant", "error_description": "The refresh token is invalid."})
            return self.send(200, state.grant(vid, True))


class Listener(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, certfile, keyfile, state, name):
        super().__init__(("127.0.0.1", port), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certfile, keyfile)
        # The handshake runs in the request's thread, so a stalled client blocks nobody.
        self.socket = context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)
        self.state = state
        self.name = name

    def handle_error(self, request, client_address):
        pass  # refused handshakes and vanished clients are part of the tests


def commands(state, out):
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            command = json.loads(line)
            with state.lock:
                if "fault" in command:
                    state.faults.append(dict(command["fault"]))
                if command.get("clear"):
                    state.faults.clear()
                if "set" in command:
                    state.fixture.update(command["set"])
            out.write("ok\n")
        except (ValueError, TypeError, AttributeError) as e:
            out.write("error %s\n" % e)
        out.flush()


def standard_input_is_pipe():
    try:
        return stat.S_ISFIFO(os.fstat(0).st_mode)
    except OSError:
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--certs", required=True, help="folder of the test CA and certificates")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--untrusted-port", type=int, default=0)
    parser.add_argument("--port-file", help="written with '<port> <untrusted port>' once listening")
    parser.add_argument("--fixture", default=os.path.join(HERE, "fixture.json"))
    parser.add_argument("--log", help="request log, one JSON line per request")
    parser.add_argument("--events", help="connection and answer events, one JSON line each")
    parser.add_argument("--voice-server", help="the voice server the server list offers (host[:port])")
    parser.add_argument("--bad-certificates", action="store_true",
                        help="also serve an expired and a wrong-host certificate (ports on the ready line)")
    args = parser.parse_args()
    input_is_pipe = standard_input_is_pipe()

    started = time.time()
    make_certificates(args.certs)
    with open(args.fixture) as f:
        fixture = json.load(f)
    if args.voice_server:
        fixture["servers"] = [s for s in fixture.get("servers", []) if s.get("type") != "U"] + [
            {"id": "VOICE", "ip": args.voice_server, "type": "U", "currentConnections": 0, "maximumConnections": 1000}]
    state = State(fixture, args.log, args.events)
    certs = args.certs
    main_listener = Listener(args.port, os.path.join(certs, "server.pem"), os.path.join(certs, "server.key"),
                             state, "trusted")
    untrusted = Listener(args.untrusted_port, os.path.join(certs, "untrusted.pem"),
                         os.path.join(certs, "untrusted.key"), state, "untrusted")
    listeners = [main_listener, untrusted]
    if args.bad_certificates:
        # The expired certificate is the server's request signed again, so it has the server's key.
        for name, key in (("expired", "server.key"), ("wronghost", "wronghost.key")):
            listeners.append(Listener(0, os.path.join(certs, name + ".pem"), os.path.join(certs, key), state, name))
    for listener in listeners:
        threading.Thread(target=listener.serve_forever, daemon=True).start()
    ports = " ".join("%d" % listener.server_address[1] for listener in listeners)
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(ports + "\n")
        os.replace(args.port_file + ".tmp", args.port_file)
    state.event("server", "ready", seconds=round(time.time() - started, 3))
    sys.stdout.write("ready %s\n" % ports)
    sys.stdout.flush()
    commands(state, sys.stdout)
    if input_is_pipe:
        return  # the program that started the server is gone or done with it
    threading.Event().wait()


if __name__ == "__main__":
    main()
