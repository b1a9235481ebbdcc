#!/usr/bin/env python3
"""Property test of quorix's reset: whatever surrounds a -link, a reset changes no record that the inputs do not
name. Generates hostile command lines and option files around "-reset -link<address>" (other words on the line,
line ends, chains and repeats of -@, empty values, overflowing numbers, long and cut words, words that end the
scan, address parts past their range or with trailing text), runs the binary on a copy of a small host, and
checks: the records changed are a subset of the nodes whose address stands, as a well-formed value, in a -link
of the inputs. Exit 0 when every case holds; 1 with the failing cases printed (replay one with --case N).

Beyond the words around a -link, it reaches: /link and mixed-case spellings; -dest, -orig and -split in option
files; CR-only, CRLF and mixed line ends; byte-order marks; tabs and form feeds; option files that are
directories, FIFOs or missing; duplicated words; data-file and help words inside files; empty -@; NULs at every
position of a line; words that the 248-character pieces cut at 247, 248 and 249 characters, on option and
comment lines, and word tails glued to notes; the words of two dashes (standard output, typos, help words with
text behind, ; comments behind data words) and a -link glued to a flag. A reset that changed records must also
end with exit code 0 and an empty error stream. The words of the traffic history (--history, --no-history and
misspellings) are among them: a reset that changed records kept, in quorix.db, the figures of exactly the
records it changed, unless a --no-history stands in the inputs.

usage: reset_property.py --bin PATH [--cases N] [--first N] [--seed S] [--case N] [--keep DIR]"""
import argparse, os, random, shutil, struct, subprocess, sys, tempfile

NODES = [(2, 240, 5, 0), (2, 240, 6, 0), (2, 240, 7, 0), (2, 241, 5, 0), (3, 240, 5, 0)]

def host_files(d):
    img = bytearray(12289); img[6] = 1
    struct.pack_into('<4H', img, 47, 2, 240, 1, 0)
    img[8997:9005] = b'netmail\\'; img[9237:9241] = b'out\\'
    open(os.path.join(d, 'zumek.cf'), 'wb').write(img)
    with open(os.path.join(d, 'zumek.nd'), 'wb') as f:
        for i, a in enumerate(NODES):
            r = bytearray(512); struct.pack_into('<4H', r, 0, *a)
            name = b'Node %d' % i; r[8:8 + len(name)] = name
            for off in (117, 205):
                struct.pack_into('<8I', r, off, *([i + 1] * 8)); struct.pack_into('<8I', r, off + 32, *([1000 * (i + 1)] * 8))
            f.write(r)
    for s in ('netmail', 'out'): os.makedirs(os.path.join(d, s), exist_ok=True)

def canonical(value):
    """The node a -link value names, if it is a well-formed address with every part in 0..65535."""
    text = value.split('@')[0]
    try:
        zone, rest = text.split(':', 1)
        net, rest = rest.split('/', 1)
        node, point = (rest.split('.', 1) + ['0'])[:2]
        parts = [zone, net, node, point]
        if not all(p.isdigit() for p in parts): return None
        nums = tuple(int(p) for p in parts)
        return nums if all(0 <= n <= 65535 for n in nums) else None
    except ValueError:
        return None

def allowed(texts):
    """Nodes whose address stands as a well-formed -link value anywhere in the given texts."""
    out = set()
    for t in texts:
        # A byte order mark that begins an option file is no part of its first word.
        if t.startswith('\xef\xbb\xbf'): t = t[3:]
        for word in t.replace('\r', '\n').replace('\t', ' ').replace('\0', ' ').split():
            if word.lower().startswith('-link') or word.lower().startswith('/link'):
                a = canonical(word[5:])
                if a in NODES: out.add(NODES.index(a))
    return out

TARGETS = ['2:240/5', '2:240/6', '2:240/05', '2:240/65541', '2:240/5.65536', '2:65776/5', '65538:240/5', '2:240/-65531',
           '2:240/5x', '2:240/5,2:240/7', '2:240/5 ', '2:240/5.0', '2:240/5@fidonet', '2:240/70000', '2:240/4294967301',
           '2:240/5.4294967296', '02:0240/005']
NOISE = ['-ld', '-lw', '-e', '-split99999999999', '-split16', '-lnik2:240/5', '--cs', '-subjX', '-link', '-@', '',
         '-ol' + 'x' * 300, '-f' + 'y' * 90, 'stop', '-pktA', '-orig99999999999', '-dest2:240/65541', '-attribz']
ENDS = ['\n', '\r\n', '\r', '\n\n']

SPELLINGS = ['-link', '-LINK', '/link', '/LiNk', '-lInK']
FILE_NOISE = ['-dest2:240/65541', '-dest2:240/5x', '-orig50', '-orig-1', '-orig2:240/5.70000', '-split99999999999',
              '-split16x', '-h', '-?', '--help', '--version', '-@other.opt', '-@', '--csv=a.csv', '--json=b b.json',
              '-ld\t-lw', '\f-e', '-e -e', '-link2:240/5 -link2:240/*']

# The words of two dashes and their neighbours: standard output, typos in any case, help words with text
# behind, a ; comment behind a data word, and options glued to a flag, a blank forgotten.
LONG_NOISE = ['--json=-', '--csv=-', '--html=-', '--jsn=x.json', '--HTML=up.html', '--Json=-', '--help=x',
              '--version=', '--', '---', '--1', '-html=y.html', '/?x', '-hx', '--json=-;x', '--csv=a.csv ; note',
              '--csv=a.csv ;-link2:240/*', '; --jsn=x', '--json=\t-', '--csv=', '--json', '\xef\xbb\xbf--json=-',
              '-reset--json=-', '-e--csv=-', '-ld-link2:240/*', '-reset/link2:240/*', '-netmail-link2:240/6',
              '--history', '--history=json', '--no-history', '--no-history=x', '--history=', '--HISTORY',
              '--no-histroy', '--history=json;x', '--no-history -link2:240/*']
GLUE = ['-reset', '-ld', '-e', '-long', '-all', '-netmail', '-reset-', '-edit']

def hostile_line(rng, link):
    """A line that holds the -link in a hostile shape: a NUL at some position, a piece boundary at or near
    the word, a note glued before it, a byte-order mark, a comment prefix."""
    shape = rng.choice(['nul', 'boundary', 'glued', 'bom', 'comment', 'plain'])
    if shape == 'nul':
        text = rng.choice(['; note ', '-ld ', '', 'x']) + link
        at = rng.randint(0, len(text))
        return text[:at] + '\0' + text[at:]
    if shape == 'boundary':
        # The piece ends 1, 0 or -1 characters around the word's start or inside it.
        lead = rng.choice(['', '; note', '-ld', 'stop'])
        fill = rng.choice([' ', 'x', '\t'])
        cut_at = rng.randint(-2, len(link) + 1)
        pad = max(0, 248 - len(lead) - cut_at)
        return lead + fill * pad + link
    if shape == 'glued':
        return rng.choice(['note', '; x', '-ld']) + rng.choice(['', ' ']) + 'x' * rng.choice([238, 240, 244, 246]) + link
    if shape == 'bom':
        return '\xef\xbb\xbf' + link
    if shape == 'comment':
        return rng.choice(['; ', '# ', 'rem ', ';']) + link
    return link

def gen(rng):
    r = rng.random()
    if r < 0.3:
        return gen_long_words(rng)
    if r < 0.65:
        return gen_extended(rng)
    return gen_original(rng)

def gen_long_words(rng):
    """The words of two dashes around a -link, on the command line and in an option file, and the -link glued
    to a flag on either side."""
    files = {}
    target = rng.choice(TARGETS)
    link = rng.choice(SPELLINGS) + target
    if rng.random() < 0.3: link = rng.choice(GLUE) + link
    words = [link] + [rng.choice(LONG_NOISE + NOISE) for _ in range(rng.randint(1, 3))]
    rng.shuffle(words)
    args = ['-edit', '-reset']
    if rng.random() < 0.5:
        end = rng.choice(ENDS)
        at = rng.randint(0, len(words))
        files['n.opt'] = end.join(words[:at]) + (end if rng.random() < 0.7 else '')
        args += words[at:] + ['-@n.opt']
    else:
        args += words
    return args, files

def gen_extended(rng):
    files = {}
    target = rng.choice(TARGETS)
    link = rng.choice(SPELLINGS) + target
    args = ['-edit', '-reset']
    end = rng.choice(ENDS + ['\r\n', '\n\r', '\r\r\n'])
    lines = [rng.choice(FILE_NOISE + NOISE + ['; note', '']) for _ in range(rng.randint(0, 3))]
    lines.insert(rng.randint(0, len(lines)), hostile_line(rng, link))
    if rng.random() < 0.3: lines.append(rng.choice(FILE_NOISE))
    files['n.opt'] = end.join(lines) + (end if rng.random() < 0.7 else '')
    where = rng.choice(['n.opt', 'n.opt', 'dir', 'fifo', 'missing', 'twice', 'empty-after'])
    name = {'dir': 'adir', 'fifo': 'afifo', 'missing': 'none.opt'}.get(where, 'n.opt')
    if where in ('dir', 'fifo'): files[name] = where
    args += [rng.choice(NOISE + FILE_NOISE) for _ in range(rng.randint(0, 1))]
    args += {'twice': ['-@n.opt', '-@n.opt'], 'empty-after': ['-@n.opt', '-@']}.get(where, ['-@' + name])
    if rng.random() < 0.3: args.append(rng.choice(SPELLINGS) + rng.choice(TARGETS))
    return args, files

def gen_original(rng):
    files = {}
    target = rng.choice(TARGETS)
    link = ('-LINK' if rng.random() < 0.1 else '-link') + target
    mode = rng.choice(['cmd', 'file', 'file', 'chain', 'repeat'])
    args = ['-edit', '-reset']
    def line_with_link():
        shape = rng.choice(['{l}', '{n} {l}', '{l} {n}', '\t{l}', '   {l}', '{n}\t{l}', '{l};c', '{pad}{l}'])
        return shape.format(l=link, n=rng.choice(NOISE) or '-ld', pad=' ' * rng.choice([200, 240, 245, 250]))
    def opt_file(name, body_lines):
        end = rng.choice(ENDS)
        pre = [rng.choice(['; comment', '', '-ld', 'x' * 260, '-e\0junk', rng.choice(NOISE)]) for _ in range(rng.randint(0, 3))]
        files[name] = end.join(pre + body_lines) + (end if rng.random() < 0.8 else '')
    if mode == 'cmd':
        before = [rng.choice(NOISE) for _ in range(rng.randint(0, 2))]
        after = [rng.choice(NOISE) for _ in range(rng.randint(0, 2))]
        args += before + [link] + after
    elif mode == 'file':
        opt_file('n.opt', [line_with_link()])
        args += [rng.choice(NOISE) for _ in range(rng.randint(0, 1))] + ['-@n.opt']
    elif mode == 'chain':
        opt_file('b.opt', [line_with_link()])
        opt_file('a.opt', ['-@b.opt'])
        args += ['-@a.opt']
    else:
        opt_file('b.opt', [line_with_link()])
        opt_file('c.opt', [rng.choice(['-ld', '; nothing', '-e'])])
        args += rng.choice([['-@b.opt', '-@c.opt'], ['-@b.opt', '-@'], ['-@', '-@b.opt'], ['-@b.opt', '-@missing.opt']])
    return args, files

def compact(text, limit=400):
    """A readable form of a generated text: runs of one character shown as <c x N>."""
    import re
    t = re.sub(r'(.)\1{19,}', lambda m: '<%r x %d>' % (m.group(1), len(m.group(0))), text)
    return repr(t[:limit])

def run_case(binary, args, files, work):
    if os.path.exists(work): shutil.rmtree(work)
    os.makedirs(work); host_files(work)
    for name, text in files.items():
        path = os.path.join(work, name)
        if text == 'dir': os.makedirs(path)
        elif text == 'fifo': os.mkfifo(path)
        else: open(path, 'wb').write(text.encode('latin-1'))
    before = open(os.path.join(work, 'zumek.nd'), 'rb').read()
    r = subprocess.run([binary] + args, cwd=work, env=dict(os.environ, ZUMEK=work, TZ='UTC', LC_ALL='C'),
                       capture_output=True, timeout=60)
    after = open(os.path.join(work, 'zumek.nd'), 'rb').read()
    changed = {i for i in range(len(NODES)) if before[512 * i:512 * i + 512] != after[512 * i:512 * i + 512]}
    texts = [' '.join(args)] + [t for t in files.values() if t not in ('dir', 'fifo')]
    ok_set = allowed(texts)
    return changed, ok_set, r, archived(work, changed, texts)

def archived(work, changed, texts):
    """Why the history does not hold the reset's figures as it should; empty when it does."""
    if not changed or shutil.which('sqlite3') is None:
        return ''
    db = os.path.join(work, 'quorix.db')
    names = ['%d:%d/%d.%d' % n for n in NODES]
    q = subprocess.run(['sqlite3', db, 'SELECT DISTINCT n.address FROM reset_node r JOIN node n ON n.id = r.node'],
                       capture_output=True, text=True) if os.path.exists(db) else None
    kept = {names.index(a) for a in q.stdout.split()} if q is not None and q.returncode == 0 else set()
    if kept == changed:
        return ''
    if not kept and any('--no-history' in t.lower() for t in texts):
        return ''
    return 'the history keeps the figures of %s' % sorted(kept)

def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--bin', required=True); p.add_argument('--cases', type=int, default=1000)
    p.add_argument('--seed', type=int, default=1); p.add_argument('--case', type=int); p.add_argument('--keep')
    p.add_argument('--first', type=int, default=0, help='the first case of a shard: cases FIRST to FIRST+N-1')
    o = p.parse_args()
    binary = os.path.abspath(o.bin)
    tmp = o.keep or tempfile.mkdtemp(prefix='reset-property-')
    bad = 0
    for i in ([o.case] if o.case is not None else range(o.first, o.first + o.cases)):
        rng = random.Random('%d-%d' % (o.seed, i))
        args, files = gen(rng)
        changed, ok_set, r, unkept = run_case(binary, args, files, os.path.join(tmp, 'case'))
        # A reset that ran names nothing on the error stream: a word named as not applied cancels it.
        silent = changed and r.returncode == 0 and r.stderr
        if unkept: print('case %d: %s' % (i, unkept))
        if not changed <= ok_set or silent or (changed and r.returncode != 0) or unkept:
            bad += 1
            print('case %d: records changed %s, the inputs name only %s; exit %d' % (i, sorted(changed), sorted(ok_set), r.returncode))
            print('  args: %s' % ' '.join(compact(a, 120) for a in args))
            for n, t in files.items(): print('  %s: %s' % (n, compact(t)))
            if r.stderr: print('  stderr: %r' % r.stderr[:200])
    if not o.keep: shutil.rmtree(tmp, ignore_errors=True)
    total = 1 if o.case is not None else o.cases
    print('%d passed, %d failed' % (total - bad, bad))
    sys.exit(1 if bad else 0)

main()
