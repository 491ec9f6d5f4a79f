#!/usr/bin/env python3
"""A command's round trip through the loopback server against an empty fetch from the same server.

A native client on one kept-alive connection, as a browser window keeps one: app_info POSTed to
/ipc/ with the window's cookie and origin, against a GET of an empty file under /studio/.
Usage: ipc_roundtrip_client.py OPEN_ADDRESS ROUNDS  (prints "<median ms> <p99 ms> <median ms> <p99 ms>")
"""
import http.client
import statistics
import sys
import time
import urllib.parse

address, rounds = sys.argv[1], int(sys.argv[2])
url = urllib.parse.urlsplit(address)
origin = f"{url.scheme}://{url.netloc}"
conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
conn.request("GET", f"{url.path}?{url.query}")
opened = conn.getresponse()
opened.read()
cookie = opened.getheader("Set-Cookie", "").split(";")[0]
if opened.status != 303 or not cookie:
    sys.exit(f"the first load was refused: {opened.status}")


def timed(method, path, body=None, headers=None):
    t0 = time.perf_counter_ns()
    conn.request(method, path, body=body, headers={"Cookie": cookie, **(headers or {})})
    r = conn.getresponse()
    data = r.read()
    ms = (time.perf_counter_ns() - t0) / 1e6
    if r.status != 200:
        sys.exit(f"{method} {path} answered {r.status}: {data[:200]!r}")
    return ms, data


command, empty = [], []
for i in range(rounds + rounds // 10):
    c, data = timed("POST", "/ipc/app_info", b"{}", {"Origin": origin, "Content-Type": "application/json"})
    e, nothing = timed("GET", "/studio/empty.txt")
    if b"version" not in data or nothing:
        sys.exit(f"unexpected answers: {data[:200]!r} {nothing[:50]!r}")
    if i >= rounds // 10:  # the first tenth warms up
        command.append(c)
        empty.append(e)


def p99(xs):
    return sorted(xs)[int(len(xs) * 0.99) - 1]


print(f"{statistics.median(command):.3f} {p99(command):.3f} {statistics.median(empty):.3f} {p99(empty):.3f}")
