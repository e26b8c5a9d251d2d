#!/usr/bin/env bash
# Runs again, as an unprivileged user, the tests of a ctest run that were
# skipped because they ran as root (file modes do not stop root, and a
# second user needs a first one that is not root). CI runs as root; a
# developer's own run needs nothing of this, and as any user but root the
# script does nothing.
# Usage: scripts/unprivileged-tests.sh BUILD JUNIT
#   BUILD  the build folder ctest ran in
#   JUNIT  the file its --output-junit wrote
# The user is $WENDREL_TEST_USER, by default wendrel-tests, created as a
# system user without a login when it is missing. It needs to reach the
# build tree (read and search); it writes only in a fresh home folder and
# the system's temporary folder. Fails when a test fails that way.
set -euo pipefail
build=$1
junit=$2
[ "$(id -u)" = 0 ] || exit 0
user=${WENDREL_TEST_USER:-wendrel-tests}
if ! id -u "$user" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin "$user"
fi
export WENDREL_SOURCE_TREE=${WENDREL_SOURCE_TREE:-$(cd "$(dirname "$0")/.." && pwd)}
exec python3 - "$build" "$junit" "$user" <<'EOF'
import atexit
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

build, junit, user = sys.argv[1:4]

# Tests that ctest reports as skipped: their output matched the test's
# skip expression (GoogleTest's "[  SKIPPED ]").
skipped = [case.get('name') for case in ET.parse(junit).iter('testcase')
           if any(s.get('message') == 'SKIP_REGULAR_EXPRESSION_MATCHED'
                  for s in case.iter('skipped'))]
if not skipped:
    sys.exit(0)

listing = json.loads(subprocess.run(
    ['ctest', '--test-dir', build, '--show-only=json-v1'],
    check=True, capture_output=True, text=True).stdout)
tests = {t['name']: t for t in listing['tests'] if 'command' in t}
uid = int(subprocess.run(['id', '-u', user], check=True, capture_output=True,
                         text=True).stdout)
gid = int(subprocess.run(['id', '-g', user], check=True, capture_output=True,
                         text=True).stdout)
as_user = ['setpriv', f'--reuid={uid}', f'--regid={gid}', '--init-groups',
           '--']


def prop(test, name, default=None):
    for p in test.get('properties', []):
        if p['name'] == name:
            return p['value']
    return default


# The user must be able to search every folder on the way to the build and
# source trees. A clone under a closed folder (/root, mode 0700) gets search
# permission for others on those folders for the length of the run, and its
# modes back afterwards: search only, so no file name can be listed.
opened = []


def open_way(path):
    path = os.path.realpath(path)
    while True:
        mode = os.stat(path).st_mode
        if not mode & 0o001:
            os.chmod(path, (mode & 0o7777) | 0o001)
            opened.append((path, mode & 0o7777))
        parent = os.path.dirname(path)
        if parent == path:
            return
        path = parent


def close_ways():
    for path, mode in reversed(opened):
        os.chmod(path, mode)


atexit.register(close_ways)
for tree in filter(None, [build, os.environ.get('WENDREL_SOURCE_TREE')]):
    open_way(tree)
if opened:
    print('Opened for search by others while the tests run: '
          + ', '.join(p for p, _ in opened), flush=True)

print(f'Tests skipped as root, run again as the unprivileged user {user} '
      f'(uid {uid}):', flush=True)
failed = []
for name in skipped:
    test = tests.get(name)
    if test is None:
        print(f'  {name}: not found in {build}', flush=True)
        failed.append(name)
        continue
    command = test['command']
    if subprocess.run(as_user + ['test', '-x', command[0]]).returncode != 0:
        print(f'  {name}: {user} cannot run {command[0]}: every folder on '
              'its way must be open to other users (o+x)', flush=True)
        failed.append(name)
        continue
    home = tempfile.mkdtemp(prefix='wendrel-unprivileged-')
    os.chown(home, uid, gid)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith('XDG_') and k not in ('HOME', 'USER', 'LOGNAME',
                                                     'MAIL')}
    env.update(HOME=home, USER=user, LOGNAME=user)
    for assignment in prop(test, 'ENVIRONMENT', []):
        key, _, value = assignment.partition('=')
        env[key] = value
    try:
        run = subprocess.run(as_user + command, env=env,
                             cwd=prop(test, 'WORKING_DIRECTORY', build),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, errors='replace',
                             timeout=prop(test, 'TIMEOUT', 600) or 600)
        output, status = run.stdout, run.returncode
    except subprocess.TimeoutExpired as e:
        output = e.stdout or ''
        if isinstance(output, bytes):
            output = output.decode(errors='replace')
        status = 'timeout'
    finally:
        shutil.rmtree(home, ignore_errors=True)
    skip = prop(test, 'SKIP_REGULAR_EXPRESSION', [])
    if status == 0 and any(re.search(s, output) for s in skip):
        reason = re.search(r': Skipped\n(.*)', output)
        print(f'  {name}: skipped again'
              + (f' ({reason.group(1)})' if reason else ''), flush=True)
    elif status == 0:
        print(f'  {name}: Passed', flush=True)
    else:
        print(f'  {name}: Failed ({status})\n{output}', flush=True)
        failed.append(name)
if failed:
    print(f'{len(failed)} of {len(skipped)} failed as {user}: '
          + ', '.join(failed), flush=True)
    sys.exit(1)
EOF
