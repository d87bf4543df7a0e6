#!/usr/bin/env python3
"""Runs each attack on a running orvane-server from 127.0.0.2 while wrk times other players'
leaderboard fetches from 127.0.0.1, and prints the fetch figures under each attack.

    bench/server_attacks.py PORT FETCH_BODIES [SECONDS]
"""
import http.client
import json
import os
import random
import re
import socket
import subprocess
import sys
import threading
import time

ATTACKER = "127.0.0.2"
port = int(sys.argv[1])
bodies = sys.argv[2]
seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
here = os.path.dirname(os.path.abspath(__file__))


def md5_signature(identity, score, divisor=3):
    import hashlib
    text = identity + str(score)
    v = score
    while v > 1:
        v //= divisor
        text += str(v)
    return hashlib.md5(text.encode()).hexdigest()


class Client:
    """A kept-alive connection from the attacker's address that reconnects when dropped."""

    def __init__(self):
        self.conn = None

    def post(self, path, body):
        for _ in range(2):
            try:
                if self.conn is None:
                    self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5,
                                                           source_address=(ATTACKER, 0))
                self.conn.request("POST", "/api/" + path, json.dumps(body),
                                  {"Content-type": "application/json"})
                reply = self.conn.getresponse()
                data = reply.read()
                return reply.status, data
            except (OSError, http.client.HTTPException):
                self.conn = None
        return 0, b""


def random_identity():
    return "%032x" % random.getrandbits(128)


def known_identity():
    status, data = Client().post("identity/create", {"platform": "web"})
    return json.loads(data)["identity"] if status == 200 else random_identity()


def flood(make_body, path):
    def run(stop):
        c = Client()
        while not stop.is_set():
            c.post(path, make_body())
    return run


def forged_top_score():
    identity = known_identity()
    return flood(lambda: {"identity": identity, "initials": "TOP", "score": 10000000,
                          "signature": md5_signature(identity, 10000000)}, "leaderboard/submit")


def replayed_submit():
    identity = known_identity()
    body = {"identity": identity, "initials": "RPL", "score": 1234, "signature": md5_signature(identity, 1234)}
    return flood(lambda: body, "leaderboard/submit")


def unknown_submits():
    def body():
        identity = random_identity()
        return {"identity": identity, "initials": "X", "score": 5, "signature": md5_signature(identity, 5)}
    return flood(body, "leaderboard/submit")


def identity_creation():
    return flood(lambda: {"platform": "web"}, "identity/create")


def unknown_validation():
    return flood(lambda: {"identity": random_identity(), "platform": "web"}, "identity/validate")


def ticket_flood():
    identity = known_identity()
    return flood(lambda: {"identity": identity}, "run/ticket")


def connection_hog(count=6000):
    def run(stop):
        held = []
        while not stop.is_set() and len(held) < count:
            try:
                s = socket.socket()
                s.bind((ATTACKER, 0))
                s.connect(("127.0.0.1", port))
                held.append(s)
            except OSError:
                time.sleep(0.01)
        # Reopen whatever the server closes, for as long as the attack lasts.
        while not stop.is_set():
            for i, s in enumerate(held):
                try:
                    s.setblocking(False)
                    if s.recv(1) == b"":
                        raise OSError
                except BlockingIOError:
                    continue
                except OSError:
                    try:
                        n = socket.socket()
                        n.bind((ATTACKER, 0))
                        n.connect(("127.0.0.1", port))
                        held[i] = n
                    except OSError:
                        pass
            time.sleep(0.05)
        for s in held:
            s.close()
    return run


def header_trickle(count=2000):
    request = b"POST /api/leaderboard HTTP/1.1\r\nHost: x\r\nX-Pad: " + b"a" * 200 + b"\r\n"

    def run(stop):
        held = []
        for _ in range(count):
            try:
                s = socket.socket()
                s.bind((ATTACKER, 0))
                s.connect(("127.0.0.1", port))
                s.setblocking(False)
                held.append([s, 0])
            except OSError:
                break
        while not stop.is_set():
            for item in held:
                try:
                    item[0].send(request[item[1]:item[1] + 1])
                    item[1] = (item[1] + 1) % len(request)
                except OSError:
                    try:
                        n = socket.socket()
                        n.bind((ATTACKER, 0))
                        n.connect(("127.0.0.1", port))
                        n.setblocking(False)
                        item[0], item[1] = n, 0
                    except OSError:
                        pass
            time.sleep(0.2)
        for s, _ in held:
            s.close()
    return run


ATTACKS = [
    ("none", None, 0),
    ("forged top score without a ticket", forged_top_score, 4),
    ("replayed submit", replayed_submit, 4),
    ("submits for unknown identities", unknown_submits, 4),
    ("identity creation flood", identity_creation, 4),
    ("validation of unknown identities", unknown_validation, 4),
    ("run ticket flood", ticket_flood, 4),
    ("connection hog (6000 connections)", connection_hog, 1),
    ("trickled headers (2000 connections)", header_trickle, 1),
]


def fetch_figures():
    out = subprocess.run(["wrk", "-t2", "-c32", "-d%ds" % seconds, "--latency", "-s",
                          os.path.join(here, "wrk", "bodies.lua"),
                          "http://127.0.0.1:%d/api/leaderboard" % port, "--", bodies],
                         capture_output=True, text=True).stdout
    rps = re.search(r"Requests/sec:\s+([\d.]+)", out)
    p99 = re.search(r"\s99%\s+([\d.]+\w+)", out)
    errors = sum(int(x) for x in re.findall(r"Non-2xx or 3xx responses:\s+(\d+)", out))
    sock = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    if sock:
        errors += sum(int(x) for x in sock.groups())
    return (rps.group(1) if rps else "?"), (p99.group(1) if p99 else "?"), errors


for name, make, threads in ATTACKS:
    stop = threading.Event()
    workers = []
    if make:
        for _ in range(threads):
            t = threading.Thread(target=make(), args=(stop,), daemon=True)
            t.start()
            workers.append(t)
        time.sleep(1)
    rps, p99, errors = fetch_figures()
    stop.set()
    for t in workers:
        t.join(timeout=10)
    print("%-40s fetches %s req/s, p99 %s, errors %d" % (name, rps, p99, errors), flush=True)
    time.sleep(1)
