"""The end-to-end driver's judgement of a leak report at the program's exit:
a block counts when its allocation passes through the program's own code,
never when it only names an address the report could not place."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))

from tools.uidriver import driver  # noqa: E402

# Any 64-bit ELF file stands for the program's binary: the test's own
# interpreter, whose loaded size is read from its header as the program's is.
BINARY = os.path.realpath(sys.executable)

CALLOC = "    #0 0x7fc5494b83b7 in __interceptor_calloc asan_malloc_linux.cpp:77"


def report(*stacks):
    """A leak report of one block per stack (lists of frame lines)."""
    blocks = ["Indirect leak of 56 byte(s) in 1 object(s) allocated from:\n"
              + "\n".join([CALLOC] + frames) for frames in stacks]
    return ("=================================================================\n"
            "==124==ERROR: LeakSanitizer: detected memory leaks\n\n"
            + "\n\n".join(blocks) + "\n\nSUMMARY: AddressSanitizer: 56 byte(s) leaked\n")


class LeaksOfOurOwn(unittest.TestCase):
    def setUp(self):
        self.size = driver.mapped_size(BINARY)
        self.assertTrue(self.size, "no loaded size read from %s" % BINARY)

    def test_blocks(self):
        inside = "    #1 0x55d0 in main (%s+0x%x)" % (BINARY, self.size // 2)
        past_end = "    #1 0x7fc53df8ecb3  (%s+0x%x)" % (BINARY, self.size + 0x3a1000)
        source = "    #1 0x55d0 in Queue::append %s/sync/Queue.cpp:42" % driver.SOURCE_DIR
        unknown = "    #1 0x7fc53df8ecb3  (<unknown module>)"
        library = "    #1 0x7fc53df8ecb3 in g_malloc (/usr/lib/libglib-2.0.so.0+0x5e2b3)"
        cases = [
            ("an address inside the binary", [inside], 1),
            ("one of our sources", [library, source], 1),
            ("an address past the binary's end: an unloaded library's", [past_end], 0),
            ("an unknown module", [unknown], 0),
            ("a system library only", [library], 0),
        ]
        for name, frames, expected in cases:
            with self.subTest(name):
                ours = driver.leaks_of_our_own(report(frames), BINARY)
                self.assertEqual(len(ours), expected, ours)

    def test_each_block_judged_alone(self):
        inside = "    #1 0x55d0 in main (%s+0x%x)" % (BINARY, 0x1000)
        past_end = "    #1 0x7fc53df8ecb3  (%s+0x%x)" % (BINARY, self.size)
        ours = driver.leaks_of_our_own(report([past_end], [inside], [past_end]), BINARY)
        self.assertEqual(len(ours), 1)
        self.assertIn("+0x1000)", ours[0])

    def test_unreadable_binary_counts_every_frame_in_it(self):
        # Without its size, nothing in the binary's name can be ruled out.
        missing = BINARY + ".missing"
        frame = "    #1 0x7fc53df8ecb3  (%s+0x%x)" % (missing, 1 << 40)
        self.assertIsNone(driver.mapped_size(missing))
        self.assertEqual(len(driver.leaks_of_our_own(report([frame]), missing)), 1)


if __name__ == "__main__":
    unittest.main()
