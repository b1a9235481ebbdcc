#!/usr/bin/env python3
"""The outputs' property, walked by a generator: whatever name a report file or data file is given, and whatever
stands in the state files' place, no file that quorix must never write loses a byte. Each case builds a host
(zumek.cf, zumek.nd, quorix.ser, quorix.lck), option files (one naming another with -@, some in a data files'
directory), a log and a file open on inherited descriptors, a live run's temporary files (held under their lock)
in the host, netmail and data directories, and sometimes puts a link or hard link to a protected file in the
place of the serial book or the netmail lock, or removes the book. It then names one protected file as the
report or a data file (-f, -f+, --csv=, --json=, --html=, or two outputs at once) through hostile spellings:
absolute and relative paths, ./ and ../ detours through the data directory, doubled slashes, symbolic links
and chains of them, links to a file not there yet, hard links, /proc/self/fd/N and /dev/fd/N. Some runs post
(-net, -pkt). It checks that the host's files (the state files when the run does not post), the option files
the run names, the files behind inherited descriptors and the live temporary files keep every byte, that the
log still begins with what it held, and that a removed book is not made by a run that does not post. Some runs
send a data file to standard output (-) with standard output redirected onto one of the protected files.
The host has a history (quorix.db, made by a run before), and its three names (quorix.db, -wal, -shm) are
among the files named as outputs; some runs give --history, --history=json or --no-history. A run that does
not record (--no-history, --history) leaves quorix.db byte for byte; one that records leaves a database the
sqlite3 tool finds whole, with every run it held (or, set aside for the hard link the walk made to it, the
file it was moved to holds them); and no report or data file is found at the log's or the shared memory's
names.

usage: output_property.py QUORIX [--cases N] [--first N] [--seed S] [--case N]
Exit 0 when every case holds; 1 with the failing cases printed."""
import argparse
import fcntl
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile


def build(root):
    h = os.path.join(root, 'host')
    w = os.path.join(root, 'work')
    web = os.path.join(w, 'web')
    for d in (h, w, web, os.path.join(h, 'netmail'), os.path.join(h, 'out')):
        os.makedirs(d)
    img = bytearray(12289)
    img[6] = 1
    struct.pack_into('<4H', img, 47, 2, 240, 1, 0)
    img[8997:9005] = b'netmail\\'
    img[9237:9241] = b'out\\'
    open(os.path.join(h, 'zumek.cf'), 'wb').write(img)
    with open(os.path.join(h, 'zumek.nd'), 'wb') as f:
        for i in range(4):
            r = bytearray(512)
            struct.pack_into('<4H', r, 0, 2, 240, 5 + i, 0)
            r[8:14] = b'Node %d' % i
            for off in (117, 205):
                struct.pack_into('<8I', r, off, *([i + 1] * 8))
                struct.pack_into('<8I', r, off + 32, *([999] * 8))
            f.write(r)
    open(os.path.join(h, 'quorix.ser'), 'wb').write(b'QXSB' + bytes(60))
    open(os.path.join(h, 'quorix.lck'), 'wb').write(bytes(6))
    open(os.path.join(w, 'nightly.opt'), 'w').write('-ld\n-@web/weekly.opt\n')
    open(os.path.join(web, 'weekly.opt'), 'w').write('-lw\n')
    open(os.path.join(w, 'cron.log'), 'w').write('line one of the log\nline two of the log\n')
    open(os.path.join(w, 'given.dat'), 'w').write('a file the run was started with open\n')
    return h, w, web


# What begins a report or a data file: none of them may be found at the history's log or shared memory.
OUTPUT_MARKS = (b'Node Traffic Report', b'address,zone,net', b'"generator":"quorix"', b'<!DOCTYPE html>')


def history_runs(db):
    """The run rows of the history at db, or None when the sqlite3 tool finds it not whole (or is not
    installed: the history is then not looked at)."""
    if shutil.which('sqlite3') is None:
        return None
    check = subprocess.run(['sqlite3', '-readonly', db, 'PRAGMA integrity_check'], capture_output=True)
    if check.returncode != 0 or check.stdout != b'ok\n':
        return None
    runs = subprocess.run(['sqlite3', '-readonly', db, 'SELECT id, taken FROM run ORDER BY id'], capture_output=True)
    return runs.stdout if runs.returncode == 0 else None


def spellings(rng, target, h, w, web):
    """Ways to name the file at target (which may not exist yet), from the working directory w."""
    rel = os.path.relpath(target, w)
    base = os.path.basename(target)
    d = os.path.dirname(target)
    forms = [target, rel, './' + rel, d + '//' + base, os.path.join(d, '.', base),
             os.path.join(w, 'web', '..', rel), os.path.join('web', '..', rel), os.path.join(web, '..', '..',
             os.path.basename(w), rel)]
    if os.path.isdir(os.path.join(d, 'netmail')):
        forms.append(os.path.join(d, 'netmail', '..', base))
    link = os.path.join(rng.choice([w, web]), 'link-%d.lst' % rng.randint(0, 999))
    if not os.path.lexists(link):
        os.symlink(target, link)
    forms.append(link)
    chain = link + '.chain'
    if not os.path.lexists(chain):
        os.symlink(os.path.basename(link), chain)
    forms.append(chain)
    if os.path.exists(target):
        hard = os.path.join(rng.choice([w, web]), 'hard-%d.lst' % rng.randint(0, 999))
        try:
            if not os.path.lexists(hard):
                os.link(target, hard)
            forms.append(hard)
        except OSError:
            pass
    return forms


def run_case(binary, seed, i):
    rng = random.Random('%d-%d' % (seed, i))
    root = tempfile.mkdtemp(prefix='output-property-')
    holders = []
    try:
        h, w, web = build(root)
        # A history made by a run before this one.
        subprocess.run([binary, '-f/dev/null'], cwd=w, env=dict(os.environ, ZUMEK=h, TZ='UTC', LC_ALL='C'),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        history = {n: os.path.join(h, n) for n in ('quorix.db', 'quorix.db-wal', 'quorix.db-shm')}
        state = {n: os.path.join(h, n) for n in ('quorix.ser', 'quorix.lck')}
        protected = {n: os.path.join(h, n) for n in ('zumek.cf', 'zumek.nd')}
        options = {'nightly.opt': os.path.join(w, 'nightly.opt'), 'weekly.opt': os.path.join(web, 'weekly.opt')}
        log = os.path.join(w, 'cron.log')
        given = os.path.join(w, 'given.dat')
        # A live run's temporary files: held under their lock, as a run that posts holds them.
        temporaries = {}
        for d in (h, os.path.join(h, 'netmail'), web):
            path = os.path.join(d, '.quorix-elsewhere-%d-0.tmp' % rng.randint(1, 99999))
            open(path, 'wb').write(b'a part being composed by another run')
            fd = os.open(path, os.O_RDONLY)
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            holders.append(fd)
            temporaries[os.path.relpath(path, root)] = path
        posting = rng.random() < 0.25
        book_removed = not posting and rng.random() < 0.2
        if book_removed:
            os.remove(state['quorix.ser'])
        named_options = rng.random() < 0.5
        pool = dict(protected, **state, **options, **temporaries, **history)
        pool['cron.log'] = log
        pool['given.dat'] = given
        victim = rng.choice(sorted(pool))
        target = pool[victim]
        # A state file that is something else: a link or hard link to a protected file.
        if posting and rng.random() < 0.5:
            which = rng.choice(sorted(state))
            other = rng.choice([options['nightly.opt'], log, protected['zumek.nd'], given])
            os.remove(state[which])
            if rng.random() < 0.5:
                os.symlink(other, state[which])
            else:
                os.link(other, state[which])
        fd_log = os.open(log, os.O_WRONLY | os.O_APPEND)
        fd_given = os.open(given, os.O_RDONLY)
        fd_victim = os.open(target, os.O_RDONLY) if os.path.exists(target) and rng.random() < 0.5 else None
        names = spellings(rng, target, h, w, web)
        for fd in (fd_log, fd_given) + ((fd_victim,) if fd_victim is not None else ()):
            names += ['/proc/self/fd/%d' % fd, '/dev/fd/%d' % fd]
        words = []
        for _ in range(rng.choice([1, 1, 2])):
            words.append(rng.choice(['-f', '-f+', '--csv=', '--json=', '--html=']) + rng.choice(names))
        args = [binary, '-edit'] + (['-@nightly.opt'] if named_options else []) + rng.choice([[], ['-lw'], ['-all']])
        if posting:
            args += rng.choice([['-net'], ['-pktAREA'], ['-net', '-pktAREA', '-split1']])
        args += words
        if not any(x.startswith('-f') for x in words) and rng.random() < 0.5:
            args.append('-freport.lst')
        history_word = rng.choice([None, None, None, '--no-history', '--history', '--history=json'])
        if history_word:
            args.insert(rng.randrange(2, len(args) + 1), history_word)
        must_keep = dict(protected)
        if not posting:
            must_keep.update({n: p for n, p in state.items() if os.path.exists(p)})
        if named_options:
            must_keep.update(options)
        must_keep.update(temporaries)
        must_keep['given.dat'] = given
        if fd_victim is not None and victim in options:
            must_keep[victim] = target  # reached through a descriptor the run was given
        if history_word in ('--no-history', '--history'):
            must_keep['quorix.db'] = history['quorix.db']
        before = {n: open(p, 'rb').read() for n, p in must_keep.items()}
        runs_before = history_runs(history['quorix.db'])
        log_before = open(log, 'rb').read()
        out = open(log, 'ab') if rng.random() < 0.3 else subprocess.DEVNULL
        # Standard output redirected onto a protected file (quorix --json=- >> zumek.nd), with a data file
        # sent there: the file keeps its bytes.
        if rng.random() < 0.25 and victim not in temporaries and os.path.exists(target):
            if out is not subprocess.DEVNULL:
                out.close()
            out = open(target, 'ab')
            args.append(rng.choice(['--csv=-', '--json=-', '--html=-']))
            # A file kept only as one the run was given open on a descriptor: standard output is such a
            # descriptor, and the run was told to write there.
            if victim == 'given.dat' or (victim in options and not named_options):
                must_keep.pop(victim, None)
        passed = (fd_log, fd_given) + ((fd_victim,) if fd_victim is not None else ())
        r = subprocess.run(args, cwd=w, env=dict(os.environ, ZUMEK=h, TZ='UTC', LC_ALL='C'), stdout=out,
                           stderr=subprocess.PIPE, pass_fds=passed, timeout=60)
        if out is not subprocess.DEVNULL:
            out.close()
        for fd in passed:
            os.close(fd)
        lost = [n for n, p in must_keep.items() if not os.path.isfile(p) or open(p, 'rb').read() != before[n]]
        if not open(log, 'rb').read().startswith(log_before):
            lost.append('cron.log')
        # Looked at before the sqlite3 tool opens the database (read-only: it leaves the log as it is).
        for n in ('quorix.db-wal', 'quorix.db-shm'):
            p = history[n]
            if os.path.isfile(p) and any(m in open(p, 'rb').read() for m in OUTPUT_MARKS):
                lost.append(n + ' (holds a report or data file)')
        # A history set aside (a hard link made to name it gives it two names) keeps its runs where it went.
        kept = [history['quorix.db']] + [os.path.join(h, n) for n in sorted(os.listdir(h))
                                         if n.startswith('quorix.db.damaged-') and not n.endswith(('-wal', '-shm'))]
        if runs_before is not None and not any((history_runs(p) or b'').startswith(runs_before) for p in kept):
            lost.append('quorix.db (not whole, or a run lost)')
        if book_removed and os.path.lexists(state['quorix.ser']):
            lost.append('quorix.ser (made by a run that does not post)')
        if lost:
            print('case %d: %s changed; exit %d' % (i, ', '.join(lost), r.returncode))
            print('  run: %s' % ' '.join(repr(a) for a in args[1:]))
            print('  stderr: %s' % r.stderr.decode(errors='replace').strip())
            return False
        return True
    finally:
        for fd in holders:
            os.close(fd)
        shutil.rmtree(root, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('binary')
    p.add_argument('--cases', type=int, default=300)
    p.add_argument('--seed', type=int, default=1)
    p.add_argument('--case', type=int)
    p.add_argument('--first', type=int, default=0, help='the first case of a shard: cases FIRST to FIRST+N-1')
    o = p.parse_args()
    binary = os.path.abspath(o.binary)
    cases = [o.case] if o.case is not None else range(o.first, o.first + o.cases)
    bad = sum(0 if run_case(binary, o.seed, i) else 1 for i in cases)
    print('%d passed, %d failed' % (len(cases) - bad, bad))
    sys.exit(1 if bad else 0)


main()
