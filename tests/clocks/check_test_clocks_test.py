#!/usr/bin/env python3
"""The deadline check on tiny test folders: each short deadline it must find, and what it leaves."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_test_clocks  # noqa: E402


class ShortDeadlines(unittest.TestCase):
    def findings(self, text, name="sound/ClockTest.cpp", kept=None):
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, os.path.dirname(name)))
            with open(os.path.join(folder, name), "w") as out:
                out.write(text)
            return check_test_clocks.check(folder, kept or {})

    def test_each_form_of_a_short_deadline_is_found(self):
        cases = [
            "const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);\n",
            "auto end = Clock::now() + std::chrono::milliseconds(500);\n",
            "ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);\n",
            "mWake.wait_for(lock, std::chrono::seconds(2), [&] { return mbDone; });\n",
            "EXPECT_LT(std::chrono::steady_clock::now() - start,\n          std::chrono::seconds(5));\n",
            "EXPECT_TRUE(Queue::FinishAll(1.0));\n",
            "EXPECT_TRUE(cv.wait_for(lock, 2s, [&] { return done; }));\n",
            "const auto deadline = Clock::now() + 500ms;\n",
            "EXPECT_TRUE(cv.wait_until(lock, Clock::now() + std::chrono::seconds(3), [&] { return done; }));\n",
            "EXPECT_EQ(f.wait_for(std::chrono::duration<double>(0.5)), std::future_status::ready);\n",
            "EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);\n",
            "ASSERT_TRUE(std::chrono::duration<double>(Clock::now() - start).count() < 2);\n",
            "EXPECT_TRUE(cv.wait_for(lock, std::chrono::duration<int>(2), [&] { return done; }));\n",
            "ASSERT_EQ(poll(&p, 1, 2000), 1);\n",
            "timeval tv{2, 0};\nASSERT_GT(select(fd + 1, &s, nullptr, nullptr, &tv), 0);\n",
            "itimerspec its{};\nits.it_value.tv_sec = 2;\ntimerfd_settime(t, 0, &its, nullptr);\n",
            "timespec a, b;\nclock_gettime(CLOCK_MONOTONIC, &a);\nclock_gettime(CLOCK_MONOTONIC, &b);\n"
            "EXPECT_LT(b.tv_sec - a.tv_sec, 2);\n",
            "const time_t t0 = time(nullptr);\nEXPECT_LE(time(nullptr) - t0, 2);\n",
            "const time_t t0 = time(nullptr);\nEXPECT_LT(difftime(time(nullptr), t0), 2.0);\n",
            "namespace ch = std::chrono;\nauto t0 = ch::steady_clock::now();\n"
            "EXPECT_LT(ch::steady_clock::now() - t0, ch::seconds(2));\n",
            "const auto deadline = std::chrono::seconds(2) + std::chrono::steady_clock::now();\n",
        ]
        for text in cases:
            with self.subTest(text=text):
                found = self.findings(text)
                self.assertEqual(len(found), 1, found)
                # Found at the last statement, where the deadline is made or met.
                self.assertTrue(found[0].startswith("sound/ClockTest.cpp:%d: " % text.count(";\n")), found)

    def test_a_time_held_in_a_name_or_a_sleep_then_a_check_is_found(self):
        cases = [
            ("const auto start = Clock::now();\nWork();\nconst auto elapsed = Clock::now() - start;\n"
             "EXPECT_LT(elapsed, std::chrono::seconds(5));\n", 4),
            ("auto begun = std::chrono::steady_clock::now();\nRun();\nEXPECT_TRUE(Clock::now() - begun < 2s);\n", 3),
            ("auto taken = Clock::now() - start;\nEXPECT_TRUE(taken.count() < 300);\n", 2),
            ("std::this_thread::sleep_for(std::chrono::milliseconds(50));\nEXPECT_TRUE(done);\n", 1),
            ("std::this_thread::sleep_for(100ms);\n\nASSERT_EQ(count, 3);\n", 1),
        ]
        for text, line in cases:
            with self.subTest(text=text):
                found = self.findings(text)
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith("sound/ClockTest.cpp:%d: " % line), found)

    def test_each_way_a_reading_or_a_sleep_reaches_an_assertion_is_found(self):
        # (text, line of the finding)
        cases = [
            ("ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds{2}, [] { return true; }));\n", 1),
            ("using namespace std::chrono;\nASSERT_TRUE(cv.wait_for(lock, seconds(2), [] { return true; }));\n", 2),
            ("constexpr auto kShort = std::chrono::milliseconds(500);\n"
             "ASSERT_EQ(f.wait_for(kShort), std::future_status::ready);\n", 2),
            ("for (int i = 0; i < 200 && !done; ++i)\n    std::this_thread::sleep_for(10ms);\nASSERT_TRUE(done);\n", 1),
            ("const Uint64 start = SDL_GetTicks64();\nEXPECT_LT(SDL_GetTicks64() - start, 2000u);\n", 2),
            ("const auto start = steady_clock::now();\nconst auto deadline = start + 2s;\n"
             "while (!done && steady_clock::now() < deadline)\n    Pump();\nASSERT_TRUE(done);\n", 2),
            ("const auto start = steady_clock::now();\nEXPECT_GT(2s, steady_clock::now() - start);\n", 2),
            ("usleep(100000);\nEXPECT_TRUE(done);\n", 1),
            ("const auto start = steady_clock::now();\nif (steady_clock::now() - start > 2s)\n    FAIL() << \"slow\";\n", 2),
            ("const auto start = steady_clock::now();\nstd::this_thread::sleep_until(start + 100ms);\n"
             "EXPECT_TRUE(done);\n", 2),
            ("const uint64_t end = SDL_GetTicks64() + ms;\nwhile (SDL_GetTicks64() < end) {\n    Pump();\n}\n"
             "bool PumpUntil(uint64_t ms = 5000);\n", 1),
            ("const auto settle = [&](const auto& done) {\n    for (int i = 0; i < 250 && !done(); ++i) {\n"
             "        Frame();\n        SDL_Delay(20);\n    }\n};\n", 2),
            ("SDL_Delay(200);\nEXPECT_EQ(Run(\"saves\"), \"1\");\n", 1),
        ]
        for text, line in cases:
            with self.subTest(text=text):
                found = self.findings(text)
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith("sound/ClockTest.cpp:%d: " % line), found)

    def test_a_clock_of_the_tests_own_and_a_wait_on_the_condition_are_left_alone(self):
        for text in (
                "struct FakeClock {\n    std::chrono::nanoseconds t{};\n"
                "    std::chrono::nanoseconds now() const { return t; }\n};\n"
                "FakeClock clock;\nconst auto start = clock.now();\nclock.t += std::chrono::milliseconds(1500);\n"
                "EXPECT_LT(clock.now() - start, std::chrono::seconds(2));\n",
                "const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);\n"
                "while (!PumpOnce()) {\n    if (std::chrono::steady_clock::now() > giveUp)\n        return false;\n"
                "    SDL_Delay(10);\n}\nreturn true;\n",
                "for (int frame = 0; frame < 240; ++frame) {\n    Frame(0.02f);\n"
                "    std::this_thread::sleep_for(std::chrono::milliseconds(2));\n}\nASSERT_EQ(Run(\"p\"), \"\");\n",
                "const auto start = steady_clock::now();\nif (steady_clock::now() - start < 2s)\n    FAIL() << \"too soon\";\n",
                "sSeconds += 0.2;\nEXPECT_EQ(Run(\"saves\"), \"1\");\n"):
            with self.subTest(text=text):
                self.assertEqual(self.findings(text), [])

    def test_minutes_sleeps_lower_bounds_and_comments_are_left_alone(self):
        for text in ("const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);\n",
                     "std::this_thread::sleep_for(std::chrono::milliseconds(20));\n",
                     "EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2500));\n",
                     "// now() + std::chrono::seconds(10) was the old deadline\n",
                     "EXPECT_TRUE(Queue::FinishAll(300.0));\n",
                     "future.wait_for(std::chrono::seconds(120));\n",
                     "future.wait_for(2min);\n",
                     "const auto start = Clock::now();\nEXPECT_LT(Clock::now() - start, std::chrono::minutes(10));\n",
                     "for (int i = 0; i < 30000 && !done; ++i)\n    std::this_thread::sleep_for(10ms);\nASSERT_TRUE(done);\n",
                     "EXPECT_EQ(Seconds(2), 2.0);\nconst float s = 2;\n",
                     "ASSERT_EQ(poll(&p, 1, -1), 1);\n",
                     "const auto a = Stamp();\nstd::this_thread::sleep_for(std::chrono::milliseconds(20));\n"
                     "EXPECT_NE(Stamp(), a);\n"):
            with self.subTest(text=text):
                self.assertEqual(self.findings(text), [])

    def test_a_kept_wait_passes_and_one_no_longer_there_is_reported(self):
        kept = "mWake.wait_for(lock, std::chrono::seconds(2), [&] { return mbOpen; });\n"
        # The list's entry for this one file: the tree here holds no other.
        listed = {key: why for key, why in check_test_clocks.KEPT.items() if key[0] == "platform/movie/HeldPictures.h"}
        self.assertEqual(self.findings(kept, "platform/movie/HeldPictures.h", listed), [])
        self.assertEqual(self.findings("\n", "platform/movie/HeldPictures.h", listed),
                         ["kept wait std::chrono::seconds(2) in platform/movie/HeldPictures.h is gone: "
                          "take it off the list"])


if __name__ == "__main__":
    unittest.main()
