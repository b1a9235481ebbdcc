#!/usr/bin/env python3
"""Walk of runs at once on a history that must be set aside: N runs of the real binary start together on a host whose
quorix.db is of an earlier schema (--damage schema), not a database (garbage) or holds readings that are not whole
(rows, with the node file changed so every run reads them; some runs reset). Checks, trial by trial: the history at
quorix.db passes its check, and every run that ended with exit 0 and without "history not kept" has its run row
there, none in a file set aside; and only one file is set aside, the one that was there. Exit 0 when every trial
holds, 1 with the failing trials printed.

Not in ctest: whether a trial meets the moments it walks depends on the machine's load. Garbage at quorix.db with
20 runs at once: before a run set aside only the file it had judged, several trials in 20 set aside new histories
as "file is not a database"; then one in some tens still did, a run beginning a history between another's moving the
damaged file and its log. Now the history's lock (quorix.db.lck) keeps runs out of the names while one opens or sets
aside, and 20 trials of 20 runs hold for each --damage kind; the moment itself is walked deterministically in ctest
(HistoryDatabase.ASetAsideLeavesTheLogOfAHistoryBegunMeanwhile).

usage: history_concurrency.py --bin PATH --sample PATH [--damage schema|garbage|rows] [--trials N] [--runs N]"""
import argparse, glob, os, random, shutil, sqlite3, subprocess, sys, tempfile


def damage(host, kind, quorix):
    path = os.path.join(host, 'quorix.db')
    if kind == 'garbage':
        open(path, 'wb').write(b'garbage' * 1000)
        return
    if kind == 'schema':
        db = sqlite3.connect(path)
        db.execute('create table node_day (node integer)')
        db.execute('pragma user_version=1')
        db.commit(); db.close()
        return
    subprocess.run([quorix, '-f/dev/null'], env=dict(os.environ, ZUMEK=host), check=True, capture_output=True)
    db = sqlite3.connect(path)
    db.execute("update chunk_day set readings = x'0102'")
    db.commit(); db.close()
    nd = os.path.join(host, 'zumek.nd')
    data = bytearray(open(nd, 'rb').read())
    data[117] = (data[117] + 1) & 0xFF  # the chunk changed: every run reads its rows
    open(nd, 'wb').write(bytes(data))


def runs_in(path):
    try:
        db = sqlite3.connect(path)
        return db.execute('select count(*) from run').fetchone()[0]
    except sqlite3.DatabaseError:
        return 0


def trial(args, work, n, rnd):
    host = os.path.join(work, 'host%d' % n)
    subprocess.run([args.sample, host], check=True, capture_output=True)
    damage(host, args.damage, args.bin)
    before = runs_in(os.path.join(host, 'quorix.db')) if args.damage == 'rows' else 0
    env = dict(os.environ, ZUMEK=host)
    procs = []
    for _ in range(args.runs):
        words = [args.bin, '-f/dev/null'] + (['-reset'] if rnd.random() < 0.2 else [])
        procs.append(subprocess.Popen(words, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
    told = [(p.wait(), p.stderr.read().decode(errors='replace').replace(host, 'HOST')) for p in procs]
    recorded = sum(1 for rc, err in told if rc == 0 and 'history not kept' not in err)
    live = os.path.join(host, 'quorix.db')
    verdict = sqlite3.connect(live).execute('pragma integrity_check').fetchone()[0] if os.path.exists(live) else 'none'
    aside = [f for f in glob.glob(live + '.damaged-*') if not f.endswith(('-wal', '-shm'))]
    in_aside = sum(runs_in(f) for f in aside) - before
    ok = verdict == 'ok' and runs_in(live) == recorded and in_aside == 0 and len(aside) == 1
    print('trial', n, 'check', verdict, 'runs recorded', runs_in(live), 'told recorded', recorded, 'set aside',
          len(aside), 'runs in them', in_aside, 'ok' if ok else 'FAILS')
    if not ok:
        for line in sorted(set(l for _, err in told for l in err.splitlines())): print('   ', line[:300])
    shutil.rmtree(host, ignore_errors=True)
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', required=True)
    ap.add_argument('--sample', required=True)
    ap.add_argument('--damage', choices=['schema', 'garbage', 'rows'], default='garbage')
    ap.add_argument('--trials', type=int, default=10)
    ap.add_argument('--runs', type=int, default=20)
    ap.add_argument('--seed', type=int, default=1)
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix='quorix-history-concurrency-')
    try:
        failed = sum(0 if trial(args, work, n, rnd) else 1 for n in range(args.trials))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(failed, 'of', args.trials, 'trials failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
