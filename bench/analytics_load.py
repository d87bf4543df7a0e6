#!/usr/bin/env python3
"""Simulates game runs against a fresh orvane-server and times `orvane-server report`.

    bench/analytics_load.py [BUILD_DIR] [EVENTS]

Starts the server on a temporary database, sends 1000 whole runs (sessions of play, wins and
losses, careers clicks, shares, unlocks) as the game batches them, times the report, then
fills the database up to EVENTS stored events (default 1 000 000) with more runs spread over
90 days and times the report again: the median of 5 runs of each, text and CSV.
"""
import http.client
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build")
target = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
server_bin = os.path.join(build, "bin", "orvane-server")
DAY = 24 * 3600 * 1000
now = int(time.time() * 1000)
rng = random.Random(27)


def run_events(player_session, t0):
    """One session with one run to game over, as the game logs it."""
    s = player_session
    ev = [{"type": "session_start", "session": s, "time": t0},
          {"type": "event", "name": "play", "session": s, "time": t0 + 500},
          {"type": "timed_start", "name": "play_duration", "session": s, "time": t0 + 1000}]
    t, fails = t0 + 1000, 0
    while fails < 3:
        t += rng.randint(3000, 9000)
        game, difficulty = rng.randrange(15), rng.randint(1, 5)
        won = rng.random() < 0.8 - 0.1 * difficulty
        fails += 0 if won else 1
        ev.append({"type": "event", "name": "success" if won else "fail", "session": s, "time": t,
                   "parameters": {"game": game, "difficulty": difficulty}})
    ev.append({"type": "timed_end", "name": "play_duration", "session": s, "time": t, "duration_ms": t - t0 - 1000})
    if rng.random() < 0.3:
        ev.append({"type": "event", "name": "unlock_job_it", "session": s, "time": t + 100})
    for name, p in (("view_crm", 0.2), ("view_facebook_share", 0.1), ("view_twitter_share", 0.1)):
        if rng.random() < p:
            ev.append({"type": "event", "name": name, "session": s, "time": t + 200})
    if rng.random() < 0.3:
        ev.append({"type": "event", "name": "find_out_more", "session": s, "time": t + 300,
                   "parameters": {"role": rng.choice(["it", "legal", "retail", "digital"])}})
    ev.append({"type": "session_end", "session": s, "time": t + 400})
    return ev


def batches_of(events, player, size):
    for i in range(0, len(events), size):
        yield {"batch": "%032x" % rng.getrandbits(128), "player": player, "events": events[i:i + size]}


def send_all(port, bodies, threads=6):
    lock = threading.Lock()
    queue = list(bodies)

    def worker():
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        while True:
            with lock:
                if not queue:
                    break
                body = queue.pop()
            conn.request("POST", "/api/analytics/events", json.dumps(body), {"Content-Type": "application/json"})
            reply = conn.getresponse()
            reply.read()
            if reply.status != 200:
                raise SystemExit("batch refused: %d" % reply.status)
        conn.close()

    workers = [threading.Thread(target=worker) for _ in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()


def time_report(db):
    figures = {}
    for form in ([], ["--csv"]):
        runs = []
        for _ in range(5):
            start = time.perf_counter()
            subprocess.run([server_bin, "report", db] + form, check=True, stdout=subprocess.DEVNULL)
            runs.append(time.perf_counter() - start)
        figures["csv" if form else "text"] = statistics.median(runs)
    return figures


def main():
    work = tempfile.mkdtemp(prefix="orvane-analytics-load-")
    db = os.path.join(work, "server.sqlite")
    settings = os.path.join(work, "settings.json")
    with open(settings, "w") as f:
        json.dump({"analytics_batches_per_player": 100000, "analytics_batches_per_address": 1000000}, f)
    server = subprocess.Popen([server_bin, "--port", "0", "--db", db, "--settings", settings, "--log-level", "error"],
                              stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline().strip().rsplit(":", 1)[1])
        stored = 0
        bodies = []
        for i in range(1000):
            player = "%032x" % rng.getrandbits(128)
            events = run_events("%08x" % i, now - rng.randrange(7 * DAY))
            stored += len(events)
            bodies.extend(batches_of(events, player, 25))
        start = time.perf_counter()
        send_all(port, bodies)
        print("1000 runs: %d events in %d batches sent in %.1f s" % (stored, len(bodies), time.perf_counter() - start))
        print("  report at %d events: text %.3f s, csv %.3f s (median of 5)" % ((stored,) + tuple(time_report(db).values())))

        players = ["%032x" % rng.getrandbits(128) for _ in range(20000)]
        start = time.perf_counter()
        n = 1000
        while stored < target:
            bodies = []
            while stored < target and len(bodies) < 2000:
                player = rng.choice(players)
                events = []
                while len(events) < 100:
                    events += run_events("%08x" % n, now - rng.randrange(90 * DAY))
                    n += 1
                events = events[:min(100, target - stored)]
                stored += len(events)
                bodies.append({"batch": "%032x" % rng.getrandbits(128), "player": player, "events": events})
            send_all(port, bodies)
        print("filled to %d events (%d runs) in %.1f s" % (stored, n, time.perf_counter() - start))
        t = time_report(db)
        print("  report at %d events: text %.3f s, csv %.3f s (median of 5)" % (stored, t["text"], t["csv"]))
        print("  database %.1f MB" % (os.path.getsize(db) / 1e6))
    finally:
        server.terminate()
        server.wait(10)
        shutil.rmtree(work, ignore_errors=True)


main()
