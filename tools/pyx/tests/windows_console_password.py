#!/usr/bin/env python3
"""pyx.exe asks for the key password on the console: Wine makes a
pseudo-terminal the program's console, the password is typed there, the
certificate loads, and the password never shows on the screen.

Usage: windows_console_password.py WINE_RUN PREFIX BIN_FOLDER KEY_FOLDER
(KEY_FOLDER holds signCert.der and signPri.key, whose password is in
KEY_FOLDER/../pw)."""
import os
import pty
import re
import select
import sys
import time
import tty

wine_run, prefix, bin_folder, keys = sys.argv[1:5]
password = open(os.path.join(keys, '..', 'pw')).read().strip()


def win(path):
    return 'Z:' + path.replace('/', '\\')


def screen(raw):
    text = raw.decode('utf-8', 'replace')
    text = re.sub(r'\x1b\[(\d*)C', lambda m: ' ' * int(m.group(1) or 1), text)
    text = re.sub(r'\x1b\[[0-9;?]*[A-Za-z]', '', text)
    text = re.sub(r'\x1b\][^\x07]*\x07', '', text)
    return text.replace('\r', '')


def run(typed):
    """Runs pyx.exe load on a console, types `typed` at the prompt; returns
    the exit status and the screen."""
    args = [wine_run, prefix, os.path.join(bin_folder, 'pyx.exe'), 'load',
            '--cert', win(os.path.join(keys, 'signCert.der')),
            '--key', win(os.path.join(keys, 'signPri.key'))]
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(args[0], args)
    tty.setraw(fd)
    raw = b''
    sent = False
    status = None
    end = time.time() + 60
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                raw += os.read(fd, 4096)
            except OSError:
                pass
        if not sent and 'Password' in screen(raw):
            os.write(fd, typed.encode())
            sent = True
        done, st = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(st)
            break
    if status is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    os.close(fd)
    return status, screen(raw)


failures = 0
status, text = run(password + '\r')
if status != 0 or 'Subject' not in text and 'subject' not in text:
    print('FAIL: the password typed at the console did not load the key')
    failures += 1
if password in text:
    print('FAIL: the password showed on the console')
    failures += 1
status, wrong = run('not-' + password + '\r')
if status != 1 or '368771588' not in wrong:
    print('FAIL: a wrong password at the console was not refused')
    failures += 1
if failures:
    print(text)
    print(wrong)
    sys.exit(1)
print('console password: every check passed')
