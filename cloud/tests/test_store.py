"""The database and the media store belong together: a store that is not there (not mounted, an
empty folder in its place, another service's store) or a database that is lost stops the start
with words for the operator and changes nothing; /healthz fails when requests would."""
import os
import shutil
import sqlite3
import tempfile
import unittest

from harness import ENGINE, Service, new_key, postgres, sha, stop_postgres, wait_until


def tearDownModule():
    stop_postgres()



class StartUp(unittest.TestCase):
    def setUp(self):
        self.svc = Service("--claim-pause-ms", "0")
        self.key = new_key()
        self.data = os.urandom(50_000)
        self.assertEqual(self.svc.upload(self.key, self.data).status, 201)
        self.screen, self.secret = self.svc.pair(self.key)
        self.assertEqual(self.svc.publish(self.key, self.screen["id"], [("a.png", self.data)]).status, 200)
        self.media = os.path.join(self.svc.dir, "media")
        self.svc.stop()

    def tearDown(self):
        self.svc.close()

    def refused_start(self, *extra):
        """Starting fails; the log says why."""
        self.svc.extra += extra
        with self.assertRaises(RuntimeError):
            self.svc.start()
        for arg in extra:
            self.svc.extra.remove(arg)
        self.assertFalse(self.svc.alive())
        self.svc.log_file.close()
        with open(self.svc.logs[-1]) as f:
            return f.read()

    def assert_everything_still_there(self):
        self.svc.start()
        self.assertEqual(self.svc.workspace(self.key).json["used"]["bytes"], len(self.data))
        self.assertEqual(self.svc.get("/api/v1/player/media/" + sha(self.data), key=self.secret).body, self.data)
        self.assertEqual(self.svc.get("/api/v1/player/show", key=self.secret).json["show"]["files"][0]["sha256"],
                         sha(self.data))

    def test_a_store_that_is_not_there_stops_the_start_and_costs_no_records(self):
        other = Service()  # a store of another service, with a marker of its own
        other.stop()
        cases = [
            ("folder gone", lambda: None, "media_store_missing"),
            ("empty folder in its place", lambda: os.mkdir(self.media), "media_store_missing"),
            ("another service's store", lambda: shutil.copytree(os.path.join(other.dir, "media"), self.media),
             "media_store_foreign"),
        ]
        try:
            for label, put_in_place, event in cases:
                with self.subTest(label):
                    os.rename(self.media, self.media + ".away")
                    put_in_place()
                    log = self.refused_start()
                    self.assertIn(event, log)
                    self.assertIn("Nothing was changed", log)
                    shutil.rmtree(self.media, ignore_errors=True)
                    os.rename(self.media + ".away", self.media)
            self.assert_everything_still_there()
        finally:
            other.close()

    def test_a_recorded_file_that_is_gone_is_asked_for_again(self):
        os.remove(os.path.join(self.media, sha(self.data)[:2], sha(self.data)))
        self.svc.start()
        a = self.svc.publish(self.key, self.screen["id"], [("a.png", self.data)], version="v2")
        self.assertEqual((a.status, a.json.get("missing")), (409, [sha(self.data)]))
        self.assertEqual(self.svc.upload(self.key, self.data).status, 200)
        self.assertEqual(self.svc.publish(self.key, self.screen["id"], [("a.png", self.data)], version="v2").status, 200)
        self.assertEqual(self.svc.get("/api/v1/player/media/" + sha(self.data), key=self.secret).body, self.data)

    def test_an_empty_database_on_a_used_store_needs_the_operators_word(self):
        if ENGINE == "postgres":
            losses = [("a new database", lambda: setattr(self.svc, "conninfo", postgres().new_database()))]
        else:
            db = os.path.join(self.svc.dir, "cloud.sqlite3")

            def emptied():
                for suffix in ("-wal", "-shm"):
                    if os.path.exists(db + suffix):
                        os.remove(db + suffix)
                open(db, "wb").close()

            losses = [("file gone", lambda: [os.remove(p) for p in (db, db + "-wal", db + "-shm") if os.path.exists(p)]),
                      ("file emptied", emptied)]
        for label, lose in losses:
            with self.subTest(label):
                lose()
                log = self.refused_start()
                self.assertIn("database_empty", log)
                self.assertIn("--allow-empty-database", log)
        # Said plainly, it starts afresh: the old screen is unknown and must be paired again.
        self.svc.extra.append("--allow-empty-database")
        self.svc.start()
        self.assertIn("database_empty_allowed", self.svc.log_text())
        self.assertEqual(self.svc.get("/api/v1/player/show", key=self.secret).status, 401)
        self.svc.stop()
        self.svc.extra.remove("--allow-empty-database")
        self.svc.start()  # from now on the store belongs to the new database


class Health(unittest.TestCase):
    def setUp(self):
        self.svc = Service()
        self.key = new_key()
        self.svc.pair(self.key)

    def tearDown(self):
        self.svc.close()

    def health(self):
        a = self.svc.get("/healthz")
        return a.status, a.json

    def test_a_media_store_that_goes_away_fails_the_health_check(self):
        media = os.path.join(self.svc.dir, "media")
        os.rename(media, media + ".away")
        try:
            self.assertEqual(self.health(), (503, {"ok": False, "db": True, "media": False}))
        finally:
            os.rename(media + ".away", media)
        self.assertEqual(self.health()[0], 200)

    def test_a_table_that_cannot_be_read_fails_the_health_check_as_requests_fail(self):
        self.svc.sql("ALTER TABLE screens RENAME TO screens_away")
        try:
            self.assertEqual(self.svc.screens(self.key).status, 503)
            self.assertEqual(self.health(), (503, {"ok": False, "db": False, "media": True}))
        finally:
            self.svc.sql("ALTER TABLE screens_away RENAME TO screens")
        self.assertTrue(wait_until(lambda: self.health()[0] == 200))
        self.assertEqual(self.svc.screens(self.key).status, 200)

    @unittest.skipIf(ENGINE == "postgres", "pages of the embedded database's file")
    def test_overwritten_pages_of_the_database_file_fail_the_health_check(self):
        self.svc.stop()
        path = os.path.join(self.svc.dir, "cloud.sqlite3")
        db = sqlite3.connect(path)
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        page_size = db.execute("PRAGMA page_size").fetchone()[0]
        root = db.execute("SELECT rootpage FROM sqlite_master WHERE name = 'screens'").fetchone()[0]
        db.close()
        with open(path, "r+b") as f:
            f.seek((root - 1) * page_size)
            f.write(b"\xa5" * page_size)
        self.svc.start(healthy=False)
        self.assertEqual(self.svc.screens(self.key).status, 503)
        self.assertEqual(self.health()[0], 503)
        self.assertEqual(self.health()[1]["db"], False)


if __name__ == "__main__":
    unittest.main()
