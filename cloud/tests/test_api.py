"""Every request of the studio's API and of the screens' API, with their errors, against the
service running as a real process on 127.0.0.1 (SQLite, or PostgreSQL with VANSIG_CLOUD_DB)."""
import datetime
import http.client
import json
import os
import re
import threading
import time
import unittest

from harness import LongPoll, Service, new_key, sha, stop_postgres

PNG = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 40
MP4 = bytes(reversed(range(256))) * 3000


def tearDownModule():
    stop_postgres()


class StudioApi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = Service("--limit-screens", "3", "--limit-bytes", "1000000", "--limit-file-bytes", "800000",
                          "--poll-minutes", "2", "--claim-pause-ms", "50")

    @classmethod
    def tearDownClass(cls):
        cls.svc.close()

    def test_workspace_exists_from_the_first_request_and_reports_use_and_limits(self):
        key = new_key()
        a = self.svc.workspace(key)
        self.assertEqual(a.status, 200, a)
        self.assertEqual(a.json, {"used": {"screens": 0, "bytes": 0},
                                  "limits": {"screens": 3, "bytes": 1000000, "file_bytes": 800000},
                                  "poll_minutes": 2, "quiet_minutes": 15})
        self.svc.upload(key, PNG)
        self.svc.upload(key, PNG)  # the same bytes again count once
        self.svc.pair(key)
        self.assertEqual(self.svc.workspace(key).json["used"], {"screens": 1, "bytes": len(PNG)})
        self.assertEqual(self.svc.screens(key).json["screens"][0]["name"], "Window")

    def test_keys_of_the_wrong_form_are_refused(self):
        good = new_key()
        for label, header in [
            ("none", None),
            ("not bearer", "Basic " + good),
            ("other prefix", "Bearer xx_" + good[3:]),
            ("too short", "Bearer vs_" + "a" * 39),
            ("too long", "Bearer vs_" + "a" * 61),
            ("not base64url", "Bearer vs_" + "a" * 42 + "+"),
        ]:
            with self.subTest(label):
                a = self.svc.get("/api/v1/workspace", headers={"Authorization": header} if header else {})
                self.assertEqual(a.status, 401, a)
                self.assertEqual(a.json["error"], "bad_key")
        # A key adopted from another computer may have 40 to 60 characters after the prefix.
        for n in (40, 60):
            self.assertEqual(self.svc.workspace("vs_" + "b" * n).status, 200)

    def test_pairing_by_code_gives_the_screen_record(self):
        key = new_key()
        reg = self.svc.register({"width": 1080, "height": 1920})
        typed = reg["code"][:3].lower() + "-" + reg["code"][3:] + " "
        # The studio takes everything but letters and digits out; the service does the same.
        a = self.svc.request("POST", "/api/v1/screens/claim", key=key, body={"code": typed, "name": "  Counter "})
        self.assertEqual(a.status, 201, a)
        s = a.json["screen"]
        self.assertEqual(s["name"], "Counter")
        self.assertIsNone(s["seen"])
        self.assertIsNone(s["published"])
        self.assertIsNone(s["linked"])
        self.assertEqual(s["device"], {"width": 1080, "height": 1920})
        self.assertEqual(s["sync_url"], self.svc.base + "/api/v1/player/show")
        created = datetime.datetime.fromisoformat(s["created"].replace("Z", "+00:00"))
        self.assertLess(abs(time.time() - created.timestamp()), 60)
        # A code is usable once.
        again = self.svc.request("POST", "/api/v1/screens/claim", key=new_key(), body={"code": reg["code"], "name": "x"})
        self.assertEqual((again.status, again.json["error"]), (404, "code_not_found"))
        # The screen now sees its workspace.
        show = self.svc.get("/api/v1/player/show", key=reg["secret"])
        self.assertEqual((show.json["paired"], show.json["screen"]["name"], show.json["show"]), (True, "Counter", None))

    def test_claim_errors(self):
        key = new_key()
        cases = [
            ("unknown code", {"code": "ABC234", "name": "x"}, 404, "code_not_found"),
            ("short code", {"code": "ABC", "name": "x"}, 404, "code_not_found"),
            ("no code", {"name": "x"}, 400, "bad_request"),
            ("name too long", {"code": "ABC234", "name": "n" * 61}, 400, "bad_request"),
        ]
        for label, body, status, code in cases:
            with self.subTest(label):
                a = self.svc.request("POST", "/api/v1/screens/claim", key=key, body=body)
                self.assertEqual((a.status, a.json["error"]), (status, code), a)
                self.assertTrue(a.json["message"])
        # An empty name is the studio's "My screen".
        reg = self.svc.register()
        a = self.svc.request("POST", "/api/v1/screens/claim", key=new_key(), body={"code": reg["code"], "name": None})
        self.assertEqual(a.json["screen"]["name"], "My screen")

    def test_screen_limit(self):
        key = new_key()
        for i in range(3):
            self.svc.pair(key, f"S{i}")
        reg = self.svc.register()
        a = self.svc.request("POST", "/api/v1/screens/claim", key=key, body={"code": reg["code"], "name": "4th"})
        self.assertEqual((a.status, a.json["error"]), (403, "screen_limit"))
        b = self.svc.request("POST", "/api/v1/screens", key=key, body={"name": "card"})
        self.assertEqual((b.status, b.json["error"]), (403, "screen_limit"))
        # The refused screen's code still works for a workspace with room.
        c = self.svc.request("POST", "/api/v1/screens/claim", key=new_key(), body={"code": reg["code"], "name": "x"})
        self.assertEqual(c.status, 201)

    def test_connect_card_screen_joins_once(self):
        key = new_key()
        a = self.svc.request("POST", "/api/v1/screens", key=key, body={"name": "Lobby"})
        self.assertEqual(a.status, 201, a)
        s = a.json["screen"]
        self.assertEqual((s["linked"], s["seen"], s["name"]), ("card", None, "Lobby"))
        self.assertTrue(s["sync_url"].startswith(self.svc.base + "/api/v1/player/join/"))
        listed = self.svc.screens(key).json["screens"]
        self.assertEqual([x["linked"] for x in listed], ["card"])
        path = s["sync_url"][len(self.svc.base):]
        j = self.svc.request("POST", path, body={"device": {"width": 1280, "height": 720}})
        self.assertEqual(j.status, 201, j)
        secret = j.json["secret"]
        self.assertEqual(self.svc.request("POST", path, body={}).json["error"], "card_used")
        listed = self.svc.screens(key).json["screens"][0]
        self.assertEqual((listed["id"], listed["linked"], listed["device"]), (s["id"], None, {"width": 1280, "height": 720}))
        show = self.svc.get("/api/v1/player/show", key=secret)
        self.assertEqual((show.json["paired"], show.json["screen"]["id"]), (True, s["id"]))

    def test_rename_and_remove(self):
        key = new_key()
        s, secret = self.svc.pair(key)
        a = self.svc.request("PATCH", f"/api/v1/screens/{s['id']}", key=key, body={"name": "Kitchen"})
        self.assertEqual((a.status, a.json["screen"]["name"]), (200, "Kitchen"))
        for body in ({"name": ""}, {"name": "   "}, {"name": 5}, {}):
            self.assertEqual(self.svc.request("PATCH", f"/api/v1/screens/{s['id']}", key=key, body=body).status, 400)
        d = self.svc.request("DELETE", f"/api/v1/screens/{s['id']}", key=key)
        self.assertEqual((d.status, d.json), (200, {"ok": True}))
        self.assertEqual(self.svc.screens(key).json["screens"], [])
        # Disconnecting revokes the screen's secret.
        for method, path, body in [("GET", "/api/v1/player/show", None), ("POST", "/api/v1/player/report", {"state": "x"}),
                                   ("GET", "/api/v1/player/events?wait=0", None)]:
            a = self.svc.request(method, path, key=secret, body=body)
            self.assertEqual((a.status, a.json["error"]), (401, "screen_unknown"), path)
        self.assertEqual(self.svc.request("DELETE", f"/api/v1/screens/{s['id']}", key=key).status, 404)

    def test_publish_asks_for_missing_media_then_the_screen_gets_the_show(self):
        key = new_key()
        s, secret = self.svc.pair(key)
        files = [("001-welcome_10s.jpg", PNG), ("002-menu_10s.jpg", PNG), ("003-video.mp4", MP4)]
        a = self.svc.publish(key, s["id"], files)
        self.assertEqual((a.status, a.json["error"]), (409, "media_missing"))
        self.assertEqual(a.json["missing"], [sha(PNG), sha(MP4)])  # each once, in file order
        self.assertEqual(self.svc.upload(key, PNG).status, 201)
        self.assertEqual(self.svc.publish(key, s["id"], files).json["missing"], [sha(MP4)])
        up = self.svc.upload(key, MP4)
        self.assertEqual((up.status, up.json), (201, {"sha256": sha(MP4), "size": len(MP4)}))
        self.assertEqual(self.svc.upload(key, MP4).status, 200)  # already here: nothing more to send
        ok = self.svc.publish(key, s["id"], files, version="20261213-130000-beef", name="Lunch")
        self.assertEqual(ok.status, 200, ok)
        self.assertEqual(ok.json["screen"]["published"]["version"], "20261213-130000-beef")
        listed = self.svc.screens(key).json["screens"][0]["published"]
        self.assertEqual((listed["version"], listed["name"]), ("20261213-130000-beef", "Lunch"))

        show = self.svc.get("/api/v1/player/show", key=secret)
        self.assertEqual(show.status, 200)
        body = show.json["show"]
        self.assertEqual(body["version"], "20261213-130000-beef")
        self.assertEqual(body["settings"]["transition_ms"], 600)
        self.assertEqual([f["name"] for f in body["files"]], [n for n, _ in files])
        got = self.svc.get(body["files"][2]["url"][len(self.svc.base):], key=secret)
        self.assertEqual((got.status, sha(got.body)), (200, sha(MP4)))

    def test_publish_body_errors(self):
        key = new_key()
        s, _ = self.svc.pair(key)
        good = {"name": "a.jpg", "sha256": sha(PNG), "size": len(PNG)}
        self.svc.upload(key, PNG)
        cases = [
            ("no version", {"name": "x", "files": [good], "settings": {}}),
            ("files not a list", {"version": "v", "files": {}, "settings": {}}),
            ("upper-case hash", {"version": "v", "files": [dict(good, sha256=sha(PNG).upper())], "settings": {}}),
            ("path in a name", {"version": "v", "files": [dict(good, name="../a.jpg")], "settings": {}}),
            ("negative size", {"version": "v", "files": [dict(good, size=-1)], "settings": {}}),
            ("wrong size", {"version": "v", "files": [dict(good, size=len(PNG) + 1)], "settings": {}}),
            ("settings not an object", {"version": "v", "files": [good], "settings": []}),
        ]
        for label, body in cases:
            with self.subTest(label):
                a = self.svc.request("PUT", f"/api/v1/screens/{s['id']}/show", key=key, body=body)
                self.assertEqual((a.status, a.json["error"]), (400, "bad_request"), a)

    def test_publish_to_many_screens_is_all_or_nothing(self):
        key, other = new_key(), new_key()
        (a, secret_a), (b, secret_b) = self.svc.pair(key), self.svc.pair(key)
        stranger, _ = self.svc.pair(other)
        self.svc.upload(key, PNG)
        files = [("001-a_10s.jpg", PNG)]

        def send(screens, version, files=files):
            body = {"screens": screens, "version": version, "name": "All",
                    "files": [{"name": n, "sha256": sha(d), "size": len(d)} for n, d in files], "settings": {}}
            return self.svc.request("POST", "/api/v1/publish", key=key, body=body)

        def versions():
            return [(s["published"] or {}).get("version") for s in self.svc.screens(key).json["screens"]]

        # A screen of another workspace, or a file not sent yet: nobody gets the show.
        wrong = send([a["id"], stranger["id"]], "v-wrong")
        self.assertEqual((wrong.status, wrong.json["error"], wrong.json["unknown"]), (404, "not_found", [stranger["id"]]))
        late = send([a["id"], b["id"]], "v-late", files + [("002-b.mp4", MP4)])
        self.assertEqual((late.status, late.json["missing"]), (409, [sha(MP4)]))
        self.assertEqual(versions(), [None, None])

        ok = send([b["id"], a["id"], b["id"]], "v-all")  # named twice: sent once
        self.assertEqual(ok.status, 200, ok)
        self.assertEqual([s["id"] for s in ok.json["screens"]], [b["id"], a["id"]])
        self.assertEqual(versions(), ["v-all", "v-all"])
        for secret in (secret_a, secret_b):
            self.assertEqual(self.svc.get("/api/v1/player/show", key=secret).json["show"]["version"], "v-all")

        for label, screens in [("none", []), ("not a list", a["id"]), ("not text", [1]), ("too many", ["x"] * 1001)]:
            with self.subTest(label):
                bad = send(screens, "v-bad")
                self.assertEqual((bad.status, bad.json["error"]), (400, "bad_request"), bad)
        self.assertEqual(self.svc.get("/api/v1/publish", key=key).status, 405)

    def test_upload_limits(self):
        key = new_key()
        big = b"x" * 800001
        a = self.svc.upload(key, big)
        self.assertEqual((a.status, a.json["error"]), (413, "too_big"))
        self.assertIn("too big", a.json["message"])
        # Room: 1,000,000 bytes per workspace.
        self.assertEqual(self.svc.upload(key, b"a" * 700000).status, 201)
        b = self.svc.upload(key, b"b" * 400000)
        self.assertEqual((b.status, b.json["error"]), (413, "room_full"))
        self.assertEqual(self.svc.workspace(key).json["used"]["bytes"], 700000)
        c = self.svc.request("PUT", "/api/v1/media/" + "0" * 63, key=key, raw=b"x")
        self.assertEqual(c.status, 400)

    def test_identify_message_and_clear_reach_a_waiting_screen_within_seconds(self):
        key = new_key()
        s, secret = self.svc.pair(key)
        first = self.svc.get("/api/v1/player/events?wait=0", key=secret).json
        self.assertIsNone(first["message"])
        t = LongPoll(self.svc.request, secret, first["seq"])
        t.start()
        time.sleep(0.5)
        a = self.svc.request("POST", f"/api/v1/screens/{s['id']}/identify", key=key, body={"seconds": 60, "text": "Back   soon "})
        self.assertEqual((a.status, a.json), (200, {"ok": True}))
        t.join(25)
        ev = t.answer.json
        self.assertLess(t.seconds, 5)
        self.assertEqual(ev["message"]["text"], "Back soon")
        self.assertGreater(ev["seq"], first["seq"])

        self.svc.request("POST", f"/api/v1/screens/{s['id']}/identify", key=key, body={"seconds": 20})
        ev2 = self.svc.get(f"/api/v1/player/events?after={ev['seq']}&wait=5", key=secret).json
        self.assertIsNotNone(ev2["identify_until"])
        self.assertEqual(ev2["message"]["text"], "Back soon")
        self.svc.request("POST", f"/api/v1/screens/{s['id']}/identify", key=key, body={"clear": True, "seconds": 3})
        ev3 = self.svc.get(f"/api/v1/player/events?after={ev2['seq']}&wait=5", key=secret).json
        self.assertIsNone(ev3["message"])
        for body in ({"seconds": 0}, {"seconds": 3601}, {"seconds": 20, "text": "x" * 201}, {"seconds": "20"}):
            self.assertEqual(self.svc.request("POST", f"/api/v1/screens/{s['id']}/identify", key=key, body=body).status, 400, body)

    def test_a_new_show_a_rename_and_a_disconnection_reach_a_waiting_screen_at_once(self):
        key = new_key()
        s, secret = self.svc.pair(key)
        first = self.svc.get("/api/v1/player/events?wait=0", key=secret).json
        self.svc.upload(key, b"slide one")
        seq, show_seq = first["seq"], first["show_seq"]
        for change in (lambda: self.svc.publish(key, s["id"], [("001-a_5s.jpg", b"slide one")]),
                       lambda: self.svc.request("PATCH", f"/api/v1/screens/{s['id']}", key=key, body={"name": "Door"})):
            t = LongPoll(self.svc.request, secret, seq)
            t.start()
            time.sleep(0.5)
            self.assertEqual(change().status, 200)
            t.join(25)
            self.assertLess(t.seconds, 10)  # woken by the change, not by its 20 s running out
            ev = t.answer.json
            # The screen tells a new show or name by show_seq and asks for it at once.
            self.assertGreater(ev["show_seq"], show_seq)
            seq, show_seq = ev["seq"], ev["show_seq"]
        t = LongPoll(self.svc.request, secret, seq)
        t.start()
        time.sleep(0.5)
        self.assertEqual(self.svc.request("DELETE", f"/api/v1/screens/{s['id']}", key=key).status, 200)
        t.join(25)
        self.assertLess(t.seconds, 10)
        self.assertEqual((t.answer.status, t.answer.json["error"]), (401, "screen_unknown"))

    def test_a_long_poll_with_nothing_new_ends_after_its_wait(self):
        key = new_key()
        _, secret = self.svc.pair(key)
        seq = self.svc.get("/api/v1/player/events?wait=0", key=secret).json["seq"]
        started = time.time()
        a = self.svc.get(f"/api/v1/player/events?after={seq}&wait=1", key=secret)
        self.assertEqual((a.status, a.json["seq"]), (200, seq))
        self.assertGreaterEqual(time.time() - started, 0.9)

    def test_long_waits_on_one_kept_connection_are_answered_and_it_serves_on(self):
        # The connection is parked between its requests and during each wait: every answer must
        # still come on it, in order, and a change must wake both of a screen's waits.
        key = new_key()
        s, secret = self.svc.pair(key)
        auth = {"Authorization": "Bearer " + secret}
        c = http.client.HTTPConnection("127.0.0.1", self.svc.port, timeout=30)
        def get(path):
            c.request("GET", path, headers=auth)
            r = c.getresponse()
            return r.status, json.loads(r.read())
        status, first = get("/api/v1/player/events?wait=0")
        self.assertEqual(status, 200)
        seq = first["seq"]
        other = LongPoll(self.svc.request, secret, seq)
        other.start()
        def identify():
            time.sleep(0.5)
            self.svc.request("POST", f"/api/v1/screens/{s['id']}/identify", key=key, body={"seconds": 60})
        threading.Thread(target=identify).start()
        started = time.time()
        status, woken = get(f"/api/v1/player/events?after={seq}&wait=20")
        self.assertEqual(status, 200)
        self.assertLess(time.time() - started, 10)
        self.assertGreater(woken["seq"], seq)
        self.assertIsNotNone(woken["identify_until"])
        other.join(25)
        self.assertEqual((other.answer.status, other.answer.json["seq"]), (200, woken["seq"]))
        self.assertLess(other.seconds, 10)
        status, show = get("/api/v1/player/show")
        self.assertEqual((status, show["paired"]), (200, True))
        started = time.time()
        status, quiet = get(f"/api/v1/player/events?after={woken['seq']}&wait=1")
        self.assertEqual((status, quiet["seq"]), (200, woken["seq"]))
        self.assertGreaterEqual(time.time() - started, 0.9)
        status, _ = get("/api/v1/player/events?wait=0")
        self.assertEqual(status, 200)
        c.close()

    def test_cross_origin_requests_from_the_studio_page_are_allowed(self):
        a = self.svc.request("OPTIONS", "/api/v1/screens", headers={
            "Origin": "vansig://studio", "Access-Control-Request-Method": "GET",
            "Access-Control-Request-Headers": "authorization"})
        self.assertEqual(a.status, 204)
        self.assertIn("Authorization", a.headers["access-control-allow-headers"])
        self.assertEqual(self.svc.workspace(new_key()).headers["access-control-allow-origin"], "*")
        # Also on the answer to a finished upload, which the page reads from a PUT.
        key = new_key()
        for data in (b"cross-origin upload", b""):
            self.assertEqual(self.svc.upload(key, data).headers["access-control-allow-origin"], "*", data)


class ScreenApi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = Service("--poll-minutes", "3", "--claim-pause-ms", "0")

    @classmethod
    def tearDownClass(cls):
        cls.svc.close()

    def test_register_gives_a_secret_and_a_code_without_look_alikes(self):
        # The alphabet the API document promises, which screens and people go by.
        with open(os.path.join(os.path.dirname(__file__), "..", "API.md")) as f:
            alphabet = re.search(r"Codes are six characters from\s+`([A-Z0-9]+)`", f.read()).group(1)
        self.assertFalse(set(alphabet) & set("0O1ILUV"), alphabet)
        codes = set()
        for _ in range(20):
            r = self.svc.register()
            self.assertRegex(r["code"], f"^[{alphabet}]{{6}}$")
            self.assertGreaterEqual(len(r["secret"]) - 3, 22)  # at least 128 random bits
            codes.add(r["code"])
        self.assertEqual(len(codes), 20)
        a = self.svc.request("POST", "/api/v1/player/register", raw=b"{not json", headers={"Content-Type": "application/json"})
        self.assertEqual(a.status, 400)

    def test_poll_etag_gives_304_until_something_changes(self):
        key = new_key()
        s, secret = self.svc.pair(key)
        first = self.svc.get("/api/v1/player/show", key=secret)
        etag = first.headers["etag"]
        same = self.svc.get("/api/v1/player/show", key=secret, headers={"If-None-Match": etag})
        self.assertEqual((same.status, same.body), (304, b""))
        spread = {int(self.svc.get("/api/v1/player/show", key=secret, headers={"If-None-Match": etag}).headers["x-poll-after"])
                  for _ in range(15)}
        self.assertTrue(all(144 <= s <= 216 for s in spread), spread)  # 180 s ± 20 %
        self.assertGreater(len(spread), 1)
        self.svc.upload(key, PNG)
        self.svc.publish(key, s["id"], [("001-a_10s.jpg", PNG)])
        changed = self.svc.get("/api/v1/player/show", key=secret, headers={"If-None-Match": etag})
        self.assertEqual(changed.status, 200)
        self.assertNotEqual(changed.headers["etag"], etag)
        self.svc.request("PATCH", f"/api/v1/screens/{s['id']}", key=key, body={"name": "New name"})
        renamed = self.svc.get("/api/v1/player/show", key=secret, headers={"If-None-Match": changed.headers["etag"]})
        self.assertEqual((renamed.status, renamed.json["screen"]["name"]), (200, "New name"))

    def test_report_sets_what_the_studio_reads_and_tells_a_wrong_clock(self):
        key = new_key()
        s, secret = self.svc.pair(key)
        wrong = (datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=10)).isoformat()
        a = self.svc.request("POST", "/api/v1/player/report", key=secret,
                             body={"state": "card", "playing": "20261213-120000-0a3f", "clock": wrong,
                                   "device": {"width": 3840, "height": 2160}})
        self.assertEqual(a.status, 200, a)
        self.assertAlmostEqual(a.json["clock_offset_seconds"], -600, delta=5)
        seen = self.svc.screens(key).json["screens"][0]
        self.assertEqual((seen["seen"]["state"], seen["seen"]["playing"]), ("card", "20261213-120000-0a3f"))
        self.assertTrue(seen["seen"]["clock_wrong"])
        self.assertEqual(seen["device"], {"width": 3840, "height": 2160})
        at = datetime.datetime.fromisoformat(seen["seen"]["at"].replace("Z", "+00:00"))
        self.assertLess(abs(time.time() - at.timestamp()), 60)
        ok = self.svc.request("POST", "/api/v1/player/report", key=secret,
                              body={"state": "off", "playing": None, "clock": int(time.time() * 1000)})
        self.assertEqual(ok.status, 200)
        seen = self.svc.screens(key).json["screens"][0]["seen"]
        self.assertEqual((seen["state"], seen["playing"], seen["clock_wrong"]), ("off", None, False))
        for body in ({"state": "x" * 33}, {"clock": "yesterday"}, {"playing": 5}):
            self.assertEqual(self.svc.request("POST", "/api/v1/player/report", key=secret, body=body).status, 400, body)

    def test_media_downloads_resume_with_byte_ranges(self):
        key = new_key()
        s, secret = self.svc.pair(key)
        self.svc.upload(key, MP4)
        path = "/api/v1/player/media/" + sha(MP4)
        n = len(MP4)
        cases = [
            ("bytes=0-99", 206, MP4[:100], f"bytes 0-99/{n}"),
            ("bytes=1000-", 206, MP4[1000:], f"bytes 1000-{n - 1}/{n}"),
            ("bytes=-10", 206, MP4[-10:], f"bytes {n - 10}-{n - 1}/{n}"),
            (f"bytes=5-{n * 2}", 206, MP4[5:], f"bytes 5-{n - 1}/{n}"),
            ("bytes=0-1,5-6", 200, MP4, None),  # several ranges: the whole file
            ("bytes=9-3", 200, MP4, None),      # not a range: the whole file
        ]
        for rng, status, body, content_range in cases:
            with self.subTest(rng):
                a = self.svc.get(path, key=secret, headers={"Range": rng})
                self.assertEqual((a.status, a.body == body), (status, True), a.status)
                self.assertEqual(a.headers.get("content-range"), content_range)
        past = self.svc.get(path, key=secret, headers={"Range": f"bytes={n}-"})
        self.assertEqual((past.status, past.headers["content-range"]), (416, f"bytes */{n}"))
        head = self.svc.request("HEAD", path, key=secret)
        self.assertEqual((head.status, head.headers["content-length"], head.body), (200, str(n), b""))
        self.assertEqual(self.svc.get("/api/v1/player/media/" + sha(b"other"), key=secret).status, 404)
        self.assertEqual(self.svc.get(path, key="ss_" + "x" * 32).status, 401)

    def test_an_expired_code_no_longer_pairs_and_the_next_poll_shows_a_new_one(self):
        r = self.svc.register()
        a = self.svc.get("/api/v1/player/show", key=r["secret"])
        self.assertEqual((a.json["paired"], a.json["code"], a.json["poll_seconds"]), (False, r["code"], 5))
        self.assertEqual(self.svc.get("/api/v1/player/show", key=r["secret"], headers={"If-None-Match": a.headers["etag"]}).status, 304)
        expires = datetime.datetime.fromisoformat(r["code_expires"].replace("Z", "+00:00")).timestamp()
        self.assertAlmostEqual(expires - time.time(), 600, delta=30)
        # Ten minutes later (the record aged by hand):
        self.svc.sql(f"UPDATE screens SET code_expires = {int(time.time() * 1000) - 1} WHERE code = '{r['code']}'")
        key = new_key()
        old = self.svc.request("POST", "/api/v1/screens/claim", key=key, body={"code": r["code"], "name": "x"})
        self.assertEqual(old.json["error"], "code_not_found")
        b = self.svc.get("/api/v1/player/show", key=r["secret"], headers={"If-None-Match": a.headers["etag"]})
        self.assertEqual(b.status, 200)
        self.assertNotEqual(b.json["code"], r["code"])
        ok = self.svc.request("POST", "/api/v1/screens/claim", key=key, body={"code": b.json["code"], "name": "x"})
        self.assertEqual(ok.status, 201)

    def test_unknown_routes_and_methods(self):
        key = new_key()
        self.assertEqual(self.svc.get("/api/v1/nothing", key=key).status, 404)
        self.assertEqual(self.svc.request("DELETE", "/api/v1/workspace", key=key).status, 405)
        self.assertEqual(self.svc.get("/healthz").json, {"ok": True, "db": True, "media": True})


if __name__ == "__main__":
    unittest.main()
