"""Forks while another thread is inside library calls; each child makes a
call of its own and exits. Prints one JSON summary line.

argv: library cert key password forks
"""

import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", ".."))
import wendrelpyx  # noqa: E402

library, cert, key, password = sys.argv[1:5]
forks = int(sys.argv[5])
stop = threading.Event()


def busy(session):
    while not stop.is_set():
        try:
            session.load(cert, key, password + "x")
        except wendrelpyx.Error:
            pass


results = []
with wendrelpyx.Session(library) as session:
    worker = threading.Thread(target=busy, args=(session,))
    worker.start()
    time.sleep(0.2)
    for _ in range(forks):
        pid = os.fork()
        if pid == 0:
            # The child: the package's lock is free and the reason of its
            # own call is its own.
            code = 3
            try:
                session.load(cert, key, password + "x")
            except wendrelpyx.WrongPassword as exc:
                code = 0 if exc.detail and "password" in exc.detail else 4
            except BaseException:
                code = 5
            os._exit(code)
        deadline = time.monotonic() + 20
        status = None
        while time.monotonic() < deadline:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            time.sleep(0.01)
        else:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            status = "hung"
        results.append(status if status == "hung"
                       else os.waitstatus_to_exitcode(status))
    stop.set()
    worker.join()
    # The parent's own reasons still arrive after the forks.
    try:
        session.load(cert, key, password + "x")
    except wendrelpyx.WrongPassword as exc:
        parent = exc.detail
print(json.dumps({"children": results, "parent": parent}))
