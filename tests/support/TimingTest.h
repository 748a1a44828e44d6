#pragma once

#include <QtTest>

// Marks a test (or one row of it) that holds a wall-clock limit. CTest runs
// such tests a second time as <suite>_timing, one at a time under the label
// "timing" (fablemoor_add_test(... TIMING <functions>)), and tools/test.sh
// runs that label once no build shares the machine; the suite's ordinary
// run, beside builds and other tests, skips them.
#define FABLEMOOR_TIMING_TEST()                                                                    \
    do {                                                                                           \
        if (qEnvironmentVariableIsSet("FABLEMOOR_SKIP_TIMING"))                                    \
            QSKIP("holds a wall-clock limit: runs alone under the CTest label timing");            \
    } while (false)
