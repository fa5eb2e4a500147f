# SPDX-License-Identifier: BSD-2-Clause
"""The memory numpy takes for arrays during a call, as the tests see copies
and new planes."""

import tracemalloc


def numpy_bytes_allocated_by(call):
    """The most memory numpy took at once during call() (tracemalloc sees
    numpy's array buffers, not the library's own memory)."""
    tracemalloc.start()
    try:
        tracemalloc.reset_peak()
        baseline = tracemalloc.get_traced_memory()[0]
        call()
        return tracemalloc.get_traced_memory()[1] - baseline
    finally:
        tracemalloc.stop()
