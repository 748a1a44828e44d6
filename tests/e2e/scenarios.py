#!/usr/bin/env python3
"""End-to-end scenarios of the fablemoor program, one per CTest test.

    scenarios.py NAME --program BINARY --build-dir DIR --tls-dir DIR

Each scenario starts a fresh program against the stand-in and a real story
box, clicks and types as a user does, and checks what the screen shows and
what the box holds. Screenshots of every checkpoint go to
DIR/e2e-screens/NAME-NN-STEP.png. The scenarios live in scenarios_*.py by
subject; this is their one entry.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli  # noqa: E402
import scenarios_box  # noqa: E402
import scenarios_keyboard  # noqa: E402
import scenarios_start  # noqa: E402
import scenarios_sync  # noqa: E402

SCENARIOS = cli.collect(scenarios_start, scenarios_sync, scenarios_box, scenarios_keyboard)

if __name__ == "__main__":
    cli.main(__doc__, SCENARIOS)
