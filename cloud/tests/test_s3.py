"""The service with its media in an S3-compatible object store: uploads checked before anything
becomes visible, screens sent to signed addresses, housekeeping, kill -9, and keys never shown."""
import http.client
import os
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.parse

from harness import BIN, kill_while_uploading_and_publishing, new_key, request, sha, stop_postgres, wait_until
from s3_harness import Bucket


def tearDownModule():
    stop_postgres()


def raw_get(port, path, secret):
    """A GET on a connection of its own: (every byte the service sent, status, headers)."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {secret}\r\n"
                  "Connection: close\r\n\r\n".encode())
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    head = data.split(b"\r\n\r\n", 1)[0].decode()
    lines = head.split("\r\n")
    headers = {k.lower(): v.strip() for k, _, v in (line.partition(":") for line in lines[1:])}
    return len(data), int(lines[0].split()[1]), headers


def follow(location, range_header=None):
    """What a screen gets at the signed address (without its key: that stays with the service)."""
    u = urllib.parse.urlsplit(location)
    c = http.client.HTTPConnection(u.hostname, u.port, timeout=30)
    try:
        c.request("GET", u.path + "?" + u.query, headers={"Range": range_header} if range_header else {})
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


class ObjectStore(unittest.TestCase):
    def setUp(self):
        self.bucket = Bucket()
        self.svc = self.bucket.service("--claim-pause-ms", "0")

    def tearDown(self):
        self.svc.close()
        self.bucket.close()

    def published_screen(self, key, files):
        screen, secret = self.svc.pair(key)
        a = self.svc.publish(key, screen["id"], files)
        self.assertEqual(a.status, 200, a)
        return secret, self.svc.get("/api/v1/player/show", key=secret).json["show"]["files"]

    def test_an_upload_lands_under_its_hash_and_screens_fetch_it_from_the_store(self):
        key = new_key()
        data = os.urandom(3_000_000)
        self.assertEqual(self.svc.upload(key, data).status, 201)
        self.assertEqual(self.bucket.media_keys(), [sha(data)])
        self.assertEqual(self.bucket.keys("tmp/"), [])  # the temporary went after its copy
        self.assertEqual(self.bucket.get(sha(data)), (200, data))
        # Sent again: known already, nothing stored twice.
        self.assertEqual(self.svc.upload(key, data).status, 200)

        secret, files = self.published_screen(key, [("001-clip.mp4", data)])
        path = files[0]["url"][len(self.svc.base):]
        sent, status, headers = raw_get(self.svc.port, path, secret)
        self.assertIn(status, (302, 307))
        # The bytes come from the store, not through the service.
        self.assertLess(sent, 4096)
        location = headers["location"]
        self.assertTrue(location.startswith(self.bucket.endpoint + "/"), location)
        self.assertNotIn(self.bucket.secret_key, location)
        self.assertEqual(follow(location), (200, data))
        status, tail = follow(location, "bytes=2000000-")
        self.assertEqual((status, tail), (206, data[2_000_000:]))
        # HEAD is sent on with an address signed for HEAD.
        head = request(self.svc.port, "HEAD", path, key=secret)
        self.assertEqual(head.status, 307)
        u = urllib.parse.urlsplit(head.headers["location"])
        c = http.client.HTTPConnection(u.hostname, u.port, timeout=30)
        c.request("HEAD", u.path + "?" + u.query)
        r = c.getresponse()
        self.assertEqual((r.status, r.getheader("Content-Length")), (200, str(len(data))))
        c.close()
        # The address is signed: changed in any way, the store refuses it.
        self.assertEqual(follow(location.replace(sha(data), sha(b"other")))[0], 403)
        # A key the service does not know, or a file not the screen's, is never sent on.
        self.assertEqual(raw_get(self.svc.port, path, "wrong")[1], 401)
        _, other_secret = self.svc.pair(new_key())
        self.assertEqual(raw_get(self.svc.port, path, other_secret)[1], 404)

    def test_damaged_or_interrupted_uploads_leave_nothing_a_screen_can_be_sent_to(self):
        key = new_key()
        data = os.urandom(2_000_000)
        damaged = self.svc.upload(key, data[:-1] + b"x", address=sha(data))
        self.assertEqual(damaged.status, 400)
        self.assertEqual(damaged.json["error"], "hash_mismatch")
        short = self.svc.upload(key, data[:1000] + b"x" * 3, address=sha(data))
        self.assertEqual(short.status, 400)
        conn = self.svc.start_upload(key, data, sent=len(data) // 2)
        time.sleep(0.3)
        conn.close()
        self.assertTrue(wait_until(lambda: "upload" in self.svc.log_text().split("hash_mismatch")[-1]), "the cut upload is seen")
        self.assertTrue(wait_until(lambda: self.bucket.keys() == ["vansig-store"]), self.bucket.keys())
        screen, _ = self.svc.pair(key)
        a = self.svc.publish(key, screen["id"], [("a.mp4", data)])
        self.assertEqual((a.status, a.json["missing"]), (409, [sha(data)]))
        # Whole, it goes through.
        self.assertEqual(self.svc.upload(key, data).status, 201)
        self.assertEqual(self.svc.publish(key, screen["id"], [("a.mp4", data)]).status, 200)

    def test_a_store_that_stumbles_is_asked_again_and_a_dead_one_is_told(self):
        if not self.bucket.standin:
            self.skipTest("needs the stand-in to make the store fail")
        key = new_key()
        data = os.urandom(10_000)
        self.assertEqual(self.svc.upload(key, data).status, 201)
        screen, _ = self.svc.pair(key)
        # Two busy answers are outlasted by the retries...
        self.bucket.standin.fail_next = 2
        self.assertEqual(self.svc.publish(key, screen["id"], [("a.jpg", data)]).status, 200)
        # ...a store that keeps failing is a plain "try again", not a missing file.
        self.bucket.standin.fail_next = 1000
        a = self.svc.publish(key, screen["id"], [("a.jpg", data)], version="v2")
        self.assertEqual(a.status, 503, a)
        self.assertEqual(self.svc.get("/healthz").json["media"], False)
        self.bucket.standin.fail_next = 0
        self.assertEqual(self.svc.get("/healthz").status, 200)
        self.assertEqual(self.svc.publish(key, screen["id"], [("a.jpg", data)], version="v2").status, 200)


class Housekeeping(unittest.TestCase):
    def setUp(self):
        self.bucket = Bucket()

    def tearDown(self):
        self.svc.close()
        self.bucket.close()

    def test_unused_objects_and_old_temporaries_go_and_the_rest_stays(self):
        self.svc = self.bucket.service("--media-grace-minutes", "0", "--housekeeping-seconds", "1",
                                       config=self.bucket.config_file(leftover_minutes=30))
        key = new_key()
        played, unused = os.urandom(5000), os.urandom(6000)
        for d in (played, unused):
            self.assertEqual(self.svc.upload(key, d).status, 201)
        screen, secret = self.svc.pair(key)
        self.assertEqual(self.svc.publish(key, screen["id"], [("a.jpg", played)]).status, 200)
        # Leftovers of an upload whose process died between its bytes and its copy, and one just
        # made (an upload about to be copied).
        self.bucket.put("tmp/up-old", b"left behind")
        self.bucket.put("tmp/up-new", b"being copied")
        self.assertTrue(wait_until(lambda: sha(unused) not in self.bucket.media_keys(), 15), self.bucket.keys())
        # A real store's times cannot be turned back: there the age rule is left to the stand-in.
        if self.bucket.standin:
            self.bucket.standin.age(self.bucket.prefix + "/tmp/up-old", 3600)
            self.assertTrue(wait_until(lambda: "tmp/up-old" not in self.bucket.keys("tmp/"), 15), self.bucket.keys())
        self.assertEqual(self.bucket.media_keys(), [sha(played)])
        self.assertIn("tmp/up-new", self.bucket.keys("tmp/"))
        self.assertIn("vansig-store", self.bucket.keys())
        f = self.svc.get("/api/v1/player/show", key=secret).json["show"]["files"][0]
        _, status, headers = raw_get(self.svc.port, f["url"][len(self.svc.base):], secret)
        self.assertEqual(follow(headers["location"]), (200, played))

    def test_more_files_than_one_list_answer_are_all_tidied(self):
        # The stand-in answers lists three keys at a time: tidying must follow the pages.
        self.svc = self.bucket.service("--housekeeping-seconds", "3600", config=self.bucket.config_file(leftover_minutes=0))
        for i in range(8):
            self.bucket.put(f"tmp/up-{i}", b"x")
        self.svc.stop()
        self.svc.start()  # starting tidies what a killed process left
        self.assertEqual(self.bucket.keys("tmp/"), [])


class TotalLimit(unittest.TestCase):
    """The operator's total counts each object once, as with a media folder."""

    def setUp(self):
        self.bucket = Bucket()
        self.svc = self.bucket.service("--limit-total-bytes", "100000", "--housekeeping-seconds", "1")

    def tearDown(self):
        self.svc.close()
        self.bucket.close()

    def test_a_stored_object_passes_at_the_limit_and_a_new_one_is_refused(self):
        first = new_key()
        shared, rest = os.urandom(60_000), os.urandom(40_000)
        for d in (shared, rest):
            self.assertEqual(self.svc.upload(first, d).status, 201)
        other = new_key()
        self.assertEqual(self.svc.upload(other, shared).status, 201)
        self.assertEqual(self.bucket.media_keys(), sorted([sha(shared), sha(rest)]))
        # The first workspace lets go of the shared object; the other still holds it.
        self.svc.sql(f"UPDATE workspace_media SET at = 0 WHERE sha256 = '{sha(shared)}' AND workspace_id ="
                     f" (SELECT workspace_id FROM workspace_media WHERE sha256 = '{sha(rest)}')")
        self.assertTrue(wait_until(lambda: self.svc.workspace(first).json["used"]["bytes"] == len(rest)))
        for label, key in [("by another workspace", new_key()), ("by its holder again", other)]:
            with self.subTest(label):
                self.assertIn(self.svc.upload(key, shared).status, (200, 201))
                new = os.urandom(1)
                a = self.svc.upload(key, new)
                self.assertEqual((a.status, a.json["error"]), (507, "room_full"))
                self.assertNotIn(sha(new), self.bucket.media_keys())
        self.assertEqual(self.bucket.media_keys(), sorted([sha(shared), sha(rest)]))
        self.assertTrue(wait_until(lambda: self.bucket.keys("tmp/") == []), self.bucket.keys("tmp/"))


class KilledService(unittest.TestCase):
    def setUp(self):
        self.bucket = Bucket()
        # Temporaries are leftovers at once: only a start tidies here, with no upload under way.
        self.svc = self.bucket.service("--claim-pause-ms", "0", config=self.bucket.config_file(leftover_minutes=0))

    def tearDown(self):
        self.svc.close()
        self.bucket.close()

    def check_store(self):
        """Every stored object is whole: its name is the SHA-256 of its bytes."""
        for k in self.bucket.media_keys():
            status, body = self.bucket.get(k)
            self.assertEqual((status, sha(body)), (200, k))

    def test_killed_during_an_upload_keeps_nothing_of_it(self):
        key = new_key()
        data = os.urandom(4_000_000)
        conn = self.svc.start_upload(key, data, sent=len(data) // 2)
        if self.bucket.standin:
            # The half that was sent is on its way to the store.
            self.assertTrue(wait_until(lambda: self.bucket.standin.receiving > 0), "the upload reached the store")
        else:
            time.sleep(0.5)
        self.svc.kill()
        conn.close()
        self.svc.start()
        self.assertEqual(self.bucket.keys(), ["vansig-store"])
        self.assertEqual(self.svc.workspace(key).json["used"]["bytes"], 0)
        s, _ = self.svc.pair(key)
        self.assertEqual(self.svc.publish(key, s["id"], [("a.mp4", data)]).json["missing"], [sha(data)])
        self.assertEqual(self.svc.upload(key, data).status, 201)
        self.assertEqual(self.svc.publish(key, s["id"], [("a.mp4", data)]).status, 200)
        self.check_store()

    def test_killed_during_uploads_and_publishes_leaves_a_consistent_service(self):
        key = new_key()
        screens = [self.svc.pair(key, f"S{i}") for i in range(2)]
        blobs = [os.urandom(1_000_000 + i * 100_000) for i in range(12)]
        sent, _ = kill_while_uploading_and_publishing(self.svc, key, screens, blobs, seconds=30)
        self.assertLess(len(sent), 2 * len(blobs))
        self.svc.start()
        self.check_store()
        # A process killed between an upload's bytes and its copy leaves a temporary, never a
        # file under a name; the next start removes it.
        self.assertEqual(self.bucket.keys("tmp/"), [])
        # Every published show is whole: each of its files is fetched from the store.
        for _, secret in screens:
            show = self.svc.get("/api/v1/player/show", key=secret).json["show"]
            for f in (show or {}).get("files", []):
                _, status, headers = raw_get(self.svc.port, f["url"][len(self.svc.base):], secret)
                got = follow(headers["location"])
                self.assertEqual((got[0], sha(got[1])), (200, f["sha256"]))
        for b in blobs:
            self.assertIn(self.svc.upload(key, b).status, (200, 201))
        self.assertEqual(self.svc.workspace(key).json["used"]["bytes"], sum(len(b) for b in blobs))


class Keys(unittest.TestCase):
    """The store's secret key is never on the command line and never printed, whatever fails."""

    def setUp(self):
        self.bucket = Bucket()

    def tearDown(self):
        self.bucket.close()

    def start_fails(self, args, env=None):
        with tempfile.TemporaryDirectory(prefix="vansig-cloud-") as data:
            p = subprocess.run([BIN, "serve", "--data", data, "--listen", "127.0.0.1:1", *args], capture_output=True,
                               text=True, timeout=60, env={**os.environ, **(env or {})})
        self.assertNotEqual(p.returncode, 0)
        return p.stdout + p.stderr

    def test_a_failing_start_never_prints_the_secret(self):
        secret = self.bucket.secret_key
        bad_file = self.bucket.config_file(**{"secret_key_with_typo": secret})
        unreachable = self.bucket.config_file(endpoint="http://127.0.0.1:9")
        cases = [
            ("a misspelt setting whose value is the key", ["--media", self.bucket.media, "--media-config", bad_file],
             None, "secret_key_with_typo, which is not a setting"),
            ("a store that does not answer", ["--media", self.bucket.media, "--media-config", unreachable], None,
             "the object store did not answer"),
            ("keys from the environment, store refusing them", ["--media", self.bucket.media],
             {"VANSIG_S3_ENDPOINT": self.bucket.endpoint, "AWS_ACCESS_KEY_ID": "AKWRONG",
              "AWS_SECRET_ACCESS_KEY": secret}, "the object store answered 403"),
            ("a key given on the command line", ["--media", self.bucket.media, "--secret-access-key", secret], None,
             "unknown option --secret-access-key"),
        ]
        for what, args, env, told in cases:
            with self.subTest(what):
                out = self.start_fails(args, env)
                self.assertIn(told, out)
                self.assertNotIn(secret, out.replace("--secret-access-key " + secret, ""))
        out = self.start_fails(["--media", self.bucket.media], {"AWS_ACCESS_KEY_ID": "", "AWS_SECRET_ACCESS_KEY": ""})
        self.assertIn("AWS_SECRET_ACCESS_KEY", out)

    def test_a_running_service_never_logs_the_secret(self):
        svc = self.bucket.service()
        try:
            key = new_key()
            data = os.urandom(1000)
            self.assertEqual(svc.upload(key, data).status, 201)
            screen, secret = svc.pair(key)
            svc.publish(key, screen["id"], [("a.jpg", data)])
            raw_get(svc.port, f"/api/v1/player/media/{sha(data)}", secret)
            self.bucket.put("tmp/x", b"x")
            svc.stop()
            self.assertNotIn(self.bucket.secret_key, svc.log_text())
            self.assertIn("media_store_marked", svc.log_text())
        finally:
            svc.close()


if __name__ == "__main__":
    unittest.main()
