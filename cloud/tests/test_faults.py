"""The service killed with SIGKILL in the middle of uploads and publishes, then started again on
the same data: no partial media anywhere, and a database that answers every request coherently."""
import os
import random
import sqlite3
import time
import unittest

from harness import ENGINE, Service, kill_while_uploading_and_publishing, new_key, numbered, sha, stop_postgres


def tearDownModule():
    stop_postgres()


def files_under(folder):
    """The stored media files (not the store's marker)."""
    out = []
    for root, _, names in os.walk(folder):
        out += [os.path.join(root, n) for n in names if root != folder]
    return out


class KilledService(unittest.TestCase):
    def setUp(self):
        self.svc = Service("--claim-pause-ms", "0")

    def tearDown(self):
        self.svc.close()

    def restart(self):
        self.svc.kill()
        self.svc.start()

    def check_media_store(self):
        """Every stored file is whole: its name is the SHA-256 of its bytes; tmp/ is empty."""
        media = os.path.join(self.svc.dir, "media")
        self.assertEqual(os.listdir(os.path.join(media, "tmp")), [])
        for path in files_under(media):
            with open(path, "rb") as f:
                self.assertEqual(sha(f.read()), os.path.basename(path), path)

    def test_killed_during_an_upload_keeps_nothing_of_it(self):
        key = new_key()
        data = os.urandom(8 * 1024 * 1024)
        conn = self.svc.start_upload(key, data, sent=len(data) // 2)
        time.sleep(0.3)
        tmp = os.path.join(self.svc.dir, "media", "tmp")
        self.assertEqual(len(os.listdir(tmp)), 1)  # the half upload is there, out of sight
        self.restart()
        conn.close()
        self.check_media_store()
        self.assertEqual(self.svc.workspace(key).json["used"]["bytes"], 0)
        s, _ = self.svc.pair(key)
        self.assertEqual(self.svc.publish(key, s["id"], [("a.mp4", data)]).json["missing"], [sha(data)])
        # Sending it again works.
        self.assertEqual(self.svc.upload(key, data).status, 201)
        self.assertEqual(self.svc.publish(key, s["id"], [("a.mp4", data)]).status, 200)
        self.check_media_store()

    def test_killed_during_uploads_and_publishes_leaves_a_consistent_service(self):
        key = new_key()
        screens = [self.svc.pair(key, f"S{i}") for i in range(3)]
        blobs = [os.urandom(random.randint(1_000_000, 3_000_000)) for _ in range(16)]
        sent, published = kill_while_uploading_and_publishing(self.svc, key, screens, blobs, publishers=2)
        # The kill fell in the middle of the work, not after it.
        self.assertLess(len(sent), len(blobs))
        self.assertGreaterEqual(published, 2)
        self.svc.start()

        self.check_media_store()
        if ENGINE == "sqlite":
            db = sqlite3.connect(os.path.join(self.svc.dir, "cloud.sqlite3"))
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
            db.close()
        used = self.svc.workspace(key).json["used"]
        self.assertEqual(used["screens"], 3)
        media = os.path.join(self.svc.dir, "media")
        stored = {os.path.basename(p) for p in files_under(media)}
        # Every published show is whole: each of its files is stored and downloadable.
        for s, secret in screens:
            show = self.svc.get("/api/v1/player/show", key=secret).json["show"]
            if show is None:
                continue
            for f in show["files"]:
                self.assertIn(f["sha256"], stored)
                got = self.svc.get(f["url"][len(self.svc.base):], key=secret)
                self.assertEqual(sha(got.body), f["sha256"])
        # The service works on: everything can be sent again and published.
        for b in blobs:
            self.assertIn(self.svc.upload(key, b).status, (200, 201))
        final = self.svc.publish(key, screens[0][0]["id"], numbered(blobs))
        self.assertEqual(final.status, 200, final)
        self.assertEqual(self.svc.workspace(key).json["used"]["bytes"], sum(len(b) for b in blobs))


if __name__ == "__main__":
    unittest.main()
