"""Workspaces cannot reach each other's screens or files; pairing guesses are limited; bad input
gets a 4xx and the service stays up; keys and secrets never reach the logs."""
import json
import re
import socket
import unittest

from harness import Service, new_key, sha, stop_postgres

DATA = b"the same bytes in two workspaces" * 1000


def tearDownModule():
    stop_postgres()


class Isolation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = Service("--claim-pause-ms", "0")

    @classmethod
    def tearDownClass(cls):
        cls.svc.close()

    def test_another_workspaces_screen_is_not_found_for_every_operation(self):
        owner, other = new_key(), new_key()
        s, secret = self.svc.pair(owner, "Mine")
        self.svc.upload(owner, DATA)
        sid = s["id"]
        publish = {"version": "v1", "name": "x", "files": [{"name": "a.jpg", "sha256": sha(DATA), "size": len(DATA)}],
                   "settings": {}}
        operations = [
            ("rename", "PATCH", f"/api/v1/screens/{sid}", {"name": "Stolen"}),
            ("publish", "PUT", f"/api/v1/screens/{sid}/show", publish),
            ("identify", "POST", f"/api/v1/screens/{sid}/identify", {"seconds": 20}),
            ("message", "POST", f"/api/v1/screens/{sid}/identify", {"seconds": 60, "text": "hi"}),
            ("clear", "POST", f"/api/v1/screens/{sid}/identify", {"clear": True, "seconds": 3}),
            ("remove", "DELETE", f"/api/v1/screens/{sid}", None),
        ]
        for label, method, path, body in operations:
            with self.subTest(label):
                a = self.svc.request(method, path, key=other, body=body)
                self.assertEqual((a.status, a.json["error"]), (404, "not_found"), a)
        self.assertEqual(self.svc.screens(other).json["screens"], [])
        # Nothing of it reached the owner's screen.
        mine = self.svc.screens(owner).json["screens"][0]
        self.assertEqual((mine["name"], mine["published"]), ("Mine", None))
        ev = self.svc.get("/api/v1/player/events?wait=0", key=secret).json
        self.assertEqual((ev["identify_until"], ev["message"]), (None, None))

    def test_files_of_another_workspace_are_never_revealed_or_lent(self):
        a_key, b_key = new_key(), new_key()
        self.assertEqual(self.svc.upload(a_key, DATA).status, 201)
        s, secret = self.svc.pair(b_key)
        body_files = [("001-a_10s.jpg", DATA)]
        # B has not uploaded the file: it is missing for B although A sent the same bytes.
        a = self.svc.publish(b_key, s["id"], body_files)
        self.assertEqual((a.status, a.json["missing"]), (409, [sha(DATA)]))
        self.assertEqual(self.svc.workspace(b_key).json["used"]["bytes"], 0)
        # B's screen cannot download it either.
        self.assertEqual(self.svc.get("/api/v1/player/media/" + sha(DATA), key=secret).status, 404)
        # Once B sends the bytes itself, the stored copy serves both.
        self.assertEqual(self.svc.upload(b_key, DATA).status, 201)
        self.assertEqual(self.svc.publish(b_key, s["id"], body_files).status, 200)
        self.assertEqual(self.svc.get("/api/v1/player/media/" + sha(DATA), key=secret).body, DATA)
        shards = [p for p in (self.svc.dir + "/media/" + sha(DATA)[:2],)]
        import os
        self.assertEqual(os.listdir(shards[0]), [sha(DATA)])

    def test_an_upload_whose_bytes_do_not_match_is_refused_and_nothing_is_kept(self):
        import os
        key = new_key()
        claimed = sha(b"what the studio said it would send")
        a = self.svc.upload(key, b"something else entirely", address=claimed)
        self.assertEqual((a.status, a.json["error"]), (400, "hash_mismatch"))
        self.assertEqual(self.svc.workspace(key).json["used"]["bytes"], 0)
        self.assertFalse(os.path.exists(os.path.join(self.svc.dir, "media", claimed[:2], claimed)))
        self.assertEqual(os.listdir(os.path.join(self.svc.dir, "media", "tmp")), [])
        s, _ = self.svc.pair(key)
        p = self.svc.request("PUT", f"/api/v1/screens/{s['id']}/show", key=key,
                             body={"version": "v", "files": [{"name": "a.jpg", "sha256": claimed, "size": 23}], "settings": {}})
        self.assertEqual(p.json["missing"], [claimed])

    def test_a_screen_secret_is_not_a_workspace_key_and_the_other_way_round(self):
        key = new_key()
        _, secret = self.svc.pair(key)
        self.assertEqual(self.svc.screens(secret).status, 401)
        self.assertEqual(self.svc.get("/api/v1/player/show", key=key).status, 401)


class PairingGuesses(unittest.TestCase):
    def test_a_thousand_wrong_codes_are_slowed_and_refused(self):
        svc = Service("--claim-pause-ms", "30")
        try:
            key = new_key()
            real = svc.register()
            statuses = []
            slow = 0
            conn = svc.connection()
            import time
            for i in range(1000):
                code = f"{i:06d}".translate(str.maketrans("0123456789", "ABCDEFGHJK"))
                started = time.time()
                conn.request("POST", "/api/v1/screens/claim", body=json.dumps({"code": code, "name": "x"}),
                             headers={"Authorization": "Bearer " + key, "Content-Type": "application/json"})
                r = conn.getresponse()
                r.read()
                statuses.append(r.status)
                slow += time.time() - started >= 0.029
            conn.close()
            self.assertEqual(statuses[:5], [404] * 5)
            self.assertEqual(set(statuses[5:]), {429})
            self.assertEqual(slow, 1000)  # every refusal waits
            # Past the limit even the right code is refused, for this workspace and from this address.
            a = svc.request("POST", "/api/v1/screens/claim", key=key, body={"code": real["code"], "name": "x"})
            self.assertEqual((a.status, a.json["error"]), (429, "too_many_tries"))
            self.assertTrue(a.headers["retry-after"])
            b = svc.request("POST", "/api/v1/screens/claim", key=new_key(), body={"code": real["code"], "name": "x"})
            self.assertEqual(b.status, 429)
            self.assertTrue(svc.alive())
        finally:
            svc.close()


    def test_registrations_per_address_are_limited(self):
        svc = Service("--limit-registrations", "3")  # the later option wins over the harness's
        try:
            for _ in range(3):
                svc.register()
            a = svc.request("POST", "/api/v1/player/register", body={})
            self.assertEqual((a.status, a.json["error"]), (429, "too_many_tries"))
        finally:
            svc.close()


class BadInput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = Service()

    @classmethod
    def tearDownClass(cls):
        cls.svc.close()

    def raw(self, data, read=65536):
        s = socket.create_connection(("127.0.0.1", self.svc.port), timeout=10)
        try:
            s.sendall(data)
            out = b""
            while True:
                chunk = s.recv(read)
                if not chunk:
                    break
                out += chunk
                if b"\r\n\r\n" in out and len(out) > 200:
                    break
            return out
        except (ConnectionResetError, socket.timeout):
            return out
        finally:
            s.close()

    def test_bad_bodies_get_4xx_and_the_service_stays_up(self):
        key = new_key()
        deep = "[" * 40 + "]" * 40
        cases = [
            ("malformed JSON", b"{\"name\": ", 400),
            ("not an object", b"[1, 2]", 400),
            ("nested too deep", ("{\"name\": " + deep + "}").encode(), 400),
            ("invalid UTF-8", b"{\"name\": \"\xff\xfe\"}", 400),
            ("oversized body", b"{\"name\": \"" + b"x" * (2 * 1024 * 1024) + b"\"}", 413),
        ]
        for label, body, status in cases:
            with self.subTest(label):
                try:
                    a = self.svc.request("POST", "/api/v1/screens", key=key, raw=body,
                                         headers={"Content-Type": "application/json"})
                    self.assertEqual(a.status, status, a)
                except (BrokenPipeError, ConnectionResetError):
                    # The service may hang up on an oversized body before reading it all.
                    self.assertEqual(status, 413)
                self.assertEqual(self.svc.get("/healthz").status, 200)
        for label, data in [
            ("garbage", b"\x00\x01\x02 hello\r\n\r\n"),
            ("huge header", b"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 100000 + b"\r\n\r\n"),
            ("bad chunked", b"POST /api/v1/screens HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"),
            ("lying length", b"PUT /api/v1/media/" + b"a" * 64 + b" HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n\r\n"),
        ]:
            with self.subTest(label):
                out = self.raw(data)
                # A hang-up without an answer fails too.
                self.assertRegex(out[:12].decode(errors="replace"), r"^HTTP/1\.1 4\d\d")
                self.assertEqual(self.svc.get("/healthz").status, 200)
        self.assertTrue(self.svc.alive())

    def test_keys_and_secrets_never_reach_the_log(self):
        key = new_key()
        s, secret = self.svc.pair(key)
        card = self.svc.request("POST", "/api/v1/screens", key=key, body={"name": "Card"}).json["screen"]
        token = card["sync_url"].rsplit("/", 1)[1]
        joined = self.svc.request("POST", card["sync_url"][len(self.svc.base):], body={}).json["secret"]
        self.svc.upload(key, DATA)
        self.svc.publish(key, s["id"], [("a.jpg", DATA)])
        self.svc.request("POST", "/api/v1/player/report", key=secret, body={"state": "x"})
        self.svc.get("/api/v1/player/show", key=joined)
        self.svc.request("POST", "/api/v1/screens/claim", key=key, body={"code": "ZZZZZZ", "name": "x"})
        self.svc.get("/api/v1/workspace", key=key + "!")  # a malformed key is not logged either
        log = self.svc.log_text()
        self.assertIn("show_published", log)  # the log is written at all
        for secret_text in (key, key[3:20], secret, secret[3:20], joined, token, token[3:20]):
            self.assertNotIn(secret_text, log)
        for line in log.splitlines():
            json.loads(line)  # structured: one JSON object per line
        self.assertIsNone(re.search(r"(?i)bearer", log))


if __name__ == "__main__":
    unittest.main()


class BuiltInTls(unittest.TestCase):
    def test_https_with_a_certificate_and_plain_http_refused(self):
        import http.client
        import os
        import ssl
        import subprocess
        import tempfile
        import time
        from harness import BIN, free_port
        d = tempfile.mkdtemp(prefix="vansig-tls-")
        cert, key_file = os.path.join(d, "cert.pem"), os.path.join(d, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                        "-days", "1", "-keyout", key_file, "-out", cert], check=True, capture_output=True)
        port = free_port()
        proc = subprocess.Popen([BIN, "serve", "--data", os.path.join(d, "data"), "--listen", f"127.0.0.1:{port}",
                                 "--tls-cert", cert, "--tls-key", key_file], stderr=subprocess.DEVNULL)
        try:
            ctx = ssl.create_default_context(cafile=cert)
            ctx.check_hostname = False
            answer = None
            for _ in range(100):
                try:
                    c = http.client.HTTPSConnection("127.0.0.1", port, context=ctx, timeout=10)
                    c.request("GET", "/api/v1/workspace", headers={"Authorization": "Bearer " + new_key()})
                    r = c.getresponse()
                    answer = (r.status, json.loads(r.read()))
                    c.close()
                    break
                except (ConnectionRefusedError, ssl.SSLError):
                    time.sleep(0.05)
            self.assertEqual(answer[0], 200)
            self.assertIn("limits", answer[1])
            # Plain HTTP on the TLS port gets no answer it could read as a success.
            plain = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            with self.assertRaises((http.client.HTTPException, ConnectionError, OSError)):
                plain.request("GET", "/healthz")
                plain.getresponse().read()
            self.assertIsNone(proc.poll())
        finally:
            proc.terminate()
            proc.wait(10)
            import shutil
            shutil.rmtree(d, ignore_errors=True)
