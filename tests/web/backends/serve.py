#!/usr/bin/env python3
"""Serves the check page and the paths its fetch checks ask for, on 127.0.0.1 only.

Prints the port on its first line; stops by itself after --lifetime seconds."""
import argparse
import functools
import http.server
import json
import os
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="text/plain", length=True):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/slow":
            time.sleep(3)
            return self.reply(200, b"late")
        if self.path == "/big":
            return self.reply(200, b"x" * 4096)
        if self.path == "/big-chunked":
            # No length given: the limit must hold while the bytes stream in.
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            self.close_connection = True
            for _ in range(8):
                self.wfile.write(b"y" * 512)
                self.wfile.flush()
            return
        if self.path == "/bytes":
            return self.reply(200, bytes(range(256)), "application/octet-stream")
        if self.path == "/hello.txt":
            return self.reply(200, b"hello, web\n")
        if self.path == "/echo":
            return self.echo()
        return super().do_GET()

    def do_POST(self):
        if self.path == "/report":
            size = int(self.headers.get("Content-Length") or 0)
            text = self.rfile.read(size)
            with open(self.server.report + ".part", "wb") as f:
                f.write(text)
            os.replace(self.server.report + ".part", self.server.report)
            return self.reply(200, b"ok")
        return self.echo()

    def echo(self):
        size = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(size).decode("utf-8", "replace")
        out = {"method": self.command, "body": body,
               "content-type": self.headers.get("Content-Type"), "x-check": self.headers.get("X-Check")}
        self.reply(200, json.dumps(out).encode(), "application/json")

    do_PUT = echo


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--report", required=True, help="where the page's posted log is written")
    parser.add_argument("--lifetime", type=float, default=120)
    args = parser.parse_args()
    handler = functools.partial(Handler, directory=args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    server.report = args.report
    print(server.server_address[1], flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
