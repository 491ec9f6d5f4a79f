"""What the screens played, hour by hour: a screen sends its own hours with its reports, the
service checks every field and keeps 31 days, and a workspace reads only its own screens' hours."""
import time
import unittest

from harness import Service, new_key, stop_postgres, wait_until

HOUR = 3600 * 1000


def tearDownModule():
    stop_postgres()


def iso(ms):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(ms / 1000))


def this_hour():
    now = int(time.time() * 1000)
    return now - now % HOUR


class Played(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = Service("--housekeeping-seconds", "1")

    @classmethod
    def tearDownClass(cls):
        cls.svc.close()

    def report(self, secret, played):
        return self.svc.request("POST", "/api/v1/player/report", key=secret,
                                body={"state": "playing", "playing": None, "played": played})

    def played(self, key, screen_id, query=""):
        return self.svc.get(f"/api/v1/screens/{screen_id}/played{query}", key=key)

    def test_hours_are_stored_replaced_as_they_grow_and_read_back_in_order(self):
        key = new_key()
        screen, secret = self.svc.pair(key)
        h = this_hour()
        first = [{"hour": iso(h - HOUR), "dark": 600, "slides": {"001-menu.jpg": 3000}},
                 {"hour": iso(h), "dark": 0, "slides": {"001-menu.jpg": 60}}]
        self.assertEqual(self.report(secret, first).status, 200)
        # The running hour comes again, whole, as the screen has counted it further.
        grown = [{"hour": iso(h), "dark": 30, "slides": {"001-menu.jpg": 100, "002-tea_8s.jpg": 40}}]
        self.assertEqual(self.report(secret, grown).status, 200)
        a = self.played(key, screen["id"])
        self.assertEqual(a.status, 200, a)
        self.assertEqual(a.json["hours"], [
            {"hour": iso(h - HOUR).replace("Z", ".000Z"), "dark": 600, "slides": {"001-menu.jpg": 3000}},
            {"hour": iso(h).replace("Z", ".000Z"), "dark": 30, "slides": {"001-menu.jpg": 100, "002-tea_8s.jpg": 40}},
        ])
        # from/to choose the hours; an hour that began before `from` still overlaps it.
        only = self.played(key, screen["id"], f"?from={iso(h - HOUR + 60_000)}&to={iso(h)}")
        self.assertEqual([x["dark"] for x in only.json["hours"]], [600])
        # The same with the address's own escaping of ":".
        escaped = self.played(key, screen["id"], f"?from={iso(h - HOUR + 60_000)}&to={iso(h)}".replace(":", "%3A"))
        self.assertEqual(escaped.json["hours"], only.json["hours"])
        # A report without hours changes none.
        self.assertEqual(self.svc.request("POST", "/api/v1/player/report", key=secret, body={"state": "off"}).status, 200)
        self.assertEqual(len(self.played(key, screen["id"]).json["hours"]), 2)

    def test_every_field_is_checked_and_a_bad_report_stores_nothing(self):
        key = new_key()
        screen, secret = self.svc.pair(key)
        h = iso(this_hour())
        many = {f"{n:03d}-x.jpg": 1 for n in range(101)}
        cases = [
            ("not a list", {"hour": h}),
            ("25 hours", [{"hour": iso(this_hour() - n * HOUR), "dark": 1} for n in range(25)]),
            ("no hour", [{"dark": 10}]),
            ("an hour that is not a time", [{"hour": "today", "dark": 10}]),
            ("not on a whole hour", [{"hour": iso(this_hour() + 7 * 60_000), "dark": 10}]),
            ("more seconds than an hour", [{"hour": h, "dark": 1800, "slides": {"001-a.jpg": 1801}}]),
            ("negative seconds", [{"hour": h, "dark": -1}]),
            ("seconds as text", [{"hour": h, "slides": {"001-a.jpg": "60"}}]),
            ("a path for a name", [{"hour": h, "slides": {"../001-a.jpg": 60}}]),
            ("a name too long", [{"hour": h, "slides": {"001-" + "a" * 120 + ".jpg": 60}}]),
            ("101 slides", [{"hour": h, "slides": many}]),
            ("the same hour twice", [{"hour": h, "dark": 1}, {"hour": h, "dark": 2}]),
            ("another field", [{"hour": h, "dark": 1, "who": "me"}]),
        ]
        for label, played in cases:
            with self.subTest(label):
                a = self.report(secret, played)
                self.assertEqual((a.status, a.json["error"]), (400, "bad_request"), a)
        self.assertEqual(self.played(key, screen["id"]).json["hours"], [])
        # At the limits: 24 hours and 100 slides are taken.
        edge = [{"hour": iso(this_hour() - n * HOUR), "dark": 0} for n in range(23)]
        edge.append({"hour": iso(this_hour() - 23 * HOUR), "slides": {k: 0 for k in list(many)[:100]}})
        self.assertEqual(self.report(secret, edge).status, 200)
        self.assertEqual(len(self.played(key, screen["id"], f"?from={iso(this_hour() - 30 * HOUR)}").json["hours"]), 24)

    def test_hours_outside_the_31_days_are_left_out_not_refused(self):
        key = new_key()
        screen, secret = self.svc.pair(key)
        long_ago = iso(this_hour() - 40 * 24 * HOUR)
        far_ahead = iso(this_hour() + 3 * 24 * HOUR)
        a = self.report(secret, [{"hour": long_ago, "dark": 5}, {"hour": far_ahead, "dark": 5},
                                 {"hour": iso(this_hour()), "dark": 5}])
        self.assertEqual(a.status, 200, a)
        self.assertEqual(self.svc.rows(f"SELECT COUNT(*) FROM screen_played WHERE screen_id = '{screen['id']}'"), [("1",)])

    def test_housekeeping_forgets_hours_older_than_31_days(self):
        key = new_key()
        screen, secret = self.svc.pair(key)
        self.assertEqual(self.report(secret, [{"hour": iso(this_hour() - HOUR), "dark": 5},
                                              {"hour": iso(this_hour()), "dark": 6}]).status, 200)
        # The first hour is made 32 days old, as if the screen had sent it then.
        self.svc.sql(f"UPDATE screen_played SET hour = hour - {32 * 24 * HOUR} WHERE dark = 5 AND screen_id = '{screen['id']}'")
        count = f"SELECT COUNT(*) FROM screen_played WHERE screen_id = '{screen['id']}'"
        self.assertTrue(wait_until(lambda: self.svc.rows(count) == [("1",)], 15))

    def test_a_screen_sends_only_its_own_hours_and_a_workspace_reads_only_its_own(self):
        key, other_key = new_key(), new_key()
        mine, _ = self.svc.pair(key, name="Mine")
        theirs, their_secret = self.svc.pair(other_key, name="Theirs")
        self.assertEqual(self.report(their_secret, [{"hour": iso(this_hour()), "dark": 9}]).status, 200)
        # Their secret placed the hours on their screen only.
        self.assertEqual(self.played(key, mine["id"]).json["hours"], [])
        self.assertEqual(self.played(other_key, theirs["id"]).json["hours"][0]["dark"], 9)
        a = self.played(key, theirs["id"])
        self.assertEqual((a.status, a.json["error"]), (404, "not_found"))
        self.assertEqual(self.report("ss_not-a-screen-secret", [{"hour": iso(this_hour()), "dark": 9}]).status, 401)
        # Bad spans are refused.
        for query in ("?from=yesterday", f"?from={iso(this_hour())}&to={iso(this_hour() - HOUR)}",
                      f"?from={iso(this_hour() - 32 * 24 * HOUR)}&to={iso(this_hour())}"):
            with self.subTest(query):
                self.assertEqual(self.played(key, mine["id"], query).status, 400)

    def test_a_disconnected_screen_keeps_no_hours(self):
        key = new_key()
        screen, secret = self.svc.pair(key)
        self.assertEqual(self.report(secret, [{"hour": iso(this_hour()), "dark": 9}]).status, 200)
        self.assertEqual(self.svc.request("DELETE", f"/api/v1/screens/{screen['id']}", key=key).status, 200)
        self.assertEqual(self.svc.rows(f"SELECT COUNT(*) FROM screen_played WHERE screen_id = '{screen['id']}'"), [("0",)])
        a = self.report(secret, [{"hour": iso(this_hour()), "dark": 9}])
        self.assertEqual((a.status, a.json["error"]), (401, "screen_unknown"))
        self.assertEqual(self.played(key, screen["id"]).status, 404)


if __name__ == "__main__":
    unittest.main()
