#!/usr/bin/env python3
"""Drives TavloDialog64.dll's console front under Wine as a user at the
keyboard would: Wine makes the pseudo-terminal the program's console, the
keys go in through the terminal, and the screen comes back through it.

Usage: console_drive.py EMULATOR... DIALOG_HOST DIALOG FAKE_HOST FAKE_ENGINE
"""
import os
import pty
import re
import select
import shutil
import signal
import sys
import tempfile
import time
import tty
import unittest

LIST = (
    '{"certificates":['
    '{"subject":"CN=Hong Gildong","issuer":"CN=Demo CA","policy":"1.2.3",'
    '"policyName":"Personal","validFrom":"2026-01-01","validTo":"2027-01-01",'
    '"expired":"false","certPath":"/npki/a/signCert.der","keyPath":"/npki/a/signPri.key"},'
    '{"subject":"CN=Old\\u001b[2J","issuer":"CN=Demo CA","policy":"1.2.3",'
    '"policyName":"Personal","validFrom":"2020-01-01","validTo":"2021-01-01",'
    '"expired":"true","certPath":"/npki/b/signCert.der","keyPath":"/npki/b/signPri.key"}]}'
)

# A console host that wants the console front asks for it; otherwise a
# process with a desktop gets the selection window.
os.environ['TAVLO_DIALOG_FRONT'] = 'console'

EMULATOR = sys.argv[1:-4]
HOST, DIALOG, FAKE, FAKE_ENGINE = sys.argv[-4:]
del sys.argv[1:]


def windows_path(path):
    # Wine's drive Z: is the Linux root.
    return 'Z:' + path


def screen_text(raw):
    """The console's output as text: Wine draws it with cursor moves, a
    forward move standing for blanks."""
    text = raw.decode('utf-8', 'replace')
    text = re.sub(r'\x1b\[(\d*)C', lambda m: ' ' * int(m.group(1) or 1), text)
    text = re.sub(r'\x1b\[[0-9;?]*[A-Za-z]', '', text)
    text = re.sub(r'\x1b\][^\x07]*\x07', '', text)
    return text.replace('\r', '')


class Console:
    def __init__(self, args):
        self.raw = b''
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            # Raw before Wine starts, Ctrl-C included: Wine turns echo and
            # line editing off when its console comes up but keeps the
            # terminal's signal keys, so Ctrl-C would then be a SIGINT and
            # never reach the console as a key. Set from here, no change
            # made by the test can meet Wine's own (a change made from the
            # parent could land between Wine's reading of the settings and
            # its writing them back, and be undone).
            tty.setraw(0)
            os.execv(args[0], args)

    @property
    def text(self):
        return screen_text(self.raw)

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 4096)
        except OSError:
            return False
        self.raw += data
        return bool(data)

    def wait_for(self, needle, count=1, timeout=30):
        """Whether `needle` shows up `count` times on the screen in time."""
        end = time.time() + timeout
        while self.text.count(needle) < count and time.time() < end:
            if not self._read(0.1):
                break
        return self.text.count(needle) >= count

    def send(self, keys):
        os.write(self.fd, keys.encode())

    def wait(self, timeout=30):
        """The exit status, or None when the program did not end in time
        (it is then killed)."""
        end = time.time() + timeout
        while time.time() < end:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                while self._read(0.1) and time.time() < end:
                    pass
                self.pid = 0
                return os.waitstatus_to_exitcode(status)
            self._read(0.1)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        self.pid = 0
        return None

    def close(self):
        if self.pid:
            self.wait(5)
        try:
            os.close(self.fd)
        except OSError:
            pass


class DialogConsole(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='dialog-console-', dir='/tmp')
        with open(os.path.join(self.dir, 'list.json'), 'w') as f:
            f.write(LIST)
        self.consoles = []

    def tearDown(self):
        for c in self.consoles:
            c.close()
        shutil.rmtree(self.dir)

    def start(self, allow_expired, dialog=DIALOG, engine=None):
        args = EMULATOR + [HOST, windows_path(dialog), windows_path(FAKE),
                           windows_path(os.path.join(self.dir, 'list.json')),
                           's3cret', allow_expired,
                           windows_path(os.path.join(self.dir, 'calls.log'))]
        if engine is not None:
            args.append(windows_path(engine))
        console = Console(args)
        self.consoles.append(console)
        return console

    def log(self):
        try:
            with open(os.path.join(self.dir, 'calls.log')) as f:
                return f.read()
        except FileNotFoundError:
            return ''

    def expect_end(self, console, result):
        """The expected result, every answer released, echo back on, and
        the password never shown."""
        self.assertEqual(console.wait(), 0, console.text)
        self.assertIn(result + '\n', console.text)
        self.assertIn('OUTSTANDING 0', console.text)
        self.assertIn('ECHO on', console.text)
        self.assertNotIn('s3cret', console.text, 'password echoed')

    def test_choose_shows_list_and_loads_with_password(self):
        c = self.start('Y')
        self.assertTrue(c.wait_for('Choose a certificate (1-2'), c.text)
        self.assertIn('1. CN=Hong Gildong', c.text)
        self.assertIn('Issuer: CN=Demo CA', c.text)
        self.assertIn('Policy: Personal (1.2.3)', c.text)
        self.assertIn('2. CN=Old?[2J', c.text,
                      'control bytes from a certificate reached the console')
        self.assertIn('2021-01-01  [EXPIRED]', c.text)
        c.send('1\r')
        self.assertTrue(c.wait_for('Password for CN=Hong Gildong'), c.text)
        c.send('s3cret\r')
        self.expect_end(c, 'RESULT id-/npki/a/signCert.der')
        self.assertEqual(self.log(),
                         'allowExpired Y\n'
                         'list folder=[] options=[]\n'
                         'load /npki/a/signCert.der /npki/a/signPri.key good length=6\n')

    def test_wrong_password_then_right_with_backspace(self):
        c = self.start('y')
        self.assertTrue(c.wait_for('Choose a certificate'), c.text)
        c.send('2\r')
        self.assertTrue(c.wait_for('Password for'), c.text)
        c.send('nope\r')
        self.assertTrue(c.wait_for('Could not open the key'), c.text)
        self.assertTrue(c.wait_for('(try 2 of 3)'), c.text)
        # Backspace edits the hidden line: "s3crex", backspace, "t".
        c.send('s3crex\x7ft\r')
        self.expect_end(c, 'RESULT id-/npki/b/signCert.der')
        self.assertIn('load /npki/b/signCert.der /npki/b/signPri.key wrong',
                      self.log())
        self.assertIn('good length=6', self.log())
        self.assertNotIn('nope', c.text)

    def test_failed_load_reason_comes_from_the_engine_beside_the_dialog(self):
        # The host hands over nothing for a failed load; the Dialog asks the
        # Engine loaded from its own folder why, and only that one.
        mods = os.path.join(self.dir, 'mods')
        elsewhere = os.path.join(self.dir, 'elsewhere')
        os.mkdir(mods)
        os.mkdir(elsewhere)
        dialog = os.path.join(mods, 'TavloDialog64.dll')
        shutil.copy(DIALOG, dialog)
        cases = [
            ('Engine beside the Dialog', mods,
             'Could not open the key: wrong password. Try again.'),
            ('Engine elsewhere', elsewhere,
             'Could not open the key: the Engine gave no reason.'),
        ]
        for name, folder, message in cases:
            with self.subTest(name):
                engine = os.path.join(folder, 'QorModule64.dll')
                shutil.copy(FAKE_ENGINE, engine)
                c = self.start('Y', dialog=dialog, engine=engine)
                self.assertTrue(c.wait_for('Choose a certificate'), c.text)
                c.send('1\r')
                self.assertTrue(c.wait_for('Password for'), c.text)
                c.send('nope\r')
                self.assertTrue(c.wait_for(message), c.text)
                self.assertTrue(c.wait_for('(try 2 of 3)'), c.text)
                c.send('s3cret\r')
                self.expect_end(c, 'RESULT id-/npki/a/signCert.der')
                c.close()
                os.remove(engine)

    def test_three_wrong_passwords_give_up(self):
        c = self.start('Y')
        self.assertTrue(c.wait_for('Choose a certificate'), c.text)
        c.send('1\r')
        for attempt in range(3):
            self.assertTrue(c.wait_for('Password for', attempt + 1), c.text)
            c.send('bad\r')
        self.assertTrue(c.wait_for('Too many failed attempts'), c.text)
        self.expect_end(c, 'RESULT-NULL')

    def test_cancel_keys(self):
        cases = [
            ('q at the list', 'q\r', None),
            ('empty line at the list', '\r', None),
            ('Ctrl-Z at the list', '\x1a\r', None),
            ('empty password', '1\r', '\r'),
            ('Ctrl-D at the password', '1\r', '\x04'),
            ('Ctrl-Z at the password', '1\r', '\x1a'),
            # Wine's console takes Ctrl-C from a terminal as the end of its
            # input: a read waiting then ends empty, but one begun later
            # waits for good. The key goes in once the Dialog has taken
            # the "s3" before it and is reading again.
            ('Ctrl-C at the password', '1\r', ('s3', '\x03')),
        ]
        for name, at_list, at_password in cases:
            with self.subTest(name):
                try:
                    os.remove(os.path.join(self.dir, 'calls.log'))
                except FileNotFoundError:
                    pass
                c = self.start('Y')
                self.assertTrue(c.wait_for('Choose a certificate'), c.text)
                c.send(at_list)
                if at_password is not None:
                    self.assertTrue(c.wait_for('Password for'), c.text)
                    keys = (at_password if isinstance(at_password, tuple)
                            else (at_password,))
                    for i, chunk in enumerate(keys):
                        if i:
                            time.sleep(1)
                        c.send(chunk)
                self.expect_end(c, 'RESULT-NULL')
                self.assertIn('Cancelled.', c.text)
                self.assertTrue(self.log().endswith('options=[]\n'), self.log())

    def test_invalid_choice_asks_again(self):
        c = self.start('Y')
        self.assertTrue(c.wait_for('Choose a certificate'), c.text)
        c.send('7\r')
        self.assertTrue(c.wait_for('Type a number from 1 to 2'), c.text)
        self.assertTrue(c.wait_for('Choose a certificate', 2), c.text)
        c.send('abc\r')
        self.assertTrue(c.wait_for('Type a number from 1 to 2', 2), c.text)
        self.assertTrue(c.wait_for('Choose a certificate', 3), c.text)
        c.send('1\r')
        self.assertTrue(c.wait_for('Password for'), c.text)
        c.send('s3cret\r')
        self.expect_end(c, 'RESULT id-/npki/a/signCert.der')

    def test_expired_refused_when_not_allowed(self):
        c = self.start('N')
        self.assertTrue(c.wait_for('[EXPIRED, not allowed]'), c.text)
        self.assertTrue(c.wait_for('Choose a certificate'), c.text)
        c.send('2\r')
        self.assertTrue(c.wait_for('expired certificates are not allowed'),
                        c.text)
        c.send('q\r')
        self.expect_end(c, 'RESULT-NULL')
        self.assertNotIn('load', self.log())
        self.assertTrue(self.log().startswith('allowExpired N\n'), self.log())

    def test_null_allow_expired_is_not_passed_on(self):
        c = self.start('-')
        self.assertTrue(c.wait_for('Choose a certificate'), c.text)
        c.send('q\r')
        self.expect_end(c, 'RESULT-NULL')
        self.assertEqual(self.log(), 'list folder=[] options=[]\n')


if __name__ == '__main__':
    unittest.main(verbosity=2)
