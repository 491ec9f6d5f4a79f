"""Uploads that trickle, pile up or find the disk full, and a database that stalls: the service
cuts what would hold it, says plainly what failed, keeps nothing partial, and screens' polls are
answered all the while."""
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest

from harness import Service, new_key, postgres, request, sha, stop_postgres


def tearDownModule():
    stop_postgres()


def wait_until(condition, seconds=15, what="the condition"):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.02)
    raise AssertionError(f"waited {seconds} s for {what}")


def tmp_files(svc, media=None):
    return os.listdir(os.path.join(media or os.path.join(svc.dir, "media"), "tmp"))


class TricklingAndPilingUploads(unittest.TestCase):
    def test_an_upload_that_trickles_is_cut_and_leaves_nothing(self):
        svc = Service("--upload-grace-seconds", "2", "--upload-min-rate", "4096")
        try:
            data = os.urandom(1024 * 1024)
            s = socket.create_connection(("127.0.0.1", svc.port), timeout=30)
            s.sendall(f"PUT /api/v1/media/{sha(data)} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {new_key()}\r\n"
                      f"Content-Length: {len(data)}\r\n\r\n".encode() + data[:100])
            wait_until(lambda: len(tmp_files(svc)) == 1, what="the upload to begin")
            started = time.time()
            cut = False
            for b in data[100:300]:
                try:
                    s.sendall(bytes([b]))  # one byte at a time, each arriving on its own
                    s.settimeout(0.25)
                    if s.recv(100) == b"":
                        cut = True
                        break
                except socket.timeout:
                    continue
                except OSError:
                    cut = True
                    break
            s.close()
            self.assertTrue(cut, "the trickling upload was never cut")
            # Cut for being slow on average, not for a pause: the bytes kept coming.
            self.assertLess(time.time() - started, 60)
            wait_until(lambda: tmp_files(svc) == [], what="the part file to go")
            # The part file goes just before the cut is logged.
            wait_until(lambda: "upload_too_slow" in svc.log_text(), what="the cut to be logged")
            self.assertEqual(svc.get("/healthz").status, 200)
        finally:
            svc.close()

    def test_uploads_at_once_are_limited_per_workspace_and_per_address(self):
        svc = Service("--limit-uploads-per-workspace", "1", "--limit-uploads-per-address", "2")
        try:
            k1, k2, k3 = new_key(), new_key(), new_key()
            first, other = os.urandom(300_000), os.urandom(1000)
            a = svc.start_upload(k1, first, sent=1000)
            wait_until(lambda: len(tmp_files(svc)) == 1, what="the first upload to begin")
            refused = svc.upload(k1, other)
            self.assertEqual((refused.status, refused.json["error"]), (429, "too_many_uploads"), refused)
            self.assertTrue(refused.headers["retry-after"])
            b = svc.start_upload(k2, os.urandom(300_000), sent=1000)
            wait_until(lambda: len(tmp_files(svc)) == 2, what="the second upload to begin")
            # A third workspace from the same address is past the address's limit; from another
            # address it goes through.
            self.assertEqual(svc.upload(k3, other).status, 429)
            elsewhere = request(svc.port, "PUT", "/api/v1/media/" + sha(other), key=k3, raw=other, source="127.0.0.2")
            self.assertEqual(elsewhere.status, 201, elsewhere)
            # Once the first upload is done, its workspace may send again.
            a.send(first[1000:])
            self.assertEqual(a.getresponse().status, 201)
            a.close()
            self.assertEqual(svc.upload(k1, other).status, 201)
            # A broken upload gives its place back too.
            b.close()
            wait_until(lambda: tmp_files(svc) == [], what="the broken upload to go")
            self.assertEqual(svc.upload(k2, other).status, 201)
        finally:
            svc.close()


@unittest.skipUnless(os.getuid() == 0, "mounting a small file system for the media store needs root")
class FullDisk(unittest.TestCase):
    def setUp(self):
        self.media = tempfile.mkdtemp(prefix="vansig-full-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=6m", "tmpfs", self.media], check=True)
        # No reserve of free disk: the upload meets the full disk itself.
        self.svc = Service("--media", self.media, "--keep-free-bytes", "0")

    def tearDown(self):
        self.svc.close()
        subprocess.run(["umount", self.media], check=False)
        shutil.rmtree(self.media, ignore_errors=True)

    def fill_disk(self):
        """Another writer takes every byte left on the disk."""
        with open(os.path.join(self.media, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError:
                pass

    def test_a_disk_that_fills_during_an_upload_is_told_to_the_user_and_warned_to_the_operator(self):
        key = new_key()
        screen, secret = self.svc.pair(key)
        poll = self.svc.get("/api/v1/player/show", key=secret)
        big = os.urandom(4 * 1024 * 1024)
        conn = self.svc.start_upload(key, big, sent=512 * 1024)
        wait_until(lambda: len(tmp_files(self.svc, self.media)) == 1, what="the upload to begin")
        self.fill_disk()
        conn.send(big[512 * 1024:])
        r = conn.getresponse()
        a = json.loads(r.read())
        conn.close()
        self.assertEqual((r.status, a["error"]), (507, "room_full"), a)
        self.assertIn("no room left for your files", a["message"])
        # Nothing partial anywhere.
        self.assertEqual(tmp_files(self.svc, self.media), [])
        self.assertFalse(os.path.exists(os.path.join(self.media, sha(big)[:2], sha(big))))
        warned = [line for line in self.svc.log_text().splitlines() if "upload_failed" in line]
        self.assertEqual(len(warned), 1, self.svc.log_text())
        self.assertIn('"level":"warn"', warned[0])
        self.assertIn("No space left on device", warned[0])
        self.assertEqual(self.svc.workspace(key).json["used"]["bytes"], 0)
        # libcurl, which the studio's host uploads with, reads the answer while it still sends.
        os.remove(os.path.join(self.media, "filler"))
        path = os.path.join(self.svc.dir, "big.bin")
        with open(path, "wb") as f:
            f.write(big)
        curl = subprocess.Popen(["curl", "-sS", "--limit-rate", "1M", "-T", path, "-H", "Authorization: Bearer " + key,
                                 "-w", "\n%{http_code}", f"{self.svc.base}/api/v1/media/{sha(big)}"],
                                stdout=subprocess.PIPE, text=True)
        wait_until(lambda: len(tmp_files(self.svc, self.media)) == 1, what="curl's upload to begin")
        self.fill_disk()
        out, _ = curl.communicate(timeout=60)
        self.assertTrue(out.endswith("\n507"), out)
        self.assertIn("no room left for your files", out)
        os.remove(os.path.join(self.media, "filler"))
        # Screens are served all the while, and a file that fits is stored.
        again = self.svc.get("/api/v1/player/show", key=secret, headers={"If-None-Match": poll.headers["etag"]})
        self.assertEqual(again.status, 304)
        small = os.urandom(512 * 1024)
        self.assertEqual(self.svc.upload(key, small).status, 201)
        self.assertEqual(self.svc.publish(key, screen["id"], [("a.mp4", small)]).status, 200)
        self.assertEqual(self.svc.get("/api/v1/player/media/" + sha(small), key=secret).body, small)


class DatabaseLock:
    """The service's database held by another party: writes (under PostgreSQL, every use of the
    screens) wait until release()."""

    def __init__(self, svc):
        self.proc = self.db = None
        if svc.conninfo:
            pg = postgres()
            self.proc = subprocess.Popen(pg.as_user + [os.path.join(pg.bin, "psql"), "-q", "-X", "-d", svc.conninfo],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self.proc.stdin.write("BEGIN;\nLOCK TABLE screens IN ACCESS EXCLUSIVE MODE;\n\\echo locked\n")
            self.proc.stdin.flush()
            assert self.proc.stdout.readline().strip() == "locked"
        else:
            self.db = sqlite3.connect(os.path.join(svc.dir, "cloud.sqlite3"), isolation_level=None, timeout=10)
            self.db.execute("BEGIN IMMEDIATE")

    def release(self):
        if self.proc:
            self.proc.communicate("ROLLBACK;\n", timeout=30)
        if self.db:
            self.db.execute("ROLLBACK")
            self.db.close()


class StalledDatabase(unittest.TestCase):
    def test_polls_are_answered_while_a_request_waits_for_the_database(self):
        # One network thread: work that waited on the database there would hold up every poll.
        svc = Service("--threads", "1")
        try:
            key = new_key()
            _, secret = svc.pair(key)
            etag = svc.get("/api/v1/player/show", key=secret).headers["etag"]
            lock = DatabaseLock(svc)
            waiting = {}
            t = threading.Thread(target=lambda: waiting.update(
                answer=svc.request("POST", "/api/v1/screens", key=key, body={"name": "Card"}, timeout=60)))
            try:
                t.start()
                for _ in range(20):
                    a = svc.get("/api/v1/player/show", key=secret, headers={"If-None-Match": etag}, timeout=5)
                    self.assertEqual(a.status, 304)
                self.assertNotIn("answer", waiting)  # still waiting for the database meanwhile
            finally:
                lock.release()
                t.join(60)
            self.assertEqual(waiting["answer"].status, 201, waiting)
        finally:
            svc.close()


if __name__ == "__main__":
    unittest.main()
