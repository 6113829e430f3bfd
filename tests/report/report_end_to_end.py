#!/usr/bin/env python3
"""The /report mode end to end under Wine: folder and file reports in every
format checked by strict parsers and against the trees themselves, the exit
codes, and the log.

usage: report_end_to_end.py <corvanta.exe> <wine prefix> [--content-checks]

The trees live in a fresh temporary folder, with the program's own settings
file (hash cache on) in the folder it is started from.
"""
import filecmp
import html.parser
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import threading
import unicodedata
import zipfile

EXE = sys.argv[1]
PREFIX = sys.argv[2]
CONTENT_CHECKS = '--content-checks' in sys.argv[3:]
STARTS = 3
# A run that has not ended by then is stopped.
RUN_LIMIT_SECONDS = 300
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL:', what, flush=True)


def win(path):
    """Wine's drive Z: is the Unix root."""
    return 'Z:' + path.replace('/', '\\')


def run(cwd, *args):
    code, out, _ = run_measured(cwd, *args)
    return code, out


def run_measured(cwd, *args):
    """The exit code, the standard output and the peak resident memory in
    bytes of one run (Wine runs the program in the process it starts)."""
    env = dict(os.environ, WINEPREFIX=PREFIX, WINEARCH='win64', WINEDEBUG='-all',
               WINEDLLOVERRIDES='mscoree,mshtml=', TZ='Europe/Berlin', LC_ALL='C.UTF-8')
    for _ in range(STARTS):
        # Not in cwd: a test makes the folder it runs in immutable.
        with tempfile.TemporaryFile() as output, tempfile.TemporaryFile() as errors:
            child = subprocess.Popen(['wine', EXE, '/report', *args], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                     stdout=output, stderr=errors)
            stopper = threading.Timer(RUN_LIMIT_SECONDS, child.kill)
            stopper.start()
            try:
                _, status, usage = os.wait4(child.pid, 0)
            finally:
                stopper.cancel()
            code = os.waitstatus_to_exitcode(status)
            output.seek(0)
            out = output.read().decode('utf-8', 'strict').replace('\r\n', '\n')
        # Wine now and then fails before the program runs: no line at all.
        if out:
            return code, out, usage.ru_maxrss * 1024
    return code, out, usage.ru_maxrss * 1024


def hide(path):
    """Sets the hidden attribute as a user would, with Windows' attrib."""
    env = dict(os.environ, WINEPREFIX=PREFIX, WINEARCH='win64', WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=')
    subprocess.run(['wine', 'attrib', '+h', win(path)], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300, check=True)


def write(path, data, mtime=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


T0 = 1_765_000_000  # a fixed time in 2025
NAMES = ['a&b.txt', "it's.txt", 'semi;colon.txt', 'com,ma.txt', 'with blank.txt', 'caf\u00e9.txt', '\u03a9.txt',
         '\u65e5\u672c/\u30c7\u30fc\u30bf.txt', 'deep/er/file.bin']


def make_trees(base):
    left, right = base + '/left', base + '/right'
    for name in NAMES:
        data = ('contents of ' + name + '\n').encode() * 20
        write(left + '/' + name, data, T0)
        write(right + '/' + name, data, T0)
    write(left + '/same.txt', b'same\n' * 100, T0)
    write(right + '/same.txt', b'same\n' * 100, T0)
    write(left + '/size.txt', b'short\n', T0)
    write(right + '/size.txt', b'longer now\n', T0 + 60)
    write(left + '/edit.txt', b'version A\n' * 10, T0)
    write(right + '/edit.txt', b'version B\n' * 10, T0)  # same size, time kept
    write(left + '/only left.txt', b'left\n', T0)
    write(right + '/only right & more.txt', b'right\n', T0)
    write(left + '/gone dir/inside.txt', b'inside\n', T0)
    write(left + '/gone dir/sub/deeper.txt', b'deeper\n', T0)
    write(left + '/renamed-before.dat', b'moved content\n' * 50, T0)
    write(right + '/renamed-after.dat', b'moved content\n' * 50, T0)
    # Dot folders are plain folders, as on Windows: entered and compared.
    write(left + '/.config/settings.ini', b'a=1\n', T0)
    write(right + '/.config/settings.ini', b'a=22\n', T0)
    for root in (left, right):
        write(root + '/.github/workflows/ci.yml', b'on: push\n', T0)
    return left, right


def expected_differences(left, right, rel=''):
    """What a recursive quiet comparison names: files that differ, and the
    topmost entries found on one side only, as (kind, side, relative path)."""
    found = set()
    lnames = set(os.listdir(os.path.join(left, rel)))
    rnames = set(os.listdir(os.path.join(right, rel)))
    for name in sorted(lnames | rnames):
        path = os.path.join(rel, name) if rel else name
        if name not in rnames:
            found.add(('only', 'left', path))
        elif name not in lnames:
            found.add(('only', 'right', path))
        elif os.path.isdir(os.path.join(left, path)):
            found |= expected_differences(left, right, path)
        elif not filecmp.cmp(os.path.join(left, path), os.path.join(right, path), shallow=False):
            found.add(('differ', 'both', path))
    return found


def reject_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError('duplicate key')
    return dict(pairs)


def reject_constant(name):
    raise ValueError('not a JSON number: ' + name)


def strict_json(path):
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8', 'strict')
    return json.loads(text, object_pairs_hook=reject_duplicates, parse_constant=reject_constant), text


def key_order(text):
    """Top-level keys and the first entry's keys, in document order."""
    ordered = json.loads(text, object_pairs_hook=lambda pairs: pairs)
    return ordered


def slash(path):
    return path.replace('\\', '/')


def check_folder_json(path, left, right):
    doc, text = strict_json(path)
    ordered = key_order(text)
    check([k for k, _ in ordered] == ['corvanta', 'kind', 'created', 'left', 'right', 'options', 'summary',
                                       'entries'], 'top-level keys in order')
    summary_keys = [k for k, _ in dict(ordered)['summary']]
    check(summary_keys == ['total', 'different', 'onlyLeft', 'onlyRight', 'identical', 'unverified', 'notCompared',
                           'notEntered', 'renamed', 'folders', 'files', 'listed'], 'summary keys in order')
    for entry in dict(ordered)['entries']:
        check([k for k, _ in entry] == ['status', 'directory', 'renamed', 'left', 'right'], 'entry keys in order')
        for _, side in entry[3:]:
            if side is not None:
                check([k for k, _ in side] == ['path', 'size', 'directory', 'modified', 'modifiedLocal',
                                               'inArchive'], 'side keys in order')
    s = doc['summary']
    statuses = ['different', 'onlyLeft', 'onlyRight', 'identical', 'unverified', 'notCompared', 'notEntered']
    check(s['total'] == sum(s[k] for k in statuses), 'total is the sum of the statuses')
    check(s['total'] == s['folders'] + s['files'], 'total is folders + files')
    check(s['listed'] == len(doc['entries']), 'listed is the number of entries')
    check(doc['kind'] == 'folder' and doc['corvanta']['reportVersion'] == 1, 'kind and report version')
    check(doc['left']['root'] == win(left) and doc['right']['root'] == win(right), 'roots as given')
    return doc


def differences_of(doc):
    """The report's differences in the form of expected_differences: a
    renamed pair as its two one-sided paths; entries inside a one-sided
    folder are covered by it."""
    found = set()
    for e in doc['entries']:
        l, r = e['left'], e['right']
        if e['status'] in ('identical', 'notCompared', 'unverified') and not e['renamed']:
            continue
        if e['renamed'] or l is None or r is None:
            if l is not None:
                found.add(('only', 'left', slash(l['path'])))
            if r is not None:
                found.add(('only', 'right', slash(r['path'])))
        else:
            found.add(('differ', 'both', slash(l['path'])))
    covered = set()
    for kind, side, path in found:
        if kind == 'only' and any(path.startswith(p + '/') for k, s, p in found if k == 'only' and s == side):
            covered.add((kind, side, path))
    return found - covered


class TableCheck(html.parser.HTMLParser):
    VOID = {'meta', 'br', 'img', 'hr', 'input', 'link'}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.rows, self.cells = [], [], [], None
        self.in_tbody = False
        self.cell_text = None
        self.scripts = 0

    def handle_starttag(self, tag, attrs):
        if tag == 'script':
            self.scripts += 1
        if tag not in self.VOID:
            self.stack.append(tag)
        if tag == 'tbody':
            self.in_tbody = True
        elif tag == 'tr' and self.in_tbody:
            self.cells = []
        elif tag == 'td' and self.cells is not None:
            self.cell_text = ''
        elif tag == 'span' and self.cell_text is not None:
            self.cell_text += '\0'  # a tag follows the cell's own text

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append('</%s> closes %s' % (tag, self.stack[-1] if self.stack else 'nothing'))
        else:
            self.stack.pop()
        if tag == 'td' and self.cells is not None and self.cell_text is not None:
            self.cells.append(self.cell_text.split('\0')[0])
            self.cell_text = None
        elif tag == 'tr' and self.cells is not None:
            self.rows.append(self.cells)
            self.cells = None
        elif tag == 'tbody':
            self.in_tbody = False

    def handle_data(self, data):
        if self.cell_text is not None:
            self.cell_text += data


def parse_html(path):
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8', 'strict')
    parser = TableCheck()
    parser.feed(text)
    parser.close()
    check(not parser.errors, 'HTML elements close in order: %s' % parser.errors[:3])
    check(not parser.stack, 'HTML leaves no element open: %s' % parser.stack)
    check(parser.scripts == 0, 'no script element in the HTML')
    return parser


def check_folder_html(path, doc):
    parser = parse_html(path)
    check(len(parser.rows) == len(doc['entries']), 'one body row per listed entry')
    for row, entry in zip(parser.rows, doc['entries']):
        l, r = entry['left'], entry['right']
        check(row[1] == (l['path'] if l else '') and row[4] == (r['path'] if r else ''),
              'cell texts equal the names: %r' % row)


def width(text):
    return sum(2 if unicodedata.east_asian_width(c) in 'WF' else 1 for c in text)


def check_folder_text(path, doc):
    with open(path, 'rb') as f:
        lines = f.read().decode('utf-8', 'strict').split('\n')
    head = next(i for i, line in enumerate(lines) if line.startswith('Status'))
    heading, rule = lines[head], lines[head + 1]
    check(set(rule) == {'-'}, 'a rule under the heading')
    rows = lines[head + 2:head + 2 + len(doc['entries'])]
    # Columns are counted in code points: where the heading has its second
    # "Modified", every row has the right side's date or nothing.
    at = heading.rfind('Modified')
    left_at = heading.find('Modified')
    for row, entry in zip(rows, doc['entries']):
        r = entry['right']
        check(row[at:].rstrip() == (r['modifiedLocal'] or '' if r else ''), 'right dates line up: %r' % row)
        l = entry['left']
        check(row[left_at:left_at + 16].strip() == ((l['modifiedLocal'] or '') if l else ''),
              'left dates line up: %r' % row)


def check_folders_not_entered(base, run_dir):
    """A hidden folder is listed but not entered: no verdict is given on it,
    so two trees that differ only inside it are not called identical."""
    left, right = base + '/hidden-left', base + '/hidden-right'
    for root, inside in ((left, b'left\n'), (right, b'rght\n')):
        write(root + '/same.txt', b'same\n', T0)
        write(root + '/.hid/in.txt', inside, T0)
        hide(root + '/.hid')
    out = base + '/hidden.json'
    code, output = run(run_dir, win(left), win(right), '--out', win(out), '--content')
    check(code == 1, 'a folder not entered is no verdict of identical (%d): %s' % (code, output))
    check(', 1 not entered\n' in output, 'the summary line counts it: ' + output)
    doc = check_folder_json(out, left, right)
    check(doc['summary']['notEntered'] == 1 and doc['summary']['different'] == 0, '%s' % doc['summary'])
    check([(e['status'], e['left']['path'], e['right']['path']) for e in doc['entries']] ==
          [('notEntered', '.hid', '.hid')], 'the folder is named: %s' % doc['entries'])
    for fmt in ('html', 'text'):
        named = '%s/hidden.%s' % (base, fmt)
        run(run_dir, win(left), win(right), '--out', win(named), '--content', '--format', fmt)
        with open(named, 'rb') as f:
            text = f.read().decode('utf-8', 'strict')
        check('not entered' in text and '.hid' in text, 'the %s report names it' % fmt)


def check_link_loop(base, run_dir):
    """A link that leads back into its own tree is listed but not followed:
    it is not entered, and what the other side holds in its place gets no
    verdict, rather than being "only left"."""
    left, right = base + '/loop-left', base + '/loop-right'
    for root in (left, right):
        write(root + '/same.txt', b'same\n', T0)
    write(left + '/loop/f.txt', b'inside\n', T0)
    os.symlink('.', right + '/loop')
    out = base + '/loop.json'
    code, output = run(run_dir, win(left), win(right), '--out', win(out), '--content')
    check(code == 1, 'a link not followed is no verdict of identical (%d): %s' % (code, output))
    doc = check_folder_json(out, left, right)
    check(doc['summary']['notEntered'] == 2 and doc['summary']['onlyLeft'] == 0, '%s' % doc['summary'])
    check(sorted((e['status'], e['left']['path']) for e in doc['entries']) ==
          [('notEntered', 'loop'), ('notEntered', 'loop\\f.txt')], 'the link is named: %s' % doc['entries'])
    named = base + '/loop.text'
    run(run_dir, win(left), win(right), '--out', win(named), '--content', '--format', 'text')
    with open(named, 'rb') as f:
        text = f.read().decode('utf-8', 'strict')
    check('2 not entered (links not followed, contents not compared)' in text, 'the text report says why: ' + text)


def check_links_out_of_the_scan(base):
    """Links to the compared root, to folders above it (its parent, the folder
    above that, the file system's root) and into the tree are listed but not
    entered, on both sides: nothing above the root is listed, nothing of the
    tree twice. Run with three subfolder levels, so that a link followed
    would list no more than the top of the disk."""
    run_dir = base + '/run-three-levels'
    write(run_dir + '/corvanta.ini', b'[NORVO]\r\nSubDirLevel=3\r\n')
    left, right = base + '/links-left', base + '/links-right'
    links = {'self': '.', 'up': '..', 'far': '../..', 'disk': '/', 'beside': 'a'}
    for root in (left, right):
        write(root + '/f.txt', b'f\n', T0)
        write(root + '/a/in.txt', b'in\n', T0)
        for name, target in links.items():
            os.symlink(target, root + '/' + name)
    out = base + '/links.json'
    code, output = run(run_dir, win(left), win(right), '--out', win(out), '--content')
    check(code == 1, 'links not followed are no verdict of identical (%d): %s' % (code, output))
    doc = check_folder_json(out, left, right)
    s = doc['summary']
    check(s['notEntered'] == len(links) and s['different'] + s['onlyLeft'] + s['onlyRight'] == 0, '%s' % s)
    check(sorted((e['status'], e['left']['path'], e['right']['path']) for e in doc['entries']) ==
          sorted(('notEntered', name, name) for name in links), 'the links are named: %s' % doc['entries'])


class DriveAlias:
    """A drive letter of the Wine prefix onto a folder, made as a user makes
    one: a link in the prefix's dosdevices folder."""

    def __init__(self, folder):
        self.link = os.path.join(PREFIX, 'dosdevices', free_drive_letter() + ':')
        os.symlink(os.path.abspath(folder), self.link)
        self.root = os.path.basename(self.link).upper() + '\\'

    def __enter__(self):
        return self

    def __exit__(self, *error):
        os.unlink(self.link)


def free_drive_letter():
    # Neither the letters the /sync tests take nor those the network-drive
    # tests try first (from Y: down), which may all run meanwhile.
    for letter in 'tsr':
        if not os.path.lexists(os.path.join(PREFIX, 'dosdevices', letter + ':')):
            return letter
    raise RuntimeError('no free drive letter in the prefix')


def device(path):
    """The device form of a Windows path, which names the same file."""
    return '\\\\.\\' + path


def check_targets_outside_compared(base, run_dir, left, right):
    """A report or log is never written into what is compared, however its
    path is spelt; one whose folders cannot be opened at all is refused,
    and a log that cannot be made is said."""
    pair = base + '/pair'
    write(pair + '/one.txt', b'one\n')
    write(pair + '/two.txt', b'two\n')
    elsewhere = base + '/elsewhere'
    os.makedirs(elsewhere, exist_ok=True)
    write(base + '/a-file', b'a file, no folder\n')
    protected = [left + '/same.txt', right + '/size.txt', pair + '/two.txt']
    # A volume that does not exist.
    nowhere = 'Volume{00000000-0000-0000-0000-000000000000}\\nowhere\\'
    with DriveAlias(pair) as alias:
        folders = (win(left), win(right))
        files = (win(pair + '/one.txt'), win(pair + '/two.txt'))
        inside = 'lies inside a compared folder'
        cases = [
            (folders, ['--out', win(elsewhere + '/r.html'), '--log', device(win(left + '/same.txt'))], inside),
            (folders, ['--out', device(win(right + '/size.txt'))], inside),
            (files, ['--out', alias.root + 'two.txt'], 'names a compared file'),
            (files, ['--out', device(alias.root + 'two.txt')], 'names a compared file'),
            (files, ['--out', win(elsewhere + '/r.txt'), '--log', alias.root + 'two.txt'], 'names a compared file'),
            (folders, ['--out', '\\\\?\\' + nowhere + 'r.html'], 'none of its folders can be opened'),
            (folders, ['--out', win(elsewhere + '/r.html'), '--log', device(nowhere + 'r.log')],
             'none of its folders can be opened'),
            # The system's own prefix, which Windows takes as it takes "\\?\".
            (folders, ['--format', 'text', '--out', '\\??\\' + win(left + '/same.txt')], inside),
            (folders, ['--out', win(elsewhere + '/r.txt'), '--log', '\\??\\' + win(right + '/size.txt')], inside),
            (files, ['--out', '\\??\\' + win(pair + '/two.txt')], 'names a compared file'),
            (('\\??\\' + win(left), win(right)), ['--out', win(left + '/new.html')], inside),
            # A stream part: on NTFS "::$DATA" is the file itself.
            (files, ['--out', win(pair + '/two.txt') + '::$DATA'], 'names a stream of a file'),
            (folders, ['--out', win(left) + '\\new.txt:alt'], 'names a stream of a file'),
            (folders, ['--out', win(elsewhere + '/r.txt') + ':alt'], 'names a stream of a file'),
            (folders, ['--out', win(elsewhere + '/r.txt'), '--log', win(right + '/size.txt') + '::$DATA'],
             'names a stream of a file'),
            # Written as it stands, where the checks would resolve it.
            (files, ['--out', '\\\\?\\' + win(pair) + '\\x\\..\\two.txt'], 'which Windows takes as it stands'),
            (folders, ['--out', '\\\\?\\GLOBALROOT\\??\\' + win(left + '/same.txt')],
             'names no file on a drive, share or volume'),
        ]
        for paths, options, reason in cases:
            before = {path: open(path, 'rb').read() for path in protected}
            leftovers = set(os.listdir(elsewhere))
            names = {folder: set(os.listdir(folder)) for folder in (left, right, pair)}
            code, output = run(run_dir, *paths, *options)
            check(code == 3 and reason in output, '%r: exit 3, %r (%d): %s' % (options, reason, code, output))
            check(all(open(path, 'rb').read() == data for path, data in before.items()),
                  '%r left the compared files as they were' % options)
            check(set(os.listdir(elsewhere)) == leftovers, '%r wrote nothing: %s' % (options, os.listdir(elsewhere)))
            check(all(set(os.listdir(folder)) == listed for folder, listed in names.items()),
                  '%r wrote nothing beside the compared files' % options)
    unmade = win(base + '/a-file/sub/r.log')
    code, output = run(run_dir, win(left), win(right), '--out', win(elsewhere + '/with-log.html'), '--log', unmade)
    check(code == 1 and ('the log "%s" cannot be written: ' % unmade) in output,
          'a log that cannot be made is said (%d): %s' % (code, output))
    check(os.path.isfile(elsewhere + '/with-log.html'), 'the report is written all the same')


# The most a /report run of two oversized pictures may hold at once. Decoding
# them takes 19 GB (the BMP) and 900 MB (the PNG); the program itself, its
# hash cache and Wine's own share stay well below this.
OVERSIZED_PEAK_LIMIT = 512 * 1024 * 1024
UNDECODED = ('Image of %d x %d pixels, not decoded (decoding it takes %d MB, more than the 2304 MB allowed): '
             'compared by its bytes')


def check_oversized_images(base, run_dir):
    """Pictures whose headers give more pixels than the program decodes are
    never decoded: each is compared by its bytes, its first row giving its
    size, and the run stays small. A copy is identical, a changed byte found."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'item'))
    import oversized_images
    left, right = base + '/oversized-left', base + '/oversized-right'
    os.makedirs(left)
    os.makedirs(right)
    oversized_images.write_all(left)
    shutil.copyfile(left + '/tall.bmp', right + '/tall.bmp')
    with open(left + '/square.png', 'rb') as f:
        changed = bytearray(f.read())
    changed[-1] ^= 0x55
    write(right + '/square.png', bytes(changed))
    # 192 bytes a row of 64 pixels at 24 bits and, beside them, the 12 bytes
    # a line that scaling it to the drawn size takes (its weights and a
    # temporary row); 30,000 x 30,000 grey bytes and the 32-bit copy drawn,
    # larger than what the decoder takes beside the bytes.
    cases = [('tall.bmp', oversized_images.TALL, 19456, 0), ('square.png', oversized_images.SQUARE, 4294, 1)]
    for name, (width, height), megabytes, expected in cases:
        heading = UNDECODED % (width, height, megabytes)
        for fmt in ('json', 'text'):
            out = '%s/%s.%s' % (base, name, fmt)
            code, output, peak = run_measured(run_dir, win(left + '/' + name), win(right + '/' + name), '--out',
                                              win(out), '--format', fmt, '--include-equal', '--content')
            print('peak memory of /report on %s (%s): %d MB' % (name, fmt, peak // (1024 * 1024)), flush=True)
            check(code == expected, '%s: exit %d (%d): %s' % (name, expected, code, output))
            check(peak < OVERSIZED_PEAK_LIMIT, '%s: the run held %d MB at its peak' % (name, peak >> 20))
        doc, _ = strict_json('%s/%s.json' % (base, name))
        first = doc['lines'][0] if doc['lines'] else {}
        check(first.get('status') == 'identical' and first['left']['text'] == heading and
              first['right']['text'] == heading, '%s: the first row gives the size: %s' % (name, first))
        texts = [(line['left'] or {}).get('text') for line in doc['lines']]
        if expected == 0:
            check('Content: identical' in texts, '%s: the copy is identical by its bytes: %s' % (name, texts))
        else:
            differs = 'Content: differs - first difference at offset 0x%X' % (len(changed) - 1)
            check(any(text and text.startswith(differs) for text in texts),
                  '%s: the changed byte is found: %s' % (name, texts))
        with open('%s/%s.text' % (base, name), 'rb') as f:
            check(heading in f.read().decode('utf-8', 'strict'), '%s: the text report gives the size' % name)


def check_unreadable_images(base, run_dir):
    """A picture of a kind FreeImage cannot read is compared by its bytes,
    its first row saying why: a grey and alpha TGA as GIMP writes it beside a
    copy, a DDS with a DX10 header beside one a byte apart."""
    left, right = base + '/unreadable-left', base + '/unreadable-right'
    tga = bytes([0, 0, 3]) + bytes(9) + struct.pack('<HHBB', 4, 2, 16, 8) + bytes(range(16))
    dds = (b'DDS ' + struct.pack('<7I', 124, 0x1007, 2, 4, 0, 0, 0) + bytes(44) +
           struct.pack('<4I', 32, 4, 0x30315844, 0) + bytes(16) + struct.pack('<I', 0x1000) + bytes(16) +
           struct.pack('<5I', 28, 3, 0, 1, 0) + bytes(range(32)))
    write(left + '/grey-alpha.tga', tga)
    write(right + '/grey-alpha.tga', tga)
    write(left + '/texture.dds', dds)
    write(right + '/texture.dds', dds[:-1] + b'\x55')
    cases = [('grey-alpha.tga', 'Image of 4 x 2 pixels, not decoded (FreeImage reads no 16-bit grey and alpha TGA): '
              'compared by its bytes', 0),
             ('texture.dds', 'Image of 4 x 2 pixels, not decoded (FreeImage reads no DDS with a DX10 header): '
              'compared by its bytes', 1)]
    for name, heading, expected in cases:
        for fmt in ('json', 'text'):
            out = '%s/%s.%s' % (base, name, fmt)
            code, output = run(run_dir, win(left + '/' + name), win(right + '/' + name), '--out', win(out),
                               '--format', fmt, '--include-equal')
            check(code == expected, '%s: exit %d (%d): %s' % (name, expected, code, output))
        doc, _ = strict_json('%s/%s.json' % (base, name))
        first = doc['lines'][0] if doc['lines'] else {}
        check(first.get('left', {}).get('text') == heading and first.get('right', {}).get('text') == heading,
              '%s: the first row says why: %s' % (name, first))
        with open('%s/%s.text' % (base, name), 'rb') as f:
            check(heading in f.read().decode('utf-8', 'strict'), '%s: the text report says why' % name)


def check_names_with_control_characters(base, run_dir):
    """Names may hold control characters (Wine lists a host's as they are):
    the text report shows each as <XX>, one row an entry, while JSON keeps
    every name exact."""
    left, right = base + '/ctl-left', base + '/ctl-right'
    names = {'red\x1b[31mname.txt': 'red<1B>[31mname.txt', 'new\nline.txt': 'new<0A>line.txt',
             'tab\there.txt': 'tab<09>here.txt', 'bell\x07\x7f.txt': 'bell<07><7F>.txt'}
    for name in names:
        write(left + '/' + name, b'x\n', T0)
    os.makedirs(right)
    code, output = run(run_dir, win(left), win(right), '--out', win(base + '/ctl.text'))
    check(code == 1, 'names with control characters: exit 1 (%d): %s' % (code, output))
    with open(base + '/ctl.text', 'rb') as f:
        report = f.read().decode('utf-8', 'strict')
    controls = [line for line in report.split('\n') if any(ord(c) < 0x20 or 0x7f <= ord(c) < 0xa0 for c in line)]
    check(not controls, 'no control character in the text report: %r' % controls)
    rows = [line for line in report.split('\n') if line.startswith('only left')]
    check(sorted(row.split()[2] for row in rows) == sorted(names.values()),
          'one row an entry, each name shown: %r' % rows)
    code, output = run(run_dir, win(left), win(right), '--out', win(base + '/ctl.json'))
    doc, _ = strict_json(base + '/ctl.json')
    check(sorted(e['left']['path'] for e in doc['entries']) == sorted(names), 'JSON keeps the names: %s' % doc)


def check_invalid_utf8_lines(base, run_dir):
    """A text file with a UTF-8 byte order mark is read as UTF-8 whatever
    follows: the bytes that start no character become U+FFFD in every
    format, so each report is UTF-8."""
    write(base + '/bom-a.txt', b'\xef\xbb\xbfcaf\xe9 \xff\xfe end\nsame\n')
    write(base + '/bom-b.txt', b'\xef\xbb\xbfcaf\xc3\xa9\nsame\n')
    for fmt in ('json', 'html', 'text'):
        out = '%s/bom.%s' % (base, fmt)
        code, output = run(run_dir, win(base + '/bom-a.txt'), win(base + '/bom-b.txt'), '--out', win(out),
                           '--format', fmt)
        check(code == 1, 'BOM pair %s exits 1 (%d): %s' % (fmt, code, output))
        with open(out, 'rb') as f:
            data = f.read()
        try:
            text = data.decode('utf-8', 'strict')
        except UnicodeDecodeError as error:
            check(False, 'the %s report is UTF-8: %s' % (fmt, error))
            continue
        check('caf\ufffd \ufffd\ufffd end' in text, 'the %s report replaces each invalid byte: %s' % (fmt, text))


def check_unwritable_settings_folder(base, left, right):
    """A settings folder that takes no log folder stops nothing: the log
    that cannot be made is said once and the report is written, with the
    exit code it would have had. Where the log folder would go lies a file
    of its name; then, where the host lets root set it, the folder is
    immutable (Wine keeps no read-only attribute on a folder, and Windows
    lets files be made in one that has it)."""
    run_dir = base + '/settings-unwritable'
    write(run_dir + '/corvanta.ini', b'[NORVO]\r\nHashCache=0\r\n')
    out = base + '/unwritable-settings.html'

    def report_without_its_log(where):
        if os.path.exists(out):
            os.remove(out)
        code, output = run(run_dir, win(left), win(right), '--out', win(out))
        said = [line for line in output.split('\n') if line.startswith('the log "') and ' cannot be written: ' in line]
        check(code == 1 and len(said) == 1 and os.path.isfile(out),
              '%s: exit 1, said once, the report written (%d): %s' % (where, code, output))

    write(run_dir + '/report', b'not a folder')
    report_without_its_log('a file named report')
    os.remove(run_dir + '/report')
    done = subprocess.run(['chattr', '+i', run_dir], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        print('note: the settings folder could not be made immutable here (%s): that part is not run' %
              done.stderr.decode('utf-8', 'replace').strip())
        return
    try:
        report_without_its_log('an immutable settings folder')
    finally:
        subprocess.run(['chattr', '-i', run_dir], check=True)
    check(os.listdir(run_dir) == ['corvanta.ini'], 'no log folder: %s' % os.listdir(run_dir))


def statuses_by_path(doc):
    return {(e['left'] or e['right'])['path']: e['status'] for e in doc['entries']}


def check_archive_links(base, run_dir):
    """An archive's link members are never read as empty files: a hard link
    has the bytes of its target, a symbolic link is compared as a link (by its
    target text, never equal to a file), and members are marked with their own
    archive's format."""
    src = base + '/links-src'
    write(src + '/target.txt', b'target bytes\n', T0)
    os.symlink('target.txt', src + '/link')
    os.utime(src + '/link', (T0, T0), follow_symlinks=False)
    os.link(src + '/target.txt', src + '/hard')
    packed = {'tar': base + '/links.tar', 'zip': base + '/links.zip'}
    with tarfile.open(packed['tar'], 'w', format=tarfile.GNU_FORMAT) as tar:
        for name in ('target.txt', 'link', 'hard'):
            tar.add(src + '/' + name, arcname=name)
    # zip -y stores the link as a link; the hard link becomes a second copy.
    subprocess.run(['zip', '-qy', packed['zip'], 'target.txt', 'link', 'hard'], cwd=src, check=True)

    empty = base + '/links-empty'
    texts = base + '/links-texts'
    # The links as empty files, and as files holding what each link stands for.
    for name, empty_data, text_data in (('target.txt', b'target bytes\n', b'target bytes\n'),
                                        ('link', b'', b'target.txt'), ('hard', b'', b'target bytes\n')):
        write(empty + '/' + name, empty_data, T0)
        write(texts + '/' + name, text_data, T0)

    for kind, archive in packed.items():
        out = '%s/links-%s.json' % (base, kind)
        code, output = run(run_dir, win(empty), win(archive), '--out', win(out), '--content', '--include-equal')
        check(code == 1, '%s links against empty files exit 1 (%d): %s' % (kind, code, output))
        doc, _ = strict_json(out)
        check(statuses_by_path(doc) == {'target.txt': 'identical', 'link': 'different', 'hard': 'different'},
              '%s links are no empty files: %s' % (kind, statuses_by_path(doc)))
        sizes = {e['right']['path']: e['right']['size'] for e in doc['entries']}
        check(sizes == {'target.txt': 13, 'link': 10, 'hard': 13}, '%s member sizes: %s' % (kind, sizes))

        # A file holding the link's target text is still no link; the hard
        # link's bytes are its target's.
        out = '%s/links-%s-texts.json' % (base, kind)
        code, output = run(run_dir, win(texts), win(archive), '--out', win(out), '--content', '--include-equal')
        doc, _ = strict_json(out)
        check(code == 1 and statuses_by_path(doc) == {'target.txt': 'identical', 'link': 'different',
                                                      'hard': 'identical'},
              '%s links against their bytes (%d): %s' % (kind, code, statuses_by_path(doc)))

        out = '%s/links-%s.text' % (base, kind)
        run(run_dir, win(empty), win(archive), '--out', win(out), '--content', '--format', 'text')
        with open(out, 'rb') as f:
            text = f.read().decode('utf-8', 'strict')
        check(('hard [%s]' % kind) in text and (kind == 'zip' or '[zip]' not in text),
              'members are marked with their archive\'s format: ' + text)

    # The tar against the tree it was packed from: the hard link is its
    # target's bytes. (Wine shows a Unix link to a file as that file, so the
    # folder's link is not looked at here.)
    out = base + '/links-tree.json'
    code, output = run(run_dir, win(src), win(packed['tar']), '--out', win(out), '--content', '--include-equal')
    doc, _ = strict_json(out)
    found = statuses_by_path(doc)
    check(found.get('hard') == 'identical' and found.get('target.txt') == 'identical',
          'the tar against its own tree: %s' % found)


def check_archive_member_runs_on(base, run_dir):
    """A member that yields more bytes than its header gives is damaged: a
    WARC record, which libarchive hands back with four bytes more than its
    Content-Length, renamed to .tar (and so opened as an archive), fails the
    comparison, naming the member, rather than being called different."""
    body = b'x' * 65
    archive = base + '/record.tar'
    write(archive, b'WARC/1.0\r\nWARC-Type: resource\r\nWARC-Target-URI: http://example.com/member.txt\r\n'
                   b'WARC-Date: 2020-01-01T00:00:00Z\r\nContent-Length: 65\r\n\r\n' + body + b'\r\n\r\n')
    folder = base + '/record-folder'
    write(folder + '/member.txt', body, T0)
    code, output = run(run_dir, win(folder), win(archive), '--out', win(base + '/record.json'), '--content')
    check(code == 3, 'a member longer than its header fails the comparison (%d): %s' % (code, output))
    check('member "member.txt" holds more than the 65 bytes its header gives' in output, 'the reason: ' + output)


def check_archive_repeats(base, run_dir):
    """A path appended to a tar again (`tar rf`) with a hard link naming it,
    after the repeat and before it: the archive against what GNU tar extracts
    from it is identical, each path listed once."""
    for case, appended_link in (('link-after', True), ('link-before', False)):
        src = '%s/repeat-%s' % (base, case)
        archive = src + '.tar'
        os.makedirs(src)
        write(src + '/a.txt', b'first version\n', T0)
        if appended_link:
            subprocess.run(['tar', '-cf', archive, 'a.txt'], cwd=src, check=True)
            write(src + '/a.txt', b'second, longer version\n', T0 + 60)
            os.link(src + '/a.txt', src + '/h')
            subprocess.run(['tar', '-rf', archive, 'a.txt', 'h'], cwd=src, check=True)
        else:
            os.link(src + '/a.txt', src + '/h')
            subprocess.run(['tar', '-cf', archive, 'a.txt', 'h'], cwd=src, check=True)
            os.remove(src + '/a.txt')
            write(src + '/a.txt', b'appended after the link\n', T0 + 60)
            subprocess.run(['tar', '-rf', archive, 'a.txt'], cwd=src, check=True)
        extracted = src + '-extracted'
        os.makedirs(extracted)
        subprocess.run(['tar', '-xf', archive, '-C', extracted], check=True)
        out = '%s/repeat-%s.json' % (base, case)
        code, output = run(run_dir, win(archive), win(extracted), '--out', win(out), '--content', '--include-equal')
        check(code == 0, '%s: a tar against its own extraction exits 0 (%d): %s' % (case, code, output))
        doc, _ = strict_json(out)
        check(statuses_by_path(doc) == {'a.txt': 'identical', 'h': 'identical'} and len(doc['entries']) == 2,
              '%s: a tar against its own extraction: %s' % (case, [(e['left'] or e['right'])['path']
                                                                    for e in doc['entries']]))


def check_archives_too_deep(base, run_dir):
    """A member below the level limit (99) is not listed, in an archive as in
    a folder tree: the folder at the limit that holds it is not entered, so
    two sides that differ only down there are not called identical, whether
    the archive stores its folders or not."""
    folders = 'd/' * 101
    sides = {}
    for side, data in (('left', b'left\n'), ('right', b'rght\n')):
        tree = '%s/deep-%s' % (base, side)
        write(tree + '/' + folders + 'f.txt', data, T0)
        bare, listed, packed = ('%s/deep-%s.%s' % (base, side, kind) for kind in ('zip', 'folders.zip', 'tar'))
        with zipfile.ZipFile(bare, 'w') as z:
            z.writestr(folders + 'f.txt', data)
        with zipfile.ZipFile(listed, 'w') as z:
            for level in range(1, 102):
                z.writestr('d/' * level, b'')
            z.writestr(folders + 'f.txt', data)
        with tarfile.open(packed, 'w', format=tarfile.PAX_FORMAT) as tar:
            member = tarfile.TarInfo(folders + 'f.txt')
            member.size, member.mtime = len(data), T0
            tar.addfile(member, io.BytesIO(data))
        for kind, path in (('folders', tree), ('zip', bare), ('zip with folder entries', listed), ('tar', packed)):
            sides.setdefault(kind, []).append(path)
    limit = '\\'.join(['d'] * 100)
    for kind, (left, right) in sides.items():
        out = '%s/deep-%s.json' % (base, kind.replace(' ', '-'))
        code, output = run(run_dir, win(left), win(right), '--out', win(out), '--content')
        check(code == 1, '%s too deep: no verdict of identical (%d): %s' % (kind, code, output))
        check('100 items: 0 different, 0 only left, 0 only right, 99 identical, 0 unverified, 0 not compared, '
              '0 renamed/moved, 1 not entered\n' in output, '%s too deep: the summary line: %s' % (kind, output))
        doc = check_folder_json(out, left, right)
        check([(e['status'], e['left']['path'], e['right']['path']) for e in doc['entries']] ==
              [('notEntered', limit, limit)], '%s too deep: the folder at the limit is named: %s' %
              (kind, doc['entries']))


def main():
    base = tempfile.mkdtemp(prefix='corvanta-report-')
    try:
        run_dir = base + '/run'
        os.makedirs(run_dir)
        write(run_dir + '/corvanta.ini', b'[NORVO]\r\nHashCache=1\r\n')
        left, right = make_trees(base)
        expected = expected_differences(left, right)
        log_folder = run_dir + '/report'

        # Quick reports: equal-size pairs are counted, not read.
        for fmt in ('json', 'html', 'text'):
            out = '%s/quick.%s' % (base, fmt)
            code, output = run(run_dir, win(left), win(right), '--out', win(out), '--format', fmt,
                               '--include-equal')
            check(code == 1, 'quick %s exits 1 (%d): %s' % (fmt, code, output))
        doc = check_folder_json(base + '/quick.json', left, right)
        check(doc['summary']['notCompared'] > 0 and doc['summary']['unverified'] == 0,
              'the quick report counts equal-size pairs as not compared')
        check_folder_html(base + '/quick.html', doc)
        check_folder_text(base + '/quick.text', doc)
        quick_found = differences_of(doc)
        check(quick_found == expected - {('differ', 'both', 'edit.txt')},
              'quick differences are those of the trees but the same-size edit: %s' % (quick_found ^ expected))

        if CONTENT_CHECKS:
            for fmt in ('json', 'html', 'text'):
                out = '%s/content.%s' % (base, fmt)
                code, output = run(run_dir, win(left), win(right), '--out', win(out), '--format', fmt,
                                   '--include-equal', '--content')
                check(code == 1, '--content %s exits 1 (%d): %s' % (fmt, code, output))
                check('content hashes resolved (cache: ' in output, 'the cache line: ' + output)
            doc = check_folder_json(base + '/content.json', left, right)
            check(doc['summary']['unverified'] == 0 and doc['summary']['notCompared'] == 0,
                  'every pair is decided by its contents')
            check_folder_html(base + '/content.html', doc)
            check_folder_text(base + '/content.text', doc)
            found = differences_of(doc)
            check(found == expected, 'content differences are those of the trees: %s' % (found ^ expected))

        # Two copies of one tree.
        copy = base + '/copy'
        shutil.copytree(left, copy, copy_function=shutil.copy2)
        for root, dirs, _ in os.walk(left):
            for d in dirs:
                src = os.path.join(root, d)
                os.utime(os.path.join(copy, os.path.relpath(src, left)), (os.stat(src).st_mtime,) * 2)
        code, output = run(run_dir, win(left), win(copy), '--out', win(base + '/copies.json'))
        check(code == 0, 'two copies exit 0 (%d): %s' % (code, output))
        if CONTENT_CHECKS:
            code, output = run(run_dir, win(left), win(copy), '--out', win(base + '/copies2.json'), '--content')
            check(code == 0, 'two copies exit 0 with --content (%d): %s' % (code, output))
            # The same tree as an archive: its members carry the hashes the
            # listing took, the folder's files are read, all are identical.
            packed = base + '/copy.tar'
            with tarfile.open(packed, 'w', format=tarfile.PAX_FORMAT) as tar:
                for name in sorted(os.listdir(copy)):
                    tar.add(os.path.join(copy, name), arcname=name)
            code, output = run(run_dir, win(left), win(packed), '--out', win(base + '/packed.json'), '--content',
                               '--include-equal')
            check(code == 0, 'a folder and its archive exit 0 with --content (%d): %s' % (code, output))
            doc, _ = strict_json(base + '/packed.json')
            check(doc['right']['archive'] and doc['summary']['unverified'] == 0 and
                  doc['summary']['identical'] == doc['summary']['total'], 'every member identical: %s' % doc['summary'])
            check_archive_links(base, run_dir)
            check_archive_repeats(base, run_dir)
            check_archive_member_runs_on(base, run_dir)
            check_archives_too_deep(base, run_dir)

        check_folders_not_entered(base, run_dir)
        check_link_loop(base, run_dir)
        if not CONTENT_CHECKS:
            check_links_out_of_the_scan(base)
            check_oversized_images(base, run_dir)
            check_unreadable_images(base, run_dir)
            check_names_with_control_characters(base, run_dir)
            check_invalid_utf8_lines(base, run_dir)
        if not CONTENT_CHECKS:
            check_targets_outside_compared(base, run_dir, left, right)
            check_unwritable_settings_folder(base, left, right)

        # A text pair on its own.
        write(base + '/a.txt', b'same line\n<script>alert(1)</script>\ncol\tumn\nctl\x01x\nkept\n')
        write(base + '/b.txt', b'same line\n</pre></td><script>x</script>\ncol\tumn\nctl\x01y\nkept\nadded\n')
        for fmt in ('json', 'html', 'text'):
            code, output = run(run_dir, win(base + '/a.txt'), win(base + '/b.txt'), '--out',
                               win(base + '/lines.' + fmt), '--include-equal')
            check(code == 1, 'file pair %s exits 1 (%d): %s' % (fmt, code, output))
        lines, _ = strict_json(base + '/lines.json')
        check(lines['kind'] == 'file', 'a file report')
        texts = [(l['left'] or {}).get('text') for l in lines['lines']] + \
                [(l['right'] or {}).get('text') for l in lines['lines']]
        for text in ('<script>alert(1)</script>', '</pre></td><script>x</script>', 'ctl\x01x', 'ctl\x01y', 'added'):
            check(text in texts, 'the line %r is reported' % text)
        check(lines['summary']['listed'] == len(lines['lines']), 'listed lines')
        parser = parse_html(base + '/lines.html')
        check(len(parser.rows) == len(lines['lines']), 'one body row per line')
        with open(base + '/lines.text', 'rb') as f:
            check(b'</pre></td><script>x</script>' in f.read(), 'the text report holds the line as it is')

        # Exit codes 2 and 3.
        code, output = run(run_dir, win(left), win(right))
        check(code == 3 and 'invalid arguments: --out <file> is required\nusage: Corvanta /report ' in output,
              'no --out: exit 3 with the usage line (%d): %s' % (code, output))
        logs = sorted(os.listdir(log_folder)) if os.path.isdir(log_folder) else []
        check(any(name.startswith('report_') and name.endswith('.log') for name in logs), 'the log is still written')
        if logs:
            with open(os.path.join(log_folder, logs[-1]), 'rb') as f:
                last = f.read().decode('utf-8')
            check('--out <file> is required' in last and last.endswith('exit=3\n'), 'the log says why: ' + last)
        code, output = run(run_dir, win(left), '--out', win(base + '/one.html'))
        check(code == 3 and 'expected exactly 2 path arguments, got 1' in output, 'one path: exit 3: ' + output)
        code, output = run(run_dir, win(left), win(base + '/missing'), '--out', win(base + '/missing.html'))
        check(code == 3 and 'compare failed: ' in output, 'a missing path: exit 3: ' + output)
        check(not os.path.exists(base + '/missing.html'), 'no report after a failed comparison')
        # An empty path names nothing: it is no empty side beside the other.
        for pair in (('', ''), ('', win(right)), (win(left), '')):
            code, output = run(run_dir, *pair, '--out', win(base + '/empty.html'))
            check(code == 3 and 'not a file or folder: "" (an empty path names nothing)\nexit=3' in output,
                  'an empty path %r: exit 3: %s' % (pair, output))
            check(not os.path.exists(base + '/empty.html'), 'no report for an empty path')
        # A trailing space or dot names the folder Windows opens: the same
        # report as the folder's own name gives.
        code, output = run(run_dir, win(left), win(right), '--out', win(base + '/plain.json'))
        for ending in (' ', '.'):
            code_ending, output_ending = run(run_dir, win(left) + ending, win(right) + ending, '--out',
                                             win(base + '/ending.json'))
            summary = [line for line in output.split('\n') if ' items: ' in line]
            summary_ending = [line for line in output_ending.split('\n') if ' items: ' in line]
            check(code_ending == code and summary_ending == summary and 'left ="%s"\n' % win(left) in output_ending,
                  'paths ending in %r compare the folders they open: %s' % (ending, output_ending))
        os.makedirs(base + '/a folder')
        code, output = run(run_dir, win(left), win(right), '--out', win(base + '/a folder'))
        check(code == 2 and 'error: cannot replace ' in output, '--out naming a folder: exit 2: ' + output)

        # Non-ASCII report and log names, and the log's lines in order.
        out = base + '/r\u00e9sultat \u65e5\u672c.json'
        log = base + '/logs/\u03a9 run.log'
        code, output = run(run_dir, win(left), win(right), '--out', win(out), '--log', win(log))
        check(code == 1, 'non-ASCII names: exit 1: ' + output)
        check(os.path.isfile(out) and os.path.isfile(log), 'written under their exact names: %s' % os.listdir(base))
        if os.path.isfile(log):
            with open(log, 'rb') as f:
                got = f.read().decode('utf-8', 'strict').split('\n')
            starts = ['Corvanta /report (', 'format=json include-equal=no criterion=quick', 'left =', 'right=',
                      'out  =', None, 'report written: "', 'exit=1']
            check(len(got) == len(starts) + 1 and got[-1] == '', 'the log lines: %s' % got)
            for line, start in zip(got, starts):
                if start is None:
                    check(' items: ' in line and ' renamed/moved' in line, 'the summary line: ' + line)
                else:
                    check(line.startswith(start), 'log line %r starts with %r' % (line, start))
    finally:
        shutil.rmtree(base, ignore_errors=True)
    if failures:
        print('%d check(s) failed' % len(failures))
        return 1
    print('all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
