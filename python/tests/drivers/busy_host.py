"""A host busy around the package: one thread makes calls that fail in the
Engine, one prints lines (some shaped like the library's), one starts child
processes that print lines. Prints a summary as the last line of standard
error; standard output carries only the threads' and children's lines.

argv: library cert key password calls lines children
"""

import json
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", ".."))
import wendrelpyx  # noqa: E402

library, cert, key, password = sys.argv[1:5]
calls, lines, children = (int(a) for a in sys.argv[5:8])
wrong_reasons = []
start = threading.Event()


def failing_calls(session):
    start.wait()
    for _ in range(calls):
        try:
            session.load(cert, key, password + "x")
        except wendrelpyx.WrongPassword as exc:
            if exc.engine_code != 0x15FB0204 or "password" not in exc.detail:
                wrong_reasons.append(repr(exc))
        except wendrelpyx.Error as exc:
            wrong_reasons.append(repr(exc))
        else:
            wrong_reasons.append("loaded with a wrong password")


def printer():
    start.wait()
    for n in range(lines):
        answer = json.dumps({"ERROR_CODE": str(n), "ERROR_MESSAGE": "printer"})
        if n % 2:
            # One write per line, so that lines never interleave mid-line.
            sys.stdout.write(f"printer{n} : {answer}\n")
            sys.stdout.flush()
        else:
            os.write(1, f"printer{n} : {answer}\n".encode())


def spawner():
    start.wait()
    for n in range(children):
        subprocess.run([sys.executable, "-c",
                        "import os\nfor i in range(5):\n"
                        f"    os.write(1, b'child{n} line %d\\n' % i)"],
                       check=True)


with wendrelpyx.Session(library) as session:
    threads = [threading.Thread(target=f, args=a) for f, a in
               ((failing_calls, (session,)), (printer, ()), (spawner, ()))]
    for t in threads:
        t.start()
    start.set()
    for t in threads:
        t.join()
print(json.dumps({"wrong_reasons": wrong_reasons}), file=sys.stderr)
