"""The end-to-end driver, for the scenarios and the package checks: it lives
in tools/uidriver (the benchmarks use it too); "import driver" here gives
that module itself, with every name it has."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "tools"))
from uidriver import driver as _driver  # noqa: E402

sys.modules[__name__] = _driver
