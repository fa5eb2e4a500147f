# SPDX-License-Identifier: BSD-2-Clause
"""Threads and levels change nothing in the result: the library's threads
and levels, and the caller's own threads filtering at the same time."""

import threading

import numpy
import pytest

import zidizaz
from clips import Layout, blocky_clip

LAYOUT = Layout("420")
STRONG = {"strength": 180, "threshold": 160}


@pytest.fixture(scope="module")
def frames():
    # Tall enough for the library to cut it into bands for many threads.
    return blocky_clip(LAYOUT, 200, 520, frames=3, seed=7)


@pytest.fixture(scope="module")
def expected(frames):
    with zidizaz.Filter(threads=1, isa="reference") as f:
        return [f.filter(*frame, **STRONG) for frame in frames]


def assert_same(results, expected):
    for result, wanted in zip(results, expected):
        for a, b in zip(result, wanted):
            numpy.testing.assert_array_equal(a, b)


@pytest.mark.parametrize("threads", [1, 0, 3, 8])
def test_the_library_threads_give_the_same_bytes(frames, expected, threads):
    with zidizaz.Filter(threads=threads) as f:
        assert f.threads >= 1 and (threads == 0 or f.threads == threads)
        assert_same([f.filter(*frame, **STRONG) for frame in frames], expected)


@pytest.mark.parametrize("isa", zidizaz.isa_names())
def test_every_level_gives_the_same_bytes(frames, expected, isa):
    with zidizaz.Filter(threads=2, isa=isa) as f:
        assert f.isa in zidizaz.isa_names() and f.isa != "best"
        if isa != "best" and f.isa != isa:
            pytest.skip(f"this machine lacks {isa} (it runs as {f.isa})")
        assert_same([f.filter(*frame, **STRONG) for frame in frames], expected)


def run_in_threads(count, work):
    """Runs work(i) on `count` threads started together; returns what each
    gave, raising what any raised."""
    results = [None] * count
    errors = []
    start = threading.Barrier(count)

    def body(index):
        try:
            start.wait()
            results[index] = work(index)
        except BaseException as error:  # handed to the test's thread
            errors.append(error)

    threads = [threading.Thread(target=body, args=(index,)) for index in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    assert not any(thread.is_alive() for thread in threads)
    if errors:
        raise errors[0]
    return results


def test_two_python_threads_with_their_own_filters(frames, expected):
    # Each thread its own settings, so that a mix-up would show.
    mild = {"strength": 40, "threshold": 30}
    with zidizaz.Filter(threads=1) as f:
        expected_mild = [f.filter(*frame, **mild) for frame in frames]
    jobs = [(STRONG, expected), (mild, expected_mild)]

    def work(index):
        settings, _ = jobs[index]
        with zidizaz.Filter(threads=2) as f:
            return [f.filter(*frame, **settings) for _ in range(4) for frame in frames]

    for (settings, wanted), results in zip(jobs, run_in_threads(2, work)):
        assert_same(results, wanted * 4)


def test_python_threads_sharing_one_filter_take_turns(frames, expected):
    with zidizaz.Filter(threads=2) as shared:
        results = run_in_threads(4, lambda index: [shared.filter(*frame, **STRONG) for frame in frames])
    for result in results:
        assert_same(result, expected)


def test_closing_while_another_thread_filters(frames):
    # close() waits for the frame in flight; the next call is refused.
    f = zidizaz.Filter(threads=2)

    def work(index):
        if index == 1:
            f.close()
            return None
        for _ in range(10_000):
            try:
                f.filter(*frames[0], **STRONG)
            except ValueError as error:
                return str(error)
        return "never refused"

    assert run_in_threads(2, work)[0] == "the Filter is closed"


def test_the_interpreter_lock_is_released_while_the_library_works():
    # With the switch interval out of reach, another Python thread gets to
    # run only when the filtering thread lets go of the interpreter lock
    # itself. The frame takes the library a good fraction of a second.
    import sys

    frame = blocky_clip(LAYOUT, 1920, 1088, frames=1, seed=5)[0]
    ready, started, seen = threading.Event(), threading.Event(), threading.Event()

    def other():
        ready.set()
        started.wait()
        seen.set()

    with zidizaz.Filter(threads=1, isa="reference") as f:
        interval = sys.getswitchinterval()
        sys.setswitchinterval(1000)
        try:
            thread = threading.Thread(target=other)
            thread.start()
            ready.wait()
            started.set()  # `other` may run from here on, once this thread lets it
            f.filter(*frame)
            ran_beside = seen.is_set()
        finally:
            sys.setswitchinterval(interval)
        thread.join()
    assert ran_beside
