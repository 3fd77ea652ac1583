#!/usr/bin/env python3
"""Builds the seed corpora under fuzz/corpus/<target>/ from the test fixtures
under tests/ (the command-script cases' files, and what their setup scripts
make with bgzip, tabix and samtools).  Run from the repository's top folder
with the program built in build/; the corpora are committed, so this is only
needed when the fixtures change (`make_seeds.py analysis` makes only the
analysis target's).  Each seed is kept under 4 KB."""
import gzip, os, re, shutil, struct, subprocess, sys, tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
CASES = os.path.join(ROOT, 'tests', 'scripts')
OUT = os.path.join(ROOT, 'fuzz', 'corpus')
PROG = os.path.join(ROOT, 'build', 'kindrova')
LIMIT = 4096
WORD = re.compile(r'^[A-Za-z0-9_.:/\[\]+-]{1,40}$')


def piece(b):
    b = b[:65535]
    return struct.pack('<H', len(b)) + b


def save(target, name, data, limit=LIMIT):
    if len(data) > limit or not data:
        return
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


def case_lines(case):
    p = os.path.join(CASES, case, 'stdin')
    return open(p, errors='replace').read().splitlines() if os.path.exists(p) else []


def read(case, name):
    p = os.path.join(CASES, case, name)
    return open(p, 'rb').read() if os.path.isfile(p) else None


def loci_of(lines):
    """The locus declarations of a case, in the form the targets take."""
    out = []
    for ln in lines:
        w = ln.split()
        if len(w) >= 4 and w[0] == 'set' and w[1] == 'loc' and all(WORD.match(x) for x in w[2:]):
            out.append(' '.join(w[2:]))
        elif len(w) == 3 and w[0] == 'dec' and w[1] == 'loc':
            out.append('dec ' + w[2])
    return ('\n'.join(out) + '\n').encode() if out else b''


def run_setup(case, work):
    for f in os.listdir(os.path.join(CASES, case)):
        src = os.path.join(CASES, case, f)
        if os.path.isfile(src):
            shutil.copy(src, work)
    if os.path.exists(os.path.join(work, 'setup')):
        subprocess.run(['bash', 'setup'], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def program(work, commands):
    subprocess.run([PROG], input=commands.encode(), cwd=work,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


# The analysis target's dataset: its loci by type (fuzz/targets/analysis.cpp).
ANALYSIS_LOCI = {'q': ['qt', 'cov', 'age', 'pop'], 'a': ['aff'], 'c': ['cat'], 'snp': ['rs1', 'rs2', 'rs3'],
                 'm': ['m1'], 'x': ['xs']}
# The first words that target runs (with `set`), and the word 2 of `set`.
ANALYSIS_FIRST = set("""anc apm asp ass blo blu cas chi cho clr com cop cor cou cov dat dav del des dis dro
edi fli fpm fre fst gen gpe gri grr hap hbd he1 he2 his hom hrr hwe ibd ibs imp int ito joi kap kee ken
kin kru ld lif lin llm lod loo lrt mcf mds mea mft mgt mit mix mql mul mzt nef nor nuc ord pac pca pch
pee pen per plo pol pow pre pri pro pru qch qtl qua ran rar rec reg rel res sch sdt seg sel set sib sim
sml snp sta str sub sum sur swa tab tdt tes tet tre twi typ und uni uns var vis wql yha cki""".split())
ANALYSIS_SET = set("""ana bat bur cha che chi dis emi epo err fba fre hre ibd imp inv ite jac kin lia mca
mft min mis mod nha nsa opt ord ple pre roh see sex sml sta tdt tol tun twi uns wei ech""".split())
# Hand-made inputs: the values whose sums overflow, given to each analysis
# of a quantitative trait, and counts and numbers at their limits.
ANALYSIS_EXTRA = [
    'if index == 3 then qt = 1e308\nass qt\nass qt snp\nvar qt\nmgt qt\nwql qt\nfre qt',
    'if index == 3 then qt = -1e308\nreg qt on cov\nqtl qt\nmft qt\ngri qt\nmql qt',
    'if index == 3 then cov = 1e200\nreg qt on cov\nvar qt on cov\nclr aff on cov\nsur age aff',
    'if index == 2 then qt = 1e200\nhe1 qt\nhe2 qt\nsib qt\nvis qt\ntwi qt\nhis qt\nmix qt\nnor qt\nsta qt',
    'set ite 100000000\nass aff snp\ntdt aff',
    'set tol 1e-308\nset see 0 0 0\nset ite -1\nset see 2147483647 -2147483648',
    'pow 1e308 0.5\nqch 1e-320 1\npch -1 nan\nito 9223372036854775807\ngrr 0 0',
]


def analysis_seeds():
    """The analysis target's seeds: runs of the case scripts' analysis lines
    (after their `run`), their loci renamed to loci of the same type of the
    target's dataset, and the hand-made inputs above."""
    d = os.path.join(OUT, 'analysis')
    shutil.rmtree(d, ignore_errors=True)
    for case in sorted(os.listdir(CASES)):
        lines = case_lines(case)
        names = {}
        used = {}
        for ln in lines:
            w = ln.split()
            if len(w) >= 4 and w[0] == 'set' and w[1] == 'loc':
                kind = w[3] if w[3] in ANALYSIS_LOCI else None
                if kind:
                    pool = ANALYSIS_LOCI[kind]
                    names[w[2]] = pool[used.get(kind, 0) % len(pool)]
                    used[kind] = used.get(kind, 0) + 1
        if 'run' not in [ln.strip() for ln in lines]:
            continue
        body = lines[[ln.strip() for ln in lines].index('run') + 1:]
        kept = []
        for ln in body:
            w = ln.split()
            if not w or w[0][:3] not in ANALYSIS_FIRST or '$' in ln or ';' in ln:
                continue
            if w[0][:3] == 'set' and (len(w) < 2 or w[1][:3] not in ANALYSIS_SET):
                continue
            kept.append(' '.join(names.get(x, x) for x in w))
        for i in range(0, min(len(kept), 24), 6):
            save('analysis', '%s-%d' % (case, i // 6), ('\n'.join(kept[i:i + 6]) + '\n').encode())
    for i, text in enumerate(ANALYSIS_EXTRA):
        save('analysis', 'extreme-%d' % i, (text + '\n').encode())


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    analysis_seeds()
    forms = {'ped': 0, 'lin': 1, 'ppd': 2, 'cas': 4}
    texts = []  # small text fixtures for the port target
    for case in sorted(os.listdir(CASES)):
        lines = case_lines(case)
        loci = loci_of(lines)
        for ln in lines:
            w = ln.split()
            # Pedigree and case files.
            if len(w) >= 3 and w[0] == 'rea' and w[1][:3] in forms:
                data = read(case, w[2])
                if data is None:
                    continue
                how = forms[w[1][:3]]
                if 'nop' in w[3:]:
                    how = 3
                save('ped', case + '-' + w[2], bytes([how]) + piece(loci) + data)
                texts.append((case + '-' + w[2], data))
            # Locus, map and statistics files.
            lform = {('loc', 'pli'): 0, ('loc', 'mer'): 2, ('loc', 'lin'): 4, ('loc', 'fil'): 5,
                     ('map',): 7, ('sta',): 10}
            if len(w) >= 3 and w[0] in ('rea', 'tes', 'ren'):
                key = (w[1], w[2]) if w[1] == 'loc' and len(w) >= 4 else (w[1],)
                name = w[3] if w[1] == 'loc' and len(w) >= 4 else w[2]
                form = lform.get(key)
                if w[0] == 'tes' and w[1] == 'map':
                    form = 8
                if w[0] == 'ren' and w[1] == 'map':
                    form = 9
                data = read(case, name) if form is not None else None
                if data is not None:
                    save('loci', '%s-%s-%d' % (case, name, form), bytes([form]) + piece(loci) + data)
                    texts.append((case + '-' + name, data))
        # Command lines, as the command splitter is given them.
        if lines and len(texts) % 3 == 0:
            save('command', case, ('\n'.join(lines[:60]) + '\n').encode())
        # Scheme texts of `eva`.
        scheme = [ln.split(None, 1)[1] for ln in lines if ln.startswith('eva ') and len(ln.split(None, 1)) > 1]
        if scheme:
            save('scheme', case, ('\n'.join(scheme) + '\n').encode())
        # Expressions: the conditions of `cou`, `sel`, `pri` and lines given
        # to the expression path.
        for i, ln in enumerate(lines):
            w = ln.split(None, 1)
            if case.startswith(('expr_', 'relatives_values', 'trait_transforms', 'dates')) and w:
                head = {'cou': 1, 'sel': 2, 'pri': 3}.get(w[0][:3])
                if head is not None and len(w) > 1:
                    save('expr', '%s-%d' % (case, i), bytes([head]) + w[1].encode())
                elif '=' in ln or w[0][0].isdigit() or w[0][0] == '(':
                    save('expr', '%s-%d' % (case, i), b'\0' + ln.encode())
        # VCF files.
        for f in ('t.vcf', 't2.vcf', 'u.vcf', 'uc.vcf'):
            data = read(case, f)
            if data is not None and case.startswith('vcf'):
                for how in range(4):
                    save('vcf', '%s-%s-%d' % (case, f, how), bytes([how]) + data)
    # Genotype files merged into a dataset, and the HapMap table.
    geno = [('hapmap_read', 0, 'hapmap.txt', None), ('merge_dosage', 1 | 0x10, 'd.txt', None),
            ('merge_mach', 2 | 0x10, 'study.dat', 'study.ped'), ('fimpute', 3, 'map.txt', 'gen.txt'),
            ('fimpute', 4 | 0x10, 'map.txt', 'upd.txt'), ('merge_probabilities', 5, 'probs.txt', None),
            ('merge_probabilities', 6 | 0x10, 'keyed.txt', None), ('merge_genotypes', 7 | 0x10, 'list.txt', None),
            ('merge_genotypes', 8 | 0x10, 'report.txt', None)]
    for case, how, a, b in geno:
        lines = case_lines(case)
        fam = read(case, 'fam.txt') or b''
        save('geno', '%s-%d' % (case, how), bytes([how]) + piece(loci_of(lines)) + piece(fam) +
             piece(read(case, a) or b'') + ((read(case, b) if b else None) or b''))
    # The PLINK fileset.
    save('plink', 'plink_read', piece(read('plink_read', 'study.bed')) + piece(read('plink_read', 'study.bim')) +
         read('plink_read', 'study.fam'))
    with tempfile.TemporaryDirectory() as work:
        # Tabix: the index and the BGZF file of the case's setup.
        run_setup('genomic_tabix', work)
        gz = open(os.path.join(work, 'data.vcf.gz'), 'rb').read()
        tbi = open(os.path.join(work, 'data.vcf.gz.tbi'), 'rb').read()
        save('tabix', 'genomic_tabix', piece(tbi) + gz)
        save('port', 'bgzf', gz)
        save('port', 'tbi', tbi)
    with tempfile.TemporaryDirectory() as work:
        # The VCF hash index: the VCF plain, gzip-compressed and in blocks,
        # with the index the program writes of it.
        run_setup('genomic_vcfhash', work)
        program(work, 'fil vcf hash make plain.vcf\nfil vcf hash write plain.idx\n')
        idx = open(os.path.join(work, 'plain.idx'), 'rb').read() if os.path.exists(os.path.join(work, 'plain.idx')) else b''
        for f in ('plain.vcf', 'ordinary.vcf.gz', 'blocks.vcf.gz'):
            save('vcfhash', f, piece(open(os.path.join(work, f), 'rb').read()) + idx)
        save('port', 'gzip', open(os.path.join(work, 'ordinary.vcf.gz'), 'rb').read())
    with tempfile.TemporaryDirectory() as work:
        # The FASTA file, with the index samtools makes and without one.
        run_setup('genomic_fasta', work)
        fa = open(os.path.join(work, 'ref.fa'), 'rb').read()
        fai = open(os.path.join(work, 'peer.fa.fai'), 'rb').read() if os.path.exists(os.path.join(work, 'peer.fa.fai')) else b''
        save('fai', 'indexed', b'\1' + piece(fa) + fai)
        save('fai', 'unindexed', b'\0' + piece(fa))
    with tempfile.TemporaryDirectory() as work:
        # Binary images of the dataset of the round-trip case, plain and
        # compressed.
        run_setup('binary_image_roundtrip', work)
        cmds = [ln for ln in case_lines('binary_image_roundtrip') if not ln.startswith('$')]
        end = next(i for i, ln in enumerate(cmds) if ln.startswith('wri bin z.gz'))
        program(work, '\n'.join(cmds[:end + 1]) + '\n')
        # The plain image is mostly the Scheme heap: it is kept whole only
        # compressed, and plain as its first 8 KB (the dataset and the start
        # of the heap section).
        for f in ('x', 'z.gz'):
            p = os.path.join(work, f)
            if os.path.exists(p):
                data = open(p, 'rb').read()
                if f == 'x':
                    data = data[:8192]
                save('image', 'roundtrip-' + f, data, limit=24576)
    # Text ports: small fixtures plain and gzip-compressed.
    for name, data in texts[:12]:
        save('port', 'plain-' + name, data)
        save('port', 'gzip-' + name, gzip.compress(data, mtime=0))
    save('port', 'crlf', b'a b\r\nc d\r\n\r\nlast')


if __name__ == '__main__':
    if sys.argv[1:] == ['analysis']:
        analysis_seeds()  # only the analysis target's seeds made anew
    else:
        main()
