"""Pictures of what the screens show: a screen sends its newest, its studio looks at it and asks
for a fresh one through the screen's long wait; everything else is refused."""
import http.client
import struct
import time
import unittest

from harness import LongPoll, Service, new_key, stop_postgres, wait_until


def tearDownModule():
    stop_postgres()


def jpeg(width, height, frame=0xC0, scan=b"\x12" * 600):
    """A JPEG's markers as an encoder writes them: SOI, APP0 (JFIF), a quantisation table, the frame
    header of kind `frame`, a scan and EOI. The service reads only the markers."""
    def segment(marker, payload):
        return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload
    app0 = segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    dqt = segment(0xDB, b"\x00" + bytes(range(1, 65)))
    sof = segment(frame, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    sos = segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    return b"\xff\xd8" + app0 + dqt + sof + sos + scan + b"\xff\xd9"


class Pictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = Service("--quiet-minutes", "3")

    @classmethod
    def tearDownClass(cls):
        cls.svc.close()

    def send(self, secret, data, headers=None):
        h = {"Content-Type": "image/jpeg"}
        h.update(headers or {})
        return self.svc.request("PUT", "/api/v1/player/picture", key=secret, raw=data, headers=h)

    def age_pictures(self):
        """The last picture was sent long ago (the next one is not held back by the 2 s pace)."""
        self.svc.sql("UPDATE screen_pictures SET at = at - 10000")

    def test_the_newest_picture_replaces_the_last_and_its_studio_reads_it(self):
        key = new_key()
        screen, secret = self.svc.pair(key)
        self.assertIsNone(self.svc.screens(key).json["screens"][0]["picture"])
        self.assertEqual(self.svc.get(f"/api/v1/screens/{screen['id']}/picture", key=key).status, 404)
        for width, height in [(640, 360), (320, 640)]:
            data = jpeg(width, height)
            a = self.send(secret, data)
            self.assertEqual(a.status, 200, a)
            self.assertTrue(a.json["ok"])
            record = self.svc.screens(key).json["screens"][0]
            self.assertEqual(record["picture"], {"at": a.json["at"], "width": width, "height": height})
            got = self.svc.get(f"/api/v1/screens/{screen['id']}/picture", key=key)
            self.assertEqual(got.status, 200)
            self.assertEqual(got.body, data)
            self.assertEqual(got.headers["content-type"], "image/jpeg")
            self.assertEqual(got.headers["cache-control"], "no-store")
            self.assertEqual(got.headers["x-picture-at"], a.json["at"])
            self.assertIn("X-Picture-At", got.headers["access-control-expose-headers"])
            self.age_pictures()
        self.assertEqual(self.svc.rows(f"SELECT COUNT(*) FROM screen_pictures WHERE screen_id = '{screen['id']}'"),
                         [("1",)])
        # A picture takes none of the room the studio sees.
        self.assertEqual(self.svc.workspace(key).json["used"]["bytes"], 0)

    def test_what_is_not_a_small_jpeg_is_refused(self):
        key = new_key()
        screen, secret = self.svc.pair(key)
        big_scan = b"\x12" * (256 * 1024)
        cases = [
            ("a PNG", b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4, 400, "not_a_picture"),
            ("nothing", b"", 400, "not_a_picture"),
            ("641 wide", jpeg(641, 100), 400, "not_a_picture"),
            ("641 high", jpeg(100, 641), 400, "not_a_picture"),
            ("no width", jpeg(0, 100), 400, "not_a_picture"),
            ("a lossless JPEG", jpeg(100, 100, frame=0xC3), 400, "not_a_picture"),
            ("cut off before its frame header", jpeg(100, 100)[:30], 400, "not_a_picture"),
            ("a scan before any frame header", b"\xff\xd8\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00" + jpeg(10, 10)[2:],
             400, "not_a_picture"),
            ("over 256 KiB", jpeg(640, 360, scan=big_scan), 413, "too_big"),
            ("over a megabyte", jpeg(640, 360, scan=big_scan * 5), 413, "too_big"),
        ]
        for label, data, status, error in cases:
            with self.subTest(label):
                a = self.send(secret, data)
                self.assertEqual((a.status, a.json and a.json["error"]), (status, error), a)
        # Just under the limit and at the largest size: taken.
        edge = jpeg(640, 640, scan=b"\x12" * (256 * 1024 - len(jpeg(640, 640, scan=b""))))
        self.assertEqual(len(edge), 256 * 1024)
        self.assertEqual(self.send(secret, edge).status, 200)
        self.assertEqual(self.svc.screens(key).json["screens"][0]["picture"]["width"], 640)

    def test_a_picture_needs_its_length(self):
        _, secret = self.svc.pair(new_key())
        c = http.client.HTTPConnection("127.0.0.1", self.svc.port, timeout=30)
        try:
            c.request("PUT", "/api/v1/player/picture", body=iter([jpeg(10, 10)]), encode_chunked=True,
                      headers={"Authorization": "Bearer " + secret, "Content-Type": "image/jpeg"})
            r = c.getresponse()
            self.assertEqual(r.status, 411, r.read())
        finally:
            c.close()

    def test_pictures_come_at_most_one_every_two_seconds(self):
        key = new_key()
        screen, secret = self.svc.pair(key)
        first = self.send(secret, jpeg(64, 64))
        self.assertEqual(first.status, 200)
        again = self.send(secret, jpeg(32, 32))
        self.assertEqual((again.status, again.json["error"]), (429, "too_many_tries"))
        self.assertIn(again.headers["retry-after"], ("1", "2"))
        self.assertEqual(self.svc.screens(key).json["screens"][0]["picture"]["width"], 64)
        # Once its pause is over the screen sends again.
        self.assertTrue(wait_until(lambda: self.send(secret, jpeg(32, 32)).status == 200, 10))
        self.assertEqual(self.svc.screens(key).json["screens"][0]["picture"]["width"], 32)

    def test_a_screen_sends_only_its_own_picture_and_a_studio_sees_only_its_own_screens(self):
        key, other_key = new_key(), new_key()
        mine, my_secret = self.svc.pair(key, name="Mine")
        theirs, their_secret = self.svc.pair(other_key, name="Theirs")
        self.assertEqual(self.send(their_secret, jpeg(100, 50)).status, 200)
        # Their secret placed its picture on their screen only.
        self.assertIsNone(self.svc.screens(key).json["screens"][0]["picture"])
        self.assertEqual(self.svc.get(f"/api/v1/screens/{mine['id']}/picture", key=key).status, 404)
        # Another workspace can neither read their picture nor ask their screen for one.
        self.assertEqual(self.svc.get(f"/api/v1/screens/{theirs['id']}/picture", key=key).json["error"], "not_found")
        before = self.svc.rows(f"SELECT look_seq FROM screen_pictures WHERE screen_id = '{theirs['id']}'")
        look = self.svc.request("POST", f"/api/v1/screens/{theirs['id']}/look", key=key, body={})
        self.assertEqual((look.status, look.json["error"]), (404, "not_found"))
        self.assertEqual(self.svc.rows(f"SELECT look_seq FROM screen_pictures WHERE screen_id = '{theirs['id']}'"), before)
        self.assertEqual(self.svc.get(f"/api/v1/screens/{theirs['id']}/picture", key=other_key).status, 200)
        # No secret, a made-up one, or a screen waiting for its pairing.
        self.assertEqual(self.svc.request("PUT", "/api/v1/player/picture", raw=jpeg(10, 10)).status, 401)
        self.assertEqual(self.send("ss_" + "x" * 32, jpeg(10, 10)).json["error"], "screen_unknown")
        waiting = self.svc.register()
        a = self.send(waiting["secret"], jpeg(10, 10))
        self.assertEqual((a.status, a.json["error"]), (409, "not_paired"))

    def test_a_disconnected_screen_keeps_no_picture_and_its_secret_sends_none(self):
        key = new_key()
        screen, secret = self.svc.pair(key)
        self.assertEqual(self.send(secret, jpeg(200, 100)).status, 200)
        self.assertEqual(self.svc.request("DELETE", f"/api/v1/screens/{screen['id']}", key=key).status, 200)
        self.assertEqual(self.svc.rows(f"SELECT COUNT(*) FROM screen_pictures WHERE screen_id = '{screen['id']}'"),
                         [("0",)])
        self.age_pictures()
        a = self.send(secret, jpeg(200, 100))
        self.assertEqual((a.status, a.json["error"]), (401, "screen_unknown"))
        self.assertEqual(self.svc.rows(f"SELECT COUNT(*) FROM screen_pictures WHERE screen_id = '{screen['id']}'"),
                         [("0",)])

    def test_look_now_wakes_the_long_wait_with_a_moved_picture_seq(self):
        key = new_key()
        screen, secret = self.svc.pair(key)
        first = self.svc.get("/api/v1/player/events?after=-1&wait=0", key=secret).json
        self.assertEqual(first["picture_seq"], 0)
        for _ in range(2):
            t = LongPoll(self.svc.request, secret, first["seq"])
            t.start()
            time.sleep(0.3)
            a = self.svc.request("POST", f"/api/v1/screens/{screen['id']}/look", key=key, body={})
            self.assertEqual((a.status, a.json), (200, {"ok": True}))
            t.join(30)
            self.assertLess(t.seconds, 15)  # woken by the look, not by its 20 s running out
            self.assertEqual(t.answer.json["picture_seq"], first["picture_seq"] + 1)
            self.assertGreater(t.answer.json["seq"], first["seq"])
            self.assertEqual(t.answer.json["show_seq"], first["show_seq"])  # nothing else to fetch
            first = t.answer.json
        # A look asks; it makes no picture of its own.
        self.assertIsNone(self.svc.screens(key).json["screens"][0]["picture"])
        bad = self.svc.request("POST", f"/api/v1/screens/{screen['id']}/look", key=key, raw=b"[1",
                               headers={"Content-Type": "application/json"})
        self.assertEqual(bad.status, 400)

    def test_the_workspace_tells_the_quiet_minutes(self):
        self.assertEqual(self.svc.workspace(new_key()).json["quiet_minutes"], 3)


class OlderDatabase(unittest.TestCase):
    def test_a_database_from_before_pictures_gains_them_at_start(self):
        svc = Service()
        try:
            key = new_key()
            screen, secret = svc.pair(key)
            self.assertEqual(svc.workspace(key).json["quiet_minutes"], 15)
            svc.stop()
            svc.sql("DROP TABLE screen_pictures")
            svc.start()
            self.assertIsNone(svc.screens(key).json["screens"][0]["picture"])
            a = svc.request("PUT", "/api/v1/player/picture", key=secret, raw=jpeg(40, 30),
                            headers={"Content-Type": "image/jpeg"})
            self.assertEqual(a.status, 200, a)
            self.assertEqual(svc.screens(key).json["screens"][0]["picture"]["height"], 30)
        finally:
            svc.close()


if __name__ == "__main__":
    unittest.main()
