import unittest

from reference import login


class LoginTokenTest(unittest.TestCase):
    def test_token_form(self):
        cases = [
            ("a" * 43, True),
            ("Az09-_" + "x" * 37, True),
            ("a" * 42, False),
            ("a" * 44, False),
            ("a" * 42 + "=", False),
            ("a" * 42 + "+", False),
            ("a" * 42 + "/", False),
            ("a" * 42 + ".", False),
            ("a" * 42 + " ", False),
            ("a" * 42 + "ü", False),  # 43 characters, 44 bytes
            ("a" * 42 + "\n", False),
            (None, False),
            (43, False),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertIs(login.is_login_token(text), expected)

    def test_challenge_of_matches_rfc7636_example(self):
        self.assertEqual(login.challenge_of("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
                         "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM")


class LoginCodesTest(unittest.TestCase):
    VERIFIER = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"

    def setUp(self):
        self.now = 1000.0
        self.codes = login.LoginCodes(clock=lambda: self.now)
        self.challenge = login.challenge_of(self.VERIFIER)

    def test_issued_code_is_a_login_token_in_a_link(self):
        code = self.codes.issue(self.challenge)
        self.assertTrue(login.is_login_token(code))
        self.assertEqual(login.login_link(code), "quenlix://auth?code=" + code)

    def test_issue_refuses_a_malformed_challenge(self):
        with self.assertRaises(ValueError):
            self.codes.issue("short")

    def test_exchange(self):
        other_verifier = "x" * 43
        cases = [
            ("right verifier", self.VERIFIER, True),
            ("verifier of another challenge", other_verifier, False),
            ("verifier too short", self.VERIFIER[:42], False),
            ("not a text", None, False),
        ]
        for name, verifier, expected in cases:
            with self.subTest(name):
                code = self.codes.issue(self.challenge)
                self.assertIs(self.codes.exchange(code, verifier), expected)

    def test_a_code_is_spent_by_its_first_exchange(self):
        code = self.codes.issue(self.challenge)
        self.assertFalse(self.codes.exchange(code, "y" * 43))
        self.assertFalse(self.codes.exchange(code, self.VERIFIER))
        good = self.codes.issue(self.challenge)
        self.assertTrue(self.codes.exchange(good, self.VERIFIER))
        self.assertFalse(self.codes.exchange(good, self.VERIFIER))

    def test_unknown_and_expired_codes_are_refused(self):
        self.assertFalse(self.codes.exchange("a" * 43, self.VERIFIER))
        code = self.codes.issue(self.challenge)
        self.now += login.CODE_LIFETIME_S + 1
        self.assertFalse(self.codes.exchange(code, self.VERIFIER))


if __name__ == "__main__":
    unittest.main()
