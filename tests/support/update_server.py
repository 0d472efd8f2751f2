#!/usr/bin/env python3
"""A loopback update server for the updater's tests (Python standard library only).

    python3 update_server.py --files DIR --record FILE [--cert PEM --key KEY]

It listens on 127.0.0.1 on a free port, plain http or (with --cert and --key) https, prints "listening PORT"
on stdout, and appends one JSON line per request to FILE: {"method", "path", "headers"} (headers as a list of
[name, value] pairs, in order). Paths:

| Path | Answer |
|---|---|
| `/files/NAME...` | the file NAME from DIR with its Content-Length (the rest of the path is ignored, so templates may add to it), after as many seconds as a file NAME.delay says, if there is one |
| `/chunked/NAME` | the same file in chunked encoding, without Content-Length |
| `/status/CODE` | that status with an empty body |
| `/error/CODE/NAME` | that status with the file NAME from DIR as its body |
| `/slow/SECONDS/NAME` | the file after SECONDS seconds |
| `/redirect/N/TARGET` | 302 to /redirect/N-1/TARGET, and at 0 to /TARGET (TARGET may be any path of this table) |
| `/redirect-to?URL` | 302 to the URL after "?" |

As an http proxy (a request in absolute form, "GET http://host/path"), it answers for the path the same way
and records "proxied": true. It ends on SIGTERM or SIGINT.
"""

from __future__ import annotations

import argparse
import http.server
import json
import signal
import ssl
import sys
import threading
import time
import urllib.parse
from pathlib import Path


def handler_for(files: Path, record: Path, lock: threading.Lock):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # The head and the body go out in separate writes: with Nagle's algorithm on, the body of each answer
        # would wait for the client's delayed acknowledgement of the head.
        disable_nagle_algorithm = True

        def log_message(self, *args) -> None:
            pass

        def handle(self) -> None:
            try:
                super().handle()
            except (BrokenPipeError, ConnectionResetError):
                pass  # the client stopped reading, as it may (an error page is read only in part)

        def do_GET(self) -> None:
            proxied = self.path.startswith("http://") or self.path.startswith("https://")
            target = urllib.parse.urlsplit(self.path) if proxied else None
            path = target.path + (("?" + target.query) if target.query else "") if proxied else self.path
            with lock, open(record, "a", encoding="utf-8") as out:
                entry = {"method": "GET", "path": path, "headers": [[k, v] for k, v in self.headers.items()]}
                if proxied:
                    entry["proxied"] = True
                out.write(json.dumps(entry) + "\n")
            self.answer(path)

        def send_body(self, status: int, body: bytes, chunked: bool = False) -> None:
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for start in range(0, len(body), 1000):
                    part = body[start:start + 1000]
                    self.wfile.write(f"{len(part):x}\r\n".encode() + part + b"\r\n")
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        def file(self, name: str) -> bytes | None:
            candidate = (files / name).resolve()
            if candidate.parent != files.resolve() or not candidate.is_file():
                return None
            return candidate.read_bytes()

        def answer(self, path: str) -> None:
            parts = path.split("?", 1)[0].strip("/").split("/")
            kind = parts[0]
            if kind == "files" and len(parts) >= 2 and (body := self.file(parts[1])) is not None:
                delay = self.file(parts[1] + ".delay")
                if delay is not None:
                    time.sleep(float(delay))
                self.send_body(200, body)
            elif kind == "chunked" and len(parts) == 2 and (body := self.file(parts[1])) is not None:
                self.send_body(200, body, chunked=True)
            elif kind == "status" and len(parts) == 2 and parts[1].isdigit():
                code = int(parts[1])
                self.send_response(code)
                if code not in (204, 304):
                    self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "error" and len(parts) == 3 and parts[1].isdigit() and (body := self.file(parts[2])) is not None:
                self.send_body(int(parts[1]), body)
            elif kind == "slow" and len(parts) == 3 and (body := self.file(parts[2])) is not None:
                time.sleep(float(parts[1]))
                self.send_body(200, body)
            elif kind == "redirect" and len(parts) >= 3 and parts[1].isdigit():
                left = int(parts[1])
                rest = "/".join(parts[2:])
                self.send_response(302)
                self.send_header("Location", f"/redirect/{left - 1}/{rest}" if left > 0 else f"/{rest}")
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "redirect-to" and "?" in path:
                self.send_response(302)
                self.send_header("Location", path.split("?", 1)[1])
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.send_body(404, b"not found")

    return Handler


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--files", type=Path, required=True)
    parser.add_argument("--record", type=Path, required=True)
    parser.add_argument("--cert", type=Path)
    parser.add_argument("--key", type=Path)
    args = parser.parse_args()
    args.record.write_text("")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_for(args.files, args.record, threading.Lock()))
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    print(f"listening {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
