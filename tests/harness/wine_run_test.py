#!/usr/bin/env python3
"""build/wine-run, through which ctest runs every test program under Wine:
what the program writes reaches the caller whole (both outputs, in the order
written where they share one place), the program's exit status is the
script's, a process the program leaves behind holding its output does not
keep the caller's pipe open, and an interrupt or a request to stop ends the
program at once.

Usage: wine_run_test.py WINE_RUN HELPER_EXE"""
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

# Far longer than any of these runs takes; far shorter than the helper's own
# wait for its go file (two minutes), so a run that waits for the helper
# fails here.
BOUND_SECONDS = 60
# The helper's spew writes this much of standard output, then of standard
# error, in turn.
SPEW_CHUNK = 64 * 1024

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print('FAILED: ' + what, flush=True)


def pattern(count):
    return bytes((i * 7 + 3) & 0xFF for i in range(count))


def interleaved(out_count, err_count):
    out, err = pattern(out_count), pattern(err_count)
    parts = []
    for at in range(0, max(out_count, err_count), SPEW_CHUNK):
        parts += [out[at:at + SPEW_CHUNK], err[at:at + SPEW_CHUNK]]
    return b''.join(parts)


def wine_path(path):
    return 'Z:' + path.replace('/', '\\')


def start(wine_run, helper, *args):
    """The run with both outputs on one pipe, as ctest gives them; returns the
    process and the pipe's read end."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen([wine_run, helper, *args], stdout=write_end, stderr=write_end,
                               stdin=subprocess.DEVNULL)
    os.close(write_end)
    return process, read_end


def read_to_end(read_end):
    """What the pipe gave, and whether its end came within the bound."""
    data = b''
    deadline = time.monotonic() + BOUND_SECONDS
    while time.monotonic() < deadline:
        if select.select([read_end], [], [], 0.5)[0]:
            chunk = os.read(read_end, 1 << 20)
            if not chunk:
                return data, True
            data += chunk
    return data, False


def wait_status(process):
    try:
        return process.wait(timeout=BOUND_SECONDS)
    except subprocess.TimeoutExpired:
        return None


def check_outputs_whole(wine_run, helper):
    out_count, err_count = 3 * 1024 * 1024 + 17, 1024 * 1024 + 5
    args = [wine_run, helper, 'spew', str(out_count), str(err_count)]
    separate = subprocess.run(args, capture_output=True, stdin=subprocess.DEVNULL, timeout=BOUND_SECONDS)
    expect(separate.returncode == 0, 'spew exits 0, got %d' % separate.returncode)
    expect(separate.stdout == pattern(out_count),
           'standard output whole (%d of %d bytes)' % (len(separate.stdout), out_count))
    expect(separate.stderr == pattern(err_count),
           'standard error whole (%d of %d bytes)' % (len(separate.stderr), err_count))

    process, read_end = start(wine_run, helper, 'spew', str(out_count), str(err_count))
    data, ended = read_to_end(read_end)
    os.close(read_end)
    expect(ended and wait_status(process) == 0, 'spew on one pipe ends and exits 0')
    expect(data == interleaved(out_count, err_count),
           'both outputs on one pipe in the order written (%d bytes)' % len(data))


def check_exit_status(wine_run, helper):
    # A non-zero status without the test programs' start marker is taken for
    # a failed start and tried three times; the status is still the program's.
    for code in (0, 7):
        done = subprocess.run([wine_run, helper, 'exit', str(code)], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=3 * BOUND_SECONDS)
        expect(done.returncode == code, 'exit %d gives status %d' % (code, done.returncode))


def check_held_output(wine_run, helper, scratch):
    go = os.path.join(scratch, 'holder-go')
    process, read_end = start(wine_run, helper, 'holder', wine_path(go))
    try:
        data, ended = read_to_end(read_end)
        status = wait_status(process)
    finally:
        open(go, 'w').close()
        os.close(read_end)
    expect(ended, 'the output ends while the process left behind still holds it')
    expect(status == 0, 'the program left a holder and exited 0, got %r' % status)
    expect(re.fullmatch(rb'\d+\r?\n', data) is not None, 'the holder\'s process id came through: %r' % data)


def check_stop(wine_run, helper, scratch):
    for number, status_expected in ((signal.SIGTERM, 143), (signal.SIGINT, 130)):
        name = signal.Signals(number).name
        started = os.path.join(scratch, 'started-' + name)
        go = os.path.join(scratch, 'go-' + name)
        process, read_end = start(wine_run, helper, '--count', wine_path(started), 'await', wine_path(go))
        try:
            deadline = time.monotonic() + BOUND_SECONDS
            while not os.path.exists(started) and time.monotonic() < deadline and process.poll() is None:
                time.sleep(0.1)
            expect(os.path.exists(started), name + ': the program started')
            process.send_signal(number)
            status = wait_status(process)
            # Only the program and the copies of its output hold the pipe.
            _, ended = read_to_end(read_end)
        finally:
            open(go, 'w').close()
            os.close(read_end)
        expect(status == status_expected, '%s gives status %d, got %r' % (name, status_expected, status))
        expect(ended, name + ': the program ended with the script')


def main():
    wine_run, helper = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix='wine-run-test.') as scratch:
        check_outputs_whole(wine_run, helper)
        check_exit_status(wine_run, helper)
        check_held_output(wine_run, helper, scratch)
        check_stop(wine_run, helper, scratch)
    if failures:
        print('%d check(s) failed' % len(failures))
        return 1
    print('all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
