# An nbdkit plugin (nbdkit python flushdelay.py file=IMG flush-ms=MS
# [count=FILE]): the image file as a disk whose every flush takes MS
# milliseconds, as a USB stick's does when the kernel asks it to write its
# cache out (SYNCHRONIZE CACHE). nbdkit's delay filter delays reads, writes,
# zeroes and trims but never a flush, hence this plugin in place of nbdkit's
# file plugin; the rate filter still stacks on it. FILE, when given, holds
# the number of flushes served since the start, so that a caller can count
# what a run cost in flushes.
#
# The flush only waits: the image is a file on the machine's own disk, and
# writing that disk's cache out would add its cost, which is not the box's.
# Requests are served one at a time, as a stick's single command queue
# serves them, so a write sent during a flush waits for the flush too.
# Zeroes are written as zero bytes (nbdkit does that when a plugin has no
# zero of its own); trims are not offered.

import os
import time

import nbdkit

API_VERSION = 2

image = None
flush_seconds = 0.0
count_path = None
count_fd = None
flushes = 0


def config(key, value):
    global image, flush_seconds, count_path
    if key == "file":
        image = os.path.abspath(value)
    elif key == "flush-ms":
        ms = float(value)
        if not ms >= 0:
            raise ValueError("flush-ms must be a number of milliseconds, 0 or more")
        flush_seconds = ms / 1000
    elif key == "count":
        count_path = os.path.abspath(value)
    else:
        raise ValueError("unknown parameter %s" % key)


def config_complete():
    if image is None:
        raise ValueError("file=IMG is required")
    global count_fd
    if count_path:
        count_fd = os.open(count_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.pwrite(count_fd, b"0\n", 0)


def thread_model():
    return nbdkit.THREAD_MODEL_SERIALIZE_ALL_REQUESTS


def open(readonly):
    return os.open(image, os.O_RDONLY if readonly else os.O_RDWR)


def close(fd):
    os.close(fd)


def get_size(fd):
    return os.fstat(fd).st_size


def pread(fd, buf, offset, flags):
    view = memoryview(buf)
    while view:
        n = os.preadv(fd, [view], offset)
        if n == 0:
            raise OSError("read past the end of %s" % image)
        view = view[n:]
        offset += n


def pwrite(fd, buf, offset, flags):
    view = memoryview(buf)
    while view:
        n = os.pwrite(fd, view, offset)
        view = view[n:]
        offset += n


def flush(fd, flags):
    global flushes
    if flush_seconds:
        time.sleep(flush_seconds)
    flushes += 1
    if count_fd is not None:
        # The count only grows, so each number covers the one before it.
        os.pwrite(count_fd, b"%d\n" % flushes, 0)
