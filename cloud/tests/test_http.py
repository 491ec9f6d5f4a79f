"""The service's HTTP front: the framings it refuses, the limits of what it reads, the addresses it
listens on, and how it behaves when connections or descriptors run out."""
import http.client
import json
import os
import shutil
import socket
import tempfile
import time
import unittest

from harness import Service, free_port, new_key, sha, stop_postgres


def tearDownModule():
    stop_postgres()


def exchange(port, data, seconds=10):
    """Sends raw bytes and reads until the service closes the connection."""
    s = socket.create_connection(("127.0.0.1", port), timeout=seconds)
    out = b""
    try:
        s.sendall(data)
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return out
            out += chunk
    except (ConnectionResetError, socket.timeout):
        return out
    finally:
        s.close()


class WhatIsRead(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = Service("--claim-pause-ms", "0")

    @classmethod
    def tearDownClass(cls):
        cls.svc.close()

    def test_body_framings_the_service_does_not_read_are_answered_and_closed(self):
        key = new_key()
        head = f"POST /api/v1/screens HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {key}\r\nContent-Type: application/json\r\n"
        cases = [
            ("a coding with a length", "Transfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\n{}", 501),
            ("a coding alone", "Transfer-Encoding: gzip\r\n\r\n{}", 501),
            ("a coding after chunked", "Transfer-Encoding: chunked, gzip\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 501),
            ("a coding before chunked", "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 501),
            ("chunked twice", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400),
            ("chunked with a length", "Transfer-Encoding: chunked\r\nContent-Length: 7\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400),
            ("a chunk size past 64 bits", "Transfer-Encoding: chunked\r\n\r\n1ffffffffffffffff\r\n{}\r\n", 400),
            ("a chunk size that is not hexadecimal", "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n", 400),
        ]
        for label, rest, status in cases:
            with self.subTest(label):
                out = exchange(self.svc.port, (head + rest).encode())
                self.assertTrue(out.startswith(f"HTTP/1.1 {status} ".encode()), out[:200])
                self.assertIn(b"\r\nConnection: close\r\n", out.split(b"\r\n\r\n")[0] + b"\r\n")
                self.assertEqual(self.svc.get("/healthz").status, 200)
        # Plain chunked still works.
        ok = exchange(self.svc.port, (head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                                      "10\r\n{\"name\": \"Hall\"}\r\n0\r\n\r\n").encode())
        self.assertTrue(ok.startswith(b"HTTP/1.1 201 "), ok[:200])

    def test_json_nests_at_most_32_levels(self):
        key = new_key()
        for levels, status in [(32, 201), (33, 400)]:
            with self.subTest(levels=levels):
                # The body object is the first level.
                body = '{"name": "Deep", "x": ' + "[" * (levels - 1) + "]" * (levels - 1) + "}"
                a = self.svc.request("POST", "/api/v1/screens", key=key, raw=body.encode(),
                                     headers={"Content-Type": "application/json"})
                self.assertEqual(a.status, status, a)

    def test_a_show_names_its_files_as_screens_store_them(self):
        key = new_key()
        data = b"one file" * 100
        self.assertEqual(self.svc.upload(key, data).status, 201)
        screen, _ = self.svc.pair(key)
        cases = [
            ("001-a_10s.jpg", 200), ("A.B-c_d.MP4", 200), ("x" * 120, 200),
            ("x" * 121, 400), ("", 400), (".hidden.jpg", 400), ("..", 400), ("a b.jpg", 400),
            ("café.jpg", 400), ("a/b.jpg", 400), ("a\\b.jpg", 400), ("a:b.jpg", 400), ("a\n.jpg", 400),
        ]
        for name, status in cases:
            with self.subTest(name=name):
                a = self.svc.publish(key, screen["id"], [(name, data)])
                self.assertEqual(a.status, status, a)


def read_answer(s, pending=b""):
    """One answer from the socket: (status line, headers, body, bytes read past it)."""
    data = pending
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            raise AssertionError(f"the connection closed after {data[:200]!r}")
        data += chunk
    head, data = data.split(b"\r\n\r\n", 1)
    lines = head.decode().split("\r\n")
    headers = {k.lower(): v for k, v in (line.split(": ", 1) for line in lines[1:])}
    length = int(headers.get("content-length", "0"))
    while len(data) < length:
        chunk = s.recv(65536)
        if not chunk:
            raise AssertionError(f"the connection closed {length - len(data)} bytes before the body's end")
        data += chunk
    return lines[0], headers, data[:length], data[length:]


class HowRequestsArrive(unittest.TestCase):
    """A request's head may come in pieces, several requests may come in one piece, and an answer
    may be more than the socket takes at once: each is read and answered whole, in order, and the
    connection stays in step for the next request."""

    @classmethod
    def setUpClass(cls):
        cls.svc = Service("--limit-screens", "300")

    @classmethod
    def tearDownClass(cls):
        cls.svc.close()

    def connect(self, **options):
        s = socket.socket()
        for level, name, value in options.get("before", []):
            s.setsockopt(level, name, value)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        s.settimeout(20)
        s.connect(("127.0.0.1", self.svc.port))
        return s

    def test_heads_in_pieces_and_requests_sent_together(self):
        _, secret = self.svc.pair(new_key())
        etag = self.svc.get("/api/v1/player/show", key=secret).headers["etag"]
        poll = (f"GET /api/v1/player/show HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {secret}\r\n"
                f"If-None-Match: {etag}\r\n\r\n").encode()
        health = b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
        cases = [
            ("whole", [poll], 1),
            ("a few bytes at a time", [poll[i:i + 7] for i in range(0, len(poll), 7)], 1),
            ("cut in the request line", [poll[:5], poll[5:]], 1),
            ("cut before the empty line", [poll[:-2], poll[-2:]], 1),
            ("two in one piece", [poll + poll], 2),
            ("one and a half, then the rest", [poll + poll[:40], poll[40:]], 2),
            ("a poll and the head of a check in one piece", [poll + health[:10], health[10:]], 2),
        ]
        for label, pieces, answers in cases:
            with self.subTest(label):
                s = self.connect()
                try:
                    for piece in pieces:
                        s.sendall(piece)
                        time.sleep(0.02)  # apart, so that each piece arrives on its own
                    rest = b""
                    statuses = []
                    for _ in range(answers):
                        status, headers, _, rest = read_answer(s, rest)
                        statuses.append(status)
                        if status.startswith("HTTP/1.1 304"):
                            self.assertEqual(headers["etag"], etag)
                    self.assertEqual(statuses[0], "HTTP/1.1 304 Not Modified")
                    self.assertEqual(len(statuses), answers)
                    self.assertEqual(rest, b"")
                    # Still in step: the next request on the connection gets its own answer.
                    s.sendall(health)
                    status, _, body, rest = read_answer(s)
                    self.assertEqual(status, "HTTP/1.1 200 OK")
                    self.assertTrue(json.loads(body)["ok"])
                    self.assertEqual(rest, b"")
                finally:
                    s.close()

    def test_answers_that_pile_up_past_what_the_socket_takes(self):
        key = new_key()
        for i in range(250):
            a = self.svc.request("POST", "/api/v1/screens", key=key, body={"name": f"Screen {i:03d} " + "x" * 49})
            self.assertEqual(a.status, 201, a)
        ask = f"GET /api/v1/screens HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {key}\r\n\r\n".encode()
        # Many requests at once, their answers read only after a while: together they are more
        # than the service's socket takes, so some answer goes out in parts.
        many = 100
        s = self.connect(before=[(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)])
        try:
            s.sendall(ask * many)
            time.sleep(0.5)
            rest = b""
            bodies = []
            for _ in range(many):
                status, _, body, rest = read_answer(s, rest)
                self.assertEqual(status, "HTTP/1.1 200 OK")
                bodies.append(body)
            self.assertEqual(rest, b"")
            # More than the most a socket's send buffer grows to by itself.
            with open("/proc/sys/net/ipv4/tcp_wmem") as f:
                self.assertGreater(sum(map(len, bodies)), int(f.read().split()[2]))
            self.assertEqual(len(set(bodies)), 1)  # every answer whole, none cut or shifted
            screens = json.loads(bodies[0])["screens"]
            self.assertEqual(sorted(x["name"][:10] for x in screens), [f"Screen {i:03d}" for i in range(250)])
        finally:
            s.close()


class ListenAddresses(unittest.TestCase):
    def get(self, host, port):
        c = http.client.HTTPConnection(host, port, timeout=10)
        try:
            c.request("GET", "/healthz")
            return c.getresponse().status
        finally:
            c.close()

    @unittest.skipUnless(socket.has_ipv6, "no IPv6 here")
    def test_several_addresses_and_one_for_both_families(self):
        both, pair = free_port(), free_port()
        svc = Service("--listen", f"[::]:{both}", "--listen", f"0.0.0.0:{pair}", "--listen", f"[::]:{pair}")
        try:
            self.assertEqual(self.get("127.0.0.1", svc.port), 200)  # the harness's own address
            # "[::]" alone takes IPv4 too; listed beside 0.0.0.0 each family has its own socket.
            for port in (both, pair):
                self.assertEqual(self.get("127.0.0.1", port), 200)
                self.assertEqual(self.get("::1", port), 200)
        finally:
            svc.close()

    def test_an_address_without_its_port_or_brackets_is_refused_at_start(self):
        data = tempfile.mkdtemp(prefix="vansig-listen-")
        try:
            for bad in ("127.0.0.1", "::1:8480", "[::1]", "localhost:8480", "127.0.0.1:99999"):
                with self.subTest(bad):
                    with self.assertRaises(RuntimeError) as e:
                        Service("--listen", bad, data=data).stop()
                    self.assertIn("--listen takes HOST:PORT", str(e.exception))
        finally:
            shutil.rmtree(data, ignore_errors=True)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class RunningOut(unittest.TestCase):
    def test_out_of_connections_or_descriptors_the_service_waits_and_makes_room(self):
        cases = [
            ("its connection limit, from the descriptors", [], "connections_full"),
            ("descriptors, under a higher connection limit", ["--max-connections", "5000"], "accept_failed"),
        ]
        for label, extra, event in cases:
            with self.subTest(label):
                svc = Service(*extra, prefix=["prlimit", "--nofile=256:256", "--"])
                held = []
                try:
                    for _ in range(400):
                        s = socket.socket()
                        s.setblocking(False)
                        s.connect_ex(("127.0.0.1", svc.port))
                        held.append(s)
                    deadline = time.time() + 20
                    while event not in svc.log_text() and time.time() < deadline:
                        time.sleep(0.05)
                    self.assertIn(event, svc.log_text())
                    # Waiting, not spinning.
                    before = cpu_seconds(svc.proc.pid)
                    time.sleep(2)
                    self.assertLess(cpu_seconds(svc.proc.pid) - before, 0.5)
                    # A new client is served: idle connections made room.
                    a = svc.get("/healthz", timeout=30)
                    self.assertEqual(a.status, 200)
                    self.assertEqual(svc.upload(new_key(), b"still storing").status, 201)
                finally:
                    for s in held:
                        s.close()
                    svc.close()


if __name__ == "__main__":
    unittest.main()
