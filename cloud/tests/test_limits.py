"""What one anonymous party can take: wrong pairing codes (per workspace, per address or IPv6 /64,
and over the whole service), new workspaces per address, invitations, unused workspaces, and
the operator's limits on stored bytes and free disk. With VANSIG_CLOUD_DB=postgres the
concurrent claims run across two service processes sharing one database."""
import os
import subprocess
import threading
import unittest

from harness import BIN, ENGINE, Service, new_key, sha, stop_postgres, wait_until


def tearDownModule():
    stop_postgres()



def claim(svc, key, code, address=None):
    headers = {"X-Forwarded-For": address} if address else None
    return svc.request("POST", "/api/v1/screens/claim", key=key, body={"code": code, "name": "x"}, headers=headers)


class Claims(unittest.TestCase):
    def setUp(self):
        self.services = []

    def tearDown(self):
        for s in self.services:
            s.close()

    def service(self, *extra):
        svc = Service("--claim-pause-ms", "0", "--trust-proxy", *extra)
        self.services.append(svc)
        return svc

    def test_concurrent_wrong_codes_never_pass_the_limit(self):
        one = self.service()
        setups = [("one process", [one])]
        if ENGINE == "postgres":
            other = Service("--claim-pause-ms", "0", "--trust-proxy", "--media", os.path.join(one.dir, "media"),
                            conninfo=one.conninfo)
            self.services.append(other)
            setups.append(("two processes", [one, other]))
        for label, processes in setups:
            with self.subTest(label):
                key = new_key()
                one.workspace(key)
                statuses = []
                start = threading.Barrier(100)

                def guess(n):
                    start.wait()
                    a = claim(processes[n % len(processes)], key, "ZZZZZZ", address=f"10.0.{n}.1")
                    statuses.append(a.status)

                threads = [threading.Thread(target=guess, args=(n,)) for n in range(100)]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join()
                self.assertEqual(sorted(statuses), [404] * 5 + [429] * 95)

    def test_ipv6_addresses_count_by_their_64_block(self):
        svc = self.service()
        for i in range(5):
            self.assertEqual(claim(svc, new_key(), "ZZZZZZ", address=f"2001:db8:1:2::{i + 1:x}").status, 404)
        for label, address, status in [
            ("same /64, another address", "2001:db8:1:2:ffff:1:2:3", 429),
            ("same /64, written long", "2001:0db8:0001:0002:0000:0000:0000:00aa", 429),
            ("the next /64", "2001:db8:1:3::1", 404),
            ("an IPv4 address", "192.0.2.7", 404),
        ]:
            with self.subTest(label):
                self.assertEqual(claim(svc, new_key(), "ZZZZZZ", address=address).status, status)

    def test_wrong_codes_over_the_whole_service_are_capped_per_minute(self):
        svc = self.service("--limit-failed-claims", "8")
        real = svc.register()
        for i in range(8):
            self.assertEqual(claim(svc, new_key(), "ZZZZZZ", address=f"10.1.0.{i}").status, 404)
        # Fresh keys from fresh addresses wait too, even with a right code, so rotating both
        # guesses no faster.
        a = claim(svc, new_key(), real["code"], address="10.2.0.1")
        self.assertEqual((a.status, a.json["error"], a.headers["retry-after"]), (429, "too_many_tries", "60"))
        self.assertIn("minute", a.json["message"])
        # A minute later pairing works again.
        svc.sql("UPDATE attempts SET at = at - 61000 WHERE scope = 'claim:all'")
        self.assertEqual(claim(svc, new_key(), real["code"], address="10.2.0.2").status, 201)


class Workspaces(unittest.TestCase):
    def test_new_workspaces_per_address_are_limited(self):
        svc = Service("--trust-proxy", "--limit-new-workspaces", "3")
        try:
            keys = [new_key() for _ in range(3)]
            for k in keys:
                self.assertEqual(svc.get("/api/v1/workspace", key=k, headers={"X-Forwarded-For": "198.51.100.1"}).status, 200)
            a = svc.get("/api/v1/workspace", key=new_key(), headers={"X-Forwarded-For": "198.51.100.1"})
            self.assertEqual((a.status, a.json["error"]), (429, "too_many_tries"))
            self.assertEqual(svc.get("/api/v1/workspace", key=keys[0], headers={"X-Forwarded-For": "198.51.100.1"}).status, 200)
            self.assertEqual(svc.get("/api/v1/workspace", key=new_key(), headers={"X-Forwarded-For": "198.51.100.2"}).status, 200)
            self.assertEqual(int(svc.rows("SELECT COUNT(*) FROM workspaces")[0][0]), 4)
        finally:
            svc.close()

    def test_with_invitations_only_invited_keys_have_a_workspace(self):
        svc = Service("--invitation-only", "--claim-pause-ms", "0")
        try:
            a = svc.get("/api/v1/workspace", key=new_key())
            self.assertEqual((a.status, a.json["error"]), (403, "invitation_required"))
            self.assertIn("Settings", a.json["message"])
            self.assertEqual(svc.request("PUT", "/api/v1/media/" + sha(b"x"), key=new_key(), raw=b"x").status, 403)
            cmd = [BIN, "invite", "--data", svc.dir] + (["--postgres", svc.conninfo] if svc.conninfo else [])
            out = subprocess.run(cmd, check=True, capture_output=True, text=True)
            invited = out.stdout.strip()
            self.assertRegex(invited, r"^vs_[A-Za-z0-9_-]{43}$")
            self.assertNotIn(invited, out.stderr)
            self.assertEqual(svc.workspace(invited).status, 200)
            svc.pair(invited)  # the workspace works like any other
            self.assertEqual(int(svc.rows("SELECT COUNT(*) FROM workspaces")[0][0]), 1)
        finally:
            svc.close()

    def test_workspaces_with_nothing_in_them_are_forgotten_after_a_while(self):
        svc = Service("--housekeeping-seconds", "1", "--claim-pause-ms", "0")
        try:
            idle, paired, stored = new_key(), new_key(), new_key()
            svc.workspace(idle)
            svc.pair(paired)
            svc.upload(stored, b"kept bytes" * 100)
            invited = subprocess.run([BIN, "invite", "--data", svc.dir] + (["--postgres", svc.conninfo] if svc.conninfo else []),
                                     check=True, capture_output=True, text=True).stdout.strip()
            svc.sql("UPDATE workspaces SET created = created - 2 * 86400000")
            self.assertTrue(wait_until(lambda: int(svc.rows("SELECT COUNT(*) FROM workspaces")[0][0]) == 3))
            self.assertIn("idle_workspaces_removed", svc.log_text())
            for k in (paired, stored, invited):
                self.assertEqual(svc.workspace(k).status, 200)
            self.assertEqual(len(svc.screens(paired).json["screens"]), 1)
            # The idle key just makes its workspace again.
            self.assertEqual(svc.workspace(idle).json["used"], {"screens": 0, "bytes": 0})
        finally:
            svc.close()


class Storage(unittest.TestCase):
    def test_the_operators_limits_refuse_an_upload_and_keep_nothing(self):
        import tempfile
        disk = os.statvfs(tempfile.gettempdir())
        free = disk.f_bavail * disk.f_frsize
        data = os.urandom(60_000)
        for label, extra, event in [
            ("total of all workspaces", ["--limit-total-bytes", "100000"], "media_total_limit_reached"),
            ("free disk kept", ["--keep-free-bytes", str(free + (10 << 30))], "media_disk_reserve_reached"),
        ]:
            with self.subTest(label):
                svc = Service(*extra)
                try:
                    first = new_key()
                    if label.startswith("total"):
                        self.assertEqual(svc.upload(first, os.urandom(60_000)).status, 201)
                    key = new_key()
                    a = svc.upload(key, data)
                    self.assertEqual((a.status, a.json["error"]), (507, "room_full"))
                    self.assertIn("memory card", a.json["message"])
                    self.assertEqual(svc.workspace(key).json["used"]["bytes"], 0)
                    self.assertEqual(os.listdir(os.path.join(svc.dir, "media", "tmp")), [])
                    self.assertFalse(os.path.exists(os.path.join(svc.dir, "media", sha(data)[:2], sha(data))))
                    self.assertEqual(svc.get("/healthz").status, 200)
                    self.assertIn(event, svc.log_text())
                finally:
                    svc.close()

    def test_two_new_files_racing_for_the_last_bytes_never_both_pass(self):
        # One process counts the upload under way; two processes on one database meet when the
        # files land.
        svc = Service("--limit-total-bytes", "100000")
        services = [svc]
        try:
            self.assertEqual(svc.upload(new_key(), os.urandom(40_000)).status, 201)
            if ENGINE == "postgres":
                services.append(Service("--limit-total-bytes", "100000", "--media", os.path.join(svc.dir, "media"),
                                        conninfo=svc.conninfo))
            tmp = os.path.join(svc.dir, "media", "tmp")
            one, two = os.urandom(40_000), os.urandom(40_000)
            a = svc.start_upload(new_key(), one, sent=1000)
            self.assertTrue(wait_until(lambda: len(os.listdir(tmp)) == 1))
            b = services[-1].start_upload(new_key(), two, sent=1000)
            if len(services) > 1:
                self.assertTrue(wait_until(lambda: len(os.listdir(tmp)) == 2))
            statuses = []

            def finish(conn, data):
                try:
                    conn.send(data[1000:])
                except OSError:
                    pass  # answered before the rest was sent
                statuses.append(conn.getresponse().status)
                conn.close()

            threads = [threading.Thread(target=finish, args=c) for c in ((a, one), (b, two))]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(sorted(statuses), [201, 507])
            self.assertEqual(svc.rows("SELECT COUNT(*) FROM workspace_media"), [("2",)])
        finally:
            for s in services:
                s.close()


class TotalCountsEachFileOnce(unittest.TestCase):
    """Files are stored once under their SHA-256, whichever workspaces hold them: the operator's
    total counts what is really stored, while each workspace's own room counts all it holds."""
    LIMIT = 100_000

    def setUp(self):
        self.svc = Service("--limit-total-bytes", str(self.LIMIT), "--housekeeping-seconds", "1")
        self.shared = os.urandom(60_000)
        self.rest = os.urandom(self.LIMIT - len(self.shared))
        self.first = new_key()
        # The service is exactly full.
        for data in (self.shared, self.rest):
            self.assertEqual(self.svc.upload(self.first, data).status, 201)

    def tearDown(self):
        self.svc.close()

    def assert_shared_passes_and_new_refused(self):
        key = new_key()
        a = self.svc.upload(key, self.shared)
        self.assertEqual(a.status, 201, a)
        self.assertEqual(self.svc.workspace(key).json["used"]["bytes"], len(self.shared))
        new = os.urandom(1)
        b = self.svc.upload(key, new)
        self.assertEqual((b.status, b.json["error"]), (507, "room_full"))
        self.assertIn("memory card", b.json["message"])
        self.assertFalse(os.path.exists(os.path.join(self.svc.dir, "media", sha(new)[:2], sha(new))))
        self.assertEqual(self.svc.workspace(key).json["used"]["bytes"], len(self.shared))

    def test_a_file_another_workspace_stored_passes_at_the_limit_and_a_new_one_does_not(self):
        self.assert_shared_passes_and_new_refused()
        # Held by three workspaces now, still counted once.
        self.assert_shared_passes_and_new_refused()
        self.assertEqual(self.svc.workspace(self.first).json["used"]["bytes"], self.LIMIT)
        self.assertIn("media_total_limit_reached", self.svc.log_text())

    def test_the_count_holds_when_one_holder_lets_go_and_after_a_restart(self):
        other = new_key()
        self.assertEqual(self.svc.upload(other, self.shared).status, 201)
        # The first workspace lets go of the shared file: the other still holds it.
        self.svc.sql(f"UPDATE workspace_media SET at = 0 WHERE sha256 = '{sha(self.shared)}' AND workspace_id ="
                     f" (SELECT workspace_id FROM workspace_media WHERE sha256 = '{sha(self.rest)}')")
        self.assertTrue(wait_until(lambda: self.svc.workspace(self.first).json["used"]["bytes"] == len(self.rest)))
        self.assertEqual(self.svc.rows(f"SELECT COUNT(*) FROM media WHERE sha256 = '{sha(self.shared)}'"), [("1",)])
        self.assert_shared_passes_and_new_refused()

        self.svc.stop()
        self.svc.start()
        self.assert_shared_passes_and_new_refused()

        # Over a limit the operator lowered, a file already held still costs nothing.
        self.svc.stop()
        self.svc.extra = ["--limit-total-bytes", str(self.LIMIT // 2)]
        self.svc.start()
        self.assert_shared_passes_and_new_refused()


if __name__ == "__main__":
    unittest.main()
