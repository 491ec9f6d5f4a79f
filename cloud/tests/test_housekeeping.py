"""Tidying under way while the service runs: media nobody uses any more go after their grace
period, files screens play stay, and no removal races an upload or a publish. With
VANSIG_CLOUD_DB=postgres the races run across two service processes sharing one database and one
media store, which also shows that a change made through one process reaches screens polling the
other."""
import hashlib
import os
import threading
import time
import unittest

from harness import ENGINE, LongPoll, Service, new_key, sha, stop_postgres, wait_until

HOUR_MS = 3600 * 1000


def tearDownModule():
    stop_postgres()



def media_path(svc, data, media=None):
    digest = sha(data)
    return os.path.join(media or os.path.join(svc.dir, "media"), digest[:2], digest)


class UnusedMedia(unittest.TestCase):
    def setUp(self):
        self.svc = Service("--media-grace-minutes", "60", "--housekeeping-seconds", "1", "--claim-pause-ms", "0")

    def tearDown(self):
        self.svc.close()

    def age_everything(self):
        """Every upload and publish so far took place two hours ago."""
        # Files first: tidying may run between the two statements.
        self.svc.sql(f"UPDATE media SET created = created - {2 * HOUR_MS}")
        self.svc.sql(f"UPDATE workspace_media SET at = at - {2 * HOUR_MS}")

    def used(self, key):
        return self.svc.workspace(key).json["used"]["bytes"]

    def test_files_no_show_names_go_after_the_grace_period_and_played_files_stay(self):
        a, b = new_key(), new_key()
        never_sent = os.urandom(3000)   # uploaded, never published
        replaced = os.urandom(4000)     # in a show that a later one replaced
        playing = os.urandom(5000)      # in the show a screen plays now
        screen, secret = self.svc.pair(a)
        for data in (never_sent, replaced, playing):
            self.assertIn(self.svc.upload(a, data).status, (200, 201))
        self.assertEqual(self.svc.publish(a, screen["id"], [("old.mp4", replaced)]).status, 200)
        self.assertEqual(self.svc.publish(a, screen["id"], [("now.mp4", playing)], version="v2").status, 200)
        # b holds the same bytes as a's playing file but never published them: b lets go, the
        # one stored copy stays for a.
        self.svc.upload(b, playing)
        self.age_everything()
        fresh = os.urandom(6000)        # sent just now, for a publish about to happen
        self.assertEqual(self.svc.upload(a, fresh).status, 201)

        self.assertTrue(wait_until(lambda: self.used(a) == len(playing) + len(fresh)), self.used(a))
        self.assertTrue(wait_until(lambda: self.used(b) == 0))
        self.assertTrue(wait_until(lambda: not os.path.exists(media_path(self.svc, replaced))))
        for data, kept in [(never_sent, False), (replaced, False), (playing, True), (fresh, True)]:
            with self.subTest(size=len(data)):
                self.assertEqual(os.path.exists(media_path(self.svc, data)), kept)
        self.assertEqual(os.listdir(os.path.join(self.svc.dir, "media", "tmp")), [])
        # The screen still gets its file; the studio is asked again for what went.
        got = self.svc.get("/api/v1/player/media/" + sha(playing), key=secret)
        self.assertEqual((got.status, got.body), (200, playing))
        missing = self.svc.publish(a, screen["id"], [("a.mp4", never_sent), ("b.mp4", fresh)], version="v3")
        self.assertEqual((missing.status, missing.json.get("missing")), (409, [sha(never_sent)]))
        self.assertEqual(self.svc.publish(b, self.svc.pair(b)[0]["id"], [("p.mp4", playing)]).json["missing"],
                         [sha(playing)])
        # Sent again, it is whole again.
        self.assertEqual(self.svc.upload(a, never_sent).status, 201)
        with open(media_path(self.svc, never_sent), "rb") as f:
            self.assertEqual(f.read(), never_sent)

    def test_an_upload_under_way_while_its_old_copy_is_removed_still_lands(self):
        # Another workspace sent the same bytes long ago and let them go.
        key, earlier = new_key(), new_key()
        data = os.urandom(2 * 1024 * 1024)
        self.svc.upload(earlier, data)
        self.age_everything()
        conn = self.svc.start_upload(key, data, sent=len(data) // 2)
        # The old copy goes; the half-sent upload, held by its own lock, is left alone.
        self.assertTrue(wait_until(lambda: not os.path.exists(media_path(self.svc, data))))
        time.sleep(1.5)  # at least one more round of tidying while the upload waits
        self.assertEqual(len(os.listdir(os.path.join(self.svc.dir, "media", "tmp"))), 1)
        conn.send(data[len(data) // 2:])
        r = conn.getresponse()
        self.assertEqual(r.status, 201, r.read())
        conn.close()
        screen, secret = self.svc.pair(key)
        self.assertEqual(self.svc.publish(key, screen["id"], [("a.mp4", data)]).status, 200)
        got = self.svc.get("/api/v1/player/media/" + sha(data), key=secret)
        self.assertEqual(hashlib.sha256(got.body).hexdigest(), sha(data))


class RacesAndProcesses(unittest.TestCase):
    """Under PostgreSQL two processes share the database and the media store; under SQLite the
    one process's tidying thread races its own requests."""

    def setUp(self):
        self.services = []

    def start(self, grace_minutes):
        """Two processes under PostgreSQL (one database, one media store), else one."""
        tidy = ("--media-grace-minutes", str(grace_minutes), "--housekeeping-seconds", "1", "--claim-pause-ms", "0")
        first = Service(*tidy)
        self.services.append(first)
        self.media = os.path.join(first.dir, "media")
        if ENGINE == "postgres":
            self.services.append(Service(*tidy, "--media", self.media, conninfo=first.conninfo))
        self.one, self.other = self.services[0], self.services[-1]

    def tearDown(self):
        for s in self.services:
            s.close()

    def test_a_file_a_publish_named_is_always_there_for_the_screen(self):
        # No grace at all: tidying removes every file the moment nothing names it, so each
        # upload races removal. Whatever a publish accepted must download whole.
        self.start(grace_minutes=0)
        key = new_key()
        errors, published = [], []

        def screen_loop(n):
            screen, secret = self.one.pair(key, name=f"S{n}")
            files = [os.urandom(200_000 + n) for _ in range(3)]
            deadline = time.time() + 6
            i = 0
            while time.time() < deadline and not errors:
                data = files[i % 3]
                i += 1
                up = (self.one if i % 2 else self.other).upload(key, data)
                if up.status not in (200, 201, 503):
                    errors.append(f"upload {up}")
                    continue
                pub = (self.other if i % 2 else self.one).publish(key, screen["id"], [("f.mp4", data)], version=f"v{i}")
                if pub.status == 409:
                    continue  # removed between upload and publish: the studio sends it again
                if pub.status != 200:
                    errors.append(f"publish {pub}")
                    continue
                published.append(i)
                got = self.other.get("/api/v1/player/media/" + sha(data), key=secret)
                if got.status != 200 or sha(got.body) != sha(data):
                    errors.append(f"a published file is gone or broken: {got.status}")

        threads = [threading.Thread(target=screen_loop, args=(n,)) for n in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        self.assertGreater(len(published), 5)
        for name in os.listdir(self.media):
            folder = os.path.join(self.media, name)
            if name in ("tmp", "vansig-store"):
                continue
            for digest in os.listdir(folder):
                with open(os.path.join(folder, digest), "rb") as f:
                    self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest)

    def test_a_change_through_one_process_reaches_screens_polling_the_other(self):
        self.start(grace_minutes=60)
        key = new_key()
        data = os.urandom(1000)
        screen, secret = self.one.pair(key)
        first = self.other.get("/api/v1/player/show", key=secret)
        etag = first.headers["etag"]
        for _ in range(3):  # answered from memory now
            self.assertEqual(self.other.get("/api/v1/player/show", key=secret,
                                            headers={"If-None-Match": etag}).status, 304)
        self.one.upload(key, data)
        self.assertEqual(self.one.publish(key, screen["id"], [("a.png", data)]).status, 200)
        show = self.other.get("/api/v1/player/show", key=secret, headers={"If-None-Match": etag})
        if show.status == 304:  # the other process hears of it within moments, not a poll later
            time.sleep(0.5)
            show = self.other.get("/api/v1/player/show", key=secret, headers={"If-None-Match": etag})
        self.assertEqual(show.status, 200)
        self.assertEqual([f["sha256"] for f in show.json["show"]["files"]], [sha(data)])

        # identify through one process wakes a long poll on the other at once
        seq = self.other.get("/api/v1/player/events?wait=0", key=secret).json["seq"]
        t = LongPoll(self.other.request, secret, seq)
        t.start()
        time.sleep(0.5)
        self.assertEqual(self.one.request("POST", f"/api/v1/screens/{screen['id']}/identify", key=key,
                                          body={"seconds": 30}).status, 200)
        t.join()
        self.assertIsNotNone(t.answer.json["identify_until"])
        self.assertLess(t.seconds, 2.0)

        # removed through one process: the other stops answering the secret
        self.assertEqual(self.one.request("DELETE", f"/api/v1/screens/{screen['id']}", key=key).status, 200)
        self.assertTrue(wait_until(lambda: self.other.get("/api/v1/player/show", key=secret,
                                                          headers={"If-None-Match": show.headers["etag"]}).status
                                   == 401, seconds=2))

    @unittest.skipUnless(ENGINE == "postgres", "only PostgreSQL has a change feed that can break")
    def test_a_broken_change_feed_never_leaves_an_old_answer(self):
        self.start(grace_minutes=60)
        key = new_key()
        data = os.urandom(1000)
        screen, secret = self.one.pair(key)
        etag = self.other.get("/api/v1/player/show", key=secret).headers["etag"]
        self.assertEqual(self.other.get("/api/v1/player/show", key=secret, headers={"If-None-Match": etag}).status, 304)
        # Every process's notification connection is cut; a publish made before they are back
        # is heard by nobody, so the remembered answers must not be trusted meanwhile.
        self.one.sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                     " WHERE application_name = 'vansig-cloud changes'")
        self.one.upload(key, data)
        self.assertEqual(self.one.publish(key, screen["id"], [("a.png", data)]).status, 200)
        self.assertTrue(wait_until(lambda: self.other.get("/api/v1/player/show", key=secret,
                                                          headers={"If-None-Match": etag}).status == 200, seconds=3))
        self.assertIn("change_feed_lost", self.other.log_text())
        # Once the feed is back, answers come from memory again and changes still reach them.
        new_etag = self.other.get("/api/v1/player/show", key=secret).headers["etag"]
        time.sleep(1.5)
        self.assertEqual(self.other.get("/api/v1/player/show", key=secret,
                                        headers={"If-None-Match": new_etag}).status, 304)
        self.assertEqual(self.one.request("PATCH", f"/api/v1/screens/{screen['id']}", key=key,
                                          body={"name": "Door"}).status, 200)
        self.assertTrue(wait_until(lambda: self.other.get("/api/v1/player/show", key=secret,
                                                          headers={"If-None-Match": new_etag}).status == 200, seconds=2))


    @unittest.skipUnless(ENGINE == "postgres", "only PostgreSQL carries changes between processes")
    def test_a_screen_told_of_a_new_show_by_its_long_wait_gets_it_when_it_asks(self):
        # A long wait reads the database itself, the change feed tells its process a moment later.
        # A screen whose long wait answered in that moment asks for its show at once and must get
        # the new one, not the "nothing new" remembered from before: it would not be woken again.
        import signal
        self.start(grace_minutes=60)
        key = new_key()
        screen, secret = self.one.pair(key)
        listeners = "SELECT pid FROM pg_stat_activity WHERE application_name = 'vansig-cloud changes'"
        for attempt in range(3):
            data = os.urandom(1000)
            self.assertIn(self.one.upload(key, data).status, (200, 201))
            etag = self.other.get("/api/v1/player/show", key=secret).headers["etag"]
            self.assertTrue(wait_until(lambda: self.other.get("/api/v1/player/show", key=secret,
                                                              headers={"If-None-Match": etag}).status == 304))
            before = self.other.get("/api/v1/player/events?wait=0", key=secret).json
            log_at = len(self.other.log_text())
            # The notification connections' server processes stop: the moment between the commit
            # and the feed's word is held open (a frozen feed is given up after 3 s).
            pids = [int(r[0]) for r in self.one.rows(listeners)]
            self.assertEqual(len(pids), 2)
            for pid in pids:
                os.kill(pid, signal.SIGSTOP)
            try:
                self.assertEqual(self.one.publish(key, screen["id"], [("a.png", data)],
                                                  version=f"20261213-12000{attempt}-0a3f").status, 200)
                woke = self.other.get(f"/api/v1/player/events?after={before['seq']}&wait=5", key=secret)
                show = self.other.get("/api/v1/player/show", key=secret, headers={"If-None-Match": etag})
            finally:
                for pid in pids:
                    os.kill(pid, signal.SIGCONT)
            if "change_feed_silent" in self.other.log_text()[log_at:]:
                # Too slow to hold the moment open (a loaded machine): the feed was given up, which
                # clears what was remembered. Try again once the feed is back.
                self.assertTrue(wait_until(lambda: len(self.one.rows(listeners + " AND state = 'idle'")) >= 2))
                continue
            self.assertEqual(woke.status, 200, woke)
            self.assertNotEqual(woke.json["show_seq"], before["show_seq"])
            self.assertEqual(show.status, 200, "the long wait said the show moved, the poll said nothing new")
            self.assertEqual([f["sha256"] for f in show.json["show"]["files"]], [sha(data)])
            return
        self.skipTest("the change feed was given up in every attempt: the machine is too loaded to show it")

    @unittest.skipUnless(ENGINE == "postgres", "only PostgreSQL has a change feed that can freeze")
    def test_a_frozen_change_feed_is_noticed_within_seconds(self):
        import signal
        self.start(grace_minutes=60)
        key = new_key()
        data = os.urandom(1000)
        screen, secret = self.one.pair(key)
        etag = self.other.get("/api/v1/player/show", key=secret).headers["etag"]
        self.assertEqual(self.other.get("/api/v1/player/show", key=secret, headers={"If-None-Match": etag}).status, 304)
        # The server processes of the notification connections stop without closing anything:
        # notifications no longer arrive, and nothing on the connection says so.
        pids = [int(r[0]) for r in self.one.rows(
            "SELECT pid FROM pg_stat_activity WHERE application_name = 'vansig-cloud changes'")]
        self.assertEqual(len(pids), 2)
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        try:
            self.one.upload(key, data)
            self.assertEqual(self.one.publish(key, screen["id"], [("a.png", data)]).status, 200)
            self.assertTrue(wait_until(lambda: self.other.get("/api/v1/player/show", key=secret,
                                                              headers={"If-None-Match": etag}).status == 200, seconds=6))
            self.assertIn("change_feed_silent", self.other.log_text())
        finally:
            for pid in pids:
                os.kill(pid, signal.SIGCONT)
        # A new connection takes over: changes are heard again.
        self.assertTrue(wait_until(lambda: len(self.one.rows(
            "SELECT pid FROM pg_stat_activity WHERE application_name = 'vansig-cloud changes'"
            " AND state = 'idle'")) >= 2))


class DataFolder(unittest.TestCase):
    @unittest.skipIf(ENGINE == "postgres", "one process per folder is the embedded database's rule")
    def test_a_second_process_on_the_same_folder_is_refused(self):
        svc = Service()
        try:
            with self.assertRaises(RuntimeError) as caught:
                Service(data=svc.dir)
            self.assertIn("already serves", str(caught.exception))
            self.assertEqual(svc.get("/healthz").status, 200)
        finally:
            svc.close()


if __name__ == "__main__":
    unittest.main()
